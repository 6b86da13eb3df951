# The hard-core model's exact counts: count_indep_exact(fugacity =, by_size =).

# Per prefix and size, the weight of the independent sets (the product of
# their fugacities), from all 2^n vertex sets.
weighted_brute_force <- function(n, edges, lambda) {
  lambda <- rep_len(lambda, n)
  m <- length(edges)
  out <- matrix(0, m, n + 1)
  for (code in seq_len(2^n) - 1) {
    set <- which(bitwAnd(code, 2L^(seq_len(n) - 1L)) > 0)
    holds <- vapply(edges, function(e) length(e) > 0 && all(e %in% set), TRUE)
    alive <- if (any(holds)) seq_len(which(holds)[1L] - 1L) else seq_len(m)
    out[alive, length(set) + 1L] <- out[alive, length(set) + 1L] + prod(lambda[set])
  }
  out
}

# Small hypergraphs with what the engines treat apart: a vertex in no edge,
# an edge of one vertex, an empty edge, an edge twice, edges of three.
weighted_cases <- list(
  path = list(n = 6, edges = list(c(1, 2), c(2, 3), c(3, 4), c(4, 5), c(5, 6))),
  mixed = list(n = 9, edges = list(c(1, 2, 3), c(3, 4), integer(0), c(4, 5, 6), c(7), c(3, 4), c(6, 8, 1),
                                   c(2, 8))),
  triangle = list(n = 4, edges = list(c(1, 2), c(2, 3), c(1, 3)))
)

test_that("weighted counts and counts by size equal brute force in every engine", {
  set.seed(11)
  for (name in names(weighted_cases)) {
    case <- weighted_cases[[name]]
    h <- hypergraph(case$edges, n = case$n)
    all <- seq_along(case$edges)
    for (lambda in list(2, 0.37, runif(case$n, 0.1, 4))) {
      truth <- weighted_brute_force(case$n, case$edges, lambda)
      z <- rowSums(truth)
      expect_equal(count_indep_exact(h, fugacity = lambda), z, tolerance = 1e-12, info = name)
      expect_equal(count_indep_exact(h, fugacity = lambda, log = TRUE), log(z), tolerance = 1e-12, info = name)
      by_size <- count_indep_exact(h, fugacity = lambda, by_size = TRUE)
      expect_equal(unname(by_size), truth, tolerance = 1e-12, info = name)
      expect_identical(colnames(by_size), as.character(0:case$n))
      for (engine in c("sweep", "decomposition")) {
        found <- velquist:::exact_weighted(h, all, 0L, engine, FALSE, rep_len(lambda, case$n))
        expect_equal(found$values[, 1], z, tolerance = 1e-12, info = paste(name, engine))
        found <- velquist:::exact_weighted(h, all, 1L, engine, TRUE, rep_len(lambda, case$n))
        expect_equal(exp(found$values), truth, tolerance = 1e-12, info = paste(name, engine))
      }
    }
    # At fugacity 1 the counts by size are exact, and their sums the counts.
    counts <- weighted_brute_force(case$n, case$edges, 1)
    expect_identical(unname(count_indep_exact(h, by_size = TRUE)), counts)
    expect_identical(unname(velquist:::exact_weighted(h, all, 0L, "sweep", TRUE, rep(1, case$n))$values), counts)
    expect_identical(unname(velquist:::exact_weighted(h, all, 0L, "decomposition", TRUE, rep(1, case$n))$values),
                     counts)
    # Whole fugacities as exact integers, by both engines (by size: the sweep).
    truth <- weighted_brute_force(case$n, case$edges, 3)
    hex <- function(x) as.double(gmp::as.bigz(x))
    skip_if_not_installed("gmp")
    expect_identical(hex(velquist:::exact_weighted(h, all, 2L, "sweep", TRUE, rep(3, case$n))$values),
                     as.vector(truth))
    expect_identical(hex(velquist:::exact_weighted(h, all, 2L, "decomposition", FALSE, rep(3, case$n))$values),
                     rowSums(truth))
  }
})

test_that("a cycle past the enumeration counts its transfer matrix's trace and its independence polynomial", {
  skip_if_not_installed("gmp")
  n <- 30
  cycle <- hypergraph(lapply(seq_len(n), function(i) c(i, i %% n + 1)), n = n)
  trace_power <- function(lambda) {
    t <- matrix(c(1, 1, lambda, 0), 2)
    p <- diag(2)
    for (i in seq_len(n)) p <- p %*% t
    sum(diag(p))
  }
  expect_equal(count_indep_exact(cycle, prefixes = n, fugacity = 0.5), trace_power(0.5), tolerance = 1e-12)
  expect_equal(count_indep_exact(cycle, prefixes = n, fugacity = 3, log = TRUE), log(trace_power(3)),
               tolerance = 1e-12)
  # Fugacities far from 1 keep the sweep's shared scale, as the decomposition's
  # own scales per entry: log Z near (n / 2) log(lambda), or near n lambda.
  for (lambda in c(1e250, 1e-250, 1e300)) {
    both <- vapply(c("sweep", "decomposition"), function(engine) {
      velquist:::exact_weighted(cycle, n, 1L, engine, FALSE, rep(lambda, n))$values[1, 1]
    }, 0)
    expect_equal(both[["sweep"]], both[["decomposition"]], tolerance = 1e-13)
    expect_true(is.finite(both[["sweep"]]))
  }
  # The independence polynomial of a cycle: n / (n - k) * choose(n - k, k).
  k <- 0:(n / 2)
  coefficients <- c(round(n / (n - k) * choose(n - k, k)), rep(0, n - n / 2))
  by_size <- count_indep_exact(cycle, prefixes = c(n, n), by_size = TRUE)
  expect_identical(unname(by_size[2, ]), coefficients)
  big <- count_indep_exact(cycle, prefixes = n, by_size = TRUE, bigz = TRUE, fugacity = 2)
  expect_true(all(as.vector(big) == gmp::as.bigz(coefficients) * gmp::pow.bigz(2, 0:n)))
  expect_identical(as.integer(dim(big)), as.integer(c(1, n + 1)))
})

test_that("fugacities and by_size are checked, and exact integers need whole fugacities", {
  h <- hypergraph(list(c(1, 2), c(2, 3)), n = 3)
  expect_snapshot(error = TRUE, {
    count_indep_exact(h, fugacity = -1)
    count_indep_exact(h, fugacity = c(1, 2))
    count_indep_exact(h, fugacity = c(1, NA, 2))
    count_indep_exact(h, fugacity = "2")
    count_indep_exact(h, by_size = NA)
    count_indep_exact(h, fugacity = 1.5, bigz = TRUE)
  })
})

test_that("the particles and the methods of count_indep() weigh by the fugacity", {
  h <- hypergraph(weighted_cases$mixed$edges, n = weighted_cases$mixed$n)
  m <- n_edges(h)
  lambda <- c(2, 0.5, 3, 1, 0.25, 4, 1.5, 2, 0.7)
  truth <- count_indep_exact(h, fugacity = lambda, log = TRUE)
  expect_identical(count_indep(h, fugacity = lambda, log = TRUE), structure(truth, method = "exact"))
  for (kind in c("edges", "sweep")) {
    set.seed(4)
    found <- count_indep(h, samples = 400, log = TRUE, prefixes = c(3, m), method = "smc", particles = kind,
                         fugacity = lambda)
    expect_true(all(abs(found - truth[c(3, m)]) < 0.1), info = kind)
    set.seed(4)
    expect_identical(count_indep(h, samples = 400, log = TRUE, prefixes = c(3, m), method = "smc",
                                 particles = kind, fugacity = lambda), found)
  }
  set.seed(5)
  ci <- count_indep_ci(h, samples = 200, reps = 3, log = TRUE, method = "smc", fugacity = 2)
  expect_true(all(abs(ci$estimate - count_indep_exact(h, fugacity = 2, log = TRUE)) < 0.1))
  expect_snapshot(error = TRUE, count_indep(h, fugacity = 2, method = "walks"))
})

test_that("a weighted count out of both tables' reach is refused, saying the branching was not tried", {
  # K12,12: narrow for branching, wide for both tables at a ten-thousandth
  # of the budget.
  edges <- unlist(lapply(1:12, function(i) lapply(1:12, function(j) c(i, 12 + j))), recursive = FALSE)
  h <- hypergraph(edges, n = 24)
  message <- tryCatch(velquist:::weighted_counts(h, 144L, TRUE, FALSE, 1e-4, rep(2, 24), FALSE),
                      velquist_exact_refused = conditionMessage)
  expect_match(message, "cannot count prefix 144 .* Branching on vertices counts no fugacities or sizes")
})
