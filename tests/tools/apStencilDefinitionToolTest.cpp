/*
 * Tests the stencil definition tool by driving it through a test driver on a 12 by 6 frame and
 * checking the stencil's index set after clicks and drags. After each action the tests also check
 * that the pixel selection mirrors the stencil, and they check undo and redo steps, cancelling
 * with Escape, and the alpha-only plane mode. The fixture swaps in default pipette settings and
 * fresh picking services before each test and again after it. Its showStencilPage hook counts
 * calls in FStencilPages, so a test can check that the tool asked for the stencil page.
 */
#include "tools/apStencilDefinitionTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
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

class StencilDefinitionTool : public ::testing::Test {
protected:
    static constexpr int32_t kW = 12;
    static constexpr int32_t kH = 6;

    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        pipette = TPipetteSettings{};
        getPickingToolServices() = TPickingToolServices{};
        // The lambda captures this, so TearDown must replace the services before the fixture is
        // destroyed, or a later caller would reach a dead fixture.
        getPickingToolServices().showStencilPage = [this] { ++FStencilPages; };
        // Each group of three columns gets one colour: x 0..2 is 1, 3..5 is 2, 6..8 is 3, and
        // 9..11 stays 0; for example x = 4 gives 4 / 3 + 1 = 2.
        FDriver = std::make_unique<TToolTestDriver>(kW, kH);
        // Columns of colours 1, 2 and 3 on 0.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                frame().setPixel(x, y, uint8_t(x < 9 ? x / 3 + 1 : 0));
        // Called after the pixels are written so the backed-up frame data holds this picture.
        project().backupActiveFrameData();
        FDriver->select(TToolIdentifier::tlStencilDefinition);
    }
    void TearDown() override {
        FDriver.reset();
        getPickingToolServices() = TPickingToolServices{};
        pipette = TPipetteSettings{};
        freeShortcutSets();
    }

    TProject& project() { return FDriver->project(); }
    TFrame& frame() { return *project().getSelectedFramePlane(); }
    TStencil& stencil() { return project().getStencil(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    // Maps a pixel to its centre, so the tool sees the pixel itself and not a neighbour across an
    // edge.
    static TFloatPoint at(int32_t x, int32_t y) { return TFloatPoint::from(x + 0.5, y + 0.5); }
    // The indexes in the stencil as a string of "1" and "0" for 0 .. 9.
    std::string stencilText() {
        std::string text;
        for (int i = 0; i < 10; ++i)
            text += stencil().getStencil(uint8_t(i)) ? '1' : '0';
        return text;
    }
    // The selection holds exactly the pixels whose index the stencil leaves free.
    void expectSelectionShowsTheStencil() {
        // Dereferenced without a null check, so callers must make sure the selection map exists.
        const TBooleanMap& mask = *project().getPixelSelection().getMap();
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                EXPECT_EQ(mask.getValue(x, y), !stencil().getStencil(frame().getPixel(x, y)))
                    << x << "," << y;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    int FStencilPages = 0;
};

TEST_F(StencilDefinitionTool, rightClickOnAnEmptyStencilLeavesEveryOtherIndex) {
    ASSERT_FALSE(project().isPixelSelectionEnabled());
    // Pixel (4, 2) has colour 2; on an empty stencil a right click first takes in every index and
    // then removes the one clicked.
    FDriver->click(at(4, 2), TExtendedMouseButton::embRight);
    EXPECT_TRUE(project().isPixelSelectionEnabled());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(stencil().getStencil(uint8_t(i)), i != 2) << i;
    expectSelectionShowsTheStencil();
    EXPECT_GT(FStencilPages, 0);
}

TEST_F(StencilDefinitionTool, aLeftDragAddsEveryCrossedColourAsOneStep) {
    const int32_t before = history().getPosition();
    // The path crosses columns of colours 1, 2 and 3, so indexes 1 to 3 join and the whole drag is
    // one history step.
    FDriver->drag({at(1, 1), at(2, 1), at(4, 1), at(7, 2), at(8, 2)});
    EXPECT_EQ(stencilText(), "0111000000");
    expectSelectionShowsTheStencil();
    EXPECT_EQ(history().getPosition(), before + 1);

    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(stencilText(), "0000000000");
    const TBooleanMap* mask = project().getPixelSelection().getMap();
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            EXPECT_FALSE(mask != nullptr && project().isPixelSelectionEnabled() && mask->getValue(x, y));
    ASSERT_TRUE(history().redo(nullptr));
    EXPECT_EQ(stencilText(), "0111000000");
    expectSelectionShowsTheStencil();

    // A right drag then removes the colour it crosses, as a step of its own.
    FDriver->drag({at(4, 4), at(5, 4)}, TExtendedMouseButton::embRight);
    EXPECT_EQ(stencilText(), "0101000000");
    expectSelectionShowsTheStencil();
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(stencilText(), "0111000000");
    expectSelectionShowsTheStencil();
}

TEST_F(StencilDefinitionTool, aMoveWithinOnePixelDoesNotApplyAgain) {
    // The cursor comes to the pixel, as it does before every press.
    FDriver->move(TFloatPoint::from(1.2, 1.2));
    FDriver->press(TFloatPoint::from(1.2, 1.2));
    EXPECT_EQ(stencilText(), "0100000000");
    // Changing the pixel under the cursor shows whether a later move inside the same pixel applies
    // the tool again.
    frame().setPixel(1, 1, 5);
    FDriver->move(TFloatPoint::from(1.8, 1.7));
    EXPECT_EQ(stencilText(), "0100000000");
    FDriver->move(TFloatPoint::from(1.5, 2.5));
    FDriver->move(TFloatPoint::from(1.5, 1.5));
    // Leaving pixel (1, 1) and coming back applies again and picks up the new colour 5.
    EXPECT_EQ(stencilText(), "0100010000");
    FDriver->release(TFloatPoint::from(1.5, 1.5));
}

TEST_F(StencilDefinitionTool, theAlphaOnlyModeTakesTheAlphaValue) {
    TProjectLayerStack& stack = project().getLayerStack();
    ASSERT_TRUE(stack.addAlphaPlane(8));
    // This is the active layer's alpha frame with index 1, which holds the value the alpha-only
    // mode reads.
    TFrame& alpha = *stack.getActiveLayer()->getFramePlanes()->getFrame(TFrameContainerType::fctAlpha, 1);
    alpha.fill(255);
    alpha.setPixel(3, 3, 7);
    stack.setPlaneEditMode(TPlaneEditMode::pemAlphaOnly);
    FDriver->click(at(3, 3));
    EXPECT_EQ(stencilText(), "0000000100");
}

TEST_F(StencilDefinitionTool, cancelPutsBackStencilMaskAndTheSelectionsOffState) {
    // An index set before the stroke must survive the cancel.
    stencil().setStencil(uint8_t(9));
    const int32_t before = history().getPosition();
    FDriver->press(at(1, 1));
    FDriver->move(at(4, 1));
    EXPECT_TRUE(project().isPixelSelectionEnabled());
    EXPECT_EQ(stencilText(), "0110000001");
    FDriver->keyDown(vk::Escape);
    EXPECT_TRUE(FDriver->keyUp(vk::Escape));
    EXPECT_EQ(stencilText(), "0000000001");
    EXPECT_FALSE(project().isPixelSelectionEnabled());
    FDriver->release(at(4, 1));
    // The cancelled stroke records no history step.
    EXPECT_EQ(history().getPosition(), before);
    EXPECT_EQ(stencilText(), "0000000001");

    // With the selection on, cancel keeps it on and puts the mask back.
    FDriver->click(at(1, 1));
    ASSERT_TRUE(project().isPixelSelectionEnabled());
    FDriver->press(at(4, 1));
    FDriver->keyDown(vk::Escape);
    FDriver->keyUp(vk::Escape);
    FDriver->release(at(4, 1));
    EXPECT_TRUE(project().isPixelSelectionEnabled());
    EXPECT_EQ(stencilText(), "0100000001");
    expectSelectionShowsTheStencil();
}

TEST_F(StencilDefinitionTool, randomDragsAlwaysShowTheStencilAndUndoWalksBack) {
    std::mt19937 random(1361);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            frame().setPixel(x, y, uint8_t(random() % 8));
    project().backupActiveFrameData();
    std::vector<std::string> states{stencilText()};
    for (int drag = 0; drag < 12; ++drag) {
        std::vector<TFloatPoint> path;
        const int points = 1 + int(random() % 5);
        for (int i = 0; i < points; ++i)
            path.push_back(at(int32_t(random() % kW), int32_t(random() % kH)));
        const bool right = random() % 3 == 0;
        // The reference: every index under the path's points joins or leaves.
        std::string expected = states.back();
        // This mirrors the rule of the first test: a right drag on an empty stencil with the
        // selection off starts from every index.
        if (right && !project().isPixelSelectionEnabled() && expected == "0000000000")
            expected = "1111111111";
        for (const TFloatPoint& p : path)
            expected[frame().getPixel(int32_t(p.Fx), int32_t(p.Fy))] = right ? '0' : '1';
        FDriver->drag(path, right ? TExtendedMouseButton::embRight : TExtendedMouseButton::embLeft);
        EXPECT_EQ(stencilText(), expected) << drag;
        expectSelectionShowsTheStencil();
        states.push_back(stencilText());
    }
    // Each drag was one step, so each undo must land exactly on the state before it.
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(history().undo(nullptr));
        EXPECT_EQ(stencilText(), states[i - 1]) << i;
    }
}

} // namespace
