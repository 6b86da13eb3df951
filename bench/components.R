# The exact counts by branching with components and a cache (the internal
# exact_components()): for each family its vertices, edges, the sweep's
# width, then the branching's CPU time, components branched on (nodes),
# cache hits, components swept (leaves), work units, nanoseconds per unit
# and the natural logarithm of the count, or "refused" past the default
# budget.
#
#   Rscript bench/common.R components            every family (about ten minutes)
#   Rscript bench/common.R components --quick    the closed forms and the small ones
#
# Needs the installed package (R_LIBS).

quick <- "--quick" %in% bench_args

biclique <- function(a, b) {
  hypergraph(unlist(lapply(seq_len(a), function(i) lapply(seq_len(b), function(j) c(i, a + j))),
                    recursive = FALSE), n = a + b)
}
clique <- function(n) hypergraph(combn(n, 2, simplify = FALSE), n = n)
two_hubs <- function() hypergraph(c(lapply(3:25, function(v) c(1, v)), lapply(3:25, function(v) c(2, v))),
                                  n = 25)
# A random d-regular simple graph: stubs paired at random one pair at a time,
# a pair that would make a loop or a repeated edge drawn again, and the whole
# started over should only such pairs be left (Steger and Wormald).
regular <- function(n, d, seed) {
  set.seed(seed)
  repeat {
    stubs <- rep(seq_len(n), d)
    seen <- new.env(hash = TRUE)
    a <- b <- integer(0)
    tries <- 0L
    while (length(stubs) > 0L && tries < 1000L) {
      pick <- sample.int(length(stubs), 2L)
      u <- min(stubs[pick]); v <- max(stubs[pick])
      key <- paste(u, v)
      if (u == v || !is.null(seen[[key]])) {
        tries <- tries + 1L
        next
      }
      tries <- 0L
      seen[[key]] <- TRUE
      a <- c(a, u); b <- c(b, v)
      stubs <- stubs[-pick]
    }
    if (length(stubs) == 0L) break
  }
  hypergraph(lapply(seq_along(a), function(i) c(a[i], b[i])), n = n)
}
gnp <- function(n, p, seed) {
  set.seed(seed)
  pairs <- combn(n, 2)
  keep <- runif(ncol(pairs)) < p
  hypergraph(lapply(which(keep), function(i) pairs[, i]), n = n)
}
uniform <- function(n, m, k, seed) {
  set.seed(seed)
  hypergraph(replicate(m, sort(sample(n, k)), simplify = FALSE), n = n)
}
mixed <- function(n, m, sizes, seed) {
  set.seed(seed)
  hypergraph(lapply(sample(sizes, m, replace = TRUE), function(k) sort(sample(n, k))), n = n)
}

families <- list(
  list("K30 (clique)", function() clique(30)),
  list("K30,30", function() biclique(30, 30)),
  list("K10,40", function() biclique(10, 40)),
  list("K50,50", function() biclique(50, 50)),
  list("two hubs, 25 vertices", two_hubs),
  list("3-regular, 60", function() regular(60, 3, 1)),
  list("5-regular, 60", function() regular(60, 5, 1)),
  list("8-regular, 60", function() regular(60, 8, 1)),
  list("10-regular, 60", function() regular(60, 10, 1)),
  list("dense 40, 300 edges of 3", function() uniform(40, 300, 3, 1)),
  list("dense 40, 2000 edges of 2-3", function() mixed(40, 2000, 2:3, 1))
)
if (!quick) {
  families <- c(families, list(
    list("3-regular, 100", function() regular(100, 3, 1)),
    list("3-regular, 200", function() regular(200, 3, 1)),
    list("4-regular, 100", function() regular(100, 4, 1)),
    list("5-regular, 100", function() regular(100, 5, 1)),
    list("10-regular, 100", function() regular(100, 10, 1)),
    list("10-regular, 200", function() regular(200, 10, 1)),
    list("random tree, 10^5 vertices", function() {
      set.seed(1)
      hypergraph(lapply(2:1e5, function(v) c(sample.int(v - 1L, 1L), v)), n = 1e5)
    }),
    list("star, 10^5 leaves", function() hypergraph(lapply(2:(1e5 + 1), function(v) c(1, v)), n = 1e5 + 1)),
    list("G(80, 0.1)", function() gnp(80, 0.1, 1)),
    list("G(120, 0.05)", function() gnp(120, 0.05, 1)),
    list("G(200, 0.03)", function() gnp(200, 0.03, 1)),
    list("3-uniform, 150 vertices, 150 edges", function() uniform(150, 150, 3, 1)),
    list("3-uniform, 200 vertices, 300 edges", function() uniform(200, 300, 3, 1)),
    list("4-uniform, 150 vertices, 300 edges", function() uniform(150, 300, 4, 1)),
    list("4-uniform, 200 vertices, 400 edges", function() uniform(200, 400, 4, 1))
  ))
  for (file in sort(list.files("/work/shared/data/hgr", pattern = "\\.hgr$", full.names = TRUE))) {
    families[[length(families) + 1]] <- local({
      f <- file
      list(basename(f), function() read_hgr(f))
    })
  }
}

cat("Exact counts by branching with components, the last prefix, default budget\n")
cat(sprintf("%-36s %5s %6s %5s %8s %9s %8s %7s %9s %5s %12s\n", "hypergraph", "n", "m", "width",
            "CPU s", "nodes", "hits", "leaves", "work", "ns/u", "log count"))
for (family in families) {
  h <- velquist:::check_hypergraph(family[[2]](), "h")
  m <- length(h$edges)
  message(family[[1]])
  width <- order_width(h)[1]
  run <- timed(velquist:::exact_components(h, m, 1L))
  r <- run$value
  shown <- if (r$refused > 0L) "refused" else sprintf("%.6f", r$values)
  cat(sprintf("%-36s %5d %6d %5d %8.3f %9.0f %8.0f %7.0f %9.3g %5.1f %12s\n", family[[1]], h$n, m,
              as.integer(width), run$seconds, r$nodes, r$hits, r$leaves,
              if (r$refused > 0L) r$need[2] else r$work, 1e9 * run$seconds /
                (if (r$refused > 0L) r$need[2] else r$work), shown))
}
