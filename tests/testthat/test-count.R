# Three vertices with the edges {1, 2}, {2, 3} and {1, 3}: 6, 5 and 4
# independent sets.
triangle <- function() hypergraph(list(1:2, 2:3, c(1, 3)), n = 3)

test_that("count_indep() returns the raw routine's doubles for the same seed", {
  set.seed(99)
  cases <- list(
    triangle(),
    hypergraph(list(c(4, 2, 4), integer(0), 1, c(5, 1, 2)), n = 6),
    rhypergraph(25, 12, 0.15),
    hypergraph(list(1, integer(0)), n = 1),
    hypergraph(list(integer(0), integer(0)), n = 0)
  )
  for (i in seq_along(cases)) {
    h <- cases[[i]]
    edges0 <- lapply(h$edges, function(edge) edge - 1L)
    set.seed(1)
    expected <- raw_count(h$n, edges0, 500)
    state_after_raw <- .Random.seed
    set.seed(1)
    expect_identical(count_indep(h, 500), expected, info = i)
    expect_identical(.Random.seed, state_after_raw, info = i)
    set.seed(1)
    expect_identical(count_indep(h, 500L), expected, info = i)
  }
})

test_that("the default budget is 1000 walks", {
  h <- triangle()
  set.seed(3)
  expected <- raw_count(3, list(0:1, 1:2, c(0L, 2L)), 1000)
  set.seed(3)
  expect_identical(count_indep(h), expected)
})

test_that("no edges give numeric(0) and a budget of 0 gives NaN without drawing", {
  set.seed(4)
  state <- .Random.seed
  expect_identical(count_indep(hypergraph(list(), n = 5)), numeric(0))
  expect_identical(count_indep(triangle(), samples = 0), rep(NaN, 3))
  expect_identical(.Random.seed, state)
})

test_that("the estimates are unbiased", {
  set.seed(2024)
  cases <- list(triangle(),
                hypergraph(list(c(1, 2, 3), 3:4, integer(0), c(2, 5), 6, c(1, 4, 6)), n = 7),
                rhypergraph(10, 8, 0.3))
  for (h in cases) {
    exact <- brute_force_counts(h$n, h$edges)
    runs <- replicate(400, count_indep(h, samples = 20))
    mean <- rowMeans(runs)
    standard_error <- apply(runs, 1, stats::sd) / sqrt(ncol(runs))
    expect_true(all(abs(mean - exact) <= 4 * standard_error), info = paste(exact, collapse = " "))
  }
})

test_that("counts beyond the largest double come back as Inf with a warning", {
  # 3 * 2^1098 independent sets.
  big <- hypergraph(list(1:2), n = 1100)
  set.seed(5)
  expect_snapshot(estimate <- count_indep(big, samples = 2))
  expect_identical(estimate, Inf)
  expect_warning(count_indep(big, samples = 2), "returned as Inf")

  # An edge without vertices carries a factor of zero: an infinite weight
  # times zero gives NaN, which is flagged the same way.
  set.seed(5)
  expect_warning(estimate <- count_indep(hypergraph(list(1:2, integer(0), 3:4), n = 1100), 2),
                 "returned as Inf or NaN: prefixes 1, 2, 3")
  expect_true(is.nan(estimate[3]))
})

test_that("bad hypergraphs and budgets are refused with a message that says what to fix", {
  h <- triangle()
  tampered <- function(field, value) {
    h[[field]] <- value
    h
  }
  bad <- alist(
    count_indep(list()),
    count_indep(NULL),
    count_indep(list(1:2, 2:3)),
    count_indep(data.frame(edge = 1, vertex = 1)),
    count_indep(h, samples = -1),
    count_indep(h, samples = 1e10),
    count_indep(h, samples = 2^31),
    count_indep(h, samples = NA),
    count_indep(h, samples = NaN),
    count_indep(h, samples = Inf),
    count_indep(h, samples = 2.5),
    count_indep(h, samples = "100"),
    count_indep(h, samples = c(10, 20)),
    count_indep(h, samples = integer(0)),
    count_indep(h, samples = TRUE),
    count_indep(tampered("n", NA)),
    count_indep(tampered("n", -3)),
    count_indep(tampered("n", 2)),
    count_indep(tampered("n", NULL)),
    count_indep(tampered("edges", 1:3)),
    count_indep(tampered("edges", NULL)),
    count_indep(tampered("edges", list(1:2, c(3L, 3L)))),
    count_indep(tampered("edges", list(1:2, c(3L, 1L)))),
    count_indep(tampered("edges", list(1:2, c(1, NA)))),
    count_indep(tampered("edges", list(1:2, 0L))),
    count_indep(tampered("edges", list(1:2, "3"))),
    count_indep(tampered("edges", list(1:2, 1.5)))
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})
