// Runs the estimator on hypergraphs written by bench/callgrind.R, for
// instruction counts under callgrind without the R interpreter around it.
// The uniforms come from a small stand-in generator: the estimator's own
// instructions do not depend on which uniforms it gets, only on how the
// walks go, and the stand-in keeps R's start-up out of the counts.
//
//   cg-driver FILE   (FILE: n, m, N, the m sizes, then the indices, as text)
#include <cstdio>
#include <cstdint>
#include <memory>
#include <vector>

#include "velquist.h"

static std::uint64_t state = 0x9E3779B97F4A7C15ull;

extern "C" double unif_rand(void) {
    // xorshift64*: 53 random bits into [0, 1).
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<double>((state * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* in = std::fopen(argv[1], "r");
    if (in == nullptr) return 2;
    unsigned int n, m, samples;
    if (std::fscanf(in, "%u %u %u", &n, &m, &samples) != 3) return 2;
    std::vector<unsigned int> sizes(m);
    unsigned long total = 0;
    for (auto& z : sizes) {
        if (std::fscanf(in, "%u", &z) != 1) return 2;
        total += z;
    }
    std::vector<unsigned int> indices(total);
    for (auto& v : indices)
        if (std::fscanf(in, "%u", &v) != 1) return 2;
    std::fclose(in);
    hypergraph h(m, n);
    h.read(sizes.data(), indices.data());
    std::unique_ptr<double[]> result(h.countindep(samples, nullptr, nullptr));
    std::printf("%.17g\n", m > 0 ? result[m - 1] : 0.0);
    return 0;
}
