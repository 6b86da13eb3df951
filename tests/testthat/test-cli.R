# The velquist command line, run as a separate R process.

# Runs the installed script with `args`; returns its exit status and what it
# wrote to stdout and stderr, as lines.
run_cli <- function(args) {
  script <- system.file("exec", "velquist", package = "velquist")
  if (!nzchar(script)) skip("the velquist script is not installed")
  out <- withr::local_tempfile()
  err <- withr::local_tempfile()
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  status <- suppressWarnings(system2(
    file.path(R.home("bin"), "Rscript"), c(shQuote(script), shQuote(args)),
    stdout = out, stderr = err, env = paste0("R_LIBS=", shQuote(libs))))
  list(status = status, out = readLines(out), err = readLines(err))
}

fano_path <- function() system.file("extdata", "fano.hgr", package = "velquist")

test_that("a file in, CSV out, with the numbers of count_indep_ci() for the same seed", {
  skip_on_cran()
  run <- run_cli(c("count", fano_path(), "--samples", "200", "--reps", "5", "--seed", "7"))
  expect_identical(run$status, 0L)
  expect_identical(run$err, character())
  expect_identical(run$out[1], "edges,estimate,std_error,lower,upper,rel_error")
  csv <- utils::read.csv(text = run$out)

  set.seed(7)
  ci <- count_indep_ci(read_hgr(fano_path()), samples = 200, reps = 5)
  expect_identical(names(csv), names(ci))
  for (column in names(ci)) expect_identical(csv[[column]], ci[[column]], label = column)

  # --name=value is the same as --name value, and --level reaches the intervals.
  again <- run_cli(c("count", fano_path(), "--samples=200", "--reps=5", "--seed=7", "--level=0.5"))
  expect_identical(again$status, 0L)
  csv_again <- utils::read.csv(text = again$out)
  expect_identical(csv_again$estimate, ci$estimate)
  expect_true(all(csv_again$upper - csv_again$lower < ci$upper - ci$lower))
})

test_that("the sample files count from the command line", {
  skip_on_cran()
  dir <- hgr_data_dir()
  path <- file.path(dir, "yaim13_example.hgr")
  run <- run_cli(c("count", path, "--samples", "50", "--reps", "3", "--seed", "1"))
  expect_identical(run$status, 0L)
  csv <- utils::read.csv(text = run$out)
  expect_identical(csv$edges, 1:11)
  set.seed(1)
  expect_identical(csv$estimate, count_indep_ci(read_hgr(path), samples = 50, reps = 3)$estimate)
})

test_that("--workers spreads the replicates like parallel = TRUE", {
  skip_on_cran()
  skip_if_not_installed("future.apply")
  run <- run_cli(c("count", fano_path(), "--samples", "100", "--reps", "4", "--seed", "3",
                   "--workers", "2"))
  expect_identical(run$status, 0L)
  expect_identical(run$err, character())
  old <- future::plan(future::sequential)
  withr::defer(future::plan(old))
  set.seed(3)
  ci <- count_indep_ci(read_hgr(fano_path()), samples = 100, reps = 4, parallel = TRUE)
  expect_identical(utils::read.csv(text = run$out)$estimate, ci$estimate)
})

test_that("--help explains every option", {
  skip_on_cran()
  for (flag in c("--help", "-h")) {
    run <- run_cli(c("count", "--samples", "5", flag))
    expect_identical(run$status, 0L)
    expect_identical(run$err, character())
    help <- paste(run$out, collapse = "\n")
    for (option in c("--samples", "--reps", "--level", "--seed", "--workers", "--help")) {
      expect_match(help, option, fixed = TRUE)
    }
  }
})

test_that("a bad command line or file ends with one line on stderr and a non-zero status", {
  skip_on_cran()
  dir <- withr::local_tempdir()
  malformed <- write_raw("2 3\n1 2\n2 9\n", "malformed.hgr", dir)
  cases <- list(
    list(args = character(), status = 2L),
    list(args = "frobnicate", status = 2L),
    list(args = "count", status = 2L),
    list(args = c("count", fano_path(), "extra.hgr"), status = 2L),
    list(args = c("count", fano_path(), "--bogus", "1"), status = 2L),
    list(args = c("count", fano_path(), "-x"), status = 2L),
    list(args = c("count", fano_path(), "--samples"), status = 2L),
    list(args = c("count", fano_path(), "--samples", "lots"), status = 2L),
    list(args = c("count", fano_path(), "--reps", "1"), status = 2L),
    list(args = c("count", fano_path(), "--level", "95"), status = 2L),
    list(args = c("count", file.path(dir, "missing.hgr")), status = 1L),
    list(args = c("count", malformed), status = 1L)
  )
  messages <- character()
  for (case in cases) {
    run <- run_cli(case$args)
    label <- paste(c("velquist", case$args), collapse = " ")
    expect_identical(run$status, case$status, label = label)
    expect_identical(run$out, character(), label = label)
    expect_length(run$err, 1L)
    expect_match(run$err, "^velquist: ", label = label)
    messages <- c(messages, run$err)
  }
  messages <- gsub(dir, "<dir>", messages, fixed = TRUE)
  messages <- gsub(dirname(fano_path()), "<extdata>", messages, fixed = TRUE)
  expect_snapshot(writeLines(messages))
})
