# Counts past the largest double: said before any walk is drawn where they
# must overflow, and after a call for what did; the way out, logarithms, is
# named the same way everywhere.

# What every overflow warning suggests.
log_hint <- " Use `log = TRUE` for counts of any size."

# Counts past the largest double come back as Inf (or, in an estimate, as NaN
# where an infinite weight was multiplied by a zero factor); say which prefixes.
warn_infinite <- function(counts, fun, one, many, labels = seq_along(counts), hint = "") {
  beyond <- which(!is.finite(counts))
  if (length(beyond) > 0L) {
    returned <- if (anyNA(counts[beyond])) "Inf or NaN" else "Inf"
    what <- paste0(plural(length(beyond), one, many), " the largest double (about 1.8e308) and returned as ",
                   returned, ": ", name_prefixes(labels[beyond]), ".")
    warn_overflow(paste0(fun, "(): ", what, hint), fun = fun, what = what,
                  remedy = if (nzchar(hint)) "log")
  }
}

# A warning of class `velquist_overflow`, for a front end to tell by its class
# (the command line says overflow in its own terms), with the fields `fun`,
# `what` (the text without the function and the remedy) and `remedy` ("log",
# or NULL). With `immediate` it is shown at once, before the work, where
# warnings would wait for the call to end.
warn_overflow <- function(text, immediate = FALSE, fun = NULL, what = NULL, remedy = NULL) {
  if (immediate && identical(getOption("warn"), 0)) {
    old <- options(warn = 1)
    on.exit(options(old))
  }
  warning(warningCondition(text, class = "velquist_overflow", call = NULL, fun = fun, what = what,
                           remedy = remedy))
}

# The estimates among `estimates` (of the prefixes `labels`) that overflowed,
# named in a warning in the name of `fun`.
warn_overflowed <- function(estimates, fun, labels) {
  warn_infinite(estimates, fun, "estimate overflowed", "estimates overflowed", labels = labels,
                hint = log_hint)
}

# Counts that must pass the largest double, whatever the walks: a prefix
# whose edges are all hit by a set T of vertices has every subset of the
# other vertices as an independent set, so at least 2^(n - |T|) of them.
# T is grown greedily, edge by edge, by the last vertex of every edge that
# it does not hit yet. Warns at once, in the name of `fun`, about the
# prefixes of `rows` that must overflow, and returns which they are; stops
# where all of them must.
warn_overflow_ahead <- function(h, rows, fun = "count_indep_ci") {
  doomed <- logical(length(rows))
  # Fewer than 1,024 vertices never overflow.
  if (h$n < 1024L || length(rows) == 0L) return(doomed)
  members <- unlist(h$edges, use.names = FALSE)
  ids <- match(members, unique(members))
  hit <- logical(length(ids))
  sizes <- lengths(h$edges)
  ends <- cumsum(sizes)
  hitting <- integer(length(h$edges))
  size <- 0L
  for (k in seq_len(max(rows))) {
    if (sizes[k] > 0L) {
      edge <- ids[seq.int(ends[k] - sizes[k] + 1L, ends[k])]
      if (!any(hit[edge])) {
        hit[edge[sizes[k]]] <- TRUE
        size <- size + 1L
      }
    }
    hitting[k] <- size
    if (h$n - size < 1024) break
  }
  free <- h$n - hitting[rows]
  free[rows > k] <- h$n - size
  doomed <- free >= 1024
  if (all(doomed)) {
    # Nothing the work would return could be read: it is not started.
    what <- paste0(name_prefixes(rows), if (length(rows) > 1L) " have" else " has",
                   " at least 2^", min(free), " independent sets: ",
                   if (length(rows) > 1L) "their plain estimates" else "its plain estimate",
                   " would overflow the largest double (about 1.8e308), so nothing is estimated.")
    stop(errorCondition(class = "velquist_overflow", call = NULL, paste0(fun, "(): ", what, log_hint),
                        fun = fun, what = what, remedy = "log"))
  }
  if (any(doomed)) {
    what <- paste0(name_prefixes(rows[doomed]), if (sum(doomed) > 1L) " have" else " has",
                   " at least 2^", min(free[doomed]), " independent sets: ",
                   if (sum(doomed) > 1L) "their plain estimates" else "its plain estimate",
                   " will have overflowed the largest double (about 1.8e308), as Inf",
                   if (any(lengths(h$edges)[seq_len(max(rows))] == 0L)) " (NaN after an edge without vertices)",
                   ".")
    warn_overflow(paste0(fun, "(): ", what, log_hint), immediate = TRUE, fun = fun, what = what, remedy = "log")
  }
  doomed
}
