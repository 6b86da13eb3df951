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
#' @param path Path of the file. `read_hgr()` also reads gzip-compressed files.
#' @return `read_hgr()` returns a hypergraph (see [hypergraph()]) with the
#'   extra fields `fmt` (integer: 0, 1, 10 or 11), `edge_weights` (integer, one
#'   per edge, or `NULL`) and `vertex_weights` (integer, one per vertex, or
#'   `NULL`). `write_hgr()` returns `path`, invisibly.
#'
#'   A file that does not follow the format is an error of class
#'   `velquist_hgr_error` whose message starts with `file:line:`; the
#'   condition also carries the fields `file` and `line`.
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
    stop("`path` must be a single file name.", call. = FALSE)
  }
  if (dir.exists(path)) hgr_fail(path, NA_integer_, "a folder, not a file")
  if (!file.exists(path)) hgr_fail(path, NA_integer_, "no such file")
  lines <- readLines(path, warn = FALSE)
  # The format is plain ASCII; any other byte is shown as <xx>, so that the
  # string functions below never meet text that is invalid in the locale.
  lines <- iconv(lines, "UTF-8", "ASCII", sub = "byte")
  # Tabs, stray carriage returns and surrounding blanks only separate values.
  lines <- trimws(gsub("[[:space:]]+", " ", lines))

  data <- which(nzchar(lines) & !startsWith(lines, "%"))
  if (length(data) == 0L) {
    hgr_fail(path, max(1L, length(lines)), "no header line (expected 'num_edges num_vertices [fmt]')")
  }
  last_line <- length(lines)

  # Header: edges first, then vertices, then the optional weight flag.
  head_line <- data[1L]
  head <- strsplit(lines[head_line], " ", fixed = TRUE)[[1L]]
  if (length(head) < 2L || length(head) > 3L) {
    hgr_fail(path, head_line, sprintf(
      "the header must be 'num_edges num_vertices [fmt]', found %d value%s",
      length(head), if (length(head) == 1L) "" else "s"))
  }
  m <- hgr_count(head[1L], path, head_line, "the number of edges")
  n <- hgr_count(head[2L], path, head_line, "the number of vertices")
  fmt <- if (length(head) == 3L) hgr_count(head[3L], path, head_line, "the weight flag fmt") else 0L
  if (!fmt %in% c(0L, 1L, 10L, 11L)) {
    hgr_fail(path, head_line, sprintf("the weight flag fmt must be 0, 1, 10 or 11, found '%s'", head[3L]))
  }
  has_edge_weights <- fmt %% 10L == 1L
  has_vertex_weights <- fmt >= 10L

  body <- data[-1L]
  if (length(body) < m) {
    hgr_fail(path, last_line, sprintf(
      "the file ends after %d of the %d edges announced on line %d",
      length(body), m, head_line))
  }
  edge_lines <- body[seq_len(m)]
  rest <- body[seq_along(body) > m]
  n_weight_lines <- if (has_vertex_weights) n else 0L
  if (length(rest) < n_weight_lines) {
    hgr_fail(path, last_line, sprintf(
      "the file ends after %d of the %d vertex weights that fmt %d announces",
      length(rest), n, fmt))
  }
  if (length(rest) > n_weight_lines) {
    hgr_fail(path, rest[n_weight_lines + 1L], sprintf(
      "unexpected line after the last %s",
      if (has_vertex_weights) "vertex weight" else "edge"))
  }

  # All edge lines are split and checked at once; a failed check is traced back
  # to the line of its first offending value.
  tokens <- strsplit(lines[edge_lines], " ", fixed = TRUE)
  sizes <- lengths(tokens)
  tokens <- unlist(tokens, use.names = FALSE)
  line_of <- rep(edge_lines, sizes)
  edge_of <- rep(seq_len(m), sizes)
  is_weight <- logical(length(tokens))
  edge_weights <- NULL
  if (has_edge_weights) {
    is_weight[cumsum(sizes) - sizes + 1L] <- TRUE
    edge_weights <- hgr_weights(tokens[is_weight], line_of[is_weight], path, "an edge weight")
  }
  vertices <- hgr_numbers(tokens[!is_weight])
  bad <- which(is.na(vertices) | vertices < 1 | vertices > n)
  if (length(bad) > 0L) {
    i <- bad[1L]
    expected <- if (n == 0L) "no vertex (the hypergraph has none)" else sprintf("a vertex number from 1 to %d", n)
    hgr_fail(path, line_of[!is_weight][i], sprintf("expected %s, found '%s'", expected, tokens[!is_weight][i]))
  }
  edges <- split(as.integer(vertices), factor(edge_of[!is_weight], levels = seq_len(m)))
  names(edges) <- NULL

  vertex_weights <- NULL
  if (has_vertex_weights) {
    weight_lines <- rest
    tokens <- strsplit(lines[weight_lines], " ", fixed = TRUE)
    several <- which(lengths(tokens) != 1L)
    if (length(several) > 0L) {
      i <- several[1L]
      hgr_fail(path, weight_lines[i], sprintf(
        "expected one vertex weight per line, found %d values", length(tokens[[i]])))
    }
    vertex_weights <- hgr_weights(unlist(tokens, use.names = FALSE), weight_lines, path, "a vertex weight")
  }

  h <- hypergraph(edges, n = n)
  h$fmt <- fmt
  h$edge_weights <- edge_weights
  h$vertex_weights <- vertex_weights
  h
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
    stop("`path` must be a single file name.", call. = FALSE)
  }
  n <- as.integer(h$n)
  edges <- h$edges
  m <- length(edges)
  if (is.null(fmt)) {
    fmt <- h$fmt
    if (is.null(fmt)) fmt <- 10L * (!is.null(h$vertex_weights)) + (!is.null(h$edge_weights))
  }
  if (!is.numeric(fmt) || length(fmt) != 1L || !fmt %in% c(0, 1, 10, 11)) {
    stop("`fmt` must be 0, 1, 10 or 11.", call. = FALSE)
  }
  fmt <- as.integer(fmt)
  has_edge_weights <- fmt %% 10L == 1L
  has_vertex_weights <- fmt >= 10L

  body <- vapply(edges, paste, character(1), collapse = " ")
  if (has_edge_weights) {
    w <- write_weights(h$edge_weights, m, "edge_weights", "edge")
    body <- trimws(paste(w, body))
  } else if (any(lengths(edges) == 0L)) {
    stop(sprintf(
      "Edge %d has no vertices; an hMETIS file can only hold an empty edge when edges carry weights (fmt 1 or 11).",
      which(lengths(edges) == 0L)[1L]), call. = FALSE)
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
# `file:line: problem` shape that editors and compilers use.
hgr_fail <- function(path, line, problem) {
  where <- if (is.na(line)) path else paste0(path, ":", line)
  stop(errorCondition(
    paste0(where, ": ", problem),
    class = "velquist_hgr_error", file = path, line = line, call = NULL))
}

# Whole numbers written as plain digits; anything else (signs, decimals,
# exponents, words) becomes NA so that the caller can name the culprit.
hgr_numbers <- function(tokens) {
  out <- rep(NA_real_, length(tokens))
  digits <- grepl("^[0-9]+$", tokens)
  out[digits] <- as.numeric(tokens[digits])
  out
}

hgr_count <- function(token, path, line, what) {
  value <- hgr_numbers(token)
  if (is.na(value) || value > .Machine$integer.max) {
    hgr_fail(path, line, sprintf("expected %s (a whole number), found '%s'", what, token))
  }
  as.integer(value)
}

hgr_weights <- function(tokens, lines, path, what) {
  values <- hgr_numbers(tokens)
  bad <- which(is.na(values) | values > .Machine$integer.max)
  if (length(bad) > 0L) {
    i <- bad[1L]
    hgr_fail(path, lines[i], sprintf("expected %s (a whole number of at least 0), found '%s'", what, tokens[i]))
  }
  as.integer(values)
}

write_weights <- function(w, len, field, what) {
  if (is.null(w)) return(rep("1", len))
  if (!is.numeric(w) || length(w) != len || anyNA(w) || any(w < 0) ||
      any(w != round(w)) || any(w > .Machine$integer.max)) {
    stop(sprintf("`h$%s` must hold one whole number of at least 0 per %s.", field, what), call. = FALSE)
  }
  format(w, scientific = FALSE, trim = TRUE)
}
