# The exact engines side by side: for each family, the time (CPU seconds) and
# width of the sweep alone, of the tree decomposition alone and of
# count_indep_exact()'s choice, at the default budget, on the last prefix.
# A refused count shows as "refused" with the time it took to refuse.
#
#   Rscript bench/common.R engines            every family (about ten minutes)
#   Rscript bench/common.R engines --quick    the smaller ones
#
# Needs the installed package; the real files are read from
# /work/shared/data/hgr/ (or VELQUIST_HGR_DIR) where they are.

bench_source("wide-families.R")
quick <- "--quick" %in% bench_args

complete_graph <- function(k) hypergraph(combn(k, 2, simplify = FALSE), n = k)
biclique <- function(a, b) {
  pairs <- expand.grid(x = seq_len(a), y = a + seq_len(b))
  hypergraph(Map(c, pairs$x, pairs$y), n = a + b)
}
random_tree <- function(n) {
  parent <- vapply(2:n, function(v) sample.int(v - 1L, 1L), 0L)
  hypergraph(Map(c, parent, 2:n), n = n)
}
# A random d-regular graph by degree-preserving switches from a circulant
# one (the pairing of bench/wide-families.R rarely gives a simple graph past
# degree 6).
switched_regular <- function(n, d, switches = 20 * n * d) {
  ends <- do.call(rbind, lapply(seq_len(d / 2), function(j) cbind(seq_len(n), (seq_len(n) + j - 1L) %% n + 1L)))
  key <- function(a, b) pmin(a, b) * (n + 1) + pmax(a, b)
  present <- new.env(hash = TRUE)
  for (i in seq_len(nrow(ends))) assign(as.character(key(ends[i, 1], ends[i, 2])), TRUE, envir = present)
  for (s in seq_len(switches)) {
    pick <- sample.int(nrow(ends), 2L)
    a <- ends[pick[1], 1]; b <- ends[pick[1], 2]; c <- ends[pick[2], 1]; e <- ends[pick[2], 2]
    if (length(unique(c(a, b, c, e))) < 4L) next
    k1 <- as.character(key(a, e)); k2 <- as.character(key(c, b))
    if (exists(k1, envir = present, inherits = FALSE) || exists(k2, envir = present, inherits = FALSE)) next
    rm(list = c(as.character(key(a, b)), as.character(key(c, e))), envir = present)
    assign(k1, TRUE, envir = present); assign(k2, TRUE, envir = present)
    ends[pick[1], ] <- c(a, e); ends[pick[2], ] <- c(c, b)
  }
  hypergraph(lapply(seq_len(nrow(ends)), function(i) ends[i, ]), n = n)
}
star <- function(leaves) hypergraph(lapply(seq_len(leaves) + 1L, function(v) c(1L, v)), n = leaves + 1L)
gnp <- function(n, p) {
  pairs <- which(upper.tri(matrix(0, n, n)) & matrix(runif(n * n) < p, n, n), arr.ind = TRUE)
  hypergraph(lapply(seq_len(nrow(pairs)), function(i) unname(pairs[i, ])), n = n)
}

set.seed(2027)
families <- list(
  "K30" = function() complete_graph(30),
  "K30,30" = function() biclique(30, 30),
  "K10,40" = function() biclique(10, 40),
  "K50,50" = function() biclique(50, 50),
  "two hubs (K2,23)" = function() biclique(2, 23),
  "random tree, 10^5" = function() random_tree(1e5),
  "star, 10^5 leaves" = function() star(1e5),
  "random 3-regular, 100" = function() random_regular(100, 3),
  "random 3-regular, 200" = function() random_regular(200, 3),
  "random 3-regular, 300" = function() random_regular(300, 3),
  "random 4-regular, 100" = function() random_regular(100, 4),
  "random 5-regular, 100" = function() random_regular(100, 5),
  "random 6-regular, 60" = function() random_regular(60, 6),
  "random 8-regular, 60" = function() switched_regular(60, 8),
  "random 10-regular, 60" = function() switched_regular(60, 10),
  "random 10-regular, 200" = function() switched_regular(200, 10),
  "G(80, 0.05)" = function() gnp(80, 0.05),
  "G(200, 0.015)" = function() gnp(200, 0.015),
  "3-uniform, 150 x 60" = function() random_uniform(150, 60, 3),
  "4-uniform, 200 x 60" = function() random_uniform(200, 60, 4),
  "grid 20 x 600" = function() grid_graph(20, 600),
  "grid 30 x 30" = function() grid_graph(30, 30),
  "random 3-regular, 3000" = function() random_regular(3000, 3)
)
if (quick) families <- families[!grepl("10\\^5|600|30 x 30|3000|300$", names(families))]
hgr_dir <- Sys.getenv("VELQUIST_HGR_DIR", "/work/shared/data/hgr")
for (file in sort(list.files(hgr_dir, pattern = "\\.hgr$", full.names = TRUE))) {
  local({
    path <- file
    families[[paste0("file ", basename(path))]] <<- function() read_hgr(path)
  })
}

# The CPU time of `f()`, its error kept as the value where it is refused.
attempt <- function(f) timed(tryCatch(f(), error = function(e) e))
cell <- function(run) {
  if (inherits(run$value, "error")) sprintf("refused %.2f", run$seconds) else sprintf("%.2f", run$seconds)
}

cat(sprintf("%-28s %6s %6s %6s %-14s %-14s %-14s %s\n", "family", "n", "sweep", "td",
            "sweep s", "td s", "chosen s", "chosen"))
for (name in names(families)) {
  h <- families[[name]]()
  k <- n_edges(h)
  plan <- exact_plan(h, k)
  sweep <- attempt(function() velquist:::sweep_counts(h, k, log = FALSE, bigz = FALSE))
  td <- attempt(function() velquist:::decomposition_counts(h, k, log = FALSE, bigz = FALSE))
  chosen <- attempt(function() suppressMessages(count_indep_exact(h, prefixes = k)))
  if (!inherits(sweep$value, "error") && !inherits(td$value, "error") && !identical(sweep$value, td$value)) {
    stop(name, ": the engines disagree")
  }
  cat(sprintf("%-28s %6d %6s %6s %-14s %-14s %-14s %s\n", name, h$n, plan$sweep_width,
              if (plan$engine == "enumeration") "-" else if (is.na(plan$decomposition_width)) ">63"
              else plan$decomposition_width,
              cell(sweep), cell(td), cell(chosen), plan$engine))
}

# Five prefixes in one call, and every prefix of a tree, through the choice.
cat("\nSeveral prefixes in one call (CPU s)\n")
set.seed(2028)
several <- list(
  "G(200, 0.015), 5 prefixes" = function() {
    h <- gnp(200, 0.015)
    list(h = h, prefixes = round(seq(n_edges(h) / 5, n_edges(h), length.out = 5)))
  },
  "random 6-regular 60, 5 prefixes" = function() {
    h <- switched_regular(60, 6)
    list(h = h, prefixes = round(seq(n_edges(h) / 5, n_edges(h), length.out = 5)))
  },
  "random tree 3000, every prefix" = function() list(h = random_tree(3000), prefixes = NULL),
  "path 2000, every prefix" = function() list(h = path_graph(2000), prefixes = NULL)
)
for (name in names(several)) {
  case <- several[[name]]()
  chosen <- attempt(function() suppressMessages(count_indep_exact(case$h, prefixes = case$prefixes, log = TRUE)))
  every <- if (is.null(case$prefixes)) seq_len(n_edges(case$h)) else case$prefixes
  sweep <- attempt(function() velquist:::sweep_counts(case$h, every, log = TRUE, bigz = FALSE))
  cat(sprintf("%-36s chosen %-14s sweep alone %s\n", name, cell(chosen), cell(sweep)))
}
