// The checks of what R passes to the second library's entry points: a
// hypergraph as a vertex count, edge sizes and concatenated vertex indices
// (from 0), and prefix lengths.  R's wrappers check the user's input first;
// these keep a call made past them from reading or writing outside an array.
// They raise R errors, so they run before any C++ object of the call exists.
#ifndef VELQUIST_EXT_ARGUMENTS_H
#define VELQUIST_EXT_ARGUMENTS_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <climits>
#include <cstddef>

#include "../core/store.h"
#include "../velquist.h"

namespace arguments {

inline int scalar_int(SEXP x, char const* what) {
    if (TYPEOF(x) != INTSXP || XLENGTH(x) != 1 || INTEGER(x)[0] == NA_INTEGER)
        Rf_error("%s must be a single integer", what);
    return INTEGER(x)[0];
}

inline double scalar_real(SEXP x, char const* what) {
    if (TYPEOF(x) != REALSXP || XLENGTH(x) != 1 || ISNAN(REAL(x)[0]))
        Rf_error("%s must be a single number", what);
    return REAL(x)[0];
}

inline bool flag(SEXP x, char const* what) {
    if (TYPEOF(x) != LGLSXP || XLENGTH(x) != 1 || LOGICAL(x)[0] == NA_LOGICAL)
        Rf_error("%s must be TRUE or FALSE", what);
    return LOGICAL(x)[0] != 0;
}

// Checks the vertex count, the edge sizes and the vertex indices of a
// hypergraph (core/store.h).
inline hypergraph_arrays hypergraph_of(SEXP n, SEXP sizes, SEXP indices) {
    char problem[160];
    hypergraph_arrays a;
    a.n = scalar_int(n, "the vertex count");
    if (TYPEOF(sizes) != INTSXP || TYPEOF(indices) != INTSXP)
        Rf_error("the edge sizes and vertex indices must be integer vectors");
    if (XLENGTH(sizes) > INT_MAX || XLENGTH(indices) > INT_MAX)
        Rf_error("too many edges or vertex indices");
    a.m = static_cast<int>(XLENGTH(sizes));
    a.sizes = INTEGER(sizes);
    a.indices = INTEGER(indices);
    double total = 0;
    for (int e = 0; e < a.m; ++e) total += a.sizes[e] < 0 ? 0 : a.sizes[e];
    if (total != static_cast<double>(XLENGTH(indices)))
        Rf_error("the edge sizes add up to %.0f, but %.0f vertex indices were given", total,
                 static_cast<double>(XLENGTH(indices)));
    if (!readable_arrays(a.n, a.m, a.sizes, a.indices, problem, sizeof problem)) Rf_error("%s", problem);
    return a;
}

// Checks prefix lengths, each between `least` and m; returns how many there
// are.
inline int prefix_count(SEXP prefixes, int m, int least = 1) {
    if (TYPEOF(prefixes) != INTSXP || XLENGTH(prefixes) > INT_MAX)
        Rf_error("the prefixes must be an integer vector");
    int const count = static_cast<int>(XLENGTH(prefixes));
    int const* const wanted = INTEGER(prefixes);
    for (int i = 0; i < count; ++i)
        if (wanted[i] == NA_INTEGER || wanted[i] < least || wanted[i] > m)
            Rf_error("prefix %d is not a prefix length between %d and %d", i + 1, least, m);
    return count;
}

// Checks a vertex order (every vertex from 0 to n - 1 once) or NULL; returns
// it, or null for NULL.
inline int const* order_of(SEXP order, int n) {
    if (Rf_isNull(order)) return nullptr;
    if (TYPEOF(order) != INTSXP || XLENGTH(order) != n)
        Rf_error("the order must be an integer vector of %d vertices", n);
    // R's transient memory, freed by R however the call ends.
    char* const seen = R_alloc(static_cast<std::size_t>(n) + 1, 1);
    for (int v = 0; v <= n; ++v) seen[v] = 0;
    int const* const given = INTEGER(order);
    for (int p = 0; p < n; ++p) {
        int const v = given[p];
        if (v == NA_INTEGER || v < 0 || v >= n || seen[v])
            Rf_error("the order must name every vertex from 0 to %d once", n - 1);
        seen[v] = 1;
    }
    return given;
}

// Checks that `progress` is an R function to tell of the work done, or NULL.
inline void check_progress(SEXP progress) {
    if (!Rf_isNull(progress) && !Rf_isFunction(progress))
        Rf_error("progress must be a function or NULL");
}

}  // namespace arguments

#endif
