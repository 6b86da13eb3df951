// Small fixtures shared by the test files: building a hypergraph from nested
// vectors, reading lists back, counting independent sets by brute force, and
// the plan that the estimator's tests walk under.
#ifndef VELQUIST_TEST_HELPERS_H
#define VELQUIST_TEST_HELPERS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <velquist/core/estimator.h>
#include "scripted_uniform.h"
#include "velquist.h"

using edge_list = std::vector<std::vector<int>>;
using uints = std::vector<unsigned int>;

inline uints contents(list const& l) {
    return l.size == 0 ? uints() : uints(l.elements, l.elements + l.size);
}

// Reads `edges` into `h` (whose edge count must match) through the signed
// overload, as the R binding does.
inline void read_edges(hypergraph& h, edge_list const& edges) {
    std::vector<int> sizes, indices;
    for (auto const& edge : edges) {
        sizes.push_back(static_cast<int>(edge.size()));
        indices.insert(indices.end(), edge.begin(), edge.end());
    }
    h.read(sizes.data(), indices.data());
}

// The ways of walking and crediting a test program can be told to take: the
// package's own choice, and each plan that forbids one of the faster ways.
struct named_plan {
    char const* name;
    plan how;
};

inline std::vector<named_plan> const& every_plan() {
    static std::vector<named_plan> const plans = [] {
        plan counters, plain, narrow;
        counters.bit_masks = false;  // every hypergraph walked with edge counters
        plain.bit_masks = false;     // ... and those counters without vertex sums
        plain.vertex_sums = false;
        narrow.wide_credits = false;  // the portable crediting, never AVX
        return std::vector<named_plan>{
            {"default", plan()}, {"counters", counters}, {"plain", plain}, {"narrow", narrow}};
    }();
    return plans;
}

// The plan chosen on the command line (--plan=NAME, see main.cpp); the
// package's default when none is.
extern plan test_plan;

// The estimates of every prefix of `h` under the test plan, in plain doubles.
inline std::vector<double> estimates(hypergraph& h, unsigned int samples) {
    std::unique_ptr<double[]> result(estimate_all(h, h.nedges, samples, test_plan));
    return std::vector<double>(result.get(), result.get() + h.nedges);
}

inline std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline std::vector<std::uint64_t> bits(std::vector<double> const& xs) {
    std::vector<std::uint64_t> out;
    for (double x : xs) out.push_back(bits(x));
    return out;
}

// The exact number of independent sets of every edge prefix, by listing all
// 2^n vertex sets: a set counts for the prefixes that end before the first
// nonempty edge it contains.
inline std::vector<double> exact_counts(unsigned int n, edge_list const& edges) {
    std::vector<double> count(edges.size(), 0.0);
    for (std::uint32_t set = 0; set < (1u << n); ++set) {
        std::size_t first = edges.size();
        for (std::size_t e = 0; e < edges.size() && first == edges.size(); ++e) {
            bool inside = !edges[e].empty();
            for (int v : edges[e]) inside = inside && (set >> v & 1u);
            if (inside) first = e;
        }
        for (std::size_t k = 0; k < first; ++k) count[k] += 1.0;
    }
    return count;
}

// Each test starts with an empty script, so an unexpected draw fails it, and
// ends by checking that a scripted walk used every value it was given.
class ScriptedDraws : public ::testing::Test {
protected:
    void SetUp() override { uniform::script({}); }
    void TearDown() override {
        EXPECT_EQ(uniform::left(), 0u) << "scripted values were never drawn";
    }
};

#endif
