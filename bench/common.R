# The one way every benchmark runs:
#
#   Rscript bench/common.R NAME [ARGS...]
#
# (from any folder) runs the script bench/NAME.R with ARGS as its arguments
# (`bench_args`), after setting up what every script shares: the bench
# folder as `here`, bench_source() for the helper files a script needs, the
# installed package, loaded quietly, the hypergraphs that the tests share
# (grids, paths, the triangle, the Fano plane:
# tests/testthat/helper-fixtures.R), and the one timer, timed().
# Benchmarks measure the package as users have it installed: run them with
# velquist on the library path (R_LIBS, or tools/install-here.R).

# The script to run and its arguments.
bench_script <- sub("[.]R$", "", commandArgs(trailingOnly = TRUE)[1])
bench_args <- commandArgs(trailingOnly = TRUE)[-1]
if (is.na(bench_script)) stop("usage: Rscript bench/common.R NAME [ARGS...], to run bench/NAME.R")

here <- local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  if (length(file) == 1L) dirname(file) else "bench"
})

# Sources helper files of the bench folder (corpus.R, families.R, ...) into
# the global environment.
bench_source <- function(...) {
  for (name in c(...)) source(file.path(here, name), local = globalenv())
}

suppressPackageStartupMessages(library(velquist))
source(file.path(here, "..", "tests", "testthat", "helper-fixtures.R"), local = globalenv())

# The benchmarks' one timer: evaluates `expr` and gives list(value, seconds),
# the seconds of CPU (user and system) this process spent on it, or with
# `elapsed` the seconds on the wall clock; `gc_first` collects the garbage
# before starting.
timed <- function(expr, elapsed = FALSE, gc_first = FALSE) {
  if (gc_first) gc()
  started <- proc.time()
  value <- force(expr)
  used <- proc.time() - started
  list(value = value, seconds = if (elapsed) used[["elapsed"]] else used[["user.self"]] + used[["sys.self"]])
}

# The seconds alone, of CPU unless `elapsed` (see timed()).
cpu <- function(expr, ...) timed(expr, ...)$seconds

# The CPU seconds this process has spent so far, for loops that run to a
# budget of them.
cpu_now <- function() {
  used <- proc.time()
  used[["user.self"]] + used[["sys.self"]]
}

source(file.path(here, paste0(bench_script, ".R")), local = globalenv())
