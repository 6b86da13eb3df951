# Installs the package from the source tree at `root` into a new temporary
# library and puts that library first on the library path, for this R process
# and for the R processes it starts.
install_here <- function(root) {
  lib <- tempfile("velquist-lib")
  dir.create(lib)
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "INSTALL", "--no-multiarch", paste0("--library=", shQuote(lib)),
                      shQuote(root)), stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("installing the package failed")
  .libPaths(c(lib, .libPaths()))
  Sys.setenv(R_LIBS = paste(c(lib, Sys.getenv("R_LIBS")), collapse = .Platform$path.sep))
  invisible(lib)
}
