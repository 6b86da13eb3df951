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
#' hypergraphs made of small pieces are counted exactly at any size, the
#' pieces one after another. Each prefix is counted on its own, over the
#' order of the whole hypergraph where that is narrow for the prefix and
#' otherwise over the narrower of it and an order chosen for the prefix
#' alone, so that `count_indep_exact(h, prefixes = k)` counts whatever
#' `count_indep_exact(h[1:k])` counts, and [order_width()] reports the width
#' of what runs. Asking for the prefixes you need (`prefixes = n_edges(h)`
#' for the whole) saves time.
#'
#' The work is bounded by a budget that does not depend on the clock or the
#' machine's load: the same call counts, or is refused, the same way every
#' time. A count whose states would not fit into the budget (or into memory)
#' is refused with an error that gives the width and what the count would
#' need against what is allowed; `budget` raises the limit of work and states
#' for a user who will wait (memory still bounds the states), and
#' [count_indep()] estimates instead. Where several prefixes are asked for and
#' some cannot be counted, the call finds that out first, by counting a few
#' of them, and is refused at once, naming the first prefix that cannot be
#' counted (the wider prefixes are assumed no easier).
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
#' the double nearest to the exact count above that (halfway cases to the
#' even one), and `Inf` beyond the largest double (about 1.8e308, from about
#' 1,024 vertices on), with a warning. Above 2^53 the sweep counts with 106
#' bits and, where the count comes close to halfway between two doubles,
#' once more exactly; should that exact count not fit into the budget, the
#' double is within 2^-100 times the number of vertices and states of the
#' count, relatively, of the nearest.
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
#' @param budget The factor by which to raise the budget of work and states
#'   (a number from 1 to 1e12): 10 lets a count work ten times as long before
#'   it is refused.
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
count_indep_exact <- function(h, prefixes = NULL, log = FALSE, bigz = FALSE, budget = 1) {
  h <- check_hypergraph(h, "h")
  m <- length(h$edges)
  prefixes <- check_prefixes(prefixes, m, "prefixes")
  log <- check_flag(log, "log")
  bigz <- check_flag(bigz, "bigz")
  budget <- check_budget(budget, "budget")
  check_countable(h, "h")
  if (log && bigz) {
    stop_input("`log` and `bigz` cannot both be TRUE: choose logarithms or exact integers.")
  }
  if (bigz && !requireNamespace("gmp", quietly = TRUE)) {
    stop_input("`bigz = TRUE` needs the gmp package; install it with install.packages(\"gmp\").")
  }
  wanted <- if (is.null(prefixes)) seq_len(m) else prefixes
  covered <- length(unique(unlist(h$edges, use.names = FALSE)))
  if (bigz) check_big_room(h$n, length(wanted))
  counts <- if (m == 0L) {
    numeric(0)
  } else if (covered <= enumeration_limit) {
    enumerate_counts(h, wanted, log, bigz)
  } else {
    sweep_counts(h, wanted, log, bigz, budget)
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
#' coordinate smoothed across the component, orders along the sides of a
#' square-like component, and sweeps outwards from a front through its
#' middle; the vertices in no edge come last. For a prefix, the order is the
#' one that [count_indep_exact()] sweeps that prefix over: the whole
#' hypergraph's where it is narrow for the prefix, else the narrower of it
#' and one chosen for the prefix alone.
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
  structure(attr(order, "width"), order = as.integer(order))
}

# The sweep's counts of the prefixes `wanted` of a checked hypergraph, as
# doubles, logarithms or hexadecimal strings, in one call over the order of
# the whole hypergraph, which reports progress from inside where progressr is
# installed.  The widest prefix goes first; should it be refused, the first
# prefix that cannot be counted is found by halving between those counted
# and those refused (a prefix is taken to be no easier than a shorter one),
# and the call is refused at once, rather than after counting every prefix
# before it.
sweep_counts <- function(h, wanted, log, bigz, budget = 1) {
  mode <- if (bigz) 2L else if (log) 1L else 0L
  distinct <- sort(unique(wanted))
  last <- length(distinct)
  order <- if (last > 1L) exact_order(h, length(h$edges)) else NULL
  first <- c(distinct[last], distinct[-last])
  found <- exact_sweep(h, first, mode, order, budget, progress = native_progress(last))
  if (found$refused > 1L) refuse_count(first[found$refused], found, budget, NULL)
  if (found$refused == 1L) {
    # The work grows about geometrically along the prefixes, so the next
    # prefix to try is where the logarithm of the work, drawn straight
    # between the last counted (what it took) and the last refused (what it
    # would take at least), meets the budget; every third try halves, so that
    # the search narrows however the work grows.
    counted <- 0L
    refused <- last
    refusal <- found
    low <- NA
    high <- log(found$need[3L] / found$need[5L])
    tries <- 0L
    while (refused - counted > 1L) {
      tries <- tries + 1L
      middle <- (counted + refused) %/% 2L
      if (!is.na(low) && tries %% 3L != 0L && high > 0 && low < 0) {
        aim <- counted + (refused - counted) * (-low) / (high - low)
        middle <- min(refused - 1L, max(counted + 1L, as.integer(round(aim))))
      }
      probe <- exact_sweep(h, distinct[middle], mode, order, budget)
      if (probe$refused == 0L) {
        counted <- middle
        low <- log(max(probe$need[3L], 1) / probe$need[5L])
      } else {
        refused <- middle
        refusal <- probe
        high <- log(probe$need[3L] / probe$need[5L])
      }
    }
    refuse_count(distinct[refused], refusal, budget, if (counted > 0L) distinct[counted] else NULL)
  }
  found$values[match(wanted, first)]
}

# Stops with what the count of prefix `k` would have needed (`found` from
# exact_sweep()) against what the budget allows, in plain words; `counted`:
# a shorter prefix that was counted, if any.
refuse_count <- function(k, found, budget, counted) {
  need <- found$need
  width <- found$widths[found$refused]
  number <- function(x) format(round(x), big.mark = ",", scientific = FALSE, trim = TRUE)
  what <- if (need[1L] == 1) {
    paste0("its states would number more than ", number(need[4L]), " at once (", format_bytes(need[4L] * need[6L] * 2),
           " of memory), the most that ", if (need[4L] < 4194304 * budget) "memory" else "the budget",
           " allows")
  } else {
    paste0("at ", number(need[2L]), " states at once it would take at least ",
           format(ceiling(need[3L] / need[5L] * 10) / 10, big.mark = ",", scientific = FALSE),
           " times the work that the budget allows")
  }
  stop(errorCondition(class = "velquist_exact_refused", call = NULL, paste0("count_indep_exact() cannot count prefix ", k, " of `h`: the vertex order has width ",
             width, " (edges open at once), and ", what, ".",
             if (!is.null(counted)) paste0(" Prefix ", counted, " can be counted."),
             " Raise `budget` (now ", format(budget), ") to allow more work, or use ",
             "count_indep(h, method = \"smc\") for an estimate.")))
}

# Bytes as a short figure: "512 bytes", "3.1 MB", "1.2 GB".
format_bytes <- function(x) {
  units <- c("bytes", "kB", "MB", "GB", "TB", "PB")
  power <- max(0, min(length(units) - 1, floor(log(max(x, 1), 1000))))
  paste(format(signif(x / 1000^power, 2)), units[power + 1])
}

# Exact integers of up to n bits, `count` of them, are written as text and
# read into gmp: refused beforehand where they would take more memory than
# the process may still take, or be longer than R's strings.
check_big_room <- function(n, count) {
  digits <- n / 4 + 4
  need <- count * digits * 3
  room <- memory_need(0, integer(0))[2L]
  if (digits > .Machine$integer.max || need > room) {
    stop_input("count_indep_exact() cannot return these counts as exact integers: ", count,
               " count", if (count == 1) "" else "s", " of up to ", format(n, big.mark = ",", scientific = FALSE),
               " bits would take about ", format_bytes(need), " of memory, against ",
               format_bytes(room), " available. Use `log = TRUE` for counts of any size.")
  }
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
  # In hexadecimal, times 2^free is the count shifted by free %% 4 bits
  # followed by free %/% 4 zeros: no big number is built here.
  if (bigz) {
    shifted <- as.character(gmp::as.bigz(covered_sets) * 2^(free %% 4), b = 16)
    return(paste0("0x", shifted, strrep("0", free %/% 4)))
  }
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
