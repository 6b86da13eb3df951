# What a call will cost, told before it is paid: one model of the time of
# every method (the walks over every prefix or over chosen prefixes, the
# particles over a sweep or over the edges, exact counts), times the
# replicates and over the workers, and the notice that a long call gives
# first, naming only cheaper calls that are no less accurate.

# The constants of the model, in CPU seconds on one core, fitted by
# bench/cost.R on an AMD EPYC at 2 GHz (bench/README.md has the fit):
#
# * walks over every prefix: samples x edges x (walks_vertex x vertices +
#   walks_degree x the sum of the squared vertex degrees). The second term
#   is that of hubs: on a star of 5,000 leaves it is four fifths of the time,
#   on grids and random graphs nothing to speak of;
# * walks of a chosen prefix: samples x vertices x walks_chosen each;
# * a run of the sweep's particles: samples x vertex memberships x sweep;
# * a pass of the edges' particles: samples x their moves x edge_move, the
#   moves of an edge being the vertices within three earlier edges of it, at
#   most 128, times the heat-bath passes over them (4, halved for every
#   vertex of the edge past two), as estimated from a sample of edges by
#   edge_moves_estimate();
# * exact counts: exact_projection(), the exact engines' own plan.
cost_constants <- list(walks_vertex = 5.2e-9, walks_degree = 8e-12, walks_chosen = 1.1e-8,
                       sweep = 1.2e-8, edge_move = 4.8e-9)

# The projected CPU seconds of a call on the checked hypergraph `h`: `reps`
# runs of `samples` walks or particles over `prefixes` (NULL: every prefix)
# by `method` ("walks", "smc" or "exact"), the particles of `kind` ("edges"
# or "sweep", as chosen), spread over `workers` processes (a run is not
# split), each run of particles over `threads` threads. With `bound`, a bound above the particles over the edges that costs
# no look at their neighbourhoods. With `exact`, the seconds of the exact count, when another
# projection knows them better (NULL: exact_projection()).
projected_seconds <- function(h, samples, reps = 1L, prefixes = NULL, method = "walks",
                              kind = "edges", workers = 1L, exact = NULL, bound = FALSE, threads = 1L) {
  n <- as.double(h$n)
  m <- length(h$edges)
  samples <- as.double(samples)
  per_run <- switch(method,
    walks = if (is.null(prefixes)) {
      samples * m * (cost_constants$walks_vertex * n + cost_constants$walks_degree * degree_squares(h))
    } else {
      cost_constants$walks_chosen * samples * n * length(prefixes)
    },
    smc = if (kind == "edges") {
      cost_constants$edge_move * max(samples, 2) * edge_moves_estimate(h, max(prefixes, m * is.null(prefixes)), bound)
    } else {
      cost_constants$sweep * max(samples, 2) * sum(as.double(lengths(h$edges))) *
        length(if (is.null(prefixes)) seq_len(m) else prefixes)
    },
    exact = return(if (is.null(exact)) exact_projection(h, prefixes) else exact))
  # The particles share each run among their threads: 3.8 times faster on 4
  # than on one, every prefix of hypergraphs of 10^5 vertices (bench/threads.R).
  if (method == "smc") per_run <- per_run / max(threads, 1L)
  per_run * ceiling(reps / max(workers, 1L))
}

# The sum of the squared vertex degrees.
degree_squares <- function(h) {
  sum(as.double(vertex_degrees(unlist(h$edges, use.names = FALSE))$degree)^2)
}

# The vertices named in `vertices` (each edge's, end to end) renumbered from
# 1 in the order first named, and their degrees: memory in proportion to the
# memberships, not to the vertex count (which may be 2^31 - 1).
vertex_degrees <- function(vertices) {
  vertices <- as.integer(vertices)
  named <- unique(vertices)
  place <- match(vertices, named)
  list(place = place, degree = tabulate(place, length(named)))
}

# The moves of a pass of the edges' particles over the first `last` edges:
# the sum over the edges of the vertices within three earlier edges, at most
# 128, times the passes over them, from a sample of at most 64 edges chosen
# evenly through the prefix (the first and last among them), scaled to all.
# The sample costs at most 64 x 128 vertices looked at, whatever the size.
edge_moves_estimate <- function(h, last, bound = FALSE) {
  if (last < 1L) return(0)
  edges <- h$edges[seq_len(last)]
  sizes <- lengths(edges)
  # The most an edge can move, for a bound that costs nothing to find.
  if (bound) return(last * (4 * 128 + 1) + sum(as.double(sizes)))
  found <- vertex_degrees(unlist(edges, use.names = FALSE))
  vertices <- found$place
  degree <- found$degree
  # The edges renumbered the same way, and each vertex's edges in prefix
  # order: incident[starts[v] + 1:degree[v]].
  edges <- split_by_edge(vertices, rep.int(seq_len(last), sizes), last)
  owner <- rep.int(seq_len(last), sizes)
  incident <- owner[order(vertices, owner, method = "radix")]
  starts <- c(0L, cumsum(degree))[seq_along(degree)]
  picked <- unique(round(seq(1, last, length.out = min(last, 64L))))
  moves <- vapply(picked, function(k) {
    size <- sizes[k]
    if (size == 0L) return(0)
    ball <- edges[[k]]
    layer <- ball
    for (step in 1:3) {
      if (length(ball) >= 128L || length(layer) == 0L) break
      found <- integer()
      for (v in layer) {
        before <- incident[starts[v] + seq_len(degree[v])]
        before <- before[before < k]
        for (f in before) {
          found <- c(found, edges[[f]])
          if (length(found) >= 128L) break
        }
        if (length(unique(c(ball, found))) >= 128L) break
      }
      layer <- setdiff(unique(found), ball)
      ball <- c(ball, layer)
    }
    passes <- if (size > 2L) max(4 %/% 2^(size - 2L), 1) else 4
    passes * min(length(ball), 128L) + size + 1
  }, numeric(1))
  mean(moves) * last
}

# The exact count's seconds as the exact engines' plan projects them
# (plan_prefixes(), R/exact.R), Inf where no table is projected to fit the
# budget (the branching's work cannot be projected).
exact_projection <- function(h, prefixes) {
  wanted <- if (is.null(prefixes)) seq_len(length(h$edges)) else sort(unique(prefixes))
  if (length(wanted) == 0L) return(0)
  # The widest prefix alone is planned, and no prefix is taken to be
  # dearer: planning every prefix of a long hypergraph would cost more than
  # the notice is worth.
  plan <- plan_prefixes(h, max(wanted), 1)
  if (plan$engine != "enumeration" && !grepl("within the budget", plan$why, fixed = TRUE)) return(Inf)
  plan$seconds * length(wanted)
}

# The option velquist.cost_notice: a single number of seconds, at least 0 (Inf
# for never), checked as any argument is.
cost_notice_limit <- function() {
  limit <- getOption("velquist.cost_notice", 30)
  if (!is.numeric(limit) || is.object(limit) || length(limit) != 1L || is.na(limit) || limit < 0) {
    what <- if (is.numeric(limit) && length(limit) == 1L && !is.na(limit)) format_value(limit) else describe_value(limit)
    stop_input("option `velquist.cost_notice` must be a single number of seconds, at least 0 (Inf never ",
               "tells the cost), not ", what, ".")
  }
  as.double(limit)
}

# Says, before the work of `fun` starts, how long it is projected to take
# when that is longer than the option velquist.cost_notice (30 s by default),
# with the projected times of the cheaper calls that are not less accurate:
# for the walks, the particles over the same prefixes (whose estimate does
# not fall short on large hypergraphs as the walks' does) and exact counts;
# for the particles, exact counts. A chosen prefix is never offered for every
# prefix: its estimate rests on fewer walks than the same prefix's in the
# full pass. The message is a condition of class `velquist_cost` with the
# fields `fun`, `seconds`, `method`, `reps` and `alternatives` (a named vector of
# seconds: `smc`, `exact`; NA where not cheaper), for a front end (such as
# the command line) to say in its own terms. Returns the projection.
tell_cost <- function(h, samples, reps, prefixes, log, fun, method = "walks", kind = "edges",
                      workers = 1L, threads = 1L) {
  limit <- cost_notice_limit()
  if (method == "smc" && kind == "edges" &&
      projected_seconds(h, samples, reps, prefixes, method, kind, workers, bound = TRUE,
                        threads = threads) <= limit) {
    return(0)
  }
  seconds <- projected_seconds(h, samples, reps, prefixes, method, kind, workers, threads = threads)
  if (seconds <= limit) return(seconds)
  count <- function(v) format(v, big.mark = ",", scientific = FALSE, trim = TRUE)
  m <- length(h$edges)
  what <- if (is.null(prefixes)) {
    sprintf("every prefix of %s edges over %s vertices", count(m), count(h$n))
  } else {
    sprintf("%s over %s vertices", plural(length(prefixes), "chosen prefix", "chosen prefixes"), count(h$n))
  }
  runs <- if (method == "walks") "the walks" else if (kind == "edges") "the particles over the edges" else "the particles over a sweep"
  budget <- paste0("`samples = ", count(samples), "`", if (reps > 1L) paste0(" and `reps = ", count(reps), "`"))
  alternatives <- c(smc = NA_real_, exact = NA_real_)
  if (method == "walks") {
    smc_kind <- choose_particles(h, prefixes, "auto")
    smc <- projected_seconds(h, max(samples, 2L), reps, prefixes, "smc", smc_kind, workers)
    if (smc < seconds / 2) alternatives[["smc"]] <- smc
  }
  exact <- tryCatch(projected_seconds(h, samples, 1L, prefixes, "exact"), error = function(e) Inf)
  if (exact < seconds / 2) alternatives[["exact"]] <- exact
  cheaper <- c(
    if (!is.na(alternatives[["smc"]])) sprintf("the particles (`method = \"smc\"`) %s", duration(alternatives[["smc"]])),
    if (!is.na(alternatives[["exact"]])) sprintf("exact counts (count_indep_exact()) %s", duration(alternatives[["exact"]])))
  text <- paste0(
    fun, "(): ", runs, " for ", what, " at ", budget, " are projected to take ", duration(seconds),
    if (workers > 1L) paste0(" on ", workers, " workers") else if (method == "smc" && threads > 1L)
      paste0(" on ", threads, " threads") else " on one core",
    if (workers > 1L && method == "smc" && threads > 1L) paste0(" of ", threads, " threads each"),
    if (length(cheaper) > 0L) paste0("; ", paste(cheaper, collapse = ", or "), " instead"), ".",
    if (method == "walks" && is.null(prefixes) && !log) " Without `log = TRUE` no progress can be shown." else "",
    " (See ?count_indep, \"Cost told before it is paid\".)")
  message(structure(class = c("velquist_cost", "message", "condition"),
                    list(message = paste0(text, "\n"), call = NULL, fun = fun, seconds = seconds, method = method,
                         reps = reps, alternatives = alternatives)))
  seconds
}

# A duration for a message: "about 40 s", "about 3 minutes", "about 5 hours".
duration <- function(seconds) {
  if (seconds < 0.1) return("under 0.1 s")
  if (seconds < 90) return(paste0("about ", signif(seconds, 1), " s"))
  for (unit in list(c(60, "minutes"), c(3600, "hours"), c(86400, "days"))) {
    amount <- seconds / as.double(unit[1L])
    if (amount < 90 || unit[2L] == "days") {
      return(paste0("about ", format(signif(amount, 2), big.mark = ",", scientific = FALSE), " ", unit[2L]))
    }
  }
}
