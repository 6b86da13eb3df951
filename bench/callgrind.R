# Instruction counts of the estimator under callgrind, one small call per
# family: repeatable on a busy machine, unlike timings. Builds bench/cg-driver
# against the package sources with the compiler and flags of R CMD INSTALL.
#
#   Rscript bench/callgrind.R [scale] [estimator.cpp]     (needs valgrind)
#
# The optional second argument builds another version of the estimator
# source instead of src/estimator.cpp, to count a change before it lands.
# The counts include simulated mispredicted branches (--branch-sim=yes).
# VELQUIST_CG_DIR keeps the driver, inputs and callgrind files in a directory
# of your choice (for callgrind_annotate) instead of a temporary one.
here <- local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  if (length(file) == 1L) dirname(file) else "bench"
})
args <- commandArgs(trailingOnly = TRUE)
scale <- if (length(args) >= 1L) as.numeric(args[[1]]) else 0.1
estimator <- if (length(args) >= 2L) normalizePath(args[[2]]) else NULL
source(file.path(here, "corpus.R"))
source(file.path(here, "families.R"))

dir <- Sys.getenv("VELQUIST_CG_DIR", file.path(tempdir(), "velquist-callgrind"))
dir.create(dir, showWarnings = FALSE)
src <- normalizePath(file.path(here, "..", "src"))
config <- function(name) system2(file.path(R.home("bin"), "R"), c("CMD", "config", name),
                                 stdout = TRUE)
driver <- file.path(dir, "cg-driver")
cmd <- paste(config("CXX"), config("CXXFLAGS"), "-ffp-contract=off", "-DNDEBUG",
             paste0("-I", src), paste0("-I", R.home("include")),
             file.path(here, "cg-driver.cpp"), file.path(src, "hypergraph.cpp"),
             if (is.null(estimator)) file.path(src, "estimator.cpp") else estimator,
             "-o", driver)
if (system(cmd) != 0) stop("could not build the driver")

count_family <- function(f, name) {
  input <- file.path(dir, paste0(name, ".txt"))
  writeLines(c(paste(f$n, f$m, f$samples), paste(f$sizes, collapse = " "),
               paste(f$indices, collapse = " ")), input)
  out <- file.path(dir, paste0(name, ".cg"))
  system2("valgrind", c("--tool=callgrind", "--branch-sim=yes",
                        paste0("--callgrind-out-file=", out),
                        "--toggle-collect=*countindep*", driver, input),
          stdout = FALSE, stderr = FALSE)
  lines <- system2("callgrind_annotate", c("--inclusive=no", "--auto=no", "--show=Ir,Bcm", out),
                   stdout = TRUE)
  # Lines read "1,234 (5.6%) 78 (9.0%)  file:function", with "." for none.
  fields <- function(line) {
    parts <- strsplit(trimws(gsub("\\([^)]*%\\)", "", line)), " +")[[1]][1:2]
    parts[parts == "."] <- "0"
    as.numeric(gsub(",", "", parts))
  }
  total <- fields(grep("PROGRAM TOTALS", lines, value = TRUE))
  rng <- grep("unif_rand", lines, value = TRUE)
  rng <- if (length(rng)) fields(rng[1]) else c(0, 0)
  c(estimator = total[1] - rng[1], mispredicted = total[2] - rng[2])
}

fams <- bench_families(scale)
cat(sprintf("callgrind instruction counts, families at budget scale %g\n", scale))
cat("instructions and (simulated) mispredicted conditional branches of the estimator,\n")
cat("the stand-in generator's own excluded\n")
cat(sprintf("%-10s %12s %14s %12s %14s %12s\n", "family", "uniforms", "instructions", "per uniform",
            "mispredicted", "per uniform"))
for (name in names(fams)) {
  f <- fams[[name]]
  d <- expected_draws(f)
  ir <- count_family(f, name)
  cat(sprintf("%-10s %12.0f %14.0f %12.1f %14.0f %12.2f\n", name, d, ir[["estimator"]],
              ir[["estimator"]] / d, ir[["mispredicted"]], ir[["mispredicted"]] / d))
}
