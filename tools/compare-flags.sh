#!/usr/bin/env bash
# Builds the package with R's default flags and with -O3 -march=native, and
# checks that both give identical doubles on a corpus of calls of both its
# libraries: the estimates must not depend on how they were compiled.  For contrast it also builds
# with -O3 -march=native and floating-point contraction forced back on, and
# reports how many calls then differ; on a CPU with FMA they do as soon as a
# multiply gets fused into an add somewhere.  (The estimator's ways of
# walking and crediting within one build are compared by the C++ tests,
# which run under every plan.)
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
# Calls both libraries' routines on a fixed corpus of hypergraphs, from
# sparse graphs to huge edges and vertex counts whose weights overflow, and
# saves every output: the module's estimates of every prefix, and the second
# library's logarithms of them and of chosen prefixes (the extended
# arithmetic) and its plain estimates of those prefixes.
args <- commandArgs(trailingOnly = TRUE)
library(velquist, lib.loc = args[1])
routine <- velquist:::count_indep_hyper_approx
reach <- getNativeSymbolInfo("velquist_estimate", PACKAGE = "velquist_reach")$address
call <- function(n, edges, samples) {
  .C(routine, double(length(edges)), as.integer(n), length(edges),
     as.integer(lengths(edges)), as.integer(unlist(edges)), as.integer(samples))[[1]]
}
call_reach <- function(n, edges, samples, log, prefixes) {
  .Call(reach, as.integer(n), as.integer(lengths(edges)), as.integer(unlist(edges)),
        as.integer(samples), log, prefixes)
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
  chosen <- unique(as.integer(c(length(c$edges), (length(c$edges) + 1) %/% 2)))
  list(value = call(c$n, c$edges, c$samples),
       log = call_reach(c$n, c$edges, c$samples, TRUE, NULL),
       log_chosen = call_reach(c$n, c$edges, c$samples, TRUE, chosen),
       chosen = call_reach(c$n, c$edges, c$samples, FALSE, chosen),
       seed = .Random.seed)
})
saveRDS(out, args[2])
RS

build default ""
build native "-O3 -march=native"
build contracted "-O3 -march=native -ffp-contract=fast"

for name in default native contracted; do
    Rscript "$work/corpus.R" "$work/$name/lib" "$work/$name.rds"
done

Rscript -e '
files <- commandArgs(TRUE)
a <- readRDS(files[1]); b <- readRDS(files[2]); c <- readRDS(files[3])
same <- mapply(identical, a, b)
cat(sprintf("default vs -O3 -march=native: %d of %d calls identical\n", sum(same), length(same)))
fused <- sum(!mapply(identical, a, c))
cat(sprintf("(for contrast, with contraction forced back on: %d of %d calls differ)\n", fused, length(a)))
if (!all(same)) quit(status = 1)
' "$work/default.rds" "$work/native.rds" "$work/contracted.rds"
