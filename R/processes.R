# Processes of this package's own making, and how they end: programs run in
# a process of their own under a shell that records their process id and
# status (the reading of compressed files and of standard input), the
# watch by which a worker ends with the session that gave it work, and the
# stopping of either kind.

# Starts the program `command` (its path and arguments) in a process of its
# own, its output (standard output and error) going to a file, or to
# `output`, and with `stdin` this session's standard input, else none. A
# shell between the two records the program's process id and, once it has
# ended, its status, as the shell gives it (128 + the signal for a program
# ended by a signal). A program started in the background of a shell ignores
# Ctrl-C, which the session takes and answers by stopping it.
child_start <- function(command, output = NULL, stdin = FALSE) {
  dir <- tempfile("velquist-child-")
  dir.create(dir)
  said <- file.path(dir, "said")
  script <- paste(
    # (Not a word of the shell's own, such as "Terminated", reaches stderr.)
    'exec 2>/dev/null; d=$1; out=$2; shift 2',
    if (stdin) 'exec 3<&0' else 'exec 3</dev/null',
    'if [ -n "$out" ]; then "$@" <&3 >"$out" 2>"$d/said" & else "$@" <&3 >"$d/said" 2>&1 & fi',
    'echo $! >"$d/pid.part"; mv "$d/pid.part" "$d/pid"',
    'wait $!; echo $? >"$d/status.part"; mv "$d/status.part" "$d/status"',
    sep = "\n")
  # pipe() hands the shell this session's standard input; the shell writes
  # nothing to the pipe, which is only closed once the shell has ended.
  args <- c("-c", script, "sh", dir, if (is.null(output)) "" else output, command)
  shell <- pipe(paste(shQuote(c("/bin/sh", args)), collapse = " "), "r")
  list(dir = dir, shell = shell)
}

# Whether the program has ended, and its status then (NA before).
child_done <- function(child) file.exists(file.path(child$dir, "status"))
child_status <- function(child) {
  if (!child_done(child)) return(NA_integer_)
  status <- suppressWarnings(as.integer(readLines(file.path(child$dir, "status"), warn = FALSE)))
  if (length(status) == 1L) status else NA_integer_
}

# Stops the program if it is still running, and lets its shell end. Done
# with interrupts held back, as it runs while an interrupt unwinds.
child_stop <- function(child) {
  suspendInterrupts({
    if (!child_done(child)) {
      pid_file <- file.path(child$dir, "pid")
      for (attempt in 1:200) {
        if (file.exists(pid_file)) break
        Sys.sleep(0.005)
      }
      pid <- suppressWarnings(as.integer(readLines(pid_file, warn = FALSE)))
      if (length(pid) == 1L && !is.na(pid)) stop_processes(pid)
    }
    try(close(child$shell), silent = TRUE)
    unlink(child$dir, recursive = TRUE)
  })
}

# Runs `command` as child_start() does and waits for it, polling, so that an
# interrupt is taken within a few hundredths of a second and stops it:
# list(status, said), status NA when the shell recorded none. (Elsewhere than
# on Unix, simply waits for it.)
child_run <- function(command) {
  if (.Platform$OS.type != "unix") {
    said <- suppressWarnings(system2(command[1L], shQuote(command[-1L]), stdout = TRUE, stderr = TRUE))
    status <- attr(said, "status")
    return(list(status = if (is.null(status)) 0L else as.integer(status), said = as.character(said)))
  }
  child <- child_start(command)
  on.exit(child_stop(child))
  while (!child_done(child)) Sys.sleep(0.02)
  list(status = child_status(child),
       said = readLines(file.path(child$dir, "said"), warn = FALSE))
}

# Ends this process when process `parent` ends (a zombie counts as ended),
# through a shell loop that outlives neither of the two; once per parent.
# The command-line script has every worker it starts call this first, so
# that no worker outlives the script, even one still starting when the
# script is killed.
watch_parent <- function(parent) {
  if (.Platform$OS.type != "unix" || identical(getOption("velquist.watched"), parent)) {
    return(invisible())
  }
  # Shell builtins only, but for sleep: the state letter in /proc/<pid>/stat
  # tells a zombie, where there is a /proc.
  loop <- sprintf(paste0(
    "trap '' INT HUP; while kill -0 %1$d && kill -0 %2$d; do ",
    "s=; read s < /proc/%1$d/stat; case \"$s\" in *') Z '*) break;; esac; sleep 0.5; done; ",
    "kill -TERM %2$d"), as.integer(parent), Sys.getpid())
  system2("/bin/sh", c("-c", shQuote(sprintf("(%s) </dev/null >/dev/null 2>&1 &", loop))))
  options(velquist.watched = parent)
  invisible()
}

# Stops processes on this machine, busy or not (never this one): a busy
# worker would read a request to stop only once its replicate is done, so it
# is killed, and its connection dropped by whoever holds it; a child
# program is ended the same way.
stop_processes <- function(pids) {
  for (pid in unique(pids[pids != Sys.getpid()])) tools::pskill(pid, tools::SIGTERM)
  invisible()
}
