# The memory of count_indep_ci() with chosen prefixes as the same walks are
# split into more replicates: one million walks of three prefixes of a
# 6 x 6 grid, as 1, 1,000 and 10,000 replicates, each in a fresh R process,
# with the peak resident set (VmHWM) of that process and its CPU seconds.
# Linux only (reads /proc).
#
#   Rscript bench/common.R ci-memory
one <- function(reps) {
  code <- sprintf(paste(
    "source(%s)", "suppressMessages(library(velquist))", "h <- grid_hypergraph(6L, 6L)",
    "set.seed(1)", "t <- system.time(ci <- suppressWarnings(count_indep_ci(h, %dL, reps = %dL, prefixes = 1:3, progress = FALSE)))",
    "hwm <- grep('^VmHWM:', readLines('/proc/self/status'), value = TRUE)",
    "cat(as.numeric(gsub('[^0-9]', '', hwm)) / 1024, t[['user.self']] + t[['sys.self']], '\\n')", sep = "; "),
    deparse(normalizePath(file.path(here, "transfer.R"))), 1000000L %/% reps, reps)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE)
  as.numeric(strsplit(trimws(out[length(out)]), " ")[[1]])
}
cat("| samples x reps | peak resident MiB | CPU s |\n|---|---|---|\n")
for (reps in c(1L, 1000L, 10000L)) {
  got <- one(reps)
  cat(sprintf("| %d x %d | %.0f | %.1f |\n", 1000000L %/% reps, reps, got[1], got[2]))
}
