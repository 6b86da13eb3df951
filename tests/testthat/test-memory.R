# A hypergraph too large for the machine's memory is refused by count_indep()
# with an R error that says so, and the session goes on as if the call had
# never been made.

test_that("a hypergraph too large for memory is an R error, and the next count works", {
  # Two billion vertices need some 60 GiB of incidence lists, flags and walk
  # orders; on a machine that really has that much, the count would run.
  meminfo <- if (file.exists("/proc/meminfo")) readLines("/proc/meminfo", warn = FALSE)
  total <- grep("^MemTotal:", meminfo, value = TRUE)
  skip_if(length(total) != 1L, "the machine's memory size is unknown")
  kib <- as.numeric(sub("^MemTotal:\\s*([0-9]+).*$", "\\1", total))
  skip_if(kib * 1024 >= 64 * 2^30, "this machine might hold the hypergraph")

  huge <- .Machine$integer.max
  small <- hypergraph(list(c(1, 2), c(2, 3), c(1, 3)), n = 3)
  set.seed(5)
  fresh <- count_indep(small, samples = 40)

  set.seed(5)
  before <- .Random.seed
  expect_snapshot(error = TRUE, {
    count_indep(hypergraph(list(), n = huge), samples = 10)
    count_indep(hypergraph(list(c(1, huge), 2), n = huge), samples = 10)
  })
  # Nothing was drawn, and nothing of the failed calls lingers.
  expect_identical(.Random.seed, before)
  expect_identical(count_indep(small, samples = 40), fresh)
})
