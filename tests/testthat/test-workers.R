# Worker processes of parallel runs: a run that is stopped (an interrupt in R,
# SIGINT or SIGTERM to the command line) stops its workers too, so that none
# goes on computing and the next run finds them free.

# The processes whose environment holds `marker` (children inherit it), with
# their pid, whether they are R workers and whether they are still running
# (a zombie has ended). Linux only: it reads /proc.
marked_processes <- function(marker) {
  pids <- suppressWarnings(as.integer(list.files("/proc", pattern = "^[0-9]+$")))
  read_raw <- function(pid, what) {
    tryCatch(suppressWarnings(readBin(file.path("/proc", pid, what), "raw", 1e6)), error = function(e) raw(0))
  }
  rows <- lapply(pids, function(pid) {
    env <- read_raw(pid, "environ")
    env[env == as.raw(0)] <- as.raw(10)
    if (!grepl(marker, rawToChar(env), fixed = TRUE)) return(NULL)
    cmd <- read_raw(pid, "cmdline")
    cmd[cmd == as.raw(0)] <- as.raw(32)
    stat <- rawToChar(read_raw(pid, "stat"))
    state <- substr(sub("^.*\\) ", "", stat), 1L, 1L)
    data.frame(pid = pid, worker = grepl("workRSOCK", rawToChar(cmd), fixed = TRUE),
               running = nzchar(state) && state != "Z", cpu = cpu_seconds(stat))
  })
  out <- do.call(rbind, rows)
  if (is.null(out)) data.frame(pid = integer(0), worker = logical(0), running = logical(0), cpu = numeric(0)) else out
}

# User and system time from a /proc/<pid>/stat line, in seconds at 100 ticks
# a second (enough to tell a busy process from an idle one).
cpu_seconds <- function(stat) {
  fields <- strsplit(sub("^.*\\) ", "", stat), " ", fixed = TRUE)[[1L]]
  if (length(fields) < 13L) return(0)
  sum(as.numeric(fields[12:13])) / 100
}

# Waits until `ready()` is TRUE or `seconds` have passed; returns ready().
wait_for <- function(ready, seconds) {
  deadline <- Sys.time() + seconds
  while (!ready() && Sys.time() < deadline) Sys.sleep(0.05)
  ready()
}

test_that("a stopped parallel run stops its workers, however early, in R and on the command line", {
  skip_on_cran()
  # Under a sanitizer every process of the run, workers and shells included,
  # carries the preloaded runtime, whose start and exit stretch the timing of
  # the signals measured here past any fixed wait; the plain run checks it.
  skip_if_instrumented()
  skip_if_not(file.exists("/proc/self/environ"), "finding the workers needs /proc")
  skip_if_not_installed("callr")
  skip_if_not_installed("future.apply")
  skip_if_not_installed("parallelly")
  script <- system.file("exec", "velquist", package = "velquist")
  skip_if(!nzchar(script), "the velquist script is not installed")

  # A count that keeps two workers busy for hours (of fewer than 1,024
  # vertices, whose plain counts are not known to overflow before it starts).
  set.seed(3)
  big <- rhypergraph(1000, 2000, 0.0021)
  path <- write_hgr(big, file.path(withr::local_tempdir(), "big.hgr"), fmt = 1)
  count_args <- c("count", path, "--method", "walks", "--samples", "100000000", "--reps", "4", "--workers", "2")

  # In R: interrupt count_indep_ci() under a multisession plan, then count
  # again with the same plan. The workers are up before the call.
  in_r <- function() {
    library(velquist)
    future::plan(future::multisession, workers = 2)
    big <- read_hgr(Sys.getenv("VELQUIST_TEST_FILE"))
    writeLines("calling")
    flush(stdout())
    outcome <- tryCatch({
      count_indep_ci(big, samples = 1e8, reps = 4, parallel = TRUE, method = "walks")
      "finished"
    }, interrupt = function(cnd) "interrupted")
    writeLines(outcome)
    writeLines(paste("multisession", inherits(future::plan("next"), "multisession")))
    again <- count_indep_ci(hypergraph(list(1:2), n = 3), samples = 10, reps = 2, parallel = TRUE, method = "walks")
    writeLines(paste("counted", nrow(again)))
    flush(stdout())
  }

  # When the signal comes: "busy" once two workers are counting; "starting"
  # as soon as the script's first worker process exists, before it has
  # connected; "early" half a second into count_indep_ci(), when workers
  # may have their replicates without having been heard from yet.
  cases <- data.frame(
    how = c("count_indep_ci", "SIGINT", "SIGTERM", "SIGINT", "SIGTERM"),
    signal = c(tools::SIGINT, tools::SIGINT, tools::SIGTERM, tools::SIGINT, tools::SIGTERM),
    when = c("early", "busy", "busy", "starting", "starting"),
    stringsAsFactors = FALSE
  )
  # Whatever happens, nothing of a case is left running once it is done.
  cleanups <- list()
  withr::defer(for (cleanup in cleanups) cleanup())
  stopper <- function(process, marker) {
    function() {
      process$kill()
      for (pid in marked_processes(marker)$pid) tools::pskill(pid, tools::SIGKILL)
    }
  }
  for (i in seq_len(nrow(cases))) {
    how <- cases$how[i]
    label <- paste(how, cases$when[i])
    marker <- paste0("velquist-workers-test-", Sys.getpid(), "-", i)
    env <- c(VELQUIST_TEST_MARK = marker, VELQUIST_TEST_FILE = path,
             R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep))
    process <- if (how == "count_indep_ci") {
      callr::r_bg(in_r, env = c(callr::rcmd_safe_env(), env), stdout = "|", stderr = "|")
    } else {
      callr::process$new(file.path(R.home("bin"), "Rscript"), c(script, count_args),
                         env = c("current", env), stdout = "|", stderr = "|")
    }
    cleanups[[i]] <- stopper(process, marker)

    lines <- character()
    if (how == "count_indep_ci") {
      expect_true(wait_for(function() {
        lines <<- c(lines, process$read_output_lines())
        "calling" %in% lines
      }, 60), label = paste(label, ": the call began"))
    }
    if (cases$when[i] == "busy") {
      busy <- function() {
        p <- marked_processes(marker)
        sum(p$worker & p$running & p$cpu > 1) >= 2
      }
      expect_true(wait_for(busy, 120), label = paste(label, ": two workers counting"))
    } else if (cases$when[i] == "starting") {
      expect_true(wait_for(function() any(marked_processes(marker)$worker), 120),
                  label = paste(label, ": a worker starting"))
    } else {
      Sys.sleep(0.5)
    }
    process$signal(cases$signal[i])
    workers <- with(marked_processes(marker), pid[worker & running])

    if (how == "count_indep_ci") {
      # The session goes on, and counts again at once with the plan it had.
      wait_for(function() {
        lines <<- c(lines, process$read_output_lines())
        any(startsWith(lines, "counted")) || !process$is_alive()
      }, 120)
      expect_identical(lines, c("calling", "interrupted", "multisession TRUE", "counted 1"), label = label)
    } else {
      # The script ends as a process ended by the signal, with nothing on stderr.
      process$wait(60000)
      expect_true(process$get_exit_status() %in% c(128L + cases$signal[i], -cases$signal[i]),
                  label = paste(label, ": exit status", process$get_exit_status()))
      # (Not read_all_error_lines(): workers left running would hold stderr
      # open. The note of a long run's cost comes before the work, not from
      # the signal.)
      said <- process$read_error_lines()
      expect_identical(grep("^velquist: note: ", said, invert = TRUE, value = TRUE), character(), label = label)
    }
    # Every worker of the run is gone: the plan's new workers, in R, are
    # other processes.
    gone <- function() {
      p <- marked_processes(marker)
      !any(p$running & p$pid %in% workers)
    }
    expect_true(wait_for(gone, 30), label = paste(label, ": the workers stopped"))
    if (how != "count_indep_ci") {
      # Nothing of the script is left: no worker, not even one that was
      # still starting when the signal came, and no watching shell.
      expect_true(wait_for(function() !any(marked_processes(marker)$running), 30),
                  label = paste(label, ": no process left"))
    }
    cleanups[[i]]()
  }
})

test_that("a worker that has its replicate is stopped however early the run is stopped", {
  skip_on_cran()
  skip_if_not_installed("callr")
  skip_if(.Platform$OS.type != "unix", "workers are stopped by signals")
  set.seed(3)
  path <- write_hgr(rhypergraph(1000, 2000, 0.0021), file.path(withr::local_tempdir(), "big.hgr"), fmt = 1)
  # A worker given a replicate of hours, as future would hand it over.
  replicate <- function(roll, path) {
    velquist:::replicate_job(1L, velquist:::walk_replicate, velquist::read_hgr(path), 1e8, FALSE,
                            NULL, NULL, roll = roll)
  }
  roll <- velquist:::worker_roll()
  worker <- callr::r_bg(replicate, args = list(roll, path))
  withr::defer(worker$kill())
  enrolled <- function() file.exists(file.path(roll$folder, worker$get_pid()))
  expect_true(wait_for(enrolled, 60))
  # Stopped before this session has heard a word from it.
  velquist:::worker_close(roll)
  expect_true(wait_for(function() !worker$is_alive(), if (instrumented()) 120 else 10))
  # A worker that takes its replicate after the run was stopped gives up
  # at once, without counting.
  expect_null(callr::r(replicate, args = list(roll, path), timeout = 60))
})

test_that("every package the command-line script calls is declared", {
  script <- system.file("exec", "velquist", package = "velquist")
  skip_if(!nzchar(script), "the velquist script is not installed")
  called <- unique(unlist(lapply(readLines(script), function(line) {
    sub(":::?$", "", regmatches(line, gregexpr("[[:alpha:]][[:alnum:].]*:::?", line))[[1L]])
  })))
  fields <- utils::packageDescription("velquist")[c("Depends", "Imports", "Suggests")]
  declared <- trimws(sub("\\(.*$", "", unlist(strsplit(unlist(fields), ","))))
  base <- c("base", "stats", "utils", "tools", "methods", "graphics", "grDevices", "velquist")
  expect_identical(setdiff(called, c(declared, base)), character(0))
})
