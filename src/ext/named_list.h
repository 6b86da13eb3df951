// Results handed back to R as a named list, the way every entry point of the
// second library returns more than one vector.
#ifndef VELQUIST_EXT_NAMED_LIST_H
#define VELQUIST_EXT_NAMED_LIST_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

// A list of the `count` values, named by `names`; the values must be
// protected by the caller, and the list comes back unprotected.
inline SEXP named_list(char const* const* names, SEXP const* values, int count) {
    SEXP out = PROTECT(Rf_allocVector(VECSXP, count));
    SEXP labels = PROTECT(Rf_allocVector(STRSXP, count));
    for (int i = 0; i < count; ++i) {
        SET_VECTOR_ELT(out, i, values[i]);
        SET_STRING_ELT(labels, i, Rf_mkChar(names[i]));
    }
    Rf_setAttrib(out, R_NamesSymbol, labels);
    UNPROTECT(2);
    return out;
}

#endif
