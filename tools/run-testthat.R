# Installs the package into a private library and runs the testthat suite
# against that installed copy, the way users and R CMD check load it.
root <- normalizePath(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), ".."))
source(file.path(root, "tools", "install-here.R"))
install_here(root)
Sys.setenv(NOT_CRAN = "true", R_CLI_DYNAMIC = "false", R_PROGRESSR_ENABLE = "false")
# Progress as lines in a log, not redrawn in place.
options(cli.dynamic = FALSE)
library(testthat)
# On a terminal the reporter redraws one line as the tests pass; written to a
# log, each redraw would be a line of its own, so there it writes one line
# per file.
redraw <- if (cli::is_dynamic_tty()) 0.1 else Inf
results <- as.data.frame(test_dir(file.path(root, "tests", "testthat"), package = "velquist",
                                  load_package = "installed",
                                  reporter = ProgressReporter$new(show_praise = FALSE, update_interval = redraw),
                                  stop_on_failure = FALSE))
bad <- sum(results$failed > 0 | results$error)
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n",
            sum(results$failed == 0 & !results$error & !results$skipped), bad, sum(results$skipped)))
tally <- Sys.getenv("VELQUIST_TALLY")
if (nzchar(tally)) {
  cat(sum(results$failed == 0 & !results$error & !results$skipped), bad, "\n", file = tally, append = TRUE)
}
quit(status = if (bad > 0) 1 else 0)
