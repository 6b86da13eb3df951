# The exact counts of small hypergraphs by going through every vertex set.

# The counts of every prefix by going through every set of the vertices that
# lie in edges (at most `enumeration_limit` of them), then those `wanted`:
# doubles, logarithms or hexadecimal strings.
enumerate_counts <- function(h, wanted, log, bigz) {
  edges <- h$edges
  m <- length(edges)

  # Number the vertices that lie in edges: they become the bits of a set's
  # code.
  covered <- sort(unique(unlist(edges, use.names = FALSE)))
  k <- length(covered)
  k_low <- k %/% 2L
  k_high <- k - k_low
  codes <- vapply(edges, function(edge) sum(2^(match(edge, covered) - 1L)), 0)

  first_edge <- matrix(0L, nrow = 2L^k_low, ncol = 2L^k_high)
  # An edge with no vertices is never contained; an edge equal to an earlier
  # one is never the first contained.
  marked <- which(lengths(edges) > 0L & !duplicated(codes))
  for (e in rev(marked)) {
    low <- as.integer(codes[e] %% 2^k_low)
    high <- as.integer(codes[e] %/% 2^k_low)
    first_edge[supersets(low, k_low) + 1L, supersets(high, k_high) + 1L] <- e
  }

  dependent <- cumsum(tabulate(first_edge, nbins = m))
  # The sets of the covered vertices, exact in a double, times a power of
  # two for the others.
  covered_sets <- (2^k - dependent)[wanted]
  free <- h$n - k
  if (log) return(base::log(covered_sets) + free * base::log(2))
  # In hexadecimal, times 2^free is the count shifted by free %% 4 bits
  # followed by free %/% 4 zeros: no big number is built here.
  if (bigz) {
    shifted <- as.character(gmp::as.bigz(covered_sets) * 2^(free %% 4), b = 16)
    return(paste0("0x", shifted, strrep("0", free %/% 4)))
  }
  covered_sets * 2^free
}

# At most this many vertices in edges are enumerated; above, the sweep is
# faster.
enumeration_limit <- 16L

# The codes of all sets of `bits` bits that include the set coded `code`,
# built by doubling the list for every bit outside it.
supersets <- function(code, bits) {
  sets <- code
  for (b in seq_len(bits) - 1L) {
    bit <- bitwShiftL(1L, b)
    if (bitwAnd(code, bit) == 0L) sets <- c(sets, sets + bit)
  }
  sets
}
