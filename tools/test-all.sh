#!/usr/bin/env bash
# The test suite: installs what a fresh machine lacks, then runs the R tests
# through an installed package, the C++ unit tests (plain and under the
# sanitizers), the replay of the recorded doubles under two sets of compiler
# flags, the vignette and README.md as a fresh machine builds them, R CMD
# check on the built tarball (its checks and examples; the tests and the
# vignette ran already), the R tests under the sanitizers and a short
# fuzzing run.  With --long (as CI runs it) it adds the R tests under
# valgrind and a soak, and fuzzes longer in place of the short run.  Every
# set of compiler flags is built once for the whole run (VELQUIST_BUILDS,
# see tools/scratch-lib.sh) and reused by every stage that asks for it.
# What each stage adds and costs: tools/README.md.  Ends with one summary line, "velquist: N passed, N
# failed, N skipped"; exits non-zero when any stage fails.
#
#   bash tools/test-all.sh [--long]
set -uo pipefail

long=no
case "${1:-}" in
  --long) long=yes ;;
  "") ;;
  *) echo "usage: $0 [--long]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# A log, not an animation: no spinners or redrawn lines from testthat or cli,
# and no progressr updates, in any stage, whatever the terminal.
export R_CLI_DYNAMIC=false R_PROGRESSR_ENABLE=false
# Builds and test runs use the cores there are, at most four: the R tests
# through tools/run-testthat.R, the compilers through make and cmake.
cores=$(nproc 2>/dev/null || echo 2)
[ "$cores" -le 4 ] || cores=4
export VELQUIST_TEST_JOBS="${VELQUIST_TEST_JOBS:-$cores}"
export VELQUIST_CPP_JOBS="${VELQUIST_CPP_JOBS:-$cores}"
export MAKEFLAGS="${MAKEFLAGS:--j$cores}"

bash tools/install-deps.sh || { echo "installing the test dependencies failed"; exit 1; }

# Stages that run many tests add "passed failed skipped" lines to the tally
# file; a stage without its own count counts as one test.
tally=$(mktemp)
builds=$(mktemp -d "${TMPDIR:-/tmp}/velquist-builds.XXXXXX")
trap 'rm -f "$tally"; rm -rf "$builds"' EXIT
export VELQUIST_TALLY="$tally" VELQUIST_BUILDS="$builds"

passed=0
failed=0
failures=()
stage() {  # name, command...
    local name=$1
    shift
    echo
    echo "=== $name"
    local start=$SECONDS
    local before
    before=$(wc -l < "$tally")
    local outcome
    if "$@"; then
        passed=$((passed + 1))
        outcome=ok
        [ "$(wc -l < "$tally")" -gt "$before" ] || echo "1 0 0" >> "$tally"
    else
        failed=$((failed + 1))
        failures+=("$name")
        outcome=FAILED
        # A failed stage counts as a failure even if its own tally shows none.
        local new_failures
        new_failures=$(tail -n +"$((before + 1))" "$tally" | awk '{ s += $2 } END { print s + 0 }')
        [ "$new_failures" -gt 0 ] || echo "0 1 0" >> "$tally"
    fi
    local counts
    counts=$(tail -n +"$((before + 1))" "$tally" |
        awk '{ p += $1; f += $2; s += $3 } END { printf "%d passed, %d failed, %d skipped", p, f, s }')
    echo "=== $name: $outcome ($((SECONDS - start)) s; $counts)"
}

cpp_tests() {  # [--sanitize]
    local log
    log=$(mktemp)
    bash tests/cpp/run.sh "$@" 2>&1 | tee "$log"
    local status=${PIPESTATUS[0]}
    # ctest closes with "N% tests passed, F tests failed out of T", then
    # lists the tests that skipped themselves, each marked "(Skipped)".
    awk '/ tests passed, [0-9]+ tests failed out of / { total = $NF; failed = $(NF - 5); seen = 1 }
         /\(Skipped\)/ { skipped++ }
         END { if (seen) print total - failed - skipped, failed, skipped + 0 }' "$log" >> "$tally"
    rm -f "$log"
    return "$status"
}

# The quick stages, some five minutes on two cores: enough before a commit.
stage "R tests" Rscript tools/run-testthat.R
stage "C++ unit tests" cpp_tests
stage "C++ unit tests under AddressSanitizer and UBSan" cpp_tests --sanitize
stage "the recorded doubles under R's default flags and -O3 -march=native" bash tools/compare-flags.sh
stage "the vignette and README.md without the suggested packages" bash tools/check-docs.sh
stage "R CMD check" bash tools/check.sh
stage "tests under AddressSanitizer and UBSan" sh tools/sanitize.sh
# (With --long the longer fuzzing below takes its place: no target runs twice.)
[ "$long" = yes ] || stage "fuzzing, briefly" sh fuzz/run-ci.sh 30

# The long stages, which CI adds: the R tests that reach compiled code under
# valgrind, a soak of 10,000 calls, and longer fuzzing.
if [ "$long" = yes ]; then
    stage "tests under valgrind memcheck" sh tools/valgrind.sh
    stage "soak: 10,000 calls in one process" Rscript tools/soak.R
    stage "fuzzing, longer" sh fuzz/run-ci.sh 240
fi

echo
if [ "$failed" -gt 0 ]; then
    echo "failed stages: ${failures[*]}"
fi
total_passed=$(awk '{ s += $1 } END { print s + 0 }' "$tally")
total_failed=$(awk '{ s += $2 } END { print s + 0 }' "$tally")
total_skipped=$(awk '{ s += $3 } END { print s + 0 }' "$tally")
echo "stages: $passed passed, $failed failed"
echo "velquist: $total_passed passed, $total_failed failed, $total_skipped skipped"
[ "$failed" -eq 0 ]
