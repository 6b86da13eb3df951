# Fixtures for the file, error-bar and command-line tests.

# The folder of real hMETIS files from a partitioner's test set.  They live
# outside the package, next to the repository; VELQUIST_HGR_DIR points at them
# from anywhere else (R CMD check runs the tests from a copy).  Tests that need
# them are skipped when they cannot be found.
hgr_data_dir <- function() {
  dir <- Sys.getenv("VELQUIST_HGR_DIR")
  if (!nzchar(dir)) dir <- test_path("..", "..", "..", "shared", "data", "hgr")
  if (!dir.exists(dir)) skip("the sample hMETIS files are not available; set VELQUIST_HGR_DIR")
  normalizePath(dir)
}

# Small hMETIS files of the package's own, with what they must read to: the
# tests that read real files run on these everywhere, and on the real files
# too where those are found.
hgr_fixtures <- function() {
  list(
    list(file = test_path("fixtures", "two-triangles.hgr"), n = 5L, fmt = 0L,
         edges = list(1:2, 2:3, c(1L, 3L), 3:4, 4:5, c(3L, 5L)),
         edge_weights = NULL, vertex_weights = NULL),
    list(file = test_path("fixtures", "weighted.hgr"), n = 6L, fmt = 11L,
         edges = list(1:3, 3:4, 4:6), edge_weights = c(4L, 1L, 2L), vertex_weights = 1:6),
    list(file = test_path("fixtures", "repeated-edge.hgr"), n = 7L, fmt = 0L,
         edges = list(1:3, 1:3, 4:5, 5:6), edge_weights = NULL, vertex_weights = NULL)
  )
}

# Writes `text` as it stands (no newline added) to `name` in `dir`.
write_raw <- function(text, name, dir) {
  path <- file.path(dir, name)
  writeBin(charToRaw(text), path)
  path
}

# The condition that `expr` signals, or NULL.
error_of <- function(expr) {
  tryCatch({
    expr
    NULL
  }, error = identity)
}

# The seven lines of the Fano plane, a small hypergraph whose prefixes have
# 112, 100, 91, 82, 75, 69 and 64 independent sets.
fano <- function() {
  hypergraph(list(c(1, 2, 3), c(1, 4, 5), c(1, 6, 7), c(2, 4, 6), c(2, 5, 7), c(3, 4, 7), c(3, 5, 6)),
             n = 7)
}
