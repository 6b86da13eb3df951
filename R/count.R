#' Estimate the number of independent sets of every edge prefix
#'
#' For a hypergraph with edges 1 to m, `count_indep()` estimates, for each k,
#' how many vertex sets contain none of the edges 1 to k entirely (the
#' independent sets of the k-th edge prefix; the empty set counts). By
#' default (`method = "auto"`) it counts them exactly where an exact engine
#' counts them within about a second, and otherwise estimates them by
#' particles with resampling; `method` names one of them, or the weighted
#' random walks, which the description below is about until the sections
#' on the method and on particles.
#'
#' Each estimate of the walks is unbiased: its expected value is the exact count. Its
#' spread shrinks as `samples` grows, roughly as one over the square root of
#' `samples`; for error bars, repeat the estimate and look at the spread of the
#' results. Every random number is drawn from R's uniform generator, so
#' `set.seed()` followed by the same call gives the same doubles, bit for bit,
#' on every machine; the generator's state moves on as after any other draw.
#'
#' The hypergraph must be a `velquist_hypergraph` object, made by
#' [hypergraph()] or [as_hypergraph()]: a plain list of edges is refused
#' because the count depends on the number of vertices, which a list of edges
#' does not fix (vertices that no edge names double the count each). The
#' object is checked in full before counting, so an object changed by hand
#' cannot crash R.
#'
#' An edge without vertices never makes a set dependent: its prefix has the
#' same count as the prefix before it. Its estimate is still drawn afresh, as
#' every prefix's is, since the edge carries none of the earlier walks' weight
#' over: every walk starts anew from its level, each costing time in
#' proportion to the vertices and edges, so many empty edges cost as much as
#' as many prefixes of any other kind. Without them, or with `prefixes`, the
#' walks are spent only where an estimate needs them.
#'
#' @section The method:
#' * `"auto"` (the default): exact counts ([count_indep_exact()]) where they
#'   take about a second or less, on a budget of work that does not depend on
#'   the machine or its load, so that the same call makes the same choice
#'   everywhere; the particles (`"smc"`, with `particles`) otherwise. The
#'   exact attempt draws nothing from R's generator, and is made only where
#'   the prefixes' edges hold at most 300,000 vertex memberships (choosing
#'   the exact counts' order of a larger random hypergraph takes seconds to
#'   minutes before the refusal).
#' * `"exact"`: the exact counts, or the exact counts' refusal where they
#'   are too costly.
#' * `"smc"`: particles with resampling (see the section on particles).
#' * `"walks"`: weighted random walks, one pass for every prefix. Their log
#'   estimate can fall far short of the log count on large or uneven
#'   hypergraphs (on a preferential-attachment tree of 5,000 vertices, 42
#'   short at 1,000 walks) with a spread that shows nothing. For chosen
#'   prefixes their own diagnostics (see [count_indep_ci()]) tell when: a
#'   warning names the prefixes whose walks have a tail too heavy to show
#'   (`pareto_k` above 0.7) or an effective sample size below 100 or a tenth
#'   of `samples`, whichever is less.
#'
#' The result says which method ran in its attribute `"method"` (`"exact"`
#' or `"smc"`; the walks' results are as they always were, without it).
#' Exact counts come as the counts (or their logarithms), and with
#' `diagnostics = TRUE` in a data frame with a `std_error` of 0.
#'
#' @section Very large counts:
#' A hypergraph on n vertices has up to 2^n independent sets, past the
#' largest double (about 1.8e308) from about 1,000 vertices on. The plain
#' estimates then come back as `Inf` (or, past an edge without vertices, as
#' `NaN`), with a warning that names the prefixes concerned; where every
#' estimate asked for must overflow (a hitting set of the edges leaves more
#' than 1,023 vertices free), the call stops before any work, with an error
#' of class `velquist_overflow`. With
#' `log = TRUE` the estimator carries a separate power of two beside every
#' number it adds up and returns the natural logarithm of each estimate, so
#' nothing overflows or underflows for any hypergraph the package accepts. It
#' draws exactly the same random numbers as `log = FALSE`, and wherever the
#' plain estimate is an ordinary (normal, finite) double, the logarithm is
#' that of the very same double. Note that the logarithm of an unbiased
#' estimate is not itself unbiased: average counts, not their logarithms
#' (see [count_indep_ci()], which does so with `log = TRUE` too).
#'
#' @section Chosen prefixes:
#' By default one pass estimates every prefix, each level drawing its walks
#' and passing their weight on to the prefixes above it, which costs about
#' `samples` times n times the number of levels that draw walks of their own.
#' When only some prefixes are wanted, for instance only the whole hypergraph
#' (`prefixes = n_edges(h)`), `prefixes` estimates each of them from `samples`
#' walks of its own level alone: the same walks as those that the full pass
#' draws at that level, credited to that prefix only. Each such estimate is
#' unbiased and costs `samples` times (n - 1) random numbers whatever the
#' number of edges, which makes it far cheaper than the full pass for large
#' hypergraphs. The prefixes are estimated one after another in the order
#' given, each from fresh walks; a prefix named twice is estimated twice.
#'
#' The full pass grows with the number of vertices times the number of
#' edges, a chosen prefix with the number of vertices alone: on a grid of
#' 30 x 30 vertices and 1,740 edges one chosen prefix costs several hundred
#' times less than every prefix at the same `samples` (the package's
#' benchmarks measure both).
#'
#' @section Cost told before it is paid:
#' Before the work starts, its time is projected by a model of the sizes
#' alone, fitted to `bench/cost.R` on one core of a 2 GHz machine (within a
#' factor of 2 of the measured time on stars, grids, random graphs and
#' hypergraphs), for every method: every prefix of the walks takes about
#' `samples` times the edges times (`5e-9` s times the vertices plus `8e-12`
#' s times the sum of the squared vertex degrees, which hubs make large);
#' each chosen prefix about `1.1e-8` s times `samples` times the vertices; a
#' run of the particles over a sweep about `1.2e-8` s times `samples` times
#' the vertex memberships of the edges; and a pass of the particles over the
#' edges about `5e-9` s times `samples` times the vertices they move (at most
#' 128 per edge, a few times each). [count_indep_ci()] multiplies by `reps`,
#' over the workers with `parallel = TRUE`. Where the projection is longer
#' than `getOption("velquist.cost_notice", 30)` seconds, a message says so
#' before the first walk, particle or replicate, with the projected time of
#' the cheaper ways that are no less accurate: the particles (`method =
#' "smc"`) for the walks, exact counts ([count_indep_exact()]) where the
#' hypergraph's order is narrow. (A chosen prefix alone is never proposed in
#' place of every prefix: its estimate rests on fewer walks.) The message has
#' the class `velquist_cost`, with the fields `seconds`, `method`, `reps` and
#' `alternatives`: `suppressMessages()` hides it, and
#' `options(velquist.cost_notice = Inf)` turns it off; the option must be a
#' single number of seconds, at least 0.
#'
#' With several prefixes, or every prefix with `log = TRUE`, progress is
#' reported from inside the computation through the progressr package where
#' it is installed. In an interactive session a call projected to take more
#' than a few seconds shows it by itself (a progress bar on standard error);
#' otherwise, and under `Rscript`, ask for it with
#' `progressr::with_progress()` around the call or `progressr::handlers(global
#' = TRUE)` once, and outside interactive sessions also set
#' `options(progressr.enable = TRUE)`. Every prefix in plain doubles
#' (without `log = TRUE`) is counted by a routine that reports no progress.
#'
#' @section Estimates from one prefix to the next:
#' The exact counts can only fall (or stay) from one prefix to the next, as
#' every edge can only rule sets out. The estimates need not: each is unbiased
#' on its own, but their errors differ, so an estimate can lie above the one
#' before it, especially where an edge rules out few sets.
#'
#' @section Particles (`method = "smc"`):
#' On large hypergraphs the walks' log estimate falls short of the log count
#' by a fraction of a percent whatever the budget (the log of a mean of
#' heavy-tailed weights). With `method = "smc"` the estimates come instead
#' from `samples` particles with resampling, of one of two kinds, chosen by
#' `particles`:
#'
#' * `"edges"`: every particle holds a whole vertex set, and the particles
#'   take the edges in prefix order. Before each edge, every particle moves
#'   the vertices near it (heat-bath updates, which keep a uniformly drawn
#'   independent set of the earlier edges as it is in law); then its weight
#'   takes the share of the assignments of the edge's vertices (given the
#'   rest of its set) that the earlier edges allow and the new edge allows
#'   too, and those vertices are drawn anew among them. One pass estimates
#'   every prefix, unbiased for each, whatever the hypergraph's shape: random
#'   graphs, random k-uniform hypergraphs, real networks. It costs about
#'   `samples` times the edges times the vertices moved before each (at most
#'   128), and memory of `samples` times n bits.
#' * `"sweep"`: the particles decide the vertices in one fixed order together,
#'   chosen so that few edges are partly decided at any time ([order_width()]
#'   tells how few). A vertex that may join joins at random, less readily
#'   where joining would rule out vertices still to come (it looks one edge
#'   ahead), and the weight takes the inverse of the probability of its
#'   choice. Each prefix is a run of its own, costing about `samples` times
#'   the vertex memberships, with memory of `samples` times the width in bits.
#'   Where the width is small it is the more accurate of the two at a tenth of
#'   the time per prefix; where it is wide (hundreds and more), it falls short
#'   by percents.
#' * `"auto"` (the default) takes the sweep for at most 4 distinct prefixes of
#'   a hypergraph whose sweep runs over an order of width at most 200 and at
#'   most a tenth of the vertices in the prefix's edges (on a social network
#'   of 81 vertices, narrow but not for its size, the sweep erred by up to
#'   0.7 of the log, the edges by about 0.1), and the edges otherwise:
#'   on relabelled grids of 10^4 vertices and widths up to 199 the sweep was
#'   as close to the exact count as the edges, and on random 3-regular graphs
#'   it was as close up to width 206 and fell short from width 298 on.
#'
#' In both, whenever the weights grow too uneven (their effective sample size
#' falls below half the particles), the particles are drawn again in
#' proportion to their weights (multinomial resampling), and the estimate is
#' the product of the mean weights between resamplings. It is unbiased for
#' the count, and the error of its logarithm shrinks roughly as one over the
#' square root of `samples`. The result (a vector or the diagnostics' data
#' frame) names the kind that ran in its attribute `"particles"`.
#'
#' The particles estimate every prefix by default, or those in `prefixes`: the
#' edges' particles all in one pass (a prefix named twice is read off the same
#' pass twice), the sweep's each in a run of its own.
#'
#' The count of a prefix does not depend on the order of its edges, but the
#' accuracy of the edges' particles does: on a complete bipartite graph
#' K30,30 whose edges come star by star, they keep one side of it and fall
#' about ln 2 short. For `prefixes`, they therefore take the edges in an
#' order of their own, drawn from R's generator: the edges of the shortest
#' prefix asked for in a random order, then those the next one adds, and so
#' on (one pass still gives them all). Every prefix keeps the given order;
#' with `diagnostics = TRUE` the pass is then checked by a second one over
#' all the edges in a random order, and a prefix is flagged where its
#' estimate lies below that check's estimate of the whole hypergraph (which
#' has no more independent sets) by more than 3 standard errors of their
#' difference, with a warning.
#'
#' `samples` is the number
#' of particles, at least 2. With `diagnostics = TRUE` each estimate also
#' comes with its own standard error, by the variance estimator of Lee and
#' Whiteley (2018), from the first-generation ancestors (Eves) of the
#' particles: the data frame has the columns `edges`, `estimate`, `std_error`
#' (of the count, or with `log = TRUE` of its logarithm), `eves` (the
#' distinct Eves left), `resamplings` (before that prefix), for the sweep
#' `width` (the most edges partly decided at once), and `flagged`, `TRUE`
#' when fewer than 20 Eves are left or the variance estimate is unusable.
#' Long runs resample so often that the Eves collapse; where a single Eve is
#' left (or the variance estimate is below 0), `std_error` is `NA`. Use
#' [count_indep_ci()] with several runs then.
#'
#' @section Threads:
#' With `threads` above 1 the particles share their work at every step (the
#' moves, the weights, the copies after a resampling) among that many
#' threads of this R process. Every particle draws its random numbers from a
#' stream of its own (the Philox generator of Salmon and others, 2011) whose
#' key comes from R's generator, and the sums over the particles run in the
#' particles' order, so that `set.seed()` followed by the same call gives
#' the same doubles on 1, 2, 4 or any number of threads. Only the main
#' thread reaches R, and an interrupt stops the threads within a few
#' milliseconds. `threads` is by default the option `velquist.threads` where
#' set (e.g. `options(velquist.threads = 4)`), else half the cores that the
#' process may use (as `parallelly::availableCores()` tells, where
#' installed), and at most 2 under `R CMD check` and testthat. More threads
#' than the cores that the process may use only slow it down. The walks and
#' the exact counts run on one thread whatever `threads` says.
#'
#' @param h A hypergraph, as made by [hypergraph()] or [as_hypergraph()].
#' @param samples The sample budget of every edge prefix: a single whole
#'   number between 0 and 2147483647. The first prefix, and every chosen
#'   prefix, draws this many walks; without `prefixes`, a later prefix draws
#'   only as many walks of its own as the weight carried over from the walks
#'   of earlier prefixes falls short of it, since the walks of a prefix serve
#'   the following prefixes too, until they complete an edge. With 0 no walk is
#'   made and every estimate is `NaN`.
#'   With `method = "smc"`, the number of particles, at least 2.
#' @param log `TRUE` to return the natural logarithms of the estimates,
#'   computed so that they never overflow.
#' @param prefixes `NULL` for every prefix, or a vector of prefix lengths
#'   between 1 and the number of edges to estimate those alone, each from
#'   walks of its own (with the particles over the edges, all from one pass).
#' @param diagnostics With `prefixes`, `TRUE` to return a data frame with the
#'   standard error of each estimate and the diagnostics of its walks (see
#'   the section on intervals of chosen prefixes in [count_indep_ci()]); the
#'   estimates and the random numbers drawn are the same as without. With
#'   `method = "smc"`, the one-run standard error of the particles (see the
#'   section on particles), with or without `prefixes`.
#' @param method `"auto"` (the default) for exact counts where they are
#'   cheap and particles otherwise, `"smc"` for particles with resampling
#'   (see the section on particles), `"walks"` for the weighted random walks
#'   or `"exact"` for exact counts (see the section on the method).
#' @param particles With `method = "smc"` (or `"auto"` where it estimates),
#'   the kind of particles: `"auto"`
#'   (the default) to choose, `"edges"` or `"sweep"` (see the section on
#'   particles).
#' @param fugacity The fugacity of the hard-core model, a positive finite
#'   number or one per vertex (default 1, the plain count): the estimate is
#'   then of the partition function \eqn{Z(\lambda) = \sum_I \prod_{v \in I}
#'   \lambda_v} over the independent sets \eqn{I} (see [count_indep_exact()]).
#'   The exact counts weigh each vertex that joins by its fugacity; the
#'   particles move a vertex in with probability \eqn{\lambda / (1 + \lambda)}
#'   where no edge forbids it, weigh a block's assignments by the product of
#'   their fugacities and start from \eqn{\prod_v (1 + \lambda_v)}, so they
#'   stay unbiased for \eqn{Z}; the walks count no weights and refuse a
#'   fugacity other than 1.
#' @param threads The threads of the particles, a whole number from 1 to
#'   256, or `NULL` (the default) for the option `velquist.threads`, else half
#'   the cores (see the section on threads).
#' @return A numeric vector: without `prefixes`, of length m (`numeric(0)`
#'   for a hypergraph without edges), entry k estimating the number of
#'   independent sets of the first k edges; with `prefixes`, one estimate per
#'   element of `prefixes`, in the same order. With `log = TRUE`, their
#'   natural logarithms. With `diagnostics = TRUE`, a data frame with the
#'   columns `edges` (the prefix), `estimate` (a natural logarithm with `log
#'   = TRUE`), `std_error` (its standard error: with `log = TRUE`, the
#'   standard error of the logarithm, which is the relative standard error
#'   of the count), `ess` (the effective sample size of the walks) and
#'   `pareto_k` (the fitted shape of the upper tail of their weights).
#'   With `method = "smc"`, the same, with the kind of particles that ran as
#'   the attribute `"particles"`, and with `diagnostics = TRUE` the columns
#'   of the section on particles.
#' @references Lee, A. and Whiteley, N. (2018). Variance estimation in the
#'   particle filter. *Biometrika* 105(3), 609--625.
#'
#'   Salmon, J. K., Moraes, M. A., Dror, R. O. and Shaw, D. E. (2011).
#'   Parallel random numbers: as easy as 1, 2, 3. *Proceedings of the
#'   International Conference for High Performance Computing, Networking,
#'   Storage and Analysis (SC11)*, 16:1--16:12.
#' @seealso [count_indep_exact()] for exact counts of hypergraphs of small
#'   width ([order_width()]), at any size.
#' @examples
#' # Three vertices, edges {1, 2}, {2, 3} and {1, 3}: the exact counts are
#' # 6, 5 and 4
#' h <- hypergraph(list(c(1, 2), c(2, 3), c(1, 3)), n = 3)
#' set.seed(1)
#' count_indep(h, samples = 200)
#' count_indep_exact(h)
#'
#' # The same seed gives the same estimates
#' set.seed(1)
#' first <- count_indep(h, samples = 200)
#' set.seed(1)
#' identical(count_indep(h, samples = 200), first)
#'
#' # A larger random hypergraph
#' set.seed(2)
#' big <- rhypergraph(40, 30, 0.1)
#' est <- count_indep(big, samples = 100)
#' est[c(1, 10, 20, 30)]
#'
#' # Counts far past the double range: a path of 5,000 vertices, whose exact
#' # count is a Fibonacci number near 10^1045
#' path <- hypergraph(lapply(1:4999, function(i) c(i, i + 1)), n = 5000)
#' set.seed(3)
#' log_count <- count_indep(path, samples = 100, log = TRUE, prefixes = n_edges(path))
#' log_count / log(10)  # the power of ten
#'
#' # The standard error and the diagnostics of the walks behind it
#' set.seed(4)
#' count_indep(big, samples = 500, prefixes = c(15, 30), diagnostics = TRUE)
#'
#' # Particles: a 10 x 100 grid graph, whose log count is 414.94
#' grid <- hypergraph(c(lapply(which(seq_len(999) %% 10 != 0), function(v) c(v, v + 1)),
#'                      lapply(1:990, function(v) c(v, v + 10))), n = 1000)
#' set.seed(5)
#' count_indep(grid, samples = 1000, log = TRUE, method = "smc", diagnostics = TRUE)
#'
#' # The same particles on one thread and on two: the same doubles
#' set.seed(5)
#' one <- count_indep(grid, samples = 200, log = TRUE, method = "smc", threads = 1)
#' set.seed(5)
#' identical(count_indep(grid, samples = 200, log = TRUE, method = "smc", threads = 2), one)
#' @export
count_indep <- function(h, samples = 1000, log = FALSE, prefixes = NULL, diagnostics = FALSE,
                        method = c("auto", "smc", "walks", "exact"),
                        particles = c("auto", "edges", "sweep"), fugacity = 1, threads = NULL) {
  method <- check_choice(method, "method")
  particles <- check_choice(particles, "particles")
  h <- check_hypergraph(h, "h")
  samples <- check_count(samples, "samples")
  threads <- check_threads(threads)
  log <- check_flag(log, "log")
  fugacity <- check_weighted_method(fugacity, h$n, method)
  sizes <- lengths(h$edges)
  m <- length(sizes)
  prefixes <- check_prefixes(prefixes, m, "prefixes")
  check_countable(h, "h")
  diagnostics <- check_flag(diagnostics, "diagnostics")
  # The option is checked whichever method runs, as the arguments are.
  cost_notice_limit()
  rows <- if (is.null(prefixes)) seq_len(m) else prefixes
  if (method %in% c("auto", "exact")) {
    counts <- method_exact_counts(h, rows, log, method, "count_indep", fugacity)
    if (!is.null(counts)) return(exact_estimates(counts, rows, diagnostics))
    method <- "smc"
  }
  if (diagnostics && is.null(prefixes) && method == "walks") {
    stop_input("`diagnostics = TRUE` needs `prefixes`: only a chosen prefix is estimated from ",
               "walks of its own, whose weights the diagnostics describe.")
  }
  # Plain counts that cannot fit a double are said to overflow before
  # anything is drawn, not after; where every one must, the call stops.
  doomed <- if (log || samples == 0L || !is.null(fugacity)) logical(length(rows)) else {
    warn_overflow_ahead(h, rows, "count_indep")
  }
  if (method == "smc") {
    return(count_particles(h, samples, log, prefixes, diagnostics, particles, doomed, fugacity, threads))
  }
  seconds <- tell_cost(h, samples, 1L, prefixes, log, "count_indep")
  # Chosen prefixes keep what their walks weighed, for the diagnostics that
  # say whether the estimates can be trusted (the walks are the same).
  chosen <- !is.null(prefixes)
  walks <- with_shown_progress(seconds, count_walks(
    h, samples, log, prefixes, keep = if (chosen) tail_length(samples) + 1L else NULL, progress = TRUE))
  estimates <- if (chosen) walks$estimates else walks

  # With no samples every entry is NaN by design; otherwise a NaN can only
  # come from an overflowed weight meeting a zero carry factor.
  if (samples > 0L && !log && !all(doomed)) {
    warn_overflowed(estimates[!doomed], "count_indep", rows[!doomed])
  }
  if (chosen) {
    found <- walk_diagnostics(estimates, walks$log_square_sums, walks$largest, samples, log)
    if (samples > 0L) {
      warn_untrusted("count_indep", "estimate", rows[walks_untrusted(found, samples) & is.finite(estimates)],
                     untrusted_walks(), c("samples", "auto"))
    }
  }
  if (!diagnostics) return(estimates)
  data.frame(edges = prefixes, estimate = estimates, std_error = found$std_error,
             ess = found$ess, pareto_k = found$pareto_k)
}

# Evaluates `expr` with the progress it reports shown, when the session is
# interactive, the call is projected to take more than a few seconds, and
# progressr is installed but shows nothing yet (no global handlers).
with_shown_progress <- function(seconds, expr) {
  if (seconds > 3 && interactive() && requireNamespace("progressr", quietly = TRUE) &&
      !isTRUE(progressr::handlers(global = NA))) {
    return(progressr::with_progress(expr))
  }
  expr
}
