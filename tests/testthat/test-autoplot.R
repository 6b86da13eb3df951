# autoplot() of error bars, through ggplot2 when it is installed.

# The panel's y range and the geoms of its layers, after ggplot2 has computed
# every layer.
built <- function(plot) {
  b <- ggplot2::ggplot_build(plot)
  list(range = b$layout$panel_params[[1]]$y.range,
       labels = b$layout$panel_params[[1]]$y$get_labels(),
       geoms = vapply(plot$layers, function(layer) class(layer$geom)[1L], ""),
       data = b$data)
}

test_that("autoplot() draws counts and logarithms of counts on one axis of powers of ten", {
  skip_if_not_installed("ggplot2")
  h <- fano()
  set.seed(3)
  plain <- count_indep_ci(h, samples = 20, reps = 4, progress = FALSE, method = "walks")
  # A path of 2,000 vertices: about 10^418 independent sets, past the double
  # range, and prefix k has F(k + 3) * 2^(1999 - k) of them.
  path <- path_graph(2000)
  set.seed(7)
  # (So few walks are flagged, and the flagged estimates ringed.)
  expect_warning(huge <- count_indep_ci(path, samples = 20, reps = 3, progress = FALSE, log = TRUE,
                                        prefixes = c(1, 1000, 1999), method = "walks"),
                 "prefixes 1, 1000, 1999 cannot be trusted")
  phi <- (1 + sqrt(5)) / 2
  log_fib <- function(k) k * log(phi) - log(5) / 2 + log1p(-(-1 / phi^2)^k)
  cases <- list(
    counts = list(x = plain, exact = count_indep_exact(h), tens = log10),
    logarithms = list(x = huge, exact = log_fib(huge$edges + 3) + (1999 - huge$edges) * log(2),
                      tens = function(v) v / log(10))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    for (exact in list(NULL, case$exact)) {
      plot <- ggplot2::autoplot(case$x, exact = exact, relative = FALSE)
      expect_s3_class(plot, "ggplot")
      b <- built(plot)
      marks <- if (is.null(exact)) character() else "GeomPoint"
      rings <- if (any(case$x$flagged)) "GeomPoint" else character()
      expect_identical(b$geoms, c("GeomRibbon", "GeomLine", "GeomPoint", marks, rings), label = name)
      if (length(rings) > 0L) {
        expect_equal(b$data[[length(b$geoms)]]$y, case$tens(case$x$estimate[case$x$flagged]),
                     label = name)
      }

      # Every finite bound and exact count lies inside the panel.
      heights <- case$tens(c(case$x$lower, case$x$upper, case$x$estimate, exact))
      heights <- heights[is.finite(heights)]
      expect_lte(b$range[1], min(heights), label = name)
      expect_gte(b$range[2], max(heights), label = name)
      if (!is.null(exact)) {
        expect_equal(b$data[[4]]$y, case$tens(exact), label = name)
      }
    }
    labels <- vapply(b$labels, function(label) paste(deparse(label), collapse = ""), "")
    expect_true(length(labels) >= 2L, label = name)
    if (name == "logarithms") expect_match(labels, "^10\\^[0-9]+$", label = name)
  }
})

test_that("plot() and autoplot() draw the same band on the same axis", {
  skip_if_not_installed("ggplot2")
  # Bounds missing, between 0 and 1, and of 0 are all drawn at 1.
  made <- function(lower, upper, log) {
    structure(data.frame(edges = 1:4, estimate = c(50, 20, 8, 3), std_error = 1, lower = lower,
                         upper = upper, rel_error = 0.1),
              class = c("velquist_ci", "data.frame"), level = 0.9, log = log)
  }
  counts <- made(c(NA, 0.5, 0, 2), c(80, 40, 12, 4), FALSE)
  logs <- made(c(NA, log(0.5), -Inf, log(2)), log(c(80, 40, 12, 4)), TRUE)
  logs$estimate <- log(logs$estimate)
  for (ci in list(counts, logs)) {
    label <- if (attr(ci, "log")) "logarithms" else "counts"
    grDevices::pdf(NULL)
    grDevices::dev.control("enable")
    plot(ci)
    calls <- grDevices::recordPlot()[[1]]
    grDevices::dev.off()
    for (call in calls) {
      name <- call[[2]][[1]]$name
      if (identical(name, "C_polygon")) band <- call[[2]][[3]]
      if (identical(name, "C_axis") && call[[2]][[2]] == 2) at <- call[[2]][[3]]
    }
    b <- ggplot2::ggplot_build(ggplot2::autoplot(ci))
    ribbon <- b$data[[1]]
    expect_equal(band, c(ribbon$ymin, rev(ribbon$ymax)), label = label)
    expect_equal(ribbon$ymin[1:3], c(0, 0, 0), label = label)
    breaks <- b$layout$panel_params[[1]]$y$breaks
    expect_equal(at, breaks[!is.na(breaks)], label = label)
  }
})

test_that("a single row is drawn as a point on a bar", {
  skip_if_not_installed("ggplot2")
  set.seed(4)
  ci <- count_indep_ci(fano(), samples = 30, reps = 4, progress = FALSE, prefixes = 7, method = "walks")
  b <- built(ggplot2::autoplot(ci, exact = 64))
  expect_identical(b$geoms[b$geoms != "GeomBlank"], c("GeomCrossbar", "GeomPoint", "GeomPoint"))
  expect_lte(b$range[1], log10(min(ci$lower, 64)))
  expect_gte(b$range[2], log10(max(ci$upper, 64)))
})

test_that("autoplot() refuses exact counts that do not match the rows, and unknown arguments", {
  skip_if_not_installed("ggplot2")
  set.seed(5)
  ci <- count_indep_ci(fano(), samples = 20, reps = 3, progress = FALSE, method = "walks")
  nothing <- count_indep_ci(fano(), samples = 0, reps = 2, progress = FALSE, method = "walks")
  cases <- list(
    list(call = quote(ggplot2::autoplot(ci, exact = count_indep_exact(fano())[-1])),
         error = "`exact` must hold one number per row of `object` \\(7\\)"),
    list(call = quote(ggplot2::autoplot(ci, exact = as.character(1:7))),
         error = "`exact` must hold one number per row"),
    list(call = quote(ggplot2::autoplot(ci, exact = as.list(1:7))),
         error = "`exact` must hold one number per row"),
    list(call = quote(ggplot2::autoplot(ci, exact = factor(1:7))),
         error = "`exact` must hold one number per row"),
    list(call = quote(ggplot2::autoplot(ci, col = c("red", "blue"))),
         error = "`col` must be a single colour"),
    list(call = quote(ggplot2::autoplot(ci, ylim = c(1, 100))),
         error = "takes `exact`, `relative` and `col` only"),
    list(call = quote(ggplot2::autoplot(nothing)),
         error = "no finite positive estimates")
  )
  for (case in cases) {
    expect_error(eval(case$call), case$error, label = deparse(case$call))
  }
})
