# How long an interrupt waits to be honoured: for each (shape, delay), a
# child R process starts the call, gets SIGINT `delay` seconds in, and the
# time from the signal to the child's "interrupted" is reported, over a few
# runs (median and largest). The tests bound these generously; this says
# what they are.
#
#   Rscript bench/common.R interrupts [runs]
#
# Needs callr. About two minutes; the 1e8-vertex rows need about 4.5 GB.
source(file.path(here, "..", "tests", "testthat", "helper-interrupt.R"))

runs <- as.integer(bench_args[1])
if (is.na(runs)) runs <- 3L

setup <- quote({
  zeros <- tempfile(fileext = ".gz")
  con <- gzfile(zeros, "wb", compression = 1)
  writeBin(raw(2^26), con)
  close(con)
  writeBin(rep(readBin(zeros, "raw", file.size(zeros)), 40), zeros)
})
walks_1e8 <- quote(count_indep(hypergraph(list(1:2), n = 1e8), samples = 3))
cases <- list(
  list(shape = "walks, 1e8 vertices (store)", delay = 0.2, count = walks_1e8),
  list(shape = "walks, 1e8 vertices (order)", delay = 1.5, count = walks_1e8),
  list(shape = "walks, 1e8 vertices (walks)", delay = 4, count = walks_1e8),
  list(shape = "gzip -t of 2.5 GiB of zeros", delay = 0.5, count = quote(read_hgr(zeros)))
)
rows <- lapply(cases, function(case) {
  reacted <- vapply(seq_len(runs), function(i) {
    interrupt_child(count_child, list(count = case$count, setup = setup), settle = case$delay)$reacted
  }, numeric(1))
  data.frame(shape = case$shape, delay = case$delay, median = round(stats::median(reacted), 2),
             largest = round(max(reacted), 2))
})
print(do.call(rbind, rows), row.names = FALSE)
