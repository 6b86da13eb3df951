# Runs `child` in a background R process, waits until it prints "started",
# lets it count for `settle` seconds, sends it SIGINT and reads its output
# until it prints "done".  Returns the lines printed after "started", how
# long the child took to get to "done" after the signal, and whether it was
# still counting (alive, not "finished") when signalled and alive at the end.
interrupt_child <- function(child, args = list(), settle = 1) {
  process <- callr::r_bg(child, args = args, stdout = "|", stderr = "|")
  withr::defer(process$kill())

  lines <- character()
  read_until <- function(marker, seconds) {
    deadline <- Sys.time() + seconds
    while (!(marker %in% lines) && Sys.time() < deadline && process$is_alive()) {
      process$poll_io(100)
      lines <<- c(lines, process$read_output_lines())
    }
    marker %in% lines
  }
  if (!read_until("started", 60)) {
    stop("the child never started counting:\n",
         paste(process$read_error_lines(), collapse = "\n"))
  }
  Sys.sleep(settle)
  counting <- process$is_alive() && !("finished" %in% lines)

  signalled <- Sys.time()
  process$interrupt()
  # Under a sanitizer or valgrind only that the child stops counts, not when.
  done <- read_until("done", if (instrumented()) 300 else 30)
  list(lines = setdiff(lines, "started"), done = done,
       reacted = as.numeric(difftime(Sys.time(), signalled, units = "secs")),
       counting = counting, alive = process$is_alive(),
       errors = process$read_error_lines())
}

# A child for interrupt_child(): loads the package, runs `setup` (a quoted
# expression, whose variables `count` may use), says "started", evaluates
# `count` (quoted) until it finishes or is interrupted, says which, then
# "done", and waits to be killed.
count_child <- function(count, setup = NULL) {
  library(velquist)
  eval(setup)
  writeLines("started")
  flush(stdout())
  outcome <- tryCatch({
    eval(count)
    "finished"
  }, interrupt = function(cnd) "interrupted")
  writeLines(outcome)
  writeLines("done")
  flush(stdout())
  Sys.sleep(60)
}

# That the child of interrupt_child() stopped promptly: within `seconds` of the
# signal in the plain build; under a sanitizer or valgrind, whose slower
# processes stretch every latency, only that it stopped at all (how fast is
# the plain run's job, and the benchmarks').
expect_prompt <- function(run, seconds = 5, label = NULL) {
  if (instrumented()) {
    expect_true(run$done, label = label)
  } else {
    expect_lt(run$reacted, seconds, label = label)
  }
}
