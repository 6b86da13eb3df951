#!/usr/bin/env bash
# Installs what the test suite needs and a fresh machine may lack: the C++
# test tools, processx (tools/run-testthat.R runs its processes with it), the
# suggested R packages (knitr and markdown build the vignette),
# and the fuzzing toolchain; gmp lets the tests check exact counts as big
# integers.  Only missing Debian packages are installed, so a second run costs
# nothing.
set -euo pipefail

wanted=(cmake libgtest-dev valgrind clang libclang-rt-14-dev
        r-cran-testthat r-cran-processx r-cran-callr r-cran-withr r-cran-igraph r-cran-future r-cran-future.apply
        r-cran-knitr r-cran-markdown r-cran-ggplot2 r-cran-matrix r-cran-progressr
        r-cran-loo r-cran-gmp)
missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi
Rscript -e 'for (p in c("testthat", "processx", "callr", "withr", "igraph", "future", "future.apply",
                        "knitr", "markdown", "ggplot2", "Matrix", "progressr", "loo", "gmp"))
              if (!requireNamespace(p, quietly = TRUE)) stop("R package ", p, " is missing")'
