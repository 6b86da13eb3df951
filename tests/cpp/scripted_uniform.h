// A stand-in for R's uniform generator, linked into the test program instead
// of R.  Tests either script the exact values unif_rand() returns, so that a
// walk or a random edge can be replayed by hand, or switch to a small
// deterministic generator for cases too big to script.  Every draw is counted.
#ifndef VELQUIST_TEST_SCRIPTED_UNIFORM_H
#define VELQUIST_TEST_SCRIPTED_UNIFORM_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace uniform {

// Thrown (after a test failure has been recorded) when the module draws more
// values than the test scripted: the walk it was replaying has gone astray.
struct script_exhausted : std::logic_error {
    script_exhausted() : std::logic_error("unif_rand() called with no scripted value left") {}
};

// From now on unif_rand() returns exactly these values, in order, and fails
// the test on any further draw.  An empty script forbids drawing at all.
void script(std::initializer_list<double> values);
void script(std::vector<double> const& values);

// From now on unif_rand() returns an endless reproducible stream in [0, 1)
// determined by `seed`.
void generate(std::uint64_t seed);

// Values drawn since the last script() or generate().
std::size_t drawn();

// Scripted values not drawn yet (always 0 while generating).
std::size_t left();

bool scripted();

}  // namespace uniform

#endif
