/*
 * Tests the oval calculator's two outputs for one size: an ordered outline of dots and one filled
 * scanline run (offset, width) per row. A table fixes both outputs for small ovals. Property tests
 * over every size up to 24 x 24 check that each dot lies inside its row's run and that the runs
 * are mirror-symmetric. A small subclass sets the runs directly, to test the base class on its
 * own: tracing dots from runs, computing areas, dropping empty runs and resetting. In every test
 * `setSize` comes first, then `calculateDots` or `calculateScanlines`.
 */
#include "core/apOvalCalculator.h"

#include "core/apGlobalDefinitions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace qv {
namespace {

// Reads dots by index from 0 to `getDotCount() - 1` into a vector, so the whole sequence compares
// in one expectation.
std::vector<TPoint> dotsOf(const TPrimitiveShapeCalculator& calculator) {
    std::vector<TPoint> dots;
    for (int32_t i = 0; i < calculator.getDotCount(); ++i)
        dots.push_back(calculator.getDot(i));
    return dots;
}

std::vector<std::pair<int32_t, int32_t>> scanlinesOf(const TPrimitiveShapeCalculator& calculator) {
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (const TScanlineArea& run : calculator.getScanlineAreas())
        runs.emplace_back(run.offset, run.width);
    return runs;
}

// `dots` are in the order the calculator lists them. `scanlines` holds one (offset, width) pair
// per row, from the top down.
struct OvalCase {
    int32_t width, height;
    std::vector<TPoint> dots; // empty: only the count is checked
    int32_t dotCount;
    std::vector<std::pair<int32_t, int32_t>> scanlines;
};

const std::vector<OvalCase>& ovalTable() {
    // For 3 x 3 the outline starts at the right middle (2, 1), goes up to (1, 0), left to (0, 1)
    // and down to (1, 2). With y growing downward this is counter-clockwise on screen. The fill is
    // (1, 1), (0, 3), (1, 1): only x = 1 in the top and bottom rows. The 10 x 6 entry checks only
    // its count of 20.
    static const std::vector<OvalCase> table = {
        {1, 1, {{0, 0}}, 1, {{0, 1}}},
        {3, 3, {{2, 1}, {1, 0}, {0, 1}, {1, 2}}, 4, {{1, 1}, {0, 3}, {1, 1}}},
        {5,
         5,
         {{4, 2}, {4, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 3}},
         12,
         {{1, 3}, {0, 5}, {0, 5}, {0, 5}, {1, 3}}},
        {6,
         4,
         {{5, 1}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 2}},
         12,
         {{1, 4}, {0, 6}, {0, 6}, {1, 4}}},
        {10, 6, {}, 20, {{2, 6}, {1, 8}, {0, 10}, {0, 10}, {1, 8}, {2, 6}}},
        {5,
         2,
         {{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}},
         10,
         {{0, 5}, {0, 5}}},
        // Width 1: a column listed down the middle and back.
        {1,
         5,
         {{0, 2}, {0, 1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 3}},
         8,
         {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}},
        {1, 2, {{0, 0}, {0, 1}}, 2, {{0, 1}, {0, 1}}},
        {2, 1, {{1, 0}, {0, 0}}, 2, {{0, 2}}},
        {4, 1, {{3, 0}, {2, 0}, {1, 0}, {0, 0}, {1, 0}, {2, 0}}, 6, {{0, 4}}},
        {2, 2, {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, 4, {{0, 2}, {0, 2}}},
    };
    return table;
}

TEST(TOvalCalculator, dotsAndScanlinesOfSmallOvals) {
    for (const OvalCase& c : ovalTable()) {
        // Tags any failure in the loop with the size of the case being checked.
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TOvalCalculator oval;
        oval.setSize(c.width, c.height);
        oval.calculateDots();
        EXPECT_EQ(oval.getDotCount(), c.dotCount);
        if (!c.dots.empty()) {
            EXPECT_EQ(dotsOf(oval), c.dots);
        }
        // Both areas span exactly the requested size from the origin, for outline and fill alike.
        EXPECT_EQ(oval.getContentArea(), TRectangle::fromValues(0, 0, c.width, c.height));
        EXPECT_EQ(oval.getOverallArea(), TRectangle::fromValues(0, 0, c.width, c.height));

        // A second calculator, so the scanline result does not rest on state left by
        // `calculateDots`.
        TOvalCalculator filled;
        filled.setSize(c.width, c.height);
        filled.calculateScanlines();
        EXPECT_EQ(scanlinesOf(filled), c.scanlines);
        EXPECT_EQ(filled.getOverallArea(), TRectangle::fromValues(0, 0, c.width, c.height));
    }
}

TEST(TOvalCalculator, tenBySixOutlineIsClosedAndCounterClockwise) {
    TOvalCalculator oval;
    oval.setSize(10, 6);
    oval.calculateDots();
    const auto dots = dotsOf(oval);
    ASSERT_EQ(dots.size(), 20u);
    // The outline starts at the right edge just above the middle and ends just below it, at (9, 2)
    // and (9, 3).
    EXPECT_EQ(dots.front(), (TPoint{9, 2}));
    EXPECT_EQ(dots.back(), (TPoint{9, 3}));
    // Neighbouring dots touch (8-connected), including last to first.
    for (size_t i = 0; i < dots.size(); ++i) {
        // The modulo pairs the last dot with the first, so the loop must close as well as be
        // continuous.
        const TPoint a = dots[i], b = dots[(i + 1) % dots.size()];
        EXPECT_LE(std::abs(a.x - b.x), 1) << i;
        EXPECT_LE(std::abs(a.y - b.y), 1) << i;
    }
    std::set<std::pair<int32_t, int32_t>> distinct;
    for (const TPoint& dot : dots)
        distinct.insert({dot.x, dot.y});
    // Twenty distinct positions for twenty dots: at this size no pixel is listed twice.
    EXPECT_EQ(distinct.size(), 20u);
}

TEST(TOvalCalculator, narrowOvalsListSomePixelsTwice) {
    TOvalCalculator oval;
    oval.setSize(3, 8);
    oval.calculateDots();
    std::map<std::pair<int, int>, int> seen;
    for (const TPoint& dot : dotsOf(oval))
        ++seen[{dot.x, dot.y}];
    // In a 3-wide oval, (1, 1) and (1, 6) are each listed twice by the outline.
    EXPECT_EQ((seen[{1, 1}]), 2);
    EXPECT_EQ((seen[{1, 6}]), 2);
}

TEST(TOvalCalculator, outlineLiesOnTheBorderOfTheFilledOval) {
    for (int32_t w = 1; w <= 24; ++w)
        for (int32_t h = 1; h <= 24; ++h) {
            TOvalCalculator outline, filled;
            outline.setSize(w, h);
            outline.calculateDots();
            filled.setSize(w, h);
            filled.calculateScanlines();
            // The fill has exactly one run per row for every size, even where width or height is
            // 1.
            ASSERT_EQ(static_cast<int32_t>(filled.getScanlineAreas().size()), h) << w << "x" << h;
            for (const TPoint& dot : dotsOf(outline)) {
                ASSERT_GE(dot.y, 0);
                ASSERT_LT(dot.y, h);
                const TScanlineArea run = filled.getScanlineAreas()[static_cast<size_t>(dot.y)];
                EXPECT_GE(dot.x, run.offset) << w << "x" << h;
                EXPECT_LT(dot.x, run.offset + run.width) << w << "x" << h;
            }
            // Symmetric left to right and top to bottom.
            for (int32_t y = 0; y < h; ++y) {
                const TScanlineArea run = filled.getScanlineAreas()[static_cast<size_t>(y)];
                const TScanlineArea mirrored = filled.getScanlineAreas()[static_cast<size_t>(h - 1 - y)];
                // The left margin equals the right margin. For example, the 5 x 5 top row (1, 3)
                // leaves 5 - (1 + 3) = 1 on the right.
                EXPECT_EQ(run.offset, w - (run.offset + run.width)) << w << "x" << h << " row " << y;
                // Row y and row h - 1 - y are equal runs.
                EXPECT_EQ(run, mirrored) << w << "x" << h << " row " << y;
            }
        }
}

TEST(TOvalCalculator, emptySizesGiveNothing) {
    // Zero or negative width or height yields no dots, an empty content area and no runs.
    for (auto [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 5}, {5, 0}, {-3, 4}}) {
        TOvalCalculator oval;
        oval.setSize(w, h);
        oval.calculateDots();
        EXPECT_EQ(oval.getDotCount(), 0);
        EXPECT_TRUE(oval.getContentArea().isEmpty());
        oval.calculateScanlines();
        EXPECT_TRUE(oval.getScanlineAreas().empty());
    }
}

TEST(TOvalCalculator, setSizeResetsThePreviousShape) {
    TOvalCalculator oval;
    oval.setSize(5, 5);
    oval.calculateScanlines();
    // Changing the size clears the dots, the runs and the fourth quadrant left by the previous
    // shape. Recalculating then gives the same 3 x 3 outline as the table.
    oval.setSize(3, 3);
    EXPECT_EQ(oval.getDotCount(), 0);
    EXPECT_TRUE(oval.getScanlineAreas().empty());
    EXPECT_TRUE(oval.getFourthQuadrant().empty());
    oval.calculateDots();
    EXPECT_EQ(dotsOf(oval), (std::vector<TPoint>{{2, 1}, {1, 0}, {0, 1}, {1, 2}}));
}

TEST(TPrimitiveShapeCalculator, getDotOutsideTheCountIsUndefined) {
    TOvalCalculator oval;
    oval.setSize(3, 3);
    oval.calculateDots();
    // Index -1 and index `getDotCount()` both lie outside the list and return `gUndefinedPoint`.
    EXPECT_EQ(oval.getDot(-1), gUndefinedPoint);
    EXPECT_EQ(oval.getDot(oval.getDotCount()), gUndefinedPoint);
    EXPECT_EQ(oval.getDot(0), (TPoint{2, 1}));
}

// A calculator whose scanlines are set by the test.
class TScanlineShape : public TPrimitiveShapeCalculator {
public:
    explicit TScanlineShape(std::vector<TScanlineArea> runs) : FRuns(std::move(runs)) {}
    // Does nothing, so this shape's dots come only from `calculateDotsFromScanlines`.
    void calculateDots() override {}
    void calculateScanlines() override {
        FScanlineAreas = FRuns;
        // Recomputes the content and overall areas from the runs just copied in; the areas test
        // below depends on this.
        updateAreas();
    }

private:
    std::vector<TScanlineArea> FRuns;
};

// Dots traced from runs go clockwise: along the top row left to right, down the right ends, back
// along the bottom row and up the left ends. For the 5 x 5 fill this gives 12 dots starting at (1,
// 0).
TEST(TPrimitiveShapeCalculator, dotsFromScanlinesTraceClockwise) {
    struct Case {
        std::vector<TScanlineArea> runs;
        std::vector<TPoint> dots;
    };
    // In the narrowing case row 0 ends at x = 5, row 1 at x = 2 and row 2 at x = 1. After (5, 0)
    // the trace runs (4, 1) to (2, 1), then (1, 2), (0, 2) and (0, 1).
    const std::vector<Case> cases = {
        {{{1, 3}, {0, 5}, {0, 5}, {0, 5}, {1, 3}},
         {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {4, 2}, {4, 3}, {3, 4}, {2, 4}, {1, 4}, {0, 3}, {0, 2}, {0, 1}}},
        {{{0, 4}, {0, 4}, {0, 4}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
        // A narrowing right side: the step back toward the next row's end.
        {{{0, 6}, {0, 3}, {0, 2}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {4, 1}, {3, 1}, {2, 1}, {1, 2}, {0, 2}, {0, 1}}},
        // A single row has no dots.
        {{{0, 5}}, {}},
    };
    for (const Case& c : cases) {
        TScanlineShape shape(c.runs);
        shape.calculateScanlines();
        shape.calculateDotsFromScanlines();
        EXPECT_EQ(dotsOf(shape), c.dots);
    }
}

TEST(TPrimitiveShapeCalculator, dotsFromScanlinesKeepsExistingDots) {
    TOvalCalculator oval;
    oval.setSize(5, 5);
    oval.calculateScanlines();
    const auto before = dotsOf(oval);
    // Calling it after `calculateScanlines` leaves the dot list exactly as it was before the call.
    oval.calculateDotsFromScanlines();
    EXPECT_EQ(dotsOf(oval), before);
}

TEST(TPrimitiveShapeCalculator, areasAndEmptyScanlines) {
    TScanlineShape shape({{3, 2}, {0, 0}, {2, 4}, {1, -1}});
    shape.calculateScanlines();
    // Only rows 0 and 2 have positive width. Their runs span x = 2 .. 5 (3 + 2 = 5, 2 + 4 = 6),
    // giving left 2, width 4 and rows 0 .. 2.
    EXPECT_EQ(shape.getContentArea(), TRectangle::fromValues(2, 0, 4, 3));
    EXPECT_EQ(shape.getOverallArea(), TRectangle::fromValues(0, 0, 6, 3));
    // Drops the zero-width and the negative-width run and keeps the order of the rest.
    shape.removeEmptyScanlines();
    EXPECT_EQ(scanlinesOf(shape), (std::vector<std::pair<int32_t, int32_t>>{{3, 2}, {2, 4}}));
    // Replaces the runs with three empty (0, 0) runs.
    shape.initScanlineAreas(3);
    EXPECT_EQ(scanlinesOf(shape), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 0}, {0, 0}}));
    shape.reset();
    EXPECT_TRUE(shape.getScanlineAreas().empty());
    EXPECT_TRUE(shape.getContentArea().isEmpty());
    EXPECT_TRUE(shape.getOverallArea().isEmpty());
}

} // namespace
} // namespace qv
