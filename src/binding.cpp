// Part of the module's fixed interface: names, layout and results must not change; see src/README.md.
//
// The module's face towards R: the routine table and the one .C routine.
//
// The store is built and estimated on inside entry::run_on_store()
// (core/entry.h), whose C++ objects live within the crossing
// (core/crossing.h); errors are raised only after the last C++ object is gone.
#include "core/entry.h"
#include "core/memory_guard.h"
#include "core/store.h"

#include <R_ext/Rdynload.h>

#include <memory>
#include <new>

#include "velquist.h"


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

    int const edges = *m;
    unsigned int const budget = static_cast<unsigned int>(*samples);
    hypergraph_arrays const a{*n, *m, sizes, indices};
    entry::run_on_store(a, memory_guard::footprint(*n, *m, sizes, false),
                        store_job{"the estimator", "", true}, [&](hypergraph& h, SEXP token) {
                            std::unique_ptr<double[]> values(
                                h.countindep(budget, crossing::poll_interrupt, token));
                            for (int e = 0; e < edges; ++e) estimates[e] = values[e];
                        });
}

static const R_CMethodDef c_routines[] = {
    {"count_indep_hyper_approx", (DL_FUNC)&count_indep_hyper_approx, 6, nullptr},
    {nullptr, nullptr, 0, nullptr}};

void R_init_velquist(DllInfo* dll) {
    R_registerRoutines(dll, c_routines, nullptr, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
