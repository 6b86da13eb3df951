# Exact samples of independent sets: sample_indep().

grid_hypergraph <- function(rows, cols) {
  id <- function(r, c) (c - 1) * rows + r
  pairs <- rbind(expand.grid(r = seq_len(rows - 1), c = seq_len(cols), dr = 1, dc = 0),
                 expand.grid(r = seq_len(rows), c = seq_len(cols - 1), dr = 0, dc = 1))
  hypergraph(Map(function(r, c, dr, dc) c(id(r, c), id(r + dr, c + dc)), pairs$r, pairs$c, pairs$dr, pairs$dc),
             n = rows * cols)
}

# Every independent set of h (vertices from 1) as text, with its size.
independent_sets <- function(h) {
  sets <- character(0)
  sizes <- integer(0)
  for (code in seq_len(2^h$n) - 1) {
    set <- which(bitwAnd(code, 2L^(seq_len(h$n) - 1L)) > 0)
    if (!any(vapply(h$edges, function(e) length(e) > 0 && all(e %in% set), TRUE))) {
      sets <- c(sets, paste(set, collapse = ","))
      sizes <- c(sizes, length(set))
    }
  }
  list(sets = sets, sizes = sizes)
}

test_that("samples are uniform at fugacity 1 and hard-core distributed at fugacity 2", {
  set.seed(20)
  grid <- grid_hypergraph(3, 3)
  all <- independent_sets(grid)
  drawn <- sample_indep(grid, size = 3000)
  seen <- factor(vapply(drawn, paste, "", collapse = ","), levels = all$sets)
  expect_false(anyNA(seen))
  expect_gt(suppressWarnings(chisq.test(as.vector(table(seen))))$p.value, 1e-4)
  # A vertex in no edge, an edge of one vertex, an edge of three.
  h <- hypergraph(list(c(1, 2, 3), c(3, 4), c(4, 5, 6), 6), n = 7)
  all <- independent_sets(h)
  drawn <- sample_indep(h, size = 3000, fugacity = 2)
  seen <- factor(vapply(drawn, paste, "", collapse = ","), levels = all$sets)
  expect_false(anyNA(seen))
  expect_gt(chisq.test(as.vector(table(seen)), p = 2^all$sizes / sum(2^all$sizes))$p.value, 1e-4)
  expect_true(all(vapply(drawn, is.integer, TRUE)))
})

test_that("samples follow the seed, per-vertex fugacities and the prefix", {
  h <- hypergraph(list(c(1, 2), c(2, 3), c(3, 4)), n = 5)
  set.seed(3)
  a <- sample_indep(h, size = 20, fugacity = c(1, 2, 3, 0.5, 4))
  set.seed(3)
  b <- sample_indep(h, size = 20, fugacity = c(1, 2, 3, 0.5, 4))
  expect_identical(a, b)
  expect_identical(attr(a, "width"), order_width(h)[1])
  # Progress counts the steps over the vertices in edges, forward and back.
  told <- 0
  velquist:::sample_exact(h, 3, 2, rep(1, 5), progress = function(amount) told <<- told + amount)
  expect_identical(told, 8)
  # Without edges each vertex is in with probability lambda / (1 + lambda).
  drawn <- sample_indep(h, size = 2000, fugacity = 3, prefix = 0)
  share <- tabulate(unlist(drawn), nbins = 5) / 2000
  expect_true(all(abs(share - 0.75) < 0.05))
})

test_that("sample_indep() checks its arguments", {
  h <- hypergraph(list(c(1, 2), c(2, 3)), n = 3)
  expect_snapshot(error = TRUE, {
    sample_indep(h, size = 0)
    sample_indep(h, fugacity = 0)
    sample_indep(h, prefix = 3)
    sample_indep(h, method = "walks")
  })
})

test_that("the particles' samples are near the hard-core model and report their effective sample size", {
  set.seed(21)
  grid <- grid_hypergraph(3, 4)
  all <- independent_sets(grid)
  mean_size <- sum(all$sizes * 2^all$sizes) / sum(2^all$sizes)
  drawn <- sample_indep(grid, size = 500, fugacity = 2, method = "smc", samples = 500)
  expect_identical(attr(drawn, "method"), "smc")
  expect_true(attr(drawn, "ess") > 100 && attr(drawn, "ess") <= 500)
  seen <- vapply(drawn, paste, "", collapse = ",")
  expect_true(all(seen %in% all$sets))
  expect_lt(abs(mean(lengths(drawn)) - mean_size), 0.3)
  expect_identical(attr(sample_indep(grid, size = 2), "method"), "exact")
})

test_that("exact samples out of the sweep's reach are refused, and \"auto\" draws from the particles there", {
  set.seed(8)
  tangle <- replicate(400, sort(sample(1:200, 2)), simplify = FALSE)
  h <- hypergraph(c(lapply(1:299, function(i) c(i, i + 1)), tangle), n = 300)
  refused <- velquist:::sample_exact(h, n_edges(h), 1, rep(1, 300), budget = 1e-3)
  expect_identical(attr(refused, "refused"), 1L)
  # The whole budget sweeps a million states before the refusal: long under
  # valgrind, where the refusal above runs the same compiled code.
  skip_if_instrumented()
  expect_snapshot(error = TRUE, sample_indep(h, method = "exact"))
  drawn <- sample_indep(h, size = 3, fugacity = 0.5, samples = 20)
  expect_identical(attr(drawn, "method"), "smc")
  expect_true(all(vapply(drawn, function(set) {
    !any(vapply(h$edges, function(e) all(e %in% set), TRUE))
  }, TRUE)))
})
