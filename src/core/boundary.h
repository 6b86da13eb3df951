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
#include <cstddef>
#include <new>

#include <cmath>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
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

// Every allocation is checked, but a system that overcommits memory grants
// each one and then kills the whole process once the pages are touched.  A
// call whose store and estimator (this many bytes) could not fit into what
// the process may still take is therefore refused as out of memory before
// anything is allocated.
inline double footprint(int n, int m, int const* sizes, bool extended = false) {
    unsigned int const vertices = static_cast<unsigned int>(n);
    unsigned int const edges = static_cast<unsigned int>(m);
    return store_footprint(vertices, edges, sizes) +
           estimator_footprint(vertices, edges, sizes, extended);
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

// One call on the C++ side (run_in_cpp below): refuses what could not fit
// into memory, builds the hypergraph from the host's arrays, refuses an edge
// that names a vertex twice (writing why to `problem`), loads the host's
// generator and hands the hypergraph to `estimate`.  Every C++ object of the
// call lives and dies in here, and how the call ended comes back as an
// outcome instead of an exception.
template <class Estimate>
outcome build_and_estimate(int n, int m, int const* sizes, int const* indices, SEXP token,
                           char* problem, std::size_t room, Estimate estimate) noexcept {
    try {
        hypergraph h(static_cast<unsigned int>(m), static_cast<unsigned int>(n));
        h.read(sizes, indices);
        if (!h.distinct_vertices(problem, room)) return outcome::repeated_vertex;
        // Reading a huge hypergraph takes a while of its own.
        poll_interrupt(token);
        call_r(load_generator, token);
        estimate(h);
        return outcome::done;
    } catch (std::bad_alloc const&) {
        return outcome::out_of_memory;
    } catch (r_jump const&) {
        return outcome::jumped;
    } catch (...) {
        return outcome::failed;
    }
}

template <class Estimate>
outcome run_in_cpp(int n, int m, int const* sizes, int const* indices, bool extended, SEXP token,
                   char* problem, std::size_t room, Estimate estimate) noexcept {
    // A call refused here has allocated nothing, and has nothing to give back.
    double const need = footprint(n, m, sizes, extended);
    if (need > memory_room()) return outcome::out_of_memory;
    outcome const result = build_and_estimate(n, m, sizes, indices, token, problem, room, estimate);
    return_free_memory(need);
    return result;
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
