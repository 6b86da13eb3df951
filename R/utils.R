# Small checks shared by several entry points.

# A single TRUE or FALSE.
check_flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1L || is.na(x) || is.object(x)) {
    stop_input("`", arg, "` must be TRUE or FALSE, not ", describe_value(x), ".")
  }
  x
}

# Prefix lengths: NULL (every prefix) or whole numbers in 1..m, repeats
# allowed.  Returns them as an integer vector.
check_prefixes <- function(x, m, arg) {
  if (is.null(x)) return(NULL)
  if (!(is.integer(x) || is.double(x)) || is.object(x) || is.matrix(x)) {
    stop_input("`", arg, "` must be a vector of prefix lengths, not ", describe_value(x), ".")
  }
  if (length(x) == 0L) {
    stop_input("`", arg, "` must name at least one prefix length; use NULL for every prefix.")
  }
  bad <- which(is.na(x) | !is.finite(x) | x != round(x) | x < 1 | x > m)
  if (length(bad) > 0L) {
    i <- bad[1L]
    stop_input("`", arg, "` must hold whole numbers between 1 and ", m,
               " (the number of edges), but element ", i, " is ", format_value(x[i]), ".")
  }
  as.integer(x)
}

# The natural logarithm of a count, written in powers of ten as R would print
# the count itself were it not past the double range: "3.41e+2715".
format_log_count <- function(x, digits = 4) {
  out <- rep("NaN", length(x))
  finite <- is.finite(x)
  out[is.na(x) & !is.nan(x)] <- "NA"
  out[!is.na(x) & x == Inf] <- "Inf"
  out[!is.na(x) & x == -Inf] <- "0"
  tens <- x[finite] / log(10)
  power <- floor(tens)
  mantissa <- signif(10^(tens - power), digits)
  # Rounding can carry the mantissa to 10.
  carried <- mantissa >= 10
  power[carried] <- power[carried] + 1
  mantissa[carried] <- mantissa[carried] / 10
  small <- abs(power) < 15
  out[finite] <- ifelse(small, format_plain(exp(x[finite]), digits),
                        sprintf("%se%s%d", format_plain(mantissa, digits),
                                ifelse(power < 0, "-", "+"), as.integer(abs(power))))
  out
}

format_plain <- function(v, digits) {
  vapply(v, function(one) format(signif(one, digits), digits = digits), character(1))
}
