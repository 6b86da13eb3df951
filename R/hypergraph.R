#' Hypergraphs
#'
#' `hypergraph()` builds a hypergraph from a list of edges, each edge a vector
#' of vertex numbers. `as_hypergraph()` turns other descriptions into one: an
#' incidence matrix or a data frame of (edge, vertex) pairs. `n_vertices()` and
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
#' hypergraph with `m = 0`. Names on `edges` are dropped.
#'
#' @section Incidence matrices:
#' A logical or 0/1 matrix with one row per vertex and one column per edge:
#' vertex `i` belongs to edge `j` when `x[i, j]` is `TRUE` or 1. The number of
#' rows is the number of vertices.
#'
#' @section Data frames:
#' A data frame of (edge, vertex) pairs, one row per membership: its columns
#' `edge` and `vertex`, or, without such names, its only two columns in that
#' order. Vertices are whole numbers from 1. Edges are identified by
#' * whole numbers from 1: edge `k` is made of the rows whose edge is `k`, and
#'   the edges run from 1 to the largest number given, so a number that is
#'   skipped becomes an edge without vertices;
#' * a factor: the edges follow the levels, an unused level being an edge
#'   without vertices;
#' * a character vector: the edges follow the order in which their names first
#'   appear.
#'
#' @param edges A list with one element per edge, each a vector of whole vertex
#'   numbers between 1 and `n` (integer or double).
#' @param n The number of vertices. By default the largest vertex that an edge
#'   names, or 0 when no edge names one.
#' @param x An object to turn into a hypergraph: a list of edges (as for
#'   `hypergraph()`), a logical or 0/1 incidence matrix, a data frame of
#'   (edge, vertex) pairs, or a hypergraph (returned unchanged).
#' @param h A hypergraph, as made by `hypergraph()` or `as_hypergraph()`.
#' @param ... Passed on to methods; the list and data frame methods take `n`.
#'
#' @return `hypergraph()` and `as_hypergraph()` return an object of class
#'   `velquist_hypergraph`: a list holding `n`, the number of vertices (an
#'   integer), and `edges`, a list of integer vectors, one per edge, each in
#'   ascending order without repeats. Other functions may add fields (such as
#'   weights read from a file); functions that take a hypergraph keep them.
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
#' @export
hypergraph <- function(edges, n = NULL) {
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
  edges <- check_edges(edges, n, "edges", canonical = FALSE)
  if (is.null(n)) n <- edges$largest
  new_hypergraph(n, edges$edges)
}

# The one place that assembles the object; callers have checked and
# normalised both parts already.
new_hypergraph <- function(n, edges) {
  structure(list(n = n, edges = edges), class = "velquist_hypergraph")
}

#' @rdname hypergraph
#' @export
as_hypergraph <- function(x, ...) {
  UseMethod("as_hypergraph")
}

#' @export
as_hypergraph.default <- function(x, ...) {
  stop_input("Cannot make a hypergraph from ", describe_value(x),
             ". Give a list of edges, an incidence matrix or a data frame of (edge, vertex) pairs.")
}

#' @export
as_hypergraph.velquist_hypergraph <- function(x, ...) {
  check_no_dots(..., input = "a hypergraph")
  x
}

#' @export
as_hypergraph.list <- function(x, n = NULL, ...) {
  check_no_dots(..., input = "a list of edges besides `n`")
  hypergraph(x, n = n)
}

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
  new_hypergraph(n, split_by_edge(unname(members[, 1L]), members[, 2L], m))
}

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

  row <- first_true(is.na(edge))
  if (!is.na(row)) stop_input("The edge column has NA in row ", row, ".")
  if (is.factor(edge)) {
    m <- nlevels(edge)
    edge_of <- as.integer(edge)
  } else if (is.character(edge)) {
    labels <- unique(edge)
    m <- length(labels)
    edge_of <- match(edge, labels)
  } else if ((is.integer(edge) || is.double(edge)) && !is.object(edge)) {
    check_whole_from_1(edge, "The edge column", "edge", "edges")
    m <- if (length(edge) > 0L) max(edge) else 0
    if (m > .Machine$integer.max) {
      stop_input("The edge column names edge ", format_value(m), " in row ", which.max(edge),
                 ", but a hypergraph can have at most ", .Machine$integer.max, " edges.")
    }
    edge_of <- as.integer(edge)
  } else {
    stop_input("The edge column must hold whole edge numbers, a factor or edge names, not ",
               describe_value(edge), ".")
  }

  if (!((is.integer(vertex) || is.double(vertex)) && !is.object(vertex))) {
    stop_input("The vertex column must hold whole vertex numbers, not ",
               describe_value(vertex), ".")
  }
  check_whole_from_1(vertex, "The vertex column", "vertex", "vertices")
  limit <- if (is.null(n)) .Machine$integer.max else n
  row <- first_true(vertex > limit)
  if (!is.na(row)) {
    stop_input("The vertex column names vertex ", format_value(vertex[row]), " in row ", row,
               ", but ", if (is.null(n)) {
                 paste("a hypergraph can have at most", .Machine$integer.max, "vertices.")
               } else {
                 paste0("the hypergraph has ", plural(n, "vertex", "vertices"), ".")
               })
  }

  hypergraph(split_by_edge(vertex, edge_of, m), n = n)
}

#' @rdname hypergraph
#' @export
n_vertices <- function(h) {
  check_hypergraph_class(h, "h")
  h$n
}

#' @rdname hypergraph
#' @export
n_edges <- function(h) {
  check_hypergraph_class(h, "h")
  length(h$edges)
}

#' @export
print.velquist_hypergraph <- function(x, ...) {
  n <- x$n
  sizes <- lengths(x$edges)
  m <- length(sizes)
  cat("<velquist hypergraph> ", plural(n, "vertex", "vertices"), ", ",
      plural(m, "edge", "edges"), "\n", sep = "")
  if (m > 0L) {
    sorted <- sort(sizes)
    median <- (sorted[(m + 1L) %/% 2L] + sorted[m %/% 2L + 1L]) / 2
    cat("Edge sizes: min ", sorted[1L], ", median ", format(median), ", max ", sorted[m], "\n",
        sep = "")
    shown <- min(m, 5L)
    cat("Edges: ", paste(vapply(x$edges[seq_len(shown)], format_edge, ""), collapse = " "),
        if (m > shown) " ...", "\n", sep = "")
  }
  invisible(x)
}

# "{1, 2, 3}", with long edges cut short.
format_edge <- function(edge) {
  shown <- edge[seq_len(min(length(edge), 8L))]
  paste0("{", paste(shown, collapse = ", "), if (length(edge) > 8L) ", ...", "}")
}

plural <- function(count, one, many) {
  paste(count, if (count == 1) one else many)
}

# --- Checks shared by the functions that take a hypergraph -----------------

# Errors about the caller's input: no call in the message, which names the
# argument at fault itself.
stop_input <- function(...) {
  stop(paste0(...), call. = FALSE)
}

# The methods for inputs that take no options refuse any, rather than ignore
# an `n` the caller may think is used.
check_no_dots <- function(..., input) {
  if (...length() > 0L) {
    given <- names(list(...))
    if (is.null(given)) given <- character(...length())
    given <- ifelse(nzchar(given), paste0("`", given, "`"), "an unnamed argument")
    stop_input("as_hypergraph() takes no further arguments for ", input, ", but got ",
               paste(given, collapse = ", "), ".")
  }
}

# A short description of a value for error messages: "a character vector",
# "NULL", "an empty list", ...
describe_value <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) return("a data frame")
  if (is.factor(x)) return("a factor")
  if (is.object(x)) return(paste0("an object of class ", class(x)[1L]))
  if (is.matrix(x)) return(paste0("a ", typeof_word(x), " matrix"))
  if (is.list(x)) return(if (length(x) == 0L) "an empty list" else "a list")
  if (is.function(x)) return("a function")
  if (is.atomic(x) && length(x) == 1L && is.na(x)) return(format_value(x))
  if (is.atomic(x) && length(x) == 1L) {
    return(paste0(article(typeof_word(x)), " ", typeof_word(x), " value (", format_value(x), ")"))
  }
  if (is.atomic(x) && length(x) == 0L) return(paste0("an empty ", typeof_word(x), " vector"))
  if (is.atomic(x)) return(paste0(article(typeof_word(x)), " ", typeof_word(x), " vector of length ", length(x)))
  paste0("an object of type ", typeof(x))
}

typeof_word <- function(x) {
  switch(typeof(x), double = , integer = "numeric", typeof(x))
}

article <- function(word) {
  if (grepl("^[aeiou]", word)) "an" else "a"
}

format_value <- function(x) {
  if (is.character(x)) return(encodeString(x, quote = "\""))
  format(x, digits = 15)
}

# A count (n, m, samples, ...): one whole number in 0..limit.  Returns it as an
# integer.
check_count <- function(x, arg, limit = .Machine$integer.max) {
  what <- paste0("a single whole number between 0 and ", format(limit, scientific = FALSE))
  if (!(is.integer(x) || is.double(x)) || is.object(x) || length(x) != 1L) {
    stop_input("`", arg, "` must be ", what, ", not ", describe_value(x), ".")
  }
  if (is.na(x) || !is.finite(x) || x != round(x) || x < 0 || x > limit) {
    stop_input("`", arg, "` must be ", what, ", not ", format_value(x), ".")
  }
  as.integer(x)
}

# Stops at the first value of a column that is not a whole number from 1,
# naming its row.  `what` names the column, `unit` and `units` its values.
check_whole_from_1 <- function(x, what, unit, units) {
  row <- first_true(is.na(x))
  if (!is.na(row)) stop_input(what, " has NA in row ", row, ".")
  row <- first_true(!is.finite(x) | x != round(x))
  if (!is.na(row)) {
    stop_input(what, " names ", unit, " ", format_value(x[row]), " in row ", row, ", but ",
               units, " are numbered with whole numbers.")
  }
  row <- first_true(x < 1)
  if (!is.na(row)) {
    stop_input(what, " names ", unit, " ", format_value(x[row]), " in row ", row, ", but ",
               units, " are numbered from 1.")
  }
}

# Splits `values` into a list of `m` vectors by the edge number (1..m) of each
# value; edges with no values get empty vectors.  Building the factor by hand
# spares factor() turning every number into a string.
split_by_edge <- function(values, edge_of, m) {
  edge_factor <- structure(as.integer(edge_of), levels = as.character(seq_len(m)), class = "factor")
  unname(split(values, edge_factor))
}

first_true <- function(x) {
  i <- which(x)
  if (length(i) == 0L) NA_integer_ else i[1L]
}

# Checks a list of edges against the vertex count `n` (NULL: no limit but R's
# integers) and returns `edges` (integer vectors in ascending order without
# repeats) and `largest` (the largest vertex named, or 0).  With `canonical`,
# the edges must already be in that form, as in a hypergraph object; without,
# they are sorted and repeats dropped.  `arg` is the name used in messages.
check_edges <- function(edges, n, arg, canonical) {
  m <- length(edges)
  if (m > .Machine$integer.max) {
    stop_input("`", arg, "` has ", m, " edges; a hypergraph can have at most ",
               .Machine$integer.max, ".")
  }
  numeric_edge <- vapply(edges, function(e) (is.integer(e) || is.double(e)) && !is.object(e),
                         logical(1), USE.NAMES = FALSE)
  if (!all(numeric_edge)) {
    k <- which(!numeric_edge)[1L]
    hint <- if (is.logical(edges[[k]]) && length(edges[[k]]) > 0L) {
      " (use which() to turn a logical mask into vertex numbers)"
    } else if (is.null(edges[[k]])) {
      " (use integer(0) for an edge without vertices)"
    } else {
      ""
    }
    stop_input("`", arg, "[[", k, "]]` must be a vector of vertex numbers, not ",
               describe_value(edges[[k]]), hint, ".")
  }

  sizes <- lengths(edges)
  vertices <- unlist(edges, use.names = FALSE)
  if (is.null(vertices)) vertices <- integer(0)
  edge_of <- rep.int(seq_len(m), sizes)
  where <- function(i) paste0("`", arg, "[[", edge_of[i], "]]`")

  i <- first_true(is.na(vertices))
  if (!is.na(i)) {
    stop_input(where(i), " contains ", format_value(vertices[i]),
               "; every vertex must be a whole number from 1.")
  }
  i <- first_true(!is.finite(vertices) | vertices != round(vertices))
  if (!is.na(i)) {
    stop_input(where(i), " names vertex ", format_value(vertices[i]),
               ", but vertices are whole numbers.")
  }
  i <- first_true(vertices < 1)
  if (!is.na(i)) {
    stop_input(where(i), " names vertex ", format_value(vertices[i]),
               ", but vertices are numbered from 1.")
  }
  limit <- if (is.null(n)) .Machine$integer.max else n
  i <- first_true(vertices > limit)
  if (!is.na(i)) {
    if (is.null(n)) {
      stop_input(where(i), " names vertex ", format_value(vertices[i]),
                 ", but a hypergraph can have at most ", .Machine$integer.max, " vertices.")
    }
    stop_input(where(i), " names vertex ", format_value(vertices[i]), ", but the hypergraph has ",
               plural(n, "vertex", "vertices"), ".")
  }
  vertices <- as.integer(vertices)
  largest <- if (length(vertices) > 0L) max(vertices) else 0L

  # Within an edge, each vertex must come after the one before it.
  L <- length(vertices)
  same_edge <- edge_of[-1L] == edge_of[-L]
  ascending <- !same_edge | vertices[-1L] > vertices[-L]
  if (!all(ascending)) {
    if (canonical) {
      i <- which(!ascending)[1L] + 1L
      fault <- if (vertices[i] == vertices[i - 1L]) {
        paste0("names vertex ", vertices[i], " twice")
      } else {
        "is not in ascending order"
      }
      stop_input(where(i), " ", fault,
                 "; a hypergraph's edges are sets in ascending order. Build it with hypergraph().")
    }
    ord <- order(edge_of, vertices)
    vertices <- vertices[ord]
    edge_of <- edge_of[ord]
    keep <- c(TRUE, edge_of[-1L] != edge_of[-L] | vertices[-1L] != vertices[-L])
    vertices <- vertices[keep]
    edge_of <- edge_of[keep]
  }
  list(edges = split_by_edge(vertices, edge_of, m), largest = largest)
}

check_hypergraph_class <- function(h, arg) {
  if (!inherits(h, "velquist_hypergraph")) {
    stop_input("`", arg, "` must be a hypergraph made by hypergraph() or as_hypergraph(), not ",
               describe_value(h), ".")
  }
}

# Checks a hypergraph object in full, since its fields can be changed by
# hand, and returns it with `n` an integer and the edges integer vectors.
# Extra fields are kept.
check_hypergraph <- function(h, arg = "h") {
  check_hypergraph_class(h, arg)
  n <- check_count(h$n, paste0(arg, "$n"))
  edges <- h$edges
  if (!is.list(edges) || is.object(edges)) {
    stop_input("`", arg, "$edges` must be a list of vertex vectors, not ", describe_value(edges), ".")
  }
  h$n <- n
  h$edges <- check_edges(edges, n, paste0(arg, "$edges"), canonical = TRUE)$edges
  h
}
