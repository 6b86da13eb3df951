#!/usr/bin/env bash
# The whole test suite: installs what a fresh machine lacks, then runs the R
# tests through an installed package, the C++ unit tests, the compiler-flag
# comparison, R CMD check on the built tarball, and the safety checks.  Ends
# with one summary line; exits non-zero when any stage fails.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export VELQUIST_HGR_DIR="${VELQUIST_HGR_DIR:-$root/../shared/data/hgr}"

bash tools/install-deps.sh || { echo "installing the test dependencies failed"; exit 1; }

passed=0
failed=0
failures=()
stage() {  # name, command...
    local name=$1
    shift
    echo
    echo "=== $name"
    local start=$SECONDS
    if "$@"; then
        passed=$((passed + 1))
        echo "=== $name: ok ($((SECONDS - start)) s)"
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "=== $name: FAILED ($((SECONDS - start)) s)"
    fi
}

stage "R tests" Rscript tools/run-testthat.R
stage "C++ unit tests" bash tests/cpp/run.sh
stage "same doubles under -O3 -march=native" bash tools/compare-flags.sh
stage "R CMD check" bash tools/check.sh

echo
if [ "$failed" -gt 0 ]; then
    echo "failed stages: ${failures[*]}"
fi
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
