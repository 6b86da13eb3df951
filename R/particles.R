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
# The width is that of the order the sweep then runs over (not the exact
# counts' order: on a 150 x 150 grid that has width 153 where the sweep's
# has 299), and it must be small beside the vertices in edges too: on a
# social network of 81 vertices, whose sweep is narrow in absolute terms but
# wide for its size, the sweep's log estimates erred by 0.07 to 0.69 where
# the edges' erred by about 0.1; on K30,30 it fell 9 short. Lattices and
# strips sweep at a tenth of their vertices or less. With 1,000 particles,
# median errors of the log over 5 seeds (bench/trust.R choice): a 20 x 20
# grid (width 39 of 400) 0.066 by the sweep against 0.139 by the edges, a
# 4 x 60 strip (7 of 240) 0.056 against 0.020, K12,12 star by star (78 of
# 24) 0.94 against 0.017, a random 6-regular graph (45 of 60) 0.037
# against 0.008, a dense G(40, 0.3) 0.069 against 0.019.
sweep_share <- 0.1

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
  covered <- length(unique(unlist(h$edges[seq_len(wanted)], use.names = FALSE)))
  width <- particle_order_width(h, wanted)
  if (width <= sweep_width && width <= sweep_share * covered) "sweep" else "edges"
}

# The estimates of `prefixes` (NULL: every prefix) of a checked hypergraph by
# particles of `kind`, for count_indep(method = "smc"). The result carries
# the kind that ran as its attribute "particles".
count_particles <- function(h, samples, log, prefixes, diagnostics, kind, doomed = NULL, fugacity = NULL,
                            threads = 1L) {
  check_particles(samples)
  kind <- choose_particles(h, prefixes, kind)
  tell_cost(h, samples, 1L, prefixes, log, "count_indep", "smc", kind, threads = threads)
  every <- is.null(prefixes)
  if (every) prefixes <- seq_len(length(h$edges))
  runs <- particle_runs(h, samples, prefixes, kind, progress = TRUE, given = every, fugacity = fugacity,
                        threads = threads)
  estimates <- if (log) runs$log_estimate else runs$estimate
  if (!log) {
    # (Those said to overflow before the run are not said again.)
    told <- if (is.null(doomed)) logical(length(prefixes)) else doomed
    warn_overflowed(estimates[!told], "count_indep", prefixes[!told])
  }
  if (!diagnostics) return(structure(estimates, method = "smc", particles = kind))
  variance <- one_run_variance(runs)
  relative <- sqrt(variance)
  out <- data.frame(edges = as.integer(prefixes), estimate = estimates,
                    std_error = if (log) relative else estimates * relative,
                    eves = runs$eves, resamplings = runs$resamplings)
  if (kind == "sweep") out$width <- runs$width
  out$flagged <- particle_flags(runs)
  # Every prefix in the given order is checked by a second pass in another
  # one, after the first has drawn all it draws.
  if (every && kind == "edges") {
    order_flag <- order_disagrees(prefixes, runs$log_estimate, variance, variance,
                                  edge_order_check(h, samples, fugacity, threads))
    out$flagged <- out$flagged | order_flag
    warn_untrusted("count_indep", "estimate", prefixes[order_flag], untrusted_order(),
                   c("samples", "prefixes"))
  }
  structure(out, method = "smc", particles = kind)
}

# A hypergraph with the edges of `h` that the particles over the edges take
# for `prefixes` in an order of their own: the number of independent sets
# of a prefix does not depend on the order of its edges, but the particles'
# accuracy does. The edges of the shortest prefix come first in a random
# order drawn from R's generator, then those that the next prefix adds, in a
# random order of their own, and so on, so that each prefix of the result
# holds the edges of the same prefix of `h`, and one pass still estimates
# them all. (On a complete bipartite graph K30,30 whose edges come star by
# star, the particles in the given order keep one side of it and fall
# ln 2 short; in a random order they hold its count.)
shuffled_edges <- function(h, prefixes) {
  ends <- sort(unique(prefixes[prefixes > 0L]))
  starts <- c(0L, ends[-length(ends)])
  order <- unlist(lapply(seq_along(ends), function(i) {
    block <- seq.int(starts[i] + 1L, ends[i])
    block[sample.int(length(block))]
  }))
  list(n = h$n, edges = h$edges[as.integer(order)])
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
# pass, over the edges in their given order or, unless `given`, in an order
# of their own (see shuffled_edges()); the sweep's run once for each, one
# after another. With several
# prefixes, `progress` and progressr installed, the call reports how far it
# has come.
particle_runs <- function(h, samples, prefixes, kind, progress = FALSE, given = TRUE, fugacity = NULL,
                          threads = 1L) {
  settings <- particle_settings(threads, fugacity)
  if (kind == "edges") {
    if (!given) h <- shuffled_edges(h, prefixes)
    return(edge_particles_call(h, samples, prefixes, settings,
                               progress = if (progress) native_progress(max(prefixes, 0L))))
  }
  sweep_particles_call(h, samples, prefixes, settings,
                       progress = if (progress) native_progress(length(prefixes)))
}

# The particles' settings of a run from the package's functions: `threads`
# threads, every particle with a random stream of its own keyed from R's
# generator, so that the doubles do not depend on the number of threads, and
# the hard-core model's `fugacity` (NULL: the plain count).
particle_settings <- function(threads, fugacity = NULL) {
  list(threads = threads, streams = "own", fugacity = fugacity)
}

# One replicate of the particles: a run of each of `prefixes` (see
# run_replicates()).
particle_replicate <- function(i, h, samples, prefixes, kind, given = FALSE, fugacity = NULL, threads = 1L) {
  particle_runs(h, samples, prefixes, kind, given = given, fugacity = fugacity, threads = threads)
}

# Runs of particles whose log estimates spread by more than this (a standard
# deviation across runs) tell little by their mean: that of so skewed an
# estimate is ruled by the luckiest run, and its logarithm lies below the
# log count by about the spread's square over two, more than the interval
# would cover.
spread_limit <- 1

# count_indep_ci(method = "smc"): `reps` independent runs of each prefix,
# with the intervals of particle_intervals(). A pass of the particles over
# the edges for every prefix is checked once more in another edge order
# after the runs, so that the runs draw what they drew before.
ci_particles <- function(h, samples, reps, level, parallel, progress, log, prefixes, kind,
                         doomed = NULL, fugacity = NULL, threads = 1L) {
  check_particles(samples)
  kind <- choose_particles(h, prefixes, kind)
  tell_cost(h, samples, reps, prefixes, log, "count_indep_ci", "smc", kind, replicate_workers(parallel),
            threads = threads)
  every <- is.null(prefixes)
  if (every) prefixes <- seq_len(length(h$edges))
  runs <- run_replicates(reps, particle_replicate, h = h, samples = samples, prefixes = prefixes,
                         kind = kind, given = every, fugacity = fugacity, threads = threads,
                         parallel = parallel, progress = progress)
  check <- if (every && kind == "edges") edge_order_check(h, samples, fugacity, threads)
  out <- particle_intervals(runs, prefixes, level, check)
  if (!log) {
    scale <- exp(out$estimate)
    out$std_error <- scale * out$std_error
    out$lower <- exp(out$lower)
    out$upper <- exp(out$upper)
    out$estimate <- scale
    told <- if (is.null(doomed)) logical(nrow(out)) else doomed
    warn_overflowed(out$estimate[!told], "count_indep_ci", out$edges[!told])
  }
  structure(ci_result(out, "particles", samples, reps, level, parallel, log), particles = kind)
}

# What only benchmarks vary, the settings of each kind of particles (the
# `settings` of sweep_particles_call() and edge_particles_call()): when and
# how the particles are resampled (the threshold's share of the particles
# for their effective sample size; "multinomial" or "systematic"), the
# threads and the particles' random streams (see particle_settings()).
#
# The sweep's: the order to decide the vertices in (NULL: one of small width
# chosen for each prefix; else the vertices from 1, for benchmarks that
# compare orders), and the look-ahead's factor per ready edge (see
# src/core/sweep_particles.h; at least 2^-17): 0.7 cut the spread of the log
# estimate 1.6- to 5-fold at the same cost on grids and paths
# (bench/README.md), against 1, which looks nowhere.
#
# Both take `fugacity`, the hard-core model's fugacities (NULL: 1 for every
# vertex, the plain count; else one per vertex).
sweep_settings <- list(threshold = 0.5, resampling = "multinomial", threads = 1L, streams = "shared",
                       order = NULL, lookahead = 0.7, fugacity = NULL)

# The edges': heat-bath passes before each edge over the vertices within
# `radius` edges of it (`sweeps`, at most `reach` vertices; bench/wide.R
# measures them).
edge_settings <- list(threshold = 0.5, resampling = "multinomial", threads = 1L, streams = "shared",
                      radius = 3L, sweeps = 4L, reach = 128L, fugacity = NULL)
