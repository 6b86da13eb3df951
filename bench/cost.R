# The cost model that a long call tells first (R/cost.R): CPU seconds of one
# call of every method against the model's projection of it, on stars of
# 3,000 and 5,000 leaves (the hubs' term of the walks), grids, a random
# 3-regular graph and a random 3-uniform hypergraph; every prefix and a
# chosen prefix of the walks, both kinds of particles, and replicates of
# count_indep_ci(). Each row gives the measured seconds, the projection and
# their ratio (the model aims within a factor of 2 either way), and the
# measured seconds per unit of the model's own terms, from which its
# constants are fitted. `--quick` leaves out the 5,000-leaf star.
#
#   Rscript bench/common.R cost [--quick]
quick <- "--quick" %in% bench_args
options(velquist.cost_notice = Inf)

star <- function(k) hypergraph(lapply(seq_len(k), function(i) c(1L, i + 1L)), n = k + 1)
set.seed(1)
uniform <- hypergraph(lapply(1:5000, function(i) sort(sample(5000L, 3L))), n = 5000)
regular <- local({
  set.seed(3)
  repeat {
    s <- matrix(sample(rep(1:2000, 3)), 2)
    if (all(s[1, ] != s[2, ])) break
  }
  hypergraph(lapply(seq_len(ncol(s)), function(j) sort(s[, j])), n = 2000)
})
shapes <- list("star, 3,000 leaves" = star(3000), "star, 5,000 leaves" = if (!quick) star(5000),
               "grid 30 x 30" = grid_graph(30L, 30L), "grid 50 x 50" = grid_graph(50L, 50L),
               "3-regular, n = 2000" = regular, "3-uniform, n = 5000, m = 5000" = uniform)
shapes <- Filter(Negate(is.null), shapes)

# Each call, as the call itself and the projection the package makes of it.
calls <- list(
  "walks, every prefix" = list(run = function(h) count_indep(h, 10, log = TRUE),
                               cost = function(h) velquist:::projected_seconds(h, 10)),
  "walks, last prefix" = list(run = function(h) count_indep(h, 2000, log = TRUE, prefixes = n_edges(h)),
                              cost = function(h) velquist:::projected_seconds(h, 2000, prefixes = n_edges(h))),
  "particles over the edges" = list(
    run = function(h) count_indep(h, 200, log = TRUE, method = "smc", particles = "edges"),
    cost = function(h) velquist:::projected_seconds(h, 200, method = "smc", kind = "edges")),
  "particles over a sweep, last prefix" = list(
    run = function(h) count_indep(h, 1000, log = TRUE, method = "smc", particles = "sweep", prefixes = n_edges(h)),
    cost = function(h) velquist:::projected_seconds(h, 1000, prefixes = n_edges(h), method = "smc", kind = "sweep")),
  "replicates: 8 runs of the edges' particles" = list(
    # (So few particles are flagged on the larger shapes: only their time counts here.)
    run = function(h) suppressWarnings(count_indep_ci(h, 50, reps = 8, log = TRUE, method = "smc", particles = "edges")),
    cost = function(h) velquist:::projected_seconds(h, 50, reps = 8, method = "smc", kind = "edges")),
  "replicates: 5 runs of the walks, every prefix" = list(
    run = function(h) count_indep_ci(h, 4, reps = 5, log = TRUE),
    cost = function(h) velquist:::projected_seconds(h, 4, reps = 5)))

cat("| call | hypergraph | measured (s) | projected (s) | projected / measured |\n|---|---|---|---|---|\n")
ratios <- numeric()
for (call in names(calls)) {
  for (shape in names(shapes)) {
    h <- shapes[[shape]]
    set.seed(2)
    took <- cpu(calls[[call]]$run(h), gc_first = TRUE)
    told <- calls[[call]]$cost(h)
    ratios <- c(ratios, told / took)
    cat(sprintf("| %s | %s | %.2f | %.2f | %.2f |\n", call, shape, took, told, told / took))
  }
}
cat(sprintf("\nprojected / measured: from %.2f to %.2f (median %.2f)\n", min(ratios), max(ratios), median(ratios)))
