#' Plot estimates with their error bars using ggplot2
#'
#' A [ggplot2::autoplot()] method for the results of [count_indep_ci()]: the
#' estimated number of independent sets of every edge prefix as a line, its
#' confidence interval as a ribbon around it, and the exact counts as crosses
#' when they are given. It draws what [plot()][plot.velquist_ci] draws, as a
#' ggplot object that can be changed with the usual `+` (titles with
#' [ggplot2::labs()], themes, facets of several results bound together).
#'
#' The heights are drawn as powers of ten: the y axis is a continuous axis of
#' base-10 logarithms of the counts, labelled `10^k`. For results computed
#' with `log = TRUE` (natural logarithms of the counts), the logarithms are
#' divided by `log(10)`, so counts far past the double range (such as
#' `10^1800`) are drawn as easily as small ones. When the heights span less
#' than three powers of ten, the labels are counts such as `2 x 10^5`.
#'
#' Every hypergraph has at least one independent set (the empty set), so
#' interval bounds between 0 and 1 are drawn at 1. A wide interval can reach
#' down to 0 or below (results computed with `log = TRUE` then give `-Inf` as
#' its lower bound): its ribbon runs to the foot of the panel, as the
#' logarithm of 0 would. Rows whose estimate is not a finite positive number
#' are left out. A result of a single row is drawn as a point on a bar.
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
#'
#'   # A path of 2,000 vertices has about 10^418 independent sets
#'   path <- hypergraph(lapply(1:1999, function(i) c(i, i + 1)), n = 2000)
#'   set.seed(2)
#'   huge <- count_indep_ci(path, samples = 50, reps = 5, log = TRUE,
#'                          prefixes = c(1, 500, 1000, 1500, 1999))
#'   ggplot2::autoplot(huge) + ggplot2::labs(title = "A path of 2,000 vertices")
#' }
#' @exportS3Method ggplot2::autoplot
autoplot.velquist_ci <- function(object, exact = NULL, col = "steelblue4", ...) {
  if (...length() > 0L) {
    stop_input("autoplot() of a `velquist_ci` result takes `exact` and `col` only.")
  }
  rows <- nrow(object)
  if (!is.null(exact) && (!is.numeric(exact) || is.object(exact) || length(exact) != rows)) {
    stop_input("`exact` must hold one number per row of `object` (", rows, "), not ",
               describe_value(exact), ".")
  }
  if (!is.character(col) || length(col) != 1L || is.na(col)) {
    stop_input("`col` must be a single colour, not ", describe_value(col), ".")
  }

  # Heights as powers of ten, from the logarithms themselves when the results
  # are logarithms, so that nothing overflows.
  in_log <- isTRUE(attr(object, "log"))
  tens <- function(v) {
    v <- as.numeric(v)
    if (in_log) v / base::log(10) else suppressWarnings(base::log10(v))
  }
  estimate <- tens(object$estimate)
  shown <- is.finite(estimate)
  if (!any(shown)) stop_input("There are no finite positive estimates to plot.")
  # A bound of 0 or less has no logarithm above -Inf: the ribbon then runs to
  # the foot of the panel. Other bounds below 1 are drawn at 1.
  lower <- tens(object$lower)
  lower[!is.na(lower) & is.finite(lower) & lower < 0] <- 0
  lower[is.na(lower)] <- -Inf
  upper <- tens(object$upper)
  upper[is.na(upper) | upper < lower] <- lower[is.na(upper) | upper < lower]
  drawn <- data.frame(edges = object$edges, estimate = estimate, lower = lower,
                      upper = upper)[shown, , drop = FALSE]

  level <- attr(object, "level")
  interval <- if (is.null(level)) "interval" else sprintf("%s%% interval", format(100 * level))
  band <- grDevices::adjustcolor(col, alpha.f = 0.3)
  aes <- ggplot2::aes
  plot <- ggplot2::ggplot(drawn, aes(x = .data$edges, y = .data$estimate))
  if (nrow(drawn) > 1L) {
    plot <- plot +
      ggplot2::geom_ribbon(aes(ymin = .data$lower, ymax = .data$upper, fill = interval)) +
      ggplot2::geom_line(aes(colour = "estimate"), linewidth = 0.8)
  } else {
    plot <- plot +
      ggplot2::geom_crossbar(aes(ymin = .data$lower, ymax = .data$upper, fill = interval),
                             colour = NA, width = 0.4) +
      ggplot2::expand_limits(x = drawn$edges + c(-1, 1))
  }
  # Points only where they can still be told apart.
  points <- nrow(drawn) <= 200L
  if (points) plot <- plot + ggplot2::geom_point(aes(colour = "estimate"), size = 1.5)

  keys <- "estimate"
  if (!is.null(exact)) {
    marks <- data.frame(edges = object$edges, exact = tens(exact))
    marks <- marks[is.finite(marks$exact), , drop = FALSE]
    if (nrow(marks) > 0L) {
      keys <- c(keys, "exact")
      plot <- plot + ggplot2::geom_point(aes(x = .data$edges, y = .data$exact, colour = "exact"),
                                         data = marks, shape = 4, size = 2.5, stroke = 1)
    }
  }
  # Intervals that the walks' diagnostics flag are ringed.
  distrusted <- "not to be trusted"
  flagged <- if (is.null(object$flagged)) logical(rows) else object$flagged %in% TRUE
  rings <- drawn[flagged[shown], , drop = FALSE]
  if (nrow(rings) > 0L) {
    keys <- c(keys, distrusted)
    plot <- plot + ggplot2::geom_point(aes(colour = distrusted), data = rings, shape = 1,
                                       size = 4, stroke = 1)
  }
  key_shapes <- stats::setNames(c(if (points) 16 else NA, 4, 1), c("estimate", "exact", distrusted))[keys]
  key_lines <- stats::setNames(c(if (nrow(drawn) > 1L) 1 else 0, 0, 0),
                               c("estimate", "exact", distrusted))[keys]
  colours <- stats::setNames(c(col, "firebrick", "darkorange"), c("estimate", "exact", distrusted))

  plot +
    ggplot2::scale_colour_manual(
      values = colours[keys], breaks = keys, name = NULL,
      guide = ggplot2::guide_legend(order = 1, override.aes = list(
        shape = unname(key_shapes), linetype = unname(key_lines)))) +
    ggplot2::scale_fill_manual(values = stats::setNames(band, interval), name = NULL,
                               guide = ggplot2::guide_legend(order = 2)) +
    ggplot2::scale_y_continuous(breaks = power_breaks, labels = power_labels) +
    ggplot2::labs(title = "Independent sets of edge prefixes", x = "edges in the prefix",
                  y = "independent sets")
}

# The pronoun through which the layers above name their columns; ggplot2
# provides it when it evaluates them.
utils::globalVariables(".data")

# Breaks of an axis of base-10 logarithms: whole powers of ten when at least
# three fit, else 1 and 3, or 1, 2 and 5 times powers of ten, else evenly
# spaced counts within one power of ten.
power_breaks <- function(limits) {
  limits <- limits[is.finite(limits)]
  if (length(limits) < 2L) return(numeric())
  low <- min(limits)
  high <- max(limits)
  fits <- function(at) at[at >= low - 1e-9 & at <= high + 1e-9]
  whole <- fits(unique(round(pretty(c(low, high)))))
  if (length(whole) >= 3L) return(whole)
  decades <- seq(floor(low), ceiling(high))
  steps <- lapply(list(c(1, 3), c(1, 2, 5)),
                  function(times) fits(sort(outer(base::log10(times), decades, `+`))))
  if (length(steps[[1]]) >= 3L) return(steps[[1]])
  if (length(steps[[2]]) >= 2L) return(steps[[2]])
  power <- floor(low)
  counts <- pretty(10^(c(low, high) - power))
  fits(base::log10(counts[counts > 0]) + power)
}

# Labels for those breaks: the count itself up to 10,000, else 10^k or
# m x 10^k, as plotmath expressions.
power_labels <- function(at) {
  labels <- lapply(at, function(b) {
    if (is.na(b)) return("")
    power <- floor(b + 1e-9)
    mantissa <- signif(10^(b - power), 3)
    if (mantissa >= 10) {
      mantissa <- mantissa / 10
      power <- power + 1
    }
    if (power >= 0 && power <= 4) return(format(mantissa * 10^power, big.mark = ",", scientific = FALSE))
    if (mantissa == 1) bquote(10^.(power)) else bquote(.(mantissa) %*% 10^.(power))
  })
  as.expression(labels)
}
