/*
 * Drives the crop tool through a TToolTestDriver on a 48x36 project: pointer moves, drags, leaves
 * and key taps go in, and results are read from the tool, its canvas overlays, the project and its
 * operation history. Snapshot structs capture every pixel of every frame of every plane, both
 * colour tables and the selection mask. This lets a crop be compared with a reference cut made by
 * cutOut, and each undo and redo be compared byte for byte. expectedCrop models how the two drag
 * positions turn into an inclusive pixel box clipped to the picture. The fixture sets up the
 * settings store and shortcut sets before the driver and frees them in reverse order.
 */
#include "tools/apCropTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/apFocusedRectangleCanvasOverlay.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apItemSelection.h"
#include "platform/apKeyState.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvToolTestDriver.h"
#include "tools/apFourPointTransformationOperation.h"
#include "tools/framework/apToolManager.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace qvtest_crop_tool {

// Picture size given to the driver, and the frame count used by makeRichProject.
constexpr int32_t kCropWidth = 48;
constexpr int32_t kCropHeight = 36;
constexpr int32_t kCropFrames = 3;
using THandle = TFourPointTransformation::THandleType;
using TMode = TCropTool::TModificationMode;

// Every byte of one frame of one plane, with both colour tables.
struct TCropFrameShot {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    TRGBTable8 table{};
    TRGBTable8 backupTable{};
    // The defaulted comparison covers size, pixels and both tables, so a change to a table alone
    // also makes two shots differ.
    friend bool operator==(const TCropFrameShot&, const TCropFrameShot&) = default;
};

// Every frame of every plane of every layer with frames, in stack order,
// the picture size and the pixel selection.
struct TCropProjectShot {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    std::vector<TCropFrameShot> frames;
    bool selectionActive = false;
    // Selection bits, one byte per pixel row by row. Left empty when the selection is inactive.
    std::vector<uint8_t> mask;
    friend bool operator==(const TCropProjectShot&, const TCropProjectShot&) = default;
};

// Reads one row at a time into the flat buffer at offset y*width, then copies both colour tables.
TCropFrameShot cropFrameShot(const TFrame& frame) {
    TCropFrameShot shot;
    shot.width = frame.getWidth();
    shot.height = frame.getHeight();
    shot.pixels.resize(size_t(shot.width) * size_t(shot.height));
    for (int32_t y = 0; y < shot.height; ++y)
        frame.getPixels(0, y, shot.pixels.data() + size_t(y) * size_t(shot.width), shot.width);
    shot.table = *frame.getRgbTablePtr();
    shot.backupTable = *frame.getBackupRgbTablePtr();
    return shot;
}

// Layers without frames are skipped. Plane types a layer lacks add nothing, because contains() is
// part of the inner loop condition. The order is layer, then plane type, then frame, which is also
// the order cutOut keeps, so two shots line up entry by entry.
TCropProjectShot cropShot(const TProject& project) {
    TCropProjectShot shot;
    shot.width = project.getWidth();
    shot.height = project.getHeight();
    shot.frameCount = project.getFrameCount();
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        const TFramePlanes& planes = *layer->getFramePlanes();
        for (TFrameContainerType type : kAllPlaneTypes)
            for (int32_t index = 1; planes.contains(type) && index <= planes.getFrameCount(); ++index)
                shot.frames.push_back(cropFrameShot(*planes.getFrame(type, index)));
    }
    const TPixelSelection& selection = project.getPixelSelection();
    shot.selectionActive = selection.getActive();
    // The mask is read only when the selection is active and has a map.
    if (shot.selectionActive && selection.getMap() != nullptr) {
        const TBooleanMap& map = *selection.getMap();
        shot.mask.resize(size_t(map.getWidth()) * size_t(map.getHeight()));
        for (int32_t y = 0; y < map.getHeight(); ++y)
            map.getAsBytes(0, y, map.getWidth(), shot.mask.data() + size_t(y) * size_t(map.getWidth()));
    }
    return shot;
}

// The reference crop: the area cut out of every frame, tables kept.
TCropProjectShot cutOut(const TCropProjectShot& before, const TRectangle& area) {
    // Starts from the full snapshot, so the frame count and both tables carry over unchanged. Only
    // the pixels are cut down to the area.
    TCropProjectShot shot = before;
    shot.width = area.width;
    shot.height = area.height;
    for (TCropFrameShot& frame : shot.frames) {
        std::vector<uint8_t> pixels;
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                pixels.push_back(frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]);
        frame.pixels = pixels;
        frame.width = area.width;
        frame.height = area.height;
    }
    // The reference drops the selection, and the random-crop test then copies the real selection
    // state into it before comparing.
    shot.selectionActive = false;
    shot.mask.clear();
    return shot;
}

// The inclusive pixel box of two drag positions, clipped to the picture.
TRectangle expectedCrop(const TFloatPoint& a, const TFloatPoint& b, int32_t width, int32_t height) {
    const int32_t left = std::max(0, int32_t(std::floor(std::min(a.Fx, b.Fx))));
    const int32_t top = std::max(0, int32_t(std::floor(std::min(a.Fy, b.Fy))));
    const int32_t right = std::min(width - 1, int32_t(std::floor(std::max(a.Fx, b.Fx))));
    const int32_t bottom = std::min(height - 1, int32_t(std::floor(std::max(a.Fy, b.Fy))));
    if (right < left || bottom < top) return TRectangle::emptyRectangle();
    return TRectangle::fromValues(left, top, right - left + 1, bottom - top + 1);
}

class CropTool : public qvtest::TSettingsFolderTest {
protected:
    // Shortcuts are loaded from the default main menu before the driver is made. TearDown frees
    // the driver first, so it never outlives the shortcut sets or the settings store.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createSettingsStore();
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kCropWidth, kCropHeight);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
        freeSettingsStore();
        TSettingsFolderTest::TearDown();
    }

    TProject& project() { return FDriver->project(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    TCropTool& crop() {
        return *dynamic_cast<TCropTool*>(FDriver->toolManager().findTool(TToolIdentifier::tlCrop));
    }
    TToolIdentifier activeTool() { return FDriver->toolManager().getActiveTool(true)->getId(); }
    void undo() { TOperationUtil::executeStandardUndo(&project()); }
    void redo() { TOperationUtil::executeStandardRedo(&project()); }
    // Both bounds are inclusive. The generator's fixed seed makes every run draw the same rounds.
    int randomInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

    TCanvasElement* element(const char* id) {
        return FDriver->framework().getProjectParts()->getCanvasElementStack(project())->findElement(id);
    }
    TSelectionCrossCanvasOverlay& crosses() {
        return *dynamic_cast<TSelectionCrossCanvasOverlay*>(element(cCanvasElementSelectionCrosses));
    }
    TFocusedRectangleCanvasOverlay& focused() {
        return *dynamic_cast<TFocusedRectangleCanvasOverlay*>(element(cCanvasElementFocusedRectangle));
    }

    // Three frames in an animation layer, an image layer and a group, an
    // alpha plane, random pixels and tables everywhere and a pixel selection.
    void makeRichProject() {
        // Appends an image layer, a group and an animation layer, then an alpha plane. The
        // modification map and pixel selection are sized to the picture so that a crop has to
        // resize them too.
        ASSERT_TRUE(project().setSize(kCropWidth, kCropHeight, kCropFrames));
        TProjectLayerStack& stack = project().getLayerStack();
        ASSERT_NE(stack.appendLayer(TProjectLayer::TLayerType::ltSingleFrame), nullptr);
        ASSERT_NE(stack.appendLayer(TProjectLayer::TLayerType::ltGroup), nullptr);
        ASSERT_NE(stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame), nullptr);
        ASSERT_TRUE(stack.addAlphaPlane(8));
        project().getModificationMap().resize(kCropWidth, kCropHeight, false);
        project().getPixelSelection().resize(TPoint{kCropWidth, kCropHeight});
        randomisePixels();
    }
    // Gives each plane of each frame random pixels and a random table, used as both the current
    // and the backup table. Each layer is marked as having unequal colour tables, and the active
    // frame data is backed up after the change.
    void randomisePixels() {
        for (const auto& layer : project().getLayerStack().getLayers()) {
            if (!layer->hasFrames()) continue;
            TFramePlanes& planes = *layer->getFramePlanes();
            for (int32_t index = 1; index <= planes.getFrameCount(); ++index)
                for (TFrameContainerType type : kAllPlaneTypes) {
                    TFrame* frame = planes.getFrame(type, index);
                    if (frame == nullptr) continue;
                    for (int32_t y = 0; y < frame->getHeight(); ++y)
                        for (int32_t x = 0; x < frame->getWidth(); ++x)
                            frame->setPixel(x, y, uint8_t(randomInt(0, 255)));
                    TRGBTable8 table{};
                    for (auto& entry : table)
                        entry = TRGBTableEntry{uint8_t(randomInt(0, 255)), uint8_t(randomInt(0, 255)),
                                               uint8_t(randomInt(0, 255)), 0};
                    frame->restorePalette(table, table);
                }
            layer->setIndexedColorTablesEqual(false);
        }
        project().backupActiveFrameData();
    }

    // A press at the start, moves through the middle, the release at the end.
    void dragCrop(const TFloatPoint& from, const TFloatPoint& to) {
        FDriver->move(from);
        FDriver->drag({from, TFloatPoint::from((from.Fx + to.Fx) / 2, (from.Fy + to.Fy) / 2), to});
    }
    // Handle positions come from the tool's four-point transformation. The tests show that the
    // corners sit on pixel middles.
    TFloatPoint handlePosition(THandle handle) {
        return crop().getHandler().getTransformation().getPosition(handle);
    }
    void dragHandle(THandle handle, const TFloatPoint& to) {
        const TFloatPoint from = handlePosition(handle);
        FDriver->move(from);
        FDriver->drag({from, TFloatPoint::from((from.Fx + to.Fx) / 2, (from.Fy + to.Fy) / 2), to});
    }
    // Counts history entries from index 1 onward that are four-point transformation steps. After a
    // crop or a cancel, the tests expect none to remain.
    int32_t handleSteps() {
        int32_t count = 0;
        for (int32_t i = 1; i < history().getCount(); ++i)
            count += dynamic_cast<TFourPointTransformationOperation*>(history().getOperation(i)) != nullptr;
        return count;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    std::mt19937 FRandom{20261214};
};

TEST_F(CropTool, randomCropsCutEveryFrameAndLayerAndOneUndoRestoresEveryByte) {
    makeRichProject();
    // An active selection over (3,4,30,20) is backed up so that the crop and each undo have a
    // selection to cut and restore.
    ASSERT_TRUE(project().enablePixelSelection(true));
    project().getPixelSelection().getMap()->fill(TRectangle::fromValues(3, 4, 30, 20), true);
    project().backupPixelSelection();
    int32_t crops = 0;
    for (int32_t round = 0; round < 14; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        randomisePixels();
        // Alternates the tool in use before crop, so the check that the tool comes back covers two
        // different tools.
        FDriver->select(round % 2 == 0 ? TToolIdentifier::tlPaintContinuous : TToolIdentifier::tlMagnify);
        const TToolIdentifier previous = activeTool();
        FDriver->select(TToolIdentifier::tlCrop);
        const TCropProjectShot before = cropShot(project());
        const int32_t position = history().getPosition();
        // Corners up to 4 pixels beyond the picture on every side.
        const TFloatPoint from = TFloatPoint::from(randomInt(-40, kCropWidth * 10 + 39) / 10.0,
                                                   randomInt(-40, kCropHeight * 10 + 39) / 10.0);
        const TFloatPoint to = TFloatPoint::from(randomInt(-40, kCropWidth * 10 + 39) / 10.0,
                                                 randomInt(-40, kCropHeight * 10 + 39) / 10.0);
        dragCrop(from, to);
        const TRectangle expected = expectedCrop(from, to, kCropWidth, kCropHeight);
        EXPECT_EQ(crop().getCropRectangle(), expected);
        // An empty box or the whole picture leaves nothing to cut. Return must then change no byte
        // and add no history step, and Escape resets the tool for the next round.
        if (expected.isEmpty() || (expected.width == kCropWidth && expected.height == kCropHeight)) {
            FDriver->tap(vk::Return);
            EXPECT_EQ(cropShot(project()), before);
            EXPECT_EQ(history().getPosition(), position);
            FDriver->tap(vk::Escape);
            continue;
        }
        ASSERT_EQ(crop().getModificationMode(), TMode::mmExtended);
        EXPECT_EQ(focused().getFocusedArea(), expected);
        FDriver->tap(vk::Return);
        ++crops;
        TCropProjectShot reference = cutOut(before, expected);
        const TCropProjectShot after = cropShot(project());
        // The selection is cut with the picture; its mask is checked by the undo.
        reference.selectionActive = after.selectionActive;
        reference.mask = after.mask;
        EXPECT_TRUE(after == reference);
        // A crop adds one step, leaves no handle steps behind and returns to the tool used before.
        // The modification map takes the new width.
        EXPECT_EQ(history().getPosition(), position + 1);
        EXPECT_EQ(handleSteps(), 0);
        EXPECT_EQ(activeTool(), previous);
        EXPECT_EQ(project().getModificationMap().getWidth(), expected.width);
        undo();
        EXPECT_TRUE(cropShot(project()) == before);
        EXPECT_EQ(history().getPosition(), position);
        redo();
        EXPECT_TRUE(cropShot(project()) == after);
        undo();
        EXPECT_TRUE(cropShot(project()) == before);
    }
    // Guards against a seed under which no round ever crops.
    EXPECT_GT(crops, 0);
}

TEST_F(CropTool, aDragOutsideThePictureGivesNoRectangleOnlyACrossDot) {
    FDriver->select(TToolIdentifier::tlCrop);
    const int32_t position = history().getPosition();
    // Both points lie above and to the left of the picture, so the box is empty. The cross dot
    // marks the release pixel, floor(-1.5)=-2 and floor(-0.5)=-1.
    dragCrop(TFloatPoint::from(-4.5, -3.5), TFloatPoint::from(-1.5, -0.5));
    EXPECT_TRUE(crop().getCropRectangle().isEmpty());
    EXPECT_EQ(crop().getModificationMode(), TMode::mmInitialAreaSelection);
    EXPECT_TRUE(focused().getFocusedArea().isEmpty());
    EXPECT_EQ(crosses().getCrossDot1(), (TSelectionCrossDot{-2, -1, true}));
    EXPECT_FALSE(crosses().getCrossDot2().active);
    FDriver->tap(vk::Return);
    EXPECT_EQ(project().getWidth(), kCropWidth);
    EXPECT_EQ(history().getPosition(), position);
    // A drag across the edge is clipped to the picture.
    dragCrop(TFloatPoint::from(40.5, 30.5), TFloatPoint::from(51.5, 38.5));
    EXPECT_EQ(crop().getCropRectangle(), TRectangle::fromValues(40, 30, 8, 6));
    EXPECT_EQ(focused().getFocusedArea(), TRectangle::fromValues(40, 30, 8, 6));
    EXPECT_FALSE(crosses().getCrossDot1().active);
    // Leaving the canvas takes the cross away; the rectangle stays.
    FDriver->leave();
    EXPECT_EQ(crop().getModificationMode(), TMode::mmExtended);
    EXPECT_FALSE(crosses().getCrossDot1().active);
    FDriver->tap(vk::Escape);
    // The whole picture: nothing to cut, no undo step; the tool used before comes back.
    FDriver->select(TToolIdentifier::tlMagnify);
    FDriver->select(TToolIdentifier::tlCrop);
    dragCrop(TFloatPoint::from(-3.5, -2.5), TFloatPoint::from(kCropWidth + 2.5, kCropHeight + 3.5));
    EXPECT_EQ(crop().getCropRectangle(), TRectangle::fromValues(0, 0, kCropWidth, kCropHeight));
    FDriver->tap(vk::Return);
    EXPECT_EQ(project().getWidth(), kCropWidth);
    EXPECT_EQ(project().getHeight(), kCropHeight);
    EXPECT_EQ(history().getPosition(), position);
    // Return on the whole picture adds no history entry after the starting position.
    EXPECT_EQ(history().getCount(), position + 1);
    EXPECT_EQ(activeTool(), TToolIdentifier::tlMagnify);
}

TEST_F(CropTool, handlesResizeThroughTheAdjacentCornerAndSnapToPixelMiddles) {
    FDriver->select(TToolIdentifier::tlCrop);
    // Releasing at 29.5 and 19.5 covers pixels 10..29 and 10..19, which gives 20x10.
    dragCrop(TFloatPoint::from(10.5, 10.5), TFloatPoint::from(29.5, 19.5));
    ASSERT_EQ(crop().getModificationMode(), TMode::mmExtended);
    ASSERT_EQ(crop().getCropRectangle(), TRectangle::fromValues(10, 10, 20, 10));
    const struct {
        THandle handle;
        double dx, dy;
        TRectangle expected;
    } cases[] = {
        {THandle::hetRightCenter, 6, 0, TRectangle::fromValues(10, 10, 26, 10)},
        {THandle::hetTopCenter, 0, -3, TRectangle::fromValues(10, 7, 26, 13)},
        {THandle::hetLeftCenter, 4, 0, TRectangle::fromValues(14, 7, 22, 13)},
        {THandle::hetBottomCenter, 0, 5, TRectangle::fromValues(14, 7, 22, 18)},
        // Corners land on pixel middles whatever the fraction of the cursor.
        {THandle::hetBottomLeft, -9.7, 1.4, TRectangle::fromValues(4, 7, 32, 19)},
        {THandle::hetTopRight, 2.3, -2.8, TRectangle::fromValues(4, 4, 34, 22)},
        // Beyond the picture: clipped.
        {THandle::hetTopLeft, -8, -8, TRectangle::fromValues(0, 0, 38, 26)},
    };
    // The cases apply one after another, each starting from the rectangle the previous case left.
    // The bottom-left handle starts at (14.5,24.5) and moves to (4.8,25.9), which snaps to column
    // 4 and row 25. That gives left 4, width 32 (4..35) and height 19 (7..25).
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.handle));
        const TFloatPoint at = handlePosition(c.handle);
        dragHandle(c.handle, TFloatPoint::from(at.Fx + c.dx, at.Fy + c.dy));
        EXPECT_EQ(crop().getCropRectangle(), c.expected);
        EXPECT_EQ(focused().getFocusedArea(), c.expected);
        // Each corner must end on a half-pixel coordinate, whatever fraction the cursor had.
        for (THandle corner :
             {THandle::hetTopLeft, THandle::hetTopRight, THandle::hetBottomRight, THandle::hetBottomLeft}) {
            const TFloatPoint p = handlePosition(corner);
            EXPECT_DOUBLE_EQ(p.Fx - std::floor(p.Fx), 0.5);
            EXPECT_DOUBLE_EQ(p.Fy - std::floor(p.Fy), 0.5);
        }
    }
    // Return crops to the last rectangle, 38 wide (0..37) and 26 high (0..25).
    FDriver->tap(vk::Return);
    EXPECT_EQ(project().getWidth(), 38);
    EXPECT_EQ(project().getHeight(), 26);
}

TEST_F(CropTool, undoStepsBackThroughHandleMovesAndCancelTakesThemOutEvenInAFreshProject) {
    FDriver->select(TToolIdentifier::tlCrop);
    // A fresh project: the history stands at its start, position 0.
    ASSERT_EQ(history().getPosition(), 0);
    for (int32_t pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const int32_t start = history().getPosition();
        const int32_t count = history().getCount();
        const int32_t width = project().getWidth();
        // (3.5,3.5) to (12.5,9.5) gives (3,3,10,7). Moving the right edge to 16.5 widens it to 14,
        // and moving the bottom edge to 13.5 makes it 11 high.
        dragCrop(TFloatPoint::from(3.5, 3.5), TFloatPoint::from(12.5, 9.5));
        ASSERT_EQ(crop().getModificationMode(), TMode::mmExtended);
        // The bookmark is the history position when the handles appeared. Undo stops there, and
        // Escape drops every handle step back to it.
        EXPECT_EQ(crop().getUndoHistoryBookmark(), start);
        const TRectangle first = crop().getCropRectangle();
        dragHandle(THandle::hetRightCenter,
                   TFloatPoint::from(16.5, handlePosition(THandle::hetRightCenter).Fy));
        const TRectangle second = crop().getCropRectangle();
        dragHandle(THandle::hetBottomCenter,
                   TFloatPoint::from(handlePosition(THandle::hetBottomCenter).Fx, 13.5));
        const TRectangle third = crop().getCropRectangle();
        EXPECT_EQ(first, TRectangle::fromValues(3, 3, 10, 7));
        EXPECT_EQ(second, TRectangle::fromValues(3, 3, 14, 7));
        EXPECT_EQ(third, TRectangle::fromValues(3, 3, 14, 11));
        // Each handle move adds one history step.
        EXPECT_EQ(history().getPosition(), start + 2);
        undo();
        EXPECT_EQ(history().getPosition(), start + 1);
        EXPECT_EQ(crop().getCropRectangle(), second);
        undo();
        EXPECT_EQ(history().getPosition(), start);
        EXPECT_EQ(crop().getCropRectangle(), first);
        // No further than the handles' start.
        undo();
        EXPECT_EQ(history().getPosition(), start);
        EXPECT_EQ(crop().getModificationMode(), TMode::mmExtended);
        redo();
        EXPECT_EQ(crop().getCropRectangle(), second);
        // Cancelled: no handle step stays behind.
        FDriver->tap(vk::Escape);
        EXPECT_EQ(crop().getModificationMode(), TMode::mmInitialAreaSelection);
        EXPECT_EQ(crop().getUndoHistoryBookmark(), -1);
        EXPECT_EQ(handleSteps(), 0);
        EXPECT_EQ(history().getCount(), count);
        EXPECT_EQ(history().getPosition(), start);
        EXPECT_EQ(project().getWidth(), width);
        EXPECT_TRUE(focused().getFocusedArea().isEmpty());
        // The second pass starts after a crop: its step stays.
        dragCrop(TFloatPoint::from(1.5, 1.5), TFloatPoint::from(18.5, 15.5));
        dragHandle(THandle::hetRightCenter,
                   TFloatPoint::from(20.5, handlePosition(THandle::hetRightCenter).Fy));
        FDriver->tap(vk::Return);
        EXPECT_EQ(history().getPosition(), start + 1);
        EXPECT_EQ(handleSteps(), 0);
        EXPECT_EQ(project().getWidth(), std::min(20, width - 1));
        // Return switched back to the previous tool, so crop is selected again for the next pass.
        FDriver->select(TToolIdentifier::tlCrop);
    }
    // Each undo takes back one crop: from 19 to 20, then from 20 to 48.
    undo();
    EXPECT_EQ(project().getWidth(), 20);
    undo();
    EXPECT_EQ(project().getWidth(), kCropWidth);
}

TEST_F(CropTool, theSnapGridEnlargesADragToWholeCells) {
    TSnapGrid& grid = project().getLockGrid();
    grid.setWidth(8);
    grid.setHeight(6);
    grid.Enabled = true;
    FDriver->select(TToolIdentifier::tlCrop);
    // Within one cell: the whole cell.
    dragCrop(TFloatPoint::from(9.5, 7.5), TFloatPoint::from(11.5, 9.5));
    EXPECT_EQ(crop().getCropRectangle(), TRectangle::fromValues(8, 6, 8, 6));
    FDriver->tap(vk::Escape);
    // Any drag: whole cells, at least one.
    for (int32_t round = 0; round < 40; ++round) {
        const TFloatPoint from = TFloatPoint::from(randomInt(0, kCropWidth * 10 - 1) / 10.0,
                                                   randomInt(0, kCropHeight * 10 - 1) / 10.0);
        const TFloatPoint to = TFloatPoint::from(randomInt(0, kCropWidth * 10 - 1) / 10.0,
                                                 randomInt(0, kCropHeight * 10 - 1) / 10.0);
        dragCrop(from, to);
        const TRectangle r = crop().getCropRectangle();
        SCOPED_TRACE(std::to_string(from.Fx) + "," + std::to_string(from.Fy) + " -> " +
                     std::to_string(to.Fx) + "," + std::to_string(to.Fy));
        ASSERT_FALSE(r.isEmpty());
        // The left and top edges sit on grid lines. Width and height are whole cells unless they
        // run up to the picture edge.
        EXPECT_EQ(r.left % 8, 0);
        EXPECT_EQ(r.top % 6, 0);
        EXPECT_TRUE(r.width % 8 == 0 || r.left + r.width == kCropWidth) << r.width;
        EXPECT_TRUE(r.height % 6 == 0 || r.top + r.height == kCropHeight) << r.height;
        FDriver->tap(vk::Escape);
    }
    grid.Enabled = false;
}

TEST_F(CropTool, preselectedAreaHoldsTheOpaquePixelsOfVisibleOrSelectedLayersInTheSelectedFrames) {
    ASSERT_TRUE(project().setSize(kCropWidth, kCropHeight, 2));
    TProjectLayerStack& stack = project().getLayerStack();
    TProjectLayer* bottom = stack.getLayers().front().get();
    TProjectLayer* middle = stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
    TProjectLayer* hidden = stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(hidden, nullptr);
    // Index 0 is each layer's transparent colour, so only the painted 7s count as opaque.
    for (TProjectLayer* layer : {bottom, middle, hidden}) {
        layer->setTransparentColor(0);
        for (int32_t index = 1; index <= 2; ++index)
            layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, index)->fill(0);
    }
    auto paint = [](TProjectLayer* layer, int32_t frame, const TRectangle& area) {
        layer->getFramePlanes()
            ->getFrame(TFrameContainerType::fctIndexedColor, frame)
            ->fillArea(7, area, nullptr);
    };
    paint(bottom, 1, TRectangle::fromValues(5, 6, 5, 3));
    paint(middle, 2, TRectangle::fromValues(30, 20, 4, 10));
    paint(hidden, 1, TRectangle::fromValues(44, 33, 2, 2));
    hidden->setIsVisible(false);
    project().backupActiveFrameData();

    // Sets each layer's flag, then makes the stack read the flags back in.
    auto selectLayers = [&](std::vector<TProjectLayer*> layers) {
        for (const auto& layer : stack.getLayers())
            layer->setIsSelected(std::find(layers.begin(), layers.end(), layer.get()) != layers.end());
        stack.readSelectionStatesFromLayers();
    };
    // Clears the timeline selection, then selects exactly the listed frames.
    auto selectFrames = [&](std::vector<int32_t> frames) {
        TItemSelection& selection = project().getTimeLine().getSelection();
        selection.clear();
        for (int32_t frame : frames)
            selection.select(frame, true);
    };
    const struct {
        std::vector<TProjectLayer*> layers;
        std::vector<int32_t> frames;
        TRectangle expected;
    } cases[] = {
        // One selected layer: every visible layer counts.
        {{bottom}, {1}, TRectangle::fromValues(5, 6, 5, 3)},
        {{bottom}, {1, 2}, TRectangle::fromValues(5, 6, 29, 24)},
        {{hidden}, {1, 2}, TRectangle::fromValues(5, 6, 29, 24)},
        // Several: only they count, hidden or not.
        {{bottom, hidden}, {1, 2}, TRectangle::fromValues(5, 6, 41, 29)},
        {{middle, hidden}, {1}, TRectangle::fromValues(44, 33, 2, 2)},
        {{middle, hidden}, {2}, TRectangle::fromValues(30, 20, 4, 10)},
    };
    FDriver->select(TToolIdentifier::tlCrop);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.expected.left) + "," + std::to_string(c.expected.top));
        selectLayers(c.layers);
        selectFrames(c.frames);
        crop().preselectMinArea();
        EXPECT_EQ(crop().getModificationMode(), TMode::mmExtended);
        EXPECT_EQ(crop().getCropRectangle(), c.expected);
        EXPECT_EQ(focused().getFocusedArea(), c.expected);
        const TFloatPoint topLeft = handlePosition(THandle::hetTopLeft);
        const TFloatPoint bottomRight = handlePosition(THandle::hetBottomRight);
        // Corner handles sit half a pixel inside the box's outer pixels.
        EXPECT_DOUBLE_EQ(topLeft.Fx, c.expected.left + 0.5);
        EXPECT_DOUBLE_EQ(topLeft.Fy, c.expected.top + 0.5);
        EXPECT_DOUBLE_EQ(bottomRight.Fx, c.expected.left + c.expected.width - 0.5);
        EXPECT_DOUBLE_EQ(bottomRight.Fy, c.expected.top + c.expected.height - 0.5);
    }
    // Nothing opaque: no handles.
    selectLayers({bottom, hidden});
    selectFrames({2});
    FDriver->tap(vk::Escape);
    crop().preselectMinArea();
    EXPECT_EQ(crop().getModificationMode(), TMode::mmInitialAreaSelection);
    // The preselected area is cropped like a dragged one.
    selectLayers({bottom});
    selectFrames({1, 2});
    crop().preselectMinArea();
    FDriver->tap(vk::Return);
    EXPECT_EQ(project().getWidth(), 29);
    EXPECT_EQ(project().getHeight(), 24);
    // After cropping to (5,6,29,24), the new (0,0) is old pixel (5,6) of bottom frame 1, which was
    // painted 7.
    EXPECT_EQ(bottom->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1)->getPixel(0, 0), 7);
}

TEST_F(CropTool, isInTheToolTableWithItsCursorAndHints) {
    FDriver->select(TToolIdentifier::tlCrop);
    ASSERT_EQ(activeTool(), TToolIdentifier::tlCrop);
    EXPECT_EQ(crop().getCursor(), TCropTool::kCropCursor);
    EXPECT_EQ(crop().getHint(), getText("STRING_CONST.tool.crop.usage.hint"));
    // Before any rectangle exists the temporary layer mover is allowed. Once handles are shown it
    // is not.
    EXPECT_TRUE(crop().allowsTemporaryLayerMover());
    dragCrop(TFloatPoint::from(2.5, 2.5), TFloatPoint::from(12.5, 8.5));
    EXPECT_FALSE(crop().allowsTemporaryLayerMover());
    // Over a corner handle the handle's hint; elsewhere how to finish.
    EXPECT_EQ(crop().getHint(),
              getText("STRING_CONST.tool.fourPointTransformations.cornerHandle.resizeOnly.usage.hint"));
    // Inside the rectangle and away from the handles, the hint has to contain the display text of
    // the finish-operation shortcut.
    FDriver->move(TFloatPoint::from(6.5, 5.5));
    EXPECT_NE(crop().getHint().find(
                  shortCutToDisplayText(activeShortcuts().findByName("shortCutFinishOperation").shortCut)),
              std::string::npos);
}

} // namespace qvtest_crop_tool
