#!/bin/sh
# Builds the package into a scratch library from a clean copy of its sources,
# with compiler flags of its own if asked: the one way the tool scripts
# (sanitize.sh, valgrind.sh, compare-flags.sh, install-here.R) make the build
# they run against, so that no build touches the work tree or a shared library.
#
#   sh tools/scratch-lib.sh DIR [FLAGS [LDFLAGS]]
#
# Leaves the library in DIR/lib, the copy in DIR/pkg and the build log in
# DIR/install.log. FLAGS go to every C and C++ compiler, LDFLAGS to the
# linker, through a private Makevars file; the script fails when the build
# fails (printing its log) or did not use FLAGS.
#
# With VELQUIST_BUILDS naming a folder (tools/test-all.sh makes one for its
# run), each set of flags is built once into it, and DIR/lib and
# DIR/install.log are links to that build: every stage of a run that asks
# for the same flags reuses it.
set -eu

root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
dir=$1
flags=${2:-}
ldflags=${3:-}
: "${R_HOME:=$(R RHOME)}"

if [ -n "${VELQUIST_BUILDS:-}" ]; then
  key=$(printf '%s|%s' "$flags" "$ldflags" | cksum | cut -d' ' -f1)
  build="$VELQUIST_BUILDS/build-$key"
  if [ ! -e "$build/done" ]; then
    VELQUIST_BUILDS= sh "$0" "$build" "$flags" "$ldflags"
    touch "$build/done"
  else
    shown=$flags
    [ -n "$shown" ] || shown="R's defaults"
    echo "scratch-lib: reusing the build with $shown ($build)" >&2
  fi
  mkdir -p "$dir"
  rm -rf "$dir/lib" "$dir/install.log"
  ln -s "$build/lib" "$dir/lib"
  ln -s "$build/install.log" "$dir/install.log"
  exit 0
fi

mkdir -p "$dir"
rm -rf "$dir/lib"
mkdir -p "$dir/lib"
: > "$dir/Makevars"
if [ -n "$flags" ]; then
  for v in CFLAGS CXXFLAGS CXX11FLAGS CXX14FLAGS CXX17FLAGS; do
    echo "$v = $flags" >> "$dir/Makevars"
  done
fi
if [ -n "$ldflags" ]; then
  echo "LDFLAGS = $ldflags" >> "$dir/Makevars"
fi

sh "$root/tools/clean-copy.sh" "$dir/pkg"
# The load test of R CMD INSTALL would run an uninstrumented R against an
# instrumented build; the scripts load the package themselves.
R_MAKEVARS_USER="$dir/Makevars" "$R_HOME/bin/R" CMD INSTALL --no-multiarch --no-test-load \
  --library="$dir/lib" "$dir/pkg" > "$dir/install.log" 2>&1 || {
  cat "$dir/install.log" >&2
  echo "scratch-lib: the build in $dir failed" >&2
  exit 1
}
if [ -n "$flags" ] && ! grep -q -- "$flags" "$dir/install.log"; then
  cat "$dir/install.log" >&2
  echo "scratch-lib: the build in $dir did not use '$flags'" >&2
  exit 1
fi
