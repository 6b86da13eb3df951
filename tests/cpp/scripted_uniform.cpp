// The test program's unif_rand().  Draws must not allocate: the out-of-memory
// tests count every heap block the module holds while it is drawing.
#include "scripted_uniform.h"

#include <R_ext/Random.h>
#include <gtest/gtest.h>

namespace {

struct state {
    bool scripted = true;
    std::vector<double> values;  // the script; read from `next`, never popped
    std::size_t next = 0;
    std::size_t drawn = 0;
    std::uint64_t generator = 0;
};

state current;

// splitmix64: tiny, well mixed, and the same on every platform.
std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace

namespace uniform {

void script(std::initializer_list<double> values) {
    script(std::vector<double>(values));
}

void script(std::vector<double> const& values) {
    current.scripted = true;
    current.values = values;
    current.next = 0;
    current.drawn = 0;
}

void generate(std::uint64_t seed) {
    current.scripted = false;
    current.values.clear();
    current.next = 0;
    current.drawn = 0;
    current.generator = seed;
}

std::size_t drawn() { return current.drawn; }

std::size_t left() { return current.scripted ? current.values.size() - current.next : 0; }

bool scripted() { return current.scripted; }

}  // namespace uniform

extern "C" double unif_rand(void) {
    if (!current.scripted) {
        ++current.drawn;
        // The top 53 bits as a fraction: uniform on [0, 1), never 1.
        return static_cast<double>(splitmix64(current.generator) >> 11) * 0x1.0p-53;
    }
    if (current.next == current.values.size()) {
        ADD_FAILURE() << "unif_rand() was called for draw " << current.drawn + 1
                      << " but the test scripted only " << current.values.size();
        throw uniform::script_exhausted();
    }
    ++current.drawn;
    return current.values[current.next++];
}
