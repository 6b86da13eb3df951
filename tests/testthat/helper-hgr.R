# Fixtures for the file, error-bar and command-line tests.

# The folder of real hMETIS files from a partitioner's test set, public
# sample files kept with the tests so that a fresh clone runs every test.
hgr_data_dir <- function() {
  normalizePath(test_path("fixtures", "hgr"))
}

# Small hMETIS files of the package's own, with what they must read to.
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
