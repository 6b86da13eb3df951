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
    expect_identical(count_indep(h, 500, method = "walks"), expected, info = i)
    expect_identical(.Random.seed, state_after_raw, info = i)
    set.seed(1)
    expect_identical(count_indep(h, 500L, method = "walks"), expected, info = i)
  }
})

test_that("a hypergraph without edges has nothing to estimate, however many vertices it has", {
  # No store is built for it: with 2^31 - 1 vertices one would not even fit
  # into memory, and the memory guard would refuse it.
  set.seed(3)
  before <- .Random.seed
  for (n in c(0, 5, .Machine$integer.max)) {
    empty <- hypergraph(list(), n = n)
    for (log in c(FALSE, TRUE)) {
      expect_identical(count_indep(empty, samples = 10, log = log, method = "walks"), numeric(0))
    }
  }
  expect_identical(.Random.seed, before)
})

test_that("counts beyond the largest double stop before the work, or come back as Inf with a warning", {
  # 3 * 2^1098 independent sets: nothing that the walks return could be read.
  big <- hypergraph(list(1:2), n = 1100)
  set.seed(5)
  before <- .Random.seed
  expect_snapshot(error = TRUE, count_indep(big, samples = 2, method = "walks"))
  expect_identical(.Random.seed, before)

  # Where only some must overflow, the others are estimated. An edge without
  # vertices carries a factor of zero: an infinite weight times zero gives
  # NaN, which the warning, given before drawing, names too.
  pairs <- lapply(seq(3, 600, by = 2), function(v) c(v, v + 1))
  set.seed(5)
  warned <- testthat::capture_warnings(
    estimate <- count_indep(hypergraph(c(list(1:2, integer(0)), pairs), n = 1100), 2, method = "walks"))
  expect_match(warned[1L], "prefixes 1, 2, 3, .* have .* as Inf \\(NaN after an edge without vertices\\)")
  expect_true(is.nan(estimate[3]))
})

test_that("bad hypergraphs and budgets are refused with a message that says what to fix", {
  h <- triangle()
  tampered <- function(field, value) {
    h[[field]] <- value
    h
  }
  bad <- alist(
    count_indep(list(), method = "walks"),
    count_indep(NULL, method = "walks"),
    count_indep(list(1:2, 2:3), method = "walks"),
    count_indep(data.frame(edge = 1, vertex = 1), method = "walks"),
    count_indep(h, samples = -1, method = "walks"),
    count_indep(h, samples = 1e10, method = "walks"),
    count_indep(h, samples = 2^31, method = "walks"),
    count_indep(h, samples = NA, method = "walks"),
    count_indep(h, samples = NaN, method = "walks"),
    count_indep(h, samples = Inf, method = "walks"),
    count_indep(h, samples = 2.5, method = "walks"),
    count_indep(h, samples = "100", method = "walks"),
    count_indep(h, samples = c(10, 20), method = "walks"),
    count_indep(h, samples = integer(0), method = "walks"),
    count_indep(h, samples = TRUE, method = "walks"),
    count_indep(tampered("n", NA), method = "walks"),
    count_indep(tampered("n", -3), method = "walks"),
    count_indep(tampered("n", 2), method = "walks"),
    count_indep(tampered("n", NULL), method = "walks"),
    count_indep(tampered("edges", 1:3), method = "walks"),
    count_indep(tampered("edges", NULL), method = "walks"),
    count_indep(tampered("edges", list(1:2, c(3L, 3L))), method = "walks"),
    count_indep(tampered("edges", list(1:2, c(3L, 1L))), method = "walks"),
    count_indep(tampered("edges", list(1:2, c(1, NA))), method = "walks"),
    count_indep(tampered("edges", list(1:2, 0L)), method = "walks"),
    count_indep(tampered("edges", list(1:2, "3")), method = "walks"),
    count_indep(tampered("edges", list(1:2, 1.5)), method = "walks")
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})

test_that("log = TRUE draws the same uniforms and gives the logarithms of the same estimates", {
  cases <- list(
    triangle = list(h = triangle(), prefixes = NULL),
    random = list(h = local({ set.seed(7); rhypergraph(40, 30, 0.1) }), prefixes = NULL),
    empty_edges = list(h = hypergraph(list(1:2, integer(0), 2:3, 4), n = 6), prefixes = NULL),
    no_vertices = list(h = hypergraph(list(integer(0), integer(0)), n = 0), prefixes = NULL),
    # Past 2^512 the walk weights are rescaled within walks.
    large = list(h = local({ set.seed(8); rhypergraph(700, 60, 0.004) }), prefixes = NULL),
    prefixes = list(h = local({ set.seed(9); rhypergraph(30, 20, 0.15) }), prefixes = c(20, 3, 3, 1))
  )
  for (name in names(cases)) {
    h <- cases[[name]]$h
    prefixes <- cases[[name]]$prefixes
    set.seed(11)
    plain <- count_indep(h, samples = 30, prefixes = prefixes, method = "walks")
    after_plain <- .Random.seed
    set.seed(11)
    logs <- count_indep(h, samples = 30, log = TRUE, prefixes = prefixes, method = "walks")
    expect_identical(.Random.seed, after_plain, info = name)
    expect_true(all(is.finite(plain)), info = name)
    expect_equal(logs, log(plain), tolerance = 1e-12, info = name)
  }
})

test_that("log = TRUE reaches counts far past the double range", {
  # A path on n vertices has Fibonacci(n + 2) independent sets.

  set.seed(3)
  # The first prefixes must overflow, which is said before drawing; the later
  # ones, whose lower bound falls short, are named after.
  expect_warning(expect_warning(plain <- count_indep(path_graph(1100), samples = 5, method = "walks"),
                                "at least 2\\^.*Use `log = TRUE`"),
                 "returned as Inf: prefixes 153")
  expect_true(all(is.infinite(plain[1:5])))
  set.seed(3)
  logs <- count_indep(path_graph(1100), samples = 5, log = TRUE, method = "walks")
  expect_true(all(is.finite(logs)))
  expect_equal(logs[1099], log_fibonacci(1102), tolerance = 0.01)

  set.seed(4)
  # (50 walks over 20,000 vertices: their own diagnostics say not to trust them.)
  expect_warning(whole <- count_indep(path_graph(20000), samples = 50, log = TRUE, prefixes = 19999,
                                      method = "walks"), "cannot be trusted")
  expect_equal(whole, log_fibonacci(20002), tolerance = 0.005)
})

test_that("chosen prefixes replay the walks of their own level, in the order given", {
  cases <- list(
    list(n = 6, edges = list(c(1, 2), c(2, 3, 4), 5, integer(0), c(1, 6)), prefixes = c(5, 2, 2, 3, 4)),
    list(n = 3, edges = list(c(1, 2), c(2, 3)), prefixes = c(2, 1)),
    list(n = 70, edges = local({ set.seed(12); rhypergraph(70, 15, 0.05)$edges }), prefixes = c(15, 7))
  )
  for (case in cases) {
    h <- hypergraph(case$edges, n = case$n)
    set.seed(21)
    got <- count_indep(h, samples = 9, prefixes = case$prefixes, method = "walks")
    after <- .Random.seed
    set.seed(21)
    expected <- vapply(case$prefixes, function(k) {
      reference_walk(h$n, h$edges[seq_len(k)], 9, from = k)[k]
    }, double(1))
    expect_identical(got, expected)
    expect_identical(after, .Random.seed)
  }
})

test_that("bad log and prefixes are refused before anything is drawn", {
  h <- triangle()
  bad <- alist(
    count_indep(h, log = NA, method = "walks"),
    count_indep(h, log = "yes", method = "walks"),
    count_indep(h, log = c(TRUE, FALSE), method = "walks"),
    count_indep(h, prefixes = 0, method = "walks"),
    count_indep(h, prefixes = 4, method = "walks"),
    count_indep(h, prefixes = c(1, NA), method = "walks"),
    count_indep(h, prefixes = 1.5, method = "walks"),
    count_indep(h, prefixes = Inf, method = "walks"),
    count_indep(h, prefixes = "1", method = "walks"),
    count_indep(h, prefixes = integer(0), method = "walks"),
    count_indep(h, prefixes = list(1), method = "walks"),
    count_indep(hypergraph(list(), n = 2), prefixes = 1, method = "walks"),
    count_indep_ci(h, log = 1, method = "walks"),
    count_indep_ci(h, prefixes = -1, method = "walks")
  )
  set.seed(1)
  before <- .Random.seed
  expect_snapshot(writeLines(refusal_transcript(bad)))
  expect_identical(.Random.seed, before)
})

test_that("every entry point gives NaN for a budget of 0 and nothing without edges, drawing nothing", {
  h <- hypergraph(list(1:2, 3:4, 2), n = 4)
  entries <- list(
    routine = function(samples) raw_count(4, list(0:1, 2:3, 1L), samples),
    count_indep = function(samples) count_indep(h, samples, method = "walks"),
    logarithms = function(samples) count_indep(h, samples, log = TRUE, method = "walks"),
    prefixes = function(samples) count_indep(h, samples, prefixes = c(3, 1), method = "walks"),
    prefixes_in_logarithms = function(samples) count_indep(h, samples, log = TRUE, prefixes = 2, method = "walks")
  )
  set.seed(4)
  before <- .Random.seed
  for (name in names(entries)) {
    result <- entries[[name]](0)
    expect_true(length(result) > 0 && all(is.nan(result)), label = name)
  }
  expect_identical(count_indep(hypergraph(list(), n = 5), method = "walks"), numeric(0))
  expect_identical(count_indep(hypergraph(list(), n = 5), log = TRUE, method = "walks"), numeric(0))
  expect_identical(.Random.seed, before)
})

test_that("the mean of many estimates is the exact count, from every entry point", {
  # Thousands of calls over the same few paths: the plain run holds the
  # means, single calls of every entry point go through the instrumented runs.
  skip_if_instrumented()
  set.seed(2024)
  fixtures <- list(
    triangle(),
    hypergraph(list(1:3, 4L, integer(0), c(2L, 5L), 3:6, c(1L, 6L)), n = 6),
    hypergraph(list(c(1, 2, 3), 3:4, integer(0), c(2, 5), 6, c(1, 4, 6)), n = 7),
    hypergraph(list(c(1L, 4L), c(2L, 7L, 8L), 3:6, c(5L, 8L), c(1L, 2L, 3L), c(6L, 7L)), n = 8),
    rhypergraph(10, 8, 0.3)
  )
  # Each entry point with a budget, a number of repeats and what it returns
  # for a hypergraph of m edges, as counts.
  entries <- list(
    routine = list(samples = c(2, 3, 3, 1, 2), reps = 3000, run = function(h, samples) {
      raw_count(h$n, lapply(h$edges, function(e) e - 1L), samples)
    }),
    count_indep = list(samples = 20, reps = 400, run = function(h, samples) count_indep(h, samples, method = "walks")),
    # Asked for in reverse order.
    prefixes = list(samples = 10, reps = 400, run = function(h, samples) {
      rev(count_indep(h, samples, prefixes = rev(seq_len(n_edges(h))), method = "walks"))
    })
  )
  for (name in names(entries)) {
    entry <- entries[[name]]
    for (i in seq_along(fixtures)) {
      h <- fixtures[[i]]
      samples <- rep_len(entry$samples, length(fixtures))[i]
      exact <- brute_force_counts(h$n, h$edges)
      runs <- matrix(replicate(entry$reps, entry$run(h, samples)), nrow = length(exact))
      standard_error <- apply(runs, 1, stats::sd) / sqrt(entry$reps)
      expect_true(all(abs(rowMeans(runs) - exact) <= 4 * standard_error + 1e-9),
                  label = paste(name, ": means", toString(round(rowMeans(runs), 3)),
                                "near", toString(exact)))
    }
  }
})

test_that("a chosen prefix costs n - 1 uniforms per walk whatever the number of edges", {
  h <- hypergraph(list(c(1, 2, 3), 3:4, integer(0), c(2, 5), 6, c(1, 4, 6)), n = 7)
  set.seed(1)
  count_indep(h, samples = 10, prefixes = c(6, 6), method = "walks")
  after <- .Random.seed
  set.seed(1)
  stats::runif(2 * 10 * 6)
  expect_identical(after, .Random.seed)
})

test_that("long calls report their progress from inside the computation, only when asked", {
  skip_if_not_installed("progressr")
  h <- hypergraph(list(1:2, 2:3, c(1, 3), 3:4), n = 5)
  path <- path_graph(250)
  set.seed(9)
  quiet <- NULL
  output <- capture.output(quiet <- count_indep(h, 20, prefixes = c(4, 2, 3), method = "walks"), type = "message")
  expect_identical(output, character(0))

  # Each chosen prefix done, or each hundredth of the levels of every prefix,
  # is one progression update, which the progressr handlers (when the user
  # has set some) turn into a display.  The estimates are those of a call
  # without progress, and the plain count of every prefix (the module)
  # reports nothing.
  withr::local_options(progressr.enable = TRUE)  # off by default outside interactive use
  walks <- function(h, log, prefixes) count_indep(h, 20, log = log, prefixes = prefixes, method = "walks")
  smc <- function(h, log, prefixes) {
    count_indep(h, 20, log = log, prefixes = prefixes, method = "smc", particles = "sweep")
  }
  exact <- function(h, log, prefixes) count_indep_exact(h, prefixes = prefixes, log = log)
  cases <- list(
    list(count = walks, h = h, log = FALSE, prefixes = c(4, 2, 3), amount = 3, updates = 3),
    list(count = walks, h = h, log = TRUE, prefixes = c(4, 2, 3), amount = 3, updates = 3),
    list(count = walks, h = h, log = TRUE, prefixes = NULL, amount = 4, updates = 4),
    list(count = walks, h = path, log = TRUE, prefixes = NULL, amount = 249, updates = 83),
    list(count = walks, h = path, log = FALSE, prefixes = NULL, amount = 0, updates = 0),
    # The particles and the exact counts tell of the prefixes done from
    # inside one call, by the hundredth too.
    list(count = smc, h = h, log = FALSE, prefixes = c(4, 2, 3), amount = 3, updates = 3),
    list(count = smc, h = path, log = TRUE, prefixes = 1:249, amount = 249, updates = 83),
    list(count = exact, h = path, log = FALSE, prefixes = c(249, 10, 100), amount = 3, updates = 3),
    list(count = exact, h = path, log = TRUE, prefixes = NULL, amount = 249, updates = 83)
  )
  for (case in cases) {
    set.seed(9)
    expected <- case$count(case$h, case$log, case$prefixes)
    amount <- 0
    updates <- 0
    set.seed(9)
    reported <- withCallingHandlers(
      case$count(case$h, case$log, case$prefixes),
      progression = function(cnd) {
        if (identical(cnd$type, "update")) {
          amount <<- amount + cnd$amount
          updates <<- updates + 1
        }
      })
    expect_identical(reported, expected)
    expect_identical(c(amount, updates), c(case$amount, case$updates))
  }
})

test_that("a long call says what it will cost before it starts, naming the cheaper ways", {
  # A star of 3,000 leaves: every prefix of the walks is the dear call (its
  # hub), the particles over the same prefixes far cheaper and no worse, and
  # exact counts cheaper still. A chosen prefix is never offered in place of
  # every prefix.
  star <- hypergraph(lapply(1:3000, function(i) c(1L, i + 1L)), n = 3001)
  every <- velquist:::projected_seconds(star, 300)
  expect_gt(every, 30)
  expect_lt(velquist:::projected_seconds(star, 300, prefixes = 3000L), every / 100)
  expect_equal(velquist:::projected_seconds(star, 300, reps = 20L), 20 * every)
  expect_equal(velquist:::projected_seconds(star, 300, reps = 20L, workers = 4L), 5 * every)
  told <- tryCatch(velquist:::tell_cost(star, 300, 1L, NULL, FALSE, "count_indep"),
                   velquist_cost = function(cnd) cnd)
  expect_s3_class(told, "velquist_cost")
  expect_identical(names(told$alternatives), c("smc", "exact"))
  expect_lt(told$alternatives[["smc"]], told$seconds / 10)
  # Its exact count is cheap too, over a tree decomposition of width 1.
  expect_lt(told$alternatives[["exact"]], told$seconds / 10)
  expect_no_match(conditionMessage(told), "prefixes =", fixed = TRUE)
  expect_snapshot({
    invisible(velquist:::tell_cost(star, 300, 1L, NULL, TRUE, "count_indep"))
    invisible(velquist:::tell_cost(star, 1e6, 1L, 3000L, TRUE, "count_indep"))
  })

  # The notice comes before any walk is drawn, and only past the option's
  # number of seconds.
  h <- fano()
  withr::local_options(velquist.cost_notice = 0)
  for (call in list(quote(count_indep(h, 100, method = "walks")), quote(count_indep_ci(h, 100, reps = 3, progress = FALSE, method = "walks")))) {
    set.seed(1)
    before <- .Random.seed
    told <- tryCatch(eval(call), velquist_cost = function(cnd) cnd)
    expect_s3_class(told, "velquist_cost")
    expect_identical(names(told$alternatives), c("smc", "exact"))
    expect_identical(.Random.seed, before)
  }
  withr::local_options(velquist.cost_notice = NULL)
  expect_silent(count_indep(h, 100, method = "walks"))
})

test_that("replicates and particles tell their cost before the first run, and the option is checked", {
  h <- fano()
  # A billion replicates: told (and stopped here) before the first is drawn.
  for (method in c("walks", "smc")) {
    set.seed(1)
    before <- .Random.seed
    told <- tryCatch(count_indep_ci(h, 100, reps = 1e9, method = method, progress = FALSE),
                     velquist_cost = function(cnd) cnd)
    expect_s3_class(told, "velquist_cost")
    expect_identical(told$method, method)
    expect_equal(told$reps, 1e9)
    expect_identical(.Random.seed, before)
  }
  withr::local_options(velquist.cost_notice = 0)
  expect_s3_class(tryCatch(count_indep(h, 100, method = "smc"), velquist_cost = function(cnd) cnd),
                  "velquist_cost")
  for (limit in list("0", TRUE, c(0, 0), -1, NA_real_)) {
    withr::local_options(velquist.cost_notice = limit)
    expect_error(count_indep(h, 10), "option `velquist.cost_notice` must be a single number", fixed = TRUE)
  }
  withr::local_options(velquist.cost_notice = Inf)
  expect_silent(count_indep_ci(h, 10, reps = 2, progress = FALSE))
})
