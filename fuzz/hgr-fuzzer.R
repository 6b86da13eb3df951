# Fuzz driver for the hMETIS reader: feeds read_hgr() mutated copies of real
# hMETIS files and random text, and checks that every input gives either a
# well-formed velquist_hypergraph or an R error (a condition of class
# "error"), quietly: a warning, a message, any other condition or a crash of
# the process is a finding.  Errors that do not come from the reader's own
# checks (which name the file and line) are counted and shown, but allowed.
#
# Usage: Rscript fuzz/hgr-fuzzer.R [--inputs N] [--seconds S] [--seed K]
#                                 [--findings DIR] [--no-install]
#   Stops after N inputs (default 10000) or S seconds, whichever comes first.
#   The seed files are the sample files in tests/testthat/fixtures/hgr (or
#   those in $VELQUIST_HGR_DIR) and the package's own example files.
#   Inputs that give a finding are saved in DIR (default: a temporary folder),
#   and so is the first input of each kind of other error.
#   Installs the package from this source tree into a temporary library first,
#   unless --no-install is given.  Exits non-zero on a finding.

args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) default else args[[at + 1L]]
}
inputs <- as.numeric(option("--inputs", "10000"))
seconds <- as.numeric(option("--seconds", "Inf"))
seed <- as.integer(option("--seed", "1"))
findings_dir <- option("--findings", tempfile("velquist-hgr-findings"))
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
root <- normalizePath(file.path(dirname(script), ".."))

if (!("--no-install" %in% args)) {
  source(file.path(root, "tools", "install-here.R"))
  install_here(root)
}
suppressPackageStartupMessages(library(velquist))

# --- Seeds -------------------------------------------------------------------

data_dir <- Sys.getenv("VELQUIST_HGR_DIR")
if (!nzchar(data_dir)) data_dir <- file.path(root, "tests", "testthat", "fixtures", "hgr")
seed_files <- c(list.files(data_dir, pattern = "\\.hgr$", full.names = TRUE),
                list.files(file.path(root, "inst", "extdata"), pattern = "\\.hgr$",
                           full.names = TRUE))
read_raw <- function(path) readBin(path, "raw", file.size(path))
seeds <- lapply(seed_files, read_raw)
# A few small texts of every header form, so that the driver has seeds of
# its own when the real files are not there.
seeds <- c(seeds, lapply(c(
  "2 3\n1 2\n2 3\n",
  "% comment\n1 2 1\n5 1 2\n",
  "2 2 10\n1\n1 2\n4\n5\n",
  "3 4 11\n1 1 2\n2 3\n0 4 1\n1\n2\n3\n4",
  "0 0\n",
  "1 1\r\n1\r\n"
), charToRaw))
if (length(seed_files) == 0L) message("fuzz-hgr: no real hMETIS files found in ", data_dir)

# --- Mutations ---------------------------------------------------------------

# Pieces that the reader has to tell apart: numbers at and past the integer
# range, signs, decimals, separators, comment marks, line ends and bytes that
# are not text.
tokens <- c("0", "1", "2", "10", "11", "-1", "+1", "1.5", "1e3", "2147483647", "2147483648",
            "4294967297", "99999999999999999999", strrep("9", 400), "%", " ", "\t", "\n",
            "\r\n", "\r", "", "NA", "Inf", "0x10", "\u00e9", "\xff\xfe", "\x01", "  \n\n",
            "% 1 2\n")
token_raw <- lapply(tokens, function(t) {
  r <- charToRaw(enc2native(t))
  r
})
token_raw <- c(token_raw, list(as.raw(0L), as.raw(c(0xc3, 0x28)), as.raw(0x85)))

pick <- function(x) x[[sample.int(length(x), 1L)]]

# Splits raw text into lines (keeping the line ends) and back.
as_lines <- function(r) {
  ends <- which(r == as.raw(10L))
  starts <- c(1L, ends + 1L)
  stops <- c(ends, length(r))
  keep <- starts <= stops
  Map(function(a, b) r[a:b], starts[keep], stops[keep])
}

mutate <- function(r) {
  n <- length(r)
  kind <- sample.int(11L, 1L)
  at <- if (n > 0L) sample.int(n, 1L) else 1L
  switch(kind,
    # change, insert or delete single bytes
    { if (n > 0L) r[at] <- as.raw(sample.int(256L, 1L) - 1L); r },
    append(r, as.raw(sample.int(256L, 1L) - 1L), after = at - 1L),
    if (n > 0L) r[-at] else r,
    # insert a token
    append(r, pick(token_raw), after = sample.int(n + 1L, 1L) - 1L),
    # replace a number by a token
    {
      digits <- which(r >= as.raw(48L) & r <= as.raw(57L))
      if (length(digits) == 0L) return(r)
      i <- digits[sample.int(length(digits), 1L)]
      c(r[seq_len(i - 1L)], pick(token_raw), r[-seq_len(i)])
    },
    # duplicate, drop or swap whole lines
    { l <- as_lines(r); if (length(l) > 0L) { i <- sample.int(length(l), 1L); l <- append(l, l[i], i) }; unlist(l) },
    { l <- as_lines(r); if (length(l) > 1L) l <- l[-sample.int(length(l), 1L)]; unlist(l) },
    { l <- as_lines(r); if (length(l) > 1L) { i <- sample.int(length(l), 2L); l[i] <- l[rev(i)] }; unlist(l) },
    # cut the file short
    r[seq_len(sample.int(n + 1L, 1L) - 1L)],
    # change one number by a little
    {
      is_digit <- r >= as.raw(48L) & r <= as.raw(57L)
      starts <- which(is_digit & !c(FALSE, is_digit[-n]))
      if (length(starts) == 0L) return(r)
      first <- starts[sample.int(length(starts), 1L)]
      last <- first
      while (last < n && is_digit[last + 1L]) last <- last + 1L
      value <- as.numeric(rawToChar(r[first:last])) + sample(c(-2, -1, 1, 2, 1e6), 1L)
      c(r[seq_len(first - 1L)], charToRaw(format(max(0, value), scientific = FALSE)),
        r[seq_len(n - last) + last])
    },
    # splice in a piece of another seed
    {
      other <- pick(seeds)
      if (length(other) == 0L) return(r)
      from <- sample.int(length(other), 1L)
      piece <- other[from:min(length(other), from + sample.int(40L, 1L))]
      append(r, piece, after = sample.int(n + 1L, 1L) - 1L)
    })
}

# Random text from scratch: a header-like line, then lines of small numbers,
# or plain random bytes.
random_text <- function() {
  if (runif(1) < 0.3) return(as.raw(sample.int(256L, sample.int(200L, 1L), replace = TRUE) - 1L))
  m <- sample.int(6L, 1L) - 1L
  n <- sample.int(8L, 1L) - 1L
  header <- paste(c(m, n, if (runif(1) < 0.5) sample(c(0, 1, 10, 11, 2), 1L)), collapse = " ")
  body <- vapply(seq_len(sample.int(8L, 1L)), function(i) {
    paste(sample.int(max(n, 1L) + 1L, sample.int(4L, 1L), replace = TRUE) - 1L, collapse = " ")
  }, "")
  charToRaw(paste0(paste(c(header, body), collapse = "\n"), if (runif(1) < 0.5) "\n"))
}

next_input <- function() {
  if (runif(1) < 0.1) return(random_text())
  r <- pick(seeds)
  for (k in seq_len(sample.int(4L, 1L))) r <- as.raw(mutate(r))  # (NULL when emptied)
  if (length(r) > 65536L) r <- r[seq_len(65536L)]
  r
}

# --- Checking ----------------------------------------------------------------

# What a hypergraph must look like, whatever file it came from.
well_formed <- function(h) {
  inherits(h, "velquist_hypergraph") && is.integer(h$n) && length(h$n) == 1L &&
    !is.na(h$n) && h$n >= 0L && is.list(h$edges) &&
    all(vapply(h$edges, function(e) {
      is.integer(e) && !anyNA(e) && all(e >= 1L & e <= h$n) && !is.unsorted(e, strictly = TRUE)
    }, TRUE))
}

# Reads one input and says how it went: "hypergraph", "file error" (the
# reader's own refusal), "other error", or a finding.
outcome_of <- function(path) {
  noise <- character(0)
  result <- withCallingHandlers(
    tryCatch(read_hgr(path), error = function(e) e),
    warning = function(w) {
      noise <<- c(noise, paste("warning:", conditionMessage(w)))
      invokeRestart("muffleWarning")
    },
    message = function(m) {
      noise <<- c(noise, paste("message:", conditionMessage(m)))
      invokeRestart("muffleMessage")
    },
    condition = function(cnd) {
      if (!inherits(cnd, c("error", "warning", "message"))) {
        noise <<- c(noise, paste("condition of class", paste(class(cnd), collapse = "/")))
      }
    })
  if (length(noise) > 0L) return(list(kind = "finding", detail = noise[1L]))
  if (inherits(result, "error")) {
    own <- startsWith(conditionMessage(result), path)
    return(list(kind = if (own) "file error" else "other error",
                detail = conditionMessage(result)))
  }
  if (!well_formed(result)) return(list(kind = "finding", detail = "a malformed hypergraph"))
  list(kind = "hypergraph", detail = "")
}

set.seed(seed)
dir.create(findings_dir, showWarnings = FALSE, recursive = TRUE)
# Each input is written to the same file, in memory where the system offers it.
scratch <- if (dir.exists("/dev/shm") && file.access("/dev/shm", 2) == 0) "/dev/shm" else tempdir()
path <- tempfile("velquist-fuzz-", tmpdir = scratch, fileext = ".hgr")
counts <- c(hypergraph = 0, "file error" = 0, "other error" = 0, finding = 0)
other <- character(0)
found <- character(0)
started <- Sys.time()
done <- 0
while (done < inputs) {
  if (done %% 1000 == 0 && as.numeric(difftime(Sys.time(), started, units = "secs")) >= seconds) break
  r <- next_input()
  writeBin(r, path)
  out <- outcome_of(path)
  done <- done + 1
  counts[[out$kind]] <- counts[[out$kind]] + 1
  if (done %% 100000 == 0) {
    cat(sprintf("fuzz-hgr: %.0f inputs, %.0f s\n", done,
                as.numeric(difftime(Sys.time(), started, units = "secs"))))
  }
  if (out$kind == "other error") {
    message <- sub(path, "<file>", out$detail, fixed = TRUE)
    if (!message %in% other && length(other) < 20L) {
      other <- c(other, message)
      writeBin(r, file.path(findings_dir, sprintf("other-error-%d.hgr", length(other))))
    }
  }
  if (out$kind == "finding") {
    saved <- file.path(findings_dir, sprintf("finding-%d.hgr", length(found) + 1L))
    writeBin(r, saved)
    found <- c(found, paste0(saved, ": ", out$detail))
    if (length(found) >= 20L) break
  }
}
elapsed <- as.numeric(difftime(Sys.time(), started, units = "secs"))
unlink(path)

cat(sprintf("fuzz-hgr: %.0f inputs in %.0f s from %d seeds: %.0f hypergraphs, %.0f refused by the reader, %.0f other R errors, %.0f findings\n",
            done, elapsed, length(seeds), counts[["hypergraph"]], counts[["file error"]],
            counts[["other error"]], counts[["finding"]]))
if (length(other) > 0L) cat(paste0("fuzz-hgr: other error: ", other, "\n"), sep = "")
if (length(found) > 0L) {
  cat(paste0("fuzz-hgr: FINDING: ", found, "\n"), sep = "")
  quit(status = 1)
}
cat("fuzz-hgr: clean\n")
