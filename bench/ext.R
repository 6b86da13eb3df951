# The cost of counting in logarithms and of estimating the whole hypergraph
# alone, on the benchmark families:
#
# * the all-prefix pass with log = TRUE against the plain pass (same walks,
#   same draws), as a ratio of CPU times, medians of three runs;
# * for the full count, the CPU time that prefixes = m and the all-prefix pass
#   need for the same relative error: each is run `reps` times, the spread of
#   its last estimate gives its relative error at that budget, and since the
#   error falls as one over the square root of the work, time times squared
#   error is the cost of a given error.
#
#   R_LIBS=<library with velquist> Rscript bench/common.R ext [--reps=N]
args <- bench_args
bench_source("families.R", "corpus.R")
reps <- 20L
for (a in args) if (startsWith(a, "--reps=")) reps <- as.integer(sub("--reps=", "", a))

median_cpu <- function(f) median(vapply(1:3, function(i) { set.seed(i); cpu(f()) }, double(1)))

families <- bench_families()
rows <- list()
for (name in names(families)) {
  f <- families[[name]]
  h <- case_hypergraph(f)
  m <- n_edges(h)
  plain <- median_cpu(function() count_indep(h, f$samples))
  logged <- median_cpu(function() count_indep(h, f$samples, log = TRUE))

  # The cost of a given error of the full count: time x relative variance.
  error_cost <- function(run) {
    times <- numeric(reps)
    values <- numeric(reps)
    for (r in seq_len(reps)) {
      set.seed(100 + r)
      times[r] <- cpu(values[r] <- run())
    }
    counts <- exp(values - max(values))
    c(time = mean(times), rel = stats::sd(counts) / mean(counts))
  }
  # In logarithms, as the counts of some families pass the double range; the
  # spread is taken of the counts, scaled by the largest.
  all <- error_cost(function() count_indep(h, f$samples, log = TRUE)[m])
  alone_samples <- max(10L, f$samples)
  alone <- error_cost(function() count_indep(h, alone_samples, log = TRUE, prefixes = m))
  gain <- (all[["time"]] * all[["rel"]]^2) / (alone[["time"]] * alone[["rel"]]^2)
  rows[[name]] <- data.frame(
    family = f$label, plain_s = plain, log_s = logged, log_ratio = logged / plain,
    all_rel_error = all[["rel"]], all_s = all[["time"]],
    alone_samples = alone_samples, alone_rel_error = alone[["rel"]], alone_s = alone[["time"]],
    cost_ratio = gain)
}
table <- do.call(rbind, rows)
fmt <- function(x) if (is.numeric(x)) formatC(x, digits = 3, format = "g") else x
cat("| family | plain s | log s | log / plain | all-prefix rel. error | s | prefixes = m samples |",
    "rel. error | s | CPU for the same error, all-prefix / prefixes = m |\n", sep = "")
cat("|---|---|---|---|---|---|---|---|---|---|\n")
for (i in seq_len(nrow(table))) {
  cat("| ", paste(vapply(table[i, ], fmt, character(1)), collapse = " | "), " |\n", sep = "")
}
