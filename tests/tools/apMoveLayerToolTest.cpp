/*
 * Checks the layer mover through a test driver on a 20 x 14 project with a bottom layer and a
 * multi-frame top layer, both treating 0 as transparent. Helpers read and write the first frame's
 * indexed colours and the pixel selection as flat row-major vectors. The reference functions
 * shifted and shiftedBits compute, from the rule alone, where moved pixels and mask bits land.
 * Drags go through dragWithTool, which picks the mover and may hold the copy key. The fixture
 * restores the factories and moveLayer settings it changes, installs tile parts with a settable
 * size, and collects notification texts.
 */
#include "tools/apMoveLayerTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFrameworkProjectParts.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apKeyState.h"
#include "support/qvLimitedWriteSpace.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

// Alt pressed alone, carrying its own Alt flag, is the hold key set in SetUp.
constexpr TShortCut kMoveLayerAltAlone = TShortCut(vk::Menu) | scAlt;
// Ctrl pressed alone; as the hold key it moves the copy key to Alt.
constexpr TShortCut kMoveLayerCtrlAlone = TShortCut(vk::Control) | scCtrl;

// The pixels of one layer's first frame, row by row.
using TMoveLayerPixels = std::vector<uint8_t>;

// The tool in use before the layer mover lends it out.
class TMoveLayerPreviousTool : public TCanvasTool {
public:
    TMoveLayerPreviousTool() {
        // The hovering test relies on this flag; the plain TCanvasTool at the end of that test
        // lacks it and keeps the cursor.
        FAllowsTemporaryLayerMover = true;
        addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
        addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    }
    TToolIdentifier getId() const override { return TToolIdentifier::tlPaintDotted; }
    // Claims only the one stored shortcut; 0 claims nothing.
    bool isShortCutUsed(TShortCut shortCut) const override { return claimed != 0 && shortCut == claimed; }
    TShortCut claimed = 0;
};

// Takes the project's own tile mapping state and forces tile placing with the tile size set by the
// test; the tile test sets 4 x 4 on a tile-map project.
class TMoveLayerTileParts : public TProjectDrawingFrameworkParts {
public:
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    TProjectTileMappingState getTileMappingState(const TProject& project) override {
        TProjectTileMappingState state = TProjectDrawingFrameworkParts::getTileMappingState(project);
        state.updateMode = TTileMapUpdateMode::tmumPlaceTiles;
        state.tileWidth = tileWidth;
        state.tileHeight = tileHeight;
        return state;
    }
};

class MoveLayerTool : public ::testing::Test {
protected:
    static constexpr int32_t kW = 20;
    static constexpr int32_t kH = 14;

    void SetUp() override {
        // Saved before the floating selection part is registered and put back in TearDown, since
        // the factory list outlives the test.
        FSavedFactories = getProjectPartFactories();
        registerFloatingSelectionProjectPart();
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FSavedMoveLayer = moveLayer;
        // With auto-select off, drags move the selected layer rather than the one under the
        // cursor; only the auto-select test turns it on.
        moveLayer.autoSelectLayer = false;
        FDriver = std::make_unique<TToolTestDriver>(kW, kH);
        // FTiles is declared before FDriver, so it is destroyed after the driver that holds its
        // address.
        FDriver->framework().setProjectParts(&FTiles);
        FPrevious = &FDriver->addTool(std::make_unique<TMoveLayerPreviousTool>());
        tool().setTemporaryActivationShortCut(kMoveLayerAltAlone);
        // The first lambda picks notification display events and the second keeps their text, so
        // the locked-layer test can count the notes.
        getAppEventQueue()->addHandler(std::make_unique<TEmbeddedAppEventHandler>(
            [](const TAppEvent& event) {
                return dynamic_cast<const TNotificationDisplayEvent*>(&event) != nullptr;
            },
            [this](TAppEvent& event) {
                FNotes.push_back(static_cast<TNotificationDisplayEvent&>(event).getText());
            }));
        FBottom = stack().getLayer(0);
        // Pixel value 0 is transparent in both layers, which is why random pictures use 0 for
        // empty pixels and a cut leaves 0 behind.
        FBottom->setTransparentColor(0);
        FTop = stack().insertLayer(FBottom, TProjectLayer::TLayerType::ltMultiFrame, false);
        FTop->setTransparentColor(0);
        // The bottom layer is the active one at the start of each test.
        stack().setActiveLayer(FBottom, true);
    }
    void TearDown() override {
        FDriver.reset();
        // moveLayer is shared state, so the copy saved in SetUp is put back.
        moveLayer = FSavedMoveLayer;
        freeShortcutSets();
        setProjectPartFactories(FSavedFactories);
    }

    TProject& project() { return FDriver->project(); }
    TProjectLayerStack& stack() { return project().getLayerStack(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    TMoveLayerTool& tool() {
        return dynamic_cast<TMoveLayerTool&>(*FDriver->toolManager().findTool(TToolIdentifier::tlMoveLayer));
    }
    TToolIdentifier inUse() { return FDriver->toolInUse()->getId(); }
    // The centre of pixel (x, y), so a drag point never falls on a pixel border.
    static TFloatPoint at(int32_t x, int32_t y) { return TFloatPoint::from(x + 0.5, y + 0.5); }
    static TFrame& colors(TProjectLayer& layer) {
        // Frame 1 of the indexed colour container, the one every helper reads and writes.
        return *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
    }
    static TMoveLayerPixels pixels(TProjectLayer& layer) {
        TMoveLayerPixels result(size_t(kW * kH));
        // Index y * kW + x: pixel (3, 2) is at 43.
        for (int32_t y = 0; y < kH; ++y)
            colors(layer).getPixels(0, y, result.data() + size_t(y * kW), kW);
        return result;
    }
    void setPixels(TProjectLayer& layer, const TMoveLayerPixels& values) {
        for (int32_t y = 0; y < kH; ++y)
            colors(layer).setPixels(0, y, values.data() + size_t(y * kW), kW);
        // Refreshes the project's frame backup after the direct write, so the backup matches these
        // pixels.
        project().backupActiveFrameData();
    }
    static TMoveLayerPixels randomPixels(std::mt19937& random, int transparentShare) {
        TMoveLayerPixels result(size_t(kW * kH));
        for (uint8_t& value : result)
            value = int(random() % 10) < transparentShare ? 0 : uint8_t(1 + random() % 5);
        return result;
    }
    std::vector<bool> maskBits() {
        std::vector<bool> bits(size_t(kW * kH), false);
        const TPixelSelection& selection = project().getPixelSelection();
        // An inactive selection reads as all false, which is what the tests expect once an undo
        // removes it.
        if (!selection.getActive()) return bits;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                bits[size_t(y * kW + x)] = selection.getMap()->getValue(x, y);
        return bits;
    }
    void setMask(const std::vector<bool>& bits) {
        project().getPixelSelection().setActive(true);
        TBooleanMap& map = *project().getPixelSelection().getMap();
        // The map is cleared first so bits from an earlier round do not survive.
        map.clear();
        for (int32_t i = 0; i < kW * kH; ++i)
            if (bits[size_t(i)]) map.setValue(i % kW, i / kW);
        // The selection backup is taken after the bits are set, matching the mask the tool will
        // read.
        project().backupPixelSelection();
    }
    bool floatingActive() {
        const TFloatingPixelDefinition* definition = project().getFloatingPixelDefinition();
        return definition != nullptr && definition->isActive();
    }
    // Written from the rule alone: a picture moved by (dx, dy); where no
    // moved pixel lands, the pixel of `under`.
    static TMoveLayerPixels shifted(const TMoveLayerPixels& source, const std::vector<bool>& which,
                                    int32_t dx, int32_t dy, const TMoveLayerPixels& under) {
        TMoveLayerPixels result = under;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                // The source of destination (x, y): with dx = 2, x = 5 takes from x = 3; a source
                // outside the picture or unselected leaves under in place.
                const int32_t sx = x - dx, sy = y - dy;
                if (sx < 0 || sy < 0 || sx >= kW || sy >= kH || !which[size_t(sy * kW + sx)]) continue;
                result[size_t(y * kW + x)] = source[size_t(sy * kW + sx)];
            }
        return result;
    }
    static std::vector<bool> shiftedBits(const std::vector<bool>& bits, int32_t dx, int32_t dy) {
        std::vector<bool> result(bits.size(), false);
        // Bits moved outside the picture are dropped: shiftedBits(bits, 3, 2) drops any bit at x ≥
        // 17.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (bits[size_t(y * kW + x)] && x + dx >= 0 && y + dy >= 0 && x + dx < kW && y + dy < kH)
                    result[size_t((y + dy) * kW + x + dx)] = true;
        return result;
    }
    // Drags with the layer mover picked as the tool.
    void dragWithTool(TPoint from, TPoint to, bool copyKey) {
        FDriver->select(TToolIdentifier::tlMoveLayer);
        // vk::Control is the default copy key, as the copy-key test checks.
        if (copyKey) FDriver->keyDown(vk::Control);
        // A move before the press puts the cursor at the start, so the tool sees the hover
        // position before the drag.
        FDriver->move(at(from.x, from.y));
        // The midpoint uses integer division: from (3, 2) to (5, 3) it is (4, 2).
        FDriver->drag({at(from.x, from.y), at((from.x + to.x) / 2, (from.y + to.y) / 2), at(to.x, to.y)});
        if (copyKey) FDriver->keyUp(vk::Control);
    }

    TProjectPartFactories FSavedFactories;
    TMoveLayerSettings FSavedMoveLayer;
    TMoveLayerTileParts FTiles;
    std::unique_ptr<TToolTestDriver> FDriver;
    TMoveLayerPreviousTool* FPrevious = nullptr;
    TProjectLayer* FBottom = nullptr;
    TProjectLayer* FTop = nullptr;
    // Texts of every notification shown during the test, filled by the handler installed in SetUp.
    std::vector<std::string> FNotes;
};

// Random pictures and selections dragged by random amounts, cutting or
// copying: after the release the selected pixels float at their new place
// with the selection moved along and the layer cut (or not); the whole drag
// is one closed undo step that gives back every pixel and the selection,
// and an edit after the release is a step of its own.
TEST_F(MoveLayerTool, aSelectionDragIsOneClosedUndoStepThatGivesEverythingBack) {
    // Fixed seed; even rounds cut, odd rounds copy.
    std::mt19937 random(914);
    for (int round = 0; round < 24; ++round) {
        const bool copy = round % 2 == 1;
        SCOPED_TRACE(std::to_string(round) + (copy ? " copy" : " cut"));
        const TMoveLayerPixels before = randomPixels(random, 3);
        setPixels(*FBottom, before);
        const TMoveLayerPixels topBefore = pixels(*FTop);
        std::vector<bool> bits(size_t(kW * kH), false);
        // x0 below 16 and y0 below 10 keep the 4 x 4 block inside the 20 x 14 picture.
        const int32_t x0 = int32_t(random() % (kW - 4)), y0 = int32_t(random() % (kH - 4));
        for (int32_t y = y0; y < y0 + 4; ++y)
            for (int32_t x = x0; x < x0 + 4; ++x)
                bits[size_t(y * kW + x)] = random() % 4 != 0;
        // The corner is always selected, so the press at (x0, y0) lands on a selected pixel and
        // the selection begins at that corner, as the offset check expects.
        bits[size_t(y0 * kW + x0)] = true;
        setMask(bits);
        // dx runs over -7..7 and dy over -5..5, so some drags push selected pixels out of the
        // picture.
        const int32_t dx = int32_t(random() % 15) - 7, dy = int32_t(random() % 11) - 5;
        // The position before the drag; the drag must add exactly one step.
        const int32_t position = history().getPosition();

        dragWithTool(TPoint{x0, y0}, TPoint{x0 + dx, y0 + dy}, copy);

        EXPECT_FALSE(history().isCombinedOperationOpen());
        ASSERT_EQ(history().getPosition(), position + 1);
        ASSERT_TRUE(floatingActive());
        // The offset is the block corner moved by the drag: (3, 4) dragged by (-2, 5) becomes (1,
        // 9).
        EXPECT_EQ(project().getFloatingPixelDefinition()->getOffset(), (TPoint{x0 + dx, y0 + dy}));
        EXPECT_EQ(maskBits(), shiftedBits(bits, dx, dy));
        // The selection's backup follows, so that the next change of the
        // selection is recorded against the mask the user sees.
        EXPECT_TRUE(project().getPixelSelection().getMapBackup()->equalsOther(
            *project().getPixelSelection().getMap()));
        TMoveLayerPixels expected = before;
        // A cut leaves 0, the transparent value, where the selected pixels were; a copy leaves the
        // layer as it was.
        if (!copy)
            for (size_t i = 0; i < bits.size(); ++i)
                if (bits[i]) expected[i] = 0;
        EXPECT_EQ(pixels(*FBottom), expected);
        // Only the active bottom layer is touched.
        EXPECT_EQ(pixels(*FTop), topBefore);

        // An edit after the release is its own step.
        colors(*FBottom).setPixel(0, 0, 9);
        // Recording the one-pixel change of value 9 at (0, 0) makes it a separate step on top of
        // the drag.
        TOperationUtil::saveBitmapData(&project(), 1, TRectangle::fromValues(0, 0, 1, 1),
                                       {TFrameContainerType::fctIndexedColor}, true);
        ASSERT_EQ(history().getPosition(), position + 2);
        // The first undo removes only the edit, leaving the lifted state with its floating pixels.
        TOperationUtil::executeStandardUndo(&project());
        EXPECT_EQ(pixels(*FBottom), expected);
        EXPECT_TRUE(floatingActive());
        // The second undo takes back the whole drag: pixels, mask and floating pixels.
        TOperationUtil::executeStandardUndo(&project());
        EXPECT_EQ(pixels(*FBottom), before);
        EXPECT_EQ(maskBits(), bits);
        EXPECT_FALSE(floatingActive());
        // Redo entries are dropped so the next round starts from a history without them.
        history().removeRedoOperations();
    }
}

// Without a selection the selected layers are lifted whole and put down at
// the release: the drag moves the layer's pixels (or a copy of them) as one
// step, and nothing stays floating.
TEST_F(MoveLayerTool, withoutASelectionTheLayerMovesAndIsPutDownAsOneStep) {
    std::mt19937 random(77);
    for (int round = 0; round < 16; ++round) {
        const bool copy = round % 2 == 1;
        SCOPED_TRACE(std::to_string(round) + (copy ? " copy" : " cut"));
        // A share of 6 makes about 60 % of pixels transparent, so the moved layer has gaps that
        // shifted must reproduce.
        const TMoveLayerPixels before = randomPixels(random, 6);
        setPixels(*FBottom, before);
        // With no selection the whole layer is lifted.
        project().getPixelSelection().reset();
        std::vector<bool> opaque(before.size());
        TPoint grip{-1, -1};
        for (size_t i = 0; i < before.size(); ++i) {
            opaque[i] = before[i] != 0;
            // grip is the first opaque pixel in row order, so the press lands on layer content.
            if (opaque[i] && grip.x < 0) grip = TPoint{int32_t(i) % kW, int32_t(i) / kW};
        }
        // An all-transparent picture would leave no pixel to grip.
        ASSERT_GE(grip.x, 0);
        const int32_t dx = int32_t(random() % 9) - 4, dy = int32_t(random() % 7) - 3;
        const int32_t position = history().getPosition();

        dragWithTool(grip, TPoint{grip.x + dx, grip.y + dy}, copy);

        // A cut leaves transparent pixels behind; a copy leaves the original under the moved
        // pixels.
        const TMoveLayerPixels under = copy ? before : TMoveLayerPixels(before.size(), 0);
        // Transparent pixels are not moved, so they never overwrite what lies under them.
        EXPECT_EQ(pixels(*FBottom), shifted(before, opaque, dx, dy, under));
        EXPECT_FALSE(floatingActive());
        EXPECT_FALSE(project().getPixelSelection().getActive());
        EXPECT_FALSE(history().isCombinedOperationOpen());
        // A copy moved by (0, 0) changes nothing and adds no step; any cut, even in place, adds
        // one.
        if (dx != 0 || dy != 0 || !copy) {
            ASSERT_EQ(history().getPosition(), position + 1);
            TOperationUtil::executeStandardUndo(&project());
        }
        // Whether undone or never changed, the layer must equal the picture before the drag.
        EXPECT_EQ(pixels(*FBottom), before);
        history().removeRedoOperations();
    }
}

// Each drag of floating pixels is a step of its own; a drag that begins
// over the floating pixels with the copy key leaves a copy in the layer.
TEST_F(MoveLayerTool, eachDragOfFloatingPixelsIsAStepOfItsOwn) {
    std::mt19937 random(5);
    // A share of 0 makes every pixel opaque.
    const TMoveLayerPixels before = randomPixels(random, 0);
    setPixels(*FBottom, before);
    std::vector<bool> bits(size_t(kW * kH), false);
    for (int32_t y = 2; y < 5; ++y)
        for (int32_t x = 3; x < 7; ++x)
            bits[size_t(y * kW + x)] = true;
    setMask(bits);
    const int32_t position = history().getPosition();
    // The first drag, by (2, 1), lifts the 4 x 3 block from (3, 2) to (5, 3).
    dragWithTool(TPoint{3, 2}, TPoint{5, 3}, false);
    // The second drag starts on the floating pixels and moves them by (4, 5), a total of (6, 6).
    dragWithTool(TPoint{5, 3}, TPoint{9, 8}, false);
    EXPECT_EQ(history().getPosition(), position + 2);
    EXPECT_EQ(project().getFloatingPixelDefinition()->getOffset(), (TPoint{9, 8}));
    EXPECT_EQ(maskBits(), shiftedBits(bits, 6, 6));
    // The copy: the floating pixels are written into the layer where they are.
    const TMoveLayerPixels cutOut = pixels(*FBottom);
    // With the copy key, the floating pixels are first written into the layer at (9, 8) and then
    // float on to (12, 9).
    dragWithTool(TPoint{9, 8}, TPoint{12, 9}, true);
    EXPECT_EQ(history().getPosition(), position + 3);
    // The layer is the cut-out picture with the block written in at its (6, 6) shift.
    EXPECT_EQ(pixels(*FBottom), shifted(before, bits, 6, 6, cutOut));
    EXPECT_EQ(project().getFloatingPixelDefinition()->getOffset(), (TPoint{12, 9}));

    TOperationUtil::executeStandardUndo(&project());
    // One undo removes both the written copy and the last move.
    EXPECT_EQ(pixels(*FBottom), cutOut);
    EXPECT_EQ(project().getFloatingPixelDefinition()->getOffset(), (TPoint{9, 8}));
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(project().getFloatingPixelDefinition()->getOffset(), (TPoint{5, 3}));
    // The mask follows the offset back: (5, 3) is the first corner (3, 2) moved by (2, 1).
    EXPECT_EQ(maskBits(), shiftedBits(bits, 2, 1));
    TOperationUtil::executeStandardUndo(&project());
    // The last undo ends the floating state and restores the pixels and the mask.
    EXPECT_FALSE(floatingActive());
    EXPECT_EQ(pixels(*FBottom), before);
    EXPECT_EQ(maskBits(), bits);
}

// Stopping the tool in the middle of a drag (a tool switch, the hold key
// let go) ends the drag as the release does: the step is closed, and an
// unrelated step after it does not join it.
TEST_F(MoveLayerTool, aDragStoppedHalfWayIsClosedAsAtTheRelease) {
    std::mt19937 random(31);
    const TMoveLayerPixels before = randomPixels(random, 0);
    setPixels(*FBottom, before);
    std::vector<bool> bits(size_t(kW * kH), false);
    // Two selected pixels, (4, 4) and (5, 4).
    bits[size_t(4 * kW + 4)] = bits[size_t(4 * kW + 5)] = true;
    setMask(bits);
    const int32_t position = history().getPosition();
    FDriver->select(TToolIdentifier::tlMoveLayer);
    FDriver->move(at(4, 4));
    FDriver->press(at(4, 4));
    // The cursor is at (7, 6), a shift of (3, 2), when the tool is switched during the drag.
    FDriver->move(at(7, 6));
    // Selecting another tool stops the mover while the button is still down.
    FDriver->select(TToolIdentifier::tlPaintDotted);
    EXPECT_FALSE(history().isCombinedOperationOpen());
    EXPECT_EQ(history().getPosition(), position + 1);
    EXPECT_EQ(maskBits(), shiftedBits(bits, 3, 2));
    // The release after the switch goes to the newly selected tool and must not reopen the step.
    FDriver->release(at(7, 6));
    // One undo takes back the whole interrupted drag.
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_EQ(pixels(*FBottom), before);
    EXPECT_EQ(maskBits(), bits);
}

TEST_F(MoveLayerTool, autoSelectMovesTheLayerUnderTheCursorAndShiftAddsIt) {
    moveLayer.autoSelectLayer = true;
    TMoveLayerPixels top(size_t(kW * kH), 0), bottom(size_t(kW * kH), 0);
    top[size_t(3 * kW + 10)] = 4;
    bottom[size_t(6 * kW + 2)] = 2;
    // Both layers have a pixel at (10, 3); only the bottom layer has one at (2, 6).
    bottom[size_t(3 * kW + 10)] = 5;
    setPixels(*FTop, top);
    setPixels(*FBottom, bottom);
    // The bottom layer is active, so the top layer can move only through auto-select.
    stack().setActiveLayer(FBottom, true);

    // Over the top layer's pixel the top layer moves, alone.
    dragWithTool(TPoint{10, 3}, TPoint{12, 4}, false);
    // The drag from (10, 3) to (12, 4) picked the top layer, whose pixel lies over the bottom's,
    // made it active and deselected the bottom.
    EXPECT_EQ(stack().getActiveLayer(), FTop);
    EXPECT_FALSE(FBottom->isSelected());
    std::vector<bool> topOpaque(top.size()), bottomOpaque(bottom.size());
    for (size_t i = 0; i < top.size(); ++i) {
        topOpaque[i] = top[i] != 0;
        bottomOpaque[i] = bottom[i] != 0;
    }
    // Only the top layer moved, by (2, 1).
    EXPECT_EQ(pixels(*FTop), shifted(top, topOpaque, 2, 1, TMoveLayerPixels(top.size(), 0)));
    EXPECT_EQ(pixels(*FBottom), bottom);
    TOperationUtil::executeStandardUndo(&project());
    // The move is undone and its redo dropped before the second case.
    history().removeRedoOperations();

    // With Shift over the bottom layer's own pixel it joins the selection:
    // both layers move.
    stack().setActiveLayer(FTop, true);
    // Shift stays down across the drag from (2, 6), where only the bottom layer has a pixel, by
    // (-1, 2).
    FDriver->keyDown(vk::Shift);
    dragWithTool(TPoint{2, 6}, TPoint{1, 8}, false);
    FDriver->keyUp(vk::Shift);
    EXPECT_TRUE(FTop->isSelected());
    EXPECT_TRUE(FBottom->isSelected());
    // The layer under the cursor, the bottom, becomes active while the top stays selected.
    EXPECT_EQ(stack().getActiveLayer(), FBottom);
    EXPECT_EQ(pixels(*FTop), shifted(top, topOpaque, -1, 2, TMoveLayerPixels(top.size(), 0)));
    EXPECT_EQ(pixels(*FBottom), shifted(bottom, bottomOpaque, -1, 2, TMoveLayerPixels(bottom.size(), 0)));
}

TEST_F(MoveLayerTool, withEverySelectedLayerLockedTheUserIsToldAndNothingMoves) {
    std::mt19937 random(3);
    const TMoveLayerPixels before = randomPixels(random, 0);
    setPixels(*FBottom, before);
    // The bottom layer is the only selected layer, so every selected layer is locked.
    FBottom->setLocked(true);
    // getCount rather than getPosition: the drag must add no entry at all.
    const int32_t count = history().getCount();
    dragWithTool(TPoint{4, 4}, TPoint{8, 8}, false);
    ASSERT_EQ(FNotes.size(), 1u);
    // Exactly one notification, carrying the text for locked or invisible layers.
    EXPECT_EQ(FNotes[0], getText("STRING_CONST.layerModification.error.allLayersLockedOrInvisible"));
    EXPECT_EQ(pixels(*FBottom), before);
    EXPECT_FALSE(floatingActive());
    EXPECT_EQ(history().getCount(), count);
    // The tool is left idle and cannot apply an operation.
    EXPECT_EQ(tool().getActiveDrawAction(), TCursorDrawAction::cdaNone);
    EXPECT_FALSE(tool().canApplyOperation());
}

TEST_F(MoveLayerTool, whileTilesArePlacedTheFloatingPixelsMoveInTileSteps) {
    // Tile steps apply here because the project is a tile map and the tile parts set 4 x 4 tiles.
    project().projectType = TProjectType::ptTileMap;
    FTiles.tileWidth = 4;
    FTiles.tileHeight = 4;
    std::mt19937 random(12);
    setPixels(*FBottom, randomPixels(random, 0));
    std::vector<bool> bits(size_t(kW * kH), false);
    for (int32_t y = 4; y < 8; ++y)
        for (int32_t x = 4; x < 8; ++x)
            bits[size_t(y * kW + x)] = true;
    setMask(bits);
    FDriver->select(TToolIdentifier::tlMoveLayer);
    FDriver->move(at(5, 5));
    FDriver->press(at(5, 5));
    FDriver->move(at(7, 6));
    // A drag of (2, 1) gives the raw offset (6, 5), snapped to (4, 4).
    EXPECT_EQ(project().getFloatingPixelDefinition()->getOffset(), (TPoint{4, 4}));
    FDriver->move(at(10, 10));
    // A drag of (5, 5) gives raw (9, 9), snapped to (8, 8).
    EXPECT_EQ(project().getFloatingPixelDefinition()->getOffset(), (TPoint{8, 8}));
    FDriver->move(at(0, 5));
    // A drag of (-5, 0) gives raw (-1, 4), snapped to (-4, 4); each expected offset is the
    // multiple of 4 at or below the raw one.
    EXPECT_EQ(project().getFloatingPixelDefinition()->getOffset(), (TPoint{-4, 4}));
    FDriver->release(at(0, 5));
}

TEST_F(MoveLayerTool, theHoldKeyLendsTheToolOutUntilItGoesUpOrAnotherKeyComes) {
    FDriver->select(TToolIdentifier::tlPaintDotted);
    FDriver->move(at(5, 5));
    // With the cursor inside the picture, Alt alone lends out the layer mover.
    FDriver->keyDown(vk::Menu);
    EXPECT_EQ(inUse(), TToolIdentifier::tlMoveLayer);
    // The copy key and Shift keep it; the hold key going up ends it.
    FDriver->keyDown(vk::Control);
    FDriver->keyUp(vk::Control);
    // Pressing and releasing the copy key while the mover is lent out keeps it.
    EXPECT_EQ(inUse(), TToolIdentifier::tlMoveLayer);
    FDriver->keyUp(vk::Menu);
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    // Another key ends it at once.
    FDriver->keyDown(vk::Menu);
    ASSERT_EQ(inUse(), TToolIdentifier::tlMoveLayer);
    // 'K' is neither the hold key nor a modifier.
    FDriver->keyDown('K');
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    FDriver->keyUp('K');
    FDriver->keyUp(vk::Menu);

    // Refused outside the picture, while the tool underneath draws, when it
    // uses the key itself, and when the layer mover is the tool picked.
    FDriver->move(TFloatPoint::from(-2.5, 3.5));
    // The cursor now sits at x = -2.5, outside the picture, so Alt is refused.
    FDriver->keyDown(vk::Menu);
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    FDriver->keyUp(vk::Menu);
    FDriver->move(at(5, 5));
    // The previous tool is busy drawing.
    FPrevious->setActiveDrawAction(TCursorDrawAction::cdaForeground);
    FDriver->keyDown(vk::Menu);
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    FDriver->keyUp(vk::Menu);
    FPrevious->setActiveDrawAction(TCursorDrawAction::cdaNone);
    // The previous tool uses Alt alone itself.
    FPrevious->claimed = kMoveLayerAltAlone;
    FDriver->keyDown(vk::Menu);
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    FDriver->keyUp(vk::Menu);
    FPrevious->claimed = 0;
    // With the mover as the picked tool there is nothing to lend out.
    FDriver->select(TToolIdentifier::tlMoveLayer);
    FDriver->keyDown(vk::Menu);
    EXPECT_FALSE(FDriver->toolManager().isTemporaryToolActive());
    FDriver->keyUp(vk::Menu);
}

TEST_F(MoveLayerTool, theCopyKeyIsAltWhenTheHoldKeyUsesCtrl) {
    // With the default Alt hold key, Ctrl is the copy key.
    EXPECT_EQ(tool().getCopyKey(), vk::Control);
    tool().setTemporaryActivationShortCut(kMoveLayerCtrlAlone);
    // Once Ctrl alone is the hold key, the copy key moves to Alt, so the two never coincide.
    EXPECT_EQ(tool().getCopyKey(), vk::Menu);
    FDriver->select(TToolIdentifier::tlMoveLayer);
    EXPECT_EQ(tool().getCursor(), 53);
    FDriver->keyDown(vk::Menu);
    // Holding the copy key changes the tool's cursor.
    EXPECT_EQ(tool().getCursor(), 56);
    FDriver->keyUp(vk::Menu);
    // The hint names the current copy key by its display text.
    EXPECT_NE(tool().getHint().find(shortCutToDisplayText(vk::Menu)), std::string::npos) << tool().getHint();
}

TEST_F(MoveLayerTool, hoveringOverFloatingPixelsLendsTheToolOut) {
    std::mt19937 random(8);
    setPixels(*FBottom, randomPixels(random, 0));
    std::vector<bool> bits(size_t(kW * kH), false);
    // Two selected pixels, (6, 6) and (7, 6).
    bits[size_t(6 * kW + 6)] = bits[size_t(6 * kW + 7)] = true;
    setMask(bits);
    // Lifts the selection into floating pixels without any drag.
    ASSERT_NE(TFloatingSelectionUtils::createFromSelection(project(), true, true), nullptr);
    FDriver->select(TToolIdentifier::tlPaintDotted);
    FDriver->move(at(2, 2));
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    // (7, 6) is over the floating pixels, so hovering alone lends out the mover.
    FDriver->move(at(7, 6));
    EXPECT_EQ(inUse(), TToolIdentifier::tlMoveLayer);
    // The pixels go with the drag; off them the tool before comes back.
    FDriver->drag({at(7, 6), at(9, 9)});
    // The drag from (7, 6) to (9, 9) moves them by (2, 3), from (6, 6) to (8, 9).
    EXPECT_EQ(project().getFloatingPixelDefinition()->getOffset(), (TPoint{8, 9}));
    EXPECT_EQ(inUse(), TToolIdentifier::tlMoveLayer);
    FDriver->move(at(2, 2));
    EXPECT_EQ(inUse(), TToolIdentifier::tlPaintDotted);
    // A tool that does not let the layer mover in keeps the cursor.
    FDriver->addTool(std::make_unique<TCanvasTool>());
    // A plain TCanvasTool reports tlUndefined and does not let the temporary layer mover in.
    FDriver->toolManager().setActiveTool(FDriver->toolManager().findTool(TToolIdentifier::tlUndefined));
    // (9, 9) is over the moved floating pixels, yet the plain tool stays in use.
    FDriver->move(at(9, 9));
    EXPECT_EQ(inUse(), TToolIdentifier::tlUndefined);
}

// A lift whose undo record cannot be written lifts nothing and leaves no step.
TEST_F(MoveLayerTool, aLiftThatCannotBeRecordedMovesNothing) {
    std::mt19937 random(44);
    const TMoveLayerPixels before = randomPixels(random, 0);
    setPixels(*FBottom, before);
    std::vector<bool> bits(size_t(kW * kH), false);
    bits[size_t(2 * kW + 2)] = bits[size_t(2 * kW + 3)] = true;
    setMask(bits);
    const int32_t count = history().getCount();
    {
        // While blocked lives, writes are refused and counted; it ends at the closing brace,
        // before the checks below.
        qvtest::TBlockedWrites blocked;
        dragWithTool(TPoint{2, 2}, TPoint{6, 6}, false);
        // At least one write was refused, so the lift did meet the failure.
        EXPECT_GT(blocked.refusedWrites(), 0);
    }
    EXPECT_EQ(pixels(*FBottom), before);
    EXPECT_EQ(maskBits(), bits);
    EXPECT_FALSE(floatingActive());
    // The count is unchanged: no partial step was left behind.
    EXPECT_EQ(history().getCount(), count);
    // No combined operation is left open after the failed lift.
    EXPECT_FALSE(history().isCombinedOperationOpen());
}

} // namespace
