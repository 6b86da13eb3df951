// The memory guard's routine (core/memory_guard.h), through R's .Call
// interface: what R reports of a call's memory before making it.
#include "../core/memory_guard.h"
#include "arguments.h"
#include "routines.h"

#include <climits>

extern "C" {

// The memory guard's figures for a hypergraph of `n` vertices and edges of
// sizes `sizes`: the bytes its store and estimator (with `log`, the extended
// one) would take, and the bytes the process may still take; a call is
// refused as out of memory when the first exceeds the second.
SEXP ext_memory(SEXP n, SEXP sizes, SEXP log) {
    int const vertices = arguments::scalar_int(n, "the vertex count");
    if (vertices < 0) Rf_error("the vertex count must not be negative (got %d)", vertices);
    if (TYPEOF(sizes) != INTSXP || XLENGTH(sizes) > INT_MAX)
        Rf_error("the edge sizes must be an integer vector");
    bool const extended = arguments::flag(log, "log");
    int const m = static_cast<int>(XLENGTH(sizes));
    SEXP out = PROTECT(Rf_allocVector(REALSXP, 2));
    REAL(out)[0] = memory_guard::footprint(vertices, m, INTEGER(sizes), extended);
    REAL(out)[1] = memory_guard::memory_room();
    UNPROTECT(1);
    return out;
}

}  // extern "C"
