// Particle estimates over a sweep of chosen prefixes, through R's .Call
// interface.
//
// Each prefix is its own run of the filter of core/sweep_particles.h, over the
// sweep of that prefix in the order core/sweep_order.h chooses.  Arguments are
// checked before anything is drawn; the C++ objects live only inside the
// store's call, and R errors and interrupts are raised after they are gone
// (core/entry.h).
#include "../core/crossing.h"
#include "../core/entry.h"
#include "../core/memory_guard.h"
#include "arguments.h"
#include "particle_calls.h"
#include "routines.h"

#include <memory>
#include <new>
#include <vector>

#include "../core/sweep.h"
#include "../core/sweep_order.h"
#include "../core/sweep_particles.h"
#include "../velquist.h"

namespace {

// `given`: a vertex order (from 0) to sweep every prefix in, or null for
// the order core/sweep_order.h chooses for each; a prefix asked for again
// right after itself (replicates of one prefix) keeps its order and schedule.
// `told` hears of every prefix done.
void run_prefixes(hypergraph& h, int const* prefixes, int count, int const* given,
                  sweep_particles::settings const& how, particle_calls::columns& out,
                  crossing::progress& told, SEXP token) {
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
        if (memory_guard::sweep_particles_footprint(how.samples, s->words, touches) >
            memory_guard::memory_room())
            throw std::bad_alloc();
        crossing::poll_interrupt(token);
        sweep_particles::result const r =
            sweep_particles::run(h, prefix, *s, how, crossing::poll_interrupt, token);
        out.put(i, r.estimate, r.relative_variance, r.eves, r.resamplings);
        out.put_width(i, s->width);
        told.step();
    }
}

}  // namespace

extern "C" {

// Estimates the number of independent sets of the given prefixes of the
// hypergraph of `n` vertices, edge sizes `sizes` and concatenated vertex
// indices (from 0), each by a run of `samples` particles.  `settings`, a
// named list: `threshold`, resample when the effective sample size falls
// below it times `samples`; `resampling`, "multinomial" or "systematic";
// `order`, the vertices (from 0) in the order to decide them, or NULL for an
// order of small width chosen for each prefix; `lookahead`, the look-ahead's
// factor per ready edge (from sweep_particles::least_lookahead to 1; 1: every
// allowed vertex joins with probability 1/2).  Returns the columns of
// particle_calls::columns with the width of each sweep.  With `progress` an R
// function rather than NULL, it is called with the prefixes done since its
// last call as the runs go on.
SEXP ext_sweep_particles(SEXP n, SEXP sizes, SEXP indices, SEXP samples, SEXP prefixes,
                         SEXP settings, SEXP progress) {
    particle_calls::request r(n, sizes, indices, samples, prefixes, settings);
    sweep_particles::settings how = r.settings_of<sweep_particles::settings>();
    SEXP const lookahead = r.given.get("lookahead");
    if (TYPEOF(lookahead) != REALSXP || XLENGTH(lookahead) != 1 ||
        !(REAL(lookahead)[0] >= sweep_particles::least_lookahead) || !(REAL(lookahead)[0] <= 1))
        Rf_error("the look-ahead's factor must be a number from 2^-17 to 1");
    how.lookahead = REAL(lookahead)[0];
    particle_calls::fugacity_of(r.given.get("fugacity"), r.a.n, how.fugacity);
    int const* const order = arguments::order_of(r.given.get("order"), r.a.n);
    // The store alone: each run reckons its order, schedule and swarm itself.
    double const need = store_footprint(static_cast<unsigned int>(r.a.n), static_cast<unsigned int>(r.a.m),
                                        r.a.sizes);
    return particle_calls::run(r, progress, need, true,
                               [&](hypergraph& h, particle_calls::columns& out, SEXP token) {
                                   crossing::progress told(progress, r.count, token);
                                   run_prefixes(h, r.prefixes, r.count, order, how, out, told, token);
                               });
}

// The width of the order that the particles over a sweep of the first
// `prefix` edges run over (the one core/sweep_order.h chooses, as
// ext_sweep_particles() does), without drawing anything: what the choice between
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
