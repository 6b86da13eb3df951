// The test program replaces the global operator new and delete with versions
// that count the blocks alive, refuse any single request above a ceiling (as a
// machine without that much memory would), and can be told to refuse the k-th
// request from now.  That makes every out-of-memory path of the module
// reachable on purpose, and a leak on such a path shows up as a count that
// does not come back.
#ifndef VELQUIST_TEST_COUNTING_HEAP_H
#define VELQUIST_TEST_COUNTING_HEAP_H

#include <cstddef>

namespace heap {

// Requests larger than this are refused with std::bad_alloc.
constexpr std::size_t ceiling = std::size_t(1) << 30;

// Blocks obtained from operator new (any form counted here) and not yet
// returned.
long live();

// Requests made since the last call of fail_at() or stop_failing().
long requests();

// Refuse request number k (counting from 1) after this call; later requests
// succeed again.
void fail_at(long k);

// Refuse nothing below the ceiling.
void stop_failing();

}  // namespace heap

#endif
