# Shared fixtures for the tests: the raw counting routine, exact counts by
# enumeration, and a plain R reading of the estimator's walk that replays the
# compiled one double operation by double operation.

# Calls the package's one .C routine on a hypergraph whose vertices count from
# 0 (`edges0` is a list of integer vectors) and returns the estimates, one per
# edge.  `out`, `m` and `sizes` default to what `edges0` says; a test can pass
# others to hand the routine inconsistent arrays on purpose.
raw_count <- function(n, edges0, samples, out = double(length(edges0)),
                      m = length(edges0), sizes = lengths(edges0)) {
  velquist:::module_count(n, sizes, unlist(edges0, use.names = FALSE), samples, m = m, out = out)
}

# The exact number of independent sets of every edge prefix, by checking all
# 2^n vertex subsets at once: subset s holds vertex v when bit v - 1 of s is
# set.  Edges count vertices from 1; an edge with no vertices never makes a set
# dependent.  Meant for n up to about 16.
brute_force_counts <- function(n, edges) {
  stopifnot(n >= 0, n <= 30)
  subsets <- seq_len(2^n) - 1L
  independent <- rep(TRUE, length(subsets))
  counts <- numeric(length(edges))
  for (k in seq_along(edges)) {
    edge <- unique(as.integer(edges[[k]]))
    if (length(edge) > 0) {
      stopifnot(all(edge >= 1L), all(edge <= n))
      mask <- as.integer(sum(2^(edge - 1L)))
      independent <- independent & bitwAnd(subsets, mask) != mask
    }
    counts[k] <- sum(independent)
  }
  counts
}

# How many walks the estimator draws in all for a budget of `samples`: level 1
# draws `samples` walks, and every later level starts from the previous level's
# weight times its edge's carry factor 1 - 2^-size and draws walks until its
# weight reaches the budget.  Each walk reshuffles the vertices with n - 1
# uniforms (none for fewer than two vertices).
walks_drawn <- function(n, edges, samples) {
  budget <- as.double(samples)
  total <- 0
  weight <- 0
  for (j in seq_along(edges)) {
    if (j > 1) weight <- (1 - 2^-as.double(length(edges[[j]]))) * weight
    while (budget > weight) {
      weight <- weight + 1
      total <- total + 1
    }
  }
  total
}

# The number of uniforms one call of the routine consumes.
draws_made <- function(n, edges, samples) {
  if (n < 2) 0 else (n - 1) * walks_drawn(n, edges, samples)
}

# The estimator written out plainly in R.  Edges count vertices from 1 and must
# name distinct vertices in 1..n.  Every uniform comes from `draw()`, so a test
# can script the draws; with the default it consumes R's generator exactly as
# the compiled routine does.  Each double operation below is the one the
# compiled code performs, in the same order, so the results agree bit for bit.
#
# The walk, at level j (edge j): shuffle the vertices, strike out the vertex of
# every one-vertex edge up to j, then take the vertices in order.  Each one
# joins the set; an edge up to j left with one missing vertex has that vertex
# struck out, and the first edge (of any level) that the set now contains ends
# the range of levels the set is credited to.  A set reached after s steps has
# the weight prod(remaining choices) / s!; a credit to a later level k is
# scaled by the carry factors of the edges j + 1..k.
#
# With `from`, the levels before it are skipped and level `from` starts
# afresh, as the compiled code estimates a chosen prefix alone.  With
# `record`, the estimates carry the attribute "walk_weights": what each walk
# of level `from` credited to that level.
reference_walk <- function(n, edges, samples, draw = function() runif(1), from = 1L,
                           record = FALSE) {
  n <- as.integer(n)
  edges <- lapply(edges, as.integer)
  for (edge in edges) {
    stopifnot(all(edge >= 1L), all(edge <= n), !anyDuplicated(edge))
  }
  m <- length(edges)
  if (m == 0) return(numeric(0))
  sizes <- lengths(edges)
  # For each vertex, the edges that contain it, in ascending order.
  incidence <- lapply(seq_len(n), function(v) {
    which(vapply(edges, function(edge) v %in% edge, logical(1)))
  })

  estimate <- numeric(m)
  weight <- numeric(m)
  factor <- numeric(m)
  for (e in seq_len(m)[-1]) factor[e] <- 1 - 2^-as.double(sizes[e])

  # The vertex order: positions 1..n, a cursor (n + 1 once used up) and a skip
  # mark per position for the vertices struck out.
  order <- seq_len(n)
  inverse <- seq_len(n)
  skip <- logical(n)
  cursor <- 1L

  # Forward Fisher-Yates over the current order, one uniform per position but
  # the last; position i + 1 swaps with one floor((n - i) * u) places on.
  shuffle <- function() {
    for (i in seq_len(max(n - 1L, 0L)) - 1L) {
      u <- draw()
      k <- floor((n - i) * u)
      item <- order[i + 1]
      order[i + 1] <<- order[i + 1 + k]
      order[i + 1 + k] <<- item
    }
    inverse[order] <<- seq_len(n)
    skip[] <<- FALSE
    cursor <<- 1L
  }

  # The vertex at the cursor, or 0 (rewinding) when the order is used up.
  next_vertex <- function() {
    if (cursor > n) {
      cursor <<- 1L
      return(0L)
    }
    item <- order[cursor]
    cursor <<- cursor + 1L
    while (cursor <= n && skip[cursor]) cursor <<- cursor + 1L
    item
  }

  decided <- logical(n)
  pending <- integer(m)
  remaining <- 0L

  exclude <- function(y) {
    decided[y] <<- TRUE
    skip[inverse[y]] <<- TRUE
    while (cursor <= n && skip[cursor]) cursor <<- cursor + 1L
    pending[incidence[[y]]] <<- 0L
    remaining <<- remaining - 1L
  }

  credit <- function(w, first, last) {
    stopifnot(first <= last)
    g <- 1
    for (k in first:last) {
      estimate[k] <<- estimate[k] + w * g
      if (k < last) g <- g * factor[k + 1]
    }
  }

  walk <- function(j) {
    credit(1, j, m)  # the empty set
    decided[] <<- FALSE
    pending <<- sizes
    shuffle()
    remaining <<- n
    for (k in seq_len(j)) {
      if (pending[k] == 1L) exclude(edges[[k]][1])
    }
    violated <- m + 1L
    w <- 1
    s <- 1L
    t <- next_vertex()
    while (t != 0L) {
      w <- w * (remaining / s)
      decided[t] <<- TRUE
      remaining <<- remaining - 1L
      for (x in incidence[[t]]) {
        if (pending[x] == 0L) next
        pending[x] <<- pending[x] - 1L
        if (pending[x] == 1L && x <= j) {
          edge <- edges[[x]]
          exclude(edge[!decided[edge]][1])
        } else if (pending[x] == 0L && x < violated) {
          violated <- x
        }
      }
      credit(w, j, violated - 1L)
      s <- s + 1L
      t <- next_vertex()
    }
  }

  budget <- as.double(samples)
  walk_weights <- numeric(0)
  for (j in seq(from, m)) {
    carried <- 0
    if (j > from) {
      carried <- factor[j] * weight[j - 1]
      weight[j] <- carried
    }
    while (budget > carried) {
      before <- estimate[j]
      walk(j)
      if (j == from) walk_weights <- c(walk_weights, estimate[j] - before)
      carried <- carried + 1
      weight[j] <- carried
    }
    estimate[j] <- estimate[j] / carried
  }
  if (record) attr(estimate, "walk_weights") <- walk_weights
  estimate
}

# A draw function that replays `values` and fails once they run out; its
# `used()` says how many were taken.
scripted_draws <- function(values) {
  taken <- 0L
  draw <- function() {
    if (taken >= length(values)) stop("the scripted draws ran out")
    taken <<- taken + 1L
    values[[taken]]
  }
  list(draw = draw, used = function() taken)
}
