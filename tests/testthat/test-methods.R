# The hypergraph as an R object: choosing edges, summaries, conversions and
# comparison.

# Six people, "fay" in no club, the club "quiet" without members; weights and
# fields of the caller's own that must travel with the edges or stay put.
clubs <- function() {
  h <- hypergraph(list(chess = c("ann", "bob"), choir = c("bob", "cy", "dee"), quiet = character(0),
                       rowing = c("ann", "dee", "eve")),
                  vertex_names = c("ann", "bob", "cy", "dee", "eve", "fay"))
  h$fmt <- 11L
  h$edge_weights <- c(5L, 7L, 1L, 3L)
  h$vertex_weights <- 6:1
  h$edge_colour <- c("red", "blue", "grey", "green")
  h$note <- "kept as it is"
  h
}

test_that("`[` chooses edges, in the order asked, with every per-edge field", {
  h <- clubs()
  cases <- list(
    list(i = 2:3, chosen = 2:3),
    list(i = c(4, 1), chosen = c(4L, 1L)),
    list(i = c(0, 3, 0), chosen = 3L),
    list(i = -2, chosen = c(1L, 3L, 4L)),
    list(i = c(-4, -1, -4), chosen = 2:3),
    list(i = c(TRUE, FALSE), chosen = c(1L, 3L)),
    list(i = c(FALSE, TRUE, TRUE, FALSE), chosen = 2:3),
    list(i = c("rowing", "chess"), chosen = c(4L, 1L)),
    list(i = factor("choir"), chosen = 2L),
    list(i = integer(0), chosen = integer(0)),
    list(i = -(1:4), chosen = integer(0))
  )
  # No edges have no names, as a matrix without columns has none.
  no_names <- function(names) if (length(names) == 0L) NULL else names
  for (case in cases) {
    label <- paste(deparse(case$i), collapse = "")
    r <- h[case$i]
    expect_s3_class(r, "velquist_hypergraph")
    expect_identical(setdiff(names(h), names(r)), if (length(case$chosen) == 0L) "edge_names" else character(0),
                     label = label)
    expect_identical(r$edges, h$edges[case$chosen], label = label)
    expect_identical(r$edge_names, no_names(h$edge_names[case$chosen]), label = label)
    for (field in c("edge_weights", "edge_colour")) {
      expect_identical(.subset2(r, field), .subset2(h, field)[case$chosen], label = paste(label, field))
    }
    for (field in c("n", "vertex_names", "vertex_weights", "fmt", "note")) {
      expect_identical(.subset2(r, field), .subset2(h, field), label = paste(label, field))
    }
  }
  expect_identical(h[], h)
  # An edge chosen twice keeps a name of its own.
  expect_identical(h[c(2, 1, 2)]$edge_names, c("choir", "chess", "choir.1"))
  expect_identical(h[c(2, 2)]$edge_weights, c(7L, 7L))
  expect_identical(unclass(hypergraph(list(1:2, 2:3), n = 4)[c(2, 2)]),
                   list(n = 4L, edges = list(2:3, 2:3)))
})

test_that("the first k edges are the k-th prefix, whatever the way of choosing them", {
  set.seed(21)
  h <- rhypergraph(9, 7, 0.3)
  counts <- count_indep_exact(h)
  for (k in 0:7) {
    expect_identical(count_indep_exact(h[seq_len(k)]), counts[seq_len(k)], label = k)
    expect_identical(head(h, k), h[seq_len(k)], label = k)
  }
  expect_identical(tail(h, 2)$edges, h$edges[6:7])
  expect_identical(rev(h)$edges, rev(h$edges))
})

test_that("`[` refuses indices that a vector would turn into NA, and other mistakes", {
  h <- clubs()
  plain <- hypergraph(list(1:2, 2:3), n = 3)
  broken <- plain
  broken$edge_weights <- 1:3
  bad <- alist(
    h[5], h[-5], h[c(1, 9)], h[NA], h[c(1, NA)], h["golf"], h[c("chess", NA)],
    h[c(TRUE, FALSE, TRUE, FALSE, TRUE)], h[1.5], h[c(-1, 2)], h[Inf], h[list(1)], h[h],
    h[1, 2], h[1, ], plain["a"], broken[1]
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})

test_that("`[[` gives one edge's vertices, named as the vertices are, and fields stay with `$`", {
  h <- clubs()
  plain <- hypergraph(list(c(3, 1), 2), n = 24)
  cases <- list(
    list(got = plain[[1]], want = c(1L, 3L)),
    list(got = plain[[2L]], want = 2L),
    list(got = h[["choir"]], want = h[3 - 1][[1]]),
    list(got = h[[4]], want = stats::setNames(c(1L, 4L, 5L), h$vertex_names[c(1, 4, 5)])),
    list(got = h[["quiet"]], want = stats::setNames(integer(0), character(0)))
  )
  for (case in cases) expect_identical(case$got, case$want)
  # The edge of `[[` is the one edge that `[` keeps.
  for (k in seq_along(h)) expect_identical(unname(h[[k]]), h[k]$edges[[1L]])
  expect_identical(plain$n, 24L)
  bad <- alist(h[["n"]], plain[["edges"]], h[[0]], h[[5]], h[[-1]], h[[1:2]], h[[NA]], h[[TRUE]],
               h[["golf"]], plain[["a"]], h[[]], h[[1, 2]])
  expect_snapshot(writeLines(refusal_transcript(bad)))
})

test_that("length() counts the edges and as.list() lists them", {
  h <- clubs()
  expect_identical(length(h), 4L)
  expect_identical(length(hypergraph(list(), n = 3)), 0L)
  expect_identical(as.list(h), list(chess = 1:2, choir = 2:4, quiet = integer(0), rowing = c(1L, 4L, 5L)))
  expect_identical(as.list(hypergraph(list(c(3, 1)), n = 3)), list(c(1L, 3L)))
  # Functions that walk a vector walk the edges.
  expect_identical(vapply(h, length, integer(1)), c(chess = 2L, choir = 3L, quiet = 0L, rowing = 3L))
  expect_identical(seq_along(h), 1:4)
})

test_that("summary() counts what is missing and summarises sizes and degrees", {
  h <- clubs()
  s <- summary(h)
  expect_s3_class(s, "velquist_summary")
  expect_identical(s[c("n", "m", "isolated", "empty_edges")],
                   list(n = 6L, m = 4L, isolated = 1L, empty_edges = 1L))
  # Sizes 2, 3, 0, 3; degrees of ann to fay 2, 2, 1, 2, 1, 0.
  expect_identical(s$edge_sizes, summary(c(2L, 3L, 0L, 3L)))
  expect_equal(s$vertex_degrees, summary(c(2L, 2L, 1L, 2L, 1L, 0L)))

  # Degrees are summarised without a vector of every vertex; the figures must
  # still be those of summary() on all the degrees, with many isolated
  # vertices or none.
  set.seed(8)
  shapes <- list(c(n = 40, m = 30, p = 0.1), c(n = 5, m = 6, p = 0.9), c(n = 500, m = 3, p = 0.004),
                 c(n = 7, m = 0, p = 0), c(n = 12, m = 4, p = 0))
  for (shape in shapes) {
    g <- rhypergraph(shape[["n"]], shape[["m"]], shape[["p"]])
    degrees <- tabulate(as.integer(unlist(g$edges)), nbins = shape[["n"]])
    s <- summary(g)
    expect_equal(s$vertex_degrees, summary(degrees), label = toString(shape))
    expect_identical(s$isolated, sum(degrees == 0L), label = toString(shape))
  }
  expect_snapshot({
    summary(h)
    summary(hypergraph(list(), n = 3))
    summary(hypergraph(list()))
  })
})

test_that("print() shows vertex and edge names", {
  expect_snapshot({
    clubs()
    hypergraph(list(c("a", "b")), vertex_names = letters[1:10])
  })
})

test_that("as.matrix() and as.data.frame() give the incidence matrix and the pairs", {
  h <- clubs()
  incidence <- matrix(0L, 6, 4, dimnames = list(h$vertex_names, h$edge_names))
  incidence[cbind(c(1, 2, 2, 3, 4, 1, 4, 5), c(1, 1, 2, 2, 2, 4, 4, 4))] <- 1L
  expect_identical(as.matrix(h), incidence)
  expect_identical(as.matrix(hypergraph(list(c(1, 3)), n = 3)), matrix(c(1L, 0L, 1L), 3, 1))
  expect_identical(as.matrix(hypergraph(list(), n = 2)), matrix(0L, 2, 0))

  pairs <- as.data.frame(h)
  expect_identical(pairs, data.frame(
    edge = factor(c("chess", "chess", "choir", "choir", "choir", "rowing", "rowing", "rowing"),
                  levels = h$edge_names),
    vertex = factor(c("ann", "bob", "bob", "cy", "dee", "ann", "dee", "eve"), levels = h$vertex_names)))
  expect_identical(as.data.frame(hypergraph(list(c(3, 1), 2), n = 4)),
                   data.frame(edge = c(1L, 1L, 2L), vertex = c(1L, 3L, 2L)))
  expect_identical(as.data.frame(hypergraph(list(), n = 2)), data.frame(edge = integer(0), vertex = integer(0)))

  skip_if_not_installed("Matrix")
  sparse <- as.matrix(h, sparse = TRUE)
  expect_s4_class(sparse, "ngCMatrix")
  expect_identical(as.matrix(sparse) * 1L, incidence)
})

test_that("every conversion comes back to the same hypergraph", {
  set.seed(3)
  hypergraphs <- list(
    named = clubs()[c("chess", "choir", "quiet", "rowing")],
    "named, no edge chosen" = clubs()[0],
    "no vertex names needed" = hypergraph(list(), vertex_names = character(0)),
    numbered = hypergraph(list(c(2, 5), 1:3, 4, c(1, 5)), n = 7),
    random = rhypergraph(30, 25, 0.1),
    "no edges" = hypergraph(list(), n = 4),
    "no vertices" = hypergraph(list()),
    "edges named, vertices numbered" = hypergraph(list(a = 1:2, b = integer(0), c = 3), n = 4),
    "fano" = read_hgr(system.file("extdata", "fano.hgr", package = "velquist"))
  )
  # Weights and other fields stay behind in a matrix, pairs or a list.
  structure_of <- function(h) {
    new <- unclass(h)[intersect(names(h), c("n", "edges", "vertex_names", "edge_names"))]
    structure(new, class = "velquist_hypergraph")
  }
  conversions <- list(
    matrix = function(h) as_hypergraph(as.matrix(h)),
    "sparse matrix" = function(h) as_hypergraph(as.matrix(h, sparse = TRUE)),
    "data frame" = function(h) as_hypergraph(as.data.frame(h), n = if (is.null(h$vertex_names)) h$n),
    list = function(h) as_hypergraph(as.list(h), n = n_vertices(h), vertex_names = h$vertex_names)
  )
  for (name in names(hypergraphs)) {
    h <- structure_of(hypergraphs[[name]])
    for (way in names(conversions)) {
      if (way == "sparse matrix" && !requireNamespace("Matrix", quietly = TRUE)) next
      # Numbered pairs have no row for an edge without vertices.
      if (way == "data frame" && is.null(h$edge_names) && any(lengths(h$edges) == 0L)) next
      back <- conversions[[way]](h)
      expect_true(isTRUE(all.equal(back, h)), label = paste(name, "via", way))
      expect_identical(back, h, label = paste(name, "via", way))
    }
  }
  # What numbered pairs lose: edges without vertices.
  h <- hypergraph(list(1:2, integer(0), 3), n = 3)
  expect_identical(as_hypergraph(as.data.frame(h), n = 3), h[-2])
})

test_that("all.equal() says how two hypergraphs differ", {
  h <- clubs()
  tweak <- function(field, value) {
    h[[field]] <- value
    h
  }
  # Equal: the same object, weights of another type or within tolerance, and
  # a different record of the file layout.
  expect_true(all.equal(h, h))
  expect_true(all.equal(h, tweak("edge_weights", c(5, 7, 1, 3))))
  expect_true(all.equal(h, tweak("edge_weights", c(5, 7, 1, 3) * (1 + 1e-12))))
  expect_true(all.equal(h, tweak("fmt", 0L)))
  expect_true(all.equal(hypergraph(list(1:2), n = 2), as_hypergraph(matrix(1, 2, 1))))
  expect_false(isTRUE(all.equal(h, tweak("edge_weights", c(5, 7, 1, 3) * 1.01), tolerance = 1e-4)))

  renamed <- h
  renamed$vertex_names[2] <- "bo"
  differences <- list(
    quote(all.equal(h, h[-1])),
    quote(all.equal(h, h[c(1, 2, 4, 3)])),
    quote(all.equal(hypergraph(list(1:2), n = 3), hypergraph(list(1:2, 2:3), n = 4))),
    quote(all.equal(h, renamed)),
    quote(all.equal(h, tweak("edge_names", NULL))),
    quote(all.equal(h, tweak("edge_weights", c(5L, 7L, 2L, 3L)))),
    quote(all.equal(h, tweak("note", "changed"))),
    quote(all.equal(h, tweak("vertex_weights", NULL))),
    quote(all.equal(h, unclass(h))),
    quote(all.equal(h, 1:3))
  )
  expect_snapshot(for (call in differences) {
    cat(deparse(call, width.cutoff = 500L), "\n")
    print(eval(call))
  })
})

test_that("the methods refuse arguments they have no use for", {
  h <- clubs()
  bad <- alist(
    as.matrix(h, sparse = "yes"),
    as.matrix(h, sparse = NA),
    as.matrix(h, FALSE, 3),
    as.data.frame(h, row.names = 1:8),
    as.data.frame(h, optional = TRUE),
    as.data.frame(h, stringsAsFactors = FALSE),
    as.list(h, 1),
    summary(h, digits = 2),
    all.equal(structure(list(n = -1, edges = list()), class = "velquist_hypergraph"), h),
    all.equal(h, structure(list(n = 1, edges = list(2)), class = "velquist_hypergraph"))
  )
  expect_snapshot(writeLines(refusal_transcript(bad)))
})
