// Building the hypergraph store for one call from R's arrays, the way every
// entry point of both libraries does: the memory guard first, then the store
// read and checked inside the crossing, then the caller's work on it.
#ifndef VELQUIST_CORE_STORE_H
#define VELQUIST_CORE_STORE_H

#include <cstddef>
#include <cstdio>

#include "../velquist.h"
#include "crossing.h"
#include "memory_guard.h"

// Refuses a hypergraph of n vertices and m edges of sizes `sizes` that could
// not fit into memory, builds it from the concatenated vertex `indices`
// (checked beforehand by readable_arrays()), refuses an edge that names a
// vertex twice, loads R's generator and hands the store to `estimate`
// (`extended`: whether it estimates with the extended arithmetic, which takes
// more memory).  The store and everything `estimate` makes live and die in
// here; how the call ended comes back as an outcome for crossing::report(),
// with `message` (of `room` bytes) saying why when it failed.
template <class Estimate>
crossing::outcome with_store(int n, int m, int const* sizes, int const* indices, bool extended,
                             SEXP token, char* message, std::size_t room,
                             Estimate estimate) noexcept {
    // A call refused here has allocated nothing, and has nothing to give back.
    double const need = memory_guard::footprint(n, m, sizes, extended);
    crossing::outcome result = crossing::outcome::out_of_memory;
    if (need <= memory_guard::memory_room()) {
        result = crossing::run_in_cpp([&] {
            hypergraph h(static_cast<unsigned int>(m), static_cast<unsigned int>(n));
            h.read(sizes, indices);
            if (!h.distinct_vertices(message, room)) throw crossing::refusal();
            // Reading a huge hypergraph takes a while of its own.
            crossing::poll_interrupt(token);
            crossing::load_generator(token);
            estimate(h);
        });
        memory_guard::return_free_memory(need);
    }
    if (result == crossing::outcome::out_of_memory)
        std::snprintf(message, room, "memory ran out for a hypergraph of %d vertices and %d edge%s",
                      n, m, m == 1 ? "" : "s");
    if (result == crossing::outcome::failed)
        std::snprintf(message, room, "the estimator failed unexpectedly");
    return result;
}

#endif
