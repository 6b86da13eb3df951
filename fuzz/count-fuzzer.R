# Fuzz driver for the counting surfaces that reach the second library: the
# exact sweep, the choice of its vertex order, the particles and the walks
# in logarithms or for chosen prefixes.  It feeds each of them random
# hypergraphs of many shapes (empty and repeated edges, isolated vertices,
# paths, stars, relabelled grids, dense random edges) with random arguments,
# some of them out of range, and checks what must hold whatever the input:
#
#   sweep      the counts equal a brute-force count (exactly, for small
#              hypergraphs), and doubles, logarithms and big integers agree
#   order      the order is each vertex once, the width an integer between 0
#              and the prefix, the same for the same input
#   particles  estimates are numbers, not negative, and the same for the same
#              seed
#   walks      log estimates lie between 0 and n log 2 (NaN for no walks),
#              agree with the plain doubles and are the same for the same seed
#
# and that every call either returns or stops with an R error.  Run under
# AddressSanitizer (fuzz/run-ci.sh preloads it), a bad access aborts the run.
#
# Usage: Rscript fuzz/count-fuzzer.R --target NAME [--seconds S] [--inputs N]
#                                    [--seed K] [--findings DIR] [--no-install]
#   NAME is sweep, order, particles or walks.  Stops after N inputs (default
#   10000) or S seconds.  The input being tried is kept in DIR as
#   current-NAME.rds (so that a crash leaves it behind), and every finding as
#   finding-NAME-i.rds: a list of the hypergraph and the arguments.
#   Installs the package from this source tree first unless --no-install is
#   given.  Exits non-zero on a finding.

args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) default else args[[at + 1L]]
}
target <- option("--target", "")
targets <- c("sweep", "order", "particles", "walks")
if (!target %in% targets) stop("--target must be one of ", paste(targets, collapse = ", "))
seconds <- as.numeric(option("--seconds", "Inf"))
inputs <- as.numeric(option("--inputs", "10000"))
seed <- as.integer(option("--seed", "1"))
findings_dir <- option("--findings", file.path(tempdir(), "findings"))
root <- normalizePath(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                               value = TRUE))), ".."))
if (!("--no-install" %in% args)) {
  source(file.path(root, "tools", "install-here.R"))
  install_here(root)
}
suppressPackageStartupMessages(library(velquist))
have_gmp <- requireNamespace("gmp", quietly = TRUE)

# --- Inputs ------------------------------------------------------------------

# A random hypergraph of one of several shapes; `small` keeps the vertices in
# edges few enough for the brute-force count.
random_hypergraph <- function(small) {
  shape <- sample(c("random", "path", "star", "grid", "blocks"), 1L)
  n_max <- if (small) 19L else 300L
  edges <- switch(shape,
    random = {
      n <- sample.int(n_max, 1L)
      m <- sample(0:40, 1L)
      lapply(seq_len(m), function(i) sample.int(n, min(n, sample(0:5, 1L, prob = c(1, 3, 8, 4, 2, 1))),
                                                replace = runif(1) < 0.2))
    },
    path = {
      n <- sample(2:n_max, 1L)
      lapply(seq_len(n - 1L), function(i) c(i, i + 1L))
    },
    star = {
      n <- sample(2:n_max, 1L)
      lapply(2:n, function(v) c(1L, v))
    },
    grid = {
      W <- sample.int(if (small) 3L else 6L, 1L)
      L <- sample.int(max(1L, n_max %/% W), 1L)
      n <- W * L
      v <- seq_len(n)
      down <- v[v %% W != 0L]
      right <- v[v <= W * (L - 1L)]
      label <- sample.int(n)
      Map(function(a, b) label[c(a, b)], c(down, right), c(down + 1L, right + W))
    },
    blocks = {
      n <- sample(3:n_max, 1L)
      lapply(seq_len(sample(1:20, 1L)), function(i) {
        start <- sample.int(n, 1L)
        seq.int(start, min(n, start + sample(0:4, 1L)))
      })
    })
  n <- max(c(1L, unlist(edges)), if (shape == "random") n else 0L)
  # Now and then the same edges twice, empty edges and vertices in no edge.
  if (length(edges) && runif(1) < 0.2) edges <- c(edges, sample(edges, 1L))
  if (runif(1) < 0.1) edges <- c(edges, list(integer(0)))
  if (runif(1) < 0.2 && !small) n <- n + sample.int(20L, 1L)
  if (length(edges)) edges <- edges[sample(length(edges))]
  hypergraph(edges, n = n)
}

# Prefixes to ask for: usually valid (repeats and any order allowed), now and
# then out of range.
random_prefixes <- function(m) {
  if (runif(1) < 0.05) return(sample(list(0, m + 1, NA, -1, 1.5), 1L)[[1L]])
  if (m == 0L || runif(1) < 0.2) return(NULL)
  sample.int(m, sample.int(min(m, 5L), 1L), replace = TRUE)
}

# A sample budget: usually small, now and then refused.
random_samples <- function() {
  if (runif(1) < 0.05) return(sample(list(0, 1, -3, NA, 2.5, 1e12), 1L)[[1L]])
  sample(2:60, 1L)
}

# --- Checks ------------------------------------------------------------------

# The number of independent sets of each prefix by going through every set
# of the vertices in edges.  An edge without vertices is never contained.
brute_force <- function(h) {
  covered <- sort(unique(unlist(h$edges)))
  k <- length(covered)
  sets <- seq.int(0, 2^k - 1)
  first <- rep(length(h$edges) + 1L, length(sets))
  for (e in rev(seq_along(h$edges))) {
    if (length(h$edges[[e]]) == 0L) next
    code <- sum(2^(match(h$edges[[e]], covered) - 1))
    first[bitwAnd(sets, code) == code] <- e
  }
  dependent <- cumsum(tabulate(first, nbins = length(h$edges)))
  (2^k - dependent) * 2^(h$n - k)
}

# Runs `expr`, giving its value or the error it stopped with; warnings (of
# counts past the double range, or of estimates that cannot be trusted) are
# allowed and kept quiet.
attempt <- function(expr) {
  tryCatch(suppressWarnings(expr), error = function(e) e)
}
failed <- function(x) inherits(x, "error")

# Checks one input; returns NULL when all holds, or what did not.
check <- list(
  sweep = function(input) {
    h <- input$h
    plain <- attempt(count_indep_exact(h, prefixes = input$prefixes))
    if (failed(plain)) return(NULL)
    logs <- attempt(count_indep_exact(h, prefixes = input$prefixes, log = TRUE))
    if (failed(logs)) return(paste("log = TRUE failed where doubles did:", conditionMessage(logs)))
    wanted <- if (is.null(input$prefixes)) seq_len(n_edges(h)) else input$prefixes
    if (length(plain) != length(wanted)) return("not one count per prefix")
    if (anyNA(plain) || any(plain < 1)) return("a count below 1")
    finite <- is.finite(plain)
    if (any(abs(logs[finite] - log(plain[finite])) > 1e-9 * pmax(1, abs(logs[finite])))) {
      return("logarithms and doubles disagree")
    }
    if (input$small) {
      truth <- brute_force(h)[wanted]
      if (!identical(as.numeric(plain), truth)) return("the counts differ from brute force")
    }
    if (have_gmp && input$bigz) {
      big <- attempt(count_indep_exact(h, prefixes = input$prefixes, bigz = TRUE))
      if (failed(big)) return(paste("bigz = TRUE failed where doubles did:", conditionMessage(big)))
      exact <- plain < 2^53
      if (!isTRUE(all(as.numeric(big[exact]) == plain[exact]))) return("big integers and doubles disagree")
    }
    NULL
  },
  order = function(input) {
    h <- input$h
    prefix <- if (length(input$prefixes) == 1L) input$prefixes else n_edges(h)
    width <- attempt(order_width(h, prefix))
    if (failed(width)) return(NULL)
    order <- attr(width, "order")
    if (!is.integer(order) || !identical(sort(order), seq_len(n_vertices(h)))) {
      return("the order is not each vertex once")
    }
    if (!is.integer(width) || length(width) != 1L || is.na(width) || width < 0L || width > prefix) {
      return("a width outside 0 to the prefix")
    }
    if (!identical(order_width(h, prefix), width)) return("a second call chose otherwise")
    NULL
  },
  particles = function(input) {
    h <- input$h
    run <- function() {
      set.seed(input$seed)
      attempt(count_indep(h, samples = input$samples, prefixes = input$prefixes, log = input$log,
                          diagnostics = input$diagnostics, method = "smc"))
    }
    first <- run()
    if (failed(first)) return(NULL)
    if (!identical(run(), first)) return("the same seed gave other numbers")
    estimates <- if (is.list(first) && !is.null(first$estimate)) first$estimate else first
    if (!is.numeric(estimates) || anyNA(estimates)) return("an estimate that is not a number")
    if (!input$log && any(estimates < 0)) return("a negative estimate")
    NULL
  },
  walks = function(input) {
    h <- input$h
    run <- function(log) {
      set.seed(input$seed)
      attempt(count_indep(h, samples = input$samples, prefixes = input$prefixes, log = log,
                          method = "walks"))
    }
    logs <- run(TRUE)
    if (failed(logs)) return(NULL)
    if (!identical(run(TRUE), logs)) return("the same seed gave other numbers")
    # No walks estimate nothing: NaN, as documented.
    if (identical(input$samples, 0)) return(if (all(is.nan(logs))) NULL else "a budget of 0 gave numbers")
    if (!is.numeric(logs) || anyNA(logs)) return("an estimate that is not a number")
    if (any(logs < -1e-9 | logs > n_vertices(h) * log(2) + 1e-9)) {
      return("a log estimate outside 0 to n log 2")
    }
    plain <- run(FALSE)
    if (failed(plain)) return(paste("doubles failed where logarithms did not:", conditionMessage(plain)))
    finite <- is.finite(plain)
    if (any(abs(logs[finite] - log(plain[finite])) > 1e-9 * pmax(1, abs(logs[finite])))) {
      return("logarithms and doubles disagree")
    }
    NULL
  }
)

# --- The run -----------------------------------------------------------------

set.seed(seed)
dir.create(findings_dir, showWarnings = FALSE, recursive = TRUE)
current <- file.path(findings_dir, paste0("current-", target, ".rds"))
found <- character(0)
started <- Sys.time()
done <- 0
while (done < inputs && as.numeric(difftime(Sys.time(), started, units = "secs")) < seconds) {
  small <- target == "sweep" && runif(1) < 0.5
  h <- random_hypergraph(small)
  input <- list(h = h, small = small, prefixes = random_prefixes(n_edges(h)),
                samples = random_samples(), log = runif(1) < 0.5, bigz = runif(1) < 0.3,
                diagnostics = runif(1) < 0.3, seed = sample.int(1e6, 1L))
  saveRDS(input, current)
  problem <- check[[target]](input)
  done <- done + 1
  if (!is.null(problem)) {
    saved <- file.path(findings_dir, sprintf("finding-%s-%d.rds", target, length(found) + 1L))
    file.copy(current, saved, overwrite = TRUE)
    found <- c(found, paste0(saved, ": ", problem))
    if (length(found) >= 10L) break
  }
}
unlink(current)
cat(sprintf("fuzz-%s: %.0f inputs in %.0f s, %d findings\n", target, done,
            as.numeric(difftime(Sys.time(), started, units = "secs")), length(found)))
if (length(found) > 0L) {
  cat(paste0("fuzz-", target, ": FINDING: ", found, "\n"), sep = "")
  quit(status = 1)
}
cat(sprintf("fuzz-%s: clean\n", target))
