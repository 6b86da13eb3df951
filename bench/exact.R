# The exact counts at scale: the widths of the chosen vertex orders, and the
# exact counts of large strips, paths and grids against transfer matrices,
# with CPU times (user + system of this process).
#
#   Rscript bench/exact.R            everything (a few minutes)
#   Rscript bench/exact.R --quick    the widths and the smaller counts
#
# Needs the installed package, gmp for the exact integer, and
# bench/transfer.R for the exact log counts.

suppressPackageStartupMessages(library(velquist))
source(file.path("bench", "transfer.R"))
quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)

cpu <- function(expr) {
  t0 <- proc.time()
  value <- force(expr)
  t <- proc.time() - t0
  list(value = value, seconds = t[["user.self"]] + t[["sys.self"]])
}

# A W x L grid graph with its vertices numbered at random (seeded).
relabelled_grid <- function(W, L, seed = 1) {
  set.seed(seed)
  label <- sample(W * L)
  id <- function(r, c) label[(c - 1L) * W + r]
  down <- expand.grid(r = seq_len(W - 1L), c = seq_len(L))
  right <- expand.grid(r = seq_len(W), c = seq_len(L - 1L))
  edges <- c(Map(function(r, c) c(id(r, c), id(r + 1L, c)), down$r, down$c),
             Map(function(r, c) c(id(r, c), id(r, c + 1L)), right$r, right$c))
  hypergraph(edges, n = W * L)
}

relabelled <- function(h, seed = 1) {
  set.seed(seed)
  label <- sample(h$n)
  hypergraph(lapply(h$edges, function(e) label[e]), n = h$n)
}

# --- Widths -------------------------------------------------------------------

cat("Widths of the chosen orders (most edges open at once) and the time to choose them\n")
cat(sprintf("%-40s %9s %7s %10s\n", "hypergraph", "vertices", "width", "CPU s"))
widths <- list(
  list("grid 10 x 200, relabelled", function() relabelled_grid(10, 200)),
  list("grid 10 x 1,000, relabelled", function() relabelled_grid(10, 1000)),
  list("grid 16 x 1,000, relabelled", function() relabelled_grid(16, 1000)),
  list("grid 32 x 300, relabelled", function() relabelled_grid(32, 300)),
  list("grid 10 x 10,000, relabelled", function() relabelled_grid(10, 10000)),
  list("grid 100 x 100, relabelled", function() relabelled_grid(100, 100)),
  list("3-uniform path 10^4, relabelled", function() relabelled(path3_hypergraph(1e4))),
  list("random 200 vertices, 150 edges of 2", function() {
    set.seed(2); hypergraph(replicate(150, sample(200, 2), simplify = FALSE), n = 200)
  }),
  list("random 2,000 vertices, p = 0.002", function() { set.seed(3); rhypergraph(2000, 2000, 0.002) })
)
if (!quick) widths <- c(widths, list(
  list("3-uniform path 10^6", function() path3_hypergraph(1e6)),
  list("3-uniform path 10^6, relabelled", function() relabelled(path3_hypergraph(1e6)))
))
for (w in widths) {
  h <- w[[2]]()
  r <- cpu(order_width(h))
  cat(sprintf("%-40s %9d %7d %10.2f\n", w[[1]], h$n, as.vector(r$value), r$seconds))
}

# --- Exact counts -------------------------------------------------------------

cat("\nExact counts against transfer matrices\n")
cat(sprintf("%-34s %9s %6s %22s %22s %9s %8s\n", "hypergraph", "vertices", "width", "ln count",
            "transfer", "rel. err", "CPU s"))
show <- function(name, h, truth) {
  r <- cpu(count_indep_exact(h, prefixes = n_edges(h), log = TRUE))
  cat(sprintf("%-34s %9d %6d %22.10f %22.10f %9.1e %8.2f\n", name, h$n, as.vector(order_width(h)),
              r$value, truth, abs(r$value - truth) / truth, r$seconds))
}
show("grid 10 x 1,000, relabelled", relabelled_grid(10, 1000), grid_log_count(10, 1000))
show("3-uniform path 10^5", path3_hypergraph(1e5), path3_log_count(1e5))
if (!quick) {
  show("grid 10 x 10,000, relabelled", relabelled_grid(10, 10000), grid_log_count(10, 10000))
  show("grid 16 x 1,000, relabelled", relabelled_grid(16, 1000), grid_log_count(16, 1000))
  show("3-uniform path 10^6", path3_hypergraph(1e6), path3_log_count(1e6))
  show("3-uniform path 10^6, relabelled", relabelled(path3_hypergraph(1e6)), path3_log_count(1e6))
}

# The 7 x 70 grid as an exact integer, against the transfer matrix in exact
# integers (gmp).
if (requireNamespace("gmp", quietly = TRUE)) {
  states <- grid_states(7)
  fits <- outer(states, states, function(a, b) bitwAnd(a, b) == 0L)
  v <- gmp::as.bigz(rep(1, length(states)))
  for (col in 2:70) v <- do.call(c, lapply(seq_along(states), function(t) sum(v[fits[, t]])))
  truth <- sum(v)
  h <- relabelled_grid(7, 70)
  r <- cpu(count_indep_exact(h, prefixes = n_edges(h), bigz = TRUE))
  cat(sprintf("\ngrid 7 x 70, relabelled, exact integer (%d digits): %s, %.2f CPU s\n",
              nchar(as.character(truth)), if (r$value == truth) "equal to the transfer matrix's"
              else "DIFFERENT from the transfer matrix's", r$seconds))
  cat("  ", as.character(r$value), "\n")
  r <- cpu(count_indep_exact(h, bigz = TRUE))
  cat(sprintf("  all %d prefixes as exact integers: %.2f CPU s\n", n_edges(h), r$seconds))
}

# --- Refusals -----------------------------------------------------------------

cat("\nHypergraphs too wide: the time to refuse\n")
refuse <- function(name, h) {
  r <- cpu(tryCatch(count_indep_exact(h, prefixes = n_edges(h)), error = conditionMessage))
  cat(sprintf("%-40s %8.2f CPU s\n  %s\n", name, r$seconds, r$value))
}
refuse("grid 100 x 100, relabelled", relabelled_grid(100, 100))
set.seed(4)
refuse("random 10^4 vertices, 10^4 edges of 3", hypergraph(replicate(1e4, sample(1e4, 3),
                                                                     simplify = FALSE), n = 1e4))
if (!quick) {
  set.seed(5)
  refuse("random 10^5 vertices, 10^5 edges of 3",
         hypergraph(replicate(1e5, sample(1e5, 3), simplify = FALSE), n = 1e5))
}

# --- Enumeration against the sweep ----------------------------------------------

cat("\nEvery prefix of small hypergraphs: enumeration against the sweep (CPU s, mean of 5)\n")
cat(sprintf("%-36s %10s %10s\n", "hypergraph", "enumerate", "sweep"))
for (k in c(12, 16, 18, 20, 22)) {
  set.seed(k)
  h <- rhypergraph(k, 2 * k, 3 / k)
  all <- seq_len(n_edges(h))
  e <- cpu(for (i in 1:5) velquist:::enumerate_counts(h, all, FALSE, FALSE))
  s <- cpu(for (i in 1:5) velquist:::sweep_counts(h, all, FALSE, FALSE))
  cat(sprintf("%-36s %10.4f %10.4f\n", sprintf("random, %d vertices, %d edges", k, 2 * k),
              e$seconds / 5, s$seconds / 5))
}
