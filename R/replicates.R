# The replicate loop of count_indep_ci(), for every estimator: `reps`
# independent runs, one after another in this session or spread over
# future's workers, with progress shown as each is done. An estimator plugs
# in as a function of the replicate's index (and arguments of its own) that
# returns its run, usually a list of columns with one entry per prefix.

# The processes that replicates run on at once: future's workers with
# `parallel`, else this one.
replicate_workers <- function(parallel) {
  if (!parallel) return(1L)
  workers <- suppressWarnings(as.integer(future::nbrOfWorkers()))
  if (length(workers) != 1L || is.na(workers) || workers < 1L) 1L else workers
}

# Runs replicate(i, ...) for i in 1..reps, here, or with `parallel` on the
# workers of future's plan (see future_replicates()), moving a progress bar
# with `progress` (see progress_ticker()). `replicate` should live in the
# namespace, so that only `...` travels to the workers. With `add`, each run
# is handed to add(i, run) as it arrives and then dropped, so that memory
# does not grow with `reps`, and nothing is returned; without it, the runs
# come back as a list.
run_replicates <- function(reps, replicate, ..., parallel = FALSE, progress = FALSE, add = NULL) {
  tick <- progress_ticker(reps, progress)
  on.exit(tick(close = TRUE), add = TRUE)
  keep <- is.null(add)
  runs <- if (keep) vector("list", reps)
  if (keep) add <- function(i, run) runs[i] <<- list(run)
  if (parallel) {
    done <- future_replicates(reps, replicate_job, tick, estimator = replicate, ...)
    for (i in seq_len(reps)) {
      add(i, done[[i]])
      done[i] <- list(NULL)
    }
  } else {
    for (i in seq_len(reps)) {
      add(i, replicate(i, ...))
      tick()
    }
  }
  if (keep) runs else invisible()
}

# One replicate on a worker: estimator(i, ...). With `roll` it enrols
# first, gives up at once when the run has been stopped, and reports that it
# is done.
replicate_job <- function(i, estimator, ..., roll = NULL) {
  if (!is.null(roll) && !worker_enrol(roll)) return(NULL)
  run <- estimator(i, ...)
  if (!is.null(roll)) {
    signalCondition(structure(
      class = c("velquist_progress", "immediateCondition", "condition"),
      list(message = "replicate done", call = NULL)))
  }
  run
}

# The column `name` of every run in `runs` (each a list of columns of
# `rows` entries), as a matrix of doubles with a row per entry and a column
# per run.
replicate_columns <- function(runs, name, rows) {
  matrix(vapply(runs, function(run) as.double(run[[name]]), numeric(rows)), nrow = rows)
}

# A function to call as each replicate is done: it reports to the progressr
# package's handlers where that is installed (shown only when progress is
# turned on there), and with `progress` moves a text bar as well.
progress_ticker <- function(reps, progress) {
  signal <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = reps, envir = parent.frame())
  } else {
    function(...) invisible()
  }
  bar <- if (progress) utils::txtProgressBar(min = 0, max = reps, style = 3)
  done <- 0L
  function(close = FALSE) {
    if (close) {
      if (!is.null(bar)) close(bar)
      return(invisible())
    }
    signal()
    done <<- done + 1L
    if (!is.null(bar)) utils::setTxtProgressBar(bar, done)
  }
}
