# Parsing an hMETIS file: a lexer over pieces of bytes and the assembly of
# the hypergraph, stopping at the first fault with its line. Which files are
# opened, and how, is in hgr-files.R; the format and its API in hgr.R.

# A file is read a piece at a time (option velquist.hgr_chunk, 1 MiB), so that
# memory follows what the file holds, never how long its lines are. A piece is
# cut after its last line end, or else after its last blank, so that no value
# is split between pieces, and lexed as a whole: a byte class table and the
# positions of its blanks give the values and their lines in a few vectorised
# passes. Values are then checked and stored as they come, in the order of the
# file, so the first fault in the file is the one reported; only the header
# and a vertex weight line, which are checked as a whole, wait for their line
# to end, keeping their first few values and a count.
#
# Three bounds keep a hostile file from taking the session down: no line may
# be longer than velquist.hgr_max_line bytes (64 MiB); a data line beyond
# those that the header announces is refused as it comes; and blank or comment
# lines are refused once there are velquist.hgr_max_skipped (2^20) more of them
# than announced lines, so that a file of nothing but line ends (a few
# megabytes compressed) is not read to its end.
#
# The state of a reading lives in one environment, made by hgr_reader() and
# passed to each step.

# Reads an hMETIS hypergraph from the open binary connection `con` (or a
# function of a byte count that reads as readBin() does); `path` names it in
# messages. `first` holds bytes already taken from `con`, which
# come first.
hgr_read <- function(con, path, first = raw(0)) {
  r <- hgr_reader(con, path)
  r$carry <- first
  repeat {
    piece <- hgr_next_piece(r)
    if (!is.null(piece)) hgr_lex(r, piece)
    if (r$at_eof) break
  }
  hgr_settle(r)
  hgr_check_complete(r)
  hgr_build(r)
}

# A new reading of `con`: its limits, where the lexer stands, and what has been
# assembled so far. Line numbers are doubles, as they may pass R's integers.
hgr_reader <- function(con, path) {
  r <- new.env(parent = emptyenv())
  r$con <- con
  r$path <- path
  r$chunk <- hgr_limit("velquist.hgr_chunk", 2^20)
  r$max_line <- hgr_limit("velquist.hgr_max_line", 2^26)
  r$max_skipped <- hgr_limit("velquist.hgr_max_skipped", 2^20)

  # The lexer.
  r$total <- 0           # bytes read
  r$line <- 1            # the line of the next byte to lex
  r$open_kind <- 0L      # that line so far: 0 nothing but blanks, 1 data, 2 comment
  r$open_bytes <- 0      # and its length so far
  r$cr_before <- FALSE   # the last byte lexed was a carriage return
  r$ended_line <- FALSE  # the last byte lexed ended a line
  r$at_eof <- FALSE
  r$carry <- raw(0)      # the bytes after the last cut: the start of a value

  # What has been assembled.
  r$m <- NULL
  r$n <- r$fmt <- r$head_line <- r$n_weight_lines <- NA
  r$has_edge_weights <- FALSE
  r$data_lines <- 0      # data lines begun, the header included
  r$on_line <- 0         # values so far on the last of them
  r$head <- NULL         # the header line, while it is open
  r$weight_line <- NULL  # a vertex weight line, while it is open
  r$vertex_pieces <- r$edge_pieces <- r$weight_pieces <- r$vertex_weight_pieces <- list()
  r
}

# No number, and no word worth quoting whole, is longer than this.
hgr_max_value <- 4096L

hgr_no_header <- "no header line (expected 'num_edges num_vertices [fmt]')"

hgr_too_long <- function(r) {
  sprintf("a line longer than %s bytes; an hMETIS line holds one edge or weight",
          format(r$max_line, scientific = FALSE))
}

hgr_stop <- function(r, line, problem) hgr_fail(r$path, line, problem)

# A line has ended once the lexer is past it.
hgr_closed <- function(r, at) at < r$line || r$at_eof

# What a value looked like in the file, for messages.
hgr_shown <- function(value, text) ifelse(is.na(text), sprintf("%.0f", value), text)

# Reads the next bytes of the file. A damaged compressed file shows as a
# warning, an error or both, which become one error that names the file and
# the line.
hgr_read_bytes <- function(r) {
  problem <- NULL
  bytes <- withCallingHandlers(
    tryCatch(if (is.function(r$con)) r$con(r$chunk) else readBin(r$con, "raw", r$chunk), error = function(e) {
      if (is.null(problem)) problem <<- conditionMessage(e)
      NULL
    }),
    warning = function(w) {
      if (is.null(problem)) problem <<- conditionMessage(w)
      invokeRestart("muffleWarning")
    })
  if (!is.null(problem)) {
    hgr_stop(r, r$line, sprintf("cannot read on (%s): the file is damaged or cut short", problem))
  }
  bytes
}

# The next piece to lex, cut after a line end or a blank so that no value is
# split; the bytes after the cut wait for the next piece. NULL when the bytes
# hold no blank at all and so are kept whole for the next piece, or skipped as
# the middle of a long comment.
hgr_next_piece <- function(r) {
  new <- hgr_read_bytes(r)
  r$total <- r$total + length(new)
  r$at_eof <- length(new) == 0L
  bytes <- if (length(r$carry) > 0L) c(r$carry, new) else new
  r$carry <- raw(0)
  class <- hgr_byte_class[as.integer(bytes) + 1L]
  blanks <- which(class < 0L)
  odd <- which(class >= 10L)
  size <- length(bytes)
  if (!r$at_eof) {
    if (length(blanks) == 0L) {
      hgr_skip_unbroken(r, bytes, odd)
      return(NULL)
    }
    ends <- blanks[class[blanks] <= -2L]
    cut <- if (length(ends) > 0L) ends[length(ends)] else blanks[length(blanks)]
    if (cut < size) {
      r$carry <- bytes[(cut + 1L):size]
      blanks <- blanks[blanks <= cut]
      odd <- odd[odd <= cut]
      size <- cut
    }
  }
  list(bytes = bytes, class = class, blanks = blanks, odd = odd, size = size)
}

# Bytes without a blank in sight: the start of one long value, which is kept
# for the next piece while it may still be a number, passed over in a comment,
# and refused otherwise.
hgr_skip_unbroken <- function(r, bytes, odd) {
  size <- length(bytes)
  if (r$open_bytes + size > r$max_line) hgr_stop(r, r$line, hgr_too_long(r))
  if (size <= hgr_max_value) {
    r$carry <- bytes
  } else if (length(odd) > 0L && any(bytes[odd] == as.raw(0L))) {
    hgr_stop(r, r$line, "a NUL byte; an hMETIS file is plain text")
  } else if (r$open_kind == 2L || (r$open_kind == 0L && bytes[1L] == as.raw(37L))) {
    r$open_kind <- 2L
    r$open_bytes <- r$open_bytes + size
    r$cr_before <- r$ended_line <- FALSE
  } else {
    word <- iconv(rawToChar(bytes[seq_len(40L)]), "UTF-8", "ASCII", sub = "byte")
    hgr_stop(r, r$line, sprintf("a value of more than %d characters ('%s...')", hgr_max_value, word))
  }
}

# The positions of the line ends in a piece: LF, CR LF and a lone CR each end
# a line, as for readLines(). The second half of a CR LF split between pieces
# ends no line of its own.
hgr_line_ends <- function(r, p) {
  class <- p$class
  size <- p$size
  kind <- class[p$blanks]
  at_end <- p$blanks[kind == -2L]
  joined <- r$cr_before && class[1L] == -2L
  if (joined) at_end <- at_end[-1L]
  cr <- p$blanks[kind == -3L]
  if (length(cr) > 0L) {
    lone <- cr[cr == size | class[pmin(cr + 1L, size)] != -2L]
    at_end <- sort(c(at_end, lone))
  }
  r$cr_before <- class[size] == -3L
  r$ended_line <- (length(at_end) > 0L && at_end[length(at_end)] == size) || (joined && size == 1L)
  at_end
}

# The first fault in a piece that stops the reading, a NUL byte or a line too
# long: list(line, problem), line Inf when there is none. Updates the length
# of the line left open.
hgr_first_fault <- function(r, p, at_end) {
  stop_at <- Inf
  problem <- NULL
  nul <- p$odd[p$bytes[p$odd] == as.raw(0L)]
  if (length(nul) > 0L) {
    stop_at <- r$line + findInterval(nul[1L], at_end)
    problem <- "a NUL byte; an hMETIS file is plain text"
  }
  pieces <- diff(c(0L, at_end, p$size))
  pieces[1L] <- pieces[1L] + r$open_bytes
  long <- match(TRUE, pieces > r$max_line)
  if (!is.na(long) && r$line + long - 1 < stop_at) {
    stop_at <- r$line + long - 1
    problem <- hgr_too_long(r)
  }
  r$open_bytes <- pieces[length(pieces)]
  list(line = stop_at, problem = problem)
}

# Lexes a piece, whose bytes end at a blank or a line end unless they are the
# last of the file, and takes its values. The lines before a fault that stops
# the reading are still taken, so that an earlier fault in them is the one
# reported.
hgr_lex <- function(r, p) {
  if (p$size == 0L) return(invisible())
  at_end <- hgr_line_ends(r, p)
  last_line <- r$line + length(at_end)
  fault <- hgr_first_fault(r, p, at_end)

  # Values: the runs of bytes between blanks.
  around <- c(0L, p$blanks, p$size + 1L)
  gap <- which(diff(around) > 1L)
  starts <- around[gap] + 1L
  stops <- around[gap + 1L] - 1L
  line_of <- r$line + findInterval(starts, at_end)
  count <- length(starts)
  first <- c(TRUE, line_of[-1L] != line_of[-count])[seq_len(count)]
  if (count > 0L && r$open_kind != 0L && line_of[1L] == r$line) first[1L] <- FALSE
  # A line whose first value starts with % is a comment.
  comment <- c(r$open_kind == 2L, p$bytes[starts[first]] == as.raw(37L))[cumsum(first) + 1L]
  if (count > 0L && line_of[count] == last_line) {
    r$open_kind <- if (comment[count]) 2L else 1L
  } else if (length(at_end) > 0L) {
    r$open_kind <- 0L
  }
  r$line <- last_line

  has_odd <- logical(count)
  has_odd[unique(findInterval(p$odd, starts))] <- TRUE
  keep <- which(!comment & line_of < fault$line)
  values <- hgr_values(p$bytes, p$class, starts[keep], stops[keep], has_odd[keep])
  hgr_take(r, values$value, values$text, line_of[keep], first[keep])
  hgr_settle(r)
  if (!is.null(fault$problem)) hgr_stop(r, fault$line, fault$problem)
  hgr_check_skipped(r)
}

# The values between `starts` and `stops`: list(value, text). Plain numbers of
# at most 10 digits, without leading zeros, are read digit by digit across all
# values at once; other numbers through their text. A value holding a byte
# that is neither digit nor blank is no number: its value is NA, and its text
# is only made for the first of them, the one that the reading stops at (the
# values after it are never shown).
hgr_values <- function(bytes, class, starts, stops, has_odd) {
  len <- stops - starts + 1L
  plain <- len <= 10L & (class[starts] != 0L | len == 1L) & !has_odd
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
  q <- c(which(!plain & !has_odd), which(has_odd)[1L])
  q <- sort(q[!is.na(q)])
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
  list(value = value, text = text)
}

# Takes the values of data lines, in the order of the file: `line_of` and
# `first` say on which line each stands and whether it opens a data line (a
# value that does not continues the last data line begun).
hgr_take <- function(r, value, text, line_of, first) {
  count <- length(value)
  if (count == 0L) return(invisible())
  index <- r$data_lines + cumsum(first)
  opener <- which(first)
  pos <- seq_len(count) - c(1L, opener)[cumsum(first) + 1L] + 1L
  if (!first[1L]) pos[index == r$data_lines] <- pos[index == r$data_lines] + r$on_line
  r$data_lines <- index[count]
  r$on_line <- pos[count]

  if (is.null(r$m)) {
    at <- which(index == 1)
    if (length(at) > 0L) hgr_take_header(r, value[at], text[at], line_of[at[1L]], index[count] > 1)
    if (is.null(r$m)) return(invisible())
  }
  at <- which(index >= 2 & index <= r$m + 1)
  if (length(at) > 0L) hgr_take_edges(r, value[at], text[at], line_of[at], index[at] - 1, pos[at])
  at <- which(index > r$m + 1 & index <= r$m + 1 + r$n_weight_lines)
  hgr_take_vertex_weights(r, value[at], text[at], line_of[at], index[at], pos[at])

  beyond <- which(index > r$m + 1 + r$n_weight_lines)
  if (length(beyond) > 0L) {
    hgr_stop(r, line_of[beyond[1L]], sprintf("unexpected line after the last %s",
                                             if (r$fmt >= 10L) "vertex weight" else "edge"))
  }
}

# Takes values of the header line, which begins on line `at`; `ended` says
# that later lines have begun. Each value is checked as it comes, so that a
# header of a million words is refused at its first.
hgr_take_header <- function(r, value, text, at, ended) {
  if (is.null(r$head)) {
    if (at > r$max_skipped + 1) {
      hgr_stop(r, r$max_skipped + 1, sprintf("%s in the first %s lines", hgr_no_header,
                                             format(r$max_skipped, scientific = FALSE)))
    }
    r$head <- list(line = at, value = numeric(0), text = character(0), count = 0)
  }
  head <- r$head
  room <- seq_len(max(0, min(length(value), 3 - head$count)))
  what <- c("the number of edges", "the number of vertices", "the weight flag fmt")
  for (k in room) {
    hgr_count(value[k], hgr_shown(value[k], text[k]), r$path, head$line, what[head$count + k])
  }
  if (head$count + length(value) > 3) {
    hgr_stop(r, head$line, "the header must be 'num_edges num_vertices [fmt]', found more than 3 values")
  }
  head$value <- c(head$value, value[room])
  head$text <- c(head$text, text[room])
  head$count <- head$count + length(value)
  r$head <- head
  if (ended) hgr_read_header(r) else hgr_settle(r)
}

# Reads the header once its line has ended.
hgr_read_header <- function(r) {
  head <- r$head
  k <- head$count
  at <- head$line
  if (k < 2L) {
    hgr_stop(r, at, sprintf("the header must be 'num_edges num_vertices [fmt]', found %s value%s",
                            format(k, scientific = FALSE), if (k == 1L) "" else "s"))
  }
  r$fmt <- if (k == 3L) as.integer(head$value[3L]) else 0L
  if (!r$fmt %in% c(0L, 1L, 10L, 11L)) {
    hgr_stop(r, at, sprintf("the weight flag fmt must be 0, 1, 10 or 11, found '%s'",
                            hgr_shown(head$value[3L], head$text[3L])))
  }
  r$head_line <- at
  r$has_edge_weights <- r$fmt %% 10L == 1L
  # Doubles, so that line counts past m cannot overflow R's integers.
  r$m <- head$value[1L]
  r$n <- as.integer(head$value[2L])
  r$n_weight_lines <- if (r$fmt >= 10L) as.numeric(r$n) else 0
  r$head <- NULL
}

# Checks and stores values of edge lines: an optional weight first, then the
# vertices. `edge` numbers the edge of each and `pos` its place on its line.
hgr_take_edges <- function(r, v, text, line_of, edge, pos) {
  n <- r$n
  int_max <- .Machine$integer.max
  is_weight <- if (r$has_edge_weights) pos == 1L else logical(length(v))
  bad <- which(if (r$has_edge_weights) {
    (is_weight & (is.na(v) | v > int_max)) | (!is_weight & (is.na(v) | v < 1 | v > n))
  } else {
    is.na(v) | v < 1 | v > n
  })
  if (length(bad) > 0L) {
    i <- bad[1L]
    found <- hgr_shown(v[i], text[i])
    if (is_weight[i]) {
      hgr_stop(r, line_of[i], sprintf("expected an edge weight (a whole number of at least 0), found '%s'", found))
    }
    expected <- if (n == 0L) "no vertex (the hypergraph has none)" else sprintf("a vertex number from 1 to %d", n)
    hgr_stop(r, line_of[i], sprintf("expected %s, found '%s'", expected, found))
  }
  k <- length(r$vertex_pieces) + 1L
  r$vertex_pieces[[k]] <- as.integer(v[!is_weight])
  r$edge_pieces[[k]] <- as.integer(edge[!is_weight])
  if (r$has_edge_weights) r$weight_pieces[[k]] <- as.integer(v[is_weight])
}

# Takes values of vertex weight lines, one weight each. The last line may go
# on in the next piece; a line left open before goes on here or has ended.
hgr_take_vertex_weights <- function(r, value, text, line_of, index, pos) {
  if (!is.null(r$weight_line) && (length(value) == 0L || pos[1L] == 1L)) hgr_settle(r)
  if (length(value) == 0L) return(invisible())
  runs <- rle(index)
  openers <- cumsum(runs$lengths) - runs$lengths + 1L
  w_value <- value[openers]
  w_text <- text[openers]
  w_count <- runs$lengths
  w_line <- line_of[openers]
  if (!is.null(r$weight_line)) {
    w_value[1L] <- r$weight_line$value
    w_text[1L] <- r$weight_line$text
    w_count[1L] <- w_count[1L] + r$weight_line$count
    w_line[1L] <- r$weight_line$line
    r$weight_line <- NULL
  }
  last <- length(w_count)
  if (!hgr_closed(r, w_line[last])) {
    if (last > 1L) hgr_store_weights(r, w_value[-last], w_text[-last], w_count[-last], w_line[-last])
    r$weight_line <- list(value = w_value[last], text = w_text[last], count = w_count[last],
                          line = w_line[last])
  } else {
    hgr_store_weights(r, w_value, w_text, w_count, w_line)
  }
}

# Checks and stores whole vertex weight lines, given by their first value,
# the number of values and their line.
hgr_store_weights <- function(r, value, text, count, at) {
  bad <- which(count != 1 | is.na(value) | value > .Machine$integer.max)
  if (length(bad) > 0L) {
    i <- bad[1L]
    if (count[i] != 1) {
      hgr_stop(r, at[i], sprintf("expected one vertex weight per line, found %s values",
                                 format(count[i], scientific = FALSE)))
    }
    hgr_stop(r, at[i], sprintf("expected a vertex weight (a whole number of at least 0), found '%s'",
                               hgr_shown(value[i], text[i])))
  }
  r$vertex_weight_pieces[[length(r$vertex_weight_pieces) + 1L]] <- as.integer(value)
}

# Finishes the header or a vertex weight line once its line has ended.
hgr_settle <- function(r) {
  if (!is.null(r$head) && hgr_closed(r, r$head$line)) hgr_read_header(r)
  if (!is.null(r$weight_line) && hgr_closed(r, r$weight_line$line)) {
    w <- r$weight_line
    r$weight_line <- NULL
    hgr_store_weights(r, w$value, w$text, w$count, w$line)
  }
}

# Refuses far more blank or comment lines than the header announces lines.
hgr_check_skipped <- function(r) {
  bound <- if (is.null(r$m)) r$max_skipped else r$head_line + r$max_skipped + 2 * (r$m + r$n_weight_lines)
  if (r$line - 1 <= bound) return(invisible())
  if (is.null(r$m)) {
    hgr_stop(r, bound + 1, sprintf("%s in the first %s lines", hgr_no_header,
                                   format(r$max_skipped, scientific = FALSE)))
  }
  announced <- r$m + r$n_weight_lines
  hgr_stop(r, bound + 1, sprintf(
    "more than %s blank or comment lines past the %s line%s of data that the header on line %s announces",
    format(bound - r$head_line - announced, scientific = FALSE), format(announced, scientific = FALSE),
    if (announced == 1) "" else "s", format(r$head_line, scientific = FALSE)))
}

# At the end of the file: the header and every line it announces were there.
hgr_check_complete <- function(r) {
  last_line <- if (r$total == 0) 0 else if (r$ended_line) r$line - 1 else r$line
  if (is.null(r$m)) hgr_stop(r, max(1, last_line), hgr_no_header)
  if (r$data_lines - 1 < r$m) {
    hgr_stop(r, last_line, sprintf("the file ends after %s of the %s edges announced on line %s",
                                   format(r$data_lines - 1, scientific = FALSE), format(r$m, scientific = FALSE),
                                   format(r$head_line, scientific = FALSE)))
  }
  if (r$data_lines - 1 - r$m < r$n_weight_lines) {
    hgr_stop(r, last_line, sprintf("the file ends after %s of the %d vertex weights that fmt %d announces",
                                   format(r$data_lines - 1 - r$m, scientific = FALSE), r$n, r$fmt))
  }
}

# The hypergraph of what was read. Every vertex has been checked against
# 1..n; what is left of what hypergraph() does is to sort each edge and drop
# repeats, here done for all edges at once and only when some edge needs it.
hgr_build <- function(r) {
  vertices <- c(integer(0), unlist(r$vertex_pieces, use.names = FALSE))
  edge_of <- c(integer(0), unlist(r$edge_pieces, use.names = FALSE))
  r$vertex_pieces <- r$edge_pieces <- NULL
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
  h <- new_hypergraph(r$n, split_by_edge(vertices, edge_of, r$m))
  h$fmt <- r$fmt
  h$edge_weights <- if (r$has_edge_weights) c(integer(0), unlist(r$weight_pieces, use.names = FALSE))
  h$vertex_weights <- if (r$fmt >= 10L) c(integer(0), unlist(r$vertex_weight_pieces, use.names = FALSE))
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
