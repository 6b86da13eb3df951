# Particles at scale: count_indep(method = "smc") against exact log counts of
# large lattices (bench/transfer.R), with CPU times, and how often the
# particles' intervals hold the exact count.
#
#   Rscript bench/common.R particles [proposal] [targets] [coverage] [--runs=R]
#
# (after installing the package; run from the package root.) With no part
# named, both run. --runs sets the runs per target (default 3).
#
# proposal: the spread of the ln estimate at equal cost for several factors of
#   the look-ahead, resampling thresholds and schemes (what chose them).
# targets: the relabelled 10 x 1,000 grid (1,000 particles), a 16 x 6,250 grid
#   (10^5 vertices), a 32 x 313 grid (10,016 vertices: too wide for exact
#   counting; its truth from strips of width 8 to 16, see below), and a
#   10 x 100,000 grid (10^6 vertices). Each in the order the package chooses
#   and, as a yardstick for that order, column by column (each column top to
#   bottom), which is what a good sweep of a strip does. Every grid is
#   relabelled at random first, so that no order comes from the labels.
# coverage: 95 % intervals on lattices, count_indep_ci(method = "smc") with 8
#   runs (a t interval of the log), and the one-run interval from the
#   Lee-Whiteley variance estimate (reps = 1), with how often its Eves
#   collapsed (flagged).
#
# Log counts of long strips: the per-column growth of ln Z(W x L) is constant
# to 1e-12 past a few dozen columns (transfer_self_test() checks it), so
# ln Z(W x L) = ln Z(W x L0) + (L - L0) * growth. For W = 32, past the
# transfer's reach: the growth of a strip rises with W by ln(kappa) per row
# to 1e-13 from W = 8 on, and so does its end term c_W = ln Z(W x L0) -
# L0 * growth_W (both checked on W = 8 to 16 below), so both are carried
# from W = 16 to 32 by 16 rows.

args <- bench_args
runs <- 3L
for (a in args) if (startsWith(a, "--runs=")) runs <- as.integer(sub("--runs=", "", a))
parts <- setdiff(args, grep("^--", args, value = TRUE))
if (length(parts) == 0L) parts <- c("proposal", "targets", "coverage")

bench_source("transfer.R")

# ln Z(W x L) of a long strip, from its first L0 columns and their growth.
strip_log_count <- function(W, L, L0 = 120L) {
  if (L <= L0) return(grid_log_count(W, L))
  counts <- grid_log_counts(W, L0)
  counts[L0] + (L - L0) * (counts[L0] - counts[L0 - 1L])
}

# ln Z(32 x L) from strips of width 8 to 16: growth and end term per width,
# their steps in W checked against ln(kappa) and against each other.
wide_log_count <- function(L, L0 = 120L) {
  Ws <- 8:16
  fits <- vapply(Ws, function(W) {
    counts <- grid_log_counts(W, L0)
    growth <- counts[L0] - counts[L0 - 1L]
    c(growth = growth, end = counts[L0] - L0 * growth)
  }, c(growth = 0, end = 0))
  steps <- diff(fits["growth", ])
  end_steps <- diff(fits["end", ])
  cat(sprintf("strips 8..16: growth steps - ln(kappa) within %.1e, end-term steps within %.1e of each other\n",
              max(abs(steps - ln_kappa)), max(abs(end_steps - end_steps[length(end_steps)]))))
  growth <- fits["growth", 9L] + 16 * ln_kappa
  end <- fits["end", 9L] + 16 * end_steps[length(end_steps)]
  L * growth + end
}

# A W x L grid with its vertices relabelled at random, and its column order
# (from 0) under the new labels.
relabelled_grid <- function(W, L) {
  p <- sample.int(W * L)
  list(h = grid_graph(W, L, label = p), column_order = p)
}

# One estimate in the package's order, or in `order` when given.
particle_log <- function(h, samples, order = NULL) {
  if (is.null(order)) {
    return(count_indep(h, samples = samples, log = TRUE, method = "smc"))
  }
  velquist:::sweep_particles_call(h, samples, length(h$edges),
                                  settings = list(order = order))$log_estimate
}

targets <- function() {
  cases <- list(
    list(name = "10 x 1,000", W = 10, L = 1000, chosen = c(1000L, 4000L), column = 1000L),
    list(name = "16 x 6,250", W = 16, L = 6250, chosen = c(1000L, 4000L), column = 1000L),
    list(name = "32 x 313", W = 32, L = 313, chosen = c(1000L, 4000L), column = 1000L),
    list(name = "10 x 100,000", W = 10, L = 100000, chosen = c(200L, 1000L), column = 200L)
  )
  cat("| grid (vertices) | order | width | particles | ln count | relative errors of the ln estimate (runs) | CPU s per run |\n")
  cat("|---|---|---|---|---|---|---|\n")
  for (case in cases) {
    set.seed(1)
    exact <- if (case$W > 24) wide_log_count(case$L) else strip_log_count(case$W, case$L)
    g <- relabelled_grid(case$W, case$L)
    for (order in c("chosen", "column")) {
      o <- if (order == "column") g$column_order else NULL
      width <- velquist:::sweep_particles_call(g$h, 2L, length(g$h$edges),
                                                settings = list(order = o))$width
      for (samples in case[[order]]) {
        est <- numeric(runs)
        times <- numeric(runs)
        for (r in seq_len(runs)) times[r] <- cpu(est[r] <- particle_log(g$h, samples, o))
        rel <- (est - exact) / exact
        cat(sprintf("| %s (%s) | %s | %d | %s | %.4f | %s | %.1f |\n", case$name,
                    format(case$W * case$L, big.mark = ",", scientific = FALSE), order, width,
                    format(samples, big.mark = ","), exact,
                    paste(sprintf("%+.4f %%", 100 * rel), collapse = ", "), stats::median(times)))
      }
    }
  }
}

# The proposal: the look-ahead's factor per ready edge (1: none), each with
# 1,000 particles and the same cost, by the spread of the ln estimate over 20
# runs; and the resampling scheme and threshold at the chosen factor.
proposal <- function(runs = 20L) {
  shapes <- list(
    list(name = "grid 10 x 300", h = grid_hypergraph(10, 300), exact = grid_log_count(10, 300)),
    list(name = "path of 5,000", h = path_graph(5000),
         exact = 5002 * log((1 + sqrt(5)) / 2) - 0.5 * log(5)),
    list(name = "3-uniform path of 5,000", h = path3_hypergraph(5000), exact = path3_log_count(5000))
  )
  settings <- rbind(data.frame(lookahead = c(1, 0.85, 0.7, 0.6, 0.5), threshold = 0.5, resampling = 0L),
                    data.frame(lookahead = 0.7, threshold = c(0.3, 0.9), resampling = 0L),
                    data.frame(lookahead = 0.7, threshold = c(0.5, 0.9), resampling = 1L))
  cat("| shape | look-ahead | threshold | resampling | mean error of ln | sd of ln | CPU s per run |\n")
  cat("|---|---|---|---|---|---|---|\n")
  for (shape in shapes) {
    h <- shape$h
    sizes <- lengths(h$edges)
    indices <- unlist(h$edges, use.names = FALSE) - 1L
    for (i in seq_len(nrow(settings))) {
      set.seed(3)
      est <- numeric(runs)
      time <- cpu(for (r in seq_len(runs)) {
        est[r] <- velquist:::sweep_particles_call(
          h, 1000L, length(h$edges),
          settings = list(threshold = settings$threshold[i],
                          resampling = c("multinomial", "systematic")[settings$resampling[i] + 1L],
                          lookahead = settings$lookahead[i]))$log_estimate
      })
      cat(sprintf("| %s | %.2f | %.1f | %s | %+.3f | %.3f | %.2f |\n", shape$name, settings$lookahead[i],
                  settings$threshold[i], c("multinomial", "systematic")[settings$resampling[i] + 1L],
                  mean(est - shape$exact), stats::sd(est), time / runs))
    }
  }
}

# How often 95 % intervals hold the exact count: `reps` repetitions per
# lattice, each an 8-run t interval and a one-run Lee-Whiteley interval.
coverage <- function(reps = 100L) {
  lattices <- list(
    list(name = "grid 6 x 20", W = 6, L = 20, samples = 500L),
    list(name = "grid 10 x 100", W = 10, L = 100, samples = 500L),
    list(name = "grid 16 x 60", W = 16, L = 60, samples = 500L),
    list(name = "grid 8 x 25", W = 8, L = 25, samples = 2000L)
  )
  cat("| lattice | particles | 8-run t interval: holds | mean half-width | one run: holds | holds when not flagged | flagged |\n")
  cat("|---|---|---|---|---|---|---|\n")
  for (lat in lattices) {
    set.seed(2)
    exact <- grid_log_count(lat$W, lat$L)
    h <- grid_hypergraph(lat$W, lat$L)
    t_hold <- logical(reps)
    half <- numeric(reps)
    one_hold <- logical(reps)
    flagged <- logical(reps)
    for (i in seq_len(reps)) {
      ci <- count_indep_ci(h, samples = lat$samples, reps = 8, log = TRUE, method = "smc")
      t_hold[i] <- ci$lower <= exact && exact <= ci$upper
      half[i] <- (ci$upper - ci$lower) / 2
      one <- suppressWarnings(count_indep_ci(h, samples = lat$samples, reps = 1, log = TRUE,
                                             method = "smc"))
      one_hold[i] <- one$lower <= exact && exact <= one$upper
      flagged[i] <- one$flagged
    }
    cat(sprintf("| %s | %d | %.1f %% | %.3f | %.1f %% | %s | %.0f %% |\n", lat$name, lat$samples,
                100 * mean(t_hold), mean(half), 100 * mean(one_hold),
                if (any(!flagged)) sprintf("%.1f %%", 100 * mean(one_hold[!flagged])) else "-",
                100 * mean(flagged)))
  }
}

if ("proposal" %in% parts) proposal()
if ("targets" %in% parts) targets()
if ("coverage" %in% parts) coverage()
