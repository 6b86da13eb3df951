#!/bin/sh
# Short fuzzing runs for CI: the compiled module's libFuzzer target and the
# hMETIS reader's R driver, each for a bounded time, starting from the seed
# corpus.  Exits non-zero on any finding; the input that caused it is kept
# in the work directory and printed.
#
# Usage: fuzz/run-ci.sh [SECONDS]     (per target; default 60)
# Environment: FUZZ_WORK  scratch directory (default: a new temporary one)
set -eu

here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
work=${FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/velquist-fuzz-ci.XXXXXX")}
mkdir -p "$work/corpus" "$work/artifacts" "$work/hgr-findings"

target=$(FUZZ_BUILD="$work/build" sh "$here/build.sh")

echo "fuzz: module target for $seconds s"
status=0
# New inputs go to a scratch corpus; the seed corpus in the tree is only read.
"$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$here/corpus/module" \
  > "$work/module.log" 2>&1 || status=$?
grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done)' "$work/module.log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/module.log" >&2
  ls -l "$work/artifacts" >&2
  echo "fuzz: FAILED: the module target found a problem (status $status)" >&2
  exit 1
fi

echo "fuzz: hMETIS reader for $seconds s"
"${R_HOME:-$(R RHOME)}/bin/Rscript" "$root/fuzz/hgr-fuzzer.R" --inputs 1e9 --seconds "$seconds" \
  --findings "$work/hgr-findings" || {
  echo "fuzz: FAILED: the hMETIS reader gave something other than a hypergraph or an error" >&2
  exit 1
}
echo "fuzz: clean"
