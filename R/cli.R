#' The velquist command line
#'
#' `velquist_cli()` runs the command line, `velquist count FILE.hgr
#' [options]`, with the arguments `args`: it reads the hypergraph, counts or
#' estimates as the options say, and writes CSV to standard output. The
#' script `exec/velquist` of the installed package calls it; run
#' `velquist --help` for the options. To put the script on the `PATH`:
#'
#' ```
#' bin=$([ "$(id -u)" -eq 0 ] && echo /usr/local/bin || echo ~/.local/bin); mkdir -p "$bin"
#' ln -sf "$(Rscript -e 'cat(system.file("exec", "velquist", package = "velquist"))')" "$bin/velquist"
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
  old <- list(write = cli_state$write, say = cli_state$say)
  cli_state$write <- write
  cli_state$say <- say
  on.exit({
    cli_state$write <- old$write
    cli_state$say <- old$say
  })
  warned <- character()
  one_line <- function(text) gsub("[[:space:]]*\n[[:space:]]*", " ", trimws(text))
  status <- tryCatch(
    withCallingHandlers({
      cli_main(args)
      0L
    }, warning = function(w) {
      if (!inherits(w, "velquist_overflow")) {
        warned <<- union(warned, one_line(cli_say_condition(w)))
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
      say(paste0("velquist: ", one_line(cli_say_condition(e))))
      1L
    })
  cli_stop_workers()
  # A reader that stopped early has heard all it wants: nothing more is said.
  if (!status %in% c(130L, 141L)) for (w in warned) say(paste0("velquist: warning: ", w))
  status
}

cli_say <- function(line) cat(line, "\n", sep = "", file = stderr())

# The options, in the order --help and the help page give them: each entry
# is the option's name, the argument of the R functions it stands for (where
# there is one: the package's messages about that argument name the option),
# the placeholder of its value (NA for a flag), the runs it applies to
# ("all", "estimates": not with --exact, "exact": only with it, "smc": only
# with --method smc or auto), the values it takes where they are a few names
# (the first the default) and its text. The parser takes
# the names, placeholders and scopes from here, and --help and
# ?velquist_command_line the text, so that the three never disagree. The
# text is markdown: `code` and [function()] read as themselves in --help.
cli_option_table <- list(
  list(name = "method", arg = "method", value = "M", applies = "estimates", choices = c("auto", "smc", "walks", "exact"), text =
    "as `method` of [count_indep_ci()]: `auto` (the default) for exact counts where they take about a second, else particles; `smc` for particles with resampling (every prefix by default); `walks` for the weighted random walks; `exact` for exact counts as intervals of zero width"),
  list(name = "particles", arg = "particles", value = "K", applies = "smc", choices = c("auto", "edges", "sweep"), text =
    "with `--method smc` or `auto`, the kind of particles, as `particles` of [count_indep_ci()]: `auto` (the default: over a sweep for at most 4 prefixes of a hypergraph whose order is narrow, over the edges otherwise), `edges` or `sweep`"),
  list(name = "exact", value = NA, applies = "all", text =
    "count exactly, as [count_indep_exact()], by its engines (a sweep over a vertex order, a tree decomposition, branching on vertices): nothing is drawn, so the options of the estimates (`--samples`, `--reps`, `--level`, `--seed`, `--workers`, `--method`, `--particles`, `--threads`) are refused as not applying; `--prefixes` and `--log` work as with the estimates. A hypergraph out of their reach (see [exact_plan()]) is refused with status 1. Counts past 2^53 need the gmp package to be written exactly, or `--log`"),
  list(name = "exact-budget", arg = "budget", value = "X", applies = "exact", text =
    "with `--exact`, raise the budget of work and states by the factor X, from 1 to 1e12 (default 1), as `budget` of [count_indep_exact()], for a count that may take X times as long; memory still bounds it"),
  list(name = "samples", arg = "samples", value = "N", applies = "estimates", text =
    "the sample budget of each replicate, a whole number of at least 1 (default 1000), as `samples` of [count_indep_ci()]; for the particles (`--method smc`, or `auto` where it estimates) the number of particles, at least 2"),
  list(name = "reps", arg = "reps", value = "N", applies = "estimates", text =
    "the number of independent replicates, a whole number of at least 1, or of at least 2 with `--method walks` without `--prefixes` (default 20). A run projected to take longer than 30 s says so on standard error before the first replicate"),
  list(name = "level", arg = "level", value = "X", applies = "estimates", text =
    "the confidence level of the intervals, a number strictly between 0 and 1 (default 0.95)"),
  list(name = "seed", value = "N", applies = "estimates", text =
    "a whole number of at least 0 for [set.seed()]; the same seed gives the same numbers as [count_indep_ci()] after `set.seed(N)` in R. Without it, the numbers differ from run to run"),
  list(name = "fugacity", arg = "fugacity", value = "X", applies = "all", text =
    "the fugacity of the hard-core model, a positive finite number (default 1, the plain count), as `fugacity` of [count_indep_ci()] and [count_indep_exact()]: the counts become its partition function, each vertex of a set weighing X. The weighted random walks count no weights: `--method walks` refuses a fugacity other than 1. With `--exact`, a count at a whole fugacity is written in full, at another one as the shortest double that reads back the same"),
  list(name = "log", arg = "log", value = NA, applies = "all", text =
    "count in logarithms, as `log = TRUE` of [count_indep_ci()]: the `estimate`, `lower` and `upper` columns hold natural logarithms, computed so that no count of any size overflows, and `std_error` the standard error of the logarithm; `rel_error` is the same either way"),
  list(name = "prefixes", arg = "prefixes", value = "K,K,...", applies = "all", text =
    "estimate only these prefix lengths, as `prefixes` of [count_indep_ci()]: one row each, in the order given (default: every prefix); with `--method walks` each from walks of its own, with their diagnostics"),
  list(name = "workers", value = "N", applies = "estimates", text =
    "run the replicates in N local R processes (needs the future.apply package), at most one per core available: a larger N is lowered, with a note on standard error. The numbers then come from parallel random streams, as with `count_indep_ci(parallel = TRUE)`, the same for every N above 1, and differ from those of a run with one worker (default 1). The workers are stopped however the run ends"),
  list(name = "threads", arg = "threads", value = "N", applies = "smc", text =
    "with `--method smc` or `auto`, the threads of each run of particles, a whole number from 1 to 256, as `threads` of [count_indep_ci()] (default: the option `velquist.threads`, else half the cores this process may use). Every particle draws from a random stream of its own, keyed by the seed: the numbers are the same for every N"),
  list(name = "help", value = NA, applies = "all", short = "h", text =
    "print this usage text and exit with status 0; the arguments after it are not looked at"),
  list(name = "version", value = NA, applies = "all", text =
    "print the version of velquist and exit with status 0")
)

# The columns of the CSV, each with the runs that write it and its text.
cli_column_table <- list(
  list(name = "edges", when = "always", text = "the prefix length k: the row is about the first k edges"),
  list(name = "estimate", when = "estimates", text = "the mean of the replicates (with `--log`, its natural logarithm)"),
  list(name = "std_error", when = "estimates", text = "the standard error of that mean (with `--log`, the standard error of its logarithm)"),
  list(name = "lower", when = "estimates", text = "the lower bound of the confidence interval"),
  list(name = "upper", when = "estimates", text = "the upper bound of the confidence interval"),
  list(name = "rel_error", when = "estimates", text = "the standard error over the estimate"),
  list(name = "ess", when = "with `--prefixes` (the walks)", text = "the effective sample size of the walks"),
  list(name = "pareto_k", when = "with `--prefixes` (the walks)", text = "the fitted shape of the upper tail of the walks' weights"),
  list(name = "eves", when = "with `--method smc` and `--reps 1`", text = "the first-generation ancestors of the particles left"),
  list(name = "flagged", when = "with `--prefixes` or `--method smc`", text = "`TRUE` where the interval is not to be trusted (also named in a warning on standard error), else `FALSE`"),
  list(name = "count", when = "with `--exact`", text = "the exact count, a whole number written in full"),
  list(name = "log_count", when = "with `--exact` and `--log`", text = "the natural logarithm of the exact count")
)

# The exit statuses and what each means.
cli_status_table <- list(
  list(status = "0", text = "success, or `--help` or `--version`"),
  list(status = "1", text = "the file cannot be read or does not follow the hMETIS format, counting fails (including `--workers` without the future.apply package, `--exact` on a hypergraph too wide to count, and `--exact` past 2^53 without the gmp package), or the output cannot be written, whatever its size (a full disk, a closed standard output, the file size limit of `ulimit -f`)"),
  list(status = "2", text = "the command line is wrong: no or an unknown command, a missing file name, an extra argument, an unknown option, an option given twice, an option without a value or with a bad one, a prefix length past the number of edges, an option that does not apply"),
  list(status = "3", text = "an estimate passed the largest double (about 1.8e308): the CSV is written all the same, with `Inf` or `NaN` in those rows, and standard error names them (`--log` avoids this)"),
  list(status = "130, 143", text = "stopped by SIGINT (Ctrl-C) or SIGTERM, with nothing on standard error"),
  list(status = "141", text = "the reader of the output stopped early, as in `velquist count FILE.hgr | head -3`: the script ends quietly, as a process ended by SIGPIPE, writing nothing more, warnings included")
)

cli_options <- vapply(cli_option_table, function(o) if (is.na(o$value)) "flag" else "value", character(1))
names(cli_options) <- vapply(cli_option_table, `[[`, character(1), "name")
cli_options <- cli_options[!names(cli_options) %in% c("help", "version")]
cli_applies <- vapply(cli_option_table, `[[`, character(1), "applies")
names(cli_applies) <- vapply(cli_option_table, `[[`, character(1), "name")
cli_not_exact <- names(cli_applies)[cli_applies %in% c("estimates", "smc")]

# The table's markdown as plain text for --help: `code` and [fun()] as they
# read.
cli_plain <- function(text) {
  text <- gsub("`", "", text, fixed = TRUE)
  gsub("\\[([^]]*)\\]", "\\1", text)
}

# The text of --help, from the tables.
cli_help <- function() {
  wrap <- function(text, indent, first = strrep(" ", indent)) {
    lines <- strwrap(cli_plain(text), width = 78 - indent)
    paste0(c(first, rep(strrep(" ", indent), length(lines) - 1L)), lines)
  }
  options <- unlist(lapply(cli_option_table, function(o) {
    label <- paste0(if (!is.null(o$short)) paste0("-", o$short, ", "), "--", o$name,
                    if (!is.na(o$value)) paste0(" ", o$value))
    if (nchar(label) <= 13L) {
      wrap(o$text, 16L, paste0("  ", formatC(label, width = -14L)))
    } else {
      c(paste0("  ", label), wrap(o$text, 16L))
    }
  }))
  columns <- unlist(lapply(cli_column_table, function(col) {
    wrap(paste0(if (col$when %in% c("always", "estimates")) "" else paste0(col$when, ": "), col$text), 16L,
         paste0("  ", formatC(col$name, width = -14L)))
  }))
  statuses <- unlist(lapply(cli_status_table, function(st) {
    wrap(st$text, 16L, paste0("  ", formatC(st$status, width = -14L)))
  }))
  c("Usage: velquist count FILE.hgr [options]",
    "       velquist count - [options]",
    "       velquist --help | --version",
    "",
    strwrap(paste("Estimates, for k = 1 .. m, the number of independent sets (vertex sets that",
                  "contain no edge entirely) of the first k edges of the hypergraph in FILE.hgr,",
                  "an hMETIS file (plain, or compressed with gzip, bzip2 or xz), and prints one",
                  "CSV row per prefix. A FILE of - reads the hypergraph from standard input,",
                  "plain or compressed."), width = 78),
    "", "Options:", options,
    "", "Columns of the CSV:", columns,
    "", "Exit status:", statuses)
}

# The sections Options, Output and Exit status of ?velquist_command_line, as
# roxygen lines, from the same tables (called by @eval).
cli_rd_sections <- function() {
  item <- function(label, text) paste0("#'   \\item{", label, "}{", text, ".}")
  options <- vapply(cli_option_table, function(o) {
    label <- paste0(if (!is.null(o$short)) paste0("`-", o$short, "`, "), "`--", o$name,
                    if (!is.na(o$value)) paste0(" ", o$value), "`")
    item(label, o$text)
  }, character(1))
  columns <- vapply(cli_column_table, function(col) {
    item(paste0("`", col$name, "`"),
         paste0(if (col$when %in% c("always", "estimates")) "" else paste0(col$when, ": "), col$text))
  }, character(1))
  statuses <- vapply(cli_status_table, function(st) item(st$status, st$text), character(1))
  c("@section Options:",
    "Each option that takes a value takes it as the next argument",
    "(`--samples 500`) or after an equals sign (`--samples=500`). An option",
    "given twice is an error, rather than the last one winning.",
    "\\describe{", sub("^#' ", "", options), "}",
    "",
    "@section Output:",
    "CSV on standard output: a header line, then one row per edge prefix (none",
    "for a hypergraph without edges), with the columns of [count_indep_ci()]",
    "(`edges,estimate,std_error,lower,upper,rel_error`, and more as below) or,",
    "with `--exact`, `edges,count` (`edges,log_count` with `--log`):",
    "\\describe{", sub("^#' ", "", columns), "}",
    "Every number is written with as many digits as it takes to read back the",
    "same double, so `read.csv()` of the output gives exactly what",
    "[count_indep_ci()] returned. Exact counts past 2^53, which a double cannot",
    "hold exactly, come from [gmp::bigz] integers. A run projected to take",
    "longer than 30 s says so first on standard error, in a line starting",
    "`velquist: note: `.",
    "",
    "@section Exit status:",
    "\\describe{", sub("^#' ", "", statuses), "}",
    "Every failure ends with one line on standard error, starting with",
    "`velquist: `, and (but for status 3) nothing on standard output.")
}

# The package's conditions speak R; a shell user needs the options. Those
# that carry fields are said from them in the command line's terms; any
# other is said as its message is.
cli_say_condition <- function(cnd) {
  if (inherits(cnd, "velquist_exact_refused")) {
    remedies <- c(budget = paste0("Raise --exact-budget (now ", format(cnd$budget), ") to allow more work"),
                  smc = "leave out --exact and use --method smc for an estimate")
    return(paste0("cannot count prefix ", cnd$prefix, " exactly: ", cnd$reasons, ".",
                  if (!is.null(cnd$counted)) paste0(" Prefix ", cnd$counted, " can be counted."),
                  " ", paste(remedies[cnd$remedy], collapse = ", or "), "."))
  }
  if (inherits(cnd, "velquist_overflow") && !is.null(cnd$what)) {
    return(paste0(cnd$what, if (identical(cnd$remedy, "log")) " Use --log for counts of any size."))
  }
  if (inherits(cnd, "velquist_untrusted")) {
    return(paste0("the ", cnd$noun, if (length(cnd$prefixes) > 1L) "s", " of ", name_prefixes(cnd$prefixes),
                  " cannot be trusted: ", cnd$why, " ", paste(cli_remedies[cnd$remedy], collapse = ", or "), "."))
  }
  if (inherits(cnd, "velquist_input_error") && !is.null(cnd$arg)) {
    subject <- cli_subject(cnd$arg)
    # Too few particles, with the method that takes them.
    if (!is.na(subject) && identical(cnd$method, "smc") && !is.null(cnd$least)) {
      return(paste0(subject, " must be at least ", cnd$least, " with --method smc (the number of particles), not ",
                    cnd$value, "."))
    }
    if (!is.na(subject) && !is.null(cnd$rest)) return(paste0(subject, cnd$rest))
  }
  conditionMessage(cnd)
}

# What the command line calls the R argument `arg`: its option, or for the
# hypergraph what it is; NA for an argument it has no word for.
cli_subject <- function(arg) {
  if (identical(arg, "h")) return("the hypergraph")
  for (o in cli_option_table) if (identical(o$arg, arg)) return(paste0("--", o$name))
  NA_character_
}

# The remedies of an untrusted interval (see untrusted_remedies) in the
# command line's terms.
cli_remedies <- c(
  samples = "Raise --samples",
  reps = "use --reps 2 or more",
  auto = "leave --method to auto",
  prefixes = "estimate the prefixes wanted with --prefixes",
  order = "estimate the prefixes wanted with --prefixes, whose edges the particles take in an order of their own"
)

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
  stop_processes(attr(cluster, "pids"))
  try(suppressWarnings(parallel::stopCluster(cluster)), silent = TRUE)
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
# `cat`, whose exit status does, whatever the size of the output. The shell
# around `cat` notes that status in a file and then reads what is left of
# the lines itself, so that R never writes into a pipe without a reader: on
# a broken pipe R would raise an error out of close() before it learns the
# status, and which of the writes meets the broken pipe depends on how the
# processes happen to be scheduled. A reader that stopped early
# (velquist ... | head) is no failure of ours: leave quietly, with the status
# of a process ended by SIGPIPE.
cli_write_stdout <- function(lines) {
  if (.Platform$OS.type != "unix") {
    writeLines(lines)
    return(invisible())
  }
  complaint <- tempfile("velquist-out")
  noted <- tempfile("velquist-status")
  on.exit(unlink(c(complaint, noted)))
  command <- sprintf("{ cat 2> %s; echo $? > %s; cat > /dev/null; }", shQuote(complaint), shQuote(noted))
  out <- tryCatch(pipe(command, "wb"),
                  error = function(e) cli_fail(paste("cannot write the output:", conditionMessage(e)), 1L))
  problem <- tryCatch({
    writeLines(lines, out)
    NULL
  }, error = conditionMessage)
  closed <- tryCatch(close(out), error = conditionMessage)
  status <- if (file.exists(noted)) suppressWarnings(as.integer(readLines(noted, warn = FALSE)[1L])) else NA
  if (identical(status, 0L) && is.null(problem) && !is.character(closed)) return(invisible())
  signal <- if (!is.na(status) && status > 128L) status - 128L else 0L
  if (signal == 13L) cli_done(141L)
  why <- if (file.exists(complaint)) readLines(complaint, warn = FALSE) else character()
  why <- sub("^.*(write error|error writing)[^:]*: *", "", why[nzchar(why)])
  # SIGXFSZ: the shell may have named the signal in the complaint itself.
  if (signal == 25L) why <- "the file size limit (ulimit -f) is reached"
  if (length(why) == 0L && !is.null(problem)) why <- problem
  if (length(why) == 0L && is.character(closed)) why <- closed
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
      cli_write_out(cli_help())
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

# The value of an option of choices, as the table lists them (the first is
# the default).
cli_choice <- function(options, name) {
  choices <- Filter(function(o) o$name == name, cli_option_table)[[1L]]$choices
  value <- options[[name]]
  if (is.null(value)) return(choices[[1L]])
  if (!value %in% choices) {
    listed <- if (length(choices) == 2L) paste(choices, collapse = " or ") else
      paste0(paste(choices[-length(choices)], collapse = ", "), " or ", choices[length(choices)])
    cli_usage_error(sprintf("--%s needs %s, got '%s'", name, listed, value))
  }
  value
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
  for (name in names(cli_applies)[cli_applies == "exact"]) {
    if (!exact && !is.null(options[[name]])) cli_usage_error(sprintf("--%s applies only with --exact", name))
  }
  method <- cli_choice(options, "method")
  smc <- method == "smc"
  particles <- cli_choice(options, "particles")
  for (name in names(cli_applies)[cli_applies == "smc"]) {
    if (!method %in% c("smc", "auto") && !is.null(options[[name]])) {
      cli_usage_error(sprintf("--%s applies only with --method smc or auto", name))
    }
  }
  # With no samples there is no estimate at all, only NaN; resampling needs
  # two particles at least.
  samples <- cli_whole_number(options, "samples", 1000L, if (smc) 2L else 1L)
  reps <- cli_whole_number(options, "reps", 20L, if (is.null(options$prefixes) && method == "walks") 2L else 1L)
  workers <- cli_whole_number(options, "workers", 1L, 1L)
  threads <- cli_whole_number(options, "threads", NULL, 1L)
  if (!is.null(threads) && threads > thread_limit) {
    cli_usage_error(sprintf("--threads needs a whole number from 1 to %d, got '%s'", thread_limit, options$threads))
  }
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
  }, error = function(e) cli_fail(cli_say_condition(e), 1L))
  m <- n_edges(h)
  if (!is.null(prefixes) && any(prefixes > m)) {
    cli_usage_error(sprintf("--prefixes names prefix %d, but the hypergraph has %d edge%s",
                        max(prefixes), m, if (m == 1L) "" else "s"))
  }
  fugacity <- 1
  if (!is.null(options$fugacity)) {
    fugacity <- suppressWarnings(as.numeric(options$fugacity))
    if (is.na(fugacity) || !is.finite(fugacity) || fugacity <= 0) {
      cli_usage_error(sprintf("--fugacity needs a positive finite number, got '%s'", options$fugacity))
    }
    if (method == "walks" && fugacity != 1) {
      cli_usage_error("--fugacity other than 1 does not apply with --method walks, which counts no weights")
    }
  }
  if (exact) return(cli_count_exact(h, prefixes, log, cli_exact_budget(options), fugacity))

  # The random streams follow from asking for workers, whatever number of
  # them there turn out to be.
  parallel <- workers > 1L
  if (parallel) {
    if (!requireNamespace("future.apply", quietly = TRUE)) {
      cli_fail("--workers needs the future.apply package", 1L)
    }
    cores <- cores_available()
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
                               prefixes = prefixes, method = method, particles = particles,
                               fugacity = fugacity, threads = threads),
      # The cost of a long run is said in the command line's terms, from the
      # notice's fields; the workers are this script's own, and stopped
      # below, whatever future says of them.
      message = function(m) {
        if (inherits(m, "velquist_cost")) cli_state$say(cli_cost_note(m))
        invokeRestart("muffleMessage")
      }),
    # A count that must overflow has the status of one that did.
    error = function(e) cli_fail(cli_say_condition(e), if (inherits(e, "velquist_overflow")) 3L else 1L))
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

# The line that tells the projected cost of a run, from the fields of the
# package's notice (see tell_cost()).
cli_cost_note <- function(notice) {
  cheaper <- notice$alternatives[!is.na(notice$alternatives)]
  ways <- c(smc = "--method smc", exact = "--exact")[names(cheaper)]
  paste0("velquist: note: the run", if (notice$reps > 1L) paste0(" of ", notice$reps, " replicates"),
         " is projected to take ", duration(notice$seconds),
         if (length(cheaper) > 0L) paste0("; ", paste(ways, vapply(cheaper, duration, character(1)), collapse = ", or "),
                                          " instead"))
}

# Writes the exact counts of `prefixes` (every prefix for NULL), the rows as
# they are counted. Doubles hold every whole number up to 2^53 exactly; past
# that the counts are written from gmp's big integers, and without gmp
# refused rather than rounded.
cli_count_exact <- function(h, prefixes, log, budget = 1, fugacity = 1) {
  whole <- fugacity == round(fugacity) && fugacity < 2^63
  big <- !log && cli_has_gmp() && whole
  edges <- if (is.null(prefixes)) seq_len(n_edges(h)) else prefixes
  header <- if (log) "edges,log_count" else "edges,count"
  if (length(edges) == 0L) return(cli_write_out(header))
  # The rows go out as they are counted, in runs of prefixes that double,
  # so that a long count shows its first rows at once and the calls stay
  # few; the header goes with the first run, so that a refusal of the first
  # prefixes writes nothing.
  start <- 1L
  run <- 1L
  while (start <= length(edges)) {
    chunk <- edges[start:min(length(edges), start + run - 1L)]
    counts <- tryCatch(
      count_indep_exact(h, prefixes = chunk, log = log, bigz = big, budget = budget, fugacity = fugacity),
      error = function(e) cli_fail(cli_say_condition(e), 1L))
    text <- if (log || !whole) {
      cli_exact_text(counts)
    } else if (big) {
      as.character(counts)
    } else {
      beyond <- which(!(counts < 2^53))
      if (length(beyond) > 0L) {
        cli_fail(sprintf("the exact count of prefix %d passes 2^53, more than a double holds exactly; install the gmp package to write it exactly, or use --log",
                     chunk[beyond[1L]]), 1L)
      }
      sprintf("%.0f", counts)
    }
    cli_write_out(c(if (start == 1L) header, paste(chunk, text, sep = ",")))
    start <- start + run
    run <- run * 2L
  }
}

# Whether the gmp package is there to write counts past 2^53 (a function of
# its own, for the tests to say it is not).
cli_has_gmp <- function() requireNamespace("gmp", quietly = TRUE)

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

#' The velquist command line
#'
#' The `velquist` script, installed with the package, estimates the number of
#' independent sets of every edge prefix of a hypergraph stored in an hMETIS
#' file, with error bars, or counts them exactly, and prints them as CSV. It
#' runs [count_indep_ci()] (or with `--exact` [count_indep_exact()]) on
#' [read_hgr()] of the file, so that shell scripts and batch jobs can count
#' without writing R.
#'
#' @section Usage:
#' ```
#' velquist count FILE.hgr [options]
#' velquist count - [options]
#' velquist --help | --version
#' ```
#' The script is `system.file("exec", "velquist", package = "velquist")`; run
#' it directly (it starts with `#!/usr/bin/env -S Rscript --default-packages=NULL`,
#' which needs an `env` that takes `-S`: GNU coreutils 8.30 or later, macOS
#' or the BSDs) or as `Rscript path/to/velquist count FILE.hgr`; from R,
#' [velquist_cli()] runs the same. To have the command `velquist`
#' on the `PATH`, link it once into a folder of the `PATH` (here
#' `~/.local/bin`; `/usr/local/bin` as root), and run it by name:
#' ```
#' bin=$([ "$(id -u)" -eq 0 ] && echo /usr/local/bin || echo ~/.local/bin); mkdir -p "$bin"
#' ln -sf "$(Rscript -e 'cat(system.file("exec", "velquist", package = "velquist"))')" "$bin/velquist"
#' velquist count graph.hgr --samples 10000 --reps 20 --seed 1 > counts.csv
#' ```
#' The link follows the package when it is installed again in the same
#' library.
#'
#' `FILE.hgr` is read by [read_hgr()], so it may be compressed with gzip,
#' bzip2 or xz, and compressed data is checked to its end. A `FILE` of `-`
#' (and only that: a file named `stdin` is a file) reads the hypergraph from
#' standard input, plain or compressed alike (`gzip -dc` is not needed).
#'
#' @eval cli_rd_sections()
#'
#' @seealso [count_indep_ci()], which computes the numbers, and
#'   [count_indep_exact()] for `--exact`; [read_hgr()] for
#'   the file format.
#' @examples
#' script <- system.file("exec", "velquist", package = "velquist")
#' fano <- system.file("extdata", "fano.hgr", package = "velquist")
#' \donttest{
#' csv <- system2(file.path(R.home("bin"), "Rscript"),
#'                c(shQuote(script), "count", shQuote(fano), "--samples", "200",
#'                  "--reps", "5", "--seed", "1"), stdout = TRUE)
#' read.csv(text = csv)
#' }
#' # The same numbers in R
#' set.seed(1)
#' count_indep_ci(read_hgr(fano), samples = 200, reps = 5)
#' @name velquist_command_line
NULL
