# The particles on several threads: the same doubles whatever their number,
# R's own stream for the benchmarks' settings, the argument, the option and
# the default, and interrupts.

# A small hypergraph without a narrow order, with edges of one, two, three
# and eight vertices.
thread_fixture <- function() {
  set.seed(8)
  walk <- sample.int(40)
  hypergraph(c(lapply(1:39, function(i) c(i, i + 1L)), lapply(1:13, function(i) walk[3 * i - 2:0]),
               list(5L, 30:37)), n = 42)
}

test_that("the particles give the same doubles from their own streams on one thread and on two", {
  h <- velquist:::check_hypergraph(thread_fixture(), "h")
  m <- n_edges(h)
  run <- function(call, prefixes, threads) {
    set.seed(3)
    out <- call(h, 40L, prefixes, list(threads = threads, streams = "own", threshold = 0.95))
    list(out, .Random.seed)
  }
  for (kind in list(list(velquist:::edge_particles_call, 0:m), list(velquist:::sweep_particles_call, c(m, 9L)))) {
    one <- run(kind[[1]], kind[[2]], 1L)
    expect_identical(run(kind[[1]], kind[[2]], 2L), one)
    expect_gt(max(one[[1]]$resamplings), 0L)
  }
  # One thread draws from R's generator in the particles' order, as before.
  set.seed(3)
  shared <- velquist:::edge_particles_call(h, 40L, 0:m)
  expect_false(identical(shared, run(velquist:::edge_particles_call, 0:m, 1L)[[1]]))
  set.seed(3)
  expect_identical(velquist:::edge_particles_call(h, 40L, 0:m, list(threads = 1L)), shared)
  # Through the functions, with the second pass of the edges too: the same
  # doubles on one thread and on two, as the argument, the option or the
  # default.
  calls <- list(
    edges = function(...) count_indep(h, samples = 40, log = TRUE, diagnostics = TRUE, method = "smc",
                                      particles = "edges", ...),
    sweep = function(...) count_indep(h, samples = 40, log = TRUE, prefixes = c(9, m), diagnostics = TRUE,
                                      method = "smc", particles = "sweep", ...),
    ci = function(...) count_indep_ci(h, samples = 30, reps = 3, method = "smc", particles = "edges", ...))
  seeded <- function(f, ...) {
    set.seed(4)
    f(...)
  }
  calls$samples <- function(...) sample_indep(h, size = 5, method = "smc", samples = 40, ...)
  one <- lapply(calls, seeded, threads = 1)
  expect_identical(lapply(calls, seeded, threads = 2), one)
  withr::with_options(list(velquist.threads = 2L), expect_identical(lapply(calls, seeded), one))
  # Without the option: half the cores, at most two under testthat.
  withr::local_options(velquist.threads = NULL)
  expect_true(velquist:::default_threads() %in% 1:2)
  expect_identical(lapply(calls, seeded), one)
})

test_that("the particles' own streams hold the exact count on average", {
  # Thousands of runs: statistics, for the plain build.
  skip_if_instrumented()
  h <- hypergraph(list(c(1, 2), 3, c(2, 4), 1:8, c(5, 9), c(6, 7, 10), c(9, 10), 2:9, c(2, 4, 8)), n = 10)
  exact <- count_indep_exact(h)
  set.seed(42)
  for (particles in c("edges", "sweep")) {
    prefixes <- if (particles == "sweep") c(4, 9)
    runs <- replicate(2000, count_indep(h, samples = 4, prefixes = prefixes, method = "smc",
                                        particles = particles, threads = 2))
    runs <- matrix(runs, ncol = 2000)
    truth <- if (is.null(prefixes)) exact else exact[prefixes]
    z <- (rowMeans(runs) - truth) / (apply(runs, 1L, sd) / sqrt(ncol(runs)))
    expect_true(all(abs(z) < 4 | truth == rowMeans(runs)), label = paste(particles, round(z, 1), collapse = " "))
  }
})

test_that("bad threads are refused with messages that name them", {
  h <- fano()
  expect_snapshot(error = TRUE, {
    count_indep(h, method = "smc", threads = 0)
    count_indep(h, method = "smc", threads = 1.5)
    count_indep_ci(h, method = "smc", threads = "2")
    count_indep(h, method = "smc", threads = 257)
    withr::with_options(list(velquist.threads = -1), count_indep(h, method = "smc"))
    velquist:::edge_particles_call(velquist:::check_hypergraph(h, "h"), 10L, 7L, list(threads = 2L))
    velquist:::edge_particles_call(velquist:::check_hypergraph(h, "h"), 10L, 7L, list(streams = "mine"))
  })
})

test_that("an interrupt stops the particles on two threads promptly, and the session goes on", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("callr")
  skip_if_instrumented()
  shapes <- list(
    edges = quote(count_indep(hypergraph(lapply(1:99999, function(i) c(i, i + 1)), n = 1e5),
                              samples = 1e4, log = TRUE, method = "smc", particles = "edges", threads = 2)),
    sweep = quote(count_indep(hypergraph(lapply(1:99999, function(i) c(i, i + 1)), n = 1e5),
                              samples = 1e6, log = TRUE, method = "smc", particles = "sweep", threads = 2))
  )
  for (name in names(shapes)) {
    count <- bquote({
      tryCatch(.(shapes[[name]]), interrupt = function(cnd) writeLines("interrupted"))
      set.seed(1)
      a <- count_indep(fano(), samples = 20, method = "smc", particles = "edges", threads = 2)
      set.seed(1)
      b <- count_indep(fano(), samples = 20, method = "smc", particles = "edges", threads = 2)
      writeLines(if (identical(a, b)) "again" else "differs")
    })
    run <- interrupt_child(count_child, list(count = count, setup = quote(
      fano <- function() hypergraph(list(1:3, 3:5, c(1, 5, 6), c(1, 4, 7), c(2, 5, 7), c(3, 6, 7),
                                         c(2, 4, 6)), n = 7))), settle = 3)
    expect_true(run$counting, label = name)
    expect_identical(run$lines, c("interrupted", "again", "finished", "done"), label = name)
    expect_prompt(run, 5, label = name)
  }
})
