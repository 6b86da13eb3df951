// The second library's .Call routines, each named once with its number of
// arguments: the list below declares them (every source that defines one
// includes this header, so a definition with another number of arguments does
// not compile) and fills the routine table in init.cpp.
#ifndef VELQUIST_EXT_ROUTINES_H
#define VELQUIST_EXT_ROUTINES_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

// X(name, number of arguments), for every routine.
#define VELQUIST_EXT_ROUTINES(X) \
    X(ext_estimate, 8)           \
    X(ext_memory, 3)             \
    X(ext_order, 4)              \
    X(ext_exact, 7)              \
    X(ext_decomposition, 6)      \
    X(ext_sweep_particles, 7)    \
    X(ext_edge_particles, 7)     \
    X(ext_exact_components, 6)   \
    X(ext_sweep_width, 4)        \
    X(ext_exact_weighted, 8)     \
    X(ext_sample_exact, 7)       \
    X(ext_sample_particles, 7)

// The parameter lists of 1 to 10 SEXP arguments.
#define VELQUIST_SEXP_1 SEXP
#define VELQUIST_SEXP_2 VELQUIST_SEXP_1, SEXP
#define VELQUIST_SEXP_3 VELQUIST_SEXP_2, SEXP
#define VELQUIST_SEXP_4 VELQUIST_SEXP_3, SEXP
#define VELQUIST_SEXP_5 VELQUIST_SEXP_4, SEXP
#define VELQUIST_SEXP_6 VELQUIST_SEXP_5, SEXP
#define VELQUIST_SEXP_7 VELQUIST_SEXP_6, SEXP
#define VELQUIST_SEXP_8 VELQUIST_SEXP_7, SEXP
#define VELQUIST_SEXP_9 VELQUIST_SEXP_8, SEXP
#define VELQUIST_SEXP_10 VELQUIST_SEXP_9, SEXP

#define VELQUIST_EXT_DECLARE(name, arity) SEXP name(VELQUIST_SEXP_##arity);

extern "C" {
VELQUIST_EXT_ROUTINES(VELQUIST_EXT_DECLARE)
}

#undef VELQUIST_EXT_DECLARE

#endif
