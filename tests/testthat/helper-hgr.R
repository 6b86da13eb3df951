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
