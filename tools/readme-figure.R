# Makes man/figures/README-ci-plot.png, the picture in the README's section
# "Error bars and a picture", with the code shown there, and prints the lines
# of print(ci, n = 5) that the README shows. Run it from the top of the
# source tree:
#
#   Rscript -e 'source("tools/install-here.R"); install_here(".")' -e 'source("tools/readme-figure.R")'
#
# It stops, writing nothing, when an interval misses its exact count: the
# picture is meant to show intervals that hold the counts. A larger budget
# narrows the intervals but does not make that more likely (each 95% interval
# misses about one time in twenty whatever the budget), so when a change to
# the estimator makes this stop, look at the misses before choosing anything.
library(velquist)

set.seed(1)
h <- rhypergraph(24, 20, 0.12)
ci <- count_indep_ci(h, samples = 100, reps = 10)
exact <- count_indep_exact(h)

missed <- which(!(ci$lower <= exact & exact <= ci$upper))
if (length(missed) > 0L) {
  stop("the intervals of prefixes ", paste(missed, collapse = ", "),
       " miss their exact counts; the figure is left as it was.", call. = FALSE)
}

print(ci, n = 5)

out <- file.path("man", "figures", "README-ci-plot.png")
grDevices::png(out, width = 720, height = 450, res = 96)
# A wider left margin, with the axis title further out, so that the
# horizontal labels of the count axis stay clear of it.
old <- graphics::par(mar = c(4.1, 5.8, 3.1, 1.1))
plot(ci, exact = exact, ylab = "")
graphics::title(ylab = "independent sets", line = 4.6)
graphics::par(old)
invisible(grDevices::dev.off())
cat("wrote", out, "\n")
