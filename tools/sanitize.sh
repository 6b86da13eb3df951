#!/bin/sh
# Runs the whole test suite against a build of the package instrumented with
# AddressSanitizer and UndefinedBehaviorSanitizer, and fails on any report.
#
# R itself is not instrumented, so the ASan runtime has to be preloaded into
# the R process; the package is built into a private library with a private
# Makevars file, so neither the work tree nor any shared library is touched.
# Leak detection is off because R does not free everything at exit; the
# package's own leaks are checked by tools/valgrind.sh.
#
# Usage: tools/sanitize.sh            (from anywhere; needs gcc's libasan)
# The tests run through tools/run-testthat.R, in as many processes as it
# takes (VELQUIST_TEST_JOBS).
# Environment: SANITIZE_DIR  scratch directory (default: a new temporary one)
set -eu

root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
work=${SANITIZE_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/velquist-sanitize.XXXXXX")}
mkdir -p "$work/logs"
rm -f "$work"/logs/*

: "${R_HOME:=$(R RHOME)}"
echo "sanitize: building into $work/lib"
libasan=$(sh "$root/tools/asan-lib.sh" "$work") || {
  echo "sanitize: build failed" >&2
  exit 1
}

# Reports go to files as well as aborting the process, so that a finding in a
# child R process that a test starts cannot go unnoticed.
ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0:log_path=$work/logs/asan"
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$work/logs/ubsan"
export ASAN_OPTIONS UBSAN_OPTIONS

# Every file, those whose tests count in child processes too: the children
# inherit the preloaded runtime and the instrumented library.
echo "sanitize: running the test suite"
status=0
R_LIBS="$work/lib" "$R_HOME/bin/Rscript" "$root/tools/run-testthat.R" --installed --label sanitize \
  --preload "$libasan" || status=$?

reports=$(find "$work/logs" -type f | sort)
if [ -n "$reports" ]; then
  for f in $reports; do
    echo "==== $f" >&2
    cat "$f" >&2
  done
  echo "sanitize: FAILED: the sanitizers reported the findings above" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "sanitize: FAILED: the test suite did not pass under the sanitizers (status $status)" >&2
  exit 1
fi
echo "sanitize: clean"
