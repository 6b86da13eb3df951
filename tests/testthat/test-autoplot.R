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
  plain <- count_indep_ci(h, samples = 20, reps = 4, progress = FALSE)
  # A path of 2,000 vertices: about 10^418 independent sets, past the double
  # range, and prefix k has F(k + 3) * 2^(1999 - k) of them.
  path <- hypergraph(lapply(1:1999, function(i) c(i, i + 1)), n = 2000)
  set.seed(7)
  # (So few walks are flagged, and the flagged estimates ringed.)
  expect_warning(huge <- count_indep_ci(path, samples = 20, reps = 3, progress = FALSE, log = TRUE,
                                        prefixes = c(1, 1000, 1999)),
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
      plot <- ggplot2::autoplot(case$x, exact = exact)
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

test_that("bounds at or below 0 run the ribbon to the foot of the panel, without stretching it", {
  skip_if_not_installed("ggplot2")
  # Replicates so far apart that the intervals of the first two rows reach 0.
  logs <- velquist:::ci_summary(rbind(c(1000, 1010, 1005), c(900, 905, 902), c(800, 800.1, 800.2)),
                                samples = 10L, reps = 3L, level = 0.95, parallel = FALSE, log = TRUE)
  counts <- velquist:::ci_summary(rbind(c(1, 60), c(1, 40), c(5, 5.01)), samples = 1L, reps = 2L,
                                  level = 0.95, parallel = FALSE)
  for (ci in list(logs, counts)) {
    reaching <- is.na(ci$lower) | ci$lower == -Inf | (!attr(ci, "log") & ci$lower <= 0)
    expect_identical(reaching, c(TRUE, TRUE, FALSE))
    b <- built(ggplot2::autoplot(ci))
    ribbon <- b$data[[1]]
    expect_identical(ribbon$ymin[reaching], c(-Inf, -Inf))
    expect_true(all(is.finite(ribbon$ymin[!reaching])))
    expect_true(is.finite(b$range[1]))
  }
  # Far past the double range, the panel stays near the counts.
  expect_gt(built(ggplot2::autoplot(logs))$range[1], 300)
})

test_that("a single row is drawn as a point on a bar", {
  skip_if_not_installed("ggplot2")
  set.seed(4)
  ci <- count_indep_ci(fano(), samples = 30, reps = 4, progress = FALSE, prefixes = 7)
  b <- built(ggplot2::autoplot(ci, exact = 64))
  expect_identical(b$geoms[b$geoms != "GeomBlank"], c("GeomCrossbar", "GeomPoint", "GeomPoint"))
  expect_lte(b$range[1], log10(min(ci$lower, 64)))
  expect_gte(b$range[2], log10(max(ci$upper, 64)))
})

test_that("autoplot() refuses exact counts that do not match the rows, and unknown arguments", {
  skip_if_not_installed("ggplot2")
  set.seed(5)
  ci <- count_indep_ci(fano(), samples = 20, reps = 3, progress = FALSE)
  nothing <- count_indep_ci(fano(), samples = 0, reps = 2, progress = FALSE)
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
         error = "takes `exact` and `col` only"),
    list(call = quote(ggplot2::autoplot(nothing)),
         error = "no finite positive estimates")
  )
  for (case in cases) {
    expect_error(eval(case$call), case$error, label = deparse(case$call))
  }
})
