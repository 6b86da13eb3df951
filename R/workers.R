# Worker processes of parallel runs, and how a run that does not finish
# stops them. future cannot stop a busy worker: one that has been handed a
# replicate computes it to the end, for nobody. So every replicate first
# enrols its worker in a roll, a folder of process ids that this session
# made for the run, and a run that is stopped marks the roll closed before it
# reads it: a worker that enrolled in time is killed, one that comes later
# sees the mark and gives up. Every worker also watches the session that
# gave it work, and ends with it, however that session ends.

# A roll for the workers of one run: a folder in this session's temporary
# directory, which workers on this machine can reach.
worker_roll <- function() {
  roll <- list(folder = tempfile("velquist-workers-"), host = Sys.info()[["nodename"]],
               session = Sys.getpid())
  dir.create(roll$folder)
  roll
}

# On a worker, as a replicate starts: enrols it in `roll`, and says whether
# the run still wants the replicate. A worker on another machine cannot
# reach the roll and is not enrolled; this session running a replicate
# itself (a sequential plan) never is.
worker_enrol <- function(roll) {
  if (Sys.info()[["nodename"]] != roll$host || Sys.getpid() == roll$session) return(TRUE)
  watch_parent(roll$session)
  # Enrol first, then look for the mark: the stopping session marks first,
  # then reads, so every worker is either read or sees the mark.
  file.create(file.path(roll$folder, Sys.getpid()))
  dir.exists(roll$folder) && !file.exists(file.path(roll$folder, "closed"))
}

# Closes `roll` and stops the workers enrolled in it.
worker_close <- function(roll) {
  file.create(file.path(roll$folder, "closed"))
  pids <- suppressWarnings(as.integer(list.files(roll$folder)))
  stop_processes(pids[!is.na(pids)])
}

# A cluster of `count` R processes on this machine, each watching this one,
# for the command-line script; its process ids are kept as attribute
# "pids".
watched_cluster <- function(count) {
  cluster <- parallelly::makeClusterPSOCK(
    count, rscript_startup = sprintf("velquist:::watch_parent(%dL)", Sys.getpid()))
  attr(cluster, "pids") <- as.integer(unlist(parallel::clusterCall(cluster, Sys.getpid)))
  cluster
}

# Runs replicate(i, ..., roll = ) for i in 1..reps through future.apply,
# calls `tick()` as each is done, and, should the run not finish (an
# interrupt, an error), stops the workers on this machine that took part and
# sets the plan again, so that future starts fresh workers for the next run.
# A cluster object made by the user is not made again by future: say so.
future_replicates <- function(reps, replicate, tick, ...) {
  # future.apply would leave a session that has no seed yet on the
  # L'Ecuyer-CMRG generator; a first draw gives it one of its own kind.
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1L)
  roll <- worker_roll()
  finished <- FALSE
  on.exit(if (finished) unlink(roll$folder, recursive = TRUE) else reset_plan(roll))
  runs <- withCallingHandlers(
    future.apply::future_lapply(seq_len(reps), replicate, ..., roll = roll, future.seed = TRUE),
    velquist_progress = function(cnd) tick()
  )
  finished <- TRUE
  runs
}

# After a run that did not finish: closes its roll, stopping its workers,
# and sets the plan again.
reset_plan <- function(roll) {
  strategy <- future::plan("next")
  enrolled <- length(setdiff(list.files(roll$folder), "closed")) > 0L
  worker_close(roll)
  # (resetWorkers(), in future since 1.31, fails while a killed child is
  # still on its way out.)
  if ("resetWorkers" %in% getNamespaceExports("future")) {
    for (attempt in 1:40) {
      if (!inherits(try(suppressWarnings(future::resetWorkers(strategy)), silent = TRUE), "try-error")) break
      Sys.sleep(0.05)
    }
  }
  # (plan() takes its argument unevaluated: the stack goes in by name.)
  stack <- future::plan("list")
  future::plan(stack)
  if (enrolled && inherits(formals(strategy)$workers, "cluster")) {
    message("count_indep_ci(): the run was stopped, and with it the workers of the plan's cluster ",
            "that ran its replicates; make the cluster again before the next parallel run.")
  }
}
