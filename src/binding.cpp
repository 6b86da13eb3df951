// The module's face towards R: the routine table and the one .C routine.
//
// R and C++ disagree about leaving a function early: R longjmps, C++ unwinds.
// Neither may cross the other, so every C++ object of a call lives inside
// count_in_cpp(), which reports how it ended instead of throwing, and every
// R call made while such objects are alive goes through call_r(), which turns
// an R jump into a C++ exception.  Errors and resumed jumps are raised only
// after the last C++ object is gone.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include <csetjmp>
#include <memory>
#include <new>

#include "velquist.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

// An R jump (an interrupt, an error in R code) stopped on its way through the
// module; its continuation token lets it go on once the C++ frames are gone.
struct r_jump {};

void resume_jump(void* buffer, Rboolean jump) {
    if (jump) std::longjmp(*static_cast<std::jmp_buf*>(buffer), 1);
}

// Runs an R service so that a jump out of it lands here, in a frame that owns
// nothing, and carries on as a C++ exception.
void call_r(SEXP (*service)(void*), SEXP token) {
    std::jmp_buf buffer;
    if (setjmp(buffer)) throw r_jump();
    R_UnwindProtect(service, nullptr, resume_jump, &buffer, token);
}

SEXP load_generator(void*) {
    GetRNGstate();
    return R_NilValue;
}

SEXP check_interrupt(void*) {
    R_CheckUserInterrupt();
    return R_NilValue;
}

// Called by the estimator between steps of its walks.
void poll_interrupt(void* token) {
    call_r(check_interrupt, static_cast<SEXP>(token));
}

// Every allocation is checked, but a system that overcommits memory grants
// each one and then kills the whole process once the pages are touched.  A
// call whose structures alone could never fit into the machine's physical
// memory is therefore refused as out of memory before anything is allocated.
bool could_fit(int n, int m, int const* sizes) {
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
    double per_edge = sizeof(list) + 4.0 + 36.0;
    double need = per_vertex * n + per_edge * m + 8.0 * indices;
    return need <= pages * page;
#else
    (void)n;
    (void)m;
    (void)sizes;
    return true;
#endif
}

enum class outcome { done, repeated_vertex, out_of_memory, jumped, failed };

outcome count_in_cpp(double* estimates, int n, int m, int const* sizes, int const* indices,
                     int samples, SEXP token, char* problem, std::size_t room) noexcept {
    try {
        if (!could_fit(n, m, sizes)) throw std::bad_alloc();
        hypergraph h(static_cast<unsigned int>(m), static_cast<unsigned int>(n));
        h.read(sizes, indices);
        if (!h.distinct_vertices(problem, room)) return outcome::repeated_vertex;
        call_r(load_generator, token);
        std::unique_ptr<double[]> result(
            h.countindep(static_cast<unsigned int>(samples), poll_interrupt, token));
        for (int e = 0; e < m; ++e) estimates[e] = result[e];
        return outcome::done;
    } catch (std::bad_alloc const&) {
        return outcome::out_of_memory;
    } catch (r_jump const&) {
        return outcome::jumped;
    } catch (...) {
        return outcome::failed;
    }
}

}  // namespace

extern "C" {

// Estimates, for every edge prefix, the number of independent sets of the
// hypergraph given by n, m, the edge sizes and the concatenated vertex
// indices (from 0), with a budget of `samples` walks per level.  Writes one
// double per edge to `estimates`.
void count_indep_hyper_approx(double* estimates, int* n, int* m, int* sizes, int* indices,
                              int* samples) {
    char problem[160];
    if (*samples < 0) Rf_error("the sample budget must not be negative (got %d)", *samples);
    if (!readable_arrays(*n, *m, sizes, indices, problem, sizeof problem)) Rf_error("%s", problem);

    SEXP token = PROTECT(R_MakeUnwindCont());
    outcome result = count_in_cpp(estimates, *n, *m, sizes, indices, *samples, token, problem,
                                  sizeof problem);
    switch (result) {
    case outcome::done:
        PutRNGstate();
        UNPROTECT(1);
        return;
    case outcome::jumped:
        R_ContinueUnwind(token);
        break;
    case outcome::repeated_vertex:
        Rf_error("%s", problem);
        break;
    case outcome::out_of_memory:
        Rf_error("memory ran out for a hypergraph of %d vertices and %d edge%s", *n, *m,
                 *m == 1 ? "" : "s");
        break;
    case outcome::failed:
        Rf_error("the estimator failed unexpectedly");
        break;
    }
}

static const R_CMethodDef c_routines[] = {
    {"count_indep_hyper_approx", (DL_FUNC)&count_indep_hyper_approx, 6, nullptr},
    {nullptr, nullptr, 0, nullptr}};

void R_init_velquist(DllInfo* dll) {
    R_registerRoutines(dll, c_routines, nullptr, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
