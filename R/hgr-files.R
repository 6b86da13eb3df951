# Which files read_hgr() opens, and how: only regular files; compressed ones
# tested to their end by the program of their format first; the standard
# input of the command line read as it comes. The programs run in processes
# of their own that this session polls, so that an interrupt is taken at
# once and stops them, and a program that did not end by itself is never
# taken to have passed. The parsing itself is in hgr-parse.R.

# Reads the hMETIS file at `path`, named `name` in messages. A path is always
# a path: R's connections take "stdin" to mean the standard input, so once
# the file is known to exist it is only ever opened by its full path.
hgr_read_file <- function(path, name = path) {
  hgr_check_file(path, name)
  path <- normalizePath(path, mustWork = TRUE)
  hgr_verify_compressed(path, name)
  con <- hgr_open(path, name)
  on.exit(close(con))
  hgr_read(con, name)
}

# Only a regular file, compressed or not, is opened. A FIFO would hold the
# session until some other process wrote to it, and a device such as /dev/zero
# never ends. file.info() does not tell the kinds of file apart, but stat()
# gives FIFOs, devices and sockets the size 0, as it gives an empty file: so a
# file of size 0 is never opened at all (an empty file has no header anyway),
# and the shell's `test` only serves to say in the message what it is. A file
# that is there but may not be read is said so, in the system's words.
hgr_check_file <- function(path, name = path) {
  info <- file.info(path, extra_cols = FALSE)
  if (is.na(info$isdir)) hgr_fail(name, NA_integer_, hgr_missing(path))
  if (info$isdir) hgr_fail(name, NA_integer_, "a folder, not a file")
  if (is.na(info$size) || info$size == 0) {
    kind <- hgr_file_kind(path)
    if (!identical(kind, "regular")) {
      hgr_fail(name, NA_integer_, paste(kind, "not a regular file; read_hgr() reads only regular files"))
    }
    hgr_fail(name, 1L, hgr_no_header)
  }
  if (file.access(path, 4L) != 0L) hgr_fail(name, NA_integer_, "cannot be opened (permission denied)")
}

# Why a path that stat() cannot follow names no file: none is there, or it is
# a symbolic link whose chain ends nowhere or goes round in a loop.
hgr_missing <- function(path) {
  seen <- character()
  at <- path
  # (readlink() gives "" for a file that is no link and NA for none at all.)
  while (!is.na(target <- Sys.readlink(at)) && nzchar(target)) {
    if (!startsWith(target, "/")) target <- file.path(dirname(at), target)
    if (at %in% seen || length(seen) >= 40L) {
      return("a symbolic link that leads round in a loop, to no file")
    }
    seen <- c(seen, at)
    at <- target
  }
  if (length(seen) == 0L) return("no such file")
  paste0("a symbolic link to ", encodeString(at, quote = "'"), ", which does not exist")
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

# The compression of a file, by its first bytes: "gzip", "bzip2", "xz", or
# NULL for none of these.
hgr_compression <- function(path, name = path) {
  con <- hgr_open(path, name, file)
  on.exit(close(con))
  hgr_compression_of(readBin(con, "raw", 6L))
}

# The same, given the first six bytes.
hgr_compression_of <- function(magic) {
  starts <- function(bytes) length(magic) >= length(bytes) && all(magic[seq_along(bytes)] == bytes)
  if (starts(as.raw(c(0x1f, 0x8b)))) return("gzip")
  if (starts(charToRaw("BZh"))) return("bzip2")
  if (starts(as.raw(c(0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00)))) return("xz")
  NULL
}

# Compressed data carries its own checks: gzip the CRC-32 and length of every
# member, bzip2 a CRC of every block and of the stream, xz the check of every
# block and an index at the end. R's readers stop without a word where the
# data was cut short, and check only some of the rest, so a compressed file is
# first tested, to its end, by the program of its format (`gzip -t` and the
# like): each checks all of the above and reads the file as a stream, in
# bounded memory, in a process of its own. The cost is a second pass over
# the compressed data, which is small beside the reading itself. Only a
# program that ended by itself, with status 0, passes the file: one ended by
# a signal (Ctrl-C reaches the whole process group) checked nothing.
hgr_verify_compressed <- function(path, name = path) {
  kind <- hgr_compression(path, name)
  if (is.null(kind)) return(invisible())
  tool <- Sys.which(kind)
  if (!nzchar(tool)) {
    hgr_fail(name, NA_integer_, sprintf(
      "%s data, which cannot be checked: the %s program is not on the PATH; decompress the file first",
      kind, kind))
  }
  check <- child_run(c(tool, "-t", "--", path))
  said <- check$said[nzchar(check$said)]
  garbage <- grepl("trailing garbage", said, fixed = TRUE)
  if (identical(check$status, 0L) && !any(garbage)) return(invisible())
  if (is.na(check$status) || check$status > 128L) {
    hgr_fail(name, NA_integer_, sprintf(
      "the %s check did not finish (%s -t was stopped%s), so the file is not read",
      kind, kind, if (is.na(check$status)) "" else sprintf(" by signal %d", check$status - 128L)))
  }
  # The program's own words, without the file name it starts them with.
  words <- if (length(said) > 0L) said[1L] else "failed"
  named <- regexpr(paste0(path, ": "), words, fixed = TRUE)
  if (named > 0L) words <- substring(words, named + nchar(path) + 2L)
  problem <- if (any(garbage)) {
    sprintf("bytes after the end of the %s data (trailing garbage): the file is not one whole %s file", kind, kind)
  } else if (grepl("end of (file|input)|ends unexpectedly", words, ignore.case = TRUE)) {
    sprintf("the %s data ends early: the file is cut short", kind)
  } else {
    sprintf("the %s data is damaged", kind)
  }
  hgr_fail(name, NA_integer_, sprintf("%s (%s -t: %s)", problem, kind, words))
}

# Opens `path` for reading in binary with `opener` (gzfile() reads gzip,
# bzip2 and xz files, and plain ones as they are); a file that cannot be
# opened is an error naming it and the system's reason, in lower case.
hgr_open <- function(path, name = path, opener = gzfile) {
  reason <- NULL
  con <- withCallingHandlers(
    tryCatch(opener(path, "rb"), error = function(e) NULL),
    warning = function(w) {
      reason <<- conditionMessage(w)
      invokeRestart("muffleWarning")
    })
  if (is.null(con)) {
    why <- if (!is.null(reason) && grepl("probable reason '", reason, fixed = TRUE)) {
      paste0(" (", tolower(sub("^.*probable reason '(.*)'.*$", "\\1", reason)), ")")
    } else {
      ""
    }
    hgr_fail(name, NA_integer_, paste0("cannot be opened", why))
  }
  con
}

# --- Standard input ---------------------------------------------------------------

# Reads the hypergraph on standard input (the command line's -), plain or
# compressed, named <stdin> in messages. Plain text is read as it comes,
# within the reader's bounds on what a file may hold. Compressed data is
# copied to a file a piece at a time, so that it is checked to its end as a
# compressed file is.
hgr_read_stdin <- function() {
  input <- stdin_source()
  on.exit(input$close())
  first <- input$read(6L)
  if (is.null(hgr_compression_of(first))) return(hgr_read(input$read, "<stdin>", first = first))
  copy <- tempfile("velquist-stdin")
  on.exit(unlink(copy), add = TRUE)
  output <- file(copy, "wb")
  writeBin(first, output)
  repeat {
    bytes <- input$read(2^20)
    if (length(bytes) == 0L) break
    writeBin(bytes, output)
  }
  close(output)
  hgr_read_file(copy, "<stdin>")
}

# The standard input as list(read, close): read(n) gives up to n bytes, at
# least one, waiting for them, or none at its end. R's own reads of a pipe
# hold the session until the writer writes or closes, deaf to interrupts; so
# a `cat` in a process of its own copies standard input into a FIFO that
# this session reads without blocking, polling in between. Its end is known
# by `cat` having finished, after which whatever the FIFO still holds is read.
stdin_source <- function() {
  if (.Platform$OS.type != "unix") {
    con <- file("stdin", "rb")
    return(list(read = function(n) readBin(con, "raw", n), close = function() close(con)))
  }
  fifo_path <- tempfile("velquist-stdin-fifo")
  if (system2("mkfifo", shQuote(fifo_path)) != 0L) stop_input("<stdin>: cannot make a FIFO to read it through")
  # (Opened without blocking, the FIFO needs no writer yet.)
  con <- fifo(fifo_path, "rb", blocking = FALSE)
  copier <- child_start(c("cat"), output = fifo_path, stdin = TRUE)
  ended <- FALSE
  read <- function(n) {
    repeat {
      # A read while the FIFO is empty and its writer alive is an error.
      bytes <- tryCatch(readBin(con, "raw", n), error = function(e) raw(0))
      if (length(bytes) > 0L || ended) return(bytes)
      if (child_done(copier)) {
        ended <<- TRUE
        if (!identical(child_status(copier), 0L)) stop_input("<stdin>: the standard input could not be read")
      } else {
        Sys.sleep(0.02)
      }
    }
  }
  list(read = read, close = function() {
    child_stop(copier)
    close(con)
    unlink(fifo_path)
  })
}
