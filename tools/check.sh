#!/usr/bin/env bash
# Builds the source tarball, vignette included, and runs R CMD check on it,
# which runs the vignette's code again; any ERROR or WARNING fails, NOTEs are
# shown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
R CMD build "$root" > build.log 2>&1 || { cat build.log; exit 1; }
tarball=$(ls velquist_*.tar.gz)
_R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual --no-tests "$tarball" > check.log 2>&1 || true
cat check.log
if grep -E -q '^Status: .*(ERROR|WARNING)' check.log || ! grep -q '^Status:' check.log; then
    exit 1
fi
