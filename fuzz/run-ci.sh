#!/bin/sh
# Fuzzing runs for CI, bounded in time: the compiled module's libFuzzer target
# for SECONDS, and beside it (a second process, so two cores finish both in
# about SECONDS) the R drivers, which share SECONDS between them: the hMETIS
# reader, then the exact sweep, the vertex order, the particles and the walks
# of the second library (fuzz/count-fuzzer.R), against a build of the package
# with AddressSanitizer and UBSan.  Exits non-zero on any finding; the input
# that caused it is kept in the work directory and printed.
#
# Usage: fuzz/run-ci.sh [SECONDS]     (default 60)
# Environment: FUZZ_WORK  scratch directory (default: a new temporary one)
set -eu

here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
work=${FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/velquist-fuzz-ci.XXXXXX")}
mkdir -p "$work/corpus" "$work/artifacts" "$work/findings" "$work/logs"
: "${R_HOME:=$(R RHOME)}"

target=$(FUZZ_BUILD="$work/build" sh "$here/build.sh")
libasan=$(sh "$root/tools/asan-lib.sh" "$work/asan") || {
  echo "fuzz: building the package with the sanitizers failed" >&2
  exit 1
}

echo "fuzz: module target for $seconds s, beside it the R drivers"
# New inputs go to a scratch corpus; the seed corpus in the tree is only read.
"$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$here/corpus/module" \
  > "$work/module.log" 2>&1 &
module=$!

drivers="hgr sweep order particles walks"
share=$((seconds / 5))
[ "$share" -ge 5 ] || share=5
failed=""
for driver in $drivers; do
  if [ "$driver" = hgr ]; then
    set -- "$here/hgr-fuzzer.R" --inputs 1e9
  else
    set -- "$here/count-fuzzer.R" --target "$driver" --inputs 1e9
  fi
  ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0:log_path=$work/logs/asan-$driver" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$work/logs/ubsan-$driver" \
  LD_PRELOAD="$libasan" R_LIBS="$work/asan/lib" "$R_HOME/bin/Rscript" "$@" --seconds "$share" \
    --no-install --findings "$work/findings" || failed="$failed $driver"
done

status=0
wait "$module" || status=$?
grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done)' "$work/module.log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/module.log" >&2
  ls -l "$work/artifacts" >&2
  echo "fuzz: FAILED: the module target found a problem (status $status)" >&2
  exit 1
fi
reports=$(find "$work/logs" -type f | sort)
if [ -n "$reports" ]; then
  for f in $reports; do
    echo "==== $f" >&2
    cat "$f" >&2
  done
fi
if [ -n "$failed" ] || [ -n "$reports" ]; then
  ls -l "$work/findings" >&2
  echo "fuzz: FAILED: the R drivers found problems:${failed:- see the reports above}" >&2
  exit 1
fi
echo "fuzz: clean"
