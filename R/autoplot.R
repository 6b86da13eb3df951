#' Plot estimates with their error bars using ggplot2
#'
#' A [ggplot2::autoplot()] method for the results of [count_indep_ci()]: the
#' estimated number of independent sets of every edge prefix as a line, its
#' confidence interval as a ribbon around it, and the exact counts as crosses
#' when they are given. It draws what [plot()][plot.velquist_ci] draws, as a
#' ggplot object that can be changed with the usual `+` (titles with
#' [ggplot2::labs()], themes, facets of several results bound together).
#'
#' Like [plot()][plot.velquist_ci], it draws either the counts or, in the
#' relative view, the error of the log count of each estimate against its
#' exact count, `log(estimate / exact)`, the exact counts then lying on the
#' line at 0; by default the relative view is chosen when exact counts are
#' given and the estimates span more than three powers of ten (see the
#' section on the two views there). Exact counts are crosses for up to 100
#' prefixes and a thin line beyond. The title names the method and the
#' budget; replace it with [ggplot2::labs()].
#'
#' In the view of counts, the heights are drawn as powers of ten: the y axis is a continuous axis of
#' base-10 logarithms of the counts, labelled `10^k`. For results computed
#' with `log = TRUE` (natural logarithms of the counts), the logarithms are
#' divided by `log(10)`, so counts far past the double range (such as
#' `10^1800`) are drawn as easily as small ones. When the heights span less
#' than three powers of ten, the labels are counts such as `2 x 10^5`.
#'
#' Every hypergraph has at least one independent set (the empty set), so
#' interval bounds below 1, or missing, are drawn at 1, as
#' [plot()][plot.velquist_ci] draws them. Rows whose estimate is not a finite
#' positive number are left out. A result of a single row is drawn as a
#' point on a bar.
#'
#' The method is registered when ggplot2 is installed, which velquist does
#' not need otherwise; call it as `ggplot2::autoplot(ci)`, or as `autoplot(ci)`
#' once ggplot2 is attached.
#'
#' @param object A `velquist_ci` data frame from [count_indep_ci()].
#' @param exact Optional exact counts, one per row of `object`, such as
#'   [count_indep_exact()] returns (natural logarithms of them for results
#'   computed with `log = TRUE`); drawn as crosses. Values that are not
#'   finite and positive (or, as logarithms, not finite) are left out.
#' @param relative `TRUE` to draw each estimate and its interval relative to
#'   its exact count, `FALSE` to draw the counts, `NULL` (the default) to
#'   choose as [plot()][plot.velquist_ci] does.
#' @param col The colour of the estimates; the ribbon is a light shade of it.
#' @param ... Not used.
#' @return A ggplot object.
#' @seealso [plot.velquist_ci()] for the same picture in base graphics.
#' @examples
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   h <- read_hgr(system.file("extdata", "fano.hgr", package = "velquist"))
#'   set.seed(1)
#'   ci <- count_indep_ci(h, samples = 200, reps = 10)
#'   ggplot2::autoplot(ci, exact = count_indep_exact(h))
#'   ggplot2::autoplot(ci, exact = count_indep_exact(h), relative = TRUE)
#'
#'   # A path of 2,000 vertices has about 10^418 independent sets
#'   path <- hypergraph(lapply(1:1999, function(i) c(i, i + 1)), n = 2000)
#'   set.seed(2)
#'   huge <- count_indep_ci(path, samples = 50, reps = 5, log = TRUE,
#'                          prefixes = c(1, 500, 1000, 1500, 1999))
#'   ggplot2::autoplot(huge) + ggplot2::labs(title = "A path of 2,000 vertices")
#' }
#' @exportS3Method ggplot2::autoplot
autoplot.velquist_ci <- function(object, exact = NULL, relative = NULL, col = "steelblue4", ...) {
  if (...length() > 0L) {
    stop_input("autoplot() of a `velquist_ci` result takes `exact`, `relative` and `col` only.")
  }
  if (!is.character(col) || length(col) != 1L || is.na(col)) {
    stop_input("`col` must be a single colour, not ", describe_value(col), ".")
  }
  drawn <- plot_data(object, exact, "object", relative = relative)
  interval <- drawn$interval
  band <- grDevices::adjustcolor(col, alpha.f = 0.3)
  aes <- ggplot2::aes
  rows <- drawn$rows
  # A lower bound that is no count at all (relative view only) runs past
  # the bottom of the panel.
  unbounded <- !is.finite(rows$lower)
  if (any(unbounded)) {
    finite <- c(rows$estimate, rows$upper, rows$lower[!unbounded], 0)
    rows$lower[unbounded] <- min(finite) - diff(range(finite))
  }
  plot <- ggplot2::ggplot(rows, aes(x = .data$edges, y = .data$estimate))
  if (any(unbounded)) plot <- plot + ggplot2::coord_cartesian(ylim = range(finite))
  # The exact counts of the relative view: the line at 0, under the rest.
  if (drawn$marks == "zero") {
    plot <- plot + ggplot2::geom_hline(ggplot2::aes(yintercept = 0, colour = "exact"), linewidth = 0.6)
  }
  if (nrow(rows) > 1L) {
    plot <- plot +
      ggplot2::geom_ribbon(aes(ymin = .data$lower, ymax = .data$upper, fill = interval)) +
      ggplot2::geom_line(aes(colour = "estimate"), linewidth = 0.8)
  } else {
    plot <- plot +
      ggplot2::geom_crossbar(aes(ymin = .data$lower, ymax = .data$upper, fill = interval),
                             colour = NA, width = 0.4) +
      ggplot2::expand_limits(x = rows$edges + c(-1, 1))
  }
  # Points only where they can still be told apart.
  points <- nrow(rows) <= 200L
  if (points) plot <- plot + ggplot2::geom_point(aes(colour = "estimate"), size = 1.5)

  keys <- "estimate"
  if (drawn$marks != "none") keys <- c(keys, "exact")
  if (drawn$marks == "crosses") {
    plot <- plot + ggplot2::geom_point(aes(x = .data$edges, y = .data$exact, colour = "exact"),
                                       data = drawn$exact, shape = 4, size = 2.5, stroke = 1)
  } else if (drawn$marks == "line") {
    plot <- plot + ggplot2::geom_line(aes(x = .data$edges, y = .data$exact, colour = "exact"),
                                      data = drawn$exact, linewidth = 0.4)
  }
  # Intervals that the walks' diagnostics flag are ringed.
  distrusted <- "not to be trusted"
  rings <- rows[rows$flagged, , drop = FALSE]
  if (nrow(rings) > 0L) {
    keys <- c(keys, distrusted)
    plot <- plot + ggplot2::geom_point(aes(colour = distrusted), data = rings, shape = 1,
                                       size = 4, stroke = 1)
  }
  crosses <- drawn$marks == "crosses"
  key_shapes <- stats::setNames(c(if (points) 16 else NA, if (crosses) 4 else NA, 1),
                                c("estimate", "exact", distrusted))[keys]
  key_lines <- stats::setNames(c(if (nrow(rows) > 1L) 1 else 0, if (crosses) 0 else 1, 0),
                               c("estimate", "exact", distrusted))[keys]
  colours <- stats::setNames(c(col, "firebrick", "darkorange"), c("estimate", "exact", distrusted))

  plot +
    ggplot2::scale_colour_manual(
      values = colours[keys], breaks = keys, name = NULL,
      guide = ggplot2::guide_legend(order = 1, override.aes = list(
        shape = unname(key_shapes), linetype = unname(key_lines)))) +
    ggplot2::scale_fill_manual(values = stats::setNames(band, interval), name = NULL,
                               guide = ggplot2::guide_legend(order = 2)) +
    (if (drawn$relative) ggplot2::scale_y_continuous()
     else ggplot2::scale_y_continuous(breaks = power_breaks, labels = power_labels)) +
    # (A long title goes on two lines, which the default device's width
    # holds.)
    ggplot2::labs(title = plot_title(object, wrap = TRUE),
                  x = "edges in the prefix", y = drawn$units)
}

# The pronoun through which the layers above name their columns; ggplot2
# provides it when it evaluates them.
utils::globalVariables(".data")
