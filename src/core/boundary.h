// Crossing between R and the C++ estimator, for the package's bindings.
//
// R and C++ disagree about leaving a function early: R longjmps, C++ unwinds.
// Neither may cross the other, so every C++ object of a call lives in a
// function that reports how it ended instead of throwing, and every R call
// made while such objects are alive goes through call_r(), which turns an R
// jump into a C++ exception.  Errors and resumed jumps are raised only after
// the last C++ object is gone.
#ifndef VELQUIST_CORE_BOUNDARY_H
#define VELQUIST_CORE_BOUNDARY_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <csetjmp>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include "../velquist.h"

namespace boundary {

// An R jump (an interrupt, an error in R code) stopped on its way through the
// C++ frames; its continuation token lets it go on once they are gone.
struct r_jump {};

inline void resume_jump(void* buffer, Rboolean jump) {
    if (jump) std::longjmp(*static_cast<std::jmp_buf*>(buffer), 1);
}

// Runs an R service so that a jump out of it lands here, in a frame that owns
// nothing, and carries on as a C++ exception.
inline void call_r(SEXP (*service)(void*), SEXP token) {
    std::jmp_buf buffer;
    if (setjmp(buffer)) throw r_jump();
    R_UnwindProtect(service, nullptr, resume_jump, &buffer, token);
}

inline SEXP load_generator(void*) {
    GetRNGstate();
    return R_NilValue;
}

inline SEXP check_interrupt(void*) {
    R_CheckUserInterrupt();
    return R_NilValue;
}

// Called by the estimator between steps of its walks.
inline void poll_interrupt(void* token) {
    call_r(check_interrupt, static_cast<SEXP>(token));
}

// How a call into the C++ side ended.
enum class outcome { done, repeated_vertex, out_of_memory, jumped, failed };

// Every allocation is checked, but a system that overcommits memory grants
// each one and then kills the whole process once the pages are touched.  A
// call whose structures alone could never fit into the machine's physical
// memory is therefore refused as out of memory before anything is allocated.
// `per_edge_extra` is what an estimator needs per edge beyond the plain one.
inline bool could_fit(int n, int m, int const* sizes, double per_edge_extra = 0.0) {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    double pages = static_cast<double>(sysconf(_SC_PHYS_PAGES));
    double page = static_cast<double>(sysconf(_SC_PAGESIZE));
    if (pages <= 0 || page <= 0) return true;
    double indices = 0;
    for (int e = 0; e < m; ++e) indices += sizes[e];
    // Per vertex: incidence list, flag, degree counter, three permutation
    // entries.  Per edge: edge list, counter, four doubles of the estimator
    // and room in the list of one-vertex edges.  Per index: its place in an
    // edge and in an incidence list.
    double per_vertex = sizeof(list) + 1.0 + 4.0 + 9.0;
    double per_edge = sizeof(list) + 4.0 + 36.0 + per_edge_extra;
    double need = per_vertex * n + per_edge * m + 8.0 * indices;
    return need <= pages * page;
#else
    (void)n;
    (void)m;
    (void)sizes;
    (void)per_edge_extra;
    return true;
#endif
}

// Raises the R error or resumes the R jump that `result` stands for; returns
// only for outcome::done.  No C++ object of the call may be alive.
inline void report(outcome result, SEXP token, char const* problem, int n, int m) {
    switch (result) {
    case outcome::done:
        return;
    case outcome::jumped:
        R_ContinueUnwind(token);
        break;
    case outcome::repeated_vertex:
        Rf_error("%s", problem);
        break;
    case outcome::out_of_memory:
        Rf_error("memory ran out for a hypergraph of %d vertices and %d edge%s", n, m,
                 m == 1 ? "" : "s");
        break;
    case outcome::failed:
        Rf_error("the estimator failed unexpectedly");
        break;
    }
}

}  // namespace boundary

#endif
