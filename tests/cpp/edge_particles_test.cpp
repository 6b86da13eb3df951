// The particles over the edges: a run worked by hand, prefixes whose weights
// leave nothing to chance, the mean of many runs against exact enumeration
// (with edges of one vertex and edges larger than a block), and a run
// abandoned from its hook.
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "core/edge_particles.h"
#include "helpers.h"

namespace {

struct run_of {
    std::vector<double> counts;  // of the prefixes 0 .. m
    std::vector<double> relative_variance;
};

// One run of `how` over every prefix of `edges` on `n` vertices.
run_of run(unsigned int n, edge_list const& edges, edge_particles::settings const& how,
           progress_hook hook = nullptr, void* context = nullptr) {
    hypergraph h(static_cast<unsigned int>(edges.size()), n);
    read_edges(h, edges);
    std::vector<unsigned int> wanted(edges.size() + 1);
    std::iota(wanted.begin(), wanted.end(), 0u);
    edge_particles::filter f(h, how);
    run_of out;
    for (auto const& e : f.run(wanted, hook, context)) {
        out.counts.push_back(e.count.value());
        out.relative_variance.push_back(e.relative_variance);
    }
    return out;
}

edge_particles::settings with(unsigned int samples, double threshold = 0.5, unsigned int radius = 2,
                              unsigned int sweeps = 1,
                              resampling::scheme how = resampling::scheme::multinomial) {
    edge_particles::settings out;
    static_cast<resampling::settings&>(out) = {samples, threshold, how};
    out.radius = radius;
    out.sweeps = sweeps;
    return out;
}

using EdgeParticlesTest = ScriptedDraws;

// The path 0 - 1 - 2 (5 independent sets) with one particle that never
// moves.  Edge {0, 1} allows 3 of its 4 assignments: weight 3/4 whatever
// the particle holds, and one of the 3 drawn from the two lowest bits of the
// first uniform.  Bits 01 put vertex 0 in and 1 out; then edge {1, 2} finds
// vertex 1 held out by vertex 0, allows 2 assignments of {1, 2} and rules
// none out: weight 1, one further bit (0) for the choice, no further draw.
// Bits 00 leave vertex 0 out: edge {1, 2} allows 4 and keeps 3, weight 3/4.
// Over the three equally likely choices the mean is 5.
TEST_F(EdgeParticlesTest, HandWorkedRun) {
    uniform::script({1.0 / 1073741824.0});
    run_of const in = run(3, {{0, 1}, {1, 2}}, with(1, 0, 0, 0));
    EXPECT_EQ(in.counts, (std::vector<double>{8, 6, 6}));
    uniform::script({0.0});
    run_of const out = run(3, {{0, 1}, {1, 2}}, with(1, 0, 0, 0));
    EXPECT_EQ(out.counts, (std::vector<double>{8, 6, 4.5}));
}

// Edges that share no vertex, of up to a block's size, weigh every particle
// alike: every prefix is exact and its variance estimate 0, whatever is
// drawn.  An edge without vertices changes nothing.
TEST(EdgeParticlesExactTest, DisjointEdgesAreCountedExactly) {
    edge_list const edges = {{0}, {1, 2}, {}, {3, 4, 5}, {6, 7, 8, 9, 10, 11}, {12, 13, 14, 15}};
    std::vector<double> exact = {65536};
    for (auto const& e : edges) exact.push_back(exact.back() * (1 - std::ldexp(1.0, -static_cast<int>(e.size())) * !e.empty()));
    for (unsigned int seed : {1u, 2u}) {
        uniform::generate(seed);
        run_of const r = run(16, edges, with(7, 1, 2, 2));
        EXPECT_EQ(r.counts, exact);
        for (double v : r.relative_variance) EXPECT_NEAR(v, 0.0, 1e-12);
    }
}

// The mean of many runs of a few particles against the exact counts, as a
// z-test on the runs' spread at every prefix: unbiased whatever the moves,
// the threshold and the scheme, with edges of one vertex, edges inside
// others and an edge of 8 vertices, larger than a block.
TEST(EdgeParticlesUnbiasedTest, MeanOfRunsHoldsEveryExactCount) {
    struct fixture {
        unsigned int n;
        edge_list edges;
    };
    std::vector<fixture> const cases = {
        {6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 5}}},  // a 6-cycle
        {9, {{0, 1, 2}, {2, 3}, {4}, {3, 4, 5}, {1, 4}, {0, 3, 5}, {0, 1, 2, 3, 5, 6, 7, 8}, {2, 3, 6}, {6, 8}}},
        {10, {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 8}, {1, 9}, {8, 9}, {2, 3, 8}, {4, 5, 6, 7, 9}}},
    };
    std::vector<edge_particles::settings> const schemes = {
        with(4, 0.5, 0, 0), with(4, 1.0, 1, 1), with(3, 0.9, 2, 3),
        with(5, 1.0, 2, 1, resampling::scheme::systematic)};
    for (auto const& c : cases) {
        std::vector<double> const exact = exact_counts(c.n, c.edges);
        for (std::size_t s = 0; s < schemes.size(); ++s) {
            uniform::generate(21 + s);
            int const runs = 20000;
            std::vector<double> sum(c.edges.size() + 1, 0.0), squares(c.edges.size() + 1, 0.0);
            for (int i = 0; i < runs; ++i) {
                run_of const r = run(c.n, c.edges, schemes[s]);
                for (std::size_t k = 0; k < sum.size(); ++k) {
                    sum[k] += r.counts[k];
                    squares[k] += r.counts[k] * r.counts[k];
                }
            }
            for (std::size_t k = 1; k <= c.edges.size(); ++k) {
                double const mean = sum[k] / runs;
                double const se = std::sqrt((squares[k] / runs - mean * mean) / (runs - 1));
                EXPECT_LE(std::fabs(mean - exact[k - 1]), 4 * se + 1e-9 * exact[k - 1])
                    << c.n << " vertices, scheme " << s << ", prefix " << k << ": mean " << mean
                    << ", exact " << exact[k - 1];
            }
        }
    }
}

struct abandoned : std::runtime_error {
    abandoned() : std::runtime_error("abandoned") {}
};

void abandon(void*) { throw abandoned(); }

// A hook that throws ends the run from inside a step; nothing is left behind
// (the sanitizer build checks the memory).
TEST(EdgeParticlesHookTest, AThrowingHookAbandonsTheRun) {
    edge_list edges;
    for (int i = 0; i + 1 < 3000; ++i) edges.push_back({i, i + 1});
    uniform::generate(5);
    EXPECT_THROW(run(3000, edges, with(2000), abandon), abandoned);
}

}  // namespace
