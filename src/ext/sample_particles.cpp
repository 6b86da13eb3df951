// Samples of the hard-core model from the particles over the edges
// (core/edge_particles.h), through R's .Call interface: one pass over the
// edges of a prefix at the given fugacities, a few heat-bath passes over
// every vertex, and the samples drawn from the final population in
// proportion to the particles' weights.  The C++ objects live only inside
// the store's call (core/entry.h); every uniform comes from R's generator.
#include "../core/crossing.h"
#include "../core/entry.h"
#include "../core/memory_guard.h"
#include "arguments.h"
#include "named_list.h"
#include "particle_calls.h"
#include "routines.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "../core/edge_particles.h"
#include "../velquist.h"

namespace {

void poll(void* context) { crossing::poll_interrupt(static_cast<SEXP>(context)); }

}  // namespace

extern "C" {

// `samples` particles over the first `prefix` edges (`settings` as in
// ext_edge_particles(), with `fugacity`), then `draws[1]` heat-bath passes
// over every vertex, then `draws[0]` sets drawn from the particles with
// replacement in proportion to their weights.  Returns a list: `sets`, a raw
// matrix of n rows and one column per set (1 where the vertex is in it),
// `ess`, the effective sample size of the final weights, and
// `log_estimate`, the particles' log estimate of the prefix's Z.
SEXP ext_sample_particles(SEXP n, SEXP sizes, SEXP indices, SEXP samples, SEXP prefix, SEXP settings,
                          SEXP draws) {
    particle_calls::request r(n, sizes, indices, samples, prefix, settings);
    if (r.count != 1) Rf_error("one prefix must be given");
    edge_particles::settings how = r.settings_of<edge_particles::settings>();
    how.radius = static_cast<unsigned int>(r.given.whole("radius", 0, 1000000));
    how.sweeps = static_cast<unsigned int>(r.given.whole("sweeps", 0, 1000000));
    how.reach = static_cast<unsigned int>(r.given.whole("reach", 0, 1000000));
    particle_calls::fugacity_of(r.given.get("fugacity"), r.a.n, how.fugacity);
    r.given.done();
    if (TYPEOF(draws) != REALSXP || XLENGTH(draws) != 2 || !(REAL(draws)[0] >= 1) || !(REAL(draws)[0] <= 1e9) ||
        !(REAL(draws)[1] >= 0) || !(REAL(draws)[1] <= 1e6))
        Rf_error("`draws` must hold the sets to draw (1 to 1e9) and the passes (0 to 1e6)");
    std::size_t const size = static_cast<std::size_t>(REAL(draws)[0]);
    unsigned int const passes = static_cast<unsigned int>(REAL(draws)[1]);
    unsigned int const vertices = static_cast<unsigned int>(r.a.n), m = static_cast<unsigned int>(r.a.m);
    if (static_cast<double>(size) * vertices > memory_guard::memory_room() / 2)
        Rf_error("%.0f sets of %u vertices would not fit into memory", static_cast<double>(size), vertices);
    double const need = store_footprint(vertices, m, r.a.sizes) +
                        memory_guard::edge_particles_footprint(how.samples, vertices, m);
    SEXP sets = PROTECT(Rf_allocMatrix(RAWSXP, r.a.n, static_cast<int>(size)));
    std::memset(RAW(sets), 0, static_cast<std::size_t>(vertices) * size);
    SEXP ess = PROTECT(Rf_ScalarReal(NA_REAL));
    SEXP estimate = PROTECT(Rf_ScalarReal(NA_REAL));
    unsigned int const k = static_cast<unsigned int>(r.prefixes[0]);
    entry::run_on_store(r.a, need, store_job{"the particles", r.load, true}, [&](hypergraph& h, SEXP token) {
        edge_particles::filter f(h, how);
        std::vector<edge_particles::estimate> const found = f.run(std::vector<unsigned int>(1, k), poll, token);
        REAL(estimate)[0] = found[0].count.log_of_value();
        f.settle(k, passes);
        unsigned int const particles = how.samples;
        std::vector<double> cumulative(particles);
        double total = 0, squares = 0;
        for (unsigned int i = 0; i < particles; ++i) {
            double const w = f.weight(i);
            total += w;
            squares += w * w;
            cumulative[i] = total;
        }
        REAL(ess)[0] = total * total / squares;
        for (std::size_t j = 0; j < size; ++j) {
            double const u = unif_rand() * total;
            unsigned int const i = static_cast<unsigned int>(
                std::min<std::ptrdiff_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin(),
                                         static_cast<std::ptrdiff_t>(particles) - 1));
            unsigned char* const column = RAW(sets) + j * vertices;
            for (unsigned int v = 0; v < vertices; ++v) column[v] = f.holds(i, v) ? 1 : 0;
            if ((j & 63) == 63) crossing::poll_interrupt(token);
        }
    });
    char const* names[] = {"sets", "ess", "log_estimate"};
    SEXP parts[] = {sets, ess, estimate};
    SEXP const list = named_list(names, parts, 3);
    UNPROTECT(3);
    return list;
}

}  // extern "C"
