# The checks of the user's input, shared by every entry point: each written
# once, with one wording.

# Errors about the caller's input: no call in the message, which names the
# argument at fault itself. The condition, also of class `velquist_input_error`,
# carries that argument as the R API names it (`arg`, or NULL), the function
# (`fun`, or NULL) and, where the message opens with the argument, what it
# says of it (`rest`), and any further `fields`, so that a front end (the
# command line) can name the argument in its own terms.
stop_input <- function(..., arg = NULL, fun = NULL, fields = list()) {
  text <- paste0(...)
  subject <- if (!is.null(arg)) paste0("`", arg, "`")
  rest <- if (!is.null(subject) && startsWith(text, subject)) substring(text, nchar(subject) + 1L)
  # Still first a simpleError, as R users (and their handlers) have known it.
  stop(structure(class = c("simpleError", "velquist_input_error", "error", "condition"),
                 c(list(message = text, call = NULL, arg = arg, fun = fun, rest = rest), fields)))
}

# Functions and methods that take no options for some input refuse any,
# rather than ignore an `n` the caller may think is used: `fun` takes no
# further arguments for `input`.
check_no_dots <- function(..., fun = "as_hypergraph()", input) {
  if (...length() > 0L) {
    given <- names(list(...))
    if (is.null(given)) given <- character(...length())
    given <- ifelse(nzchar(given), paste0("`", given, "`"), "an unnamed argument")
    stop_input(fun, " takes no further arguments for ", input, ", but got ",
               paste(given, collapse = ", "), ".")
  }
}

# A count (n, m, samples, ...): one whole number in least..limit.  Returns it as an
# integer.
check_count <- function(x, arg, limit = .Machine$integer.max, least = 0) {
  what <- paste0("a single whole number between ", least, " and ", format(limit, scientific = FALSE))
  if (!(is.integer(x) || is.double(x)) || is.object(x) || length(x) != 1L) {
    stop_input(arg = arg, "`", arg, "` must be ", what, ", not ", describe_value(x), ".")
  }
  if (is.na(x) || !is.finite(x) || x != round(x) || x < least || x > limit) {
    stop_input(arg = arg, "`", arg, "` must be ", what, ", not ", format_value(x), ".")
  }
  as.integer(x)
}

# Stops at the first of the numbers `x` (vertices or edges) that is not a
# whole number from 1, or, with a `limit`, that is above it.  `where(i)` says
# where number i stands, as the subject of the message ("`edges[[2]]`", "Row
# 3 of the vertex column"); `unit` and `units` name what the numbers number,
# and `beyond` says what the limit is ("the hypergraph has 5 vertices").
check_numbers <- function(x, where, unit, units, limit = NULL, beyond = NULL) {
  i <- first_true(is.na(x))
  if (!is.na(i)) {
    stop_input(where(i), " has ", format_value(x[i]), " for a ", unit, "; every ", unit,
               " must be a whole number from 1.")
  }
  i <- first_true(!is.finite(x) | x != round(x) | x < 1)
  if (!is.na(i)) {
    stop_input(where(i), " names ", unit, " ", format_value(x[i]), ", but ", units,
               " are numbered with whole numbers from 1.")
  }
  if (!is.null(limit)) {
    i <- first_true(x > limit)
    if (!is.na(i)) stop_input(where(i), " names ", unit, " ", format_value(x[i]), ", but ", beyond, ".")
  }
}

# What the largest vertex may be: `n`, or R's largest integer without one.
vertex_limit <- function(n) {
  if (is.null(n)) {
    list(limit = .Machine$integer.max,
         beyond = paste("a hypergraph can have at most", .Machine$integer.max, "vertices"))
  } else {
    list(limit = n, beyond = paste0("the hypergraph has ", plural(n, "vertex", "vertices")))
  }
}

# Splits `values` into a list of `m` vectors by the edge number (1..m) of each
# value; edges with no values get empty vectors.  Building the factor by hand
# spares factor() turning every number into a string.
split_by_edge <- function(values, edge_of, m) {
  edge_factor <- structure(as.integer(edge_of), levels = as.character(seq_len(m)), class = "factor")
  unname(split(values, edge_factor))
}

first_true <- function(x) {
  i <- which(x)
  if (length(i) == 0L) NA_integer_ else i[1L]
}

# Checks a list of edges against the vertex count `n` (NULL: no limit but R's
# integers) and returns `edges` (integer vectors in ascending order without
# repeats) and `largest` (the largest vertex named, or 0).  With `canonical`,
# the edges must already be in that form, as in a hypergraph object; without,
# they are sorted and repeats dropped.  `arg` is the name used in messages.
check_edges <- function(edges, n, arg, canonical) {
  m <- length(edges)
  if (m > .Machine$integer.max) {
    stop_input(arg = arg, "`", arg, "` has ", m, " edges; a hypergraph can have at most ",
               .Machine$integer.max, ".")
  }
  numeric_edge <- vapply(edges, function(e) (is.integer(e) || is.double(e)) && !is.object(e),
                         logical(1), USE.NAMES = FALSE)
  if (!all(numeric_edge)) {
    k <- which(!numeric_edge)[1L]
    hint <- if (is.logical(edges[[k]]) && length(edges[[k]]) > 0L) {
      " (use which() to turn a logical mask into vertex numbers)"
    } else if (is.null(edges[[k]])) {
      " (use integer(0) for an edge without vertices)"
    } else {
      ""
    }
    stop_input("`", arg, "[[", k, "]]` must be a vector of vertex numbers, not ",
               describe_value(edges[[k]]), hint, ".")
  }

  sizes <- lengths(edges)
  vertices <- unlist(edges, use.names = FALSE)
  if (is.null(vertices)) vertices <- integer(0)
  edge_of <- rep.int(seq_len(m), sizes)
  where <- function(i) paste0("`", arg, "[[", edge_of[i], "]]`")

  bound <- vertex_limit(n)
  check_numbers(vertices, where, "vertex", "vertices", bound$limit, bound$beyond)
  vertices <- as.integer(vertices)
  largest <- if (length(vertices) > 0L) max(vertices) else 0L

  # Within an edge, each vertex must come after the one before it.
  L <- length(vertices)
  same_edge <- edge_of[-1L] == edge_of[-L]
  ascending <- !same_edge | vertices[-1L] > vertices[-L]
  if (!all(ascending)) {
    if (canonical) {
      i <- which(!ascending)[1L] + 1L
      fault <- if (vertices[i] == vertices[i - 1L]) {
        paste0("names vertex ", vertices[i], " twice")
      } else {
        "is not in ascending order"
      }
      stop_input(where(i), " ", fault,
                 "; a hypergraph's edges are sets in ascending order. Build it with hypergraph().")
    }
    ord <- order(edge_of, vertices)
    vertices <- vertices[ord]
    edge_of <- edge_of[ord]
    keep <- c(TRUE, edge_of[-1L] != edge_of[-L] | vertices[-1L] != vertices[-L])
    vertices <- vertices[keep]
    edge_of <- edge_of[keep]
  }
  list(edges = split_by_edge(vertices, edge_of, m), largest = largest)
}

# A hypergraph is a list of its class.  Anything else of the class (an
# environment, say) is refused before any field is read or set, so that no
# check can change the caller's object in place.
check_hypergraph_class <- function(h, arg) {
  if (!inherits(h, "velquist_hypergraph")) {
    stop_input(arg = arg, "`", arg, "` must be a hypergraph made by hypergraph() or as_hypergraph(), not ",
               describe_value(h), ".")
  }
  if (typeof(h) != "list") {
    stop_input(arg = arg, "`", arg, "` has the class of a hypergraph but is ", article(typeof(h)), " ",
               typeof(h), ", not a list; make it with hypergraph() or as_hypergraph().")
  }
}

# Checks a hypergraph object in full, since its fields can be changed by
# hand, and returns it with `n` an integer and the edges integer vectors.
# Fields are read by their exact names with .subset2(): `$` would take a field
# `nn` for `n`, and `[[` of a hypergraph gives an edge.
# Extra fields are kept; names, when present, must fit the vertices and edges.
# Without `deep`, the vertices of the edges are not checked: for functions
# that only pass edges on, so that a malformed edge meets the full check later.
check_hypergraph <- function(h, arg = "h", deep = TRUE) {
  check_hypergraph_class(h, arg)
  n <- check_count(.subset2(h, "n"), paste0(arg, "$n"))
  edges <- .subset2(h, "edges")
  if (!is.list(edges) || is.object(edges)) {
    stop_input("`", arg, "$edges` must be a list of vertex vectors, not ", describe_value(edges), ".")
  }
  h[["n"]] <- n
  if (deep) h[["edges"]] <- check_edges(edges, n, paste0(arg, "$edges"), canonical = TRUE)$edges
  check_names(.subset2(h, "vertex_names"), n, paste0("`", arg, "$vertex_names`"), "vertex", "vertices")
  check_names(.subset2(h, "edge_names"), length(edges), paste0("`", arg, "$edge_names`"), "edge", "edges")
  h
}

# A checked hypergraph that the counting routines can take: its vertex lists
# laid end to end must fit their integer indexing.
check_countable <- function(h, arg) {
  if (sum(as.double(lengths(h$edges))) > .Machine$integer.max) {
    stop_input(arg = arg, "`", arg, "` has more than ", .Machine$integer.max,
               " vertex memberships in all, more than the counting routine can take.")
  }
  invisible(h)
}

# Names of vertices or edges: NULL, or a character vector of `count` (when
# not NULL) distinct, non-empty strings.  `what` names the vector in messages,
# `unit` and `units` what it names.  Returns the names without attributes.
check_names <- function(names, count, what, unit, units) {
  if (is.null(names)) return(NULL)
  if (!is.character(names) || is.object(names)) {
    stop_input(what, " must be a character vector of ", unit, " names, not ",
               describe_value(names), ".")
  }
  if (!is.null(count) && length(names) != count) {
    stop_input(what, " holds ", plural(length(names), "name", "names"), ", but there ",
               if (count == 1) "is " else "are ", plural(count, unit, units), ".")
  }
  i <- first_true(is.na(names) | !nzchar(names))
  if (!is.na(i)) {
    stop_input(what, " has ", if (is.na(names[i])) "NA" else "an empty name", " for ", unit, " ", i,
               "; every ", unit, " needs a name of its own, or none has one.")
  }
  i <- anyDuplicated(names)
  if (i > 0L) {
    stop_input(what, " gives the name ", format_value(names[i]), " to ", units, " ",
               match(names[i], names), " and ", i, "; names must be distinct.")
  }
  as.vector(names)
}

# A single TRUE or FALSE.
check_flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1L || is.na(x) || is.object(x)) {
    stop_input(arg = arg, "`", arg, "` must be TRUE or FALSE, not ", describe_value(x), ".")
  }
  x
}

# A factor by which to raise a budget: one number from 1 to 1e12.
check_budget <- function(x, arg) {
  if (!(is.integer(x) || is.double(x)) || is.object(x) || length(x) != 1L) {
    stop_input(arg = arg, "`", arg, "` must be a single number between 1 and 1e12, not ", describe_value(x), ".")
  }
  if (is.na(x) || !(x >= 1 && x <= 1e12)) {
    stop_input(arg = arg, "`", arg, "` must be a single number between 1 and 1e12, not ", format_value(x), ".")
  }
  as.double(x)
}

# Prefix lengths: NULL (every prefix) or whole numbers in 1..m, repeats
# allowed.  Returns them as an integer vector.
check_prefixes <- function(x, m, arg) {
  if (is.null(x)) return(NULL)
  if (!(is.integer(x) || is.double(x)) || is.object(x) || is.matrix(x)) {
    stop_input(arg = arg, "`", arg, "` must be a vector of prefix lengths, not ", describe_value(x), ".")
  }
  if (length(x) == 0L) {
    stop_input(arg = arg, "`", arg, "` must name at least one prefix length; use NULL for every prefix.")
  }
  bad <- which(is.na(x) | !is.finite(x) | x != round(x) | x < 1 | x > m)
  if (length(bad) > 0L) {
    i <- bad[1L]
    stop_input(arg = arg, "`", arg, "` must hold whole numbers between 1 and ", m,
               " (the number of edges), but element ", i, " is ", format_value(x[i]), ".")
  }
  as.integer(x)
}

# One of the choices in the caller's default for `arg` (the first also for
# the full default vector), named by the user: "walks" or "smc" for
# `method`, "auto", "edges" or "sweep" for `particles`.
check_choice <- function(x, arg) {
  # The choices are those of the caller's default, written there alone.
  choices <- eval(formals(sys.function(sys.parent()))[[arg]])
  if (identical(x, choices)) return(choices[[1L]])
  if (!is.character(x) || length(x) != 1L || is.na(x) || !(x %in% choices)) {
    named <- paste0("\"", choices, "\"")
    stop_input(arg = arg, "`", arg, "` must be ", paste(named[-length(named)], collapse = ", "),
               if (length(named) > 2L) "," else "", " or ", named[length(named)], ", not ",
               if (is.character(x) && length(x) == 1L) format_value(x) else describe_value(x), ".")
  }
  x
}

# The confidence level: one number strictly between 0 and 1.
check_level <- function(x, arg) {
  what <- "a single number between 0 and 1"
  if (!(is.integer(x) || is.double(x)) || is.object(x) || length(x) != 1L) {
    stop_input(arg = arg, "`", arg, "` must be ", what, ", not ", describe_value(x), ".")
  }
  if (is.na(x) || x <= 0 || x >= 1) stop_input(arg = arg, "`", arg, "` must be ", what, ", not ", format_value(x), ".")
  as.double(x)
}

# A number of threads: one whole number from 1 to thread_limit, as an
# integer; NULL stands for the default (default_threads()).
check_threads <- function(x, arg = "threads") {
  if (is.null(x)) return(default_threads())
  check_count(x, arg, limit = thread_limit, least = 1)
}

# The most threads a call may use (that of the compiled pool, core/threads.h).
thread_limit <- 256L

# The threads of a call that names none: the option `velquist.threads`
# where set, else half the cores this process may use (at least one), and at
# most 2 under R CMD check or testthat, as CRAN asks of examples and tests.
# The particles' doubles do not depend on the number of threads, so neither
# do the estimates on this default.
default_threads <- function() {
  x <- getOption("velquist.threads")
  if (!is.null(x)) return(check_count(x, "options(velquist.threads)", limit = thread_limit, least = 1))
  threads <- max(1L, cores_available() %/% 2L)
  checking <- nzchar(Sys.getenv("_R_CHECK_PACKAGE_NAME_")) || nzchar(Sys.getenv("_R_CHECK_LIMIT_CORES_")) ||
    identical(Sys.getenv("TESTTHAT"), "true")
  if (checking) threads <- min(threads, 2L)
  min(as.integer(threads), thread_limit)
}

# `samples` particles: at least two, so that the variance estimate exists.
# The fields say the least, the value and the method it holds for.
check_particles <- function(samples) {
  if (samples < 2L) {
    stop_input(arg = "samples", fields = list(least = 2L, value = samples, method = "smc"),
               "`samples` must be at least 2 with `method = \"smc\"` (the number of particles), ",
               "not ", samples, ".")
  }
}

# Fields named edge_* hold one value per edge and vertex_* one per vertex;
# those that do not are refused where they would be chosen or converted.
check_field_lengths <- function(h, arg) {
  counts <- c(edge = length(.subset2(h, "edges")), vertex = .subset2(h, "n"))
  for (field in grep("^(edge|vertex)_", names(h), value = TRUE)) {
    unit <- sub("_.*", "", field)
    if (length(.subset2(h, field)) != counts[[unit]]) {
      stop_input("`", arg, "$", field, "` holds ", length(.subset2(h, field)), " values, but the hypergraph has ",
                 plural(counts[[unit]], unit, if (unit == "edge") "edges" else "vertices"),
                 "; fields named ", unit, "_* hold one value per ", unit, ".")
    }
  }
}

# The fugacities of the hard-core model: one positive finite number for every
# vertex, or one per vertex of the n; returned as doubles as given (one, or
# n), so that the default of a huge hypergraph takes no memory.
check_fugacity <- function(x, n, arg) {
  if (!(is.integer(x) || is.double(x)) || is.object(x) || !(length(x) == 1L || length(x) == n)) {
    stop_input(arg = arg, "`", arg, "` must be a positive finite number or one per vertex (", n,
               "), not ", describe_value(x), ".")
  }
  bad <- which(is.na(x) | !is.finite(x) | x <= 0)
  if (length(bad) > 0L) {
    stop_input(arg = arg, "`", arg, "` must be positive and finite",
               if (length(x) > 1L) paste0("; entry ", bad[1L], " is ") else ", not ", format_value(x[bad[1L]]), ".")
  }
  as.double(x)
}

# The fugacities of count_indep() and count_indep_ci(): NULL for the plain
# count (every fugacity 1), else n of them; the walks count no weights.
check_weighted_method <- function(x, n, method) {
  lambda <- check_fugacity(x, n, "fugacity")
  if (all(lambda == 1)) return(NULL)
  lambda <- rep_len(lambda, n)
  if (method == "walks") {
    stop_input(arg = "fugacity", "`fugacity` other than 1 needs `method` \"exact\", \"smc\" or \"auto\": ",
               "the weighted random walks count independent sets without weights.")
  }
  lambda
}
