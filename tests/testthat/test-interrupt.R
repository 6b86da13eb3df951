# What a user sees of count_indep() when a count has to be stopped: an
# interrupt (Ctrl-C, or SIGINT from outside) ends a long count promptly as an
# ordinary R interrupt, and the session goes on to count correctly.

test_that("an interrupt stops a long count_indep() and the session counts on correctly", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("callr")

  # Bit patterns of doubles, so that the child's numbers can be compared with
  # the parent's exactly through text.
  bits <- function(x) paste(sprintf("%a", x), collapse = " ")
  small <- hypergraph(list(c(1, 2), c(2, 3, 4), c(1, 4), 5), n = 6)
  set.seed(11)
  expected <- bits(count_indep(small, samples = 50))

  child <- function(small, bits) {
    library(velquist)
    set.seed(3)
    big <- rhypergraph(3000, 6000, 0.0007)
    writeLines("started")
    flush(stdout())
    outcome <- tryCatch(
      {
        # (Its plain counts overflow, and its cost is long, both said before drawing.)
        suppressMessages(suppressWarnings(count_indep(big, samples = 100000000)))
        "finished"
      },
      interrupt = function(cnd) "interrupted"
    )
    writeLines(outcome)
    set.seed(11)
    writeLines(paste("again", bits(count_indep(small, samples = 50))))
    writeLines("done")
    flush(stdout())
    Sys.sleep(60)
  }

  run <- interrupt_child(child, list(small = small, bits = bits))
  expect_true(run$counting)
  expect_true(run$done)
  expect_identical(run$lines, c("interrupted", paste("again", expected), "done"))
  expect_prompt(run)
  expect_true(run$alive)
  expect_identical(run$errors, character())
})

test_that("an interrupt stops every shape of count promptly", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("callr")

  # Each child builds its hypergraph, then counts something that would take
  # far longer than the test waits.
  shapes <- list(
    # Walks without vertices: nothing but the empty set to credit.
    no_vertices = quote(count_indep(hypergraph(rep(list(integer(0)), 5), n = 0),
                                    samples = .Machine$integer.max)),
    # A store of 2e7 vertices: reading it, setting up and shuffling take time
    # before the first walk.
    huge_store = quote(count_indep(hypergraph(list(1:2), n = 2e7), samples = 1000)),
    # The module's routine called directly.
    routine = quote(velquist:::module_count(3000L, rep(2L, 6000), as.integer(rbind(
      0:5999 %% 3000L, 1:6000 %% 3000L)), 100000000L)),
    # The second library, in logarithms and for chosen prefixes.
    logarithms = quote(count_indep(big, samples = 100000000, log = TRUE)),
    prefix_alone = quote(count_indep(big, samples = 100000000, log = TRUE, prefixes = c(6000, 1)))
  )
  setup <- quote({
    set.seed(3)
    big <- rhypergraph(3000, 6000, 0.0007)
  })
  for (name in names(shapes)) {
    run <- interrupt_child(count_child, list(count = shapes[[name]], setup = setup), settle = 2)
    expect_true(run$counting, label = name)
    expect_identical(run$lines, c("interrupted", "done"), label = name)
    expect_prompt(run, label = name)
  }
})
