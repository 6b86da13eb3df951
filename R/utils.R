# Helpers for messages and printed output, shared by the entry points.

plural <- function(count, one, many) {
  paste(count, if (count == 1) one else many)
}

# A short description of a value for error messages: "a character vector",
# "NULL", "an empty list", ...
describe_value <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) return("a data frame")
  if (is.factor(x)) return("a factor")
  if (is.object(x)) return(paste0("an object of class ", class(x)[1L]))
  if (is.matrix(x)) return(paste0("a ", typeof_word(x), " matrix"))
  if (is.list(x)) return(if (length(x) == 0L) "an empty list" else "a list")
  if (is.function(x)) return("a function")
  if (is.atomic(x) && length(x) == 1L && is.na(x)) return(format_value(x))
  if (is.atomic(x) && length(x) == 1L) {
    return(paste0(article(typeof_word(x)), " ", typeof_word(x), " value (", format_value(x), ")"))
  }
  if (is.atomic(x) && length(x) == 0L) return(paste0("an empty ", typeof_word(x), " vector"))
  if (is.atomic(x)) return(paste0(article(typeof_word(x)), " ", typeof_word(x), " vector of length ", length(x)))
  paste0("an object of type ", typeof(x))
}

typeof_word <- function(x) {
  switch(typeof(x), double = , integer = "numeric", typeof(x))
}

article <- function(word) {
  if (grepl("^[aeiou]", word)) "an" else "a"
}

# A value as the user gave it: numbers with as many digits as they need to
# read back as the same double, so that 3 - 1e-15 is not shown as 3.
format_value <- function(x) {
  if (is.character(x)) return(encodeString(x, quote = "\""))
  text <- format(x, digits = 15)
  if (is.double(x) && length(x) == 1L && is.finite(x) && as.numeric(text) != x) text <- format(x, digits = 17)
  text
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

# "prefix 3" or "prefixes 1, 4, 9", naming the first five of `labels` and
# marking the rest with "...".
name_prefixes <- function(labels) {
  shown <- labels[seq_len(min(length(labels), 5L))]
  paste0("prefix", if (length(labels) > 1L) "es", " ", paste(shown, collapse = ", "),
         if (length(labels) > length(shown)) ", ...")
}

# The cores this process may use, as future sees them (parallelly, where
# installed, heeds the CPU affinity, cgroups and R CMD check's limit).
cores_available <- function() {
  cores <- if (requireNamespace("parallelly", quietly = TRUE)) {
    parallelly::availableCores()
  } else {
    parallel::detectCores()
  }
  if (is.na(cores) || cores < 1) 1L else as.integer(cores)
}
