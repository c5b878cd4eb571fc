/*
 * Checks that TItemMovement records moves as (from, to) pairs and replays them on lists. prepare
 * gathers the chosen items at a destination, and apply performs each move in order as
 * remove-at-from, insert-at-to. applyReverse brings the list back. Object lists clamp out-of-range
 * targets to the last element, while word and flag arrays skip such moves.
 */
#include "pixeldata/apItemMovement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qv::TItemMovement;

namespace {

// Builds "a0" to "a{count-1}" so each item's original index can be read from its text.
std::vector<std::string> aList(int count) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        list.push_back("a" + std::to_string(i));
    return list;
}

// Flattens the recorded moves into pairs so whole sequences compare with EXPECT_EQ.
std::vector<std::pair<int32_t, int32_t>> movesOf(const TItemMovement& movement) {
    std::vector<std::pair<int32_t, int32_t>> moves;
    for (const auto& move : movement.getMovements())
        moves.emplace_back(move.fromPos, move.toPos);
    return moves;
}

} // namespace

TEST(TItemMovement, preparedMovesGatherItemsAndReverseRestores) {
    struct Case {
        std::vector<int32_t> items;
        int32_t destination;
        bool skipSelf;
        std::vector<std::pair<int32_t, int32_t>> moves;
        std::vector<std::string> result;
    };
    // Case one traced: 2->3 gives a0 a1 a3 a2 a4..., then 5->4 brings a5 to index 4 and 7->5
    // brings a7 to index 5, so a2, a5 and a7 end up together at 3..5. In case two both moves take
    // index 1, because the first item has already left it. With skipSelf, item 3 already sits at
    // the destination and gets no move, and the remaining moves have equal ends, so the list stays
    // as it was.
    const Case cases[] = {
        {{2, 5, 7},
         3,
         false,
         {{2, 3}, {5, 4}, {7, 5}},
         {"a0", "a1", "a3", "a2", "a5", "a7", "a4", "a6", "a8", "a9"}},
        {{1, 2}, 5, false, {{1, 5}, {1, 5}}, {"a0", "a3", "a4", "a5", "a1", "a2", "a6", "a7", "a8", "a9"}},
        {{3, 4, 5}, 3, true, {{4, 4}, {5, 5}}, aList(10)},
        {{8, 9}, 0, false, {{8, 0}, {9, 1}}, {"a8", "a9", "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> items = c.items;
        TItemMovement movement;
        movement.prepare(items, c.destination, c.skipSelf);
        EXPECT_EQ(movesOf(movement), c.moves);
        auto list = aList(10);
        movement.apply(list);
        EXPECT_EQ(list, c.result);
        movement.applyReverse(list);
        EXPECT_EQ(list, aList(10));
    }
}

TEST(TItemMovement, prepareStartsAfresh) {
    TItemMovement movement;
    movement.addMovement(1, 2);
    std::vector<int32_t> items{4};
    // The earlier (1, 2) move is dropped and only the prepared move remains.
    movement.prepare(items, 0, false);
    EXPECT_EQ(movesOf(movement), (std::vector<std::pair<int32_t, int32_t>>{{4, 0}}));
}

TEST(TItemMovement, objectListsLimitIndexesToTheLastElement) {
    TItemMovement movement;
    // On a list of three, target 7 is clamped to index 2, so a1 goes to the end.
    movement.addMovement(1, 7);
    auto list = aList(3);
    movement.apply(list);
    EXPECT_EQ(list, (std::vector<std::string>{"a0", "a2", "a1"}));
    movement.applyReverse(list);
    EXPECT_EQ(list, aList(3));
    std::vector<std::string> empty;
    movement.apply(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(TItemMovement, delayAndFlagArraysIgnoreMovesOutside) {
    TItemMovement movement;
    movement.addMovement(0, 2);
    movement.addMovement(1, 7); // outside: nothing
    qv::TWordArray delays{10, 20, 30};
    // Only 0->2 acts here; unlike with object lists, the 1->7 move is not clamped.
    movement.apply(delays);
    EXPECT_EQ(delays, (qv::TWordArray{20, 30, 10}));
    movement.applyReverse(delays);
    EXPECT_EQ(delays, (qv::TWordArray{10, 20, 30}));

    qv::TBoolArray flags{true, false, false};
    movement.apply(flags);
    EXPECT_EQ(flags, (qv::TBoolArray{false, false, true}));
    movement.applyReverse(flags);
    EXPECT_EQ(flags, (qv::TBoolArray{true, false, false}));
}
