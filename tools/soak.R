# Soak test: thousands of counts on random hypergraphs in one R process.
#
# Checks that the process's resident memory stays flat once R's own heap has
# settled (a leak of a few hundred bytes per call would show), and that every
# result is the one a fresh R process gives for the same seed, so no call
# leaves anything behind that changes a later one.  Between the counts it
# also sends the counting routine input that it refuses after allocating
# (a repeated vertex) and a hypergraph too large for memory, so that the ways
# out of the routine are soaked as well as the way through.
#
# Usage: Rscript tools/soak.R [--calls N] [--no-install]
#   Installs the package from this source tree into a temporary library first,
#   unless --no-install is given (then it must be on the library path).
#   Prints one line per checkpoint and exits non-zero on a finding.

args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) default else args[[at + 1L]]
}
calls <- as.integer(option("--calls", "10000"))
replay <- option("--replay", NA)
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))

if (!("--no-install" %in% args) && is.na(replay)) {
  root <- normalizePath(file.path(dirname(script), ".."))
  source(file.path(root, "tools", "install-here.R"))
  install_here(root)
}
suppressPackageStartupMessages(library(velquist))

# A pool of random hypergraphs of many shapes, the same in every process:
# up to 120 vertices and 200 edges, and now and then over a thousand vertices,
# whose counts pass the double range: those are estimated in logarithms (a
# plain estimate of them is refused before any work), so that the extended
# arithmetic is soaked as well as the plain one.  Reusing them keeps R's own heap from growing with every
# new shape, so that what grows is what the counts leave behind.
pool_size <- 200L
pool <- lapply(seq_len(pool_size), function(k) {
  set.seed(100000L + k)
  big <- k %% 23L == 0L
  n <- if (big) 1000L + sample.int(100L, 1L) else sample.int(121L, 1L) - 1L
  m <- sample.int(201L, 1L) - 1L
  rhypergraph(n, m, if (big) 0.002 else runif(1, 0, 0.1))
})

# Call i: a hypergraph of the pool and the walks both from seed i.
one_call <- function(i) {
  set.seed(i)
  h <- pool[[(i - 1L) %% pool_size + 1L]]
  samples <- sample.int(41L, 1L) - 1L
  suppressWarnings(count_indep(h, samples, method = "walks", log = n_vertices(h) > 1000L))
}

# Exact text of the doubles, NaN and Inf included.
bits <- function(x) paste(sprintf("%a", x), collapse = " ")

if (!is.na(replay)) {
  # A fresh process: print the results of the calls asked for, in the order
  # given, one per line.
  for (i in as.integer(strsplit(replay, ",")[[1]])) cat(i, "\t", bits(one_call(i)), "\n", sep = "")
  quit(status = 0)
}

resident_kib <- function() {
  status <- readLines("/proc/self/status", warn = FALSE)
  as.numeric(sub("^VmRSS:\\s*([0-9]+).*$", "\\1", grep("^VmRSS:", status, value = TRUE)))
}
has_proc <- file.exists("/proc/self/status")
if (!has_proc) message("soak: no /proc/self/status here; memory is not checked")

checkpoint_every <- 250L
# By then every hypergraph of the pool has been counted many times over.
warm_up <- calls %/% 5L
replayed <- unique(c(seq(7L, calls, by = 53L), calls))
# The kept results go to a file as they come, and the memory readings into
# vectors made at full length, so that the soak itself does not grow.
kept_file <- tempfile("velquist-soak-kept")
kept_out <- file(kept_file, open = "w")
checkpoints <- seq(checkpoint_every, calls, by = checkpoint_every)
memory <- data.frame(call = checkpoints, kib = rep(NA_real_, length(checkpoints)))
started <- Sys.time()

for (i in seq_len(calls)) {
  result <- one_call(i)
  if (i %in% replayed) writeLines(paste(i, bits(result), sep = "\t"), kept_out)
  if (i %% 10L == 0L) {
    refused <- tryCatch(velquist:::module_count(3L, 2L, c(1L, 1L), 5L), error = identity)
    if (!inherits(refused, "error")) stop("a repeated vertex was not refused")
  }
  if (i %% 100L == 0L) {
    refused <- tryCatch(velquist:::module_count(.Machine$integer.max, 2L, c(0L, 1L), 5L),
                        error = identity)
    if (!inherits(refused, "error")) stop("a hypergraph too large for memory was not refused")
  }
  if (has_proc && i %% checkpoint_every == 0L) {
    invisible(gc())
    at <- i %/% checkpoint_every
    memory$kib[[at]] <- resident_kib()
    cat(sprintf("soak: call %d, resident %.1f MiB, %.0f s\n", i, memory$kib[[at]] / 1024,
                as.numeric(difftime(Sys.time(), started, units = "secs"))))
  }
}
close(kept_out)
# Lines of "call<TAB>bits" as a named vector (a call without edges has no bits).
parse_kept <- function(lines) {
  stats::setNames(sub("^[^\t]*\t", "", lines), sub("\t.*$", "", lines))
}
kept <- parse_kept(readLines(kept_file))

findings <- character(0)

if (has_proc && length(checkpoints) >= 3L) {
  settled <- memory[memory$call >= warm_up, ]
  growth <- (max(settled$kib) - settled$kib[[1]]) / 1024
  slope <- if (nrow(settled) >= 2L) coef(lm(kib ~ call, data = settled))[[2]] * 1024 else 0
  cat(sprintf("soak: resident memory after call %d: %.1f MiB, at most %.2f MiB more later (%.1f bytes per call)\n",
              settled$call[[1]], settled$kib[[1]] / 1024, growth, slope))
  # Once settled, the resident size does not move by a single page; losing
  # no more than the estimate array of every call makes it climb by half a
  # MiB over 8,000 calls (part of the loss lands in pages already resident).
  if (growth > 0.25) findings <- c(findings, sprintf("resident memory grew by %.2f MiB", growth))
  if (slope > 16) findings <- c(findings, sprintf("memory grows by %.0f bytes per call", slope))
}

# The same calls in fresh processes: all the kept ones in reverse order in
# one process, and a few of them each in a process of its own.
replay_in <- function(which) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c(shQuote(script), "--no-install", "--replay", paste(which, collapse = ",")),
                 stdout = TRUE)
  parse_kept(out)
}
fresh <- replay_in(rev(replayed))
singles <- replayed[unique(round(seq(1, length(replayed), length.out = 5)))]
for (i in singles) fresh[[paste0(i, " alone")]] <- replay_in(i)[[as.character(i)]]
for (name in names(fresh)) {
  i <- sub(" alone$", "", name)
  if (!identical(fresh[[name]], kept[[i]])) {
    findings <- c(findings, sprintf("call %s differs from a fresh process (%s): %s vs %s",
                                    i, name, kept[[i]], fresh[[name]]))
  }
}
cat(sprintf("soak: %d calls in %.0f s; %d results compared with fresh processes\n", calls,
            as.numeric(difftime(Sys.time(), started, units = "secs")), length(fresh)))

if (length(findings) > 0) {
  cat(paste0("soak: FINDING: ", findings, "\n"), sep = "")
  quit(status = 1)
}
cat("soak: clean\n")
