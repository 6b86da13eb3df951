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
#' * compressed data that is damaged, and gzip data that was cut short;
#' * a data line beyond those that the header announces, and a file that runs
#'   on past what the header announces with more than a million blank or
#'   comment lines (or has that many before its header).
#'
#' @param path Path of the file. `read_hgr()` also reads files compressed with
#'   gzip, bzip2 or xz.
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
  hgr_check_file(path)
  con <- hgr_open(path)
  on.exit(close(con))
  hgr_read(con, path, gzip_size = hgr_gzip_size(path))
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

# --- Which files are read ------------------------------------------------------

# Only a regular file, compressed or not, is opened. A FIFO would hold the
# session until some other process wrote to it, and a device such as /dev/zero
# never ends. file.info() does not tell the kinds of file apart, but stat()
# gives FIFOs, devices and sockets the size 0, as it gives an empty file: so a
# file of size 0 is never opened at all (an empty file has no header anyway),
# and the shell's `test` only serves to say in the message what it is.
hgr_check_file <- function(path) {
  info <- file.info(path, extra_cols = FALSE)
  if (is.na(info$isdir)) hgr_fail(path, NA_integer_, "no such file")
  if (info$isdir) hgr_fail(path, NA_integer_, "a folder, not a file")
  if (is.na(info$size) || info$size == 0) {
    kind <- hgr_file_kind(path)
    if (!identical(kind, "regular")) {
      hgr_fail(path, NA_integer_, paste(kind, "not a regular file; read_hgr() reads only regular files"))
    }
    hgr_fail(path, 1L, "no header line (expected 'num_edges num_vertices [fmt]')")
  }
}

# "regular", or what else the file is, as the start of a message.
hgr_file_kind <- function(path) {
  if (.Platform$OS.type != "unix") return("regular")
  probe <- 'for t in f p c b S; do if test -$t "$1"; then echo $t; exit 0; fi; done'
  kind <- tryCatch(
    suppressWarnings(system2("/bin/sh", c("-c", shQuote(probe), "sh", shQuote(path)),
                             stdout = TRUE, stderr = FALSE)),
    error = function(e) character())
  switch(if (length(kind) == 1L) kind else "",
         f = "regular",
         p = "a FIFO (named pipe),",
         c = "a character device,",
         b = "a block device,",
         S = "a socket,",
         "empty or")
}

# gzfile() reads gzip, bzip2 and xz files, and plain ones as they are.
hgr_open <- function(path) {
  reason <- NULL
  con <- withCallingHandlers(
    tryCatch(gzfile(path, "rb"), error = function(e) NULL),
    warning = function(w) {
      reason <<- conditionMessage(w)
      invokeRestart("muffleWarning")
    })
  if (is.null(con)) {
    why <- if (!is.null(reason) && grepl("probable reason '", reason, fixed = TRUE)) {
      paste0(" (", sub("^.*probable reason '(.*)'.*$", "\\1", reason), ")")
    } else {
      ""
    }
    hgr_fail(path, NA_integer_, paste0("cannot be opened", why))
  }
  con
}

# A gzip file ends with the size of its data modulo 2^32. R's reader stops
# without a word where a gzip file was cut short, so the size read is checked
# against it: NULL for a file that is not gzip, NA for one too short to be
# whole. (A file of several gzip members ends with the size of the last one
# only; see hgr_read().)
hgr_gzip_size <- function(path) {
  con <- file(path, "rb")
  on.exit(close(con))
  if (!identical(readBin(con, "raw", 2L), as.raw(c(0x1f, 0x8b)))) return(NULL)
  size <- file.size(path)
  if (size < 18) return(NA_real_)
  seek(con, size - 4)
  sum(as.numeric(readBin(con, "raw", 4L)) * 256^(0:3))
}

# An internal limit, as an option so that tests can lower it.
hgr_limit <- function(name, default) {
  value <- getOption(name, default)
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value < 1) {
    stop_input("option `", name, "` must be a positive number.")
  }
  value
}

# --- Reading ---------------------------------------------------------------------

# Reads an hMETIS hypergraph from the open binary connection `con`; `path`
# names it in messages.
#
# The bytes are taken a piece at a time (option velquist.hgr_chunk, 1 MiB), so
# that memory follows what the file holds, never how long its lines are. A
# piece is cut after its last line end, or else after its last blank, so that
# no value is split between pieces, and lexed as a whole: a byte class table
# and the positions of its blanks give the values and their lines in a few
# vectorised passes. Values are then checked and stored as they come, in the
# order of the file, so the first fault in the file is the one reported; only
# the header and a vertex weight line, which are checked as a whole, wait for
# their line to end, keeping their first few values and a count.
#
# Three bounds keep a hostile file from taking the session down: no line may
# be longer than velquist.hgr_max_line bytes (64 MiB); a data line beyond
# those that the header announces is refused as it comes; and blank or comment
# lines are refused once there are velquist.hgr_max_skipped (2^20) more of them
# than announced lines, so that a file of nothing but line ends (a few
# megabytes compressed) is not read to its end.
hgr_read <- function(con, path, gzip_size = NULL) {
  chunk <- hgr_limit("velquist.hgr_chunk", 2^20)
  max_line <- hgr_limit("velquist.hgr_max_line", 2^26)
  max_skipped <- hgr_limit("velquist.hgr_max_skipped", 2^20)
  # No number, and no word worth quoting whole, is longer than this.
  max_value <- 4096L
  int_max <- .Machine$integer.max
  fail <- function(line, problem) hgr_fail(path, line, problem)
  too_long <- sprintf("a line longer than %s bytes; an hMETIS line holds one edge or weight",
                      format(max_line, scientific = FALSE))
  no_header <- "no header line (expected 'num_edges num_vertices [fmt]')"

  # The lexer. Line numbers are doubles, as they may pass R's integers.
  total <- 0           # bytes read
  line <- 1            # the line of the next byte to lex
  open_kind <- 0L      # that line so far: 0 nothing but blanks, 1 data, 2 comment
  open_bytes <- 0      # and its length so far
  cr_before <- FALSE   # the last byte lexed was a carriage return
  ended_line <- FALSE  # the last byte lexed ended a line
  at_eof <- FALSE
  carry <- raw(0)      # the bytes after the last cut: the start of a value

  # What has been assembled.
  m <- NULL
  n <- fmt <- head_line <- n_weight_lines <- NA
  has_edge_weights <- FALSE
  data_lines <- 0      # data lines begun, the header included
  on_line <- 0         # values so far on the last of them
  head <- NULL         # the header line, while it is open
  weight_line <- NULL  # a vertex weight line, while it is open
  vertex_pieces <- edge_pieces <- weight_pieces <- vertex_weight_pieces <- list()

  closed <- function(at) at < line || at_eof

  # Reads the next piece. A damaged compressed file shows as a warning, an
  # error or both, which become one error that names the file and the line.
  read_piece <- function() {
    problem <- NULL
    bytes <- withCallingHandlers(
      tryCatch(readBin(con, "raw", chunk), error = function(e) {
        if (is.null(problem)) problem <<- conditionMessage(e)
        NULL
      }),
      warning = function(w) {
        if (is.null(problem)) problem <<- conditionMessage(w)
        invokeRestart("muffleWarning")
      })
    if (!is.null(problem)) {
      fail(line, sprintf("cannot read on (%s): the file is damaged or cut short", problem))
    }
    bytes
  }

  # What a value looked like in the file, for messages.
  shown <- function(value, text) ifelse(is.na(text), sprintf("%.0f", value), text)

  read_header <- function() {
    k <- head$count
    at <- head$line
    if (k < 2L || k > 3L) {
      fail(at, sprintf("the header must be 'num_edges num_vertices [fmt]', found %s value%s",
                       format(k, scientific = FALSE), if (k == 1L) "" else "s"))
    }
    tokens <- shown(head$value, head$text)
    m <<- hgr_count(head$value[1L], tokens[1L], path, at, "the number of edges")
    n <<- hgr_count(head$value[2L], tokens[2L], path, at, "the number of vertices")
    fmt <<- if (k == 3L) hgr_count(head$value[3L], tokens[3L], path, at, "the weight flag fmt") else 0L
    if (!fmt %in% c(0L, 1L, 10L, 11L)) {
      fail(at, sprintf("the weight flag fmt must be 0, 1, 10 or 11, found '%s'", tokens[3L]))
    }
    head_line <<- at
    has_edge_weights <<- fmt %% 10L == 1L
    # Doubles, so that line counts past m cannot overflow R's integers.
    m <<- as.numeric(m)
    n_weight_lines <<- if (fmt >= 10L) as.numeric(n) else 0
    head <<- NULL
  }

  # Checks and stores whole vertex weight lines, given by their first value,
  # the number of values and their line.
  store_weights <- function(value, text, count, at) {
    bad <- which(count != 1 | is.na(value) | value > int_max)
    if (length(bad) > 0L) {
      i <- bad[1L]
      if (count[i] != 1) {
        fail(at[i], sprintf("expected one vertex weight per line, found %s values",
                            format(count[i], scientific = FALSE)))
      }
      fail(at[i], sprintf("expected a vertex weight (a whole number of at least 0), found '%s'",
                          shown(value[i], text[i])))
    }
    vertex_weight_pieces[[length(vertex_weight_pieces) + 1L]] <<- as.integer(value)
  }

  # Finishes the header or a vertex weight line once its line has ended.
  settle <- function() {
    if (!is.null(head) && closed(head$line)) read_header()
    if (!is.null(weight_line) && closed(weight_line$line)) {
      w <- weight_line
      weight_line <<- NULL
      store_weights(w$value, w$text, w$count, w$line)
    }
  }

  # Takes the values of data lines, in the order of the file: `line_of` and
  # `first` say on which line each stands and whether it opens a data line (a
  # value that does not continues the last data line begun).
  assemble <- function(value, text, line_of, first) {
    count <- length(value)
    if (count == 0L) return(invisible())
    index <- data_lines + cumsum(first)
    opener <- which(first)
    pos <- seq_len(count) - c(1L, opener)[cumsum(first) + 1L] + 1L
    if (!first[1L]) pos[index == data_lines] <- pos[index == data_lines] + on_line
    data_lines <<- index[count]
    on_line <<- pos[count]

    if (is.null(m)) {
      at <- which(index == 1)
      if (length(at) > 0L) {
        if (is.null(head)) {
          if (line_of[at[1L]] > max_skipped + 1) {
            fail(max_skipped + 1, sprintf("%s in the first %s lines", no_header,
                                          format(max_skipped, scientific = FALSE)))
          }
          head <<- list(line = line_of[at[1L]], value = numeric(0), text = character(0), count = 0)
        }
        room <- at[seq_len(max(0, min(length(at), 4 - head$count)))]
        head$value <<- c(head$value, value[room])
        head$text <<- c(head$text, text[room])
        head$count <<- head$count + length(at)
      }
      if (index[count] > 1) read_header() else settle()
      if (is.null(m)) return(invisible())
    }

    # Edge lines: an optional weight first, then the vertices.
    at <- which(index >= 2 & index <= m + 1)
    if (length(at) > 0L) {
      v <- value[at]
      is_weight <- if (has_edge_weights) pos[at] == 1L else logical(length(at))
      bad <- which(if (has_edge_weights) {
        (is_weight & (is.na(v) | v > int_max)) | (!is_weight & (is.na(v) | v < 1 | v > n))
      } else {
        is.na(v) | v < 1 | v > n
      })
      if (length(bad) > 0L) {
        i <- bad[1L]
        found <- shown(v[i], text[at[i]])
        if (is_weight[i]) {
          fail(line_of[at[i]], sprintf("expected an edge weight (a whole number of at least 0), found '%s'", found))
        }
        expected <- if (n == 0L) "no vertex (the hypergraph has none)" else sprintf("a vertex number from 1 to %d", n)
        fail(line_of[at[i]], sprintf("expected %s, found '%s'", expected, found))
      }
      k <- length(vertex_pieces) + 1L
      if (has_edge_weights) {
        vertex_pieces[[k]] <<- as.integer(v[!is_weight])
        edge_pieces[[k]] <<- as.integer(index[at][!is_weight] - 1)
        weight_pieces[[k]] <<- as.integer(v[is_weight])
      } else {
        vertex_pieces[[k]] <<- as.integer(v)
        edge_pieces[[k]] <<- as.integer(index[at] - 1)
      }
    }

    # Vertex weight lines: one weight each. The last may go on in the next
    # piece; a line left open before goes on here or has ended.
    at <- which(index > m + 1 & index <= m + 1 + n_weight_lines)
    if (!is.null(weight_line) && (length(at) == 0L || pos[at[1L]] == 1L)) settle()
    if (length(at) > 0L) {
      runs <- rle(index[at])
      openers <- at[cumsum(runs$lengths) - runs$lengths + 1L]
      w_value <- value[openers]
      w_text <- text[openers]
      w_count <- runs$lengths
      w_line <- line_of[openers]
      if (!is.null(weight_line)) {
        w_value[1L] <- weight_line$value
        w_text[1L] <- weight_line$text
        w_count[1L] <- w_count[1L] + weight_line$count
        w_line[1L] <- weight_line$line
        weight_line <<- NULL
      }
      last <- length(w_count)
      if (!closed(w_line[last])) {
        if (last > 1L) store_weights(w_value[-last], w_text[-last], w_count[-last], w_line[-last])
        weight_line <<- list(value = w_value[last], text = w_text[last], count = w_count[last],
                             line = w_line[last])
      } else {
        store_weights(w_value, w_text, w_count, w_line)
      }
    }

    beyond <- which(index > m + 1 + n_weight_lines)
    if (length(beyond) > 0L) {
      fail(line_of[beyond[1L]], sprintf("unexpected line after the last %s",
                                        if (fmt >= 10L) "vertex weight" else "edge"))
    }
  }

  # Lexes the first `size` bytes of `bytes`, which end at a blank or a line
  # end unless they are the last of the file. `class` holds each byte's class
  # (see hgr_byte_class), `blanks` the positions of the blanks and line ends
  # among them and `odd` those of the bytes that are neither digits nor
  # blanks. The whole piece is only gone over to find these; the rest of the
  # work is per value or per line.
  lex <- function(bytes, class, blanks, odd, size) {
    if (size == 0L) return(invisible())
    kind <- class[blanks]
    at_end <- blanks[kind == -2L]
    # The second half of a CR LF split between pieces ends no line of its own.
    joined <- cr_before && class[1L] == -2L
    if (joined) at_end <- at_end[-1L]
    cr <- blanks[kind == -3L]
    if (length(cr) > 0L) {
      # LF, CR LF and a lone CR each end a line, as for readLines().
      lone <- cr[cr == size | class[pmin(cr + 1L, size)] != -2L]
      at_end <- sort(c(at_end, lone))
    }
    cr_before <<- class[size] == -3L
    ended_line <<- (length(at_end) > 0L && at_end[length(at_end)] == size) || (joined && size == 1L)
    last_line <- line + length(at_end)

    # Faults that stop the reading: a NUL byte, or a line too long. The lines
    # before the first of them are still taken, so that an earlier fault in
    # them is the one reported.
    stop_at <- Inf
    problem <- NULL
    nul <- odd[bytes[odd] == as.raw(0L)]
    if (length(nul) > 0L) {
      stop_at <- line + findInterval(nul[1L], at_end)
      problem <- "a NUL byte; an hMETIS file is plain text"
    }
    pieces <- diff(c(0L, at_end, size))
    pieces[1L] <- pieces[1L] + open_bytes
    long <- match(TRUE, pieces > max_line)
    if (!is.na(long) && line + long - 1 < stop_at) {
      stop_at <- line + long - 1
      problem <- too_long
    }
    open_bytes <<- pieces[length(pieces)]

    # Values: the runs of bytes between blanks.
    around <- c(0L, blanks, size + 1L)
    gap <- which(diff(around) > 1L)
    starts <- around[gap] + 1L
    stops <- around[gap + 1L] - 1L
    line_of <- line + findInterval(starts, at_end)
    count <- length(starts)
    first <- c(TRUE, line_of[-1L] != line_of[-count])[seq_len(count)]
    if (count > 0L && open_kind != 0L && line_of[1L] == line) first[1L] <- FALSE
    # A line whose first value starts with % is a comment.
    comment <- c(open_kind == 2L, bytes[starts[first]] == as.raw(37L))[cumsum(first) + 1L]
    if (count > 0L && line_of[count] == last_line) {
      open_kind <<- if (comment[count]) 2L else 1L
    } else if (length(at_end) > 0L) {
      open_kind <<- 0L
    }
    line <<- last_line

    keep <- which(!comment & line_of < stop_at)
    odd_value <- unique(findInterval(odd, starts))
    starts <- starts[keep]
    stops <- stops[keep]
    line_of <- line_of[keep]
    first <- first[keep]

    # Plain numbers of at most 10 digits, without leading zeros, are read
    # here, digit by digit across all values at once; any other value keeps
    # its text, for hgr_numbers() and for messages.
    len <- stops - starts + 1L
    plain <- len <= 10L & (class[starts] != 0L | len == 1L)
    plain[match(odd_value, keep, nomatch = 0L)] <- FALSE
    value <- rep(NA_real_, length(starts))
    text <- rep(NA_character_, length(starts))
    p <- which(plain)
    v <- as.numeric(class[starts[p]])
    for (k in 2:10) {
      longer <- which(len[p] >= k)
      if (length(longer) == 0L) break
      v[longer] <- v[longer] * 10 + class[starts[p[longer]] + (k - 1L)]
    }
    value[p] <- v
    q <- which(!plain)
    if (length(q) > 0L) {
      words <- vapply(q, function(i) rawToChar(bytes[starts[i]:stops[i]]), character(1))
      # The format is plain ASCII; any other byte is shown as <xx>, so that the
      # string functions never meet text that is invalid in the locale.
      words <- iconv(words, "UTF-8", "ASCII", sub = "byte")
      value[q] <- hgr_numbers(words)
      long_word <- nchar(words) > 60L
      words[long_word] <- paste0(substr(words[long_word], 1L, 57L), "...")
      text[q] <- words
    }

    assemble(value, text, line_of, first)
    settle()
    if (!is.null(problem)) fail(stop_at, problem)

    # Far more blank or comment lines than the header announces lines.
    bound <- if (is.null(m)) max_skipped else head_line + max_skipped + 2 * (m + n_weight_lines)
    if (line - 1 > bound) {
      if (is.null(m)) {
        fail(bound + 1, sprintf("%s in the first %s lines", no_header, format(max_skipped, scientific = FALSE)))
      }
      announced <- m + n_weight_lines
      fail(bound + 1, sprintf(
        "more than %s blank or comment lines past the %s line%s of data that the header on line %s announces",
        format(bound - head_line - announced, scientific = FALSE), format(announced, scientific = FALSE),
        if (announced == 1) "" else "s", format(head_line, scientific = FALSE)))
    }
  }

  repeat {
    new <- read_piece()
    total <- total + length(new)
    at_eof <- length(new) == 0L
    bytes <- if (length(carry) > 0L) c(carry, new) else new
    carry <- raw(0)
    class <- hgr_byte_class[as.integer(bytes) + 1L]
    blanks <- which(class < 0L)
    odd <- which(class >= 10L)
    size <- length(bytes)
    if (!at_eof) {
      if (length(blanks) == 0L) {
        # Not a blank in sight: the start of one long value.
        if (open_bytes + size > max_line) fail(line, too_long)
        if (size <= max_value) {
          carry <- bytes
        } else if (length(odd) > 0L && any(bytes[odd] == as.raw(0L))) {
          fail(line, "a NUL byte; an hMETIS file is plain text")
        } else if (open_kind == 2L || (open_kind == 0L && bytes[1L] == as.raw(37L))) {
          # The middle of a comment: let it go.
          open_kind <- 2L
          open_bytes <- open_bytes + size
          cr_before <- ended_line <- FALSE
        } else {
          word <- iconv(rawToChar(bytes[seq_len(40L)]), "UTF-8", "ASCII", sub = "byte")
          fail(line, sprintf("a value of more than %d characters ('%s...')", max_value, word))
        }
        next
      }
      ends <- blanks[class[blanks] <= -2L]
      cut <- if (length(ends) > 0L) ends[length(ends)] else blanks[length(blanks)]
      if (cut < size) {
        carry <- bytes[(cut + 1L):size]
        blanks <- blanks[blanks <= cut]
        odd <- odd[odd <= cut]
        size <- cut
      }
    }
    lex(bytes, class, blanks, odd, size)
    if (at_eof) break
  }
  settle()

  last_line <- if (total == 0) 0 else if (ended_line) line - 1 else line
  if (!is.null(gzip_size)) {
    # Several gzip members end with the size of the last one alone, which is
    # less than the whole; a file cut short ends with any four bytes.
    if (is.na(gzip_size) || (gzip_size != total %% 2^32 && gzip_size >= total)) {
      fail(last_line, "the compressed data ends early: the file is cut short")
    }
  }
  if (is.null(m)) fail(max(1, last_line), no_header)
  if (data_lines - 1 < m) {
    fail(last_line, sprintf("the file ends after %s of the %s edges announced on line %s",
                            format(data_lines - 1, scientific = FALSE), format(m, scientific = FALSE),
                            format(head_line, scientific = FALSE)))
  }
  if (data_lines - 1 - m < n_weight_lines) {
    fail(last_line, sprintf("the file ends after %s of the %d vertex weights that fmt %d announces",
                            format(data_lines - 1 - m, scientific = FALSE), n, fmt))
  }

  vertices <- c(integer(0), unlist(vertex_pieces, use.names = FALSE))
  edge_of <- c(integer(0), unlist(edge_pieces, use.names = FALSE))
  vertex_pieces <- edge_pieces <- NULL
  # Every vertex has been checked against 1..n; what is left of what
  # hypergraph() does is to sort each edge and drop repeats, here done for all
  # edges at once and only when some edge needs it.
  size <- length(vertices)
  if (size > 1L) {
    same_edge <- edge_of[-1L] == edge_of[-size]
    if (!all(!same_edge | vertices[-1L] > vertices[-size])) {
      o <- order(edge_of, vertices, method = "radix")
      vertices <- vertices[o]
      edge_of <- edge_of[o]
      keep <- c(TRUE, edge_of[-1L] != edge_of[-size] | vertices[-1L] != vertices[-size])
      vertices <- vertices[keep]
      edge_of <- edge_of[keep]
    }
  }
  h <- new_hypergraph(n, split_by_edge(vertices, edge_of, m))
  h$fmt <- fmt
  h$edge_weights <- if (has_edge_weights) c(integer(0), unlist(weight_pieces, use.names = FALSE))
  h$vertex_weights <- if (fmt >= 10L) c(integer(0), unlist(vertex_weight_pieces, use.names = FALSE))
  h
}

# The class of each byte, looked up by byte value + 1: digits their value,
# blanks -1 (space, tab, vertical tab, form feed), LF -2, CR -3, NUL 11 and
# any other byte 10.
hgr_byte_class <- local({
  class <- rep(10L, 256L)
  class[48:57 + 1L] <- 0:9
  class[c(32L, 9L, 11L, 12L) + 1L] <- -1L
  class[10L + 1L] <- -2L
  class[13L + 1L] <- -3L
  class[0L + 1L] <- 11L
  class
})

# Whole numbers written as plain digits; anything else (signs, decimals,
# exponents, words) becomes NA so that the caller can name the culprit.
hgr_numbers <- function(tokens) {
  out <- rep(NA_real_, length(tokens))
  digits <- grepl("^[0-9]+$", tokens)
  out[digits] <- as.numeric(tokens[digits])
  out
}

hgr_count <- function(value, token, path, line, what) {
  if (is.na(value) || value > .Machine$integer.max) {
    hgr_fail(path, line, sprintf("expected %s (a whole number), found '%s'", what, token))
  }
  as.integer(value)
}

write_weights <- function(w, len, field, what) {
  if (is.null(w)) return(rep("1", len))
  if (!is.numeric(w) || length(w) != len || anyNA(w) || any(w < 0) ||
      any(w != round(w)) || any(w > .Machine$integer.max)) {
    stop_input(sprintf("`h$%s` must hold one whole number of at least 0 per %s.", field, what))
  }
  format(w, scientific = FALSE, trim = TRUE)
}
