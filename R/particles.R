# Particle estimates: count_indep(method = "smc") and count_indep_ci(method =
# "smc").
#
# A swarm of particles decides the vertices in one fixed order of small width
# together, each joining a vertex where it may with a probability that looks
# one edge ahead (particle_share below), and is resampled in proportion to the weights whenever they grow too uneven. The
# product of the mean weights between resamplings is unbiased for the count,
# and its error stays a small fraction of the log count even on hypergraphs
# of a million vertices, where the walks fall short. One run also estimates
# its own variance from the first-generation ancestors (Eves) of the final
# particles (Lee and Whiteley, 2018).

# A one-run variance estimate rests on the Eves that survive; with fewer
# than this many it is not to be trusted.
eve_limit <- 10L

# The estimates of `prefixes` (NULL: the whole hypergraph) of a checked
# hypergraph by particles, for count_indep(method = "smc").
count_particles <- function(h, samples, log, prefixes, diagnostics) {
  check_particles(samples)
  if (is.null(prefixes)) prefixes <- length(h$edges)
  runs <- particle_runs(h, samples, prefixes)
  estimates <- if (log) runs$log_estimate else runs$estimate
  if (!log) {
    warn_overflowed(estimates, "count_indep", prefixes)
  }
  if (!diagnostics) return(estimates)
  relative <- sqrt(one_run_variance(runs))
  data.frame(edges = as.integer(prefixes), estimate = estimates,
             std_error = if (log) relative else estimates * relative,
             eves = runs$eves, width = runs$width, flagged = particle_flags(runs))
}

# The one-run estimates of the relative variance, NA where they say
# nothing: where the Eves collapsed to one (the second moment's estimate is
# then 0, and the variance 1 whatever the run), or where the estimate is not
# above 0 though the run drew (a sweep of width 0 draws nothing, and its
# count and variance 0 are exact).
one_run_variance <- function(runs) {
  variance <- runs$relative_variance
  drawn <- runs$width > 0L
  variance[is.na(variance) | (drawn & (runs$eves < 2L | variance <= 0))] <- NA_real_
  variance
}

# Where a one-run variance estimate is not to be trusted: too few Eves left,
# or no usable estimate at all.
particle_flags <- function(runs) {
  runs$eves < eve_limit | is.na(one_run_variance(runs))
}

# One run of the particles for each of `prefixes` (whole numbers, 0 to m),
# one after another in one call; a list of columns (see particles_call()).
# With several prefixes and progressr installed, each finished run is
# reported.
particle_runs <- function(h, samples, prefixes) {
  particles_call(h, samples, prefixes, progress = native_progress(length(prefixes)))
}

# One replicate of the particles: a run of each of `prefixes` (see
# run_replicates()).
particle_replicate <- function(i, h, samples, prefixes) particle_runs(h, samples, prefixes)

# count_indep_ci(method = "smc"): `reps` independent runs of each prefix. With
# two or more, a t interval of the log count from the spread of the runs' log
# estimates around the log of their mean; with one, the interval from the
# run's own variance estimate, with the surviving Eves and a flag.
ci_particles <- function(h, samples, reps, level, parallel, progress, log, prefixes) {
  check_particles(samples)
  if (is.null(prefixes)) prefixes <- length(h$edges)
  runs <- run_replicates(reps, particle_replicate, h = h, samples = samples, prefixes = prefixes,
                         parallel = parallel, progress = progress)
  logs <- replicate_columns(runs, "log_estimate", length(prefixes))
  if (reps > 1L) {
    estimate <- pool_mean(logs, log = TRUE)
    spread <- apply(logs, 1L, stats::sd) / sqrt(reps)
    half <- stats::qt((1 + level) / 2, df = reps - 1L) * spread
    extra <- list()
  } else {
    estimate <- runs[[1L]]$log_estimate
    spread <- sqrt(one_run_variance(runs[[1L]]))
    half <- stats::qnorm((1 + level) / 2) * spread
    flagged <- particle_flags(runs[[1L]])
    extra <- list(eves = runs[[1L]]$eves, flagged = flagged)
    if (any(flagged)) {
      warning("count_indep_ci(): the interval", if (sum(flagged) > 1L) "s", " of ",
              name_prefixes(prefixes[flagged]), " cannot be trusted: fewer than ", eve_limit,
              " first-generation ancestors of the particles survive. Raise `samples`, or use ",
              "`reps` of 2 or more.", call. = FALSE)
    }
  }
  lower <- estimate - half
  upper <- estimate + half
  out <- data.frame(edges = as.integer(prefixes),
                    estimate = if (log) estimate else exp(estimate),
                    std_error = if (log) spread else exp(estimate) * spread,
                    lower = if (log) lower else exp(lower),
                    upper = if (log) upper else exp(upper),
                    rel_error = spread)
  if (length(extra) > 0L) out <- cbind(out, as.data.frame(extra))
  if (!log) {
    warn_overflowed(out$estimate, "count_indep_ci", out$edges)
  }
  ci_result(out, "particles", samples, reps, level, parallel, log)
}

# The look-ahead's factor per ready edge (see src/core/particles.h): 0.7 cut
# the spread of the log estimate 1.6- to 5-fold at the same cost on grids
# and paths (bench/README.md), against 1, which looks nowhere.
particle_share <- 0.7
