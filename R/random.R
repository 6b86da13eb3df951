#' A random hypergraph
#'
#' `rhypergraph()` makes a hypergraph on `n` vertices with `m` edges in which
#' every vertex joins every edge with probability `p`, independently of
#' everything else. Edges may come out empty, and two edges may be equal.
#'
#' The draws are made edge by edge, and within an edge vertex by vertex: one
#' uniform number from R's generator for every (edge, vertex) pair, `n * m` in
#' all, whatever `p` is. A vertex joins an edge when `p` is strictly greater
#' than its draw, so `p = 0` gives empty edges and `p = 1` full ones. The
#' package's compiled random generator draws in the same order, so a seed
#' gives the same hypergraph from either; in R terms,
#' `set.seed(s); rhypergraph(n, m, p)` makes edge `e` of the vertices `v` for
#' which `matrix(runif(n * m), nrow = n)[v, e] < p` after `set.seed(s)`.
#'
#' @param n The number of vertices: a single whole number between 0 and
#'   2147483647.
#' @param m The number of edges: a single whole number between 0 and
#'   2147483647.
#' @param p The probability that a vertex belongs to an edge: a single number
#'   between 0 and 1.
#' @return A hypergraph (see [hypergraph()]).
#' @examples
#' set.seed(7)
#' h <- rhypergraph(30, 20, 0.1)
#' h
#'
#' # The same hypergraph from the uniform draws themselves
#' set.seed(7)
#' u <- matrix(runif(30 * 20), nrow = 30)
#' identical(lapply(1:20, function(e) which(u[, e] < 0.1)), h$edges)
#' @importFrom stats runif
#' @export
rhypergraph <- function(n, m, p) {
  n <- check_count(n, "n")
  m <- check_count(m, "m")
  if (!(is.integer(p) || is.double(p)) || is.object(p) || length(p) != 1L) {
    stop_input("`p` must be a single probability between 0 and 1, not ", describe_value(p), ".")
  }
  if (is.na(p) || p < 0 || p > 1) {
    stop_input("`p` must be a single probability between 0 and 1, not ", format_value(p), ".")
  }

  # Draw a block of whole edges at a time: a column of `n` uniforms per edge,
  # so the draws follow the edge-major order without holding all n * m of them.
  per_block <- max(1, floor(2^22 / max(n, 1L)))
  edges <- vector("list", m)
  first <- 1
  while (first <= m) {
    count <- min(per_block, m - first + 1)
    u <- matrix(runif(n * count), nrow = n)
    # which() scans column by column: members come out grouped by edge, in
    # ascending vertex order.
    members <- which(u < p, arr.ind = TRUE)
    edges[first:(first + count - 1)] <- split_by_edge(unname(members[, 1L]), members[, 2L], count)
    first <- first + count
  }
  new_hypergraph(n, edges)
}

