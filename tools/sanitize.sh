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
# Environment: SANITIZE_DIR  scratch directory (default: a new temporary one)
set -eu

root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
work=${SANITIZE_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/velquist-sanitize.XXXXXX")}
mkdir -p "$work/logs"
rm -f "$work"/logs/*

: "${R_HOME:=$(R RHOME)}"
cxx=$("$R_HOME/bin/R" CMD config CXX | cut -d' ' -f1)
libasan=$($cxx -print-file-name=libasan.so)
if [ ! -e "$libasan" ]; then
  echo "sanitize: $cxx has no libasan.so (install the compiler's sanitizer runtime)" >&2
  exit 2
fi

flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
echo "sanitize: building into $work/lib"
sh "$root/tools/scratch-lib.sh" "$work" "$flags" "-fsanitize=address,undefined" || {
  echo "sanitize: build failed" >&2
  exit 1
}

# Reports go to files as well as aborting the process, so that a finding in a
# child R process that a test starts cannot go unnoticed.
ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0:log_path=$work/logs/asan"
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$work/logs/ubsan"
# The tests that CRAN would skip (child processes, interrupts) run here too.
NOT_CRAN=true
export ASAN_OPTIONS UBSAN_OPTIONS NOT_CRAN

echo "sanitize: running the test suite"
status=0
(
  cd "$root/tests/testthat"
  LD_PRELOAD="$libasan" R_LIBS="$work/lib" "$R_HOME/bin/Rscript" -e '
    library(testthat)
    results <- as.data.frame(test_dir(".", package = "velquist", load_package = "installed",
                                      reporter = "summary",
                                      stop_on_failure = FALSE))
    bad <- sum(results$failed) + sum(results$error)
    cat(sprintf("sanitize: %d passed, %d failed\n", sum(results$passed), bad))
    quit(status = if (bad > 0) 1 else 0)
  '
) || status=$?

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
