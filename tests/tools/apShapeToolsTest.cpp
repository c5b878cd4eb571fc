/*
 * Tests the outline, filled and filled-polygon shape tools on a 40×30 indexed frame filled with
 * paper colour 10. The frame is read back as sets of (x, y) pixels of a given colour and compared
 * against expected borders and boxes. The fixture orders its global setup: settings store,
 * shortcuts, driver, then fill-mode settings, brush and colours. TearDown undoes these steps in
 * reverse and restores whatever fill mode it found. The tests check what gets painted, and that
 * each shape is one history step that undo fully reverts. They also cover symmetry, extended edit
 * mode, gradient fills, the selection paint mode, and recolouring a shape that is still open.
 */
#include "tools/apFilledShapeTools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "core/apBooleanMap.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "platform/apKeyState.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvToolTestDriver.h"
#include "tools/apFilledPolygonTool.h"
#include "tools/apFourPointTransformationOperation.h"
#include "tools/apOutlineShapeTools.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace qvtest_shape_tools {

constexpr int32_t kShapeToolWidth = 40;
constexpr int32_t kShapeToolHeight = 30;
// The ink, paper and background values are all distinct, so each pixel's colour tells which of
// them painted it.
constexpr uint8_t kShapeInk = 200;
constexpr uint8_t kShapePaper = 10;
constexpr uint8_t kShapeBackgroundInk = 33;

using TShapeToolPixels = std::vector<uint8_t>;
using TShapeToolSet = std::set<std::pair<int32_t, int32_t>>;

// Adding 0.5 targets the middle of pixel (x, y), so any rounding or truncation of the float
// position still lands on that pixel.
TFloatPoint centreOf(int32_t x, int32_t y) {
    return TFloatPoint::from(x + 0.5, y + 0.5);
}

class ShapeTools : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createSettingsStore();
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kShapeToolWidth, kShapeToolHeight);
        // The global fill settings may be absent. If the fixture creates them, it records that so
        // TearDown frees only what it created.
        if (!shapeFillModeSettings) {
            shapeFillModeSettings = std::make_unique<TShapeFillModeSettings>();
            FOwnsFillSettings = true;
        }
        // The existing fill mode is saved before being forced to plain paint, and TearDown puts it
        // back.
        FSavedFillMode = shapeFillModeSettings->fillMode;
        shapeFillModeSettings->fillMode = TShapeFillMode::ftPaintMode;
        lineSettings.extendedEditMode = false;
        filledShapeSettings.extendedEditMode = false;
        // A 1×1 brush in ink keeps outlines one pixel wide, which matches the single-pixel border
        // sets the tests compare against.
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(kShapeInk, 0);
        if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) {
            values->setForegroundDrawingColor(kShapeInk);
            values->setBackgroundDrawingColor(kShapeBackgroundInk);
        }
        FDriver->framework().setPaintMode(TPaintMode::PMPaint);
        project().getLayerStack().getActiveLayer()->setTransparentColor(-1);
        project().getSelectedFramePlane(TFrameContainerType::fctIndexedColor)->fill(kShapePaper);
        // The backup is taken after the paper fill, so it holds the paper-coloured frame the tests
        // start from.
        project().backupActiveFrameData();
    }
    void TearDown() override {
        FDriver.reset();
        lineSettings.extendedEditMode = false;
        filledShapeSettings.extendedEditMode = false;
        // Only settings this fixture created are reset; otherwise only the saved fill mode is
        // restored.
        if (FOwnsFillSettings)
            shapeFillModeSettings.reset();
        else
            shapeFillModeSettings->fillMode = FSavedFillMode;
        freeShortcutSets();
        freeSettingsStore();
        TSettingsFolderTest::TearDown();
    }

    TProject& project() { return FDriver->project(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    // Pixels are pushed in row-major order, so index i holds pixel (i % 40, i / 40).
    TShapeToolPixels pixels() {
        const TFrame& frame = *project().getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
        TShapeToolPixels result;
        for (int32_t y = 0; y < kShapeToolHeight; ++y)
            for (int32_t x = 0; x < kShapeToolWidth; ++x)
                result.push_back(frame.getPixel(x, y));
        return result;
    }
    // Reverses the row-major index: for example, i = 85 becomes (85 % 40, 85 / 40) = (5, 2).
    TShapeToolSet withColour(const TShapeToolPixels& p, uint8_t colour) {
        TShapeToolSet result;
        for (size_t i = 0; i < p.size(); ++i)
            if (p[i] == colour) result.insert({int32_t(i % kShapeToolWidth), int32_t(i / kShapeToolWidth)});
        return result;
    }
    // The drag passes through a midpoint computed by integer division. From (12, 5) to (24, 12) it
    // is (18, 8).
    void dragPixels(TPoint from, TPoint to, TExtendedMouseButton button = TExtendedMouseButton::embLeft) {
        FDriver->drag({centreOf(from.x, from.y), centreOf((from.x + to.x) / 2, (from.y + to.y) / 2),
                       centreOf(to.x, to.y)},
                      button);
    }
    void undo() { TOperationUtil::executeStandardUndo(&project()); }

    std::unique_ptr<TToolTestDriver> FDriver;
    bool FOwnsFillSettings = false;
    TShapeFillMode FSavedFillMode = TShapeFillMode::ftPaintMode;
};

// The result is the inclusive one-pixel border of the box. For (12, 5, 24, 12) the set holds 38
// pixels, with each corner stored once.
TShapeToolSet shapeToolBorder(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TShapeToolSet result;
    for (int32_t x = left; x <= right; ++x)
        result.insert({x, top}), result.insert({x, bottom});
    for (int32_t y = top; y <= bottom; ++y)
        result.insert({left, y}), result.insert({right, y});
    return result;
}

// The result is every pixel of the inclusive box, used for filled shapes.
TShapeToolSet shapeToolBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TShapeToolSet result;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            result.insert({x, y});
    return result;
}

TEST_F(ShapeTools, theSixToolsAreInTheToolTable) {
    // Selecting each listed identifier must make exactly that tool the one in use.
    for (const TToolIdentifier id :
         {TToolIdentifier::tlOval, TToolIdentifier::tlRectangle, TToolIdentifier::tlFilledOval,
          TToolIdentifier::tlFilledRectangle, TToolIdentifier::tlFilledPolygon}) {
        FDriver->select(id);
        ASSERT_NE(FDriver->toolInUse(), nullptr);
        EXPECT_EQ(FDriver->toolInUse()->getId(), id);
    }
}

TEST_F(ShapeTools, overlappingSymmetricOutlinesEachPaintTheirWholeOutline) {
    FDriver->select(TToolIdentifier::tlRectangle);
    TSymmetry& symmetry = project().getSymmetry();
    symmetry.setSymmetryType(TSymmetryType::stXMirror);
    symmetry.setCenter(TFloatPoint::from(20, 15));
    symmetry.setEnabled(true);
    const TShapeToolPixels before = pixels();
    const int32_t position = history().getPosition();
    // An x-mirror about x = 20 is expected to paint both the dragged box and its mirror image as
    // one history step.
    dragPixels({12, 5}, {24, 12});
    // The box and its mirror image across x = 20 overlap on columns 16 .. 24.
    TShapeToolSet expected = shapeToolBorder(12, 5, 24, 12);
    // Columns are mirrored as 39 - x, so the box's 12..24 maps to 15..27.
    const TShapeToolSet mirrored = shapeToolBorder(40 - 1 - 24, 5, 40 - 1 - 12, 12);
    const TShapeToolSet painted = withColour(pixels(), kShapeInk);
    for (const auto& p : expected)
        EXPECT_EQ(painted.count(p), 1U) << p.first << "," << p.second;
    // The mirrored box lies within a pixel of the exact mirror (the centre's rounding).
    size_t mirroredFound = 0;
    for (const auto& p : mirrored)
        mirroredFound += painted.count(p) + painted.count({p.first - 1, p.second}) +
                             painted.count({p.first + 1, p.second}) >
                         0;
    EXPECT_EQ(mirroredFound, mirrored.size());
    // One step covers both the box and its mirror, and undo reverts both.
    EXPECT_EQ(history().getPosition(), position + 1);
    undo();
    EXPECT_EQ(pixels(), before);
    symmetry.setEnabled(false);
}

TEST_F(ShapeTools, extendedModeInAFreshProjectFinishesAsOneStepAndRefusesUndoPastItsStart) {
    for (const TToolIdentifier id : {TToolIdentifier::tlOval, TToolIdentifier::tlFilledRectangle}) {
        // Both extended-mode flags are set on every pass, which covers whichever setting each tool
        // reads.
        lineSettings.extendedEditMode = true;
        filledShapeSettings.extendedEditMode = true;
        FDriver->select(id);
        const TShapeToolPixels before = pixels();
        const int32_t start = history().getPosition();
        dragPixels({5, 5}, {20, 14});
        const TShapeToolPixels preview = pixels();
        EXPECT_NE(preview, before);
        // In extended mode the drag only previews the shape and records nothing in history yet.
        EXPECT_EQ(history().getPosition(), start);
        // A handle step as the handler records it; undo takes it back, and no further.
        auto* outline = dynamic_cast<THollowBoundingRectangleShapeTool*>(FDriver->toolInUse());
        auto* filled = dynamic_cast<TFilledBoundingRectangleShapeTool*>(FDriver->toolInUse());
        // Exactly one of the two casts is expected to succeed for each tool, and that cast
        // supplies the tool's edit session.
        TShapeEditSession& session =
            outline != nullptr ? outline->getEditSession() : filled->getEditSession();
        ASSERT_TRUE(session.isExtended());
        // The handler's state is copied before the corners move by (3, 0). Passing the copy to the
        // finalize call records one undoable handle step.
        TFourPointTransformation previous;
        previous.assign(session.handler().getTransformation());
        session.handler().getTransformation().moveCorners(TFloatPoint::from(3, 0));
        session.handler().fireChangeEvent();
        session.handler().onTansformationChangeFinalized(previous);
        EXPECT_EQ(history().getPosition(), start + 1);
        const TShapeToolPixels moved = pixels();
        EXPECT_NE(moved, preview);
        undo();
        EXPECT_EQ(history().getPosition(), start);
        EXPECT_EQ(pixels(), preview);
        // A second undo must not go past the point where the session began, so both the position
        // and the preview stay as they were.
        undo();
        EXPECT_EQ(history().getPosition(), start);
        EXPECT_EQ(pixels(), preview);
        // A handle step that stays applied up to the finish.
        previous.assign(session.handler().getTransformation());
        session.handler().getTransformation().moveCorners(TFloatPoint::from(3, 0));
        session.handler().fireChangeEvent();
        session.handler().onTansformationChangeFinalized(previous);
        EXPECT_EQ(history().getPosition(), start + 1);
        // Finishing: one step, no handle step left behind.
        FDriver->tap(vk::Return);
        EXPECT_FALSE(session.isExtended());
        EXPECT_EQ(history().getPosition(), start + 1);
        // No four-point-transformation operation may remain anywhere from index 1 upward after
        // finishing.
        for (int32_t i = 1; i < history().getCount(); ++i)
            EXPECT_EQ(dynamic_cast<TFourPointTransformationOperation*>(history().getOperation(i)), nullptr)
                << i;
        EXPECT_EQ(pixels(), moved);
        undo();
        EXPECT_EQ(pixels(), before);
    }
}

TEST_F(ShapeTools, aDirectionFillWaitsInThePreparedToolAndCancellingThereLeavesThePicture) {
    // A gradient fill needs a direction, so the drag hands over to the prepared-shape-fill tool
    // instead of painting the final result.
    shapeFillModeSettings->fillMode = TShapeFillMode::ftLinearGradient;
    FDriver->select(TToolIdentifier::tlFilledRectangle);
    const TShapeToolPixels before = pixels();
    const int32_t position = history().getPosition();
    dragPixels({4, 4}, {14, 10});
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPreparedShapeFill);
    // The placeholder: the box in plain paint.
    EXPECT_EQ(withColour(pixels(), kShapeInk), shapeToolBox(4, 4, 14, 10));
    // Escape in the prepared tool removes the placeholder box, records nothing, and returns to the
    // filled-rectangle tool.
    FDriver->tap(vk::Escape);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(history().getPosition(), position);
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlFilledRectangle);
}

TEST_F(ShapeTools, aRightDragInTheSelectionPaintModeTakesTheShapeOutOfTheSelection) {
    ASSERT_TRUE(project().enablePixelSelection(true));
    // The whole frame is selected first, so the right drag's effect shows as a hole in an
    // otherwise full selection.
    project().getPixelSelection().getMap()->fill();
    FDriver->framework().setPaintMode(TPaintMode::PMSelection);
    FDriver->select(TToolIdentifier::tlFilledRectangle);
    dragPixels({3, 3}, {9, 7}, TExtendedMouseButton::embRight);
    const TBooleanMap& selection = *project().getPixelSelection().getMap();
    for (int32_t y = 0; y < kShapeToolHeight; ++y)
        for (int32_t x = 0; x < kShapeToolWidth; ++x)
            EXPECT_EQ(selection.getValue(x, y), !(x >= 3 && x <= 9 && y >= 3 && y <= 7)) << x << "," << y;
    // The paint mode is restored for later tests.
    FDriver->framework().setPaintMode(TPaintMode::PMPaint);
}

TEST_F(ShapeTools, aPolygonBegunWithTheRightButtonFillsWithTheBackgroundColour) {
    FDriver->select(TToolIdentifier::tlFilledPolygon);
    const TShapeToolPixels before = pixels();
    const int32_t position = history().getPosition();
    // Starting the corners with the right button makes the polygon fill with background colour 33
    // instead of ink.
    for (const TPoint corner : {TPoint{4, 4}, TPoint{20, 4}, TPoint{20, 16}, TPoint{4, 16}})
        FDriver->click(centreOf(corner.x, corner.y), TExtendedMouseButton::embRight);
    // The other button closes it (without a corner of its own).
    FDriver->click(centreOf(30, 25), TExtendedMouseButton::embLeft);
    const TShapeToolSet filled = withColour(pixels(), kShapeBackgroundInk);
    EXPECT_EQ(withColour(pixels(), kShapeInk).size(), 0U);
    // The checked interior 6..18 × 6..14 stays two pixels inside the 4..20 × 4..16 corners, away
    // from edge rounding.
    for (int32_t y = 6; y <= 14; ++y)
        for (int32_t x = 6; x <= 18; ++x)
            EXPECT_EQ(filled.count({x, y}), 1U) << x << "," << y;
    EXPECT_EQ(filled.count({30, 10}), 0U);
    EXPECT_EQ(history().getPosition(), position + 1);
    undo();
    EXPECT_EQ(pixels(), before);
}

TEST_F(ShapeTools, symmetricPolygonsFillTheirOwnMasksAsOneStep) {
    FDriver->select(TToolIdentifier::tlFilledPolygon);
    TSymmetry& symmetry = project().getSymmetry();
    symmetry.setSymmetryType(TSymmetryType::stXMirror);
    symmetry.setCenter(TFloatPoint::from(20, 15));
    symmetry.setEnabled(true);
    const TShapeToolPixels before = pixels();
    const int32_t position = history().getPosition();
    for (const TPoint corner : {TPoint{2, 4}, TPoint{12, 4}, TPoint{12, 14}, TPoint{2, 14}})
        FDriver->click(centreOf(corner.x, corner.y));
    // The right click closes this left-button polygon. Its point (6, 25) is not expected to become
    // a corner.
    FDriver->click(centreOf(6, 25), TExtendedMouseButton::embRight);
    const TShapeToolSet filled = withColour(pixels(), kShapeInk);
    for (int32_t y = 6; y <= 12; ++y)
        for (int32_t x = 4; x <= 10; ++x) {
            EXPECT_EQ(filled.count({x, y}), 1U) << x << "," << y;
            // The mirror of x is accepted at 39 - x, 40 - x or 38 - x, which allows for the
            // rounding of the centre at x = 20.
            EXPECT_EQ(filled.count({39 - x, y}) + filled.count({40 - x, y}) + filled.count({38 - x, y}) > 0,
                      true)
                << "mirror of " << x << "," << y;
        }
    // Pixel (20, 9) lies between the polygon (2..12) and its mirror (27..37), so it must stay
    // unfilled, with no fill joining the two.
    EXPECT_EQ(filled.count({20, 9}), 0U);
    EXPECT_EQ(history().getPosition(), position + 1);
    undo();
    EXPECT_EQ(pixels(), before);
    symmetry.setEnabled(false);
}

TEST_F(ShapeTools, anOpenShapeIsRedrawnInANewColour) {
    for (const TToolIdentifier id : {TToolIdentifier::tlRectangle, TToolIdentifier::tlFilledRectangle}) {
        filledShapeSettings.extendedEditMode = true;
        lineSettings.extendedEditMode = true;
        // The ink is reset on each pass because the previous pass switched it to 77.
        if (TSharedGlobalUIValues* values = getSharedGlobalUIValues())
            values->setForegroundDrawingColor(kShapeInk);
        getCurrentBrush()->setColors(kShapeInk, 0);
        FDriver->select(id);
        const TShapeToolPixels before = pixels();
        dragPixels({6, 6}, {16, 12});
        const TShapeToolSet drawn = withColour(pixels(), kShapeInk);
        ASSERT_FALSE(drawn.empty());
        // The colour changes as the palette changes it: the value, then the event.
        if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) values->setForegroundDrawingColor(77);
        getCurrentBrush()->setColors(77, 0);
        getAppEventQueue()->process(std::make_unique<TDrawingColorChangedEvent>());
        EXPECT_EQ(withColour(pixels(), 77), drawn);
        EXPECT_TRUE(withColour(pixels(), kShapeInk).empty());
        // Escape discards the still-open shape and leaves the frame as it was before the drag.
        FDriver->tap(vk::Escape);
        EXPECT_EQ(pixels(), before);
    }
}

} // namespace qvtest_shape_tools
