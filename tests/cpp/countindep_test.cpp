// The estimator: values that are exact whatever the draws, walks replayed
// from scripted draws, the number of samples each level draws (seen through
// the number of draws), and unbiasedness on small hypergraphs.
#include <cmath>
#include <numeric>
#include <string>

#include <velquist/core/estimator.h>
#include "helpers.h"

namespace {

class CountindepTest : public ScriptedDraws {};

TEST_F(CountindepTest, NoEdgesGivesNullWithoutDrawing) {
    hypergraph h(0, 3);
    read_edges(h, {});
    EXPECT_EQ(h.countindep(10), nullptr);
    EXPECT_EQ(h.countindep(0), nullptr);
    EXPECT_EQ(uniform::drawn(), 0u);
}

TEST_F(CountindepTest, ZeroBudgetGivesNaNWithoutDrawing) {
    hypergraph h(3, 3);
    read_edges(h, {{0, 1}, {1, 2}, {}});
    std::vector<double> result = estimates(h, 0);
    ASSERT_EQ(result.size(), 3u);
    for (double x : result) {
        EXPECT_TRUE(std::isnan(x));
#if defined(__x86_64__)
        // 0.0 / 0.0 on x86-64 gives the default NaN, sign bit set; in
        // particular not R's NA, whose payload differs.
        EXPECT_EQ(bits(x), 0xFFF8000000000000ull);
#endif
    }
    EXPECT_EQ(uniform::drawn(), 0u);
}

// Hypergraphs where every walk credits the same total, so the estimate is
// exact whatever the draws; the number of draws is (n - 1) per sample.
TEST_F(CountindepTest, ExactWhateverTheDraws) {
    auto padded = [](edge_list edges, std::size_t m) {
        edges.resize(m);
        return edges;
    };
    struct row {
        char const* name;
        unsigned int n;
        edge_list edges;
        unsigned int samples;
        std::vector<double> expected;
        std::size_t draws;
    } const rows[] = {
        {"one pair, one sample", 2, {{0, 1}}, 1, {3.0}, 1},
        {"one pair", 2, {{0, 1}}, 7, {3.0}, 7},
        {"one triple", 3, {{0, 1, 2}}, 5, {7.0}, 10},
        {"a single vertex edge", 3, {{0}}, 4, {4.0}, 8},
        {"a single vertex edge, one vertex", 1, {{0}}, 3, {1.0}, 0},
        {"an empty edge", 2, {{}}, 3, {4.0}, 3},
        {"an empty edge, one vertex", 1, {{}}, 3, {2.0}, 0},
        {"no vertices", 0, {{}, {}, {}}, 5, {1.0, 1.0, 1.0}, 0},
        // The empty edge carries nothing over, so level 1 draws all 3 samples.
        {"an empty edge after a pair", 2, {{0, 1}, {}}, 3, {3.0, 3.0}, 6},
        // Both edges are the same pair: level 1 starts at 0.75 * 4 = 3 and
        // draws one sample of its own.
        {"the same pair twice", 2, {{0, 1}, {1, 0}}, 4, {3.0, 3.0}, 5},
        // Every level draws all its samples, and a walk with counters touches
        // one counter of the 201 and puts it back alone instead of copying
        // them all: a counter left wrong would break the next walk.
        {"a pair, then 200 empty edges", 2, padded({{0, 1}}, 201), 3,
         std::vector<double>(201, 3.0), 603},
    };
    for (auto const& r : rows) {
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(r.name) + ", seed " + std::to_string(seed));
            hypergraph h(static_cast<unsigned int>(r.edges.size()), r.n);
            read_edges(h, r.edges);
            uniform::generate(seed);
            EXPECT_EQ(estimates(h, r.samples), r.expected);
            EXPECT_EQ(uniform::drawn(), r.draws);
        }
    }
}

// Edges {0, 1} and {1} on 2 vertices, N = 2.  Level 0 draws two samples and
// each credits exactly 3 to it; to level 1 a sample credits 1.5 when it took
// vertex 0 first and 0.5 when it took vertex 1 first.  Level 1 starts at
// weight 1, draws one sample (vertex 1 excluded up front) crediting 2, and
// ends at weight 2.  Starting from the order 0 1, a draw below 0.5 keeps the
// order and one at or above 0.5 swaps it.
TEST_F(CountindepTest, SecondLevelFollowsWhichVertexCameFirst) {
    struct row {
        std::vector<double> draws;
        double level1;
    } const rows[] = {
        {{0.1, 0.4, 0.3}, 2.5},  // 0 first, 0 first
        {{0.1, 0.5, 0.3}, 2.0},  // 0 first, then swapped: 1 first
        {{0.7, 0.7, 0.3}, 2.0},  // 1 first, swapped back: 0 first
        {{0.7, 0.2, 0.9}, 1.5},  // 1 first, 1 first
    };
    for (auto const& r : rows) {
        SCOPED_TRACE("draws " + std::to_string(r.draws[0]) + ", " + std::to_string(r.draws[1]));
        hypergraph h(2, 2);
        read_edges(h, {{0, 1}, {1}});
        uniform::script(r.draws);
        EXPECT_EQ(estimates(h, 2), std::vector<double>({3.0, r.level1}));
        EXPECT_EQ(uniform::left(), 0u);
    }
}

// 3 vertices, edges {0, 1} and {1, 2}, N = 2: two level-0 walks in the orders
// 2 1 0 and 1 0 2, then one level-1 walk in the order 1 2 0.  Level 0 ends at
// 12.5 / 2 and level 1 at (0.75 + 2.25 + 0.75 + 2.25 + 4) / 2.5.
TEST_F(CountindepTest, WorkedExampleReplaysExactly) {
    hypergraph h(2, 3);
    read_edges(h, {{0, 1}, {1, 2}});
    uniform::script({0.9, 0.1, 0.4, 0.6, 0.2, 0.7});
    EXPECT_EQ(estimates(h, 2), std::vector<double>({6.25, 4.0}));  // exact equality
    EXPECT_EQ(uniform::drawn(), 6u);
}

// How many samples each level draws shows in the number of draws: n - 1 per
// sample.  A level starts from the previous level's weight times the carry
// factor 1 - 2^-|edge| and samples until it reaches the budget.
TEST_F(CountindepTest, LaterLevelsSampleOnlyWhatTheCarryLacks) {
    auto range = [](int from, int to) {
        std::vector<int> vertices(static_cast<std::size_t>(to - from));
        std::iota(vertices.begin(), vertices.end(), from);
        return vertices;
    };
    struct row {
        char const* name;
        unsigned int n;
        edge_list edges;
        unsigned int samples;
        std::size_t draws;
    } const rows[] = {
        // Level 1 starts at 7.5 and samples at 7.5, 8.5 and 9.5: 13 samples.
        {"two disjoint pairs", 4, {{0, 1}, {2, 3}}, 10, 39},
        // 1 - 2^-53 is below 1, so level 1 starts just below 3 and samples once.
        {"53 vertices", 54, {{0, 1}, range(1, 54)}, 3, 4 * 53},
        // 1 - 2^-54 rounds to 1: level 1 starts at 3 and draws nothing.
        {"54 vertices", 54, {{0, 1}, range(0, 54)}, 3, 3 * 53},
        {"60 vertices", 64, {{0, 1}, range(2, 62)}, 3, 3 * 63},
        // The same pair again starts at 0.75 N; then a singleton halves that.
        {"pair, pair, singleton", 3, {{0, 1}, {0, 1}, {2}}, 8, (8 + 2 + 4) * 2},
        // Levels after an empty edge start from nothing.
        {"empty edge in the middle", 2, {{0, 1}, {}, {0}}, 4, (4 + 4 + 2) * 1},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        hypergraph h(static_cast<unsigned int>(r.edges.size()), r.n);
        read_edges(h, r.edges);
        uniform::generate(11);
        std::vector<double> result = estimates(h, r.samples);
        EXPECT_EQ(uniform::drawn(), r.draws);
        for (double x : result) EXPECT_TRUE(std::isfinite(x) && x > 0.0) << x;
    }
}

TEST_F(CountindepTest, SameDrawsSameBitsAndNoMemoryOfEarlierCalls) {
    edge_list const edges = {{0, 1, 2}, {2, 3}, {4}, {1, 4, 5, 6}, {}, {0, 6}, {3, 5, 7}};
    hypergraph h(7, 8);
    read_edges(h, edges);
    uniform::generate(5);
    std::vector<double> first = estimates(h, 300);
    std::size_t draws = uniform::drawn();

    uniform::generate(6);
    std::vector<double> other = estimates(h, 17);
    EXPECT_NE(bits(other), bits(first));

    uniform::generate(5);
    EXPECT_EQ(bits(estimates(h, 300)), bits(first));
    EXPECT_EQ(uniform::drawn(), draws);

    hypergraph fresh(7, 8);
    read_edges(fresh, edges);
    uniform::generate(5);
    EXPECT_EQ(bits(estimates(fresh, 300)), bits(first));
}

// The module's own call takes the walks the package chooses, and every plan
// gives its bits from the same draws.
TEST_F(CountindepTest, TheModuleCallGivesTheBitsOfThePlan) {
    for (unsigned int n : {8u, 70u}) {
        SCOPED_TRACE(std::to_string(n) + " vertices");
        hypergraph h(30, n);
        uniform::generate(n);
        h.random(0.08);
        uniform::generate(4);
        std::unique_ptr<double[]> own(h.countindep(25));
        std::size_t draws = uniform::drawn();
        uniform::generate(4);
        EXPECT_EQ(bits(estimates(h, 25)), bits(std::vector<double>(own.get(), own.get() + 30)));
        EXPECT_EQ(uniform::drawn(), draws);
    }
}

// Over many independent runs the mean of each entry approaches the exact
// count, for every prefix from one pass and for each prefix from walks of its
// own; the tolerance is four standard errors of the mean.
TEST_F(CountindepTest, UnbiasedOnSmallHypergraphs) {
    struct row {
        char const* name;
        unsigned int n;
        edge_list edges;
    } const rows[] = {
        {"triangle", 3, {{0, 1}, {1, 2}, {0, 2}}},
        {"mixed sizes", 7, {{0, 1, 2}, {3}, {2, 4}, {}, {1, 5, 6}, {0, 6}, {4, 5, 6, 3}, {2, 5}}},
        {"nested", 5, {{0, 1, 2, 3, 4}, {0, 1, 2}, {0, 1}, {0}}},
    };
    // Each way of estimating gives the m estimates of one run.
    struct entry {
        char const* name;
        unsigned int samples;
        std::vector<double> (*run)(hypergraph& h, unsigned int samples);
    } const entries[] = {
        {"every prefix", 25, [](hypergraph& h, unsigned int samples) { return estimates(h, samples); }},
        {"each prefix alone", 5,
         [](hypergraph& h, unsigned int samples) {
             std::vector<double> out;
             for (unsigned int k = 1; k <= h.nedges; ++k) {
                 std::int64_t exponent = 0;
                 out.push_back(
                     estimate_prefix<plain_arithmetic>(h, k, samples, exponent, test_plan));
             }
             return out;
         }},
    };
    unsigned int const runs = 400;
    for (auto const& way : entries)
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(way.name) + ", " + r.name);
        unsigned int m = static_cast<unsigned int>(r.edges.size());
        std::vector<double> exact = exact_counts(r.n, r.edges);
        hypergraph h(m, r.n);
        read_edges(h, r.edges);
        uniform::generate(31337);
        std::vector<double> sum(m, 0.0), squares(m, 0.0);
        for (unsigned int run = 0; run < runs; ++run) {
            std::vector<double> result = way.run(h, way.samples);
            for (unsigned int k = 0; k < m; ++k) {
                sum[k] += result[k];
                squares[k] += result[k] * result[k];
            }
        }
        for (unsigned int k = 0; k < m; ++k) {
            double mean = sum[k] / runs;
            double variance = (squares[k] - runs * mean * mean) / (runs - 1);
            double se = std::sqrt(std::fmax(variance, 0.0) / runs);
            EXPECT_NEAR(mean, exact[k], 4 * se + 1e-9 * exact[k]) << "prefix " << k;
        }
    }
}

// The store keeps an edge that names a vertex twice, which the estimator
// cannot count; such an edge must not make it write outside its arrays (the
// sanitizer build checks the writes).
TEST_F(CountindepTest, AnEdgeRepeatingAVertexStaysInsideTheArrays) {
    hypergraph h(2, 2);
    read_edges(h, {{1, 1}, {0, 1}});
    uniform::generate(7);
    std::vector<double> result = estimates(h, 5);
    EXPECT_EQ(result.size(), 2u);
}

// The same with many more edges than vertices, so that many edges are forced
// at once: the walk with counters reads the vertex to strike out from the sum
// of the vertices still out of the edge, kept in its counter, and a repeated
// vertex must not lead it astray (the walk on bit masks sees such an edge as
// a smaller one).
TEST_F(CountindepTest, ManyEdgesRepeatingVerticesStayInsideTheArrays) {
    edge_list edges;
    for (unsigned int e = 0; e < 120; ++e) {
        int a = static_cast<int>(e % 8), b = static_cast<int>((3 * e + 1) % 8);  // a == b every eighth
        if (e % 7 == 0)
            edges.push_back({a, b, a});
        else
            edges.push_back({a, b});
    }
    hypergraph h(static_cast<unsigned int>(edges.size()), 8);
    read_edges(h, edges);
    uniform::generate(11);
    std::vector<double> result = estimates(h, 40);
    EXPECT_EQ(result.size(), edges.size());
}

TEST_F(CountindepTest, BruteForceCountsOfTheTriangle) {
    EXPECT_EQ(exact_counts(3, {{0, 1}, {1, 2}, {0, 2}}), std::vector<double>({6, 5, 4}));
}

}  // namespace
