# The exact counts by branching with components and a cache, through the
# package's internal call, against the sweep and the enumeration.

components_of <- function(h, prefixes, mode, budget = 1, progress = NULL) {
  velquist:::exact_components(velquist:::check_hypergraph(h, "h"), prefixes, mode, budget, progress)
}

test_that("branching with components agrees with the other exact counts in every mode", {
  biclique <- function(a, b) {
    hypergraph(unlist(lapply(seq_len(a), function(i) lapply(seq_len(b), function(j) c(i, a + j))),
                      recursive = FALSE), n = a + b)
  }
  hubs <- hypergraph(c(lapply(3:25, function(v) c(1, v)), lapply(3:25, function(v) c(2, v))), n = 25)
  fixtures <- list(
    # empty edges, a repeated edge, an edge containing an earlier one, a
    # single vertex, and vertices in no edge
    hypergraph(list(integer(0), c(2, 5), 7, c(2, 5), c(2, 5, 6), integer(0), c(1, 3, 7), 1:9),
               n = 11),
    hypergraph(list(integer(0)), n = 0),
    biclique(4, 6)
  )
  set.seed(41)
  for (i in 1:6) {
    fixtures[[length(fixtures) + 1]] <- rhypergraph(sample(21:26, 1), sample(10:40, 1),
                                                    runif(1, 0.06, 0.2))
  }
  for (h in fixtures) {
    all <- seq_len(n_edges(h))
    plain <- components_of(h, all, 0L)
    expect_identical(plain$refused, 0L)
    expect_identical(plain$values, count_indep_exact(h))
    expect_equal(components_of(h, all, 1L)$values, count_indep_exact(h, log = TRUE),
                 tolerance = 1e-14)
    expect_identical(components_of(h, all, 2L)$values,
                     velquist:::exact_sweep(velquist:::check_hypergraph(h, "h"), all, 2L)$values)
  }
  expect_identical(components_of(hubs, n_edges(hubs), 0L)$values, 2^23 + 3)

  # Wide closed forms: K_{50,50} has 2^51 - 1 sets, in hexadecimal 13 digits.
  wide <- components_of(biclique(50, 50), c(1L, 2500L), 2L)
  expect_identical(wide$values, c("0xc000000000000000000000000", "0x7ffffffffffff"))
  expect_gt(wide$nodes[2], 0)
})

test_that("branching with components is refused past its budget and tells of its progress", {
  set.seed(42)
  h <- hypergraph(replicate(600, sample(150, 2), simplify = FALSE), n = 150)
  found <- components_of(h, c(10L, 600L), 0L, budget = 1e-3)
  expect_identical(found$refused, 2L)
  expect_false(is.na(found$values[1]))
  expect_true(is.na(found$values[2]))
  expect_identical(found$need[["by_depth"]], 0)
  expect_gt(found$need[["work"]], found$need[["max_work"]])
  expect_identical(found$need[["max_work"]], 2.5e9 * 1e-3)
  expect_gt(found$need[["vertices"]], 20)
  told <- 0
  components_of(h, c(1L, 5L, 10L), 0L, progress = function(done) told <<- told + done)
  expect_identical(told, 3)
  expect_error(components_of(h, 601L, 0L), "prefixes")
})
