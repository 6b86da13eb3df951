// Particle estimates of chosen prefixes, through R's .Call interface.
//
// Each prefix is its own run of the filter of core/particles.h, over the sweep
// of that prefix in the order core/sweep_order.h chooses.  Arguments are
// checked before anything is drawn; the C++ objects live only inside the
// store's call, and R errors and interrupts are raised after they are gone
// (core/entry.h).
#include "../core/crossing.h"
#include "../core/entry.h"
#include "../core/memory_guard.h"
#include "arguments.h"
#include "named_list.h"
#include "routines.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "../core/particles.h"
#include "../core/sweep.h"
#include "../core/sweep_order.h"
#include "../velquist.h"

namespace {

// What every run reports, one entry per prefix.
struct columns {
    double* log_estimate;
    double* estimate;
    double* relative_variance;
    int* eves;
    int* resamplings;
    int* width;
};

// `given`: a vertex order (from 0) to sweep every prefix in, or null for
// the order core/sweep_order.h chooses for each; a prefix asked for again
// right after itself (replicates of one prefix) keeps its order and schedule.
// `told` hears of every prefix done.
void run_prefixes(hypergraph& h, int const* prefixes, int count, int const* given,
                  particles::settings const& how, columns const& out, crossing::progress& told,
                  SEXP token) {
    std::unique_ptr<sweep::schedule> s;
    double touches = 0;  // the memberships in the edges that `s` sweeps
    for (int i = 0; i < count; ++i) {
        unsigned int const prefix = static_cast<unsigned int>(prefixes[i]);
        if (i == 0 || prefixes[i] != prefixes[i - 1]) {
            s.reset();
            touches = 0;
            for (unsigned int e = 0; e < prefix; ++e) touches += h.edges[e].size;
            if (memory_guard::sweep_footprint(h.nvertices, prefix, touches) >
                memory_guard::memory_room())
                throw std::bad_alloc();
            std::vector<unsigned int> const order =
                given == nullptr
                    ? ordering::choose(h, prefix, ordering::polled(crossing::poll_interrupt, token))
                    : std::vector<unsigned int>(given, given + h.nvertices);
            s.reset(new sweep::schedule(h, prefix, order.data()));
        }
        if (particles::footprint(how.samples, s->words, touches) > memory_guard::memory_room())
            throw std::bad_alloc();
        crossing::poll_interrupt(token);
        particles::result const r =
            particles::run(h, prefix, *s, how, crossing::poll_interrupt, token);
        out.log_estimate[i] = r.estimate.log_of_value();
        out.estimate[i] = r.estimate.value();
        out.relative_variance[i] = r.relative_variance;
        out.eves[i] = static_cast<int>(r.eves);
        out.resamplings[i] = r.resamplings > INT_MAX ? INT_MAX : static_cast<int>(r.resamplings);
        out.width[i] = static_cast<int>(s->width);
        told.step();
    }
}

using arguments::scalar_int;

}  // namespace

extern "C" {

// Estimates the number of independent sets of the given prefixes of the
// hypergraph of `n` vertices, edge sizes `sizes` and concatenated vertex
// indices (from 0), each by a run of `samples` particles that resample when
// the effective sample size falls below `threshold` times `samples`
// (`resampling` 0: multinomial, 1: systematic), deciding the vertices in
// `order` (a permutation of 0 .. n - 1; NULL: an order of small width chosen
// for each prefix), with the look-ahead's factor `share` per ready edge
// (from particles::least_share to 1; 1:
// every allowed vertex joins with probability 1/2).  Returns a list of columns,
// one entry per prefix: the natural logarithm of the estimate, the estimate
// as a double (0 or Inf past the double range), the Lee-Whiteley estimate
// of its relative variance, the number of distinct Eves that survive, the
// number of resamplings and the width of the sweep.  With `progress` an R
// function rather than NULL, it is called with the prefixes done since its
// last call as the runs go on.
SEXP ext_particles(SEXP n, SEXP sizes, SEXP indices, SEXP samples, SEXP prefixes,
                   SEXP threshold, SEXP resampling, SEXP order, SEXP share, SEXP progress) {
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    int const vertices = a.n;
    int const m = a.m;
    int const budget = scalar_int(samples, "the number of particles");
    if (budget < 1) Rf_error("the number of particles must be at least 1 (got %d)", budget);
    int const scheme = scalar_int(resampling, "the resampling scheme");
    if (scheme != 0 && scheme != 1) Rf_error("the resampling scheme must be 0 or 1");
    if (TYPEOF(threshold) != REALSXP || XLENGTH(threshold) != 1 || !(REAL(threshold)[0] >= 0) ||
        !(REAL(threshold)[0] <= 1))
        Rf_error("the resampling threshold must be a number between 0 and 1");
    if (TYPEOF(share) != REALSXP || XLENGTH(share) != 1 ||
        !(REAL(share)[0] >= particles::least_share) || !(REAL(share)[0] <= 1))
        Rf_error("the look-ahead's share must be a number from 2^-17 to 1");
    int const count = arguments::prefix_count(prefixes, m, 0);
    int const* const chosen = INTEGER(prefixes);
    int const* const given = arguments::order_of(order, vertices);
    arguments::check_progress(progress);

    particles::settings how;
    how.samples = static_cast<unsigned int>(budget);
    how.threshold = REAL(threshold)[0];
    how.share = REAL(share)[0];
    how.how = scheme == 0 ? particles::resampling::multinomial : particles::resampling::systematic;

    SEXP parts[6];
    for (int j = 0; j < 6; ++j) parts[j] = PROTECT(Rf_allocVector(j < 3 ? REALSXP : INTSXP, count));
    columns const where{REAL(parts[0]),    REAL(parts[1]),    REAL(parts[2]),
                        INTEGER(parts[3]), INTEGER(parts[4]), INTEGER(parts[5])};
    // The store alone: each run reckons its order, schedule and swarm itself.
    char load[64];
    std::snprintf(load, sizeof load, "%d particles over ", budget);
    double const need = store_footprint(static_cast<unsigned int>(vertices), static_cast<unsigned int>(m), a.sizes);
    entry::run_on_store(a, need, store_job{"the particles", load, true},
                        [&](hypergraph& h, SEXP token) {
                            crossing::progress told(progress, count, token);
                            run_prefixes(h, chosen, count, given, how, where, told, token);
                        });
    char const* names[] = {"log_estimate", "estimate", "relative_variance",
                           "eves",         "resamplings", "width"};
    SEXP const out = named_list(names, parts, 6);
    UNPROTECT(6);
    return out;
}

// The width of the order that the particles over a sweep of the first
// `prefix` edges run over (the one core/sweep_order.h chooses, as
// ext_particles() does), without drawing anything: what the choice between
// the kinds of particles decides with.
SEXP ext_sweep_width(SEXP n, SEXP sizes, SEXP indices, SEXP prefix) {
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    if (TYPEOF(prefix) != INTSXP || XLENGTH(prefix) != 1 || INTEGER(prefix)[0] == NA_INTEGER ||
        INTEGER(prefix)[0] < 0 || INTEGER(prefix)[0] > a.m)
        Rf_error("the prefix must be a single integer between 0 and %d", a.m);
    unsigned int const k = static_cast<unsigned int>(INTEGER(prefix)[0]);
    double touches = 0;
    for (int e = 0; e < static_cast<int>(k); ++e) touches += a.sizes[e];
    double const need = store_footprint(static_cast<unsigned int>(a.n), static_cast<unsigned int>(a.m), a.sizes) +
                        memory_guard::sweep_footprint(static_cast<unsigned int>(a.n), k, touches);
    int width = 0;
    entry::run_on_store(a, need, store_job{"the choice of a vertex order", "the particles' order of ", false},
                        [&](hypergraph& h, SEXP token) {
                            std::vector<unsigned int> const order =
                                ordering::choose(h, k, ordering::polled(crossing::poll_interrupt, token));
                            sweep::schedule const s(h, k, order.data());
                            width = static_cast<int>(s.width);
                        });
    return Rf_ScalarInteger(width);
}

}  // extern "C"
