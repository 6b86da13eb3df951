// Particle estimates over the edges (core/edge_particles.h) of chosen
// prefixes, all from one pass, through R's .Call interface.
#include "../core/crossing.h"
#include "../core/entry.h"
#include "../core/memory_guard.h"
#include "arguments.h"
#include "named_list.h"
#include "routines.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "../core/edge_particles.h"
#include "../velquist.h"

namespace {

using arguments::scalar_int;
using arguments::scalar_real;

// Columns of the result, one entry per asked prefix.
struct columns {
    double* log_estimate;
    double* estimate;
    double* relative_variance;
    int* eves;
    int* resamplings;
};

// What the filter's hooks reach: the call's continuation token, for
// interrupts, and its progress, told of every edge done.
struct reach {
    SEXP token;
    crossing::progress* told;
};

void poll(void* context) { crossing::poll_interrupt(static_cast<reach*>(context)->token); }
void edge_done(void* context) { static_cast<reach*>(context)->told->step(); }

void run(hypergraph const& h, int const* prefixes, int count, edge_particles::settings const& how,
         columns const& out, SEXP progress, SEXP token) {
    std::vector<unsigned int> wanted(prefixes, prefixes + count);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    crossing::progress told(progress, wanted.empty() ? 0 : wanted.back(), token);
    reach hooks{token, &told};
    edge_particles::filter f(h, how);
    std::vector<edge_particles::estimate> const found = f.run(wanted, poll, &hooks, edge_done);
    for (int i = 0; i < count; ++i) {
        std::size_t const at = static_cast<std::size_t>(
            std::lower_bound(wanted.begin(), wanted.end(), static_cast<unsigned int>(prefixes[i])) -
            wanted.begin());
        edge_particles::estimate const& e = found[at];
        out.log_estimate[i] = e.count.log_of_value();
        out.estimate[i] = e.count.value();
        out.relative_variance[i] = e.relative_variance;
        out.eves[i] = static_cast<int>(e.eves);
        out.resamplings[i] = e.resamplings > INT_MAX ? INT_MAX : static_cast<int>(e.resamplings);
    }
}

}  // namespace

extern "C" {

// Estimates the number of independent sets of the given prefixes (lengths 0
// to m, in any order, repeats allowed) of the hypergraph of `n` vertices,
// edge sizes `sizes` and concatenated vertex indices (from 0), by one pass of
// `samples` particles over the edges that resample when the effective sample
// size falls below `threshold` times `samples` (`resampling` 0: multinomial,
// 1: systematic).  Before each edge every particle moves the vertices within
// `radius` edges of it, at most `reach` of them, in `sweeps` heat-bath
// passes; after each resampling it also updates the share `refresh` of the
// vertices named so far.  With `progress` an R function (else NULL), it is
// told of the edges done, by the hundredth (crossing::progress).  Returns a
// list of columns, one entry per prefix:
// the natural logarithm of the estimate, the estimate as a double (0 or Inf
// past the double range), the Lee-Whiteley estimate of its relative
// variance, the distinct Eves left and the resamplings before it.
SEXP ext_edge_particles(SEXP n, SEXP sizes, SEXP indices, SEXP samples, SEXP prefixes,
                        SEXP threshold, SEXP resampling, SEXP moves, SEXP refresh, SEXP progress) {
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    int const budget = scalar_int(samples, "the number of particles");
    if (budget < 1) Rf_error("the number of particles must be at least 1 (got %d)", budget);
    int const scheme = scalar_int(resampling, "the resampling scheme");
    if (scheme != 0 && scheme != 1) Rf_error("the resampling scheme must be 0 or 1");
    double const share = scalar_real(threshold, "the resampling threshold");
    if (!(share >= 0 && share <= 1)) Rf_error("the resampling threshold must be between 0 and 1");
    if (TYPEOF(moves) != INTSXP || XLENGTH(moves) != 3)
        Rf_error("the moves must be three integers: radius, sweeps and reach");
    int const* const move = INTEGER(moves);
    for (int j = 0; j < 3; ++j)
        if (move[j] == NA_INTEGER || move[j] < 0 || move[j] > 1000000)
            Rf_error("the moves' radius, sweeps and reach must be whole numbers from 0 to 1e6");
    double const again = scalar_real(refresh, "the refresh share");
    if (!(again >= 0 && again <= 100)) Rf_error("the refresh share must be between 0 and 100");
    int const count = arguments::prefix_count(prefixes, a.m, 0);
    arguments::check_progress(progress);

    edge_particles::settings how;
    how.samples = static_cast<unsigned int>(budget);
    how.threshold = share;
    how.how = scheme == 0 ? resampling::scheme::multinomial : resampling::scheme::systematic;
    how.radius = static_cast<unsigned int>(move[0]);
    how.sweeps = static_cast<unsigned int>(move[1]);
    how.reach = static_cast<unsigned int>(move[2]);
    how.refresh = again;

    SEXP log_estimate = PROTECT(Rf_allocVector(REALSXP, count));
    SEXP estimate = PROTECT(Rf_allocVector(REALSXP, count));
    SEXP relative = PROTECT(Rf_allocVector(REALSXP, count));
    SEXP eves = PROTECT(Rf_allocVector(INTSXP, count));
    SEXP resamplings = PROTECT(Rf_allocVector(INTSXP, count));
    columns const where{REAL(log_estimate), REAL(estimate), REAL(relative), INTEGER(eves),
                        INTEGER(resamplings)};
    int const* const chosen = INTEGER(prefixes);
    char load[64];
    std::snprintf(load, sizeof load, "%d particles over ", budget);
    unsigned int const vertices = static_cast<unsigned int>(a.n), m = static_cast<unsigned int>(a.m);
    double const need = store_footprint(vertices, m, a.sizes) +
                        edge_particles::footprint(how.samples, vertices, m);
    entry::run_on_store(a, need, store_job{"the particles", load, true},
                        [&](hypergraph& h, SEXP token) {
                            run(h, chosen, count, how, where, progress, token);
                        });
    char const* names[] = {"log_estimate", "estimate", "relative_variance", "eves", "resamplings"};
    SEXP parts[] = {log_estimate, estimate, relative, eves, resamplings};
    SEXP const out = named_list(names, parts, 5);
    UNPROTECT(5);
    return out;
}

}  // extern "C"
