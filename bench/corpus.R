# The corpus of hypergraphs that bench/verify-identical.R replays.
#
# Sourced by bench/make-corpus.R (which records the outputs of the module as it
# stands) and by bench/verify-identical.R (which replays the same calls). The
# cases come from a fixed seed, so this file alone defines them; the recorded
# file also keeps the inputs, so the check does not depend on sample() staying
# the same across R versions.

# The raw routine, with 0-based vertex indices, exactly as count_indep() calls
# it.
raw_count <- function(case) {
  velquist:::module_count(case$n, case$sizes, case$indices, case$samples)
}

# The case as a hypergraph object (vertices from 1), for the R functions.
case_hypergraph <- function(case) {
  ends <- cumsum(case$sizes)
  edges <- lapply(seq_len(case$m), function(e) {
    case$indices[seq_len(case$sizes[e]) + ends[e] - case$sizes[e]] + 1L
  })
  velquist::hypergraph(edges, n = case$n)
}

# The second library on the same case, each call from the case's seed: the
# logarithms of every prefix, and the first and the middle prefix alone, as
# logarithms and as plain doubles; each with the generator's state after it.
ext_outputs <- function(case) {
  chosen <- unique(as.integer(c(case$m, (case$m + 1L) %/% 2L)))
  chosen <- chosen[chosen >= 1L]
  call <- function(log, prefixes) {
    set.seed(case$seed)
    value <- if (is.null(prefixes) || length(prefixes) > 0L) {
      velquist:::ext_count(case$n, case$sizes, case$indices, case$samples, log, prefixes)
    } else {
      numeric()
    }
    list(value = value, seed = .Random.seed)
  }
  out <- list(log = call(TRUE, NULL), log_chosen = call(TRUE, chosen), chosen = call(FALSE, chosen))
  # The particles of the same prefixes, 50 of them, where the build has them:
  # their doubles too must not depend on the compiler's flags.
  if (exists("sweep_particles_call", envir = asNamespace("velquist"), inherits = FALSE) &&
      length(chosen) > 0L) {
    set.seed(case$seed)
    edge_of <- factor(rep(seq_along(case$sizes), case$sizes), levels = seq_along(case$sizes))
    h <- list(n = case$n, edges = unname(split(case$indices + 1L, edge_of)))
    value <- velquist:::sweep_particles_call(h, 50L, chosen)
    out$particles <- list(value = value, seed = .Random.seed)
    # The particles over the edges: every prefix in one pass.
    if (exists("edge_particles_call", envir = asNamespace("velquist"), inherits = FALSE)) {
      set.seed(case$seed)
      value <- velquist:::edge_particles_call(h, 50L, seq.int(0L, case$m))
      out$edge_particles <- list(value = value, seed = .Random.seed)
    }
  }
  out
}

# One hypergraph with the given vertex count and edge sizes: each edge a set of
# distinct vertices (0-based), drawn at random.
make_case <- function(n, sizes, samples, label) {
  sizes <- pmin(as.integer(sizes), as.integer(n))
  edges <- lapply(sizes, function(z) sample.int(n, z) - 1L)
  list(label = label, n = as.integer(n), m = length(sizes), sizes = sizes,
       indices = as.integer(unlist(edges)), samples = as.integer(samples))
}

# Edge sizes that mix the shapes that matter: empty edges (carry factor 0),
# one-vertex edges (excluded before every walk), small edges, and a tail of
# large ones.
random_sizes <- function(m, n, max_size = 60L) {
  kind <- sample(c("empty", "one", "small", "medium", "large"), m, replace = TRUE,
                 prob = c(0.04, 0.08, 0.6, 0.2, 0.08))
  z <- integer(m)
  z[kind == "one"] <- 1L
  z[kind == "small"] <- sample(2:4, sum(kind == "small"), replace = TRUE)
  z[kind == "medium"] <- sample(5:15, sum(kind == "medium"), replace = TRUE)
  z[kind == "large"] <- sample(16:max_size, sum(kind == "large"), replace = TRUE)
  pmin(z, n)
}

build_corpus <- function() {
  set.seed(20240501L)
  cases <- list()
  add <- function(case) cases[[length(cases) + 1L]] <<- case

  # Small hand-made cases whose results are known exactly.
  add(list(label = "edge 01", n = 2L, m = 1L, sizes = 2L, indices = 0:1, samples = 7L))
  add(list(label = "edge 012", n = 3L, m = 1L, sizes = 3L, indices = 0:2, samples = 5L))
  add(list(label = "edge 0", n = 3L, m = 1L, sizes = 1L, indices = 0L, samples = 4L))
  add(list(label = "01 and 1", n = 2L, m = 2L, sizes = c(2L, 1L), indices = c(0L, 1L, 1L),
           samples = 2L))
  add(list(label = "01 and 23", n = 4L, m = 2L, sizes = c(2L, 2L), indices = 0:3,
           samples = 10L))
  add(list(label = "empty edge", n = 2L, m = 1L, sizes = 0L, indices = integer(), samples = 3L))
  add(list(label = "no vertices", n = 0L, m = 3L, sizes = integer(3), indices = integer(),
           samples = 4L))
  add(list(label = "no edges", n = 5L, m = 0L, sizes = integer(), indices = integer(),
           samples = 4L))
  add(list(label = "budget 0", n = 4L, m = 3L, sizes = c(2L, 0L, 3L), indices = c(0:1, 1:3),
           samples = 0L))
  add(list(label = "triangle", n = 3L, m = 3L, sizes = c(2L, 2L, 2L),
           indices = c(0L, 1L, 1L, 2L, 0L, 2L), samples = 50L))
  add(list(label = "one vertex", n = 1L, m = 2L, sizes = c(1L, 0L), indices = 0L, samples = 3L))

  # Random hypergraphs of every shape, budgets 0..50.
  for (i in seq_len(260)) {
    n <- sample(c(0:10, sample(0:300, 1)), 1, prob = c(rep(0.2 / 11, 11), 0.8))
    m <- sample(0:300, 1)
    if (i %% 5 == 0) m <- sample(0:12, 1)
    sizes <- if (n == 0) integer(m) else random_sizes(m, n)
    add(make_case(n, sizes, sample(0:50, 1), sprintf("random %d", i)))
  }

  # Edges of 54 or more vertices: carry factor exactly 1.
  for (i in seq_len(12)) {
    n <- sample(60:300, 1)
    m <- sample(5:80, 1)
    sizes <- random_sizes(m, n)
    big <- sample.int(m, max(1, m %/% 4))
    sizes[big] <- sample(54:min(n, 200), length(big), replace = TRUE)
    add(make_case(n, sizes, sample(1:50, 1), sprintf("edges >= 54, %d", i)))
  }

  # More than 1024 vertices and few small edges: the walks take so many
  # vertices that the step weights overflow to Inf, and an empty edge later on
  # turns their credits into Inf * 0 = NaN. Edges of 1075 or more vertices
  # have 2^-z = 0.
  for (i in seq_len(12)) {
    n <- sample(1030:1500, 1)
    m <- sample(2:25, 1)
    sizes <- sample(c(0L, 1L, 2L, 3L, 60L), m, replace = TRUE,
                    prob = c(0.2, 0.1, 0.3, 0.3, 0.1))
    if (i %% 3 == 0) sizes[sample.int(m, 1)] <- sample(1075:n, 1)
    if (i %% 4 == 0) sizes[1] <- 2L
    add(make_case(n, sizes, sample(1:12, 1), sprintf("overflow %d", i)))
  }

  # Just below and around the overflow: step weights near the top of the
  # double range, some walks overflowing and some not.
  for (i in seq_len(10)) {
    n <- sample(960:1100, 1)
    m <- sample(10:60, 1)
    sizes <- sample(c(0L, 2L, 3L, 8L), m, replace = TRUE, prob = c(0.05, 0.45, 0.4, 0.1))
    add(make_case(n, sizes, sample(1:10, 1), sprintf("near overflow %d", i)))
  }

  # Paths and dense small hypergraphs: long credit ranges and many exclusions.
  for (i in seq_len(8)) {
    n <- sample(20:200, 1)
    add(list(label = sprintf("path %d", i), n = n, m = n - 1L, sizes = rep(2L, n - 1L),
             indices = as.integer(rbind(0:(n - 2L), 1:(n - 1L))), samples = sample(1:50, 1)))
  }
  for (i in seq_len(8)) {
    n <- sample(8:40, 1)
    m <- sample(50:300, 1)
    add(make_case(n, sample(1:3, m, replace = TRUE, prob = c(0.02, 0.6, 0.38)),
                  sample(1:50, 1), sprintf("dense %d", i)))
  }

  # Where the walk changes from bit masks to counters (64 vertices), with an
  # edge through the last vertex.
  for (n in c(63L, 64L, 65L)) {
    sizes <- c(2L, random_sizes(80L, n, 4L))
    case <- make_case(n, sizes, 20L, sprintf("bits or counters, n = %d", n))
    case$indices[1:2] <- c(n - 1L, 0L)
    add(case)
  }
  # A few real edges among many empty ones: a walk with counters then puts
  # back only the few counters it touched.
  for (n in c(3L, 10L, 30L, 100L)) {
    sizes <- ifelse(seq_len(400) %% 40 == 1, 2L, 0L)
    add(make_case(n, sizes, 3L, sprintf("mostly empty edges, n = %d", n)))
  }
  cases
}

# The number of walks a call draws follows from the budget and the edge sizes
# alone: each level's divisor starts at the carried weight and grows by 1 per
# walk until it reaches the budget.
expected_walks <- function(case) {
  if (case$m == 0L) return(0)
  factor <- 1 - 2^-case$sizes
  walks <- 0
  weight <- 0
  for (j in seq_len(case$m)) {
    weight <- if (j == 1L) 0 else factor[j] * weight
    while (case$samples > weight) {
      weight <- weight + 1
      walks <- walks + 1
    }
  }
  walks
}

# Each walk draws n - 1 uniforms.
expected_draws <- function(case) {
  if (case$n < 2L) return(0)
  expected_walks(case) * (case$n - 1)
}

# The generator state after set.seed(seed) and `draws` uniforms.
state_after <- function(seed, draws) {
  set.seed(seed)
  while (draws > 0) {
    chunk <- min(draws, 1e7)
    stats::runif(chunk)
    draws <- draws - chunk
  }
  .Random.seed
}
