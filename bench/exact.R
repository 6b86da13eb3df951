# Exact independent-set counts of every edge prefix by enumerating all 2^n
# vertex subsets as bit masks (n <= 24 or so), for the comparison scripts.
# `case` is the raw form of bench/corpus.R (0-based vertices).
exact_prefix_counts <- function(case, chunk = 2^20) {
  n <- case$n
  stopifnot(n <= 30)
  ends <- cumsum(case$sizes)
  masks <- vapply(seq_len(case$m), function(e) {
    z <- case$sizes[e]
    if (z == 0L) return(NA_integer_)  # an empty edge constrains nothing
    vertices <- case$indices[(ends[e] - z + 1L):ends[e]]
    as.integer(sum(2^vertices))
  }, 0L)
  counts <- numeric(case$m)
  total <- 2^n
  start <- 0
  while (start < total) {
    subsets <- seq(start, min(start + chunk, total) - 1)
    # Masks above 2^31 - 1 do not fit R's bit operations: split in halves.
    low <- as.integer(subsets %% 2^15)
    high <- as.integer(subsets %/% 2^15)
    independent <- rep(TRUE, length(subsets))
    for (e in seq_len(case$m)) {
      mask <- masks[e]
      if (!is.na(mask)) {
        mask_low <- as.integer(mask %% 2^15)
        mask_high <- as.integer(mask %/% 2^15)
        inside <- bitwAnd(low, mask_low) == mask_low & bitwAnd(high, mask_high) == mask_high
        independent <- independent & !inside
      }
      counts[e] <- counts[e] + sum(independent)
    }
    start <- start + chunk
  }
  counts
}
