#' Hypergraphs from igraph graphs, and back
#'
#' A graph is the hypergraph whose edges all have two vertices, so counting
#' the independent sets of a graph's hypergraph counts the independent sets of
#' the graph: the vertex sets that hold no two adjacent vertices.
#' `as_hypergraph()` turns an igraph graph into such a hypergraph, and
#' `igraph::as.igraph()` turns a hypergraph whose edges have two vertices
#' (or one) back into a graph.
#'
#' Every graph edge becomes an edge of the hypergraph, in igraph's edge order,
#' so that prefix `k` of the hypergraph is the graph made of all its vertices
#' and its first `k` edges. A self-loop becomes an edge of one vertex, which
#' keeps that vertex out of every independent set. Edge directions are
#' ignored, and parallel edges stay separate edges (each repeats the prefix
#' count of the one before). Vertices keep their igraph numbers.
#'
#' The vertex attribute `name` becomes the vertex names, and the edge
#' attribute `name` the edge names (see [hypergraph()]); numeric `weight`
#' attributes become the fields `vertex_weights` and `edge_weights`, which
#' [write_hgr()] writes when they are whole numbers. Other attributes are not
#' carried over. `as.igraph()` does the reverse: an undirected graph with
#' the hypergraph's vertices, an edge for each edge (an edge of one vertex
#' becomes a self-loop) and the names and weights as those attributes.
#'
#' A hypergraph with an edge of three or more vertices, or of none, is no
#' graph; `as.igraph()` refuses it unless asked for its incidence graph.
#'
#' `as.igraph(h, bipartite = TRUE)` gives the incidence graph of any
#' hypergraph, whatever its edge sizes: a bipartite undirected graph with a
#' vertex for each vertex of `h` (numbers 1 to `n`) and then one for each
#' edge (numbers `n + 1` to `n + m`, in edge order), and a graph edge joining
#' each vertex to each edge it belongs to, edge by edge and in ascending
#' vertex order within an edge. The logical vertex attribute `type` is
#' `FALSE` for vertices and `TRUE` for edges, as igraph's bipartite functions
#' expect. When `h` has vertex or edge names, the attribute `name` holds them
#' (the vertex numbers, or `e1`, `e2`, ..., on the side without names), and
#' the weights of either side become the attribute `weight` (`NA` on a side
#' without weights). An edge without vertices is a vertex of the graph with
#' no graph edge.
#'
#' The igraph package is only needed to build the graph; these methods do
#' not need it attached.
#'
#' @param x An `igraph` graph for `as_hypergraph()`; a hypergraph for
#'   `as.igraph()`.
#' @param n The number of vertices: by default the graph's. A larger `n` adds
#'   vertices in no edge to a graph without vertex names or weights.
#' @param bipartite `FALSE` for the graph whose edges are those of `x` (each
#'   of one or two vertices); `TRUE` for the incidence graph of vertices and
#'   edges, for any edge sizes.
#' @param ... Not used.
#' @return `as_hypergraph()` returns a hypergraph (see [hypergraph()]) with
#'   `igraph::vcount(x)` vertices (or `n`) and `igraph::ecount(x)` edges.
#'   `as.igraph()` returns an undirected `igraph` graph; with `bipartite =
#'   TRUE`, one of `n + m` vertices and as many graph edges as the
#'   hypergraph's edge sizes add up to.
#' @examples
#' if (requireNamespace("igraph", quietly = TRUE)) {
#'   # A path on four vertices has 8 independent sets
#'   g <- igraph::make_graph(~ a - b - c - d)
#'   h <- as_hypergraph(g)
#'   h
#'   count_indep_exact(h)
#'
#'   # And back to a graph
#'   igraph::as.igraph(h)
#'
#'   # Any hypergraph as its incidence graph: vertices, then edges
#'   fano <- read_hgr(system.file("extdata", "fano.hgr", package = "velquist"))
#'   incidence <- igraph::as.igraph(fano, bipartite = TRUE)
#'   table(igraph::V(incidence)$type)
#'   igraph::is_bipartite(incidence)
#' }
#' @exportS3Method as_hypergraph igraph
as_hypergraph.igraph <- function(x, n = NULL, ...) {
  need_igraph("Converting an igraph graph")
  check_no_dots(..., input = "an igraph graph besides `n`")
  count <- igraph::vcount(x)
  vertex_names <- igraph::vertex_attr(x, "name")
  if (!is.null(vertex_names)) vertex_names <- as.character(vertex_names)
  vertex_weights <- numeric_attribute(igraph::vertex_attr(x, "weight"))
  if (is.null(n)) {
    n <- count
  } else {
    n <- check_count(n, "n")
    if (n < count) {
      stop_input("`n` is ", n, ", but the graph has ", plural(count, "vertex", "vertices"), ".")
    }
    if (n > count && !(is.null(vertex_names) && is.null(vertex_weights))) {
      stop_input("`n` is ", n, ", but the graph has ", plural(count, "vertex", "vertices"),
                 " with ", if (is.null(vertex_names)) "weights" else "names",
                 "; vertices can only be added to a graph without vertex names or weights.")
    }
  }
  ends <- igraph::as_edgelist(x, names = FALSE)
  edges <- lapply(seq_len(nrow(ends)), function(i) ends[i, ])
  h <- hypergraph(edges, n = n)
  h <- new_hypergraph(
    .subset2(h, "n"), .subset2(h, "edges"),
    check_names(vertex_names, n, "The graph's vertex attribute `name`", "vertex", "vertices"),
    check_names(edge_names_of(x), length(edges), "The graph's edge attribute `name`", "edge", "edges"))
  h$vertex_weights <- vertex_weights
  h$edge_weights <- numeric_attribute(igraph::edge_attr(x, "weight"))
  h
}

edge_names_of <- function(g) {
  names <- igraph::edge_attr(g, "name")
  if (is.null(names)) NULL else as.character(names)
}

# Weights are only carried when they are numbers.
numeric_attribute <- function(values) {
  if ((is.integer(values) || is.double(values)) && !is.object(values)) as.vector(values) else NULL
}

need_igraph <- function(task) {
  if (!requireNamespace("igraph", quietly = TRUE)) {
    stop_input(task, " needs the igraph package; install it with install.packages(\"igraph\").")
  }
}

#' @rdname as_hypergraph.igraph
#' @exportS3Method igraph::as.igraph
as.igraph.velquist_hypergraph <- function(x, bipartite = FALSE, ...) {
  need_igraph("as.igraph()")
  if (...length() > 0L) stop_input("as.igraph() takes no further arguments for a hypergraph besides `bipartite`.")
  if (!is.logical(bipartite) || length(bipartite) != 1L || is.na(bipartite)) {
    stop_input("`bipartite` must be TRUE or FALSE, not ", describe_value(bipartite), ".")
  }
  x <- check_hypergraph(x, "x")
  if (bipartite) return(incidence_graph(x))
  edges <- .subset2(x, "edges")
  sizes <- lengths(edges)
  bad <- first_true(sizes < 1L | sizes > 2L)
  if (!is.na(bad)) {
    stop_input("A graph's edges have two vertices (or one, a self-loop), but edge ", bad, " of `x` has ",
               sizes[bad], ", so `x` is no graph. Describe it by its incidence matrix, as.matrix(x), ",
               "or by its incidence graph, as.igraph(x, bipartite = TRUE).")
  }
  # An edge {v} is the self-loop from v to v: its first and last vertex.
  first <- vapply(edges, function(e) e[1L], integer(1))
  last <- vapply(edges, function(e) e[length(e)], integer(1))
  g <- igraph::make_empty_graph(.subset2(x, "n"), directed = FALSE)
  g <- igraph::add_edges(g, as.vector(rbind(first, last)))
  if (!is.null(.subset2(x, "vertex_names"))) g <- igraph::set_vertex_attr(g, "name", value = .subset2(x, "vertex_names"))
  if (!is.null(.subset2(x, "edge_names"))) g <- igraph::set_edge_attr(g, "name", value = .subset2(x, "edge_names"))
  if (!is.null(.subset2(x, "vertex_weights"))) {
    g <- igraph::set_vertex_attr(g, "weight", value = .subset2(x, "vertex_weights"))
  }
  if (!is.null(.subset2(x, "edge_weights"))) g <- igraph::set_edge_attr(g, "weight", value = .subset2(x, "edge_weights"))
  g
}

# The bipartite graph of the checked hypergraph `h`: its vertices, then a
# vertex for each edge, joined where a vertex belongs to an edge.
incidence_graph <- function(h) {
  n <- .subset2(h, "n")
  edges <- .subset2(h, "edges")
  m <- length(edges)
  sizes <- lengths(edges)
  ends <- rbind(unlist(edges, use.names = FALSE), n + rep.int(seq_len(m), sizes))
  g <- igraph::make_empty_graph(n + m, directed = FALSE)
  g <- igraph::add_edges(g, as.vector(ends))
  g <- igraph::set_vertex_attr(g, "type", value = rep(c(FALSE, TRUE), c(n, m)))
  vertex_names <- .subset2(h, "vertex_names")
  edge_names <- .subset2(h, "edge_names")
  if (!is.null(vertex_names) || !is.null(edge_names)) {
    if (is.null(vertex_names)) vertex_names <- as.character(seq_len(n))
    if (is.null(edge_names)) edge_names <- paste0("e", seq_len(m))
    g <- igraph::set_vertex_attr(g, "name", value = c(vertex_names, edge_names))
  }
  vertex_weights <- .subset2(h, "vertex_weights")
  edge_weights <- .subset2(h, "edge_weights")
  if (!is.null(vertex_weights) || !is.null(edge_weights)) {
    if (is.null(vertex_weights)) vertex_weights <- rep(NA, n)
    if (is.null(edge_weights)) edge_weights <- rep(NA, m)
    g <- igraph::set_vertex_attr(g, "weight", value = c(vertex_weights, edge_weights))
  }
  g
}
