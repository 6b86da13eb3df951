#!/usr/bin/env bash
# Builds the package with its vignette and installs the built tarball, as the
# README's first command does: R CMD INSTALL on the source folder would leave
# the vignette out.  Building the vignette needs knitr and markdown and
# nothing else (a chunk that needs a suggested package says what it would
# show instead); on a Debian machine without them, run as root, they are
# installed from Debian's packages first, and elsewhere the package is
# installed without its vignette, with a note saying so.
#
#   bash tools/install-package.sh [R CMD INSTALL options...]
set -euo pipefail
cd "$(dirname "$0")/.."

build_options=()
if ! Rscript -e 'quit(status = !all(vapply(c("knitr", "markdown"), requireNamespace, NA, quietly = TRUE)))'; then
    if [ "$(id -u)" = 0 ] && command -v apt-get > /dev/null; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends r-cran-knitr r-cran-markdown > /dev/null
    else
        echo "note: building the vignette needs the R packages knitr and markdown; installing" \
             "velquist without it (install those two, then run this again, for vignette(\"velquist\"))" >&2
        build_options=(--no-build-vignettes)
    fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Built from a clean copy of the tracked files, so that objects left in src/
# by earlier builds never reach the tarball.
sh tools/clean-copy.sh "$work/velquist"
(cd "$work" && R CMD build "${build_options[@]}" velquist > build.log 2>&1) || { cat "$work/build.log" >&2; exit 1; }
R CMD INSTALL "$@" "$work"/velquist_*.tar.gz
