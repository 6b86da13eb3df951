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
  expected <- bits(count_indep(small, samples = 50, method = "walks"))

  child <- function(small, bits) {
    library(velquist)
    set.seed(3)
    big <- rhypergraph(1000, 2000, 0.0021)
    writeLines("started")
    flush(stdout())
    outcome <- tryCatch(
      {
        # (Its cost is long, said before drawing; with fewer than 1,024 vertices
        # its plain counts cannot be known to overflow, which would stop it first.)
        suppressMessages(suppressWarnings(count_indep(big, samples = 100000000, method = "walks")))
        "finished"
      },
      interrupt = function(cnd) "interrupted"
    )
    writeLines(outcome)
    set.seed(11)
    writeLines(paste("again", bits(count_indep(small, samples = 50, method = "walks"))))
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

test_that("an interrupt stops every shape of count, and every set-up, promptly", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("callr")

  # Each child builds its hypergraph (or file), then counts or reads
  # something that would take far longer than the test waits; the interrupt
  # comes `settle` seconds after it began, and must be honoured within
  # `bound` seconds (in the plain build only: instrumented runs check that
  # it is honoured at all).
  setup <- quote({
    set.seed(3)
    big <- rhypergraph(1000, 2000, 0.0021)
    # 40 gzip members of 64 MiB of zeros each, 2.5 GiB in all: its check by
    # gzip -t runs for seconds.
    zeros <- tempfile(fileext = ".gz")
    con <- gzfile(zeros, "wb", compression = 1)
    writeBin(raw(2^26), con)
    close(con)
    member <- readBin(zeros, "raw", file.size(zeros))
    writeBin(rep(member, 40), zeros)
  })
  cases <- list(
    # Walks without vertices: nothing but the empty set to credit.
    list(name = "no vertices", settle = 2, bound = 5, count = quote(
      count_indep(hypergraph(rep(list(integer(0)), 5), n = 0), samples = .Machine$integer.max, method = "walks"))),
    # A store of 2e7 vertices: reading it, setting up and shuffling take time
    # before the first walk.
    list(name = "huge store", settle = 2, bound = 5, count = quote(
      count_indep(hypergraph(list(1:2), n = 2e7), samples = 1000, log = TRUE, method = "walks"))),
    # At 1e8 vertices, building the store and then the vertex order take
    # seconds of code that cannot poll: both are built on a thread while the
    # call polls.
    list(name = "store of 1e8 vertices", settle = 0.2, bound = 1.5, big = TRUE, count = quote(
      count_indep(hypergraph(list(1:2), n = 1e8), samples = 3, log = TRUE, method = "walks"))),
    # The module's routine called directly.
    list(name = "routine", settle = 2, bound = 5, count = quote(
      velquist:::module_count(3000L, rep(2L, 6000), as.integer(rbind(0:5999 %% 3000L, 1:6000 %% 3000L)),
                              100000000L))),
    # The second library, in logarithms and for chosen prefixes.
    list(name = "logarithms", settle = 2, bound = 5, count = quote(
      count_indep(big, samples = 100000000, log = TRUE, method = "walks"))),
    list(name = "prefix alone", settle = 2, bound = 5, count = quote(
      count_indep(big, samples = 100000000, log = TRUE, prefixes = c(2000, 1), method = "walks"))),
    # The exact count by branching with components, in its leaf sweeps too.
    list(name = "branching", settle = 2, bound = 5, count = quote(
      velquist:::exact_components(velquist:::check_hypergraph(
        hypergraph(replicate(900, sample(300, 2), simplify = FALSE), n = 300), "h"), 900L, 0L,
        budget = 1e6))),
    # The exact counts over a tree decomposition, again and again: most of
    # the time is spent in its tables.
    list(name = "tree decomposition", settle = 2, bound = 5, count = quote({
      set.seed(5)
      ends <- matrix(sample(200, 600, TRUE), 2)
      g <- hypergraph(lapply(1:300, function(i) ends[, i]), n = 200)
      for (i in 1:1000) velquist:::decomposition_counts(g, 288, log = TRUE, bigz = FALSE)
    })),
    # A compressed file's check runs in a process of its own, which the
    # interrupt stops: it is not waited for.
    list(name = "compressed check", settle = 0.5, bound = 2, gzip = TRUE, count = quote(read_hgr(zeros)))
  )
  # A store of 1e8 vertices takes about 4.5 GB.
  room <- velquist:::memory_need(1e8, 2L)
  for (case in cases) {
    # (Under a sanitizer or valgrind such a store is far bigger and slower.)
    if (isTRUE(case$big) && (room[1] > room[2] / 2 || instrumented())) next
    if (isTRUE(case$gzip) && !nzchar(Sys.which("gzip"))) next
    run <- interrupt_child(count_child, list(count = case$count, setup = setup), settle = case$settle)
    expect_true(run$counting, label = case$name)
    expect_identical(run$lines, c("interrupted", "done"), label = case$name)
    expect_prompt(run, case$bound, label = case$name)
  }
})
