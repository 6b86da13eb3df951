// The counted index list: sizing, single writes, masks and copies.
#include <climits>
#include <string>

#include "counting_heap.h"
#include "helpers.h"

namespace {

class ListTest : public ScriptedDraws {};

TEST_F(ListTest, StartsEmptyAndSetsizeReplacesTheStorage) {
    list l;
    EXPECT_EQ(l.size, 0u);
    EXPECT_EQ(l.elements, nullptr);

    l.setsize(5);
    EXPECT_EQ(l.size, 5u);
    ASSERT_NE(l.elements, nullptr);
    for (unsigned int i = 0; i < 5; ++i) l.elements[i] = 10 + i;

    l.setsize(0);
    EXPECT_EQ(l.size, 0u);
    EXPECT_EQ(l.elements, nullptr);
    l.setsize(2);
    EXPECT_EQ(l.size, 2u);
}

// Most vertices of a large sparse hypergraph lie in no edge; their empty
// incidence lists must not cost a heap block each.
TEST_F(ListTest, EmptyListsTakeNoHeapBlock) {
    hypergraph h(2, 1000);
    long const before = heap::live();
    read_edges(h, {{0, 1}, {}});
    // Edge 0's list and the incidence lists of vertices 0 and 1, nothing else.
    EXPECT_EQ(heap::live() - before, 3);
    EXPECT_EQ(h.vertexedges[500].elements, nullptr);
    EXPECT_EQ(h.edges[1].elements, nullptr);
}

TEST_F(ListTest, SetelementWritesOnlyInsideTheList) {
    unsigned int const start[] = {7, 8, 9};
    struct row {
        unsigned int position;
        uints expected;
    } const rows[] = {
        {0, {42, 8, 9}},
        {2, {7, 8, 42}},
        {3, {7, 8, 9}},  // position == size: nothing happens
        {UINT_MAX, {7, 8, 9}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE("position " + std::to_string(r.position));
        list l;
        l.set_list(3, start);
        l.setelement(r.position, 42);
        EXPECT_EQ(contents(l), r.expected);
    }
    list empty;
    empty.setelement(0, 1);
    EXPECT_EQ(empty.size, 0u);
}

TEST_F(ListTest, SetKeepsThePositionsOfNonzeroMaskBytes) {
    struct row {
        char const* name;
        std::vector<unsigned char> mask;
        unsigned int length;
        uints expected;
    } const rows[] = {
        {"any nonzero byte counts", {0, 2, 0, 1}, 4, {1, 3}},
        {"length 0", {1, 1}, 0, {}},
        {"all zero", {0, 0, 0}, 3, {}},
        {"only the first length bytes", {1, 0, 1, 1}, 3, {0, 2}},
        {"all set", {1, 1, 1}, 3, {0, 1, 2}},
        {"byte 255", {0, 0, 255}, 3, {2}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        list l;
        unsigned int const old[] = {5, 6, 7, 8, 9};
        l.set_list(5, old);  // whatever was there is replaced
        l.set(r.length, reinterpret_cast<bool const*>(r.mask.data()));
        EXPECT_EQ(l.size, r.expected.size());
        EXPECT_EQ(contents(l), r.expected);
    }
}

TEST_F(ListTest, SetListCopiesUnsignedValues) {
    unsigned int const values[] = {3, 1, 4, 1, 5, UINT_MAX};
    list l;
    l.set_list(6, values);
    EXPECT_EQ(contents(l), uints({3, 1, 4, 1, 5, UINT_MAX}));
    EXPECT_NE(l.elements, values);  // a copy, not the caller's array

    l.set_list(2, values);
    EXPECT_EQ(contents(l), uints({3, 1}));

    l.set_list(0, values);
    EXPECT_EQ(l.size, 0u);
    l.set_list(0, static_cast<unsigned int const*>(nullptr));
    EXPECT_EQ(l.size, 0u);
}

TEST_F(ListTest, SetListOfIntsKeepsTheBits) {
    int const values[] = {0, 5, -1, INT_MIN, INT_MAX, -2};
    list l;
    l.set_list(6, values);
    EXPECT_EQ(contents(l), uints({0u, 5u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFEu}));

    l.set_list(1, values + 2);
    EXPECT_EQ(contents(l), uints({0xFFFFFFFFu}));

    l.set_list(0, values);
    EXPECT_EQ(l.size, 0u);
    l.set_list(0, static_cast<int const*>(nullptr));
    EXPECT_EQ(l.size, 0u);
}

}  // namespace
