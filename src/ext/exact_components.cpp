// Exact counts of chosen edge prefixes by branching with components and a
// cache (core/component_count.h), through R's .Call interface.
//
// Each prefix is counted on its own: the simplification at its start drops
// what the prefix leaves out at once, so a restart costs little beside the
// count.  Components narrow enough for a sweep are swept (the leaf counter).
// Every argument is checked before anything is built; C++ objects live only
// inside the store's call, and R errors and interrupts are raised after they
// are gone (core/entry.h).  Nothing is drawn.
#include "../core/crossing.h"
#include "../core/entry.h"
#include "../core/memory_guard.h"
#include "arguments.h"
#include "exact_calls.h"
#include "named_list.h"
#include "routines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "../core/component_count.h"
#include "../core/decomposition_pieces.h"
#include "../velquist.h"

namespace {

using exact_calls::exact_integer;
using exact_calls::logarithm;

// The figures of a count, per prefix, and what the refused one needed.
struct results {
    double* work;
    double* nodes;
    double* hits;
    double* leaves;
    int refused;  // 1 + the place of the first prefix refused; 0: none
    components::tally why;
};

void count_prefixes(hypergraph& h, int const* prefixes, int nprefixes, exact_calls::writer& put,
                    double factor, results& out, crossing::progress& told, SEXP token) {
    components::settings settings;
    settings.max_work = 2.5e9 * factor;
    // The cache takes at most a quarter of what the process may still take,
    // and never more than a gigabyte.
    settings.max_cache_bytes = std::min(memory_guard::memory_room() / 4, 1073741824.0);
    settings.leaf = decomposition::count_leaf;
    settings.poll = crossing::poll_interrupt;
    settings.context = token;
    for (int i = 0; i < nprefixes; ++i) {
        unsigned int const k = static_cast<unsigned int>(prefixes[i]);
        components::number number;
        components::tally const t =
            components::count(h.nvertices, components::prefix_edges(h, k), settings, number);
        out.why = t;
        out.work[i] = t.work;
        out.nodes[i] = t.nodes;
        out.hits[i] = t.cache_hits;
        out.leaves[i] = t.leaves;
        if (!t.counted) {
            out.refused = i + 1;
            return;
        }
        if (put.how() == exact_integer) {
            put.put_number(i, number, token);
        } else if (put.how() == logarithm) {
            put.put_double(i, exact::big::log_of(number));
        } else {
            put.put_double(i, exact::nearest_double(number));
        }
        told.step();
    }
}

// The bytes of the store of `a` and of the lists of its edges that a count
// starts from.
double need_of(hypergraph_arrays const& a) {
    double members = 0;
    for (int e = 0; e < a.m; ++e) members += a.sizes[e] > 0 ? a.sizes[e] : 0;
    return store_footprint(static_cast<unsigned int>(a.n), static_cast<unsigned int>(a.m), a.sizes) +
           4.0 * sizeof(unsigned int) * members + 3.0 * sizeof(std::vector<unsigned int>) * a.m +
           2.0 * sizeof(unsigned int) * a.n;
}

}  // namespace

extern "C" {

// The exact numbers of independent sets of the prefixes of the given
// lengths, by branching with components and a cache, as doubles nearest to
// them (mode 0), their natural logarithms (1) or hexadecimal strings "0x..."
// (2).  `how` holds the mode and the factor by which to raise the budget of
// work (2.5e9 units a prefix).  Returns a list: `values`; per prefix the
// `work` spent, the components branched on (`nodes`), the cache's `hits`
// and the components swept (`leaves`); `refused` (the place of the first
// prefix whose work would pass the budget, 0 if none; it and the prefixes
// after it have no values) and `need`: for the refused prefix (else the last
// counted) whether the branching went too deep (1) rather than past the work
// (0), the work spent, the work allowed, the vertices and edges of the
// component being branched on, and the decisions stacked above it.  With
// `progress` an R function rather than NULL, it is called with the prefixes
// counted since its last call.
SEXP ext_exact_components(SEXP n, SEXP sizes, SEXP indices, SEXP prefixes, SEXP how,
                          SEXP progress) {
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    int const count = arguments::prefix_count(prefixes, a.m);
    int const* const wanted = INTEGER(prefixes);
    double factor = 1;
    int const m = exact_calls::mode_of(how, exact_integer, factor);
    arguments::check_progress(progress);

    SEXP values = PROTECT(exact_calls::values_column(m, count));
    SEXP work = PROTECT(exact_calls::na_column(REALSXP, count));
    SEXP nodes = PROTECT(exact_calls::na_column(REALSXP, count));
    SEXP hits = PROTECT(exact_calls::na_column(REALSXP, count));
    SEXP leaves = PROTECT(exact_calls::na_column(REALSXP, count));
    results out{REAL(work), REAL(nodes), REAL(hits), REAL(leaves), 0, components::tally()};
    entry::run_on_store(a, need_of(a), store_job{"the exact count", "the exact counts of ", false},
                        [&](hypergraph& h, SEXP token) {
                            crossing::progress told(progress, count, token);
                            exact_calls::writer put(values, m, h.nvertices);
                            count_prefixes(h, wanted, count, put, factor, out, told, token);
                        });
    SEXP refused = PROTECT(Rf_ScalarInteger(out.refused));
    components::tally const& why = out.why;
    double const figures[] = {why.by_depth ? 1.0 : 0.0, why.work,         why.limit.max_work,
                              why.stuck_vertices,       why.stuck_edges, why.stuck_depth};
    SEXP need = PROTECT(exact_calls::need_column(figures));
    char const* names[] = {"values", "work", "nodes", "hits", "leaves", "refused", "need"};
    SEXP parts[] = {values, work, nodes, hits, leaves, refused, need};
    SEXP const list = named_list(names, parts, 7);
    UNPROTECT(7);
    return list;
}

}  // extern "C"
