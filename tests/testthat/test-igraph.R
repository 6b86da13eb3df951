# igraph graphs as hypergraphs of two-vertex edges.

test_that("graph edges become hypergraph edges in igraph's order", {
  skip_if_not_installed("igraph")
  # igraph stays unattached: the method must work through the namespace alone.
  expect_false("package:igraph" %in% search())
  cases <- list(
    path = list(g = igraph::make_graph(~ a - b - c - d), n = 4L,
                edges = list(1:2, 2:3, 3:4)),
    isolated_vertices = list(g = igraph::make_graph(c(1, 3, 3, 5), n = 6, directed = FALSE), n = 6L,
                             edges = list(c(1L, 3L), c(3L, 5L))),
    # Directions are ignored; the edge from 4 to 2 is the set {2, 4}.
    directed = list(g = igraph::make_graph(c(1, 2, 4, 2, 3, 4), directed = TRUE), n = 4L,
                    edges = list(1:2, c(2L, 4L), 3:4)),
    self_loop = list(g = igraph::make_graph(c(1, 2, 2, 2, 2, 3), directed = FALSE), n = 3L,
                     edges = list(1:2, 2L, 2:3)),
    parallel_edges = list(g = igraph::make_graph(c(1, 2, 1, 2, 2, 3), directed = FALSE), n = 3L,
                          edges = list(1:2, 1:2, 2:3)),
    no_edges = list(g = igraph::make_empty_graph(5, directed = FALSE), n = 5L, edges = list()),
    empty = list(g = igraph::make_empty_graph(0), n = 0L, edges = list())
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    h <- as_hypergraph(case$g)
    expect_s3_class(h, "velquist_hypergraph")
    expect_identical(n_vertices(h), case$n, label = name)
    expect_identical(h$edges, case$edges, label = name)
  }
})

test_that("a graph counts like the same graph written as a list of edges", {
  skip_if_not_installed("igraph")
  set.seed(11)
  graphs <- list(
    ring = igraph::make_ring(9),
    petersen = igraph::make_graph("Petersen"),
    random = igraph::sample_gnm(12, 20),
    loops = igraph::make_graph(c(1, 2, 3, 3, 2, 4, 5, 5, 4, 6), n = 7, directed = FALSE)
  )
  for (name in names(graphs)) {
    g <- graphs[[name]]
    by_list <- hypergraph(split(igraph::as_edgelist(g, names = FALSE), seq_len(igraph::ecount(g))),
                          n = igraph::vcount(g))
    h <- as_hypergraph(g)
    expect_identical(count_indep_exact(h), count_indep_exact(by_list), label = name)
    set.seed(3)
    a <- count_indep(h, samples = 100)
    set.seed(3)
    b <- count_indep(by_list, samples = 100)
    expect_identical(a, b, label = name)
    if (!igraph::any_loop(g)) {
      # igraph's own list of the nonempty independent vertex sets, plus the
      # empty set, counts the whole graph independently of this package.
      expect_identical(count_indep_exact(h)[igraph::ecount(g)], length(igraph::ivs(g)) + 1,
                       label = name)
    }
  }
  # A vertex with a self-loop is in no independent set: a triangle with a loop
  # on one corner has the empty set and the two other corners alone.
  triangle <- igraph::make_graph(c(1, 2, 2, 3, 1, 3, 1, 1), directed = FALSE)
  expect_identical(count_indep_exact(as_hypergraph(triangle)), c(6, 5, 4, 3))
})
