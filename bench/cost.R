# What count_indep() costs for every prefix against one chosen prefix, the
# figures behind the help pages' advice: CPU seconds of one call on grids of
# growing side and on a random 3-uniform hypergraph of 5,000 vertices, for
# all prefixes (log = TRUE, so nothing overflows) and for the last prefix
# alone, per 1,000 walks; and the constants of the projection that
# count_indep() tells before a long call (R/count.R, cost_constants): seconds
# per sample x vertex x edge for every prefix, per sample x vertex for one
# chosen prefix.
#
#   Rscript bench/common.R cost
bench_source("transfer.R")

set.seed(1)
uniform <- hypergraph(lapply(1:5000, function(i) sort(sample(5000L, 3L))), n = 5000)
cases <- list(
  list(name = "grid 10 x 10", h = grid_hypergraph(10L, 10L), samples = 1000L),
  list(name = "grid 20 x 20", h = grid_hypergraph(20L, 20L), samples = 200L),
  list(name = "grid 30 x 30", h = grid_hypergraph(30L, 30L), samples = 100L),
  list(name = "3-uniform, n = 5000, m = 5000", h = uniform, samples = 10L)
)
cat("| hypergraph | vertices | edges | samples | all prefixes (s) | per 1,000 samples (s) | last prefix, per 1,000 walks (s) | s per sample x vertex x edge | s per walk x vertex |\n")
cat("|---|---|---|---|---|---|---|---|---|\n")
for (case in cases) {
  set.seed(2)
  all <- cpu(count_indep(case$h, case$samples, log = TRUE), gc_first = TRUE)
  set.seed(2)
  one <- cpu(count_indep(case$h, 10000L, log = TRUE, prefixes = n_edges(case$h)), gc_first = TRUE)
  n <- n_vertices(case$h)
  m <- n_edges(case$h)
  cat(sprintf("| %s | %d | %d | %d | %.2f | %.1f | %.3f | %.1e | %.1e |\n", case$name, n, m, case$samples, all,
              all / case$samples * 1000, one / 10, all / (case$samples * n * m), one / (10000 * n)))
}
