// The shuffled order: construction, the forward Fisher-Yates reshuffle with
// scripted draws, and the cursor with its skip marks.
#include <string>

#include "helpers.h"

namespace {

class PermutationTest : public ScriptedDraws {};

uints order_of(Permutation const& p) { return uints(p.order, p.order + p.size); }
uints inverse_of(Permutation const& p) { return uints(p.inverse, p.inverse + p.size); }

// Hands out items until next() reports the order used up.
uints walk(Permutation& p) {
    uints items;
    for (unsigned int t = p.next(); t < p.size; t = p.next()) items.push_back(t);
    return items;
}

TEST_F(PermutationTest, StartsAsTheIdentity) {
    Permutation p(4);
    EXPECT_EQ(p.size, 4u);
    EXPECT_EQ(p.cursor, 0u);
    EXPECT_EQ(order_of(p), uints({0, 1, 2, 3}));
    EXPECT_EQ(inverse_of(p), uints({0, 1, 2, 3}));
    for (unsigned int i = 0; i < 4; ++i) EXPECT_EQ(p.skip[i], 0);
    EXPECT_EQ(walk(p), uints({0, 1, 2, 3}));
}

// Each reshuffle starts from the order the previous one left.
TEST_F(PermutationTest, ReshufflesTheCurrentOrderInPlace) {
    struct row {
        double first, second;
        uints order, inverse;
    } const rows[] = {
        {0.9, 0.1, {2, 1, 0}, {2, 1, 0}},
        {0.4, 0.6, {1, 0, 2}, {1, 0, 2}},
        {0.2, 0.7, {1, 2, 0}, {2, 0, 1}},
    };
    Permutation p(3);
    for (auto const& r : rows) {
        SCOPED_TRACE("draws " + std::to_string(r.first) + ", " + std::to_string(r.second));
        uniform::script({r.first, r.second});
        p.random();
        EXPECT_EQ(uniform::drawn(), 2u);
        EXPECT_EQ(order_of(p), r.order);
        EXPECT_EQ(inverse_of(p), r.inverse);
    }
}

TEST_F(PermutationTest, RandomClearsSkipMarksAndRewinds) {
    Permutation p(3);
    p.skip[0] = p.skip[2] = 1;
    p.cursor = 2;
    uniform::script({0.0, 0.0});
    p.random();
    EXPECT_EQ(p.cursor, 0u);
    for (unsigned int i = 0; i < 3; ++i) EXPECT_EQ(p.skip[i], 0) << "position " << i;
    EXPECT_EQ(walk(p), uints({0, 1, 2}));
}

TEST_F(PermutationTest, NextPassesOverSkippedPositions) {
    struct row {
        char const* name;
        std::vector<unsigned int> skipped;  // positions marked before walking
        uints items;
    } const rows[] = {
        {"nothing skipped", {}, {2, 1, 3, 0}},
        {"a run in the middle", {1, 2}, {2, 0}},
        {"the last position", {3}, {2, 1, 3}},
        {"all after the first", {1, 2, 3}, {2}},
        // The estimator never leaves the cursor on a skipped position, and
        // next() hands out the item at the cursor without looking.
        {"the cursor's own position", {0}, {2, 1, 3, 0}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        Permutation p(4);
        // 4 * 0.6 swaps positions 0 and 2 (2 1 0 3), 3 * 0.0 keeps position 1,
        // 2 * 0.9 swaps positions 2 and 3.
        uniform::script({0.6, 0.0, 0.9});
        p.random();
        ASSERT_EQ(order_of(p), uints({2, 1, 3, 0}));
        for (unsigned int position : r.skipped) p.skip[position] = 1;
        EXPECT_EQ(walk(p), r.items);
        EXPECT_EQ(p.cursor, 0u);
    }
}

TEST_F(PermutationTest, UsedUpOrderReturnsSizeAndRewinds) {
    Permutation p(3);
    EXPECT_EQ(walk(p), uints({0, 1, 2}));
    EXPECT_EQ(p.cursor, 0u);  // walk() stopped on the rewinding call
    EXPECT_EQ(p.next(), 0u);
    p.cursor = 3;
    EXPECT_EQ(p.next(), 3u);
    EXPECT_EQ(p.cursor, 0u);
    // The marks stay until the next reshuffle.
    p.skip[1] = 1;
    EXPECT_EQ(walk(p), uints({0, 2}));
    EXPECT_EQ(walk(p), uints({0, 2}));
}

TEST_F(PermutationTest, ZeroAndOneItemsDrawNothing) {
    Permutation none(0);
    none.random();
    EXPECT_EQ(none.cursor, 0u);
    EXPECT_EQ(none.next(), 0u);

    Permutation one(1);
    one.skip[0] = 1;
    one.random();
    EXPECT_EQ(one.skip[0], 0);
    EXPECT_EQ(walk(one), uints({0}));
    EXPECT_EQ(uniform::drawn(), 0u);
}

TEST_F(PermutationTest, ManyReshufflesStayPermutations) {
    uniform::generate(99);
    Permutation p(50);
    std::vector<unsigned int> first_seen(50, 0);
    for (int round = 0; round < 2000; ++round) {
        p.random();
        uints order = order_of(p), inverse = inverse_of(p);
        std::vector<bool> seen(50, false);
        for (unsigned int pos = 0; pos < 50; ++pos) {
            ASSERT_LT(order[pos], 50u);
            ASSERT_FALSE(seen[order[pos]]);
            seen[order[pos]] = true;
            ASSERT_EQ(inverse[order[pos]], pos);
        }
        ++first_seen[order[0]];
    }
    EXPECT_EQ(uniform::drawn(), 2000u * 49u);
    // Every item should lead some order: a shuffle that never moves item k
    // to the front would leave zeros here.
    for (unsigned int k = 0; k < 50; ++k) EXPECT_GT(first_seen[k], 0u) << "item " << k;
}

}  // namespace
