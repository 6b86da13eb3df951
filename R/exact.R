#' Exact numbers of independent sets of every edge prefix
#'
#' `count_indep_exact()` counts, for each k, the vertex sets that contain none
#' of the edges 1 to k entirely, by going through every vertex set. It is
#' meant for checking estimates from [count_indep()] on small hypergraphs.
#'
#' Vertices that lie in no edge double every count each and are taken into
#' account by a power of two, so only the vertices that lie in some edge are
#' enumerated: at most 30 of them. For each set of those vertices the function
#' finds the first edge the set contains; the count of prefix k is the number
#' of sets whose first contained edge comes after k. The sets are laid out as a
#' table of (first half of the vertices) by (second half), in which the sets
#' that contain a given edge form a sub-table, so every edge is marked in one
#' vectorised assignment, last edge first, leaving each set marked with its
#' first edge.
#'
#' Memory use is 4 bytes for each of the 2^k sets of the k vertices in edges:
#' 64 MB for 24 vertices, doubling with each further vertex. The time grows
#' with the number of sets that contain each edge, 2^(k - size) for an edge of
#' `size` vertices, summed over the edges: 24 vertices take about a second.
#'
#' As in [count_indep()], an edge without vertices never makes a set
#' dependent, so its prefix has the same count as the prefix before it.
#' The counts are exact: each is a whole number below 2^31 times a power of
#' two, which a double holds without rounding. Counts beyond the largest double
#' (about 1.8e308, from about 1,024 vertices) come back as `Inf`, with a
#' warning.
#'
#' @param h A hypergraph, as made by [hypergraph()] or [as_hypergraph()].
#' @return A numeric vector of length m (`numeric(0)` for a hypergraph without
#'   edges); entry k is the number of independent sets of the first k edges.
#' @seealso [count_indep()] for estimates of larger hypergraphs.
#' @examples
#' # A triangle on three vertices: 6, then 5, then 4 independent sets
#' h <- hypergraph(list(c(1, 2), c(2, 3), c(1, 3)), n = 3)
#' count_indep_exact(h)
#'
#' # 20 random vertices, 15 edges
#' set.seed(3)
#' count_indep_exact(rhypergraph(20, 15, 0.2))
#' @export
count_indep_exact <- function(h) {
  h <- check_hypergraph(h, "h")
  edges <- h$edges
  m <- length(edges)
  if (m == 0L) return(numeric(0))

  # Number the vertices that lie in edges 0..k-1: they become the bits of a
  # set's code.
  covered <- sort(unique(unlist(edges, use.names = FALSE)))
  k <- length(covered)
  if (k > exact_vertex_limit) {
    stop_input("count_indep_exact() goes through every set of the vertices that lie in edges ",
               "and handles at most ", exact_vertex_limit, " such vertices, but `h` has ", k,
               ". Use count_indep() for an estimate.")
  }
  k_low <- k %/% 2L
  k_high <- k - k_low
  codes <- vapply(edges, function(edge) sum(2^(match(edge, covered) - 1L)), 0)

  first_edge <- tryCatch(
    matrix(0L, nrow = 2L^k_low, ncol = 2L^k_high),
    error = function(e) {
      stop_input("count_indep_exact() needs ", format(4 * 2^k / 2^20, big.mark = ","),
                 " MB of memory for the ", k, " vertices in edges of `h` and could not get it.")
    })
  # An edge with no vertices is never contained; an edge equal to an earlier
  # one is never the first contained.
  marked <- which(lengths(edges) > 0L & !duplicated(codes))
  for (e in rev(marked)) {
    low <- as.integer(codes[e] %% 2^k_low)
    high <- as.integer(codes[e] %/% 2^k_low)
    first_edge[supersets(low, k_low) + 1L, supersets(high, k_high) + 1L] <- e
  }

  dependent <- cumsum(tabulate(first_edge, nbins = m))
  counts <- (2^k - dependent) * 2^(h$n - k)
  warn_infinite(counts, "count_indep_exact", "count is beyond", "counts are beyond")
  counts
}

# The most vertices in edges that count_indep_exact() goes through; its table
# then takes 4 GB.
exact_vertex_limit <- 30L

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
