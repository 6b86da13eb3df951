#!/bin/sh
# Builds and runs the C++ unit tests of the module; exits non-zero on failure.
#   tests/cpp/run.sh              ordinary build
#   tests/cpp/run.sh --sanitize   built with AddressSanitizer and UBSan, leaks
#                                 checked at the exit of every test
# Builds go to tests/cpp/build/plain or tests/cpp/build/sanitize; set
# VELQUIST_CPP_BUILD to use another directory (e.g. under $TMPDIR) and
# VELQUIST_CPP_JOBS for the number of parallel jobs (default 2).
set -eu

here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
case "${1:-}" in
  --sanitize) kind=sanitize; sanitize=ON ;;
  "") kind=plain; sanitize=OFF ;;
  *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac
build=${VELQUIST_CPP_BUILD:-"$here/build/$kind"}
jobs=${VELQUIST_CPP_JOBS:-2}

cmake -S "$here" -B "$build" -DVELQUIST_SANITIZE="$sanitize"
cmake --build "$build" --parallel "$jobs"

# Any sanitizer report ends the test process with an error, leaks included.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS UBSAN_OPTIONS
cd "$build"
ctest --output-on-failure --parallel "$jobs"
