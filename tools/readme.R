# Knits README.Rmd into README.md, its figures into man/figures/README-*,
# so that every number the README quotes comes from the code it shows.  The
# knitting runs in a scratch folder against the installed package:
#
#   Rscript tools/readme.R             # installs privately, writes README.md and its figures
#   Rscript tools/readme.R --check     # fails, showing the difference, when README.md is not
#                                      # what README.Rmd knits to now
#   ... --installed                    # uses the velquist on the library path instead of installing
#
# The check compares the text only: the figures' pixels may differ between
# machines.
args <- commandArgs(trailingOnly = TRUE)
unknown <- setdiff(args, c("--check", "--installed"))
if (length(unknown) > 0L) stop("unknown arguments: ", paste(unknown, collapse = " "), call. = FALSE)
root <- normalizePath(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), ".."))
if (!"--installed" %in% args) {
  source(file.path(root, "tools", "install-here.R"))
  install_here(root)
}
for (package in c("knitr", "velquist")) {
  if (!requireNamespace(package, quietly = TRUE)) stop("knitting the README needs ", package, call. = FALSE)
}

work <- tempfile("readme")
dir.create(file.path(work, "man", "figures"), recursive = TRUE)
invisible(file.copy(file.path(root, "README.Rmd"), work))
old <- setwd(work)
invisible(knitr::knit("README.Rmd", "README.md", quiet = TRUE, envir = new.env(parent = globalenv())))
setwd(old)
knitted <- readLines(file.path(work, "README.md"))

if ("--check" %in% args) {
  current <- readLines(file.path(root, "README.md"))
  if (!identical(knitted, current)) {
    cat("README.md is not what README.Rmd knits to; run `Rscript tools/readme.R` and commit both.\n")
    diff <- system2("diff", c("-u", shQuote(file.path(root, "README.md")), shQuote(file.path(work, "README.md"))),
                    stdout = TRUE)
    cat(diff, sep = "\n")
    quit(status = 1)
  }
  cat("README.md is what README.Rmd knits to\n")
} else {
  figures <- list.files(file.path(work, "man", "figures"), full.names = TRUE)
  stale <- list.files(file.path(root, "man", "figures"), pattern = "^README-", full.names = TRUE)
  unlink(stale)
  invisible(file.copy(figures, file.path(root, "man", "figures"), overwrite = TRUE))
  invisible(file.copy(file.path(work, "README.md"), file.path(root, "README.md"), overwrite = TRUE))
  cat("wrote README.md and", length(figures), "figures\n")
}
