#' Hypergraphs from igraph graphs
#'
#' A graph is the hypergraph whose edges all have two vertices, so counting
#' the independent sets of a graph's hypergraph counts the independent sets of
#' the graph: the vertex sets that hold no two adjacent vertices.
#'
#' Every graph edge becomes an edge of the hypergraph, in igraph's edge order,
#' so that prefix `k` of the hypergraph is the graph made of all its vertices
#' and its first `k` edges. A self-loop becomes an edge of one vertex, which
#' keeps that vertex out of every independent set. Edge directions are
#' ignored, and parallel edges stay separate edges (each repeats the prefix
#' count of the one before). Vertex and edge attributes are not carried over;
#' vertices keep their igraph numbers.
#'
#' The igraph package is only needed to build the graph; this method does not
#' need it attached.
#'
#' @param x An `igraph` graph.
#' @param ... Not used.
#' @return A hypergraph (see [hypergraph()]) with `igraph::vcount(x)` vertices
#'   and `igraph::ecount(x)` edges.
#' @examples
#' if (requireNamespace("igraph", quietly = TRUE)) {
#'   # A path on four vertices has 8 independent sets
#'   g <- igraph::make_graph(~ a - b - c - d)
#'   h <- as_hypergraph(g)
#'   h$edges
#'   count_indep_exact(h)
#' }
#' @exportS3Method as_hypergraph igraph
as_hypergraph.igraph <- function(x, ...) {
  if (!requireNamespace("igraph", quietly = TRUE)) {
    stop("Converting an igraph graph needs the igraph package; install it with install.packages(\"igraph\").",
         call. = FALSE)
  }
  ends <- igraph::as_edgelist(x, names = FALSE)
  edges <- lapply(seq_len(nrow(ends)), function(i) ends[i, ])
  hypergraph(edges, n = igraph::vcount(x))
}
