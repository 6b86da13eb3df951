#!/bin/sh
# Runs the test files that reach compiled code (or the R scripts named on the
# command line) inside valgrind's memcheck, against a private debug build of
# the package, and fails on any invalid read, write or free, on a use of
# uninitialised memory inside the package, and on memory that the package's
# code definitely leaks.
#
# R is not built for valgrind and leaks some memory of its own at exit, so
# leaks and uninitialised values count only when a frame of their stack lies
# in the package's library; invalid accesses count wherever they happen.
#
# Usage: tools/valgrind.sh [script.R ...]
# Environment: VALGRIND_DIR      scratch directory (default: a new temporary one)
#              VALGRIND_EXCLUDE  test files left out, comma-separated (default
#                                autoplot,cli,count-interrupt,plot,random,workers;
#                                empty: none)
#              VALGRIND_ORIGINS  no: do not track where uninitialised values
#                                come from (twice as fast, blind to those that
#                                the package makes and only R uses)
#              VELQUIST_TEST_JOBS  processes under valgrind at once
#
# The tests run through tools/run-testthat.R, each process under valgrind.
# Left out by default are the files whose compiled code runs only in the
# child processes they start, which valgrind does not follow (interrupt,
# workers), or never (random): under valgrind they would repeat the plain
# run.  The command-line tests are left out too: they compare numbers that R
# summed in long double in a child process with the same sums made under
# valgrind, which computes long double with the precision of a double.  And
# the plots' tests: what they add is drawing in R (ggplot2 above all, the
# costliest file under valgrind), while every compiled call they make to set
# up their results is made by the other files as well.
set -eu

root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
work=${VALGRIND_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/velquist-valgrind.XXXXXX")}
mkdir -p "$work/logs"
rm -f "$work"/logs/*

command -v valgrind > /dev/null || {
  echo "valgrind: valgrind is not installed (apt-get install -y valgrind)" >&2
  exit 2
}
: "${R_HOME:=$(R RHOME)}"

# Debug information and light optimisation: at -O1 a report's frames still
# name their source lines (now and then one line off), and the compiled code,
# made of small inlined templates, runs several times faster under memcheck
# than at -O0.  Higher levels can make memcheck report uses of uninitialised
# values that the source does not have.
echo "valgrind: building into $work/lib"
sh "$root/tools/scratch-lib.sh" "$work" "-g -O1" || {
  echo "valgrind: build failed" >&2
  exit 1
}

# The tests that CRAN would skip (child processes, interrupts) run here too.
NOT_CRAN=true
export NOT_CRAN

# Where an uninitialised value was made (--track-origins) halves memcheck's
# speed, but it is what tells a value that the package left uninitialised
# and R then used from R's own: VALGRIND_ORIGINS=no leaves it out, for a
# quick look.
vg="valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite"
vg="$vg --errors-for-leak-kinds=definite --num-callers=40"
[ "${VALGRIND_ORIGINS:-yes}" = no ] || vg="$vg --track-origins=yes"
vg="$vg --log-file=$work/logs/memcheck.%p.log"

status=0
if [ "$#" -eq 0 ]; then
  R_LIBS="$work/lib" "$R_HOME/bin/Rscript" "$root/tools/run-testthat.R" --installed --label valgrind \
    --debugger "$vg" --exclude "${VALGRIND_EXCLUDE-autoplot,cli,count-interrupt,plot,random,workers}" || status=$?
else
  for script in "$@"; do
    case $script in /*) ;; *) script="$(pwd)/$script" ;; esac
    echo "valgrind: running $script"
    R_LIBS="$work/lib" "$R_HOME/bin/R" --vanilla --no-echo -d "$vg" -f "$script" || status=$?
    [ "$status" -eq 0 ] || break
  done
fi

# Reads the memcheck logs record by record (a record ends at an empty line)
# and prints those that count as findings.
findings=$(awk '
  function flush() {
    if (record != "") {
      package = record ~ /velquist(_ext)?\.so|\/velquist\/libs\/|binding\.cpp|hypergraph\.cpp|estimator\.cpp|core\/[a-z_]+\.h/
      if (record ~ /Invalid (read|write|free)|Mismatched free|Source and destination overlap|free\(\)\/delete\/delete\[\]\/realloc\(\)|Argument .* of function .* has a fishy/ ||
          (package && record ~ /uninitialised|definitely lost/))
        printf "---- %s\n%s\n", FILENAME, record
    }
    record = ""
  }
  FNR == 1 { flush() }
  {
    line = $0
    sub(/^==[0-9]+== ?/, "", line)
    if (line == "") flush(); else record = record line "\n"
  }
  END { flush() }
' "$work"/logs/memcheck.*.log)

grep -h "ERROR SUMMARY" "$work"/logs/memcheck.*.log | sed 's/^==[0-9]*== /valgrind: /' | sort -u
if [ -n "$findings" ]; then
  printf '%s\n' "$findings" >&2
  echo "valgrind: FAILED: memcheck found the problems above (logs in $work/logs)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "valgrind: FAILED: the R run ended with status $status (logs in $work/logs)" >&2
  exit 1
fi
echo "valgrind: clean"
