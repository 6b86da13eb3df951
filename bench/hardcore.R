# The hard-core model: the particles' partition function of a random cubic
# graph of 10^4 vertices at fugacities 0.5 and 2 against the Bethe free
# entropy, exact samples of a relabelled 14 x 1,000 grid against the strip's
# exact density, and the particles' samples of the cubic graph against the
# Bethe occupancy.
#
#   Rscript bench/common.R hardcore [--samples=N] [--draw-samples=N]
#
# N particles for the free entropy (default 3,000: about 20 s each), and for
# the samples from the particles (default 1,000).
bench_source("wide-families.R")
option <- function(name, default) {
  value <- as.integer(sub(paste0("--", name, "="), "", grep(paste0("^--", name, "="), bench_args, value = TRUE)))
  if (length(value) == 0L) default else value
}
particles <- option("samples", 3000L)
draw_particles <- option("draw-samples", 1000L)

# The Bethe fixed point of the hard-core model on a d-regular tree at
# fugacity lambda: the cavity ratio R = lambda / (1 + R)^(d - 1), the free
# entropy per vertex log(1 + lambda (1 + R)^-d) - (d / 2) log((1 + 2R) /
# (1 + R)^2), and the occupancy lambda (1 + R)^-d / (1 + lambda (1 + R)^-d).
bethe_hardcore <- function(d, lambda) {
  R <- uniroot(function(R) R - lambda / (1 + R)^(d - 1), c(0, lambda), tol = 1e-15)$root
  site <- lambda * (1 + R)^-d
  list(free_entropy = log1p(site) - (d / 2) * log((1 + 2 * R) / (1 + R)^2), occupancy = site / (1 + site))
}

set.seed(2027)
n <- 10000L
cubic <- random_regular(n, 3)
m <- n_edges(cubic)
cat(sprintf("Random cubic graph of %d vertices, particles over the edges (%d particles), one run each\n", n,
            particles))
cat(sprintf("%8s %12s %12s %10s %8s\n", "fugacity", "log Z / n", "Bethe", "rel. err", "CPU s"))
for (lambda in c(0.5, 2)) {
  b <- bethe_hardcore(3, lambda)
  run <- timed(count_indep(cubic, samples = particles, log = TRUE, prefixes = m, method = "smc",
                           particles = "edges", fugacity = lambda))
  per_vertex <- as.numeric(run$value) / n
  cat(sprintf("%8.2f %12.7f %12.7f %9.4f%% %8.1f\n", lambda, per_vertex, b$free_entropy,
              100 * (per_vertex / b$free_entropy - 1), run$seconds))
}

cat("\nExact samples (method \"exact\") of a relabelled 14 x 1,000 grid, fugacity 1\n")
set.seed(1)
W <- 14L
L <- 1000L
grid <- grid_graph(W, L, label = sample(W * L))
k <- n_edges(grid)
drawn <- timed(sample_indep(grid, size = 10, method = "exact"))
density <- lengths(drawn$value) / (W * L)
# The strip's exact density: d log Z / d log lambda at 1, per vertex, by a
# central difference of the exact weighted counts.
eps <- 1e-5
z <- function(l) count_indep_exact(grid, prefixes = k, log = TRUE, fugacity = l)
strip <- (z(exp(eps)) - z(exp(-eps))) / (2 * eps) / (W * L)
cat(sprintf("10 samples in %.1f s (width %d): density %.5f (sd of one %.5f) against the strip's %.5f ",
            drawn$seconds, attr(drawn$value, "width"), mean(density), sd(density), strip),
    "and the hard-square lattice gas's 0.22657\n", sep = "")
se <- sd(density) / sqrt(10)
cat(sprintf("difference from the strip: %.2f standard errors\n", (mean(density) - strip) / se))

cat(sprintf("\nParticles' samples (method \"smc\", %d particles) of the random cubic graph\n", draw_particles))
cat(sprintf("%8s %10s %10s %10s %8s %8s\n", "fugacity", "occupancy", "Bethe", "rel. err", "ESS", "CPU s"))
for (lambda in c(0.5, 2)) {
  b <- bethe_hardcore(3, lambda)
  drawn <- timed(sample_indep(cubic, size = 10, fugacity = lambda, method = "smc", samples = draw_particles))
  occupancy <- mean(lengths(drawn$value)) / n
  cat(sprintf("%8.2f %10.5f %10.5f %9.3f%% %8.1f %8.1f\n", lambda, occupancy, b$occupancy,
              100 * (occupancy / b$occupancy - 1), attr(drawn$value, "ess"), drawn$seconds))
}
