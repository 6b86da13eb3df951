# The velquist command line, run as a separate R process.

# Runs the installed script with `args`; returns its exit status and what it
# wrote to stdout and stderr, as lines. `stdin` names a file to read standard
# input from, `stdout` replaces the redirection of standard output to a file
# (say "> /dev/full", or ">&-" to close it), `dir` is the folder to run in
# and `limits` the options of a `ulimit` to run under (say "-f 16").
run_cli <- function(args, stdin = NULL, stdout = NULL, dir = NULL, limits = NULL) {
  script <- system.file("exec", "velquist", package = "velquist")
  if (!nzchar(script)) skip("the velquist script is not installed")
  out <- withr::local_tempfile()
  err <- withr::local_tempfile()
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  command <- paste(
    if (!is.null(dir)) paste("cd", shQuote(dir), "&&"),
    if (!is.null(limits)) paste0("ulimit ", limits, ";"),
    paste0("R_LIBS=", shQuote(libs)), shQuote(file.path(R.home("bin"), "Rscript")), shQuote(script),
    paste(shQuote(args), collapse = " "),
    if (!is.null(stdin)) paste("<", shQuote(stdin)),
    if (is.null(stdout)) paste(">", shQuote(out)) else stdout,
    "2>", shQuote(err))
  status <- suppressWarnings(system(command))
  list(status = status, out = if (file.exists(out)) readLines(out) else character(), err = readLines(err))
}

fano_path <- function() system.file("extdata", "fano.hgr", package = "velquist")

# Runs the command line in this process: its status, its output lines and
# its stderr lines.
cli_in_process <- function(args) {
  out <- character()
  err <- character()
  status <- velquist:::cli_run(args, write = function(lines) out <<- c(out, lines),
                               say = function(line) err <<- c(err, line))
  list(status = status, out = out, err = err)
}

test_that("messages speak the command line's terms, not R's", {
  # Walks and particles too few to trust, and an order too wide to count.
  withr::local_seed(2)
  ends <- matrix(replicate(600, sample(300, 2)), nrow = 2)
  wide <- write_raw(paste0("600 300\n", paste(ends[1, ], ends[2, ], collapse = "\n"), "\n"), "wide.hgr",
                    withr::local_tempdir())
  cases <- list(
    c("count", fano_path(), "--method", "walks", "--samples", "3", "--prefixes", "7", "--reps", "1", "--seed", "1"),
    c("count", fano_path(), "--samples", "2", "--method", "smc", "--prefixes", "7", "--reps", "1",
      "--seed", "1"),
    c("count", wide, "--exact", "--prefixes", "600")
  )
  said <- character()
  for (args in cases) {
    run <- cli_in_process(args)
    expect_length(run$err, 1L)
    expect_no_match(run$err, "`|count_indep|log = TRUE|method = ", label = paste(args, collapse = " "))
    said <- c(said, run$err)
  }
  # (How wide an order the exact counts find, and what they would need, is
  # theirs to say.)
  said <- sub("width [0-9]+ .*(Raise)", "width <...> \\1", said)
  expect_snapshot(writeLines(said))
  # The fields the lines are made from, condition by condition: the class,
  # what the message is about, and the remedy.
  catch <- function(expr) tryCatch(expr, condition = identity)
  hgr <- read_hgr(fano_path())
  withr::local_seed(1)
  found <- list(
    samples = catch(count_indep_ci(hgr, samples = -1)),
    level = catch(count_indep_ci(hgr, level = 95)),
    budget = catch(count_indep_exact(hgr, budget = 0.5)),
    refused = catch(count_indep_exact(read_hgr(wide), prefixes = 600)),
    overflow = catch(count_indep_ci(hypergraph(list(1:2), n = 1100), reps = 2)),
    untrusted = catch(count_indep_ci(hgr, samples = 3, prefixes = 7, reps = 1, method = "walks")))
  fields <- list(
    samples = list(class = "velquist_input_error", arg = "samples",
                   rest = " must be a single whole number between 0 and 2147483647, not -1."),
    level = list(class = "velquist_input_error", arg = "level"),
    budget = list(class = "velquist_input_error", arg = "budget"),
    refused = list(class = "velquist_exact_refused", fun = "count_indep_exact", arg = "h", prefix = 600L,
                   remedy = c("budget", "smc"), budget = 1, counted = NULL),
    overflow = list(class = "velquist_overflow", fun = "count_indep_ci", remedy = "log"),
    untrusted = list(class = "velquist_untrusted", fun = "count_indep_ci", noun = "interval", prefixes = 7L,
                     remedy = "samples"))
  for (name in names(fields)) {
    cnd <- found[[name]]
    expect_s3_class(cnd, fields[[name]]$class)
    for (field in setdiff(names(fields[[name]]), "class")) {
      expect_identical(cnd[[field]], fields[[name]][[field]], label = paste0(name, "$", field))
    }
    # The message leads with the field's words, as R users read it.
    if (!is.null(cnd$rest)) expect_identical(conditionMessage(cnd), paste0("`", cnd$arg, "`", cnd$rest))
    if (!is.null(cnd$what)) expect_match(conditionMessage(cnd), cnd$what, fixed = TRUE)
  }
  # Too few particles for the method "auto" chose, in the options' terms.
  few <- catch(velquist:::check_particles(1L))
  expect_identical(few[c("arg", "least", "value", "method")],
                   list(arg = "samples", least = 2L, value = 1L, method = "smc"))
  expect_identical(velquist:::cli_say_condition(few),
                   "--samples must be at least 2 with --method smc (the number of particles), not 1.")
  # An argument the command line has no word for is said as R says it.
  other <- catch(velquist:::stop_input(arg = "digits", "`digits` must be small."))
  expect_identical(velquist:::cli_say_condition(other), "`digits` must be small.")
  expect_identical(velquist:::cli_say_condition(found$samples), paste0("--samples", found$samples$rest))
})

test_that("--exact-budget goes with --exact alone, as a number from 1 to 1e12", {
  plain <- cli_in_process(c("count", fano_path(), "--exact"))
  raised <- cli_in_process(c("count", fano_path(), "--exact", "--exact-budget", "10"))
  expect_identical(raised$status, 0L)
  expect_identical(raised$out, plain$out)
  for (extra in list(c("--exact-budget", "10"), c("--exact", "--exact-budget", "0.5"),
                     c("--exact", "--exact-budget=x"))) {
    run <- cli_in_process(c("count", fano_path(), extra))
    expect_identical(run$status, 2L, label = paste(extra, collapse = " "))
    expect_match(run$err, "^velquist: --exact-budget .*\\(see velquist --help\\)$")
  }
})

test_that("--fugacity gives the numbers of count_indep_exact() and count_indep_ci() at that fugacity", {
  h <- read_hgr(fano_path())
  whole <- cli_in_process(c("count", fano_path(), "--exact", "--fugacity", "3"))
  expect_identical(whole$status, 0L)
  expect_identical(whole$out[-1], paste(seq_len(n_edges(h)), sprintf("%.0f", count_indep_exact(h, fugacity = 3)),
                                        sep = ","))
  half <- cli_in_process(c("count", fano_path(), "--exact", "--fugacity=0.5", "--prefixes", "7"))
  expect_identical(half$out[2], paste0("7,", velquist:::cli_exact_text(count_indep_exact(h, 7, fugacity = 0.5))))
  estimated <- cli_in_process(c("count", fano_path(), "--fugacity", "2", "--prefixes", "7", "--seed", "1"))
  expect_identical(estimated$status, 0L)
  set.seed(1)
  ci <- count_indep_ci(h, prefixes = 7, fugacity = 2, progress = FALSE)
  expect_match(estimated$out[2], paste0("^7,", velquist:::cli_exact_text(ci$estimate), ","))
  for (extra in list(c("--fugacity", "0"), c("--fugacity=x"), c("--fugacity", "2", "--method", "walks"))) {
    run <- cli_in_process(c("count", fano_path(), extra))
    expect_identical(run$status, 2L, label = paste(extra, collapse = " "))
    expect_match(run$err, "^velquist: --fugacity .*\\(see velquist --help\\)$")
  }
})

test_that("an unreadable file is an error naming it and the cause", {
  skip_on_os("windows")
  skip_if(Sys.info()[["effective_user"]] == "root" || file.access("/root", 4L) == 0L,
          "the superuser may read any file")
  path <- write_raw("1 2\n1 2\n", "closed.hgr", withr::local_tempdir())
  Sys.chmod(path, "0000")
  run <- cli_in_process(c("count", path, "--method", "walks"))
  expect_identical(run$status, 1L)
  expect_identical(run$err, paste0("velquist: ", path, ": cannot be opened (permission denied)"))
})

test_that("a file in, CSV out, with the numbers of count_indep_ci() for the same seed", {
  skip_on_cran()
  run <- run_cli(c("count", fano_path(), "--method", "walks", "--samples", "200", "--reps", "5", "--seed", "7"))
  expect_identical(run$status, 0L)
  expect_identical(run$err, character())
  expect_identical(run$out[1], "edges,estimate,std_error,lower,upper,rel_error")
  csv <- utils::read.csv(text = run$out)

  set.seed(7)
  ci <- count_indep_ci(read_hgr(fano_path()), samples = 200, reps = 5, method = "walks")
  # (The CSV leaves out the `rising` marks.)
  expect_identical(names(csv), setdiff(names(ci), "rising"))
  for (column in names(csv)) expect_identical(csv[[column]], ci[[column]], label = column)

  # --name=value is the same as --name value, and --level reaches the intervals.
  again <- run_cli(c("count", fano_path(), "--method", "walks", "--samples=200", "--reps=5", "--seed=7", "--level=0.5"))
  expect_identical(again$status, 0L)
  csv_again <- utils::read.csv(text = again$out)
  expect_identical(csv_again$estimate, ci$estimate)
  expect_true(all(csv_again$upper - csv_again$lower < ci$upper - ci$lower))
})

test_that("the sample files count from the command line", {
  skip_on_cran()
  dir <- hgr_data_dir()
  path <- file.path(dir, "yaim13_example.hgr")
  run <- run_cli(c("count", path, "--method", "walks", "--samples", "50", "--reps", "3", "--seed", "1"))
  expect_identical(run$status, 0L)
  csv <- utils::read.csv(text = run$out)
  expect_identical(csv$edges, 1:11)
  set.seed(1)
  expect_identical(csv$estimate, count_indep_ci(read_hgr(path), samples = 50, reps = 3, method = "walks")$estimate)
})

test_that("--workers spreads the replicates like parallel = TRUE", {
  skip_on_cran()
  skip_if_not_installed("future.apply")
  run <- run_cli(c("count", fano_path(), "--method", "walks", "--samples", "100", "--reps", "4", "--seed", "3",
                   "--workers", "2"))
  expect_identical(run$status, 0L)
  expect_identical(run$err, character())
  old <- future::plan(future::sequential)
  withr::defer(future::plan(old))
  set.seed(3)
  ci <- count_indep_ci(read_hgr(fano_path()), samples = 100, reps = 4, parallel = TRUE, method = "walks")
  expect_identical(utils::read.csv(text = run$out)$estimate, ci$estimate)

  # More workers than cores are lowered to the cores, with a note; the
  # numbers stay those of the parallel streams.
  many <- run_cli(c("count", fano_path(), "--method", "walks", "--samples", "100", "--reps", "4", "--seed", "3",
                    "--workers", "1000"))
  expect_identical(many$status, 0L)
  expect_length(many$err, 1L)
  expect_match(many$err, "^velquist: --workers 1000 lowered to [0-9]+, the number of cores available$")
  expect_identical(utils::read.csv(text = many$out)$estimate, ci$estimate)
})

test_that("--help explains every option", {
  skip_on_cran()
  for (flag in c("--help", "-h")) {
    run <- run_cli(c("count", "--samples", "5", flag))
    expect_identical(run$status, 0L)
    expect_identical(run$err, character())
    help <- paste(run$out, collapse = "\n")
    for (option in c("--samples", "--reps", "--level", "--seed", "--log", "--prefixes", "--workers", "--method",
                     "--exact", "--help", "--version")) {
      expect_match(help, option, fixed = TRUE)
    }
  }
  run <- run_cli(c("count", fano_path(), "--version"))
  expect_identical(run$status, 0L)
  expect_identical(run$err, character())
  expect_identical(run$out, paste("velquist", format(utils::packageVersion("velquist"))))
})

test_that("a bad command line or file ends with one line on stderr and a non-zero status", {
  skip_on_cran()
  dir <- withr::local_tempdir()
  malformed <- write_raw("2 3\n1 2\n2 9\n", "malformed.hgr", dir)
  cases <- list(
    list(args = character(), status = 2L),
    list(args = "frobnicate", status = 2L),
    list(args = "count", status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "extra.hgr"), status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "--bogus", "1"), status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "-x"), status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "--samples"), status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "--samples", "lots"), status = 2L),
    list(args = c("count", fano_path(), "--method", "best"), status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "--particles", "edges"), status = 2L),
    # With no samples every estimate would be NaN.
    list(args = c("count", fano_path(), "--method", "walks", "--samples", "0"), status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "--reps", "1"), status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "--level", "95"), status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "--prefixes", "1,"), status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "--samples", "5", "--reps", "3", "--samples=6"), status = 2L),
    list(args = c("count", fano_path(), "--method", "walks", "--log", "--log"), status = 2L),
    list(args = c("count", file.path(dir, "missing.hgr"), "--method", "walks"), status = 1L),
    list(args = c("count", malformed, "--method", "walks"), status = 1L)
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

test_that("only - reads standard input; a file named stdin is a file", {
  skip_on_cran()
  dir <- withr::local_tempdir()
  write_raw("1 3\n1 2 3\n", "stdin", dir)
  packed <- file.path(dir, "fano.hgr.bz2")
  con <- bzfile(packed, "wb")
  writeLines(readLines(fano_path()), con)
  close(con)
  options <- c("--samples", "50", "--reps", "3", "--seed", "2")
  dash <- run_cli(c("count", "-", "--method", "walks", options), stdin = fano_path())
  # Not a byte of the (compressed) standard input is read for a file named stdin.
  named <- run_cli(c("count", "stdin", "--method", "walks", options), stdin = packed, dir = dir)
  expect_identical(dash$status, 0L)
  expect_identical(named$status, 0L)
  set.seed(2)
  expected <- count_indep_ci(read_hgr(fano_path()), samples = 50, reps = 3, method = "walks")
  expect_identical(utils::read.csv(text = dash$out)$estimate, expected$estimate)
  # The file named stdin holds one edge, standard input seven.
  expect_identical(utils::read.csv(text = named$out)$edges, 1L)

  # Compressed standard input reads as a compressed file does, checked to
  # its end.
  packed_run <- run_cli(c("count", "-", "--method", "walks", options), stdin = packed)
  expect_identical(packed_run$status, 0L)
  expect_identical(packed_run$out, dash$out)
  bytes <- readBin(packed, "raw", file.size(packed))
  writeBin(bytes[seq_len(length(bytes) - 20L)], file.path(dir, "cut.hgr.bz2"))
  cut <- run_cli(c("count", "-", "--method", "walks"), stdin = file.path(dir, "cut.hgr.bz2"))
  expect_identical(cut$status, 1L)
  expect_match(cut$err, "^velquist: <stdin>: the bzip2 data ends early: the file is cut short")

  # A fault on standard input is placed like one in a file.
  bad <- run_cli(c("count", "-", "--method", "walks"), stdin = write_raw("2 3\n1 2\n2 9\n", "bad.hgr", dir))
  expect_identical(bad$status, 1L)
  expect_identical(bad$err, "velquist: <stdin>:3: expected a vertex number from 1 to 3, found '9'")
})

test_that("lost output and overflow end with one line on stderr and their own status", {
  skip_on_cran()
  skip_if_not(file.exists("/dev/full"), "no /dev/full")
  dir <- withr::local_tempdir()
  # 2^1100 independent sets: past the largest double.
  huge <- write_raw("1 1100\n1 2\n", "huge.hgr", dir)
  small <- c("count", fano_path(), "--method", "walks", "--samples", "10", "--reps", "2")
  # 3,000 edges: about 300 KB of CSV.
  many <- write_raw(paste0("3000 4\n", strrep("1 2\n", 3000)), "many.hgr", dir)
  long <- c("count", many, "--method", "walks", "--samples", "1", "--reps", "2")
  cut_csv <- file.path(dir, "cut.csv")
  # More vertices than 4 GB of address space can hold.
  too_big <- write_raw("1 2000000000\n1 2\n", "too_big.hgr", dir)
  cases <- list(
    list(name = "full disk", args = small, stdout = "> /dev/full", status = 1L,
         err = "velquist: cannot write the output: No space left on device"),
    list(name = "stdout closed", args = small, stdout = ">&-", status = 1L,
         err = "velquist: cannot write the output: Bad file descriptor"),
    list(name = "help to a full disk", args = "--help", stdout = "> /dev/full", status = 1L,
         err = "velquist: cannot write the output: No space left on device"),
    # Output past what a pipe holds at once fails alike.
    list(name = "long output to a full disk", args = long, stdout = "> /dev/full", status = 1L,
         err = "velquist: cannot write the output: No space left on device"),
    list(name = "long output past the file size limit", args = long, stdout = paste(">", shQuote(cut_csv)),
         limits = "-f 16", status = 1L,
         err = "velquist: cannot write the output: the file size limit (ulimit -f) is reached"),
    # An error of the package's own is one line, without R's call.
    list(name = "counting fails", args = c("count", too_big, "--method", "walks", "--log", "--samples", "1", "--reps", "2"),
         limits = "-v 4000000", status = 1L,
         err = "velquist: memory ran out for a hypergraph of 2000000000 vertices and 1 edge"),
    # A count that must overflow is not started.
    list(name = "overflow", args = c("count", huge, "--method", "walks", "--samples", "10", "--reps", "2"), stdout = NULL,
         status = 3L,
         err = paste("velquist: prefix 1 has at least 2^1099 independent sets: its plain estimate would",
                     "overflow the largest double (about 1.8e308), so nothing is estimated. Use --log for",
                     "counts of any size."),
         out = character())
  )
  for (case in cases) {
    # A sanitizer's or valgrind's runtime cannot start under a limit of the
    # address space: such cases are for the plain build.
    if (!is.null(case$limits) && grepl("-v", case$limits, fixed = TRUE) && instrumented()) next
    run <- run_cli(case$args, stdout = case$stdout, limits = case$limits)
    expect_identical(run$status, case$status, label = case$name)
    expect_identical(run$err, case$err, label = case$name)
    if (!is.null(case$out)) expect_identical(run$out, case$out, label = case$name)
  }
})

test_that("--log and --prefixes give the numbers of count_indep_ci() with log and prefixes", {
  skip_on_cran()
  dir <- withr::local_tempdir()
  # 3 * 2^1098 independent sets: past the largest double, not past --log.
  huge <- write_raw("2 1100\n1 2\n3 4\n", "huge.hgr", dir)
  cases <- list(
    list(path = fano_path(), extra = c("--prefixes", "7,2,7"), log = FALSE, prefixes = c(7, 2, 7)),
    list(path = fano_path(), extra = "--log", log = TRUE, prefixes = NULL),
    list(path = huge, extra = c("--log", "--prefixes=2"), log = TRUE, prefixes = 2)
  )
  for (case in cases) {
    run <- run_cli(c("count", case$path, "--method", "walks", "--samples", "40", "--reps", "3", "--seed", "5", case$extra))
    label <- paste(case$extra, collapse = " ")
    expect_identical(run$status, 0L, label = label)
    expect_identical(run$err, character(), label = label)
    csv <- utils::read.csv(text = run$out)
    set.seed(5)
    ci <- count_indep_ci(read_hgr(case$path), samples = 40, reps = 3, log = case$log,
                         prefixes = case$prefixes, method = "walks")
    expect_identical(csv$edges, ci$edges, label = label)
    expect_identical(csv$estimate, ci$estimate, label = label)
    expect_identical(csv$lower, ci$lower, label = label)
    # With --log, std_error is that of the logarithm: the relative error.
    expect_identical(csv$std_error, ci$std_error, label = label)
    if (case$log) expect_identical(csv$std_error, csv$rel_error, label = label)
    # Chosen prefixes come with the diagnostics of their walks.
    if (!is.null(case$prefixes)) {
      expect_identical(csv$ess, ci$ess, label = label)
      expect_identical(as.double(csv$pareto_k), ci$pareto_k, label = label)
      expect_identical(csv$flagged, ci$flagged, label = label)
    }
  }
  expect_true(all(is.finite(utils::read.csv(text = run$out)$estimate)))

  refused <- list(c("--prefixes", "0"), c("--prefixes", "1,x"), c("--prefixes", "8"), "--log=yes")
  for (extra in refused) {
    run <- run_cli(c("count", fano_path(), "--method", "walks", extra))
    expect_identical(run$status, 2L, label = paste(extra, collapse = " "))
    expect_length(run$err, 1L)
  }
})


test_that("the one-liner of the help page puts velquist on the PATH", {
  skip_on_cran()
  skip_on_os("windows")
  bin <- withr::local_tempdir()
  rscript <- shQuote(file.path(R.home("bin"), "Rscript"))
  libs <- paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep)))
  link <- paste(libs, rscript, "-e", shQuote('cat(system.file("exec", "velquist", package = "velquist"))'))
  expect_identical(system(sprintf('ln -sf "$(%s)" %s', link, shQuote(file.path(bin, "velquist")))), 0L)
  version <- system(paste(libs, sprintf("PATH=%s:$PATH", shQuote(bin)), "velquist --version"), intern = TRUE)
  expect_identical(version, paste("velquist", format(utils::packageVersion("velquist"))))
})

test_that("--exact and --method smc give the numbers of count_indep_exact() and the particles", {
  skip_on_cran()
  h <- read_hgr(fano_path())
  cases <- list(
    list(extra = "--exact", header = "edges,count", column = "count",
         expected = function() count_indep_exact(h)),
    list(extra = c("--exact", "--log", "--prefixes", "7,2"), header = "edges,log_count",
         column = "log_count", expected = function() count_indep_exact(h, prefixes = c(7, 2), log = TRUE)),
    list(extra = c("--method", "smc", "--seed", "1", "--samples", "50", "--reps", "4"),
         header = "edges,estimate,std_error,lower,upper,rel_error,flagged", column = "estimate",
         expected = function() {
           set.seed(1)
           count_indep_ci(h, samples = 50, reps = 4, method = "smc")
         }),
    # Each kind of particles by name.
    list(extra = c("--method", "smc", "--particles", "sweep", "--seed", "2", "--samples", "50", "--reps", "3",
                   "--prefixes", "7"),
         header = "edges,estimate,std_error,lower,upper,rel_error,flagged", column = "estimate",
         expected = function() {
           set.seed(2)
           count_indep_ci(h, samples = 50, reps = 3, prefixes = 7, method = "smc", particles = "sweep")
         }),
    # On two threads, each particle with its own stream.
    list(extra = c("--method", "smc", "--seed", "3", "--samples", "50", "--reps", "2", "--threads", "2"),
         header = "edges,estimate,std_error,lower,upper,rel_error,flagged", column = "estimate",
         expected = function() {
           set.seed(3)
           count_indep_ci(h, samples = 50, reps = 2, method = "smc", threads = 2)
         }),
    # One run: its own interval, with the Eves that survive.
    list(extra = c("--method=smc", "--seed=1", "--samples=50", "--reps=1", "--prefixes=3,7", "--log"),
         header = "edges,estimate,std_error,lower,upper,rel_error,eves,flagged", column = "estimate",
         expected = function() {
           set.seed(1)
           count_indep_ci(h, samples = 50, reps = 1, prefixes = c(3, 7), log = TRUE, method = "smc")
         })
  )
  for (case in cases) {
    label <- paste(case$extra, collapse = " ")
    run <- run_cli(c("count", fano_path(), case$extra))
    expect_identical(run$status, 0L, label = label)
    expect_identical(run$err, character(), label = label)
    expect_identical(run$out[1], case$header, label = label)
    csv <- utils::read.csv(text = run$out)
    expected <- case$expected()
    if (is.data.frame(expected)) {
      for (column in names(csv)) expect_identical(csv[[column]], expected[[column]], label = label)
    } else {
      expect_identical(as.double(csv[[case$column]]), expected, label = label)
      expect_identical(csv$edges, if (length(expected) == 7L) 1:7 else c(7L, 2L), label = label)
    }
  }
})

test_that("--exact writes counts past 2^53 exactly", {
  skip_on_cran()
  skip_if_not_installed("gmp")
  dir <- withr::local_tempdir()
  # One edge of all 70 vertices: 2^70 - 1 sets, which no double holds.
  path <- write_raw(paste0("1 70\n", paste(1:70, collapse = " "), "\n"), "big.hgr", dir)
  run <- run_cli(c("count", path, "--exact"))
  expect_identical(run$status, 0L)
  expect_identical(run$out, c("edges,count", "1,1180591620717411303423"))
  expect_identical(as.character(count_indep_exact(read_hgr(path), bigz = TRUE)), "1180591620717411303423")
})

test_that("--exact past 2^53 without gmp is one clear error, past the double range too", {
  # As without the gmp package (testthat's local_mocked_bindings() is newer
  # than some testthat installed).
  ns <- asNamespace("velquist")
  real <- ns$cli_has_gmp
  unlockBinding("cli_has_gmp", ns)
  assign("cli_has_gmp", function() FALSE, envir = ns)
  withr::defer({
    assign("cli_has_gmp", real, envir = ns)
    lockBinding("cli_has_gmp", ns)
  })
  dir <- withr::local_tempdir()
  for (n in c(70, 1100)) {
    path <- write_raw(paste0("1 ", n, "\n1 2\n"), "big.hgr", dir)
    run <- cli_in_process(c("count", path, "--exact"))
    expect_identical(run$status, 1L)
    expect_identical(run$out, character())
    expect_identical(run$err, paste("velquist: the exact count of prefix 1 passes 2^53, more than a double",
                                    "holds exactly; install the gmp package to write it exactly, or use --log"))
  }
})

test_that("--exact refuses the options of the estimates, and a hypergraph too wide to count", {
  skip_on_cran()
  refused <- list(c("--samples", "10"), c("--reps", "2"), c("--level", "0.9"), c("--seed", "1"),
                  c("--workers", "2"), c("--method", "walks"), c("--particles", "edges"), c("--threads", "2"),
                  "--exact=yes")
  for (extra in refused) {
    run <- run_cli(c("count", fano_path(), "--exact", extra))
    label <- paste(extra, collapse = " ")
    expect_identical(run$status, 2L, label = label)
    expect_identical(run$out, character(), label = label)
    expect_length(run$err, 1L)
    expect_match(run$err, "^velquist: .*\\(see velquist --help\\)$", label = label)
  }
  for (extra in list(c("--method", "particles"), c("--method", "smc", "--samples", "1"),
                     c("--method", "smc", "--threads", "0"), c("--method", "smc", "--threads", "257"),
                     c("--method", "walks", "--threads", "2"),
                     c("--method", "smc", "--particles", "edge"), c("--method", "walks", "--particles", "edges"),
                     c("--method", "exact", "--particles", "edges"))) {
    run <- run_cli(c("count", fano_path(), extra))
    expect_identical(run$status, 2L, label = paste(extra, collapse = " "))
    expect_length(run$err, 1L)
  }

  # A sparse random graph of 300 vertices: an order of width past 100, whose
  # states outgrow what a count may take within seconds.
  dir <- withr::local_tempdir()
  withr::local_seed(2)
  ends <- matrix(replicate(600, sample(300, 2)), nrow = 2)
  path <- write_raw(paste0("600 300\n", paste(ends[1, ], ends[2, ], collapse = "\n"), "\n"), "wide.hgr", dir)
  expect_gt(order_width(read_hgr(path))[1], 100)
  run <- run_cli(c("count", path, "--exact", "--prefixes", "600"))
  expect_identical(run$status, 1L)
  expect_identical(run$out, character())
  expect_length(run$err, 1L)
  expect_match(run$err, paste("^velquist: cannot count prefix 600 exactly: the sweep.s vertex order has width [0-9]+.*",
                               "Raise --exact-budget .*leave out --exact and use --method smc"))
})

test_that("a signal at any moment ends the script with 130 or 143 and nothing on stderr", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("callr")
  script <- system.file("exec", "velquist", package = "velquist")
  dir <- withr::local_tempdir()
  # 40 gzip members of 64 MiB of zeros each: gzip -t runs for seconds.
  zeros <- file.path(dir, "zeros.hgr.gz")
  con <- gzfile(zeros, "wb", compression = 1)
  writeBin(raw(2^26), con)
  close(con)
  writeBin(rep(readBin(zeros, "raw", file.size(zeros)), 40), zeros)
  long <- c("count", fano_path(), "--method", "walks", "--samples", "100000000")
  # `after`: seconds from the start to the signal; `bound`: seconds within
  # which the script must end (in the plain build). A stalled standard input
  # is a pipe that nobody writes to and nobody closes.
  cases <- list(
    list(name = "SIGINT while R starts", signal = tools::SIGINT, after = 0.2, args = long),
    list(name = "SIGINT while counting", signal = tools::SIGINT, after = 3, args = long),
    list(name = "SIGTERM while R starts", signal = tools::SIGTERM, after = 0.2, args = long),
    list(name = "SIGTERM while counting", signal = tools::SIGTERM, after = 3, args = long),
    list(name = "SIGINT on a stalled standard input", signal = tools::SIGINT, after = 3,
         args = c("count", "-", "--method", "walks"), stdin = "|"),
    list(name = "SIGINT while a compressed file is checked", signal = tools::SIGINT, after = 2,
         args = c("count", zeros, "--exact"))
  )
  env <- c("current", R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep))
  for (case in cases) {
    # An instrumented R takes seconds to start, and its start is R's own.
    if (grepl("while R starts", case$name, fixed = TRUE) && instrumented()) next
    # Run as a user runs it: through its first line.
    process <- callr::process$new(script, case$args, stdin = case$stdin, stdout = "|", stderr = "|",
                                  env = env)
    Sys.sleep(case$after)
    expect_true(process$is_alive(), label = case$name)
    signalled <- Sys.time()
    process$signal(case$signal)
    process$wait(30000)
    took <- as.numeric(difftime(Sys.time(), signalled, units = "secs"))
    status <- process$get_exit_status()
    # (Not read_all_error_lines(): a process left running would hold stderr
    # open.)
    err <- process$read_error_lines()
    process$kill()
    expect_true(status %in% c(128L + case$signal, -case$signal),
                label = paste(case$name, ": exit status", status))
    # (The note of a long run's cost comes before the work, not from the
    # signal.)
    expect_identical(grep("^velquist: note: ", err, invert = TRUE, value = TRUE), character(), label = case$name)
    if (!instrumented()) expect_lt(took, 2, label = case$name)
  }
})

test_that("--help and the help page name every option, column and exit status of the tables", {
  help <- paste(velquist:::cli_help(), collapse = "\n")
  db <- tools::Rd_db("velquist")
  page <- paste(utils::capture.output(tools::Rd2txt(db[["velquist_command_line.Rd"]])), collapse = "\n")
  page <- gsub("[\u2018\u2019']", "", page)
  names <- c(paste0("--", vapply(velquist:::cli_option_table, `[[`, "", "name")),
             vapply(velquist:::cli_column_table, `[[`, "", "name"),
             vapply(velquist:::cli_status_table, `[[`, "", "status"))
  for (name in c(names, "flagged", "141")) {
    expect_match(help, name, fixed = TRUE, label = paste("--help:", name))
    expect_match(page, name, fixed = TRUE, label = paste("?velquist_command_line:", name))
  }
  # Every line of --help fits a terminal of 80 columns.
  expect_lte(max(nchar(velquist:::cli_help())), 80L)
})

test_that("a reader that stopped early ends the run at 141 with nothing said, warnings included", {
  # Too few walks to trust: a warning that would be said at the end.
  err <- character()
  status <- velquist:::cli_run(c("count", fano_path(), "--method", "walks", "--samples", "3", "--prefixes", "7", "--reps", "1"),
                               write = function(lines) velquist:::cli_done(141L),
                               say = function(line) err <<- c(err, line))
  expect_identical(status, 141L)
  expect_identical(err, character())
})

test_that("a long run says its projected cost before the first replicate, in the command line's terms", {
  withr::local_options(velquist.cost_notice = 0)
  run <- cli_in_process(c("count", fano_path(), "--method", "walks", "--samples", "10", "--reps", "3", "--seed", "1"))
  expect_identical(run$status, 0L)
  expect_match(run$err, "^velquist: note: the run of 3 replicates is projected to take ")
  expect_length(run$out, 8L)
})

test_that("the installed script loads the package from its own library, also through a symlink", {
  skip_on_cran()
  skip_on_os("windows")
  installed <- system.file(package = "velquist")
  skip_if(!file.exists(file.path(installed, "exec", "velquist")), "the velquist script is not installed")
  # A library of its own, which R does not search by default: a copy of the
  # installed package.
  dir <- withr::local_tempdir()
  lib <- file.path(dir, "lib")
  dir.create(lib)
  file.copy(installed, lib, recursive = TRUE)
  script <- file.path(lib, "velquist", "exec", "velquist")
  dir.create(file.path(dir, "bin"))
  link <- file.path(dir, "bin", "velquist")
  file.symlink(script, link)
  for (path in c(script, link)) {
    # As a user runs it, through its first line, with no library named.
    out <- suppressWarnings(system2("env", c("-u", "R_LIBS", "-u", "R_LIBS_USER",
                                             paste0("PATH=", shQuote(paste(R.home("bin"), Sys.getenv("PATH"), sep = ":"))),
                                             shQuote(path), "count", shQuote(fano_path()), "--prefixes", "7"),
                                    stdout = TRUE, stderr = TRUE))
    expect_null(attr(out, "status"), label = path)
    expect_identical(out, c("edges,estimate,std_error,lower,upper,rel_error", "7,64,0,64,64,0"), label = path)
  }
})
