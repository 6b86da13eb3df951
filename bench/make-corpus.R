# Records the module's output on the corpus of bench/corpus.R, with the R
# generator's state after each call, into bench/corpus.rds. Run it once
# against a trusted build; bench/verify-identical.R then replays the corpus
# against any later build.
#
#   R_LIBS=<library with velquist> Rscript bench/common.R make-corpus [out.rds]
args <- bench_args
out <- if (length(args) >= 1L) args[[1]] else file.path(here, "corpus.rds")

bench_source("corpus.R")
RNGkind("Mersenne-Twister", "Inversion", "Rejection")

cases <- build_corpus()
for (i in seq_along(cases)) {
  seed <- 1000L + i
  set.seed(seed)
  cases[[i]]$seed <- seed
  cases[[i]]$result <- raw_count(cases[[i]])
  # The state after the call is kept as the number of uniforms that lead to
  # it, which is much smaller than the state itself; it must be exactly the
  # count that the budget and the edge sizes call for.
  after <- .Random.seed
  draws <- expected_draws(cases[[i]])
  if (!identical(after, state_after(seed, draws)))
    stop(sprintf("case %s does not leave the generator %g uniforms on", cases[[i]]$label, draws))
  cases[[i]]$draws <- draws
}
saveRDS(list(r_version = R.version.string, rng_kind = RNGkind(), cases = cases), out,
        compress = "xz")

results <- unlist(lapply(cases, `[[`, "result"))
cat(sprintf("%d cases, %d estimates (%d NaN, %d Inf) written to %s\n", length(cases),
            length(results), sum(is.nan(results)), sum(is.infinite(results)), out))
