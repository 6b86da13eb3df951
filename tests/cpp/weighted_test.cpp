// The hard-core model's exact counts (core/weighted_count.h) against
// brute-force enumeration: the partition function at per-vertex fugacities
// and the counts by size, over the sweep and the tree decomposition, in
// doubles and in exact integers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/decomposition_count.h"
#include "core/elimination_order.h"
#include "core/sweep.h"
#include "core/weighted_count.h"
#include "helpers.h"
#include "velquist.h"

namespace {

// Per size 0 .. n, the weight of the independent sets of the first k edges.
std::vector<double> brute_force(unsigned int n, edge_list const& edges, std::size_t k,
                                std::vector<double> const& lambda) {
    std::vector<double> out(n + 1, 0.0);
    for (std::uint32_t set = 0; set < (1u << n); ++set) {
        bool independent = true;
        for (std::size_t e = 0; e < k && independent; ++e) {
            if (edges[e].empty()) continue;
            bool all = true;
            for (int v : edges[e]) all = all && ((set >> v) & 1u);
            independent = !all;
        }
        if (!independent) continue;
        double w = 1;
        unsigned int size = 0;
        for (unsigned int v = 0; v < n; ++v)
            if ((set >> v) & 1u) {
                w *= lambda[v];
                ++size;
            }
        out[size] += w;
    }
    return out;
}

double value(scaled const& x) { return x.mantissa == 0 ? 0 : x.value(); }

}  // namespace

TEST(WeightedCountTest, SweepAndDecompositionAgreeWithEnumeration) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 30; ++trial) {
        unsigned int const n = 2 + random() % 11;
        edge_list edges;
        unsigned int const m = 1 + random() % 12;
        for (unsigned int e = 0; e < m; ++e) {
            std::vector<int> edge;
            for (unsigned int v = 0; v < n; ++v)
                if (random() % 100 < 30) edge.push_back(static_cast<int>(v));
            edges.push_back(edge);
        }
        std::unique_ptr<hypergraph> h(new hypergraph(m, n));
        read_edges(*h, edges);
        std::vector<double> lambda(n), whole(n);
        for (unsigned int v = 0; v < n; ++v) {
            lambda[v] = 0.05 + (random() % 1000) / 200.0;
            whole[v] = static_cast<double>(1 + random() % 5);
        }
        std::vector<unsigned int> order(n);
        for (unsigned int v = 0; v < n; ++v) order[v] = n - 1 - v;
        for (unsigned int k = 1; k <= m; ++k) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", prefix " << k);
            std::vector<double> const truth = brute_force(n, edges, k, lambda);
            double z = 0;
            for (double x : truth) z += x;
            sweep::schedule const s(*h, k, order.data());
            std::vector<scaled> found;
            ASSERT_TRUE(weighted::sweep_scaled(s, lambda.data(), false, 1e9, 1, nullptr, nullptr, found).counted);
            EXPECT_NEAR(value(found[0]), z, 1e-12 * z);
            ASSERT_TRUE(weighted::sweep_scaled(s, lambda.data(), true, 1e9, 1, nullptr, nullptr, found).counted);
            for (unsigned int size = 0; size <= n; ++size) EXPECT_NEAR(value(found[size]), truth[size], 1e-12 * z);

            std::vector<std::vector<unsigned int>> const lists = decomposition::edges_of(*h, k);
            elimination::plan const p = elimination::choose(n, lists, 1e6, nullptr, nullptr);
            ASSERT_TRUE(weighted::decomposition_scaled(n, lists, p, lambda.data(), false, 1e9, 1, nullptr, nullptr,
                                                       found)
                            .counted);
            EXPECT_NEAR(value(found[0]), z, 1e-12 * z);
            ASSERT_TRUE(weighted::decomposition_scaled(n, lists, p, lambda.data(), true, 1e9, 1, nullptr, nullptr,
                                                       found)
                            .counted);
            for (unsigned int size = 0; size <= n; ++size) EXPECT_NEAR(value(found[size]), truth[size], 1e-12 * z);

            // Whole fugacities, exactly (below 2^53 here, so the doubles of
            // the enumeration are exact too).
            std::vector<double> const exact_truth = brute_force(n, edges, k, whole);
            std::vector<exact::big::number> numbers;
            ASSERT_TRUE(weighted::sweep_big(s, whole.data(), true, 1e9, 1, nullptr, nullptr, numbers).counted);
            double total = 0;
            for (unsigned int size = 0; size <= n; ++size) {
                EXPECT_EQ(exact::nearest_double(numbers[size]), exact_truth[size]);
                total += exact_truth[size];
            }
            exact::big::number number;
            ASSERT_TRUE(
                weighted::decomposition_big(n, lists, p, whole.data(), 1e9, 1, nullptr, nullptr, number).counted);
            EXPECT_EQ(exact::nearest_double(number), total);
        }
    }
}
