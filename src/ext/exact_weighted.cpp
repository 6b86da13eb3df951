// The hard-core model's exact counts and samples through R's .Call
// interface: the partition function at given fugacities and the counts by
// size, over the sweep or the tree decomposition (core/weighted_count.h), and
// exact samples backward through the sweep's table (core/exact_sample.h).
// Every argument is checked before anything is built; C++ objects live only
// inside the store's call (core/entry.h).
#include "../core/crossing.h"
#include "../core/entry.h"
#include "../core/memory_guard.h"
#include "arguments.h"
#include "exact_calls.h"
#include "named_list.h"
#include "routines.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../core/decomposition_count.h"
#include "../core/elimination_order.h"
#include "../core/exact_count.h"
#include "../core/exact_sample.h"
#include "../core/sweep.h"
#include "../core/sweep_order.h"
#include "../core/weighted_count.h"
#include "../velquist.h"
#include <velquist/core/scaled.h>

namespace {

// Checks the fugacities: n positive finite doubles; with `whole`, whole
// numbers below 2^63 as well.
double const* fugacities_of(SEXP weights, int n, bool whole) {
    if (TYPEOF(weights) != REALSXP || XLENGTH(weights) != n)
        Rf_error("the fugacities must be a double vector of %d entries", n);
    double const* l = REAL(weights);
    for (int v = 0; v < n; ++v) {
        if (!(l[v] > 0) || !std::isfinite(l[v])) Rf_error("fugacity %d is not a positive finite number", v + 1);
        if (whole && (l[v] != std::floor(l[v]) || l[v] >= 0x1p63))
            Rf_error("fugacity %d is not a whole number below 2^63", v + 1);
    }
    return l;
}

// Writes a multi-word integer as "0x..." into element `place` of `strings`.
void put_number(SEXP strings, int place, exact::big::number const& number, SEXP token) {
    std::vector<char> text(number.size() * 16 + 4);
    text_entry entry{strings, place, text.data(), hexadecimal(number, text.data())};
    crossing::call_r(set_text_service, &entry, token);
}

// What the sampling's hooks reach: its progress and the call's continuation
// token, for interrupts.
struct progress_context {
    crossing::progress* told;
    SEXP token;
};
void step_done(void* context) { static_cast<progress_context*>(context)->told->step(); }
void poll(void* context) { crossing::poll_interrupt(static_cast<progress_context*>(context)->token); }

// The bytes of the store and of one sweep over the first `prefix` edges.
double sweep_need(hypergraph_arrays const& a, int prefix) {
    double touches = 0;
    for (int e = 0; e < prefix; ++e) touches += a.sizes[e] > 0 ? a.sizes[e] : 0;
    return store_footprint(static_cast<unsigned int>(a.n), static_cast<unsigned int>(a.m), a.sizes) +
           memory_guard::sweep_footprint(static_cast<unsigned int>(a.n), static_cast<unsigned int>(prefix), touches);
}

}  // namespace

extern "C" {

// The weighted exact counts of the prefixes of the given lengths: Z at the
// fugacities `weights` (one per vertex), or its coefficients by size 0 ..
// n.  `how`: the mode (0 doubles, 1 natural logarithms, 2 exact integers as
// hexadecimal strings, whole fugacities only), the budget's factor, the
// engine (0 the sweep over the order that ext_exact() would take, 1 the
// tree decomposition) and by size (0 or 1).  `order`: as in ext_exact() (the
// sweep only).  Returns a list: `values`, a matrix of one row per prefix and
// one column (or n + 1 by size), `widths`, `refused` and `need` as
// ext_exact() gives them.  `progress`: as in ext_exact().
SEXP ext_exact_weighted(SEXP n, SEXP sizes, SEXP indices, SEXP prefixes, SEXP how, SEXP order, SEXP progress,
                        SEXP weights) {
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    int const count = arguments::prefix_count(prefixes, a.m);
    int const* const wanted = INTEGER(prefixes);
    if (TYPEOF(how) != REALSXP || XLENGTH(how) != 4) Rf_error("`how` must hold four numbers");
    SEXP mode_part = PROTECT(Rf_allocVector(REALSXP, 2));
    REAL(mode_part)[0] = REAL(how)[0];
    REAL(mode_part)[1] = REAL(how)[1];
    double factor = 1;
    int const m = exact_calls::mode_of(mode_part, exact_calls::exact_integer, factor);
    UNPROTECT(1);
    int const engine = static_cast<int>(REAL(how)[2]);
    bool const sized = REAL(how)[3] != 0;
    if ((engine != 0 && engine != 1) || (REAL(how)[3] != 0 && REAL(how)[3] != 1))
        Rf_error("the engine must be 0 or 1 and by size 0 or 1");
    if (engine == 1 && sized && m == exact_calls::exact_integer)
        Rf_error("the tree decomposition does not count exact integers by size");
    int const* const given = arguments::order_of(order, a.n);
    arguments::check_progress(progress);
    double const* const lambda = fugacities_of(weights, a.n, m == exact_calls::exact_integer);

    int const columns = sized ? a.n + 1 : 1;
    SEXP values = PROTECT(m == exact_calls::exact_integer ? Rf_allocMatrix(STRSXP, count, columns)
                                                          : Rf_allocMatrix(REALSXP, count, columns));
    for (R_xlen_t i = 0; i < static_cast<R_xlen_t>(count) * columns; ++i) {
        if (m == exact_calls::exact_integer) SET_STRING_ELT(values, i, NA_STRING);
        else REAL(values)[i] = NA_REAL;
    }
    SEXP widths = PROTECT(exact_calls::na_column(INTSXP, count));
    int refused = 0;
    exact::tally why = exact::tally();
    double pairs = 0;
    for (int e = 0; e < a.m; ++e) pairs += a.sizes[e] > 0 ? 0.5 * a.sizes[e] * a.sizes[e] : 0;
    entry::run_on_store(
        a, sweep_need(a, a.m) + 48.0 * pairs, store_job{"the exact count", "the exact counts of ", false},
        [&](hypergraph& h, SEXP token) {
            crossing::progress told(progress, count, token);
            double const room = memory_guard::memory_room();
            ordering::settings const choosing = ordering::for_counting(crossing::poll_interrupt, token);
            std::vector<unsigned int> whole;
            if (engine == 0) {
                if (given == nullptr) whole = ordering::choose(h, h.nedges, choosing);
                else whole.assign(given, given + a.n);
            }
            std::vector<scaled> found;
            std::vector<exact::big::number> numbers;
            for (int i = 0; i < count; ++i) {
                unsigned int const k = static_cast<unsigned int>(wanted[i]);
                exact::tally t;
                if (engine == 0) {
                    std::vector<unsigned int> own;
                    bool differs = false;
                    ordering::for_prefix(h, k, whole, choosing, own, differs);
                    sweep::schedule const s(h, k, differs ? own.data() : whole.data());
                    INTEGER(widths)[i] = static_cast<int>(s.width);
                    if (m == exact_calls::exact_integer) {
                        t = weighted::sweep_big(s, lambda, sized, room, factor, crossing::poll_interrupt, token,
                                                numbers);
                    } else {
                        t = weighted::sweep_scaled(s, lambda, sized, room, factor, crossing::poll_interrupt, token,
                                                   found);
                    }
                } else {
                    std::vector<std::vector<unsigned int>> const edges = decomposition::edges_of(h, k);
                    elimination::plan const p = elimination::choose(
                        h.nvertices, edges, decomposition::order_work / count, crossing::poll_interrupt, token);
                    INTEGER(widths)[i] = static_cast<int>(p.width);
                    if (m == exact_calls::exact_integer) {
                        numbers.assign(1, exact::big::of(0));
                        t = weighted::decomposition_big(h.nvertices, edges, p, lambda, room, factor,
                                                        crossing::poll_interrupt, token, numbers[0]);
                    } else {
                        t = weighted::decomposition_scaled(h.nvertices, edges, p, lambda, sized, room, factor,
                                                           crossing::poll_interrupt, token, found);
                    }
                }
                why = t;
                if (!t.counted) {
                    refused = i + 1;
                    return;
                }
                for (int c = 0; c < columns; ++c) {
                    R_xlen_t const at = static_cast<R_xlen_t>(c) * count + i;
                    if (m == exact_calls::exact_integer) {
                        put_number(values, static_cast<int>(at), numbers[static_cast<std::size_t>(c)], token);
                    } else {
                        scaled const x = found[static_cast<std::size_t>(c)];
                        REAL(values)[at] = x.mantissa == 0 ? (m == exact_calls::logarithm ? -HUGE_VAL : 0.0)
                                                           : m == exact_calls::logarithm ? x.log() : x.value();
                    }
                }
                told.step();
            }
        });
    SEXP refused_r = PROTECT(Rf_ScalarInteger(refused));
    SEXP need = PROTECT(exact_calls::need_of(why));
    char const* names[] = {"values", "widths", "refused", "need"};
    SEXP parts[] = {values, widths, refused_r, need};
    SEXP const list = named_list(names, parts, 4);
    UNPROTECT(4);
    return list;
}

// Exact samples of the hard-core model on the first `prefix` edges at the
// fugacities `weights` (one per vertex), backward through the sweep's table
// over the order ext_order() gives that prefix.  `how`: the number of
// samples and the budget's factor.  Returns a raw matrix of n rows and one
// column per sample, 1 where the vertex is in the set, with the attribute
// "width"; refused with an R error where the sweep would not fit into the
// budget (`refused` 1 and `need` as attributes instead, the matrix empty).
// With `progress` an R function rather than NULL, it is told of the steps
// done, forward and back, out of twice the steps that decide a vertex in an
// edge.
SEXP ext_sample_exact(SEXP n, SEXP sizes, SEXP indices, SEXP prefix, SEXP how, SEXP weights, SEXP progress) {
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    if (TYPEOF(prefix) != INTSXP || XLENGTH(prefix) != 1 || INTEGER(prefix)[0] == NA_INTEGER ||
        INTEGER(prefix)[0] < 0 || INTEGER(prefix)[0] > a.m)
        Rf_error("the prefix must be a single integer between 0 and %d", a.m);
    unsigned int const k = static_cast<unsigned int>(INTEGER(prefix)[0]);
    if (TYPEOF(how) != REALSXP || XLENGTH(how) != 2 || !(REAL(how)[0] >= 1) || !(REAL(how)[0] <= 1e9) ||
        REAL(how)[0] != std::floor(REAL(how)[0]) || !(REAL(how)[1] >= 1e-6) || !(REAL(how)[1] <= 1e12))
        Rf_error("`how` must hold the samples (1 to 1e9) and the budget's factor (1e-6 to 1e12)");
    std::size_t const samples = static_cast<std::size_t>(REAL(how)[0]);
    double const factor = REAL(how)[1];
    double const* const lambda = fugacities_of(weights, a.n, false);
    arguments::check_progress(progress);
    if (static_cast<double>(samples) * a.n > memory_guard::memory_room() / 2)
        Rf_error("%.0f samples of %d vertices would not fit into memory", static_cast<double>(samples), a.n);
    SEXP out = PROTECT(Rf_allocMatrix(RAWSXP, a.n, static_cast<int>(samples)));
    std::memset(RAW(out), 0, static_cast<std::size_t>(a.n) * samples);
    unsigned int width = 0;
    exact::tally why = exact::tally();
    bool counted = true;
    entry::run_on_store(a, sweep_need(a, static_cast<int>(k)), store_job{"the exact samples", "the exact samples of ", true},
                        [&](hypergraph& h, SEXP token) {
                            ordering::settings const choosing =
                                ordering::for_counting(crossing::poll_interrupt, token);
                            std::vector<unsigned int> const order = ordering::prefix_order(h, k, choosing);
                            sweep::schedule const s(h, k, order.data());
                            width = s.width;
                            double steps = 0;
                            for (unsigned int step = 0; step < s.steps; ++step) steps += s.free(step) ? 0 : 1;
                            crossing::progress told(progress, 2 * steps, token);
                            progress_context reach{&told, token};
                            double const room = memory_guard::memory_room();
                            exact_sample::recording_counts counts(lambda, room / 2, step_done, &reach);
                            exact::programme<exact_sample::recording_counts> p(s, counts, crossing::poll_interrupt,
                                                                               token);
                            why = p.run(exact::budget_for(s, 2 * sizeof(double) +
                                                                 exact_sample::recording_counts::bytes_per_state() * 8,
                                                          room, factor));
                            counted = why.counted;
                            if (!counted) return;
                            exact_sample::draw_back(counts, lambda, h.nvertices, samples, RAW(out), poll,
                                                    &reach, step_done);
                        });
    SEXP width_r = PROTECT(Rf_ScalarInteger(static_cast<int>(width)));
    SEXP refused_r = PROTECT(Rf_ScalarInteger(counted ? 0 : 1));
    SEXP need = PROTECT(exact_calls::need_of(why));
    Rf_setAttrib(out, Rf_install("width"), width_r);
    Rf_setAttrib(out, Rf_install("refused"), refused_r);
    Rf_setAttrib(out, Rf_install("need"), need);
    UNPROTECT(4);
    return out;
}

}  // extern "C"
