# The two views of plot() and autoplot(), their title and their exact marks.

# The low-level calls that plot() made, by name: each a list of the
# arguments of one call.
drawn_calls <- function(draw) {
  grDevices::pdf(NULL)
  grDevices::dev.control("enable")
  on.exit(grDevices::dev.off())
  draw()
  calls <- grDevices::recordPlot()[[1]]
  names <- vapply(calls, function(call) call[[2]][[1]]$name, "")
  split(lapply(calls, function(call) call[[2]][-1]), names)
}

# The path of 2,000 vertices and its prefixes: counts falling from about
# 10^601 to 10^418, every exact count known in logarithms.
long_path <- function() path_graph(2000)

test_that("the relative view draws log(estimate / exact), and is the default across many powers of ten", {
  h <- fano()
  set.seed(3)
  small <- count_indep_ci(h, samples = 20, reps = 4, progress = FALSE, method = "walks")
  set.seed(4)
  path <- long_path()
  long <- count_indep_ci(path, samples = 5, reps = 3, log = TRUE, progress = FALSE, method = "walks")
  cases <- list(
    # The Fano plane's counts fall from 112 to 64: counts, unless asked.
    list(x = small, exact = count_indep_exact(h), relative = NULL, view = FALSE),
    list(x = small, exact = count_indep_exact(h), relative = TRUE, view = TRUE),
    list(x = small, exact = NULL, relative = NULL, view = FALSE),
    # 183 powers of ten: relative, unless asked otherwise.
    list(x = long, exact = count_indep_exact(path, log = TRUE), relative = NULL, view = TRUE),
    list(x = long, exact = count_indep_exact(path, log = TRUE), relative = FALSE, view = FALSE)
  )
  for (case in cases) {
    label <- paste(nrow(case$x), "rows, relative =", format(case$relative))
    natural <- if (isTRUE(attr(case$x, "log"))) identity else log
    calls <- drawn_calls(function() plot(case$x, exact = case$exact, relative = case$relative))
    estimate_line <- calls$C_plotXY[[1]][[1]]$y
    if (case$view) {
      expect_equal(estimate_line, natural(case$x$estimate) - natural(case$exact), label = label)
      # The exact counts are the line at 0.
      expect_equal(calls$C_abline[[1]][[3]], 0, label = label)
      band <- calls$C_polygon[[1]][[2]]
      expect_equal(band, c(natural(case$x$lower), rev(natural(case$x$upper))) -
                     natural(c(case$exact, rev(case$exact))), label = label)
    } else {
      expect_equal(estimate_line, natural(case$x$estimate) / log(10), label = label)
      expect_null(calls$C_abline, label = label)
    }
    if (!requireNamespace("ggplot2", quietly = TRUE)) next
    plot <- ggplot2::autoplot(case$x, exact = case$exact, relative = case$relative)
    b <- ggplot2::ggplot_build(plot)
    line <- which(vapply(plot$layers, function(layer) inherits(layer$geom, "GeomLine"), NA))[1]
    expect_equal(b$data[[line]]$y, estimate_line, label = label)
    expect_identical(b$plot$labels$y,
                     if (case$view) "error of the log count, log(estimate / exact)" else "independent sets",
                     label = label)
  }
})

test_that("a linear axis asked for draws the counts", {
  # Counts over five powers of ten: the relative view, unless log = "".
  ci <- structure(data.frame(edges = 1:3, estimate = c(1e6, 1e3, 10), std_error = 1,
                             lower = c(9e5, 900, 9), upper = c(1.1e6, 1100, 11), rel_error = 0.1),
                  class = c("velquist_ci", "data.frame"), level = 0.95, log = FALSE)
  exact <- c(1e6, 1e3, 10)
  expect_length(drawn_calls(function() plot(ci, exact = exact))$C_abline, 1L)
  calls <- drawn_calls(function() plot(ci, exact = exact, log = ""))
  expect_null(calls$C_abline)
  expect_equal(calls$C_plotXY[[1]][[1]]$y, ci$estimate)
})

test_that("in the relative view a bound that is no count runs past the bottom", {
  # A lower bound below 0, as a normal interval of few replicates can have.
  wide <- structure(data.frame(edges = 1:3, estimate = c(30, 25, 20), std_error = c(20, 5, 4),
                               lower = c(-5, 15, 12), upper = c(65, 35, 28), rel_error = 0.5),
                    class = c("velquist_ci", "data.frame"), level = 0.95, log = FALSE)
  exact <- c(30, 27, 18)
  calls <- drawn_calls(function() plot(wide, exact = exact, relative = TRUE))
  band <- calls$C_polygon[[1]][[2]]
  estimates <- log(wide$estimate / exact)
  grDevices::pdf(NULL)
  plot(wide, exact = exact, relative = TRUE)
  usr <- graphics::par("usr")
  grDevices::dev.off()
  expect_lt(band[1], usr[3])
  expect_equal(band[2], log(wide$lower[2] / exact[2]))
  expect_true(all(estimates >= usr[3] & estimates <= usr[4]))

  # Every estimate and bound above its exact count: the line at 0 is still shown.
  above <- wide
  above$estimate <- 1.2 * exact
  above$lower <- 1.1 * exact
  above$upper <- 1.3 * exact
  grDevices::pdf(NULL)
  plot(above, exact = exact, relative = TRUE)
  expect_lte(graphics::par("usr")[3], 0)
  grDevices::dev.off()
  if (requireNamespace("ggplot2", quietly = TRUE)) {
    b <- ggplot2::ggplot_build(ggplot2::autoplot(above, exact = exact, relative = TRUE))
    expect_lte(b$layout$panel_params[[1]]$y.range[1], 0)
  }
  skip_if_not_installed("ggplot2")
  b <- ggplot2::ggplot_build(ggplot2::autoplot(wide, exact = exact, relative = TRUE))
  ribbon <- b$data[[which(vapply(b$data, function(d) "ymin" %in% names(d), NA))[1]]]
  expect_lt(ribbon$ymin[1], b$layout$panel_params[[1]]$y.range[1])
})

test_that("the title names the method and the budget", {
  h <- fano()
  set.seed(5)
  cases <- list(
    list(x = count_indep_ci(h, samples = 200, reps = 10, progress = FALSE, method = "walks"),
         title = "Walks: 10 runs of 200 samples, 95% intervals"),
    list(x = count_indep_ci(h, samples = 1000, reps = 2, level = 0.9, progress = FALSE, prefixes = c(3, 7), method = "walks"),
         title = "Walks: 2,000 walks per prefix (2 runs of 1,000), 90% intervals"),
    list(x = count_indep_ci(h, samples = 1500, reps = 1, method = "smc", progress = FALSE),
         title = "Particles: 1 run of 1,500 particles, 95% intervals")
  )
  for (case in cases) {
    calls <- drawn_calls(function() plot(case$x))
    expect_identical(calls$C_title[[1]][[1]], case$title)
    expect_identical(drawn_calls(function() plot(case$x, main = "mine"))$C_title[[1]][[1]], "mine")
    if (requireNamespace("ggplot2", quietly = TRUE)) {
      # (On two lines where one would not fit the default device.)
      title <- ggplot2::autoplot(case$x)$labels$title
      expect_identical(sub(",\n", ", ", title, fixed = TRUE), case$title)
      expect_lte(max(nchar(strsplit(title, "\n", fixed = TRUE)[[1]])), 50L)
    }
  }
})

test_that("exact counts are crosses up to 100 prefixes and a line beyond", {
  path <- long_path()
  exact <- count_indep_exact(path, log = TRUE)
  for (rows in c(100L, 101L)) {
    set.seed(6)
    ci <- count_indep_ci(path, samples = 5, reps = 2, log = TRUE, progress = FALSE, method = "walks")[seq_len(rows), ]
    calls <- drawn_calls(function() plot(ci, exact = exact[seq_len(rows)], relative = FALSE))
    # The last plotXY call before the legend's draws the exact counts.
    marks <- Filter(function(call) isTRUE(all.equal(call[[1]]$y, exact[seq_len(rows)] / log(10))),
                    calls$C_plotXY)
    expect_length(marks, 1L)
    expect_identical(marks[[1]][[2]], if (rows > 100L) "l" else "p", label = paste(rows, "rows"))
    if (requireNamespace("ggplot2", quietly = TRUE)) {
      plot <- ggplot2::autoplot(ci, exact = exact[seq_len(rows)], relative = FALSE)
      geoms <- vapply(plot$layers, function(layer) class(layer$geom)[1L], "")
      expect_identical(sum(geoms == "GeomLine"), if (rows > 100L) 2L else 1L, label = paste(rows, "rows"))
    }
  }
})

test_that("the relative view needs finite exact counts, where given, and a finite ylim", {
  set.seed(7)
  ci <- count_indep_ci(fano(), samples = 20, reps = 3, progress = FALSE, method = "walks")
  grDevices::pdf(NULL)
  withr::defer(grDevices::dev.off())
  expect_snapshot(error = TRUE, {
    plot(ci, exact = rep(NA_real_, 7), relative = TRUE)
    plot(ci, exact = count_indep_exact(fano()), relative = NA)
    plot(ci, exact = count_indep_exact(fano()), relative = TRUE, ylim = c(-1, Inf))
  })
  expect_invisible(plot(ci, exact = count_indep_exact(fano()), relative = TRUE, ylim = c(-0.5, 0.5)))
  expect_equal(graphics::par("usr")[3:4], c(-0.5, 0.5), tolerance = 0.1)
})

test_that("without exact counts the relative view draws each interval around its own estimate", {
  set.seed(3)
  small <- count_indep_ci(fano(), samples = 20, reps = 4, progress = FALSE, method = "walks")
  # Log counts falling over 400 powers of ten with intervals of 2 %.
  estimate <- seq(1000, 100, length.out = 300)
  long <- structure(data.frame(edges = 1:300, estimate = estimate, std_error = 0.01, lower = estimate - 0.02,
                               upper = estimate + 0.02, rel_error = 0.01),
                    class = c("velquist_ci", "data.frame"), level = 0.95, log = TRUE, samples = 1000L,
                    reps = 8L, from = "replicates")
  # Asked for, or chosen where the bands would be too thin to see on the
  # counts' axis; not for the Fano plane's few.
  cases <- list(list(x = small, relative = TRUE, view = TRUE), list(x = long, relative = NULL, view = TRUE),
                list(x = small, relative = NULL, view = FALSE))
  for (case in cases) {
    natural <- if (isTRUE(attr(case$x, "log"))) identity else log
    calls <- drawn_calls(function() plot(case$x, relative = case$relative))
    line <- calls$C_plotXY[[1]][[1]]$y
    if (case$view) {
      expect_equal(line, rep(0, nrow(case$x)))
      expect_equal(calls$C_polygon[[1]][[2]],
                   c(natural(case$x$lower), rev(natural(case$x$upper))) -
                     natural(c(case$x$estimate, rev(case$x$estimate))))
      expect_null(calls$C_abline)
    } else {
      expect_equal(line, natural(case$x$estimate) / log(10))
    }
  }
  # At R's default 480 x 480 the default title is made to fit the width.
  file <- withr::local_tempfile(fileext = ".png")
  grDevices::png(file, width = 480, height = 480)
  walks <- structure(long, from = "walks", reps = 100L, samples = 123456L)
  plot(walks)
  expect_lte(graphics::strwidth(velquist:::plot_title(walks), units = "inches",
                                cex = velquist:::title_size(velquist:::plot_title(walks)), font = 2),
             graphics::par("din")[1L])
  grDevices::dev.off()
  if (requireNamespace("ggplot2", quietly = TRUE)) {
    expect_match(ggplot2::autoplot(walks)$labels$title, "\n", fixed = TRUE)
  }
})

test_that("plot() of a hypergraph draws its incidence, its degrees or its graph, or says why not", {
  h <- fano()
  calls <- drawn_calls(function() plot(h))
  points <- calls$C_plotXY[[1]][[1]]
  expect_equal(points$x, rep(seq_len(7), lengths(h$edges)))
  expect_equal(points$y, unlist(h$edges))
  # Degrees: two panels of bars.
  calls <- drawn_calls(function() plot(h, type = "degrees"))
  expect_length(calls$C_rect, 2L)
  grDevices::pdf(NULL)
  withr::defer(grDevices::dev.off())
  expect_invisible(plot(hypergraph(list(), n = 2^31 - 1), type = "degrees"))
  expect_snapshot(error = TRUE, plot(h, type = "graph"))
  if (requireNamespace("igraph", quietly = TRUE)) expect_invisible(plot(path_graph(5)))
})
