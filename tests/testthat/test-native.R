# The compiled counting routine as R reaches it through .C: what the library
# registers, exact values, bit-for-bit agreement with the plain R reading of
# the walk in helper-reference.R, and refusals.  Running out of memory, bias,
# a budget of 0 and interrupts are tested for every entry point at once, in
# test-native-memory.R, test-count.R and test-count-interrupt.R.

# Restores the generator kind (and state) when the calling test ends.
local_generator <- function(env = parent.frame()) {
  kind <- RNGkind()
  seed <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  withr::defer(
    {
      do.call(RNGkind, as.list(kind))
      if (!is.null(seed)) assign(".Random.seed", seed, envir = globalenv())
    },
    envir = env
  )
}

test_that("the library registers exactly one .C routine and turns dynamic lookup off", {
  loadNamespace("velquist")
  routines <- getDLLRegisteredRoutines("velquist")
  expect_identical(names(routines$.C), "count_indep_hyper_approx")
  expect_identical(routines$.C[[1]]$numParameters, 6L)
  expect_length(routines$.Call, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)

  dll <- getLoadedDLLs()[["velquist"]]
  expect_false(unclass(dll)$dynamicLookup)
  expect_true(is.loaded("count_indep_hyper_approx", PACKAGE = "velquist"))
  # The library exports its entry point, but R must not find it by name.
  expect_false(is.loaded("R_init_velquist", PACKAGE = "velquist"))
  expect_error(getNativeSymbolInfo("R_init_velquist", PACKAGE = "velquist"), "no such symbol")
  # The namespace holds the registered routine, and .C knows its arity.
  expect_s3_class(velquist:::count_indep_hyper_approx, "NativeSymbolInfo")
  expect_error(.C(velquist:::count_indep_hyper_approx, 0, 2L, 1L), "expecting 6")
})

test_that("the second library registers its .Call routines the same way", {
  loadNamespace("velquist")
  routines <- getDLLRegisteredRoutines("velquist_ext")
  expect_identical(vapply(routines$.Call, `[[`, integer(1), "numParameters"),
                   c(ext_estimate = 8L, ext_memory = 3L, ext_order = 4L, ext_exact = 7L, ext_decomposition = 6L,
                     ext_sweep_particles = 7L, ext_edge_particles = 7L,
                     ext_exact_components = 6L, ext_sweep_width = 4L,
                     ext_exact_weighted = 8L, ext_sample_exact = 7L, ext_sample_particles = 7L))
  expect_length(routines$.C, 0)
  expect_false(unclass(getLoadedDLLs()[["velquist_ext"]])$dynamicLookup)
  # The routine objects are the only way in: no routine is found by name.
  expect_false(is.loaded("ext_estimate", PACKAGE = "velquist_ext"))
  for (name in names(routines$.Call)) {
    routine <- get(name, envir = asNamespace("velquist"))
    expect_s3_class(routine, "NativeSymbolInfo")
    expect_identical(unclass(routine$dll)$name, "velquist_ext")
  }
})

test_that("internal calls whose arrays disagree are refused before any compiled code reads them", {
  # Each of these once read or wrote past a buffer: a routine called with too
  # few arguments, an output too short for m estimates, m past the sizes, or
  # sizes that add up to more indices than given.
  pairs <- c(0L, 1L, 1L, 2L, 0L, 2L)
  calls <- list(
    quote(.Call(velquist:::ext_estimate, 3L, c(2L, 2L, 2L), pairs, 10L, FALSE)),
    quote(.Call(velquist:::ext_memory, 3L)),
    quote(velquist:::module_count(3, c(2L, 2L, 2L), pairs, 10, out = double(1))),
    quote(velquist:::module_count(3, c(2L, 2L, 2L), pairs, 10, m = 100)),
    quote(velquist:::module_count(3, c(2L, 2L, 2L), pairs[1:4], 10)),
    quote(velquist:::module_count(integer(0), c(2L, 2L, 2L), pairs, 10)),
    quote(velquist:::module_count(3, c(2L, 2L, 2L), pairs, integer(0))),
    quote(velquist:::ext_count(3, c(2L, 2L, 2L), pairs[1:5], 10, FALSE)),
    quote(velquist:::ext_count(3, c(2L, 2L, 2L), pairs, 10, TRUE, prefixes = 4)),
    quote(velquist:::ext_count(3, c(2L, 2L, 2L), pairs, 10, TRUE, prefixes = 2, keep = 1:2)),
    quote(velquist:::memory_need(1:2, 2L))
  )
  set.seed(4)
  before <- .Random.seed
  for (call in calls) {
    expect_snapshot(error = TRUE, {
      writeLines(deparse(call))
      eval(call)
    })
    expect_identical(.Random.seed, before)
  }
  # Nothing is left behind: the same arrays, consistent, count as usual.
  set.seed(4)
  expect_identical(velquist:::module_count(3, c(2L, 2L, 2L), pairs, 10), {
    set.seed(4)
    reference_walk(3, list(1:2, 2:3, c(1L, 3L)), 10)
  })
})

test_that("hypergraphs with a known answer give it exactly, whatever the draws", {
  cases <- list(
    list(n = 2, edges0 = list(0:1), samples = 1, expected = 3),
    list(n = 2, edges0 = list(1:0), samples = 37, expected = 3),
    list(n = 3, edges0 = list(0:2), samples = 5, expected = 7),
    list(n = 3, edges0 = list(0L), samples = 5, expected = 4),
    list(n = 3, edges0 = list(2L, c(2L, 0L)), samples = 5, expected = c(4, 4)),
    list(n = 2, edges0 = list(integer(0)), samples = 5, expected = 4),
    list(n = 0, edges0 = list(integer(0), integer(0)), samples = 3, expected = c(1, 1)),
    list(n = 1, edges0 = list(0L, integer(0)), samples = 2, expected = c(1, 1))
  )
  for (case in cases) {
    for (seed in 1:3) {
      set.seed(seed)
      expect_identical(raw_count(case$n, case$edges0, case$samples), case$expected)
    }
  }
})

test_that("with no edges the output vector is left alone; past m it is never written", {
  set.seed(6)
  before <- .Random.seed
  expect_identical(raw_count(3, list(), 10, out = c(-7, 5)), c(-7, 5))
  expect_identical(.Random.seed, before)

  result <- raw_count(2, list(0:1), 4, out = c(-7, -8, -9))
  expect_identical(result, c(3, -8, -9))
})

test_that("the worked example comes out at 6.25 and 4 through the routine", {
  # Only floor(positions left * u) matters to a shuffle of 3 vertices; seed 67
  # gives the same choices as the draws 0.9, 0.1, 0.4, 0.6, 0.2, 0.7.
  set.seed(67)
  expect_identical(floor(c(3, 2, 3, 2, 3, 2) * runif(6)), c(2, 0, 1, 1, 0, 1))
  set.seed(67)
  expect_identical(raw_count(3, list(0:1, 1:2), 2), c(6.25, 4))

  script <- scripted_draws(c(0.9, 0.1, 0.4, 0.6, 0.2, 0.7))
  expect_identical(reference_walk(3, list(1:2, 2:3), 2, script$draw), c(6.25, 4))
  expect_identical(script$used(), 6L)
})

test_that("the carried weight decides how many walks a level draws", {
  # Edges {0, 1} and {1}, N = 2: level 1 starts at 1 and draws one walk of its
  # own, which credits exactly 2; level 0 is exact.
  for (seed in 1:20) {
    set.seed(seed)
    result <- raw_count(2, list(0:1, 1L), 2)
    expect_identical(result[1], 3)
    expect_true(result[2] %in% c(1.5, 2, 2.5))
  }
})

test_that("the same seed gives the same doubles and leaves the generator n - 1 draws per walk on", {
  local_generator()
  cases <- list(
    list(n = 2, edges = list(1:2)),
    list(n = 4, edges = list(1:2, 3:4)),
    list(n = 7, edges = list(c(1L, 5L), 2:4, 6L, integer(0), c(7L, 1L, 3L))),
    list(n = 12, edges = list(1:3, 4:6, c(2L, 9L), 10:12, 7L, c(8L, 11L))),
    list(n = 60, edges = list(1:2, 1:54, 3:60)),
    list(n = 1, edges = list(1L, integer(0))),
    list(n = 0, edges = list(integer(0)))
  )
  kinds <- c("Mersenne-Twister", "L'Ecuyer-CMRG", "Wichmann-Hill")
  for (kind in kinds) {
    for (case in cases) {
      edges0 <- lapply(case$edges, function(e) e - 1L)
      set.seed(11, kind = kind)
      first <- raw_count(case$n, edges0, 9)
      after <- .Random.seed
      set.seed(11, kind = kind)
      second <- raw_count(case$n, edges0, 9)
      expect_identical(first, second)
      expect_identical(.Random.seed, after)

      set.seed(11, kind = kind)
      runif(draws_made(case$n, case$edges, 9))
      expect_identical(after, .Random.seed)
    }
  }
})

test_that("the routine agrees bit for bit with the plain R walk on random small hypergraphs", {
  set.seed(2718)
  budgets <- c(0, 1, 2, 5, 37)
  random_case <- function() {
    n <- sample(0:12, 1)
    m <- sample(0:8, 1)
    edges <- lapply(seq_len(m), function(e) {
      size <- min(sample(0:5, 1), n)
      sample.int(n, size)  # in no particular order: the walk reads edges in list order
    })
    list(n = n, edges = edges, samples = sample(budgets, 1))
  }
  cases <- replicate(150, random_case(), simplify = FALSE)
  # The table holds every kind of edge and budget the walk treats differently.
  sizes <- unlist(lapply(cases, function(case) lengths(case$edges)))
  expect_true(all(0:5 %in% sizes))
  expect_setequal(vapply(cases, function(case) case$samples, numeric(1)), budgets)
  expect_true(all(c(0, 1, 12) %in% vapply(cases, function(case) case$n, numeric(1))))
  # Wide edges, where carry factors round to exactly 1.
  cases <- c(cases, list(
    list(n = 60, edges = list(1:2, 1:54, 3:60, c(60L, 1L)), samples = 5),
    list(n = 56, edges = list(56:1, 1L, 2:55), samples = 2)
  ))
  # Dense hypergraphs, with many more edges than vertices: many exclusions
  # strike out vertices already struck out, and the walk settles the edges
  # of its prefix without a branch on each.
  dense <- function(n, m, sizes) lapply(seq_len(m), function(e) sample.int(n, sample(sizes, 1)))
  cases <- c(cases, list(
    list(n = 20, edges = dense(20, 150, 2:3), samples = 4),
    list(n = 12, edges = dense(12, 90, 1:4), samples = 6),
    list(n = 30, edges = dense(30, 200, 2), samples = 3)
  ))
  # A few real edges among many without vertices: an empty edge carries no
  # weight over, so every level after it draws all its walks afresh.
  few <- lapply(seq_len(150), function(e) if (e %% 15 == 1) sample.int(6, sample(2:3, 1)) else integer(0))
  cases <- c(cases, list(list(n = 6, edges = few, samples = 2)))
  # Up to 64 vertices the walk keeps its set as bits of a word; from 65 on
  # it counts down a counter per edge.  Both sides of that line, with the
  # last vertex in edges.
  cases <- c(cases, list(
    list(n = 64, edges = c(list(c(64L, 1L), 62:64), dense(64, 40, 1:4)), samples = 4),
    list(n = 65, edges = c(list(c(65L, 1L), 63:65), dense(65, 40, 0:5)), samples = 4),
    list(n = 70, edges = dense(70, 120, 2:3), samples = 3),
    list(n = 90, edges = dense(90, 60, c(1:6, 30)), samples = 5)
  ))

  for (i in seq_along(cases)) {
    case <- cases[[i]]
    edges0 <- lapply(case$edges, function(e) e - 1L)
    set.seed(i)
    compiled <- raw_count(case$n, edges0, case$samples)
    compiled_state <- .Random.seed
    set.seed(i)
    plain <- reference_walk(case$n, case$edges, case$samples)
    expect_identical(compiled, plain, label = sprintf("the routine on case %d", i))
    expect_identical(compiled_state, .Random.seed)
  }
})

test_that("bad arrays are refused before anything is drawn", {
  refusals <- list(
    list(label = "negative vertex count",
         args = list(n = -1, edges0 = list(), samples = 1)),
    list(label = "negative edge count",
         args = list(n = 2, edges0 = list(), samples = 1, m = -1)),
    list(label = "negative budget",
         args = list(n = 2, edges0 = list(0:1), samples = -1)),
    list(label = "negative edge size",
         args = list(n = 3, edges0 = list(0:1), samples = 1, m = 2, sizes = c(2, -1),
                     out = c(-7, -7))),
    list(label = "sizes adding up past what an R vector holds",
         args = list(n = 3, edges0 = list(0L), samples = 1, m = 2,
                     sizes = c(.Machine$integer.max, 1), out = c(-7, -7))),
    list(label = "negative vertex index",
         args = list(n = 3, edges0 = list(c(0L, -1L)), samples = 1)),
    list(label = "vertex index equal to n",
         args = list(n = 3, edges0 = list(0:1, c(1L, 3L)), samples = 1)),
    list(label = "vertex index with no vertices",
         args = list(n = 0, edges0 = list(0L), samples = 1)),
    list(label = "vertex repeated within an edge",
         args = list(n = 3, edges0 = list(0:1, c(2L, 0L, 2L), c(1L, 1L)), samples = 1))
  )
  set.seed(99)
  before <- .Random.seed
  for (case in refusals) {
    expect_snapshot(error = TRUE, {
      writeLines(case$label)
      do.call("raw_count", case$args)
    })
    expect_identical(.Random.seed, before)
  }
  # Nothing is left behind: the next call counts as usual.
  expect_identical(raw_count(2, list(0:1), 3), 3)
})
