# The base-graphics picture of a velquist_ci result, and what it shares with
# autoplot(): the rows and bounds drawn in either view (counts, or errors of
# the log count against exact counts), the title, and an axis of powers of
# ten.

#' Plot estimates with their error bars
#'
#' Draws the estimated number of independent sets of every edge prefix with
#' its confidence interval as a shaded band, and the exact counts when they
#' are given: either the counts themselves on a scale of powers of ten, or,
#' in the relative view, how far each estimate lies from its exact count.
#' Uses base graphics only. Results computed with `log = TRUE` are drawn the
#' same way, however far past the double range they lie.
#'
#' @section Two views:
#' The counts of a long hypergraph's prefixes can span hundreds of powers of
#' ten, and on such an axis an interval of a few percent is thinner than a
#' line. The relative view (`relative = TRUE`) draws instead the error of the
#' log count, `log(estimate / exact)` in natural logarithms, with the
#' interval's bounds taken the same way: the exact counts lie on the line at
#' 0, and for small errors the height is the relative error (0.01 is 1 %
#' above). Without exact counts it draws each interval relative to its own
#' estimate, `log(bound / estimate)`: the estimates lie on the line at 0 and
#' the band shows how far each interval reaches. By default (`relative =
#' NULL`) the relative view is chosen when exact counts are given and the
#' estimates span more than three powers of ten (a thousandfold), or without
#' exact counts when the bands would be too thin to see on the counts' axis
#' (most under a 200th of its height); else the counts are drawn.
#' A bound that is not a positive count (a lower bound at or below 0) is
#' drawn past the bottom of the plot.
#'
#' In the view of counts, every hypergraph has at least one independent set
#' (the empty set), so interval bounds below 1, or missing, are drawn at 1,
#' as [autoplot()][autoplot.velquist_ci] draws them. The heights are drawn as
#' powers of ten, labelled as [autoplot()][autoplot.velquist_ci] labels them:
#' `ylim`, when given, is in counts, and a limit below 1 is taken as 1 (for
#' results computed with `log = TRUE`, it is in natural logarithms of counts,
#' like the results themselves, and a limit below 0 is taken as 0). In the
#' relative view `ylim` is in the units drawn, errors of the log count.
#'
#' Exact counts are drawn as crosses for up to 100 prefixes, and as a thin
#' line through them beyond, where crosses would run together.
#'
#' The title names the method and the budget that made `x` (such as "Walks:
#' 10 runs of 100 samples, 95% intervals"); give `main` to replace it.
#'
#' The axis title is written beyond the widest tick label. Where the left
#' margin, `par("mar")[2]`, is too narrow for both, it is widened, and left
#' so, for lines and points added afterwards to fall where this plot put
#' them; set it again with [par()] for the next plot if need be.
#'
#' @param x A `velquist_ci` data frame from [count_indep_ci()].
#' @param exact Optional exact counts, one per row of `x`, such as
#'   [count_indep_exact()] returns (natural logarithms of them for results
#'   computed with `log = TRUE`); drawn as crosses, or as a line.
#' @param relative `TRUE` to draw each estimate and its interval relative to
#'   its exact count, as the error of the log count (without `exact`, each
#'   interval relative to its own estimate); `FALSE` to draw the counts;
#'   `NULL` (the default) to choose, as the section on the two views says.
#' @param col The colour of the estimates; the band is a light shade of it.
#' @param main,xlab,ylab Title and axis labels; `NULL` for the defaults, a
#'   title naming the method and budget and a label of the view's units.
#' @param legend `TRUE` or `FALSE`: whether to draw a legend.
#' @param ... Further graphical parameters for [plot.default()], such as
#'   `xlim`, `ylim`, `type`, `lwd`, `pch` or `cex`; they override the
#'   defaults. `log = ""` draws plain counts on a linear axis instead (in
#'   the view of counts, which it then chooses by default).
#' @return `x`, invisibly.
#' @examples
#' h <- read_hgr(system.file("extdata", "fano.hgr", package = "velquist"))
#' set.seed(1)
#' ci <- count_indep_ci(h, samples = 200, reps = 10)
#' plot(ci, exact = count_indep_exact(h))
#' plot(ci, exact = count_indep_exact(h), relative = TRUE)
#'
#' # 2,000 prefixes spanning about 600 powers of ten: drawn relative to the
#' # exact counts
#' path <- hypergraph(lapply(1:2000, function(i) c(i, i + 1)), n = 2001)
#' set.seed(2)
#' long <- count_indep_ci(path, samples = 20, reps = 5, log = TRUE)
#' plot(long, exact = count_indep_exact(path, log = TRUE))
#' @export
plot.velquist_ci <- function(x, exact = NULL, relative = NULL, col = "steelblue4", main = NULL,
                             xlab = "edges in the prefix", ylab = NULL, legend = TRUE, ...) {
  legend <- check_flag(legend, "legend")
  given <- list(...)
  # A linear axis asked for is one of counts.
  if (is.null(relative) && identical(given$log, "")) relative <- FALSE
  drawn <- plot_data(x, exact, "x", relative = relative)
  relative <- drawn$relative
  # Plain counts on R's own linear axis, where asked for; else heights
  # against an axis labelled here.
  linear <- !relative && identical(given$log, "") && !isTRUE(attr(x, "log"))
  given$log <- NULL
  if (linear) drawn <- plot_data(x, exact, "x", linear = TRUE, relative = FALSE)
  if (!is.null(given$ylim)) {
    given$ylim <- if (relative) check_ylim(given$ylim) else plot_limits(given$ylim, attr(x, "log"), linear)
  }
  rows <- drawn$rows
  marks <- drawn$exact
  # The relative view's exact counts are the line at 0.
  heights <- c(rows$lower, rows$upper, rows$estimate, marks$exact, if (relative) 0)
  settings <- utils::modifyList(
    list(x = rows$edges, y = rows$estimate, type = "n", ylim = range(heights[is.finite(heights)]),
         xlim = range(rows$edges) + if (nrow(rows) == 1L) c(-1, 1) else 0,
         main = if (is.null(main)) plot_title(x) else main, xlab = xlab,
         ylab = if (is.null(ylab)) drawn$units else ylab,
         yaxt = if (linear) "s" else "n"),
    given)
  line_type <- settings$type
  settings$type <- "n"
  fit <- is.null(main) && is.null(given$cex.main)
  if (linear) {
    if (fit) settings$cex.main <- title_size(settings$main)
    do.call(graphics::plot, settings)
  } else {
    # The axis is labelled by power_labels() (or, in the relative view, with
    # plain numbers), horizontally, and its title goes beyond the widest
    # label. Where the left margin is too narrow for both, it is widened,
    # and left so, for lines and points added later to fall where this plot
    # put its axes.
    at <- if (relative) pretty(settings$ylim) else power_breaks(settings$ylim)
    if (relative) at <- at[at >= settings$ylim[1L] & at <= settings$ylim[2L]]
    labels <- if (relative) format(at, trim = TRUE) else power_labels(at)
    width <- max(0, graphics::strwidth(labels, units = "inches", cex = graphics::par("cex.axis"))) /
      graphics::par("csi")
    margins <- graphics::par("mar")
    if (margins[2L] < width + 2.4) graphics::par(mar = replace(margins, 2L, width + 2.4))
    axis_title <- settings$ylab
    settings$ylab <- ""
    if (fit) settings$cex.main <- title_size(settings$main)
    do.call(graphics::plot, settings)
    graphics::axis(2, at = at, labels = labels, las = 1)
    graphics::mtext(axis_title, side = 2, line = width + 1.2, cex = graphics::par("cex.lab"))
  }

  # Bounds that are no count at all (relative view only) go past the bottom.
  bottom <- graphics::par("usr")[3L]
  below <- bottom - diff(graphics::par("usr")[3:4])
  rows$lower[!is.finite(rows$lower)] <- below
  band <- grDevices::adjustcolor(col, alpha.f = 0.3)
  lwd <- if (is.null(given$lwd)) 2 else given$lwd
  if (drawn$marks == "zero") graphics::abline(h = 0, col = "firebrick", lwd = 1.5)
  if (nrow(rows) > 1L) {
    graphics::polygon(c(rows$edges, rev(rows$edges)), c(rows$lower, rev(rows$upper)), col = band, border = NA)
    if (line_type != "p") graphics::lines(rows$edges, rows$estimate, col = col, lwd = lwd)
  } else {
    graphics::arrows(rows$edges, pmax(rows$lower, bottom), rows$edges, rows$upper, angle = 90, code = 3,
                     length = 0.1, col = band, lwd = 6)
  }
  # Points only where they can still be told apart.
  if (line_type %in% c("p", "b", "o") || (line_type == "n" && nrow(rows) <= 200L)) {
    graphics::points(rows$edges, rows$estimate, col = col,
                     pch = if (is.null(given$pch)) 20 else given$pch,
                     cex = if (is.null(given$cex)) 1 else given$cex)
  }
  if (drawn$marks == "crosses") {
    graphics::points(marks$edges, marks$exact, pch = 4, col = "firebrick", cex = 1.2)
  } else if (drawn$marks == "line") {
    graphics::lines(marks$edges, marks$exact, col = "firebrick", lwd = 1)
  }
  # Intervals that the walks' diagnostics flag are ringed.
  flagged <- rows$flagged
  if (any(flagged)) {
    graphics::points(rows$edges[flagged], rows$estimate[flagged], pch = 1, cex = 2.2, lwd = 2,
                     col = "darkorange")
  }

  if (legend) {
    exact_key <- drawn$marks != "none"
    crosses <- drawn$marks == "crosses"
    labels <- c("estimate", drawn$interval, if (exact_key) "exact", if (any(flagged)) "not to be trusted")
    # In a row above the plotting region, where it hides no band; smaller
    # where the row would be wider than the region.
    key <- function(cex, plot = TRUE) {
      graphics::legend("bottom", legend = labels, bty = "n", horiz = TRUE, inset = c(0, 1), xpd = TRUE,
                       cex = cex, text.width = graphics::strwidth(paste0(labels, "  "), cex = cex),
                       col = c(col, band, if (exact_key) "firebrick", if (any(flagged)) "darkorange"),
                       lwd = c(lwd, 10, if (exact_key) if (crosses) NA else 1.5, if (any(flagged)) NA),
                       pch = c(20, NA, if (exact_key) if (crosses) 4 else NA, if (any(flagged)) 1),
                       plot = plot)
    }
    room <- diff(graphics::par("usr")[1:2])
    wide <- key(0.9, plot = FALSE)$rect$w
    key(if (wide > room) 0.9 * room / wide else 0.9)
  }
  invisible(x)
}

# The size of the default title `main` that fits the width of the device
# (R's default 480 x 480 pixels cuts longer ones at its size of 1.2): as
# large as that, or smaller to fit, down to 0.8.
title_size <- function(main) {
  size <- graphics::par("cex.main")
  wide <- graphics::strwidth(main, units = "inches", cex = size, font = graphics::par("font.main"))
  # The title is centred over the plotting region, which the margins set
  # off the device's centre: it has twice the narrower side's room.
  device <- graphics::par("din")[1L]
  margins <- graphics::par("mai")
  centre <- margins[2L] + (device - margins[2L] - margins[4L]) / 2
  room <- 0.95 * 2 * min(centre, device - centre)
  if (wide <= room) size else max(0.8, size * room / wide)
}

# The title of a picture of `x`: the method and the budget that made it, as
# its attributes record them.
plot_title <- function(x, wrap = FALSE) {
  samples <- attr(x, "samples")
  reps <- attr(x, "reps")
  level <- attr(x, "level")
  if (is.null(samples) || is.null(reps)) return("Independent sets of edge prefixes")
  count <- function(v) format(v, big.mark = ",", scientific = FALSE, trim = TRUE)
  runs <- plural(reps, "run", "runs")
  budget <- if (identical(attr(x, "from"), "particles")) {
    sprintf("Particles: %s of %s particles", runs, count(samples))
  } else if (identical(attr(x, "from"), "walks")) {
    sprintf("Walks: %s walks per prefix (%s of %s)", count(as.double(samples) * reps), runs, count(samples))
  } else {
    sprintf("Walks: %s of %s samples", runs, count(samples))
  }
  if (is.null(level)) return(budget)
  # With `wrap`, a title longer than the default device holds at ggplot2's
  # size gives its intervals a line of their own.
  title <- paste0(budget, ", ", format_level(level), " intervals")
  if (wrap && nchar(title) > 45L) title <- paste0(budget, ",\n", format_level(level), " intervals")
  title
}

# What plot() and autoplot() draw of a velquist_ci result `x` (`arg` names
# it in messages): list(rows, exact, marks, interval, relative, units),
# `rows` a data frame of the rows drawn (edges, estimate, lower, upper,
# flagged), `exact` the finite exact counts given (edges, exact), `marks`
# how to draw them ("crosses", "line" past 100 of them, or "none"),
# `interval` the legend's name of the band, `relative` the view chosen (see
# relative_view()) and `units` the y axis title.
#
# In the view of counts, heights are base-10 logarithms of counts, taken from
# the logarithms themselves when the results are logarithms so that nothing
# overflows; or, when `linear`, the counts. Every hypergraph has at least one
# independent set (the empty set), so bounds below 1, or missing, are drawn
# at 1. Rows without a finite positive estimate are left out.
#
# In the relative view, heights are natural logarithms of each estimate and
# bound over its exact count, for the rows with a finite exact count; the
# exact counts are the line at 0, and a bound that is not a positive count
# is -Inf, for the picture to draw past its edge.
plot_data <- function(x, exact, arg, linear = FALSE, relative = FALSE) {
  count <- nrow(x)
  if (!is.null(exact) && (!is.numeric(exact) || is.object(exact) || length(exact) != count)) {
    stop_input("`exact` must hold one number per row of `", arg, "` (", count, "), not ",
               describe_value(exact), ".")
  }
  in_log <- isTRUE(attr(x, "log"))
  natural <- function(v) {
    v <- as.numeric(v)
    if (in_log) v else suppressWarnings(base::log(v))
  }
  heights <- function(v) {
    v <- as.numeric(v)
    if (linear) v else natural(v) / base::log(10)
  }
  estimate <- heights(x$estimate)
  shown <- is.finite(estimate) & (!linear | estimate > 0)
  if (!any(shown)) stop_input("There are no finite positive estimates to plot.")
  relative <- relative_view(relative, exact, estimate[shown], linear,
                            thin_bands(estimate[shown], heights(x$lower)[shown], heights(x$upper)[shown]))
  flagged <- if (is.null(x$flagged)) logical(count) else x$flagged %in% TRUE
  level <- attr(x, "level")
  interval <- if (is.null(level)) "interval" else paste(format_level(level), "interval")
  if (relative && is.null(exact)) {
    # Without exact counts, each interval relative to its own estimate: the
    # estimates on the line at 0, the bounds as the log of their ratio to it.
    centre <- natural(x$estimate)
    lower <- natural(x$lower) - centre
    lower[is.na(lower)] <- -Inf
    upper <- natural(x$upper) - centre
    upper[is.na(upper) | upper < lower] <- lower[is.na(upper) | upper < lower]
    rows <- data.frame(edges = x$edges, estimate = 0, lower = lower, upper = upper,
                       flagged = flagged)[shown, , drop = FALSE]
    return(list(rows = rows, exact = data.frame(edges = rows$edges, exact = 0)[0L, , drop = FALSE],
                marks = "none", interval = interval, relative = TRUE,
                units = "interval around the estimate, log(bound / estimate)"))
  }
  if (relative) {
    truth <- natural(exact)
    shown <- shown & is.finite(truth)
    if (!any(shown)) stop_input("There are no finite exact counts to draw the estimates relative to.")
    lower <- natural(x$lower) - truth
    lower[is.na(lower)] <- -Inf
    upper <- natural(x$upper) - truth
    upper[is.na(upper) | upper < lower] <- lower[is.na(upper) | upper < lower]
    rows <- data.frame(edges = x$edges, estimate = natural(x$estimate) - truth, lower = lower,
                       upper = upper, flagged = flagged)[shown, , drop = FALSE]
    return(list(rows = rows, exact = data.frame(edges = rows$edges, exact = 0)[0L, , drop = FALSE],
                marks = "zero", interval = interval, relative = TRUE,
                units = "error of the log count, log(estimate / exact)"))
  }
  floor <- if (linear) 1 else 0
  lower <- heights(x$lower)
  lower[is.na(lower) | lower < floor] <- floor
  upper <- heights(x$upper)
  upper[is.na(upper) | upper < lower] <- lower[is.na(upper) | upper < lower]
  rows <- data.frame(edges = x$edges, estimate = estimate, lower = lower, upper = upper,
                     flagged = flagged)[shown, , drop = FALSE]
  marks <- data.frame(edges = x$edges[seq_along(exact)], exact = heights(exact))
  marks <- marks[is.finite(marks$exact), , drop = FALSE]
  list(rows = rows, exact = marks,
       marks = if (nrow(marks) == 0L) "none" else if (nrow(marks) > 100L) "line" else "crosses",
       interval = interval, relative = FALSE, units = "independent sets")
}

# Whether to draw the relative view: `relative` as given (TRUE needs exact
# counts), or by default when exact counts are given and the estimates,
# `tens` in powers of ten (counts when `linear`), span more than three
# powers of ten.
relative_view <- function(relative, exact, tens, linear, thin = FALSE) {
  if (!is.null(relative)) return(check_flag(relative, "relative"))
  if (is.null(exact)) return(!linear && thin)
  if (linear) tens <- base::log10(tens[tens > 0])
  length(tens) > 0L && diff(range(tens)) > 3
}

# Whether the bands of intervals, heights `lower` to `upper` around
# `estimate` in powers of ten, would be too thin to see on an axis of the
# estimates' range: most of them under a 200th of it (a pixel or two of the
# default device).
thin_bands <- function(estimate, lower, upper) {
  span <- diff(range(estimate))
  widths <- upper - lower
  widths <- widths[is.finite(widths)]
  length(widths) > 1L && span > 0 && stats::median(widths) < span / 200
}

# A `ylim` of the relative view: two finite numbers.
check_ylim <- function(ylim) {
  if (!is.numeric(ylim) || length(ylim) != 2L) {
    stop_input("`ylim` must be two finite numbers, not ", describe_value(ylim), ".")
  }
  if (!all(is.finite(ylim))) {
    stop_input("`ylim` must be two finite numbers, not ", paste(format(ylim, trim = TRUE), collapse = " and "), ".")
  }
  as.double(ylim)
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

#' Draw a hypergraph
#'
#' `plot()` of a hypergraph draws one of three pictures in base graphics:
#' its incidence (a dot for every vertex of every edge, the edges in prefix
#' order along the horizontal axis and the vertices up the vertical one), a
#' summary of its degrees (how many vertices lie in how many edges, and how
#' many edges have how many vertices), or, for a graph (every edge of two
#' vertices), the graph itself through the igraph package where it is
#' installed.
#'
#' @param x A hypergraph, as made by [hypergraph()] or [as_hypergraph()].
#' @param type `"auto"` (the default): the graph for a graph of at most 200
#'   vertices where igraph is installed, else the incidence for at most
#'   100,000 vertex memberships, else the degrees; or `"incidence"`,
#'   `"degrees"` or `"graph"`.
#' @param main The title; `NULL` for one that names the sizes.
#' @param ... Further graphical parameters, for [plot.default()] (the
#'   incidence), [graphics::barplot()] (the degrees) or igraph's
#'   `plot.igraph()` (the graph).
#' @return `x`, invisibly.
#' @examples
#' h <- read_hgr(system.file("extdata", "fano.hgr", package = "velquist"))
#' plot(h)
#' plot(h, type = "degrees")
#' @export
plot.velquist_hypergraph <- function(x, type = c("auto", "incidence", "degrees", "graph"), main = NULL, ...) {
  type <- check_choice(type, "type")
  x <- check_hypergraph(x, "x")
  edges <- x$edges
  sizes <- lengths(edges)
  m <- length(edges)
  graph <- m > 0L && all(sizes == 2L)
  igraph <- requireNamespace("igraph", quietly = TRUE)
  if (type == "auto") {
    type <- if (graph && igraph && x$n <= 200L) "graph" else if (sum(as.double(sizes)) <= 1e5) "incidence" else "degrees"
  }
  if (type == "graph" && !graph) {
    stop_input("`type = \"graph\"` draws a graph, whose edges have two vertices each; this hypergraph has ",
               "edges of ", paste(utils::head(sort(unique(sizes[sizes != 2L])), 3L), collapse = ", "),
               " vertices too. Use type = \"incidence\" or \"degrees\".")
  }
  if (type == "graph" && !igraph) {
    stop_input("`type = \"graph\"` draws through the igraph package; install it with install.packages(\"igraph\"), ",
               "or use type = \"incidence\" or \"degrees\".")
  }
  count <- function(v) format(v, big.mark = ",", scientific = FALSE, trim = TRUE)
  if (is.null(main)) {
    main <- sprintf("A hypergraph of %s vertices and %s edges", count(x$n), count(m))
  }
  if (type == "graph") {
    igraph::plot.igraph(igraph::as.igraph(x), main = main, ...)
  } else if (type == "incidence") {
    graphics::plot(rep.int(seq_len(m), sizes), unlist(edges, use.names = FALSE),
                   xlim = c(0.5, max(m, 1) + 0.5), ylim = c(0.5, max(x$n, 1) + 0.5),
                   pch = if (sum(as.double(sizes)) > 2000) "." else 20, main = main,
                   xlab = "edge (prefix order)", ylab = "vertex", ...)
  } else {
    old <- graphics::par(mfrow = c(1L, 2L))
    on.exit(graphics::par(old))
    # How many of the values 0, 1, 2, ... there are, `zeros` more of 0.
    bars <- function(values, zeros, xlab, ylab) {
      counts <- tabulate(values + 1L, max(values, 0L) + 1L)
      counts[1L] <- counts[1L] + zeros
      names(counts) <- seq_along(counts) - 1L
      graphics::barplot(counts, xlab = xlab, ylab = ylab, border = NA, col = "steelblue4", ...)
    }
    # (Degrees of the vertices named, and as many zeros as there are others,
    # in memory of the memberships rather than of the vertices.)
    degrees <- vertex_degrees(unlist(edges, use.names = FALSE))$degree
    bars(degrees, x$n - length(degrees), "edges a vertex lies in", "vertices")
    bars(sizes, 0L, "vertices of an edge", "edges")
    graphics::mtext(main, side = 3, line = -1.5, outer = TRUE, font = 2)
  }
  invisible(x)
}
