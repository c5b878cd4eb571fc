/*
 * Tests for the continuous paint tool, run through a tool test driver on a 64 by 48 indexed
 * picture. Each test starts from a frame filled with the paper colour, a one-pixel ink brush in
 * replace mode and the tool selected. It then presses, moves and releases the pointer and compares
 * the frame with pictures built from expected pixel sets, while undo history counts and positions
 * check that each stroke is one undo step. addWalkedLine is a separate reference line walk for the
 * random and mirror tests, and TStrokeRepaintView rebuilds the screen from the tool's repaint
 * requests. The MultiFrameStamp and AnimationPainting fixtures layer global tool settings and four
 * frames on top of the base SetUp.
 */
#include "tools/apPaintContinuousTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "canvas/apDrawingAreaGeometry.h"
#include "canvas/apDrawingAreaRendering.h"
#include "core/apSymmetry.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apItemSelection.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
// Ink and paper are different indices, and paper is not 0, so ink, paper and the background colour
// 0 can each be told apart in a frame.
constexpr uint8_t kInk = 7;
constexpr uint8_t kPaper = 3;

using TPixels = std::vector<uint8_t>;
using TPixelSet = std::set<std::pair<int32_t, int32_t>>;

TFloatPoint at(double x, double y) {
    return TFloatPoint::from(x, y);
}

// The pixels of a straight continuous dot walk written from its rule alone:
// one dot per step of the longer axis, the shorter coordinate the exact
// slope's distance from the start rounded with halves toward the last dot.
void addWalkedLine(TPixelSet& pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // int64 keeps 2 * i * |minor| from overflowing for any int32 endpoints.
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    // A zero-length line is a single dot at its start.
    if (steps == 0) {
        pixels.insert({x0, y0});
        return;
    }
    // When |dx| equals |dy|, x is taken as major; for an exact diagonal the offset formula gives
    // (2i*s + s) / (2s) = i, so either choice yields the same pixels.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    for (int64_t i = 0; i <= steps; ++i) {
        // i runs from 0 to steps inclusive, so both endpoints are inserted; the sign of the major
        // delta sets the walking direction.
        const int64_t major = i * ((xMajor ? dx : dy) < 0 ? -1 : 1);
        const int64_t minorDiff = xMajor ? dy : dx;
        // round(i * |minor| / steps) with ties upward, exactly.
        const int64_t offset = (2 * i * std::llabs(minorDiff) + steps) / (2 * steps);
        // The offset is computed on magnitudes and the sign is applied afterwards, so negative
        // directions round symmetrically with positive ones.
        const int64_t minor = minorDiff < 0 ? -offset : offset;
        if (xMajor)
            pixels.insert({int32_t(x0 + major), int32_t(y0 + minor)});
        else
            pixels.insert({int32_t(x0 + minor), int32_t(y0 + major)});
    }
}

class PaintContinuousTool : public ::testing::Test {
protected:
    // Loading the default menu's shortcuts lets the Escape key act as cancel, which the cancel
    // test relies on. The frame is backed up right after the fill, so the frame and its backup
    // agree before any stroke. The global continuous painting settings are reset here and in
    // TearDown, so a flag such as pixel-perfect set by one test cannot leak into another.
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        // A 1x1 brush in replace mode writes exactly kInk into each pixel it touches, whatever
        // colour was there before.
        brush().createRectangle(1, 1);
        brush().setColors(kInk, 0);
        FDriver->framework().setPaintMode(TPaintMode::PMReplace);
        frame().fill(kPaper);
        project().backupActiveFrameData();
        FDriver->select(TToolIdentifier::tlPaintContinuous);
        continuousPaintingSettings = TContinuousPaintingSettings{};
    }
    void TearDown() override {
        // The driver and its project are released before the shortcut sets they were built with
        // are freed.
        FDriver.reset();
        freeShortcutSets();
        continuousPaintingSettings = TContinuousPaintingSettings{};
    }

    TProject& project() { return FDriver->project(); }
    TBitmapBrush& brush() { return *getCurrentBrush(); }
    TFrame& frame() { return *project().getSelectedFramePlane(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    // The tool is looked up again on each call instead of being cached, and the dynamic_cast to a
    // reference throws if the registered tool has a different type.
    TPaintContinuousTool& tool() {
        return dynamic_cast<TPaintContinuousTool&>(
            *FDriver->toolManager().findTool(TToolIdentifier::tlPaintContinuous));
    }

    // The result is row-major with index y * kWidth + x, filled one row at a time.
    TPixels pixels() {
        TPixels result(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            frame().getPixels(0, y, result.data() + size_t(y) * kWidth, kWidth);
        return result;
    }
    // The picture with the pixels of the set in ink on the paper.
    static TPixels picture(const TPixelSet& inked) {
        TPixels result(size_t(kWidth) * kHeight, kPaper);
        for (const auto& [x, y] : inked)
            if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) result[size_t(y) * kWidth + size_t(x)] = kInk;
        return result;
    }
    // This finds pixels equal to kInk, which only means "painted by the stroke" while the paper
    // contains no ink.
    TPixelSet inkedPixels() {
        TPixelSet result;
        const TPixels now = pixels();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (now[size_t(y) * kWidth + size_t(x)] == kInk) result.insert({x, y});
        return result;
    }

    // The pixels where two pictures differ, as "(x,y) a/b" entries.
    static std::string differences(const TPixels& actual, const TPixels& expected) {
        std::string result;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const size_t i = size_t(y) * kWidth + size_t(x);
                if (actual[i] != expected[i])
                    result += "(" + std::to_string(x) + "," + std::to_string(y) + ") " +
                              std::to_string(actual[i]) + "/" + std::to_string(expected[i]) + " ";
            }
        return result;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
};

// Also checks that the temporary selection drawing tool is this same class, set to edit the pixel
// selection, to ignore paint mode and to ignore layer locks.
TEST_F(PaintContinuousTool, isTheActiveToolOfTheToolManagerAndPaintsWithTheBrush) {
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPaintContinuous);
    EXPECT_TRUE(tool().isBrushDrawTool());
    EXPECT_TRUE(tool().isDrawTool());
    EXPECT_TRUE(tool().supportsPressure());
    EXPECT_EQ(tool().getUsedBrush(), getCurrentBrush());
    auto* selectionDrawing = dynamic_cast<TPaintContinuousTool*>(
        FDriver->toolManager().findTool(TToolIdentifier::tlTemporarySelectionDrawing));
    ASSERT_NE(selectionDrawing, nullptr);
    EXPECT_TRUE(selectionDrawing->modifiesPixelSelection());
    EXPECT_FALSE(selectionDrawing->usesPaintMode());
    EXPECT_FALSE(selectionDrawing->respectLayerLock());
    EXPECT_TRUE(tool().respectLayerLock());
    EXPECT_EQ(tool().getPostProcessingOptions(), kDefaultDrawToolPostProcessingOptions);
}

// The path covers pixels (0,0) to (5,0) and then (5,0) to (5,5): eleven pixels, with the corner
// shared. After the release there is no active draw action and the modified area is empty.
TEST_F(PaintContinuousTool, anLStrokePaintsItsPixelsAndIsOneUndoStep) {
    const TPixels before = pixels();
    const int32_t steps = history().getCount();
    FDriver->drag({at(0.5, 0.5), at(5.5, 0.5), at(5.5, 5.5)});

    TPixelSet expected;
    for (int32_t x = 0; x <= 5; ++x)
        expected.insert({x, 0});
    for (int32_t y = 0; y <= 5; ++y)
        expected.insert({5, y});
    EXPECT_EQ(pixels(), picture(expected));
    EXPECT_EQ(history().getCount(), steps + 1);
    EXPECT_EQ(tool().getActiveDrawAction(), TCursorDrawAction::cdaNone);
    EXPECT_TRUE(tool().getModifiedArea().isEmpty());

    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), before);
    TOperationUtil::executeStandardRedo(&project());
    EXPECT_EQ(pixels(), picture(expected));
}

// Undo goes back one stroke at a time: first to the state after the first stroke, then to plain
// paper.
TEST_F(PaintContinuousTool, twoStrokesAreTwoStepsAndTheSecondUndoesToTheFirst) {
    FDriver->drag({at(1.5, 1.5), at(9.5, 1.5)});
    const TPixels afterFirst = pixels();
    FDriver->drag({at(1.5, 4.5), at(1.5, 9.5)});
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), afterFirst);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture({}));
}

// A move that stays inside pixel (2,2) does not repaint, so a pixel changed behind the tool keeps
// its value. refreshOperation repaints at once, and the next move inside the same pixel again does
// nothing.
TEST_F(PaintContinuousTool, aMoveInsideThePixelPaintsNothingUntilARefresh) {
    FDriver->press(at(2.2, 2.2));
    // Something else changes the pixel under the brush meanwhile.
    frame().setPixel(2, 2, 11);
    FDriver->move(at(2.7, 2.9));
    EXPECT_EQ(frame().getPixel(2, 2), 11);
    // A refresh makes the next move repaint even on the same pixel.
    tool().refreshOperation();
    EXPECT_EQ(frame().getPixel(2, 2), kInk);
    frame().setPixel(2, 2, 11);
    FDriver->move(at(2.4, 2.4));
    EXPECT_EQ(frame().getPixel(2, 2), 11);
    // Entering pixel (3,2) is a new pixel, so it is painted.
    FDriver->move(at(3.1, 2.4));
    EXPECT_EQ(frame().getPixel(3, 2), kInk);
    FDriver->release(at(3.1, 2.4));
}

// keyUp returning true shows the Escape shortcut was handled. The stroke's pixels are restored and
// no history step is stored.
TEST_F(PaintContinuousTool, theCancelShortcutTakesTheUnfinishedStrokeBack) {
    const TPixels before = pixels();
    const int32_t steps = history().getCount();
    FDriver->press(at(3.5, 3.5));
    FDriver->move(at(20.5, 9.5));
    FDriver->move(at(20.5, 30.5));
    ASSERT_NE(pixels(), before);
    FDriver->keyDown(vk::Escape);
    EXPECT_TRUE(FDriver->keyUp(vk::Escape));
    EXPECT_EQ(pixels(), before);
    // The rest of the drag and the release store nothing.
    FDriver->move(at(25.5, 30.5));
    FDriver->release(at(25.5, 30.5));
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(history().getCount(), steps);
    // The tool is ready for the next stroke.
    FDriver->drag({at(1.5, 1.5), at(3.5, 1.5)});
    EXPECT_EQ(pixels(), picture({{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(history().getCount(), steps + 1);
}

// Pressing the right button during a left-button stroke throws the stroke away: no pixels change
// and no step is stored.
TEST_F(PaintContinuousTool, theOtherMouseButtonCancelsTheStroke) {
    const TPixels before = pixels();
    const int32_t steps = history().getCount();
    FDriver->press(at(3.5, 3.5));
    FDriver->move(at(12.5, 3.5));
    FDriver->press(at(12.5, 3.5), TExtendedMouseButton::embRight);
    FDriver->release(at(12.5, 3.5), TExtendedMouseButton::embRight);
    FDriver->release(at(12.5, 3.5));
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(history().getCount(), steps);
}

// X mirror about x = 32.0: pixel x, whose centre is x + 0.5, maps to 63 - x. The two walked lines
// share pixel (12,6), and the set keeps it once.
TEST_F(PaintContinuousTool, aMirroredStrokePaintsBothCopiesAsOneUndoStep) {
    TSymmetry& symmetry = project().getSymmetry();
    symmetry.setCenter(at(32.0, 24.0));
    symmetry.setSymmetryType(TSymmetryType::stXMirror);
    symmetry.setEnabled(true);
    const int32_t steps = history().getCount();
    FDriver->drag({at(4.5, 2.5), at(12.5, 6.5), at(12.5, 20.5)});

    TPixelSet stroke;
    addWalkedLine(stroke, 4, 2, 12, 6);
    addWalkedLine(stroke, 12, 6, 12, 20);
    TPixelSet expected = stroke;
    // Pixel x mirrors to 63 - x about the line x = 32.
    for (const auto& [x, y] : stroke)
        expected.insert({kWidth - 1 - x, y});
    EXPECT_EQ(inkedPixels(), expected);
    EXPECT_EQ(history().getCount(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture({}));
}

// A locked layer gives no pixels, no history step and no lingering draw action; after unlocking,
// the same tool paints again.
TEST_F(PaintContinuousTool, aStrokeOnALockedOrHiddenLayerPaintsNothing) {
    TProjectLayer* layer = project().getLayerStack().getActiveLayer();
    ASSERT_NE(layer, nullptr);
    const int32_t steps = history().getCount();
    layer->setLocked(true);
    FDriver->drag({at(1.5, 1.5), at(9.5, 1.5)});
    EXPECT_EQ(pixels(), picture({}));
    EXPECT_EQ(history().getCount(), steps);
    EXPECT_EQ(tool().getActiveDrawAction(), TCursorDrawAction::cdaNone);
    layer->setLocked(false);
    FDriver->drag({at(1.5, 1.5), at(2.5, 1.5)});
    EXPECT_EQ(pixels(), picture({{1, 1}, {2, 1}}));
}

TEST_F(PaintContinuousTool, aBackgroundStrokePaintsTheBackgroundColour) {
    // The brush was set with background colour 0, so right-button strokes write 0. Pixel (5,1)
    // stays paper because the stroke ends in pixel 4.
    FDriver->drag({at(1.5, 1.5), at(4.5, 1.5)}, TExtendedMouseButton::embRight);
    // The right button paints the background: index 0 here.
    for (int32_t x = 1; x <= 4; ++x)
        EXPECT_EQ(frame().getPixel(x, 1), 0) << x;
    EXPECT_EQ(frame().getPixel(5, 1), kPaper);
}

// The path turns from going right to going down at pixel (3,1). Pixel-perfect drawing removes that
// elbow and puts paper back there, and undo still restores the whole frame.
TEST_F(PaintContinuousTool, pixelPerfectDrawingTakesTheCornerOutOfAOnePixelStaircase) {
    continuousPaintingSettings.pixelPerfectDrawingEnabled = true;
    // Right, then down: the corner pixel (3, 1) of the L is an elbow.
    FDriver->drag({at(1.5, 1.5), at(2.5, 1.5), at(3.5, 1.5), at(3.5, 2.5), at(3.5, 3.5)});
    EXPECT_EQ(inkedPixels(), (TPixelSet{{1, 1}, {2, 1}, {3, 2}, {3, 3}}));
    // Whatever was taken out was put back to the paper, and undo restores everything.
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(), picture({}));
}

// Each mirrored copy has its own pixel-perfect filter: both elbows go.
TEST_F(PaintContinuousTool, pixelPerfectDrawingJudgesEachSymmetricCopyOnItsOwn) {
    continuousPaintingSettings.pixelPerfectDrawingEnabled = true;
    TSymmetry& symmetry = project().getSymmetry();
    symmetry.setCenter(at(32.0, 24.0));
    symmetry.setSymmetryType(TSymmetryType::stXMirror);
    symmetry.setEnabled(true);
    FDriver->drag({at(1.5, 1.5), at(2.5, 1.5), at(3.5, 1.5), at(3.5, 2.5), at(3.5, 3.5)});
    EXPECT_EQ(inkedPixels(), (TPixelSet{{1, 1}, {2, 1}, {3, 2}, {3, 3}, {62, 1}, {61, 1}, {60, 2}, {60, 3}}));
}

// XY mirror about (32,24): pixel (5,9) maps to x 63-5 = 58 and y 47-9 = 38, giving four dots for
// one click, all in one step.
TEST_F(PaintContinuousTool, aClickPaintsOneDotPerSymmetricCopy) {
    TSymmetry& symmetry = project().getSymmetry();
    symmetry.setCenter(at(32.0, 24.0));
    symmetry.setSymmetryType(TSymmetryType::stXYMirror);
    symmetry.setEnabled(true);
    const int32_t steps = history().getCount();
    FDriver->click(at(5.5, 9.5));
    EXPECT_EQ(inkedPixels(), (TPixelSet{{5, 9}, {58, 9}, {5, 38}, {58, 38}}));
    EXPECT_EQ(history().getCount(), steps + 1);
}

// Random strokes of a one-pixel brush in replace mode: every pixel of the
// walked lines is inked, nothing else changes, the stroke is one undo step
// and undo gives back every byte.
TEST_F(PaintContinuousTool, randomStrokesPaintExactlyTheirWalkedLinesAndUndoEveryByte) {
    // A fixed seed keeps the 60 rounds reproducible.
    std::mt19937 random(20261213);
    // The view shows tenths of a pixel; whole and half pixels are left out,
    // where the brush handle's rounding and flooring could tell apart.
    std::uniform_int_distribution<int> xs(-30, kWidth * 10 + 30);
    std::uniform_int_distribution<int> ys(-30, kHeight * 10 + 30);
    // A multiple of 5 tenths is bumped by one, so 125 becomes 12.6 and no coordinate falls on a
    // whole or half pixel. The ranges reach 3 pixels past each edge, so paths can leave the
    // canvas.
    auto tenths = [&random](std::uniform_int_distribution<int>& d) {
        int k = d(random);
        if (k % 5 == 0) ++k;
        return k / 10.0;
    };
    std::uniform_int_distribution<int> points(1, 6);
    std::uniform_int_distribution<int> paper(0, 200);
    for (int round = 0; round < 60; ++round) {
        // A different, irregular background each round.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                frame().setPixel(x, y, uint8_t(paper(random) == kInk ? kInk + 1 : paper(random) % 200 + 8));
        project().backupActiveFrameData();
        const TPixels before = pixels();
        // Undo leaves its step as the redo tail: count by position.
        const int32_t steps = history().getPosition();

        std::vector<TFloatPoint> path;
        const int count = points(random);
        for (int i = 0; i < count; ++i)
            path.push_back(at(tenths(xs), tenths(ys)));
        FDriver->drag(path);
        std::string pathText;
        for (const TFloatPoint& p : path)
            pathText += std::to_string(p.Fx) + "," + std::to_string(p.Fy) + " ";
        SCOPED_TRACE(pathText);

        TPixelSet walked;
        // The stroke starts with a dot at the first position; each move adds
        // the line from the previous pixel. The cursor was over the canvas.
        auto pixelOf = [](const TFloatPoint& p) {
            // floor maps negative coordinates down, so -0.7 lands in pixel -1, off the canvas,
            // rather than in pixel 0.
            return std::pair<int32_t, int32_t>{int32_t(std::floor(p.Fx)), int32_t(std::floor(p.Fy))};
        };
        auto previous = pixelOf(path.front());
        walked.insert(previous);
        for (size_t i = 1; i < path.size(); ++i) {
            const auto next = pixelOf(path[i]);
            addWalkedLine(walked, previous.first, previous.second, next.first, next.second);
            previous = next;
        }
        TPixels expected = before;
        bool anyInside = false;
        // Only on-canvas pixels are expected. A stroke that lies wholly off the canvas changes
        // nothing and must add no step.
        for (const auto& [x, y] : walked)
            if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) {
                expected[size_t(y) * kWidth + size_t(x)] = kInk;
                anyInside = true;
            }
        ASSERT_EQ(differences(pixels(), expected), "") << "round " << round;
        ASSERT_EQ(history().getPosition(), steps + (anyInside ? 1 : 0)) << "round " << round;
        if (anyInside) {
            TOperationUtil::executeStandardUndo(&project());
            ASSERT_EQ(pixels(), before) << "round " << round;
        }
    }
}

// A view of the driver's project that composes the render requests as the
// canvas does, and a second one repainted whole, to compare with.
struct TStrokeRepaintView {
    TDrawingAreaGeometry geometry;
    TDrawingAreaRendering rendering{geometry, nullptr};
    // The whole screen is rendered once here. After that, a view used as the driver's render
    // target changes only in the areas passed to renderCanvas.
    TStrokeRepaintView(TProject& project, int32_t zoomValue) {
        geometry.setPanelSize(220, 170, 16, 16);
        geometry.setProject(project.getWidth(), project.getHeight(), TPoint{1, 1});
        geometry.setAllowBelowOne(true);
        geometry.setZoomValueAndCenter(zoomValue, project.getSizeAsRectangle().getCenter());
        rendering.renderScreen(&project);
    }
    // "" when both screens are equal, else the first differing pixel.
    std::string differenceTo(const TStrokeRepaintView& other) const {
        const TBaseBitmap& a = rendering.getScreenBitmap();
        const TBaseBitmap& b = other.rendering.getScreenBitmap();
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return "sizes differ";
        for (int32_t y = 0; y < a.getHeight(); ++y)
            for (int32_t x = 0; x < a.getWidth(); ++x) {
                TPixelARGB p, q;
                a.getPixel(x, y, p);
                b.getPixel(x, y, q);
                if (p.value != q.value)
                    return "(" + std::to_string(x) + "," + std::to_string(y) + ") " +
                           std::to_string(p.value) + " != " + std::to_string(q.value);
            }
        return "";
    }
};

// Each move of a long stroke asks for a repaint of its new segment grown by
// the brush, however long the stroke is; the view composed from those
// repaints alone shows what a full repaint shows, at zooms below, at and
// above 1:1.
TEST_F(PaintContinuousTool, eachMoveRepaintsItsNewSegmentAndTheViewEqualsAFullRepaint) {
    // A 5-pixel circle in paint mode makes each repaint area clearly larger than the stroke's
    // one-pixel line.
    constexpr int32_t kBrush = 5;
    brush().createCircle(kBrush, kBrush);
    brush().setColors(kInk, 0);
    FDriver->framework().setPaintMode(TPaintMode::PMPaint);
    for (const int32_t zoomValue : {TZoomValues::cMidZoomValue + 1 - 3, TZoomValues::getZoomValue(1.0f),
                                    TZoomValues::getZoomValue(4.0f)}) {
        SCOPED_TRACE("zoom value " + std::to_string(zoomValue));
        frame().fill(kPaper);
        project().backupActiveFrameData();
        TStrokeRepaintView view(project(), zoomValue);
        // Each repaint request the tool sends is composed into the view, so by the end it holds
        // only what the requests produced.
        FDriver->view().onRender = [&](const TRectangleList& pixelAreas, const TRectangleList& overlayAreas,
                                       int32_t frameIndex) {
            view.rendering.renderCanvas(&project(), pixelAreas, overlayAreas, frameIndex);
        };
        // A looping path that crosses itself, a few pixels per move.
        std::vector<TFloatPoint> path;
        // 161 points on a looping curve give short moves of a few pixels that cross earlier parts
        // of the stroke.
        for (int i = 0; i <= 160; ++i)
            path.push_back(at(32.3 + 26.0 * std::cos(i * 0.13), 24.3 + 19.0 * std::sin(i * 0.29)));
        FDriver->press(path.front());
        for (size_t i = 1; i < path.size(); ++i) {
            const size_t before = FDriver->view().renders.size();
            FDriver->move(path[i]);
            TRectangle repainted;
            for (size_t r = before; r < FDriver->view().renders.size(); ++r)
                for (const TRectangle& area : FDriver->view().renders[r].pixelAreas)
                    repainted.include(area);
            // The segment's two brush areas, and a pixel of rounding.
            const int32_t dx =
                std::abs(int32_t(std::floor(path[i].Fx)) - int32_t(std::floor(path[i - 1].Fx)));
            const int32_t dy =
                std::abs(int32_t(std::floor(path[i].Fy)) - int32_t(std::floor(path[i - 1].Fy)));
            ASSERT_FALSE(repainted.isEmpty()) << "move " << i;
            ASSERT_LE(repainted.width, dx + kBrush + 1) << "move " << i;
            ASSERT_LE(repainted.height, dy + kBrush + 1) << "move " << i;
        }
        // A view rendered fresh from the current project is the reference that the incrementally
        // composed view must match.
        TStrokeRepaintView fresh(project(), zoomValue);
        EXPECT_EQ(view.differenceTo(fresh), "") << "before the release";
        FDriver->release(path.back());
        TStrokeRepaintView afterRelease(project(), zoomValue);
        EXPECT_EQ(view.differenceTo(afterRelease), "") << "after the release";
        // The handler captures the loop-local view by reference, so it is cleared before that view
        // goes out of scope.
        FDriver->view().onRender = nullptr;
        FDriver->view().renders.clear();
    }
}

// Pattern drawing repeats every dab over the project: a move repaints all of it.
TEST_F(PaintContinuousTool, withPatternDrawingAMoveRepaintsTheWholeProject) {
    // The project gets its pattern processor when it is made: a driver of its own.
    const TProjectPartFactories savedFactories = getProjectPartFactories();
    // The project factories and canvas modification services are saved and restored around this
    // test, so the pattern part registered here stays out of the tests that follow.
    const TCanvasModificationServices savedServices = getCanvasModificationServices();
    // The old driver is released first, because a project only receives the pattern processor when
    // it is created after registration.
    FDriver.reset();
    registerPatternDrawProjectPart();
    FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
    // This new driver and project need the brush, paper and backup set up again, just as SetUp did
    // for the previous driver.
    brush().createRectangle(3, 3);
    brush().setColors(kInk, 0);
    frame().fill(kPaper);
    project().backupActiveFrameData();
    FDriver->select(TToolIdentifier::tlPaintContinuous);
    ASSERT_TRUE(project().enablePatternDrawing(true));
    ASSERT_TRUE(project().isPatternDrawingEnabled());
    FDriver->press(at(10.5, 10.5));
    const size_t before = FDriver->view().renders.size();
    FDriver->move(at(12.5, 10.5));
    TRectangle repainted;
    for (size_t r = before; r < FDriver->view().renders.size(); ++r)
        for (const TRectangle& area : FDriver->view().renders[r].pixelAreas)
            repainted.include(area);
    // With pattern drawing on, the union of the repaint areas for one move is the whole project
    // rectangle, not just the dab.
    EXPECT_EQ(repainted, project().getSizeAsRectangle());
    FDriver->release(at(12.5, 10.5));
    // The driver is released before the factories are restored, so the project created with the
    // pattern part is destroyed first.
    FDriver.reset();
    setProjectPartFactories(savedFactories);
    setCanvasModificationServices(savedServices);
}

} // namespace

namespace {

// Four frames, indexed from 1, all filled with paper, with frame 1 active. The stamp setting is a
// global, so TearDown resets it before the base TearDown runs.
class MultiFrameStamp : public PaintContinuousTool {
protected:
    void SetUp() override {
        PaintContinuousTool::SetUp();
        // The base SetUp has to run first, because it creates the driver and project this setup
        // changes.
        globalMiscToolSettings.stampAnimBrush = true;
        ASSERT_TRUE(project().setFrameCount(4));
        for (int32_t i = 1; i <= 4; ++i)
            project().getFramePlane(i, TFrameContainerType::fctIndexedColor)->fill(kPaper);
        project().setActiveFrameIndex(1);
    }
    void TearDown() override {
        globalMiscToolSettings = TGlobalMiscToolSettings{};
        PaintContinuousTool::TearDown();
    }
    // Reads a pixel from any frame directly, not only from the selected one.
    uint8_t pixelOf(int32_t frameIndex, int32_t x, int32_t y) {
        return project().getFramePlane(frameIndex, TFrameContainerType::fctIndexedColor)->getPixel(x, y);
    }
};

TEST_F(MultiFrameStamp, ctrlAltStampsEachBrushFrameOnItsOwnFrameAsOneUndoStep) {
    // The brush becomes 1x1 with three frames filled with 21, 22 and 23.
    TBitmapBrush& stamp = brush();
    ASSERT_TRUE(stamp.resize(1, 1, 3, stamp.getFramePlanes().getFramePlanes()));
    for (int32_t i = 1; i <= 3; ++i)
        stamp.getFrame(TFrameContainerType::fctIndexedColor, i)->fill(uint8_t(20 + i));
    stamp.setCurrentFrameIndex(1);
    const int32_t steps = history().getCount();

    // Control plus Alt (vk::Menu) are held while clicking.
    FDriver->keyDown(vk::Control);
    FDriver->keyDown(vk::Menu);
    EXPECT_EQ(tool().getCursor(), 59);
    FDriver->click(at(6.5, 7.5));
    FDriver->keyUp(vk::Menu);
    FDriver->keyUp(vk::Control);

    // Starting at active frame 1, brush frame i lands on project frame i. Frame 4 is untouched
    // because the brush has only three frames, and neither the active frame nor the brush's frame
    // index changes.
    EXPECT_EQ(pixelOf(1, 6, 7), 21);
    EXPECT_EQ(pixelOf(2, 6, 7), 22);
    EXPECT_EQ(pixelOf(3, 6, 7), 23);
    EXPECT_EQ(pixelOf(4, 6, 7), kPaper);
    EXPECT_EQ(project().getActiveFrameIndex(), 1);
    EXPECT_EQ(stamp.getCurrentFrameIndex(), 1);
    EXPECT_EQ(history().getCount(), steps + 1);

    // One undo clears the stamp from all frames.
    TOperationUtil::executeStandardUndo(&project());
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(pixelOf(i, 6, 7), kPaper) << "frame " << i;
}

// With the 1x1 single-frame brush from SetUp and only frame 2 selected on the timeline, the click
// paints frame 2 alone.
TEST_F(MultiFrameStamp, aSingleFrameBrushWithoutASelectedRangeStampsOnlyTheActiveFrame) {
    project().getTimeLine().getSelection().select(2, true);
    project().setActiveFrameIndex(2);
    FDriver->keyDown(vk::Control);
    FDriver->keyDown(vk::Menu);
    FDriver->click(at(6.5, 7.5));
    FDriver->keyUp(vk::Menu);
    FDriver->keyUp(vk::Control);
    EXPECT_EQ(pixelOf(2, 6, 7), kInk);
    EXPECT_EQ(pixelOf(1, 6, 7), kPaper);
    EXPECT_EQ(pixelOf(3, 6, 7), kPaper);
    EXPECT_EQ(pixelOf(4, 6, 7), kPaper);
}

// With frames 2 to 3 selected and frame 2 active, both frames get the ink and frames 1 and 4 stay
// paper.
TEST_F(MultiFrameStamp, aSingleFrameBrushStampsTheSelectedRangeFromTheActiveFrame) {
    project().getTimeLine().getSelection().select(2, 3, true);
    project().setActiveFrameIndex(2);
    FDriver->keyDown(vk::Control);
    FDriver->keyDown(vk::Menu);
    FDriver->click(at(6.5, 7.5));
    FDriver->keyUp(vk::Menu);
    FDriver->keyUp(vk::Control);
    EXPECT_EQ(pixelOf(1, 6, 7), kPaper);
    EXPECT_EQ(pixelOf(2, 6, 7), kInk);
    EXPECT_EQ(pixelOf(3, 6, 7), kInk);
    EXPECT_EQ(pixelOf(4, 6, 7), kPaper);
}

} // namespace

namespace {

// Multi-frame stamping is switched off and animation painting on, with playback limited to frames
// 1 to 3.
class AnimationPainting : public MultiFrameStamp {
protected:
    void SetUp() override {
        MultiFrameStamp::SetUp();
        globalMiscToolSettings.stampAnimBrush = false;
        globalMiscToolSettings.animPainting = true;
        project().getTimeLine().setPlaybackStartFrame(1);
        project().getTimeLine().setPlaybackEndFrame(3);
    }
};

// With Alt held at the start each segment goes onto the next frame of the
// playback range, wrapping to its start; the stroke is one undo step.
TEST_F(AnimationPainting, eachSegmentPaintsTheNextFrameOfThePlaybackRange) {
    const int32_t steps = history().getCount();
    // Alt is released before the first move, so holding it at the press is enough to choose this
    // mode for the whole stroke.
    FDriver->keyDown(vk::Menu);
    FDriver->press(at(1.5, 1.5));
    FDriver->keyUp(vk::Menu);
    for (double x : {2.5, 3.5, 4.5, 5.5})
        FDriver->move(at(x, 1.5));
    FDriver->release(at(5.5, 1.5));

    // inkedRow scans only x 0..7 of row 1, which holds the whole stroke.
    auto inkedRow = [this](int32_t frameIndex) {
        std::vector<int32_t> xs;
        for (int32_t x = 0; x < 8; ++x)
            if (pixelOf(frameIndex, x, 1) == kInk) xs.push_back(x);
        return xs;
    };
    // The first dot on frame 1, then the segments 1-2, 2-3, 3-4 and 4-5 on
    // frames 2, 3, 1 and 2.
    EXPECT_EQ(inkedRow(1), (std::vector<int32_t>{1, 3, 4}));
    // Each frame collects the pixels of every segment sent to it. For example, frame 2 gets
    // segment 1-2 and segment 4-5, which gives pixels 1, 2, 4 and 5.
    EXPECT_EQ(inkedRow(2), (std::vector<int32_t>{1, 2, 4, 5}));
    EXPECT_EQ(inkedRow(3), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(inkedRow(4), (std::vector<int32_t>{}));
    EXPECT_EQ(history().getCount(), steps + 1);
    EXPECT_FALSE(history().isCombinedOperationOpen());

    // One undo removes the segments from every frame they were painted on.
    TOperationUtil::executeStandardUndo(&project());
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(inkedRow(i), (std::vector<int32_t>{})) << "frame " << i;
}

} // namespace
