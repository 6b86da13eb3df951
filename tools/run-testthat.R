# The one runner of the testthat suite, for every stage that runs it: the
# plain run (tools/test-all.sh), the sanitizers (tools/sanitize.sh) and
# valgrind (tools/valgrind.sh).  It tests an installed package, the way users
# and R CMD check load it, in one or more processes that take test files from
# a shared queue, heaviest first, so that two cores finish about together.
#
#   Rscript tools/run-testthat.R [options] [name ...]
#
#   name             test files to run, as "exact" or "test-exact.R" (default all)
#   --exclude a,b    leave these test files out
#   --installed      test the velquist on the library path (R_LIBS) as it is;
#                    without it the package is first built into a private library
#   --label NAME     the word that starts the summary line (default "testthat")
#   --jobs K         processes taking files (default VELQUIST_TEST_JOBS, else the
#                    cores, at most 4)
#   --debugger CMD   run every process under CMD (R's -d option), e.g. valgrind
#   --preload LIB    preload LIB into every process (LD_PRELOAD), e.g. libasan
#
# Prints a line per file as it ends, the failures and skips with their
# reasons, and "LABEL: N passed, N failed, N skipped" (counting tests, the
# test_that() blocks); adds "passed failed skipped" to $VELQUIST_TALLY when
# that is set.  Exits non-zero when a test fails or a process dies.
args <- commandArgs(TRUE)

# One process's share: takes the files of `queue` one at a time (whoever
# creates a file's claim first runs it), and writes its counts to `result`
# and what went wrong or was skipped to `details`.
work_queue <- function(queue, result, details) {
  suppressPackageStartupMessages(library(testthat))
  options(cli.dynamic = FALSE)
  files <- readLines(file.path(queue, "files"))
  counts <- c(passed = 0, failed = 0, skipped = 0)
  writeLines(paste(counts, collapse = " "), result)
  for (file in files) {
    if (!dir.create(file.path(queue, "claims", basename(file)), showWarnings = FALSE)) next
    start <- Sys.time()
    results <- test_file(file, package = "velquist", load_package = "installed",
                         reporter = "silent", stop_on_failure = FALSE)
    table <- as.data.frame(results)
    bad <- table$failed > 0 | table$error
    skipped <- table$skipped & !bad
    here <- c(passed = sum(!bad & !skipped), failed = sum(bad), skipped = sum(skipped))
    counts <- counts + here
    writeLines(paste(counts, collapse = " "), result)
    cat(sprintf("%-24s %4d passed %3d failed %3d skipped %7.1f s\n", basename(file), here[[1]],
                here[[2]], here[[3]], as.numeric(difftime(Sys.time(), start, units = "secs"))))
    lines <- character()
    for (test in results) {
      for (e in test$results) {
        kind <- if (inherits(e, "expectation_skip")) "skipped"
                else if (inherits(e, c("expectation_failure", "expectation_error"))) "FAILED"
                else if (inherits(e, "expectation_warning")) "warning"
                else next
        where <- if (!is.null(e$srcref)) paste0(":", e$srcref[1]) else ""
        lines <- c(lines, sprintf("%s %s%s '%s': %s", kind, basename(file), where, test$test,
                                  conditionMessage(e)))
      }
    }
    cat(lines, file = details, sep = "\n", append = TRUE)
  }
}

if (length(args) == 4 && args[1] == "--worker") {
  work_queue(args[2], args[3], args[4])
  quit(status = 0)
}

self <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
root <- normalizePath(file.path(dirname(self), ".."))
testdir <- file.path(root, "tests", "testthat")

option <- function(name, default = NULL) {
  at <- match(name, args)
  if (is.na(at)) return(default)
  value <- args[at + 1L]
  args <<- args[-c(at, at + 1L)]
  value
}
flag <- function(name) {
  on <- name %in% args
  args <<- setdiff(args, name)
  on
}
label <- option("--label", "testthat")
exclude <- strsplit(option("--exclude", ""), ",", fixed = TRUE)[[1]]
debugger <- option("--debugger")
preload <- option("--preload")
jobs <- option("--jobs", Sys.getenv("VELQUIST_TEST_JOBS"))
installed <- flag("--installed")
if (any(startsWith(args, "--"))) stop("unknown option ", args[startsWith(args, "--")][1])

name_of <- function(x) sub("[.]R$", "", sub("^test-", "", basename(x)))
files <- list.files(testdir, "^test-.*[.]R$", full.names = TRUE)
if (length(args)) {
  unknown <- setdiff(name_of(args), name_of(files))
  if (length(unknown)) stop("no test file for ", paste(unknown, collapse = ", "))
  files <- files[name_of(files) %in% name_of(args)]
}
files <- files[!name_of(files) %in% name_of(exclude)]
# Longest first, so that the last file to end is not a long one started late:
# those measured slowest (under valgrind the first five, in the plain run
# the ones that wait on child processes), then the rest by size.
slowest <- c("exact", "particles", "count", "exact-refusal", "plot", "native", "count-interrupt", "cli", "workers")
files <- files[order(match(name_of(files), slowest), -file.size(files))]

if (!installed) {
  source(file.path(root, "tools", "install-here.R"))
  install_here(root)
}
# The tests that CRAN would skip (child processes, interrupts) run here too,
# and every stage writes a log, not an animation.
Sys.setenv(NOT_CRAN = "true", R_CLI_DYNAMIC = "false", R_PROGRESSR_ENABLE = "false")

# The cores this process may run on (fewer than the machine's under taskset).
cores <- length(parallel::mcaffinity())
if (cores == 0L) cores <- parallel::detectCores()
jobs <- if (nzchar(jobs)) as.integer(jobs) else min(4L, cores, na.rm = TRUE)
jobs <- max(1L, min(jobs, length(files)))
queue <- tempfile("velquist-tests")
dir.create(file.path(queue, "claims"), recursive = TRUE)
writeLines(files, file.path(queue, "files"))
result <- file.path(queue, paste0("result-", seq_len(jobs)))
details <- file.path(queue, paste0("details-", seq_len(jobs)))
invisible(file.create(details))

cat(sprintf("%s: %d test files in %d process%s\n", label, length(files), jobs,
            if (jobs > 1) "es" else ""))
died <- 0L
if (jobs == 1L && is.null(debugger) && is.null(preload)) {
  work_queue(queue, result, details)
} else {
  command <- file.path(R.home("bin"), "R")
  env <- if (!is.null(preload)) c("current", LD_PRELOAD = preload)
  processes <- lapply(seq_len(jobs), function(i) {
    processx::process$new(command, c("--vanilla", "--no-echo", if (!is.null(debugger)) c("-d", debugger),
                                     "-f", self, "--args", "--worker", queue, result[i], details[i]),
                          env = env, stdout = "", stderr = "")
  })
  for (p in processes) {
    p$wait()
    if (!identical(p$get_exit_status(), 0L)) {
      died <- died + 1L
      cat(sprintf("%s: a test process ended with status %s\n", label, p$get_exit_status()))
    }
  }
}

counts <- Reduce(`+`, lapply(result[file.exists(result)], function(f) scan(f, quiet = TRUE)),
                 c(0, 0, 0))
# A process that died took the file it was running with it.
counts[2] <- counts[2] + died
notes <- unlist(lapply(details, readLines))
notes <- notes[nzchar(notes)]
if (length(notes)) cat("", notes, sep = "\n")
cat(sprintf("%s: %d passed, %d failed, %d skipped\n", label, counts[1], counts[2], counts[3]))
tally <- Sys.getenv("VELQUIST_TALLY")
if (nzchar(tally)) cat(counts, "\n", file = tally, append = TRUE)
quit(status = if (counts[2] > 0) 1 else 0)
