#' A hypergraph as an R object
#'
#' A hypergraph behaves like a vector of its edges: `h[i]` keeps some edges,
#' `h[[i]]` gives the vertices of one, `length(h)` counts them, and
#' `as.list(h)` lists them. Its fields are read with `$`, as `h$n` and
#' `h$edges` (see [hypergraph()]). `summary()`,
#' `as.matrix()`, `as.data.frame()` and `all.equal()` work as for other R
#' objects, and `igraph::as.igraph()` makes a graph of a hypergraph whose
#' edges have two vertices, or the incidence graph of any hypergraph (see
#' [as_hypergraph.igraph()]).
#'
#' @section Choosing edges:
#' `h[i]` is the hypergraph of the chosen edges, in the order chosen, on the
#' same vertices. `i` takes what a vector takes: positive edge numbers
#' (repeats choose an edge again), negative numbers (the edges left out),
#' edge names, or a logical vector, recycled over the edges. An index that
#' points past the last edge, an unknown name and `NA` are errors rather than
#' the `NA` a vector would give. Every field whose name starts with `edge_`
#' (the edge names and weights among them) is chosen along with the edges;
#' the vertex fields and the others are kept as they are. When an edge is
#' chosen twice, its name is made unique as [make.unique()] does. Since
#' `h[i]` is a hypergraph, `head(h, k)` is the prefix of the first `k`
#' edges.
#'
#' `h[[i]]` is the vertices of edge `i`, chosen by its number or its name:
#' an integer vector in ascending order, named by the vertex names when the
#' hypergraph has them (as `h[i]` keeps them). A field name such as `"n"` is
#' no edge: `h[["n"]]` is an error that points to `h$n`.
#'
#' @section Conversions:
#' Each conversion gives what [as_hypergraph()] or [hypergraph()] takes back:
#' * `as.matrix(h)` is the incidence matrix, one row per vertex and one
#'   column per edge, 1 where the vertex belongs to the edge and 0 elsewhere,
#'   with the vertex and edge names as row and column names. With
#'   `sparse = TRUE` it is a pattern matrix of the Matrix package
#'   (`ngCMatrix`), for hypergraphs too large for a dense matrix.
#' * `as.data.frame(h)` holds one row per (edge, vertex) pair, edge by edge
#'   and in ascending vertex order within an edge. The columns `edge` and
#'   `vertex` are numbers, or factors whose levels are the names when there
#'   are names. The levels keep vertices in no edge and edges without
#'   vertices; with numbers, pass `n = n_vertices(h)` to `as_hypergraph()` to
#'   keep the vertices in no edge, and edges without vertices are lost.
#' * `as.list(h)` is the list of edges (vertex numbers), named by the edge
#'   names; `as_hypergraph(as.list(h), n = n_vertices(h), vertex_names =
#'   h$vertex_names)` gives `h` back.
#'
#' Weights and other extra fields stay behind in the matrix, the data frame
#' and the list.
#'
#' @section Comparing:
#' `all.equal(target, current)` is `TRUE` when both are hypergraphs with the
#' same number of vertices, the same edges in the same order, the same vertex
#' and edge names, and equal weights and other extra fields (compared by
#' [all.equal()], so numbers within its tolerance are equal). The field
#' `fmt` of a hypergraph read by [read_hgr()] only says which weights its
#' file held, and is not compared. Otherwise it returns a character vector
#' describing the differences.
#'
#' @param x,object,target A hypergraph.
#' @param i The edges to keep: edge numbers, negative numbers, edge names or a
#'   logical vector; for `h[[i]]`, one edge number or edge name.
#' @param current The object to compare with `target`.
#' @param sparse `FALSE` for an ordinary integer matrix, `TRUE` for a sparse
#'   one of the Matrix package.
#' @param row.names,optional Not used; must be left at their defaults.
#' @param ... Not used, except by `all.equal()`, which passes them on to the
#'   comparison of weights and extra fields (as `tolerance`, say), and by
#'   `print()` of a summary, which passes them on to the printing of the
#'   size and degree summaries (as `digits`).
#' @return `h[i]`: a hypergraph. `h[[i]]`: an integer vector, named when
#'   the vertices are. `length()`: the number of edges, an integer.
#'   `as.list()`: a list of integer vectors. `as.matrix()`: an integer
#'   matrix of 0 and 1, or an `ngCMatrix`. `as.data.frame()`: a data frame
#'   with the columns `edge` and `vertex`. `all.equal()`: `TRUE` or a
#'   character vector. `summary()`: an object of class `velquist_summary`
#'   that prints the numbers of vertices, isolated vertices (those in no
#'   edge), edges and empty edges, and summaries of the edge sizes and vertex
#'   degrees (the number of edges a vertex is in); its fields `edge_sizes`
#'   and `vertex_degrees` hold these summaries, as [summary()] gives them for
#'   a vector of numbers.
#' @examples
#' h <- hypergraph(list(1:2, 2:4, c(1, 4), 5), n = 6)
#' h[1:3]
#' h[-1]
#' h[[2]]
#' length(h)
#' head(h, 2)
#' summary(h)
#'
#' # Named vertices and edges
#' clubs <- hypergraph(list(chess = c("ann", "bob"), choir = c("bob", "cy", "dee"),
#'                          rowing = c("ann", "dee")))
#' clubs["choir"]
#' clubs[["choir"]]
#' as.matrix(clubs)
#' as.data.frame(clubs)
#'
#' # Every conversion comes back to the same hypergraph
#' all.equal(as_hypergraph(as.matrix(clubs)), clubs)
#' all.equal(as_hypergraph(as.data.frame(clubs)), clubs)
#' all.equal(clubs[1:2], clubs)
#' @name hypergraph-methods
NULL

#' @rdname hypergraph-methods
#' @export
print.velquist_hypergraph <- function(x, ...) {
  n <- .subset2(x, "n")
  edges <- .subset2(x, "edges")
  sizes <- lengths(edges)
  m <- length(sizes)
  vertex_names <- .subset2(x, "vertex_names")
  edge_names <- .subset2(x, "edge_names")
  cat("<velquist hypergraph> ", plural(n, "vertex", "vertices"), ", ",
      plural(m, "edge", "edges"), "\n", sep = "")
  if (!is.null(vertex_names)) {
    shown <- min(n, 8L)
    cat("Vertices: ", paste(vertex_names[seq_len(shown)], collapse = ", "),
        if (n > shown) ", ...", "\n", sep = "")
  }
  if (m > 0L) {
    sorted <- sort(sizes)
    median <- (sorted[(m + 1L) %/% 2L] + sorted[m %/% 2L + 1L]) / 2
    cat("Edge sizes: min ", sorted[1L], ", median ", format(median), ", max ", sorted[m], "\n",
        sep = "")
    shown <- min(m, 5L)
    formatted <- vapply(edges[seq_len(shown)], format_edge, "", vertex_names = vertex_names)
    if (!is.null(edge_names)) formatted <- paste(edge_names[seq_len(shown)], "=", formatted)
    cat("Edges: ", paste(formatted, collapse = " "), if (m > shown) " ...", "\n", sep = "")
  }
  invisible(x)
}

# "{1, 2, 3}" or "{ann, bob}", with long edges cut short.
format_edge <- function(edge, vertex_names = NULL) {
  shown <- edge[seq_len(min(length(edge), 8L))]
  if (!is.null(vertex_names)) shown <- vertex_names[shown]
  paste0("{", paste(shown, collapse = ", "), if (length(edge) > 8L) ", ...", "}")
}

#' @rdname hypergraph-methods
#' @export
`[.velquist_hypergraph` <- function(x, i, ...) {
  if (nargs() > 2L) {
    stop_input("A hypergraph takes one index, the edges to keep, as in `h[i]`; ",
               "use as.matrix() for its incidence matrix.")
  }
  # Choosing edges moves them without reading them, so the vertices are left
  # for the full check of whatever function takes the result.
  x <- check_hypergraph(x, "x", deep = FALSE)
  if (missing(i)) return(x)
  m <- length(.subset2(x, "edges"))
  chosen <- edge_index(i, m, .subset2(x, "edge_names"))
  check_field_lengths(x, "x")
  out <- unclass(x)
  out$edges <- out$edges[chosen]
  for (field in grep("^edge_", names(out), value = TRUE)) {
    out[[field]] <- out[[field]][chosen]
  }
  if (length(out$edge_names) > 0L) {
    out$edge_names <- make.unique(out$edge_names)
  } else {
    out$edge_names <- NULL  # no edges, no names (as in new_hypergraph())
  }
  structure(out, class = class(x))
}

#' @rdname hypergraph-methods
#' @export
`[[.velquist_hypergraph` <- function(x, i, ...) {
  if (nargs() != 2L || missing(i)) {
    stop_input("A hypergraph takes one index, the edge whose vertices to give, as in `h[[i]]`.")
  }
  x <- check_hypergraph(x, "x", deep = FALSE)
  edge_names <- .subset2(x, "edge_names")
  if (is.character(i) && length(i) == 1L && !i %in% edge_names && i %in% names(x)) {
    stop_input("`h[[\"", i, "\"]]` asks for an edge named \"", i, "\", which the hypergraph does not have; ",
               "read its fields with `$`, as `h$", i, "`.")
  }
  if (length(i) != 1L || is.logical(i) || (is.numeric(i) && !is.na(i) && i < 1)) {
    stop_input("`i` must be one edge number or edge name, not ", describe_value(i), ".")
  }
  edge <- .subset2(x, "edges")[[edge_index(i, length(x), edge_names)]]
  vertex_names <- .subset2(x, "vertex_names")
  if (!is.null(vertex_names)) names(edge) <- vertex_names[edge]
  edge
}

# The positions (1..m) that an index `i` chooses among `m` edges named
# `edge_names` (or NULL), as vector indexing would choose them, but with an
# error where indexing would give NA.
edge_index <- function(i, m, edge_names) {
  if (is.factor(i)) i <- as.character(i)
  if (is.object(i) || !(is.logical(i) || is.numeric(i) || is.character(i))) {
    stop_input("`i` must be edge numbers, edge names or a logical vector, not ",
               describe_value(i), ".")
  }
  at <- first_true(is.na(i))
  if (!is.na(at)) stop_input("`i` has NA at position ", at, "; say which edges to keep.")
  if (is.logical(i)) {
    if (length(i) > m) {
      stop_input("`i` is a logical vector of length ", length(i), ", but the hypergraph has ",
                 plural(m, "edge", "edges"), ".")
    }
    return(if (length(i) == 0L) integer(0) else which(rep_len(i, m)))
  }
  if (is.character(i)) {
    if (is.null(edge_names)) {
      stop_input("`i` names edges, but the edges of the hypergraph have no names.")
    }
    chosen <- match(i, edge_names)
    at <- first_true(is.na(chosen))
    if (!is.na(at)) stop_input("`i` names edge ", format_value(i[at]), ", which the hypergraph does not have.")
    return(chosen)
  }
  at <- first_true(!is.finite(i) | i != round(i))
  if (!is.na(at)) stop_input("`i` holds ", format_value(i[at]), "; edges are chosen by whole numbers.")
  at <- first_true(abs(i) > m)
  if (!is.na(at)) {
    stop_input("`i` ", if (i[at] > 0) "chooses" else "leaves out", " edge ", format_value(abs(i[at])),
               ", but the hypergraph has ", plural(m, "edge", "edges"), ".")
  }
  if (any(i < 0)) {
    if (any(i > 0)) {
      stop_input("`i` holds both positive and negative numbers; choose edges by one or the other.")
    }
    return(seq_len(m)[i])
  }
  as.integer(i[i != 0])
}

#' @rdname hypergraph-methods
#' @export
length.velquist_hypergraph <- function(x) {
  length(.subset2(x, "edges"))
}

#' @rdname hypergraph-methods
#' @export
as.list.velquist_hypergraph <- function(x, ...) {
  check_no_dots(..., fun = "as.list()", input = "a hypergraph")
  x <- check_hypergraph(x, "x", deep = FALSE)
  edges <- .subset2(x, "edges")
  names(edges) <- .subset2(x, "edge_names")
  edges
}

#' @rdname hypergraph-methods
#' @export
as.matrix.velquist_hypergraph <- function(x, sparse = FALSE, ...) {
  check_no_dots(..., fun = "as.matrix()", input = "a hypergraph")
  if (!isTRUE(sparse) && !isFALSE(sparse)) {
    stop_input("`sparse` must be TRUE or FALSE, not ", describe_value(sparse), ".")
  }
  x <- check_hypergraph(x, "x")
  n <- .subset2(x, "n")
  edges <- .subset2(x, "edges")
  sizes <- lengths(edges)
  m <- length(edges)
  dimnames <- list(.subset2(x, "vertex_names"), .subset2(x, "edge_names"))
  members <- unlist(edges, use.names = FALSE)
  if (sparse) {
    if (!requireNamespace("Matrix", quietly = TRUE)) {
      stop_input("`sparse = TRUE` needs the Matrix package; install it with ",
                 "install.packages(\"Matrix\").")
    }
    return(Matrix::sparseMatrix(i = members, p = c(0L, cumsum(sizes)), dims = c(n, m),
                                dimnames = dimnames))
  }
  incidence <- matrix(0L, nrow = n, ncol = m)
  incidence[cbind(members, rep.int(seq_len(m), sizes))] <- 1L
  if (!is.null(dimnames[[1L]]) || !is.null(dimnames[[2L]])) dimnames(incidence) <- dimnames
  incidence
}

#' @rdname hypergraph-methods
#' @export
as.data.frame.velquist_hypergraph <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_no_dots(..., fun = "as.data.frame()", input = "a hypergraph")
  if (!is.null(row.names)) stop_input("`row.names` is not used for a hypergraph; leave it NULL.")
  if (!isFALSE(optional)) stop_input("`optional` is not used for a hypergraph; leave it FALSE.")
  x <- check_hypergraph(x, "x")
  edges <- .subset2(x, "edges")
  edge <- rep.int(seq_along(edges), lengths(edges))
  vertex <- unlist(edges, use.names = FALSE)
  if (is.null(vertex)) vertex <- integer(0)
  edge_names <- .subset2(x, "edge_names")
  vertex_names <- .subset2(x, "vertex_names")
  if (!is.null(edge_names)) edge <- structure(edge, levels = edge_names, class = "factor")
  if (!is.null(vertex_names)) vertex <- structure(vertex, levels = vertex_names, class = "factor")
  data.frame(edge = edge, vertex = vertex)
}

#' @rdname hypergraph-methods
#' @method all.equal velquist_hypergraph
#' @export
all.equal.velquist_hypergraph <- function(target, current, ...) {
  target <- check_hypergraph(target, "target")
  if (!inherits(current, "velquist_hypergraph")) {
    return(paste0("target is a hypergraph, current is ", describe_value(current)))
  }
  current <- check_hypergraph(current, "current")
  out <- character(0)
  n <- c(.subset2(target, "n"), .subset2(current, "n"))
  if (n[1L] != n[2L]) out <- c(out, paste0("Numbers of vertices (", n[1L], ", ", n[2L], ") differ"))
  a <- .subset2(target, "edges")
  b <- .subset2(current, "edges")
  if (length(a) != length(b)) {
    out <- c(out, paste0("Numbers of edges (", length(a), ", ", length(b), ") differ"))
  }
  common <- seq_len(min(length(a), length(b)))
  differ <- common[!vapply(common, function(k) identical(a[[k]], b[[k]]), logical(1))]
  if (length(differ) > 0L) {
    k <- differ[1L]
    out <- c(out, paste0(plural(length(differ), "edge differs", "edges differ"),
                         if (length(a) != length(b)) " among the first " else "",
                         if (length(a) != length(b)) length(common) else "",
                         ", the first being edge ", k, ": ", format_edge(a[[k]]), " in target, ",
                         format_edge(b[[k]]), " in current"))
  }
  out <- c(out, compare_field(.subset2(target, "vertex_names"), .subset2(current, "vertex_names"), "Vertex names"))
  out <- c(out, compare_field(.subset2(target, "edge_names"), .subset2(current, "edge_names"), "Edge names"))
  fields <- setdiff(union(names(target), names(current)), c("n", "edges", "vertex_names", "edge_names", "fmt"))
  for (field in fields) {
    label <- switch(field, edge_weights = "Edge weights", vertex_weights = "Vertex weights",
                    paste0("Field `", field, "`"))
    out <- c(out, compare_field(.subset2(target, field), .subset2(current, field), label, ...))
  }
  if (length(out) == 0L) TRUE else out
}

# A field present in one hypergraph only, or all.equal()'s own account of
# how the two values differ, each line prefixed with `label`.
compare_field <- function(a, b, label, ...) {
  if (is.null(a) && is.null(b)) return(character(0))
  if (is.null(a) || is.null(b)) {
    return(paste0(label, ": only ", if (is.null(a)) "current" else "target", " has them"))
  }
  result <- all.equal(a, b, ...)
  if (isTRUE(result)) character(0) else paste0(label, ": ", result)
}

#' @rdname hypergraph-methods
#' @export
summary.velquist_hypergraph <- function(object, ...) {
  check_no_dots(..., fun = "summary()", input = "a hypergraph")
  object <- check_hypergraph(object, "object")
  n <- .subset2(object, "n")
  edges <- .subset2(object, "edges")
  sizes <- lengths(edges)
  members <- unlist(edges, use.names = FALSE)
  # Degrees are counted only for the vertices in some edge, so that a
  # hypergraph of many vertices and few edges costs no vector of length n.
  ids <- unique(members)
  in_edges <- tabulate(match(members, ids), nbins = length(ids))
  structure(list(
    n = n,
    m = length(edges),
    isolated = n - length(in_edges),
    empty_edges = sum(sizes == 0L),
    order_width = as.vector(order_width(object)),
    edge_sizes = if (length(sizes) > 0L) summary(sizes) else NULL,
    vertex_degrees = if (n > 0L) summary_with_zeros(in_edges, n - length(in_edges)) else NULL,
    fields = setdiff(names(object), c("n", "edges"))
  ), class = "velquist_summary")
}

# summary() of the vector made of `values` and `zeros` zeros, computed
# without building that vector: the quantiles of R's default method (type
# 7) pick sorted positions, and the first `zeros` positions hold 0.
summary_with_zeros <- function(values, zeros) {
  values <- sort(as.double(values))
  total <- zeros + length(values)
  at <- function(k) ifelse(k <= zeros, 0, values[pmax(k - zeros, 1)])
  index <- 1 + (total - 1) * c(0, 0.25, 0.5, 0.75, 1)
  lo <- floor(index)
  hi <- ceiling(index)
  h <- index - lo
  q <- at(lo)
  between <- index > lo & at(hi) != q
  q[between] <- (1 - h[between]) * q[between] + h[between] * at(hi[between])
  out <- c(q[1:3], sum(values) / total, q[4:5])
  names(out) <- c("Min.", "1st Qu.", "Median", "Mean", "3rd Qu.", "Max.")
  class(out) <- c("summaryDefault", "table")
  out
}

#' @rdname hypergraph-methods
#' @export
print.velquist_summary <- function(x, ...) {
  cat("<velquist hypergraph summary>\n")
  cat("Vertices: ", x$n, if (x$n > 0L) paste0(" (", x$isolated, " in no edge)"), "\n", sep = "")
  cat("Edges: ", x$m, if (x$m > 0L) paste0(" (", x$empty_edges, " without vertices)"), "\n", sep = "")
  if (!is.null(x$order_width)) cat("Order width: ", x$order_width, " (see order_width())\n", sep = "")
  if (!is.null(x$edge_sizes)) {
    cat("\nEdge sizes (vertices per edge):\n")
    print(x$edge_sizes, ...)
  }
  if (!is.null(x$vertex_degrees)) {
    cat("\nVertex degrees (edges per vertex):\n")
    print(x$vertex_degrees, ...)
  }
  if (length(x$fields) > 0L) {
    cat("\nFields besides n and edges: ", paste(x$fields, collapse = ", "), "\n", sep = "")
  }
  invisible(x)
}
