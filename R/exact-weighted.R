# The hard-core model's exact counts: the partition function at fugacities
# other than 1 and the counts by size, for count_indep_exact().

# The weighted counts of the prefixes `wanted` of the checked hypergraph `h`
# at the fugacities `lambda` (n of them), as doubles, logarithms or exact
# integers (hexadecimal strings; whole fugacities only): a vector, or with
# `by_size` a matrix of one row per prefix and one column per size 0 .. n.
# Hypergraphs of few vertices in edges are enumerated (doubles and
# logarithms), others go to the sweep or the tree decomposition in the order
# their plan ranks them; branching on vertices counts no weights.
weighted_counts <- function(h, wanted, log, bigz, budget, lambda, by_size) {
  n <- h$n
  columns <- if (by_size) n + 1L else 1L
  mode <- if (bigz) 2L else if (log) 1L else 0L
  shape <- function(values) {
    if (!by_size) return(as.vector(values))
    values <- matrix(values, nrow = length(wanted), ncol = columns)
    dimnames(values) <- list(NULL, as.character(seq_len(columns) - 1L))
    values
  }
  if (length(wanted) == 0L) return(shape(if (bigz) character(0) else numeric(0)))
  covered <- length(unique(unlist(h$edges, use.names = FALSE)))
  if (covered <= enumeration_limit && !bigz) {
    return(shape(enumerate_weighted(h, wanted, log, lambda, by_size)))
  }
  distinct <- sort(unique(wanted))
  plan <- plan_prefixes(h, distinct, budget, quick = TRUE)
  tell_exact_cost(h, distinct, plan)
  order <- if (length(distinct) > 1L) exact_order(h, length(h$edges))
  values <- matrix(if (bigz) NA_character_ else NA_real_, nrow = length(distinct), ncol = columns)
  # The engines in the order the widest prefix's plan ranks them, each
  # counting, widest first, what the ones before it left: a refusal comes at
  # once rather than after the narrower prefixes.
  ranking <- intersect(plan$ranking[[length(distinct)]], c("sweep", "decomposition"))
  if (length(ranking) == 0L) ranking <- c("sweep", "decomposition")
  if (bigz && by_size) ranking <- "sweep"
  pending <- rev(seq_along(distinct))
  refusals <- list()
  for (engine in ranking) {
    if (length(pending) == 0L) break
    found <- exact_weighted(h, distinct[pending], mode, engine, by_size, lambda, budget,
                            order = if (engine == "sweep") order, progress = native_progress(length(pending)))
    done <- if (found$refused == 0L) seq_along(pending) else seq_len(found$refused - 1L)
    values[pending[done], ] <- found$values[done, ]
    if (found$refused > 0L) {
      refusals[[engine]] <- list(need = found$need, width = found$widths[found$refused],
                                 projected = plan$decomposition_work[pending[found$refused]])
    }
    if (length(done) > 0L) pending <- pending[-done]
  }
  if (length(pending) > 0L) {
    counted <- setdiff(seq_along(distinct), pending)
    # Branching on vertices, which counts many hypergraphs that both tables
    # refuse, counts no weights: the refusal says so.
    withCallingHandlers(
      refuse_count(distinct[pending[1L]], refusals, budget,
                   if (length(counted) > 0L) distinct[max(counted)] else NULL),
      velquist_exact_refused = function(cnd) {
        cnd$message <- paste(cnd$message, "Branching on vertices counts no fugacities or sizes, so it was not tried.")
        stop(cnd)
      })
  }
  shape(values[match(wanted, distinct), , drop = FALSE])
}

# The weighted counts of a hypergraph of at most `enumeration_limit`
# vertices in edges, by going through every set of them: per set its weight
# (the product of its fugacities) and the first edge it holds, then per
# prefix the weights of the sets that hold none of its edges, added up from
# positive terms only (no differences that would cancel); the vertices in no
# edge multiply in (1 + lambda_v), or (1 + lambda_v x) by size.
enumerate_weighted <- function(h, wanted, log, lambda, by_size) {
  edges <- h$edges
  m <- length(edges)
  covered <- sort(unique(unlist(edges, use.names = FALSE)))
  k <- length(covered)
  sets <- 2^k
  codes <- vapply(edges, function(edge) sum(2^(match(edge, covered) - 1L)), 0)
  # Per set (code 0 .. 2^k - 1): its members as bits, its weight and size.
  bits <- vapply(seq_len(k) - 1L, function(b) (seq_len(sets) - 1) %/% 2^b %% 2 == 1, logical(sets))
  bits <- matrix(bits, nrow = sets)
  weight <- exp(bits %*% base::log(lambda[covered]))[, 1L]
  size <- rowSums(bits)
  first <- rep(m + 1L, sets)
  marked <- which(lengths(edges) > 0L & !duplicated(codes))
  for (e in rev(marked)) {
    members <- match(edges[[e]], covered)
    holds <- rowSums(bits[, members, drop = FALSE]) == length(members)
    first[holds] <- e
  }
  free <- setdiff(seq_len(h$n), covered)
  columns <- if (by_size) h$n + 1L else 1L
  # The sets of prefix j hold no edge up to j: their first edge is past j.
  out <- matrix(0, nrow = length(wanted), ncol = columns)
  for (i in seq_along(wanted)) {
    alive <- first > wanted[i]
    if (!by_size) {
      z <- sum(weight[alive]) * prod(1 + lambda[free])
      out[i, 1L] <- if (log) base::log(sum(weight[alive])) + sum(log1p(lambda[free])) else z
    } else {
      poly <- vapply(0:k, function(s) sum(weight[alive & size == s]), 0)
      for (v in free) poly <- c(poly, 0) + c(0, poly * lambda[v])
      poly <- c(poly, rep(0, columns - length(poly)))
      out[i, ] <- if (log) base::log(poly) else poly
    }
  }
  out
}
