# Instruction counts of the estimator under callgrind, one small call per
# family: repeatable on a busy machine, unlike timings. The package is built
# as R CMD INSTALL builds it, into a scratch library (tools/scratch-lib.sh),
# and each family is counted in an R process under callgrind, collecting only
# inside the package's .C routine: whichever files hold the walk, the counts
# are those of the library users get. R's own functions (its uniform
# generator) are left out of the counts.
#
#   Rscript bench/common.R callgrind [scale] [tree]     (needs valgrind)
#
# The optional second argument builds another source tree of the package
# instead of this one, to count a change before it lands. The counts include
# simulated mispredicted branches (--branch-sim=yes). VELQUIST_CG_DIR keeps
# the build, inputs and callgrind files in a directory of your choice (for
# callgrind_annotate) instead of a temporary one.
bench_source("corpus.R", "families.R")
args <- bench_args
scale <- if (length(args) >= 1L) as.numeric(args[[1]]) else 0.1
tree <- normalizePath(if (length(args) >= 2L) args[[2]] else file.path(here, ".."))

dir <- Sys.getenv("VELQUIST_CG_DIR", file.path(tempdir(), "velquist-callgrind"))
dir.create(dir, showWarnings = FALSE)
build <- file.path(dir, "build")
if (system2("sh", c(shQuote(file.path(tree, "tools", "scratch-lib.sh")), shQuote(build))) != 0) {
  stop("could not build the package")
}

count_family <- function(f, name) {
  input <- file.path(dir, paste0(name, ".rds"))
  saveRDS(f, input)
  out <- file.path(dir, paste0(name, ".cg"))
  valgrind <- paste("valgrind --tool=callgrind --branch-sim=yes", paste0("--callgrind-out-file=", out),
                    "--toggle-collect=count_indep_hyper_approx*")
  call <- sprintf("f <- readRDS(%s); set.seed(1); invisible(velquist:::module_count(f$n, f$sizes, f$indices, f$samples))",
                  deparse(input))
  status <- system2(file.path(R.home("bin"), "R"),
                    c("--vanilla", "--no-echo", "-d", shQuote(valgrind), "-e", shQuote(call)),
                    env = paste0("R_LIBS=", shQuote(file.path(build, "lib"))), stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("the run of family ", name, " under callgrind failed")
  lines <- system2("callgrind_annotate", c("--inclusive=no", "--auto=no", "--show=Ir,Bcm", out),
                   stdout = TRUE)
  # Lines read "1,234 (5.6%) 78 (9.0%)  file:function [object]", with "." for none.
  fields <- function(line) {
    parts <- strsplit(trimws(gsub("\\([^)]*%\\)", "", line)), " +")[[1]][1:2]
    parts[parts == "."] <- "0"
    as.numeric(gsub(",", "", parts))
  }
  total <- fields(grep("PROGRAM TOTALS", lines, value = TRUE))
  in_r <- grep("libR\\.so\\]$", lines, value = TRUE)
  r_part <- if (length(in_r)) rowSums(vapply(in_r, fields, numeric(2))) else c(0, 0)
  c(estimator = total[1] - r_part[1], mispredicted = total[2] - r_part[2])
}

fams <- bench_families(scale)
cat(sprintf("callgrind instruction counts, families at budget scale %g\n", scale))
cat("instructions and (simulated) mispredicted conditional branches of the estimator,\n")
cat("R's own functions (its uniform generator) excluded\n")
cat(sprintf("%-10s %12s %14s %12s %14s %12s\n", "family", "uniforms", "instructions", "per uniform",
            "mispredicted", "per uniform"))
for (name in names(fams)) {
  f <- fams[[name]]
  d <- expected_draws(f)
  ir <- count_family(f, name)
  cat(sprintf("%-10s %12.0f %14.0f %12.1f %14.0f %12.2f\n", name, d, ir[["estimator"]],
              ir[["estimator"]] / d, ir[["mispredicted"]], ir[["mispredicted"]] / d))
}
