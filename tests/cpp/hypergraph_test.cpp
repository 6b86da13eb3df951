// The hypergraph store: construction, both readers, the random generator, and
// the two input checks the R binding runs before trusting the arrays.
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "helpers.h"

namespace {

class HypergraphTest : public ScriptedDraws {};
class RandomHypergraphTest : public ScriptedDraws {};

// Edge lists as stored, in their own order.
std::vector<uints> edges_of(hypergraph const& h) {
    std::vector<uints> out;
    for (unsigned int e = 0; e < h.nedges; ++e) out.push_back(contents(h.edges[e]));
    return out;
}

std::vector<uints> incidence_of(hypergraph const& h) {
    std::vector<uints> out;
    for (unsigned int v = 0; v < h.nvertices; ++v) out.push_back(contents(h.vertexedges[v]));
    return out;
}

// The incidence lists must be ascending and mirror the edge lists exactly,
// copies included: vertex v lists edge e as often as edge e names v.
void expect_incidence_mirrors_edges(hypergraph const& h) {
    std::vector<std::vector<unsigned int>> times(h.nvertices, uints(h.nedges, 0));
    for (unsigned int e = 0; e < h.nedges; ++e)
        for (unsigned int v : contents(h.edges[e])) {
            ASSERT_LT(v, h.nvertices);
            ++times[v][e];
        }
    for (unsigned int v = 0; v < h.nvertices; ++v) {
        uints incident = contents(h.vertexedges[v]);
        uints expected;
        for (unsigned int e = 0; e < h.nedges; ++e) expected.insert(expected.end(), times[v][e], e);
        EXPECT_EQ(incident, expected) << "incidence list of vertex " << v;
    }
}

TEST_F(HypergraphTest, TakesTheEdgeCountFirst) {
    hypergraph h(2, 5);
    EXPECT_EQ(h.nedges, 2u);
    EXPECT_EQ(h.nvertices, 5u);
    for (unsigned int e = 0; e < 2; ++e) EXPECT_EQ(h.edges[e].size, 0u);
    for (unsigned int v = 0; v < 5; ++v) EXPECT_EQ(h.vertexedges[v].size, 0u);

    hypergraph none(0, 0);
    EXPECT_EQ(none.nedges, 0u);
    EXPECT_EQ(none.nvertices, 0u);
}

struct read_case {
    char const* name;
    unsigned int n;
    std::vector<int> sizes;
    std::vector<int> indices;
    std::vector<uints> edges;
    std::vector<uints> incidence;
};

std::vector<read_case> const read_cases = {
    {"two overlapping edges", 3, {2, 3}, {0, 1, 1, 2, 0}, {{0, 1}, {1, 2, 0}}, {{0, 1}, {0, 1}, {1}}},
    {"a repeated vertex is kept", 2, {2}, {1, 1}, {{1, 1}}, {{}, {0, 0}}},
    {"an empty edge first", 2, {0, 2}, {1, 0}, {{}, {1, 0}}, {{1}, {1}}},
    {"no edges", 4, {}, {}, {}, {{}, {}, {}, {}}},
    {"no vertices", 0, {0, 0}, {}, {{}, {}}, {}},
    {"vertex listed late in the order", 4, {1, 2, 1}, {3, 3, 0, 3}, {{3}, {3, 0}, {3}},
     {{1}, {}, {}, {0, 1, 2}}},
};

TEST_F(HypergraphTest, ReadBuildsEdgesAndAscendingIncidenceLists) {
    for (auto const& c : read_cases) {
        SCOPED_TRACE(c.name);
        unsigned int m = static_cast<unsigned int>(c.sizes.size());
        hypergraph h(m, c.n);
        h.read(c.sizes.data(), c.indices.data());
        EXPECT_EQ(edges_of(h), c.edges);
        EXPECT_EQ(incidence_of(h), c.incidence);
    }
}

TEST_F(HypergraphTest, SignedAndUnsignedReadAgree) {
    for (auto const& c : read_cases) {
        SCOPED_TRACE(c.name);
        unsigned int m = static_cast<unsigned int>(c.sizes.size());
        uints usizes(c.sizes.begin(), c.sizes.end());
        uints uindices(c.indices.begin(), c.indices.end());
        hypergraph from_signed(m, c.n), from_unsigned(m, c.n);
        from_signed.read(c.sizes.data(), c.indices.data());
        from_unsigned.read(usizes.data(), uindices.data());
        EXPECT_EQ(edges_of(from_unsigned), edges_of(from_signed));
        EXPECT_EQ(incidence_of(from_unsigned), incidence_of(from_signed));
    }
}

TEST_F(HypergraphTest, ReadingAgainLeavesOnlyTheSecondHypergraph) {
    hypergraph h(2, 3);
    read_edges(h, {{0, 1}, {1, 2, 0}});
    read_edges(h, {{2}, {}});
    EXPECT_EQ(edges_of(h), (std::vector<uints>{{2}, {}}));
    EXPECT_EQ(incidence_of(h), (std::vector<uints>{{}, {}, {0}}));

    uints const sizes = {1, 1}, indices = {0, 0};
    h.read(sizes.data(), indices.data());
    EXPECT_EQ(edges_of(h), (std::vector<uints>{{0}, {0}}));
    EXPECT_EQ(incidence_of(h), (std::vector<uints>{{0, 1}, {}, {}}));
}

TEST_F(HypergraphTest, ReadOfAScrambledHypergraphMirrorsItsEdges) {
    uniform::generate(7);
    unsigned int const n = 40, m = 60;
    std::vector<int> sizes, indices;
    for (unsigned int e = 0; e < m; ++e) {
        int size = static_cast<int>(unif_rand() * 8);
        sizes.push_back(size);
        for (int i = 0; i < size; ++i) indices.push_back(static_cast<int>(unif_rand() * n));
    }
    hypergraph h(m, n);
    h.read(sizes.data(), indices.data());
    expect_incidence_mirrors_edges(h);
}

// Scripted draws: edge 0 takes vertex 0 (0.1 < 0.5) and not 1 (0.7) nor 2
// (0.5 is not below 0.5); edge 1 takes 1 and 2.
TEST_F(RandomHypergraphTest, JoinsAVertexWhenPExceedsItsDraw) {
    hypergraph h(2, 3);
    uniform::script({0.1, 0.7, 0.5, 0.9, 0.2, 0.3});
    h.random(0.5);
    EXPECT_EQ(uniform::drawn(), 6u);
    EXPECT_EQ(edges_of(h), (std::vector<uints>{{0}, {1, 2}}));
    EXPECT_EQ(incidence_of(h), (std::vector<uints>{{0}, {1}, {1}}));
}

TEST_F(RandomHypergraphTest, DrawsOncePerEdgeAndVertexWhateverP) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const almost_one = 1.0 - 0x1.0p-53;
    struct row {
        char const* name;
        double p;
        std::vector<double> draws;
        std::vector<uints> edges;
    } const rows[] = {
        {"NaN joins nothing", nan, {0.0, 0.1, 0.2, 0.3, 0.4, 0.5}, {{}, {}}},
        {"p = 1 joins everything", 1.0, {almost_one, 0.0, 0.5, almost_one, almost_one, 0.9},
         {{0, 1, 2}, {0, 1, 2}}},
        {"p above 1", 3.5, {0.9, 0.9, 0.9, 0.0, 0.0, 0.0}, {{0, 1, 2}, {0, 1, 2}}},
        {"p = 0 joins nothing, even on a draw of 0", 0.0, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, {{}, {}}},
        {"negative p", -1.0, {0.0, 0.5, 0.0, 0.5, 0.0, 0.5}, {{}, {}}},
        {"draws are edge-major", 0.5, {0.9, 0.9, 0.1, 0.1, 0.9, 0.9}, {{2}, {0}}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        hypergraph h(2, 3);
        read_edges(h, {{1}, {0, 2}});  // replaced by random()
        uniform::script(r.draws);
        h.random(r.p);
        EXPECT_EQ(uniform::drawn(), 6u);
        EXPECT_EQ(edges_of(h), r.edges);
        expect_incidence_mirrors_edges(h);
    }
}

TEST_F(RandomHypergraphTest, WithoutVerticesOrEdgesDrawsNothing) {
    hypergraph no_vertices(3, 0);
    no_vertices.random(0.5);
    EXPECT_EQ(edges_of(no_vertices), (std::vector<uints>{{}, {}, {}}));

    hypergraph no_edges(0, 3);
    no_edges.random(0.5);
    EXPECT_EQ(incidence_of(no_edges), (std::vector<uints>{{}, {}, {}}));
    EXPECT_EQ(uniform::drawn(), 0u);
}

TEST_F(RandomHypergraphTest, TwiceDrawsTwiceAndReplaces) {
    hypergraph h(2, 3);
    uniform::script({0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.9, 0.9, 0.1, 0.9, 0.9, 0.9});
    h.random(0.5);
    EXPECT_EQ(edges_of(h), (std::vector<uints>{{0, 1, 2}, {0, 1, 2}}));
    h.random(0.5);
    EXPECT_EQ(uniform::drawn(), 12u);
    EXPECT_EQ(edges_of(h), (std::vector<uints>{{2}, {}}));
    EXPECT_EQ(incidence_of(h), (std::vector<uints>{{}, {}, {0}}));
}

TEST_F(RandomHypergraphTest, BiggerHypergraphGetsAscendingMirroredLists) {
    uniform::generate(2024);
    hypergraph h(50, 30);
    read_edges(h, edge_list(50, std::vector<int>{29, 0}));  // stale lists to replace
    h.random(0.3);
    EXPECT_EQ(uniform::drawn(), 50u * 30u);
    for (unsigned int e = 0; e < h.nedges; ++e) {
        uints edge = contents(h.edges[e]);
        for (std::size_t i = 1; i < edge.size(); ++i) EXPECT_LT(edge[i - 1], edge[i]);
    }
    expect_incidence_mirrors_edges(h);
}

// read() trusts its caller; in the test builds the index checks stop a vertex
// past the end before it is written anywhere.
TEST_F(HypergraphTest, AVertexPastTheEndStopsATestBuildAtOnce) {
    EXPECT_DEATH(
        {
            hypergraph h(1, 3);
            read_edges(h, {{0, 5}});
        },
        "index out of range");
}

TEST_F(HypergraphTest, DistinctVerticesReportsTheLowestEdgeRepeatingAVertex) {
    struct row {
        char const* name;
        unsigned int n;
        edge_list edges;
        bool distinct;
        std::string message;
    } const rows[] = {
        {"distinct", 3, {{0, 1}, {1, 2, 0}, {}}, true, ""},
        {"no edges", 2, {}, true, ""},
        {"one repeat", 2, {{1, 1}}, false, "edge 0 names vertex 1 more than once"},
        {"lowest edge wins", 4, {{0, 1}, {2, 3, 2}, {3, 0, 3}}, false,
         "edge 1 names vertex 2 more than once"},
        {"repeat not adjacent", 4, {{3, 0, 1, 3}}, false, "edge 0 names vertex 3 more than once"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        hypergraph h(static_cast<unsigned int>(r.edges.size()), r.n);
        read_edges(h, r.edges);
        char problem[100] = "untouched";
        EXPECT_EQ(h.distinct_vertices(problem, sizeof problem), r.distinct);
        EXPECT_EQ(std::string(problem), r.distinct ? "untouched" : r.message);
    }
}

TEST_F(HypergraphTest, ReadableArraysChecksCountsSizesAndIndices) {
    struct row {
        char const* name;
        int n, m;
        std::vector<int> sizes, indices;
        std::string message;  // empty: accepted; otherwise how the complaint starts
    } const rows[] = {
        {"fine", 3, 2, {2, 1}, {0, 2, 1}, ""},
        {"no edges, no vertices", 0, 0, {}, {}, ""},
        {"empty edges need no vertices", 0, 2, {0, 0}, {}, ""},
        {"negative n", -1, 0, {}, {}, "the vertex count must not be negative (got -1)"},
        {"negative m", 2, -3, {}, {}, "the edge count must not be negative (got -3)"},
        {"negative size", 2, 2, {1, -1}, {0}, "edge 1 has a negative size (-1)"},
        {"sizes beyond an int", 2, 2, {INT_MAX, 1}, {},
         "the edge sizes add up to more vertex indices than an R vector can hold"},
        {"index too big", 3, 2, {1, 2}, {0, 1, 3},
         "edge 1 names vertex 3, outside 0..2 (vertices count from 0)"},
        {"negative index", 3, 1, {1}, {-1}, "edge 0 names vertex -1, outside 0..2 (vertices count from 0)"},
        {"any index without vertices", 0, 1, {1}, {0},
         "edge 0 names vertex 0"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        char problem[160] = "";
        bool ok = readable_arrays(r.n, r.m, r.sizes.data(), r.indices.data(), problem, sizeof problem);
        EXPECT_EQ(ok, r.message.empty());
        EXPECT_EQ(std::string(problem).substr(0, r.message.size()), r.message);
        if (r.message.empty()) {
            EXPECT_STREQ(problem, "");
        }
    }
}

}  // namespace

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33)) && \
    !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>

#include <velquist/core/estimator.h>

namespace {

// The bytes the C library's heap hands out at this moment.
double heap_in_use() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

struct heap_probe {
    double baseline;
    double peak;
};

void measure_heap(void* context) {
    heap_probe* probe = static_cast<heap_probe*>(context);
    double const used = heap_in_use() - probe->baseline;
    if (used > probe->peak) probe->peak = used;
}

// The memory guard refuses a call whose store and estimator would not fit;
// its figures must be those the heap really gives out, or it refuses too much
// or lets through what the system then cannot hold.
TEST_F(HypergraphTest, FootprintsMatchTheHeapWithinTenPercent) {
    struct row {
        char const* name;
        unsigned int n, m, size;
    } const rows[] = {
        {"mostly isolated vertices", 400000, 10, 2},
        {"sparse pairs", 200000, 100000, 2},
        {"3-uniform", 50000, 100000, 3},
        {"large edges", 3000, 2000, 150},
    };
    for (row const& r : rows) {
        std::vector<int> sizes(r.m, static_cast<int>(r.size)), indices;
        for (unsigned int e = 0; e < r.m; ++e)
            for (unsigned int i = 0; i < r.size; ++i)
                indices.push_back(static_cast<int>((e * 7919u + i * 13u) % r.n));
        heap_probe probe{heap_in_use(), 0.0};
        uniform::generate(11);
        {
            hypergraph h(r.m, r.n);
            h.read(sizes.data(), indices.data());
            // The whole hypergraph alone, with enough walks to reach the hook.
            std::int64_t exponent = 0;
            unsigned int const samples = 4 + (1u << 22) / r.n;
            estimate_prefix<plain_arithmetic>(h, r.m, samples, exponent, plan(), measure_heap,
                                              &probe);
        }
        double const predicted =
            store_footprint(r.n, r.m, sizes.data()) + estimator_footprint(r.n, r.m, sizes.data(), false);
        ASSERT_GT(probe.peak, 0.0) << r.name << ": the hook was never called";
        EXPECT_NEAR(probe.peak, predicted, 0.1 * predicted) << r.name;
    }
}
}  // namespace
#endif
