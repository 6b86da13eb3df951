// The estimator's other entry points and its ways of walking: every plan
// gives the same bits; the extended arithmetic gives exactly the plain
// doubles wherever those are normal, and keeps going where they overflow;
// one prefix estimated from walks of its own level.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <numeric>
#include <string>

#include "helpers.h"

namespace {

// The shares of an edge list's edge sizes: empty, one vertex, a pair, a few
// vertices (3 to 6); the rest are large (from a quarter of the vertices to
// all of them).
struct mix {
    double empty, single, pair, few;
};

// m edges on n vertices drawn from the deterministic generator, each with
// distinct vertices.
edge_list random_edges(unsigned int n, unsigned int m, mix const& shares, std::uint64_t seed) {
    uniform::generate(seed);
    std::vector<int> pool(n);
    std::iota(pool.begin(), pool.end(), 0);
    edge_list edges;
    for (unsigned int e = 0; e < m; ++e) {
        double u = unif_rand();
        unsigned int size;
        if (u < shares.empty)
            size = 0;
        else if (u < shares.empty + shares.single)
            size = 1;
        else if (u < shares.empty + shares.single + shares.pair)
            size = 2;
        else if (u < shares.empty + shares.single + shares.pair + shares.few)
            size = 3 + static_cast<unsigned int>(4 * unif_rand());
        else
            size = n / 4 + static_cast<unsigned int>((n - n / 4 + 1) * unif_rand());
        if (size > n) size = n;
        // The first `size` places of a partial shuffle.
        for (unsigned int i = 0; i < size; ++i) {
            unsigned int j = i + static_cast<unsigned int>((n - i) * unif_rand());
            std::swap(pool[i], pool[j]);
        }
        edges.emplace_back(pool.begin(), pool.begin() + size);
    }
    return edges;
}

// The path 0 - 1 - ... - (n-1), its edges in order.
edge_list path(unsigned int n) {
    edge_list edges;
    for (int v = 0; v + 1 < static_cast<int>(n); ++v) edges.push_back({v, v + 1});
    return edges;
}

struct fixture {
    char const* name;
    unsigned int n;
    edge_list edges;
    unsigned int samples;
    // The walks' weights pass 2^512, so the extended arithmetic rescales
    // them (and the estimates they reach) inside walks.
    bool past_band;
};

// Hypergraphs on both sides of the 64 vertices that bit masks hold, with
// many empty edges, one-vertex edges and large edges.  Among them, walks with
// counters settle the edges of their prefix both with and without a branch on
// each, and put the counters back both ways.
std::vector<fixture> const& fixtures() {
    static std::vector<fixture> const table = [] {
        std::vector<fixture> t;
        t.push_back({"5 vertices, mostly empty edges", 5,
                     random_edges(5, 40, {0.5, 0.2, 0.2, 0.05}, 101), 40, false});
        // Dense pairs: the first few vertices taken strike out most others.
        t.push_back({"40 vertices, dense pairs", 40,
                     random_edges(40, 300, {0.0, 0.02, 0.9, 0.08}, 102), 20, false});
        t.push_back({"63 vertices", 63, random_edges(63, 80, {0.3, 0.1, 0.3, 0.2}, 103), 20,
                     false});
        t.push_back({"64 vertices", 64, random_edges(64, 80, {0.3, 0.1, 0.3, 0.2}, 104), 20,
                     false});
        t.push_back({"65 vertices", 65, random_edges(65, 80, {0.3, 0.1, 0.3, 0.2}, 105), 20,
                     false});
        // A few real edges among many empty ones: a walk with counters puts
        // back the few counters it touched instead of copying them all.
        t.push_back({"10 vertices, 600 edges mostly empty", 10,
                     random_edges(10, 600, {0.95, 0.01, 0.03, 0.01}, 106), 3, false});
        t.push_back({"70 vertices, 1200 edges mostly empty", 70,
                     random_edges(70, 1200, {0.99, 0.002, 0.006, 0.002}, 107), 3, false});
        t.push_back({"300 vertices, large edges", 300,
                     random_edges(300, 100, {0.2, 0.1, 0.3, 0.2}, 108), 10, false});
        // 1300 pairs: the carried products fall past 2^-512 (0.75^1300 is
        // about 2^-540), which the extended arithmetic moves up.  What they
        // carry lies far below an ulp of the estimates it joins, so this
        // only shows that the moves change nothing else.
        t.push_back({"100 vertices, 1300 pairs", 100,
                     random_edges(100, 1300, {0.0, 0.0, 1.0, 0.0}, 109), 4, false});
        // Some walks' weights pass 2^512 and some do not, so an estimate
        // holds a sizeable sum when the extended arithmetic moves it to the
        // scale of a rescaled weight.
        t.push_back({"520 vertices, weights about 2^512", 520,
                     random_edges(520, 40, {0.2, 0.1, 0.5, 0.1}, 112), 30, true});
        t.push_back({"560 vertices, weights about 2^512", 560,
                     random_edges(560, 60, {0.1, 0.1, 0.7, 0.1}, 114), 30, true});
        t.push_back({"650 vertices, sparse", 650,
                     random_edges(650, 30, {0.3, 0.1, 0.2, 0.1}, 110), 6, true});
        t.push_back({"890 vertices, sparse", 890,
                     random_edges(890, 25, {0.3, 0.1, 0.3, 0.1}, 111), 8, true});
        return t;
    }();
    return table;
}

// What an estimation gives in the extended arithmetic.
struct extended_result {
    std::vector<double> value;
    std::vector<std::int64_t> exponent;
};

extended_result estimates_extended(hypergraph& h, unsigned int samples, plan const& how) {
    extended_result r{std::vector<double>(h.nedges), std::vector<std::int64_t>(h.nedges)};
    estimate_all_extended(h, h.nedges, samples, r.value.data(), r.exponent.data(), how);
    return r;
}

std::vector<double> estimates_under(hypergraph& h, unsigned int samples, plan const& how) {
    std::unique_ptr<double[]> result(estimate_all(h, h.nedges, samples, how));
    return std::vector<double>(result.get(), result.get() + h.nedges);
}

std::string hex(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%a (0x%016" PRIx64 ")", x, bits(x));
    return text;
}

// Equal bits entry for entry; otherwise names the first entry that differs,
// both values in hex, and how many differ.
::testing::AssertionResult same_bits(std::vector<double> const& a, std::vector<double> const& b) {
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " entries against " << b.size();
    std::size_t first = a.size(), count = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (bits(a[k]) != bits(b[k])) {
            if (count++ == 0) first = k;
        }
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " of " << a.size()
                                         << " entries differ, first entry " << first << ": "
                                         << hex(a[first]) << " against " << hex(b[first]);
}

class PlansTest : public ScriptedDraws {};

// Everything one plan computes from the same draws.
struct outcome {
    std::vector<double> plain;
    extended_result extended;
    std::vector<double> prefixes;  // plain and extended, of the middle and the last prefix
    std::vector<std::int64_t> prefix_exponents;
    std::vector<std::size_t> draws;
};

outcome run_under(hypergraph& h, unsigned int samples, plan const& how, std::uint64_t seed) {
    outcome o;
    uniform::generate(seed);
    o.plain = estimates_under(h, samples, how);
    o.draws.push_back(uniform::drawn());
    uniform::generate(seed);
    o.extended = estimates_extended(h, samples, how);
    o.draws.push_back(uniform::drawn());
    for (unsigned int k : {(h.nedges + 1) / 2, h.nedges}) {
        std::int64_t e = 0;
        uniform::generate(seed + k);
        o.prefixes.push_back(estimate_prefix<plain_arithmetic>(h, k, samples, e, how));
        uniform::generate(seed + k);
        o.prefixes.push_back(estimate_prefix<extended_arithmetic>(h, k, samples, e, how));
        o.prefix_exponents.push_back(e);
        o.draws.push_back(uniform::drawn());
    }
    return o;
}

// Bit masks or counters, counters with or without vertex sums, AVX or
// portable crediting: every way gives the same doubles from the same draws,
// in both arithmetics, for every prefix and for chosen prefixes.
TEST_F(PlansTest, EveryPlanGivesTheSameBits) {
    for (fixture const& f : fixtures()) {
        SCOPED_TRACE(f.name);
        hypergraph h(static_cast<unsigned int>(f.edges.size()), f.n);
        read_edges(h, f.edges);
        outcome const reference = run_under(h, f.samples, every_plan()[0].how, 77);
        for (named_plan const& p : every_plan()) {
            SCOPED_TRACE(std::string("plan ") + p.name);
            outcome const o = run_under(h, f.samples, p.how, 77);
            EXPECT_TRUE(same_bits(o.plain, reference.plain));
            EXPECT_TRUE(same_bits(o.extended.value, reference.extended.value));
            EXPECT_EQ(o.extended.exponent, reference.extended.exponent);
            EXPECT_TRUE(same_bits(o.prefixes, reference.prefixes));
            EXPECT_EQ(o.prefix_exponents, reference.prefix_exponents);
            EXPECT_EQ(o.draws, reference.draws);
        }
    }
}

class ExtendedTest : public ScriptedDraws {};

// The extended arithmetic only ever multiplies by powers of two beside the
// plain operations, so where the plain estimates stay normal doubles (all
// of them in these fixtures) it carries exactly the same values, from the
// same draws; in the fixtures from 520 vertices on it rescales walks' weights.
TEST_F(ExtendedTest, EqualsPlainBitForBitWherePlainIsNormal) {
    for (fixture const& f : fixtures()) {
        SCOPED_TRACE(f.name);
        hypergraph h(static_cast<unsigned int>(f.edges.size()), f.n);
        read_edges(h, f.edges);
        uniform::generate(5);
        std::vector<double> plain = estimates(h, f.samples);
        std::size_t draws = uniform::drawn();
        uniform::generate(5);
        extended_result extended = estimates_extended(h, f.samples, test_plan);
        EXPECT_EQ(uniform::drawn(), draws);

        std::vector<double> combined;
        bool rescaled = false;
        for (std::size_t k = 0; k < plain.size(); ++k) {
            ASSERT_TRUE(std::isnormal(plain[k])) << "prefix " << k << ": " << plain[k];
            combined.push_back(scaled{extended.value[k], extended.exponent[k]}.value());
            rescaled = rescaled || extended.exponent[k] != 0;
        }
        EXPECT_TRUE(same_bits(combined, plain));
        EXPECT_EQ(rescaled, f.past_band);
    }
}

// log F(j), F the Fibonacci numbers (F(1) = F(2) = 1), from Binet's formula
// with the correction term kept: F(j) = (phi^j - psi^j) / sqrt(5).
double log_fibonacci(unsigned int j) {
    double const phi = (1.0 + std::sqrt(5.0)) / 2.0;
    double const ratio = -1.0 / (phi * phi);  // psi / phi
    return j * std::log(phi) - 0.5 * std::log(5.0) + std::log1p(-std::pow(ratio, j));
}

// A path too long for doubles: the first k edges of the path on n vertices
// leave a path on k + 1 vertices, with F(k + 3) independent sets, and
// n - k - 1 free vertices, about 2^1100 for the first prefixes.  The walks'
// weights pass 2^1024 and the plain estimates of the first prefixes
// overflow; the extended ones stay finite and near the exact counts, and
// wherever the plain ones are normal doubles (the later
// prefixes) the two agree bit for bit.
//
// The tolerance is loose on purpose: with 20 walks per level the estimates
// of such a long path stray up to about 7 of their 500 to 760 nats (1.2 %),
// mostly below the count, as the weights' distribution is heavy-tailed.  A
// fault in the powers of two moves an estimate by a multiple of 512 log 2,
// about 355 nats, and a level credited from the wrong scale by as much.
TEST_F(ExtendedTest, KeepsCountsPastTheDoubleRange) {
    unsigned int const n = 1100, samples = 20;
    hypergraph h(n - 1, n);
    read_edges(h, path(n));
    uniform::generate(9);
    std::vector<double> plain = estimates(h, samples);
    std::size_t draws = uniform::drawn();
    uniform::generate(9);
    extended_result extended = estimates_extended(h, samples, test_plan);
    EXPECT_EQ(uniform::drawn(), draws);
    EXPECT_TRUE(std::isinf(plain[0])) << plain[0];

    std::vector<double> normal, same_entries;
    for (unsigned int k = 0; k + 1 < n; ++k) {
        SCOPED_TRACE("prefix " + std::to_string(k));
        ASSERT_TRUE(std::isnormal(extended.value[k])) << extended.value[k];
        double estimate = std::log(extended.value[k]) +
                          static_cast<double>(extended.exponent[k]) * std::log(2.0);
        // Estimate k is of the first k + 1 edges.
        double exact = log_fibonacci(k + 4) + (n - k - 2) * std::log(2.0);
        EXPECT_NEAR(estimate, exact, 0.02 * exact);
        if (std::isnormal(plain[k])) {
            normal.push_back(plain[k]);
            same_entries.push_back(scaled{extended.value[k], extended.exponent[k]}.value());
        }
    }
    EXPECT_GT(normal.size(), 500u);
    EXPECT_TRUE(same_bits(same_entries, normal));
}

class PrefixTest : public ScriptedDraws {};

// Both arithmetics, through one signature.
double prefix_estimate(bool extended, hypergraph& h, unsigned int k, unsigned int samples,
                       std::int64_t& exponent) {
    return extended ? estimate_prefix<extended_arithmetic>(h, k, samples, exponent, test_plan)
                    : estimate_prefix<plain_arithmetic>(h, k, samples, exponent, test_plan);
}

// Prefixes whose every walk credits the same total, so the estimate is
// exact whatever the draws; each sample draws n - 1 values.  Edges after the
// prefix are not looked at, edges before it constrain the walk.
TEST_F(PrefixTest, ExactWhateverTheDraws) {
    struct row {
        char const* name;
        unsigned int n;
        edge_list edges;
        unsigned int k;
        double expected;
    } const rows[] = {
        {"one pair", 2, {{0, 1}}, 1, 3.0},
        {"one triple", 3, {{0, 1, 2}}, 1, 7.0},
        {"a pair, later edges ignored", 2, {{0, 1}, {0}, {1}}, 1, 3.0},
        {"a pair after an empty edge", 2, {{}, {0, 1}}, 2, 3.0},
        {"a pair after a one-vertex edge", 3, {{2}, {0, 1}}, 2, 3.0},
        {"a triple after a one-vertex edge", 4, {{0, 1, 2, 3}, {3}, {0, 1, 2}}, 3, 7.0},
    };
    unsigned int const samples = 6;
    for (auto const& r : rows) {
        for (bool extended : {false, true}) {
            for (std::uint64_t seed : {1u, 2u}) {
                SCOPED_TRACE(std::string(r.name) + (extended ? ", extended" : ", plain") +
                             ", seed " + std::to_string(seed));
                hypergraph h(static_cast<unsigned int>(r.edges.size()), r.n);
                read_edges(h, r.edges);
                uniform::generate(seed);
                std::int64_t exponent = -1;
                EXPECT_EQ(prefix_estimate(extended, h, r.k, samples, exponent), r.expected);
                EXPECT_EQ(exponent, 0);
                EXPECT_EQ(uniform::drawn(), samples * (r.n - 1));
            }
        }
    }
}

// 3 vertices, edges {0, 1} and {1, 2}, the prefix of both, two walks.
// From the order 0 1 2 the draws 0.9, 0.1 give the order 2 1 0 (the first
// swaps places 0 and 2, as 3 * 0.9 rounds down to 2; the second keeps
// place 1).  The walk takes 2 with weight 3 / 1 = 3, which strikes out 1,
// then 0 with weight 3 * 1 / 2 = 1.5: with the empty set it credits
// 1 + 3 + 1.5 = 5.5.  The draws 0.6, 0.2 then give 1 2 0: taking 1 strikes
// out both others, 1 + 3 = 4.  The estimate is (5.5 + 4) / 2.
TEST_F(PrefixTest, WorkedExampleReplaysExactly) {
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended" : "plain");
        hypergraph h(2, 3);
        read_edges(h, {{0, 1}, {1, 2}});
        uniform::script({0.9, 0.1, 0.6, 0.2});
        std::int64_t exponent = -1;
        EXPECT_EQ(prefix_estimate(extended, h, 2, 2, exponent), 4.75);
        EXPECT_EQ(exponent, 0);
        EXPECT_EQ(uniform::left(), 0u);
    }
}

// The last prefix of every fixture: samples * (n - 1) draws in either
// arithmetic, and the same bits wherever the plain estimate is normal.
TEST_F(PrefixTest, ExtendedEqualsPlainAndDrawsOneShufflePerSample) {
    for (fixture const& f : fixtures()) {
        SCOPED_TRACE(f.name);
        unsigned int const m = static_cast<unsigned int>(f.edges.size());
        hypergraph h(m, f.n);
        read_edges(h, f.edges);
        std::int64_t exponent = -1;
        uniform::generate(21);
        double plain = prefix_estimate(false, h, m, f.samples, exponent);
        EXPECT_EQ(exponent, 0);
        EXPECT_EQ(uniform::drawn(), std::size_t{f.samples} * (f.n - 1));
        uniform::generate(21);
        double extended = prefix_estimate(true, h, m, f.samples, exponent);
        EXPECT_EQ(uniform::drawn(), std::size_t{f.samples} * (f.n - 1));
        ASSERT_TRUE(std::isnormal(plain)) << plain;
        EXPECT_TRUE(same_bits({scaled{extended, exponent}.value()}, {plain}));
    }
}

}  // namespace

// The walks of the worked example above weigh 5.5 and 4: recorded, they give
// the sum of squares 46.25 and the largest weights in falling order, and the
// estimate stays what it was.
TEST_F(PrefixTest, RecordsTheWeightOfEveryWalk) {
    for (bool extended : {false, true}) {
        for (unsigned int keep : {0u, 1u, 3u}) {
            SCOPED_TRACE(std::string(extended ? "extended" : "plain") + ", keep " +
                         std::to_string(keep));
            hypergraph h(2, 3);
            read_edges(h, {{0, 1}, {1, 2}});
            uniform::script({0.9, 0.1, 0.6, 0.2});
            walking::walk_record record(keep);
            std::int64_t exponent = -1;
            double const value =
                extended ? estimate_prefix<extended_arithmetic>(h, 2, 2, exponent, test_plan,
                                                                nullptr, nullptr, &record)
                         : estimate_prefix<plain_arithmetic>(h, 2, 2, exponent, test_plan, nullptr,
                                                             nullptr, &record);
            EXPECT_EQ(value, 4.75);
            EXPECT_EQ(record.walks, 2u);
            EXPECT_DOUBLE_EQ(record.log_square_sum(), std::log(46.25));
            std::vector<double> const top = record.sorted();
            std::vector<double> const wanted = {std::log(5.5), std::log(4.0)};
            ASSERT_EQ(top.size(), std::min<std::size_t>(keep, 2));
            for (std::size_t i = 0; i < top.size(); ++i) EXPECT_DOUBLE_EQ(top[i], wanted[i]);
        }
    }
}

// The scaled numbers that the walks, the particles and the exact counts
// share: the double they stand for where there is one (0 or inf beyond),
// their logarithm past the range, and products of any length.
TEST(Scaled, StandsForItsDoubleAndGoesPastIt) {
    struct number {
        double mantissa;
        std::int64_t exponent;
        double value;
    };
    number const table[] = {
        {0.5, 1, 1.0},
        {0.75, 2, 3.0},
        {0.5, 1024, std::ldexp(1.0, 1023)},
        {0.75, 1024, 1.5 * std::ldexp(1.0, 1023)},
        {0.5, 1025, HUGE_VAL},
        {0.5, std::int64_t(1) << 40, HUGE_VAL},
        {0.5, -1073, std::ldexp(1.0, -1074)},
        {0.5, -1100, 0.0},
        {0.0, 5000, 0.0},
    };
    for (number const& x : table) {
        scaled const s{x.mantissa, x.exponent};
        EXPECT_EQ(s.value(), x.value) << x.mantissa << " * 2^" << x.exponent;
    }
    EXPECT_EQ((scaled{0.75, 2}.log_of_value()), std::log(3.0));
    EXPECT_EQ((scaled{0.75, 4000}.log_of_value()), std::log(0.75) + 4000 * scaling::ln2);
    EXPECT_EQ((scaled{0.75, 4000}.log()), walking::log_of(0.75, 4000));

    scaled product = scaled::one();
    product.times(3);
    EXPECT_EQ(product.mantissa, 0.75);
    EXPECT_EQ(product.exponent, 2);
    for (int i = 0; i < 1000; ++i) product.times(1e10);
    EXPECT_GE(product.mantissa, 0.5);
    EXPECT_LT(product.mantissa, 1.0);
    EXPECT_NEAR(product.log(), std::log(3.0) + 1000 * std::log(1e10), 1e-9);
}

// Weights of any size: a sum of squares past the double range, kept in its
// own scale; an overflowed plain weight makes it infinite.
TEST(WalkRecord, TakesWeightsOfAnySize) {
    walking::walk_record record(2);
    record.add(0.75, 4000);   // 0.75 * 2^4000
    record.add(1.0, 0);
    record.add(0.5, -3000);
    double const ln2 = std::log(2.0);
    EXPECT_NEAR(record.log_square_sum(), 2 * (std::log(0.75) + 4000 * ln2), 1e-9);
    std::vector<double> const top = record.sorted();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_NEAR(top[0], std::log(0.75) + 4000 * ln2, 1e-9);
    EXPECT_DOUBLE_EQ(top[1], 0.0);
    record.add(HUGE_VAL, 0);
    record.add(std::nan(""), 0);
    EXPECT_EQ(record.walks, 5u);
    EXPECT_EQ(record.log_square_sum(), HUGE_VAL);
    EXPECT_EQ(record.sorted()[0], HUGE_VAL);
    EXPECT_EQ(walking::walk_record(3).log_square_sum(), -HUGE_VAL);
}

// On a path of 1,500 vertices the weights pass 2^512 within walks, where the
// extended arithmetic rescales the estimate: all the recorded weights still
// add up to the number of walks times the estimate.
TEST_F(PrefixTest, RecordedWeightsAddUpToTheEstimate) {
    unsigned int const n = 1500, samples = 20;
    edge_list edges;
    for (int v = 0; v + 1 < static_cast<int>(n); ++v) edges.push_back({v, v + 1});
    hypergraph h(n - 1, n);
    read_edges(h, edges);
    uniform::generate(7);
    walking::walk_record record(samples);
    std::int64_t exponent = 0;
    double const value = estimate_prefix<extended_arithmetic>(h, n - 1, samples, exponent,
                                                              test_plan, nullptr, nullptr, &record);
    double const log_estimate = std::log(value) + static_cast<double>(exponent) * std::log(2.0);
    std::vector<double> const top = record.sorted();
    ASSERT_EQ(top.size(), samples);
    EXPECT_GT(top[0], 512 * std::log(2.0));
    double sum = 0, squares = 0;
    for (double l : top) {
        sum += std::exp(l - top[0]);
        squares += std::exp(2 * (l - top[0]));
    }
    EXPECT_NEAR(std::log(sum) + top[0], std::log(double(samples)) + log_estimate, 1e-10);
    EXPECT_NEAR(std::log(squares) + 2 * top[0], record.log_square_sum(), 1e-10);
}
