// A program built the way another package builds against velquist: only the
// installed include folder on the path, the classes' definitions compiled
// from it in one source file, and R's uniform generator supplied by the host
// (here a fixed stand-in).  It counts a pair on two vertices, which every
// walk estimates at exactly 3.
#include <velquist/velquist.h>

#include <velquist/estimator.cpp>
#include <velquist/hypergraph.cpp>

#include <cstdio>
#include <memory>

extern "C" double unif_rand(void) { return 0.5; }

int main() {
    hypergraph h(1, 2);
    int const sizes[] = {2};
    int const indices[] = {0, 1};
    h.read(sizes, indices);
    std::unique_ptr<double[]> estimate(h.countindep(10));
    std::printf("estimate %g\n", estimate[0]);
    return estimate[0] == 3.0 ? 0 : 1;
}
