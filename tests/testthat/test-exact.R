test_that("count_indep_exact() agrees with enumeration", {
  fixtures <- list(
    hypergraph(list(1:2, 2:3, c(1, 3)), n = 3),
    # empty edges, a repeated edge, an edge containing an earlier one, a
    # single vertex, and vertices in no edge
    hypergraph(list(integer(0), c(2, 5), 7, c(2, 5), c(2, 5, 6), integer(0), c(1, 3, 7), 1:9),
               n = 11),
    hypergraph(list(1:16, 16, c(1, 16), 8:9), n = 16),
    hypergraph(list(integer(0)), n = 0),
    hypergraph(list(1), n = 1)
  )
  set.seed(31)
  for (i in 1:12) {
    n <- sample(2:14, 1)
    fixtures[[length(fixtures) + 1]] <- rhypergraph(n, sample(1:12, 1), runif(1, 0.05, 0.5))
  }
  for (h in fixtures) {
    expect_identical(count_indep_exact(h), brute_force_counts(h$n, h$edges))
  }
  expect_identical(count_indep_exact(hypergraph(list(), n = 4)), numeric(0))
})

test_that("count_indep_exact() handles 24 vertices", {
  # Twelve disjoint pairs, some within and some across the two halves of the
  # vertices: an edge in the prefix leaves 3 of a pair's 4 subsets, so prefix
  # k has 3^k * 4^(12 - k) independent sets.
  pairs <- list(c(1, 13), 2:3, c(4, 24), c(5, 14), 6:7, c(8, 20), 15:16, c(9, 17), c(10, 22),
                c(11, 12), c(18, 19), c(21, 23))
  h <- hypergraph(pairs, n = 24)
  k <- 1:12
  expect_identical(count_indep_exact(h), 3^k * 4^(12 - k))
})

test_that("vertices in no edge count by powers of two", {
  h <- hypergraph(list(1:2, 3, integer(0)), n = 60)
  expect_identical(count_indep_exact(h), c(3 * 2^58, 3 * 2^57, 3 * 2^57))
})

test_that("counts beyond the largest double come back as Inf with a warning", {
  h <- hypergraph(list(integer(0), 1, 2), n = 1025)
  expect_snapshot(counts <- count_indep_exact(h))
  expect_identical(counts, c(Inf, Inf, 2^1023))
})

test_that("count_indep_exact() refuses what it cannot enumerate, and bad input", {
  bad <- alist(
    count_indep_exact(hypergraph(list(1:31), n = 31)),
    count_indep_exact(hypergraph(list(1:20, 21:40), n = 50)),
    count_indep_exact(list(1:2)),
    count_indep_exact(structure(list(n = 2L, edges = list(c(2L, 1L))), class = "velquist_hypergraph"))
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})
