# Particle estimates: unbiased, reproducible, checked, and their intervals.
# The tests up to the bad arguments are the sweep's (by name); those after
# them are the edges' and the choice between the two.

test_that("the mean of many runs holds the exact count of small hypergraphs", {
  # Thousands of runs: statistics, which the plain build checks; under a
  # sanitizer or valgrind the smaller cases check the memory.
  skip_if_instrumented()
  cases <- list(
    fano(),
    hypergraph(list(1:2, 2:4, c(1, 5), 3:6, c(2, 6), c(1, 3)), n = 7),
    hypergraph(list(c(1, 2), c(2, 3), c(3, 4), c(4, 5), c(5, 1), 3), n = 6)
  )
  set.seed(31)
  for (h in cases) {
    for (k in c(2L, n_edges(h))) {
      exact <- count_indep_exact(h)[k]
      runs <- replicate(3000, count_indep(h, samples = 4, prefixes = k, method = "smc", particles = "sweep"))
      z <- (mean(runs) - exact) / (sd(runs) / sqrt(length(runs)))
      expect_lt(abs(z), 4)
    }
  }
})

test_that("the same seed gives the same doubles, in both arithmetics", {
  h <- fano()
  set.seed(5)
  first <- count_indep(h, samples = 50, prefixes = 1:7, method = "smc", particles = "sweep")
  after <- .Random.seed
  set.seed(5)
  logs <- count_indep(h, samples = 50, prefixes = 1:7, log = TRUE, method = "smc", particles = "sweep")
  expect_identical(.Random.seed, after)
  expect_identical(logs, log(first))
  set.seed(5)
  expect_identical(count_indep(h, samples = 50, prefixes = 1:7, method = "smc", particles = "sweep"), first)
  set.seed(6)
  expect_false(identical(count_indep(h, samples = 50, prefixes = 1:7, method = "smc", particles = "sweep"), first))
})

test_that("method = \"walks\" is the walks' estimator, and \"smc\" its own", {
  h <- fano()
  for (prefixes in list(NULL, c(3L, 7L))) {
    set.seed(8)
    walks <- count_indep(h, samples = 40, prefixes = prefixes, method = "walks")
    set.seed(8)
    expect_identical(count_indep(h, samples = 40, prefixes = prefixes, method = "walks"), walks)
  }
  # Without prefixes the particles estimate every prefix, as the walks do.
  set.seed(9)
  every <- count_indep(h, samples = 40, method = "smc", particles = "sweep")
  set.seed(9)
  expect_identical(every, count_indep(h, samples = 40, prefixes = 1:7, method = "smc",
                                      particles = "sweep"))
  expect_length(every, 7L)
})

test_that("prefixes that leave nothing to draw are counted exactly, with no error", {
  h <- hypergraph(list(integer(0), 1:2), n = 3)
  for (kind in c("sweep", "edges")) {
    set.seed(19)
    d <- count_indep(h, samples = 10, method = "smc", particles = kind, diagnostics = TRUE,
                     prefixes = 1)
    expect_identical(d$estimate, 8)
    expect_identical(d$std_error, 0)
    # Without edges there is no prefix to estimate, as with the walks.
    expect_identical(as.vector(count_indep(hypergraph(list(), n = 5), samples = 10, method = "smc",
                                           particles = kind)), numeric(0))
  }
})

test_that("counts past the double range come back as logarithms, or as Inf with a warning", {
  path <- path_graph(3000)
  # The path's count is the Fibonacci number F(3002).
  exact <- 3002 * log((1 + sqrt(5)) / 2) - 0.5 * log(5)
  set.seed(10)
  log_count <- count_indep(path, samples = 200, log = TRUE, prefixes = 2999, method = "smc",
                           particles = "sweep")
  expect_lt(abs(log_count - exact) / exact, 1e-3)
  # A count that must overflow (at least 2^1500 sets) is not started; one
  # that the check before cannot foresee comes back as Inf, with a warning.
  set.seed(10)
  before <- .Random.seed
  expect_error(count_indep(path, samples = 200, prefixes = 2999, method = "smc", particles = "sweep"),
               "prefix 2999 has at least 2\\^1500", class = "velquist_overflow")
  expect_identical(.Random.seed, before)
  expect_warning(plain <- count_indep(path_graph(2000), samples = 20, prefixes = 1999, method = "smc",
                                      particles = "sweep"), "prefix 1999")
  expect_identical(as.vector(plain), Inf)
  # Where some must overflow, those are said to before the run, and only the
  # others after it.
  pairs <- hypergraph(lapply(seq(1, 599, by = 2), function(v) c(v, v + 1)), n = 1100)
  set.seed(10)
  warned <- testthat::capture_warnings(count_indep(pairs, samples = 2, method = "smc", particles = "edges"))
  expect_length(warned, 2L)
  expect_match(warned[1L], "^count_indep\\(\\): prefixes 1, 2, 3, .* have at least 2\\^1024")
  expect_match(warned[2L], "overflowed .*: prefixes 77, 78, ")
})

test_that("diagnostics give the one-run standard error, the surviving Eves and a flag", {
  h <- hypergraph(list(c(1, 2), c(2, 3), c(3, 4), c(1, 4), c(4, 5)), n = 8)
  exact <- count_indep_exact(h)
  set.seed(12)
  d <- count_indep(h, samples = 200, prefixes = c(2, 5), diagnostics = TRUE, method = "smc", particles = "sweep")
  expect_named(d, c("edges", "estimate", "std_error", "eves", "resamplings", "width", "flagged"))
  expect_identical(d$edges, c(2L, 5L))
  expect_true(all(d$std_error > 0 & d$std_error < 0.2 * d$estimate))
  expect_false(any(d$flagged))
  set.seed(12)
  dl <- count_indep(h, samples = 200, prefixes = c(2, 5), diagnostics = TRUE, log = TRUE,
                    method = "smc", particles = "sweep")
  expect_equal(dl$estimate, log(d$estimate), tolerance = 1e-14)
  expect_equal(dl$std_error, d$std_error / d$estimate, tolerance = 1e-14)

  # A long path resamples often enough that all particles descend from few
  # first-generation ancestors: the one-run estimate is flagged.
  path <- path_graph(2000)
  set.seed(13)
  long <- count_indep(path, samples = 20, log = TRUE, prefixes = 1999, diagnostics = TRUE,
                      method = "smc", particles = "sweep")
  expect_lt(long$eves, 10L)
  expect_true(long$flagged)
})

test_that("a one-run standard error that says nothing is NA, and flagged", {
  # Three particles along a path: a run often ends with all descending
  # from one Eve (its variance estimate is then 1 whatever happened) or with
  # an estimate below 0.
  h <- path_graph(1000)
  set.seed(19)
  raw <- velquist:::sweep_particles_call(h, 3, rep(999L, 40), velquist:::particle_settings(1L))
  useless <- raw$eves == 1L | raw$relative_variance <= 0
  expect_true(any(raw$eves == 1L) && any(raw$relative_variance <= 0) && !all(useless))
  set.seed(19)
  d <- count_indep(h, samples = 3, prefixes = rep(999, 40), diagnostics = TRUE, method = "smc", particles = "sweep")
  expect_identical(d$estimate, raw$estimate)
  expect_identical(is.na(d$std_error), useless)
  expect_true(all(d$flagged[useless]) && all(d$std_error[!useless] > 0))
  set.seed(19)
  ci <- suppressWarnings(count_indep_ci(h, samples = 3, reps = 1, prefixes = rep(999, 40),
                                        method = "smc", particles = "sweep"))
  expect_identical(is.na(ci$lower) & is.na(ci$upper) & is.na(ci$std_error), useless)
})

test_that("the one-run variance estimate matches the spread of the runs", {
  # Thousands of runs: statistics, which the plain build checks; under a
  # sanitizer or valgrind the smaller cases check the memory.
  skip_if_instrumented()
  h <- hypergraph(list(c(1, 2), c(2, 3), c(3, 4), c(4, 5), c(5, 6), c(6, 1), c(2, 5)), n = 6)
  exact <- count_indep_exact(h)[7]
  set.seed(14)
  # The estimator itself, as the second library gives it: the standard
  # error shows NA where it is unusable.
  runs <- replicate(4000, velquist:::sweep_particles_call(h, 6, 7), simplify = FALSE)
  estimates <- vapply(runs, `[[`, 0, "estimate")
  variances <- vapply(runs, function(r) max(r$relative_variance, 0) * r$estimate^2, 0)
  # The estimate of the variance is not negative here, so the mean of the
  # squared standard errors may only fall short of the runs' variance by
  # the clipping at zero: compare within a fifth.
  expect_equal(mean(variances), mean((estimates - exact)^2), tolerance = 0.2)
})

test_that("intervals of several runs hold the count, and print as a velquist_ci", {
  # Thousands of runs: statistics, which the plain build checks; under a
  # sanitizer or valgrind the smaller cases check the memory.
  skip_if_instrumented()
  h <- fano()
  exact <- count_indep_exact(h)
  set.seed(15)
  held <- replicate(200, {
    ci <- count_indep_ci(h, samples = 20, reps = 8, prefixes = c(4, 7), method = "smc", particles = "sweep")
    ci$lower <= exact[c(4, 7)] & exact[c(4, 7)] <= ci$upper
  })
  expect_gt(mean(held), 0.9)

  set.seed(16)
  ci <- count_indep_ci(h, samples = 100, reps = 4, prefixes = 7, method = "smc", particles = "sweep")
  expect_s3_class(ci, c("velquist_ci", "data.frame"), exact = TRUE)
  expect_identical(ci$edges, 7L)
  expect_snapshot(print(ci))

  set.seed(16)
  one <- count_indep_ci(h, samples = 100, reps = 1, prefixes = c(3, 7), log = TRUE,
                        method = "smc", particles = "sweep")
  expect_named(one, c("edges", "estimate", "std_error", "lower", "upper", "rel_error", "eves",
                      "flagged"))
  expect_snapshot(print(one))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_identical(plot(one, exact = log(exact[c(3, 7)])), one)
})

test_that("a one-run interval whose Eves collapsed is flagged with a warning", {
  path <- path_graph(2000)
  set.seed(17)
  expect_warning(ci <- count_indep_ci(path, samples = 20, reps = 1, log = TRUE, prefixes = 1999,
                                      method = "smc", particles = "sweep"),
                 "first-generation ancestors")
  expect_true(ci$flagged)
})

test_that("parallel runs give the same intervals whatever the plan", {
  skip_if_not_installed("future.apply")
  h <- fano()
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  set.seed(18)
  first <- count_indep_ci(h, samples = 30, reps = 3, parallel = TRUE, method = "smc", particles = "sweep")
  future::plan(future::multisession, workers = 2)
  set.seed(18)
  expect_identical(count_indep_ci(h, samples = 30, reps = 3, parallel = TRUE, method = "smc", particles = "sweep"),
                   first)
})

test_that("the look-ahead's factor is refused below 2^-17, where its powers leave the normal doubles", {
  # With a factor of 5e-324, joining past one ready edge was never proposed,
  # and a path of 30 vertices came out at 2 instead of 2,178,309.
  h <- path_graph(30)
  for (factor in c(5e-324, 2^-17 * (1 - 2^-52), 0, -1, 1 + 2^-52, NA)) {
    expect_error(velquist:::sweep_particles_call(h, 10, 29, settings = list(lookahead = factor)),
                 "from 2^-17 to 1", fixed = TRUE, label = format(factor))
  }
  set.seed(3)
  at_bound <- velquist:::sweep_particles_call(h, 100, 29, settings = list(lookahead = 2^-17))$log_estimate
  expect_true(is.finite(at_bound) && at_bound > log(2))
})

test_that("the benchmarks' settings are read by name, and refused when unknown or out of range", {
  h <- path_graph(8)
  sweep <- function(settings) velquist:::sweep_particles_call(h, 10, 7, settings = settings)
  edges <- function(settings) velquist:::edge_particles_call(h, 10, 7, settings = settings)
  # The defaults, given or left out, are the same run; another setting is another run.
  set.seed(2)
  plain <- sweep(list())
  set.seed(2)
  expect_identical(sweep(list(threshold = 0.5, resampling = "multinomial", lookahead = 0.7)), plain)
  set.seed(2)
  expect_false(identical(sweep(list(resampling = "systematic", threshold = 1)), plain))
  # An order that leaves every other vertex for later keeps more edges open.
  expect_gt(sweep(list(order = c(1, 3, 5, 7, 2, 4, 6, 8)))$width, plain$width)
  expect_snapshot(error = TRUE, {
    sweep(list(share = 0.7))
    sweep(list(0.7))
    edges(list(radius = -1))
    edges(list(refresh = 0.1))
    edges(list(reach = 1e7))
    edges(list(resampling = "stratified"))
    edges(list(threshold = NA_real_))
    velquist:::ext_call(velquist:::ext_edge_particles, 8L, 2L, 0:1, 10L, 1L,
                        c(velquist:::edge_settings, extra = 1), NULL)
    velquist:::ext_call(velquist:::ext_sweep_particles, 8L, 2L, 0:1, 10L, 1L,
                        velquist:::edge_settings["threshold"], NULL)
  })
})

test_that("bad arguments are refused with messages that name them", {
  h <- fano()
  expect_snapshot(error = TRUE, {
    count_indep(h, method = "particles")
    count_indep(h, method = c("smc", "walks"))
    count_indep(h, method = 1)
    count_indep(h, samples = 1, method = "smc")
    count_indep(h, prefixes = 0, method = "smc")
    count_indep_ci(h, samples = 1, reps = 3, method = "smc")
    count_indep_ci(h, reps = 0, method = "smc")
    count_indep_ci(h, method = "Exact")
    count_indep(h, method = "smc", particles = "edge")
    count_indep_ci(h, method = "smc", particles = NA)
  })
})

test_that("an interrupt stops the particles promptly, within a step too", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("callr")
  shapes <- list(
    # Many steps of many particles.
    long_path = quote(count_indep(hypergraph(lapply(1:99999, function(i) c(i, i + 1)), n = 1e5),
                                  samples = 1e6, log = TRUE, method = "smc", particles = "sweep")),
    # One step in which every particle meets a million edges (each the
    # vertex alone).
    one_step = quote(count_indep(hypergraph(rep(list(1L), 1e6), n = 2), samples = 1e5,
                                 log = TRUE, method = "smc", particles = "sweep")),
    # The particles over the edges: many edges of many particles, and one
    # step in which every particle meets a hundred thousand earlier edges.
    edges = quote(count_indep(hypergraph(lapply(1:99999, function(i) c(i, i + 1)), n = 1e5),
                              samples = 1e4, log = TRUE, method = "smc", particles = "edges")),
    edges_one_step = quote(count_indep(hypergraph(c(rep(list(1:2), 1e5), list(1:3)), n = 3),
                                       samples = 2e5, log = TRUE, prefixes = 100001,
                                       method = "smc", particles = "edges"))
  )
  for (name in names(shapes)) {
    run <- interrupt_child(count_child, list(count = shapes[[name]]), settle = 4)
    expect_true(run$counting, label = name)
    expect_identical(run$lines, c("interrupted", "done"), label = name)
    expect_prompt(run, label = name)
  }
})

# A hypergraph without a narrow order: the union of two paths through its
# vertices, one in their order and one in a random order (degree up to 4).
two_paths <- function(n, seed) {
  set.seed(seed)
  walk <- sample.int(n)
  hypergraph(c(lapply(seq_len(n - 1L), function(i) c(i, i + 1L)),
               lapply(seq_len(n - 1L), function(i) c(walk[i], walk[i + 1L]))), n = n)
}

test_that("the particles over the edges hold the exact count of every prefix on average", {
  # Thousands of runs: statistics, which the plain build checks; under a
  # sanitizer or valgrind the smaller cases check the memory.
  skip_if_instrumented()
  cases <- list(
    fano(),
    # Edges of one vertex, an edge inside another, and an edge of 8 vertices,
    # more than the particles redraw together.
    hypergraph(list(c(1, 2), 3, c(2, 4), 1:8, c(5, 9), c(6, 7, 10), c(9, 10), 2:9, c(2, 4, 8)),
               n = 10),
    two_paths(9, 3)
  )
  set.seed(41)
  for (h in cases) {
    exact <- count_indep_exact(h)
    runs <- replicate(3000, count_indep(h, samples = 4, method = "smc", particles = "edges"))
    z <- (rowMeans(runs) - exact) / (apply(runs, 1L, sd) / sqrt(ncol(runs)))
    expect_true(all(abs(z) < 4 | exact == rowMeans(runs)), label = paste(round(z, 1), collapse = " "))
  }
})

test_that("one pass of the particles over the edges gives every prefix, bit for bit from the seed", {
  h <- two_paths(60, 4)
  m <- n_edges(h)
  set.seed(5)
  every <- count_indep(h, samples = 50, method = "smc", particles = "edges")
  after <- .Random.seed
  expect_identical(attr(every, "particles"), "edges")
  expect_length(every, m)
  set.seed(5)
  logs <- count_indep(h, samples = 50, log = TRUE, method = "smc", particles = "edges")
  expect_identical(.Random.seed, after)
  expect_equal(as.vector(logs), log(as.vector(every)), tolerance = 1e-15)
  # Chosen prefixes, in any order and named twice, are read off the same
  # pass, which takes each prefix's edges in an order of its own: the edges
  # that the next prefix adds come after those of the one before.
  set.seed(5)
  some <- count_indep(h, samples = 50, prefixes = c(m, 3, 3, 70), method = "smc",
                      particles = "edges")
  expect_identical(some[2], some[3])
  set.seed(5)
  shuffled <- velquist:::shuffled_edges(h, c(m, 3, 3, 70))
  for (k in c(3, 70, m)) expect_setequal(shuffled$edges[seq_len(k)], h$edges[seq_len(k)])
  expect_false(identical(shuffled$edges, h$edges[seq_len(m)]))
  set.seed(6)
  expect_false(identical(count_indep(h, samples = 50, method = "smc", particles = "edges"), every))
  # Two disjoint edges weigh every particle alike: exact, with no error.
  d <- count_indep(hypergraph(list(1:2, 3:5), n = 6), samples = 20, method = "smc",
                   particles = "edges", diagnostics = TRUE)
  expect_named(d, c("edges", "estimate", "std_error", "eves", "resamplings", "flagged"))
  expect_identical(d$estimate, c(48, 42))
  expect_identical(d$std_error, c(0, 0))
  expect_false(any(d$flagged))
})

test_that("\"auto\" takes the sweep for a few prefixes of a hypergraph narrow for its size, else the edges", {
  cases <- list(
    list(h = path_graph(300), prefixes = 299, kind = "sweep"),
    # Narrow, but not beside its 7 vertices.
    list(h = fano(), prefixes = 7, kind = "edges"),
    list(h = fano(), prefixes = NULL, kind = "edges"),
    list(h = fano(), prefixes = 1:5, kind = "edges"),
    list(h = two_paths(1200, 5), prefixes = 2398, kind = "edges")
  )
  for (case in cases) {
    set.seed(7)
    auto <- count_indep(case$h, samples = 20, prefixes = case$prefixes, method = "smc")
    expect_identical(attr(auto, "particles"), case$kind)
    set.seed(7)
    named <- count_indep(case$h, samples = 20, prefixes = case$prefixes, method = "smc",
                         particles = case$kind)
    expect_identical(auto, named)
    set.seed(7)
    ci <- suppressWarnings(count_indep_ci(case$h, samples = 20, reps = 2, prefixes = case$prefixes,
                                          method = "smc"))
    expect_identical(attr(ci, "particles"), case$kind)
  }
})

test_that("intervals of runs that disagree by more than their spread can carry are flagged", {
  h <- two_paths(300, 6)
  set.seed(8)
  expect_warning(ci <- count_indep_ci(h, samples = 2, reps = 4, log = TRUE, prefixes = 598,
                                      method = "smc", particles = "edges"),
                 "ruled by the luckiest run")
  expect_true(ci$flagged)
  set.seed(8)
  ci <- count_indep_ci(h, samples = 200, reps = 4, log = TRUE, prefixes = 598, method = "smc",
                       particles = "edges")
  expect_false(ci$flagged)
})
