# The benchmark: how close each call comes to the cost of the uniforms it must
# draw.
#
#   Rscript bench/common.R run            (after installing the package; run from the
#                                   package root or anywhere, with velquist on
#                                   the library path)
#
# For each family of bench/families.R it prints the uniforms a call draws (D),
# the median call time over several runs, the RNG floor (runif(D) timed in the
# same process, interleaved with the calls), their ratio, walks per second,
# the credits (additions into the estimates) per uniform, and the peak memory
# of a call; then the geometric mean of the ratios. A scale sweep of a sparse
# graph follows (twice: edges growing with n, and a fixed number of edges),
# with the time per uniform and per unit of required work.
#
# Times are the process's CPU time (user + system), not elapsed time: the call
# is single-threaded, so on an idle machine the two agree, and on a shared one
# CPU time does not count the waits for a core. Set VELQUIST_BENCH_ELAPSED=1 to
# time elapsed seconds instead. VELQUIST_BENCH_RUNS sets the number of runs
# per family (default 5), VELQUIST_BENCH_SWEEP_RUNS the number of timings per
# size in the sweeps (default 3, medians); VELQUIST_BENCH_SWEEP=0 skips the
# sweeps.
#
# Peak memory: a fresh R process per family loads the package and the input,
# resets the kernel's peak-RSS mark (/proc/self/clear_refs), makes one call and
# reports VmHWM - VmRSS from /proc/self/status: the most the resident set grew
# during the call, .C's copies of the arguments included. Linux only (NA
# elsewhere).
#
# Credits are counted by a separate build of the estimator (bench/tally.cpp),
# compiled on the fly; without a compiler that column is NA.
bench_source("corpus.R", "families.R", "tally.R")

runs <- as.integer(Sys.getenv("VELQUIST_BENCH_RUNS", "5"))
elapsed <- identical(Sys.getenv("VELQUIST_BENCH_ELAPSED"), "1")
sweep <- !identical(Sys.getenv("VELQUIST_BENCH_SWEEP"), "0")
sweep_runs <- as.integer(Sys.getenv("VELQUIST_BENCH_SWEEP_RUNS", "3"))

seconds <- function(expr) cpu(expr, elapsed = elapsed)

# The floor for D uniforms: runif(D), in slices of at most 1e7 so that huge D
# need no huge vector (the slices' cost per uniform is the same).
floor_time <- function(draws) {
  total <- 0
  while (draws > 0) {
    chunk <- min(draws, 1e7)
    total <- total + seconds(stats::runif(chunk))
    draws <- draws - chunk
  }
  total
}

# Calls and floors interleaved, so that both see the same machine; the runs
# go round the families (run 1 of each, then run 2 of each, ...), so that a
# slow spell of a shared machine lands on one run of several families rather
# than on several runs of one.
time_families <- function(families, runs) {
  calls <- floors <- matrix(NA_real_, runs, length(families),
                            dimnames = list(NULL, names(families)))
  for (i in seq_len(runs)) {
    for (name in names(families)) {
      f <- families[[name]]
      set.seed(i)
      calls[i, name] <- seconds(raw_count(f))
      floors[i, name] <- floor_time(expected_draws(f))
    }
  }
  lapply(stats::setNames(nm = names(families)), function(name) {
    list(call = stats::median(calls[, name]), floor = stats::median(floors[, name]),
         ratio = stats::median(calls[, name] / floors[, name]))
  })
}

peak_memory <- function(f) {
  if (!file.exists("/proc/self/clear_refs")) return(NA_real_)
  input <- tempfile(fileext = ".rds")
  on.exit(unlink(input))
  saveRDS(f, input)
  child <- sprintf('
    source(%s)
    suppressPackageStartupMessages(library(velquist))
    f <- readRDS(%s)
    status <- function(key) {
      line <- grep(paste0("^", key, ":"), readLines("/proc/self/status"), value = TRUE)
      as.numeric(gsub("[^0-9]", "", line)) * 1024
    }
    tiny <- list(n = 2L, m = 1L, sizes = 2L, indices = 0:1, samples = 1L)
    invisible(raw_count(tiny))  # loads everything a call needs
    invisible(status("VmRSS"))
    invisible(gc())
    writeLines("5", "/proc/self/clear_refs")
    before <- status("VmRSS")
    invisible(raw_count(f))
    cat(status("VmHWM") - before, "\\n")',
    deparse(normalizePath(file.path(here, "corpus.R"))), deparse(input))
  out <- tryCatch(system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(child)),
                          stdout = TRUE, stderr = FALSE),
                  error = function(e) character())
  value <- suppressWarnings(as.numeric(utils::tail(out, 1)))
  if (length(value) == 1L) value else NA_real_
}

tally_ok <- tryCatch({
  load_tally(here)
  TRUE
}, error = function(e) FALSE)
credits_per_uniform <- function(f) {
  if (!tally_ok) return(NA_real_)
  credits_of(f) / expected_draws(f)
}

mib <- function(bytes) bytes / 2^20

cat(sprintf("velquist benchmark: %s, %s, %s\n", R.version.string, Sys.info()[["machine"]],
            format(Sys.time(), "%Y-%m-%d %H:%M")))
cat(sprintf("timer: %s; %d runs per family, medians\n\n",
            if (elapsed) "elapsed seconds" else "CPU seconds of the process", runs))

families <- bench_families()
cat(sprintf("%-10s %6s %6s %6s %9s %8s %8s %6s %9s %9s %8s\n", "family", "n", "m", "N",
            "uniforms", "call s", "floor s", "ratio", "walks/s", "credit/u", "peak MiB"))
ratios <- numeric()
timings <- time_families(families, runs)
for (name in names(families)) {
  f <- families[[name]]
  timing <- timings[[name]]
  walks <- expected_walks(f)
  ratios[name] <- timing$ratio
  cat(sprintf("%-10s %6d %6d %6d %9.3g %8.3f %8.3f %6.2f %9.4g %9.1f %8.2f\n", name, f$n, f$m,
              f$samples, expected_draws(f), timing$call, timing$floor, timing$ratio,
              walks / timing$call, credits_per_uniform(f), mib(peak_memory(f))))
}
cat(sprintf("\ngeometric mean of the ratios: %.2f (largest %.2f, %s)\n",
            exp(mean(log(ratios))), max(ratios), names(which.max(ratios))))

# A scale sweep: a sparse random graph at n = 10^3, 10^4, 10^5 with budget 1,
# the edge count a function of n.
run_sweep <- function(title, edges_for, fit_costs) {
  cat(sprintf("\nscale sweep: sparse random graph, %s, budget 1\n", title))
  rows <- list()
  cat(sprintf("%8s %8s %10s %6s %8s %10s %10s %10s %9s %9s\n", "n", "m", "uniforms", "calls",
              "call s", "ns/uniform", "floor ns/u", "credits/u", "ns/work", "peak MiB"))
  for (n in c(1e3, 1e4, 1e5)) {
    f <- sweep_family(n, edges_for(n))
    draws <- expected_draws(f)
    # Small calls are repeated until they add up to a measurable time; the
    # batch and the floor are timed sweep_runs times, interleaved, and the
    # medians kept.
    reps <- max(1L, as.integer(ceiling(5e7 / draws)))
    calls <- floors <- numeric(sweep_runs)
    for (r in seq_len(sweep_runs)) {
      calls[r] <- seconds(for (i in seq_len(reps)) raw_count(f)) / reps
      floors[r] <- floor_time(1e7) / 1e7
    }
    call <- stats::median(calls)
    floor_u <- stats::median(floors)
    credits <- credits_per_uniform(f)
    cat(sprintf("%8d %8d %10.3g %6d %8.3f %10.2f %10.2f %10.1f %9.3f %9.2f\n", f$n, f$m, draws,
                reps, call, 1e9 * call / draws, 1e9 * floor_u, credits,
                1e9 * call / (draws * (1 + credits)), mib(peak_memory(f))))
    rows[[length(rows) + 1L]] <- c(n = n, draws = draws, credits = draws * credits, call = call)
  }
  cat("ns/work: call time per unit of required work (one uniform drawn or one credit added)\n")
  # A uniform and a credit cost very different amounts, so the time per unit
  # of work shifts as credits come to dominate. Fitting one cost per uniform
  # and one per credit over the sweep shows whether anything else grows.
  sweep_rows <- as.data.frame(do.call(rbind, rows))
  if (fit_costs && all(is.finite(sweep_rows$credits))) {
    fit <- stats::lm(call ~ 0 + draws + credits, data = sweep_rows, weights = 1 / call^2)
    cost <- stats::coef(fit)
    cat(sprintf("fit: call = %.2f ns per uniform + %.3f ns per credit; measured / fitted: %s\n",
                1e9 * cost[["draws"]], 1e9 * cost[["credits"]],
                paste(sprintf("%.2f", sweep_rows$call / stats::fitted(fit)), collapse = ", ")))
  }
}

if (sweep) {
  # The edges grow with n: so do the credits per uniform (about twice the
  # square root of the number of edges above the level).
  run_sweep("m = n / 10 edges", function(n) n / 10, fit_costs = TRUE)
  # The edges stay at 1000: the credits per uniform stay put, and the time
  # per unit of work shows what growing n alone costs. (No fit: uniforms and
  # credits grow together.)
  run_sweep("m = 1000 edges", function(n) 1000, fit_costs = FALSE)
}
