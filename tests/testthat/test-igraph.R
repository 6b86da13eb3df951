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
    a <- count_indep(h, samples = 100, method = "walks")
    set.seed(3)
    b <- count_indep(by_list, samples = 100, method = "walks")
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

test_that("vertex and edge names and weights travel between graphs and hypergraphs", {
  skip_if_not_installed("igraph")
  g <- igraph::make_graph(~ alice - bob - carol, dave)
  h <- as_hypergraph(g)
  expect_identical(h$vertex_names, c("alice", "bob", "carol", "dave"))
  expect_identical(h$edges, list(1:2, 2:3))
  expect_false("edge_names" %in% names(h))

  g <- igraph::set_edge_attr(g, "name", value = c("ab", "bc"))
  g <- igraph::set_edge_attr(g, "weight", value = c(2.5, 4))
  g <- igraph::set_vertex_attr(g, "weight", value = 1:4)
  h <- as_hypergraph(g)
  expect_identical(h$edge_names, c("ab", "bc"))
  expect_identical(h$edge_weights, c(2.5, 4))
  expect_identical(h$vertex_weights, 1:4)
  # Attributes that are not numbers are no weights.
  expect_null(as_hypergraph(igraph::set_edge_attr(g, "weight", value = c("x", "y")))$edge_weights)
})

test_that("hypergraphs of pairs and single vertices become graphs and come back", {
  skip_if_not_installed("igraph")
  weighted <- hypergraph(list(p = c(1, 2), q = c(2, 3), r = 3, s = c(1, 2)),
                         vertex_names = c("x", "y", "z", "w"))
  weighted$edge_weights <- c(3L, 1L, 4L, 1L)
  weighted$vertex_weights <- c(5, 9, 2, 6)
  hypergraphs <- list(
    "self-loop and parallel edges, named and weighted" = weighted,
    numbered = hypergraph(list(c(1, 3), c(3, 5), 2), n = 6),
    "no edges" = hypergraph(list(), n = 2),
    "no vertices" = hypergraph(list())
  )
  for (name in names(hypergraphs)) {
    h <- hypergraphs[[name]]
    g <- igraph::as.igraph(h)
    expect_s3_class(g, "igraph")
    expect_false(igraph::is_directed(g))
    expect_equal(igraph::vcount(g), n_vertices(h), label = name)
    expect_equal(igraph::ecount(g), n_edges(h), label = name)
    back <- as_hypergraph(g)
    expect_true(isTRUE(all.equal(back, h)), label = name)
    expect_identical(count_indep_exact(back), count_indep_exact(h), label = name)
  }
  g <- igraph::as.igraph(weighted)
  expect_identical(igraph::as_edgelist(g), rbind(c("x", "y"), c("y", "z"), c("z", "z"), c("x", "y")))
  expect_identical(igraph::E(g)$name, c("p", "q", "r", "s"))
  expect_identical(igraph::E(g)$weight, c(3L, 1L, 4L, 1L))

  # A graph with isolated vertices comes back the same from a hypergraph.
  g <- igraph::make_graph(c(1, 2, 2, 4), n = 5, directed = FALSE)
  expect_true(igraph::identical_graphs(igraph::as.igraph(as_hypergraph(g)), g))
})

test_that("bipartite = TRUE gives the incidence graph of any hypergraph", {
  skip_if_not_installed("igraph")
  named <- hypergraph(list(p = c(1, 2, 3), q = integer(0), r = c(2, 4)), vertex_names = c("a", "b", "c", "d"))
  named$vertex_weights <- c(5L, 9L, 2L, 6L)
  cases <- list(
    list(h = fano(), names = NULL, weights = NULL),
    list(h = named, names = c("a", "b", "c", "d", "p", "q", "r"), weights = c(5L, 9L, 2L, 6L, NA, NA, NA)),
    list(h = hypergraph(list(), n = 2), names = NULL, weights = NULL)
  )
  for (case in cases) {
    h <- case$h
    n <- n_vertices(h)
    m <- n_edges(h)
    g <- igraph::as.igraph(h, bipartite = TRUE)
    expect_false(igraph::is_directed(g))
    expect_identical(igraph::V(g)$type, rep(c(FALSE, TRUE), c(n, m)))
    expect_true(igraph::is_bipartite(g))
    expect_identical(igraph::V(g)$name, case$names)
    expect_identical(igraph::V(g)$weight, case$weights)
    # Edge j's graph neighbours are its vertices, and the incidence matrix
    # read off the graph is the hypergraph's.
    for (j in seq_len(m)) {
      expect_identical(sort(as.integer(igraph::neighbors(g, n + j))), h$edges[[j]])
    }
    expect_equal(igraph::ecount(g), sum(lengths(h$edges)))
  }
  adjacency <- as.matrix(igraph::as_adjacency_matrix(igraph::as.igraph(fano(), bipartite = TRUE)))
  expect_identical(unname(adjacency[1:7, 8:14] == 1), unname(as.matrix(fano()) == 1))
  expect_snapshot(error = TRUE, igraph::as.igraph(fano(), bipartite = NA))
})

test_that("`n` adds vertices in no edge, or is refused", {
  skip_if_not_installed("igraph")
  g <- igraph::make_graph(c(1, 2, 2, 3), directed = FALSE)
  h <- as_hypergraph(g, n = 5)
  expect_identical(h, hypergraph(list(1:2, 2:3), n = 5))
  expect_identical(count_indep_exact(h), count_indep_exact(as_hypergraph(g)) * 4)
  expect_identical(as_hypergraph(g, n = 3), as_hypergraph(g))

  named <- igraph::make_graph(~ a - b)
  weighted <- igraph::set_vertex_attr(g, "weight", value = 1:3)
  bad <- alist(
    as_hypergraph(g, n = 2),
    as_hypergraph(g, n = -1),
    as_hypergraph(g, n = "5"),
    as_hypergraph(named, n = 3),
    as_hypergraph(weighted, n = 4),
    as_hypergraph(g, directed = FALSE),
    as_hypergraph(igraph::set_vertex_attr(named, "name", value = c("a", "a"))),
    as_hypergraph(igraph::set_edge_attr(named, "name", value = NA_character_)),
    igraph::as.igraph(hypergraph(list(1:2, 1:3))),
    igraph::as.igraph(hypergraph(list(1:2, integer(0)), n = 2)),
    igraph::as.igraph(hypergraph(list(1:2)), directed = TRUE),
    igraph::as.igraph(structure(list(n = 1, edges = list(1:2)), class = "velquist_hypergraph"))
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})
