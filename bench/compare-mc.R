# velquist against plain Monte Carlo at equal time: the relative error of
# both against exact counts, on hypergraphs small enough to enumerate.
#
#   Rscript bench/common.R compare-mc
#
# Plain Monte Carlo is what a user would otherwise write: draw vertex subsets
# uniformly at random (each vertex in with probability 1/2), count the
# independent ones and scale by 2^n. It is vectorised here (batches of
# subsets as a logical matrix) so that it gets a fair share of the time.
# Each method gets the CPU time of one velquist call; both are repeated, and
# the root mean square of the relative error of the full hypergraph's count is
# reported (and its median over all edge prefixes).
bench_source("corpus.R", "families.R")

# Plain Monte Carlo for `budget` CPU seconds: estimates for every prefix.
plain_mc <- function(case, budget, batch = 1024L) {
  ends <- cumsum(case$sizes)
  edges <- lapply(seq_len(case$m), function(e) {
    z <- case$sizes[e]
    if (z == 0L) integer() else case$indices[(ends[e] - z + 1L):ends[e]] + 1L
  })
  hits <- numeric(case$m)
  drawn <- 0
  start <- cpu_now()
  repeat {
    subsets <- matrix(stats::runif(batch * case$n) < 0.5, batch, case$n)
    independent <- rep(TRUE, batch)
    for (e in seq_len(case$m)) {
      if (length(edges[[e]])) {
        independent <- independent &
          rowSums(subsets[, edges[[e]], drop = FALSE]) < length(edges[[e]])
      }
      hits[e] <- hits[e] + sum(independent)
    }
    drawn <- drawn + batch
    if (cpu_now() - start >= budget) break
  }
  list(estimate = hits / drawn * 2^case$n, subsets = drawn)
}

cases <- local({
  set.seed(3L)
  list(
    "graph, n = 20, m = 40" = as_raw(20, random_graph_edges(20, 40), 10000L, "graph"),
    "3-uniform, n = 20, m = 60" = as_raw(20, random_edges(20, rep(3L, 60)), 20000L, "3-uniform"),
    "mixed 1..6, n = 20, m = 40" =
      as_raw(20, random_edges(20, sample(1:6, 40, replace = TRUE)), 20000L, "mixed"),
    "dense graph, n = 22, m = 120" = as_raw(22, random_graph_edges(22, 120), 8000L, "dense")
  )
})

reps <- as.integer(Sys.getenv("VELQUIST_BENCH_REPS", "10"))
cat(sprintf("plain Monte Carlo vs velquist at equal CPU time, %d repetitions each\n\n", reps))
cat(sprintf("%-30s %12s %8s %8s %9s %11s %11s %11s %11s\n", "hypergraph", "exact", "N",
            "CPU s", "subsets", "velquist", "plain MC", "velquist", "plain MC"))
cat(sprintf("%-30s %12s %8s %8s %9s %11s %11s %11s %11s\n", "", "(all edges)", "", "", "(MC)",
            "rms rel.err", "rms rel.err", "median", "median"))
for (label in names(cases)) {
  case <- cases[[label]]
  exact <- count_indep_exact(case_hypergraph(case))
  m <- case$m
  vq_err <- mc_err <- matrix(NA_real_, reps, m)
  times <- subsets <- numeric(reps)
  for (r in seq_len(reps)) {
    set.seed(100 + r)
    t0 <- cpu_now()
    estimate <- raw_count(case)
    times[r] <- cpu_now() - t0
    vq_err[r, ] <- estimate / exact - 1
    mc <- plain_mc(case, times[r])
    subsets[r] <- mc$subsets
    mc_err[r, ] <- mc$estimate / exact - 1
  }
  rms <- function(x) sqrt(mean(x^2))
  cat(sprintf("%-30s %12.0f %8d %8.3f %9.3g %11.2e %11.2e %11.2e %11.2e\n", label, exact[m],
              case$samples, stats::median(times), stats::median(subsets), rms(vq_err[, m]),
              rms(mc_err[, m]), stats::median(apply(vq_err, 2, rms)),
              stats::median(apply(mc_err, 2, rms))))
}
cat("\nrms rel.err: over the repetitions, for the full hypergraph (all edges);\n")
cat("median: the median over all edge prefixes of that root mean square.\n")
