#!/usr/bin/env bash
# Builds the vignette (the one stage that does) and knits the README as a
# fresh machine sees them: R with a library that holds velquist, knitr,
# markdown and what those two need, and none of the packages velquist only
# suggests (gmp, igraph, ggplot2, progressr, future, ...), so that a chunk
# which needs one of them and is not guarded fails here, not for a new user.  Then checks that
# README.md is what README.Rmd knits to, so that no number the README quotes
# has drifted from what the code prints.
#
#   bash tools/check-docs.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lib" "$work/empty"

# knitr, markdown and their hard dependencies, linked from where they are
# installed now into a library of their own.
Rscript -e '
  lib <- commandArgs(TRUE)[1]
  db <- installed.packages()
  wanted <- c("knitr", "markdown")
  wanted <- c(wanted, unlist(tools::package_dependencies(wanted, db = db, recursive = TRUE)))
  wanted <- setdiff(unique(wanted), rownames(installed.packages(.Library)))
  missing <- setdiff(wanted, rownames(db))
  if (length(missing) > 0L) stop("building the vignette needs ", paste(missing, collapse = ", "))
  for (p in wanted) file.symlink(system.file(package = p), file.path(lib, p))
' "$work/lib"

# The library view of a fresh machine: that library, then R's own.  An empty
# R_LIBS_SITE or R_LIBS_USER would fall back to the defaults, so they name
# an empty folder.
export R_LIBS="$work/lib" R_LIBS_SITE="$work/empty" R_LIBS_USER="$work/empty"
Rscript -e '
  hidden <- c("gmp", "igraph", "ggplot2", "progressr", "future", "future.apply", "callr", "withr", "loo",
              "parallelly", "testthat")
  seen <- hidden[vapply(hidden, function(p) nzchar(system.file(package = p)), NA)]
  if (length(seen) > 0L) stop("the bare library view still sees ", paste(seen, collapse = ", "))'

# The package itself, as tools/scratch-lib.sh builds it (once per run of
# tools/test-all.sh), linked into that library.
sh "$root/tools/scratch-lib.sh" "$work/build" || {
    echo "check-docs: building velquist failed" >&2
    exit 1
}
ln -s "$(cd "$work/build/lib/velquist" && pwd -P)" "$work/lib/velquist"
sh "$root/tools/clean-copy.sh" "$work/velquist"
(cd "$work/velquist" && Rscript -e 'tools::buildVignettes(dir = ".", quiet = TRUE)') || {
    echo "check-docs: the vignette does not build without the suggested packages" >&2
    exit 1
}
echo "the vignette builds without the suggested packages"
Rscript "$root/tools/readme.R" --check --installed
