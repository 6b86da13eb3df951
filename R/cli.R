#' The velquist command line
#'
#' `velquist_cli()` runs the command line, `velquist count FILE.hgr
#' [options]`, with the arguments `args`: it reads the hypergraph, counts or
#' estimates as the options say, and writes CSV to standard output. The
#' script `exec/velquist` of the installed package calls it; run
#' `velquist --help` for the options. To put the script on the `PATH`:
#'
#' ```
#' mkdir -p ~/.local/bin && ln -sf "$(Rscript -e 'cat(system.file("exec", "velquist", package = "velquist"))')" ~/.local/bin/velquist
#' ```
#'
#' Whatever happens, a run ends with a status that says so and at most a line
#' per problem on stderr, in the terms of the command line (`--samples`, not
#' `samples`): R's own warning blocks never reach the user, output that could
#' not be written is a failure, and the worker processes of `--workers` are
#' stopped however the run ends. An interrupt (Ctrl-C, SIGINT) ends it with
#' status 130, at any point, with nothing on stderr; SIGTERM ends R with 143.
#' Called from R, it acts on the session as the script does on its own:
#' `--seed` sets the session's random seed and `--workers` its future plan.
#'
#' @param args The command-line arguments, as character strings.
#' @seealso [velquist_command_line] for the options, output and exit statuses.
#' @return The exit status, invisibly: 0 on success; 1 when the file cannot be
#'   read, counting fails or the output cannot be written; 2 when the command
#'   line is wrong; 3 when an estimate passed the largest double; 130 when
#'   interrupted; 141 when the reader of the output stopped early.
#' @examples
#' path <- system.file("extdata", "fano.hgr", package = "velquist")
#' \donttest{
#' velquist_cli(c("count", path, "--exact"))
#' }
#' @export
velquist_cli <- function(args = commandArgs(trailingOnly = TRUE)) {
  invisible(cli_run(args))
}

# Runs the command line with `args` and returns its status. `write` takes the
# lines of the output and `say` a line for stderr; the tests hand in their
# own. Warnings never reach stderr as R's blocks: those about estimates past
# the largest double are said once, by cli_main(), and any other becomes one
# line, said at the end.
cli_run <- function(args, write = cli_write_stdout, say = cli_say) {
  old <- cli_state$write
  cli_state$write <- write
  on.exit(cli_state$write <- old)
  warned <- character()
  one_line <- function(text) gsub("[[:space:]]*\n[[:space:]]*", " ", trimws(text))
  status <- tryCatch(
    withCallingHandlers({
      cli_main(args)
      0L
    }, warning = function(w) {
      if (!grepl("overflowed the largest double", conditionMessage(w), fixed = TRUE)) {
        warned <<- union(warned, one_line(cli_words(conditionMessage(w))))
      }
      invokeRestart("muffleWarning")
    }),
    velquist_cli_exit = function(cnd) {
      cli_stop_workers()
      if (cnd$said) say(paste0("velquist: ", one_line(conditionMessage(cnd))))
      cnd$status
    },
    # Stopped with Ctrl-C or SIGINT: end as a process ended by SIGINT does,
    # saying nothing, as a shell's own commands do.
    interrupt = function(cnd) {
      cli_stop_workers()
      130L
    },
    error = function(e) {
      cli_stop_workers()
      if (grepl("SIGPIPE", conditionMessage(e), fixed = TRUE)) return(141L)
      say(paste0("velquist: ", one_line(cli_words(conditionMessage(e)))))
      1L
    })
  cli_stop_workers()
  if (status != 130L) for (w in warned) say(paste0("velquist: warning: ", w))
  status
}

cli_say <- function(line) cat(line, "\n", sep = "", file = stderr())

# The options: each takes a value or is a flag. Those of the estimates have
# no meaning with --exact.
cli_options <- c(samples = "value", reps = "value", level = "value", seed = "value", workers = "value",
                 prefixes = "value", method = "value", particles = "value", "exact-budget" = "value",
                 log = "flag", exact = "flag")
cli_not_exact <- c("samples", "reps", "level", "seed", "workers", "method", "particles")

# The package's messages speak R; a shell user needs the options. Each
# pattern (a regular expression) becomes its replacement, in this order.
cli_terms <- c(
  "^count_indep(_ci|_exact)?\\(\\): " = "",
  "count_indep_exact\\(\\) cannot count prefix ([0-9]+) of `h`" = "cannot count prefix \\1 exactly",
  "Raise `budget` \\(now ([^)]*)\\)" = "Raise --exact-budget (now \\1)",
  "or use count_indep\\(h, method = \"smc\"\\) for an estimate" = "or leave out --exact and use --method smc for an estimate",
  "Use `log = TRUE`" = "Use --log",
  "`log = TRUE`" = "--log",
  "`reps` of 2 or more" = "--reps 2 or more",
  "`(samples|reps|level|prefixes|method|particles)`" = "--\\1",
  "`h`" = "the hypergraph"
)
cli_words <- function(text) {
  for (pattern in names(cli_terms)) text <- gsub(pattern, cli_terms[[pattern]], text)
  text
}

# The text of --help.
cli_usage <- "Usage: velquist count FILE.hgr [options]
       velquist count - [options]
       velquist --help | --version

Estimates, for k = 1 .. m, the number of independent sets (vertex sets that
contain no edge entirely) of the first k edges of the hypergraph in FILE.hgr,
an hMETIS file (plain, or compressed with gzip, bzip2 or xz), and prints one
CSV row per prefix with the columns
edges, estimate, std_error, lower, upper, rel_error (with --prefixes also
ess, pareto_k and flagged: the diagnostics of the walks; with --method smc
and --reps 1, eves and flagged). With --exact, the columns are edges, count
(or edges, log_count with --log) and the counts are exact.
A FILE of - reads the hypergraph from standard input, plain or compressed.

Options:
  --method M    auto (the default: exact counts where they take about a
                second, else smc), smc (particles with resampling), walks
                (weighted random walks) or exact (intervals of zero width)
  --particles K with --method smc or auto, the kind of particles: auto
                (the default: over a sweep for at most 4 prefixes of a
                hypergraph whose order is narrow, over the edges otherwise),
                edges or sweep
  --exact       count exactly, by a dynamic programme over a vertex order of
                few open edges; refused (status 1) when that order is too
                wide. --samples, --reps, --level, --seed, --workers,
                --method and --particles do not apply. Counts past 2^53
                need the gmp package to be written exactly, or --log
  --exact-budget X
                with --exact, raise the budget of work and states by the
                factor X, from 1 to 1e12 (default 1), for a count that may
                take X times as long; memory still bounds it
  --samples N   sample budget of each replicate, at least 1 (default 1000);
                with --method smc the number of particles, at least 2
  --reps N      number of independent replicates, at least 1, or 2 with
                --method walks without --prefixes (default 20)
  --level X     confidence level of the intervals, between 0 and 1 (default 0.95)
  --seed N      seed for set.seed(); the same seed gives the same numbers as
                count_indep_ci() after set.seed(N) in R (default: no seed)
  --log         count in logarithms: the estimate, lower and upper columns
                hold natural logarithms, computed so that no count of any
                size overflows, and std_error the standard error of the
                logarithm; rel_error is the same either way
  --prefixes K,K,...
                estimate only these prefix lengths, each from walks of its
                own, one row each in the order given (default: every prefix)
  --workers N   run the replicates in N local R processes (needs the
                future.apply package), at most one per core available; the
                numbers then come from parallel random streams, the same for
                every N above 1, and differ from a run with one worker
                (default 1)
  -h, --help    show this help and exit
  --version     show the version of velquist and exit

Exit status: 0 on success; 1 when the file cannot be read, counting fails or
the output cannot be written; 2 when the command line is wrong; 3 when an
estimate passed the largest double (about 1.8e308), in which case the CSV is
written all the same, with Inf or NaN in those rows (--log avoids this); 130
or 143 when stopped by SIGINT or SIGTERM."

# --- Worker processes ---------------------------------------------------------

# The state of a run: the writer of its output, and the cluster of
# --workers. Each worker watches this process from the moment it starts and
# ends with it, however it ends (SIGTERM or SIGKILL end R at once), even
# while the cluster is still being made.
cli_state <- new.env(parent = emptyenv())

cli_start_workers <- function(count) {
  cli_state$cluster <- watched_cluster(count)
  future::plan(future::cluster, workers = cli_state$cluster)
}

# Stops the workers, busy or not: a busy worker would only read a request to
# stop once its replicate is done.
cli_stop_workers <- function() {
  cluster <- cli_state$cluster
  if (is.null(cluster)) return(invisible())
  cli_state$cluster <- NULL
  stop_workers(attr(cluster, "pids"))
  try(suppressWarnings(parallel::stopCluster(cluster)), silent = TRUE)
}

# The cores this process may use, as future sees them.
cli_cores_available <- function() {
  cores <- if (requireNamespace("parallelly", quietly = TRUE)) {
    parallelly::availableCores()
  } else {
    parallel::detectCores()
  }
  if (is.na(cores) || cores < 1) 1L else as.integer(cores)
}

# --- Ending -------------------------------------------------------------------

# Ends the run with `status` and, unless NULL, a one-line message on stderr:
# a condition that cli_run() catches.
cli_fail <- function(message, status) {
  stop(structure(class = c("velquist_cli_exit", "condition"),
                 list(message = if (is.null(message)) "" else message, status = status, call = NULL,
                      said = !is.null(message))))
}
cli_done <- function(status = 0L) cli_fail(NULL, status)
cli_usage_error <- function(message) cli_fail(paste0(message, " (see velquist --help)"), 2L)

# Writes `lines` to the run's output.
cli_write_out <- function(lines) {
  cli_state$write(lines)
}

# Writes `lines` to standard output and makes sure they got there. R does not
# report a failed write to its standard output (a full disk, /dev/full, a
# closed descriptor, a file size limit), so on Unix the lines go through
# `cat`, whose exit status does, whatever the size of the output. R learns
# that `cat` is gone only as a broken pipe; why it went, its status says. A
# reader that stopped early (velquist ... | head) is no failure of ours: leave
# quietly, with the status of a process ended by SIGPIPE.
cli_write_stdout <- function(lines) {
  if (.Platform$OS.type != "unix") {
    writeLines(lines)
    return(invisible())
  }
  complaint <- tempfile("velquist-out")
  on.exit(unlink(complaint))
  out <- tryCatch(pipe(paste("exec cat 2>", shQuote(complaint)), "wb"),
                  error = function(e) cli_fail(paste("cannot write the output:", conditionMessage(e)), 1L))
  # A broken pipe is an error of writeLines() or of close(); either way the
  # status of `cat` comes from closing the pipe.
  problem <- tryCatch({
    writeLines(lines, out)
    NULL
  }, error = conditionMessage)
  status <- tryCatch(close(out), error = function(e) NULL)
  if ((is.null(status) || status == 0L) && is.null(problem)) return(invisible())
  signal <- if (is.null(status)) 0L else status %% 128L
  if (signal == 13L) cli_done(141L)
  why <- if (file.exists(complaint)) readLines(complaint, warn = FALSE) else character()
  why <- sub("^.*(write error|error writing)[^:]*: *", "", why[nzchar(why)])
  if (length(why) == 0L && signal == 25L) why <- "the file size limit (ulimit -f) is reached"
  if (length(why) == 0L && !is.null(problem) && !grepl("SIGPIPE", problem, fixed = TRUE)) why <- problem
  cli_fail(paste0("cannot write the output", if (length(why) > 0L) paste0(": ", why[1L]) else ""), 1L)
}

# --- Command line -------------------------------------------------------------

# Splits the arguments into the command, the file and the option values.
cli_parse_args <- function(args) {
  known <- names(cli_options)[cli_options == "value"]
  flags <- names(cli_options)[cli_options == "flag"]
  options <- list()
  positional <- character()
  i <- 1L
  while (i <= length(args)) {
    arg <- args[i]
    if (arg %in% c("-h", "--help")) {
      cli_write_out(cli_usage)
      cli_done(0L)
    }
    if (arg == "--version") {
      cli_write_out(paste("velquist", format(utils::packageVersion("velquist"))))
      cli_done(0L)
    }
    if (startsWith(arg, "--")) {
      name <- sub("^--([^=]*).*$", "\\1", arg)
      if (name %in% flags) {
        if (grepl("=", arg, fixed = TRUE)) cli_usage_error(sprintf("option --%s takes no value", name))
        cli_given_once(options, name)
        options[[name]] <- TRUE
        i <- i + 1L
        next
      }
      if (!name %in% known) cli_usage_error(sprintf("unknown option '%s'", arg))
      if (grepl("=", arg, fixed = TRUE)) {
        value <- sub("^[^=]*=", "", arg)
      } else {
        if (i == length(args)) cli_usage_error(sprintf("option --%s needs a value", name))
        i <- i + 1L
        value <- args[i]
      }
      cli_given_once(options, name)
      options[[name]] <- value
    } else if (startsWith(arg, "-") && nchar(arg) > 1L) {
      cli_usage_error(sprintf("unknown option '%s'", arg))
    } else {
      positional <- c(positional, arg)
    }
    i <- i + 1L
  }
  list(positional = positional, options = options)
}

# An option given twice is a mistake to point out, not a value to overwrite.
cli_given_once <- function(options, name) {
  if (!is.null(options[[name]])) cli_usage_error(sprintf("option --%s is given more than once", name))
}

cli_whole_number <- function(options, name, default, min) {
  value <- options[[name]]
  if (is.null(value)) return(default)
  if (!grepl("^[0-9]+$", value) || as.numeric(value) < min || as.numeric(value) > .Machine$integer.max) {
    cli_usage_error(sprintf("--%s needs a whole number of at least %d, got '%s'", name, min, value))
  }
  as.integer(value)
}

# The factor of --exact-budget: a number from 1 to 1e12 (default 1).
cli_exact_budget <- function(options) {
  value <- options[["exact-budget"]]
  if (is.null(value)) return(1)
  factor <- suppressWarnings(as.numeric(value))
  if (!grepl("^[0-9.eE+]+$", value) || is.na(factor) || factor < 1 || factor > 1e12) {
    cli_usage_error(sprintf("--exact-budget needs a number from 1 to 1e12, got '%s'", value))
  }
  factor
}

cli_main <- function(args) {
  if (length(args) == 0L) cli_usage_error("no command given")
  parsed <- cli_parse_args(args)
  positional <- parsed$positional
  if (length(positional) == 0L) cli_usage_error("no command given")
  if (positional[1L] != "count") cli_usage_error(sprintf("unknown command '%s'", positional[1L]))
  if (length(positional) < 2L) cli_usage_error("count needs a file name")
  if (length(positional) > 2L) cli_usage_error(sprintf("unexpected argument '%s'", positional[3L]))
  path <- positional[2L]

  options <- parsed$options
  exact <- isTRUE(options$exact)
  if (exact) {
    # Exact counts draw nothing: the options of the estimates have no meaning.
    for (name in cli_not_exact) {
      if (!is.null(options[[name]])) cli_usage_error(sprintf("--%s does not apply with --exact", name))
    }
  }
  if (!exact && !is.null(options[["exact-budget"]])) cli_usage_error("--exact-budget applies only with --exact")
  method <- if (is.null(options$method)) "auto" else options$method
  if (!method %in% c("auto", "smc", "walks", "exact")) {
    cli_usage_error(sprintf("--method needs auto, smc, walks or exact, got '%s'", method))
  }
  smc <- method == "smc"
  particles <- if (is.null(options$particles)) "auto" else options$particles
  if (!particles %in% c("auto", "edges", "sweep")) {
    cli_usage_error(sprintf("--particles needs auto, edges or sweep, got '%s'", particles))
  }
  if (!method %in% c("smc", "auto") && !is.null(options$particles)) {
    cli_usage_error("--particles applies only with --method smc or auto")
  }
  # With no samples there is no estimate at all, only NaN; resampling needs
  # two particles at least.
  samples <- cli_whole_number(options, "samples", 1000L, if (smc) 2L else 1L)
  reps <- cli_whole_number(options, "reps", 20L, if (is.null(options$prefixes) && method == "walks") 2L else 1L)
  workers <- cli_whole_number(options, "workers", 1L, 1L)
  seed <- if (is.null(options$seed)) NULL else cli_whole_number(options, "seed", NA, 0L)
  log <- isTRUE(options$log)
  prefixes <- NULL
  if (!is.null(options$prefixes)) {
    parts <- strsplit(options$prefixes, ",", fixed = TRUE)[[1L]]
    if (!grepl("^[0-9]+(,[0-9]+)*$", options$prefixes) ||
        any(as.numeric(parts) < 1 | as.numeric(parts) > .Machine$integer.max)) {
      cli_usage_error(sprintf("--prefixes needs prefix lengths of at least 1, separated by commas, got '%s'",
                          options$prefixes))
    }
    prefixes <- as.integer(parts)
  }
  level <- 0.95
  if (!is.null(options$level)) {
    level <- suppressWarnings(as.numeric(options$level))
    if (is.na(level) || level <= 0 || level >= 1) {
      cli_usage_error(sprintf("--level needs a number between 0 and 1, got '%s'", options$level))
    }
  }

  h <- tryCatch({
    if (path == "-") hgr_read_stdin() else read_hgr(path)
  }, error = function(e) cli_fail(cli_words(conditionMessage(e)), 1L))
  m <- n_edges(h)
  if (!is.null(prefixes) && any(prefixes > m)) {
    cli_usage_error(sprintf("--prefixes names prefix %d, but the hypergraph has %d edge%s",
                        max(prefixes), m, if (m == 1L) "" else "s"))
  }
  if (exact) return(cli_count_exact(h, prefixes, log, cli_exact_budget(options)))

  # The random streams follow from asking for workers, whatever number of
  # them there turn out to be.
  parallel <- workers > 1L
  if (parallel) {
    if (!requireNamespace("future.apply", quietly = TRUE)) {
      cli_fail("--workers needs the future.apply package", 1L)
    }
    cores <- cli_cores_available()
    if (workers > cores) {
      cat(sprintf("velquist: --workers %d lowered to %d, the number of cores available\n", workers, cores),
          file = stderr())
      workers <- cores
    }
    if (workers > 1L) cli_start_workers(workers) else future::plan(future::sequential)
  }
  if (!is.null(seed)) set.seed(seed)
  ci <- tryCatch(
    withCallingHandlers(
      count_indep_ci(h, samples = samples, reps = reps, level = level,
                               parallel = parallel, progress = FALSE, log = log,
                               prefixes = prefixes, method = method, particles = particles),
      # The workers are this script's own, and stopped below.
      message = function(m) invokeRestart("muffleMessage")),
    # A count that must overflow has the status of one that did.
    error = function(e) cli_fail(cli_words(conditionMessage(e)), if (inherits(e, "velquist_overflow")) 3L else 1L))
  cli_stop_workers()
  cli_write_out(cli_csv_lines(ci))

  beyond <- if (log) integer(0) else which(!is.finite(ci$estimate))
  if (length(beyond) > 0L) {
    shown <- ci$edges[beyond[seq_len(min(length(beyond), 5L))]]
    cli_fail(sprintf("%d estimate%s passed the largest double (about 1.8e308) and %s written as Inf or NaN: prefix%s %s%s; use --log for counts of any size",
                 length(beyond), if (length(beyond) == 1L) "" else "s",
                 if (length(beyond) == 1L) "is" else "are", if (length(beyond) == 1L) "" else "es",
                 paste(shown, collapse = ", "), if (length(beyond) > length(shown)) ", ..." else ""), 3L)
  }
}

# Writes the exact counts of `prefixes` (every prefix for NULL). Doubles hold
# every whole number up to 2^53 exactly; past that the counts are written
# from gmp's big integers, and without gmp refused rather than rounded.
cli_count_exact <- function(h, prefixes, log, budget = 1) {
  big <- !log && requireNamespace("gmp", quietly = TRUE)
  counts <- tryCatch(
    count_indep_exact(h, prefixes = prefixes, log = log, bigz = big, budget = budget),
    error = function(e) cli_fail(cli_words(conditionMessage(e)), 1L))
  edges <- if (is.null(prefixes)) seq_len(n_edges(h)) else prefixes
  text <- if (log) {
    cli_exact_text(counts)
  } else if (big) {
    as.character(counts)
  } else {
    beyond <- which(!(counts < 2^53))
    if (length(beyond) > 0L) {
      cli_fail(sprintf("the exact count of prefix %d passes 2^53, more than a double holds exactly; install the gmp package to write it exactly, or use --log",
                   edges[beyond[1L]]), 1L)
    }
    sprintf("%.0f", counts)
  }
  header <- if (log) "edges,log_count" else "edges,count"
  cli_write_out(c(header, if (length(edges) > 0L) paste(edges, text, sep = ",")))
}

# Writes each number in its shortest form that reads back as the same double,
# so that the CSV holds exactly what count_indep_ci() returned; NA, NaN and
# Inf as R writes them.
cli_exact_text <- function(x) {
  text <- sprintf("%.15g", x)
  lossy <- is.finite(x)
  lossy[lossy] <- as.numeric(text[lossy]) != x[lossy]
  text[lossy] <- sprintf("%.17g", x[lossy])
  text
}

cli_csv_lines <- function(ci) {
  columns <- c("edges", "estimate", "std_error", "lower", "upper", "rel_error")
  # Intervals of chosen prefixes come with the diagnostics of their walks,
  # those of one particle run with its surviving Eves.
  columns <- c(columns, intersect(c("ess", "pareto_k", "eves", "flagged"), names(ci)))
  header <- paste(columns, collapse = ",")
  if (nrow(ci) == 0L) return(header)
  cells <- lapply(columns, function(column) {
    value <- ci[[column]]
    if (is.integer(value) || is.logical(value)) as.character(value) else cli_exact_text(value)
  })
  c(header, do.call(paste, c(cells, sep = ",")))
}

