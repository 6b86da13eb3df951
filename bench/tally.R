# Builds the credit-counting variant of the module (bench/tally.cpp) into a
# temporary directory and offers credits_of(case), which runs the raw routine
# of that build and returns the number of credits it added. The variant is
# loaded under its own name, so it never replaces the installed package.
tally_here <- local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  if (length(file) == 1L) dirname(file) else "bench"
})

load_tally <- function(bench = tally_here) {
  dir <- file.path(tempdir(), "velquist-tally")
  dir.create(dir, showWarnings = FALSE)
  src <- normalizePath(file.path(bench, "..", "src"))
  file.copy(file.path(bench, "tally.cpp"), file.path(dir, "velquist_tally.cpp"), overwrite = TRUE)
  writeLines(sprintf("#include \"%s/%s\"", src, c("hypergraph.cpp", "binding.cpp")),
             file.path(dir, "rest.cpp"))
  lines <- readLines(file.path(dir, "velquist_tally.cpp"))
  writeLines(sub("../src/", paste0(src, "/"), lines, fixed = TRUE),
             file.path(dir, "velquist_tally.cpp"))
  old <- setwd(dir)
  on.exit(setwd(old))
  inc <- normalizePath(file.path(bench, "..", "inst", "include"))
  Sys.setenv(PKG_CXXFLAGS = "-ffp-contract=off",
             PKG_CPPFLAGS = sprintf("-I%s -I%s", inc, file.path(inc, "velquist")))
  out <- system2(file.path(R.home("bin"), "R"),
                 c("CMD", "SHLIB", "-o", "velquist_tally.so", "velquist_tally.cpp", "rest.cpp"),
                 stdout = TRUE, stderr = TRUE)
  if (!file.exists("velquist_tally.so")) stop(paste(out, collapse = "\n"))
  dyn.load(file.path(dir, "velquist_tally.so"))
  invisible(dir)
}

# The credits added by one call on `case` (the raw form of bench/corpus.R),
# with the generator seeded by `seed`.
credits_of <- function(case, seed = 1L) {
  set.seed(seed)
  .C("count_indep_hyper_approx", double(case$m), as.integer(case$n), as.integer(case$m),
     as.integer(case$sizes), as.integer(case$indices), as.integer(case$samples),
     PACKAGE = "velquist_tally")
  .C("velquist_credit_tally", credits = double(1), PACKAGE = "velquist_tally")$credits
}
