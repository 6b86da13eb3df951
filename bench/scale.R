# Scale and accuracy: the estimator's log count of whole hypergraphs far past
# enumeration, against exact log counts from transfer matrices
# (bench/transfer.R), with its CPU time.
#
#   Rscript bench/common.R scale [--quick] [--samples=N]
#
# (after installing the package; run from the package root or anywhere, with
# velquist on the library path; nothing is installed.)
#
# Cases: grid graphs W x L, 3-uniform paths, W x W squares for the
# hard-square entropy, and a random sparse hypergraph on 100,000 vertices
# (no exact count: only that the estimate is finite, and its time). Each
# estimate is one call
#   count_indep(h, samples, log = TRUE, prefixes = n_edges(h))
# which estimates the whole hypergraph alone from `samples` walks (cost
# samples * (n - 1) uniforms), in natural logs so that nothing overflows.
# With a velquist whose count_indep() has no `log` argument yet, the script
# falls back to log(count_indep(h, samples))[m], which estimates every prefix
# (so its time is not comparable) and overflows past about 900 vertices: the
# cases with n > 900 are then listed as skipped, and the default samples drop
# to 100, since an all-prefix call costs far more than one prefix.
#
# --quick runs a small subset (seconds); --samples=N sets every case's
# samples (default: 1000, 100 for the random hypergraph on 100,000 vertices).
# Every estimate follows set.seed(1). Times are CPU seconds (user + system) of
# the estimator call alone; building the hypergraph and the exact count are
# not in them (the exact count's time has a column of its own).
#
# The relative error is |estimate - exact| / exact of the LOG count; the
# column next to it, exp(estimate - exact) - 1, is the relative error of the
# count itself. The estimates are unbiased for the count, not its log: with
# few samples the log of the mean falls short of the log count on average.
bench_source("transfer.R")

args <- bench_args
unknown <- args[!(args == "--quick" | grepl("^--samples=[0-9]+$", args))]
if (length(unknown)) stop("unknown argument(s): ", paste(unknown, collapse = " "),
                          "; usage: Rscript bench/common.R scale [--quick] [--samples=N]")
quick <- "--quick" %in% args
samples_arg <- grep("^--samples=", args, value = TRUE)
samples_all <- if (length(samples_arg)) as.integer(sub("^--samples=", "", samples_arg[1])) else NA

has_log <- "log" %in% names(formals(velquist::count_indep))
fallback_limit <- 900

# The exact counts are checked first: a wrong reference would make every
# error below meaningless.
transfer_self_test()

# A random sparse hypergraph: m edges, each of 2 to 4 distinct vertices drawn
# uniformly (sizes uniform), in the order drawn.
random_sparse <- function(n, m, seed = 7L) {
  set.seed(seed)
  sizes <- sample(2:4, m, replace = TRUE)
  velquist::hypergraph(lapply(sizes, function(s) sample.int(n, s)), n = n)
}

# One case: a name, how to build the hypergraph, its exact log count (or
# NULL), the default samples, and whether its reference is an extrapolation.
grid_case <- function(W, L, label = "grid") {
  list(name = sprintf("%s %d x %d", label, W, L), n = W * L,
       build = function() grid_hypergraph(W, L),
       exact = function() grid_log_count(W, L), samples = 1000L, approx = FALSE, W = W, L = L)
}
# The fit of the squares past the transfer's reach, made once when first needed.
fit_cache <- new.env()
square_case <- function(W) {
  case <- grid_case(W, W, "square")
  if (W > 18) {
    case$exact <- function() {
      if (is.null(fit_cache$fit)) fit_cache$fit <- square_fit()
      square_reference(W, fit_cache$fit)
    }
    case$approx <- TRUE
  }
  case
}
path_case <- function(n) {
  list(name = sprintf("3-uniform path n = %d", n), n = n, build = function() path3_hypergraph(n),
       exact = function() path3_log_count(n), samples = 1000L, approx = FALSE)
}
random_case <- function(n, m) {
  list(name = sprintf("random sparse, m = %d", m), n = n, build = function() random_sparse(n, m),
       exact = NULL, samples = 100L, approx = FALSE)
}

cases <- if (quick) {
  list(grid_case(12, 75), grid_case(8, 200), path_case(500), path_case(1000), square_case(12),
       square_case(30))
} else {
  list(grid_case(12, 75), grid_case(8, 200), grid_case(10, 1000), grid_case(12, 1000),
       path_case(500), path_case(1000), path_case(5000), path_case(20000),
       square_case(12), square_case(30), square_case(60), square_case(100),
       random_case(100000, 50000))
}

estimate_log <- function(h, samples) {
  m <- velquist::n_edges(h)
  if (has_log) {
    velquist::count_indep(h, samples, log = TRUE, prefixes = m)[1]
  } else {
    log(velquist::count_indep(h, samples))[m]
  }
}

cat(sprintf("\nvelquist %s, count_indep() %s; %s\n\n", utils::packageVersion("velquist"),
            if (has_log) "with log = TRUE, prefixes = m" else
              sprintf("WITHOUT `log`: fallback log(count_indep(h, samples))[m], cases with n > %d skipped",
                      fallback_limit),
            format(Sys.time(), "%Y-%m-%d %H:%M %Z")))

fmt <- function(x, digits) if (is.na(x)) "—" else formatC(x, format = "f", digits = digits)
rows <- list()
squares <- list()
for (case in cases) {
  samples <- if (!is.na(samples_all)) samples_all else if (has_log) case$samples else 100L
  h <- case$build()
  m <- velquist::n_edges(h)
  exact <- NA_real_
  exact_s <- NA_real_
  if (!is.null(case$exact)) exact_s <- cpu(exact <- case$exact())
  skipped <- !has_log && case$n > fallback_limit
  est <- NA_real_
  est_s <- NA_real_
  if (!skipped) {
    set.seed(1)
    est_s <- cpu(est <- estimate_log(h, samples))
  }
  rel <- abs(est - exact) / abs(exact)
  rows[[length(rows) + 1L]] <- c(
    case = case$name,
    n = format(as.integer(case$n), big.mark = ","),
    m = format(m, big.mark = ","),
    samples = format(samples, big.mark = ","),
    exact = if (case$approx) paste0(fmt(exact, 6), " ≈") else fmt(exact, 6),
    estimate = if (skipped) "skipped" else fmt(est, 6),
    rel = if (is.na(rel)) "—" else formatC(rel, format = "e", digits = 2),
    count_rel = if (is.na(rel)) "—" else formatC(expm1(est - exact), format = "e", digits = 2),
    seconds = fmt(est_s, 3),
    exact_s = fmt(exact_s, 3))
  if (!is.null(case$W) && case$W == case$L) {
    squares[[length(squares) + 1L]] <- list(W = case$W, n = case$n, est = est, exact = exact,
                                            approx = case$approx)
  }
  if (!skipped && !is.finite(est)) cat(sprintf("NOTE: %s: the estimate is not finite (%s)\n", case$name, est))
}

header <- c("case", "n", "m", "samples", "exact ln count", "estimated ln count",
            "rel. error (ln)", "est/exact count − 1", "seconds", "exact s")
table <- do.call(rbind, rows)
cat(paste0("| ", paste(header, collapse = " | "), " |\n"))
cat(paste0("|", paste(c("---", rep("---:", length(header) - 1L)), collapse = "|"), "|\n"))
for (i in seq_len(nrow(table))) cat(paste0("| ", paste(table[i, ], collapse = " | "), " |\n"))
cat("\n≈: not an exact count but ln(kappa) W^2 + 2 tau W + c fitted to the exact squares 15 to 18",
    "(bench/transfer.R, square_reference(); expected within about 1e-6 of ln Z).\n")
cat("seconds: CPU time of the estimator call; exact s: CPU time of the transfer-matrix count",
    "(for the first extrapolated square it includes the fit).\n")
if (!has_log) cat("Fallback: the time is that of an all-prefix call, not comparable with prefixes = m.\n")

if (length(squares)) {
  cat(sprintf("\nHard-square entropy: ln count per vertex of W x W squares, ln(kappa) = %.10f\n\n",
              ln_kappa))
  cat("| W | n | estimate / n | reference / n | estimate / n − reference / n | estimate / n − ln(kappa) | reference / n − ln(kappa) |\n")
  cat("|---:|---:|---:|---:|---:|---:|---:|\n")
  for (s in squares) {
    e <- s$est / s$n
    r <- s$exact / s$n
    cat(sprintf("| %d | %s | %s | %s%s | %s | %s | %s |\n", s$W, format(as.integer(s$n), big.mark = ","),
                fmt(e, 6), fmt(r, 6), if (s$approx) " ≈" else " (exact)",
                if (is.na(e)) "—" else formatC(e - r, format = "e", digits = 2),
                if (is.na(e)) "—" else formatC(e - ln_kappa, format = "e", digits = 2),
                formatC(r - ln_kappa, format = "e", digits = 2)))
  }
  cat("\nThe per-vertex count of a finite square exceeds ln(kappa) by the boundary term,",
      "about 2 tau / W (tau = 0.067): the column against ln(kappa) is a finite-size comparison;",
      "the one against the reference (exact for W <= 18, extrapolated beyond) is the estimator's error.\n")
}
