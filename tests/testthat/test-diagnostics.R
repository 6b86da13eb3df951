# The walks of chosen prefixes: what the compiled code records of their
# weights, the diagnostics derived from it, and the intervals built on them.

# The walk weights of prefix k of `edges`, as the plain R walk draws them
# after set.seed(seed).
reference_weights <- function(n, edges, samples, k, seed) {
  set.seed(seed)
  attr(reference_walk(n, edges[seq_len(k)], samples, from = k, record = TRUE), "walk_weights")
}

# What walk_diagnostics() is given, made from walk weights w directly.
kept_of <- function(w, keep = velquist:::tail_length(length(w)) + 1L) {
  top <- sort(log(w), decreasing = TRUE)
  list(estimates = mean(w), log_square_sums = log(sum(w^2)),
       largest = matrix(c(top, rep(-Inf, max(keep - length(w), 0)))[seq_len(keep)], ncol = 1))
}

test_that("the compiled walks record the weights that the R walk draws", {
  edges <- list(c(1, 2), c(2, 3, 4), c(4, 5), c(1, 5, 6), c(6, 7), c(3, 7, 8), c(8, 9))
  wide <- c(edges, lapply(10:69, function(v) c(v, v + 1)))  # past 64 vertices: the counter walk
  cases <- list(
    list(n = 9, edges = edges, k = 7L, samples = 40L, keep = 12L),
    list(n = 9, edges = edges, k = 3L, samples = 5L, keep = 8L),  # fewer walks than kept
    list(n = 70, edges = wide, k = 60L, samples = 25L, keep = 6L)
  )
  for (case in cases) {
    w <- reference_weights(case$n, case$edges, case$samples, case$k, 11)
    sizes <- lengths(case$edges)
    indices <- as.integer(unlist(case$edges)) - 1L
    for (log in c(FALSE, TRUE)) {
      set.seed(11)
      got <- velquist:::ext_count(case$n, sizes, indices, case$samples, log, case$k, case$keep)
      info <- sprintf("n = %d, k = %d, log = %s", case$n, case$k, log)
      expect_named(got, c("estimates", "log_square_sums", "largest"))
      expect_equal(got$log_square_sums, log(sum(w^2)), tolerance = 1e-13, info = info)
      top <- sort(log(w), decreasing = TRUE)
      wanted <- c(top, rep(-Inf, max(case$keep - length(w), 0)))[seq_len(case$keep)]
      expect_equal(got$largest, matrix(wanted, ncol = 1), tolerance = 1e-13, info = info)
      # Reading the weights leaves the estimate as it is.
      set.seed(11)
      expect_identical(got$estimates, velquist:::ext_count(case$n, sizes, indices, case$samples,
                                                             log, case$k), info = info)
    }
  }
})

test_that("weights far past the double range are recorded in logarithms", {
  path <- path_graph(3000)
  set.seed(5)
  got <- velquist:::ext_count(3000, rep(2L, 2999), as.integer(rbind(0:2998, 1:2999)), 30L,
                                TRUE, c(2999L, 1500L), 30L)
  # All 30 weights were kept: they add up to 30 times the estimate, and their
  # squares to the recorded sum.
  expect_true(all(got$largest > 600))
  expect_equal(apply(got$largest, 2, function(l) log(sum(exp(l - l[1]))) + l[1]),
               log(30) + got$estimates, tolerance = 1e-12)
  expect_equal(apply(got$largest, 2, function(l) log(sum(exp(2 * (l - l[1])))) + 2 * l[1]),
               got$log_square_sums, tolerance = 1e-12)
})

test_that("the effective sample size and the tail shape have their known values", {
  diagnose <- function(w) {
    kept <- kept_of(w)
    velquist:::walk_diagnostics(kept$estimates, kept$log_square_sums, kept$largest, length(w), FALSE)
  }
  # Equal weights: every walk counts in full, no spread, no tail.
  equal <- diagnose(rep(7.5, 400))
  expect_identical(equal$ess, 400)
  expect_identical(equal$std_error, 0)
  expect_identical(equal$pareto_k, NA_real_)
  expect_false(equal$flagged)

  # One weight dominating a thousand: about one effective walk, flagged.
  dominant <- diagnose(c(1e9, rep(1, 999)))
  expect_equal(dominant$ess, 1, tolerance = 1e-5)
  expect_true(dominant$flagged)

  # Light tails keep the sample's standard error; heavy ones widen it; a
  # tail heavier than 0.7 is flagged however many walks there are.
  set.seed(3)
  light <- runif(2000, 1, 2)
  got <- diagnose(light)
  expect_equal(got$ess, sum(light)^2 / sum(light^2), tolerance = 1e-12)
  expect_equal(got$std_error, sd(light) / sqrt(2000), tolerance = 1e-10)
  expect_lt(got$pareto_k, 0)
  pareto <- function(k) (runif(4000)^(-k) - 1) / k + 1  # shape k
  heavy <- pareto(0.4)
  got <- diagnose(heavy)
  expect_gte(got$std_error, sd(heavy) / sqrt(4000) * (1 - 1e-12))
  expect_false(got$flagged)
  expect_true(diagnose(pareto(1.5))$flagged)

  # Few walks: no tail to fit, and too few effective walks to trust.
  few <- diagnose(c(1, 2, 3))
  expect_identical(few$pareto_k, NA_real_)
  expect_true(few$flagged)
})

test_that("the tail shape is that of Pareto-smoothed importance sampling", {
  skip_if_not_installed("loo")
  set.seed(8)
  samples <- list(rexp(100), exp(rnorm(1000, sd = 2)), (runif(3000)^-0.8 - 1) / 0.8, rgamma(30, 3))
  for (w in samples) {
    kept <- kept_of(w)
    expect_equal(velquist:::pareto_k(kept$largest[, 1], length(w)),
                 suppressWarnings(loo::psis(log(w), r_eff = 1)$diagnostics$pareto_k),
                 tolerance = 1e-10, info = length(w))
  }
})

test_that("count_indep(diagnostics = TRUE) adds the walks' figures to the same estimates", {
  h <- hypergraph(list(c(1, 2), c(2, 3, 4), c(4, 5), c(1, 5, 6), c(6, 7)), n = 8)
  for (log in c(FALSE, TRUE)) {
    set.seed(9)
    plain <- count_indep(h, samples = 300, log = log, prefixes = c(5, 2), method = "walks")
    after <- .Random.seed
    set.seed(9)
    got <- count_indep(h, samples = 300, log = log, prefixes = c(5, 2), diagnostics = TRUE, method = "walks")
    expect_identical(.Random.seed, after)
    expect_named(got, c("edges", "estimate", "std_error", "ess", "pareto_k"))
    expect_identical(got$edges, c(5L, 2L))
    expect_identical(got$estimate, plain)
  }
  # The same figures in logarithms.
  set.seed(9)
  counts <- count_indep(h, samples = 300, prefixes = 5, diagnostics = TRUE, method = "walks")
  set.seed(9)
  logs <- count_indep(h, samples = 300, prefixes = 5, diagnostics = TRUE, log = TRUE, method = "walks")
  # With `log`, the standard error is that of the logarithm: the relative one.
  expect_equal(logs$std_error, counts$std_error / counts$estimate, tolerance = 1e-10)
  expect_equal(logs[c("ess", "pareto_k")], counts[c("ess", "pareto_k")], tolerance = 1e-10)

  w <- reference_weights(8, h$edges, 300, 5L, 9)
  expect_equal(counts$ess, sum(w)^2 / sum(w^2), tolerance = 1e-12)
  expect_snapshot(error = TRUE, count_indep(h, samples = 10, diagnostics = TRUE, method = "walks"))
})

test_that("intervals of chosen prefixes come from all the walks of all replicates", {
  edges <- list(c(1, 2), c(2, 3, 4), c(4, 5), c(1, 5, 6), c(6, 7), c(3, 7, 8))
  h <- hypergraph(edges, n = 9)
  # Replicates are successive runs: their walks, pooled, are the reference's.
  for (case in list(list(samples = 6L, reps = 3L), list(samples = 40L, reps = 4L))) {
    set.seed(12)
    w <- unlist(replicate(case$reps, simplify = FALSE,
                          attr(reference_walk(9, edges, case$samples, from = 6L, record = TRUE),
                               "walk_weights")))
    set.seed(12)
    ci <- suppressWarnings(count_indep_ci(h, samples = case$samples, reps = case$reps,
                                          prefixes = 6, progress = FALSE, method = "walks"))
    expect_named(ci, c("edges", "estimate", "std_error", "lower", "upper", "rel_error", "ess",
                       "pareto_k", "flagged", "rising"))
    S <- length(w)
    expect_equal(ci$estimate, mean(w), tolerance = 1e-14)
    expect_equal(ci$ess, sum(w)^2 / sum(w^2), tolerance = 1e-12)
    kept <- kept_of(w)
    expect_equal(ci$pareto_k, velquist:::pareto_k(kept$largest[, 1], S), tolerance = 1e-12)
    if (is.na(ci$pareto_k)) {
      # No tail fitted: the plain standard error of the mean.
      expect_equal(ci$std_error, sd(w) / sqrt(S), tolerance = 1e-10)
    }
    # The interval of the logarithm, from the relative error.
    half <- qt(0.975, S - 1) * ci$std_error / mean(w)
    expect_equal(c(ci$lower, ci$upper), mean(w) * exp(c(-half, half)), tolerance = 1e-12)
  }

  # One replicate is enough; the counts go in logarithms as well.
  set.seed(13)
  one <- count_indep_ci(h, samples = 500, reps = 1, prefixes = c(6, 3), progress = FALSE, method = "walks")
  set.seed(13)
  logs <- count_indep_ci(h, samples = 500, reps = 1, prefixes = c(6, 3), progress = FALSE, log = TRUE, method = "walks")
  for (column in c("estimate", "lower", "upper")) {
    expect_equal(logs[[column]], log(one[[column]]), tolerance = 1e-10, info = column)
  }
  expect_equal(logs$std_error, one$rel_error, tolerance = 1e-10)
  expect_false(any(one$flagged))
})

test_that("intervals of chosen prefixes hold the exact counts about as often as the level says", {
  set.seed(2025)
  hypergraphs <- list(fano(), hypergraph(list(1:2, 2:4, c(1, 5), 3:6, c(2, 6), c(1, 3)), n = 6))
  for (level in c(0.95, 0.8)) {
    for (h in hypergraphs) {
      k <- c(2L, n_edges(h) - 1L)  # (the Fano plane's full count has no spread at all)
      exact <- count_indep_exact(h)[k]
      held <- replicate(100, {
        ci <- count_indep_ci(h, samples = 200, reps = 1, level = level, prefixes = k, method = "walks")
        ci$lower <= exact & exact <= ci$upper
      })
      expect_gt(mean(held), level - 0.07)
      expect_lt(mean(held), min(level + 0.07, 1))
    }
  }
})

test_that("flagged prefixes are named in a warning, marked in print() and ringed in plot()", {
  h <- hypergraph(list(c(1, 2), c(2, 3), c(3, 4)), n = 5)
  set.seed(14)
  expect_warning(ci <- count_indep_ci(h, samples = 10, reps = 2, prefixes = c(3, 1), progress = FALSE, method = "walks"),
                 "intervals of prefixes 3, 1 cannot be trusted")
  expect_identical(ci$flagged, c(TRUE, TRUE))
  expect_snapshot(print(ci))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  expect_invisible(plot(ci, exact = count_indep_exact(h)[c(3, 1)]))
  # The first orange points drawn are the rings, on the flagged estimates
  # (the second, the legend's key).
  orange <- Filter(function(call) {
    args <- call[[2]]
    identical(args[[1]]$name, "C_plotXY") && "darkorange" %in% unlist(Filter(is.character, args))
  }, grDevices::recordPlot()[[1]])
  expect_length(orange, 2L)
  expect_equal(orange[[1]][[2]][[2]][c("x", "y")], list(x = c(3, 1), y = log10(ci$estimate)))
})

test_that("runs without walks and overflowed counts are flagged without a word about trust", {
  h <- hypergraph(list(c(1, 2), c(2, 3)), n = 4)
  expect_silent(none <- count_indep_ci(h, samples = 0, reps = 2, prefixes = 2, progress = FALSE, method = "walks"))
  expect_true(is.nan(none$estimate))
  expect_true(none$flagged)

  # Past the double range, a plain count says so once, for the pooled estimate.
  big <- hypergraph(c(list(c(1, 2)), lapply(seq(3, 600, by = 2), function(v) c(v, v + 1))), n = 1100)
  set.seed(1)
  warned <- testthat::capture_warnings(
    over <- count_indep_ci(big, samples = 200, reps = 2, prefixes = c(1, 300), progress = FALSE,
                           method = "walks"))
  expect_match(warned[1L], "prefix 1 has at least 2\\^1099 .* Use `log = TRUE`")
  expect_identical(over$flagged[1], TRUE)
  set.seed(1)
  warned <- testthat::capture_warnings(
    count_indep_ci(big, samples = 5, reps = 2, progress = FALSE, method = "walks"))
  expect_match(warned[1L], "Use `log = TRUE`")
})


test_that("walks that all weigh the same give every walk in full and no spread, at any size", {
  # Every walk of the whole Fano plane weighs 64.
  for (log in c(FALSE, TRUE)) {
    set.seed(2)
    expect_silent(ci <- count_indep_ci(fano(), samples = 60, reps = 2, prefixes = 7, log = log,
                                       progress = FALSE, method = "walks"))
    expect_identical(ci$ess, 120, label = log)
    expect_identical(c(ci$std_error, ci$rel_error), c(0, 0), label = log)
    expect_identical(c(ci$lower, ci$upper), rep(ci$estimate, 2), label = log)
    expect_false(ci$flagged, label = log)
  }
  # Equal weights from tiny to far past the double range, as logarithms, with
  # the sums as the compiled code rounds them.
  for (log_weight in c(log(64), -700, 700, 1e4 + 0.3)) {
    walks <- 1000
    got <- velquist:::walk_diagnostics(log_weight, log(walks) + 2 * log_weight,
                                       matrix(log_weight, 200, 1), walks, log = TRUE)
    expect_identical(got$ess, walks, label = log_weight)
    expect_identical(c(got$std_error, got$relative), c(0, 0), label = log_weight)
  }
  # Weights nearly alike keep their small spread.
  near <- c(rep(64, 999), 63)
  kept <- kept_of(near)
  got <- velquist:::walk_diagnostics(kept$estimates, kept$log_square_sums, kept$largest, 1000, FALSE)
  expect_gt(got$std_error, 0)
  expect_lt(got$ess, 1000)
})
