# Particles on hypergraphs without a narrow order, and every prefix in one
# pass: count_indep(method = "smc") over the edges against yardsticks and
# exact counts, with elapsed times.
#
#   Rscript bench/common.R wide [families] [prefixes] [scale] [choice] [moves] [--runs=R]
#
# (after installing the package; run from the package root.) With no part
# named, all but moves run. --runs sets the runs per case (default 3).
#
# families: random 3-regular and 5-regular graphs, a random 3-uniform
#   hypergraph of 15,000 edges and one of 10,000 edges of 2 to 5 vertices,
#   all on 10^4 vertices, 1,000 particles, against the Bethe free entropy
#   (bench/wide-families.R), and for the 5-regular graph how the spread
#   falls with the particles.
# prefixes: every prefix in one call of a relabelled 10 x 1,000 grid and a
#   14 x 7,143 grid (10^5 vertices), edges in random order, against exact
#   log counts of 25 prefixes spread over each; every prefix of the random
#   3-uniform case; a random 3-regular graph of 10^6 vertices.
# scale: the time of one pass as the hypergraph grows, 10^4 to 10^6
#   vertices, random 3-regular and relabelled grids.
# choice: the sweep's particles against the edges' on grids of widths 11 to
#   199 and on random 3-regular graphs of widths 20 to 418, what the rule of
#   particles = "auto" rests on.
# moves: the moves' radius and passes, and the resampling scheme, on the
#   random 3-regular graph (what chose the defaults).
# coverage: how often 95 % intervals of the particles over the edges hold
#   the exact count (count_indep_ci(method = "smc", particles = "edges"), 8
#   runs and 1 run), on a relabelled grid with its edges in random order,
#   small random 3-regular and 3-uniform hypergraphs, edges of 1 to 5
#   vertices, and dense random graphs G(36, 1/2); --coverage=K repetitions
#   (default 200).

bench_source("wide-families.R")

args <- bench_args
runs <- 3L
for (a in args) if (startsWith(a, "--runs=")) runs <- as.integer(sub("--runs=", "", a))
repetitions <- 200L
for (a in args) if (startsWith(a, "--coverage=")) repetitions <- as.integer(sub("--coverage=", "", a))
parts <- setdiff(args, grep("^--", args, value = TRUE))
if (length(parts) == 0L) parts <- c("families", "prefixes", "scale", "choice")

# One pass of the edges' particles; `...`: their settings (see edge_settings
# in R/particles.R), `moves` as c(radius, sweeps, reach).
edges_pass <- function(h, samples, prefixes = n_edges(h), moves = NULL, ...) {
  settings <- list(...)
  if (!is.null(moves)) settings[c("radius", "sweeps", "reach")] <- as.list(moves)
  velquist:::edge_particles_call(h, samples, prefixes, settings = settings)
}
elapsed <- function(expr) timed(expr, elapsed = TRUE, gc_first = TRUE)
line <- function(...) cat(sprintf(...), "\n", sep = "")

if ("families" %in% parts) {
  cat("\n## Wide families, 10^4 vertices, 1,000 particles (natural logs; Bethe as yardstick)\n")
  set.seed(1)
  families <- list(
    "random 3-regular" = random_regular(1e4, 3),
    "random 5-regular" = random_regular(1e4, 5),
    "random 3-uniform, 15,000 edges" = random_uniform(1e4, 15000, 3),
    "edges of 2-5 vertices, 10,000 edges" = random_uniform(1e4, 10000, 2:5, mixed = TRUE))
  for (name in names(families)) {
    h <- families[[name]]
    yard <- bethe(h)
    found <- lapply(seq_len(runs), function(r) {
      set.seed(100 + r)
      elapsed(edges_pass(h, 1000))
    })
    logs <- vapply(found, function(f) f$value$log_estimate, 0)
    line("%-38s Bethe %.2f | %s | mean %+.2f (%.3f %%), sd %.2f | %.1f s a run, %d resamplings",
         name, yard, paste(sprintf("%.2f", logs), collapse = " "), mean(logs) - yard,
         100 * (mean(logs) - yard) / yard, stats::sd(logs),
         mean(vapply(found, `[[`, 0, "seconds")), found[[1]]$value$resamplings)
  }
  cat("\nrandom 5-regular: the spread of the log against the particles\n")
  h <- families[["random 5-regular"]]
  for (samples in c(250L, 1000L, 4000L)) {
    logs <- vapply(seq_len(runs), function(r) {
      set.seed(200 + r)
      edges_pass(h, samples)$log_estimate
    }, 0)
    line("  %5d particles: mean %+.2f, sd %.2f", samples, mean(logs) - bethe(h), stats::sd(logs))
  }
}

if ("prefixes" %in% parts) {
  cat("\n## Every prefix in one call (1,000 particles)\n")
  for (shape in list(c(10L, 1000L), c(14L, 7143L))) {
    set.seed(2)
    g <- shuffled_grid(shape[1], shape[2])
    m <- n_edges(g)
    checked <- unique(round(seq(1, m, length.out = 25)))
    # Prefixes whose exact count is refused (too wide for the budget) are
    # left out of the comparison.
    exact <- elapsed(vapply(checked, function(k) {
      tryCatch(count_indep_exact(g, prefixes = k, log = TRUE), error = function(e) NA_real_)
    }, 0))
    checked <- checked[!is.na(exact$value)]
    exact$value <- exact$value[!is.na(exact$value)]
    for (r in seq_len(runs)) {
      set.seed(10 + r)
      pass <- elapsed(count_indep(g, samples = 1000, log = TRUE, method = "smc", particles = "edges"))
      error <- 100 * (as.vector(pass$value)[checked] - exact$value) / exact$value
      line("%d x %d grid, %d prefixes: %.1f s; worst of %d exact prefixes %.4f %%, last %+.4f %% (exact counts of those: %.0f s)",
           shape[1], shape[2], m, pass$seconds, length(checked), max(abs(error)),
           error[length(error)], exact$seconds)
    }
  }
  set.seed(1)
  h <- random_uniform(1e4, 15000, 3)
  pass <- elapsed(count_indep(h, samples = 1000, log = TRUE, method = "smc", particles = "edges"))
  line("random 3-uniform, 10^4 vertices, every one of %d prefixes: %.1f s, last %.2f (Bethe %.2f)",
       n_edges(h), pass$seconds, as.vector(pass$value)[n_edges(h)], bethe(h))
  set.seed(3)
  h <- random_regular(1e6, 3)
  for (samples in c(100L, 1000L)) {
    pass <- elapsed(edges_pass(h, samples, c(n_edges(h) %/% 2, n_edges(h))))
    line("random 3-regular, 10^6 vertices, %d particles: %.0f s, ln count %.1f (Bethe %.1f, %+.4f %%)",
         samples, pass$seconds, pass$value$log_estimate[2], 1e6 * bethe_regular(3),
         100 * (pass$value$log_estimate[2] / (1e6 * bethe_regular(3)) - 1))
  }
}

if ("scale" %in% parts) {
  cat("\n## One pass as the hypergraph grows (100 particles)\n")
  for (n in c(1e4, 1e5, 1e6)) {
    set.seed(4)
    h <- random_regular(n, 3)
    pass <- elapsed(edges_pass(h, 100))
    g <- shuffled_grid(10L, as.integer(n / 10))
    grid <- elapsed(edges_pass(g, 100))
    line("%7.0f vertices: random 3-regular %.1f s, 10-wide grid %.1f s", n, pass$seconds, grid$seconds)
  }
}

if ("choice" %in% parts) {
  cat("\n## The sweep's particles against the edges' (1,000 particles, natural logs)\n")
  sweep_pass <- function(h) velquist:::sweep_particles_call(h, 1000, n_edges(h))$log_estimate
  for (w in c(8L, 16L, 32L, 64L, 100L)) {
    set.seed(1)
    g <- shuffled_grid(w, as.integer(round(1e4 / w)))
    exact <- if (w <= 16L) count_indep_exact(g, prefixes = n_edges(g), log = TRUE) else NA
    s <- vapply(seq_len(runs), function(r) { set.seed(r); sweep_pass(g) }, 0)
    e <- vapply(seq_len(runs), function(r) { set.seed(r); edges_pass(g, 1000)$log_estimate }, 0)
    line("grid %3d wide, width %3d: exact %9.3f | sweep %s | edges %s", w, order_width(g)[1], exact,
         paste(sprintf("%.3f", s), collapse = " "), paste(sprintf("%.3f", e), collapse = " "))
  }
  for (n in c(100L, 400L, 1000L, 1500L, 2000L, 3000L)) {
    set.seed(1)
    h <- random_regular(n, 3)
    s <- vapply(seq_len(runs), function(r) { set.seed(r); sweep_pass(h) }, 0)
    e <- vapply(seq_len(runs), function(r) { set.seed(r); edges_pass(h, 1000)$log_estimate }, 0)
    line("random 3-regular, %4d vertices, width %3d: Bethe %8.2f | sweep %s | edges %s", n,
         order_width(h)[1], n * bethe_regular(3), paste(sprintf("%.2f", s), collapse = " "),
         paste(sprintf("%.2f", e), collapse = " "))
  }
}

if ("moves" %in% parts) {
  cat("\n## Moves on the random 3-regular graph of 10^4 vertices (1,000 particles)\n")
  set.seed(1)
  h <- random_regular(1e4, 3)
  yard <- 1e4 * bethe_regular(3)
  settings <- list(c(1L, 1L, 64L), c(1L, 8L, 64L), c(2L, 1L, 64L), c(2L, 4L, 64L), c(3L, 1L, 64L),
                   c(3L, 2L, 64L), c(3L, 4L, 128L), c(4L, 2L, 256L))
  for (moves in settings) {
    found <- lapply(seq_len(runs), function(r) {
      set.seed(100 + r)
      elapsed(edges_pass(h, 1000, moves = moves))
    })
    logs <- vapply(found, function(f) f$value$log_estimate, 0)
    line("radius %d, %d passes, at most %3d vertices: mean %+.2f, sd %.2f, %.1f s", moves[1],
         moves[2], moves[3], mean(logs) - yard, stats::sd(logs),
         mean(vapply(found, `[[`, 0, "seconds")))
  }
  for (scheme in list(list(0.5, 1L, "systematic, at half"), list(0.3, 0L, "multinomial, at 0.3"),
                      list(0.8, 0L, "multinomial, at 0.8"))) {
    found <- lapply(seq_len(runs), function(r) {
      set.seed(100 + r)
      elapsed(edges_pass(h, 1000, threshold = scheme[[1]],
                         resampling = c("multinomial", "systematic")[scheme[[2]] + 1L]))
    })
    logs <- vapply(found, function(f) f$value$log_estimate, 0)
    line("default moves, resampling %s: mean %+.2f, sd %.2f, %.1f s", scheme[[3]],
         mean(logs) - yard, stats::sd(logs), mean(vapply(found, `[[`, 0, "seconds")))
  }
  cat("\nthe same at 10^5 vertices\n")
  set.seed(1)
  big <- random_regular(1e5, 3)
  for (moves in list(c(2L, 4L, 64L), c(2L, 8L, 64L), c(3L, 4L, 128L), c(3L, 6L, 128L), c(4L, 4L, 256L))) {
    found <- lapply(seq_len(runs), function(r) {
      set.seed(r)
      elapsed(edges_pass(big, 1000, moves = moves))
    })
    logs <- vapply(found, function(f) f$value$log_estimate, 0)
    line("radius %d, %d passes, at most %3d vertices: mean %+.2f, sd %.2f, %.1f s", moves[1],
         moves[2], moves[3], mean(logs) - 1e5 * bethe_regular(3), stats::sd(logs),
         mean(vapply(found, `[[`, 0, "seconds")))
  }
}

# The number of independent sets of a graph (edges of two vertices) by
# listing them: each set extended by later vertices not adjacent to it.
# Dense graphs have few, so this is quick where no order is narrow.
count_by_listing <- function(h) {
  n <- h$n
  adjacent <- matrix(FALSE, n, n)
  for (e in h$edges) adjacent[e[1], e[2]] <- adjacent[e[2], e[1]] <- TRUE
  grow <- function(allowed, from) {
    total <- 1
    for (v in which(allowed & seq_len(n) > from)) total <- total + grow(allowed & !adjacent[v, ], v)
    total
  }
  grow(rep(TRUE, n), 0L)
}

if ("coverage" %in% parts) {
  cat(sprintf("\n## Coverage of 95 %% intervals, particles over the edges (%d repetitions)\n",
              repetitions))
  set.seed(5)
  cases <- list(
    list(name = "8 x 30 grid, relabelled, edges shuffled", h = shuffled_grid(8L, 30L), samples = 100L),
    list(name = "random 3-regular, 60 vertices", h = random_regular(60, 3), samples = 100L),
    list(name = "random 3-uniform, 40 vertices, 50 edges", h = random_uniform(40, 50, 3),
         samples = 100L),
    list(name = "edges of 1-5 vertices, 40 vertices, 50 edges",
         h = random_uniform(40, 50, 1:5, mixed = TRUE), samples = 100L),
    list(name = "G(36, 1/2)", h = {
      pairs <- utils::combn(36, 2)
      keep <- stats::runif(ncol(pairs)) < 0.5
      hypergraph(lapply(which(keep), function(j) pairs[, j]), n = 36)
    }, samples = 100L)
  )
  for (case in cases) {
    h <- case$h
    m <- n_edges(h)
    exact <- if (grepl("^G\\(", case$name)) count_by_listing(h) else
      count_indep_exact(h, prefixes = m)
    for (reps in c(8L, 1L)) {
      held <- flagged <- either <- 0L
      for (r in seq_len(repetitions)) {
        set.seed(1000 + r)
        ci <- suppressWarnings(count_indep_ci(h, samples = case$samples, reps = reps, log = TRUE,
                                              prefixes = m, method = "smc", particles = "edges"))
        inside <- isTRUE(ci$lower <= log(exact) && log(exact) <= ci$upper)
        held <- held + inside
        flagged <- flagged + isTRUE(ci$flagged)
        either <- either + (inside || isTRUE(ci$flagged))
      }
      line("%-46s %d run%s of %d: held %.1f %%, flagged %.1f %%, held or flagged %.1f %%",
           case$name, reps, if (reps == 1L) " " else "s", case$samples, 100 * held / repetitions,
           100 * flagged / repetitions, 100 * either / repetitions)
    }
  }
}
