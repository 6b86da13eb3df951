test_that("hypergraph() stores every edge as an ascending set of integers", {
  h <- hypergraph(list(c(3, 1, 3), 2L, integer(0), c(b = 5, a = 4)), n = 6)
  expect_s3_class(h, "velquist_hypergraph")
  expect_identical(unclass(h), list(n = 6L, edges = list(c(1L, 3L), 2L, integer(0), 4:5)))
  expect_identical(n_vertices(h), 6L)
  expect_identical(n_edges(h), 4L)

  # Without `n`, the largest vertex named; no vertices at all make n = 0.
  expect_identical(hypergraph(list(c(2, 7), 3))$n, 7L)
  expect_identical(unclass(hypergraph(list())), list(n = 0L, edges = list()))
  expect_identical(unclass(hypergraph(list(integer(0)))), list(n = 0L, edges = list(integer(0))))
  expect_identical(hypergraph(list(), n = 4)$n, 4L)
  expect_identical(names(hypergraph(list(a = 1, b = 2))$edges), NULL)
})

test_that("lists, incidence matrices and (edge, vertex) pairs give the same hypergraph", {
  # Five vertices, vertex 5 in no edge, the third edge empty.
  expected <- hypergraph(list(c(1, 2), c(2, 3, 4), integer(0), c(1, 4)), n = 5)
  incidence <- matrix(FALSE, nrow = 5, ncol = 4)
  incidence[cbind(c(1, 2, 2, 3, 4, 1, 4), c(1, 1, 2, 2, 2, 4, 4))] <- TRUE
  pairs <- data.frame(edge = c(4, 2, 1, 2, 1, 4, 2, 1), vertex = c(4, 3, 2, 2, 1, 1, 4, 2))
  edge_names <- c("a", "b", "gap", "d")

  inputs <- list(
    "list of doubles" = list(list(c(2, 1), c(4, 3, 2, 3), numeric(0), c(4, 1)), n = 5),
    "logical matrix" = list(incidence),
    "0/1 double matrix" = list(incidence * 1),
    "0/1 integer matrix" = list(incidence * 1L),
    "numbered pairs" = list(pairs, n = 5),
    "unnamed columns" = list(unname(pairs[c("edge", "vertex")]), n = 5),
    "named columns among others" = list(cbind(weight = 9, pairs[2:1], note = "x"), n = 5),
    "factor edges" = list(data.frame(edge = factor(edge_names[pairs$edge], levels = edge_names),
                                     vertex = pairs$vertex), n = 5),
    "the hypergraph itself" = list(expected)
  )
  # Edge numbers only order the edges, so numbered pairs cannot hold the empty
  # third edge; factor levels can, and name the edges.
  no_gap <- hypergraph(list(c(1, 2), c(2, 3, 4), c(1, 4)), n = 5)
  named <- expected
  named$edge_names <- edge_names
  other <- list("numbered pairs" = no_gap, "unnamed columns" = no_gap,
                "named columns among others" = no_gap, "factor edges" = named)
  for (case in names(inputs)) {
    want <- if (is.null(other[[case]])) expected else other[[case]]
    expect_identical(do.call(as_hypergraph, inputs[[case]]), want, info = case)
  }
})

test_that("data frame edges follow their numbers, levels or first appearance", {
  # Numbers only order the edges: a number that does not occur makes no edge,
  # however large the numbers. Unused levels become edges without vertices;
  # names cannot describe an empty edge.
  expect_identical(as_hypergraph(data.frame(edge = c(3, 1), vertex = c(2, 1)))$edges,
                   list(1L, 2L))
  expect_identical(as_hypergraph(data.frame(edge = c(1e8, 7, 1e8), vertex = c(1, 2, 3)))$edges,
                   list(2L, c(1L, 3L)))
  expect_identical(
    as_hypergraph(data.frame(edge = factor(c("y", "w"), levels = c("w", "x", "y")),
                             vertex = c(2, 1)))$edges,
    list(1L, integer(0), 2L))
  expect_identical(as_hypergraph(data.frame(edge = c("y", "w", "y"), vertex = c(2, 1, 3)))$edges,
                   list(2:3, 1L))
  expect_identical(as_hypergraph(data.frame(edge = numeric(0), vertex = numeric(0)), n = 2),
                   hypergraph(list(), n = 2))
  expect_identical(as_hypergraph(matrix(logical(0), nrow = 3, ncol = 0)), hypergraph(list(), n = 3))
})

test_that("as_hypergraph() keeps the extra fields of a hypergraph", {
  h <- hypergraph(list(1:2, 2:3), n = 3)
  h$edge_weights <- c(5L, 7L)
  expect_identical(as_hypergraph(h), h)
})

test_that("print() shows the counts and the spread of edge sizes", {
  expect_snapshot({
    hypergraph(list(c(1, 2), c(2, 3, 4), integer(0), c(1, 4)), n = 5)
    hypergraph(list(1:12, 1, 2:3, 3:4, 4:5, 5:6, 6:7), n = 12)
    hypergraph(list(1), n = 1)
    hypergraph(list(), n = 3)
  })
  h <- hypergraph(list(1:2), n = 2)
  expect_output(expect_invisible(print(h)), "2 vertices, 1 edge")
})

test_that("bad edges, vertex counts and inputs are refused with a message that says what to fix", {
  bad <- alist(
    hypergraph(1:3),
    hypergraph("1, 2"),
    hypergraph(NULL),
    hypergraph(matrix(TRUE, 2, 2)),
    hypergraph(data.frame(edge = 1, vertex = 1)),
    hypergraph(list(1, c(2, NA)), n = 3),
    hypergraph(list(1, NaN)),
    hypergraph(list(1, Inf)),
    hypergraph(list(1, 2.5)),
    hypergraph(list(c(1, 0))),
    hypergraph(list(-1)),
    hypergraph(list(1, c(1, 12)), n = 10),
    hypergraph(list(3e9)),
    hypergraph(list(1, "2")),
    hypergraph(list(c(TRUE, FALSE))),
    hypergraph(list(1, NULL)),
    hypergraph(list(list(1))),
    hypergraph(list(factor("a"))),
    hypergraph(list(1), n = -1),
    hypergraph(list(1), n = 2.5),
    hypergraph(list(1), n = NA),
    hypergraph(list(1), n = "3"),
    hypergraph(list(1), n = c(2, 3)),
    hypergraph(list(1), n = 2^31),
    as_hypergraph("a"),
    as_hypergraph(1:3),
    as_hypergraph(NULL),
    as_hypergraph(matrix("a", 2, 2)),
    as_hypergraph(matrix(c(0, 1, 2, 1), 2)),
    as_hypergraph(matrix(c(TRUE, NA), 2)),
    as_hypergraph(matrix(TRUE, 2, 2), n = 3),
    as_hypergraph(hypergraph(list(1)), 2),
    as_hypergraph(data.frame(a = 1, b = 1, c = 1)),
    as_hypergraph(data.frame(edge = c(1, NA), vertex = 1:2)),
    as_hypergraph(data.frame(edge = c(1, 0), vertex = 1:2)),
    as_hypergraph(data.frame(edge = c(1, 1.5), vertex = 1:2)),
    as_hypergraph(data.frame(edge = c(TRUE, FALSE), vertex = 1:2)),
    as_hypergraph(data.frame(edge = 1:2, vertex = c(TRUE, FALSE))),
    as_hypergraph(data.frame(edge = 1:2, vertex = c(1, NA))),
    as_hypergraph(data.frame(edge = 1:2, vertex = c(1, -2))),
    as_hypergraph(data.frame(edge = 1:2, vertex = c(1, 4)), n = 3),
    as_hypergraph(data.frame(edge = 1:2, vertex = 1:2), n = -3),
    n_vertices(list(1:2)),
    n_edges(NULL)
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})
