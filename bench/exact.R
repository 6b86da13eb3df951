# The exact counts at scale: the widths of the chosen vertex orders, and the
# exact counts of large strips, paths and grids against transfer matrices,
# with CPU times (user + system of this process).
#
#   Rscript bench/common.R exact            everything (a few minutes)
#   Rscript bench/common.R exact --quick    the widths and the smaller counts
#
# Needs the installed package, gmp for the exact integer, and
# bench/transfer.R for the exact log counts.

bench_source("transfer.R")
quick <- "--quick" %in% bench_args


# A W x L grid graph with its vertices numbered at random (seeded).
relabelled_grid <- function(W, L, seed = 1) {
  set.seed(seed)
  grid_graph(W, L, label = sample(W * L))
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
  r <- timed(order_width(h))
  cat(sprintf("%-40s %9d %7d %10.2f\n", w[[1]], h$n, as.vector(r$value), r$seconds))
}

# --- Orders against other means ---------------------------------------------

# The width of any order (vertices from 1), as the sweep counts it.
width_of <- function(h, order) {
  place <- integer(h$n)
  place[order] <- seq_along(order)
  edges <- h$edges[lengths(h$edges) >= 2L]
  first <- vapply(edges, function(e) min(place[e]), 0L)
  last <- vapply(edges, function(e) max(place[e]), 0L)
  change <- tabulate(first, h$n + 1L) - tabulate(last + 1L, h$n + 1L)
  max(0L, cumsum(change))
}

# The neighbours of each vertex in the graph that joins two vertices sharing
# an edge.
neighbours <- function(h) {
  pairs <- do.call(rbind, lapply(h$edges[lengths(h$edges) >= 2L], function(e) t(utils::combn(e, 2))))
  pairs <- rbind(pairs, pairs[, 2:1])
  out <- split(pairs[, 2], factor(pairs[, 1], levels = seq_len(h$n)))
  lapply(out, unique)
}

# Spectral: the vertices by the Fiedler vector of that graph's Laplacian.
spectral_order <- function(h) {
  adj <- neighbours(h)
  L <- matrix(0, h$n, h$n)
  for (v in seq_len(h$n)) {
    L[v, adj[[v]]] <- -1
    L[v, v] <- length(adj[[v]])
  }
  e <- eigen(L, symmetric = TRUE)
  order(e$vectors[, h$n - 1L])
}

# Elimination orders: repeatedly the vertex of least degree (or least fill)
# among those left, its neighbours joined to one another.
elimination_order <- function(h, fill = FALSE) {
  adj <- lapply(neighbours(h), as.integer)
  left <- rep(TRUE, h$n)
  out <- integer(0)
  for (step in seq_len(h$n)) {
    alive <- which(left)
    cost <- vapply(alive, function(v) {
      nb <- adj[[v]]
      if (!fill) return(length(nb))
      if (length(nb) < 2L) return(0)
      sum(vapply(nb, function(u) sum(!nb %in% adj[[u]]) - 1L, 0)) / 2
    }, 0)
    v <- alive[which.min(cost)]
    nb <- adj[[v]]
    for (u in nb) adj[[u]] <- setdiff(union(adj[[u]], nb), c(u, v))
    left[v] <- FALSE
    out <- c(out, v)
  }
  out
}

# Reverse Cuthill-McKee from a vertex of least degree.
rcm_order <- function(h) {
  adj <- neighbours(h)
  degree <- lengths(adj)
  seen <- rep(FALSE, h$n)
  out <- integer(0)
  for (start in order(degree)) {
    if (seen[start]) next
    queue <- start
    seen[start] <- TRUE
    while (length(queue) > 0L) {
      v <- queue[1L]
      queue <- queue[-1L]
      out <- c(out, v)
      nb <- adj[[v]][!seen[adj[[v]]]]
      nb <- nb[order(degree[nb])]
      seen[nb] <- TRUE
      queue <- c(queue, nb)
    }
  }
  rev(out)
}

cat("\nWidths against other orders (chosen / spectral / min-degree / min-fill / reverse Cuthill-McKee)\n")
cat(sprintf("%-40s %9s %7s %9s %8s %8s %6s\n", "hypergraph", "vertices", "chosen", "spectral",
            "min-deg", "min-fill", "RCM"))
against <- list(
  list("square 12 x 12, relabelled", function() relabelled_grid(12, 12)),
  list("square 20 x 20, relabelled", function() relabelled_grid(20, 20)),
  list("near-square 20 x 23, relabelled", function() relabelled_grid(20, 23)),
  list("strip 8 x 100, relabelled", function() relabelled_grid(8, 100)),
  list("random 300 vertices, 200 edges of 3", function() {
    set.seed(6); hypergraph(replicate(200, sample(300, 3), simplify = FALSE), n = 300)
  }),
  list("random 400 vertices, 440 edges of 2", function() {
    set.seed(7); hypergraph(replicate(440, sample(400, 2), simplify = FALSE), n = 400)
  }),
  list("3-uniform path 300, relabelled", function() relabelled(path3_hypergraph(300)))
)
if (!quick) against <- c(against, list(
  list("square 30 x 30, relabelled", function() relabelled_grid(30, 30))
))
for (a in against) {
  h <- a[[2]]()
  fill <- if (h$n <= 450) width_of(h, elimination_order(h, fill = TRUE)) else NA
  cat(sprintf("%-40s %9d %7d %9d %8d %8s %6d\n", a[[1]], h$n, as.vector(order_width(h)),
              width_of(h, spectral_order(h)), width_of(h, elimination_order(h)),
              format(fill), width_of(h, rcm_order(h))))
}

# --- Exact counts -------------------------------------------------------------

cat("\nExact counts against transfer matrices\n")
cat(sprintf("%-34s %9s %6s %22s %22s %9s %8s\n", "hypergraph", "vertices", "width", "ln count",
            "transfer", "rel. err", "CPU s"))
show <- function(name, h, truth) {
  r <- timed(count_indep_exact(h, prefixes = n_edges(h), log = TRUE))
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
  r <- timed(count_indep_exact(h, prefixes = n_edges(h), bigz = TRUE))
  cat(sprintf("\ngrid 7 x 70, relabelled, exact integer (%d digits): %s, %.2f CPU s\n",
              nchar(as.character(truth)), if (r$value == truth) "equal to the transfer matrix's"
              else "DIFFERENT from the transfer matrix's", r$seconds))
  cat("  ", as.character(r$value), "\n")
  r <- timed(count_indep_exact(h, bigz = TRUE))
  cat(sprintf("  all %d prefixes as exact integers: %.2f CPU s\n", n_edges(h), r$seconds))
}

# --- Targets: squares, pieces, prefixes ----------------------------------------

cat("\nSquares, many pieces and prefixes (CPU s)\n")
target <- function(name, expr) {
  r <- timed(tryCatch(expr, error = conditionMessage))
  value <- if (is.character(r$value)) r$value else format(r$value[length(r$value)], digits = 12)
  cat(sprintf("%-44s %8.2f  %s\n", name, r$seconds, value))
}
for (n in c(20L, if (!quick) 24L)) {
  h <- relabelled_grid(n, n)
  target(sprintf("square %d x %d, relabelled: width", n, n), order_width(h))
  target(sprintf("square %d x %d, relabelled: ln count", n, n),
         count_indep_exact(h, prefixes = n_edges(h), log = TRUE))
}
target("square 20 x 20: transfer matrix ln count", grid_log_count(20, 20))
one <- relabelled_grid(12, 12)
for (k in c(200L, 2000L)) {
  pieces <- hypergraph(unlist(lapply(seq_len(k) - 1L, function(i) lapply(one$edges, `+`, 144L * i)),
                              recursive = FALSE), n = 144 * k)
  target(sprintf("%d disjoint 12 x 12 grids: ln count", k),
         count_indep_exact(pieces, prefixes = n_edges(pieces), log = TRUE))
}
set.seed(11)
h3 <- hypergraph(replicate(400, sample(300, 3), simplify = FALSE), n = 300)
target("random 3-uniform, 300 vertices: width of prefix 41", order_width(h3, 41))
target("  its prefix 41 within the whole", count_indep_exact(h3, prefixes = 41))
grid40 <- grid_hypergraph(40, 40)
target("grid 40 x 40, every prefix", count_indep_exact(grid40, log = TRUE))
target("grid 20 x 600, the whole (double)", count_indep_exact(grid_hypergraph(20, 600),
                                                               prefixes = 23380))
g <- grid_hypergraph(20, 40)
ones <- hypergraph(c(g$edges, rep(list(1L), 3e6)), n = 800)
target("grid 20 x 40 plus 3 million 1-vertex edges", count_indep_exact(ones, prefixes = n_edges(ones),
                                                                        log = TRUE))

# --- Refusals -----------------------------------------------------------------

cat("\nHypergraphs too wide: the time to refuse\n")
refuse <- function(name, h) {
  r <- timed(tryCatch(count_indep_exact(h, prefixes = n_edges(h)), error = conditionMessage))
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
  e <- timed(for (i in 1:5) velquist:::enumerate_counts(h, all, FALSE, FALSE))
  s <- timed(for (i in 1:5) velquist:::sweep_counts(h, all, FALSE, FALSE))
  cat(sprintf("%-36s %10.4f %10.4f\n", sprintf("random, %d vertices, %d edges", k, 2 * k),
              e$seconds / 5, s$seconds / 5))
}
