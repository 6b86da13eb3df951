# How often the intervals of count_indep_ci(prefixes = ) hold the exact
# count, and how many of the misses the walk diagnostics flag.
#
#   Rscript bench/common.R coverage [trials] [--quick] [--save file.rds]
#
# Cases: random hypergraphs of 16 to 24 vertices (exact counts from
# count_indep_exact()) and grid graphs of 200 to 1,000 vertices (exact log
# counts by transfer matrices, bench/transfer.R), each at several budgets of
# samples x reps walks. Every trial draws its own hypergraph (random cases)
# or its own walks (grids) from seed 1000 + trial, estimates a middle prefix
# and the whole hypergraph in logarithms, and checks the nominal 90 % and
# 95 % intervals (both from the same walks: they differ only in the t
# quantile). The table gives, per case and level: the coverage of all
# intervals, of the unflagged ones, the share flagged, and of the misses how
# many were flagged. With --save the raw rows are kept for other flag rules.
# Runs on all cores (parallel::mclapply); --quick takes fewer trials and the
# cheaper budgets, for a smoke test.
#
#   Rscript bench/common.R coverage [trials] --all-prefixes
#
# studies the replicate intervals of every prefix instead (count_indep_ci()
# without `prefixes`): small grids, at the prefixes that end a column (whose
# exact counts come from transfer matrices), a fresh seed per trial, and per case and budget the
# coverage of the interval of the logarithm at 90 % and 95 % over all
# prefixes and trials, beside that of the symmetric interval (mean plus or
# minus t standard errors) from the same replicates, the share of misses
# below the count, and the share of rows marked `rising`.
bench_source("transfer.R")

args <- bench_args
quick <- "--quick" %in% args
save_to <- if ("--save" %in% args) args[which(args == "--save") + 1L] else NULL
numbers <- suppressWarnings(as.integer(args))
trials <- if (any(!is.na(numbers))) numbers[!is.na(numbers)][1L] else if (quick) 20L else 200L

if ("--all-prefixes" %in% args) {
  grids <- list(c(4L, 6L), c(6L, 6L), c(10L, 10L), c(8L, 25L))
  budgets <- list(c(20L, 10L), c(200L, 10L), c(50L, 30L))
  started <- proc.time()[["elapsed"]]
  cat("| grid | samples x reps | nominal | intervals | log interval covered | symmetric covered | misses low | rising |\n")
  cat("|---|---|---|---|---|---|---|---|\n")
  for (grid in grids) {
    h <- grid_hypergraph(grid[1L], grid[2L])
    # The prefixes that end a column have exact counts.
    ends <- (grid[1L] - 1L) + (seq_len(grid[2L]) - 1L) * (2L * grid[1L] - 1L)
    exact <- grid_prefix_log_counts(grid[1L], grid[2L], ends)
    for (budget in budgets) {
      part <- parallel::mclapply(seq_len(trials), function(trial) {
        set.seed(1000L + trial)
        ci <- count_indep_ci(h, budget[1L], budget[2L], progress = FALSE)[ends, ]
        do.call(rbind, lapply(c(0.90, 0.95), function(level) {
          bounds <- log(unlist(velquist:::walk_interval(ci$estimate, ci$rel_error, level, budget[2L], FALSE)))
          dim(bounds) <- c(nrow(ci), 2L)
          half <- stats::qt((1 + level) / 2, budget[2L] - 1L) * ci$std_error
          data.frame(level = level, covered = bounds[, 1L] <= exact & exact <= bounds[, 2L],
                     low = bounds[, 2L] < exact,
                     symmetric = ci$estimate - half <= exp(exact) & exp(exact) <= ci$estimate + half,
                     rising = ci$rising)
        }))
      }, mc.cores = parallel::detectCores())
      r <- do.call(rbind, part)
      for (level in c(0.90, 0.95)) {
        l <- r[r$level == level, ]
        cat(sprintf("| %d x %d (n=%d) | %d x %d | %.0f %% | %d | %.1f %% | %.1f %% | %.0f %% | %.2f %% |\n",
                    grid[1L], grid[2L], h$n, budget[1L], budget[2L], 100 * level, nrow(l),
                    100 * mean(l$covered), 100 * mean(l$symmetric),
                    100 * sum(l$low) / max(sum(!l$covered), 1), 100 * mean(l$rising)))
      }
    }
  }
  cat(sprintf("%.0f s in all\n", proc.time()[["elapsed"]] - started))
  quit(save = "no")
}

cases <- list(
  list(name = "random n=16, m=24, p=0.2", n = 16L, m = 24L, p = 0.2),
  list(name = "random n=20, m=40, p=0.15", n = 20L, m = 40L, p = 0.15),
  list(name = "random n=24, m=60, p=0.12", n = 24L, m = 60L, p = 0.12),
  list(name = "grid 8 x 25 (n=200)", W = 8L, L = 25L),
  list(name = "grid 12 x 50 (n=600)", W = 12L, L = 50L),
  list(name = "grid 10 x 100 (n=1000)", W = 10L, L = 100L)
)
budgets <- list(c(50L, 10L), c(500L, 10L), c(5000L, 10L))
if (quick) budgets <- budgets[1:2]

# The hypergraph, the prefixes asked for and their exact log counts.
setting <- function(case, trial) {
  if (is.null(case$W)) {
    set.seed(trial)
    h <- rhypergraph(case$n, case$m, case$p)
    k <- c(case$m %/% 2L, case$m)
    return(list(h = h, prefixes = k, exact = base::log(count_indep_exact(h)[k])))
  }
  h <- grid_hypergraph(case$W, case$L)
  middle <- (case$W - 1L) + (case$L %/% 2L - 1L) * (2L * case$W - 1L)
  k <- c(middle, n_edges(h))
  list(h = h, prefixes = k, exact = grid_prefix_log_counts(case$W, case$L, k))
}

one_trial <- function(case, budget, trial) {
  s <- setting(case, 1000L + trial)
  set.seed(1000L + trial)
  ci <- suppressWarnings(count_indep_ci(s$h, budget[1L], budget[2L], level = 0.95,
                                        prefixes = s$prefixes, log = TRUE))
  walks <- budget[1L] * budget[2L]
  do.call(rbind, lapply(c(0.90, 0.95), function(level) {
    bounds <- velquist:::walk_interval(ci$estimate, ci$rel_error, level, walks, TRUE)
    lower <- bounds$lower
    upper <- bounds$upper
    data.frame(case = case$name, budget = sprintf("%d x %d", budget[1L], budget[2L]),
               trial = trial, prefix = seq_along(s$prefixes), level = level,
               covered = lower <= s$exact & s$exact <= upper, low = upper < s$exact,
               ess = ci$ess, pareto_k = ci$pareto_k, flagged = ci$flagged,
               rel_error = ci$rel_error, error = ci$estimate - s$exact)
  }))
}

started <- proc.time()[["elapsed"]]
rows <- list()
for (case in cases) {
  for (budget in budgets) {
    # The largest grid at the largest budget takes minutes per hundred trials.
    n_trials <- if (!is.null(case$W) && case$W * case$L >= 600L && budget[1L] >= 5000L) {
      max(trials %/% 2L, 1L)
    } else trials
    part <- parallel::mclapply(seq_len(n_trials), function(t) one_trial(case, budget, t),
                               mc.cores = parallel::detectCores())
    part <- do.call(rbind, part)
    rows[[length(rows) + 1L]] <- part
    cat(sprintf("  %-26s %-11s %4d trials, %5.0f s so far\n", case$name,
                sprintf("%d x %d", budget[1L], budget[2L]), n_trials,
                proc.time()[["elapsed"]] - started))
  }
}
rows <- do.call(rbind, rows)
if (!is.null(save_to)) saveRDS(rows, save_to)

# One line per case, budget and level.
tally <- function(r) {
  unflagged <- !r$flagged
  misses <- !r$covered
  data.frame(
    intervals = nrow(r),
    covered = sprintf("%.1f %%", 100 * mean(r$covered)),
    unflagged_covered = if (any(unflagged)) sprintf("%.1f %%", 100 * mean(r$covered[unflagged])) else "-",
    flagged = sprintf("%.0f %%", 100 * mean(r$flagged)),
    misses = sum(misses),
    misses_flagged = sum(misses & r$flagged),
    misses_low = sum(r$low),
    median_k = round(stats::median(r$pareto_k, na.rm = TRUE), 2),
    median_ess = round(stats::median(r$ess)))
}
groups <- split(rows, list(rows$level, rows$budget, rows$case), drop = TRUE, sep = "|")
table <- do.call(rbind, lapply(names(groups), function(g) {
  key <- strsplit(g, "|", fixed = TRUE)[[1L]]
  cbind(data.frame(case = key[3L], walks = key[2L], level = sprintf("%.0f %%", 100 * as.numeric(key[1L]))),
        tally(groups[[g]]))
}))
table <- table[order(match(table$case, vapply(cases, `[[`, "", "name")), table$walks, table$level), ]
cat("\n| case | samples x reps | nominal | intervals | covered | unflagged covered | flagged | misses | misses flagged | misses low | median k | median ESS |\n")
cat("|---|---|---|---|---|---|---|---|---|---|---|---|\n")
for (i in seq_len(nrow(table))) cat("|", paste(unlist(table[i, ]), collapse = " | "), "|\n")
for (level in c(0.90, 0.95)) {
  r <- rows[rows$level == level, ]
  cat(sprintf("\nAll cases, nominal %.0f %%: %d intervals, covered %.1f %%, unflagged covered %.1f %% (%d), %d misses of which %d flagged\n",
              100 * level, nrow(r), 100 * mean(r$covered), 100 * mean(r$covered[!r$flagged]),
              sum(!r$flagged), sum(!r$covered), sum(!r$covered & r$flagged)))
}
cat(sprintf("%.0f s in all\n", proc.time()[["elapsed"]] - started))
