#' Estimate the number of independent sets of every edge prefix
#'
#' For a hypergraph with edges 1 to m, `count_indep()` estimates, for each k,
#' how many vertex sets contain none of the edges 1 to k entirely (the
#' independent sets of the k-th edge prefix; the empty set counts). All m
#' estimates come from one pass of weighted random walks.
#'
#' Each estimate is unbiased: its expected value is the exact count. Its
#' spread shrinks as `samples` grows, roughly as one over the square root of
#' `samples`; for error bars, repeat the estimate and look at the spread of the
#' results. Every random number is drawn from R's uniform generator, so
#' `set.seed()` followed by the same call gives the same doubles, bit for bit,
#' on every machine; the generator's state moves on as after any other draw.
#'
#' The hypergraph must be a `velquist_hypergraph` object, made by
#' [hypergraph()] or [as_hypergraph()]: a plain list of edges is refused
#' because the count depends on the number of vertices, which a list of edges
#' does not fix (vertices that no edge names double the count each). The
#' object is checked in full before counting, so an object changed by hand
#' cannot crash R.
#'
#' An edge without vertices never makes a set dependent: its prefix has the
#' same count as the prefix before it.
#'
#' @section Very large counts:
#' A hypergraph on n vertices has up to 2^n independent sets. Each estimate is
#' a sum of the walks' weights divided by the number of walks, and the sum
#' must stay below the largest double (about 1.8e308): an estimate comes back
#' as `Inf` once the count times `samples` passes it, which happens from about
#' 1,000 vertices on, with a warning that names the prefixes concerned. Past an
#' edge without vertices such an estimate can also come back as `NaN` (an
#' infinite weight times a carry factor of zero).
#'
#' @param h A hypergraph, as made by [hypergraph()] or [as_hypergraph()].
#' @param samples The number of random walks per edge prefix: a single whole
#'   number between 0 and 2147483647. With 0 no walk is made and every
#'   estimate is `NaN`.
#' @return A numeric vector of length m (`numeric(0)` for a hypergraph without
#'   edges); entry k estimates the number of independent sets of the first k
#'   edges.
#' @seealso [count_indep_exact()] for exact counts of small hypergraphs.
#' @examples
#' # Three vertices, edges {1, 2}, {2, 3} and {1, 3}: the exact counts are
#' # 6, 5 and 4
#' h <- hypergraph(list(c(1, 2), c(2, 3), c(1, 3)), n = 3)
#' set.seed(1)
#' count_indep(h, samples = 200)
#' count_indep_exact(h)
#'
#' # The same seed gives the same estimates
#' set.seed(1)
#' first <- count_indep(h, samples = 200)
#' set.seed(1)
#' identical(count_indep(h, samples = 200), first)
#'
#' # A larger random hypergraph
#' set.seed(2)
#' big <- rhypergraph(40, 30, 0.1)
#' est <- count_indep(big, samples = 100)
#' est[c(1, 10, 20, 30)]
#' @export
count_indep <- function(h, samples = 1000) {
  h <- check_hypergraph(h, "h")
  samples <- check_count(samples, "samples")

  sizes <- lengths(h$edges)
  if (sum(as.double(sizes)) > .Machine$integer.max) {
    stop_input("`h` has more than ", .Machine$integer.max,
               " vertex memberships in all, more than the counting routine can take.")
  }
  m <- length(sizes)
  # The counting routine numbers vertices from 0.
  indices <- unlist(h$edges, use.names = FALSE) - 1L
  if (is.null(indices)) indices <- integer(0)
  estimates <- .C(count_indep_hyper_approx,
                  estimates = double(m),
                  n = h$n,
                  m = m,
                  sizes = sizes,
                  indices = indices,
                  samples = samples)$estimates

  # With no samples every entry is NaN by design; otherwise a NaN can only
  # come from an overflowed weight meeting a zero carry factor.
  if (samples > 0L) warn_infinite(estimates, "count_indep", "estimate overflowed", "estimates overflowed")
  estimates
}

# Counts past the largest double come back as Inf (or, in an estimate, as NaN
# where an infinite weight was multiplied by a zero factor); say which prefixes.
warn_infinite <- function(counts, fun, one, many) {
  beyond <- which(!is.finite(counts))
  if (length(beyond) > 0L) {
    shown <- beyond[seq_len(min(length(beyond), 5L))]
    returned <- if (anyNA(counts[beyond])) "Inf or NaN" else "Inf"
    warning(fun, "(): ", plural(length(beyond), one, many),
            " the largest double (about 1.8e308) and returned as ", returned, ": prefix",
            if (length(beyond) > 1L) "es", " ", paste(shown, collapse = ", "),
            if (length(beyond) > length(shown)) ", ...", ".", call. = FALSE)
  }
}
