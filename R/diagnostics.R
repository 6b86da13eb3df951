# Diagnostics of the walks of a chosen prefix.
#
# A chosen prefix is estimated from walks that are independent and identically
# distributed, and the estimate is the mean of their weights. The weights'
# own spread therefore gives the standard error of the estimate, and two
# standard diagnostics of importance sampling say whether that spread can be
# believed:
#
# * the effective sample size, (sum w)^2 / sum w^2: the number of equally
#   weighted walks that would carry as much information; about the number of
#   walks when the weights are alike, about 1 when one weight dominates;
# * the shape k of a generalized Pareto distribution fitted to the largest
#   weights (as in Pareto-smoothed importance sampling). Below 0.5 the
#   weights have a finite variance and the central limit theorem applies;
#   from 0.5 to 0.7 the variance may be infinite, but the mean still settles
#   at a usable rate; above 0.7 the mean is dominated by weights so rare that
#   the walks drawn say little about them, and an interval cannot be trusted.
#
# The compiled code keeps, per prefix, the sum of the squared weights and the
# largest weights only (as logarithms), so that nothing grows with the number
# of walks; replicates are pooled into the same figures as they arrive, so
# that nothing grows with their number either.

# How many of the largest of `walks` weights the tail shape is fitted to: a
# fifth of them, at most 3 sqrt(walks), rounded up (the rule of
# Pareto-smoothed importance sampling for independent draws). One more
# weight, the largest below the tail, sets the threshold.
tail_length <- function(walks) {
  as.integer(ceiling(min(0.2 * walks, 3 * sqrt(walks))))
}

# The estimated shape k of the upper tail of `walks` weights, given the
# logarithms of the largest of them in falling order (at least
# tail_length(walks) + 1 of them); NA when fewer than five weights fall in
# the tail, or when fewer than half of those differ.
pareto_k <- function(largest, walks) pareto_tail(largest, walks)[["k"]]

# The fitted tail itself: c(k, sigma, threshold), the scale sigma and the
# threshold in units of the largest weight; all NA where pareto_k() is.
pareto_tail <- function(largest, walks) {
  none <- c(k = NA_real_, sigma = NA_real_, threshold = NA_real_)
  tail <- tail_length(walks)
  if (tail < 5L || length(largest) <= tail) return(none)
  top <- largest[seq_len(tail + 1L)]
  if (!all(is.finite(top))) return(none)
  # Relative to the largest weight, so that weights of any size can be
  # exponentiated.
  top <- top - top[1L]
  inside <- rev(top[seq_len(tail)])
  # Weights that take only a few values (the walks of a small hypergraph)
  # have no tail to fit.
  if (length(unique(signif(inside, 12))) < tail / 2) return(none)
  threshold <- exp(top[tail + 1L])
  fit <- gpd_fit(exp(inside) - threshold)
  if (!all(is.finite(fit))) return(none)
  c(fit, threshold = threshold)
}

# A generalized Pareto distribution fitted to the exceedances
# `x` (ascending, not negative) by the empirical Bayes method of Zhang and
# Stephens (2009): the profile likelihood over a grid of values of
# theta = -k / sigma, set by the sample's largest value and first quartile,
# weights the grid, and k follows from the weighted mean of theta. The
# estimate is then drawn toward 0.5 as if 10 more observations had that
# shape, which steadies it for short tails (Vehtari et al., Pareto smoothed
# importance sampling, 2024).  Returns c(k, sigma).
gpd_fit <- function(x) {
  n <- length(x)
  points <- 30L + floor(sqrt(n))
  quartile <- x[floor(n / 4 + 0.5)]
  theta <- 1 / x[n] + (1 - sqrt(points / (seq_len(points) - 0.5))) / 3 / quartile
  profile <- n * vapply(theta, function(t) {
    k <- mean(log1p(-t * x))
    base::log(-t / k) - k - 1
  }, double(1))
  weights <- exp(profile - max(profile))
  theta_hat <- sum(theta * weights / sum(weights))
  k <- mean(log1p(-theta_hat * x))
  c(k = (k * n + 10 * 0.5) / (n + 10), sigma = -k / theta_hat)
}

# Above this shape the upper tail is too heavy for the walks to show it.
pareto_k_limit <- 0.7

# Below this effective sample size the spread of the weights says too little
# about their variance for a normal interval to hold its level.
ess_limit <- 100

# The diagnostics of the prefixes' walks from what the compiled code kept:
# the estimates (logarithms with `log`), the logarithms of the sums of the
# squared weights, the largest weights' logarithms (a column per prefix), and
# the number of walks behind each estimate. Returns a list of the standard
# error of each estimate (with `log`, the standard error of its logarithm,
# which is the relative standard error), its relative standard error, the
# effective sample size, the tail shape and whether the prefix is flagged as
# not to be trusted.
#
# The spread of heavy-tailed weights is mostly in weights too rare to have
# been drawn, so the sample variance understates it.  Where the fitted tail
# is heavier than exponential (k > 0), the tail weights' share of the second
# moment is therefore taken as the fitted distribution's when that is the
# larger: with shape k below 1/2, a weight above the threshold u has the mean
# square u^2 + 2 u sigma / (1 - k) + 2 sigma^2 / ((1 - k) (1 - 2 k)).  That
# grows without bound as k nears 1/2 and is infinite beyond, so the shape is
# held at `variance_k` from there on: the interval is then as wide as a tail
# just short of an infinite variance makes it, a floor rather than a bound
# (0.49 keeps such intervals usable while covering the heavy-tailed grids of
# the benchmarks at their level; 0.45 left them too narrow).  Lighter tails
# keep the sample's own variance, which the central limit theorem serves
# well.
walk_diagnostics <- function(estimates, log_square_sums, largest, walks, log, variance_k = 0.49) {
  log_sums <- base::log(walks) + if (log) estimates else base::log(estimates)
  tail <- tail_length(walks)
  fits <- vapply(seq_along(estimates), function(i) pareto_tail(largest[, i], walks), double(3))
  dim(fits) <- c(3L, length(estimates))
  # The sums of squares relative to the square of the largest weight, with
  # the fitted tail's share where it is the larger.
  scale <- if (length(largest) > 0L) 2 * largest[1L, ] else rep(0, length(estimates))
  squares <- exp(log_square_sums - scale)
  modelled <- squares
  for (i in which(fits[1L, ] > 0)) {
    k <- min(fits[1L, i], variance_k)
    sigma <- fits[2L, i]
    u <- fits[3L, i]
    expected <- u^2 + 2 * u * sigma / (1 - k) + 2 * sigma^2 / ((1 - k) * (1 - 2 * k))
    observed <- sum(exp(2 * (largest[seq_len(tail), i] - largest[1L, i])))
    modelled[i] <- squares[i] + max(tail * expected - observed, 0)
  }
  # The mean square weight over the squared mean weight: at least 1, and 1
  # for weights all alike.
  ratio <- exp(log_square_sums - 2 * log_sums + base::log(walks))
  spread <- exp(base::log(modelled) + scale - 2 * log_sums + base::log(walks))
  relative <- sqrt(pmax(spread - 1, 0) / (walks - 1))
  ess <- pmin(walks / ratio, walks)
  # Those sums come back through logarithms, which blur weights all alike
  # into a spread of rounding errors. Weights are all alike exactly when
  # their mean is their largest: where the kept weights are all the largest
  # and the mean differs from it by no more than its sum's rounding, every
  # walk counts in full and the estimate has no spread.
  alike <- equal_weights(estimates, largest, walks, log) %in% TRUE
  ess[alike] <- walks
  relative[alike] <- 0
  k <- fits[1L, ]
  list(
    std_error = if (log) relative else estimates * relative,
    relative = relative,
    ess = ess,
    pareto_k = k,
    flagged = is.na(ess) | ess < ess_limit | (!is.na(k) & k > pareto_k_limit)
  )
}

# Whether all `walks` weights of each prefix are alike, from the estimate
# (a logarithm with `log`) and the logarithms of the largest weights kept.
equal_weights <- function(estimates, largest, walks, log) {
  if (length(estimates) == 0L || length(largest) == 0L) return(logical(length(estimates)))
  kept <- min(nrow(largest), walks)
  top <- largest[1L, ]
  same <- apply(largest[seq_len(kept), , drop = FALSE], 2L, function(l) all(l == l[1L]))
  logarithm <- if (log) estimates else base::log(estimates)
  same & is.finite(top) & abs(logarithm - top) <= 4 * walks * .Machine$double.eps
}

# Pools what replicates of the same `count` prefixes kept (ext_count()
# results, each from the same number of walks per prefix), one replicate at
# a time as they arrive: `add(r, run)` takes replicate r, `result(log)`
# gives the figures of all their walks together, for walk_diagnostics().
# Only the `keep` largest weights of all the walks so far are held, so that
# memory does not grow with the number of replicates beyond one estimate and
# one sum per prefix and replicate. The estimate is the mean of the
# replicates.
walk_pool <- function(count, reps, keep) {
  estimates <- matrix(0, count, reps)
  squares <- matrix(0, count, reps)
  largest <- matrix(-Inf, keep, count)
  add <- function(r, run) {
    estimates[, r] <<- run$estimates
    squares[, r] <<- run$log_square_sums
    for (i in seq_len(count)) {
      new <- run$largest[, i]
      if (any(new > largest[keep, i], na.rm = TRUE)) {
        largest[, i] <<- sort(c(largest[, i], new), decreasing = TRUE)[seq_len(keep)]
      }
    }
  }
  result <- function(log) {
    list(estimates = pool_mean(estimates, log), log_square_sums = log_sum_exp(squares),
         largest = largest)
  }
  list(add = add, result = result)
}

# Each row of replicate estimates scaled by its largest entry (a power of two
# for plain counts, which keeps every bit), so that squares of counts past
# 1e154 do not overflow a standard deviation; logarithms become counts on
# that scale.  Returns the scaled counts and the scale `top` of every row
# (itself a logarithm with `log`).
scale_rows <- function(runs, log) {
  top <- if (length(runs) > 0L) apply(runs, 1L, max) else numeric(nrow(runs))
  if (!log) {
    top <- ifelse(is.finite(top) & top > 0, 2^floor(base::log2(top)), 1)
  }
  list(top = top, counts = if (log) exp(runs - top) else runs / top)
}

# The mean of every row of replicate estimates, averaged as counts.
pool_mean <- function(runs, log) {
  scaled <- scale_rows(runs, log)
  mean <- rowMeans(scaled$counts)
  if (log) scaled$top + base::log(mean) else mean * scaled$top
}

# The row sums of exp(x), as logarithms, without overflow.
log_sum_exp <- function(x) {
  top <- apply(x, 1L, max)
  top[!is.finite(top)] <- 0
  top + base::log(rowSums(exp(x - top)))
}
