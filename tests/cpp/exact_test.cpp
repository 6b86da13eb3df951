// The vertex order, the sweep and the exact count against brute-force
// enumeration, and the big integers and the budget on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/exact_count.h"
#include "core/sweep.h"
#include "core/sweep_order.h"
#include "helpers.h"
#include "velquist.h"

namespace {

struct fixture {
    char const* name;
    unsigned int n;
    edge_list edges;
};

// Small hypergraphs with what a sweep must get right: edges of one vertex,
// edges without vertices, repeated edges, edges inside edges, vertices in no
// edge, several components.
std::vector<fixture> small_fixtures() {
    std::vector<fixture> out = {
        {"triangle", 3, {{0, 1}, {1, 2}, {0, 2}}},
        {"single vertices and empty edges", 6, {{}, {2}, {0, 3}, {}, {3}, {1, 4, 5}}},
        {"repeated and nested edges", 7, {{1, 4}, {1, 4}, {1, 4, 5}, {0, 6}, {1, 4}, {0, 2, 3, 6}}},
        {"components and isolated vertices", 12,
         {{0, 1}, {5, 6, 7}, {1, 2}, {9, 10}, {6, 7}, {2, 0}, {10, 11}}},
        {"one edge of every vertex", 9, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {4}, {0, 8}}},
        {"no vertices", 0, {{}, {}}},
        {"star", 10, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}}},
    };
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i) {
        fixture f{"random", static_cast<unsigned int>(2 + random() % 13), {}};
        unsigned int const m = static_cast<unsigned int>(1 + random() % 14);
        double const p = 0.08 + 0.4 * (random() % 100) / 100.0;
        for (unsigned int e = 0; e < m; ++e) {
            std::vector<int> edge;
            for (unsigned int v = 0; v < f.n; ++v)
                if ((random() % 1000) / 1000.0 < p) edge.push_back(static_cast<int>(v));
            f.edges.push_back(edge);
        }
        out.push_back(f);
    }
    return out;
}

std::unique_ptr<hypergraph> build(unsigned int n, edge_list const& edges) {
    std::unique_ptr<hypergraph> h(new hypergraph(static_cast<unsigned int>(edges.size()), n));
    read_edges(*h, edges);
    return h;
}

double scaled_count(sweep::schedule const& s) {
    double value = 0;
    std::int64_t exponent = 0;
    exact::tally const t = exact::count_scaled(s, 1e9, 1, nullptr, nullptr, value, exponent);
    EXPECT_TRUE(t.counted);
    return std::ldexp(value, static_cast<int>(exponent));
}

std::vector<exact::word> big_count(sweep::schedule const& s) {
    std::vector<exact::word> number;
    exact::tally const t = exact::count_big(s, 1e9, 1, nullptr, nullptr, number);
    EXPECT_TRUE(t.counted);
    return number;
}

bool is_permutation_of_vertices(std::vector<unsigned int> order, unsigned int n) {
    std::sort(order.begin(), order.end());
    for (unsigned int v = 0; v < n; ++v)
        if (order.size() != n || order[v] != v) return false;
    return true;
}

// A W x L grid graph, vertex (r, c) numbered through `label`.
edge_list grid(unsigned int W, unsigned int L, std::vector<int> const& label) {
    edge_list edges;
    auto id = [&](unsigned int r, unsigned int c) { return label[c * W + r]; };
    for (unsigned int c = 0; c < L; ++c)
        for (unsigned int r = 0; r < W; ++r) {
            if (r + 1 < W) edges.push_back({std::min(id(r, c), id(r + 1, c)), std::max(id(r, c), id(r + 1, c))});
            if (c + 1 < L) edges.push_back({std::min(id(r, c), id(r, c + 1)), std::max(id(r, c), id(r, c + 1))});
        }
    return edges;
}

std::vector<int> shuffled_labels(unsigned int n, unsigned int seed) {
    std::vector<int> label(n);
    for (unsigned int v = 0; v < n; ++v) label[v] = static_cast<int>(v);
    std::shuffle(label.begin(), label.end(), std::mt19937(seed));
    return label;
}

}  // namespace

TEST(ExactCountTest, AgreesWithEnumerationOverEveryPrefixAndOrder) {
    for (fixture const& f : small_fixtures()) {
        SCOPED_TRACE(f.name);
        auto h = build(f.n, f.edges);
        std::vector<double> const truth = exact_counts(f.n, f.edges);
        std::vector<unsigned int> identity(f.n), reversed(f.n);
        for (unsigned int v = 0; v < f.n; ++v) identity[v] = reversed[f.n - 1 - v] = v;
        for (unsigned int k = 1; k <= f.edges.size(); ++k) {
            SCOPED_TRACE(k);
            std::vector<unsigned int> const chosen = ordering::choose(*h, k);
            ASSERT_TRUE(is_permutation_of_vertices(chosen, f.n));
            // The count holds over any order; the chosen one is also the
            // narrowest of these.
            std::vector<unsigned int> const* const orders[] = {&chosen, &identity, &reversed};
            for (std::vector<unsigned int> const* order : orders) {
                sweep::schedule const s(*h, k, order->data());
                EXPECT_EQ(s.width, ordering::width(*h, k, order->data()));
                EXPECT_EQ(scaled_count(s), truth[k - 1]);
                std::vector<exact::word> const big = big_count(s);
                ASSERT_EQ(big.size(), 1u);
                EXPECT_EQ(static_cast<double>(big[0]), truth[k - 1]);
            }
        }
    }
}

TEST(ExactCountTest, OrderPutsComponentsOneAfterAnotherAndFreeVerticesLast) {
    // Two paths with interleaved labels and two vertices in no edge.
    edge_list const edges = {{0, 2}, {2, 4}, {4, 6}, {1, 3}, {3, 5}, {5, 7}, {8}};
    auto h = build(10, edges);
    std::vector<unsigned int> const order = ordering::choose(*h, 7);
    ASSERT_TRUE(is_permutation_of_vertices(order, 10));
    auto parity = [](unsigned int v) { return v % 2; };
    for (unsigned int p = 0; p < 4; ++p) EXPECT_EQ(parity(order[p]), parity(order[0]));
    for (unsigned int p = 4; p < 8; ++p) EXPECT_NE(parity(order[p]), parity(order[0]));
    EXPECT_EQ(std::min(order[8], order[9]), 8u);
    EXPECT_EQ(std::max(order[8], order[9]), 9u);
    EXPECT_EQ(ordering::width(*h, 7, order.data()), 2u);
}

TEST(ExactCountTest, RelabelledGridsGetAboutTheirStripWidth) {
    // A W-row strip swept column by column, each column top to bottom, has
    // W + 3 edges open while a vertex inside it is decided (W edges across,
    // the one above it, and the two it opens), and no order does better.
    struct { unsigned int W, L, most; } const cases[] = {{4, 100, 7}, {10, 200, 13}, {6, 300, 9}};
    for (auto const& c : cases) {
        for (unsigned int seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << c.W << " x " << c.L << ", seed " << seed);
            auto h = build(c.W * c.L, grid(c.W, c.L, shuffled_labels(c.W * c.L, seed)));
            std::vector<unsigned int> const order = ordering::choose(*h, h->nedges);
            EXPECT_LE(ordering::width(*h, h->nedges, order.data()), c.most);
        }
    }
}

TEST(ExactCountTest, GridCountsAreTheKnownOnes) {
    // Independent sets of the W x W grid (OEIS A006506), numbered at random.
    double const squares[] = {2, 7, 63, 1234, 55447, 5598861, 1280128950, 660647962955};
    for (unsigned int W = 1; W <= 8; ++W) {
        auto h = build(W * W, grid(W, W, shuffled_labels(W * W, W)));
        std::vector<unsigned int> const order = ordering::choose(*h, h->nedges);
        sweep::schedule const s(*h, h->nedges, order.data());
        EXPECT_EQ(scaled_count(s), squares[W - 1]) << W;
    }
}

TEST(ExactCountTest, BigIntegersGoPastSixtyFourBits) {
    // A path of 120 vertices has Fibonacci(122) independent sets, about
    // 1.5e25; vertices in no edge shift it by whole words and by bits.
    edge_list path;
    for (int v = 0; v + 1 < 120; ++v) path.push_back({v, v + 1});
    unsigned __int128 a = 1, b = 2;  // the counts of paths of 0 and 1 vertices
    for (int v = 2; v <= 120; ++v) {
        unsigned __int128 const c = a + b;
        a = b;
        b = c;
    }
    for (unsigned int free : {0u, 64u, 67u}) {
        SCOPED_TRACE(free);
        auto h = build(120 + free, path);
        std::vector<unsigned int> const order = ordering::choose(*h, h->nedges);
        sweep::schedule const s(*h, h->nedges, order.data());
        std::vector<exact::word> const big = big_count(s);
        std::vector<exact::word> expected(4, 0);
        unsigned int const words = free / 64, bits = free % 64;
        exact::word const low = static_cast<exact::word>(b), high = static_cast<exact::word>(b >> 64);
        expected[words] = low << bits;
        expected[words + 1] = (high << bits) | (bits ? low >> (64 - bits) : 0);
        expected[words + 2] = bits ? high >> (64 - bits) : 0;
        while (expected.size() > 1 && expected.back() == 0) expected.pop_back();
        EXPECT_EQ(big, expected);
    }
}

TEST(ExactCountTest, ScaledCountsStayTrueFarPastTheDoubleRange) {
    // A path of 5,000 vertices: about 2^3471, so the shared power of two is
    // moved many times.  Its growth per vertex is the golden ratio.
    edge_list path;
    for (int v = 0; v + 1 < 5000; ++v) path.push_back({v, v + 1});
    auto h = build(5000, path);
    std::vector<unsigned int> const order = ordering::choose(*h, h->nedges);
    double value[2];
    std::int64_t exponent[2];
    for (unsigned int k : {4998u, 4999u}) {
        sweep::schedule const s(*h, k, order.data());
        ASSERT_TRUE(
            exact::count_scaled(s, 1e9, 1, nullptr, nullptr, value[k - 4998], exponent[k - 4998]).counted);
    }
    double const log_count = std::log(value[1]) + exponent[1] * std::log(2.0);
    // A path of n vertices has Fibonacci(n + 2) independent sets, and
    // Fibonacci(5002) = phi^5002 / sqrt(5) to far better than double
    // precision.
    double const phi = (1 + std::sqrt(5.0)) / 2;
    EXPECT_NEAR(log_count, 5002 * std::log(phi) - 0.5 * std::log(5.0), 1e-9);
    // Prefix 4998 leaves the last vertex free: 2 F(5001) against F(5002).
    double const ratio = std::ldexp(value[1] / value[0], static_cast<int>(exponent[1] - exponent[0]));
    EXPECT_NEAR(ratio, phi / 2, 1e-12);
}

TEST(ExactCountTest, RefusesStatesPastTheBudgetAndLetsTheHookStopIt) {
    // Sixty disjoint vertex pairs crossed with a matching: wide and with
    // every state reachable.
    edge_list edges;
    for (int v = 0; v < 60; ++v) edges.push_back({v, v + 60});
    for (int v = 0; v < 60; ++v) edges.push_back({v, (v + 1) % 60 + 60});
    auto h = build(120, edges);
    std::vector<unsigned int> identity(120);
    for (unsigned int v = 0; v < 120; ++v) identity[v] = v;
    sweep::schedule const s(*h, h->nedges, identity.data());
    double value = 1;
    std::int64_t exponent = 1;
    exact::tally const t = exact::count_scaled(s, 1e6, 1, nullptr, nullptr, value, exponent);
    EXPECT_FALSE(t.counted);
    EXPECT_GT(t.peak_states, 1000);
    std::vector<exact::word> number;
    EXPECT_FALSE(exact::count_big(s, 1e6, 1, nullptr, nullptr, number).counted);

    // A long path stays within the budget and calls the hook every few
    // hundred thousand steps; the hook's exception abandons the count.
    edge_list path;
    for (int v = 0; v + 1 < 600000; ++v) path.push_back({v, v + 1});
    auto long_path = build(600000, path);
    std::vector<unsigned int> along(600000);
    for (unsigned int v = 0; v < 600000; ++v) along[v] = v;
    sweep::schedule const steps(*long_path, long_path->nedges, along.data());
    int calls = 0;
    auto stop = [](void* context) {
        if (++*static_cast<int*>(context) == 2) throw std::runtime_error("stop");
    };
    EXPECT_THROW(exact::count_scaled(steps, 1e12, 1, stop, &calls, value, exponent),
                 std::runtime_error);
    EXPECT_EQ(calls, 2);
}

TEST(ExactCountTest, NearestDoublesAreTheNearestToTheExactCount) {
    // The integer's double, halfway cases to the even one, ones past the
    // halfway point by the lowest bit up.
    struct { std::vector<exact::word> number; double nearest; } const cases[] = {
        {{0}, 0},
        {{(exact::word(1) << 53) + 1}, 0x1p53},                      // halfway, to even below
        {{(exact::word(1) << 53) + 3}, 0x1p53 + 4},                  // halfway, to even above
        {{(exact::word(1) << 54) - 1}, 0x1p54},                      // halfway, to even above
        {{1, exact::word(1) << 63}, 0x1p127},                        // just past a double
        {{0, (exact::word(1) << 63) | 1024}, 0x1p127},               // halfway (bit 74), to even below
        {{1, (exact::word(1) << 63) | 1024}, 0x1p127 + 0x1p75},      // a sticky bit far below
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, HUGE_VAL},  // 2^1024
    };
    for (auto const& c : cases) EXPECT_EQ(exact::nearest_double(c.number), c.nearest);

    // One edge of 54 vertices leaves 2^54 - 1 sets, halfway between two
    // doubles; 55 vertices, 2^55 - 1, nearer the power.  Vertices in no
    // edge shift them.
    for (int size : {54, 55}) {
        for (unsigned int free : {0u, 3u}) {
            edge_list edge(1);
            for (int v = 0; v < size; ++v) edge[0].push_back(v);
            auto h = build(size + free, edge);
            std::vector<unsigned int> const order = ordering::choose(*h, 1);
            sweep::schedule const s(*h, 1, order.data());
            double value = 0;
            ASSERT_TRUE(exact::count_nearest(s, 1e9, 1, nullptr, nullptr, value).counted);
            EXPECT_EQ(value, std::ldexp(1.0, size + static_cast<int>(free))) << size << " " << free;
        }
    }
}

TEST(ExactCountTest, SquaresAndPiecesAreNarrowAndPrefixesCountAsAlone) {
    // A relabelled square has an order of about its side (rows), not of
    // its diagonal, when the exact counts choose it.
    ordering::settings const counting = ordering::for_counting(nullptr, nullptr);
    for (unsigned int n : {12u, 20u}) {
        auto h = build(n * n, grid(n, n, shuffled_labels(n * n, n)));
        std::vector<unsigned int> const order = ordering::choose(*h, h->nedges, counting);
        EXPECT_LE(ordering::width(*h, h->nedges, order.data()), n + 3) << n;
    }
    // Five hundred disjoint 8 x 8 grids: each piece is its own stretch of
    // the budget, so the whole counts (8 x 8 has 660,647,962,955 sets).
    edge_list pieces;
    for (int piece = 0; piece < 500; ++piece)
        for (auto const& e : grid(8, 8, shuffled_labels(64, 1)))
            pieces.push_back({e[0] + 64 * piece, e[1] + 64 * piece});
    auto many = build(500 * 64, pieces);
    std::vector<unsigned int> const order = ordering::choose(*many, many->nedges, counting);
    sweep::schedule const s(*many, many->nedges, order.data());
    double value = 0;
    std::int64_t exponent = 0;
    ASSERT_TRUE(exact::count_scaled(s, 1e9, 1, nullptr, nullptr, value, exponent).counted);
    EXPECT_NEAR(std::log(value) + exponent * std::log(2.0), 500 * std::log(660647962955.0), 1e-6);

    // A path, then a dense tangle: the path's prefixes get their own order
    // where the whole one is wide for them (past 12 edges open), and never a
    // wider one.
    edge_list edges;
    for (int v = 0; v + 1 < 60; ++v) edges.push_back({v, v + 1});
    std::mt19937 draw(5);
    for (int e = 0; e < 300; ++e) edges.push_back({int(draw() % 60), int(60 + draw() % 40)});
    for (auto& e : edges) std::sort(e.begin(), e.end());
    auto h = build(100, edges);
    std::vector<unsigned int> const whole = ordering::choose(*h, h->nedges, counting);
    for (unsigned int k : {10u, 59u, 80u, 359u}) {
        std::vector<unsigned int> own;
        bool differs = false;
        unsigned int const width = ordering::for_prefix(*h, k, whole, counting, own, differs);
        std::vector<unsigned int> const alone = ordering::choose(*h, k, counting);
        EXPECT_LE(width, std::max(12u, ordering::width(*h, k, alone.data()))) << k;
        EXPECT_LE(width, ordering::width(*h, k, whole.data())) << k;
        EXPECT_EQ(width, ordering::width(*h, k, (differs ? own : whole).data())) << k;
    }
}
