/*
 * Drives the layer-picking tool through a test driver on a 10 by 8 project. The tests check which
 * layer a click makes active, how the selection changes, whether control goes back to the tool
 * used before, and that collapsed parent groups get opened. SetUp builds three layers that are
 * each opaque only in a three-column band, so every column names at most one of them. A reference
 * function restates the picking rule, and a seeded random test compares the tool with it. A
 * minimal previous tool that only reports the dotted-paint identifier shows whether the pick tool
 * handed control back.
 */
#include "tools/apPickLayerTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apToolManager.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

using TPickType = TProjectLayer::TLayerType;

// Minimal tool selected before the pick tool; its identifier is what toolInUseId reports once the
// pick tool hands control back.
class TPickLayerPreviousTool : public TCanvasTool {
public:
    TToolIdentifier getId() const override { return TToolIdentifier::tlPaintDotted; }
};

// Frame 1 of the indexed-colour plane, dereferenced without a check, so the layer must have
// frames.
TFrame& pickColorFrame(TProjectLayer& layer) {
    return *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
}

// From the description alone: the top-most shown layer with frames whose
// pixel is not its transparent index (its alpha not 0 with an alpha plane).
TProjectLayer* referencePickedLayer(const TProjectLayerStack& stack, int32_t x, int32_t y) {
    // The first hit in index order wins; a layer counts as shown only if it and every parent up
    // the chain are visible.
    for (int32_t i = 0; i < stack.getCount(); ++i) {
        TProjectLayer* layer = stack.getLayer(i);
        bool shown = true;
        for (const TProjectLayer* l = layer; l != nullptr; l = l->getParent())
            shown = shown && l->isVisible();
        // Layers without frames are never returned, even when visible.
        if (!shown || !layer->hasFrames()) continue;
        const TFramePlanes& planes = *layer->getFramePlanes();
        if (planes.contains(TFrameContainerType::fctAlpha)
                ? planes.getFrame(TFrameContainerType::fctAlpha, 1)->getPixel(x, y) != 0
                : planes.getFrame(TFrameContainerType::fctIndexedColor, 1)->getPixel(x, y) !=
                      layer->getTransparentColor())
            return layer;
    }
    // No layer qualifies; the random test then expects the active layer to stay.
    return nullptr;
}

class PickLayerTool : public ::testing::Test {
protected:
    // The shortcut sets are created and filled from the default main menu before the driver
    // exists; TearDown frees them only after the driver is gone.
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(10, 8);
        FDriver->addTool(std::make_unique<TPickLayerPreviousTool>());
        // Three layers, each opaque only in its own column band.
        TProjectLayer* bottom = stack().getLayer(0);
        FLayers.push_back(bottom);
        FLayers.push_back(stack().insertLayer(bottom, TPickType::ltMultiFrame, false));
        FLayers.push_back(stack().insertLayer(FLayers[1], TPickType::ltMultiFrame, false));
        for (size_t i = 0; i < FLayers.size(); ++i) {
            FLayers[i]->setTransparentColor(0);
            pickColorFrame(*FLayers[i]).fill(0);
            // Layer i gets index 10 + i in columns 3i to 3i + 2: layer 0 in 0-2, layer 1 in 3-5,
            // layer 2 in 6-8. Column 9 stays at the transparent index 0 on all three.
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = int32_t(i) * 3; x < int32_t(i) * 3 + 3; ++x)
                    pickColorFrame(*FLayers[i]).setPixel(x, y, uint8_t(10 + i));
        }
        stack().setActiveLayer(FLayers[0], true);
        // Dotted paint is selected first so that the pick tool has a previous tool to return to.
        FDriver->select(TToolIdentifier::tlPaintDotted);
        FDriver->select(TToolIdentifier::tlPickLayer);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
    }
    TProjectLayerStack& stack() { return FDriver->project().getLayerStack(); }
    TToolIdentifier toolInUseId() { return FDriver->toolInUse()->getId(); }
    // Centre of pixel (x, y): at(4, 2) is (4.5, 2.5).
    static TFloatPoint at(int32_t x, int32_t y) { return TFloatPoint::from(x + 0.5, y + 0.5); }

    std::unique_ptr<TToolTestDriver> FDriver;
    std::vector<TProjectLayer*> FLayers;
};

TEST_F(PickLayerTool, clickPicksTheTopMostVisibleLayerAndReturns) {
    // Column 4 lies in layer 1's band 3-5, so layer 1 becomes active and selected in place of
    // layer 0, and the tool hands back to dotted paint.
    FDriver->click(at(4, 2));
    EXPECT_EQ(stack().getActiveLayer(), FLayers[1]);
    EXPECT_TRUE(FLayers[1]->isSelected());
    EXPECT_FALSE(FLayers[0]->isSelected());
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPaintDotted);
}

TEST_F(PickLayerTool, aPixelTransparentEverywhereChangesNothing) {
    // Column 9 is transparent in every layer, so both the active layer and the tool stay.
    FDriver->click(at(9, 3));
    EXPECT_EQ(stack().getActiveLayer(), FLayers[0]);
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPickLayer);
}

TEST_F(PickLayerTool, shiftClickTogglesTheSelectionAndStays) {
    FDriver->keyDown(vk::Shift);
    // Column 7 is in layer 2's band; with Shift held, layer 2 joins layer 0 in both the layer flag
    // and the stack's selection, and the pick tool stays. A second Shift-click removes it again.
    FDriver->click(at(7, 1));
    EXPECT_EQ(stack().getActiveLayer(), FLayers[2]);
    EXPECT_TRUE(FLayers[2]->isSelected());
    EXPECT_TRUE(FLayers[0]->isSelected());
    EXPECT_TRUE(stack().getSelection().isSelected(stack().getLayerPosition(FLayers[2])));
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPickLayer);
    FDriver->click(at(7, 1));
    EXPECT_FALSE(FLayers[2]->isSelected());
    EXPECT_FALSE(stack().getSelection().isSelected(stack().getLayerPosition(FLayers[2])));
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPickLayer);
    FDriver->keyUp(vk::Shift);
}

TEST_F(PickLayerTool, aLayerInsideAMultiSelectionKeepsTheSelection) {
    FLayers[1]->setIsSelected(true);
    FLayers[2]->setIsSelected(true);
    // Copies the layers' flags into the stack's selection, so all three are selected before the
    // click.
    stack().readSelectionStatesFromLayers();
    // Picking layer 1, already a member, keeps all three selected.
    FDriver->click(at(4, 4));
    EXPECT_EQ(stack().getActiveLayer(), FLayers[1]);
    for (TProjectLayer* layer : FLayers)
        EXPECT_TRUE(layer->isSelected());
    EXPECT_EQ(toolInUseId(), TToolIdentifier::tlPaintDotted);
}

TEST_F(PickLayerTool, opensTheGroupsOfALayerInsideCollapsedGroups) {
    TProjectLayer* outer = stack().insertLayer(FLayers[2], TPickType::ltGroup, false);
    outer->setOpened(true);
    // Each group is opened while the next layer is inserted into it; the ASSERT confirms the
    // member ended up in the inner group.
    TProjectLayer* inner = stack().insertLayer(outer, TPickType::ltGroup, true);
    inner->setOpened(true);
    TProjectLayer* member = stack().insertLayer(inner, TPickType::ltMultiFrame, true);
    ASSERT_EQ(member->getParent(), inner);
    member->setTransparentColor(0);
    pickColorFrame(*member).fill(0);
    // Column 9 is transparent in the three band layers, so (9, 7) can only hit the member.
    pickColorFrame(*member).setPixel(9, 7, 44);
    // Both groups are collapsed again before the click, which must reopen them.
    outer->setOpened(false);
    inner->setOpened(false);
    FDriver->click(at(9, 7));
    EXPECT_EQ(stack().getActiveLayer(), member);
    EXPECT_TRUE(inner->isOpened());
    EXPECT_TRUE(outer->isOpened());
}

TEST_F(PickLayerTool, picksWhatTheReferenceNamesOverRandomStacks) {
    // A fixed seed gives the same stacks on every run.
    std::mt19937 random(1067);
    for (int round = 0; round < 40; ++round) {
        // About one round in three adds a layer, up to 7 in all.
        if (random() % 3 == 0 && stack().getCount() < 7)
            stack().insertLayer(stack().getLayer(0), TPickType::ltMultiFrame, false);
        for (int32_t i = 0; i < stack().getCount(); ++i) {
            TProjectLayer& layer = *stack().getLayer(i);
            layer.setIsVisible(random() % 4 != 0);
            // Blend modes are set but the reference ignores them, so they must not change the
            // pick.
            layer.setBlendModeId(random() % 2 == 0 ? "" : "multiply");
            if (!layer.hasFrames()) continue;
            // Transparent indexes 0-2 against pixel values 0-3 give each layer both transparent
            // and opaque pixels.
            layer.setTransparentColor(int32_t(random() % 3));
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 10; ++x)
                    pickColorFrame(layer).setPixel(x, y, uint8_t(random() % 4));
        }
        // Activating the last layer and reselecting the pick tool makes each round start the same
        // way, whatever the previous round did.
        stack().setActiveLayer(stack().getLayer(stack().getCount() - 1), true);
        FDriver->select(TToolIdentifier::tlPickLayer);
        const int32_t x = int32_t(random() % 10);
        const int32_t y = int32_t(random() % 8);
        TProjectLayer* expected = referencePickedLayer(stack(), x, y);
        TProjectLayer* before = stack().getActiveLayer();
        FDriver->click(at(x, y));
        // With no reference layer the active layer must stay as it was; the round number is
        // printed on failure.
        EXPECT_EQ(stack().getActiveLayer(), expected != nullptr ? expected : before) << round;
        EXPECT_EQ(toolInUseId(),
                  expected != nullptr ? TToolIdentifier::tlPaintDotted : TToolIdentifier::tlPickLayer);
        // A successful pick has already returned to dotted paint and a failed one has not;
        // selecting dotted paint brings both cases to the same tool.
        FDriver->select(TToolIdentifier::tlPaintDotted);
    }
}

TEST_F(PickLayerTool, marksThePixelUnderTheCursor) {
    auto* dot = dynamic_cast<TSinglePixelCanvasOverlay*>(
        FDriver->project().getCanvasElementStack()->findElement(cCanvasElementSinglePixelPosition));
    ASSERT_NE(dot, nullptr);
    FDriver->press(at(5, 6));
    // Pressing over pixel (5, 6) marks that pixel and sets the dot active.
    EXPECT_EQ(dot->getDot(), (TSelectionCrossDot{5, 6, true}));
    FDriver->release(at(5, 6));
    // Column 5 lies in layer 1's band, so the press and release can hand control back to dotted
    // paint; the pick tool is selected again so that leaving the canvas reaches it.
    FDriver->select(TToolIdentifier::tlPickLayer);
    FDriver->leave();
    // Leaving the canvas clears the mark.
    EXPECT_FALSE(dot->getDot().active);
}

} // namespace
