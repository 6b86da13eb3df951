# The benchmark families: hypergraphs in the raw form of the .C routine
# (0-based vertex indices laid end to end), each with a sample budget sized so
# that one call takes about a second on the machine of bench/README.md.
# Sourced by bench/run.R and the other bench scripts.

as_raw <- function(n, edges, samples, label) {
  list(label = label, n = as.integer(n), m = length(edges), sizes = lengths(edges),
       indices = as.integer(unlist(edges)), samples = as.integer(samples))
}

# m distinct random pairs of 0..n-1, in random order.
random_graph_edges <- function(n, m) {
  codes <- sample.int(n * (n - 1) / 2, m)  # pair codes, no pair twice
  # Decode code c (1-based) into the pair (a, b), a < b, column by column.
  start <- cumsum(c(0, (n - 1):1))  # codes before column a
  a <- findInterval(codes - 1, start)  # 1-based column
  b <- a + (codes - start[a])
  lapply(seq_len(m), function(i) c(a[i] - 1L, b[i] - 1L))
}

random_edges <- function(n, sizes) lapply(sizes, function(z) sort(sample.int(n, z) - 1L))

bench_families <- function(scale = 1) {
  set.seed(7L)
  list(
    sparse = as_raw(1000, random_graph_edges(1000, 1500), round(56 * scale),
                    "sparse random graph, n = 1000, m = 1500"),
    uniform3 = as_raw(600, random_edges(600, rep(3L, 1500)), round(120 * scale),
                      "random 3-uniform, n = 600, m = 1500"),
    mixed = as_raw(300, random_edges(300, sample(1:40, 600, replace = TRUE)),
                   round(2400 * scale), "mixed sizes 1..40, n = 300, m = 600"),
    dense = as_raw(40, random_edges(40, sample(2:3, 2000, replace = TRUE)), round(460 * scale),
                   "dense, n = 40, m = 2000 of sizes 2 and 3"),
    path = as_raw(1000, lapply(0:998, function(i) c(i, i + 1L)), round(110 * scale),
                  "path, n = 1000")
  )
}

# The scale sweep: a sparse random graph at growing size, with the smallest
# budget. Every level of a graph draws a walk about every third level whatever
# the budget, so a call draws about m / 3 walks of n - 1 uniforms each: with
# m = n / 10 the largest call (n = 100,000) stays within a minute.
sweep_family <- function(n, m = n / 10) {
  set.seed(11L)
  as_raw(n, random_graph_edges(n, m), 1L, sprintf("sparse sweep, n = %d, m = %d", n, m))
}
