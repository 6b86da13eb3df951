#!/bin/sh
# Builds the fuzz target for the compiled module with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, outside the package.
#
# Usage: fuzz/build.sh            (prints the path of the built target)
# Environment: FUZZ_BUILD  output directory (default: $TMPDIR/velquist-fuzz)
#              CLANGXX     the clang++ to use (default: clang++)
set -eu

here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
root=$(dirname "$here")
out=${FUZZ_BUILD:-${TMPDIR:-/tmp}/velquist-fuzz}
cxx=${CLANGXX:-clang++}
mkdir -p "$out"

command -v "$cxx" > /dev/null || {
  echo "fuzz: $cxx not found (apt-get install -y clang libclang-rt-14-dev)" >&2
  exit 2
}
: "${R_HOME:=$(R RHOME)}"
rinclude=$("$R_HOME/bin/R" CMD config --cppflags)

# The module's array news go through the harness's wrappers, which can make
# any one of them fail; -ffp-contract=off as in the package's own build, and
# the index checks on.
$cxx -std=gnu++14 -g -O1 -fno-omit-frame-pointer -ffp-contract=off -DVELQUIST_CHECK_INDICES \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/src" -I"$root/inst/include" -I"$root/inst/include/velquist" $rinclude \
  "$here/module_fuzzer.cpp" "$root/src/hypergraph.cpp" "$root/src/estimator.cpp" \
  -Wl,--wrap=_Znam -Wl,--wrap=_Znwm \
  -o "$out/module_fuzzer"
echo "$out/module_fuzzer"
