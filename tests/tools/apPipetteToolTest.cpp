/*
 * Tests the pipette tool through a test driver on a 12 by 9 project. The tests cover which layer
 * and index it reads for each layer setting, edge clamping, alpha and transparent handling,
 * opacity pick modes, the colour and alpha it reports to other tools' position displays, temporary
 * activation on Alt or Ctrl, pick-once, colour replacement, palette selection and a deferred
 * palette edit. The fixture resets the shared UI values, the global pipette settings and the
 * picking services around every test, and twoLayers builds two filled layers. A reference function
 * restates the layer rule, and a seeded random test compares the tool with it.
 */
#include "tools/apPipetteTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/apPickingToolServices.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

constexpr TFrameContainerType kPipColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kPipAlpha = TFrameContainerType::fctAlpha;
// Menu is the virtual key of Alt; each shortcut pairs the modifier key with its modifier flag and
// is used to arm the temporary pipette.
constexpr TShortCut kPipAltShortCut = TShortCut(vk::Menu) | scAlt;
constexpr TShortCut kPipCtrlShortCut = TShortCut(vk::Control) | scCtrl;

// The tool in use before the pipette; it lends out the temporary pipette.
class TPipettePreviousTool : public TCanvasTool {
public:
    // Allowing the temporary pipette is what lets Ctrl or Alt switch to it while this tool is in
    // use.
    TPipettePreviousTool() { FAllowsTemporaryPipette = true; }
    TToolIdentifier getId() const override { return TToolIdentifier::tlPaintDotted; }
};

// Frame of the given plane, frame 1 by default, dereferenced without a check.
TFrame& pipFrame(TProjectLayer& layer, TFrameContainerType plane, int32_t frame = 1) {
    return *layer.getFramePlanes()->getFrame(plane, frame);
}

// Written from the tool's description alone: the layers from the top (or
// from the start layer) that are shown, with a group hiding its members;
// a layer counts where its alpha is not 0, or, without an alpha plane, where
// its pixel is not its transparent index.
bool pipShown(const TProjectLayer& layer) {
    for (const TProjectLayer* l = &layer; l != nullptr; l = l->getParent())
        if (!l->isVisible()) return false;
    return true;
}

// Selection 0 always gives the active layer. Selection 1 skips every layer before the active one
// in index order and then scans; selection 2 scans from index 0. With the active layer at index 2
// and selection 1, indexes 0 and 1 are skipped even if they cover the pixel. When nothing
// qualifies, the active layer is the answer.
const TProjectLayer* referenceAccessLayer(const TProjectLayerStack& stack, int selection, int32_t x,
                                          int32_t y) {
    const TProjectLayer* active = stack.getActiveLayer();
    if (selection != 0) {
        bool started = selection != 1;
        for (int32_t i = 0; i < stack.getCount(); ++i) {
            const TProjectLayer* layer = stack.getLayer(i);
            if (layer == active) started = true;
            if (!started || !layer->hasFrames() || !pipShown(*layer)) continue;
            const TFramePlanes& planes = *layer->getFramePlanes();
            if (planes.contains(kPipAlpha)
                    ? planes.getFrame(kPipAlpha, 1)->getPixel(x, y) != 0
                    : planes.getFrame(kPipColor, 1)->getPixel(x, y) != layer->getTransparentColor())
                return layer;
        }
    }
    return active;
}

class PipetteTool : public ::testing::Test {
protected:
    // Project size used by every driver in this fixture.
    static constexpr int32_t kW = 12;
    static constexpr int32_t kH = 9;

    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        // The shared UI values are created only when missing, and freed in TearDown only if
        // created here. They are reset to defaults either way, as are the pipette settings and the
        // picking services, so no test's colours, settings or callbacks reach the next.
        if (getSharedGlobalUIValues() == nullptr) {
            createSharedGlobalUIValues();
            FOwnsValues = true;
        }
        *getSharedGlobalUIValues() = TSharedGlobalUIValues{};
        pipette = TPipetteSettings{};
        getPickingToolServices() = TPickingToolServices{};
        FDriver = std::make_unique<TToolTestDriver>(kW, kH);
        FDriver->addTool(std::make_unique<TPipettePreviousTool>());
        // Dotted paint is in use before each test, so the pipette has a tool to return to or to
        // borrow from.
        FDriver->select(TToolIdentifier::tlPaintDotted);
    }
    void TearDown() override {
        // The driver goes first, then the globals are reset in the reverse order of SetUp.
        FDriver.reset();
        getPickingToolServices() = TPickingToolServices{};
        pipette = TPipetteSettings{};
        if (FOwnsValues) freeSharedGlobalUIValues();
        freeShortcutSets();
    }

    TProject& project() { return FDriver->project(); }
    TProjectLayerStack& stack() { return project().getLayerStack(); }
    TSharedGlobalUIValues& values() { return *getSharedGlobalUIValues(); }
    TPipetteTool& tool() {
        // A reference dynamic_cast throws std::bad_cast if the found tool is not a pipette.
        return dynamic_cast<TPipetteTool&>(*FDriver->toolManager().findTool(TToolIdentifier::tlPipette));
    }
    TToolIdentifier toolInUseId() { return FDriver->toolInUse()->getId(); }
    static TFloatPoint at(int32_t x, int32_t y) { return TFloatPoint::from(x + 0.5, y + 0.5); }

    // A bottom layer and a top layer, both filled; the top one is active.
    TProjectLayer& twoLayers() {
        TProjectLayer& bottom = *stack().getLayer(0);
        TProjectLayer& top = *stack().insertLayer(&bottom, TProjectLayer::TLayerType::ltMultiFrame, false);
        pipFrame(bottom, kPipColor).fill(3);
        pipFrame(top, kPipColor).fill(7);
        stack().setActiveLayer(&top, true);
        // Called once the fills are done; the Alt test calls it again after its own edits before
        // it undoes a replace.
        project().backupActiveFrameData();
        return top;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    bool FOwnsValues = false;
};

// Random stacks: layers with holes, transparent indexes, hidden layers and
// groups, blend modes and opacities (which change the shown colour but never
// what is picked), with and without an alpha plane. For every layer setting
// the pipette picks the layer's index from the layer the reference names.
TEST_F(PipetteTool, picksTheIndexOfTheLayerTheSettingNamesOverRandomStacks) {
    std::mt19937 random(5701);
    for (int round = 0; round < 60; ++round) {
        // A fresh driver each round gives a fresh project, so layers from earlier rounds don't
        // pile up.
        FDriver.reset();
        FDriver = std::make_unique<TToolTestDriver>(kW, kH);
        TProjectLayerStack& layers = stack();
        // One to four extra layers; about one in four is a group, opened and given one member.
        const int extra = 1 + int(random() % 4);
        for (int i = 0; i < extra; ++i) {
            TProjectLayer* top = layers.getLayer(0);
            if (random() % 4 == 0) {
                TProjectLayer* group = layers.insertLayer(top, TProjectLayer::TLayerType::ltGroup, false);
                ASSERT_NE(group, nullptr);
                group->setOpened(true);
                ASSERT_NE(layers.insertLayer(group, TProjectLayer::TLayerType::ltMultiFrame, true), nullptr);
            } else {
                ASSERT_NE(layers.insertLayer(top, TProjectLayer::TLayerType::ltMultiFrame, false), nullptr);
            }
        }
        // In half the rounds the alpha plane is added to the whole stack, after every layer
        // exists.
        const bool alpha = random() % 2 == 0;
        if (alpha) {
            ASSERT_TRUE(layers.addAlphaPlane(8));
        }
        static const char* kModes[] = {"", "multiply", "screen", "hue"};
        std::vector<TProjectLayer*> frameLayers;
        for (int32_t i = 0; i < layers.getCount(); ++i) {
            TProjectLayer& layer = *layers.getLayer(i);
            layer.setIsVisible(random() % 5 != 0);
            layer.setBlendModeId(kModes[random() % 4]);
            // Opacity 0-100 and the blend mode change only the shown colour, which the reference
            // ignores.
            layer.setOpacity(int32_t(random() % 101));
            if (!layer.hasFrames()) continue;
            frameLayers.push_back(&layer);
            // One layer in five gets transparent index -1, and the expected pick below then falls
            // back to the raw index. Pixel indexes 0-5 against transparent 0-3 make some pixels
            // equal to it.
            layer.setTransparentColor(random() % 5 == 0 ? -1 : int32_t(random() % 4));
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) {
                    pipFrame(layer, kPipColor).setPixel(x, y, uint8_t(random() % 6));
                    if (alpha)
                        pipFrame(layer, kPipAlpha)
                            .setPixel(x, y, uint8_t(random() % 3 == 0 ? 0 : random() % 256));
                }
        }
        // The active layer is shown: "the current layer and those below it"
        // then starts at a layer of the list.
        TProjectLayer* active = frameLayers[random() % frameLayers.size()];
        // Every parent is made visible too, because pipShown checks the whole chain.
        for (TProjectLayer* l = active; l != nullptr; l = l->getParent())
            l->setIsVisible(true);
        layers.setActiveLayer(active, true);
        project().backupActiveFrameData();
        FDriver->select(TToolIdentifier::tlPipette);

        for (int probe = 0; probe < 12; ++probe) {
            // layerSelection takes 0, 1 or 2, the same values as the reference's argument.
            const int selection = int(random() % 3);
            pipette.layerSelection = uint8_t(selection);
            const int32_t x = int32_t(random() % kW);
            const int32_t y = int32_t(random() % kH);
            const TProjectLayer& expectedLayer = *referenceAccessLayer(layers, selection, x, y);
            const int32_t index =
                pipFrame(const_cast<TProjectLayer&>(expectedLayer), kPipColor).getPixel(x, y);
            const int32_t a =
                alpha ? pipFrame(const_cast<TProjectLayer&>(expectedLayer), kPipAlpha).getPixel(x, y) : -1;
            const bool transparent = a == 0;
            // A pixel with alpha 0 gives the layer's transparent index if it has one. Index 4,
            // alpha 0 and transparent 2 expect 2; with transparent -1 they expect 4. The
            // transparent flag follows alpha 0 alone.
            const int32_t expected = transparent && expectedLayer.getTransparentColor() >= 0
                                         ? expectedLayer.getTransparentColor()
                                         : index;

            // The query functions take integer pixel positions and must agree with the reference
            // before any click.
            EXPECT_EQ(tool().getPipetteAccessLayer(TPoint{x, y}), &expectedLayer) << round << " " << probe;
            EXPECT_EQ(tool().getColorIndexUnderCursor(TPoint{x, y}), index);
            EXPECT_EQ(tool().getAlphaUnderCursor(TPoint{x, y}), a);
            const bool right = random() % 2 == 0;
            // The right button sets the background colour; the left sets the foreground, which
            // also goes to the current brush. The pipette stays in use either way.
            FDriver->click(at(x, y), right ? TExtendedMouseButton::embRight : TExtendedMouseButton::embLeft);
            if (right) {
                EXPECT_EQ(values().getBackgroundColor(), expected) << round << " " << probe;
                EXPECT_EQ(values().getForceBackgroundColorTransparent(), transparent);
            } else {
                EXPECT_EQ(values().getForegroundColor(), expected) << round << " " << probe;
                EXPECT_EQ(values().getForceForegroundColorTransparent(), transparent);
                EXPECT_EQ(getCurrentBrush()->getColor(), expected);
            }
            EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPipette);
        }
    }
}

TEST_F(PipetteTool, readsTheNearestEdgePixelOutsideTheFrame) {
    TProjectLayer& top = twoLayers();
    // Setting 0 reads the active layer, here the top one filled with 7.
    pipette.layerSelection = 0;
    pipFrame(top, kPipColor).setPixel(0, 0, 11);
    pipFrame(top, kPipColor).setPixel(kW - 1, kH - 1, 12);
    pipFrame(top, kPipColor).setPixel(4, kH - 1, 13);
    FDriver->select(TToolIdentifier::tlPipette);
    // Positions outside clamp to the nearest edge pixel: (-3, -8) reads (0, 0) = 11, (kW + 4, kH)
    // reads (11, 8) = 12 and (4, kH + 50) reads (4, 8) = 13.
    EXPECT_EQ(tool().getColorIndexUnderCursor(TPoint{-3, -8}), 11);
    EXPECT_EQ(tool().getColorIndexUnderCursor(TPoint{kW + 4, kH}), 12);
    EXPECT_EQ(tool().getColorIndexUnderCursor(TPoint{4, kH + 50}), 13);
    // Without an alpha plane the alpha reads as -1.
    EXPECT_EQ(tool().getAlphaUnderCursor(TPoint{4, 4}), -1);

    // A press outside the project picks nothing.
    values().setForegroundDrawingColor(42);
    // Clicks left and right of the frame leave the foreground at 42, unlike the clamped reads
    // above.
    FDriver->click(TFloatPoint::from(-1.5, 2.5));
    FDriver->click(TFloatPoint::from(kW + 0.5, 2.5));
    EXPECT_EQ(values().getForegroundColor(), 42);
}

// Every tool's position display reads the colour and alpha through the pipette.
TEST_F(PipetteTool, feedsThePositionDisplayOfOtherTools) {
    TProjectLayer& top = twoLayers();
    ASSERT_TRUE(stack().addAlphaPlane(8));
    pipFrame(top, kPipColor).setPixel(4, 3, 33);
    pipFrame(top, kPipAlpha).setPixel(4, 3, 99);
    pipette.layerSelection = 0;
    // -2 is neither an index nor the -1 of a missing alpha, so an event that never arrives shows
    // up.
    int32_t shownColor = -2;
    int32_t shownAlpha = -2;
    // The handler's first function accepts only colour-under-cursor events; the second stores
    // their colour and alpha.
    getAppEventQueue()->addHandler(std::make_unique<TEmbeddedAppEventHandler>(
        [](const TAppEvent& event) {
            return dynamic_cast<const TColorUnderCursorChangedEvent*>(&event) != nullptr;
        },
        [&](TAppEvent& event) {
            shownColor = static_cast<TColorUnderCursorChangedEvent&>(event).getColorIndex();
            shownAlpha = static_cast<TColorUnderCursorChangedEvent&>(event).getAlphaIndex();
        }));
    // A different tool is in use, yet moving over (4, 3) reports 33 and 99 read through the
    // pipette.
    FDriver->select(TToolIdentifier::tlSetSymmetryCenter);
    FDriver->move(at(4, 3));
    EXPECT_EQ(shownColor, 33);
    EXPECT_EQ(shownAlpha, 99);
    // A point above the frame clamps to row 0.
    FDriver->move(TFloatPoint::from(4.5, -2.5));
    EXPECT_EQ(shownColor, pipFrame(top, kPipColor).getPixel(4, 0));
}

TEST_F(PipetteTool, transparentPixelGivesTheTransparentIndexOrTheAlphaIndex) {
    TProjectLayer& top = twoLayers();
    ASSERT_TRUE(stack().addAlphaPlane(8));
    top.setTransparentColor(5);
    pipFrame(top, kPipColor).setPixel(2, 2, 9);
    pipFrame(top, kPipAlpha).fill(255);
    pipFrame(top, kPipAlpha).setPixel(2, 2, 0);
    pipette.layerSelection = 0;
    FDriver->select(TToolIdentifier::tlPipette);

    // Pixel (2, 2) has colour 9 but alpha 0, so the transparent index 5 is picked and flagged
    // transparent. (3, 2) keeps the fill 7 with alpha 255.
    FDriver->click(at(2, 2));
    EXPECT_EQ(values().getForegroundColor(), 5);
    EXPECT_TRUE(values().getForceForegroundColorTransparent());
    FDriver->click(at(3, 2));
    EXPECT_EQ(values().getForegroundColor(), 7);
    EXPECT_FALSE(values().getForceForegroundColorTransparent());

    // Editing the alpha plane alone: the alpha value is the index.
    stack().setPlaneEditMode(TPlaneEditMode::pemAlphaOnly);
    pipFrame(top, kPipAlpha).setPixel(4, 4, 77);
    FDriver->click(at(4, 4));
    EXPECT_EQ(values().getForegroundDrawingColor(), 77);
    EXPECT_FALSE(values().getForceForegroundColorTransparent());
    FDriver->click(at(2, 2));
    // (2, 2) has alpha 0, so 0 becomes the drawing colour and, unlike in colour mode, is not
    // flagged transparent.
    EXPECT_EQ(values().getForegroundDrawingColor(), 0);
    EXPECT_FALSE(values().getForceForegroundColorTransparent());
}

TEST_F(PipetteTool, pickModesSetTheOpacity) {
    TProjectLayer& top = twoLayers();
    FDriver->select(TToolIdentifier::tlPipette);
    pipette.layerSelection = 0;
    // Pick mode 1 sets only the opacity from the alpha.
    pipette.pickMode = 1;
    values().opacity100 = 33;
    values().setForegroundDrawingColor(42);
    // Without an alpha plane the opacity is full; the colour stays.
    FDriver->click(at(1, 1));
    EXPECT_EQ(values().opacity100, 100);
    EXPECT_EQ(values().getForegroundColor(), 42);

    ASSERT_TRUE(stack().addAlphaPlane(8));
    const struct {
        uint8_t alpha;
        int32_t opacity;
    } cases[] = {{128, 50}, {255, 100}, {1, 0}, {0, 0}, {200, 78}};
    for (const auto& c : cases) {
        pipFrame(top, kPipAlpha).setPixel(1, 1, c.alpha);
        FDriver->click(at(1, 1));
        EXPECT_EQ(values().opacity100, c.opacity) << int(c.alpha);
    }
    // Mode 2 sets both the opacity and the colour, here the top layer's 7.
    pipette.pickMode = 2;
    pipFrame(top, kPipAlpha).setPixel(1, 1, 128);
    FDriver->click(at(1, 1));
    EXPECT_EQ(values().opacity100, 50);
    EXPECT_EQ(values().getForegroundColor(), 7);
}

// The temporary pipette on Alt: Alt+click picks, Ctrl+Alt+click replaces
// (Ctrl takes the replace role), Shift+Ctrl+Alt+click picks the opacity.
TEST_F(PipetteTool, temporaryOnAltMovesTheModifierRoles) {
    TProjectLayer& top = twoLayers();
    ASSERT_TRUE(stack().addAlphaPlane(8));
    pipFrame(top, kPipAlpha).fill(255);
    pipFrame(top, kPipAlpha).setPixel(6, 6, 128);
    for (int32_t x = 0; x < 4; ++x)
        pipFrame(top, kPipColor).setPixel(x, 0, 2);
    // Backed up again after the row-0 edits, so the later undo returns to index 2.
    project().backupActiveFrameData();
    pipette.layerSelection = 0;
    tool().setTemporaryActivationShortCut(kPipAltShortCut);
    ASSERT_TRUE(tool().isActivatedByAlt());

    // The cursor is moved over the project first, because pressing the activation key outside it
    // is refused.
    FDriver->move(at(1, 0));
    FDriver->keyDown(vk::Menu);
    ASSERT_EQ(toolInUseId(), TToolIdentifier::tlPipette);
    EXPECT_TRUE(FDriver->toolManager().isTemporaryToolActive());
    // With Alt as the activation key, Ctrl takes over the replace role.
    EXPECT_EQ(tool().getReplaceColorKey(), vk::Control);
    FDriver->click(at(1, 0));
    EXPECT_EQ(values().getForegroundColor(), 2);

    // Ctrl+Alt+click: every pixel of index 2 becomes the background colour, as one step.
    values().setBackgroundDrawingColor(9);
    const int32_t before = project().getOperationHistory().getPosition();
    FDriver->keyDown(vk::Control);
    ASSERT_EQ(toolInUseId(), TToolIdentifier::tlPipette);
    // Pixels 0-3 of row 0 hold index 2. A right click with Ctrl replaces them all with the
    // background colour 9 in one history step, leaves the fill of 7 alone and keeps the
    // foreground.
    FDriver->click(at(2, 0), TExtendedMouseButton::embRight);
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(pipFrame(top, kPipColor).getPixel(x, 0), 9) << x;
    EXPECT_EQ(pipFrame(top, kPipColor).getPixel(5, 5), 7);
    EXPECT_EQ(project().getOperationHistory().getPosition(), before + 1);
    EXPECT_EQ(values().getForegroundColor(), 2);

    // Shift+Ctrl+Alt+click: the opacity, 128 * 100 div 255.
    FDriver->keyDown(vk::Shift);
    FDriver->click(at(6, 6));
    EXPECT_EQ(values().opacity100, 50);
    // Picking the opacity leaves the foreground at 2.
    EXPECT_EQ(values().getForegroundColor(), 2);
    FDriver->keyUp(vk::Shift);
    FDriver->keyUp(vk::Control);

    // Undo reverses the whole replace in one step.
    ASSERT_TRUE(project().getOperationHistory().undo(nullptr));
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(pipFrame(top, kPipColor).getPixel(x, 0), 2) << x;

    // Releasing the activation key ends the temporary pipette.
    EXPECT_TRUE(FDriver->keyUp(vk::Menu));
    EXPECT_FALSE(FDriver->toolManager().isTemporaryToolActive());
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPaintDotted);
}

TEST_F(PipetteTool, temporaryOnCtrlPicksTheOpacityWithShiftAndAlt) {
    TProjectLayer& top = twoLayers();
    ASSERT_TRUE(stack().addAlphaPlane(8));
    pipFrame(top, kPipAlpha).fill(51);
    pipette.layerSelection = 0;
    tool().setTemporaryActivationShortCut(kPipCtrlShortCut);
    FDriver->move(at(3, 3));
    FDriver->keyDown(vk::Control);
    ASSERT_EQ(toolInUseId(), TToolIdentifier::tlPipette);
    // With Ctrl as the activation key, the replace role goes to Alt.
    EXPECT_EQ(tool().getReplaceColorKey(), vk::Menu);
    FDriver->keyDown(vk::Shift);
    FDriver->keyDown(vk::Menu);
    values().opacity100 = 100;
    FDriver->click(at(3, 3));
    // 51 * 100 / 255 = 20.
    EXPECT_EQ(values().opacity100, 20);
}

TEST_F(PipetteTool, temporaryPipetteIsRefusedOrEndedByOtherKeys) {
    twoLayers();
    tool().setTemporaryActivationShortCut(kPipCtrlShortCut);
    // Outside the project: refused.
    FDriver->move(TFloatPoint::from(-2.0, 3.0));
    FDriver->keyDown(vk::Control);
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPaintDotted);
    FDriver->keyUp(vk::Control);
    // Another key held as well: refused.
    FDriver->move(at(3, 3));
    FDriver->keyDown(vk::Shift);
    FDriver->keyDown(vk::Control);
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPaintDotted);
    FDriver->keyUp(vk::Control);
    FDriver->keyUp(vk::Shift);

    FDriver->keyDown(vk::Control);
    ASSERT_EQ(toolInUseId(), TToolIdentifier::tlPipette);
    // A key that is no modifier ends it at once.
    EXPECT_TRUE(FDriver->keyDown('A'));
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPaintDotted);
    FDriver->keyUp('A');
    FDriver->keyUp(vk::Control);

    // The canvas reports the left or right Ctrl key: it counts as Ctrl.
    FDriver->keyDown(vk::LControl);
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPipette);
    EXPECT_TRUE(FDriver->keyUp(vk::LControl));
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPaintDotted);
}

TEST_F(PipetteTool, pickOnceReturnsOnlyFromTheNormalTool) {
    twoLayers();
    // With pickOnce, the normal pipette picks once and returns to dotted paint.
    pipette.pickOnce = true;
    FDriver->select(TToolIdentifier::tlPipette);
    FDriver->click(at(2, 2));
    EXPECT_EQ(values().getForegroundColor(), 7);
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPaintDotted);

    tool().setTemporaryActivationShortCut(kPipCtrlShortCut);
    FDriver->move(at(2, 2));
    FDriver->keyDown(vk::Control);
    ASSERT_EQ(toolInUseId(), TToolIdentifier::tlPipette);
    // The temporary pipette picks but stays active while Ctrl is held, despite pickOnce.
    values().setForegroundDrawingColor(1);
    FDriver->click(at(2, 2));
    EXPECT_EQ(values().getForegroundColor(), 7);
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPipette);
    EXPECT_TRUE(FDriver->toolManager().isTemporaryToolActive());
    FDriver->keyUp(vk::Control);
}

TEST_F(PipetteTool, replacingOnALockedLayerChangesNothingAndRunsNoOtherVariant) {
    TProjectLayer& top = twoLayers();
    // Alt in the normal pipette replaces the picked index with the foreground colour. On a locked
    // layer the pixel, the foreground and the history all stay, so neither a replace nor a plain
    // pick runs.
    top.setLocked(true);
    pipette.layerSelection = 0;
    FDriver->select(TToolIdentifier::tlPipette);
    values().setForegroundDrawingColor(42);
    const int32_t before = project().getOperationHistory().getPosition();
    FDriver->keyDown(vk::Menu);
    FDriver->click(at(2, 2));
    FDriver->keyUp(vk::Menu);
    EXPECT_EQ(pipFrame(top, kPipColor).getPixel(2, 2), 7);
    EXPECT_EQ(values().getForegroundColor(), 42);
    EXPECT_EQ(project().getOperationHistory().getPosition(), before);

    // Unlocked, Alt replaces the colour with the foreground colour.
    top.setLocked(false);
    FDriver->keyDown(vk::Menu);
    FDriver->click(at(2, 2));
    FDriver->keyUp(vk::Menu);
    // (5, 5) shares index 7 with (2, 2), so the replace covers the whole fill in one history step.
    EXPECT_EQ(pipFrame(top, kPipColor).getPixel(5, 5), 42);
    EXPECT_EQ(project().getOperationHistory().getPosition(), before + 1);
}

TEST_F(PipetteTool, selectInPaletteGoesToThePaletteWindowOrIsRefused) {
    twoLayers();
    FDriver->select(TToolIdentifier::tlPipette);
    std::vector<std::pair<int32_t, bool>> selected;
    // The palette callback records each call instead of showing anything.
    getPickingToolServices().selectColorInPalette = [&](int32_t index, bool select) {
        selected.push_back({index, select});
    };
    values().setForegroundDrawingColor(42);
    FDriver->keyDown(vk::Shift);
    FDriver->click(at(2, 2));
    FDriver->click(at(2, 2), TExtendedMouseButton::embRight);
    FDriver->keyUp(vk::Shift);
    // A Shift-click with the left button selects index 7 in the palette and one with the right
    // button deselects it; neither changes the foreground.
    EXPECT_EQ(selected, (std::vector<std::pair<int32_t, bool>>{{7, true}, {7, false}}));
    EXPECT_EQ(values().getForegroundColor(), 42);
}

// Replaces the deferral and the colour editor with recorders, so the edit runs only when the test
// calls FDeferred.
class PipetteColorEdit : public PipetteTool {
protected:
    void SetUp() override {
        PipetteTool::SetUp();
        getPickingToolServices().deferCall = [this](int32_t delay, std::function<void()> call) {
            FDelay = delay;
            FDeferred = std::move(call);
        };
        getPickingToolServices().editColor =
            [this](TProject&, int32_t index, const TRGBTableEntry& initial,
                   const std::function<void(const TRGBTableEntry&)>& preview) {
                FEditedIndex = index;
                FInitial = initial;
                // The editor stub previews {1, 2, 3}, records what layer 0's table then holds, and
                // returns FAnswer; an empty answer acts as a cancel.
                preview(TRGBTableEntry{1, 2, 3, 0});
                FPreviewSeen = (*pipFrame(*stack().getLayer(0), kPipColor).getRgbTablePtr())[size_t(index)];
                return FAnswer;
            };
    }
    // Deferred call and its delay as handed to deferCall; FDelay and FEditedIndex stay -1 until
    // set.
    std::function<void()> FDeferred;
    int32_t FDelay = -1;
    int32_t FEditedIndex = -1;
    TRGBTableEntry FInitial;
    TRGBTableEntry FPreviewSeen;
    std::optional<TRGBTableEntry> FAnswer;
};

TEST_F(PipetteColorEdit, doubleClickEditsThePickedColourAsOnePaletteStep) {
    TProjectLayer& top = twoLayers();
    pipette.layerSelection = 0;
    (*pipFrame(top, kPipColor).getRgbTablePtr())[7] = TRGBTableEntry{70, 71, 72, 0};
    FDriver->select(TToolIdentifier::tlPipette);
    FAnswer = TRGBTableEntry{200, 100, 50, 0};
    // A double click picks 7 at once and defers the colour edit by kColorEditDelayMs.
    FDriver->doubleClick(at(2, 2));
    EXPECT_EQ(values().getForegroundColor(), 7);
    ASSERT_TRUE(FDeferred);
    EXPECT_EQ(FDelay, TPipetteTool::kColorEditDelayMs);
    const int32_t before = project().getOperationHistory().getPosition();
    // Running the deferred call opens the editor on index 7, writes the answer into the table and
    // adds one history step that undo reverses.
    FDeferred();
    EXPECT_EQ(FEditedIndex, 7);
    EXPECT_EQ(FInitial, (TRGBTableEntry{70, 71, 72, 0}));
    const TRGBTableEntry edited = (*pipFrame(top, kPipColor).getRgbTablePtr())[7];
    EXPECT_EQ(edited.red, 200);
    EXPECT_EQ(edited.green, 100);
    EXPECT_EQ(edited.blue, 50);
    EXPECT_EQ(project().getOperationHistory().getPosition(), before + 1);
    ASSERT_TRUE(project().getOperationHistory().undo(nullptr));
    const TRGBTableEntry undone = (*pipFrame(top, kPipColor).getRgbTablePtr())[7];
    EXPECT_EQ(undone.red, 70);
    EXPECT_EQ(undone.green, 71);
    EXPECT_EQ(undone.blue, 72);
}

TEST_F(PipetteColorEdit, cancelRestoresTheTableAndRecordsNothing) {
    TProjectLayer& top = twoLayers();
    pipette.layerSelection = 0;
    // Copy of the whole table before the edit.
    const TRGBTable8 table = *pipFrame(top, kPipColor).getRgbTablePtr();
    FDriver->select(TToolIdentifier::tlPipette);
    FDriver->doubleClick(at(2, 2));
    const int32_t before = project().getOperationHistory().getPosition();
    ASSERT_TRUE(FDeferred);
    // FAnswer is empty, so the edit is cancelled. The table, previewed with {1, 2, 3} by the stub,
    // must match the copy again, and the history must not move.
    FDeferred();
    EXPECT_EQ(FEditedIndex, 7);
    EXPECT_EQ(*pipFrame(top, kPipColor).getRgbTablePtr(), table);
    EXPECT_EQ(project().getOperationHistory().getPosition(), before);
}

TEST_F(PipetteColorEdit, aProjectOrLayerGoneWithinTheDelayIsLeftAlone) {
    TProjectLayer& top = twoLayers();
    pipette.layerSelection = 0;
    FDriver->select(TToolIdentifier::tlPipette);
    FAnswer = TRGBTableEntry{200, 100, 50, 0};
    FDriver->doubleClick(at(2, 2));
    ASSERT_TRUE(FDeferred);
    // With no current project when the deferred call runs, the editor is never opened.
    setCurrentProject(nullptr);
    FDeferred();
    EXPECT_EQ(FEditedIndex, -1);
    setCurrentProject(&project());

    // Cleared so that the next ASSERT sees a newly deferred call.
    FDeferred = nullptr;
    FDriver->doubleClick(at(2, 2));
    ASSERT_TRUE(FDeferred);
    const std::string id = top.getId();
    // The picked layer is removed before the deferred call and can no longer be found by id, so
    // again the editor is never opened.
    ASSERT_TRUE(stack().removeLayer(&top));
    ASSERT_EQ(stack().getLayerById(id), nullptr);
    FDeferred();
    EXPECT_EQ(FEditedIndex, -1);
}

} // namespace
