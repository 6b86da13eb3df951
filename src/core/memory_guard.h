// The memory guard: what a call will take, against what the process may
// still take.  The bytes every kind of work takes are reckoned here, in one
// place, beside the room they are weighed against.
//
// Every allocation is checked, but a system that overcommits memory grants
// each one and then kills the whole process once the pages are touched.  A
// call whose store and estimator could not fit into what the process may
// still take is therefore refused before anything is allocated; and the
// memory of a large call goes back to the system afterwards.
#ifndef VELQUIST_CORE_MEMORY_GUARD_H
#define VELQUIST_CORE_MEMORY_GUARD_H

#include <cmath>
#include <cstdint>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "../velquist.h"
#include "sweep.h"

namespace memory_guard {

// The bytes that this process may still take, as far as the system tells:
// the memory available to new work, what an address-space limit leaves, and
// what a control group's limit leaves, whichever is least; infinite when
// nothing can be learnt.
inline double memory_room() {
    double room = HUGE_VAL;
    auto lower = [&room](double bytes) {
        if (bytes >= 0 && bytes < room) room = bytes;
    };
#if defined(__linux__)
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        double kib;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %lf kB", &kib) == 1) lower(kib * 1024.0);
        std::fclose(f);
    }
    // The cgroup v2 limit of this process's group, if it has one.
    auto read_number = [](char const* path, double& value) {
        std::FILE* f = std::fopen(path, "r");
        if (f == nullptr) return false;
        bool const ok = std::fscanf(f, "%lf", &value) == 1;
        std::fclose(f);
        return ok;
    };
    double limit, current;
    if (read_number("/sys/fs/cgroup/memory.max", limit) &&
        read_number("/sys/fs/cgroup/memory.current", current))
        lower(limit - current);
#endif
#if defined(RLIMIT_AS)
    struct rlimit address_space;
    if (getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY) {
        double used = 0;
#if defined(__linux__)
        // The address space in use, in pages.
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            double pages;
            if (std::fscanf(f, "%lf", &pages) == 1) used = pages * sysconf(_SC_PAGESIZE);
            std::fclose(f);
        }
#endif
        lower(static_cast<double>(address_space.rlim_cur) - used);
    }
#endif
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    double const pages = static_cast<double>(sysconf(_SC_PHYS_PAGES));
    double const page = static_cast<double>(sysconf(_SC_PAGESIZE));
    if (pages > 0 && page > 0) lower(pages * page);
#endif
    return room;
}

// The bytes that a call on a hypergraph of n vertices and m edges of sizes
// `sizes` takes: its store and its estimator (`extended`: with the extended
// arithmetic).  n and m are not negative.
inline double footprint(int n, int m, int const* sizes, bool extended) {
    unsigned int const vertices = static_cast<unsigned int>(n);
    unsigned int const edges = static_cast<unsigned int>(m);
    return store_footprint(vertices, edges, sizes) +
           estimator_footprint(vertices, edges, sizes, extended);
}

// The bytes that a sweep over a prefix of `prefix` edges of a hypergraph of
// n vertices takes for its vertex order and schedule (`touches` memberships
// in the prefix's edges): what the order is chosen with, and the steps.
inline double sweep_footprint(unsigned int n, unsigned int prefix, double touches) {
    return 4.0 * sizeof(unsigned int) * n + sizeof(std::size_t) * (n + 1.0) +
           sizeof(sweep::touch) * touches + 3.0 * sizeof(unsigned int) * prefix;
}

// The bytes the sweep's particles take for `samples` particles of states of
// `words` words, over a schedule of `touches` touches (beyond the schedule
// itself; core/sweep_particles.h).
inline double sweep_particles_footprint(unsigned int samples, unsigned int words, double touches) {
    double const n = samples;
    return touches                                 // which touches ready an edge
           + n * (2.0 * words * sizeof(sweep::word)  // states and their copies
                  + 5 * sizeof(std::uint32_t)        // ready edges and copies, parents, marks
                  + 2 * sizeof(std::uint32_t)        // Eves and their copies
                  + sizeof(double) + sizeof(std::int64_t)  // weights
                  + 2 * sizeof(double));             // cumulative and per-Eve weights
}

// The bytes a pass of the edges' particles takes for `samples` particles
// over a hypergraph of n vertices and m edges, beyond the store
// (core/edge_particles.h).
inline double edge_particles_footprint(unsigned int samples, unsigned int n, unsigned int m) {
    double const words = (n + 63.0) / 64.0;
    return samples * (8.0 * words + 3 * sizeof(double) + 4 * sizeof(std::uint32_t)) +
           n * (1.0 + 3 * sizeof(std::uint32_t)) + m * sizeof(std::uint32_t);
}

// After a call that took much memory, hands the heap's free pages back to
// the system: a store's many small lists leave them scattered among blocks
// still in use, and the allocator would otherwise keep them for the process.
inline void return_free_memory(double bytes_used) {
#if defined(__GLIBC__)
    if (bytes_used > 64.0 * 1024 * 1024) malloc_trim(0);
#else
    static_cast<void>(bytes_used);
#endif
}

}  // namespace memory_guard

#endif
