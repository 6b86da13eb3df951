// Building the hypergraph store for one call from R's arrays, the way every
// entry point of both libraries does: the memory guard first, against the
// need its caller names, then the store read and checked inside the
// crossing, then the caller's work on it.
#ifndef VELQUIST_CORE_STORE_H
#define VELQUIST_CORE_STORE_H

#include <cstddef>
#include <cstdio>

#include "../velquist.h"
#include "crossing.h"
#include "memory_guard.h"
#include <velquist/core/polled_build.h>

#include <memory>
#include <vector>

// Vertex counts past which the store is built on a thread of its own.
constexpr int store_on_thread = 1 << 22;

// A hypergraph as R hands it over: n vertices, m edges of sizes `sizes`, and
// their vertices laid end to end in `indices` (from 0).
struct hypergraph_arrays {
    int n;
    int m;
    int const* sizes;
    int const* indices;
};

// What a call does with the store, as its messages and the generator need to
// know.
struct store_job {
    // Who fails unexpectedly, e.g. "the estimator".
    char const* name;
    // What memory ran out for, written before "a hypergraph of ...": "" for
    // the hypergraph alone, or e.g. "1000 particles over ".
    char const* load;
    // Whether the work draws from R's uniform generator, which is then
    // loaded once the store is read.
    bool draws;
};

// Refuses the hypergraph `a` when `need` bytes (the store and whatever the
// work takes, as the caller reckons it) could not fit into memory, builds it
// (its arrays checked beforehand by readable_arrays()), refuses an edge that
// names a vertex twice, loads R's generator for a `job` that draws and hands
// the store to `work`.  The store and everything `work` makes live and die
// in here; how the call ended comes back as an outcome for
// crossing::report(), with `message` (of `room` bytes) saying why when it
// did not end well.
template <class Work>
crossing::outcome with_store(hypergraph_arrays const& a, double need, store_job const& job,
                             SEXP token, char* message, std::size_t room, Work work) noexcept {
    // A call refused here has allocated nothing, and has nothing to give back.
    crossing::outcome result = crossing::outcome::out_of_memory;
    if (need <= memory_guard::memory_room()) {
        result = crossing::run_in_cpp([&] {
            // At 10^8 vertices building and reading take seconds: on a
            // thread of their own, with interrupts polled meanwhile. An
            // interrupted call leaves that thread to finish on its own, after
            // R may have freed its arrays: the thread reads copies.
            bool const large = a.n > store_on_thread;
            std::vector<int> sizes, indices;
            if (large) {
                sizes.assign(a.sizes, a.sizes + a.m);
                std::size_t total = 0;
                for (int e = 0; e < a.m; ++e) total += static_cast<std::size_t>(a.sizes[e]);
                indices.assign(a.indices, a.indices + total);
            }
            std::unique_ptr<hypergraph> store = polled_build<hypergraph>(
                large, crossing::poll_interrupt, token,
                [a, large, sizes = std::move(sizes), indices = std::move(indices)] {
                    std::unique_ptr<hypergraph> made(new hypergraph(
                        static_cast<unsigned int>(a.m), static_cast<unsigned int>(a.n)));
                    made->read(large ? sizes.data() : a.sizes, large ? indices.data() : a.indices);
                    return made.release();
                });
            hypergraph& h = *store;
            if (!h.distinct_vertices(message, room)) throw crossing::refusal();
            // Reading a huge hypergraph takes a while of its own.
            crossing::poll_interrupt(token);
            if (job.draws) crossing::load_generator(token);
            work(h);
        });
        memory_guard::return_free_memory(need);
    }
    if (result == crossing::outcome::out_of_memory)
        std::snprintf(message, room, "memory ran out for %sa hypergraph of %d vertices and %d edge%s",
                      job.load, a.n, a.m, a.m == 1 ? "" : "s");
    if (result == crossing::outcome::failed)
        std::snprintf(message, room, "%s failed unexpectedly", job.name);
    return result;
}

#endif
