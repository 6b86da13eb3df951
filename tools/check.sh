#!/usr/bin/env bash
# Builds the source tarball and runs R CMD check on it: any ERROR or WARNING
# fails, NOTEs are shown.  Neither the tests nor the vignette run here: the
# R tests have their own stages, and the vignette is built once, by
# tools/check-docs.sh, the way a fresh machine without the suggested
# packages builds it (the tarball is therefore built without it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
sh "$root/tools/clean-copy.sh" "$work/velquist"
R CMD build --no-build-vignettes velquist > build.log 2>&1 || { cat build.log; exit 1; }
tarball=$(ls velquist_*.tar.gz)
_R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual --no-tests --ignore-vignettes "$tarball" > check.log 2>&1 || true
cat check.log
if grep -E -q '^Status: .*(ERROR|WARNING)' check.log || ! grep -q '^Status:' check.log; then
    exit 1
fi
