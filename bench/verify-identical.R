# Replays the recorded corpus (bench/corpus.rds) against the installed module
# and demands identical output, bit for bit (NaN payloads and signs of zero
# included), and an identical R generator state after every call. Any change
# to the estimator must pass this before it lands; tools/compare-flags.sh runs
# it against every build it makes.
#
# It also runs the second library on every case: its logarithms of every
# prefix must draw what the module drew and be the logarithms of the module's
# estimates wherever those are ordinary doubles, and its chosen prefixes must
# agree between logarithms and plain doubles; both kinds of particles run on the same
# prefixes. With --save=FILE its outputs
# are written to FILE, for comparing builds with each other.
#
#   R_LIBS=<library with velquist> Rscript bench/common.R verify-identical [corpus.rds] [--save=FILE]
args <- bench_args
save <- sub("^--save=", "", grep("^--save=", args, value = TRUE))
args <- grep("^--save=", args, value = TRUE, invert = TRUE)
path <- if (length(args) >= 1L) args[[1]] else file.path(here, "corpus.rds")

bench_source("corpus.R")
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

# The second library, on the same cases and seeds.  Its logarithms are those
# of the plain estimates wherever these are ordinary doubles.
ordinary <- function(x) is.finite(x) & abs(x) >= .Machine$double.xmin
inconsistent <- 0L
outputs <- vector("list", length(corpus$cases))
for (i in seq_along(corpus$cases)) {
  case <- corpus$cases[[i]]
  out <- ext_outputs(case)
  outputs[[i]] <- out
  normal <- ordinary(case$result)
  ok <- identical(out$log$seed, state_after(case$seed, case$draws)) &&
    isTRUE(all.equal(out$log$value[normal], log(case$result[normal]), tolerance = 1e-12)) &&
    (case$samples > 0L || all(is.nan(out$log$value))) &&
    identical(out$log_chosen$seed, out$chosen$seed) &&
    isTRUE(all.equal(out$log_chosen$value[ordinary(out$chosen$value)],
                     log(out$chosen$value[ordinary(out$chosen$value)]), tolerance = 1e-12))
  if (!ok) {
    inconsistent <- inconsistent + 1L
    cat(sprintf("SECOND LIBRARY DISAGREES: %s (n = %d, m = %d, N = %d)\n", case$label, case$n,
                case$m, case$samples))
  }
}
cat(sprintf("second library: %d of %d cases consistent with the module\n",
            length(corpus$cases) - inconsistent, length(corpus$cases)))
if (length(save) == 1L) saveRDS(outputs, save)
if (failed > 0L || inconsistent > 0L) quit(status = 1L)
