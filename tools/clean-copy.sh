#!/bin/sh
# Copies the package tree to DEST without what a build leaves behind (object
# files, shared libraries, the configured src/Makevars) or the git history,
# so that a build there starts from the sources alone.
#
#   sh tools/clean-copy.sh DEST
set -eu
root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
dest=$1
rm -rf "$dest"
mkdir -p "$dest"
(cd "$root" && tar cf - --exclude=.git --exclude='*.o' --exclude='*.so' \
  --exclude=src/Makevars .) | (cd "$dest" && tar xf -)
