// One entry point's crossing around the store, written once: the
// continuation token, the message, the store (core/store.h), the report and
// R's generator state.  An entry point checks its arguments (R errors, before
// any C++ object exists), allocates and protects its results, and hands its
// work on the store to run_on_store(), which returns only when it is done;
// what the entry point protected is its own to unprotect.
#ifndef VELQUIST_CORE_ENTRY_H
#define VELQUIST_CORE_ENTRY_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "crossing.h"
#include "store.h"

namespace entry {

// Runs `work(h, token)` on the store of `a` (see with_store()); raises the
// refusal, the shortage of memory or the failure as an R error, or resumes an
// R jump, once every C++ object of the call is gone; and saves the
// generator's state after a `job` that draws.  `token` is what the work hands
// to the crossing's services (crossing::poll_interrupt(), notify()).
template <class Work>
void run_on_store(hypergraph_arrays const& a, double need, store_job const& job, Work work) {
    SEXP token = PROTECT(R_MakeUnwindCont());
    char message[160] = "";
    crossing::outcome const result = with_store(a, need, job, token, message, sizeof message,
                                                [&](hypergraph& h) { work(h, token); });
    crossing::report(result, token, message);
    if (job.draws) PutRNGstate();
    UNPROTECT(1);
}

}  // namespace entry

#endif
