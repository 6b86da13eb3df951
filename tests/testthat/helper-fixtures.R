# The small hypergraphs that tests and benchmarks share, with the counts that
# make them useful (bench/common.R sources this file too, after loading the
# package).

# Three vertices with the edges {1, 2}, {2, 3} and {1, 3}: 6, 5 and 4
# independent sets.
triangle <- function() hypergraph(list(1:2, 2:3, c(1, 3)), n = 3)

# The seven lines of the Fano plane, a small hypergraph whose prefixes have
# 112, 100, 91, 82, 75, 69 and 64 independent sets.
fano <- function() {
  hypergraph(list(c(1, 2, 3), c(1, 4, 5), c(1, 6, 7), c(2, 4, 6), c(2, 5, 7), c(3, 4, 7), c(3, 5, 6)),
             n = 7)
}

# The path on n vertices, edges in order along it; its whole count is the
# Fibonacci number F(n + 2) (see log_fibonacci()).
path_graph <- function(n) hypergraph(lapply(seq_len(n - 1), function(i) c(i, i + 1)), n = n)

# The natural log of the Fibonacci number F(k), from Binet's formula (exact
# to rounding once k is past a few).
log_fibonacci <- function(k) k * log((1 + sqrt(5)) / 2) - 0.5 * log(5)

# The W x L grid graph, vertex (r, c) numbered label[(c - 1) W + r]: first the
# edges down each column, column by column, then those across, from column
# to column. Built without a call per edge, so that long strips are quick.
grid_graph <- function(W, L, label = seq_len(W * L)) {
  W <- as.integer(W)
  L <- as.integer(L)
  v <- seq_len(W * L)
  down <- v[v %% W != 0L]
  right <- v[v <= W * (L - 1L)]
  a <- label[c(down, right)]
  b <- label[c(down + 1L, right + W)]
  hypergraph(unname(split(c(rbind(a, b)), rep(seq_along(a), each = 2L))), n = W * L)
}

# The natural log of the number of independent sets of the W x L grid, by a
# transfer matrix over the independent sets of a column, renormalised each
# column.
grid_log_count <- function(W, L) {
  codes <- 0:(2^W - 1)
  states <- codes[bitwAnd(codes, bitwShiftL(codes, 1L)) == 0L]
  fits <- outer(states, states, function(a, b) bitwAnd(a, b) == 0L) * 1
  v <- rep(1, length(states))
  total <- 0
  for (col in seq_len(L - 1L)) {
    v <- drop(fits %*% v)
    total <- total + log(sum(v))
    v <- v / sum(v)
  }
  total + log(sum(v))
}
