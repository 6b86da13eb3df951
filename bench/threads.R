# The particles on threads (`threads =` of count_indep()): that they give the
# same doubles on any number of threads, how much faster they are, a pass
# over a million vertices, and how soon an interrupt is honoured while the
# threads work.
#
#   Rscript bench/common.R threads [same] [speed] [big] [interrupt] [--threads=K]
#
# same: the same doubles (and the same generator state after) on 1, 2, 4 and
#   7 threads with the particles' own streams: the edges' particles, every
#   prefix of a random 3-regular graph of 2,000 vertices; the sweep's, three
#   prefixes of a relabelled 12 x 40 grid; count_indep_ci() of the edges'
#   particles, 5 runs (on 2, 4 and 7 threads: one thread takes R's own
#   stream, as before). The exact counts run on one thread and draw nothing.
# speed: every prefix of a random 3-uniform hypergraph of 10^5 vertices and
#   10^5 edges with 200 particles, and of a random 3-regular graph of 10^5
#   vertices with 1,000, on 1 and 4 threads of one process (elapsed seconds;
#   the aim: 3.0 times at least on the first).
# big: every prefix of a random 3-regular graph of 10^6 vertices with 1,000
#   particles on 8 threads (or K), against the Bethe free entropy (the aim: 90 s
#   or less, within 0.02 %).
# interrupt: SIGINT to a child counting on 4 threads, 3 s in: the seconds
#   until it has been honoured and the session has counted again, 3 runs.
#
# A part that needs more cores than the process may use (`nproc`) says so
# and is skipped. Without parts, all of them. Needs callr for `interrupt`.
source(file.path(here, "wide-families.R"))

parts <- bench_args[!startsWith(bench_args, "--")]
if (length(parts) == 0L) parts <- c("same", "speed", "big", "interrupt")
given <- sub("^--threads=", "", grep("^--threads=", bench_args, value = TRUE))
big_threads <- if (length(given) == 1L) as.integer(given) else 8L
cores <- suppressWarnings(as.integer(system("nproc", intern = TRUE)))
if (length(cores) != 1L || is.na(cores)) cores <- parallel::detectCores()
cat(sprintf("threads: %d cores for this process (nproc)\n", cores))
line <- function(...) cat(sprintf(...), "\n", sep = "")
wall <- function(expr) timed(expr, elapsed = TRUE, gc_first = TRUE)
own <- function(threads) list(threads = as.integer(threads), streams = "own")
enough <- function(wanted, what) {
  if (cores >= wanted) return(TRUE)
  line("%s: skipped, it needs %d cores and the process may use %d", what, wanted, cores)
  FALSE
}

if ("same" %in% parts) {
  cat("\n## The same doubles on 1, 2, 4 and 7 threads\n")
  set.seed(1)
  cubic <- velquist:::check_hypergraph(random_regular(2000, 3), "h")
  grid <- velquist:::check_hypergraph(shuffled_grid(12, 40), "h")
  seeded <- function(f) {
    set.seed(9)
    value <- f()
    list(value, .Random.seed)
  }
  cases <- list(
    `edges, every prefix of a random 3-regular graph, 2,000 vertices, 200 particles` = function(t)
      velquist:::edge_particles_call(cubic, 200L, 0:n_edges(cubic), own(t)),
    `sweep, 3 prefixes of a relabelled 12 x 40 grid, 200 particles` = function(t)
      velquist:::sweep_particles_call(grid, 200L, c(300L, 600L, n_edges(grid)), own(t)),
    `count_indep_ci(), the edges' particles, 5 runs of 100` = function(t)
      count_indep_ci(cubic, samples = 100, reps = 5, log = TRUE, method = "smc", particles = "edges",
                     threads = t))
  for (name in names(cases)) {
    threads <- c(1L, 2L, 4L, 7L)
    runs <- lapply(threads, function(t) seeded(function() cases[[name]](t)))
    same <- vapply(runs[-1], identical, logical(1), runs[[1]])
    line("%-80s %s on %s threads", name, if (all(same)) "identical" else "DIFFER",
         paste(threads, collapse = ", "))
  }
  line("%-80s one thread (they draw nothing)", "exact counts")
}

if ("speed" %in% parts && enough(4L, "speed")) {
  cat("\n## Every prefix on 1 and 4 threads, one process (elapsed seconds)\n")
  set.seed(2)
  cases <- list(
    list(name = "random 3-uniform, 10^5 vertices and edges, 200 particles",
         h = random_uniform(1e5, 1e5, 3), samples = 200L),
    list(name = "random 3-regular, 10^5 vertices, 1,000 particles",
         h = random_regular(1e5, 3), samples = 1000L))
  for (case in cases) {
    h <- velquist:::check_hypergraph(case$h, "h")
    prefixes <- 0:n_edges(h)
    run <- function(settings) {
      set.seed(3)
      wall(velquist:::edge_particles_call(h, case$samples, prefixes, settings))
    }
    shared <- run(list())
    one <- run(own(1L))
    four <- run(own(4L))
    line("%-58s R's stream %.1f s | own streams: 1 thread %.1f s, 4 threads %.1f s: %.2f times%s",
         case$name, shared$seconds, one$seconds, four$seconds, one$seconds / four$seconds,
         if (identical(one$value, four$value)) "" else " (DIFFERENT doubles)")
  }
}

if ("big" %in% parts && enough(big_threads, sprintf("big (%d threads)", big_threads))) {
  line("\n## Every prefix of a random 3-regular graph of 10^6 vertices, 1,000 particles, %d threads",
       big_threads)
  set.seed(4)
  h <- velquist:::check_hypergraph(random_regular(1e6, 3), "h")
  set.seed(5)
  pass <- wall(velquist:::edge_particles_call(h, 1000L, 0:n_edges(h), own(big_threads)))
  yard <- 1e6 * bethe_regular(3)
  last <- pass$value$log_estimate[n_edges(h) + 1L]
  line("%.0f s; ln count %.1f, Bethe %.1f (%+.4f %%); %d resamplings", pass$seconds, last, yard,
       100 * (last / yard - 1), max(pass$value$resamplings))
}

if ("interrupt" %in% parts && enough(4L, "interrupt") && requireNamespace("callr", quietly = TRUE)) {
  cat("\n## SIGINT while 4 threads work, 3 s in (seconds until honoured and counted again)\n")
  source(file.path(here, "..", "tests", "testthat", "helper-skips.R"))
  source(file.path(here, "..", "tests", "testthat", "helper-interrupt.R"))
  count <- quote({
    path <- hypergraph(lapply(1:99999, function(i) c(i, i + 1)), n = 1e5)
    tryCatch(count_indep(path, samples = 1e4, log = TRUE, method = "smc", particles = "edges", threads = 4),
             interrupt = function(cnd) writeLines("interrupted"))
    count_indep(hypergraph(list(1:2, 2:3), n = 3), samples = 10, method = "smc", threads = 4)
  })
  reacted <- vapply(1:3, function(i) {
    run <- interrupt_child(count_child, list(count = count), settle = 3)
    if (!identical(run$lines, c("interrupted", "finished", "done"))) return(NA_real_)
    run$reacted
  }, numeric(1))
  line("median %.2f s, largest %.2f s%s", stats::median(reacted), max(reacted),
       if (anyNA(reacted)) " (a run was not interrupted as it should be)" else "")
}
