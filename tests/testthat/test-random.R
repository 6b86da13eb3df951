# The hypergraph that `draws` make, read the way the documentation promises:
# column e of an n-row matrix of the draws holds edge e's draws, and a vertex
# joins when p is greater than its draw.
from_draws <- function(draws, n, m, p) {
  u <- matrix(draws, nrow = n, ncol = m)
  edges <- lapply(seq_len(m), function(e) which(p > u[, e]))
  hypergraph(edges, n = n)
}

test_that("rhypergraph() draws edge by edge, one uniform per edge and vertex", {
  set.seed(7)
  h <- rhypergraph(30, 20, 0.1)
  after <- .Random.seed
  set.seed(7)
  draws <- runif(600)
  expect_identical(h, from_draws(draws, 30, 20, 0.1))
  expect_identical(after, .Random.seed)
  expect_identical(n_vertices(h), 30L)
  expect_identical(n_edges(h), 20L)
})

test_that("edge cases of rhypergraph() draw the same number of values", {
  cases <- data.frame(n = c(0, 5, 5, 4, 3, 1),
                      m = c(6, 0, 3, 5, 4, 2),
                      p = c(0.5, 0.5, 0, 1, 0.5, 0.5))
  for (i in seq_len(nrow(cases))) {
    n <- cases$n[i]
    m <- cases$m[i]
    p <- cases$p[i]
    set.seed(10 + i)
    h <- rhypergraph(n, m, p)
    after <- .Random.seed
    set.seed(10 + i)
    expect_identical(h, from_draws(runif(n * m), n, m, p), info = i)
    expect_identical(after, .Random.seed, info = i)
  }
  expect_identical(rhypergraph(4, 3, 0)$edges, rep(list(integer(0)), 3))
  expect_identical(rhypergraph(4, 3, 1)$edges, rep(list(1:4), 3))
})

test_that("rhypergraph() keeps the order across its blocks of draws", {
  # Over 2^22 draws in all, so the draws come in more than one block.
  n <- 2^20 + 1
  set.seed(8)
  h <- rhypergraph(n, 5, 2e-6)
  set.seed(8)
  expect_identical(h, from_draws(runif(n * 5), n, 5, 2e-6))
})

test_that("bad sizes and probabilities are refused with a message that says what to fix", {
  bad <- alist(
    rhypergraph(-1, 2, 0.5),
    rhypergraph(2.5, 2, 0.5),
    rhypergraph(NA, 2, 0.5),
    rhypergraph("3", 2, 0.5),
    rhypergraph(c(3, 4), 2, 0.5),
    rhypergraph(2^31, 2, 0.5),
    rhypergraph(3, -2, 0.5),
    rhypergraph(3, 1e10, 0.5),
    rhypergraph(3, NULL, 0.5),
    rhypergraph(3, 2, -0.1),
    rhypergraph(3, 2, 1.5),
    rhypergraph(3, 2, NA),
    rhypergraph(3, 2, NaN),
    rhypergraph(3, 2, "0.5"),
    rhypergraph(3, 2, c(0.1, 0.2)),
    rhypergraph(3, 2, TRUE)
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})
