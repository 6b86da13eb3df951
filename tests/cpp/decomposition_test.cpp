// The elimination order and the count over its tree decomposition against
// brute-force enumeration, in all three arithmetics, and count_piece() as
// other engines call it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/decomposition_count.h"
#include "core/decomposition_pieces.h"
#include "core/elimination_order.h"

namespace {

// Checks independent-set counts against answers obtained another way: small seeded random
// hypergraphs against a scan of all vertex subsets, and larger cliques, paths and stars against
// closed formulas. An edge list goes first to elimination::choose, and the resulting plan then
// goes to the counters together with the same vertex count and edges. count_piece takes the edges
// without a plan. Exact counts come back as vectors of 64-bit words, lowest word first, so whole
// vectors can be compared when a count outgrows one word.
typedef std::vector<std::vector<unsigned int>> edges_t;

// The independent sets of `edges` over n <= 20 vertices, one by one.
std::uint64_t brute_force(unsigned int n, edges_t const& edges) {
    std::uint64_t count = 0;
    // Bit v of set says whether vertex v is in, so the loop covers all 2^n subsets, the empty one
    // included.
    for (std::uint64_t set = 0; set < (std::uint64_t(1) << n); ++set) {
        bool independent = true;
        for (auto const& e : edges) {
            // Without this skip an empty edge would count as wholly contained in every set and
            // bring the count to 0.
            if (e.empty()) continue;
            bool whole = true;
            for (unsigned int v : e) whole = whole && ((set >> v) & 1u);
            if (whole) {
                independent = false;
                break;
            }
        }
        count += independent;
    }
    return count;
}

// The fixed seed makes a failure repeatable. Edges within one hypergraph may repeat, and there may
// be none at all.
std::vector<edges_t> random_hypergraphs(unsigned int n, int how_many, std::uint32_t seed) {
    std::mt19937 g(seed);
    std::vector<edges_t> out;
    for (int k = 0; k < how_many; ++k) {
        edges_t edges;
        int const m = static_cast<int>(g() % (3 * n));
        for (int e = 0; e < m; ++e) {
            // One edge in eight, on average, has a single vertex and the others have 2 to 4. The
            // cap at n matters because the loop below looks for distinct vertices: with n = 1 a
            // size of 2 would never be reached.
            unsigned int const size = std::min<unsigned int>(n, 1 + (g() % 8 == 0 ? 0 : 1 + g() % 3));
            std::vector<unsigned int> edge;
            while (edge.size() < size) {
                unsigned int const v = g() % n;
                if (std::find(edge.begin(), edge.end(), v) == edge.end()) edge.push_back(v);
            }
            std::sort(edge.begin(), edge.end());
            edges.push_back(edge);
        }
        out.push_back(edges);
    }
    return out;
}

std::uint64_t low_word(std::vector<sweep::word> const& x) { return x.empty() ? 0 : x[0]; }

TEST(Decomposition, CountsAgreeWithBruteForceInEveryArithmetic) {
    for (unsigned int n : {1u, 5u, 10u, 16u}) {
        for (edges_t const& edges : random_hypergraphs(n, 40, 17 + n)) {
            // At least 1, since the empty set is independent, so the logarithm below is finite. At
            // most 2^16, so it fits one word and converts to double exactly.
            std::uint64_t const expected = brute_force(n, edges);
            elimination::plan const p = elimination::choose(n, edges, 1e6, nullptr, nullptr);
            ASSERT_TRUE(p.complete);
            std::vector<sweep::word> big;
            ASSERT_TRUE(decomposition::count_big(n, edges, p, 1e9, 1, nullptr, nullptr, big).counted);
            EXPECT_EQ(big.size(), 1u);
            EXPECT_EQ(low_word(big), expected);
            double nearest = 0, value = 0;
            std::int64_t exponent = 0;
            decomposition::count_nearest(n, edges, p, 1e9, 1, nullptr, nullptr, nearest);
            EXPECT_EQ(nearest, static_cast<double>(expected));
            decomposition::count_scaled(n, edges, p, 1e9, 1, nullptr, nullptr, value, exponent);
            EXPECT_NEAR(scaling::log_of(value, exponent), std::log(static_cast<double>(expected)), 1e-12);
        }
    }
}

TEST(Decomposition, CountPieceMatchesBruteForceAndRefusesBeyondItsWork) {
    for (edges_t const& edges : random_hypergraphs(14, 30, 5)) {
        std::vector<sweep::word> count;
        double work = 0;
        ASSERT_TRUE(decomposition::count_piece(14, edges, 1e8, nullptr, nullptr, count, work));
        EXPECT_EQ(low_word(count), brute_force(14, edges));
        if (!edges.empty()) {
            EXPECT_GT(work, 0);
        }
    }
    // A clique of 12: 13 independent sets, within a bag of 12.
    edges_t clique;
    for (unsigned int a = 0; a < 12; ++a)
        for (unsigned int b = a + 1; b < 12; ++b) clique.push_back({a, b});
    std::vector<sweep::word> count;
    double work = 0;
    ASSERT_TRUE(decomposition::count_piece(14, clique, 1e8, nullptr, nullptr, count, work));
    // The clique allows the empty set or one of its 12 vertices, 13 choices. Vertices 12 and 13
    // are in no edge and double the count twice: 13 * 4 = 52.
    EXPECT_EQ(low_word(count), 13u * 4u);
    // A 10 x 10 grid is far beyond a hundred units.
    edges_t grid;
    for (unsigned int r = 0; r < 10; ++r)
        for (unsigned int c = 0; c < 10; ++c) {
            if (r + 1 < 10) grid.push_back({r * 10 + c, (r + 1) * 10 + c});
            if (c + 1 < 10) grid.push_back({r * 10 + c, r * 10 + c + 1});
        }
    EXPECT_FALSE(decomposition::count_piece(100, grid, 100, nullptr, nullptr, count, work));
    // The vector still held 52 from the clique, so this also checks that a refused call overwrites
    // the old count with a single zero word.
    EXPECT_EQ(count, std::vector<sweep::word>(1, 0));
}

// The independent sets of a path of n vertices: the Fibonacci number F(n + 2),
// exactly, in words.
std::vector<sweep::word> fibonacci(unsigned int k) {
    // The pair a, b starts as F(0), F(1) and moves one place per step, so a ends as F(k): for k =
    // 3 it goes 0, 1, 1, 2.
    std::vector<sweep::word> a(1, 0), b(1, 1);
    for (unsigned int i = 0; i < k; ++i) {
        std::vector<sweep::word> c = a;
        // The extra word leaves room for a carry. It is trimmed again when zero, as the comparison
        // with the counted vector also compares lengths.
        c.resize(std::max(a.size(), b.size()) + 1, 0);
        std::vector<sweep::word> bb = b;
        bb.resize(c.size(), 0);
        exact::words::add(c.data(), bb.data(), static_cast<unsigned int>(c.size()));
        while (c.size() > 1 && c.back() == 0) c.pop_back();
        a = b;
        b = c;
    }
    return a;
}

TEST(Decomposition, LongPathsAndStarsAreCountedExactly) {
    unsigned int const n = 3000;
    edges_t path;
    for (unsigned int v = 0; v + 1 < n; ++v) path.push_back({v, v + 1});
    elimination::plan const p = elimination::choose(n, path, 1e7, nullptr, nullptr);
    EXPECT_EQ(p.width, 1u);
    std::vector<sweep::word> big;
    ASSERT_TRUE(decomposition::count_big(n, path, p, 1e9, 1, nullptr, nullptr, big).counted);
    EXPECT_EQ(big, fibonacci(n + 2));
    // A star of n - 1 leaves: 2^(n - 1) + 1.
    edges_t star;
    for (unsigned int v = 1; v < n; ++v) star.push_back({0, v});
    elimination::plan const s = elimination::choose(n, star, 1e7, nullptr, nullptr);
    EXPECT_EQ(s.width, 1u);
    ASSERT_TRUE(decomposition::count_big(n, star, s, 1e9, 1, nullptr, nullptr, big).counted);
    // With the centre out the leaves are free, 2^2999 sets; with it in, no leaf may join, 1 set.
    // As 2999 = 46 * 64 + 55, that is bit 55 of the last of 47 words, plus bit 0 of the first.
    std::vector<sweep::word> expected((n - 1) / 64 + 1, 0);
    expected[0] = 1;
    expected.back() |= sweep::word(1) << ((n - 1) % 64);
    EXPECT_EQ(big, expected);
    double value = 0;
    std::int64_t exponent = 0;
    decomposition::count_scaled(n, star, s, 1e9, 1, nullptr, nullptr, value, exponent);
    // 2^2999 is beyond the range of a double, hence the separate exponent and the comparison of
    // logarithms. The added 1 is far below the tolerance.
    EXPECT_NEAR(scaling::log_of(value, exponent), (n - 1) * std::log(2.0), 1e-9);
}

TEST(Decomposition, AnEdgeWiderThanABagIsRefusedWithItsWidth) {
    std::vector<unsigned int> wide(70);
    for (unsigned int v = 0; v < 70; ++v) wide[v] = v;
    elimination::plan const p = elimination::choose(70, edges_t{wide}, 1e6, nullptr, nullptr);
    EXPECT_FALSE(p.complete);
    // Width is one less than the number of vertices in the largest bag, so an edge of 70 vertices
    // gives 69, reported even though the plan is incomplete.
    EXPECT_EQ(p.width, 69u);
}

}  // namespace
