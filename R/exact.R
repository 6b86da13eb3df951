#' Exact numbers of independent sets of edge prefixes
#'
#' `count_indep_exact()` counts, for each chosen k, the vertex sets that
#' contain none of the edges 1 to k entirely, exactly.
#'
#' Three engines count, and the call chooses among them for each prefix
#' before anything is counted; [exact_plan()] tells what it will choose and
#' why.
#'
#' The sweep decides the vertices one by one in an order chosen so that few
#' edges are open at any time (some of their vertices decided, some not); see
#' [order_width()]. What the vertices still to come may do depends only on
#' which open edges have all their decided vertices in the set, so the sets
#' decided so far are counted together by that state, one count per state
#' that occurs. The time is the number of vertices times the number of
#' states, at most 2 to the power of the width and often far fewer: strips,
#' lattices, chains and hypergraphs made of small pieces are counted exactly
#' at any size, the pieces one after another. Each prefix is swept on its
#' own, over the order of the whole hypergraph where that is narrow for the
#' prefix and otherwise over the narrower of it and an order chosen for the
#' prefix alone, so that `count_indep_exact(h, prefixes = k)` counts whatever
#' `count_indep_exact(h[1:k])` counts.
#'
#' The tree decomposition eliminates the vertices one by one from the graph
#' in which two vertices are adjacent where an edge holds both, each time
#' joining the neighbours of the vertex eliminated (an order chosen for the
#' prefix by the fewest such joins and the smallest degree, with a few
#' restarts); a vertex with its neighbours at that moment is a bag, and the
#' width is the largest bag less one. Each bag keeps a table of the
#' assignments of its vertices that contain no edge lying wholly in it, with
#' the count of the vertices eliminated below; the tables of the bags below
#' are joined into it and its own vertex summed out. Trees, stars, hubs,
#' cliques and sparse graphs whose decomposition is narrow (about 25 for a
#' count within seconds) are counted this way, whatever their order width: a
#' star has order width its number of leaves but a decomposition of width 1.
#'
#' Branching on vertices counts what has no narrow decomposition but falls
#' apart or collapses as vertices are decided: complete and complete
#' bipartite graphs, hubs, dense hypergraphs of a few dozen vertices. Each
#' decision (a vertex out, or in) is followed by simplifying what is left (an
#' edge of one vertex fixes that vertex out, an edge holding another edge
#' goes, a vertex in no edge doubles the count); what is left is split into
#' connected components, each counted on its own (over its tree
#' decomposition where that is narrow) and kept in a cache under its edges,
#' and the counts multiplied. Its work cannot be projected: it is tried
#' where no table is projected to fit, within the same budget.
#'
#' The sweep's and the decomposition's work are projected from their widths
#' (2 to the power of the width, per vertex, at most), the cheapest is tried
#' first, and where it is refused, the others. Asking for the prefixes you need (`prefixes =
#' n_edges(h)` for the whole) saves time. Where a count is projected to take
#' more than `getOption("velquist.cost_notice", 30)` seconds, a message of
#' class `velquist_cost` tells so before it starts.
#'
#' The work is bounded by a budget that does not depend on the clock or the
#' machine's load: the same call counts, or is refused, the same way every
#' time. A count that would not fit into the budget (or into memory) with
#' any engine is refused with an error that gives each engine's width and
#' what it would need against what is allowed; `budget` raises the limit of
#' work and states for a user who will wait (memory still bounds the
#' states), and [count_indep()] estimates instead. Where several prefixes are
#' asked for and some cannot be counted, the call finds that out first, by
#' counting a few of them, and is refused at once, naming the first prefix
#' that cannot be counted (the wider prefixes are assumed no easier).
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
#' count, relatively, of the nearest. The tree decomposition counts the
#' exact integer and rounds it once, to the nearest double.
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
#' @param fugacity The fugacity of the hard-core model: a positive finite
#'   number, or one per vertex (default 1, the plain count). See the section
#'   on the hard-core model.
#' @param by_size `TRUE` to count the independent sets by their size: a
#'   matrix of one row per prefix and one column per size 0 to n.
#' @section The hard-core model and the counts by size:
#' With `fugacity` other than 1 the counts are the partition function of the
#' hard-core model (the lattice gas), \eqn{Z(\lambda) = \sum_I \prod_{v \in I}
#' \lambda_v} over the independent sets \eqn{I}, at one fugacity for every
#' vertex or one per vertex: each vertex in a set weighs its fugacity, each
#' vertex in no edge contributes \eqn{1 + \lambda_v}. The sweep and the tree
#' decomposition weigh the vertices as they join (branching on vertices
#' counts no weights and is not tried); the doubles and logarithms are then
#' within about 1e-15 relatively per vertex of the exact value (no longer
#' the nearest double), and `bigz = TRUE` takes whole fugacities only (the
#' partition function is then an integer), refusing others. With
#' `by_size = TRUE` the result is a matrix with one row per prefix and
#' columns `"0"` to `"n"`: entry (k, s) the number of independent sets of s
#' vertices of the first k edges (times their fugacities' product where
#' `fugacity` is given: the coefficients of the independence polynomial),
#' as doubles (exact while below 2^53 at fugacity 1; each coefficient keeps
#' its own scale, so sizes whose counts lie far apart keep their precision),
#' logarithms (`-Inf` for no set) or, over the sweep, a `bigz` matrix. Every
#' state of the sweep (every table entry of the decomposition) then holds a
#' polynomial of up to n + 1 coefficients, so the time and memory grow about
#' n times over those of the plain count (n^2 times the states for the
#' sweep, with the work per state and step growing with the sizes reached so
#' far); keep it to hypergraphs of up to some thousands of vertices.
#' [sample_indep()] draws from the hard-core model exactly.
#' @return A numeric vector (with `bigz = TRUE`, a `bigz` vector): without
#'   `prefixes`, of length m (empty for a hypergraph without edges), entry k
#'   the number of independent sets of the first k edges; with `prefixes`, one
#'   count per element of `prefixes`, in the same order. With `log = TRUE`,
#'   their natural logarithms. With `by_size = TRUE`, a matrix (a `bigz`
#'   matrix with `bigz = TRUE`) of one row per prefix and one column per size
#'   0 to n.
#' @seealso [exact_plan()] for what each engine would cost and which runs;
#'   [order_width()] for the sweep's width;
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
#'
#' # The hard-core model on the grid at fugacity 2, and its occupancy
#' # (the mean share of vertices in a set) from the derivative of log Z
#' z <- function(l) count_indep_exact(grid, prefixes = n_edges(grid), log = TRUE, fugacity = l)
#' (z(2 * (1 + 1e-6)) - z(2 * (1 - 1e-6))) / 2e-6 / 64
#'
#' # The independent sets of a 5-cycle by size: 1, 5, 5
#' cycle <- hypergraph(list(c(1, 2), c(2, 3), c(3, 4), c(4, 5), c(5, 1)), n = 5)
#' count_indep_exact(cycle, prefixes = 5, by_size = TRUE)
#' if (requireNamespace("gmp", quietly = TRUE)) {
#'   count_indep_exact(grid, prefixes = n_edges(grid), bigz = TRUE)
#' }
#' @export
count_indep_exact <- function(h, prefixes = NULL, log = FALSE, bigz = FALSE, budget = 1, fugacity = 1,
                              by_size = FALSE) {
  h <- check_hypergraph(h, "h")
  m <- length(h$edges)
  prefixes <- check_prefixes(prefixes, m, "prefixes")
  log <- check_flag(log, "log")
  bigz <- check_flag(bigz, "bigz")
  budget <- check_budget(budget, "budget")
  lambda <- check_fugacity(fugacity, h$n, "fugacity")
  by_size <- check_flag(by_size, "by_size")
  check_countable(h, "h")
  if (log && bigz) {
    stop_input("`log` and `bigz` cannot both be TRUE: choose logarithms or exact integers.")
  }
  if (bigz && !requireNamespace("gmp", quietly = TRUE)) {
    stop_input("`bigz = TRUE` needs the gmp package; install it with install.packages(\"gmp\").")
  }
  if (bigz && any(lambda != round(lambda) | lambda >= 2^63)) {
    stop_input(arg = "fugacity", "`fugacity` must be whole numbers (below 2^63) for `bigz = TRUE`: ",
               "the partition function at other fugacities is not an integer. Use `log = TRUE` or doubles.")
  }
  wanted <- if (is.null(prefixes)) seq_len(m) else prefixes
  if (by_size || any(lambda != 1)) {
    lambda <- rep_len(lambda, h$n)
    if (bigz) check_big_room(sum(ceiling(log2(1 + lambda)) + 1) * if (by_size) h$n + 1 else 1, length(wanted))
    counts <- weighted_counts(h, wanted, log, bigz, budget, lambda, by_size)
    if (bigz) {
      big <- gmp::as.bigz(as.vector(counts))
      return(if (by_size) gmp::matrix.bigz(big, nrow = nrow(counts), ncol = ncol(counts)) else big)
    }
    if (!log) warn_infinite(as.vector(counts), "count_indep_exact", "count is beyond", "counts are beyond",
                            labels = rep_len(wanted, length(counts)), hint = log_hint)
    return(counts)
  }
  covered <- length(unique(unlist(h$edges, use.names = FALSE)))
  if (bigz) check_big_room(h$n, length(wanted))
  counts <- if (m == 0L) {
    numeric(0)
  } else if (covered <= enumeration_limit) {
    enumerate_counts(h, wanted, log, bigz)
  } else {
    chosen_counts(h, wanted, log, bigz, budget)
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
#' with up to 2 to the power of the width, and usually far less: a path has
#' width 2, a strip of w rows w + 3, a random hypergraph a sizeable share of
#' its edges. A small width tells that the sweep counts quickly; a large one
#' does not tell that the count is refused: a tree of 5,000 vertices has
#' width about 120 and a star its number of leaves, and both are counted at
#' once over a tree decomposition, the other engine of
#' [count_indep_exact()]. [exact_plan()] tells what each engine would cost
#' and which one will run.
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
#' @seealso [count_indep_exact()], [exact_plan()]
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


#' What the exact counts will do, and why
#'
#' `exact_plan()` tells, for each chosen prefix, what each engine of
#' [count_indep_exact()] is projected to cost, which one will count it and
#' why, before anything is counted.
#'
#' Three engines count exactly. The sweep decides the vertices one by one in
#' an order of small width ([order_width()]): its states are at most 2 to
#' the power of the width, and usually far fewer (strips, lattices and
#' chains of any length). The tree decomposition eliminates the vertices of
#' the graph in which two vertices are adjacent where an edge holds both, in
#' an order chosen by the fewest fill edges and the smallest degree with a
#' few restarts; its tables are indexed by the assignments of a bag (a
#' vertex and its neighbours left at its elimination) and hold only
#' assignments that contain no edge lying wholly in the bag, so trees,
#' stars, hubs, cliques and sparse random graphs of moderate size are
#' counted whatever their order width. Hypergraphs of at most 16 vertices in
#' edges are enumerated instead. The work of the sweep and of the
#' decomposition is projected from their widths, at most 2 to the power of
#' the width per vertex, and the cheapest runs first; should it be refused,
#' the next is tried. The third, branching on vertices with components and
#' a cache (for bicliques, cliques, hubs and small dense hypergraphs), cannot
#' be projected: it runs second where the first fits, and first where
#' neither table is projected to fit (`engine` "branching"). All are held to
#' the same budget of work, which counts work rather than seconds (see
#' [count_indep_exact()]).
#'
#' @param h A hypergraph, as made by [hypergraph()] or [as_hypergraph()].
#' @param prefixes The prefix lengths to plan, from 1 to the number of
#'   edges; by default the whole hypergraph.
#' @param budget As in [count_indep_exact()].
#' @return A data frame of class `velquist_exact_plan`, one row per prefix:
#'   `prefix`; `covered`, the vertices in its edges; `engine`, the engine
#'   that runs first (`"enumeration"`, `"sweep"` or `"decomposition"`);
#'   `sweep_width` and `sweep_work`, the sweep's width and projected work
#'   (units of the budget, at most); `decomposition_width`,
#'   `decomposition_work` and `decomposition_states`, the tree
#'   decomposition's width (the largest bag less one; `NA` where no order
#'   keeps the bags within 64 vertices), projected work and largest table,
#'   at most; `seconds`, the projected time of the engine that runs first
#'   (at most; a unit of work takes about 3 ns); and `why`, in words.
#' @seealso [count_indep_exact()], [order_width()]
#' @examples
#' # A star of 5,000 leaves: the sweep's order is as wide as the star, the
#' # tree decomposition's bags hold two vertices
#' star <- hypergraph(lapply(2:5001, function(v) c(1, v)), n = 5001)
#' exact_plan(star)
#' @export
exact_plan <- function(h, prefixes = n_edges(h), budget = 1) {
  h <- check_hypergraph(h, "h")
  m <- length(h$edges)
  prefixes <- check_prefixes(prefixes, m, "prefixes")
  budget <- check_budget(budget, "budget")
  check_countable(h, "h")
  if (length(prefixes) == 0L) prefixes <- integer(0)
  plan <- plan_prefixes(h, prefixes, budget)
  rows <- data.frame(prefix = prefixes, covered = plan$covered, engine = plan$engine,
                     sweep_width = plan$sweep_width, sweep_work = plan$sweep_work,
                     decomposition_width = plan$decomposition_width,
                     decomposition_work = plan$decomposition_work,
                     decomposition_states = plan$decomposition_states,
                     seconds = plan$seconds, why = plan$why, stringsAsFactors = FALSE)
  class(rows) <- c("velquist_exact_plan", "data.frame")
  rows
}

#' @export
print.velquist_exact_plan <- function(x, ...) {
  shown <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  # A plan cut to a few columns (`plan[, c("engine", "seconds")]`) prints as
  # the columns it has.
  for (column in intersect(c("sweep_work", "decomposition_work", "decomposition_states", "seconds"),
                           names(shown))) {
    shown[[column]] <- format(signif(shown[[column]], 2), scientific = 3)
  }
  print.data.frame(shown, right = FALSE, row.names = FALSE, ...)
  invisible(x)
}

# The work units (about 3 ns each) allowed per stretch or component at
# budget 1, as in the compiled counts.
exact_units <- 2.5e9
exact_unit_seconds <- 3e-9
# An engine projected above this many times the budget is not tried.
exact_hopeless <- 1e4
# A decomposition projected under this many units (some 30 ms) runs without
# the sweep's order being chosen for comparison.
exact_cheap <- 1e7

# The plan of the prefixes `prefixes` of the checked hypergraph `h`: per
# prefix the vertices in its edges, the engines' widths and projections,
# their ranking (`ranking`, a list of engine names, the one to try first
# first) and `engine`, `seconds`, `why`.
plan_prefixes <- function(h, prefixes, budget, quick = FALSE) {
  n <- length(prefixes)
  if (quick && n > 1L) {
    # Where the widest prefix goes to the sweep, every prefix goes to it
    # first, the decomposition after, without planning each: the sweep
    # chooses its orders within the call, as it always has.
    top <- plan_prefixes(h, prefixes[n], budget)
    if (top$engine == "sweep") {
      none <- rep(NA_real_, n)
      return(list(covered = none, sweep_width = rep(NA_integer_, n), sweep_work = none,
                  decomposition_width = rep(NA_integer_, n), decomposition_work = none,
                  decomposition_states = none, width = rep(NA_integer_, n),
                  ranking = rep(list(c("sweep", "decomposition", "branching")), n), engine = rep("sweep", n),
                  seconds = c(rep(0, n - 1L), top$seconds), why = rep(top$why, n)))
    }
  }
  edges <- h$edges
  m <- length(edges)
  vertices <- unlist(edges, use.names = FALSE)
  owners <- rep(seq_len(m), lengths(edges))
  covered <- cumsum(tabulate(owners[!duplicated(vertices)], nbins = m))[prefixes]
  covered[is.na(covered)] <- 0
  small <- length(unique(vertices)) <= enumeration_limit
  found <- NULL
  if (n > 0L && !small) {
    # With `quick`, a prefix whose decomposition is projected to take under
    # `exact_cheap` units is counted by it without choosing the sweep's order.
    found <- exact_decomposition(h, prefixes, if (quick) 4L else 3L, budget)
    wide <- which(!(found$work < exact_cheap))
    if (quick && length(wide) > 0L) {
      found$sweep_widths[wide] <- exact_decomposition(h, prefixes[wide], 3L, budget)$sweep_widths
    }
  }
  sweep_width <- if (is.null(found)) rep(NA_integer_, n) else found$sweep_widths
  sweep_work <- 4 * covered * 2^as.double(sweep_width)
  complete <- if (is.null(found)) rep(FALSE, n) else is.finite(found$work)
  width <- if (is.null(found)) rep(NA_integer_, n) else found$widths
  decomposition_width <- ifelse(complete, width, NA_integer_)
  decomposition_work <- if (is.null(found)) rep(NA_real_, n) else found$work
  decomposition_states <- if (is.null(found)) rep(NA_real_, n) else found$states
  limit <- exact_units * budget
  ranking <- vector("list", n)
  engine <- why <- character(n)
  seconds <- numeric(n)
  for (i in seq_len(n)) {
    if (small) {
      ranking[[i]] <- "enumeration"
      engine[i] <- "enumeration"
      seconds[i] <- 2^covered[i] * 1e-8
      why[i] <- "at most 16 vertices in edges: every set of them is gone through"
      next
    }
    projected <- c(sweep = sweep_work[i], decomposition = decomposition_work[i])
    if (is.na(projected[["sweep"]])) projected[["sweep"]] <- Inf
    ranked <- names(sort(projected[is.finite(projected)]))
    # The sweep's states are 2^width at most but far fewer on lattices,
    # strips and chains, while the decomposition's tables come near their
    # bound over sparse bags: the sweep goes first unless its order is
    # clearly the wider (bench/engines.R).
    if (!is.na(sweep_width[i]) && complete[i] && sweep_width[i] <= max(decomposition_width[i] + 4L, 20L)) {
      ranked <- c("sweep", setdiff(ranked, "sweep"))
    }
    if (!("sweep" %in% ranked)) ranked <- c(ranked, "sweep")
    ranked <- ranked[ranked == "sweep" | projected[ranked] <= exact_hopeless * limit]
    first <- projected[[ranked[1L]]]
    seconds[i] <- min(if (is.finite(first)) first else limit, limit) * exact_unit_seconds
    # The decomposition fits as projected where its work and its largest
    # table do; the sweep's states are bounded by its work.
    fits <- is.finite(first) && first <= limit &&
      (ranked[1L] != "decomposition" || decomposition_states[i] <= 4194304 * budget)
    # The branching's work cannot be projected: it runs where the engine
    # ranked first is not projected to fit (bicliques, cliques, hubs, dense
    # small hypergraphs), and after it where that one is refused all the same.
    ranked <- if (fits) append(ranked, "branching", after = 1L) else c("branching", ranked)
    ranking[[i]] <- ranked
    engine[i] <- ranked[1L]
    other <- setdiff(ranked, ranked[1L])
    why[i] <- if (fits) {
      "projected the cheapest, within the budget"
    } else if (!is.finite(first) || first > exact_hopeless * limit) {
      paste0("no table is projected within reach of the budget: branching on vertices with components ",
             "is tried within the budget, else refused")
    } else {
      over <- first / limit
      if (ranked[2L] == "decomposition") over <- max(over, decomposition_states[i] / (4194304 * budget))
      paste0("branching on vertices with components is tried first; ", ranked[2L], " is projected at up to ",
             signif(over, 2), " times the budget")
    }
  }
  list(covered = covered, sweep_width = sweep_width, sweep_work = sweep_work,
       decomposition_width = decomposition_width, decomposition_work = decomposition_work,
       decomposition_states = decomposition_states, width = width, ranking = ranking, engine = engine,
       seconds = seconds, why = why)
}

# The engines that count a prefix exactly, by name: each counts the prefixes
# `wanted` (widest first) in one call and returns what exact_sweep() returns.
# `order`: the sweep's order of the whole hypergraph, or NULL to choose it in
# the call.
exact_engines <- list(
  sweep = function(h, wanted, mode, budget, progress, order = NULL) {
    exact_sweep(h, wanted, mode, order, budget, progress = progress)
  },
  decomposition = function(h, wanted, mode, budget, progress, order = NULL) {
    exact_decomposition(h, wanted, mode, budget, progress = progress)
  },
  branching = function(h, wanted, mode, budget, progress, order = NULL) {
    found <- exact_components(h, wanted, mode, budget, progress = progress)
    found$widths <- rep(NA_integer_, length(wanted))
    found
  }
)

# The exact counts of the prefixes `wanted` of a checked hypergraph, as
# doubles, logarithms or hexadecimal strings: each prefix by the engine that
# its plan ranks first, the next where that one refuses. Prefixes that go to
# one engine are counted in one call, widest first, which reports progress
# from inside where progressr is installed. Where no engine counts a prefix,
# the first prefix that cannot be counted is found (first_refused()) and the
# call is refused at once, rather than after counting every prefix before it.
chosen_counts <- function(h, wanted, log, bigz, budget = 1, only = NULL) {
  how <- list(mode = if (bigz) 2L else if (log) 1L else 0L, budget = budget)
  distinct <- sort(unique(wanted))
  plan <- if (is.null(only)) {
    plan_prefixes(h, distinct, budget, quick = TRUE)
  } else {
    list(ranking = rep(list(only), length(distinct)), decomposition_work = rep(NA_real_, length(distinct)))
  }
  if (is.null(only)) tell_exact_cost(h, distinct, plan)
  values <- if (bigz) rep(NA_character_, length(distinct)) else rep(NA_real_, length(distinct))
  refusals <- vector("list", length(distinct))
  tried <- lapply(distinct, function(k) character())
  next_engine <- function(i) {
    left <- setdiff(plan$ranking[[i]], tried[[i]])
    if (length(left) == 0L) NA_character_ else left[1L]
  }
  # What refusing prefix i by `engine` records: the call's figures and width.
  note_refusal <- function(i, engine, found, place) {
    refusals[[i]][[engine]] <<- list(need = found$need, width = found$widths[place],
                                     projected = plan$decomposition_work[i])
    tried[[i]] <<- c(tried[[i]], engine)
  }
  planned_refusals <- function(i) {
    out <- refusals[[i]]
    if (is.null(only) && !("decomposition" %in% names(out))) {
      out$decomposition <- list(planned = plan$decomposition_work[i], width = plan$width[i])
    }
    out[intersect(c("sweep", "decomposition", "branching"), names(out))]
  }
  # The sweep's order of the whole hypergraph, chosen once for all the calls
  # that sweep where more than one prefix is counted.
  order <- NULL
  run <- function(engine, wanted, progress) {
    if (engine == "sweep" && is.null(order) && length(distinct) > 1L) order <<- exact_order(h, length(h$edges))
    exact_engines[[engine]](h, wanted, how$mode, how$budget, progress, order)
  }
  pending <- seq_along(distinct)
  while (length(pending) > 0L) {
    engines <- vapply(pending, next_engine, "")
    if (anyNA(engines)) break
    groups <- split(pending, factor(engines, levels = unique(engines)))
    for (engine in names(groups)) {
      places <- rev(groups[[engine]])
      found <- run(engine, distinct[places], native_progress(length(places)))
      done <- if (found$refused == 0L) seq_along(places) else seq_len(found$refused - 1L)
      values[places[done]] <- found$values[done]
      if (found$refused > 0L) note_refusal(places[found$refused], engine, found, found$refused)
      pending <- setdiff(pending, places[done])
    }
  }
  if (length(pending) > 0L) {
    stuck <- min(pending[is.na(vapply(pending, next_engine, ""))])
    counted <- which(!is.na(values) & seq_along(distinct) < stuck)
    counted <- if (length(counted) > 0L) max(counted) else 0L
    probe <- function(i) {
      for (engine in plan$ranking[[i]]) {
        found <- run(engine, distinct[i], NULL)
        if (found$refused == 0L) {
          return(list(ratio = max(found$need[["work"]], 1) / found$need[["max_work"]]))
        }
        note_refusal(i, engine, found, 1L)
      }
      list(refusals = planned_refusals(i))
    }
    search <- first_refused(stuck, counted, planned_refusals(stuck), probe)
    refuse_count(distinct[search$refused], search$refusals, budget,
                 if (search$counted > 0L) distinct[search$counted] else NULL)
  }
  values[match(wanted, distinct)]
}

# Tells, as a `velquist_cost` message, the projected time of the exact
# counts of `distinct` by the plan `plan` where it passes
# getOption("velquist.cost_notice", 30) seconds. Each engine is held to the
# budget, so a prefix projects at most the budget's time.
tell_exact_cost <- function(h, distinct, plan) {
  seconds <- sum(plan$seconds)
  if (seconds <= cost_notice_limit()) return(seconds)
  widest <- which.max(plan$seconds)
  text <- paste0("count_indep_exact(): ", plural(length(distinct), "prefix", "prefixes"),
                 " are projected to take up to ", duration(seconds), " on one 2 GHz core",
                 " (prefix ", distinct[widest], " by ", plan$engine[widest], ": ", duration(plan$seconds[widest]),
                 "). See exact_plan() for each prefix.")
  message(structure(class = c("velquist_cost", "message", "condition"),
                    list(message = paste0(text, "\n"), call = NULL, seconds = seconds,
                         alternatives = c(prefixes = NA_real_, smc = NA_real_))))
  seconds
}

# The sweep's counts alone, as chosen_counts() gives them, for tests and
# benchmarks that compare the engines.
sweep_counts <- function(h, wanted, log, bigz, budget = 1) {
  chosen_counts(h, wanted, log, bigz, budget, only = "sweep")
}

# The tree decomposition's counts alone.
decomposition_counts <- function(h, wanted, log, bigz, budget = 1) {
  chosen_counts(h, wanted, log, bigz, budget, only = "decomposition")
}
