/*
 * Checks how TBoundingRectangleDefinition turns a stroke's start and end points into an inclusive
 * pixel rectangle under square, centred, aspect-ratio and lock modes, and with grid snapping. Each
 * test builds a definition, calls reset, sets the modes, calls updateBoundingRectangle, then reads
 * the effective corners, the stroke points and the top-left-aligned rectangle. Fixed tables pin
 * exact numbers, a seeded random run checks each mode's promises over thousands of drags, and a
 * fixture with a current project and an 8 x 8 lock grid checks snapping. Only the fixture's tests
 * pass an owner; all the others pass nullptr.
 */
#include "tools/apBoundingRectangleDefinition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>

#include "core/apGrid.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "tools/framework/apCanvasTool.h"

using namespace qv;

// File-local names of their own: test files compile in batches.
namespace boundingrectangletest {

namespace {

using L = TBoundingRectangleDefinition::TLockType;

TFloatPoint fp(double x, double y) {
    return TFloatPoint::from(x, y);
}

// Both coordinates must match within 1e-9, so sub-pixel positions are compared exactly enough to
// tell fractions apart.
void expectPoint(const TFloatPoint& actual, double x, double y) {
    EXPECT_NEAR(actual.Fx, x, 1e-9);
    EXPECT_NEAR(actual.Fy, y, 1e-9);
}

TRectangle rect(int32_t left, int32_t top, int32_t width, int32_t height) {
    return TRectangle::fromValues(left, top, width, height);
}

// Floor-based, so a negative value gives the mirrored place: -0.25 gives 0.75, not -0.25.
double fractionOf(double v) {
    return v - std::floor(v);
}

// effectiveEnd is where the end lands after the modes adjust it; expected is the inclusive
// rectangle, whose width and height count pixels, so equal corners give 1 x 1.
struct TDragCase {
    const char* name;
    bool square;
    bool centred;
    TPoint aspect;
    TFloatPoint start;
    TFloatPoint end;
    TFloatPoint effectiveEnd;
    TRectangle expected;
};

TEST(TBoundingRectangleDefinition, theDragsOfTheTableGiveTheirRectangles) {
    // Worked rows: "square, width wins" takes the larger delta 5 for both axes, so (5, -2) becomes
    // (5, -5) and the box from -5 to 0 is 6 pixels each way. "aspect 16:9" keeps the width 31 and
    // makes the height 31 * 9 / 16 = 17.4, cut to 17, giving 32 x 18. "centred" mirrors (13, 12)
    // about (10, 10) to (7, 8), giving 13 - 7 + 1 = 7 by 12 - 8 + 1 = 5.
    const TDragCase cases[] = {
        {"sub-pixel drag",
         false,
         false,
         {0, 0},
         fp(10.3, 4.7),
         fp(10.9, 4.2),
         fp(10.9, 4.2),
         rect(10, 4, 1, 1)},
        {"square, width wins", true, false, {0, 0}, fp(0, 0), fp(5, -2), fp(5, -5), rect(0, -5, 6, 6)},
        {"square, tie", true, false, {0, 0}, fp(0, 0), fp(3, 3), fp(3, 3), rect(0, 0, 4, 4)},
        {"square, height wins", true, false, {0, 0}, fp(0, 0), fp(-2, 7), fp(-7, 7), rect(-7, 0, 8, 8)},
        {"aspect 16:9", false, false, {16, 9}, fp(0, 0), fp(31, 50), fp(31, 17), rect(0, 0, 32, 18)},
        {"aspect 9:16", false, false, {9, 16}, fp(0, 0), fp(-50, 31), fp(-17, 31), rect(-17, 0, 18, 32)},
        {"square beats aspect", true, false, {16, 9}, fp(0, 0), fp(31, 50), fp(50, 50), rect(0, 0, 51, 51)},
        {"centred", false, true, {0, 0}, fp(10, 10), fp(13, 12), fp(13, 12), rect(7, 8, 7, 5)},
    };
    for (const TDragCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBoundingRectangleDefinition definition(nullptr);
        definition.reset();
        definition.setSquareMode(c.square);
        definition.setCenteredMode(c.centred);
        definition.setAspectRatio(c.aspect);
        definition.updateBoundingRectangle(c.start, c.end);
        EXPECT_EQ(definition.getTopLeftAlignedRectangle(), c.expected);
        expectPoint(definition.getEffectiveEndPosition(), c.effectiveEnd.Fx, c.effectiveEnd.Fy);
        expectPoint(definition.getStrokeStartPosition(), c.start.Fx, c.start.Fy);
        expectPoint(definition.getStrokeEndPosition(), c.end.Fx, c.end.Fy);
    }
    TBoundingRectangleDefinition definition(nullptr);
    definition.reset();
    definition.updateBoundingRectangle(fp(10.3, 4.7), fp(10.9, 4.2));
    // With no mode set the effective start keeps the sub-pixel start unchanged.
    expectPoint(definition.getEffectiveStartPosition(), 10.3, 4.7);
    // The integer form is the same drag with whole coordinates.
    definition.setSquareMode(true);
    // Square mode set after the first update still applies, because every update recomputes from
    // the modes set at that moment.
    definition.updateBoundingRectangle(TPoint{0, 0}, TPoint{5, -2});
    EXPECT_EQ(definition.getTopLeftAlignedRectangle(), rect(0, -5, 6, 6));
}

TEST(TBoundingRectangleDefinition, aLockGivesTheEndTheStartsFraction) {
    for (const L lock : {L::ltIsometric, L::ltEvenStep}) {
        TBoundingRectangleDefinition definition(nullptr);
        definition.reset();
        definition.setLockType(lock);
        // The end is a nearly horizontal drag, so the lock makes it horizontal at the start's row;
        // x stays in pixel 10 but takes the start's fraction 0.25.
        definition.updateBoundingRectangle(fp(0.25, 0.75), fp(10.6, 0.4));
        // Horizontal stays horizontal; the end keeps the start's place in its pixel.
        expectPoint(definition.getEffectiveEndPosition(), 10.25, 0.75);
        expectPoint(definition.getEffectiveStartPosition(), 0.25, 0.75);
        // From pixel (0, 0) to pixel (10, 0) inclusive: 11 x 1.
        EXPECT_EQ(definition.getTopLeftAlignedRectangle(), rect(0, 0, 11, 1));
    }
    // Without a lock the end keeps the cursor's own fraction.
    TBoundingRectangleDefinition definition(nullptr);
    definition.reset();
    definition.updateBoundingRectangle(fp(0.25, 0.75), fp(10.6, 0.4));
    expectPoint(definition.getEffectiveEndPosition(), 10.6, 0.4);
}

TEST(TBoundingRectangleDefinition, theIsometricLockInCentredModeLocksAgainstTheUnmirroredStart) {
    TBoundingRectangleDefinition definition(nullptr);
    definition.reset();
    definition.setLockType(L::ltIsometric);
    definition.setCenteredMode(true);
    // (10, 10) -> (19, 14) is five whole (2, 1) steps and stays; locked
    // against the mirrored start (1, 6) it would become (18, 14). The
    // mirrored start is then locked against the end: (2, 6).
    definition.updateBoundingRectangle(TPoint{10, 10}, TPoint{19, 14});
    expectPoint(definition.getEffectiveEndPosition(), 19, 14);
    expectPoint(definition.getEffectiveStartPosition(), 2, 6);
    // From pixel (2, 6) to (19, 14) inclusive is 18 x 9.
    EXPECT_EQ(definition.getTopLeftAlignedRectangle(), rect(2, 6, 18, 9));
}

// reset clears square, centred, aspect ratio, dot sizes (back to 1 x 1) and the positions, but
// keeps the lock type, the offset and the auto-enlarge flag.
TEST(TBoundingRectangleDefinition, resetKeepsTheLockTheOffsetAndTheEnlargeFlag) {
    TBoundingRectangleDefinition definition(nullptr);
    definition.setLockType(L::ltEvenStep);
    definition.setOffset(TPoint{2, 3});
    definition.setAutoEnlargeSnapGrid(true);
    definition.setSquareMode(true);
    definition.setCenteredMode(true);
    definition.setAspectRatio(TPoint{4, 3});
    definition.setDotSizes(5, 6);
    // A drag is made so that reset has positions to clear.
    definition.updateBoundingRectangle(fp(1, 1), fp(4, 9));
    definition.reset();
    EXPECT_EQ(definition.getLockType(), L::ltEvenStep);
    EXPECT_EQ(definition.getOffset(), (TPoint{2, 3}));
    EXPECT_TRUE(definition.getAutoEnlargeSnapGrid());
    EXPECT_FALSE(definition.getSquareMode());
    EXPECT_FALSE(definition.getCenteredMode());
    EXPECT_EQ(definition.getAspectRatio(), (TPoint{0, 0}));
    EXPECT_EQ(definition.getDotWidth(), 1);
    EXPECT_EQ(definition.getDotHeight(), 1);
    EXPECT_TRUE(definition.isEmpty());
    EXPECT_TRUE(definition.getTopLeftAlignedRectangle().isEmpty());
    EXPECT_TRUE(definition.getEffectiveStartPosition().isEmpty());
    EXPECT_TRUE(definition.getEffectiveEndPosition().isEmpty());
}

// An empty start acts as a reset, square mode included; an empty end counts as no drag, so the
// rectangle is the start's own pixel and the stroke end becomes the start.
TEST(TBoundingRectangleDefinition, emptyPositionsResetOrCountAsNoDrag) {
    TBoundingRectangleDefinition definition(nullptr);
    definition.reset();
    definition.updateBoundingRectangle(fp(3.5, 4.5), fp(9, 9));
    definition.setSquareMode(true);
    definition.updateBoundingRectangle(TFloatPoint::asEmpty(), fp(9, 9));
    EXPECT_TRUE(definition.isEmpty());
    EXPECT_TRUE(definition.getTopLeftAlignedRectangle().isEmpty());
    EXPECT_FALSE(definition.getSquareMode());

    definition.updateBoundingRectangle(fp(3.5, 4.5), TFloatPoint::asEmpty());
    EXPECT_EQ(definition.getTopLeftAlignedRectangle(), rect(3, 4, 1, 1));
    expectPoint(definition.getStrokeEndPosition(), 3.5, 4.5);
}

// getOpposite reflects a point through the rectangle, x to left + right - x: with corners (2, 3)
// and (6, 5), (6, 3) goes to 2 + 6 - 6 = 2 and 3 + 5 - 3 = 5, and the middle point (4, 4) stays
// put.
TEST(TBoundingRectangleDefinition, oppositeCornersCentreDiagonalStartAndRightEdge) {
    TBoundingRectangleDefinition definition(nullptr);
    definition.reset();
    // Empty: the centre is the stroke end, the right edge is empty.
    EXPECT_TRUE(definition.getCenterPosition().isEmpty());
    EXPECT_TRUE(definition.getRightEdgeCenter().isEmpty());
    EXPECT_EQ(definition.getOpposite(TPoint{1, 1}), (TPoint{1, 1}));

    definition.updateBoundingRectangle(TPoint{2, 3}, TPoint{6, 5});
    EXPECT_EQ(definition.getOpposite(TPoint{2, 3}), (TPoint{6, 5}));
    EXPECT_EQ(definition.getOpposite(TPoint{6, 3}), (TPoint{2, 5}));
    EXPECT_EQ(definition.getOpposite(TPoint{6, 5}), (TPoint{2, 3}));
    EXPECT_EQ(definition.getOpposite(TPoint{2, 5}), (TPoint{6, 3}));
    EXPECT_EQ(definition.getOpposite(TPoint{4, 4}), (TPoint{4, 4}));
    // The centre is of the pixel box, whose right edge is past pixel 6: 2 + 5 / 2 = 4.5 and 3 + 3
    // / 2 = 4.5.
    expectPoint(definition.getCenterPosition(), 2 + 5 / 2.0, 3 + 3 / 2.0);
    expectPoint(definition.getRightEdgeCenter(), 6, 4);
    expectPoint(definition.getDiagonalStartPosition(), 2, 3);
    definition.setCenteredMode(true);
    definition.updateBoundingRectangle(TPoint{2, 3}, TPoint{6, 5});
    // Centred mode mirrors the start about itself away from the end: (2 - 4, 3 - 2) = (-2, 1).
    expectPoint(definition.getDiagonalStartPosition(), -2, 1);

    // On a 1 x 1 rectangle every corner is its own opposite.
    definition.reset();
    definition.updateBoundingRectangle(fp(7.5, 8.5), fp(7.9, 8.1));
    EXPECT_EQ(definition.getOpposite(TPoint{7, 8}), (TPoint{7, 8}));
}

// A line of whole steps of one of the sixteen isometric directions: its
// pixel extents are equal, one twice the other, or one of them is a single
// pixel.
bool isIsometricStep(int64_t dx, int64_t dy) {
    // Extents count pixels inclusively, so the (2, 1) steps of (10, 10) -> (19, 14) give w = 10
    // and h = 5, which is w == 2 * h.
    const int64_t w = std::llabs(dx) + 1;
    const int64_t h = std::llabs(dy) + 1;
    return w == 1 || h == 1 || w == h || w == 2 * h || h == 2 * w;
}

// Random drags in every mode, checked against what each mode promises:
// the rectangle is the inclusive box of the corners, each corner keeps its
// sub-pixel place, square mode gives a square, centred mode centres on the
// start pixel, the aspect ratio is kept as written, and a locked line runs
// in one of the sixteen directions.
TEST(TBoundingRectangleDefinition, randomDragsKeepWhatEachModePromises) {
    // A fixed seed makes every run draw the same 3000 drags, so a failing round can be reproduced
    // from its trace.
    std::mt19937 random(5413);
    std::uniform_real_distribution<double> coordinate(0.0, 300.0);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<int> locks(0, 2);
    std::uniform_int_distribution<int> ratio(0, 20);
    for (int round = 0; round < 3000; ++round) {
        // Starts lie in [300, 600) and ends in [0, 600), so the end may fall on either side of the
        // start on each axis.
        const TFloatPoint start = fp(coordinate(random) + 300.0, coordinate(random) + 300.0);
        const TFloatPoint end = fp(coordinate(random) * 2.0, coordinate(random) * 2.0);
        const bool square = coin(random) == 1;
        const bool centred = coin(random) == 1;
        // Each ratio part is 0 to 20; {0, 0} means no ratio, and a single zero part is allowed
        // because the checks below divide only by the larger part.
        const TPoint aspect{ratio(random), ratio(random)};
        // The lock is drawn from the first three values of the enum's underlying integer.
        const L lock = L(locks(random));
        TBoundingRectangleDefinition definition(nullptr);
        definition.reset();
        definition.setSquareMode(square);
        definition.setCenteredMode(centred);
        definition.setAspectRatio(aspect);
        definition.setLockType(lock);
        definition.updateBoundingRectangle(start, end);

        const TFloatPoint a = definition.getEffectiveStartPosition();
        const TFloatPoint b = definition.getEffectiveEndPosition();
        const TPoint pa = a.intPoint(false);
        const TPoint pb = b.intPoint(false);
        const TRectangle r = definition.getTopLeftAlignedRectangle();
        SCOPED_TRACE(::testing::Message() << "round " << round << " start " << start.Fx << "," << start.Fy
                                          << " end " << end.Fx << "," << end.Fy << " square " << square
                                          << " centred " << centred << " lock " << int(lock));
        // The rectangle must be exactly the inclusive box of the two corner pixels, whichever
        // corner is upper or left.
        ASSERT_EQ(r, TRectangle::fromDots(pa.x, pa.y, pb.x, pb.y));
        // Above zero a corner sits at the very place in its pixel that its
        // source has in its own (below zero the place is mirrored).
        const TFloatPoint fractionSource = lock == L::ltNone ? end : start;
        if (a.Fx >= 0) {
            EXPECT_NEAR(fractionOf(a.Fx), fractionOf(start.Fx), 1e-9);
        }
        if (a.Fy >= 0) {
            EXPECT_NEAR(fractionOf(a.Fy), fractionOf(start.Fy), 1e-9);
        }
        if (b.Fx >= 0) {
            EXPECT_NEAR(fractionOf(b.Fx), fractionOf(fractionSource.Fx), 1e-9);
        }
        if (b.Fy >= 0) {
            EXPECT_NEAR(fractionOf(b.Fy), fractionOf(fractionSource.Fy), 1e-9);
        }

        // Pixels of the raw stroke points, against which the mode results are measured.
        const TPoint s = start.intPoint(false);
        const TPoint e = end.intPoint(false);
        if (lock == L::ltNone) {
            if (square) {
                EXPECT_EQ(r.width, r.height);
                // The side minus one is the larger pixel delta, doubled when centred: start (10,
                // 10), end (13, 12), centred gives 3 * 2 = 6, so a side of 7.
                EXPECT_EQ(std::max(r.width, r.height) - 1,
                          std::max(std::abs(e.x - s.x), std::abs(e.y - s.y)) * (centred ? 2 : 1));
            } else if (aspect.x != 0 || aspect.y != 0) {
                // The longer side of the ratio follows the drag, the other is
                // the drag's times the ratio, cut toward zero.
                const int64_t dx = std::abs(e.x - s.x);
                const int64_t dy = std::abs(e.y - s.y);
                const int64_t k = centred ? 2 : 1;
                if (aspect.y > aspect.x) {
                    EXPECT_EQ(r.height - 1, dy * k);
                    // Integer arithmetic cuts toward zero: a height of 31 with ratio 9:16 gives a
                    // width minus one of 31 * 9 / 16 = 17.
                    EXPECT_EQ(r.width - 1, dy * aspect.x / aspect.y * k);
                } else {
                    EXPECT_EQ(r.width - 1, dx * k);
                    EXPECT_EQ(r.height - 1, dx * aspect.y / aspect.x * k);
                }
            } else {
                // With neither square nor ratio the end pixel is the cursor's pixel.
                EXPECT_EQ(pb, e);
            }
            if (centred) {
                // left * 2 + width - 1 is left + right, so this says the start pixel is the
                // rectangle's middle: 7 * 2 + 7 - 1 = 20 = 10 * 2.
                EXPECT_EQ(int64_t(r.left) * 2 + r.width - 1, int64_t(s.x) * 2);
                EXPECT_EQ(int64_t(r.top) * 2 + r.height - 1, int64_t(s.y) * 2);
            } else {
                EXPECT_EQ(pa, s);
            }
        } else if (lock == L::ltIsometric) {
            // Only the isometric lock gets a direction check; the even-step lock is covered only
            // by the shared box and fraction checks above.
            EXPECT_TRUE(isIsometricStep(int64_t(pb.x) - pa.x, int64_t(pb.y) - pa.y))
                << pa.x << "," << pa.y << " -> " << pb.x << "," << pb.y;
        }
    }
}

// A test tool: the definition reaches the current project through it.
class TProjectOwner : public TCanvasTool {};

// Makes a fresh project current for each test, with an enabled 8 x 8 lock grid that the definition
// reaches through its owner tool.
class BoundingRectangleOnGrid : public ::testing::Test {
protected:
    void SetUp() override {
        FProject = std::make_unique<TProject>();
        setCurrentProject(FProject.get());
        TSnapGrid& grid = FProject->getLockGrid();
        grid.setWidth(8);
        grid.setHeight(8);
        grid.Enabled = true;
    }
    void TearDown() override {
        // The current project is cleared before the project is destroyed, so no test sees a
        // pointer to a freed project.
        setCurrentProject(nullptr);
        FProject.reset();
    }
    std::unique_ptr<TProject> FProject;
    TProjectOwner FOwner;
};

// The corners snap for the brush, not for its handle: a drag with the
// handle offset o gives the drag moved by -o, snapped, moved back by o.
TEST_F(BoundingRectangleOnGrid, theHandleOffsetIsTakenOffForTheSnapAndPutBack) {
    std::mt19937 random(1354);
    std::uniform_real_distribution<double> coordinate(0.0, 120.0);
    // Offsets and dot sizes stay below the grid size of 8.
    std::uniform_int_distribution<int> offsets(0, 6);
    std::uniform_int_distribution<int> sizes(1, 7);
    for (int round = 0; round < 500; ++round) {
        const TFloatPoint start = fp(coordinate(random) + 20, coordinate(random) + 20);
        const TFloatPoint end = fp(coordinate(random) + 20, coordinate(random) + 20);
        const TPoint offset{offsets(random), offsets(random)};
        const int32_t w = sizes(random);
        const int32_t h = sizes(random);

        TBoundingRectangleDefinition withOffset(&FOwner);
        withOffset.reset();
        withOffset.setDotSizes(w, h);
        withOffset.setOffset(offset);
        withOffset.updateBoundingRectangle(start, end);

        // The same drag shifted by -offset with no offset set; its corners, shifted back, must
        // equal the offset drag's corners.
        TBoundingRectangleDefinition moved(&FOwner);
        moved.reset();
        moved.setDotSizes(w, h);
        moved.updateBoundingRectangle(start.subtract(offset.x, offset.y), end.subtract(offset.x, offset.y));

        SCOPED_TRACE(::testing::Message() << "round " << round);
        const TPoint a = withOffset.getEffectiveStartPosition().intPoint(false);
        const TPoint b = withOffset.getEffectiveEndPosition().intPoint(false);
        const TPoint ma = moved.getEffectiveStartPosition().intPoint(false);
        const TPoint mb = moved.getEffectiveEndPosition().intPoint(false);
        EXPECT_EQ(a, (TPoint{ma.x + offset.x, ma.y + offset.y}));
        EXPECT_EQ(b, (TPoint{mb.x + offset.x, mb.y + offset.y}));
        // The brush's top-left lands on the grid's snap position.
        const TGrid& grid = FProject->getLockGrid();
        const TPoint brushStart{a.x - offset.x, a.y - offset.y};
        // A top-left that is already snapped is its own snap position for a brush of w x h.
        EXPECT_EQ(grid.getSnapPosition(brushStart, w, h), brushStart);
    }
}

TEST_F(BoundingRectangleOnGrid, withoutTheLockGridNothingSnaps) {
    FProject->getLockGrid().Enabled = false;
    TBoundingRectangleDefinition definition(&FOwner);
    definition.reset();
    definition.updateBoundingRectangle(fp(3.5, 5.5), fp(13.5, 11.5));
    // Unsnapped, pixel (3, 5) to (13, 11) is 11 x 7; the same definition and drag give a different
    // rectangle once the grid is enabled again.
    EXPECT_EQ(definition.getTopLeftAlignedRectangle(), rect(3, 5, 11, 7));
    FProject->getLockGrid().Enabled = true;
    definition.updateBoundingRectangle(fp(3.5, 5.5), fp(13.5, 11.5));
    EXPECT_NE(definition.getTopLeftAlignedRectangle(), rect(3, 5, 11, 7));
}

} // namespace

} // namespace boundingrectangletest
