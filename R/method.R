# The method behind count_indep() and count_indep_ci(). "auto", the
# default, counts exactly where an exact engine counts within about a second,
# and otherwise estimates by particles; "exact", "smc" and "walks" run what
# they name. Every result names the method that ran in its attribute
# "method" (and a count_indep_ci() result in its print).

# The exact attempt's budget, as a factor of count_indep_exact()'s default
# budget of work and states. The whole default counted a 22 x 40 grid (width
# 25) in 1.0 s and a 20 x 40 one (width 23) in 0.33 s on one core of a shared
# 2 GHz machine; 0.3 of it keeps the attempt to about a second, and a count
# beyond it is refused after a few milliseconds. The budget counts work, not
# seconds, so the choice is the same on every machine.
exact_cheap_budget <- 0.3

# Choosing the order that the exact counts sweep over is itself work that
# the budget does not bound: on a random hypergraph of 10^5 vertices and as
# many edges of about 3 vertices the choice took 0.75 s before the refusal,
# on one of 10^6 vertices minutes, while a path of 10^6 vertices was counted
# in 0.73 s. Past this many vertex memberships of the edges the attempt is
# not made (a projection of each exact engine's cost can take its place).
exact_attempt_limit <- 3e5

# The exact counts of the prefixes `wanted` of the checked hypergraph `h`
# (natural logarithms with `log`) where an exact engine counts them within
# about a second, else NULL. Nothing is drawn from R's generator either way.
exact_if_cheap <- function(h, wanted, log, fugacity = NULL) {
  if (length(wanted) == 0L) return(numeric(0))
  if (sum(lengths(h$edges[seq_len(max(wanted))])) > exact_attempt_limit) return(NULL)
  if (!is.null(fugacity)) {
    return(tryCatch(suppressMessages(weighted_counts(h, wanted, log, FALSE, exact_cheap_budget, fugacity, FALSE)),
                    velquist_exact_refused = function(cnd) NULL))
  }
  covered <- length(unique(unlist(h$edges, use.names = FALSE)))
  if (covered <= enumeration_limit) return(enumerate_counts(h, wanted, log, FALSE))
  tryCatch({
    # The widest prefix alone first: a refusal of several prefixes would
    # search for the first one refused, at the price of counting others.
    widest <- chosen_counts(h, max(wanted), log, FALSE, exact_cheap_budget)
    if (all(wanted == wanted[1L])) rep(widest, length(wanted))
    else chosen_counts(h, wanted, log, FALSE, exact_cheap_budget)
  }, velquist_exact_refused = function(cnd) NULL)
}

# The exact counts of `rows` (prefix lengths) of the checked hypergraph `h`
# for the method chosen by name ("exact") or by "auto" (NULL where they are
# not cheap); counts beyond the largest double are said to be, in the name of
# `fun`.
method_exact_counts <- function(h, rows, log, method, fun, fugacity = NULL) {
  counts <- if (method == "exact") {
    suppressWarnings(count_indep_exact(h, prefixes = rows, log = log, fugacity = if (is.null(fugacity)) 1 else fugacity))
  } else {
    exact_if_cheap(h, rows, log, fugacity)
  }
  if (!is.null(counts) && !log) {
    warn_infinite(counts, fun, "count is beyond", "counts are beyond", labels = rows, hint = log_hint)
  }
  counts
}

# count_indep()'s result from exact counts: the counts, or with
# `diagnostics` a data frame of them with a standard error of 0.
exact_estimates <- function(counts, rows, diagnostics) {
  if (!diagnostics) return(structure(counts, method = "exact"))
  structure(data.frame(edges = as.integer(rows), estimate = counts, std_error = 0),
            method = "exact")
}

# Words for the method that ran, for a print: "exact counts", "particles over
# the edges", ...
method_words <- function(method, particles = NULL) {
  switch(method,
         exact = "exact counts",
         walks = "weighted random walks",
         smc = if (identical(particles, "sweep")) "particles over a sweep" else "particles over the edges",
         method)
}
