// A program built the way another package builds against velquist: only the
// installed include folder on the path, the classes' definitions compiled
// from it in one source file, and R's uniform generator supplied by the host
// (here a fixed stand-in).  It counts a pair on two vertices, which every
// walk estimates at exactly 3, through the classes and through the walk's
// own entry point in the extended arithmetic.
#include <velquist/velquist.h>

#include <velquist/estimator.cpp>
#include <velquist/hypergraph.cpp>

#include <velquist/core/estimator.h>

#include <cstdint>
#include <cstdio>
#include <memory>

extern "C" double unif_rand(void) { return 0.5; }

int main() {
    hypergraph h(1, 2);
    int const sizes[] = {2};
    int const indices[] = {0, 1};
    h.read(sizes, indices);
    std::unique_ptr<double[]> estimate(h.countindep(10));
    double value = 0;
    std::int64_t exponent = -1;
    estimate_all_extended(h, 1, 10, &value, &exponent);
    std::printf("estimate %g, extended %g * 2^%lld\n", estimate[0], value,
                static_cast<long long>(exponent));
    return estimate[0] == 3.0 && value == 3.0 && exponent == 0 ? 0 : 1;
}
