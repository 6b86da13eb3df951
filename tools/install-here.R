# Installs the package from the source tree at `root` into a new temporary
# library (through tools/scratch-lib.sh, from a clean copy, so that the tree
# is left as it was) and puts that library first on the library path, for
# this R process and for the R processes it starts.
install_here <- function(root) {
  dir <- tempfile("velquist-lib")
  status <- system2("sh", c(shQuote(file.path(root, "tools", "scratch-lib.sh")), shQuote(dir)),
                    stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("installing the package failed; see ", file.path(dir, "install.log"))
  lib <- file.path(dir, "lib")
  .libPaths(c(lib, .libPaths()))
  Sys.setenv(R_LIBS = paste(c(lib, Sys.getenv("R_LIBS")), collapse = .Platform$path.sep))
  invisible(lib)
}
