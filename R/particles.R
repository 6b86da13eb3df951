# Particle estimates: count_indep(method = "smc") and count_indep_ci(method =
# "smc"), by one of two kinds of particles.
#
# Over a sweep: a swarm decides the vertices in one fixed order of small
# width together, each joining a vertex where it may with a probability that
# looks one edge ahead (sweep_settings below), resampled in proportion to the weights whenever
# they grow too uneven; a run per prefix, each holding only the open edges'
# bits. Over the edges: particles hold whole vertex sets and take the edges
# in prefix order, moving the vertices near each edge by heat-bath updates
# and weighing by the share of the edge's allowed assignments that the edge
# leaves allowed; one pass gives every prefix, whatever the hypergraph's
# width. Both are unbiased for the count, and one run also estimates its own
# variance from the first-generation ancestors (Eves) of the particles (Lee
# and Whiteley, 2018).

# The sweep's particles are taken by "auto" only for a few prefixes (each a
# run of its own, where the edges take all in one pass) of a hypergraph whose
# sweep stays narrow. Measured with 1,000 particles (bench/wide.R): on
# relabelled grids of 10^4 vertices, of widths 11 to 199, the sweep's log
# estimates were as close to the truth as the edges' in a tenth of their
# time; on random 3-regular graphs they were as close up to width 206 (1,500
# vertices) and fell 2 to 4 short at width 298, 9 to 14 at 418.
sweep_prefixes <- 4L
sweep_width <- 200L

# A one-run variance estimate rests on the Eves that survive; with fewer
# than this many it is not to be trusted. With 10 to 20 left, the one-run 95 %
# intervals of a relabelled 8 x 30 grid held its count only 84 % of the
# time (bench/wide.R).
eve_limit <- 20L

# The kind of particles that estimates `prefixes` (NULL: every prefix) of the
# checked hypergraph `h`, given the name the user chose.
choose_particles <- function(h, prefixes, kind) {
  if (kind != "auto") return(kind)
  if (is.null(prefixes) || length(unique(prefixes)) > sweep_prefixes) return("edges")
  wanted <- max(prefixes, 0L)
  if (wanted == 0L) return("edges")
  if (attr(exact_order(h, wanted), "width") <= sweep_width) "sweep" else "edges"
}

# The estimates of `prefixes` (NULL: every prefix) of a checked hypergraph by
# particles of `kind`, for count_indep(method = "smc"). The result carries
# the kind that ran as its attribute "particles".
count_particles <- function(h, samples, log, prefixes, diagnostics, kind) {
  check_particles(samples)
  kind <- choose_particles(h, prefixes, kind)
  tell_cost(h, samples, 1L, prefixes, log, "count_indep", "smc", kind)
  if (is.null(prefixes)) prefixes <- seq_len(length(h$edges))
  runs <- particle_runs(h, samples, prefixes, kind, progress = TRUE)
  estimates <- if (log) runs$log_estimate else runs$estimate
  if (!log) {
    warn_overflowed(estimates, "count_indep", prefixes)
  }
  if (!diagnostics) return(structure(estimates, particles = kind))
  relative <- sqrt(one_run_variance(runs))
  out <- data.frame(edges = as.integer(prefixes), estimate = estimates,
                    std_error = if (log) relative else estimates * relative,
                    eves = runs$eves, resamplings = runs$resamplings)
  if (kind == "sweep") out$width <- runs$width
  out$flagged <- particle_flags(runs)
  structure(out, particles = kind)
}

# The one-run estimates of the relative variance, NA where they say
# nothing: where the Eves collapsed to one (the second moment's estimate is
# then 0, and the variance 1 whatever the run), or where the estimate is
# below 0 by more than its rounding (a relative variance within 1e-12 of 0
# stands for 0, as where every particle weighs the same) though the run drew
# (a sweep of width 0 draws nothing, and its count and variance 0 are
# exact).
one_run_variance <- function(runs) {
  variance <- runs$relative_variance
  drawn <- if (is.null(runs$width)) rep(TRUE, length(variance)) else runs$width > 0L
  variance[abs(variance) <= variance_rounding] <- 0
  variance[is.na(variance) | (drawn & (runs$eves < 2L | variance < 0))] <- NA_real_
  variance
}
variance_rounding <- 1e-12

# Where a one-run variance estimate is not to be trusted: too few Eves left,
# or no usable estimate at all.
particle_flags <- function(runs) {
  runs$eves < eve_limit | is.na(one_run_variance(runs))
}

# One run of the particles of `kind` for `prefixes` (whole numbers, 0 to m)
# in one call; a list of columns (see sweep_particles_call() and
# edge_particles_call()). The edges' particles estimate them all in one
# pass; the sweep's run once for each, one after another. With several
# prefixes, `progress` and progressr installed, the call reports how far it
# has come.
particle_runs <- function(h, samples, prefixes, kind, progress = FALSE) {
  if (kind == "edges") {
    return(edge_particles_call(h, samples, prefixes,
                               progress = if (progress) native_progress(max(prefixes, 0L))))
  }
  sweep_particles_call(h, samples, prefixes,
                       progress = if (progress) native_progress(length(prefixes)))
}

# One replicate of the particles: a run of each of `prefixes` (see
# run_replicates()).
particle_replicate <- function(i, h, samples, prefixes, kind) {
  particle_runs(h, samples, prefixes, kind)
}

# Runs of particles whose log estimates spread by more than this (a standard
# deviation across runs) tell little by their mean: that of so skewed an
# estimate is ruled by the luckiest run, and its logarithm lies below the
# log count by about the spread's square over two, more than the interval
# would cover.
spread_limit <- 1

# count_indep_ci(method = "smc"): `reps` independent runs of each prefix. With
# two or more, a t interval of the log count from the spread of the runs' log
# estimates around the log of their mean, flagged where the runs disagree too
# much for it; with one, the interval from the run's own variance estimate,
# with the surviving Eves and a flag.
ci_particles <- function(h, samples, reps, level, parallel, progress, log, prefixes, kind) {
  check_particles(samples)
  kind <- choose_particles(h, prefixes, kind)
  tell_cost(h, samples, reps, prefixes, log, "count_indep_ci", "smc", kind, replicate_workers(parallel))
  if (is.null(prefixes)) prefixes <- seq_len(length(h$edges))
  runs <- run_replicates(reps, particle_replicate, h = h, samples = samples, prefixes = prefixes,
                         kind = kind, parallel = parallel, progress = progress)
  logs <- replicate_columns(runs, "log_estimate", length(prefixes))
  if (reps > 1L) {
    estimate <- pool_mean(logs, log = TRUE)
    deviation <- apply(logs, 1L, stats::sd)
    spread <- deviation / sqrt(reps)
    half <- stats::qt((1 + level) / 2, df = reps - 1L) * spread
    flagged <- !is.finite(deviation) | deviation > spread_limit
    extra <- list(flagged = flagged)
    if (any(flagged)) {
      warning("count_indep_ci(): the interval", if (sum(flagged) > 1L) "s", " of ",
              name_prefixes(prefixes[flagged]), " cannot be trusted: the runs' log estimates ",
              "differ by more than ", spread_limit, " (a standard deviation), so their mean is ",
              "ruled by the luckiest run. Raise `samples`.", call. = FALSE)
    }
  } else {
    estimate <- runs[[1L]]$log_estimate
    spread <- sqrt(one_run_variance(runs[[1L]]))
    # The variance estimate rests on the Eves left, so the quantile is Student's
    # with one degree of freedom fewer than them (on a random 3-regular graph
    # of 60 vertices, 400 runs of 100 particles with 30 to 60 Eves: 90 % held
    # against 89 % with the normal quantile).
    half <- stats::qt((1 + level) / 2, df = pmax(runs[[1L]]$eves - 1, 1)) * spread
    flagged <- particle_flags(runs[[1L]])
    extra <- list(eves = runs[[1L]]$eves, flagged = flagged)
    if (any(flagged)) {
      warning("count_indep_ci(): the interval", if (sum(flagged) > 1L) "s", " of ",
              name_prefixes(prefixes[flagged]), " cannot be trusted: fewer than ", eve_limit,
              " first-generation ancestors of the particles survive, or their variance ",
              "estimate is unusable. Raise `samples`, or use `reps` of 2 or more.", call. = FALSE)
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
  out <- cbind(out, as.data.frame(extra))
  if (!log) {
    warn_overflowed(out$estimate, "count_indep_ci", out$edges)
  }
  structure(ci_result(out, "particles", samples, reps, level, parallel, log), particles = kind)
}

# What only benchmarks vary, the settings of each kind of particles (the
# `settings` of sweep_particles_call() and edge_particles_call()): when and
# how the particles are resampled (the threshold's share of the particles
# for their effective sample size; "multinomial" or "systematic").
#
# The sweep's: the order to decide the vertices in (NULL: one of small width
# chosen for each prefix; else the vertices from 1, for benchmarks that
# compare orders), and the look-ahead's factor per ready edge (see
# src/core/sweep_particles.h; at least 2^-17): 0.7 cut the spread of the log
# estimate 1.6- to 5-fold at the same cost on grids and paths
# (bench/README.md), against 1, which looks nowhere.
sweep_settings <- list(threshold = 0.5, resampling = "multinomial", order = NULL, lookahead = 0.7)

# The edges': heat-bath passes before each edge over the vertices within
# `radius` edges of it (`sweeps`, at most `reach` vertices; bench/wide.R
# measures them).
edge_settings <- list(threshold = 0.5, resampling = "multinomial", radius = 3L, sweeps = 4L,
                      reach = 128L)
