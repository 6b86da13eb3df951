#' Estimates with error bars
#'
#' Runs [count_indep()] `reps` times and summarises the replicates, for every
#' edge prefix, as a mean, a standard error and a confidence interval. With
#' `prefixes`, the intervals come from the individual walks instead, with
#' diagnostics that say when they cannot be trusted.
#'
#' @section Intervals of chosen prefixes:
#' With `prefixes`, each chosen prefix is estimated from `samples` walks of
#' its own in each of the `reps` replicates. These walks are independent and
#' identically distributed, and the estimate is the mean of their weights,
#' so all `samples * reps` of them together give the standard error: `reps`
#' can be 1, and splitting the same walks into more replicates changes
#' nothing but how they can be spread over workers.
#'
#' The interval is that of the logarithm of the count: the estimate times
#' `exp(-t * rel_error)` to the estimate times `exp(t * rel_error)`, with `t`
#' the `(1 + level) / 2` quantile of Student's t distribution with
#' `samples * reps - 1` degrees of freedom. It is never negative, and it
#' reaches further above the estimate than below, as the skew of the
#' estimate asks.
#'
#' A 95 % interval means: if you repeated the whole run many times, about 95
#' in 100 of the intervals would hold the exact count. That holds only when
#' the walks show how much their weights vary. The weights have a heavy upper
#' tail: most walks weigh little and a rare one weighs a lot. The spread of
#' the walks drawn then falls short of the real spread, so the tail's share
#' of it is taken from a generalized Pareto distribution fitted to the
#' largest weights (the part of Pareto-smoothed importance sampling that
#' estimates the tail shape), which widens the interval where the tail is
#' heavy. Two diagnostics come with every prefix:
#'
#' * `ess`, the effective sample size, `sum(w)^2 / sum(w^2)` over the walk
#'   weights w: the number of equally weighted walks worth as much as those
#'   drawn. It equals the number of walks when all weigh the same and falls
#'   to about 1 when one weight dominates.
#' * `pareto_k`, the fitted shape of the largest weights' tail. Below 0.5
#'   the weights have a finite variance and the interval behaves as its
#'   level says; from 0.5 to 0.7 their variance may be infinite, the estimate
#'   still settles, and the interval is wider than the walks' spread alone;
#'   above 0.7 the mean rests on walks so rare that those drawn say little
#'   about them. It is `NA` with 20 walks or fewer, and where the largest
#'   weights take only a few distinct values (as the walks of a small
#'   hypergraph do): such weights have no tail to fit.
#'
#' A prefix is flagged (column `flagged`, marked in [print()][print.velquist_ci]
#' and [plot()][plot.velquist_ci], and named in a warning) when `pareto_k`
#' exceeds 0.7 or `ess` is below 100. Do not use a flagged interval: raise
#' `samples` (several times over; the tail shape is a property of the
#' hypergraph and does not improve with more walks, but the estimate
#' becomes usable once enough of the rare walks are drawn). An unflagged
#' interval can still miss, as any interval does (about 5 in 100 times at
#' level 0.95), and misses are almost always on the low side: the rare heavy
#' walks that a run failed to draw are exactly what it cannot see.
#'
#' @section Intervals of all prefixes:
#' Without `prefixes`, the interval is the mean plus or minus the
#' `(1 + level) / 2` quantile of Student's t distribution with `reps - 1`
#' degrees of freedom times the standard error, the spread of the replicates
#' divided by `sqrt(reps)`. It has no diagnostics, and on large hypergraphs
#' it covers less often than its level says (see below); for the counts that
#' matter, estimate their prefixes with `prefixes`. Keep two caveats in mind:
#'
#' * The rows are not independent of each other. One run of [count_indep()]
#'   estimates all prefixes from shared walks, so the errors of neighbouring
#'   prefixes move together; do not combine rows as if they were separate
#'   experiments.
#' * The estimates are averages of weights, and on hard hypergraphs a few rare,
#'   very heavy weights can carry much of the mean. When no replicate happened
#'   to draw one, the replicates agree well, and the standard error looks
#'   smaller than the real error: on a grid graph of 200 vertices, 10
#'   replicates of 50 samples gave nominal 95 % intervals that held the exact
#'   count 78 % of the time. A large `rel_error`, or one that changes a lot
#'   with `samples`, is a sign to raise `samples`.
#'
#' @section Intervals from particles (`method = "smc"`):
#' With `method = "smc"`, each replicate is a run of `samples` particles (see
#' [count_indep()]) for each prefix in `prefixes` (by default the whole
#' hypergraph). With `reps` of 2 or more, the estimate is the logarithm of
#' the mean of the runs' counts and the interval is that of the logarithm:
#' the estimate plus or minus the `(1 + level) / 2` quantile of Student's t
#' distribution with `reps - 1` degrees of freedom times the standard error of
#' the runs' log estimates (`rel_error`; `std_error` is that relative error
#' times the estimate, as a logarithm with `log = TRUE`). Eight runs are
#' enough for intervals
#' that hold the count about as often as their level says.
#'
#' With `reps = 1`, the run's own variance estimate (Lee and Whiteley, 2018,
#' computed from the first-generation ancestors of the final particles)
#' gives a normal interval of the logarithm, and two more columns: `eves`,
#' the number of distinct first-generation ancestors left, and `flagged`,
#' `TRUE` (with a warning) when fewer than 10 are left, which makes the
#' variance estimate unusable. Runs over more than a few thousand vertices
#' resample so often that this happens; use `reps` of 2 or more there.
#'
#' @section Reproducibility and parallel runs:
#' Without `parallel`, the replicates run one after another on the session's
#' own random number stream, with whatever generator [RNGkind()] has chosen
#' (Mersenne-Twister by default): after `set.seed(s)`, the result equals the
#' mean of `reps` successive calls of `count_indep(h, samples)`.
#'
#' With `parallel = TRUE`, the replicates are handed to
#' [future.apply::future_lapply()] with `future.seed = TRUE`, and the plan set
#' with [future::plan()] decides where they run: in this session
#' (`sequential`), on local cores (`multisession`, `multicore`), or on the nodes
#' of a cluster scheduler (for example through the future.batchtools package).
#' `future.seed = TRUE` draws one seed from the session's stream and gives every
#' replicate its own L'Ecuyer-CMRG stream derived from it, so each replicate
#' counts with the L'Ecuyer-CMRG generator whichever worker runs it. The result
#' is therefore the same for the same seed whatever the plan, the number of
#' workers and the way replicates are grouped into chunks; but it is not the
#' result of the sequential run, which draws from another generator. Both are
#' equally valid estimates. The session's generator kind is left as it was.
#' The future.apply package is only needed for `parallel = TRUE`.
#'
#' A parallel run that is interrupted, or fails, stops the workers on this
#' machine that were running its replicates before it returns (future cannot
#' stop a busy worker by itself), and sets the plan again, so that future
#' starts fresh workers for the next run. Workers on other machines finish the
#' replicate they are on. A cluster you made yourself and gave to
#' `future::plan(cluster, workers = cl)` is not made again: a message says so.
#'
#' @param h A hypergraph, as made by [hypergraph()], [as_hypergraph()] or
#'   [read_hgr()].
#' @param samples The sample budget of each replicate, as in [count_indep()].
#' @param reps The number of replicates: at least 2, or with `prefixes` or
#'   `method = "smc"` at least 1.
#' @param level The confidence level of the intervals, between 0 and 1.
#' @param parallel `TRUE` to run the replicates through future.apply, under
#'   the current [future::plan()].
#' @param progress Show a text progress bar while the replicates run. (Each
#'   finished replicate is also reported through the progressr package where
#'   it is installed, shown only when you ask for it with
#'   `progressr::with_progress()` or `progressr::handlers(global = TRUE)`.) On by
#'   default in interactive sessions only.
#' @param log `TRUE` to count in logarithms, as [count_indep()] does with
#'   `log = TRUE`, for counts of any size. The replicates are still averaged
#'   as counts (scaled by the largest one, so nothing overflows), and
#'   `estimate`, `std_error`, `lower` and `upper` are returned as natural
#'   logarithms; `lower` is `-Inf` where the interval reaches down to 0.
#'   `rel_error` has no scale and is the same either way.
#' @param prefixes `NULL` for every prefix, or the prefix lengths to estimate
#'   alone, each from walks of its own, as in [count_indep()].
#' @param method `"walks"` (the default) for the weighted random walks, or
#'   `"smc"` for runs of particles with resampling (see the section on
#'   intervals from particles).
#' @return A data frame of class `velquist_ci` with one row per edge prefix:
#'   \describe{
#'     \item{`edges`}{the prefix length k: the row is about the first k edges;}
#'     \item{`estimate`}{the mean of the replicates;}
#'     \item{`std_error`}{the standard error of that mean;}
#'     \item{`lower`, `upper`}{the bounds of the confidence interval;}
#'     \item{`rel_error`}{`std_error / estimate`.}
#'   }
#'   With `prefixes`, one row per element of `prefixes`, the standard error
#'   from the walks, and three more columns:
#'   \describe{
#'     \item{`ess`}{the effective sample size of the walks;}
#'     \item{`pareto_k`}{the fitted shape of the upper tail of their weights;}
#'     \item{`flagged`}{`TRUE` where the interval is not to be trusted.}
#'   }
#'   The attributes `samples`, `reps`, `level`, `parallel` and `log` record
#'   how it was made. It has [print()][print.velquist_ci] and
#'   [plot()][plot.velquist_ci] methods.
#' @seealso [plot.velquist_ci()] to draw it.
#' @examples
#' h <- read_hgr(system.file("extdata", "fano.hgr", package = "velquist"))
#' set.seed(1)
#' ci <- count_indep_ci(h, samples = 200, reps = 10)
#' ci
#' # How often do the intervals hold the exact counts?
#' exact <- count_indep_exact(h)
#' mean(ci$lower <= exact & exact <= ci$upper)
#'
#' # The whole hypergraph alone, with the walks' diagnostics
#' ci_all <- count_indep_ci(h, samples = 2000, reps = 1, prefixes = n_edges(h))
#' ci_all
#'
#' # The same replicates, spread over two local processes
#' \donttest{
#' if (requireNamespace("future.apply", quietly = TRUE)) {
#'   old <- future::plan(future::multisession, workers = 2)
#'   set.seed(1)
#'   ci2 <- count_indep_ci(h, samples = 200, reps = 10, parallel = TRUE)
#'   future::plan(old)
#' }
#' }
#' @export
count_indep_ci <- function(h, samples = 1000, reps = 20, level = 0.95, parallel = FALSE,
                           progress = interactive(), log = FALSE, prefixes = NULL,
                           method = c("walks", "smc")) {
  method <- check_method(method, "method")
  h <- check_hypergraph(h, "h")
  check_countable(h, "h")
  samples <- check_count(samples, "samples")
  log <- check_flag(log, "log")
  prefixes <- check_prefixes(prefixes, length(h$edges), "prefixes")
  reps <- check_count(reps, "reps", least = if (is.null(prefixes) && method == "walks") 2 else 1)
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || level <= 0 || level >= 1) {
    stop_input("`level` must be a single number between 0 and 1, not ", describe_value(level), ".")
  }
  parallel <- check_flag(parallel, "parallel")
  progress <- check_flag(progress, "progress")
  if (parallel && !requireNamespace("future.apply", quietly = TRUE)) {
    stop_input("`parallel = TRUE` needs the future.apply package; install it with ",
               "install.packages(\"future.apply\").")
  }

  if (method == "smc") return(ci_particles(h, samples, reps, level, parallel, progress, log, prefixes))

  # Each finished replicate is reported to the progressr package's handlers
  # where it is installed (shown only when the user has asked for progress
  # there), and with `progress` to a text bar as well.
  signal <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = reps)
  } else {
    function(...) invisible()
  }
  tick <- function() signal()
  if (progress) {
    bar <- utils::txtProgressBar(min = 0, max = reps, style = 3)
    on.exit(close(bar), add = TRUE)
    done <- 0L
    tick <- function() {
      signal()
      done <<- done + 1L
      utils::setTxtProgressBar(bar, done)
    }
  }

  # With chosen prefixes the intervals come from the walks themselves, and
  # every replicate keeps enough of its largest weights for the tail of all
  # the walks together.
  keep <- if (is.null(prefixes)) NULL else tail_length(as.double(samples) * reps) + 1L

  if (parallel) {
    # future.apply would leave a session that has no seed yet on the
    # L'Ecuyer-CMRG generator; a first draw gives it one of its own kind.
    if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1L)
    # Workers say who they are as each replicate starts, and report each
    # finished replicate, with conditions that future relays to this session
    # as soon as they arrive. A run that does not finish (interrupted, or
    # failed) stops the workers it heard from on its way out.
    seen <- list(pid = integer(0), host = character(0))
    finished <- FALSE
    on.exit(if (!finished) ci_stop_workers(seen$pid, seen$host), add = TRUE)
    runs <- withCallingHandlers(
      future.apply::future_lapply(seq_len(reps), ci_replicate, h = h, samples = samples,
                                  log = log, prefixes = prefixes, keep = keep, report = TRUE,
                                  future.seed = TRUE),
      velquist_worker = function(cnd) {
        if (!any(seen$pid == cnd$pid & seen$host == cnd$host)) {
          seen$pid <<- c(seen$pid, cnd$pid)
          seen$host <<- c(seen$host, cnd$host)
        }
      },
      velquist_progress = function(cnd) tick()
    )
    finished <- TRUE
  } else {
    runs <- vector("list", reps)
    for (r in seq_len(reps)) {
      runs[[r]] <- ci_replicate(r, h, samples, log, prefixes, keep, report = FALSE)
      tick()
    }
  }
  out <- if (is.null(prefixes)) {
    ci_summary(matrix(unlist(runs, use.names = FALSE), ncol = reps), samples, reps, level,
               parallel, log, seq_along(h$edges))
  } else {
    ci_walk_summary(pool_walks(runs, log, keep), samples, reps, level, parallel, log, prefixes)
  }
  if (samples > 0L && !log) {
    warn_infinite(out$estimate, "count_indep_ci", "estimate overflowed", "estimates overflowed",
                  labels = out$edges, hint = " Use `log = TRUE` for counts of any size.")
  }
  out
}

# One replicate, in this session or on a worker: the estimates of every
# prefix, or for chosen prefixes what their walks weighed as well (the
# `keep` largest weights of each). It lives in the namespace, not inside
# count_indep_ci(), so that only the hypergraph travels to the workers.
ci_replicate <- function(i, h, samples, log, prefixes, keep, report) {
  if (!report) return(count_walks(h, samples, log, prefixes, keep))
  signalCondition(structure(
    class = c("velquist_worker", "immediateCondition", "condition"),
    list(message = "replicate started", call = NULL, pid = Sys.getpid(), host = Sys.info()[["nodename"]])))
  estimate <- count_walks(h, samples, log, prefixes, keep)
  signalCondition(structure(
    class = c("velquist_progress", "immediateCondition", "condition"),
    list(message = "replicate done", call = NULL)))
  estimate
}

# Stops the workers of a parallel run that did not finish, so that none goes
# on computing a replicate that nobody will collect, and the next run finds
# its workers free. future (before 1.40) has no way to stop a busy worker of
# its own: closing the connection only tells a worker to quit once its task
# is done. So the workers on this machine that reported in (never this
# session, which runs the replicates itself under a sequential plan) are
# killed, and the plan is set again as it was, which makes future drop its
# connections to them and start new workers in their place; forked workers
# (multicore) are collected, quietly, as jobs that delivered nothing. A
# cluster object made by the user is not made again by future: say so.
ci_stop_workers <- function(pids, hosts) {
  strategy <- future::plan("next")
  local <- hosts == Sys.info()[["nodename"]] & pids != Sys.getpid()
  for (pid in unique(pids[local])) tools::pskill(pid, tools::SIGTERM)
  # (resetWorkers(), in future since 1.31, fails while a killed child is
  # still on its way out.)
  if ("resetWorkers" %in% getNamespaceExports("future")) {
    for (attempt in 1:40) {
      if (!inherits(try(suppressWarnings(future::resetWorkers(strategy)), silent = TRUE), "try-error")) break
      Sys.sleep(0.05)
    }
  }
  stack <- future::plan("list")
  future::plan(stack)
  if (any(local) && inherits(formals(strategy)$workers, "cluster")) {
    message("count_indep_ci(): the run was stopped, and with it the workers of the plan's cluster ",
            "that ran its replicates; make the cluster again before the next parallel run.")
  }
}

# Summarises a prefixes-by-replicates matrix of estimates, one row per prefix
# length in `rows`.  With `log`, the estimates are logarithms: they are
# averaged as counts, each row scaled by its largest replicate so that
# nothing overflows, and the results are given as logarithms again (a lower
# bound at or below 0 becomes -Inf).
ci_summary <- function(runs, samples, reps, level, parallel, log = FALSE,
                       rows = seq_len(nrow(runs))) {
  scaled <- scale_rows(runs, log)
  top <- scaled$top
  counts <- scaled$counts
  mean <- rowMeans(counts)
  spread <- apply(counts, 1L, stats::sd) / sqrt(reps)
  if (length(spread) == 0L) spread <- numeric()
  half <- stats::qt((1 + level) / 2, df = reps - 1L) * spread
  lower <- mean - half
  upper <- mean + half
  rel_error <- spread / mean
  if (log) {
    mean <- top + base::log(mean)
    spread <- top + base::log(spread)
    lower <- top + base::log(pmax(lower, 0))
    upper <- top + base::log(upper)
  } else {
    mean <- mean * top
    spread <- spread * top
    lower <- lower * top
    upper <- upper * top
  }
  out <- data.frame(
    edges = as.integer(rows),
    estimate = mean,
    std_error = spread,
    lower = lower,
    upper = upper,
    rel_error = rel_error
  )
  structure(out, class = c("velquist_ci", "data.frame"),
            samples = samples, reps = reps, level = level, parallel = parallel, log = log)
}

# Each row of replicate estimates scaled by its largest entry (a power of two
# for plain counts, which keeps every bit), so that squares of counts past
# 1e154 do not overflow a standard deviation; logarithms become counts on
# that scale.  Returns the scaled counts and the scale `top` of every row
# (itself a logarithm with `log`).
scale_rows <- function(runs, log) {
  top <- if (length(runs) > 0L) apply(runs, 1L, max) else numeric(nrow(runs))
  if (!log) {
    top <- ifelse(is.finite(top) & top > 0, 2^floor(base::log2(top)), 1)
  }
  list(top = top, counts = if (log) exp(runs - top) else runs / top)
}

# The mean of every row of replicate estimates, averaged as counts.
pool_mean <- function(runs, log) {
  scaled <- scale_rows(runs, log)
  mean <- rowMeans(scaled$counts)
  if (log) scaled$top + base::log(mean) else mean * scaled$top
}

# The interval of a count from `walks` walks, given its estimate (a natural
# logarithm with `log`) and relative standard error: the logarithm of the
# estimate plus or minus the t quantile times the relative error, the
# standard interval for a positive quantity, whose estimate is skewed to the
# right.  Returns list(lower, upper), logarithms with `log`.
walk_interval <- function(estimate, relative, level, walks, log) {
  half <- stats::qt((1 + level) / 2, df = max(walks - 1, 1)) * relative
  logarithm <- if (log) estimate else base::log(estimate)
  lower <- logarithm - half
  upper <- logarithm + half
  if (log) list(lower = lower, upper = upper) else list(lower = exp(lower), upper = exp(upper))
}

# The intervals of chosen prefixes from all the walks of the replicates
# together (`pooled`, from pool_walks()), with the walks' diagnostics beside
# them; warns about the prefixes they flag.
ci_walk_summary <- function(pooled, samples, reps, level, parallel, log, rows) {
  walks <- as.double(samples) * reps
  found <- walk_diagnostics(pooled$estimates, pooled$log_square_sums, pooled$largest, walks, log)
  estimate <- pooled$estimates
  bounds <- walk_interval(estimate, found$relative, level, walks, log)
  out <- data.frame(edges = as.integer(rows), estimate = estimate, std_error = found$std_error,
                    lower = bounds$lower, upper = bounds$upper, rel_error = found$relative,
                    ess = found$ess, pareto_k = found$pareto_k, flagged = found$flagged)
  # Estimates that overflowed, or were made without walks, are flagged too,
  # but have warnings (or no walks) of their own.
  flagged <- which(found$flagged & is.finite(estimate))
  if (length(flagged) > 0L) {
    warning("count_indep_ci(): the interval", if (length(flagged) > 1L) "s", " of ",
            name_prefixes(rows[flagged]), " cannot be trusted: the walks' weights have a heavy upper tail (pareto_k above ",
            pareto_k_limit, ") or too small an effective sample size (ess below ", ess_limit,
            "). Raise `samples`.", call. = FALSE)
  }
  structure(out, class = c("velquist_ci", "data.frame"), samples = samples, reps = reps,
            level = level, parallel = parallel, log = log, from = "walks")
}

#' @rdname count_indep_ci
#' @param x A `velquist_ci` data frame.
#' @param n The number of rows to print; the rest are counted.
#' @param digits Significant digits of the printed numbers.
#' @param ... Passed on to [print.data.frame()].
#' @export
print.velquist_ci <- function(x, n = 10, digits = 4, ...) {
  columns <- c("edges", "estimate", "std_error", "lower", "upper", "rel_error")
  if (!all(columns %in% names(x))) return(NextMethod())
  from_walks <- all(c("ess", "pareto_k", "flagged") %in% names(x))
  level <- attr(x, "level")
  reps <- attr(x, "reps")
  samples <- attr(x, "samples")
  rows <- nrow(x)
  cat(sprintf("Independent sets of %d edge prefix%s", rows, if (rows == 1L) "" else "es"))
  if (!is.null(level) && !is.null(reps) && !is.null(samples)) {
    if (from_walks) {
      cat(sprintf(": %s walks each (%d replicate%s of %s), %s%% intervals from the walks%s%s",
                  format(as.double(samples) * reps, big.mark = ",", scientific = FALSE), reps,
                  if (reps == 1L) "" else "s", format(samples, big.mark = ",", scientific = FALSE),
                  format(100 * level),
                  if (isTRUE(attr(x, "parallel"))) " (parallel streams)" else "",
                  if (isTRUE(attr(x, "log"))) " (computed in logarithms)" else ""))
    } else {
      cat(sprintf(": mean of %d replicates of %s samples, %s%% intervals%s%s",
                  reps, format(samples, scientific = FALSE), format(100 * level),
                  if (isTRUE(attr(x, "parallel"))) " (parallel streams)" else "",
                  if (isTRUE(attr(x, "log"))) " (computed in logarithms)" else ""))
    }
  }
  cat("\n")
  if (from_walks) columns <- c(columns, "ess", "pareto_k")
  if (rows > 0L) {
    shown <- as.data.frame(unclass(x)[columns], stringsAsFactors = FALSE)[seq_len(min(n, rows)), , drop = FALSE]
    # Each number rounded on its own, so a column of counts falling from
    # thousands to units shows no trailing zeros.
    # Logarithms are shown as the counts they stand for, in powers of ten
    # past the double range; the relative error has no scale.
    for (column in columns[-1L]) {
      shown[[column]] <- if (column == "ess") {
        format(round(shown[[column]]), big.mark = ",", trim = TRUE)
      } else if (column == "pareto_k") {
        ifelse(is.na(shown[[column]]), "-", sprintf("%.2f", shown[[column]]))
      } else if (isTRUE(attr(x, "log")) && column != "rel_error") {
        format_log_count(shown[[column]], digits)
      } else {
        format_plain(shown[[column]], digits)
      }
    }
    # Flagged prefixes are marked in a column of their own.
    flagged <- from_walks & x$flagged %in% TRUE
    if (any(flagged)) shown[[" "]] <- ifelse(flagged[seq_len(nrow(shown))], "!", "")
    print.data.frame(shown, row.names = FALSE, ...)
    if (rows > n) cat(sprintf("# ... %d more row%s\n", rows - n, if (rows - n == 1L) "" else "s"))
    if (any(flagged)) {
      cat(sprintf("! %s: heavy-tailed walk weights (pareto_k above %s) or too few effective walks (ess below %s); raise `samples`.\n",
                  plural(sum(flagged), "interval not to be trusted", "intervals not to be trusted"),
                  format(pareto_k_limit), format(ess_limit)))
    }
  }
  invisible(x)
}

#' Plot estimates with their error bars
#'
#' Draws the estimated number of independent sets of every edge prefix on a
#' logarithmic scale labelled in powers of ten, with its confidence interval
#' as a shaded band, and the exact counts as points when they are given. Uses
#' base graphics only. Results computed with `log = TRUE` are drawn the same
#' way, however far past the double range they lie.
#'
#' Every hypergraph has at least one independent set (the empty set), so
#' interval bounds below 1 are drawn at 1. The heights are drawn as powers of
#' ten: `ylim`, when given, is in counts (or, for results computed with
#' `log = TRUE`, in natural logarithms of counts, like the results
#' themselves).
#'
#' @param x A `velquist_ci` data frame from [count_indep_ci()].
#' @param exact Optional exact counts, one per row of `x`, such as
#'   [count_indep_exact()] returns (natural logarithms of them for results
#'   computed with `log = TRUE`); drawn as points.
#' @param col The colour of the estimates; the band is a light shade of it.
#' @param main,xlab,ylab Title and axis labels.
#' @param legend Whether to draw a legend.
#' @param ... Further graphical parameters for [plot.default()], such as
#'   `xlim`, `ylim`, `type`, `lwd`, `pch` or `cex`; they override the
#'   defaults. `log = ""` draws plain counts on a linear axis instead.
#' @return `x`, invisibly.
#' @examples
#' h <- read_hgr(system.file("extdata", "fano.hgr", package = "velquist"))
#' set.seed(1)
#' ci <- count_indep_ci(h, samples = 200, reps = 10)
#' plot(ci, exact = count_indep_exact(h))
#' @export
plot.velquist_ci <- function(x, exact = NULL, col = "steelblue4",
                             main = "Independent sets of edge prefixes",
                             xlab = "edges in the prefix", ylab = "independent sets",
                             legend = TRUE, ...) {
  rows <- nrow(x)
  if (!is.null(exact) && (!is.numeric(exact) || length(exact) != rows)) {
    stop_input("`exact` must hold one number per row of `x` (", rows, ").")
  }
  # Everything is drawn as powers of ten, from logarithms when the results
  # are logarithms, so that no height overflows; or, with `log = ""` for
  # plain counts, on a linear axis of counts.
  given <- list(...)
  in_log <- isTRUE(attr(x, "log"))
  linear <- identical(given$log, "") && !in_log
  given$log <- NULL
  tens <- function(v) {
    if (linear) v else if (in_log) v / base::log(10) else suppressWarnings(base::log10(v))
  }
  estimate <- tens(x$estimate)
  shown <- is.finite(estimate) & (!linear | estimate > 0)
  if (!any(shown)) stop_input("There are no finite positive estimates to plot.")
  edges <- x$edges[shown]
  estimate <- estimate[shown]
  lower <- tens(x$lower[shown])
  lower[is.na(lower) | lower < 0] <- 0
  upper <- tens(x$upper[shown])
  upper[is.na(upper) | upper < lower] <- lower[is.na(upper) | upper < lower]
  marks <- if (is.null(exact)) numeric() else tens(exact)
  heights <- c(lower, upper, estimate, marks[is.finite(marks)])

  if (!is.null(given$ylim)) given$ylim <- tens(given$ylim)
  settings <- utils::modifyList(
    list(x = edges, y = estimate, type = "n", ylim = range(heights),
         xlim = range(edges) + if (length(edges) == 1L) c(-1, 1) else 0,
         main = main, xlab = xlab, ylab = ylab, yaxt = if (linear) "s" else "n"),
    given)
  line_type <- settings$type
  settings$type <- "n"
  # The axis title goes beyond the widest label, which is drawn upright.
  if (linear) {
    do.call(graphics::plot, settings)
  } else {
    axis_title <- settings$ylab
    settings$ylab <- ""
    do.call(graphics::plot, settings)
    width <- power_axis(settings$ylim)
    graphics::mtext(axis_title, side = 2, line = width + 1.2, cex = graphics::par("cex.lab"))
  }

  band <- grDevices::adjustcolor(col, alpha.f = 0.3)
  lwd <- if (is.null(given$lwd)) 2 else given$lwd
  if (length(edges) > 1L) {
    graphics::polygon(c(edges, rev(edges)), c(lower, rev(upper)), col = band, border = NA)
    if (line_type != "p") graphics::lines(edges, estimate, col = col, lwd = lwd)
  } else {
    graphics::arrows(edges, lower, edges, upper, angle = 90, code = 3, length = 0.1, col = band, lwd = 6)
  }
  # Points only where they can still be told apart.
  if (line_type %in% c("p", "b", "o") || (line_type == "n" && length(edges) <= 200L)) {
    graphics::points(edges, estimate, col = col,
                     pch = if (is.null(given$pch)) 20 else given$pch,
                     cex = if (is.null(given$cex)) 1 else given$cex)
  }
  if (!is.null(exact)) graphics::points(x$edges, marks, pch = 4, col = "firebrick", cex = 1.2)
  # Intervals that the walks' diagnostics flag are ringed.
  flagged <- if (is.null(x$flagged)) logical(length(edges)) else x$flagged[shown] %in% TRUE
  if (any(flagged)) {
    graphics::points(edges[flagged], estimate[flagged], pch = 1, cex = 2.2, lwd = 2,
                     col = "darkorange")
  }

  if (legend) {
    level <- attr(x, "level")
    interval <- if (is.null(level)) "interval" else sprintf("%s%% interval", format(100 * level))
    labels <- c("estimate", interval, if (!is.null(exact)) "exact",
                if (any(flagged)) "not to be trusted")
    graphics::legend("topright", legend = labels, bty = "n",
                     col = c(col, band, if (!is.null(exact)) "firebrick",
                             if (any(flagged)) "darkorange"),
                     lwd = c(lwd, 10, if (!is.null(exact)) NA, if (any(flagged)) NA),
                     pch = c(20, NA, if (!is.null(exact)) 4, if (any(flagged)) 1))
  }
  invisible(x)
}

# Labels the left axis, which is in powers of ten: as 10^k at whole k, or,
# when the heights span less than two powers, at 1, 2 and 5 times powers of
# ten.  Returns the width of the widest label, in lines of text.
power_axis <- function(limits) {
  inside <- function(at) at[at >= min(limits) - 1e-9 & at <= max(limits) + 1e-9]
  whole <- unique(round(inside(pretty(limits))))
  if (length(whole) >= 2L) {
    labels <- as.expression(lapply(whole, function(k) {
      if (k == 0) quote(1) else if (k == 1) quote(10) else bquote(10^.(k))
    }))
    at <- whole
  } else {
    powers <- seq(floor(min(limits)), ceiling(max(limits)))
    at <- inside(as.vector(outer(base::log10(c(1, 2, 5)), powers, `+`)))
    if (length(at) < 2L) at <- inside(base::log10(pretty(10^limits)))
    labels <- format(10^at, digits = 3, trim = TRUE)
  }
  graphics::axis(2, at = at, labels = labels, las = 1)
  max(graphics::strwidth(labels, units = "inches")) / graphics::par("csi")
}
