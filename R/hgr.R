#' Read and write hypergraphs in the hMETIS format
#'
#' `read_hgr()` reads a hypergraph from a file in the hMETIS format, the plain
#' text format that hypergraph partitioners read and write; `write_hgr()`
#' writes one.
#'
#' An hMETIS file holds, in this order:
#'
#' * any number of comment lines, starting with `%`;
#' * a header line `num_edges num_vertices [fmt]` (the edge count comes first);
#' * one line per edge, listing its vertices, numbered from 1. When `fmt` is 1
#'   or 11 the line starts with the edge's weight;
#' * when `fmt` is 10 or 11, one line per vertex holding that vertex's weight.
#'
#' A missing `fmt` means 0 (no weights). Values are separated by spaces or
#' tabs; blank lines, comment lines, Windows line ends and a missing final
#' newline are all accepted. Weights are whole numbers of at least 0.
#'
#' Weights play no part in counting independent sets. They are kept on the
#' hypergraph, as the integer vectors `edge_weights` and `vertex_weights`
#' together with the `fmt` code, so that `write_hgr()` can write them back;
#' other functions ignore them. Vertices within an edge are stored in ascending
#' order and a vertex named twice in one edge is kept once, so a file read,
#' written and read again gives an identical object, although the second file
#' may list an edge's vertices in another order than the first.
#'
#' The format has no way of writing an edge without vertices unless edges carry
#' weights (the line then holds the weight alone), so `write_hgr()` refuses a
#' hypergraph with an empty edge when `fmt` is 0 or 10.
#'
#' Nor does the format have vertex or edge names: `write_hgr()` writes the
#' vertices by number and leaves the names out, so a named hypergraph is
#' written exactly as the same hypergraph without names, and reads back
#' without them.
#'
#' @section Files that are refused:
#' `read_hgr()` reads the file a piece at a time, so that its memory follows
#' what the file holds (a file of a million edges, about 40 MB, takes a few
#' seconds and a few hundred MB), and stops at the first sign that the file
#' is not what it claims to be. It refuses, with an error naming the file:
#'
#' * anything but a regular file, such as a folder, a FIFO (named pipe) or a
#'   device (`/dev/zero`); none of these is opened, so nothing blocks;
#' * a NUL byte, a line longer than 64 MiB, and a value of more than 4096
#'   characters;
#' * compressed data that is damaged or cut short, or followed by bytes of
#'   something else: before reading, a gzip, bzip2 or xz file is tested to its
#'   end by the program of its format (`gzip -t`, `bzip2 -t`, `xz -t`),
#'   which checks the CRC and length of every gzip member, the CRCs of bzip2
#'   and the checks and index of xz, streaming, in a process of its own; a
#'   compressed file is refused when that program is not on the `PATH`;
#' * a header whose first values are not whole numbers, at the first of
#'   them, and a header of more than three values;
#' * a data line beyond those that the header announces, and a file that runs
#'   on past what the header announces with more than a million blank or
#'   comment lines (or has that many before its header).
#'
#' @param path Path of the file. `read_hgr()` also reads files compressed with
#'   gzip, bzip2 or xz. A path is always a path: a file named `"stdin"` is
#'   that file, not the standard input.
#' @return `read_hgr()` returns a hypergraph (see [hypergraph()]) with the
#'   extra fields `fmt` (integer: 0, 1, 10 or 11), `edge_weights` (integer, one
#'   per edge, or `NULL`) and `vertex_weights` (integer, one per vertex, or
#'   `NULL`). `write_hgr()` returns `path`, invisibly.
#'
#'   A file that does not follow the format is an error of class
#'   `velquist_hgr_error` whose message starts with `file:line:`; the
#'   condition also carries the fields `file` and `line`. When the trouble is
#'   with the file as a whole (missing, a folder, not a regular file), `line`
#'   is `NA` and the message starts with `file:`.
#' @examples
#' path <- system.file("extdata", "fano.hgr", package = "velquist")
#' h <- read_hgr(path)
#' h
#' h$vertex_weights
#'
#' out <- tempfile(fileext = ".hgr")
#' write_hgr(h, out)
#' cat(readLines(out), sep = "\n")
#' identical(read_hgr(out), h)
#'
#' # A hypergraph without weights is written with fmt 0 unless asked otherwise
#' write_hgr(hypergraph(list(c(1, 2), c(2, 3, 4)), n = 4), out, fmt = 1)
#' cat(readLines(out), sep = "\n")
#' @export
read_hgr <- function(path) {
  if (!is.character(path) || length(path) != 1L || is.na(path)) {
    stop_input("`path` must be a single file name.")
  }
  hgr_read_file(path)
}

#' @rdname read_hgr
#' @param h A hypergraph, as made by [hypergraph()], [as_hypergraph()] or
#'   `read_hgr()`.
#' @param fmt The weight flag to write: 0 (no weights), 1 (edge weights), 10
#'   (vertex weights) or 11 (both). By default the hypergraph's own `fmt`
#'   field, or, without one, whichever weights it carries. Weights that `fmt`
#'   asks for but the hypergraph lacks are written as 1; weights that `fmt`
#'   leaves out are dropped.
#' @export
write_hgr <- function(h, path, fmt = NULL) {
  h <- check_hypergraph(h, "h")
  if (!is.character(path) || length(path) != 1L || is.na(path)) {
    stop_input("`path` must be a single file name.")
  }
  n <- as.integer(h$n)
  edges <- h$edges
  m <- length(edges)
  if (is.null(fmt)) {
    fmt <- h$fmt
    if (is.null(fmt)) fmt <- 10L * (!is.null(h$vertex_weights)) + (!is.null(h$edge_weights))
  }
  if (!is.numeric(fmt) || length(fmt) != 1L || !fmt %in% c(0, 1, 10, 11)) {
    stop_input("`fmt` must be 0, 1, 10 or 11.")
  }
  fmt <- as.integer(fmt)
  has_edge_weights <- fmt %% 10L == 1L
  has_vertex_weights <- fmt >= 10L

  body <- vapply(edges, paste, character(1), collapse = " ")
  if (has_edge_weights) {
    w <- write_weights(h$edge_weights, m, "edge_weights", "edge")
    body <- trimws(paste(w, body))
  } else if (any(lengths(edges) == 0L)) {
    stop_input(sprintf(
      "Edge %d has no vertices; an hMETIS file can only hold an empty edge when edges carry weights (fmt 1 or 11).",
      which(lengths(edges) == 0L)[1L]))
  }
  header <- if (fmt == 0L) paste(m, n) else paste(m, n, fmt)
  out <- c(header, body)
  if (has_vertex_weights) {
    out <- c(out, write_weights(h$vertex_weights, n, "vertex_weights", "vertex"))
  }
  writeLines(out, path)
  invisible(path)
}

# Signals a malformed file, pointing at the line where the trouble is, in the
# `file:line: problem` shape that editors and compilers use. `line` is NA for
# trouble with the file as a whole.
hgr_fail <- function(path, line, problem) {
  if (!is.na(line) && line <= .Machine$integer.max) line <- as.integer(line)
  where <- if (is.na(line)) path else paste0(path, ":", format(line, scientific = FALSE))
  stop(errorCondition(
    paste0(where, ": ", problem),
    class = "velquist_hgr_error", file = path, line = line, call = NULL))
}

# An internal limit, as an option so that tests can lower it.
hgr_limit <- function(name, default) {
  value <- getOption(name, default)
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value < 1) {
    stop_input("option `", name, "` must be a positive number.")
  }
  value
}

write_weights <- function(w, len, field, what) {
  if (is.null(w)) return(rep("1", len))
  if (!is.numeric(w) || length(w) != len || anyNA(w) || any(w < 0) ||
      any(w != round(w)) || any(w > .Machine$integer.max)) {
    stop_input(sprintf("`h$%s` must hold one whole number of at least 0 per %s.", field, what))
  }
  format(w, scientific = FALSE, trim = TRUE)
}
