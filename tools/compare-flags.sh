#!/usr/bin/env bash
# Builds the package with R's default flags, with -O3 -march=native, with
# the crediting restricted to its portable form (no AVX copy chosen at run
# time), with every hypergraph walked with edge counters (none on bit masks,
# as for more than 64 vertices) and with those counters in their plain form
# (no vertex sums, as for hypergraphs whose vertex numbers leave no room for
# them), and checks that all builds give identical doubles on a corpus of
# calls. The estimates must not depend on how the module was compiled, on
# which processor features it finds or on which walk it takes; on a CPU with
# FMA this fails as soon as a multiply gets fused into an add somewhere.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {  # name, extra CXXFLAGS
    local name=$1 flags=$2
    mkdir -p "$work/$name/lib"
    sh "$root/tools/clean-copy.sh" "$work/$name/pkg"
    : > "$work/$name/Makevars"
    if [ -n "$flags" ]; then
        for v in CXXFLAGS CXX11FLAGS CXX14FLAGS CXX17FLAGS; do
            echo "$v = $flags" >> "$work/$name/Makevars"
        done
    fi
    R_MAKEVARS_USER="$work/$name/Makevars" R CMD INSTALL --no-test-load \
        --library="$work/$name/lib" "$work/$name/pkg" > "$work/$name/install.log" 2>&1 || {
        cat "$work/$name/install.log"; exit 1; }
    if [ -n "$flags" ] && ! grep -q -- "$flags" "$work/$name/install.log"; then
        echo "the $name build did not use '$flags'"; cat "$work/$name/install.log"; exit 1
    fi
}

cat > "$work/corpus.R" <<'RS'
# Calls the routine on a fixed corpus of hypergraphs, from sparse graphs to
# huge edges and vertex counts whose weights overflow, and saves every output.
args <- commandArgs(trailingOnly = TRUE)
library(velquist, lib.loc = args[1])
routine <- velquist:::count_indep_hyper_approx
call <- function(n, edges, samples) {
  .C(routine, double(length(edges)), as.integer(n), length(edges),
     as.integer(lengths(edges)), as.integer(unlist(edges)), as.integer(samples))[[1]]
}
random_edges <- function(n, m, max_size) {
  lapply(seq_len(m), function(i) sample.int(n, sample.int(min(n, max_size) + 1L, 1L) - 1L) - 1L)
}
set.seed(20261216)
cases <- list()
for (i in 1:60) {
  n <- sample(c(2:40, 200, 1500), 1)
  m <- sample(1:60, 1)
  cases[[length(cases) + 1]] <- list(n = n, edges = random_edges(n, m, sample(c(2, 3, 8, 70), 1)),
                                     samples = sample(c(1, 7, 50, 200), 1))
}
# Where the walk changes from bits to counters, and a few real edges among
# many empty ones (a walk with counters then puts back the few it touched).
for (n in c(63, 64, 65)) {
  cases[[length(cases) + 1]] <- list(n = n, edges = c(list(c(n - 1L, 0L)), random_edges(n, 80, 4)),
                                     samples = 20)
}
for (n in c(3, 10, 30)) {
  edges <- lapply(1:400, function(e) if (e %% 40 == 1) sample.int(n, 2) - 1L else integer(0))
  cases[[length(cases) + 1]] <- list(n = n, edges = edges, samples = 3)
}
out <- lapply(seq_along(cases), function(i) {
  set.seed(i)
  c <- cases[[i]]
  list(value = call(c$n, c$edges, c$samples), seed = .Random.seed)
})
saveRDS(out, args[2])
RS

build default ""
build native "-O3 -march=native"
build narrow "-g -O2 -DVELQUIST_NARROW_CREDITS"
build counters "-g -O2 -DVELQUIST_COUNTERS_ONLY"
build plain "-g -O2 -DVELQUIST_PLAIN_COUNTERS"
build contracted "-O3 -march=native -ffp-contract=fast"

for name in default native narrow counters plain contracted; do
    Rscript "$work/corpus.R" "$work/$name/lib" "$work/$name.rds"
done

Rscript -e '
a <- readRDS(commandArgs(TRUE)[1]); b <- readRDS(commandArgs(TRUE)[2]); c <- readRDS(commandArgs(TRUE)[3])
d <- readRDS(commandArgs(TRUE)[4]); e <- readRDS(commandArgs(TRUE)[5]); f <- readRDS(commandArgs(TRUE)[6])
same <- mapply(identical, a, b) & mapply(identical, a, d) & mapply(identical, a, e) &
  mapply(identical, a, f)
cat(sprintf(paste("default vs -O3 -march=native vs portable crediting vs counters only vs plain",
                  "counters: %d of %d calls identical\n"), sum(same), length(same)))
fused <- sum(!mapply(identical, a, c))
cat(sprintf("(for contrast, with contraction forced back on: %d of %d calls differ)\n", fused, length(a)))
if (!all(same)) quit(status = 1)
'  "$work/default.rds" "$work/native.rds" "$work/contracted.rds" "$work/narrow.rds" "$work/plain.rds" \
  "$work/counters.rds"
