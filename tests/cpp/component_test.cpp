// The exact count by branching with components and a cache against
// brute-force enumeration and closed forms, with and without its leaf
// counter, and its refusals and interrupts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/component_count.h"
#include "core/exact_count.h"
#include "core/sweep.h"
#include "core/sweep_order.h"
#include "helpers.h"

namespace {

using components::number;

components::edge_lists lists(edge_list const& edges) {
    components::edge_lists out;
    for (auto const& e : edges) out.emplace_back(e.begin(), e.end());
    return out;
}

number counted(unsigned int n, edge_list const& edges, components::leaf_counter leaf,
               components::tally* figures = nullptr) {
    components::settings how;
    how.leaf = leaf;
    number count;
    components::tally const t = components::count(n, lists(edges), how, count);
    EXPECT_TRUE(t.counted);
    if (figures != nullptr) *figures = t;
    return count;
}

// 2^a + 2^b - 1 for K_{a,b}, as words.
number biclique_count(unsigned int a, unsigned int b) {
    number x = components::big::of(1), y = components::big::of(1);
    components::big::shift(x, a);
    components::big::shift(y, b);
    components::big::add(x, y);
    // Less one: the lowest word is even and nonzero only when a or b is 0.
    for (auto& w : x) {
        if (w-- != 0) break;
    }
    components::big::trim(x);
    return x;
}

edge_list biclique(unsigned int a, unsigned int b) {
    edge_list edges;
    for (unsigned int i = 0; i < a; ++i)
        for (unsigned int j = 0; j < b; ++j) edges.push_back({int(i), int(a + j)});
    return edges;
}

edge_list clique(unsigned int n) {
    edge_list edges;
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = i + 1; j < n; ++j) edges.push_back({int(i), int(j)});
    return edges;
}

// A leaf counter besides the package's own (the tree decomposition's), so
// that the hand-over to a leaf is tested on its own: the sweep
// (exact_count.h) over the order that ordering::choose() gives, where that
// order is at most `sweep_leaf_width` edges wide.
unsigned int const sweep_leaf_width = 16;

inline bool sweep_leaf(unsigned int n, components::edge_lists const& edges, double max_work, void (*poll)(void*),
                       void* context, components::number& count, double& work) {
    std::vector<unsigned int> sizes, indices;
    sizes.reserve(edges.size());
    for (auto const& e : edges) {
        sizes.push_back(static_cast<unsigned int>(e.size()));
        indices.insert(indices.end(), e.begin(), e.end());
    }
    hypergraph h(static_cast<unsigned int>(edges.size()), n);
    h.read(sizes.data(), indices.data());
    std::vector<unsigned int> const order = components::detail::order_of(h, static_cast<double>(indices.size()), poll, context);
    unsigned int const width = ordering::width(h, h.nedges, order.data());
    // Choosing the order reads every membership a few dozen times.
    work = components::detail::own_unit * components::detail::order_cost * (n + static_cast<double>(indices.size()));
    if (width > sweep_leaf_width) return false;
    sweep::schedule const s(h, h.nedges, order.data());
    double const factor = std::max(max_work - work, 0.0) / 2.5e9;
    if (factor < 1e-9) return false;
    exact::tally const t = exact::count_big(s, HUGE_VAL, std::max(factor, 1.0 / 64), poll, context, count);
    // One stretch for a connected piece: its work is the whole.
    work += t.work;
    return t.counted;
}

components::leaf_counter const leaves[] = {nullptr, sweep_leaf};

}  // namespace

TEST(ComponentCountTest, AgreesWithEnumerationOnEveryPrefix) {
    struct fixture {
        char const* name;
        unsigned int n;
        edge_list edges;
    };
    std::vector<fixture> cases = {
        {"triangle", 3, {{0, 1}, {1, 2}, {0, 2}}},
        {"single vertices and empty edges", 6, {{}, {2}, {0, 3}, {}, {3}, {1, 4, 5}}},
        {"repeated and nested edges", 7, {{1, 4}, {1, 4}, {1, 4, 5}, {0, 6}, {1, 4}, {0, 2, 3, 6}}},
        {"no vertices", 0, {{}, {}}},
        {"star", 12, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 10}}},
        {"edges inside edges after a decision", 6, {{0, 1, 2}, {1, 2, 3}, {0, 3}, {2, 4, 5}, {0, 4}}},
    };
    // Random graphs and 3-uniform hypergraphs of up to 22 vertices, past the
    // bit-mask recursion's 20, so that branching and the cache take part.
    std::mt19937 random(7);
    for (int i = 0; i < 30; ++i) {
        unsigned int const n = 8 + random() % 15;
        unsigned int const size = 2 + i % 3;
        unsigned int const m = n / 2 + random() % (2 * n);
        fixture f{"random", n, {}};
        for (unsigned int e = 0; e < m; ++e) {
            std::vector<int> edge;
            while (edge.size() < size) {
                int const v = static_cast<int>(random() % n);
                if (std::find(edge.begin(), edge.end(), v) == edge.end()) edge.push_back(v);
            }
            std::sort(edge.begin(), edge.end());
            f.edges.push_back(edge);
        }
        cases.push_back(f);
    }
    for (auto const& f : cases) {
        SCOPED_TRACE(f.name);
        std::vector<double> const truth = exact_counts(f.n, f.edges);
        for (components::leaf_counter leaf : leaves) {
            for (std::size_t k = 1; k <= f.edges.size(); ++k) {
                edge_list const prefix(f.edges.begin(), f.edges.begin() + static_cast<std::ptrdiff_t>(k));
                number const count = counted(f.n, prefix, leaf);
                ASSERT_EQ(count.size(), 1u) << k;
                EXPECT_EQ(static_cast<double>(count[0]), truth[k - 1]) << k << (leaf ? " leaf" : "");
            }
        }
    }
}

TEST(ComponentCountTest, ClosedFormsOfWideGraphs) {
    for (components::leaf_counter leaf : leaves) {
        // Bicliques: 2^a + 2^b - 1, far past 64 bits.
        struct { unsigned int a, b; } const sides[] = {{1, 1}, {3, 30}, {30, 30}, {10, 40}, {50, 50}, {70, 90}};
        for (auto const& s : sides) {
            components::tally t;
            EXPECT_EQ(counted(s.a + s.b, biclique(s.a, s.b), leaf, &t), biclique_count(s.a, s.b))
                << s.a << " " << s.b;
            EXPECT_LT(t.work, 1e8);
        }
        // Cliques: n + 1.
        for (unsigned int n : {2u, 25u, 60u})
            EXPECT_EQ(counted(n, clique(n), leaf), components::big::of(n + 1)) << n;
        // A star of 200 leaves and 10 vertices in no edge: (2^200 + 1) 2^10.
        edge_list star;
        for (int v = 1; v <= 200; ++v) star.push_back({0, v});
        number expected = components::big::of(1);
        components::big::shift(expected, 200);
        components::big::add(expected, components::big::of(1));
        components::big::shift(expected, 10);
        EXPECT_EQ(counted(211, star, leaf), expected);
        // Two hubs, not joined, each joined to the 23 other vertices:
        // 2^23 + 3 sets.
        edge_list hubs;
        for (int v = 2; v < 25; ++v) {
            hubs.push_back({0, v});
            hubs.push_back({1, v});
        }
        EXPECT_EQ(counted(25, hubs, leaf), components::big::of((1u << 23) + 3));
    }
}

TEST(ComponentCountTest, BigIntegersAndTheirLogarithms) {
    using namespace components::big;
    // (2^64 - 1)^2 = 2^128 - 2^65 + 1.
    number const all = of(~std::uint64_t(0));
    EXPECT_EQ(multiply(all, all), (number{1, ~std::uint64_t(0) - 1}));
    number x = of(3);
    shift(x, 130);
    EXPECT_EQ(x, (number{0, 0, 12}));
    add(x, all);
    EXPECT_EQ(x, (number{~std::uint64_t(0), 0, 12}));
    add(x, of(1));
    EXPECT_EQ(x, (number{0, 1, 12}));
    EXPECT_DOUBLE_EQ(log_of(of(1000)), std::log(1000.0));
    EXPECT_EQ(log_of(of(0)), -HUGE_VAL);
    // 3 * 2^100000: relative error of the logarithm far below 1e-12.
    number huge = of(3);
    shift(huge, 100000);
    double const truth = std::log(3.0) + 100000 * std::log(2.0);
    EXPECT_LT(std::fabs(log_of(huge) - truth) / truth, 1e-15);
    EXPECT_EQ(bit_length(huge), 100002.0);
    // A path of 3000 vertices (Fibonacci(3002)) agrees with the sweep's
    // scaled count in logarithm and with the nearest double of its own
    // integer past the double range.
    edge_list path;
    for (int v = 0; v + 1 < 3000; ++v) path.push_back({v, v + 1});
    number const count = counted(3000, path, sweep_leaf);
    double const phi = (1 + std::sqrt(5.0)) / 2;
    EXPECT_NEAR(log_of(count), 3002 * std::log(phi) - 0.5 * std::log(5.0), 1e-9);
    EXPECT_EQ(exact::nearest_double(count), HUGE_VAL);
}

TEST(ComponentCountTest, TheCacheFindsComponentsMetAgainAndIsBounded) {
    // A random cubic graph of 60 vertices, branched on without a leaf
    // counter: different decisions leave equal residual pieces.
    std::mt19937 random(3);
    edge_list cubic;
    while (true) {
        std::vector<int> stubs;
        for (int v = 0; v < 60; ++v) stubs.insert(stubs.end(), {v, v, v});
        std::shuffle(stubs.begin(), stubs.end(), random);
        cubic.clear();
        bool simple = true;
        for (std::size_t i = 0; i < stubs.size() && simple; i += 2) {
            edge_list::value_type e{std::min(stubs[i], stubs[i + 1]), std::max(stubs[i], stubs[i + 1])};
            simple = e[0] != e[1] && std::find(cubic.begin(), cubic.end(), e) == cubic.end();
            cubic.push_back(e);
        }
        if (simple) break;
    }
    components::tally t;
    number const count = counted(60, cubic, nullptr, &t);
    EXPECT_GT(t.cache_hits, 0);
    EXPECT_GT(t.cache_entries, 0);
    EXPECT_GT(t.cache_bytes, 0);
    // No room for the cache: the same count, by more work.
    components::settings none;
    none.max_cache_bytes = 0;
    number again;
    components::tally const u = components::count(60, lists(cubic), none, again);
    EXPECT_EQ(again, count);
    EXPECT_EQ(u.cache_entries, 0);
    EXPECT_EQ(u.cache_hits, 0);
    EXPECT_GT(u.work, t.work);
    // The sweep agrees.
    EXPECT_EQ(counted(60, cubic, sweep_leaf), count);
}

TEST(ComponentCountTest, RefusesPastTheBudgetOrDepthAndLetsTheHookStopIt) {
    // A random 4-regular-ish graph of 120 vertices is far too much for a
    // budget of 10^5 units.
    std::mt19937 random(5);
    edge_list edges;
    for (int v = 0; v < 120; ++v)
        for (int d = 0; d < 2; ++d) {
            int const u = static_cast<int>(random() % 120);
            if (u != v) edges.push_back({std::min(u, v), std::max(u, v)});
        }
    components::settings how;
    how.max_work = 1e5;
    number count{7};
    components::tally const t = components::count(120, lists(edges), how, count);
    EXPECT_FALSE(t.counted);
    EXPECT_FALSE(t.by_depth);
    EXPECT_EQ(count, components::big::of(0));
    EXPECT_GT(t.work, 1e5);
    EXPECT_LT(t.work, 2e5);
    EXPECT_GT(t.stuck_vertices, 20);
    // The same within two decisions stacked at once.
    components::settings shallow;
    shallow.max_depth = 2;
    components::tally const d = components::count(120, lists(edges), shallow, count);
    EXPECT_FALSE(d.counted);
    EXPECT_TRUE(d.by_depth);
    EXPECT_EQ(d.stuck_depth, 2);
    // The same work, the same refusal, every time.
    components::tally const again = components::count(120, lists(edges), how, count);
    EXPECT_EQ(again.work, t.work);
    EXPECT_EQ(again.nodes, t.nodes);
    // The hook is called every million units; its exception abandons the
    // count, the sweep's leaf included.
    int calls = 0;
    components::settings polled;
    polled.poll = [](void* context) {
        if (++*static_cast<int*>(context) == 3) throw std::runtime_error("stop");
    };
    polled.context = &calls;
    EXPECT_THROW(components::count(120, lists(edges), polled, count), std::runtime_error);
    EXPECT_EQ(calls, 3);
    calls = 0;
    polled.leaf = sweep_leaf;
    edge_list long_path;
    for (int v = 0; v + 1 < 400000; ++v) long_path.push_back({v, v + 1});
    EXPECT_THROW(components::count(400000, lists(long_path), polled, count), std::runtime_error);
    EXPECT_EQ(calls, 3);
}
