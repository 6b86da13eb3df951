# The exact counts' refusals: a count out of every engine's reach is refused
# at once, naming the first prefix that cannot be counted and what each
# engine tried would need.

test_that("a hypergraph too wide is refused with its width and what it would need", {
  set.seed(7)
  wide <- rhypergraph(2000, 2000, 0.004)
  # The branching spends the whole budget before it gives up, some seconds
  # here and many minutes under valgrind: instrumented runs, which look for
  # memory faults rather than at the words, refuse on a thousandth of it.
  message <- tryCatch(if (instrumented()) {
    velquist:::chosen_counts(wide, 2000L, log = FALSE, bigz = FALSE, budget = 1e-3)
  } else {
    count_indep_exact(wide, prefixes = 2000)
  }, error = conditionMessage)
  width <- as.vector(order_width(wide))
  expect_match(message, paste0("width ", width, " "), fixed = TRUE)
  expect_match(message, "method = \"smc\"", fixed = TRUE)

  # A path, then a tangle: every prefix is refused at once, naming the first
  # that cannot be counted, whose width order_width() gives; the shorter ones
  # count as they would alone.  A thousandth of the budget keeps the counts
  # near its edge short.
  set.seed(8)
  tangle <- replicate(400, sort(sample(1:200, 2)), simplify = FALSE)
  h <- hypergraph(c(lapply(1:299, function(i) c(i, i + 1)), tangle), n = 300)
  every <- seq_len(n_edges(h))
  expect_snapshot(velquist:::sweep_counts(h, every, log = TRUE, bigz = FALSE, budget = 1e-3), error = TRUE)
  message <- tryCatch(velquist:::sweep_counts(h, every, log = FALSE, bigz = FALSE, budget = 1e-3),
                      error = conditionMessage)
  first <- as.integer(sub("^.*cannot count prefix ([0-9]+) .*$", "\\1", message))
  expect_gt(first, 299)
  expect_match(message, paste0("width ", order_width(h, first), " "), fixed = TRUE)
  shorter <- c(first - 1L, 299L, 120L)
  expect_identical(count_indep_exact(h, prefixes = shorter),
                   vapply(shorter, function(k) count_indep_exact(h[1:k], prefixes = k), 0))

  # Too many exact integers for memory are refused before any is built.
  huge <- hypergraph(list(c(1, 2), c(2, 3)), n = 2^31 - 1)
  expect_error(count_indep_exact(huge, prefixes = rep(2, 1000), bigz = TRUE),
               "cannot return these counts as exact integers: 1000 counts of up to 2,147,483,647 bits")
})

test_that("a refusal on a raised budget says what the budget is now", {
  # Every engine is held to the whole budget, twice the default here: some
  # seconds of branching, too long under valgrind, where the refusals above
  # cover the same compiled code.
  skip_if_instrumented()
  set.seed(8)
  tangle <- replicate(400, sort(sample(1:200, 2)), simplify = FALSE)
  h <- hypergraph(c(lapply(1:299, function(i) c(i, i + 1)), tangle), n = 300)
  expect_snapshot(count_indep_exact(h, prefixes = n_edges(h), budget = 2), error = TRUE)
})

test_that("a refusal names every engine that was tried", {
  set.seed(35)
  h <- rhypergraph(60, 70, 0.06)
  expect_snapshot(velquist:::chosen_counts(h, n_edges(h), log = FALSE, bigz = FALSE, budget = 1e-4),
                  error = TRUE)
})
