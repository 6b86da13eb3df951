// Exact counts of chosen edge prefixes and the vertex order behind them,
// through R's .Call interface.
//
// One order of small width is chosen for the whole hypergraph
// (core/sweep_order.h), and each prefix is swept over it where it is narrow
// for that prefix, else over the narrower of it and an order chosen for the
// prefix alone (ordering::for_prefix), so that a prefix counts as it would
// alone (core/sweep.h, core/exact_count.h).  Every argument is checked before anything is built; C++
// objects live only inside the store's call, and R errors and interrupts are
// raised after they are gone (core/entry.h).  Nothing is drawn, so R's
// generator is neither loaded nor saved.
#include "../core/crossing.h"
#include "../core/entry.h"
#include "../core/memory_guard.h"
#include "arguments.h"
#include "exact_calls.h"
#include "named_list.h"
#include "routines.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../core/decomposition_count.h"
#include "../core/elimination_order.h"
#include "../core/exact_count.h"
#include <velquist/core/scaled.h>
#include "../core/sweep.h"
#include "../core/sweep_order.h"
#include "../velquist.h"

namespace {

using exact_calls::exact_integer;

// Where the counts of the prefixes go, and their widths.
struct results {
    int* widths;
    int refused;       // 1 + the place of the first prefix refused; 0: none
    exact::tally why;  // what the refused prefix would have needed
};

// Counts the prefixes one after another, each over the order for_prefix()
// gives it from `whole`, within `factor` times the budget, stopping at the
// first whose states would not fit; `told` hears of every prefix done.
void count_prefixes(hypergraph& h, int const* prefixes, int nprefixes, exact_calls::writer& put,
                    double factor, std::vector<unsigned int> const& whole, results& out,
                    crossing::progress& told, SEXP token) {
    double const room = memory_guard::memory_room();
    ordering::settings const choosing = ordering::for_counting(crossing::poll_interrupt, token);
    std::vector<unsigned int> own;
    int own_prefix = -1;  // the prefix `own` was chosen for
    bool use_own = false;
    for (int i = 0; i < nprefixes; ++i) {
        unsigned int const k = static_cast<unsigned int>(prefixes[i]);
        if (static_cast<int>(k) != own_prefix) {
            std::vector<unsigned int> chosen;
            bool differs = false;
            ordering::for_prefix(h, k, whole, choosing, chosen, differs);
            use_own = differs;
            if (differs) own.swap(chosen);
            own_prefix = static_cast<int>(k);
        }
        sweep::schedule const s(h, k, use_own ? own.data() : whole.data());
        out.widths[i] = static_cast<int>(s.width);
        exact::tally const t = put.count(
            i, token,
            [&](std::vector<sweep::word>& number) {
                return exact::count_big(s, room, factor, crossing::poll_interrupt, token, number);
            },
            [&](double& value, std::int64_t& exponent) {
                return exact::count_scaled(s, room, factor, crossing::poll_interrupt, token, value, exponent);
            },
            [&](double& value) {
                return exact::count_nearest(s, room, factor, crossing::poll_interrupt, token, value);
            });
        out.why = t;
        if (!t.counted) {
            out.refused = i + 1;
            return;
        }
        told.step();
    }
}

// The bytes of the store of `a` and of one sweep over its first `prefix`
// edges: what the calls below take before the exact counts reckon their
// states against the memory left.
double sweep_need(hypergraph_arrays const& a, int prefix) {
    double touches = 0;
    for (int e = 0; e < prefix; ++e) touches += a.sizes[e] > 0 ? a.sizes[e] : 0;
    return store_footprint(static_cast<unsigned int>(a.n), static_cast<unsigned int>(a.m), a.sizes) +
           memory_guard::sweep_footprint(static_cast<unsigned int>(a.n),
                                         static_cast<unsigned int>(prefix), touches);
}

}  // namespace

extern "C" {

// The vertex order of small width that the exact counts sweep over for the
// edges 0 .. prefix - 1 (vertices from 0), with its width as the attribute
// "width".
SEXP ext_order(SEXP n, SEXP sizes, SEXP indices, SEXP prefix) {
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    if (TYPEOF(prefix) != INTSXP || XLENGTH(prefix) != 1 || INTEGER(prefix)[0] == NA_INTEGER ||
        INTEGER(prefix)[0] < 0 || INTEGER(prefix)[0] > a.m)
        Rf_error("the prefix must be a single integer between 0 and %d", a.m);
    unsigned int const k = static_cast<unsigned int>(INTEGER(prefix)[0]);
    SEXP out = PROTECT(Rf_allocVector(INTSXP, a.n));
    int* const vertices = INTEGER(out);
    unsigned int width = 0;
    entry::run_on_store(a, sweep_need(a, static_cast<int>(k)),
                        store_job{"the choice of a vertex order", "the vertex order of ", false},
                        [&](hypergraph& h, SEXP token) {
                            ordering::settings const choosing =
                                ordering::for_counting(crossing::poll_interrupt, token);
                            std::vector<unsigned int> const order = ordering::prefix_order(h, k, choosing, &width);
                            for (int v = 0; v < a.n; ++v) vertices[v] = static_cast<int>(order[v]);
                        });
    Rf_setAttrib(out, Rf_install("width"), Rf_ScalarInteger(static_cast<int>(width)));
    UNPROTECT(1);
    return out;
}

// The exact numbers of independent sets of the prefixes of the given
// lengths, each swept over the order for_prefix() gives it from `order` (the
// order of the whole hypergraph, a permutation of the vertices from 0; NULL:
// chosen here), as doubles (mode 0), their natural logarithms (1) or
// hexadecimal strings "0x..." (2).  `how` holds the mode and the factor by
// which to raise the budget of work and states.  Returns a list: `values`,
// `widths` (per prefix), `refused` (the place of the first prefix whose
// states would not fit into the budget, 0 if none; it and the prefixes after
// it have no values) and `need`: for the refused prefix, whether the states
// broke the budget (1) or the work (0), the states held, the work it would
// take at least, the states and the work allowed, and the bytes per state;
// with none refused, the same for the last prefix counted, its work the
// most that one stretch took.
// With `progress` an R function rather than NULL, it is called
// with the prefixes counted since its last call as the counts go on.
SEXP ext_exact(SEXP n, SEXP sizes, SEXP indices, SEXP prefixes, SEXP how, SEXP order,
               SEXP progress) {
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    int const count = arguments::prefix_count(prefixes, a.m);
    int const* const wanted = INTEGER(prefixes);
    double factor = 1;
    int const m = exact_calls::mode_of(how, exact_integer, factor);
    int const* const given = arguments::order_of(order, a.n);
    arguments::check_progress(progress);

    SEXP values = PROTECT(exact_calls::values_column(m, count));
    SEXP widths = PROTECT(exact_calls::na_column(INTSXP, count));
    results out{INTEGER(widths), 0, exact::tally()};
    entry::run_on_store(a, sweep_need(a, a.m),
                        store_job{"the exact count", "the exact counts of ", false},
                        [&](hypergraph& h, SEXP token) {
                            std::vector<unsigned int> chosen;
                            if (given == nullptr) {
                                chosen = ordering::choose(
                                    h, h.nedges, ordering::for_counting(crossing::poll_interrupt, token));
                            } else {
                                chosen.assign(given, given + a.n);
                            }
                            crossing::progress told(progress, count, token);
                            exact_calls::writer put(values, m, h.nvertices);
                            count_prefixes(h, wanted, count, put, factor, chosen, out, told, token);
                        });
    SEXP refused = PROTECT(Rf_ScalarInteger(out.refused));
    SEXP need = PROTECT(exact_calls::need_of(out.why));
    char const* names[] = {"values", "widths", "refused", "need"};
    SEXP parts[] = {values, widths, refused, need};
    SEXP const list = named_list(names, parts, 4);
    UNPROTECT(4);
    return list;
}

}  // extern "C"

namespace {

// The tree decomposition's counts of the prefixes, one after another, each
// over an elimination order chosen for it, stopping at the first whose
// tables would not fit; with `plan_only`, only the orders, their widths and
// projections, and the sweep's width beside them.
struct decomposition_results {
    int* widths;
    double* work;
    double* states;
    int* sweep_widths;  // null unless planning
    int refused;
    exact::tally why;
};

void decompose_prefixes(hypergraph& h, int const* prefixes, int nprefixes, exact_calls::writer& put,
                        double factor, decomposition_results& out, crossing::progress& told, SEXP token) {
    double const room = memory_guard::memory_room();
    std::vector<unsigned int> whole;
    if (out.sweep_widths != nullptr)
        whole = ordering::choose(h, h.nedges, ordering::for_counting(crossing::poll_interrupt, token));
    for (int i = 0; i < nprefixes; ++i) {
        unsigned int const k = static_cast<unsigned int>(prefixes[i]);
        std::vector<std::vector<unsigned int>> const edges = decomposition::edges_of(h, k);
        // The restarts of the orders share one bound over all the prefixes.
        elimination::plan const p = elimination::choose(h.nvertices, edges, decomposition::order_work / nprefixes,
                                                        crossing::poll_interrupt, token);
        out.widths[i] = static_cast<int>(p.width);
        out.work[i] = p.work;
        out.states[i] = p.states;
        if (put.how() == 4) {
            told.step();
            continue;
        }
        if (out.sweep_widths != nullptr) {
            std::vector<unsigned int> own;
            bool differs = false;
            out.sweep_widths[i] = static_cast<int>(
                ordering::for_prefix(h, k, whole, ordering::for_counting(crossing::poll_interrupt, token), own,
                                     differs));
            told.step();
            continue;
        }
        exact::tally const t = put.count(
            i, token,
            [&](std::vector<sweep::word>& number) {
                return decomposition::count_big(h.nvertices, edges, p, room, factor, crossing::poll_interrupt,
                                                token, number);
            },
            [&](double& value, std::int64_t& exponent) {
                return decomposition::count_scaled(h.nvertices, edges, p, room, factor, crossing::poll_interrupt,
                                                   token, value, exponent);
            },
            [&](double& value) {
                return decomposition::count_nearest(h.nvertices, edges, p, room, factor, crossing::poll_interrupt,
                                                    token, value);
            });
        out.why = t;
        if (!t.counted) {
            out.refused = i + 1;
            return;
        }
        told.step();
    }
}

}  // namespace

extern "C" {

// The exact numbers of independent sets of the prefixes of the given
// lengths by dynamic programming over a tree decomposition of each, as
// doubles (mode 0), their natural logarithms (1) or hexadecimal strings
// (2); mode 3 only plans: the widths and projections, and the sweep's
// widths; mode 4 the same without the sweep's widths.  `how` holds the mode and the budget's factor.  Returns a list:
// `values`, `widths` (the decomposition's, per prefix: the largest bag less
// one, or at least that where no order within the bags' limit was found),
// `work` and `states` (projected, at most; Inf beyond the bags' limit),
// `sweep_widths` (mode 3; else NA), `refused` and `need` as ext_exact()
// gives them.  `progress`: as in ext_exact().
SEXP ext_decomposition(SEXP n, SEXP sizes, SEXP indices, SEXP prefixes, SEXP how, SEXP progress) {
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    int const count = arguments::prefix_count(prefixes, a.m);
    int const* const wanted = INTEGER(prefixes);
    double factor = 1;
    int const m = exact_calls::mode_of(how, 4, factor);
    arguments::check_progress(progress);

    SEXP values = PROTECT(exact_calls::values_column(m, count));
    SEXP widths = PROTECT(exact_calls::na_column(INTSXP, count));
    SEXP work = PROTECT(exact_calls::na_column(REALSXP, count));
    SEXP states = PROTECT(exact_calls::na_column(REALSXP, count));
    SEXP sweep_widths = PROTECT(exact_calls::na_column(INTSXP, count));
    decomposition_results out{INTEGER(widths), REAL(work), REAL(states),
                              m == 3 ? INTEGER(sweep_widths) : nullptr, 0, exact::tally()};
    // Besides the sweep's need, the primal graph: a pair per two vertices of an edge.
    double pairs = 0;
    for (int e = 0; e < a.m; ++e) pairs += a.sizes[e] > 0 ? 0.5 * a.sizes[e] * a.sizes[e] : 0;
    entry::run_on_store(a, sweep_need(a, a.m) + 48.0 * pairs,
                        store_job{"the exact count", "the exact counts of ", false},
                        [&](hypergraph& h, SEXP token) {
                            crossing::progress told(progress, count, token);
                            exact_calls::writer put(values, m, h.nvertices);
                            decompose_prefixes(h, wanted, count, put, factor, out, told, token);
                        });
    SEXP refused = PROTECT(Rf_ScalarInteger(out.refused));
    SEXP need = PROTECT(exact_calls::need_of(out.why));
    char const* names[] = {"values", "widths", "work", "states", "sweep_widths", "refused", "need"};
    SEXP parts[] = {values, widths, work, states, sweep_widths, refused, need};
    SEXP const list = named_list(names, parts, 7);
    UNPROTECT(7);
    return list;
}

}  // extern "C"
