#' Estimates with error bars
#'
#' Runs [count_indep()] `reps` times and summarises the replicates, for every
#' edge prefix, as a mean, a standard error and a confidence interval. With
#' `prefixes`, the intervals of the walks come from the individual walks
#' instead, with diagnostics that say when they cannot be trusted.
#'
#' By default (`method = "auto"`) the counts are exact where an exact engine
#' counts them within about a second (see [count_indep()]): the intervals
#' then have no width (`lower` and `upper` are the count, `std_error` and
#' `rel_error` 0), the print says so, and `reps` runs nothing. Otherwise the
#' replicates are runs of particles (see the section on particles).
#' `method = "exact"` asks for exact counts alone, `"walks"` for the walks.
#' The result names the method that ran in its attribute `"method"`.
#'
#' @section Intervals of chosen prefixes:
#' With `prefixes`, each chosen prefix is estimated from `samples` walks of
#' its own in each of the `reps` replicates. These walks are independent and
#' identically distributed, and the estimate is the mean of their weights,
#' so all `samples * reps` of them together give the standard error: `reps`
#' can be 1, and splitting the same walks into more replicates changes
#' nothing but how they can be spread over workers. (Nor does it change the
#' memory taken: the largest weights are merged as the replicates arrive, so
#' that no more of them are held than the tail of all the walks needs.)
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
#'   drawn. It equals the number of walks exactly when all weigh the same
#'   (the estimate then has no spread, and its interval is the estimate
#'   itself) and falls to about 1 when one weight dominates.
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
#' Without `prefixes`, the standard error is the spread of the replicates
#' divided by `sqrt(reps)`, and the interval is that of the logarithm of the
#' count, as for chosen prefixes: the mean times `exp(-t * rel_error)` to
#' the mean times `exp(t * rel_error)`, with `t` the `(1 + level) / 2`
#' quantile of Student's t distribution with `reps - 1` degrees of freedom.
#' It is never negative, however wide. It has no diagnostics, and on large
#' hypergraphs it covers less often than its level says (see below); for the
#' counts that matter, estimate their prefixes with `prefixes`.
#'
#' How often it holds the count was measured at the prefixes that end a
#' column of grid graphs, over 120 seeds each (`bench/coverage.R
#' --all-prefixes`): on grids of 24, 36 and 100 vertices, with 10 or 30
#' replicates of 20 to 200 samples, nominal 95 % intervals held the exact
#' count 93 % to 96 % of the time, and nominal 90 % ones 86 % to 92 %. On a
#' grid of 200 vertices they held it less often, 85 % (20 samples) and 91 %
#' (200 samples) at 95 %, and nine misses in ten lay below the count. The
#' symmetric interval, the mean plus or minus t standard errors, covered
#' about as often or a little less, and can reach below 0.
#'
#' The exact counts never rise from one prefix to the next, as every edge can
#' only rule sets out. An estimate above the lowest estimate of the shorter
#' prefixes by more than their combined standard error (the square root of
#' the sum of their squared standard errors) is therefore marked in the
#' column `rising` (and with `^` by [print()][print.velquist_ci]): the walks
#' have missed weight somewhere, most often at the shorter prefix. Raise
#' `samples`. The same marks come with chosen prefixes.
#'
#' Keep two caveats in mind:
#'
#' * The rows are not independent of each other. One run of [count_indep()]
#'   estimates all prefixes from shared walks, so the errors of neighbouring
#'   prefixes move together; do not combine rows as if they were separate
#'   experiments.
#' * The estimates are averages of weights, and on hard hypergraphs a few rare,
#'   very heavy weights can carry much of the mean. When no replicate happened
#'   to draw one, the replicates agree well, and the standard error looks
#'   smaller than the real error: on a grid graph of 200 vertices, 10
#'   replicates of 20 samples gave nominal 95 % intervals that held the exact
#'   count 85 % of the time. A large `rel_error`, or one that changes a lot
#'   with `samples`, is a sign to raise `samples`.
#'
#' @section Intervals from particles (`method = "smc"`):
#' With `method = "smc"` (or `"auto"` where it estimates), each replicate is a run of `samples` particles of
#' the kind `particles` chooses (see [count_indep()]) over the prefixes in
#' `prefixes` (by default every prefix: with the particles over the edges,
#' one pass a run). With `reps` of 2 or more, the estimate is the logarithm
#' of the mean of the runs' counts and the interval is that of the
#' logarithm: the estimate plus or minus the `(1 + level) / 2` quantile of
#' Student's t distribution with `reps - 1` degrees of freedom times the
#' standard error of the runs' log estimates (`rel_error`; `std_error` is the
#' standard error of the count, or with `log = TRUE` that of its logarithm,
#' `rel_error` again). A column `flagged` is `TRUE` (with a warning) where
#' the runs' log estimates have a standard deviation above 1: the mean of
#' so skewed an estimate is ruled by the luckiest run, and its logarithm
#' falls short of the log count by about half the square of that spread,
#' more than the interval covers. Raise `samples` there. Eight runs are
#' enough for intervals that hold the count about as often as their level
#' says (see the coverage measured in `bench/README.md`).
#'
#' With `reps = 1`, the run's own variance estimate (Lee and Whiteley, 2018,
#' computed from the first-generation ancestors of the particles) gives an
#' interval of the logarithm (Student's t quantile with one degree of freedom
#' fewer than the ancestors left), and two more columns: `eves`, the number
#' of distinct first-generation ancestors left, and `flagged`, `TRUE` (with a
#' warning) when fewer than 20 are left, which makes the variance estimate
#' unusable; with a single one left (or a variance estimate below 0)
#' `std_error`, `lower` and `upper` are `NA`. Runs over more than a few
#' thousand vertices resample so often that this happens; use `reps` of 2 or
#' more there. The result names the kind of particles that ran in its
#' attribute `"particles"`, and its print says it.
#'
#' Runs that all lose the same sets agree with each other, and their spread
#' cannot show it: the particles over the edges in the given order can keep
#' one part of the sets and lose another for good (on K30,30 with its edges
#' star by star, 8 runs gave 20.74 to 20.81 around the log count 21.49). For
#' every prefix, one more run after the replicates takes all the edges in a
#' random order; the counts never rise with more edges, so a prefix whose
#' estimate lies below that run's estimate of the whole hypergraph by more
#' than 3 standard errors of their difference has lost sets, and is flagged
#' (columns `flagged` and `order_check`, and a warning). For `prefixes`, the
#' particles take each prefix's edges in a random order of their own from
#' the start (see [count_indep()]).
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
#' @param reps The number of replicates: at least 1, or with `method =
#'   "walks"` and without `prefixes` at least 2.
#' @param level The confidence level of the intervals, between 0 and 1.
#' @param parallel `TRUE` to run the replicates through future.apply, under
#'   the current [future::plan()].
#' @param progress Show a text progress bar while the replicates run. On by
#'   default in interactive sessions only. Each finished replicate is also
#'   reported through the progressr package where it is installed, shown
#'   only when you ask for it: wrap the call in `progressr::with_progress()`,
#'   or call `progressr::handlers(global = TRUE)` once. progressr shows
#'   progress in interactive sessions only, so under `Rscript` or
#'   `R CMD BATCH` also set `options(progressr.enable = TRUE)`.
#' @param log `TRUE` to count in logarithms, as [count_indep()] does with
#'   `log = TRUE`, for counts of any size. The replicates are still averaged
#'   as counts (scaled by the largest one, so nothing overflows), and
#'   `estimate`, `lower` and `upper` are returned as natural logarithms;
#'   `std_error` is then the standard error of the logarithm of the
#'   estimate, which (by the delta method) is `rel_error`, the relative
#'   standard error of the count. `rel_error` has no scale and is the same
#'   either way. For counts that fit a double, a call without `log` that
#'   must overflow says so, with a warning, before it draws any walk.
#' @param prefixes `NULL` for every prefix, or the prefix lengths to estimate
#'   alone, each from walks of its own, as in [count_indep()].
#' @param method `"auto"` (the default) for exact counts where they are
#'   cheap and runs of particles otherwise, `"smc"` for runs of particles
#'   with resampling (see the section on intervals from particles),
#'   `"walks"` for the weighted random walks, or `"exact"` for exact counts.
#' @param particles With `method = "smc"`, the kind of particles: `"auto"`
#'   (the default), `"edges"` or `"sweep"` (see [count_indep()]).
#' @param fugacity The fugacity of the hard-core model (see [count_indep()]):
#'   intervals for its partition function, by the exact counts or the
#'   particles.
#' @param threads The threads of each run of particles, a whole number from
#'   1 to 256, or `NULL` (the default) for the option `velquist.threads`,
#'   else half the cores (see the section on threads of [count_indep()]).
#'   With `parallel = TRUE` every worker process runs this many, by default
#'   one.
#' @return A data frame of class `velquist_ci` with one row per edge prefix:
#'   \describe{
#'     \item{`edges`}{the prefix length k: the row is about the first k edges;}
#'     \item{`estimate`}{the mean of the replicates;}
#'     \item{`std_error`}{the standard error of that mean (with `log = TRUE`,
#'       the standard error of its logarithm);}
#'     \item{`lower`, `upper`}{the bounds of the confidence interval;}
#'     \item{`rel_error`}{the standard error over the estimate;}
#'     \item{`rising`}{`TRUE` where the estimate lies above that of a shorter
#'       prefix by more than their combined standard error, which the exact
#'       counts never do.}
#'   }
#'   With `prefixes`, one row per element of `prefixes`, the standard error
#'   from the walks, and three more columns before `rising`:
#'   \describe{
#'     \item{`ess`}{the effective sample size of the walks;}
#'     \item{`pareto_k`}{the fitted shape of the upper tail of their weights;}
#'     \item{`flagged`}{`TRUE` where the interval is not to be trusted.}
#'   }
#'   The attributes `samples`, `reps`, `level`, `parallel` and `log` record
#'   how it was made, and `from` where the intervals come from:
#'   `"replicates"` (the spread of the replicates of every prefix), `"walks"`
#'   (the walks of chosen prefixes), `"particles"` or `"exact"`, and `method`
#'   the method that ran. It has [print()][print.velquist_ci] and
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
                           method = c("auto", "smc", "walks", "exact"),
                           particles = c("auto", "edges", "sweep"), fugacity = 1, threads = NULL) {
  method <- check_choice(method, "method")
  particles <- check_choice(particles, "particles")
  h <- check_hypergraph(h, "h")
  fugacity <- check_weighted_method(fugacity, h$n, method)
  check_countable(h, "h")
  cost_notice_limit()
  samples <- check_count(samples, "samples")
  log <- check_flag(log, "log")
  prefixes <- check_prefixes(prefixes, length(h$edges), "prefixes")
  reps <- check_count(reps, "reps", least = if (is.null(prefixes) && method == "walks") 2 else 1)
  level <- check_level(level, "level")
  parallel <- check_flag(parallel, "parallel")
  progress <- check_flag(progress, "progress")
  # Replicates spread over worker processes take one thread each unless told
  # otherwise: the workers already share the cores.
  threads <- if (is.null(threads) && parallel) 1L else check_threads(threads)
  if (parallel && !requireNamespace("future.apply", quietly = TRUE)) {
    stop_input("`parallel = TRUE` needs the future.apply package; install it with ",
               "install.packages(\"future.apply\").")
  }
  rows <- if (is.null(prefixes)) seq_along(h$edges) else prefixes
  if (method %in% c("auto", "exact")) {
    counts <- method_exact_counts(h, rows, log, method, "count_indep_ci", fugacity)
    if (!is.null(counts)) {
      out <- ci_result(exact_intervals(counts, rows, log), "exact", samples, reps, level, parallel, log)
      return(structure(out, method = "exact"))
    }
    method <- "smc"
  }
  # Plain counts that cannot fit a double are said to overflow before
  # anything is drawn, not after; where every one must, the call stops.
  doomed <- if (log || samples == 0L || !is.null(fugacity)) logical(length(rows)) else warn_overflow_ahead(h, rows)
  if (method == "smc") {
    out <- ci_particles(h, samples, reps, level, parallel, progress, log, prefixes, particles, doomed, fugacity,
                        threads)
    return(structure(out, method = "smc"))
  }
  tell_cost(h, samples, reps, prefixes, log, "count_indep_ci", workers = replicate_workers(parallel))
  # With chosen prefixes the intervals come from the walks themselves:
  # every replicate keeps its largest weights, at most as many as the tail
  # of all the walks together needs, and they are merged as the replicates
  # arrive, so that memory does not grow with `reps`.
  each <- NULL
  if (is.null(prefixes)) {
    runs <- matrix(0, length(rows), reps)
    add <- function(r, run) runs[, r] <<- run
  } else {
    keep <- tail_length(as.double(samples) * reps) + 1L
    pool <- walk_pool(length(rows), reps, keep)
    add <- pool$add
    # A replicate has no more than `samples` weights of a prefix to give.
    each <- max(min(keep, samples), 1L)
  }
  run_replicates(reps, walk_replicate, h = h, samples = samples, log = log, prefixes = prefixes,
                 keep = each, parallel = parallel, progress = progress, add = add)
  out <- if (is.null(prefixes)) {
    ci_summary(runs, samples, reps, level, parallel, log, rows)
  } else {
    ci_walk_summary(pool$result(log), samples, reps, level, parallel, log, rows)
  }
  if (samples > 0L && !log && !all(doomed)) {
    warn_overflowed(out$estimate[!doomed], "count_indep_ci", out$edges[!doomed])
  }
  structure(out, method = "walks")
}

# One replicate of the walks: the estimates of every prefix, or for chosen
# prefixes what their walks weighed as well (the `keep` largest weights of
# each); see run_replicates().
walk_replicate <- function(i, h, samples, log, prefixes, keep) {
  count_walks(h, samples, log, prefixes, keep)
}

# Summarises a prefixes-by-replicates matrix of estimates, one row per prefix
# length in `rows`. The interval is that of the logarithm of the count, from
# the relative standard error, so that it is never negative. With `log`, the
# estimates are logarithms: they are averaged as counts, each row scaled by
# its largest replicate so that nothing overflows, and the results are given
# as logarithms again, the standard error being that of the logarithm.
ci_summary <- function(runs, samples, reps, level, parallel, log = FALSE,
                       rows = seq_len(nrow(runs))) {
  scaled <- scale_rows(runs, log)
  mean <- rowMeans(scaled$counts)
  spread <- apply(scaled$counts, 1L, stats::sd) / sqrt(reps)
  if (length(spread) == 0L) spread <- numeric()
  rel_error <- spread / mean
  estimate <- if (log) scaled$top + base::log(mean) else mean * scaled$top
  bounds <- walk_interval(estimate, rel_error, level, reps, log)
  out <- data.frame(
    edges = as.integer(rows),
    estimate = estimate,
    std_error = if (log) rel_error else spread * scaled$top,
    lower = bounds$lower,
    upper = bounds$upper,
    rel_error = rel_error
  )
  out$rising <- rising(out$edges, out$estimate, out$std_error)
  ci_result(out, "replicates", samples, reps, level, parallel, log)
}

# A count_indep_ci() result: the data frame `out` with how it was made, its
# origin `from` among them: "replicates" (the spread of replicates of every
# prefix), "walks" (the walks of chosen prefixes themselves) or "particles".
ci_result <- function(out, from, samples, reps, level, parallel, log) {
  structure(out, class = c("velquist_ci", "data.frame"), samples = samples, reps = reps,
            level = level, parallel = parallel, log = log, from = from)
}

# The exact counts never rise with more edges, so an estimate above that of
# a shorter prefix by more than their combined standard error,
# sqrt(se1^2 + se2^2), is a sign of trouble. Each row is compared with the
# lowest estimate among the rows of fewer edges (repeats of a length are not
# compared with each other), on the scale of the results: logarithms and
# their standard errors with `log`. Returns TRUE for the rows that rise.
rising <- function(edges, estimate, std_error) {
  out <- logical(length(edges))
  lowest <- NA_integer_
  order <- order(edges)
  group <- integer(0)
  for (i in seq_along(order)) {
    row <- order[i]
    # Rows of a new length see the lowest of all shorter ones.
    if (i > 1L && edges[row] != edges[order[i - 1L]]) {
      for (j in group) {
        if (is.finite(estimate[j]) && (is.na(lowest) || estimate[j] < estimate[lowest])) lowest <- j
      }
      group <- integer(0)
    }
    group <- c(group, row)
    if (!is.na(lowest)) {
      gap <- estimate[row] - estimate[lowest]
      out[row] <- isTRUE(gap > sqrt(std_error[row]^2 + std_error[lowest]^2))
    }
  }
  out
}

# The intervals of chosen prefixes from all the walks of the replicates
# together (`pooled`, from walk_pool()), with the walks' diagnostics beside
# them; warns about the prefixes they flag.
ci_walk_summary <- function(pooled, samples, reps, level, parallel, log, rows) {
  walks <- as.double(samples) * reps
  found <- walk_diagnostics(pooled$estimates, pooled$log_square_sums, pooled$largest, walks, log)
  estimate <- pooled$estimates
  bounds <- walk_interval(estimate, found$relative, level, walks, log)
  out <- data.frame(edges = as.integer(rows), estimate = estimate, std_error = found$std_error,
                    lower = bounds$lower, upper = bounds$upper, rel_error = found$relative,
                    ess = found$ess, pareto_k = found$pareto_k, flagged = found$flagged)
  out$rising <- rising(out$edges, out$estimate, out$std_error)
  # Estimates that overflowed, or were made without walks, are flagged too,
  # but have warnings (or no walks) of their own.
  flagged <- which(found$flagged & is.finite(estimate))
  warn_untrusted("count_indep_ci", "interval", rows[flagged], untrusted_walks(), "samples")
  ci_result(out, "walks", samples, reps, level, parallel, log)
}
