# What follows a refusal of the exact counts: the search for the first prefix
# that cannot be counted, and the refusal in plain words.

# The place in `distinct` of the first prefix that no engine counts, given
# that the prefix at place `refused` is refused by every engine and the one
# at place `counted` (0: none) is counted; `probe(i)` tries every engine on
# the prefix at place i and returns NULL where one counts it, else the
# refusals by engine. A prefix is taken to be no easier than a shorter one.
# The work grows about geometrically along the prefixes, so the next prefix
# to try is where the logarithm of the work, drawn straight between the last
# counted (what it took) and the last refused (what it would take at least),
# meets the budget; every third try halves, so that the search narrows
# however the work grows.
first_refused <- function(refused, counted, refusals, probe) {
  ratio <- function(found) {
    min(vapply(found, function(f) {
      if (is.null(f$need)) return(Inf)
      max(f$need[["work"]], 1) / f$need[["max_work"]]
    }, 0))
  }
  low <- NA
  high <- log(ratio(refusals))
  tries <- 0L
  while (refused - counted > 1L) {
    tries <- tries + 1L
    middle <- (counted + refused) %/% 2L
    if (!is.na(low) && tries %% 3L != 0L && is.finite(high) && high > 0 && low < 0) {
      aim <- counted + (refused - counted) * (-low) / (high - low)
      middle <- min(refused - 1L, max(counted + 1L, as.integer(round(aim))))
    }
    found <- probe(middle)
    if (is.null(found$refusals)) {
      counted <- middle
      low <- log(found$ratio)
    } else {
      refused <- middle
      refusals <- found$refusals
      high <- log(ratio(refusals))
    }
  }
  list(refused = refused, counted = counted, refusals = refusals)
}

# Stops with what the count of prefix `k` would have needed from each engine
# that was tried or planned (`refusals`, by engine name: what the engine's
# call returned, or a row of the plan), against what the budget allows;
# `counted`: a shorter prefix that was counted, if any.
refuse_count <- function(k, refusals, budget, counted, fun = "count_indep_exact", verb = "count",
                         instead = "count_indep(h, method = \"smc\") for an estimate") {
  reasons <- vapply(names(refusals), function(engine) {
    refusal_reason(engine, refusals[[engine]], budget)
  }, "")
  # Of its own class, so that a caller that tries the exact counts first (the
  # method "auto") can fall back on an estimate.
  # The fields say the same for a front end to put in its own terms: the
  # prefix, the reasons, the prefix counted, and the remedies in order.
  reasons <- paste(reasons, collapse = "; ")
  stop(errorCondition(class = "velquist_exact_refused", call = NULL, paste0(
    fun, "() cannot ", verb, " prefix ", k, " of `h`: ", reasons, ".",
    if (!is.null(counted)) paste0(" Prefix ", counted, " can be counted."),
    " Raise `budget` (now ", format(budget), ") to allow more work, or use ", instead, "."),
    fun = fun, arg = "h", prefix = k, reasons = reasons, counted = counted,
    budget = budget, remedy = c("budget", "smc")))
}

# Why one engine refused, from what its call returned (`found`: `need`,
# `width`) or, where it was not run, from its plan (`found$planned`).
refusal_reason <- function(engine, found, budget) {
  number <- function(x) format(round(x), big.mark = ",", scientific = FALSE, trim = TRUE)
  times <- function(x) {
    if (!is.finite(x) || x > 1e6) return(format(signif(x, 2), scientific = TRUE))
    format(ceiling(x * 10) / 10, big.mark = ",", scientific = FALSE)
  }
  need <- found$need
  if (engine == "branching") {
    return(paste0("branching on vertices with components ",
                  if (need[["by_depth"]] == 1) {
                    paste0("went deeper than the ", number(need[["depth"]]), " decisions it may stack")
                  } else {
                    paste0("took all the work that the budget allows without finishing (it was branching on a ",
                           "component of ", number(need[["vertices"]]), " vertices and ", number(need[["edges"]]),
                           " edges)")
                  }))
  }
  what <- if (!is.null(found$planned)) {
    if (!is.finite(found$planned)) {
      paste0("no elimination order was found whose bags hold at most 64 vertices")
    } else {
      paste0("its tables are projected to take up to ", times(found$planned / (2.5e9 * budget)),
             " times the work that the budget allows, too far to try")
    }
  } else if (need[["by_states"]] == 1) {
    paste0(if (engine == "sweep") "its states would number more than " else "its tables would hold more than ",
           number(need[["max_states"]]), if (engine == "sweep") " at once (" else " states at once (",
           format_bytes(need[["max_states"]] * need[["bytes"]] * 2), " of memory), the most that ",
           if (need[["max_states"]] < 4194304 * budget) "memory" else "the budget", " allows")
  } else if (engine == "sweep") {
    paste0("at ", number(need[["states"]]), " states at once it would take at least ",
           times(need[["work"]] / need[["max_work"]]), " times the work that the budget allows")
  } else {
    paste0("it took all the work that the budget allows without finishing",
           if (!is.null(found$projected) && !is.na(found$projected)) {
             paste0(" (its tables are projected to take up to ", times(found$projected / need[["max_work"]]),
                    " times that)")
           })
  }
  if (engine == "sweep") {
    paste0("the sweep's vertex order has width ", found$width, " (edges open at once), and ", what)
  } else {
    incomplete <- !is.null(found$planned) && !is.finite(found$planned)
    paste0("the tree decomposition has width ", if (incomplete) "at least " else "",
           found$width, " (vertices in its largest bag, less one), and ", what)
  }
}
