# The base-graphics picture of a velquist_ci result, and what it shares with
# autoplot(): the rows and bounds drawn, and an axis of powers of ten.

#' Plot estimates with their error bars
#'
#' Draws the estimated number of independent sets of every edge prefix on a
#' logarithmic scale labelled in powers of ten, with its confidence interval
#' as a shaded band, and the exact counts as points when they are given. Uses
#' base graphics only. Results computed with `log = TRUE` are drawn the same
#' way, however far past the double range they lie.
#'
#' Every hypergraph has at least one independent set (the empty set), so
#' interval bounds below 1, or missing, are drawn at 1, as
#' [autoplot()][autoplot.velquist_ci] draws them. The heights are drawn as
#' powers of ten, labelled as [autoplot()][autoplot.velquist_ci] labels them:
#' `ylim`, when given, is in counts, and a limit below 1 is taken as 1 (for
#' results computed with `log = TRUE`, it is in natural logarithms of counts,
#' like the results themselves, and a limit below 0 is taken as 0).
#'
#' The axis title is written beyond the widest tick label. Where the left
#' margin, `par("mar")[2]`, is too narrow for both, it is widened, and left
#' so, for lines and points added afterwards to fall where this plot put
#' them; set it again with [par()] for the next plot if need be.
#'
#' @param x A `velquist_ci` data frame from [count_indep_ci()].
#' @param exact Optional exact counts, one per row of `x`, such as
#'   [count_indep_exact()] returns (natural logarithms of them for results
#'   computed with `log = TRUE`); drawn as points.
#' @param col The colour of the estimates; the band is a light shade of it.
#' @param main,xlab,ylab Title and axis labels.
#' @param legend `TRUE` or `FALSE`: whether to draw a legend.
#' @param ... Further graphical parameters for [plot.default()], such as
#'   `xlim`, `ylim`, `type`, `lwd`, `pch` or `cex`; they override the
#'   defaults. `log = ""` draws plain counts on a linear axis instead.
#' @return `x`, invisibly.
#' @examples
#' h <- read_hgr(system.file("extdata", "fano.hgr", package = "velquist"))
#' set.seed(1)
#' ci <- count_indep_ci(h, samples = 200, reps = 10)
#' plot(ci, exact = count_indep_exact(h))
#' @export
plot.velquist_ci <- function(x, exact = NULL, col = "steelblue4",
                             main = "Independent sets of edge prefixes",
                             xlab = "edges in the prefix", ylab = "independent sets",
                             legend = TRUE, ...) {
  legend <- check_flag(legend, "legend")
  given <- list(...)
  linear <- identical(given$log, "") && !isTRUE(attr(x, "log"))
  given$log <- NULL
  drawn <- plot_data(x, exact, "x", linear)
  if (!is.null(given$ylim)) given$ylim <- plot_limits(given$ylim, attr(x, "log"), linear)
  heights <- c(drawn$rows$lower, drawn$rows$upper, drawn$rows$estimate, drawn$exact$exact)
  settings <- utils::modifyList(
    list(x = drawn$rows$edges, y = drawn$rows$estimate, type = "n", ylim = range(heights[is.finite(heights)]),
         xlim = range(drawn$rows$edges) + if (nrow(drawn$rows) == 1L) c(-1, 1) else 0,
         main = main, xlab = xlab, ylab = ylab, yaxt = if (linear) "s" else "n"),
    given)
  line_type <- settings$type
  settings$type <- "n"
  if (linear) {
    do.call(graphics::plot, settings)
  } else {
    # The axis is labelled by power_labels(), and its title goes beyond the
    # widest label. Where the left margin is too narrow for both, it is
    # widened, and left so, for lines and points added later to fall where
    # this plot put its axes.
    at <- power_breaks(settings$ylim)
    labels <- power_labels(at)
    width <- max(0, graphics::strwidth(labels, units = "inches", cex = graphics::par("cex.axis"))) /
      graphics::par("csi")
    margins <- graphics::par("mar")
    if (margins[2L] < width + 2.4) graphics::par(mar = replace(margins, 2L, width + 2.4))
    axis_title <- settings$ylab
    settings$ylab <- ""
    do.call(graphics::plot, settings)
    graphics::axis(2, at = at, labels = labels, las = 1)
    graphics::mtext(axis_title, side = 2, line = width + 1.2, cex = graphics::par("cex.lab"))
  }

  rows <- drawn$rows
  band <- grDevices::adjustcolor(col, alpha.f = 0.3)
  lwd <- if (is.null(given$lwd)) 2 else given$lwd
  if (nrow(rows) > 1L) {
    graphics::polygon(c(rows$edges, rev(rows$edges)), c(rows$lower, rev(rows$upper)), col = band, border = NA)
    if (line_type != "p") graphics::lines(rows$edges, rows$estimate, col = col, lwd = lwd)
  } else {
    graphics::arrows(rows$edges, rows$lower, rows$edges, rows$upper, angle = 90, code = 3, length = 0.1,
                     col = band, lwd = 6)
  }
  # Points only where they can still be told apart.
  if (line_type %in% c("p", "b", "o") || (line_type == "n" && nrow(rows) <= 200L)) {
    graphics::points(rows$edges, rows$estimate, col = col,
                     pch = if (is.null(given$pch)) 20 else given$pch,
                     cex = if (is.null(given$cex)) 1 else given$cex)
  }
  if (!is.null(exact)) graphics::points(drawn$exact$edges, drawn$exact$exact, pch = 4, col = "firebrick", cex = 1.2)
  # Intervals that the walks' diagnostics flag are ringed.
  flagged <- rows$flagged
  if (any(flagged)) {
    graphics::points(rows$edges[flagged], rows$estimate[flagged], pch = 1, cex = 2.2, lwd = 2,
                     col = "darkorange")
  }

  if (legend) {
    labels <- c("estimate", drawn$interval, if (!is.null(exact)) "exact",
                if (any(flagged)) "not to be trusted")
    graphics::legend("topright", legend = labels, bty = "n",
                     col = c(col, band, if (!is.null(exact)) "firebrick",
                             if (any(flagged)) "darkorange"),
                     lwd = c(lwd, 10, if (!is.null(exact)) NA, if (any(flagged)) NA),
                     pch = c(20, NA, if (!is.null(exact)) 4, if (any(flagged)) 1))
  }
  invisible(x)
}

# What plot() and autoplot() draw of a velquist_ci result `x` (`arg` names
# it in messages): list(rows, exact, interval), `rows` a data frame of the
# rows with a finite positive estimate (edges, estimate, lower, upper,
# flagged), `exact` one of the finite exact counts given (edges, exact), and
# `interval` the legend's name of the band. Heights are base-10 logarithms
# of counts, taken from the logarithms themselves when the results are
# logarithms so that nothing overflows; or, when `linear`, the counts. Every
# hypergraph has at least one independent set (the empty set), so bounds
# below 1, or missing, are drawn at 1.
plot_data <- function(x, exact, arg, linear = FALSE) {
  count <- nrow(x)
  if (!is.null(exact) && (!is.numeric(exact) || is.object(exact) || length(exact) != count)) {
    stop_input("`exact` must hold one number per row of `", arg, "` (", count, "), not ",
               describe_value(exact), ".")
  }
  in_log <- isTRUE(attr(x, "log"))
  heights <- function(v) {
    v <- as.numeric(v)
    if (linear) v else if (in_log) v / base::log(10) else suppressWarnings(base::log10(v))
  }
  estimate <- heights(x$estimate)
  shown <- is.finite(estimate) & (!linear | estimate > 0)
  if (!any(shown)) stop_input("There are no finite positive estimates to plot.")
  floor <- if (linear) 1 else 0
  lower <- heights(x$lower)
  lower[is.na(lower) | lower < floor] <- floor
  upper <- heights(x$upper)
  upper[is.na(upper) | upper < lower] <- lower[is.na(upper) | upper < lower]
  flagged <- if (is.null(x$flagged)) logical(count) else x$flagged %in% TRUE
  rows <- data.frame(edges = x$edges, estimate = estimate, lower = lower, upper = upper,
                     flagged = flagged)[shown, , drop = FALSE]
  marks <- data.frame(edges = x$edges[seq_along(exact)], exact = heights(exact))
  level <- attr(x, "level")
  list(rows = rows, exact = marks[is.finite(marks$exact), , drop = FALSE],
       interval = if (is.null(level)) "interval" else paste(format_level(level), "interval"))
}

# A `ylim` given to plot(), in counts (natural logarithms of counts for
# results computed in logarithms), as the heights that plot_data() draws.
# Limits below one independent set are drawn from 1.
plot_limits <- function(ylim, in_log, linear) {
  if (!is.numeric(ylim) || length(ylim) != 2L) {
    stop_input("`ylim` must be two numbers, not ", describe_value(ylim), ".")
  }
  if (anyNA(ylim) || any(ylim == Inf)) {
    stop_input("`ylim` must be two numbers, not ", paste(format(ylim), collapse = " and "), ".")
  }
  if (linear) return(ylim)
  if (isTRUE(in_log)) pmax(ylim, 0) / base::log(10) else base::log10(pmax(ylim, 1))
}

# Breaks of an axis of base-10 logarithms of counts: whole powers of ten when
# at least three fit, else 1 and 3, or 1, 2 and 5 times powers of ten, else
# evenly spaced counts within one power of ten.
power_breaks <- function(limits) {
  limits <- limits[is.finite(limits)]
  if (length(limits) < 1L) return(numeric())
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
