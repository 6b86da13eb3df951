// Exact counts of chosen edge prefixes and the vertex order behind them,
// through R's .Call interface.
//
// One order of small width is chosen for the whole hypergraph
// (core/sweep_order.h) and every prefix is swept over it (core/sweep.h,
// core/exact_count.h): a prefix's edges are a subset of the whole, so it is
// never wider.  Every argument is checked before anything is built; C++
// objects live only inside the store's call, and R errors and interrupts are
// raised after they are gone (core/entry.h).  Nothing is drawn, so R's
// generator is neither loaded nor saved.
#include "../core/crossing.h"
#include "../core/entry.h"
#include "../core/memory_guard.h"
#include "arguments.h"
#include "named_list.h"
#include "routines.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../core/exact_count.h"
#include "../core/extended.h"
#include "../core/sweep.h"
#include "../core/sweep_order.h"
#include "../velquist.h"

namespace {

// What each prefix asks for: doubles, their natural logarithms, or exact
// integers written in hexadecimal.
enum mode { plain = 0, logarithm = 1, exact_integer = 2 };

// The room for one count in hexadecimal, "0x" and the digits: a count of n
// vertices is at most 2^n.
std::size_t hex_room(int n) { return static_cast<std::size_t>(n) / 4 + 4; }

// Writes `number` (64-bit words, least significant first, the last nonzero
// unless it is the only one) as "0x" and hexadecimal digits; returns the
// characters written.
int hexadecimal(std::vector<sweep::word> const& number, char* out) {
    int length = 0;
    out[length++] = '0';
    out[length++] = 'x';
    char digits[17];
    for (std::size_t i = number.size(); i-- > 0;) {
        int const written = std::snprintf(digits, sizeof digits,
                                          i + 1 == number.size() ? "%llx" : "%016llx",
                                          static_cast<unsigned long long>(number[i]));
        std::memcpy(out + length, digits, static_cast<std::size_t>(written));
        length += written;
    }
    return length;
}

// Where the counts of the prefixes go: doubles, or hexadecimal text in
// `hex_room` bytes per prefix, all held by R.
struct results {
    double* values;
    char* text;
    int* text_length;
    int* widths;
    int refused;    // 1 + the place of the first prefix refused; 0: none
    double states;  // the states that the refused prefix would have needed
};

// Counts the prefixes one after another over `order`, stopping at the first
// whose states would not fit.
void count_prefixes(hypergraph& h, int const* prefixes, int nprefixes, mode how,
                    std::vector<unsigned int> const& order, results& out, SEXP token) {
    std::size_t const room_per_count = hex_room(static_cast<int>(h.nvertices));
    double const room = memory_guard::memory_room();
    for (int i = 0; i < nprefixes; ++i) {
        sweep::schedule const s(h, static_cast<unsigned int>(prefixes[i]), order.data());
        out.widths[i] = static_cast<int>(s.width);
        exact::tally t;
        if (how == exact_integer) {
            std::vector<sweep::word> number;
            t = exact::count_big(s, room, crossing::poll_interrupt, token, number);
            if (t.counted)
                out.text_length[i] = hexadecimal(number, out.text + i * room_per_count);
        } else {
            double value = 0;
            std::int64_t exponent = 0;
            t = exact::count_scaled(s, room, crossing::poll_interrupt, token, value, exponent);
            if (how == logarithm) {
                out.values[i] = walking::log_of(value, exponent);
            } else {
                out.values[i] = exponent > 4096 ? HUGE_VAL
                                                : std::ldexp(value, static_cast<int>(exponent));
            }
        }
        if (!t.counted) {
            out.refused = i + 1;
            out.states = t.peak_states;
            return;
        }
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
                        [&](hypergraph& h, SEXP) {
                            std::vector<unsigned int> const order = ordering::choose(h, k);
                            for (int v = 0; v < a.n; ++v) vertices[v] = static_cast<int>(order[v]);
                            width = ordering::width(h, k, order.data());
                        });
    Rf_setAttrib(out, Rf_install("width"), Rf_ScalarInteger(static_cast<int>(width)));
    UNPROTECT(1);
    return out;
}

// The exact numbers of independent sets of the prefixes of the given
// lengths, each swept over `order` (a permutation of the vertices from 0;
// NULL: the order chosen for the whole hypergraph), as doubles (mode 0),
// their natural logarithms (1) or hexadecimal strings "0x..." (2).  Returns
// a list: `values`, `widths` (per prefix), `refused` (the place of the first
// prefix whose states would not fit into memory and time, 0 if none; it and
// the prefixes after it have no values) and `states` (what it would have
// needed).
SEXP ext_exact(SEXP n, SEXP sizes, SEXP indices, SEXP prefixes, SEXP how, SEXP order) {
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    int const count = arguments::prefix_count(prefixes, a.m);
    int const* const wanted = INTEGER(prefixes);
    if (TYPEOF(how) != INTSXP || XLENGTH(how) != 1 || INTEGER(how)[0] < plain ||
        INTEGER(how)[0] > exact_integer)
        Rf_error("the mode must be 0, 1 or 2");
    mode const m = static_cast<mode>(INTEGER(how)[0]);
    int const* const given = arguments::order_of(order, a.n);

    bool const big = m == exact_integer;
    if (big && static_cast<double>(hex_room(a.n)) * count > R_XLEN_T_MAX)
        Rf_error("too many exact counts of this size at once");
    SEXP values = PROTECT(Rf_allocVector(REALSXP, big ? 0 : count));
    SEXP text = PROTECT(Rf_allocVector(RAWSXP, big ? static_cast<R_xlen_t>(hex_room(a.n)) * count : 0));
    SEXP text_length = PROTECT(Rf_allocVector(INTSXP, big ? count : 0));
    SEXP widths = PROTECT(Rf_allocVector(INTSXP, count));
    for (int i = 0; i < count; ++i) INTEGER(widths)[i] = NA_INTEGER;
    for (int i = 0; i < Rf_length(values); ++i) REAL(values)[i] = NA_REAL;
    for (int i = 0; i < Rf_length(text_length); ++i) INTEGER(text_length)[i] = 0;
    results out{REAL(values), reinterpret_cast<char*>(RAW(text)), INTEGER(text_length),
                INTEGER(widths), 0, 0};
    entry::run_on_store(a, sweep_need(a, a.m),
                        store_job{"the exact count", "the exact counts of ", false},
                        [&](hypergraph& h, SEXP token) {
                            std::vector<unsigned int> chosen;
                            if (given == nullptr) {
                                chosen = ordering::choose(h, h.nedges);
                            } else {
                                chosen.assign(given, given + a.n);
                            }
                            count_prefixes(h, wanted, count, m, chosen, out, token);
                        });
    if (big) {
        SEXP strings = PROTECT(Rf_allocVector(STRSXP, count));
        for (int i = 0; i < count; ++i) {
            if (INTEGER(text_length)[i] == 0) {
                SET_STRING_ELT(strings, i, NA_STRING);
            } else {
                char const* start = out.text + static_cast<std::size_t>(i) * hex_room(a.n);
                SET_STRING_ELT(strings, i, Rf_mkCharLen(start, INTEGER(text_length)[i]));
            }
        }
        values = strings;
    } else {
        PROTECT(values);
    }
    int const out_refused = out.refused;
    double const out_states = out.states;
    SEXP refused = PROTECT(Rf_ScalarInteger(out_refused));
    SEXP states = PROTECT(Rf_ScalarReal(out_states));
    char const* names[] = {"values", "widths", "refused", "states"};
    SEXP parts[] = {values, widths, refused, states};
    SEXP list = named_list(names, parts, 4);
    UNPROTECT(7);
    return list;
}

}  // extern "C"
