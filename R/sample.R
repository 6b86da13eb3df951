#' Samples of independent sets: uniform, or from the hard-core model
#'
#' `sample_indep()` draws independent sets of the first `prefix` edges of a
#' hypergraph (vertex sets that contain none of those edges entirely), each
#' with probability proportional to the product of its vertices' fugacities:
#' at fugacity 1 every independent set is equally likely, and at fugacity
#' \eqn{\lambda} a set \eqn{I} has probability \eqn{\lambda^{|I|} / Z(\lambda)},
#' the hard-core model (the lattice gas) of statistical physics.
#'
#' The method "exact" draws exact samples backward through the sweep of
#' [count_indep_exact()]: the sweep goes forward once over its vertex order
#' and keeps, for every step, the weighted count of each state (which open
#' edges have all their decided vertices in the set) and where each state
#' went; then each sample picks a final state with probability proportional
#' to its count and walks back, choosing at every step one of the states and
#' decisions that led to the current one with probability proportional to
#' its count times the decision's weight. The samples follow the hard-core
#' distribution exactly, up to the rounding of the doubles that hold the
#' counts (relatively about 1e-16 per step). Only the sweep samples: where
#' its width is too large for the budget (see [order_width()] and
#' [exact_plan()]; the tree decomposition and the branching count such
#' hypergraphs but do not sample), the sweep is refused with the error of
#' [count_indep_exact()]. The table takes about 16 bytes per state and step,
#' held against the memory the process may take; drawing the samples takes
#' one pass back over the table for all of them together.
#'
#' The method "smc" draws from the particles over the edges of
#' [count_indep()] (`method = "smc"`, `particles = "edges"`), run at the
#' fugacities over the prefix's edges: `samples` particles, each a whole
#' vertex set, moved by heat-bath updates (a vertex joins with probability
#' \eqn{\lambda / (1 + \lambda)} where no edge forbids it) and weighed at every
#' edge; after the last edge every particle takes 10 more heat-bath passes
#' over all vertices, and the sets are drawn with replacement from the final
#' population in proportion to the particles' weights. That is an
#' approximation: the population is a weighted sample whose law approaches
#' the hard-core model as the particles grow in number, and sets drawn from
#' it repeat the particles they come from (the more so the fewer of them
#' effectively weigh). The effective sample size of the final weights,
#' \eqn{(\sum w)^2 / \sum w^2}, is returned as the attribute `ess`: the number
#' of distinct, equally weighted draws the population is worth; draw no more
#' sets than that for nearly independent ones, or raise `samples`. "auto"
#' samples exactly where the sweep fits into a third of the default budget
#' (about a second of work), else by "smc".
#'
#' Progress is reported through the progressr package where it is
#' installed and asked for (see [count_indep()]).
#'
#' Every random number comes from R's generator or, in the particles, from
#' streams keyed from it (see the section on threads of [count_indep()]), so
#' `set.seed()` makes the samples reproducible, on any number of threads; the
#' work polls interrupts every few milliseconds.
#'
#' @param h A hypergraph, as made by [hypergraph()] or [as_hypergraph()].
#' @param size The number of samples, a whole number from 1.
#' @param fugacity The fugacity \eqn{\lambda}: a positive finite number, or one
#'   per vertex; 1 draws uniform independent sets.
#' @param prefix The number of edges whose independent sets are drawn, from 0
#'   to the number of edges.
#' @param method "auto" (the default), "exact" or "smc".
#' @param samples With `method = "smc"`, the number of particles.
#' @param threads With `method = "smc"`, the threads of the particles, as in
#'   [count_indep()] (the exact samples take one).
#' @param budget As in [count_indep_exact()]: the factor by which to raise the
#'   budget of work and states of the sweep.
#' @return A list of `size` integer vectors, each the vertices of one sample
#'   (numbered from 1, ascending), with the attribute `method` ("exact" or
#'   "smc"), and `width` (the sweep's width, exact) or `ess` (the
#'   effective sample size of the particles' final weights, smc).
#' @seealso [count_indep_exact()] for the partition function
#'   (`fugacity =`) and the counts by size (`by_size = TRUE`).
#' @examples
#' # Uniform independent sets of a 4 x 4 grid
#' id <- function(r, c) (c - 1) * 4 + r
#' pairs <- rbind(expand.grid(r = 1:3, c = 1:4, dr = 1, dc = 0),
#'                expand.grid(r = 1:4, c = 1:3, dr = 0, dc = 1))
#' grid <- hypergraph(Map(function(r, c, dr, dc) c(id(r, c), id(r + dr, c + dc)),
#'                        pairs$r, pairs$c, pairs$dr, pairs$dc), n = 16)
#' set.seed(1)
#' sample_indep(grid, size = 3)
#'
#' # The lattice gas at fugacity 2: the mean density of 200 samples
#' sets <- sample_indep(grid, size = 200, fugacity = 2)
#' mean(lengths(sets)) / 16
#' @export
sample_indep <- function(h, size = 1, fugacity = 1, prefix = n_edges(h), method = c("auto", "exact", "smc"),
                         budget = 1, samples = 1000, threads = NULL) {
  h <- check_hypergraph(h, "h")
  size <- check_count(size, "size", least = 1)
  lambda <- check_fugacity(fugacity, h$n, "fugacity")
  prefix <- check_count(prefix, "prefix", limit = length(h$edges))
  method <- check_choice(method, "method")
  budget <- check_budget(budget, "budget")
  samples <- check_count(samples, "samples", least = 1)
  threads <- check_threads(threads)
  check_countable(h, "h")
  room <- memory_need(0, integer(0))[2L]
  if (as.double(size) * h$n * 5 > room) {
    stop_input(arg = "size", "`size` is too large: ", size, " samples of ", h$n, " vertices would take about ",
               format_bytes(as.double(size) * h$n * 5), " of memory, against ", format_bytes(room),
               " available. Draw them in smaller batches.")
  }
  sets <- function(drawn) lapply(seq_len(size), function(j) which(drawn[, j] != as.raw(0L)))
  if (method != "smc") {
    cheap <- method == "auto"
    tried <- !cheap || sum(lengths(h$edges[seq_len(prefix)])) <= exact_attempt_limit
    # The progress counts the steps forward and back over the vertices in
    # the prefix's edges.
    covered <- length(unique(unlist(h$edges[seq_len(prefix)], use.names = FALSE)))
    drawn <- if (tried) {
      sample_exact(h, prefix, size, lambda, if (cheap) exact_cheap_budget else budget,
                   progress = native_progress(2 * covered))
    }
    if (tried && attr(drawn, "refused") == 0L) {
      return(structure(sets(drawn), method = "exact", width = attr(drawn, "width")))
    }
    if (!cheap) {
      refuse_count(prefix, list(sweep = list(need = attr(drawn, "need"), width = attr(drawn, "width"))), budget,
                   NULL, fun = "sample_indep", verb = "sample exactly",
                   instead = "method = \"smc\" for samples from particles")
    }
  }
  found <- sample_particles_call(h, prefix, size, samples, lambda, threads)
  structure(sets(found$sets), method = "smc", ess = found$ess)
}
