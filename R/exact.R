#' Exact numbers of independent sets of edge prefixes
#'
#' `count_indep_exact()` counts, for each chosen k, the vertex sets that
#' contain none of the edges 1 to k entirely, exactly.
#'
#' The vertices are decided one by one in an order chosen so that few edges
#' are open at any time (some of their vertices decided, some not); see
#' [order_width()]. What the vertices still to come may do depends only on
#' which open edges have all their decided vertices in the set, so the sets
#' decided so far are counted together by that state, one count per state
#' that occurs. The time is the number of vertices times the number of states,
#' at most 2 to the power of the width: strips, lattices, chains and
#' hypergraphs made of small pieces are counted exactly at any size (a 10 x
#' 10,000 grid among them). Each prefix is counted on its own over the order
#' chosen for the whole hypergraph, so asking for the prefixes you need
#' (`prefixes = n_edges(h)` for the whole) saves time. Where the states would
#' not fit into memory, or would take too long, the count is refused with an
#' error that gives the width; [count_indep()] then estimates.
#'
#' Small hypergraphs (at most 16 vertices in edges) are counted by going
#' through every set of the vertices that lie in edges, which is faster
#' there.
#'
#' As in [count_indep()], an edge without vertices never makes a set
#' dependent, so its prefix has the same count as the prefix before it, and
#' vertices in no edge double every count each.
#'
#' @section Three kinds of result:
#' By default the counts are doubles: exact while below 2^53 (about 9e15),
#' rounded to the nearest double above that, and `Inf` beyond the largest
#' double (about 1.8e308, from about 1,024 vertices on), with a warning.
#' `log = TRUE` returns their natural logarithms, which never overflow;
#' `bigz = TRUE` returns the exact integers as a `gmp::bigz` vector (the gmp
#' package must be installed).
#'
#' With several prefixes, progress is reported through the progressr package
#' where it is installed and asked for (see [count_indep()]).
#'
#' @param h A hypergraph, as made by [hypergraph()] or [as_hypergraph()].
#' @param prefixes `NULL` for every prefix, or a vector of prefix lengths
#'   between 1 and the number of edges; a prefix named twice is counted
#'   twice.
#' @param log `TRUE` to return the natural logarithms of the counts.
#' @param bigz `TRUE` to return the counts as exact integers of class
#'   `bigz` from the gmp package.
#' @return A numeric vector (with `bigz = TRUE`, a `bigz` vector): without
#'   `prefixes`, of length m (empty for a hypergraph without edges), entry k
#'   the number of independent sets of the first k edges; with `prefixes`, one
#'   count per element of `prefixes`, in the same order. With `log = TRUE`,
#'   their natural logarithms.
#' @seealso [order_width()] for the width that decides the cost;
#'   [count_indep()] for estimates where the width is too large.
#' @examples
#' # A triangle on three vertices: 6, then 5, then 4 independent sets
#' h <- hypergraph(list(c(1, 2), c(2, 3), c(1, 3)), n = 3)
#' count_indep_exact(h)
#'
#' # A path of 2,000 vertices: its count is a Fibonacci number near 10^418
#' path <- hypergraph(lapply(1:1999, function(i) c(i, i + 1)), n = 2000)
#' count_indep_exact(path, prefixes = n_edges(path), log = TRUE) / log(10)
#'
#' # The 8 x 8 grid, exactly: 660,647,962,955 independent sets
#' id <- function(r, c) (c - 1) * 8 + r
#' pairs <- rbind(expand.grid(r = 1:7, c = 1:8, dr = 1, dc = 0),
#'                expand.grid(r = 1:8, c = 1:7, dr = 0, dc = 1))
#' grid <- hypergraph(Map(function(r, c, dr, dc) c(id(r, c), id(r + dr, c + dc)),
#'                        pairs$r, pairs$c, pairs$dr, pairs$dc), n = 64)
#' count_indep_exact(grid, prefixes = n_edges(grid))
#' if (requireNamespace("gmp", quietly = TRUE)) {
#'   count_indep_exact(grid, prefixes = n_edges(grid), bigz = TRUE)
#' }
#' @export
count_indep_exact <- function(h, prefixes = NULL, log = FALSE, bigz = FALSE) {
  h <- check_hypergraph(h, "h")
  m <- length(h$edges)
  prefixes <- check_prefixes(prefixes, m, "prefixes")
  log <- check_flag(log, "log")
  bigz <- check_flag(bigz, "bigz")
  check_countable(h, "h")
  if (log && bigz) {
    stop_input("`log` and `bigz` cannot both be TRUE: choose logarithms or exact integers.")
  }
  if (bigz && !requireNamespace("gmp", quietly = TRUE)) {
    stop_input("`bigz = TRUE` needs the gmp package; install it with install.packages(\"gmp\").")
  }
  wanted <- if (is.null(prefixes)) seq_len(m) else prefixes
  covered <- length(unique(unlist(h$edges, use.names = FALSE)))
  counts <- if (m == 0L) {
    numeric(0)
  } else if (covered <= enumeration_limit) {
    enumerate_counts(h, wanted, log, bigz)
  } else {
    sweep_counts(h, wanted, log, bigz)
  }
  if (bigz) return(gmp::as.bigz(counts))
  if (!log) warn_infinite(counts, "count_indep_exact", "count is beyond", "counts are beyond",
                          labels = wanted, hint = log_hint)
  counts
}

#' The width of the vertex order behind the exact counts
#'
#' `order_width()` gives the width of the vertex order that
#' [count_indep_exact()] sweeps over: the most edges of the prefix that are
#' open at once (some of their vertices decided, some not) when the vertices
#' are decided in that order. The exact count takes time and memory growing
#' with up to 2 to the power of the width, so the width tells beforehand
#' whether a hypergraph can be counted exactly: a path has width 2, a strip of
#' w rows w + 3, a random hypergraph a sizeable share of its edges.
#'
#' The order is chosen whatever the numbering of the vertices: each connected
#' component is swept on its own from a vertex far from the rest, by the
#' narrowest of a greedy order that keeps the open edges few, orders along a
#' coordinate smoothed across the component, and sweeps outwards from a front
#' through its middle; the vertices in no edge come last.
#'
#' @param h A hypergraph, as made by [hypergraph()] or [as_hypergraph()].
#' @param prefix The number of edges whose width is wanted, from 0 to the
#'   number of edges.
#' @return The width, an integer, with the order as the attribute `order`
#'   (the vertex numbers from 1, each once, in the order decided).
#' @seealso [count_indep_exact()]
#' @examples
#' # A 4 x 50 grid, its vertices numbered at random
#' set.seed(1)
#' label <- sample(200)
#' id <- function(r, c) label[(c - 1) * 4 + r]
#' edges <- c(lapply(1:49, function(c) lapply(1:4, function(r) c(id(r, c), id(r, c + 1)))),
#'            lapply(1:50, function(c) lapply(1:3, function(r) c(id(r, c), id(r + 1, c)))))
#' grid <- hypergraph(unlist(edges, recursive = FALSE), n = 200)
#' order_width(grid)[1]
#' @export
order_width <- function(h, prefix = n_edges(h)) {
  h <- check_hypergraph(h, "h")
  prefix <- check_count(prefix, "prefix", limit = length(h$edges))
  check_countable(h, "h")
  order <- exact_order(h, prefix)
  width <- attr(order, "width")
  structure(width, order = as.integer(order))
}

# The sweep's counts of the prefixes `wanted` of a checked hypergraph, as
# doubles, logarithms or hexadecimal strings, in one call over one order,
# which reports progress from inside where progressr is installed.  A prefix
# whose states would not fit stops the call with the width in the message.
sweep_counts <- function(h, wanted, log, bigz) {
  mode <- if (bigz) 2L else if (log) 1L else 0L
  found <- exact_sweep(h, wanted, mode, progress = native_progress(length(wanted)))
  if (found$refused > 0L) {
    k <- wanted[found$refused]
    stop_input("count_indep_exact() cannot count prefix ", k, " of `h`: the vertex order ",
               "has width ", found$widths[found$refused], " (edges open at once), and its ",
               "states grow past ", format(found$states, big.mark = ",", scientific = FALSE),
               ", more than memory and time allow. Use count_indep(h, method = \"smc\") ",
               "for an estimate.")
  }
  found$values
}

# The counts of every prefix by going through every set of the vertices that
# lie in edges (at most `enumeration_limit` of them), then those `wanted`:
# doubles, logarithms or hexadecimal strings.
enumerate_counts <- function(h, wanted, log, bigz) {
  edges <- h$edges
  m <- length(edges)

  # Number the vertices that lie in edges: they become the bits of a set's
  # code.
  covered <- sort(unique(unlist(edges, use.names = FALSE)))
  k <- length(covered)
  k_low <- k %/% 2L
  k_high <- k - k_low
  codes <- vapply(edges, function(edge) sum(2^(match(edge, covered) - 1L)), 0)

  first_edge <- matrix(0L, nrow = 2L^k_low, ncol = 2L^k_high)
  # An edge with no vertices is never contained; an edge equal to an earlier
  # one is never the first contained.
  marked <- which(lengths(edges) > 0L & !duplicated(codes))
  for (e in rev(marked)) {
    low <- as.integer(codes[e] %% 2^k_low)
    high <- as.integer(codes[e] %/% 2^k_low)
    first_edge[supersets(low, k_low) + 1L, supersets(high, k_high) + 1L] <- e
  }

  dependent <- cumsum(tabulate(first_edge, nbins = m))
  # The sets of the covered vertices, exact in a double, times a power of
  # two for the others.
  covered_sets <- (2^k - dependent)[wanted]
  free <- h$n - k
  if (log) return(base::log(covered_sets) + free * base::log(2))
  if (bigz) return(paste0("0x", as.character(gmp::as.bigz(covered_sets) * gmp::as.bigz(2)^free, b = 16)))
  covered_sets * 2^free
}

# At most this many vertices in edges are enumerated; above, the sweep is
# faster.
enumeration_limit <- 16L

# The codes of all sets of `bits` bits that include the set coded `code`,
# built by doubling the list for every bit outside it.
supersets <- function(code, bits) {
  sets <- code
  for (b in seq_len(bits) - 1L) {
    bit <- bitwShiftL(1L, b)
    if (bitwAnd(code, bit) == 0L) sets <- c(sets, sets + bit)
  }
  sets
}
