#' velquist: independent sets of hypergraph edge prefixes
#'
#' velquist estimates how many independent sets each edge prefix of a
#' hypergraph has, all prefixes in one pass.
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
#' @section What the estimate means:
#' [count_indep()] returns one estimate per prefix, from weighted random walks
#' that build independent sets a vertex at a time in a random vertex order.
#' Every estimate is unbiased: averaged over many runs it tends to the exact
#' count. Its spread shrinks as the number of walks, `samples`, grows, roughly
#' as one over its square root, so four times the samples halve the error. The
#' walks of one prefix also serve the following prefixes, which is why all m
#' estimates cost little more than one. [count_indep_exact()] gives the exact
#' counts of hypergraphs small enough to enumerate, for checking.
#'
#' @section Reproducibility:
#' Every random number is drawn from R's own uniform generator, in a fixed
#' order, and the arithmetic is done in a fixed order of IEEE double operations
#' (the package is compiled without contracting multiplications into
#' additions). So after `set.seed(s)` the same call returns the same doubles,
#' bit for bit, on every platform with IEEE double arithmetic, and the generator's state moves on as it
#' would after any other draw. [rhypergraph()] draws its random hypergraphs
#' from the same generator.
#'
#' @section Functions:
#' * [hypergraph()], [as_hypergraph()]: make a hypergraph from a list of edges,
#'   an incidence matrix or a data frame of (edge, vertex) pairs.
#' * [count_indep()]: estimate the counts of every prefix.
#' * [count_indep_exact()]: exact counts of small hypergraphs.
#' * [rhypergraph()]: a random hypergraph.
#'
#' @examples
#' h <- hypergraph(list(c(1, 2), c(2, 3, 4), c(1, 4)), n = 5)
#' set.seed(1)
#' cbind(estimate = count_indep(h, samples = 1000), exact = count_indep_exact(h))
#' @keywords internal
#' @useDynLib velquist, .registration = TRUE
#' @useDynLib velquist_reach, .registration = TRUE
"_PACKAGE"
