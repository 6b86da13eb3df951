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

test_that("vertex and edge names come from lists, matrices and data frames alike", {
  # Five vertices, "eve" in no edge, the edge "quiet" empty.
  expected <- structure(list(n = 5L, edges = list(1:2, 2:4, integer(0), c(1L, 4L)),
                             vertex_names = c("ann", "bob", "cy", "dee", "eve"),
                             edge_names = c("chess", "choir", "quiet", "rowing")),
                        class = "velquist_hypergraph")
  people <- expected$vertex_names
  clubs <- expected$edge_names
  incidence <- matrix(0L, 5, 4, dimnames = list(people, clubs))
  incidence[cbind(c(1, 2, 2, 3, 4, 1, 4), c(1, 2, 1, 2, 2, 4, 4))] <- 1L
  pairs <- data.frame(edge = clubs[c(4, 2, 1, 2, 1, 4, 2)], vertex = people[c(4, 3, 2, 2, 1, 1, 4)])
  inputs <- list(
    "names in the edges" = list(list(chess = c("bob", "ann", "bob"), choir = c("dee", "cy", "bob"),
                                     quiet = character(0), rowing = c("dee", "ann")),
                                vertex_names = people),
    "an empty edge given by number" = list(list(chess = c("ann", "bob"), choir = c("bob", "cy", "dee"),
                                                quiet = integer(0), rowing = c("ann", "dee")),
                                           vertex_names = people),
    "numbers with vertex_names" = list(list(chess = 1:2, choir = c(4, 3, 2), quiet = integer(0),
                                            rowing = c(4, 1)), vertex_names = people, n = 5),
    "matrix with dimnames" = list(incidence),
    "factor columns" = list(data.frame(edge = factor(pairs$edge, levels = clubs),
                                       vertex = factor(pairs$vertex, levels = people))),
    "the hypergraph itself" = list(expected)
  )
  for (case in names(inputs)) {
    expect_identical(do.call(as_hypergraph, inputs[[case]]), expected, info = case)
  }

  # Without a list of all names, vertices and edges are numbered in the order
  # their names first appear.
  expected <- structure(list(n = 3L, edges = list(1:2, 2:3), vertex_names = c("b", "a", "c"),
                             edge_names = c("y", "x")), class = "velquist_hypergraph")
  expect_identical(hypergraph(list(y = c("b", "a"), x = c("c", "a"))), expected)
  expect_identical(as_hypergraph(data.frame(edge = c("y", "y", "x", "x"), vertex = c("b", "a", "c", "a"))),
                   expected)
  # Names on only one side: a matrix with row names alone names the vertices.
  named_rows <- as_hypergraph(matrix(c(1, 1, 0, 1), 2, dimnames = list(c("u", "v"), NULL)))
  expect_identical(named_rows$vertex_names, c("u", "v"))
  expect_false("edge_names" %in% names(named_rows))
})

test_that("names play no part in counting", {
  plain <- hypergraph(list(1:2, 2:4, c(1, 3), 4:5), n = 6)
  named <- hypergraph(list(a = 1:2, b = 2:4, c = c(1, 3), d = 4:5), vertex_names = letters[21:26])
  expect_identical(count_indep_exact(named), count_indep_exact(plain))
  set.seed(9)
  a <- count_indep(named, samples = 50, method = "walks")
  set.seed(9)
  expect_identical(count_indep(plain, samples = 50, method = "walks"), a)
})

test_that("sparse incidence matrices read like dense ones, stored zeros left out", {
  skip_if_not_installed("Matrix")
  set.seed(4)
  dense <- matrix(runif(7 * 9) < 0.3, 7, 9, dimnames = list(letters[1:7], LETTERS[1:9]))
  expected <- as_hypergraph(dense)
  forms <- list(
    dgCMatrix = methods::as(Matrix::Matrix(dense * 1, sparse = TRUE), "CsparseMatrix"),
    lgCMatrix = Matrix::Matrix(dense, sparse = TRUE),
    ngCMatrix = methods::as(Matrix::Matrix(dense, sparse = TRUE), "nMatrix")
  )
  for (class in names(forms)) {
    expect_s4_class(forms[[class]], class)
    expect_identical(as_hypergraph(forms[[class]]), expected, info = class)
  }

  # Stored zeros (an explicit 0 or FALSE kept in the compressed columns) are
  # no memberships.
  with_zeros <- Matrix::sparseMatrix(i = c(1, 2, 3, 3), j = c(1, 1, 2, 3), x = c(1, 0, 1, 0), dims = c(3, 3))
  expect_identical(with_zeros@x, c(1, 0, 1, 0))
  expect_identical(as_hypergraph(with_zeros)$edges, list(1L, 3L, integer(0)))
  logical_zeros <- Matrix::sparseMatrix(i = c(1, 2), j = c(1, 1), x = c(FALSE, TRUE), dims = c(2, 1))
  expect_identical(as_hypergraph(logical_zeros)$edges, list(2L))

  # Far too large to make dense: a million vertices by a hundred thousand edges.
  huge <- Matrix::sparseMatrix(i = c(5, 999999, 7), j = c(1, 1, 1e5), dims = c(1e6, 1e5))
  h <- as_hypergraph(huge)
  expect_identical(n_vertices(h), 1000000L)
  expect_identical(n_edges(h), 100000L)
  expect_identical(h$edges[c(1, 2, 1e5)], list(c(5L, 999999L), integer(0), 7L))
})

test_that("bad names and sparse matrices are refused with a message that says what to fix", {
  skip_if_not_installed("Matrix")
  bad <- alist(
    hypergraph(list(c("a", "b")), n = 3),
    hypergraph(list(c("a", NA))),
    hypergraph(list(c("a", ""))),
    hypergraph(list(c("a", "b"), 3)),
    hypergraph(list(c("a", "z")), vertex_names = c("a", "b")),
    hypergraph(list(1:2), vertex_names = c("a", "b"), n = 3),
    hypergraph(list(1:2), vertex_names = c("a", "a")),
    hypergraph(list(1:2), vertex_names = c("a", NA)),
    hypergraph(list(1:2), vertex_names = 1:2),
    hypergraph(list(1:3), vertex_names = c("a", "b")),
    hypergraph(list(a = 1, 2)),
    hypergraph(list(a = 1, a = 2)),
    as_hypergraph(list(1), vertex_names = "a", weights = 2),
    as_hypergraph(matrix(1, 2, 1, dimnames = list(c("u", "u"), NULL))),
    as_hypergraph(matrix(1, 1, 2, dimnames = list(NULL, c("e", "")))),
    as_hypergraph(data.frame(edge = c("x", NA), vertex = 1:2)),
    as_hypergraph(data.frame(edge = c("x", ""), vertex = 1:2)),
    as_hypergraph(data.frame(edge = 1:2, vertex = c("u", NA))),
    as_hypergraph(data.frame(edge = 1:2, vertex = c("u", "v")), n = 3),
    as_hypergraph(data.frame(edge = 1:2, vertex = factor(c("u", "v"), levels = c("u", "v", "")))),
    as_hypergraph(Matrix::sparseMatrix(i = 1:2, j = c(1, 1), x = c(1, 2))),
    as_hypergraph(Matrix::sparseMatrix(i = 1:2, j = c(1, 2), x = c(TRUE, NA))),
    as_hypergraph(Matrix::sparseMatrix(i = 1, j = 1, x = 1), n = 2),
    as_hypergraph(methods::as(Matrix::sparseMatrix(i = 1, j = 1, x = 1), "TsparseMatrix"))
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})

test_that("names changed by hand must still fit, or counting refuses the hypergraph", {
  h <- hypergraph(list(x = 1:2, y = 2:3), vertex_names = c("a", "b", "c"))
  tampered <- function(field, value) {
    h[[field]] <- value
    h
  }
  bad <- alist(
    count_indep_exact(tampered("vertex_names", c("a", "b"))),
    count_indep_exact(tampered("vertex_names", c("a", "b", "a"))),
    count_indep_exact(tampered("vertex_names", c("a", NA, "c"))),
    count_indep_exact(tampered("vertex_names", 1:3)),
    count_indep_exact(tampered("vertex_names", factor(c("a", "b", "c")))),
    count_indep_exact(tampered("edge_names", "x")),
    count_indep_exact(tampered("edge_names", c("x", ""))),
    count_indep(tampered("edge_names", c("x", "x")), samples = 1, method = "walks")
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})

test_that("fields are read by their exact names and only from lists", {
  skip_if_not_installed("Matrix")
  fields <- list(
    "`nn` for `n`" = structure(list(nn = 3L, edges = list(1:2)), class = "velquist_hypergraph"),
    "`edgesX` for `edges`" = structure(list(n = 3L, edgesX = list(1:2)), class = "velquist_hypergraph")
  )
  for (case in names(fields)) {
    expect_error(count_indep_exact(fields[[case]]), "`h\\$(n|edges)` must be", info = case)
    expect_error(fields[[case]][1], "`x\\$(n|edges)` must be", info = case)
  }
  expect_error(n_vertices(fields[[1]]), "`h\\$n` must be")

  # A classed environment would be changed in place by the checks that
  # normalise a hypergraph: it is refused before anything is read or set.
  env <- new.env()
  env$n <- 3
  env$edges <- list(c(2, 1))
  class(env) <- "velquist_hypergraph"
  calls <- list(function() count_indep_exact(env), function() count_indep(env, samples = 1, method = "walks"),
                function() as_hypergraph(env), function() write_hgr(env, tempfile()),
                function() env[1], function() summary(env), function() as.matrix(env),
                function() n_vertices(env))
  for (call in calls) expect_error(call(), "is an environment, not a list")
  expect_identical(env$n, 3)
  expect_identical(env$edges, list(c(2, 1)))
})
