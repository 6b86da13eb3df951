// The module's face towards R: the routine table and the one .C routine.
//
// Every C++ object of a call lives inside count_in_cpp(), which reports how it
// ended instead of throwing; R services called meanwhile go through
// boundary::call_r() (see core/boundary.h), and errors are raised only after
// the last C++ object is gone.
#include "core/boundary.h"

#include <R_ext/Rdynload.h>

#include <memory>
#include <new>

#include "velquist.h"

namespace {

using boundary::outcome;

outcome count_in_cpp(double* estimates, int n, int m, int const* sizes, int const* indices,
                     int samples, SEXP token, char* problem, std::size_t room) noexcept {
    try {
        if (!boundary::could_fit(n, m, sizes)) throw std::bad_alloc();
        hypergraph h(static_cast<unsigned int>(m), static_cast<unsigned int>(n));
        h.read(sizes, indices);
        if (!h.distinct_vertices(problem, room)) return outcome::repeated_vertex;
        // Reading a huge hypergraph takes a while of its own.
        boundary::poll_interrupt(token);
        boundary::call_r(boundary::load_generator, token);
        std::unique_ptr<double[]> result(
            h.countindep(static_cast<unsigned int>(samples), boundary::poll_interrupt, token));
        for (int e = 0; e < m; ++e) estimates[e] = result[e];
        return outcome::done;
    } catch (std::bad_alloc const&) {
        return outcome::out_of_memory;
    } catch (boundary::r_jump const&) {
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
    boundary::return_free_memory(boundary::footprint(*n, *m, sizes));
    boundary::report(result, token, problem, *n, *m);
    PutRNGstate();
    UNPROTECT(1);
}

static const R_CMethodDef c_routines[] = {
    {"count_indep_hyper_approx", (DL_FUNC)&count_indep_hyper_approx, 6, nullptr},
    {nullptr, nullptr, 0, nullptr}};

void R_init_velquist(DllInfo* dll) {
    R_registerRoutines(dll, c_routines, nullptr, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
