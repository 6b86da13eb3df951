# A hypergraph too large for what the process may still take is refused as
# out of memory, by every entry point, before anything is allocated or drawn,
# and the session goes on as if the call had never been made.

test_that("a hypergraph too large for memory is an R error from every entry point", {
  huge <- .Machine$integer.max
  # The guard's own figures decide whether these calls could run here; on a
  # machine with that much memory they would.
  for (log in c(FALSE, TRUE)) {
    need <- velquist:::memory_need(huge, c(2L, 1L), log)
    skip_if(need[1] <= need[2], "this machine might hold the hypergraph")
  }
  small <- hypergraph(list(c(1, 2), c(2, 3), c(1, 3)), n = 3)
  set.seed(5)
  fresh <- count_indep(small, samples = 40, method = "walks")

  # (What such a call would cost, were it possible, is not this test's matter.)
  withr::local_options(velquist.cost_notice = Inf)
  set.seed(5)
  before <- .Random.seed
  expect_snapshot(error = TRUE, {
    count_indep(hypergraph(list(c(1, huge), 2), n = huge), samples = 10, method = "walks")
    count_indep(hypergraph(list(c(1, huge), 2), n = huge), samples = 10, log = TRUE, method = "walks")
    count_indep(hypergraph(list(c(1, huge), 2), n = huge), samples = 10, prefixes = 2, method = "walks")
    velquist:::module_count(huge, integer(0), integer(0), 1)
    velquist:::module_count(huge, 1L, 0L, 1)
  })
  # Nothing was drawn, and nothing of the failed calls lingers.
  expect_identical(.Random.seed, before)
  expect_identical(count_indep(small, samples = 40, method = "walks"), fresh)
  set.seed(8)
  expect_identical(raw_count(3, list(0:1, 1:2), 4), {
    set.seed(8)
    reference_walk(3, list(1:2, 2:3), 4)
  })
})

test_that("a swarm too large for memory is refused in the particles' name", {
  # A billion particles take some 84 GB whatever the hypergraph.
  skip_if(velquist:::memory_need(1, integer(0))[2] > 84e9, "this machine might hold the swarm")
  set.seed(5)
  before <- .Random.seed
  expect_snapshot(error = TRUE, count_indep(fano(), samples = 1e9, method = "smc"))
  expect_identical(.Random.seed, before)
})

test_that("the guard's figures follow the size of the store and the estimator", {
  cases <- list(
    vertices = list(n = 1e6, sizes = integer(0)),
    edges = list(n = 10, sizes = rep(2L, 1e6)),
    memberships = list(n = 1e5, sizes = rep(50L, 1e4))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    plain <- velquist:::memory_need(case$n, case$sizes)
    twice <- velquist:::memory_need(2 * case$n, rep(case$sizes, 2))
    # Twice the hypergraph takes about twice the memory, and the extended
    # arithmetic takes more per edge.
    expect_equal(twice[1] / plain[1], 2, tolerance = 0.05, label = name)
    expect_gte(velquist:::memory_need(case$n, case$sizes, TRUE)[1], plain[1])
  }
})

test_that("the memory of a large call goes back to the system", {
  skip_on_cran()
  skip_if_instrumented()
  skip_if_not(file.exists("/proc/self/status"), "no /proc here to read the resident size from")
  resident_mib <- function() {
    line <- grep("^VmRSS:", readLines("/proc/self/status"), value = TRUE)
    as.numeric(gsub("[^0-9]", "", line)) / 1024
  }
  # Two million pairs on four million vertices: some 200 MiB of small lists,
  # handed to the routines as they are, so that R itself allocates nothing
  # while they run.
  n <- 4000000L
  sizes <- rep(2L, 2000000L)
  indices <- as.vector(rbind(seq(0L, n - 2L, by = 2L), seq(1L, n - 1L, by = 2L)))
  need <- velquist:::memory_need(n, sizes, TRUE)
  skip_if(need[1] > need[2] / 2, "too little memory here for the test")
  calls <- list(
    module = function() velquist:::module_count(n, sizes, indices, 0L),
    second_library = function() velquist:::ext_count(n, sizes, indices, 1L, TRUE, length(sizes))
  )
  for (name in names(calls)) {
    invisible(gc())
    before <- resident_mib()
    calls[[name]]()
    invisible(gc())
    expect_lt(resident_mib() - before, need[1] / 2^20 / 4, label = name)
  }
})
