// Particle estimates over the edges (core/edge_particles.h) of chosen
// prefixes, all from one pass, through R's .Call interface.
#include "../core/crossing.h"
#include "../core/entry.h"
#include "../core/memory_guard.h"
#include "arguments.h"
#include "particle_calls.h"
#include "routines.h"

#include <algorithm>
#include <vector>

#include "../core/edge_particles.h"
#include "../velquist.h"

namespace {

// What the filter's hooks reach: the call's continuation token, for
// interrupts, and its progress, told of every edge done.
struct reach {
    SEXP token;
    crossing::progress* told;
};

void poll(void* context) { crossing::poll_interrupt(static_cast<reach*>(context)->token); }
void edge_done(void* context) { static_cast<reach*>(context)->told->step(); }

void run(hypergraph const& h, int const* prefixes, int count, edge_particles::settings const& how,
         particle_calls::columns& out, SEXP progress, SEXP token) {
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
        out.put(i, e.count, e.relative_variance, e.eves, e.resamplings);
    }
}

}  // namespace

extern "C" {

// Estimates the number of independent sets of the given prefixes (lengths 0
// to m, in any order, repeats allowed) of the hypergraph of `n` vertices,
// edge sizes `sizes` and concatenated vertex indices (from 0), by one pass of
// `samples` particles over the edges.  `settings`, a named list:
// `threshold`, resample when the effective sample size falls below it times
// `samples`; `resampling`, "multinomial" or "systematic"; before each edge
// every particle moves the vertices within `radius` edges of it, at most
// `reach` of them, in `sweeps` heat-bath passes.  With
// `progress` an R function (else NULL), it is told of the edges done, by the
// hundredth (crossing::progress).  Returns the columns of
// particle_calls::columns, the resamplings counted before each prefix.
SEXP ext_edge_particles(SEXP n, SEXP sizes, SEXP indices, SEXP samples, SEXP prefixes,
                        SEXP settings, SEXP progress) {
    particle_calls::request r(n, sizes, indices, samples, prefixes, settings);
    edge_particles::settings how = r.settings_of<edge_particles::settings>();
    how.radius = static_cast<unsigned int>(r.given.whole("radius", 0, 1000000));
    how.sweeps = static_cast<unsigned int>(r.given.whole("sweeps", 0, 1000000));
    how.reach = static_cast<unsigned int>(r.given.whole("reach", 0, 1000000));
    particle_calls::fugacity_of(r.given.get("fugacity"), r.a.n, how.fugacity);
    unsigned int const vertices = static_cast<unsigned int>(r.a.n), m = static_cast<unsigned int>(r.a.m);
    double const need = store_footprint(vertices, m, r.a.sizes) +
                        memory_guard::edge_particles_footprint(how.samples, vertices, m);
    return particle_calls::run(r, progress, need, false,
                               [&](hypergraph& h, particle_calls::columns& out, SEXP token) {
                                   run(h, r.prefixes, r.count, how, out, progress, token);
                               });
}

}  // extern "C"
