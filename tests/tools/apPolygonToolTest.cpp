/*
 * Drives the polygon tool through a test driver with clicks, drags, key presses and the other
 * mouse button, then checks the frame's pixels and the operation history. Each test starts from
 * the fixture's set-up: shortcut sets built from the default menu, a 1×1 brush in kInk, replace
 * paint mode, a frame filled with kPaper and the polygon tool selected. Expected pictures come
 * from addLine, a reference rasteriser, and are compared as sets of inked pixels, so the order in
 * which pixels are painted doesn't matter. Most tests also check that a finished polygon adds
 * exactly one history step and that one undo restores the blank frame.
 */
#include "tools/apPolygonTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/apLineTool.h"
#include "tools/apPaintContinuousTool.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

// File-local names of their own: test files compile in batches.
namespace polygontooltest {

namespace {

// The frame is 40×30. Every expected pixel in the tests lies inside it, and picture() drops any
// that don't.
constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;
// Ink and paper must differ, because inkedPixels() finds the painted pixels by comparing each one
// to kInk.
constexpr uint8_t kInk = 7;
constexpr uint8_t kPaper = 3;

using TPixels = std::vector<uint8_t>;
using TPixelSet = std::set<std::pair<int32_t, int32_t>>;
using D = TPolygonTool::TDrawMode;

// Coordinates ending in .5 are pixel centres, so at(3.5, 3.5) stands for pixel (3, 3) in the
// expected sets.
TFloatPoint at(double x, double y) {
    return TFloatPoint::from(x, y);
}

// A straight pixel line from its rule alone (see the line tool's tests).
void addLine(TPixelSet& pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The differences are computed in 64 bits, so llabs and the products on the later lines can't
    // overflow for int32 endpoints.
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    if (steps == 0) {
        pixels.insert({x0, y0});
        return;
    }
    // The longer axis advances by one pixel per step. On a tie the line counts as x-major.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    for (int64_t i = 0; i <= steps; ++i) {
        // The sign of the major difference sets the direction, so lines drawn right to left or
        // bottom to top are covered too.
        const int64_t major = i * ((xMajor ? dx : dy) < 0 ? -1 : 1);
        const int64_t minorDiff = xMajor ? dy : dx;
        // Rounds i·|minor|/steps to the nearest integer, with halves rounded up. For
        // (15,12)→(4,4): steps = 11, and at i = 1 the offset is (16+11)/22 = 1, giving (14,11); at
        // i = 11 it is 187/22 = 8, giving (4,4).
        const int64_t offset = (2 * i * std::llabs(minorDiff) + steps) / (2 * steps);
        // The sign is applied after rounding, so halves round away from the start whichever way
        // the line runs.
        const int64_t minor = minorDiff < 0 ? -offset : offset;
        if (xMajor)
            pixels.insert({int32_t(x0 + major), int32_t(y0 + minor)});
        else
            pixels.insert({int32_t(x0 + minor), int32_t(y0 + major)});
    }
}

class PolygonTool : public ::testing::Test {
protected:
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        // A one-pixel brush makes every painted segment one pixel wide, so it matches addLine
        // exactly.
        brush().createRectangle(1, 1);
        brush().setColors(kInk, 0);
        FDriver->framework().setPaintMode(TPaintMode::PMReplace);
        frame().fill(kPaper);
        project().backupActiveFrameData();
        // Both settings objects are reset to defaults so that changes made by one test don't carry
        // into the next test of the batch.
        lineSettings = TLineSettings{};
        continuousPaintingSettings = TContinuousPaintingSettings{};
        FDriver->select(TToolIdentifier::tlPolygon);
    }
    // The driver is released before the shortcut sets are freed, the reverse of the order in which
    // SetUp creates them.
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
    }

    TProject& project() { return FDriver->project(); }
    TBitmapBrush& brush() { return *getCurrentBrush(); }
    TFrame& frame() { return *project().getSelectedFramePlane(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    // Looks the tool up in the manager rather than using toolInUse(). The dynamic_cast on a
    // reference throws std::bad_cast if the tool found isn't a TPolygonTool.
    TPolygonTool& tool() {
        return dynamic_cast<TPolygonTool&>(*FDriver->toolManager().findTool(TToolIdentifier::tlPolygon));
    }
    // A user's click: the cursor comes to the point, presses and releases.
    void clickAt(const TFloatPoint& p) {
        FDriver->move(p);
        FDriver->click(p);
    }

    // Reads the frame one row at a time into a row-major buffer, indexed y*kWidth + x, the same
    // layout picture() uses.
    TPixels pixels() {
        TPixels result(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            frame().getPixels(0, y, result.data() + size_t(y) * kWidth, kWidth);
        return result;
    }
    // Builds the expected frame: paper everywhere, with ink at each listed point that lies inside
    // the frame. picture({}) is the blank frame that an undo should give back.
    static TPixels picture(const TPixelSet& inked) {
        TPixels result(size_t(kWidth) * kHeight, kPaper);
        for (const auto& [x, y] : inked)
            if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) result[size_t(y) * kWidth + size_t(x)] = kInk;
        return result;
    }
    // Turns the frame back into a set of coordinates, so a test compares only which pixels are
    // inked.
    TPixelSet inkedPixels() {
        TPixelSet result;
        const TPixels now = pixels();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (now[size_t(y) * kWidth + size_t(x)] == kInk) result.insert({x, y});
        return result;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
};

TEST_F(PolygonTool, isInTheToolTableAndPaintsThroughItsOwnSubTools) {
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPolygon);
    // Checks the flags of the tool and of its line and continuous-paint sub-tools as the tool sets
    // them.
    EXPECT_EQ(tool().getCursor(), 17);
    EXPECT_FALSE(tool().getLineTool().getAllowAnimPainting());
    EXPECT_FALSE(tool().getLineTool().getAllowCenteredMode());
    EXPECT_FALSE(tool().getLineTool().getHandleStereoDrawingShiftValues());
    EXPECT_FALSE(tool().getPaintContinuousTool().getAllowAnimPainting());
    EXPECT_FALSE(tool().getPaintContinuousTool().supportsPressure());
    EXPECT_TRUE(tool().allowsTemporaryPipette());
}

TEST_F(PolygonTool, clicksMakeStraightSegmentsAndAClickNearTheFirstPointEndsThePolygonAsOneStep) {
    // The step count is taken before the first click, so the later check proves the whole polygon
    // adds a single step.
    const int32_t steps = history().getCount();
    clickAt(at(3.5, 3.5));
    EXPECT_EQ(tool().getDrawMode(), D::dmLine);
    // The first click paints no freehand dot; the straight segment follows the cursor.
    FDriver->move(at(15.5, 3.5));
    TPixelSet preview;
    addLine(preview, 3, 3, 15, 3);
    EXPECT_EQ(inkedPixels(), preview);
    // While a segment is open the temporary pipette isn't offered, although the tool offers it
    // when idle, as the first test shows.
    EXPECT_FALSE(tool().allowsTemporaryPipette());
    clickAt(at(15.5, 3.5));
    clickAt(at(15.5, 12.5));
    EXPECT_TRUE(tool().isPolygonOpen());
    // Within 2 pixels of the first point: the last side is stored and the polygon ends.
    clickAt(at(4.2, 4.1));
    EXPECT_FALSE(tool().isPolygonOpen());
    EXPECT_EQ(tool().getDrawMode(), D::dmNone);

    TPixelSet expected;
    addLine(expected, 3, 3, 15, 3);
    addLine(expected, 15, 3, 15, 12);
    addLine(expected, 15, 12, 4, 4);
    EXPECT_EQ(inkedPixels(), expected);
    EXPECT_EQ(history().getCount(), steps + 1);
    // No combined operation may stay open after the polygon ends; otherwise the undo below would
    // not act on the whole polygon.
    EXPECT_FALSE(history().isCombinedOperationOpen());
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture({}));
    TOperationUtil::executeStandardRedo(&project());
    EXPECT_EQ(inkedPixels(), expected);
}

TEST_F(PolygonTool, dragsAndClicksAlternateFreehandAndStraightSegmentsJoinedEndToStart) {
    const int32_t steps = history().getCount();
    // A freehand segment...
    FDriver->drag({at(2.5, 2.5), at(6.5, 2.5), at(6.5, 6.5)});
    EXPECT_EQ(tool().getDrawMode(), D::dmLine);
    EXPECT_TRUE(tool().getLastStrokeOrLineEndDot().equals(at(6.5, 6.5)));
    // ...a straight one fixed by the press, and a freehand one dragged on from there.
    FDriver->move(at(20.5, 6.5));
    // The press fixes the straight side from (6,6) to (20,6). Draw mode drops to dmNone until the
    // cursor moves with the button held, which starts a freehand side.
    FDriver->press(at(20.5, 6.5));
    EXPECT_EQ(tool().getDrawMode(), D::dmNone);
    FDriver->move(at(20.5, 15.5));
    EXPECT_EQ(tool().getDrawMode(), D::dmFree);
    FDriver->move(at(25.5, 15.5));
    FDriver->release(at(25.5, 15.5));
    EXPECT_EQ(tool().getDrawMode(), D::dmLine);
    // The finish key stores the open straight segment (a dot where it starts).
    FDriver->keyDown(vk::Return);
    // The driver reports the Return release as handled.
    EXPECT_TRUE(FDriver->keyUp(vk::Return));
    EXPECT_FALSE(tool().isPolygonOpen());

    TPixelSet expected;
    addLine(expected, 2, 2, 6, 2);
    addLine(expected, 6, 2, 6, 6);
    addLine(expected, 6, 6, 20, 6);
    addLine(expected, 20, 6, 20, 15);
    addLine(expected, 20, 15, 25, 15);
    EXPECT_EQ(inkedPixels(), expected);
    EXPECT_EQ(history().getCount(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture({}));
}

TEST_F(PolygonTool, aFreehandLoopBackToTheFirstPixelIsKept) {
    // The drag ends on its own first pixel, so its start and end positions are equal, as in a
    // click. The test checks that the tool still stores the four freehand sides.
    FDriver->drag({at(2.5, 2.5), at(8.5, 2.5), at(8.5, 8.5), at(2.5, 8.5), at(2.5, 2.5)});
    // The loop is stored, not taken for a click without a drag; a straight
    // segment follows from its end until the polygon is finished.
    EXPECT_EQ(tool().getDrawMode(), D::dmLine);
    FDriver->keyDown(vk::Return);
    FDriver->keyUp(vk::Return);
    EXPECT_FALSE(tool().isPolygonOpen());
    TPixelSet expected;
    addLine(expected, 2, 2, 8, 2);
    addLine(expected, 8, 2, 8, 8);
    addLine(expected, 8, 8, 2, 8);
    addLine(expected, 2, 8, 2, 2);
    EXPECT_EQ(inkedPixels(), expected);
}

TEST_F(PolygonTool, ctrlClickFixesTheLastSegmentAndEndsThePolygon) {
    const int32_t steps = history().getCount();
    clickAt(at(3.5, 3.5));
    clickAt(at(12.5, 3.5));
    FDriver->move(at(12.5, 10.5));
    FDriver->keyDown(vk::Control);
    // Control is held only around this click, which stores the open side to (12,10) and ends the
    // polygon.
    FDriver->click(at(12.5, 10.5));
    FDriver->keyUp(vk::Control);
    EXPECT_FALSE(tool().isPolygonOpen());
    TPixelSet expected;
    addLine(expected, 3, 3, 12, 3);
    addLine(expected, 12, 3, 12, 10);
    EXPECT_EQ(inkedPixels(), expected);
    EXPECT_EQ(history().getCount(), steps + 1);
    // The next click begins a new polygon.
    clickAt(at(30.5, 20.5));
    EXPECT_TRUE(tool().isPolygonOpen());
}

TEST_F(PolygonTool, theOtherButtonEndsThePolygonWithTheOpenSegmentStored) {
    clickAt(at(3.5, 3.5));
    FDriver->move(at(12.5, 3.5));
    // The press and release of the right button at the cursor's own position store the open side
    // 3,3→12,3 and end the polygon.
    FDriver->press(at(12.5, 3.5), TExtendedMouseButton::embRight);
    FDriver->release(at(12.5, 3.5), TExtendedMouseButton::embRight);
    EXPECT_FALSE(tool().isPolygonOpen());
    TPixelSet expected;
    addLine(expected, 3, 3, 12, 3);
    EXPECT_EQ(inkedPixels(), expected);
}

TEST_F(PolygonTool, theCancelKeyDropsOnlyTheOpenStraightSegment) {
    const int32_t steps = history().getCount();
    clickAt(at(3.5, 3.5));
    clickAt(at(12.5, 3.5));
    FDriver->move(at(12.5, 14.5));
    FDriver->keyDown(vk::Escape);
    // Escape removes only the side that follows the cursor. The side fixed by the click at (12.5,
    // 3.5) remains and still counts as one history step.
    EXPECT_TRUE(FDriver->keyUp(vk::Escape));
    EXPECT_FALSE(tool().isPolygonOpen());
    TPixelSet expected;
    addLine(expected, 3, 3, 12, 3);
    EXPECT_EQ(inkedPixels(), expected);
    EXPECT_EQ(history().getCount(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture({}));
}

TEST_F(PolygonTool, aFirstClickThenCancelLeavesNothing) {
    const int32_t steps = history().getCount();
    clickAt(at(5.5, 5.5));
    FDriver->move(at(9.5, 9.5));
    FDriver->keyDown(vk::Escape);
    FDriver->keyUp(vk::Escape);
    // A single click stores no pixel, so cancelling right after it leaves the frame blank and the
    // history unchanged.
    EXPECT_EQ(pixels(), picture({}));
    EXPECT_EQ(history().getCount(), steps);
}

TEST_F(PolygonTool, undoIsRefusedWhileThePolygonRuns) {
    clickAt(at(3.5, 3.5));
    clickAt(at(12.5, 3.5));
    FDriver->move(at(12.5, 9.5));
    const TPixels during = pixels();
    const int32_t position = history().getPosition();
    // Undo is tried while the polygon is open. The history position and the painted preview must
    // both stay as they were.
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(history().getPosition(), position);
    EXPECT_EQ(pixels(), during);
    EXPECT_TRUE(tool().isPolygonOpen());
    FDriver->keyDown(vk::Return);
    FDriver->keyUp(vk::Return);
    ASSERT_FALSE(tool().isPolygonOpen());
    // Once it has ended, the whole polygon is undone at once.
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture({}));
}

TEST_F(PolygonTool, aFrameChangeEndsThePolygon) {
    // Frame indices here start at 1. The second frame is filled with paper so the test can show it
    // stays untouched.
    ASSERT_TRUE(project().setFrameCount(2));
    project().getFramePlane(2, TFrameContainerType::fctIndexedColor)->fill(kPaper);
    project().setActiveFrameIndex(1);
    project().backupActiveFrameData();
    const int32_t steps = history().getCount();
    clickAt(at(3.5, 3.5));
    clickAt(at(12.5, 3.5));
    FDriver->move(at(12.5, 9.5));
    // Switching frames stores the open side that ends at (12,9) into frame 1 and closes the
    // polygon as one history step.
    project().setActiveFrameIndex(2);
    EXPECT_FALSE(tool().isPolygonOpen());
    EXPECT_EQ(history().getCount(), steps + 1);
    TPixelSet expected;
    addLine(expected, 3, 3, 12, 3);
    addLine(expected, 12, 3, 12, 9);
    const TFrame& first = *project().getFramePlane(1, TFrameContainerType::fctIndexedColor);
    for (const auto& [x, y] : expected)
        EXPECT_EQ(first.getPixel(x, y), kInk) << x << "," << y;
    const TFrame& second = *project().getFramePlane(2, TFrameContainerType::fctIndexedColor);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(second.getPixel(x, y), kPaper) << x << "," << y;
}

// Random polygons of clicks and drags: every corner joins the next side,
// the picture is exactly the sides drawn, it is one undo step, and undo
// gives back every byte.
TEST_F(PolygonTool, randomPolygonsAreTheirSidesAndOneUndoStep) {
    // A fixed seed makes every round repeatable, so a failure can be reproduced.
    std::mt19937 random(11454);
    std::uniform_int_distribution<int> xs(0, kWidth - 1);
    std::uniform_int_distribution<int> ys(0, kHeight - 1);
    std::uniform_int_distribution<int> corners(1, 5);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int round = 0; round < 40; ++round) {
        // Each round repaints and backs up the frame, so the round starts from a blank frame and
        // undo has that frame to return to.
        frame().fill(kPaper);
        project().backupActiveFrameData();
        const TPixels before = pixels();
        const int32_t position = history().getPosition();
        TPixelSet expected;
        // The start stays clear of the others so that no press ends the polygon early.
        TPoint last{xs(random) % 4, ys(random) % 4};
        auto p = [](TPoint point) { return at(point.x + 0.5, point.y + 0.5); };
        auto far = [&]() {
            TPoint q;
            do {
                q = TPoint{xs(random), ys(random)};
            } while (std::abs(q.x) < 6 && std::abs(q.y) < 6);
            return q;
        };
        clickAt(p(last));
        // The start pixel is added on its own so that it is expected even before any side has been
        // added.
        expected.insert({last.x, last.y});
        const int count = corners(random);
        for (int i = 0; i < count; ++i) {
            const TPoint corner = far();
            clickAt(p(corner));
            addLine(expected, last.x, last.y, corner.x, corner.y);
            last = corner;
            if (coin(random) == 1) {
                // Dragging on from the corner: a freehand segment of one straight piece.
                const TPoint to = far();
                // There is a single move between the press and the release, so the freehand side
                // is one straight piece and addLine predicts it.
                FDriver->press(p(last));
                FDriver->move(p(to));
                FDriver->release(p(to));
                addLine(expected, last.x, last.y, to.x, to.y);
                last = to;
            }
        }
        FDriver->keyDown(vk::Return);
        FDriver->keyUp(vk::Return);
        // Failure messages carry the round number. The ASSERTs stop the test at the first round
        // that fails.
        SCOPED_TRACE(::testing::Message() << "round " << round);
        ASSERT_FALSE(tool().isPolygonOpen());
        ASSERT_EQ(inkedPixels(), expected);
        // The history position, not the count, must advance by exactly one, so the single undo
        // below must restore every byte captured in `before`.
        ASSERT_EQ(history().getPosition(), position + 1);
        TOperationUtil::executeStandardUndo(&project());
        ASSERT_EQ(pixels(), before);
    }
}

} // namespace

} // namespace polygontooltest
