# The calls into the package's two compiled libraries, and the choice between
# them.  The module (library `velquist`) estimates every prefix in plain
# doubles through its one .C routine; the second library (`velquist_ext`)
# estimates past the double range and chosen prefixes through .Call.  Both are
# reached through the routine objects that their registration puts into the
# namespace, so R checks the number of arguments of every call; and every
# wrapper here checks the lengths of the arrays it hands over, so that no
# call, not even one made through `:::` with arrays that disagree on purpose,
# can make the compiled code read or write past a buffer.  Vertex indices are
# counted from 0 here, as the compiled code counts them.

# The estimates of a checked hypergraph, from the library that computes them:
# a vector, or with `keep` (chosen prefixes only) a list that adds what the
# walks weighed (see ext_count()).  A hypergraph without edges has nothing to
# estimate, whatever its number of vertices, so no store is built for it.
#
# With `progress` and progressr installed, the second library reports from
# inside its one call how many prefixes (chosen ones) or levels (every prefix,
# in logarithms) it has done; nothing is shown unless the user asks progressr
# for it.  The module, which estimates every prefix in plain doubles, reports
# nothing.
count_walks <- function(h, samples, log, prefixes, keep = NULL, progress = !is.null(prefixes)) {
  if (length(h$edges) == 0L && is.null(prefixes)) return(numeric(0))
  edges <- native_edges(h)
  sizes <- edges$sizes
  indices <- edges$indices
  if (!log && is.null(prefixes)) return(module_count(h$n, sizes, indices, samples))
  steps <- if (is.null(prefixes)) length(sizes) else length(prefixes)
  told <- if (progress) native_progress(steps)
  ext_count(h$n, sizes, indices, samples, log, prefixes, keep, told)
}

# How every long call into the second library shows progress: a function
# for the call to tell, from inside, the work done since it last told (see
# crossing::progress in src/core/crossing.h), moving a progressr progressor
# of `steps` steps that ends with the frame `envir`; NULL where there is
# nothing to show: fewer than two steps, or no progressr. Nothing is shown
# unless the user asks progressr for it.
native_progress <- function(steps, envir = parent.frame()) {
  if (steps < 2L || !requireNamespace("progressr", quietly = TRUE)) return(NULL)
  step <- progressr::progressor(steps = steps, envir = envir)
  function(amount) step(amount = amount)
}

# The module's routine: estimates of the first `m` edges, written into a copy
# of `out`.  The tests pass `m`, `sizes` or `out` that disagree with the edges
# on purpose; what the routine itself refuses (negative counts and sizes,
# indices out of range) is left to it.
module_count <- function(n, sizes, indices, samples, m = length(sizes), out = double(m)) {
  n <- native_scalar(n, "n")
  m <- native_scalar(m, "m")
  samples <- native_scalar(samples, "samples")
  sizes <- as.integer(sizes)
  indices <- as.integer(indices)
  if (!is.na(m) && m > length(sizes)) {
    stop_input("`m` is ", m, ", but `sizes` holds ", plural(length(sizes), "edge size", "edge sizes"),
               ".")
  }
  if (!is.na(m) && m > length(out)) {
    stop_input("`m` is ", m, ", but `out` has room for ",
               plural(length(out), "estimate", "estimates"), ".")
  }
  counted <- if (is.na(m)) 0L else max(m, 0L)
  native_indices(if (counted < length(sizes)) sizes[seq_len(counted)] else sizes, indices,
                 exact = FALSE)
  as_input_error(.C(count_indep_hyper_approx,
            estimates = as.double(out),
            n = n,
            m = m,
            sizes = sizes,
            indices = indices,
            samples = samples))$estimates
}

# The second library's estimator.  With chosen prefixes and `keep` a count it
# returns a list: the `estimates`, the natural logarithms of the sums of the
# squared walk weights (`log_square_sums`, one per prefix), and the logarithms
# of the `keep` largest walk weights (`largest`, a column per prefix, falling,
# -Inf past the number of walks).
# `progress`, when not NULL, is called with the work done since its last call
# as the estimation goes on (see count_walks()).
ext_count <- function(n, sizes, indices, samples, log, prefixes = NULL, keep = NULL,
                      progress = NULL) {
  n <- native_scalar(n, "n")
  samples <- native_scalar(samples, "samples")
  log <- check_flag(log, "log")
  sizes <- as.integer(sizes)
  indices <- as.integer(indices)
  native_indices(sizes, indices, exact = TRUE)
  prefixes <- check_prefixes(prefixes, length(sizes), "prefixes")
  if (!is.null(keep)) keep <- native_scalar(keep, "keep")
  as_input_error(ext_call(ext_estimate, n, sizes, indices, samples, log, prefixes, keep,
                  native_function(progress)))
}

# The vertex order that the exact count of the first `prefix` edges of the
# checked hypergraph `h` sweeps over: vertices from 1, with its width as the
# attribute "width".
exact_order <- function(h, prefix) {
  edges <- native_edges(h)
  order <- as_input_error(ext_call(ext_order, native_scalar(h$n, "n"), edges$sizes, edges$indices,
                           native_scalar(prefix, "prefix")))
  structure(order + 1L, width = attr(order, "width"))
}

# The exact counts of the prefixes `wanted` of the checked hypergraph `h`, as
# doubles (mode 0), logarithms (1) or hexadecimal strings (2), each over the
# order that exact_order() gives it, from `order`, the order of the whole
# hypergraph (vertices from 1; NULL: chosen in the call), within `budget`
# times the default budget (1e-6 to 1e12; the tests go below 1), in one call that tells `progress` (a function, or
# NULL) of the prefixes done.  A list: values, widths, refused (the place of
# the first prefix refused, or 0) and need (what it would have needed: states
# or work at fault as 1 or 0, states, work, states and work allowed, bytes
# per state).
exact_sweep <- function(h, wanted, mode, order = NULL, budget = 1, progress = NULL) {
  edges <- native_edges(h)
  if (!is.null(order)) order <- as.integer(order) - 1L
  named_need(as_input_error(ext_call(ext_exact, native_scalar(h$n, "n"), edges$sizes, edges$indices,
                             check_prefixes(wanted, length(edges$sizes), "wanted"),
                             c(as.double(mode), as.double(budget)), order,
                             native_function(progress))))
}

# The exact counts' `need`, named: whether the states (1) or the work (0)
# broke the budget, the states held, the work, the states and work allowed,
# and the bytes per state.
named_need <- function(found) {
  names(found$need) <- c("by_states", "states", "work", "max_states", "max_work", "bytes")
  found
}

# The tree decomposition's exact counts of the prefixes `wanted` of the
# checked hypergraph `h`, each over an elimination order chosen for it, as
# doubles (mode 0), logarithms (1) or hexadecimal strings (2), within
# `budget` times the default budget; mode 3 only plans. A list: values,
# widths (the decomposition's), work and states (projected, at most),
# sweep_widths (mode 3), refused and need as exact_sweep() gives them.
exact_decomposition <- function(h, wanted, mode, budget = 1, progress = NULL) {
  edges <- native_edges(h)
  named_need(as_input_error(ext_call(ext_decomposition, native_scalar(h$n, "n"), edges$sizes, edges$indices,
                             check_prefixes(wanted, length(edges$sizes), "wanted"),
                             c(as.double(mode), as.double(budget)), native_function(progress))))
}

# The exact counts of the prefixes `prefixes` of the checked hypergraph `h` by
# branching on vertices with components and a cache, as doubles (mode 0),
# logarithms (1) or hexadecimal strings (2), within `budget` times the default
# work, in one call that tells `progress` (a function, or NULL) of the
# prefixes done. A list: values; per prefix work, nodes (components branched
# on), hits (counts found in the cache) and leaves (components swept);
# refused (the place of the first prefix refused, or 0) and need (the depth
# at fault as 1 or the work as 0, the work spent and allowed, the vertices
# and edges of the component being branched on, the decisions above it).
exact_components <- function(h, prefixes, mode, budget = 1, progress = NULL) {
  edges <- native_edges(h)
  found <- as_input_error(ext_call(ext_exact_components, native_scalar(h$n, "n"), edges$sizes, edges$indices,
                           check_prefixes(prefixes, length(edges$sizes), "prefixes"),
                           c(as.double(mode), as.double(budget)), native_function(progress)))
  names(found$need) <- c("by_depth", "work", "max_work", "vertices", "edges", "depth")
  found
}

# Particle runs over a sweep of the prefixes `prefixes` (whole numbers, 0 to
# m) of the checked hypergraph `h`, one run each. Returns a list of columns,
# one entry per prefix: `log_estimate`, `estimate` (0 or Inf past the double
# range), `relative_variance` (the Lee-Whiteley estimate of the variance of
# estimate / count), `eves`, `resamplings` and `width` (the sweep's most open
# edges). `settings`: a named list of what only benchmarks vary, in place of
# the defaults of sweep_settings (R/particles.R); `progress`: NULL, or a
# function told of the prefixes done, from inside the one call.
sweep_particles_call <- function(h, samples, prefixes, settings = list(), progress = NULL) {
  edges <- native_edges(h)
  settings <- native_settings(settings, sweep_settings)
  if (!is.null(settings$order)) settings$order <- as.integer(settings$order) - 1L
  as_input_error(ext_call(ext_sweep_particles, native_scalar(h$n, "n"), edges$sizes, edges$indices,
                  native_scalar(samples, "samples"), as.integer(prefixes), settings,
                  native_function(progress)))
}

# The width of the order that particles_call() sweeps the first `prefix`
# edges of the checked hypergraph `h` over, found without drawing.
particle_order_width <- function(h, prefix) {
  edges <- native_edges(h)
  as_input_error(ext_call(ext_sweep_width, native_scalar(h$n, "n"), edges$sizes, edges$indices,
                  native_scalar(prefix, "prefix")))
}

# One pass of particles over the edges of the checked hypergraph `h`, with
# the estimates of `prefixes` (whole numbers, 0 to m, in any order). Returns
# a list of columns, one entry per prefix: `log_estimate`, `estimate` (0 or
# Inf past the double range), `relative_variance` (Lee-Whiteley), `eves` and
# `resamplings` (before that prefix). `settings`: a named list in place of
# the defaults of edge_settings (R/particles.R); `progress`: NULL, or a
# function told of the edges done (see native_progress()).
edge_particles_call <- function(h, samples, prefixes, settings = list(), progress = NULL) {
  edges <- native_edges(h)
  as_input_error(ext_call(ext_edge_particles, native_scalar(h$n, "n"), edges$sizes, edges$indices,
                  native_scalar(samples, "samples"), as.integer(prefixes),
                  native_settings(settings, edge_settings), native_function(progress)))
}

# The named list `settings` laid over `defaults`, each entry of the type its
# default has (whole numbers stay integers, numbers become doubles); a name
# without a default is refused.
native_settings <- function(settings, defaults) {
  unknown <- setdiff(names(settings), names(defaults))
  if (!is.list(settings) || (length(settings) > 0L && is.null(names(settings))) ||
      length(unknown) > 0L) {
    stop_input("`settings` must be a named list of ", paste0("`", names(defaults), "`", collapse = ", "),
               if (length(unknown) > 0L) paste0(", not ", paste0("`", unknown, "`", collapse = ", ")), ".")
  }
  out <- defaults
  out[names(settings)] <- settings
  for (name in names(out)) {
    if (is.integer(defaults[[name]]) && is.numeric(out[[name]])) out[[name]] <- as.integer(out[[name]])
    if (is.double(defaults[[name]]) && is.numeric(out[[name]])) out[[name]] <- as.double(out[[name]])
  }
  out
}

# The memory guard's figures for a hypergraph of `n` vertices and edges of
# `sizes`: c(need, room), in bytes; a call with need above room is refused.
memory_need <- function(n, sizes, log = FALSE) {
  as_input_error(ext_call(ext_memory, native_scalar(n, "n"), as.integer(sizes), check_flag(log, "log")))
}

# Calls `routine`, a routine object of the second library, with `...`. The
# routine objects are those its registration puts into the namespace, so R
# checks the number of arguments at every call. They are handed over as an
# argument rather than named in .Call() itself only because R CMD check's
# look at foreign calls takes a routine named there to belong to another
# package unless it comes from the library named after this one.
ext_call <- function(routine, ...) {
  .Call(routine, ...)
}

# Evaluates a call into compiled code and raises its errors as the user's
# input errors are, without the internal call that met them: they are about
# the input or the machine (memory ran out). Interrupts pass as they come.
as_input_error <- function(call) {
  tryCatch(call, error = function(e) stop_input(conditionMessage(e)))
}

# The edges of the checked hypergraph `h` as the compiled code takes them:
# their sizes, and their vertices laid end to end, counted from 0.
native_edges <- function(h) {
  indices <- unlist(h$edges, use.names = FALSE) - 1L
  list(sizes = lengths(h$edges), indices = if (is.null(indices)) integer(0) else as.integer(indices))
}

# One integer for the compiled code (NA and negative values are left for it
# to refuse): a vector of another length would have it read a neighbour's
# memory for the value, or ignore the rest.
native_scalar <- function(x, arg) {
  if (length(x) != 1L) {
    stop_input("`", arg, "` must be a single number, not ", describe_value(x), ".")
  }
  as.integer(x)
}

# A function for the compiled code to call back, or NULL.
native_function <- function(f) {
  if (!is.null(f) && !is.function(f)) {
    stop_input("`progress` must be a function or NULL, not ", describe_value(f), ".")
  }
  f
}

# The vertex indices laid end to end must cover the edge sizes (exactly, with
# `exact`); negative or missing sizes are counted as 0 here and refused by
# the compiled code.  The usual case allocates nothing: the routines are
# handed millions of edges as they are.
native_indices <- function(sizes, indices, exact) {
  total <- if (anyNA(sizes) || min(sizes, 0L) < 0L) {
    sum(pmax(as.double(sizes), 0), na.rm = TRUE)
  } else {
    sum(sizes, 0)  # a double, which cannot overflow
  }
  if (if (exact) total != length(indices) else total > length(indices)) {
    stop_input("`sizes` add up to ", format(total, scientific = FALSE), " vertex indices, but ",
               "`indices` holds ", format(length(indices), scientific = FALSE), ".")
  }
}

# The weighted exact counts of the prefixes `wanted` of the checked
# hypergraph `h` at the fugacities `lambda` (one per vertex): the partition
# function of the hard-core model, or with `by_size` its coefficients by size
# 0 .. n (the independence polynomial at fugacity 1), as doubles (mode 0),
# logarithms (1) or hexadecimal strings (2, whole fugacities only), by the
# sweep (`engine` "sweep", over `order` where given, vertices from 1) or the
# tree decomposition ("decomposition"). A list: values (a matrix, one row per
# prefix, one column or n + 1), widths, refused and need as exact_sweep()
# gives them.
exact_weighted <- function(h, wanted, mode, engine, by_size, lambda, budget = 1, order = NULL,
                           progress = NULL) {
  edges <- native_edges(h)
  if (!is.null(order)) order <- as.integer(order) - 1L
  how <- c(as.double(mode), as.double(budget), if (engine == "sweep") 0 else 1, if (by_size) 1 else 0)
  named_need(as_input_error(ext_call(ext_exact_weighted, native_scalar(h$n, "n"), edges$sizes, edges$indices,
                             check_prefixes(wanted, length(edges$sizes), "wanted"), how, order,
                             native_function(progress), rep_len(as.double(lambda), h$n))))
}

# `size` exact samples of the hard-core model on the first `prefix` edges of
# the checked hypergraph `h` at the fugacities `lambda`, backward through the
# sweep's table within `budget` times the default budget: a raw matrix, one
# column per sample, 1 where a vertex is in the set, with the attributes
# width, refused (1 where the sweep did not fit; the samples are then empty)
# and need (as exact_sweep() names it); `progress` (a function, or NULL) is
# told of the steps done, forward and back, out of twice the sweep's steps
# that decide a vertex in an edge.
sample_exact <- function(h, prefix, size, lambda, budget = 1, progress = NULL) {
  edges <- native_edges(h)
  found <- as_input_error(ext_call(ext_sample_exact, native_scalar(h$n, "n"), edges$sizes, edges$indices,
                                   native_scalar(prefix, "prefix"), c(as.double(size), as.double(budget)),
                                   rep_len(as.double(lambda), h$n), native_function(progress)))
  names(attr(found, "need")) <- c("by_states", "states", "work", "max_states", "max_work", "bytes")
  found
}

# `size` sets drawn from `samples` particles over the edges of the first
# `prefix` edges of the checked hypergraph `h` at the fugacities `lambda`,
# after `passes` heat-bath passes over every vertex: a list of `sets` (a raw
# matrix, one column per set, 1 where a vertex is in it), `ess` (the
# effective sample size of the final weights) and `log_estimate`.
sample_particles_call <- function(h, prefix, size, samples, lambda, threads = 1L, passes = 10) {
  edges <- native_edges(h)
  settings <- native_settings(particle_settings(threads, rep_len(as.double(lambda), h$n)), edge_settings)
  as_input_error(ext_call(ext_sample_particles, native_scalar(h$n, "n"), edges$sizes, edges$indices,
                          native_scalar(samples, "samples"), native_scalar(prefix, "prefix"), settings,
                          c(as.double(size), as.double(passes))))
}
