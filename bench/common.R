# The prelude of every benchmark script, which each sources first thing as
#
#   source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "common.R"))
#
# (from the folder of the running script, so that the scripts run from any
# folder): it names the bench folder `here`, offers bench_source() for the
# helper files a script needs, loads the installed package, quietly, and
# defines the hypergraphs that the tests share (grids, paths, the triangle,
# the Fano plane: tests/testthat/helper-fixtures.R).
# Benchmarks measure the package as users have it installed: run them with
# velquist on the library path (R_LIBS, or tools/install-here.R).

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
