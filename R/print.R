# The printed form of a velquist_ci result: a header that says how it was
# made, the table with every number rounded on its own, and a line under it
# for each kind of row that is not to be taken at face value.

#' @rdname count_indep_ci
#' @param x A `velquist_ci` data frame.
#' @param n The number of rows to print, a whole number from 0; the rest are
#'   counted, and so are the marked rows among them.
#' @param digits Significant digits of the printed numbers.
#' @param ... Passed on to [print.data.frame()].
#' @export
print.velquist_ci <- function(x, n = 10, digits = 4, ...) {
  n <- check_count(n, "n")
  digits <- check_count(digits, "digits", limit = 22, least = 1)
  columns <- c("edges", "estimate", "std_error", "lower", "upper", "rel_error")
  if (!all(columns %in% names(x))) return(NextMethod())
  # Where the result came from, as count_indep_ci() recorded it (see
  # ci_result()).
  from <- attr(x, "from")
  from_walks <- identical(from, "walks")
  from_particles <- identical(from, "particles")
  from_exact <- identical(from, "exact")
  in_log <- isTRUE(attr(x, "log"))
  level <- attr(x, "level")
  reps <- attr(x, "reps")
  samples <- attr(x, "samples")
  rows <- nrow(x)
  cat(sprintf("Independent sets of %d edge prefix%s", rows, if (rows == 1L) "" else "es"))
  if (!is.null(level) && !is.null(reps) && !is.null(samples)) {
    how <- paste0("", if (isTRUE(attr(x, "parallel"))) " (parallel streams)",
                  if (in_log) " (computed in logarithms; std_error is that of the logarithm)")
    if (from_exact) {
      cat(sprintf(": exact counts, intervals of zero width%s", how))
    } else if (from_particles) {
      cat(sprintf(": %s of %s particles each (%s), %s intervals of the logarithm%s%s",
                  plural(reps, "run", "runs"), format(samples, big.mark = ",", scientific = FALSE),
                  sub("^particles ", "", method_words("smc", attr(x, "particles"))), format_level(level),
                  if (reps == 1L) " from the run's own variance estimate" else " from the runs' spread",
                  how))
    } else if (from_walks) {
      cat(sprintf(": %s weighted random walks each (%d replicate%s of %s), %s intervals from the walks%s",
                  format(as.double(samples) * reps, big.mark = ",", scientific = FALSE), reps,
                  if (reps == 1L) "" else "s", format(samples, big.mark = ",", scientific = FALSE),
                  format_level(level), how))
    } else {
      cat(sprintf(": mean of %d replicates of %s weighted random walks, %s intervals%s",
                  reps, format(samples, scientific = FALSE), format_level(level), how))
    }
  }
  cat("\n")
  columns <- c(columns, intersect(c("ess", "pareto_k", "eves"), names(x)))
  if (rows == 0L) return(invisible(x))
  shown_rows <- seq_len(min(n, rows))
  shown <- as.data.frame(unclass(x)[columns], stringsAsFactors = FALSE)[shown_rows, , drop = FALSE]
  # Each number rounded on its own, so a column of counts falling from
  # thousands to units shows no trailing zeros. Logarithms are shown as the
  # counts they stand for, in powers of ten past the double range; the
  # relative error, and the standard error of a logarithm, have no scale.
  for (column in columns[-1L]) {
    shown[[column]] <- if (column %in% c("ess", "eves")) {
      format(round(shown[[column]]), big.mark = ",", trim = TRUE)
    } else if (column == "pareto_k") {
      ifelse(is.na(shown[[column]]), "-", sprintf("%.2f", shown[[column]]))
    } else if (in_log && column %in% c("estimate", "lower", "upper")) {
      format_log_count(shown[[column]], digits)
    } else {
      format_plain(shown[[column]], digits)
    }
  }
  # Rows not to be taken at face value are marked in a column of their own:
  # "!" for intervals the walks' diagnostics flag, "^" for estimates above
  # that of a shorter prefix.
  flagged <- if ("flagged" %in% names(x)) x$flagged %in% TRUE else logical(rows)
  risen <- if ("rising" %in% names(x)) x$rising %in% TRUE else logical(rows)
  marks <- ifelse(flagged, "!", "")
  marks <- paste0(marks, ifelse(risen, "^", ""))
  if (any(nzchar(marks[shown_rows]))) shown[[" "]] <- marks[shown_rows]
  print.data.frame(shown, row.names = FALSE, ...)
  if (rows > n) cat(sprintf("# ... %d more row%s\n", rows - n, if (rows - n == 1L) "" else "s"))
  # Each note counts all the rows concerned, and says how many of them are
  # in the rows not shown.
  note <- function(which, mark, one, many, why) {
    total <- sum(which)
    if (total == 0L) return()
    unseen <- total - sum(which[shown_rows])
    further <- if (unseen == 0L) {
      ""
    } else if (unseen == total) {
      if (total == 1L) " (in the rows not shown)" else " (all in the rows not shown)"
    } else {
      sprintf(" (%d of them in the rows not shown)", unseen)
    }
    cat(mark, " ", plural(total, one, many), why, further, ".\n", sep = "")
  }
  ordered <- if ("order_check" %in% names(x)) x$order_check %in% TRUE else logical(rows)
  note(flagged & !ordered, "!", "interval not to be trusted", "intervals not to be trusted",
       if (from_particles && isTRUE(reps == 1)) {
         sprintf(paste0(": fewer than %d first-generation ancestors of the particles survive; ",
                        "use `reps` of 2 or more, or raise `samples`"), eve_limit)
       } else if (from_particles) {
         sprintf(": the runs' log estimates differ by more than %s; raise `samples`", format(spread_limit))
       } else {
         sprintf(paste0(": heavy-tailed walk weights (pareto_k above %s) or too few effective walks ",
                        "(ess below %s); raise `samples`"), format(pareto_k_limit), format(ess_limit))
       })
  note(ordered, "!", "interval lies", "intervals lie",
       " below a check of the whole hypergraph in another edge order, which has no more sets; raise `samples`, or use `prefixes`")
  note(risen, "^", "estimate lies", "estimates lie",
       " above that of a shorter prefix by more than their errors, though the exact counts never rise with more edges; raise `samples`")
  invisible(x)
}

# A confidence level as a percentage, with as many digits as it needs but
# never in powers of ten: "95%", "99.9%", "less than 0.01%".
format_level <- function(level) {
  percent <- 100 * level
  if (percent < 0.01) return("less than 0.01%")
  paste0(format(percent, digits = 15, scientific = FALSE, drop0trailing = TRUE), "%")
}
