#!/usr/bin/env bash
# Builds the package with R's default flags and with -O3 -march=native, and
# replays the recorded corpus (bench/corpus.rds, through
# bench/verify-identical.R) against each: both must give the recorded doubles
# bit for bit, and their second libraries the same outputs as each other.
# The estimates must not depend on how they were compiled.  For contrast it
# also builds with -O3 -march=native and floating-point contraction forced
# back on, and reports how many cases then differ; on a CPU with FMA they do
# as soon as a multiply gets fused into an add somewhere.  (The estimator's
# ways of walking and crediting within one build are compared by the C++
# tests, which run under every plan.)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {  # name, extra compiler flags
    sh "$root/tools/scratch-lib.sh" "$work/$1" "$2"
}

build default ""
build native "-O3 -march=native"
build contracted "-O3 -march=native -ffp-contract=fast"

for name in default native; do
    echo "== $name build"
    R_LIBS="$work/$name/lib" Rscript "$root/bench/common.R" verify-identical --save="$work/$name.rds"
done
echo "== contracted build, for contrast"
R_LIBS="$work/contracted/lib" Rscript "$root/bench/common.R" verify-identical > "$work/contracted.log" 2>&1 || true
grep -E "cases identical" "$work/contracted.log" | sed 's/^/(with contraction forced back on) /'

Rscript -e '
files <- commandArgs(TRUE)
a <- readRDS(files[1]); b <- readRDS(files[2])
same <- mapply(identical, a, b)
cat(sprintf("second library, default vs -O3 -march=native: %d of %d cases identical\n",
            sum(same), length(same)))
if (!all(same)) quit(status = 1)
' "$work/default.rds" "$work/native.rds"
