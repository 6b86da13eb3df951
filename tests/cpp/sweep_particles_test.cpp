// The particle filter over a sweep: runs replayed draw by draw by hand, states
// wider than one word, and the mean of many runs against exact enumeration.
#include <cmath>
#include <numeric>

#include "core/sweep_particles.h"
#include "core/sweep.h"
#include "helpers.h"

namespace {

// One run over the edges of `edges` on `n` vertices, deciding the vertices
// in the order 0, 1, ..., n - 1.
sweep_particles::result run_in_order(unsigned int n, edge_list const& edges, sweep_particles::settings const& how) {
    hypergraph h(static_cast<unsigned int>(edges.size()), n);
    read_edges(h, edges);
    std::vector<unsigned int> order(n);
    std::iota(order.begin(), order.end(), 0u);
    sweep::schedule const s(h, h.nedges, order.data());
    return sweep_particles::run(h, h.nedges, s, how, nullptr, nullptr);
}

sweep_particles::settings with(unsigned int samples, double threshold,
                               resampling::scheme how = resampling::scheme::multinomial,
                               double lookahead = 1) {
    sweep_particles::settings out;
    static_cast<resampling::settings&>(out) = {samples, threshold, how};
    out.lookahead = lookahead;
    return out;
}

using ParticlesTest = ScriptedDraws;

// The path 0 - 1 - 2 (5 independent sets) with two particles that never
// resample: particle 0 takes vertex 0 (weight 2), so vertex 1 may not join
// it, and leaves vertex 2 (weight 4); particle 1 leaves vertex 0, takes
// vertex 1 (weight 4), and vertex 2 may not join it.  The estimate is the
// mean weight, 4, and two equal weights of two Eves estimate no variance.
TEST_F(ParticlesTest, HandWorkedRunWithoutResampling) {
    uniform::script({0.2, 0.7, 0.1, 0.9});
    sweep_particles::result const r = run_in_order(3, {{0, 1}, {1, 2}}, with(2, 0));
    EXPECT_EQ(r.estimate.value(), 4.0);
    EXPECT_EQ(r.resamplings, 0u);
    EXPECT_EQ(r.eves, 2u);
    EXPECT_EQ(r.relative_variance, 0.0);
    EXPECT_EQ(r.second_moment.value(), 16.0);
}

// The same path resampling whenever the weights differ.  After vertex 1 the
// weights are 2 and 4: the mean 3 is taken, and the draws 0.1 and 0.9 (at
// 0.15 and 1.35 of the relative weights 0.5 and 1) keep each particle.  After
// vertex 2 (taken by particle 0 only) the weights are 2 and 1: mean 1.5, and
// both new particles descend from particle 0.  Estimate 3 * 1.5; one Eve
// left, so the pairs of different Eves, and the second moment, vanish.
TEST_F(ParticlesTest, HandWorkedRunWithResampling) {
    uniform::script({0.2, 0.7, 0.1, 0.1, 0.9, 0.3, 0.6, 0.4});
    sweep_particles::result const r = run_in_order(3, {{0, 1}, {1, 2}}, with(2, 1));
    EXPECT_EQ(r.estimate.value(), 4.5);
    EXPECT_EQ(r.resamplings, 2u);
    EXPECT_EQ(r.eves, 1u);
    EXPECT_EQ(r.second_moment.value(), 0.0);
    EXPECT_EQ(r.relative_variance, 1.0);
}

// Systematic resampling draws once per resampling: the comb 0.25 and 0.75
// of the total (at the draw 0.5) over the relative weights 0.5 and 1.
TEST_F(ParticlesTest, SystematicResamplingDrawsOnce) {
    uniform::script({0.2, 0.7, 0.1, 0.5, 0.3, 0.5});
    sweep_particles::result const r =
        run_in_order(3, {{0, 1}, {1, 2}}, with(2, 1, resampling::scheme::systematic));
    EXPECT_EQ(r.estimate.value(), 4.5);
    EXPECT_EQ(r.resamplings, 2u);
}

// The path 0 - 1 - 2 with the look-ahead at lookahead 1/2 and one particle.
// Vertex 0 would make edge {0, 1} ready: psi_in / psi_out = 1/2, so it joins
// with probability 1/3 (the draw 0.2 takes it) and the weight is 3/2.  Vertex
// 1 may not join: the ready edge closes, psi goes back from 1/2 to 1, weight
// times 2.  Vertex 2 may join and readies nothing: probability 1/2, weight
// times 2 (the draw 0.7 leaves it out).  Estimate 3/2 * 2 * 2 = 6.  Had
// vertex 0 stayed out (probability 2/3), every way on would weigh 4.5, and
// 6 / 3 + 4.5 * 2 / 3 = 5 is the count.
TEST_F(ParticlesTest, HandWorkedLookAhead) {
    uniform::script({0.2, 0.7});
    sweep_particles::result const r =
        run_in_order(3, {{0, 1}, {1, 2}}, with(1, 0, resampling::scheme::multinomial, 0.5));
    EXPECT_EQ(r.estimate.value(), 6.0);
    EXPECT_EQ(r.resamplings, 0u);
}

// Vertices in no edge double the count without a draw, and a vertex alone in
// an edge stays out without one.
TEST_F(ParticlesTest, FreeAndLoneVerticesDrawNothing) {
    sweep_particles::result const r = run_in_order(4, {{1}, {}}, with(3, 0.5));
    EXPECT_EQ(r.estimate.value(), 8.0);
    EXPECT_EQ(r.eves, 3u);
    EXPECT_EQ(r.relative_variance, 0.0);
}

// Edges {i, i + 70} on 700 vertices swept in order keep 70 or 71 edges open
// at every step: two words per state.  The graph is 70 paths of 10 vertices,
// each with 144 independent sets.  Were the bits past the first word lost,
// the vertices of those edges would join freely and the log estimate would
// rise by more than 3.  (The order is a poor one for particles, deciding
// each vertex 70 steps before its neighbour, so it takes many of them.)
TEST(ParticlesWideTest, StatesOfSeveralWords) {
    edge_list edges;
    for (int i = 0; i + 70 < 700; ++i) edges.push_back({i, i + 70});
    hypergraph h(static_cast<unsigned int>(edges.size()), 700);
    read_edges(h, edges);
    std::vector<unsigned int> order(700);
    std::iota(order.begin(), order.end(), 0u);
    sweep::schedule const s(h, h.nedges, order.data());
    ASSERT_GT(s.width, 64u);
    ASSERT_EQ(s.words, 2u);
    uniform::generate(7);
    sweep_particles::result const r = sweep_particles::run(h, h.nedges, s, with(20000, 0.5), nullptr, nullptr);
    EXPECT_NEAR(r.estimate.log(), 70 * std::log(144.0), 0.5);
}

// The mean of many runs of a few particles, against the exact counts of
// small hypergraphs, as a z-test on the runs' spread: unbiased whatever the
// resampling scheme and threshold.
TEST(ParticlesUnbiasedTest, MeanOfRunsHoldsTheExactCount) {
    struct fixture {
        unsigned int n;
        edge_list edges;
    };
    std::vector<fixture> const cases = {
        {6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 5}}},  // a 6-cycle, 18 sets
        {7, {{0, 1, 2}, {2, 3}, {3, 4, 5}, {1, 4}, {6}, {0, 3, 5}}},
        {8, {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 7}}},
    };
    struct scheme {
        double threshold;
        resampling::scheme how;
        double lookahead;
    };
    std::vector<scheme> const schemes = {{0.5, resampling::scheme::multinomial, 1},
                                         {1.0, resampling::scheme::multinomial, 1},
                                         {0.9, resampling::scheme::systematic, 1},
                                         {0.5, resampling::scheme::multinomial, 0.7},
                                         {1.0, resampling::scheme::systematic, 0.3}};
    for (auto const& c : cases) {
        double const exact = exact_counts(c.n, c.edges).back();
        for (auto const& sc : schemes) {
            uniform::generate(11);
            int const runs = 20000;
            double sum = 0, squares = 0;
            for (int i = 0; i < runs; ++i) {
                double const x = run_in_order(c.n, c.edges, with(4, sc.threshold, sc.how, sc.lookahead)).estimate.value();
                sum += x;
                squares += x * x;
            }
            double const mean = sum / runs;
            double const se = std::sqrt((squares / runs - mean * mean) / (runs - 1));
            EXPECT_LT(std::fabs(mean - exact), 4 * se)
                << c.n << " vertices, threshold " << sc.threshold << ", lookahead " << sc.lookahead
                << ": mean " << mean
                << ", exact " << exact;
        }
    }
}

// The Lee-Whiteley second moment is unbiased for the count squared, with
// and without the look-ahead.
TEST(ParticlesUnbiasedTest, SecondMomentHoldsTheCountSquared) {
    edge_list const cycle = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 5}};
    double const exact = exact_counts(6, cycle).back();
    for (double lookahead : {1.0, 0.6}) {
        uniform::generate(13);
        int const runs = 40000;
        double sum = 0, squares = 0;
        for (int i = 0; i < runs; ++i) {
            double const x =
                run_in_order(6, cycle, with(5, 0.8, resampling::scheme::multinomial, lookahead))
                    .second_moment.value();
            sum += x;
            squares += x * x;
        }
        double const mean = sum / runs;
        double const se = std::sqrt((squares / runs - mean * mean) / (runs - 1));
        EXPECT_LT(std::fabs(mean - exact * exact), 4 * se) << "lookahead " << lookahead << ": mean " << mean;
    }
}

}  // namespace
