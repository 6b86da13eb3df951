#!/bin/sh
# Builds the package with AddressSanitizer and UndefinedBehaviorSanitizer into
# DIR/lib (through tools/scratch-lib.sh) and prints the path of the ASan
# runtime that R has to preload to load it: the one build that
# tools/sanitize.sh and fuzz/run-ci.sh run against.
#
#   sh tools/asan-lib.sh DIR
set -eu

root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
: "${R_HOME:=$(R RHOME)}"
cxx=$("$R_HOME/bin/R" CMD config CXX | cut -d' ' -f1)
libasan=$($cxx -print-file-name=libasan.so)
if [ ! -e "$libasan" ]; then
  echo "asan-lib: $cxx has no libasan.so (install the compiler's sanitizer runtime)" >&2
  exit 2
fi
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
sh "$root/tools/scratch-lib.sh" "$1" "$flags" "-fsanitize=address,undefined" >&2
echo "$libasan"
