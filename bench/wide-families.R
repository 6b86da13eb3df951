# The wide hypergraphs of bench/wide.R: random regular graphs, random
# k-uniform hypergraphs and edges of mixed sizes, relabelled lattices with
# their edges in random order, and the Bethe free entropy of belief
# propagation as a yardstick for the sparse random ones.

# A random d-regular simple graph on n vertices (n * d even): random
# pairings of the half-edges until one has no loop and no double edge.
random_regular <- function(n, d, tries = 5000L) {
  for (t in seq_len(tries)) {
    ends <- matrix(sample(rep(seq_len(n), d)), ncol = 2L)
    a <- pmin(ends[, 1L], ends[, 2L])
    b <- pmax(ends[, 1L], ends[, 2L])
    if (all(a != b) && !anyDuplicated(a * (n + 1) + b)) {
      return(hypergraph(Map(c, a, b), n = n))
    }
  }
  stop("no simple pairing found")
}

# `m` edges of `sizes` (recycled, or drawn from `sizes` when `mixed`), each of
# distinct vertices chosen uniformly from n.
random_uniform <- function(n, m, sizes, mixed = FALSE) {
  k <- if (mixed) sample(sizes, m, replace = TRUE) else rep_len(sizes, m)
  hypergraph(lapply(k, function(s) sample.int(n, s)), n = n)
}

# A rows x cols grid graph, its vertices relabelled at random and its edges
# in random order.
shuffled_grid <- function(rows, cols) {
  label <- sample.int(rows * cols)
  hypergraph(lapply(sample(grid_graph(rows, cols)$edges), function(e) label[e]), n = rows * cols)
}

# The Bethe free entropy (natural log) of the independent sets of `h`, from
# belief propagation on its factor graph (a variable per vertex, a factor per
# edge that forbids "all in"): exact on hypertrees, within O(1) of the truth
# on sparse random hypergraphs whose correlations decay.
bethe <- function(h, iterations = 500L, damping = 0.5, tolerance = 1e-10) {
  sizes <- lengths(h$edges)
  keep <- sizes > 0L
  edge <- rep(seq_along(sizes), sizes)
  vertex <- unlist(h$edges)
  q <- rep(0.5, length(vertex))  # q(v -> e): v in the set, e left out
  t <- numeric(length(vertex))
  for (it in seq_len(iterations)) {
    lq <- log(q)
    total <- rowsum(lq, edge, reorder = FALSE)[match(edge, unique(edge))]
    t <- log1p(-exp(total - lq))  # t(e -> v)
    tv <- numeric(h$n)
    s <- rowsum(t, vertex)
    tv[as.integer(rownames(s))] <- s
    r <- exp(tv[vertex] - t)
    fresh <- r / (1 + r)
    change <- max(abs(fresh - q))
    q <- damping * q + (1 - damping) * fresh
    if (change < tolerance) break
  }
  lq <- log(q)
  by_edge <- rowsum(lq, edge, reorder = FALSE)
  sum(log1p(exp(tv))) + sum(log1p(-exp(by_edge))) -
    sum(log((1 - q) + q * exp(t)))
}

# The Bethe value of a random d-regular graph per vertex, in closed form.
bethe_regular <- function(d) {
  R <- uniroot(function(R) R - 1 / (1 + R)^(d - 1), c(0, 1), tol = 1e-14)$root
  p <- R / (1 + R)
  log(1 + (1 - p)^d) - (d / 2) * log(1 - p^2)
}
