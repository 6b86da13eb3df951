# Replays the recorded corpus (bench/corpus.rds) against the installed module
# and demands identical output, bit for bit (NaN payloads and signs of zero
# included), and an identical R generator state after every call. Any change
# to the estimator must pass this before it lands.
#
#   R_LIBS=<library with velquist> Rscript bench/verify-identical.R [corpus.rds]
args <- commandArgs(trailingOnly = TRUE)
here <- local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  if (length(file) == 1L) dirname(file) else "bench"
})
path <- if (length(args) >= 1L) args[[1]] else file.path(here, "corpus.rds")

source(file.path(here, "corpus.R"))
library(velquist)
corpus <- readRDS(path)
do.call(RNGkind, as.list(corpus$rng_kind))

# The same doubles, bit for bit: compares the raw bytes, so that two NaNs with
# different payloads, or 0 and -0, count as different.
same_bits <- function(x, y) {
  length(x) == length(y) && identical(writeBin(x, raw()), writeBin(y, raw()))
}

failed <- 0L
for (case in corpus$cases) {
  set.seed(case$seed)
  result <- raw_count(case)
  after <- .Random.seed
  rng_ok <- identical(after, state_after(case$seed, case$draws))
  out_ok <- identical(result, case$result) && same_bits(result, case$result)
  if (!(rng_ok && out_ok)) {
    failed <- failed + 1L
    first <- which(!mapply(same_bits, as.list(result), as.list(case$result)))[1]
    cat(sprintf("DIFFERS: %s (n = %d, m = %d, N = %d): %s%s\n", case$label, case$n, case$m,
                case$samples, if (out_ok) "" else sprintf("estimate %d is %.17g, was %.17g; ",
                first, result[first], case$result[first]),
                if (rng_ok) "" else "generator state differs"))
  }
}
cat(sprintf("%d of %d cases identical\n", length(corpus$cases) - failed, length(corpus$cases)))
if (failed > 0L) quit(status = 1L)
