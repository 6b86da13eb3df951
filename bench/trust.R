# Estimates that are right or say so: the default method, the walks'
# warning, the particles' edge order and its check, the choice between the
# kinds of particles, and the coverage of the particles' intervals, against
# exact counts.
#
#   Rscript bench/common.R trust [tree] [k30] [social] [choice] [coverage] [--seeds=S]
#
# (no section: all of them). Exact truths come from count_indep_exact(), on
# a raised budget where its engines need it (the branching counts the dense
# and regular graphs of 40-60 vertices here). The real social network is the
# co-appearance network of the characters of Les Miserables (77 vertices, 254
# edges, from Knuth's Stanford GraphBase), in bench/lesmis.txt.

args <- bench_args
seeds <- as.integer(sub("^--seeds=", "", grep("^--seeds=", args, value = TRUE)))
if (length(seeds) == 0L) seeds <- 10L
sections <- setdiff(args, grep("^--", args, value = TRUE))
if (length(sections) == 0L) sections <- c("tree", "k30", "social", "choice", "coverage")

# The exact log count of the first k edges.
exact_graph <- function(h, k = length(h$edges)) {
  if (k == 0L) return(h$n * log(2))
  count_indep_exact(h, prefixes = k, log = TRUE, budget = 100)
}

graph <- function(pairs, n) hypergraph(lapply(seq_len(nrow(pairs)), function(i) sort(unname(pairs[i, ]))), n = n)
# A random d-regular graph: stubs paired one by one, each with a random
# stub of another vertex not yet its neighbour, starting again where none is
# left (the configuration model's rejection of loops and double edges alone
# almost never succeeds for d = 10).
regular <- function(n, d) {
  repeat {
    stubs <- sample(rep(seq_len(n), d))
    pairs <- matrix(0L, 0, 2)
    adjacent <- matrix(FALSE, n, n)
    while (length(stubs) > 0L) {
      v <- stubs[1L]
      allowed <- which(stubs != v & !adjacent[v, stubs])
      if (length(allowed) == 0L) break
      j <- allowed[sample.int(length(allowed), 1L)]
      u <- stubs[j]
      adjacent[u, v] <- adjacent[v, u] <- TRUE
      pairs <- rbind(pairs, c(v, u))
      stubs <- stubs[-c(1L, j)]
    }
    if (length(stubs) == 0L) return(graph(pairs, n))
  }
}
dense <- function(n, p) graph(which(upper.tri(diag(n)) & matrix(runif(n * n), n) < p, arr.ind = TRUE), n)
lesmis <- function() graph(as.matrix(utils::read.table(file.path(here, "lesmis.txt"))), 77L)
biclique_stars <- function(a) graph(as.matrix(expand.grid(b = a + seq_len(a), a = seq_len(a))[, 2:1]), 2L * a)
pa_tree <- function(n) {
  degree <- c(1, 1)
  pairs <- matrix(c(1L, 2L), 1)
  parents <- integer(n)
  for (v in 3:n) {
    u <- sample.int(v - 1L, 1L, prob = degree)
    parents[v] <- u
    degree[u] <- degree[u] + 1
    degree[v] <- 1
  }
  graph(rbind(pairs, cbind(parents[3:n], 3:n)), n)
}
grid <- function(r, c) {
  id <- function(i, j) (j - 1L) * r + i
  pairs <- rbind(as.matrix(expand.grid(i = seq_len(r - 1L), j = seq_len(c))),
                 as.matrix(expand.grid(i = seq_len(r), j = seq_len(c - 1L))))
  down <- seq_len((r - 1L) * c)
  ends <- cbind(id(pairs[, 1], pairs[, 2]),
                ifelse(seq_len(nrow(pairs)) %in% down, id(pairs[, 1] + 1L, pairs[, 2]), id(pairs[, 1], pairs[, 2] + 1L)))
  graph(ends, r * c)
}

check_counter <- function() {
  set.seed(1)
  for (h in list(dense(30, 0.3), biclique_stars(8), grid(5, 6))) {
    stopifnot(abs(exact_graph(h) - count_indep_exact(h, prefixes = length(h$edges), log = TRUE)) < 1e-9)
  }
}
check_counter()
say <- function(...) {
  cat(sprintf(...), "\n", sep = "")
  flush(stdout())
}

if ("tree" %in% sections) {
  say("== The tree: a preferential-attachment tree of 5,000 vertices")
  set.seed(1)
  h <- pa_tree(5000)
  m <- length(h$edges)
  truth <- count_indep_exact(h, prefixes = m, log = TRUE)
  set.seed(2)
  seconds <- system.time(auto <- count_indep(h, 1000, log = TRUE, prefixes = m))[["elapsed"]]
  say("default: %.4f against %.4f (relative error of the count %.2g), method %s, %.2f s", auto, truth,
      abs(expm1(auto - truth)), attr(auto, "method"), seconds)
  set.seed(2)
  warned <- character()
  walks <- withCallingHandlers(count_indep(h, 1000, log = TRUE, prefixes = m, method = "walks"),
                               warning = function(w) {
                                 warned <<- c(warned, conditionMessage(w))
                                 invokeRestart("muffleWarning")
                               })
  say("walks by name: %.2f (%.1f short), warned: %s", walks, truth - walks, length(warned) > 0L)
  if (length(warned) > 0L) say("  %s", warned[1L])
}

if ("k30" %in% sections) {
  say("== K30,30 with its edges star by star")
  h <- biclique_stars(30)
  m <- length(h$edges)
  truth <- log(2^31 - 1)
  seconds <- system.time(auto <- suppressWarnings(count_indep(h, 1000, log = TRUE, prefixes = m)))[["elapsed"]]
  say("default: %.4f against %.4f, method %s, %.1f s (exact engines that count it arrive separately)",
      auto, truth, attr(auto, "method"), seconds)
  one <- vapply(seq_len(seeds), function(s) {
    set.seed(s)
    count_indep(h, 1000, log = TRUE, prefixes = m, method = "smc")
  }, double(1))
  say("one prefix, particles over their own edge order: errors %s (at most 0.1: %d of %d)",
      paste(sprintf("%.3f", one - truth), collapse = " "), sum(abs(one - truth) <= 0.1), seeds)
  last <- t(vapply(seq_len(seeds), function(s) {
    set.seed(s)
    ci <- suppressWarnings(count_indep_ci(h, 1000, reps = 8, log = TRUE, method = "smc"))
    c(ci$lower[m], ci$upper[m], ci$flagged[m])
  }, double(3)))
  held <- last[, 1] <= truth & truth <= last[, 2]
  say("every prefix, 8 runs: the last interval held %d of %d, flagged %d of %d, held or flagged %d of %d",
      sum(held), seeds, sum(last[, 3] == 1), seeds, sum(held | last[, 3] == 1), seeds)
}

if ("social" %in% sections) {
  say("== A social network: Les Miserables, 77 vertices")
  h <- lesmis()
  m <- length(h$edges)
  truth <- exact_graph(h)
  for (kind in c("auto", "edges", "sweep")) {
    errors <- vapply(seq_len(5L), function(s) {
      set.seed(s)
      count_indep(h, 1000, log = TRUE, prefixes = m, method = "smc", particles = kind) - truth
    }, double(1))
    say("particles = \"%s\": errors over 5 seeds %s, median absolute %.3f", kind,
        paste(sprintf("%.3f", errors), collapse = " "), stats::median(abs(errors)))
  }
}

if ("choice" %in% sections) {
  say("== The choice between the kinds of particles: the sweep's own width, and both kinds' errors")
  set.seed(3)
  cases <- list(`grid 20 x 20` = grid(20, 20), `strip 4 x 60` = grid(4, 60), `Les Miserables` = lesmis(),
                `dense G(40, 0.3)` = dense(40, 0.3), `K12,12 star by star` = biclique_stars(12),
                `6-regular, 60` = regular(60, 6))
  for (name in names(cases)) {
    h <- cases[[name]]
    m <- length(h$edges)
    truth <- if (h$n <= 128L) exact_graph(h) else count_indep_exact(h, prefixes = m, log = TRUE)
    covered <- length(unique(unlist(h$edges)))
    width <- velquist:::particle_order_width(h, m)
    chosen <- velquist:::choose_particles(h, m, "auto")
    error <- function(kind) {
      e <- vapply(seq_len(5L), function(s) {
        set.seed(s)
        count_indep(h, 1000, log = TRUE, prefixes = m, method = "smc", particles = kind) - truth
      }, double(1))
      sprintf("%.3f", stats::median(abs(e)))
    }
    say("%-22s sweep width %3d of %3d vertices (exact order %3d): auto takes %-5s; median |error| sweep %s, edges %s",
        name, width, covered, order_width(h)[1], chosen, error("sweep"), error("edges"))
  }
}

if ("coverage" %in% sections) {
  say("== Coverage of the 8-run intervals of every prefix (1,000 particles), %d seeds", seeds)
  set.seed(4)
  cases <- list(`dense G(40, 0.3)` = dense(40, 0.3), `dense G(40, 0.5)` = dense(40, 0.5),
                `6-regular, 60` = regular(60, 6), `10-regular, 60` = regular(60, 10),
                `Les Miserables` = lesmis())
  for (name in names(cases)) {
    h <- cases[[name]]
    m <- length(h$edges)
    # Every prefix where the counter is quick, else every tenth and the last.
    at <- if (m <= 300L) seq_len(m) else unique(c(seq(10L, m, by = 10L), m))
    truth <- vapply(at, function(k) exact_graph(h, k), double(1))
    rows <- t(vapply(seq_len(seeds), function(s) {
      set.seed(s)
      ci <- suppressWarnings(count_indep_ci(h, 1000, reps = 8, log = TRUE, method = "smc"))
      held <- ci$lower[at] <= truth & truth <= ci$upper[at]
      c(mean(held), mean(held | ci$flagged[at]), mean(ci$flagged[at]))
    }, double(3)))
    say("%-18s held %5.1f %% (worst seed %5.1f %%), held or flagged %5.1f %% (worst %5.1f %%), flagged %4.1f %%",
        name, 100 * mean(rows[, 1]), 100 * min(rows[, 1]), 100 * mean(rows[, 2]), 100 * min(rows[, 2]),
        100 * mean(rows[, 3]))
  }
}
