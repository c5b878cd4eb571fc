/*
 * Tests the line tool by driving presses, moves, releases and key events through the tool test
 * driver on a 40×30 indexed frame. The frame is filled with colour 3 and painted with a 1×1 brush
 * of colour 7 in replace mode. Most checks compare the frame with walkedLine, which rasterises the
 * expected segment independently of the tool. They also check that the operation history gains
 * exactly one step per finished line and that undo restores the earlier picture. The fixture
 * builds the shortcut sets from the default menu before creating the driver, frees them after
 * destroying it, and resets the global line and misc tool settings around every test. Later tests
 * cover the Shift angle and cursor locks, Ctrl centring, cancelling, mirroring, selection paint
 * mode, the lock grid and Alt painting across the animation frames of the playback range.
 */
#include "tools/apLineTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "canvas/laBrushOverlay.h"
#include "core/apGrid.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/apFrame.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

// File-local names of their own: test files compile in batches.
namespace linetooltest {

namespace {

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;
constexpr uint8_t kInk = 7;
constexpr uint8_t kPaper = 3;

using TPixels = std::vector<uint8_t>;
using TPixelSet = std::set<std::pair<int32_t, int32_t>>;

// Tests pass pixel centres such as 5.5 so each position falls clearly inside one pixel, pixel (5,
// y) in that case.
TFloatPoint at(double x, double y) {
    return TFloatPoint::from(x, y);
}

// The pixels of a straight line written from its rule alone: one dot per
// step of the longer axis, the shorter coordinate the exact slope's distance
// from the start rounded with halves toward the last dot.
TPixelSet walkedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    TPixelSet pixels;
    // Differences are widened to 64 bits before the products below, so the numerator cannot
    // overflow.
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    // A zero-length line is just its start pixel, and this also keeps the division below from
    // dividing by zero.
    if (steps == 0) return {{x0, y0}};
    // On an exact diagonal, x is taken as the major axis; both choices give the same dots then.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    for (int64_t i = 0; i <= steps; ++i) {
        const int64_t major = i * ((xMajor ? dx : dy) < 0 ? -1 : 1);
        const int64_t minorDiff = xMajor ? dy : dx;
        // This is the integer form of floor(i·|minor|/steps + 1/2). For (2,2)→(20,9), steps is 18:
        // at i=1 the offset is 32/36 = 0, and at i=2 it is 46/36 = 1, so the third dot is (4,3).
        const int64_t offset = (2 * i * std::llabs(minorDiff) + steps) / (2 * steps);
        const int64_t minor = minorDiff < 0 ? -offset : offset;
        if (xMajor)
            pixels.insert({int32_t(x0 + major), int32_t(y0 + minor)});
        else
            pixels.insert({int32_t(x0 + minor), int32_t(y0 + major)});
    }
    return pixels;
}

class LineTool : public ::testing::Test {
protected:
    void SetUp() override {
        // Shortcut sets must exist before the menu's shortcuts are loaded into them; TearDown
        // frees them only after the driver is gone.
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        // A 1×1 brush makes each dot of the line exactly one pixel, so the ink equals the walked
        // pixels.
        brush().createRectangle(1, 1);
        brush().setColors(kInk, 0);
        // Replace mode lets the ink overwrite whatever colour is below, which the
        // random-background test relies on.
        FDriver->framework().setPaintMode(TPaintMode::PMReplace);
        frame().fill(kPaper);
        // The backup is taken after the fill, so the tests expect undo to return to the all-paper
        // picture.
        project().backupActiveFrameData();
        // The settings are global and outlive the fixture, so they are reset here and again in
        // TearDown.
        lineSettings = TLineSettings{};
        FDriver->select(TToolIdentifier::tlline);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
        lineSettings = TLineSettings{};
        globalMiscToolSettings = TGlobalMiscToolSettings{};
    }

    TProject& project() { return FDriver->project(); }
    TBitmapBrush& brush() { return *getCurrentBrush(); }
    TFrame& frame() { return *project().getSelectedFramePlane(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    TLineTool& tool() {
        // The cast is on a reference, so it throws std::bad_cast rather than returning null if the
        // registered tool is not a TLineTool.
        return dynamic_cast<TLineTool&>(*FDriver->toolManager().findTool(TToolIdentifier::tlline));
    }

    TPixels pixels() {
        // Flat buffer with row y starting at y·kWidth, read one row per getPixels call.
        TPixels result(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            frame().getPixels(0, y, result.data() + size_t(y) * kWidth, kWidth);
        return result;
    }
    static TPixels picture(const TPixelSet& inked) {
        // Expected frame: paper everywhere except ink at the given points. Points off the frame
        // are ignored, so a clipped line can be passed whole.
        TPixels result(size_t(kWidth) * kHeight, kPaper);
        for (const auto& [x, y] : inked)
            if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) result[size_t(y) * kWidth + size_t(x)] = kInk;
        return result;
    }
    // On an all-paper background this is exactly the set of drawn pixels, in the same (x, y) form
    // walkedLine returns.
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

TEST_F(LineTool, isInTheToolTableWithItsFlags) {
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlline);
    EXPECT_TRUE(tool().isBrushDrawTool());
    EXPECT_TRUE(tool().usesPaintMode());
    EXPECT_FALSE(tool().supportsPressure());
    EXPECT_TRUE(tool().supportsSmartCopy());
    EXPECT_TRUE(tool().getAllowAnimPainting());
    EXPECT_TRUE(tool().getAllowCenteredMode());
    EXPECT_TRUE(tool().getHandleStereoDrawingShiftValues());
    // The cursor number is compared as the tool reports it.
    EXPECT_EQ(tool().getCursor(), 7);
}

TEST_F(LineTool, aClickWithoutMovingPaintsOneDotAsOneUndoStep) {
    const int32_t steps = history().getCount();
    // A press and release at the same centre makes a zero-length line: the single pixel (5, 6).
    FDriver->click(at(5.5, 6.5));
    EXPECT_EQ(pixels(), picture({{5, 6}}));
    EXPECT_EQ(history().getCount(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture({}));
}

TEST_F(LineTool, thePreviewFollowsTheCursorAndOnlyTheLastLineIsStored) {
    const int32_t steps = history().getCount();
    // The end points (2,2)→(20,9) are the walked example given for walkedLine above.
    FDriver->press(at(2.5, 2.5));
    FDriver->move(at(20.5, 9.5));
    EXPECT_EQ(inkedPixels(), walkedLine(2, 2, 20, 9));
    // Nothing is recorded during the drag.
    EXPECT_EQ(history().getCount(), steps);
    // The second preview must remove the first line entirely, not add to it.
    FDriver->move(at(6.5, 25.5));
    EXPECT_EQ(inkedPixels(), walkedLine(2, 2, 6, 25));
    FDriver->release(at(6.5, 25.5));
    EXPECT_EQ(inkedPixels(), walkedLine(2, 2, 6, 25));
    EXPECT_EQ(history().getCount(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture({}));
    TOperationUtil::executeStandardRedo(&project());
    EXPECT_EQ(inkedPixels(), walkedLine(2, 2, 6, 25));
}

// Random lines on an irregular background: each paints exactly its walked
// pixels, is one undo step, and undo gives back every byte.
TEST_F(LineTool, randomLinesPaintTheirWalkedPixelsAndUndoEveryByte) {
    // A fixed seed keeps every round reproducible; the trace below names the round and its end
    // points.
    std::mt19937 random(5454);
    std::uniform_int_distribution<int> xs(0, kWidth - 1);
    std::uniform_int_distribution<int> ys(0, kHeight - 1);
    std::uniform_int_distribution<int> paper(0, 200);
    std::uniform_int_distribution<int> moves(0, 3);
    for (int round = 0; round < 80; ++round) {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                frame().setPixel(x, y, uint8_t(paper(random) == 0 ? kInk : kPaper + (x * y + round) % 5));
        // The rewritten background becomes the new undo baseline, so the undo at the end of the
        // round must return exactly these bytes.
        project().backupActiveFrameData();
        const TPixels before = pixels();
        const int32_t position = history().getPosition();
        const TPoint a{xs(random), ys(random)};
        const TPoint b{xs(random), ys(random)};
        FDriver->press(at(a.x + 0.5, a.y + 0.5));
        // Zero to three random intermediate moves come before the real end point, so only the last
        // preview may leave ink.
        for (int i = moves(random); i > 0; --i)
            FDriver->move(at(xs(random) + 0.5, ys(random) + 0.5));
        FDriver->move(at(b.x + 0.5, b.y + 0.5));
        FDriver->release(at(b.x + 0.5, b.y + 0.5));

        TPixels expected = before;
        for (const auto& [x, y] : walkedLine(a.x, a.y, b.x, b.y))
            expected[size_t(y) * kWidth + size_t(x)] = kInk;
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << " " << a.x << "," << a.y << " -> " << b.x << "," << b.y);
        // ASSERT stops the loop at the first failing round instead of repeating the failure for
        // every later round.
        ASSERT_EQ(pixels(), expected);
        ASSERT_EQ(history().getPosition(), position + 1);
        TOperationUtil::executeStandardUndo(&project());
        ASSERT_EQ(pixels(), before);
    }
}

TEST_F(LineTool, aMoveInsideTheBrushRectangleRepaintsNothing) {
    // The brush is now 3×3, so the line covers a band of pixels around the walked path.
    brush().createRectangle(3, 3);
    brush().setColors(kInk, 0);
    FDriver->press(at(5.5, 5.5));
    // This makes the end pixel (15, 8). The walked line from (5,5) reaches (10,7) at i=5:
    // (30+10)/20 = 2.
    FDriver->move(at(15.2, 8.2));
    const int32_t redraws = tool().getRedrawCount();
    // Something else changes a pixel of the line meanwhile.
    frame().setPixel(10, 7, 11);
    // All three points lie in pixel (15, 8), the same as the last move, so neither the redraw
    // count nor the pixel at (10,7) may change.
    for (const TFloatPoint& p : {at(15.4, 8.4), at(15.9, 8.9), at(15.01, 8.7)})
        FDriver->move(p);
    EXPECT_EQ(tool().getRedrawCount(), redraws);
    EXPECT_EQ(frame().getPixel(10, 7), 11);
    // Another pixel under the cursor: another brush rectangle, a new line.
    FDriver->move(at(16.1, 8.5));
    EXPECT_EQ(tool().getRedrawCount(), redraws + 1);
    EXPECT_EQ(frame().getPixel(10, 7), kInk);
    FDriver->release(at(16.1, 8.5));
}

// Runs of inked pixels per row, in the order of x.
std::map<int32_t, std::vector<int32_t>> rowRuns(const TPixelSet& pixels) {
    std::map<int32_t, std::vector<int32_t>> rows;
    for (const auto& [x, y] : pixels)
        rows[y].push_back(x);
    std::map<int32_t, std::vector<int32_t>> runs;
    for (auto& [y, row] : rows) {
        int32_t length = 1;
        for (size_t i = 1; i < row.size(); ++i) {
            if (row[i] == row[i - 1] + 1) {
                ++length;
            } else {
                runs[y].push_back(length);
                length = 1;
            }
        }
        // The run still open at the end of the row is pushed after the loop. A row with one pixel
        // gives {1}.
        runs[y].push_back(length);
    }
    return runs;
}

TEST_F(LineTool, shiftWithEvenStepsMakesEveryRunAlongXTheSameLength) {
    // Even-step snapping is chosen before Shift is pressed. The test checks that it locks the
    // isometric angle once a stroke is in progress.
    lineSettings.snapType = TLineSnapType::stEvenStep;
    FDriver->press(at(2.5, 2.5));
    FDriver->keyDown(vk::Shift);
    EXPECT_TRUE(tool().getApplyIsometricLock());
    FDriver->move(at(12.5, 5.5));
    FDriver->release(at(12.5, 5.5));
    FDriver->keyUp(vk::Shift);
    const TPixelSet inked = inkedPixels();
    ASSERT_FALSE(inked.empty());
    const auto runs = rowRuns(inked);
    // At least two rows rule out a purely horizontal result, which would pass the run check
    // trivially.
    ASSERT_GE(runs.size(), 2u);
    const int32_t length = runs.begin()->second.front();
    for (const auto& [y, lengths] : runs) {
        ASSERT_EQ(lengths.size(), 1u) << y;
        EXPECT_EQ(lengths.front(), length) << "row " << y;
    }
    // The locked end never lies beyond the cursor along the major axis.
    EXPECT_LE(std::prev(inked.end())->first, 12);

    // A horizontal drag stays as it is.
    frame().fill(kPaper);
    project().backupActiveFrameData();
    FDriver->press(at(2.5, 20.5));
    FDriver->keyDown(vk::Shift);
    FDriver->move(at(17.5, 20.5));
    FDriver->release(at(17.5, 20.5));
    FDriver->keyUp(vk::Shift);
    EXPECT_EQ(inkedPixels(), walkedLine(2, 20, 17, 20));
}

TEST_F(LineTool, releasingShiftDuringTheDragTurnsTheLockOffAtOnce) {
    FDriver->press(at(2.5, 2.5));
    FDriver->keyDown(vk::Shift);
    // From (2,2) to (14,3) the slope is 1/12, too slight for any locked angle but the horizontal.
    FDriver->move(at(14.5, 3.5));
    // Isometric: the slight slope snaps to the horizontal.
    EXPECT_EQ(inkedPixels(), walkedLine(2, 2, 14, 2));
    FDriver->keyUp(vk::Shift);
    // Releasing Shift redraws the preview straight away, with no move in between, at the true end
    // pixel (14, 3).
    EXPECT_EQ(inkedPixels(), walkedLine(2, 2, 14, 3));
    FDriver->release(at(14.5, 3.5));
    EXPECT_EQ(inkedPixels(), walkedLine(2, 2, 14, 3));
}

TEST_F(LineTool, shiftBeforeTheStrokeKeepsTheBrushPreviewOnOneAxis) {
    auto* preview =
        dynamic_cast<TBrushOverlay*>(project().getLayerStack().getOverlays().find(kBrushPreviewOverlayId));
    ASSERT_NE(preview, nullptr);
    FDriver->move(at(10.5, 10.5));
    FDriver->keyDown(vk::Shift);
    EXPECT_TRUE(tool().getBrushMovementLockProcessor().getApplyMoveLock());
    FDriver->move(at(10.5, 10.5));
    // With the lock on, x follows the cursor while y stays at 10.5, the cursor's y when Shift went
    // down.
    FDriver->move(at(15.5, 11.2));
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->getHandlePosition().equals(at(15.5, 10.5)))
        << preview->getHandlePosition().Fx << "," << preview->getHandlePosition().Fy;
    FDriver->move(at(22.5, 13.7));
    EXPECT_TRUE(preview->getHandlePosition().equals(at(22.5, 10.5)));
    FDriver->keyUp(vk::Shift);
    EXPECT_FALSE(tool().getBrushMovementLockProcessor().getApplyMoveLock());
    // The lock is off, so the handle follows the cursor's own y again.
    FDriver->move(at(22.5, 13.7));
    EXPECT_TRUE(preview->getHandlePosition().equals(at(22.5, 13.7)));
    // Pressed during a stroke, Shift locks the line's angle, not the cursor.
    FDriver->press(at(3.5, 3.5));
    FDriver->keyDown(vk::Shift);
    // During a stroke, Shift must not turn on the cursor move lock.
    EXPECT_FALSE(tool().getBrushMovementLockProcessor().getApplyMoveLock());
    FDriver->release(at(3.5, 3.5));
    FDriver->keyUp(vk::Shift);
}

TEST_F(LineTool, ctrlMakesThePressPointTheMiddleOfTheLine) {
    FDriver->press(at(10.5, 10.5));
    FDriver->keyDown(vk::Control);
    EXPECT_TRUE(tool().getCenteredMode());
    // With centring, the far end mirrors the cursor through the press point: (10,10) − (4,2) =
    // (6,8), giving the line (6,8)→(14,12).
    FDriver->move(at(14.5, 12.5));
    FDriver->release(at(14.5, 12.5));
    FDriver->keyUp(vk::Control);
    EXPECT_EQ(inkedPixels(), walkedLine(6, 8, 14, 12));
    // A line tool that does not allow it ignores Ctrl.
    frame().fill(kPaper);
    project().backupActiveFrameData();
    // Turning the permission off on the tool makes the same Ctrl gesture give an ordinary
    // press-to-release line.
    tool().setAllowCenteredMode(false);
    FDriver->press(at(10.5, 10.5));
    FDriver->keyDown(vk::Control);
    FDriver->move(at(14.5, 12.5));
    FDriver->release(at(14.5, 12.5));
    FDriver->keyUp(vk::Control);
    EXPECT_EQ(inkedPixels(), walkedLine(10, 10, 14, 12));
}

TEST_F(LineTool, theCancelKeyTakesTheLineBackAndTheOtherButtonToo) {
    const int32_t steps = history().getCount();
    FDriver->press(at(3.5, 3.5));
    FDriver->move(at(20.5, 9.5));
    ASSERT_FALSE(inkedPixels().empty());
    FDriver->keyDown(vk::Escape);
    // keyUp reports the Escape key as handled by the tool.
    EXPECT_TRUE(FDriver->keyUp(vk::Escape));
    EXPECT_EQ(pixels(), picture({}));
    // After the cancel, the rest of the drag paints nothing and records nothing, even though the
    // button is still down.
    FDriver->move(at(25.5, 12.5));
    FDriver->release(at(25.5, 12.5));
    EXPECT_EQ(pixels(), picture({}));
    EXPECT_EQ(history().getCount(), steps);

    FDriver->press(at(3.5, 3.5));
    FDriver->move(at(12.5, 3.5));
    // A right press during a left drag cancels the line as Escape does.
    FDriver->press(at(12.5, 3.5), TExtendedMouseButton::embRight);
    FDriver->release(at(12.5, 3.5), TExtendedMouseButton::embRight);
    FDriver->release(at(12.5, 3.5));
    EXPECT_EQ(pixels(), picture({}));
    EXPECT_EQ(history().getCount(), steps);
}

TEST_F(LineTool, aMirroredLineIsDrawnWithItsCopyAsOneStep) {
    TSymmetry& symmetry = project().getSymmetry();
    // The mirror centre is at x = 20.0 on a 40-wide frame, so pixel x maps to 39 − x. The copy of
    // (2,3)→(9,12) is therefore (37,3)→(30,12).
    symmetry.setCenter(at(20.0, 15.0));
    symmetry.setSymmetryType(TSymmetryType::stXMirror);
    symmetry.setEnabled(true);
    const int32_t steps = history().getCount();
    FDriver->drag({at(2.5, 3.5), at(9.5, 12.5)});
    TPixelSet expected = walkedLine(2, 3, 9, 12);
    for (const auto& [x, y] : walkedLine(kWidth - 1 - 2, 3, kWidth - 1 - 9, 12))
        expected.insert({x, y});
    EXPECT_EQ(inkedPixels(), expected);
    // The line and its copy together are a single history step, undone at once below.
    EXPECT_EQ(history().getCount(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture({}));
}

TEST_F(LineTool, inTheSelectionPaintModeTheLineEditsTheSelectionSwitchedOnFirst) {
    FDriver->framework().setPaintMode(TPaintMode::PMSelection);
    // The selection starts switched off; the stroke itself has to enable it.
    ASSERT_FALSE(project().isPixelSelectionEnabled());
    EXPECT_TRUE(tool().modifiesPixelSelection());
    FDriver->drag({at(2.5, 2.5), at(12.5, 2.5)});
    EXPECT_TRUE(project().isPixelSelectionEnabled());
    for (int32_t x = 0; x < kWidth; ++x)
        EXPECT_EQ(project().getPixelSelection().getMap()->getValue(x, 2), x >= 2 && x <= 12) << x;
    EXPECT_FALSE(project().getPixelSelection().getMap()->getValue(5, 3));
    // The picture itself is untouched.
    EXPECT_EQ(pixels(), picture({}));
}

// With the lock grid on and dotting lines, every dot of the line lands on
// the grid, and the ends are snapped as well.
TEST_F(LineTool, onADottingLockGridEveryDotLandsOnTheGrid) {
    TSnapGrid& grid = project().getLockGrid();
    grid.setWidth(4);
    grid.setHeight(4);
    grid.Enabled = true;
    grid.dotLines = true;
    // The drag passes a middle point, but only the press and release pixels should decide the
    // line.
    FDriver->drag({at(1.5, 2.5), at(13.5, 5.5), at(26.5, 9.5)});
    const TPixelSet inked = inkedPixels();
    ASSERT_GE(inked.size(), 3u);
    for (const auto& [x, y] : inked)
        EXPECT_EQ(grid.getSnapPosition(TPoint{x, y}, 1, 1), (TPoint{x, y})) << x << "," << y;
    grid.dotLines = false;
    grid.Enabled = false;
}

// Adds four frames filled with paper, makes frame 1 active and sets the playback range to frames
// 1…4 for the Alt tests.
class LineToolOverFrames : public LineTool {
protected:
    void SetUp() override {
        LineTool::SetUp();
        // A failed ASSERT here ends only SetUp; gtest then skips the test body.
        ASSERT_TRUE(project().setFrameCount(4));
        for (int32_t i = 1; i <= 4; ++i)
            project().getFramePlane(i, TFrameContainerType::fctIndexedColor)->fill(kPaper);
        project().setActiveFrameIndex(1);
        project().backupActiveFrameData();
        project().getTimeLine().setPlaybackStartFrame(1);
        project().getTimeLine().setPlaybackEndFrame(4);
    }
    // Reads the indexed plane of any frame, not only the active one.
    uint8_t pixelOf(int32_t frameIndex, int32_t x, int32_t y) {
        return project().getFramePlane(frameIndex, TFrameContainerType::fctIndexedColor)->getPixel(x, y);
    }
    std::vector<int32_t> inkedRow(int32_t frameIndex, int32_t y) {
        std::vector<int32_t> xs;
        for (int32_t x = 0; x < kWidth; ++x)
            if (pixelOf(frameIndex, x, y) == kInk) xs.push_back(x);
        return xs;
    }
};

// Alt at the release puts each dot of the line on the next frame of the
// playback range; all of it is one undo step.
TEST_F(LineToolOverFrames, altAtTheReleasePaintsTheLineOverFramesAsOneStep) {
    // The line (1,1)→(6,1) has six dots, and dot k goes to frame 1 + (k mod 4): x = 1 and 5 go to
    // frame 1, x = 2 and 6 to frame 2, x = 3 to frame 3 and x = 4 to frame 4.
    const int32_t steps = history().getCount();
    FDriver->press(at(1.5, 1.5));
    FDriver->move(at(6.5, 1.5));
    FDriver->keyDown(vk::Menu);
    FDriver->release(at(6.5, 1.5));
    FDriver->keyUp(vk::Menu);
    EXPECT_EQ(inkedRow(1, 1), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(inkedRow(2, 1), (std::vector<int32_t>{2, 6}));
    EXPECT_EQ(inkedRow(3, 1), (std::vector<int32_t>{3}));
    EXPECT_EQ(inkedRow(4, 1), (std::vector<int32_t>{4}));
    EXPECT_EQ(history().getCount(), steps + 1);
    // The steps of all four frames are joined, and the combined operation must be closed when the
    // stroke ends.
    EXPECT_FALSE(history().isCombinedOperationOpen());
    TOperationUtil::executeStandardUndo(&project());
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(inkedRow(i, 1), (std::vector<int32_t>{})) << "frame " << i;
}

TEST_F(LineToolOverFrames, altWithCtrlOrAToolThatDoesNotAllowItDrawsANormalLine) {
    FDriver->press(at(1.5, 1.5));
    FDriver->move(at(6.5, 1.5));
    FDriver->keyDown(vk::Control);
    FDriver->keyDown(vk::Menu);
    FDriver->release(at(6.5, 1.5));
    FDriver->keyUp(vk::Menu);
    FDriver->keyUp(vk::Control);
    // Ctrl centres the line on the press point as well.
    EXPECT_EQ(inkedRow(1, 1), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    for (int32_t i = 2; i <= 4; ++i)
        EXPECT_EQ(inkedRow(i, 1), (std::vector<int32_t>{})) << "frame " << i;

    // With animation painting switched off on the tool, Alt has no effect, and the active frame
    // stays 1.
    tool().setAllowAnimPainting(false);
    FDriver->press(at(1.5, 3.5));
    FDriver->move(at(4.5, 3.5));
    FDriver->keyDown(vk::Menu);
    FDriver->release(at(4.5, 3.5));
    FDriver->keyUp(vk::Menu);
    EXPECT_EQ(inkedRow(1, 3), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(inkedRow(2, 3), (std::vector<int32_t>{}));
    EXPECT_EQ(project().getActiveFrameIndex(), 1);
}

} // namespace

} // namespace linetooltest
