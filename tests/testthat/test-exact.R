# The exact counts: the sweep over open edges and the enumeration of small
# hypergraphs against each other and against brute force and known counts.

# A W x L grid graph whose vertices are numbered in the random order `label`.
grid_graph <- function(W, L, label = seq_len(W * L)) {
  id <- function(r, c) label[(c - 1L) * W + r]
  down <- expand.grid(r = seq_len(W - 1L), c = seq_len(L))
  right <- expand.grid(r = seq_len(W), c = seq_len(L - 1L))
  edges <- c(Map(function(r, c) c(id(r, c), id(r + 1L, c)), down$r, down$c),
             Map(function(r, c) c(id(r, c), id(r, c + 1L)), right$r, right$c))
  hypergraph(edges, n = W * L)
}

# The natural log of the number of independent sets of the W x L grid, by a
# transfer matrix over the independent sets of a column, renormalised each
# column.
grid_log_count <- function(W, L) {
  codes <- 0:(2^W - 1)
  states <- codes[bitwAnd(codes, bitwShiftL(codes, 1L)) == 0L]
  fits <- outer(states, states, function(a, b) bitwAnd(a, b) == 0L) * 1
  v <- rep(1, length(states))
  total <- 0
  for (col in seq_len(L - 1L)) {
    v <- drop(fits %*% v)
    total <- total + log(sum(v))
    v <- v / sum(v)
  }
  total + log(sum(v))
}

test_that("the sweep and the enumeration agree with brute force and with each other", {
  fixtures <- list(
    hypergraph(list(1:2, 2:3, c(1, 3)), n = 3),
    # empty edges, a repeated edge, an edge containing an earlier one, a
    # single vertex, and vertices in no edge
    hypergraph(list(integer(0), c(2, 5), 7, c(2, 5), c(2, 5, 6), integer(0), c(1, 3, 7), 1:9),
               n = 11),
    hypergraph(list(1:16, 16, c(1, 16), 8:9), n = 16),
    hypergraph(list(integer(0)), n = 0),
    hypergraph(list(1), n = 1),
    # two components with interleaved numbers
    hypergraph(list(c(1, 3), c(2, 4), c(3, 5), c(4, 6), c(5, 7)), n = 9)
  )
  set.seed(31)
  for (i in 1:12) {
    n <- sample(2:14, 1)
    fixtures[[length(fixtures) + 1]] <- rhypergraph(n, sample(1:12, 1), runif(1, 0.05, 0.5))
  }
  for (h in fixtures) {
    truth <- brute_force_counts(h$n, h$edges)
    expect_identical(count_indep_exact(h), truth)
    all <- seq_len(n_edges(h))
    expect_identical(velquist:::sweep_counts(h, all, log = FALSE, bigz = FALSE), truth)
    expect_identical(velquist:::enumerate_counts(h, all, log = FALSE, bigz = FALSE), truth)
  }
  expect_identical(count_indep_exact(hypergraph(list(), n = 4)), numeric(0))

  # Past the enumeration's reach of brute force: the two against each other,
  # as doubles and as exact integers.
  set.seed(32)
  for (i in 1:10) {
    h <- rhypergraph(sample(17:21, 1), sample(5:30, 1), runif(1, 0.05, 0.3))
    all <- seq_len(n_edges(h))
    expect_identical(velquist:::sweep_counts(h, all, log = FALSE, bigz = FALSE),
                     velquist:::enumerate_counts(h, all, log = FALSE, bigz = FALSE))
    if (requireNamespace("gmp", quietly = TRUE)) {
      expect_identical(velquist:::sweep_counts(h, all, log = FALSE, bigz = TRUE),
                       velquist:::enumerate_counts(h, all, log = FALSE, bigz = TRUE))
    }
  }
})

test_that("count_indep_exact() handles 24 vertices and more", {
  # Twelve disjoint pairs: an edge in the prefix leaves 3 of a pair's 4
  # subsets, so prefix k has 3^k * 4^(12 - k) independent sets.
  pairs <- list(c(1, 13), 2:3, c(4, 24), c(5, 14), 6:7, c(8, 20), 15:16, c(9, 17), c(10, 22),
                c(11, 12), c(18, 19), c(21, 23))
  h <- hypergraph(pairs, n = 24)
  k <- 1:12
  expect_identical(count_indep_exact(h), 3^k * 4^(12 - k))
  # One edge of 31 vertices: all sets but one.
  expect_identical(count_indep_exact(hypergraph(list(1:31), n = 31)), 2^31 - 1)
})

test_that("vertices in no edge count by powers of two", {
  h <- hypergraph(list(1:2, 3, integer(0)), n = 60)
  expect_identical(count_indep_exact(h), c(3 * 2^58, 3 * 2^57, 3 * 2^57))
})

test_that("large hypergraphs get their known counts, in every kind of result", {
  skip_if_not_installed("gmp")
  # Grids numbered at random, against the transfer matrix: every prefix that
  # ends the grid, and the logarithms to 1e-12.
  set.seed(5)
  cases <- data.frame(W = c(3, 5, 6), L = c(40, 30, 120))
  for (i in seq_len(nrow(cases))) {
    W <- cases$W[i]
    L <- cases$L[i]
    h <- grid_graph(W, L, sample(W * L))
    m <- n_edges(h)
    expect_equal(count_indep_exact(h, prefixes = m, log = TRUE), grid_log_count(W, L),
                 tolerance = 1e-12, label = paste(W, "x", L))
  }
  # The 8 x 8 grid: OEIS A006506.
  h <- grid_graph(8, 8, sample(64))
  expect_identical(count_indep_exact(h, prefixes = n_edges(h)), 660647962955)

  # A path of n vertices has Fibonacci(n + 2) independent sets; prefix k
  # leaves n - k - 1 vertices free.
  n <- 400
  path <- hypergraph(lapply(seq_len(n - 1), function(i) c(i, i + 1)), n = n)
  k <- c(399, 1, 200, 399)
  truth <- do.call(c, lapply(k, function(j) gmp::fibnum(j + 3) * gmp::as.bigz(2)^(n - j - 1)))
  big <- count_indep_exact(path, prefixes = k, bigz = TRUE)
  expect_s3_class(big, "bigz")
  expect_identical(as.character(big), as.character(truth))
  expect_equal(count_indep_exact(path, prefixes = k, log = TRUE), log(as.double(truth)),
               tolerance = 1e-14)
  # Doubles round once the counts pass 2^53, by a few units in the last place.
  expect_equal(count_indep_exact(path, prefixes = k), as.double(truth), tolerance = 1e-14)
  expect_identical(count_indep_exact(path)[k], count_indep_exact(path, prefixes = k))
})

test_that("counts beyond the largest double come back as Inf with a warning", {
  h <- hypergraph(list(integer(0), 1, 2), n = 1025)
  expect_snapshot(counts <- count_indep_exact(h))
  expect_identical(counts, c(Inf, Inf, 2^1023))
  expect_equal(count_indep_exact(h, log = TRUE), c(1025, 1024, 1023) * log(2))
})

test_that("order_width() gives a narrow order whatever the numbering", {
  set.seed(6)
  h <- grid_graph(6, 200, sample(1200))
  width <- order_width(h)
  expect_type(width, "integer")
  # Column by column, W + 3 edges are open at a vertex inside the strip.
  expect_identical(as.vector(width), 9L)
  expect_identical(sort(attr(width, "order")), 1:1200)
  # A prefix is never wider; no edges, no width.
  expect_lte(as.vector(order_width(h, 100)), as.vector(width))
  expect_identical(as.vector(order_width(h, 0)), 0L)
  # Vertices in no edge come last.
  loose <- hypergraph(list(c(2, 5), c(5, 7)), n = 8)
  expect_identical(attr(order_width(loose), "order")[4:8], c(1L, 3L, 4L, 6L, 8L))
})

test_that("a hypergraph too wide is refused with its width", {
  set.seed(7)
  wide <- rhypergraph(2000, 2000, 0.004)
  message <- tryCatch(count_indep_exact(wide, prefixes = 2000), error = conditionMessage)
  width <- as.vector(order_width(wide))
  expect_match(message, paste0("width ", width, " "), fixed = TRUE)
  expect_match(message, "method = \"smc\"", fixed = TRUE)
})

test_that("count_indep_exact() refuses bad input", {
  h <- hypergraph(list(1:2, 2:3), n = 3)
  bad <- alist(
    count_indep_exact(h, prefixes = 3),
    count_indep_exact(h, prefixes = integer(0)),
    count_indep_exact(h, log = NA),
    count_indep_exact(h, bigz = "yes"),
    count_indep_exact(h, log = TRUE, bigz = TRUE),
    count_indep_exact(list(1:2)),
    count_indep_exact(structure(list(n = 2L, edges = list(c(2L, 1L))), class = "velquist_hypergraph")),
    order_width(h, prefix = 3),
    order_width(h, prefix = -1),
    order_width(list(1:2))
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})

test_that("an interrupt stops a long exact count promptly", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("callr")
  setup <- quote({
    # A 12 x 40,000 strip: seconds of sweeping over a few thousand states.
    W <- 12L
    L <- 40000L
    id <- function(r, c) (c - 1L) * W + r
    down <- expand.grid(r = seq_len(W - 1L), c = seq_len(L))
    right <- expand.grid(r = seq_len(W), c = seq_len(L - 1L))
    edges <- c(split(c(rbind(id(down$r, down$c), id(down$r + 1L, down$c))),
                     rep(seq_len(nrow(down)), each = 2L)),
               split(c(rbind(id(right$r, right$c), id(right$r, right$c + 1L))),
                     rep(seq_len(nrow(right)), each = 2L)))
    strip <- hypergraph(unname(edges), n = W * L)
  })
  count <- quote(count_indep_exact(strip, prefixes = n_edges(strip), bigz = TRUE))
  run <- interrupt_child(count_child, list(count = count, setup = setup), settle = 3)
  expect_true(run$counting)
  expect_identical(run$lines, c("interrupted", "done"))
  expect_lt(run$reacted, 5)
})
