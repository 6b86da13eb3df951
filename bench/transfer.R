# Exact natural-log counts of independent sets by transfer matrices, for two
# families whose counts grow far past the largest double: W x L grid graphs
# (the hard-square model) and 3-uniform paths. Every count is carried as a
# vector of partial counts renormalised to sum 1 after each step, with the log
# of the factor taken out added to a running total, so nothing overflows at
# any size; the rounding of each step adds a few 1e-16 to the log, so even
# after 20,000 steps the log is good to about 1e-12 relative.
#
#   source("bench/transfer.R")      defines the functions below
#   Rscript bench/common.R transfer        runs the self-test, then prints the exact
#                                   log counts of the benchmark cases, the
#                                   hard-square entropy sequence and timings
#
# Functions:
#   grid_log_counts(W, L)      log counts of the W x c grids, c = 1..L
#   grid_log_count(W, L)       log count of the W x L grid
#   path3_log_counts(n)        log counts of the 3-uniform paths on 1..n vertices
#   path3_log_count(n)         log count of the 3-uniform path on n vertices
#   grid_hypergraph(W, L)      the matching velquist hypergraphs, with the
#   path3_hypergraph(n)        edge orders described at each function
#   grid_prefix_log_counts(W, L, prefixes)   exact log counts of edge prefixes
#   path3_prefix_log_counts(n, prefixes)     of those hypergraphs
#   hard_square_entropy(Ws)    log count per vertex of W x W squares
#   square_reference(W)        ln Z(W x W) extrapolated from exact squares
#   transfer_self_test()       checks against velquist::count_indep_exact()
#                              and known limits; stop()s on a mismatch
#
# Base R only; the hypergraph builders and the self-test need velquist.

# ln(kappa), kappa = 1.50304808247533226..., the hard-square entropy constant:
# the limit of ln Z(W x W) / W^2.
ln_kappa <- log(1.50304808247533226)

# --- Grids -------------------------------------------------------------------

# The states of a column of W vertices are its independent subsets, bit masks
# with no two adjacent bits (Fibonacci(W + 2) of them: 377 for W = 12). Two
# neighbouring columns in states s and t are compatible when s & t == 0, so
# the transfer matrix is T[s, t] = [s & t == 0]. It is never formed: applied
# to a vector v, (v T)[t] = sum of v[s] over the s inside the complement of t,
# which is the subset-sum (zeta) transform of v, read at the complement of t.
# The transform takes W vectorised passes over an array of 2^W entries, so a
# column costs O(W 2^W) instead of O(states^2), and W up to about 20 stays
# practical (2^20 doubles, 8 MB).
grid_states <- function(W) {
  codes <- 0:(2^W - 1)
  codes[bitwAnd(codes, bitwShiftL(codes, 1L)) == 0L]
}

# Log counts of the W x c grids for c = 1..L (the sweep gives every column
# count on the way to the last). Column 1 alone: every state once.
grid_log_counts <- function(W, L) {
  W <- as.integer(W)
  L <- as.integer(L)
  stopifnot(W >= 1L, W <= 24L, L >= 1L)
  states <- grid_states(W)
  size <- 2^W
  # For each bit, the (1-based) positions of the codes that have it; the pass
  # adds in the entries of the same codes without it.
  with_bit <- lapply(seq_len(W) - 1L, function(b) which(bitwAnd(0:(size - 1), 2^b) != 0))
  complement <- bitwXor(states, size - 1L) + 1L
  v <- rep(1 / length(states), length(states))
  total <- log(length(states))
  out <- numeric(L)
  out[1L] <- total
  full <- numeric(size)
  for (col in seq_len(L)[-1L]) {
    full[] <- 0
    full[states + 1L] <- v
    for (b in seq_len(W)) {
      i <- with_bit[[b]]
      full[i] <- full[i] + full[i - 2^(b - 1L)]
    }
    v <- full[complement]
    s <- sum(v)
    v <- v / s
    total <- total + log(s)
    out[col] <- total
  }
  out
}

grid_log_count <- function(W, L) grid_log_counts(W, L)[L]

# The W x L grid as a velquist hypergraph. Vertex (r, c) (row r in 1..W,
# column c in 1..L) is number (c - 1) * W + r: columns one after another.
# Edges column by column: the W - 1 vertical edges {(r, 1), (r + 1, 1)} of
# column 1 top to bottom, then for c = 2..L the W horizontal edges
# {(r, c - 1), (r, c)} top to bottom followed by the W - 1 vertical edges of
# column c. So after the first k_c = (W - 1) + (c - 1) (2 W - 1) edges the
# prefix is the W x c grid plus W (L - c) vertices in no edge, which is what
# grid_prefix_log_counts() uses. m = W (L - 1) + (W - 1) L edges.
grid_edge_list <- function(W, L) {
  id <- function(r, c) (c - 1L) * W + r
  vertical <- function(c) if (W > 1L) lapply(seq_len(W - 1L), function(r) c(id(r, c), id(r + 1L, c)))
  horizontal <- function(c) lapply(seq_len(W), function(r) c(id(r, c - 1L), id(r, c)))
  edges <- vertical(1L)
  rest <- lapply(seq_len(L)[-1L], function(c) c(horizontal(c), vertical(c)))
  c(edges, unlist(rest, recursive = FALSE))
}

grid_hypergraph <- function(W, L) {
  W <- as.integer(W)
  L <- as.integer(L)
  velquist::hypergraph(grid_edge_list(W, L), n = W * L)
}

# Exact log counts of the given edge prefixes of grid_hypergraph(W, L). A
# prefix that ends inside a column is a W x c grid with some of column c + 1's
# edges; the enumeration of those intermediate counts is not needed by the
# benchmark, so only the column boundaries k_c (and k = m, the whole grid)
# are accepted.
grid_prefix_log_counts <- function(W, L, prefixes) {
  k_col <- (W - 1) + (seq_len(L) - 1) * (2 * W - 1)
  col <- match(prefixes, k_col)
  if (anyNA(col)) stop("grid_prefix_log_counts(): prefixes must end a column: ",
                       paste(prefixes[is.na(col)], collapse = ", "))
  counts <- grid_log_counts(W, max(col))
  counts[col] + (L - col) * W * log(2)
}

# --- 3-uniform paths ---------------------------------------------------------

# Vertices 1..n, edges {i, i + 1, i + 2}: a set is independent when it holds
# no three consecutive vertices. The state after vertex i is what the last two
# vertices hold, which matters only through the number of trailing vertices
# in the set: 0, 1 or 2 (the fourth state, "last in, one before out", and
# "both out" lead to the same futures as 1 and 0). Appending vertex i + 1:
# out from any state -> 0; in from 0 -> 1; in from 1 -> 2.
path3_log_counts <- function(n) {
  n <- as.integer(n)
  stopifnot(n >= 1L)
  out <- numeric(n)
  v0 <- 1; v1 <- 0; v2 <- 0   # the empty path: one (empty) set
  total <- 0
  for (i in seq_len(n)) {
    w0 <- v0 + v1 + v2
    w1 <- v0
    w2 <- v1
    s <- w0 + w1 + w2
    v0 <- w0 / s; v1 <- w1 / s; v2 <- w2 / s
    total <- total + log(s)
    out[i] <- total
  }
  out
}

path3_log_count <- function(n) path3_log_counts(n)[n]

# The 3-uniform path as a velquist hypergraph, edges {i, i + 1, i + 2} in the
# order i = 1..n - 2. Prefix k (edges 1..k) is the path on vertices 1..k + 2
# plus n - k - 2 vertices in no edge.
path3_hypergraph <- function(n) {
  n <- as.integer(n)
  stopifnot(n >= 3L)
  i <- seq_len(n - 2L)
  velquist::hypergraph(split(c(rbind(i, i + 1L, i + 2L)), rep(i, each = 3L)), n = n)
}

path3_prefix_log_counts <- function(n, prefixes) {
  stopifnot(all(prefixes >= 1), all(prefixes <= n - 2))
  counts <- path3_log_counts(max(prefixes) + 2L)
  counts[prefixes + 2L] + (n - prefixes - 2) * log(2)
}

# --- Hard squares ------------------------------------------------------------

# ln Z(W x W) / W^2 for each W: the per-vertex log count of the square. It
# tends to ln(kappa) from above: boundary vertices have fewer neighbours, so
# a finite square has more independent sets per vertex than the infinite
# lattice, and the excess shrinks like 1 / W (the surface term 4 tau / W).
hard_square_entropy <- function(Ws) {
  vapply(Ws, function(W) grid_log_count(W, W) / W^2, 0)
}

# ln Z(W x W) for squares past the transfer's reach. With no phase transition
# at activity 1 the correlations decay exponentially, so
#   ln Z(W x W) = ln(kappa) W^2 + 2 tau W + c + (exponentially small in W),
# tau a surface term per side and c a corner term. From the exact squares,
# tau_w = (a_w - a_(w-1)) / 2 with a_w = ln Z(w x w) - ln(kappa) w^2 tends to
# tau with an error that alternates in sign and shrinks by about 0.44 per
# step in w; Aitken's extrapolation of tau_(W0-1), tau_(W0) and tau_(W0-2)
# removes most of it, and c = a_W0 - 2 tau W0. Fitted at W0 = 18 (squares 15
# to 18, about 1 s) it predicts the exact 20 x 20 and 21 x 21 squares within
# 2.5e-8, fitted at W0 = 14 within 8e-7; the error left in tau is multiplied
# by 2 W, so at W = 100 the reference should still be within about 1e-6 of
# ln Z (about 4,000): far below any estimator error in bench/scale.R.
# It is an extrapolation, not an exact count, and is labelled so where printed.
square_fit <- function(W0 = 18L) {
  w <- (W0 - 3L):W0
  a <- vapply(w, function(x) grid_log_count(x, x), 0) - ln_kappa * w^2
  t3 <- diff(a) / 2                                # tau_(W0-2), tau_(W0-1), tau_W0
  d1 <- t3[3] - t3[2]
  d2 <- d1 - (t3[2] - t3[1])
  tau <- t3[3] - d1^2 / d2
  list(tau = tau, c = a[4] - 2 * tau * W0, W0 = W0)
}

square_reference <- function(W, fit = square_fit()) {
  ln_kappa * W^2 + 2 * fit$tau * W + fit$c
}

# --- Self-test ---------------------------------------------------------------

# The exact counts of small instances against velquist::count_indep_exact()
# (which enumerates), every edge prefix whose count the functions above give;
# then the large-size behaviour against known constants, which checks that
# the renormalised sweeps stay exact over thousands of steps. stop()s on any
# mismatch; returns the number of comparisons invisibly.
transfer_self_test <- function(verbose = TRUE) {
  checks <- 0L
  check <- function(ok, what) {
    if (!isTRUE(ok)) stop("transfer self-test failed: ", what, call. = FALSE)
    checks <<- checks + 1L
  }
  near <- function(a, b, tol) isTRUE(all(abs(a - b) <= tol * pmax(1, abs(b))))

  # Grids: every column boundary prefix and the whole grid, W x L up to 20
  # vertices in edges (count_indep_exact() enumerates them).
  grids <- list(c(1, 2), c(1, 7), c(2, 1), c(2, 5), c(3, 3), c(3, 6), c(4, 4), c(5, 4),
                c(4, 5), c(2, 10), c(6, 3))
  for (g in grids) {
    W <- g[1]; L <- g[2]
    h <- grid_hypergraph(W, L)
    m <- velquist::n_edges(h)
    check(m == W * (L - 1) + (W - 1) * L, sprintf("edge count of grid %d x %d", W, L))
    exact <- velquist::count_indep_exact(h)
    k_col <- (W - 1) + (seq_len(L) - 1) * (2 * W - 1)
    k_col <- k_col[k_col >= 1]
    check(near(exp(grid_prefix_log_counts(W, L, k_col)), exact[k_col], 1e-12),
          sprintf("grid %d x %d prefixes", W, L))
    check(near(exp(grid_log_count(W, L)), exact[m], 1e-12), sprintf("grid %d x %d", W, L))
  }
  # The subset-sum route against the transfer matrix itself, formed and
  # multiplied plainly, at sizes past the enumeration.
  for (W in c(5L, 8L)) {
    st <- grid_states(W)
    Tm <- outer(st, st, function(a, b) bitwAnd(a, b) == 0L) * 1
    v <- rep(1, length(st))
    for (col in seq_len(W - 1L)) v <- drop(Tm %*% v)
    check(near(grid_log_count(W, W), log(sum(v)), 1e-13), sprintf("grid %d x %d by matrix", W, W))
  }
  # Independent sets of the W x W grid for W = 1..8 (OEIS A006506).
  check(near(exp(hard_square_entropy(1:8) * (1:8)^2),
             c(2, 7, 63, 1234, 55447, 5598861, 1280128950, 660647962955), 1e-12),
        "W x W squares, W = 1..8")

  # 3-uniform paths: all prefixes against enumeration.
  for (n in c(3L, 4L, 7L, 12L, 20L)) {
    h <- path3_hypergraph(n)
    exact <- velquist::count_indep_exact(h)
    check(near(exp(path3_prefix_log_counts(n, seq_len(n - 2L))), exact, 1e-12),
          sprintf("3-uniform path n = %d", n))
  }
  # Tribonacci: the count for n vertices is T(n + 4) with T = 0, 0, 1, 1, 2,
  # 4, 7, 13, 24, 44, 81, ...; and the per-vertex growth tends to the
  # tribonacci constant 1.839286755214161...
  trib <- c(0, 0, 1)
  for (i in 4:44) trib[i] <- trib[i - 1] + trib[i - 2] + trib[i - 3]
  check(near(exp(path3_log_counts(40)), trib[5:44], 1e-12), "3-uniform path vs tribonacci")
  lp <- path3_log_counts(20000)
  check(near(lp[20000] - lp[19999], log(1.839286755214161), 1e-12),
        "3-uniform path growth at n = 20,000")
  # Hard squares: the per-column growth of a long strip is the strip's
  # largest eigenvalue; its increments in W tend to ln(kappa) (the second
  # difference of ln Z(W x W) is 2 ln(kappa) up to exponentially small terms).
  z <- vapply(15:17, function(w) grid_log_count(w, w), 0)
  check(near((z[3] - 2 * z[2] + z[1]) / 2, ln_kappa, 1e-6), "second difference of squares")
  lg <- grid_log_counts(12, 3000)
  check(near(lg[3000] - lg[2999], lg[2000] - lg[1999], 1e-12), "strip growth is constant")
  # The extrapolation from the squares up to 14 predicts the exact 18 x 18
  # square (ln Z about 132) to within 1e-6.
  check(abs(square_reference(18, square_fit(14L)) - grid_log_count(18, 18)) < 1e-6,
        "square extrapolation")

  if (verbose) cat(sprintf("transfer self-test: %d checks passed\n", checks))
  invisible(checks)
}

# --- Run as a script ---------------------------------------------------------

if (identical(get0("bench_script", envir = globalenv()), "transfer")) {
  t_test <- cpu(transfer_self_test())
  cat(sprintf("(self-test: %.2f s)\n\n", t_test))

  cat("Exact natural-log counts of independent sets\n")
  cat(sprintf("%-24s %8s %22s %10s\n", "case", "n", "ln count", "CPU s"))
  show <- function(name, n, f) {
    value <- NULL
    s <- cpu(value <- f())
    cat(sprintf("%-24s %8d %22.12f %10.3f\n", name, as.integer(n), value, s))
  }
  for (g in list(c(12, 75), c(8, 200), c(10, 1000), c(12, 1000), c(12, 12))) {
    show(sprintf("grid %d x %d", g[1], g[2]), g[1] * g[2], function() grid_log_count(g[1], g[2]))
  }
  for (n in c(1000, 5000, 20000)) {
    show(sprintf("3-uniform path n = %d", n), n, function() path3_log_count(n))
  }

  cat(sprintf("\nHard squares: ln Z(W x W) / W^2 against ln(kappa) = %.15f\n", ln_kappa))
  cat(sprintf("%4s %22s %22s %14s %10s\n", "W", "ln Z(W x W)", "per vertex", "- ln(kappa)", "CPU s"))
  for (W in 1:18) {
    z <- NULL
    s <- cpu(z <- grid_log_count(W, W))
    cat(sprintf("%4d %22.12f %22.15f %14.3e %10.3f\n", W, z, z / W^2, z / W^2 - ln_kappa, s))
  }
  fit <- NULL
  s <- cpu(fit <- square_fit())
  cat(sprintf(paste0("\nExtrapolated ln Z(W x W) = ln(kappa) W^2 + 2 tau W + c, tau = %.10f, c = %.10f\n",
                     "(fitted to the exact squares 15 to 18, %.2f s; not exact counts):\n"),
              fit$tau, fit$c, s))
  for (W in c(30, 60, 100)) {
    r <- square_reference(W, fit)
    cat(sprintf("%4d %22.10f %22.15f %14.3e\n", W, r, r / W^2, r / W^2 - ln_kappa))
  }
}
