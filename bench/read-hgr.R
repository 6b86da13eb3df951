# How fast read_hgr() reads a large hMETIS file, and how much memory it takes.
#
#   Rscript bench/common.R read-hgr [edges]     (after installing the package)
#
# Writes a file of `edges` edges (default 10^6) on 10^6 vertices, each edge
# 3 to 9 vertices drawn at random, which comes to about 41 MB for 10^6 edges,
# plus a gzip copy of it. Each file is then read in a fresh R process, three
# times in turn, and the script prints per file its size, the median elapsed
# and CPU seconds of read_hgr(), and its peak memory: the process's peak
# resident set (VmHWM in /proc/self/status) minus its resident set just before
# the call (the package loaded and the kernel's peak mark reset through
# /proc/self/clear_refs), in MiB and as a multiple of the file's size on disk.
# Linux only for the memory figures (NA elsewhere).
#
# VELQUIST_BENCH_RUNS sets the number of runs per file (default 3).

edges <- as.numeric(bench_args[1])
if (is.na(edges)) edges <- 1e6
runs <- as.integer(Sys.getenv("VELQUIST_BENCH_RUNS", "3"))
n <- 1e6

dir <- tempfile("read-hgr-bench")
dir.create(dir)
on.exit(unlink(dir, recursive = TRUE), add = TRUE)

# The file is written in slices, so that making it takes little memory.
set.seed(1)
plain <- file.path(dir, "big.hgr")
con <- file(plain, "w")
writeLines(sprintf("%% %s random edges on %s vertices", format(edges, big.mark = ","),
                   format(n, big.mark = ",")), con)
writeLines(paste(format(edges, scientific = FALSE), format(n, scientific = FALSE)), con)
left <- edges
while (left > 0) {
  k <- min(left, 1e5)
  sizes <- sample(3:9, k, replace = TRUE)
  vertices <- sample.int(n, sum(sizes), replace = TRUE)
  writeLines(vapply(split(vertices, rep.int(seq_len(k), sizes)), paste, character(1), collapse = " "),
             con)
  left <- left - k
}
close(con)
packed <- file.path(dir, "big.hgr.gz")
local({
  from <- file(plain, "rb")
  to <- gzfile(packed, "wb")
  on.exit({
    close(from)
    close(to)
  })
  repeat {
    bytes <- readBin(from, "raw", 2^24)
    if (length(bytes) == 0L) break
    writeBin(bytes, to)
  }
})

# One read in a fresh R process: elapsed and CPU seconds, and peak growth of
# the resident set in KiB.
child <- '
path <- commandArgs(trailingOnly = TRUE)[1]
suppressPackageStartupMessages(library(velquist))
status <- function(field) {
  lines <- tryCatch(readLines("/proc/self/status"), error = function(e) character())
  line <- grep(paste0("^", field, ":"), lines, value = TRUE)
  if (length(line) == 0L) NA_real_ else as.numeric(gsub("[^0-9]", "", line))
}
invisible(gc())
try(cat("5", file = "/proc/self/clear_refs"), silent = TRUE)
before <- status("VmRSS")
t <- system.time(h <- read_hgr(path))
stopifnot(n_edges(h) > 0)
cat(t[["elapsed"]], t[["user.self"]] + t[["sys.self"]], status("VmHWM") - before, "\n")
'
script <- file.path(dir, "child.R")
writeLines(child, script)

files <- c(plain = plain, gzip = packed)
results <- lapply(files, function(path) matrix(NA_real_, runs, 3))
for (i in seq_len(runs)) {
  for (name in names(files)) {
    out <- system2(file.path(R.home("bin"), "Rscript"), c(shQuote(script), shQuote(files[[name]])),
                   stdout = TRUE)
    results[[name]][i, ] <- scan(text = out[length(out)], quiet = TRUE)
  }
}

cat(sprintf("read_hgr() on %s edges, %s vertices, %d runs per file (medians)\n",
            format(edges, big.mark = ","), format(n, big.mark = ","), runs))
cat(sprintf("%-6s %10s %10s %8s %10s %8s\n", "file", "size MB", "elapsed s", "CPU s", "peak MiB",
            "peak/size"))
for (name in names(files)) {
  size <- file.size(files[[name]])
  r <- apply(results[[name]], 2, stats::median)
  cat(sprintf("%-6s %10.1f %10.2f %8.2f %10.1f %8.1f\n", name, size / 1e6, r[1], r[2], r[3] / 1024,
              r[3] * 1024 / size))
}
