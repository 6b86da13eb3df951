# Error bars from replicated estimates, in sequence and through future.

test_that("without parallel, replicates run one after another on the session's stream", {
  h <- fano()
  set.seed(42)
  ci <- count_indep_ci(h, samples = 30, reps = 5, level = 0.9, method = "walks")
  after <- .Random.seed
  set.seed(42)
  runs <- replicate(5, count_indep(h, samples = 30, method = "walks"))
  expect_identical(.Random.seed, after)

  expect_s3_class(ci, c("velquist_ci", "data.frame"), exact = TRUE)
  expect_named(ci, c("edges", "estimate", "std_error", "lower", "upper", "rel_error", "rising"))
  expect_identical(ci$edges, 1:7)
  expect_identical(ci$estimate, rowMeans(runs))
  expect_identical(attributes(ci)[c("samples", "reps", "level", "parallel")],
                   list(samples = 30L, reps = 5L, level = 0.9, parallel = FALSE))
})

test_that("intervals hold the exact counts about as often as the level says", {
  # Hundreds of runs over the same paths, as in the counts' own means.
  skip_if_instrumented()
  set.seed(2024)
  hypergraphs <- list(fano(), hypergraph(list(1:2, 2:4, c(1, 5), 3:6, c(2, 6), c(1, 3)), n = 6))
  for (level in c(0.95, 0.8)) {
    for (h in hypergraphs) {
      exact <- count_indep_exact(h)
      held <- replicate(100, {
        ci <- count_indep_ci(h, samples = 10, reps = 10, level = level, method = "walks")
        ci$lower <= exact & exact <= ci$upper
      })
      expect_gt(mean(held), level - 0.07)
      expect_lt(mean(held), min(level + 0.07, 1))
    }
  }
})

test_that("hypergraphs without edges and runs without samples give matching rows", {
  none <- count_indep_ci(hypergraph(list(), n = 3), samples = 10, reps = 3, method = "walks")
  expect_s3_class(none, "velquist_ci")
  expect_identical(nrow(none), 0L)
  expect_named(none, c("edges", "estimate", "std_error", "lower", "upper", "rel_error", "rising"))
  expect_snapshot(print(none))

  nothing <- count_indep_ci(fano(), samples = 0, reps = 3, method = "walks")
  expect_identical(nrow(nothing), 7L)
  expect_true(all(is.nan(nothing$estimate)))
})

test_that("bad arguments are refused with messages that name them", {
  h <- fano()
  expect_snapshot(error = TRUE, {
    count_indep_ci(list(1:2), reps = 3, method = "walks")
    count_indep_ci(h, samples = -1, method = "walks")
    count_indep_ci(h, reps = 1, method = "walks")
    count_indep_ci(h, reps = 2.5, method = "walks")
    count_indep_ci(h, level = 1, method = "walks")
    count_indep_ci(h, level = NA, method = "walks")
    count_indep_ci(h, parallel = NA, method = "walks")
    count_indep_ci(h, progress = "yes", method = "walks")
  })
})

test_that("parallel replicates are identical whatever the plan", {
  skip_if_not_installed("future.apply")
  skip_on_cran()
  # Worker processes load velquist from the library, not from a source tree.
  skip_if(length(find.package("velquist", lib.loc = .libPaths(), quiet = TRUE)) == 0L,
          "velquist is not installed for worker processes")
  old <- future::plan(future::sequential)
  withr::defer(future::plan(old))
  h <- read_hgr(system.file("extdata", "fano.hgr", package = "velquist"))
  kind <- RNGkind()

  set.seed(5)
  in_session <- count_indep_ci(h, samples = 40, reps = 6, parallel = TRUE, method = "walks")
  set.seed(5)
  chosen_in_session <- count_indep_ci(h, samples = 40, reps = 6, parallel = TRUE, prefixes = c(6, 2), method = "walks")
  expect_identical(RNGkind(), kind)
  future::plan(future::multisession, workers = 2)
  set.seed(5)
  two_workers <- count_indep_ci(h, samples = 40, reps = 6, parallel = TRUE, method = "walks")
  expect_identical(two_workers, in_session)
  expect_identical(RNGkind(), kind)
  expect_true(attr(two_workers, "parallel"))
  # Chosen prefixes bring their walks' figures back from the workers.
  set.seed(5)
  chosen <- count_indep_ci(h, samples = 40, reps = 6, parallel = TRUE, prefixes = c(6, 2), method = "walks")
  expect_identical(chosen, chosen_in_session)
  expect_identical(chosen$edges, c(6L, 2L))
  expect_true(all(chosen$ess > 100))

  # The workers draw from their own L'Ecuyer-CMRG streams, not from the
  # session's generator, so the numbers differ from a run in sequence.
  set.seed(5)
  sequence <- count_indep_ci(h, samples = 40, reps = 6, method = "walks")
  expect_false(identical(sequence$estimate, in_session$estimate))
})

test_that("a parallel run leaves a session without a seed on its own generator", {
  skip_if_not_installed("future.apply")
  old <- future::plan(future::sequential)
  withr::defer(future::plan(old))
  withr::local_preserve_seed()
  kind <- RNGkind()
  rm(".Random.seed", envir = globalenv())
  ci <- count_indep_ci(fano(), samples = 10, reps = 2, parallel = TRUE, method = "walks")
  expect_identical(nrow(ci), 7L)
  expect_identical(RNGkind(), kind)
})

test_that("the progress bar shows only when asked, by default only in interactive sessions", {
  h <- fano()
  # Tests do not run interactively, so the default is silence.
  expect_false(interactive())
  expect_silent(count_indep_ci(h, samples = 10, reps = 3, method = "walks"))

  set.seed(1)
  shown <- capture.output(with_bar <- count_indep_ci(h, samples = 10, reps = 3, progress = TRUE, method = "walks"))
  set.seed(1)
  expect_identical(count_indep_ci(h, samples = 10, reps = 3, method = "walks"), with_bar)
  shown <- paste(shown, collapse = "")
  for (step in c(" 33%", " 67%", "100%")) expect_match(shown, step, fixed = TRUE)

  skip_if_not_installed("future.apply")
  old <- future::plan(future::sequential)
  withr::defer(future::plan(old))
  shown <- capture.output(count_indep_ci(h, samples = 10, reps = 3, parallel = TRUE, progress = TRUE, method = "walks"))
  shown <- paste(shown, collapse = "")
  for (step in c(" 33%", " 67%", "100%")) expect_match(shown, step, fixed = TRUE)
  expect_silent(count_indep_ci(h, samples = 10, reps = 3, parallel = TRUE, method = "walks"))
})

test_that("print() shows a compact table", {
  runs <- outer(c(800, 400, 200, 100, 50, 25, 12, 6, 3, 2, 1.5, 1), c(1, 1.1, 0.9, 1.05))
  ci <- velquist:::ci_summary(runs, samples = 100L, reps = 4L, level = 0.9, parallel = FALSE)
  expect_snapshot({
    print(ci)
    print(ci, n = 2, digits = 3)
  })
  attr(ci, "parallel") <- TRUE
  expect_snapshot(print(ci[1:3, ]))
})

test_that("plot() draws to a PNG file on a log scale", {
  skip_if_not(capabilities("png"), "no png() device")
  h <- fano()
  set.seed(3)
  ci <- count_indep_ci(h, samples = 20, reps = 4, method = "walks")
  exact <- count_indep_exact(h)
  # Replicates so far apart that the interval reaches below 1.
  wide <- velquist:::ci_summary(rbind(c(1, 60), c(1, 40)), samples = 1L, reps = 2L, level = 0.95,
                                parallel = FALSE)
  cases <- list(
    with_exact = list(x = ci, exact = exact),
    estimates_only = list(x = ci, exact = NULL),
    one_prefix = list(x = ci[1, ], exact = exact[1]),
    lower_below_one = list(x = wide, exact = c(20, 10))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    path <- withr::local_tempfile(fileext = ".png")
    grDevices::png(path)
    result <- withVisible(plot(case$x, exact = case$exact))
    # The heights are drawn as powers of ten on a linear axis, so that
    # counts past the double range can be drawn too.
    expect_false(graphics::par("ylog"), label = name)
    shown <- 10^graphics::par("usr")[3:4]
    heights <- c(pmax(case$x$lower, 1), case$x$upper, case$exact)
    expect_true(shown[1] <= min(heights) && max(heights) <= shown[2], label = name)
    grDevices::dev.off()
    expect_false(result$visible)
    expect_identical(result$value, case$x)
  }

  nothing <- count_indep_ci(h, samples = 0, reps = 2, method = "walks")
  path <- withr::local_tempfile(fileext = ".png")
  grDevices::png(path)
  withr::defer(grDevices::dev.off())
  expect_snapshot(error = TRUE, {
    plot(ci, exact = exact[-1])
    plot(ci, exact = "many")
    plot(nothing)
    plot(ci, legend = NA)
    plot(ci, ylim = c(1, NA))
  })
})

test_that("count_indep_ci(log = TRUE) averages the same replicates as counts and returns logarithms", {
  h <- hypergraph(list(1:2, 2:3, c(1, 3), 3:4), n = 5)
  set.seed(6)
  plain <- count_indep_ci(h, samples = 50, reps = 5, progress = FALSE, method = "walks")
  set.seed(6)
  logs <- count_indep_ci(h, samples = 50, reps = 5, progress = FALSE, log = TRUE, method = "walks")
  expect_true(attr(logs, "log"))
  for (column in c("estimate", "lower", "upper")) {
    expect_equal(logs[[column]], log(plain[[column]]), tolerance = 1e-10, info = column)
  }
  # The standard error of a logarithm is the relative error of the count.
  expect_equal(logs$std_error, plain$std_error / plain$estimate, tolerance = 1e-10)
  expect_equal(logs$rel_error, plain$rel_error, tolerance = 1e-10)

  set.seed(6)
  chosen <- count_indep_ci(h, samples = 50, reps = 5, progress = FALSE, prefixes = c(4, 2), method = "walks")
  expect_identical(chosen$edges, c(4L, 2L))

  # Counts past the double range print in powers of ten and plot.
  big <- path_graph(2000)
  set.seed(7)
  # (So few walks of the long path cannot be trusted, and say so.)
  expect_warning(
    huge <- count_indep_ci(big, samples = 50, reps = 3, progress = FALSE, log = TRUE, prefixes = c(1999, 1), method = "walks"),
    "prefix 1999 cannot be trusted")
  expect_output(print(huge), "e\\+4[01][0-9]")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_invisible(plot(huge))
})

test_that("format_log_count() writes counts in powers of ten past the double range", {
  cases <- data.frame(
    x = c(log(3.41) + 2715 * log(10), log(123.4), log(9.99996) + 400 * log(10), -Inf, Inf, NaN),
    text = c("3.41e+2715", "123.4", "1e+401", "0", "Inf", "NaN")
  )
  expect_identical(velquist:::format_log_count(cases$x), cases$text)
})

test_that("replicates report their progress through progressr, seen only when asked", {
  skip_if_not_installed("progressr")
  h <- hypergraph(list(1:2, 2:3), n = 3)
  steps <- 0
  withr::local_options(progressr.enable = TRUE)  # off by default outside interactive use
  set.seed(2)
  with_steps <- withCallingHandlers(
    count_indep_ci(h, samples = 5, reps = 4, progress = FALSE, method = "walks"),
    progression = function(cnd) if (identical(cnd$type, "update")) steps <<- steps + cnd$amount)
  expect_identical(steps, 4)
  set.seed(2)
  expect_identical(count_indep_ci(h, samples = 5, reps = 4, progress = FALSE, method = "walks"), with_steps)
})

test_that("plot() takes the graphics arguments of plot.default(), a linear axis included", {
  h <- fano()
  set.seed(3)
  ci <- count_indep_ci(h, samples = 20, reps = 4, progress = FALSE, method = "walks")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  calls <- list(
    ylim = quote(plot(ci, ylim = c(1, 1e7))),
    xlim = quote(plot(ci, xlim = c(0, 10))),
    linear = quote(plot(ci, log = "")),
    points = quote(plot(ci, type = "p", pch = 3, cex = 2, lwd = 3))
  )
  for (name in names(calls)) {
    expect_invisible(eval(calls[[name]]), label = name)
  }
  # The axes follow what was asked: a linear one holds the counts themselves,
  # the power-of-ten one their powers.
  plot(ci, log = "")
  expect_true(graphics::par("usr")[4] > 100)
  plot(ci, ylim = c(1, 1e7))
  expect_equal(graphics::par("usr")[3:4], c(0, 7), tolerance = 0.1)
  plot(ci, xlim = c(0, 10))
  expect_equal(graphics::par("usr")[1:2], c(0, 10), tolerance = 0.1)
})

test_that("intervals of all prefixes are those of the logarithm, never below 0", {
  # Replicates so far apart that a mean minus its error would be negative.
  cases <- data.frame(low = c(1, 1, 1e300), high = c(60, 1e6, 1.7e308), log = c(FALSE, TRUE, FALSE))
  for (i in seq_len(nrow(cases))) {
    runs <- rbind(c(cases$low[i], cases$high[i]), c(cases$low[i], cases$high[i]) / 2)
    if (cases$log[i]) runs <- log(runs)
    ci <- velquist:::ci_summary(runs, samples = 10L, reps = 2L, level = 0.95, parallel = FALSE,
                                log = cases$log[i])
    lower <- if (cases$log[i]) exp(ci$lower) else ci$lower
    expect_true(all(lower > 0 & is.finite(lower)), label = i)
    expect_true(all(ci$lower < ci$estimate & ci$estimate < ci$upper), label = i)
  }
})

test_that("estimates that rise above a shorter prefix's beyond their errors are marked", {
  # Rows 3 and 5 lie above row 2 by more than their errors; row 4 within.
  runs <- rbind(c(100, 101, 99), c(50, 51, 49), c(80, 81, 79), c(50, 60, 45), c(120, 121, 119))
  ci <- velquist:::ci_summary(runs, samples = 10L, reps = 3L, level = 0.95, parallel = FALSE)
  expect_identical(ci$rising, c(FALSE, FALSE, TRUE, FALSE, TRUE))
  # Chosen prefixes in any order, a repeated length not compared with itself.
  expect_identical(velquist:::rising(c(5L, 2L, 5L, 9L), estimate = c(10, 20, 12, 11), std_error = rep(0.5, 4)),
                   c(FALSE, FALSE, FALSE, TRUE))
  expect_snapshot({
    print(ci)
    print(ci, n = 3)
  })
})

test_that("print() checks its arguments first, and counts only the marked rows it shows", {
  h <- hypergraph(list(c(1, 2), c(2, 3), c(3, 4)), n = 5)
  set.seed(14)
  ci <- suppressWarnings(count_indep_ci(h, samples = 10, reps = 2, prefixes = c(3, 1, 2), progress = FALSE, method = "walks"))
  expect_snapshot(error = TRUE, print(ci, n = -1))
  expect_snapshot(error = TRUE, print(ci, n = NA))
  expect_snapshot(print(ci, n = 1))
  # Levels in plain percentages, however near 0 or 1.
  levels <- data.frame(level = c(0.95, 0.999, 1e-300, 1 - 1e-9),
                       text = c("95%", "99.9%", "less than 0.01%", "99.9999999%"))
  expect_identical(vapply(levels$level, velquist:::format_level, ""), levels$text)
  # A prefix length a hair off a whole number is shown as given.
  # (Named outside the snapshot: valgrind's doubles of lesser precision
  # would deparse the literal differently.)
  almost_3 <- 3 - 1e-15
  expect_snapshot(error = TRUE, count_indep_ci(h, prefixes = almost_3, method = "walks"))
})

test_that("plot() keeps the axis title clear of the tick labels, and takes ylim from 0", {
  skip_if_not(capabilities("png"), "no png() device")
  # Counts of a few million: labels such as 5 x 10^6, within one power of ten.
  ci <- velquist:::ci_summary(rbind(c(5.2e6, 5.6e6), c(4.9e6, 5.3e6), c(4.1e6, 4.5e6)),
                              samples = 10L, reps = 2L, level = 0.95, parallel = FALSE)
  for (size in list(c(480, 480), c(800, 500))) {
    path <- withr::local_tempfile(fileext = ".png")
    grDevices::png(path, width = size[1], height = size[2])
    grDevices::dev.control("enable")
    plot(ci)
    margin <- graphics::par("mar")[2]
    # The line the title was written on: its own line of text must fit in
    # the margin.
    for (call in grDevices::recordPlot()[[1]]) {
      if (identical(call[[2]][[1]]$name, "C_mtext")) line <- call[[2]][[4]]
    }
    grDevices::dev.off()
    expect_lte(line + 1, margin, label = paste(size, collapse = " x "))
  }
  grDevices::pdf(NULL)
  withr::defer(grDevices::dev.off())
  expect_invisible(plot(ci, ylim = c(0, 1e7)))
  expect_equal(graphics::par("usr")[3:4], c(0, 7), tolerance = 0.1)
})

test_that("plain counts that must overflow are said to before any walk is drawn", {
  # 1,100 vertices and one edge: at least 2^1099 independent sets.
  big <- hypergraph(list(c(1, 2), c(2, 3)), n = 1100)
  set.seed(1)
  before <- .Random.seed
  # Every one must: the call stops before drawing.
  expect_error(count_indep_ci(big, samples = 5, reps = 2, progress = FALSE, method = "walks"),
               "prefixes 1, 2 have at least 2\\^1099 independent sets.*`log = TRUE`",
               class = "velquist_overflow")
  expect_identical(.Random.seed, before)
  # Some must: said before the first walk.
  big <- hypergraph(c(list(c(1, 2)), lapply(seq(3, 600, by = 2), function(v) c(v, v + 1))), n = 1100)
  at_warning <- NULL
  warned <- character()
  withCallingHandlers(
    count_indep_ci(big, samples = 5, reps = 2, progress = FALSE, method = "walks"),
    warning = function(w) {
      if (is.null(at_warning)) at_warning <<- .Random.seed
      warned <<- c(warned, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  expect_identical(at_warning, before)
  expect_match(warned[1L], "prefixes 1, 2, 3, .* have at least 2\\^1024 independent sets.*`log = TRUE`")
  # Counts that fit say nothing; logarithms never overflow.
  expect_silent(count_indep_ci(hypergraph(list(c(1, 2)), n = 1000), samples = 5, reps = 2, progress = FALSE, method = "walks"))
  expect_silent(count_indep_ci(big, samples = 5, reps = 2, progress = FALSE, log = TRUE, method = "walks"))
})
