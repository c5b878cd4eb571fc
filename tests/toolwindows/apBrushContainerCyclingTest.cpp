// Stepping through a brush container's brushes: the direction of the turn,
// wrapping at both ends past the empty first entry, and the window's hook.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/framework/apBitmapBrush.h"
#include "toolwindows/apBrushContainer.h"
#include "toolwindows/apBrushContainerCycling.h"

namespace qv {
namespace {

struct TCycleCase {
    int32_t brushes;
    int32_t start;
    int32_t delta;
    int32_t expected;
};

TEST(TBrushContainerCycling, stepsByTheSignWrapAndSkipTheEmptyEntry) {
    // Only the empty entry; forwards and backwards, wrapping past the empty
    // entry; no turn, no step; one brush comes back to itself; a start
    // beyond the end counts from 0.
    const TCycleCase cases[] = {
        {0, 0, 1, -1}, {3, 0, 1, 1}, {3, 0, -1, 3}, {3, 1, 1, 2}, {3, 3, 1, 1},  {3, 1, -1, 3},
        {3, 2, -5, 1}, {3, 2, 7, 3}, {3, 2, 0, -1}, {1, 1, 1, 1}, {1, 0, -1, 1}, {3, 99, 1, 1},
    };
    for (const TCycleCase& c : cases) {
        TBrushContainer container;
        TBitmapBrush brush;
        ASSERT_TRUE(brush.createRectangle(2, 2));
        for (int32_t i = 0; i < c.brushes; ++i)
            ASSERT_NE(container.addEntry(brush), nullptr);
        EXPECT_EQ(findCycledBrush(container, c.start, c.delta), c.expected)
            << c.brushes << " brushes, start " << c.start << ", delta " << c.delta;
    }
}

TEST(TBrushContainerCycling, theHookReportsWhetherAWindowTookTheStep) {
    std::vector<int32_t> steps;
    EXPECT_FALSE(cycleSelectedBrush(1));
    setBrushContainerCycler([&](int32_t delta) { steps.push_back(delta); });
    EXPECT_TRUE(cycleSelectedBrush(-2));
    setBrushContainerCycler({});
    EXPECT_FALSE(cycleSelectedBrush(3));
    EXPECT_EQ(steps, std::vector<int32_t>{-2});
}

} // namespace
} // namespace qv
