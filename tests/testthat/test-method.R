# The method by default: exact counts where cheap, particles otherwise; the
# walks by name, with their own diagnostics' warning.

biclique_stars <- function(a) {
  hypergraph(unlist(lapply(seq_len(a), function(i) lapply(a + seq_len(a), function(j) c(i, j))),
                    recursive = FALSE), n = 2 * a)
}

test_that("\"auto\" counts exactly where that is cheap, drawing nothing, and says so", {
  h <- fano()
  exact <- count_indep_exact(h)
  set.seed(1)
  before <- .Random.seed
  for (prefixes in list(NULL, c(7, 2, 7))) {
    wanted <- if (is.null(prefixes)) seq_len(7) else prefixes
    got <- count_indep(h, prefixes = prefixes)
    expect_identical(as.vector(got), exact[wanted])
    expect_identical(attr(got, "method"), "exact")
    expect_identical(as.vector(count_indep(h, prefixes = prefixes, log = TRUE)), log(exact[wanted]))
    ci <- count_indep_ci(h, prefixes = prefixes, reps = 1)
    expect_identical(attr(ci, "method"), "exact")
    expect_identical(ci$lower, exact[wanted])
    expect_identical(ci$upper, exact[wanted])
    expect_identical(ci$std_error, numeric(length(wanted)))
  }
  expect_identical(.Random.seed, before)
  expect_identical(count_indep(h, method = "exact"), count_indep(h))
  d <- count_indep(h, prefixes = 3, diagnostics = TRUE)
  expect_identical(d$std_error, 0)
  expect_snapshot(print(count_indep_ci(h, prefixes = c(3, 7), log = TRUE)))
})

test_that("\"auto\" estimates by particles where the exact counts would be costly", {
  # A random hypergraph of 200 vertices and 400 edges of about 3: no engine
  # counts it within a second's budget.
  set.seed(1)
  h <- rhypergraph(200, 400, 0.015)
  set.seed(2)
  auto <- count_indep(h, samples = 20, prefixes = 400, log = TRUE)
  expect_identical(attr(auto, "method"), "smc")
  set.seed(2)
  expect_identical(auto, count_indep(h, samples = 20, prefixes = 400, log = TRUE, method = "smc"))
})

test_that("the walks by name warn where their own diagnostics say not to trust them", {
  # A preferential-attachment tree of 300 vertices: its hubs make the walks'
  # weights heavy-tailed, and their log estimate falls short.
  set.seed(3)
  n <- 300
  degree <- c(1, 1)
  parents <- integer(n)
  for (v in 3:n) {
    parents[v] <- sample.int(v - 1L, 1L, prob = degree)
    degree[parents[v]] <- degree[parents[v]] + 1
    degree[v] <- 1
  }
  tree <- hypergraph(c(list(1:2), lapply(3:n, function(v) sort(c(parents[v], v)))), n = n)
  set.seed(4)
  expect_warning(walks <- count_indep(tree, 100, log = TRUE, prefixes = n - 1, method = "walks"),
                 "prefix 299 cannot be trusted: the walks' weights have a heavy upper tail")
  set.seed(4)
  # The same walks as with their diagnostics, which flag the prefix too.
  d <- suppressWarnings(count_indep(tree, 100, log = TRUE, prefixes = n - 1, method = "walks",
                                    diagnostics = TRUE))
  expect_identical(d$estimate, walks)
  # The default counts the tree exactly.
  expect_identical(as.vector(count_indep(tree, prefixes = n - 1, log = TRUE)),
                   count_indep_exact(tree, prefixes = n - 1, log = TRUE))
})

test_that("the particles over the edges take chosen prefixes in an order of their own, and check every prefix", {
  # K20,20 with its edges star by star: in the given order the particles keep
  # one side of it and lose the sets of the other.
  h <- biclique_stars(20)
  truth <- log(2^21 - 1)
  set.seed(4)
  expect_warning(ci <- count_indep_ci(h, samples = 200, reps = 2, log = TRUE, method = "smc"),
                 "prefixes 381, 382, .* cannot be trusted: a pass of the particles over all the edges in a random order")
  expect_true(ci$upper[400] < truth)
  expect_true(ci$flagged[400] && ci$order_check[400])
  expect_false(any(ci$order_check[1:300]))
  expect_snapshot(print(ci[399:400, ]))
  # A chosen prefix, in a random order of its edges, holds the count.
  set.seed(1)
  expect_lt(abs(count_indep(h, samples = 200, log = TRUE, prefixes = 400, method = "smc") - truth), 0.3)
})
