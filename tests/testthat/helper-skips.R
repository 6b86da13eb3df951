# Whether the tests run under a sanitizer or valgrind (tools/sanitize.sh and
# tools/valgrind.sh preload their runtime).  Their allocators keep freed
# memory, and their slower processes stretch the timing of signals between
# processes: tests of those skip there, being checked by the plain run.
instrumented <- function() grepl("asan|vgpreload", Sys.getenv("LD_PRELOAD"))

skip_if_instrumented <- function() {
  if (instrumented()) skip("under a sanitizer or valgrind")
}
