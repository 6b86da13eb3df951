# Exact enumeration with igraph::ivs() against the time velquist needs for an
# estimate within 1 % relative standard error, on small random graphs
# (average degree 4).
#
#   Rscript bench/common.R compare-igraph       (needs igraph)
#
# ivs() lists every independent vertex set except the empty one, so the count
# is its length + 1. For velquist, a pilot budget is run `reps` times; the
# relative standard error of the full graph's estimate is taken from their
# spread and scaled as 1 / sqrt(budget) to the budget that reaches 1 %; that
# budget is then run `reps` times to time it and to check the error reached.
bench_source("corpus.R", "families.R")
suppressPackageStartupMessages(library(igraph))

reps <- as.integer(Sys.getenv("VELQUIST_BENCH_REPS", "20"))
sizes <- as.integer(strsplit(Sys.getenv("VELQUIST_BENCH_IGRAPH_N", "16,20,22,24,26"), ",")[[1]])
pilot <- 200L

cat(sprintf("igraph %s ivs() against velquist to 1%% relative standard error (%d runs)\n\n",
            packageVersion("igraph"), reps))
cat(sprintf("%4s %4s %10s %10s %9s %10s %10s %10s\n", "n", "m", "count", "ivs() s", "N for 1%",
            "velquist s", "rse at N", "mean/count"))
for (n in sizes) {
  set.seed(5)
  edges <- random_graph_edges(n, 2 * n)
  g <- make_graph(unlist(edges) + 1, n = n, directed = FALSE)
  sets <- NULL
  ivs_time <- cpu(sets <- ivs(g))
  count <- length(sets) + 1
  case <- as_raw(n, edges, pilot, "graph")
  last <- function(samples) {
    case$samples <- as.integer(samples)
    raw_count(case)[case$m]
  }
  pilot_estimates <- vapply(seq_len(reps), function(r) {
    set.seed(r)
    last(pilot)
  }, 0)
  rse <- stats::sd(pilot_estimates) / mean(pilot_estimates)
  needed <- max(1L, as.integer(ceiling(pilot * (rse / 0.01)^2)))
  times <- numeric(reps)
  estimates <- numeric(reps)
  for (r in seq_len(reps)) {
    set.seed(1000 + r)
    times[r] <- cpu(estimates[r] <- last(needed))
  }
  cat(sprintf("%4d %4d %10.0f %10.3f %9d %10.4f %9.2f%% %10.4f\n", n, 2L * n, count, ivs_time,
              needed, stats::median(times), 100 * stats::sd(estimates) / mean(estimates),
              mean(estimates) / count))
}
