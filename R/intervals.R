# Intervals of every method, and the one warning for those not to be
# trusted: the walks' intervals from their weights or from the spread of
# their replicates, the particles' from the spread of their runs or a run's
# own variance estimate, with a check of the particles over the edges in
# another edge order, and exact counts, whose intervals have no width.

# Says, in the name of `fun`, that the `noun`s ("interval", "estimate") of
# `prefixes` cannot be trusted, `why` (a clause ending in a full stop) and
# what to do: the remedies named in `remedy`, in that order (see
# untrusted_remedies). The warning, also of class `velquist_untrusted`, carries
# each of these as a field, for a front end to say in its own terms.
warn_untrusted <- function(fun, noun, prefixes, why, remedy) {
  if (length(prefixes) == 0L) return(invisible())
  advice <- paste0(paste(untrusted_remedies[remedy], collapse = ", or "), ".")
  text <- paste0(fun, "(): the ", noun, if (length(prefixes) > 1L) "s", " of ", name_prefixes(prefixes),
                 " cannot be trusted: ", why, " ", advice)
  # Still first a simpleWarning, as R users (and their handlers) have known it.
  warning(structure(class = c("simpleWarning", "velquist_untrusted", "warning", "condition"),
                    list(message = text, call = NULL, fun = fun, noun = noun, prefixes = prefixes, why = why,
                         remedy = remedy)))
}

# What to do about an untrusted estimate, by remedy, as the advice of the
# warning puts it.
untrusted_remedies <- c(
  samples = "Raise `samples`",
  reps = "use `reps` of 2 or more",
  auto = "leave `method` to \"auto\"",
  prefixes = "estimate the prefixes wanted with `prefixes`",
  order = "estimate the prefixes wanted with `prefixes`, whose edges the particles take in an order of their own"
)

# The reasons of the warnings, one per kind of flag.
untrusted_walks <- function() {
  paste0("the walks' weights have a heavy upper tail (pareto_k above ", pareto_k_limit,
         ") or too small an effective sample size (ess below ", ess_limit, ").")
}
untrusted_runs <- function() {
  paste0("the runs' log estimates differ by more than ", spread_limit,
         " (a standard deviation), so their mean is ruled by the luckiest run.")
}
untrusted_eves <- function() {
  paste0("fewer than ", eve_limit, " first-generation ancestors of the particles survive, or their ",
         "variance estimate is unusable.")
}
untrusted_order <- function() {
  paste0("a pass of the particles over all the edges in a random order found more independent ",
         "sets for the whole hypergraph than the error allows for these prefixes, which have at least ",
         "as many, so the particles over the edges in their given order lost sets on the way.")
}

# Which estimates of chosen prefixes from `samples` walks each, with the
# walks' diagnostics `found` (see walk_diagnostics()), cannot be trusted as
# estimates: a tail too heavy for the walks to show (pareto_k above 0.7), or
# an effective sample size below 100 or a tenth of the walks, whichever is
# less (an interval asks for 100 whatever the walks; an estimate of 50 walks
# is not to be doubted for having fewer). On a preferential-attachment tree
# of 5,000 vertices, 1,000 walks gave ess 1.2 and pareto_k 7.7, and a log
# estimate 42 short.
walks_untrusted <- function(found, samples) {
  (!is.na(found$pareto_k) & found$pareto_k > pareto_k_limit) | found$ess < min(ess_limit, samples / 10)
}

# The interval of a count from `n` independent draws, given its estimate (a
# natural logarithm with `log`) and relative standard error: the logarithm of
# the estimate plus or minus the t quantile with n - 1 degrees of freedom
# times the relative error (the delta method's standard error of the
# logarithm), the standard interval for a positive quantity whose estimate is
# skewed to the right.  Returns list(lower, upper), logarithms with `log`.
walk_interval <- function(estimate, relative, level, n, log) {
  half <- stats::qt((1 + level) / 2, df = max(n - 1, 1)) * relative
  # (Counts are multiplied rather than taken through their logarithm, so
  # that an estimate without spread is its own interval, to the bit.)
  if (log) list(lower = estimate - half, upper = estimate + half)
  else list(lower = estimate * exp(-half), upper = estimate * exp(half))
}

# The intervals of `prefixes` from `runs`, a list of particle runs of them
# (see particle_runs()), at `level`: with two runs or more, the t interval
# of the log count from the spread of the runs' log estimates around the log
# of their mean, flagged where the runs disagree too much for it; with one,
# the interval from the run's own variance estimate, with the surviving Eves
# and a flag. `check`, where not NULL, is an edge_order_check() of the same
# hypergraph, whose disagreement flags the prefixes it concerns. Returns the
# data frame of count_indep_ci(), in logarithms; warns about what it flags.
particle_intervals <- function(runs, prefixes, level, check = NULL) {
  reps <- length(runs)
  logs <- replicate_columns(runs, "log_estimate", length(prefixes))
  if (reps > 1L) {
    estimate <- pool_mean(logs, log = TRUE)
    deviation <- apply(logs, 1L, stats::sd)
    spread <- deviation / sqrt(reps)
    half <- stats::qt((1 + level) / 2, df = reps - 1L) * spread
    runs_flag <- !is.finite(deviation) | deviation > spread_limit
    extra <- list()
    # A check's run is one run more: its error is at least that of one run.
    single <- deviation^2
  } else {
    estimate <- runs[[1L]]$log_estimate
    spread <- sqrt(one_run_variance(runs[[1L]]))
    # The variance estimate rests on the Eves left, so the quantile is Student's
    # with one degree of freedom fewer than them (on a random 3-regular graph
    # of 60 vertices, 400 runs of 100 particles with 30 to 60 Eves: 90 % held
    # against 89 % with the normal quantile).
    half <- stats::qt((1 + level) / 2, df = pmax(runs[[1L]]$eves - 1, 1)) * spread
    runs_flag <- particle_flags(runs[[1L]])
    extra <- list(eves = runs[[1L]]$eves)
    single <- spread^2
  }
  order_flag <- order_disagrees(prefixes, estimate, spread^2, single, check)
  out <- data.frame(edges = as.integer(prefixes), estimate = estimate, std_error = spread,
                    lower = estimate - half, upper = estimate + half, rel_error = spread)
  if (length(extra) > 0L) out <- cbind(out, as.data.frame(extra))
  out$flagged <- runs_flag | order_flag
  if (!is.null(check)) out$order_check <- order_flag
  warn_untrusted("count_indep_ci", "interval", prefixes[runs_flag],
                 if (reps > 1L) untrusted_runs() else untrusted_eves(),
                 if (reps > 1L) "samples" else c("samples", "reps"))
  warn_untrusted("count_indep_ci", "interval", prefixes[order_flag & !runs_flag], untrusted_order(),
                 c("samples", "order"))
  out
}

# The check of a pass of the particles over the edges of the checked
# hypergraph `h` in their given order: one run of `samples` particles over
# all its edges in a random order (see shuffled_edges()), which estimates the
# count of the whole hypergraph in another way. Returns list(edges,
# log_estimate, variance), the variance that of the run's log estimate (NA
# where unusable); NULL for a hypergraph without edges.
edge_order_check <- function(h, samples, fugacity = NULL, threads = 1L) {
  m <- length(h$edges)
  if (m == 0L) return(NULL)
  run <- edge_particles_call(shuffled_edges(h, m), samples, m, particle_settings(threads, fugacity))
  list(edges = m, log_estimate = run$log_estimate, variance = one_run_variance(run))
}

# Which of `prefixes` a `check` (see edge_order_check()) flags, given the
# estimates (logarithms) of the pass checked, the variance of each and that
# of a single run. The counts never rise with more edges, so each prefix has
# at least as many independent sets as the whole hypergraph: a prefix
# estimated below the check's estimate of the whole by more than 3 standard
# errors of their difference has lost sets on the way. (A check below the
# pass says nothing: the particles' failure is to lose sets, not to make
# them up.) Where a variance is unusable the check says nothing, and the
# run's own flag says that it cannot be trusted.
order_disagrees <- function(prefixes, estimate, variance, single, check) {
  if (is.null(check)) return(logical(length(prefixes)))
  last <- match(check$edges, prefixes)
  error <- sqrt(variance + max(check$variance, single[last], na.rm = TRUE))
  (check$log_estimate - estimate > 3 * error) %in% TRUE
}

# count_indep_ci()'s intervals from exact counts (`counts`, natural
# logarithms with `log`, of the prefixes `rows`): each the count itself, with
# a standard error of 0.
exact_intervals <- function(counts, rows, log) {
  zero <- numeric(length(counts))
  out <- data.frame(edges = as.integer(rows), estimate = counts, std_error = zero, lower = counts,
                    upper = counts, rel_error = zero)
  out$rising <- logical(length(counts))
  out
}
