# The exact counts: the sweep over open edges, the tree decomposition and the
# enumeration of small hypergraphs against each other and against brute force
# and known counts, and the choice between them.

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
    expect_identical(velquist:::decomposition_counts(h, all, log = FALSE, bigz = FALSE), truth)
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
  path <- path_graph(n)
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

test_that("each prefix counts as it would alone, and order_width() says the width that runs", {
  # A random 3-uniform hypergraph is wide as a whole, but its early prefixes
  # are narrow; squares are counted along their sides; disjoint pieces one
  # after another, however many.
  set.seed(11)
  h <- hypergraph(replicate(400, sample(300, 3), simplify = FALSE), n = 300)
  for (k in c(20L, 41L, 60L)) {
    alone <- count_indep_exact(h[1:k], prefixes = k)
    expect_identical(count_indep_exact(h, prefixes = k), alone)
    expect_identical(count_indep_exact(h, prefixes = c(k, 1L))[1], alone)
    expect_identical(velquist:::exact_sweep(h, k, 0L)$widths, as.vector(order_width(h, k)))
    expect_lte(as.vector(order_width(h, k)), max(12L, as.vector(order_width(h[1:k], k))))
  }
  set.seed(12)
  for (n in c(12L, 16L)) {
    square <- grid_graph(n, n, sample(n * n))
    expect_lte(as.vector(order_width(square)), n + 3L)
  }
  # The large counts below run the same compiled code as the small ones
  # above, for minutes under valgrind: the plain build counts them.
  if (!instrumented()) {
    expect_equal(count_indep_exact(grid_graph(16, 16, sample(256)), prefixes = 480, log = TRUE),
                 grid_log_count(16, 16), tolerance = 1e-12)
    one <- grid_graph(12, 12)
    pieces <- hypergraph(unlist(lapply(0:199, function(i) lapply(one$edges, `+`, 144L * i)), recursive = FALSE),
                         n = 144 * 200)
    expect_equal(count_indep_exact(pieces, prefixes = n_edges(pieces), log = TRUE),
                 200 * count_indep_exact(one, prefixes = n_edges(one), log = TRUE), tolerance = 1e-12)
  }
})

test_that("doubles above 2^53 are the nearest to the exact count", {
  skip_if_not_installed("gmp")
  # The double nearest to a bigz, halfway cases to the even one: gmp's own
  # conversion truncates.
  nearest <- function(b) {
    vapply(seq_along(b), function(i) {
      x <- b[i]
      low <- as.double(x)
      bits <- gmp::sizeinbase(x, 2)
      if (bits <= 53) return(low)
      ulp <- 2^(bits - 53)
      twice <- (x - gmp::as.bigz(low)) * 2
      up <- twice > gmp::as.bigz(ulp) || (twice == gmp::as.bigz(ulp) && (low / ulp) %% 2 == 1)
      if (up) low + ulp else low
    }, 0)
  }
  # Banded random hypergraphs (edges of 2 or 3 vertices within windows of 7),
  # a lone edge of 54 vertices (halfway between two doubles) and of 55.
  cases <- list(hypergraph(list(1:54), n = 54), hypergraph(list(1:55), n = 58))
  set.seed(4)
  for (i in 1:12) {
    n <- sample(60:200, 1)
    edges <- replicate(n, {
      start <- sample(n - 6, 1)
      sort(start + sample(0:6, sample(2:3, 1)))
    }, simplify = FALSE)
    cases[[length(cases) + 1L]] <- hypergraph(edges, n = n)
  }
  for (h in cases) {
    k <- unique(c(n_edges(h), (n_edges(h) + 1L) %/% 2L))
    expect_identical(count_indep_exact(h, prefixes = k), nearest(count_indep_exact(h, prefixes = k, bigz = TRUE)))
  }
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
    count_indep_exact(h, budget = 0.5),
    count_indep_exact(h, budget = NA),
    count_indep_exact(h, budget = "more"),
    order_width(h, prefix = 3),
    order_width(h, prefix = -1),
    order_width(list(1:2))
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})

test_that("an interrupt stops long exact counts and order choosing", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("callr")
  # A long sweep over few states with big integers, the order of 50,000
  # stars (2.5 million vertices), and a sweep of a million states a step.
  cases <- list(
    list(setup = quote({
      W <- 12L
      L <- 40000L
      id <- function(r, c) (c - 1L) * W + r
      down <- expand.grid(r = seq_len(W - 1L), c = seq_len(L))
      right <- expand.grid(r = seq_len(W), c = seq_len(L - 1L))
      edges <- c(split(c(rbind(id(down$r, down$c), id(down$r + 1L, down$c))),
                       rep(seq_len(nrow(down)), each = 2L)),
                 split(c(rbind(id(right$r, right$c), id(right$r, right$c + 1L))),
                       rep(seq_len(nrow(right)), each = 2L)))
      h <- hypergraph(unname(edges), n = W * L)
    }), count = quote(count_indep_exact(h, prefixes = n_edges(h), bigz = TRUE, budget = 1e4)), settle = 3),
    list(setup = quote({
      centres <- rep((0:49999) * 51L + 1L, each = 50L)
      h <- hypergraph(unname(split(c(rbind(centres, centres + rep(1:50, 50000L))), rep(seq_along(centres), each = 2L))),
                      n = 50000 * 51)
    }), count = quote(order_width(h)), settle = 1),
    list(setup = quote({
      W <- 30L
      id <- function(r, c) (c - 1L) * W + r
      down <- expand.grid(r = seq_len(W - 1L), c = seq_len(W))
      h <- hypergraph(c(Map(function(r, c) c(id(r, c), id(r + 1L, c)), down$r, down$c),
                        Map(function(r, c) c(id(c, r), id(c, r + 1L)), down$r, down$c)), n = W * W)
    }), count = quote(count_indep_exact(h, prefixes = n_edges(h), log = TRUE, budget = 1e3)), settle = 2)
  )
  # Building the stars takes minutes under valgrind: the other two show
  # there that the interrupt is honoured.
  if (instrumented()) cases <- cases[-2]
  for (case in cases) {
    run <- interrupt_child(count_child, list(count = case$count, setup = case$setup), settle = case$settle)
    label <- deparse(case$count)
    expect_true(run$counting, label = label)
    expect_identical(run$lines, c("interrupted", "done"), label = label)
    expect_prompt(run, label = label)
  }
})

test_that("the sweep and the tree decomposition agree wherever both count, in every kind of result", {
  set.seed(33)
  cases <- list(
    rhypergraph(40, 30, 0.08),
    rhypergraph(70, 60, 0.04),
    # counts past 2^53, vertices in no edge, single vertices and an empty edge
    hypergraph(c(lapply(1:59, function(i) c(i, i + 1)), list(integer(0), 7, c(3, 30, 61))), n = 90),
    grid_graph(5, 12),
    # a star and a clique with a tail
    hypergraph(lapply(2:70, function(v) c(1, v)), n = 70),
    hypergraph(c(combn(12, 2, simplify = FALSE), lapply(12:40, function(i) c(i, i + 1))), n = 41)
  )
  for (h in cases) {
    all <- unique(round(seq(1, n_edges(h), length.out = 12)))
    sweep <- velquist:::sweep_counts(h, all, log = FALSE, bigz = FALSE)
    expect_identical(velquist:::decomposition_counts(h, all, log = FALSE, bigz = FALSE), sweep)
    expect_equal(velquist:::decomposition_counts(h, all, log = TRUE, bigz = FALSE),
                 velquist:::sweep_counts(h, all, log = TRUE, bigz = FALSE), tolerance = 1e-12)
    expect_identical(count_indep_exact(h, prefixes = all), sweep)
    if (requireNamespace("gmp", quietly = TRUE)) {
      expect_identical(velquist:::decomposition_counts(h, all, log = FALSE, bigz = TRUE),
                       velquist:::sweep_counts(h, all, log = FALSE, bigz = TRUE))
    }
  }
})

test_that("a tree is counted over its decomposition and gets the count of the recursion", {
  set.seed(34)
  n <- 3000
  parent <- vapply(2:n, function(v) sample.int(v - 1L, 1L), 0L)
  tree <- hypergraph(Map(c, parent, 2:n), n = n)
  expect_identical(exact_plan(tree)$decomposition_width, 1L)
  # Children come after their parents: the sets of each subtree with its
  # root out or in, in logarithms, from the leaves up.
  out <- inn <- numeric(n)
  children <- split(2:n, factor(parent, levels = 1:n))
  for (v in n:1) {
    kids <- children[[v]]
    both <- pmax(out[kids], inn[kids]) + log1p(exp(-abs(out[kids] - inn[kids])))
    out[v] <- sum(both)
    inn[v] <- sum(out[kids])
  }
  expected <- max(out[1], inn[1]) + log1p(exp(-abs(out[1] - inn[1])))
  expect_equal(count_indep_exact(tree, prefixes = n - 1, log = TRUE), expected, tolerance = 1e-12)
  # Within a budget that the sweep cannot count it in.
  small <- 1e-3
  expect_error(velquist:::sweep_counts(tree, n - 1, log = TRUE, bigz = FALSE, budget = small),
               "the sweep's vertex order has width")
  expect_equal(velquist:::decomposition_counts(tree, n - 1, log = TRUE, bigz = FALSE, budget = small), expected,
               tolerance = 1e-12)
})

test_that("exact_plan() tells each engine's width and projection and which one runs", {
  star <- hypergraph(lapply(2:200, function(v) c(1, v)), n = 200)
  plan <- exact_plan(star, prefixes = c(10, 199))
  expect_s3_class(plan, "velquist_exact_plan")
  expect_named(plan, c("prefix", "covered", "engine", "sweep_width", "sweep_work", "decomposition_width",
                       "decomposition_work", "decomposition_states", "seconds", "why"))
  expect_identical(plan$covered, c(11, 200))
  # The sweep goes first where its order is narrow, the decomposition where
  # the order is much the wider.
  expect_identical(plan$engine, c("sweep", "decomposition"))
  expect_identical(plan$sweep_width, c(10L, 199L))
  expect_identical(plan$decomposition_width, c(1L, 1L))
  expect_identical(exact_plan(triangle())$engine, "enumeration")
  expect_output(print(plan), "decomposition")
  expect_output(print(plan[, c("engine", "seconds")]), "decomposition")
  # order_width() keeps giving the sweep's width.
  expect_identical(as.vector(order_width(star)), 199L)
})

test_that("a count projected over the notice's limit is told before it starts", {
  grid <- grid_graph(4, 30)
  withr::local_options(velquist.cost_notice = 0)
  expect_message(count_indep_exact(grid, prefixes = n_edges(grid)), class = "velquist_cost")
})
