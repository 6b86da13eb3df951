#' velquist: independent sets of hypergraph edge prefixes
#'
#' velquist counts how many independent sets each edge prefix of a
#' hypergraph has, in three ways (see the section on the three methods):
#' exact counts, weighted random walks and particles.
#'
#' @section Independent sets and edge prefixes:
#' A hypergraph has vertices 1 to n and edges 1 to m, each edge a set of
#' vertices (a graph is the special case where every edge has two). A set of
#' vertices is *independent* when it contains no edge entirely; the empty set
#' always is, and an edge without vertices never makes a set dependent. The
#' k-th *edge prefix* is the hypergraph made of all n vertices and the first k
#' edges. Adding edges can only remove independent sets, so the counts of the
#' prefixes never grow from one prefix to the next. For example, when the
#' first edge has two vertices, the first prefix has 3 * 2^(n - 2) independent
#' sets: all sets but those holding both vertices of that edge.
#'
#' @section Three methods:
#' * **Exact counts**, [count_indep_exact()]: a dynamic programme over a
#'   vertex order in which few edges are open at once, at any size, as
#'   doubles, logarithms or `gmp::bigz` integers. Ask [order_width()] first:
#'   time and memory grow with 2 to the width (widths in the teens count in
#'   seconds), and a hypergraph too wide is refused with its width.
#' * **Walks**, [count_indep()] (the default `method = "walks"`): weighted
#'   random walks that estimate every prefix in one pass, unbiased, with
#'   error bars and diagnostics from [count_indep_ci()]. Every prefix costs
#'   about `samples` x vertices x edges (a message says so first when that is
#'   long); past about 10^4 vertices their log estimate falls short of the
#'   log count by half a percent or more.
#' * **Particles**, `count_indep(method = "smc")`: `samples` particles with
#'   resampling, unbiased, with a log estimate that stays close to the log
#'   count at any size, of two kinds. Over the edges, they hold whole vertex
#'   sets and take the edges in prefix order: every prefix in one pass, on
#'   hypergraphs without any narrow order too (random graphs and
#'   hypergraphs, real networks). Over a sweep, they decide the vertices
#'   together in an order of small width, one prefix per run, the more
#'   accurate where that width is at most a few hundred. By default
#'   (`particles = "auto"`) the sweep is taken for a few prefixes of a narrow
#'   hypergraph and the edges otherwise; `count_indep_ci(method = "smc", reps
#'   = 8)` gives intervals.
#'
#' In short: exact counts where [order_width()] is small, particles beyond
#' (for every prefix, or for any hypergraph without a narrow order), walks
#' for every prefix of a hypergraph of moderate size with their diagnostics.
#' The vignette's section "Choosing a method" compares them on one grid.
#'
#' @section What the walks' estimate means:
#' [count_indep()] returns one estimate per prefix, from weighted random walks
#' that build independent sets a vertex at a time in a random vertex order.
#' Every estimate is unbiased: averaged over many runs it tends to the exact
#' count. Its spread shrinks as the number of walks, `samples`, grows, roughly
#' as one over its square root, so four times the samples halve the error. The
#' walks of one prefix also serve the following prefixes, but every prefix
#' draws walks of its own as well, so all m estimates cost far more than one:
#' about `samples` times the number of vertices times the number of prefixes
#' (see the section on chosen prefixes of [count_indep()] for figures), and
#' `prefixes` estimates only those asked for. [count_indep_exact()] gives the
#' exact counts of hypergraphs whose vertices can be ordered with few edges
#' open at once (strips, lattices, chains: see [order_width()]), at any size.
#'
#' @section Reproducibility:
#' Every random number is drawn from R's own uniform generator, in a fixed
#' order, or, in the particles, from a stream of each particle's own whose
#' key is drawn so (the same on any number of threads), and the arithmetic is done in a fixed order of IEEE double operations
#' (the package is compiled without contracting multiplications into
#' additions). So after `set.seed(s)` the same call returns the same doubles,
#' bit for bit, on every platform with IEEE double arithmetic, and the generator's state moves on as it
#' would after any other draw. [rhypergraph()] draws its random hypergraphs
#' from the same generator.
#'
#' @section Functions:
#' **Building hypergraphs**
#' * [hypergraph()]: a hypergraph from a list of edges, each a vector of vertex
#'   numbers or names.
#' * [as_hypergraph()]: a hypergraph from a logical or 0/1 incidence matrix
#'   (dense, or sparse from the Matrix package), a data frame of (edge,
#'   vertex) pairs, a list of edges, or an igraph graph
#'   ([as_hypergraph.igraph()]).
#' * [rhypergraph()]: a random hypergraph, every vertex in every edge with
#'   probability `p`.
#' * [n_vertices()], [n_edges()]: its numbers of vertices and edges.
#'
#' **Counting**
#' * [count_indep()]: estimates for every edge prefix, or for chosen prefixes
#'   (`prefixes`), by the walks or by particles (`method = "smc"`), as
#'   counts or as their natural logarithms (`log = TRUE`) for counts of any
#'   size.
#' * [count_indep_exact()]: exact counts of every or chosen prefixes, as
#'   doubles, logarithms or `gmp::bigz` integers, for hypergraphs of small
#'   width; [order_width()] gives the width beforehand. With `fugacity`, the
#'   partition function of the hard-core model; with `by_size = TRUE`, the
#'   counts by size (the independence polynomial).
#' * [sample_indep()]: uniform or hard-core samples of independent sets,
#'   exactly through the sweep where it fits, else from particles.
#'
#' **Error bars**
#' * [count_indep_ci()]: repeated estimates summarised as means, standard
#'   errors and confidence intervals, in sequence or in parallel through a
#'   future plan; a `velquist_ci` data frame with a [print()][print.velquist_ci]
#'   method.
#' * [plot()][plot.velquist_ci]: draws them on a scale of powers of ten,
#'   with exact counts when given, or relative to the exact counts.
#' * [ggplot2::autoplot()][autoplot.velquist_ci]: the same picture as a
#'   ggplot object, when ggplot2 is installed.
#'
#' **Files**
#' * [read_hgr()], [write_hgr()]: read and write the hMETIS format of
#'   hypergraph partitioners, weights included.
#'
#' **Conversions and methods**
#' * [igraph::as.igraph()][as_hypergraph.igraph]: a graph from a hypergraph
#'   whose edges have two vertices (or one).
#' * [as.matrix()][hypergraph-methods], [as.data.frame()][hypergraph-methods]
#'   and [as.list()][hypergraph-methods]: the incidence matrix (dense or
#'   sparse), the (edge, vertex) pairs and the list of edges, each of which
#'   [as_hypergraph()] takes back.
#' * `h[i]`, [length()][hypergraph-methods], [summary()][hypergraph-methods],
#'   [all.equal()][hypergraph-methods] and `print()`: a hypergraph behaves
#'   like a vector of its edges (see [hypergraph-methods]); `head(h, k)` is
#'   the prefix of the first `k` edges.
#'
#' The vignette, `vignette("velquist", package = "velquist")`, shows them at
#' work.
#'
#' @section Command line:
#' The package installs a script, `velquist`, that counts a hypergraph stored
#' in an hMETIS file by any of the three methods and prints one CSV row per
#' edge prefix: `velquist count FILE.hgr --samples 1000 --reps 20 --seed 1`
#' prints what `set.seed(1)` followed by
#' `count_indep_ci(read_hgr("FILE.hgr"), samples = 1000, reps = 20)` returns;
#' `--method smc` counts by particles and `--exact` exactly.
#' Find it with `system.file("exec", "velquist", package = "velquist")`. See
#' [velquist_command_line] for its options, output and exit statuses.
#'
#' @section Using the classes from another package:
#' The installed package carries, under `include/velquist/`, the C++ classes
#' (`list`, `Permutation`, `hypergraph`, declared in `velquist.h`), the store
#' and the estimator that define them (`hypergraph.cpp`, `estimator.cpp`),
#' and the walk (`core/`: `core/estimator.h` has the entry points, such as
#' `estimate_all_extended()` for counts past the double range); the R
#' crossing and R's internals are not part of it. A package with
#' `LinkingTo: velquist` includes `<velquist/velquist.h>` for the
#' declarations and compiles the definitions once, in one of its own source
#' files, by including `<velquist/hypergraph.cpp>` and
#' `<velquist/estimator.cpp>`. R supplies `unif_rand()`; bracket the draws
#' with `GetRNGstate()` and `PutRNGstate()`. The classes in `velquist.h` are
#' a fixed interface; the headers under `core/` may change between versions.
#'
#' @examples
#' h <- hypergraph(list(c(1, 2), c(2, 3, 4), c(1, 4)), n = 5)
#' set.seed(1)
#' cbind(estimate = count_indep(h, samples = 1000), exact = count_indep_exact(h))
#' @useDynLib velquist, .registration = TRUE
#' @useDynLib velquist_ext, .registration = TRUE
"_PACKAGE"
