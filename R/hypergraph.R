#' Hypergraphs
#'
#' `hypergraph()` builds a hypergraph from a list of edges, each edge a vector
#' of vertex numbers or of vertex names. `as_hypergraph()` turns other
#' descriptions into one: an incidence matrix (dense, or sparse from the
#' Matrix package) or a data frame of (edge, vertex) pairs. `n_vertices()` and
#' `n_edges()` read the two counts.
#'
#' Vertices are numbered from 1 to `n`; vertices that no edge names are still
#' part of the hypergraph and count towards its independent sets. Edges are
#' numbered in the order given, and that order matters: [count_indep()] counts
#' the independent sets of every edge prefix (the first edge, the first two,
#' and so on).
#'
#' An edge is a set, so a vertex named twice in one edge counts once, and the
#' vertices of every edge are stored in ascending order. An edge may have no
#' vertices: it never makes a vertex set dependent, so its prefix has as many
#' independent sets as the prefix before it. A list of no edges is a valid
#' hypergraph with `m = 0`.
#'
#' A hypergraph is an R object like others: `h[i]` keeps the chosen edges,
#' `length(h)` is the number of edges, and `summary()`, `as.matrix()`,
#' `as.data.frame()`, `as.list()` and `all.equal()` work on it (see
#' [hypergraph-methods]).
#'
#' @section Vertex and edge names:
#' Vertices and edges may carry names. Each name must be a non-empty string,
#' different from the other names of its kind. Names only label: the vertices
#' are still numbered from 1 to `n`, and counting ignores the names.
#'
#' * Edges whose vertices are character vectors name their vertices. Without
#'   `vertex_names`, the vertices are numbered in the order in which their
#'   names first appear, and `n` can only be the number of names.
#' * `vertex_names` names all `n` vertices at once, in vertex order; edges may
#'   then give their vertices by number or by one of these names.
#' * The names of the list `edges` name the edges.
#'
#' Incidence matrices take the vertex names from their row names and the edge
#' names from their column names; data frames from their edge and vertex
#' columns (see below).
#'
#' @section Incidence matrices:
#' A logical or 0/1 matrix with one row per vertex and one column per edge:
#' vertex `i` belongs to edge `j` when `x[i, j]` is `TRUE` or 1. The number of
#' rows is the number of vertices. A sparse matrix of the Matrix package of
#' class `dgCMatrix`, `lgCMatrix` or `ngCMatrix` is read as it is stored,
#' without building the dense matrix; a stored 0 or `FALSE` is not a
#' membership. Convert other sparse classes with
#' `as(x, "CsparseMatrix")` first.
#'
#' @section Data frames:
#' A data frame of (edge, vertex) pairs, one row per membership: its columns
#' `edge` and `vertex`, or, without such names, its only two columns in that
#' order.
#'
#' Edges are identified by
#' * whole numbers from 1: the edges follow these numbers in ascending order,
#'   so that edge `k` is made of the rows with the `k`-th smallest number.
#'   When the numbers run from 1 to m, edge `k` is made of the rows whose edge
#'   is `k`. A number that does not occur makes no edge, and the numbers
#'   themselves are not kept;
#' * a factor: the edges follow the levels, an unused level being an edge
#'   without vertices. The levels become the edge names;
#' * a character vector: the edges follow the order in which their names first
#'   appear. The names become the edge names.
#'
#' Vertices are identified by
#' * whole numbers from 1: vertex numbers, as in a list of edges, with `n` as
#'   the number of vertices when some have no row;
#' * a factor: the levels name the vertices, in vertex order; an unused level
#'   is a vertex in no edge;
#' * a character vector: vertex names, the vertices numbered in the order in
#'   which their names first appear.
#'
#' An edge without vertices has no row, so only a factor of edges can
#' describe one; [as.data.frame()][hypergraph-methods] gives such a factor
#' when the edges have names.
#'
#' @param edges A list with one element per edge, each a vector of whole vertex
#'   numbers between 1 and `n` (integer or double) or a character vector of
#'   vertex names. Names on the list become edge names.
#' @param n The number of vertices. By default the number of vertex names,
#'   or without names the largest vertex that an edge names (0 when no edge
#'   names one).
#' @param vertex_names `NULL`, or a character vector naming every vertex, in
#'   vertex order.
#' @param x An object to turn into a hypergraph: a list of edges (as for
#'   `hypergraph()`), a logical or 0/1 incidence matrix (dense, or a
#'   `dgCMatrix`, `lgCMatrix` or `ngCMatrix`), a data frame of (edge, vertex)
#'   pairs, an igraph graph (see [as_hypergraph.igraph()]), or a hypergraph
#'   (checked and returned).
#' @param h A hypergraph, as made by `hypergraph()` or `as_hypergraph()`.
#' @param ... Passed on to methods; the list method takes `n` and
#'   `vertex_names`, the data frame and igraph methods take `n`.
#'
#' @return `hypergraph()` and `as_hypergraph()` return an object of class
#'   `velquist_hypergraph`: a list holding `n`, the number of vertices (an
#'   integer), and `edges`, a list of integer vectors, one per edge, each in
#'   ascending order without repeats. When there are names, the fields
#'   `vertex_names` (a character vector of length `n`) and `edge_names` (one
#'   per edge) hold them; without names these fields are absent. Other
#'   functions may add fields (such as weights read from a file); functions
#'   that take a hypergraph keep them. Fields whose names start with `edge_`
#'   hold one value per edge and follow the edges when `h[i]` picks some;
#'   fields starting with `vertex_` hold one value per vertex.
#'   `n_vertices()` and `n_edges()` return an integer.
#'
#' @examples
#' # Five vertices; the first edge names vertex 2 twice, which counts once
#' h <- hypergraph(list(c(1, 2, 2), c(2, 3, 4), 5:3), n = 5)
#' h
#' h$edges
#' n_vertices(h)
#' n_edges(h)
#'
#' # The same hypergraph from an incidence matrix (rows are vertices) ...
#' incidence <- matrix(FALSE, nrow = 5, ncol = 3)
#' incidence[cbind(c(1, 2, 2, 3, 4, 3, 4, 5), c(1, 1, 2, 2, 2, 3, 3, 3))] <- TRUE
#' identical(as_hypergraph(incidence), h)
#'
#' # ... and from (edge, vertex) pairs
#' pairs <- data.frame(edge = c(1, 1, 2, 2, 2, 3, 3, 3),
#'                     vertex = c(1, 2, 2, 3, 4, 3, 4, 5))
#' identical(as_hypergraph(pairs), h)
#'
#' # Named vertices and edges
#' friends <- hypergraph(list(lunch = c("ann", "bob"), trip = c("bob", "cy", "dee")))
#' friends
#' friends$vertex_names
#'
#' # A vertex in no edge needs `vertex_names` (or `n` when unnamed)
#' hypergraph(list(c("ann", "bob")), vertex_names = c("ann", "bob", "cy"))
#'
#' # A sparse incidence matrix
#' if (requireNamespace("Matrix", quietly = TRUE)) {
#'   sparse <- Matrix::sparseMatrix(i = c(1, 2, 2, 3, 4, 3, 4, 5), j = c(1, 1, 2, 2, 2, 3, 3, 3),
#'                                  dims = c(5, 3))
#'   identical(as_hypergraph(sparse), h)
#' }
#' @export
hypergraph <- function(edges, n = NULL, vertex_names = NULL) {
  if (!is.list(edges) || is.object(edges)) {
    hint <- if (is.matrix(edges) || is.data.frame(edges)) {
      " Use as_hypergraph() for an incidence matrix or a data frame of (edge, vertex) pairs."
    } else if (is.numeric(edges)) {
      " For a single edge, wrap it in list()."
    } else {
      ""
    }
    stop_input("`edges` must be a list of vertex vectors, one per edge, not ",
               describe_value(edges), ".", hint)
  }
  if (!is.null(n)) n <- check_count(n, "n")
  if (!is.null(vertex_names)) {
    vertex_names <- check_names(vertex_names, NULL, "`vertex_names`", "vertex", "vertices")
    if (is.null(n)) {
      n <- length(vertex_names)
    } else if (n != length(vertex_names)) {
      stop_input("`n` is ", n, ", but `vertex_names` names ",
                 plural(length(vertex_names), "vertex", "vertices"), ".")
    }
  }
  edge_names <- names(edges)
  if (!is.null(edge_names)) {
    edge_names <- check_names(edge_names, NULL, "`names(edges)`", "edge", "edges")
    names(edges) <- NULL
  }

  # (A classed character edge is left to check_edges(), which refuses it.)
  by_name <- vapply(edges, is.character, logical(1), USE.NAMES = FALSE)
  if (any(by_name)) by_name <- by_name & !vapply(edges, is.object, logical(1), USE.NAMES = FALSE)
  if (any(by_name)) {
    named <- vertices_by_name(edges, by_name, n, vertex_names)
    edges <- named$edges
    vertex_names <- named$vertex_names
    if (is.null(n)) n <- length(vertex_names)
  }
  edges <- check_edges(edges, n, "edges", canonical = FALSE)
  if (is.null(n)) n <- edges$largest
  new_hypergraph(n, edges$edges, vertex_names, edge_names)
}

# Turns the edges that give their vertices by name into vertex numbers: the
# numbers of `vertex_names` when given, otherwise of the names in the order
# they first appear (which become the vertex names).  Edges given by number
# must then be empty: one hypergraph names its vertices one way.
vertices_by_name <- function(edges, by_name, n, vertex_names) {
  by_number <- which(!by_name & lengths(edges) > 0L &
                       vapply(edges, is.numeric, logical(1), USE.NAMES = FALSE))
  if (length(by_number) > 0L) {
    first <- c(which(by_name)[1L], by_number[1L])
    stop_input("`edges[[", min(first), "]]` gives vertices by ",
               if (first[1L] < first[2L]) "name" else "number", " but `edges[[", max(first),
               "]]` by ", if (first[1L] < first[2L]) "number" else "name",
               "; give the vertices of every edge the same way.")
  }
  sizes <- lengths(edges[by_name])
  values <- unlist(edges[by_name], use.names = FALSE)
  if (is.null(values)) values <- character(0)
  edge_of <- rep.int(which(by_name), sizes)
  i <- first_true(is.na(values) | !nzchar(values))
  if (!is.na(i)) {
    stop_input("`edges[[", edge_of[i], "]]` contains ", if (is.na(values[i])) "NA" else "an empty name",
               "; every vertex name must be a non-empty string.")
  }
  if (is.null(vertex_names)) {
    vertex_names <- unique(values)
    if (!is.null(n) && n != length(vertex_names)) {
      stop_input("`n` is ", n, ", but the edges name ",
                 plural(length(vertex_names), "vertex", "vertices"),
                 "; to add vertices in no edge, give all names in `vertex_names`.")
    }
  }
  number <- match(values, vertex_names)
  i <- first_true(is.na(number))
  if (!is.na(i)) {
    stop_input("`edges[[", edge_of[i], "]]` names vertex ", format_value(values[i]),
               ", which is not in `vertex_names`.")
  }
  edges[by_name] <- split_by_edge(number, rep.int(seq_along(sizes), sizes), length(sizes))
  list(edges = edges, vertex_names = vertex_names)
}

# The one place that assembles the object; callers have checked and
# normalised every part already.  Names are only stored when there are some:
# no vertices or no edges have no names, as a matrix without rows or columns
# has none.
new_hypergraph <- function(n, edges, vertex_names = NULL, edge_names = NULL) {
  h <- list(n = n, edges = edges)
  if (length(vertex_names) > 0L) h$vertex_names <- vertex_names
  if (length(edge_names) > 0L) h$edge_names <- edge_names
  structure(h, class = "velquist_hypergraph")
}

#' @rdname hypergraph
#' @export
as_hypergraph <- function(x, ...) {
  UseMethod("as_hypergraph")
}

#' @rdname hypergraph
#' @export
as_hypergraph.default <- function(x, ...) {
  hint <- if (inherits(x, "Matrix")) {
    paste0(" For a sparse incidence matrix, convert it with as(x, \"CsparseMatrix\") first;",
           " a dgCMatrix, lgCMatrix or ngCMatrix is read directly.")
  } else {
    " Give a list of edges, an incidence matrix or a data frame of (edge, vertex) pairs."
  }
  stop_input("Cannot make a hypergraph from ", describe_value(x), ".", hint)
}

#' @rdname hypergraph
#' @export
as_hypergraph.velquist_hypergraph <- function(x, ...) {
  check_no_dots(..., input = "a hypergraph")
  check_hypergraph(x, "x")
}

#' @rdname hypergraph
#' @export
as_hypergraph.list <- function(x, n = NULL, vertex_names = NULL, ...) {
  check_no_dots(..., input = "a list of edges besides `n` and `vertex_names`")
  hypergraph(x, n = n, vertex_names = vertex_names)
}

#' @rdname hypergraph
#' @export
as_hypergraph.matrix <- function(x, ...) {
  check_no_dots(..., input = "an incidence matrix (its rows are the vertices)")
  if (!(is.logical(x) || is.numeric(x))) {
    stop_input("An incidence matrix must be logical or hold 0 and 1, not ",
               describe_value(x), ".")
  }
  bad <- which(is.na(x) | !(x == 0 | x == 1))
  if (length(bad) > 0L) {
    cell <- arrayInd(bad[1L], dim(x))
    stop_input("An incidence matrix must hold only TRUE/FALSE or 0/1, but `x[",
               cell[1L], ", ", cell[2L], "]` is ", format_value(x[bad[1L]]), ".")
  }
  n <- check_count(nrow(x), "nrow(x)")
  m <- check_count(ncol(x), "ncol(x)")
  # which() walks the matrix column by column, so the members of every edge
  # come out grouped by edge and in ascending vertex order.
  members <- which(x != 0, arr.ind = TRUE)
  new_hypergraph(n, split_by_edge(unname(members[, 1L]), members[, 2L], m),
                 check_names(rownames(x), n, "`rownames(x)`", "vertex", "vertices"),
                 check_names(colnames(x), m, "`colnames(x)`", "edge", "edges"))
}

# Sparse incidence matrices of the Matrix package, read from their
# compressed columns: column j holds the entries p[j] + 1 to p[j + 1], whose
# rows (counted from 0) are in `i` and values in `x`.  A pattern matrix has
# no values: every stored entry is a membership.

#' @rdname hypergraph
#' @export
as_hypergraph.dgCMatrix <- function(x, ...) {
  check_no_dots(..., input = "an incidence matrix (its rows are the vertices)")
  sparse_hypergraph(x, x@x)
}

#' @rdname hypergraph
#' @export
as_hypergraph.lgCMatrix <- function(x, ...) {
  check_no_dots(..., input = "an incidence matrix (its rows are the vertices)")
  sparse_hypergraph(x, x@x)
}

#' @rdname hypergraph
#' @export
as_hypergraph.ngCMatrix <- function(x, ...) {
  check_no_dots(..., input = "an incidence matrix (its rows are the vertices)")
  sparse_hypergraph(x, NULL)
}

sparse_hypergraph <- function(x, values) {
  n <- check_count(x@Dim[1L], "nrow(x)")
  m <- check_count(x@Dim[2L], "ncol(x)")
  rows <- x@i + 1L
  p <- x@p
  if (length(p) != m + 1L || p[1L] != 0L || is.unsorted(p) || p[m + 1L] != length(rows) ||
      (!is.null(values) && length(values) != length(rows))) {
    stop_input("`x` is not a valid compressed sparse matrix: its slots `p`, `i` and `x` disagree.")
  }
  edge_of <- rep.int(seq_len(m), diff(p))
  if (!is.null(values)) {
    bad <- which(is.na(values) | !(values == 0 | values == 1))
    if (length(bad) > 0L) {
      stop_input("An incidence matrix must hold only TRUE/FALSE or 0/1, but `x[",
                 rows[bad[1L]], ", ", edge_of[bad[1L]], "]` is ", format_value(values[bad[1L]]), ".")
    }
    member <- values != 0
    rows <- rows[member]
    edge_of <- edge_of[member]
  }
  # The full check sorts and bounds the rows, should the object break the
  # class's promises.
  edges <- check_edges(split_by_edge(rows, edge_of, m), n, "x", canonical = FALSE)$edges
  dimnames <- x@Dimnames
  new_hypergraph(n, edges,
                 check_names(dimnames[[1L]], n, "`rownames(x)`", "vertex", "vertices"),
                 check_names(dimnames[[2L]], m, "`colnames(x)`", "edge", "edges"))
}

#' @rdname hypergraph
#' @export
as_hypergraph.data.frame <- function(x, n = NULL, ...) {
  check_no_dots(..., input = "a data frame besides `n`")
  if (!is.null(n)) n <- check_count(n, "n")
  columns <- if (all(c("edge", "vertex") %in% names(x))) {
    c("edge", "vertex")
  } else if (ncol(x) == 2L) {
    1:2
  } else {
    stop_input("A data frame of (edge, vertex) pairs needs the columns `edge` and `vertex`, ",
               "or exactly two columns, but it has ", plural(ncol(x), "column", "columns"),
               " without those names.")
  }
  edge <- x[[columns[1L]]]
  vertex <- x[[columns[2L]]]

  edges <- pair_labels(edge, "edge", "edges")
  if (edges$kind == "number") {
    check_numbers(edge, function(i) paste("Row", i, "of the edge column"), "edge", "edges")
    # Edge numbers only order the edges: no edge is made for a number that
    # does not occur, however large the numbers.
    numbers <- sort(unique(edge))
    edges$of <- match(edge, numbers)
    m <- length(numbers)
  } else {
    m <- length(edges$labels)
  }

  vertices <- pair_labels(vertex, "vertex", "vertices")
  if (vertices$kind == "number") {
    bound <- vertex_limit(n)
    check_numbers(vertex, function(i) paste("Row", i, "of the vertex column"), "vertex", "vertices",
                  bound$limit, bound$beyond)
    vertices$of <- vertex
  } else if (!is.null(n) && n != length(vertices$labels)) {
    stop_input("`n` is ", n, ", but the vertex column names ",
               plural(length(vertices$labels), "vertex", "vertices"),
               "; to add vertices in no edge, make the column a factor whose levels name them all.")
  }

  h <- hypergraph(split_by_edge(vertices$of, edges$of, m),
                  n = if (vertices$kind == "number") n else length(vertices$labels))
  new_hypergraph(.subset2(h, "n"), .subset2(h, "edges"), vertices$labels, edges$labels)
}

# Reads an edge or vertex column of (edge, vertex) pairs given by names (a
# factor or a character vector): `labels` are the names in order, `of` the
# number of each row's label.  Columns of numbers are left to the caller.
pair_labels <- function(column, unit, units) {
  what <- paste("The", unit, "column")
  row <- first_true(is.na(column))
  if (!is.na(row)) stop_input(what, " has NA in row ", row, ".")
  if (is.factor(column)) {
    labels <- check_names(levels(column), NULL, what, unit, units)
    return(list(kind = "name", labels = labels, of = as.integer(column)))
  }
  if (is.character(column) && !is.object(column)) {
    row <- first_true(!nzchar(column))
    if (!is.na(row)) stop_input(what, " has an empty name in row ", row, ".")
    labels <- unique(column)
    return(list(kind = "name", labels = labels, of = match(column, labels)))
  }
  if ((is.integer(column) || is.double(column)) && !is.object(column)) {
    return(list(kind = "number"))
  }
  stop_input(what, " must hold whole ", unit, " numbers, a factor or ", unit, " names, not ",
             describe_value(column), ".")
}

#' @rdname hypergraph
#' @export
n_vertices <- function(h) {
  check_hypergraph_class(h, "h")
  check_count(.subset2(h, "n"), "h$n")
}

#' @rdname hypergraph
#' @export
n_edges <- function(h) {
  check_hypergraph_class(h, "h")
  length(.subset2(h, "edges"))
}
