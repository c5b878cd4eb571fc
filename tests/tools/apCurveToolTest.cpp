/*
 * Tests for the curve tool, driven through a test driver on a 48 by 36 frame filled with paper
 * colour and painted with a one-pixel ink brush in replace mode. Each test drags a line with
 * press, move and release, moves the cursor to bend it, then finishes with a click or a key, or
 * cancels. It compares the inked pixels with a reference path clipped to the frame, and checks the
 * undo history position. SetUp loads the shortcuts from the default menu before it creates the
 * driver, TearDown drops the driver before freeing them, and both reset the shared line settings.
 */
#include "tools/apCurveTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "platform/apKeyState.h"
#include "support/qvReferenceCurve.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

// File-local names of their own: test files compile in batches.
namespace curvetooltest {

namespace {

// The ink and paper indices differ, so a pixel equal to kCurveInk can only have been written by
// the tool.
constexpr int32_t kCurveWidth = 48;
constexpr int32_t kCurveHeight = 36;
constexpr uint8_t kCurveInk = 7;
constexpr uint8_t kCurvePaper = 3;

using TCurvePixels = std::vector<uint8_t>;
using TCurvePixelSet = std::set<std::pair<int32_t, int32_t>>;

// Returns the centre of a pixel, so (3, 5) becomes (3.5, 5.5) and each driver event lands inside
// the intended pixel.
TFloatPoint pixelMiddle(int32_t x, int32_t y) {
    return TFloatPoint::from(x + 0.5, y + 0.5);
}

// Takes the arguments as start, curving, end, unlike drawLineAndBend. The set drops points outside
// the frame and repeated points, so only which pixels are on the path matters.
TCurvePixelSet referenceCurve(TPoint start, TPoint curving, TPoint end) {
    TCurvePixelSet result;
    for (const TPoint& dot : qvtest::referenceCurvePath(start, curving, end))
        if (dot.x >= 0 && dot.y >= 0 && dot.x < kCurveWidth && dot.y < kCurveHeight)
            result.insert({dot.x, dot.y});
    return result;
}

class CurveTool : public ::testing::Test {
protected:
    // The fill comes before backupActiveFrameData, so the backed-up frame data is the paper-filled
    // frame that the undo checks compare against.
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kCurveWidth, kCurveHeight);
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(kCurveInk, 0);
        FDriver->framework().setPaintMode(TPaintMode::PMReplace);
        frame().fill(kCurvePaper);
        project().backupActiveFrameData();
        // lineSettings is reset here and in TearDown so that no test sees settings left by
        // another.
        lineSettings = TLineSettings{};
        FDriver->select(TToolIdentifier::tlCurve);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
        lineSettings = TLineSettings{};
    }

    TProject& project() { return FDriver->project(); }
    TFrame& frame() { return *project().getSelectedFramePlane(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    // dynamic_cast to a reference throws std::bad_cast if the registered tool has another type,
    // which fails the test.
    TCurveTool& tool() {
        return dynamic_cast<TCurveTool&>(*FDriver->toolManager().findTool(TToolIdentifier::tlCurve));
    }
    TCurvePixels pixels() {
        // The buffer is row-major: the pixel (x, y) is at index y * kCurveWidth + x.
        TCurvePixels result(size_t(kCurveWidth) * kCurveHeight);
        for (int32_t y = 0; y < kCurveHeight; ++y)
            frame().getPixels(0, y, result.data() + size_t(y) * kCurveWidth, kCurveWidth);
        return result;
    }
    TCurvePixelSet inkedPixels() {
        // Collects the coordinates of every pixel holding kCurveInk, for comparison with
        // referenceCurve.
        TCurvePixelSet result;
        const TCurvePixels now = pixels();
        for (int32_t y = 0; y < kCurveHeight; ++y)
            for (int32_t x = 0; x < kCurveWidth; ++x)
                if (now[size_t(y) * kCurveWidth + size_t(x)] == kCurveInk) result.insert({x, y});
        return result;
    }
    // The line from start to end, then the bend toward curving.
    void drawLineAndBend(TPoint start, TPoint end, TPoint curving,
                         TExtendedMouseButton button = TExtendedMouseButton::embLeft) {
        // The press, a move through the midpoint and the release at end define the line. The later
        // moves, with no button held, bend it. The midpoints use integer division, so start (4, 4)
        // and end (40, 10) pass through (22, 7).
        FDriver->press(pixelMiddle(start.x, start.y), button);
        FDriver->move(pixelMiddle((start.x + end.x) / 2, (start.y + end.y) / 2));
        FDriver->move(pixelMiddle(end.x, end.y));
        FDriver->release(pixelMiddle(end.x, end.y), button);
        FDriver->move(pixelMiddle((end.x + curving.x) / 2, (end.y + curving.y) / 2));
        FDriver->move(pixelMiddle(curving.x, curving.y));
    }

    std::unique_ptr<TToolTestDriver> FDriver;
};

TEST_F(CurveTool, isInTheToolTable) {
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlCurve);
    EXPECT_TRUE(tool().usesPaintMode());
    EXPECT_TRUE(tool().supportsSmartCopy());
    EXPECT_EQ(tool().getCursor(), 19);
    EXPECT_TRUE(tool().isInitialLineDefinitionMode());
}

// Random curves: the preview bends with the cursor, the click stores exactly
// the curve's path as one undo step, and undo gives every byte back.
TEST_F(CurveTool, randomCurvesPaintTheirPathAsOneUndoStep) {
    // A fixed seed makes the 25 rounds the same on every run.
    std::mt19937 random(1113);
    auto uni = [](std::mt19937& r, int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(r);
    };
    for (int round = 0; round < 25; ++round) {
        const TCurvePixels before = pixels();
        const TPoint start{uni(random, 0, kCurveWidth - 1), uni(random, 0, kCurveHeight - 1)};
        const TPoint end{uni(random, 0, kCurveWidth - 1), uni(random, 0, kCurveHeight - 1)};
        const TPoint curving{uni(random, 0, kCurveWidth - 1), uni(random, 0, kCurveHeight - 1)};
        const int32_t steps = history().getPosition();
        drawLineAndBend(start, end, curving);
        // This is an ASSERT because the later checks only make sense while the tool is bending.
        ASSERT_FALSE(tool().isInitialLineDefinitionMode()) << round;
        EXPECT_EQ(inkedPixels(), referenceCurve(start, curving, end)) << round;
        // The preview is already in the layer but has added no history step yet.
        EXPECT_EQ(history().getPosition(), steps) << round;
        FDriver->click(pixelMiddle(curving.x, curving.y));
        EXPECT_EQ(inkedPixels(), referenceCurve(start, curving, end)) << round;
        EXPECT_EQ(history().getPosition(), steps + 1) << round;
        EXPECT_TRUE(tool().isInitialLineDefinitionMode());
        // The undo must restore every byte, or the next round's before would differ from the paper
        // frame.
        TOperationUtil::executeStandardUndo(&project());
        ASSERT_EQ(pixels(), before) << round;
    }
}

TEST_F(CurveTool, theOtherButtonInTheBendDropsTheCurve) {
    const int32_t steps = history().getPosition();
    const TCurvePixels before = pixels();
    drawLineAndBend(TPoint{4, 4}, TPoint{40, 10}, TPoint{20, 30});
    ASSERT_FALSE(inkedPixels().empty());
    // The right button, the one not used to drag the line, ends the bend without storing anything.
    FDriver->click(pixelMiddle(20, 30), TExtendedMouseButton::embRight);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(history().getPosition(), steps);
    EXPECT_TRUE(tool().isInitialLineDefinitionMode());
    // The next drag starts a new line.
    drawLineAndBend(TPoint{2, 30}, TPoint{30, 30}, TPoint{16, 2});
    FDriver->click(pixelMiddle(16, 2));
    EXPECT_EQ(inkedPixels(), referenceCurve(TPoint{2, 30}, TPoint{16, 2}, TPoint{30, 30}));
    EXPECT_EQ(history().getPosition(), steps + 1);
}

TEST_F(CurveTool, aClickWithoutDragBendsFromThatPoint) {
    // Start equals end, so the line is a single point and the curve runs out to the bend point and
    // back.
    drawLineAndBend(TPoint{10, 10}, TPoint{10, 10}, TPoint{30, 20});
    ASSERT_FALSE(tool().isInitialLineDefinitionMode());
    FDriver->click(pixelMiddle(30, 20));
    EXPECT_EQ(inkedPixels(), referenceCurve(TPoint{10, 10}, TPoint{30, 20}, TPoint{10, 10}));
}

TEST_F(CurveTool, withSymmetryEveryCopyBendsTowardItsMirroredPoint) {
    TSymmetry& symmetry = project().getSymmetry();
    symmetry.setCenter(TFloatPoint::from(24.0, 18.0));
    symmetry.setSymmetryType(TSymmetryType::stXMirror);
    symmetry.setEnabled(true);
    const int32_t steps = history().getPosition();
    drawLineAndBend(TPoint{2, 3}, TPoint{14, 20}, TPoint{18, 4});
    FDriver->click(pixelMiddle(18, 4));
    TCurvePixelSet expected = referenceCurve(TPoint{2, 3}, TPoint{18, 4}, TPoint{14, 20});
    // With the centre at 24.0, pixel x mirrors to 47 - x: pixel 2, centred at 2.5, maps to 45.5,
    // which is pixel 45.
    const int32_t m = kCurveWidth - 1;
    for (const auto& dot : referenceCurve(TPoint{m - 2, 3}, TPoint{m - 18, 4}, TPoint{m - 14, 20}))
        expected.insert(dot);
    EXPECT_EQ(inkedPixels(), expected);
    // Both mirrored copies are stored as one undo step.
    EXPECT_EQ(history().getPosition(), steps + 1);
}

TEST_F(CurveTool, theCancelKeyDropsTheCurveAndTheFinishKeyStoresIt) {
    const TCurvePixels before = pixels();
    const int32_t steps = history().getPosition();
    drawLineAndBend(TPoint{4, 4}, TPoint{40, 10}, TPoint{20, 30});
    FDriver->keyDown(vk::Escape);
    // keyUp returns true when the tool handled the key, so Escape takes effect on release.
    EXPECT_TRUE(FDriver->keyUp(vk::Escape));
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(history().getPosition(), steps);
    EXPECT_TRUE(tool().isInitialLineDefinitionMode());

    drawLineAndBend(TPoint{4, 4}, TPoint{40, 10}, TPoint{20, 30});
    // Return is handled on key down. The later keyUp is sent only to leave the key state clear.
    EXPECT_TRUE(FDriver->keyDown(vk::Return));
    FDriver->keyUp(vk::Return);
    EXPECT_EQ(inkedPixels(), referenceCurve(TPoint{4, 4}, TPoint{20, 30}, TPoint{40, 10}));
    EXPECT_EQ(history().getPosition(), steps + 1);
}

// The preview lies in the layer while the curve bends: an undo then drops
// the curve first and takes back the step before it, with no trace of the
// preview.
TEST_F(CurveTool, anUndoWhileTheCurveBendsDropsItAndUndoesTheStepBefore) {
    // The frame as SetUp left it, filled with paper.
    const TCurvePixels empty = pixels();
    drawLineAndBend(TPoint{2, 2}, TPoint{30, 2}, TPoint{16, 12});
    FDriver->click(pixelMiddle(16, 12));
    const int32_t position = history().getPosition();
    drawLineAndBend(TPoint{4, 30}, TPoint{44, 30}, TPoint{20, 20});
    ASSERT_FALSE(tool().isInitialLineDefinitionMode());
    TOperationUtil::executeStandardUndo(&project());
    // One undo drops the bending curve and takes back the first curve's step.
    EXPECT_EQ(history().getPosition(), position - 1);
    EXPECT_TRUE(tool().isInitialLineDefinitionMode());
    EXPECT_EQ(pixels(), empty);
    TOperationUtil::executeStandardRedo(&project());
    // Redo brings back only the first curve. The dropped preview never entered the history.
    EXPECT_EQ(inkedPixels(), referenceCurve(TPoint{2, 2}, TPoint{16, 12}, TPoint{30, 2}));
}

} // namespace

} // namespace curvetooltest
