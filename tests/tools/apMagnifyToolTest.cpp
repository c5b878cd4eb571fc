/*
 * Checks the magnify tool through a test driver on a 40 x 30 project. It covers the relative step
 * formula, checked against a reference written from the rule, as well as click and rectangle
 * zooms, relative zoom by horizontal desktop travel, and temporary relative zoom held on
 * Ctrl+Space. The fixture builds the shortcut sets from the default main menu and resets the
 * shared magnifier settings. It then selects a tool reporting tlPaintDotted, so the magnifier has
 * a tool to hand back to. The driver view records each zoom request in zoomValue, zoomCenters,
 * zoomedToAreas and alignedZooms, and the tests read those lists.
 */
#include "tools/apMagnifyTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

// Only its identifier differs from a plain canvas tool; the temporary-zoom test expects control to
// come back to this tlPaintDotted tool when Space goes up.
class TMagnifyPreviousTool : public TCanvasTool {
public:
    TToolIdentifier getId() const override { return TToolIdentifier::tlPaintDotted; }
};

// The steps written out from the rule: trunc((|dx| div unit)^1.2), unit =
// max(1, width div 50), in the direction of dx.
int32_t referenceMagnifySteps(int32_t dx, int32_t width) {
    // Integer division, so width 1000 gives a unit of 20 and widths 49, 1 and 0 all fall back to
    // 1.
    const int32_t unit = width / 50 < 1 ? 1 : width / 50;
    const int32_t n = (dx < 0 ? -dx : dx) / unit;
    // Converting to int32_t truncates: n = 5 gives 5^1.2 ≈ 6.9 and so 6 steps, n = 3 gives about
    // 3.7 and so 3.
    const auto steps = int32_t(std::pow(double(n), 1.2));
    // The magnitude is computed on |dx| and the sign put back, so -40 gives -2 just as 40 gives 2.
    return dx < 0 ? -steps : steps;
}

class MagnifyTool : public ::testing::Test {
protected:
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        magnifier = TMagnifierSettings{};
        FDriver = std::make_unique<TToolTestDriver>(40, 30);
        FDriver->addTool(std::make_unique<TMagnifyPreviousTool>());
        FDriver->select(TToolIdentifier::tlPaintDotted);
        // A zoom value of 60 is the base from which a left click should reach 61 and a right click
        // return to 60.
        view().zoomValue = 60;
        // With 1000 pixels the step unit is 20, so 20 pixels of desktop travel make one step and
        // 40 make two.
        view().screenWidth = 1000;
        // Ctrl+Space is the combination the temporary relative zoom test holds down.
        tool().setTemporaryRelativeActivationShortCut(TShortCut(vk::Space) | scCtrl);
    }
    void TearDown() override {
        // The driver goes first and the shortcut sets last, undoing SetUp in reverse; magnifier is
        // reset again because every test shares it.
        FDriver.reset();
        magnifier = TMagnifierSettings{};
        freeShortcutSets();
    }

    qvtest::TToolTestDriverView& view() { return FDriver->view(); }
    TMagnifyTool& tool() {
        // The reference form of dynamic_cast throws std::bad_cast if the tool found for tlMagnify
        // is not a TMagnifyTool.
        return dynamic_cast<TMagnifyTool&>(*FDriver->toolManager().findTool(TToolIdentifier::tlMagnify));
    }
    TSelectionCrossCanvasOverlay& crosses() {
        return *dynamic_cast<TSelectionCrossCanvasOverlay*>(
            FDriver->project().getCanvasElementStack()->findElement(cCanvasElementSelectionCrosses));
    }
    static TFloatPoint at(double x, double y) { return TFloatPoint::from(x, y); }
    // A move with the mouse at the desktop x.
    void moveOnDesktop(int32_t desktopX, const TFloatPoint& pos) {
        // Relative zoom is measured on desktop x; y stays at 300 so all travel is horizontal.
        view().desktopMousePos = TPoint{desktopX, 300};
        FDriver->move(pos);
    }

    std::unique_ptr<TToolTestDriver> FDriver;
};

TEST(TMagnifyToolSteps, followTheHorizontalTravel) {
    // Widths 1 and 0 exercise the lower bound of the unit, and the stride of 7 crosses unit
    // boundaries at varied offsets.
    for (int32_t width : {1000, 1920, 3840, 120, 49, 1, 0})
        for (int32_t dx = -2000; dx <= 2000; dx += 7)
            EXPECT_EQ(TMagnifyTool::relativeZoomSteps(dx, width), referenceMagnifySteps(dx, width))
                << dx << " " << width;
    // One unit, two units (trunc(2^1.2) = 2), one unit to the left.
    EXPECT_EQ(TMagnifyTool::relativeZoomSteps(20, 1000), 1);
    EXPECT_EQ(TMagnifyTool::relativeZoomSteps(40, 1000), 2);
    EXPECT_EQ(TMagnifyTool::relativeZoomSteps(-20, 1000), -1);
    // 19 pixels is less than one 20-pixel unit, so no step.
    EXPECT_EQ(TMagnifyTool::relativeZoomSteps(19, 1000), 0);
    // A screen narrower than 50 pixels still has a unit of 1 pixel.
    EXPECT_EQ(TMagnifyTool::relativeZoomSteps(3, 40), 3);
}

TEST_F(MagnifyTool, clicksStepTheZoomCentredOnTheClick) {
    FDriver->select(TToolIdentifier::tlMagnify);
    // A left click raises the zoom by one step and records the click point as the zoom centre.
    FDriver->click(at(10.5, 7.5));
    EXPECT_EQ(view().zoomValue, 61);
    ASSERT_EQ(view().zoomCenters.size(), 1u);
    EXPECT_TRUE(view().zoomCenters.back().equals(at(10.5, 7.5), 1e-9));
    // A right click lowers the zoom by one step, back to 60, again centred on the click.
    FDriver->click(at(3.5, 20.5), TExtendedMouseButton::embRight);
    EXPECT_EQ(view().zoomValue, 60);
    EXPECT_TRUE(view().zoomCenters.back().equals(at(3.5, 20.5), 1e-9));
    // Clicks only step the zoom; no area zoom is requested.
    EXPECT_TRUE(view().zoomedToAreas.empty());
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlMagnify);
}

TEST_F(MagnifyTool, aRectangleOfFivePixelsIsZoomedToAndASmallerOneIsAClick) {
    FDriver->select(TToolIdentifier::tlMagnify);
    // 4 x 40 pixels (clipped to the project's 30 rows): a click at the release.
    FDriver->drag({at(2.5, 0.5), at(4.5, 20.5), at(5.5, 39.5)});
    // Taken as a click, the drag raises the zoom from 60 to 61 and centres on its release point
    // (5.5, 39.5).
    EXPECT_EQ(view().zoomValue, 61);
    EXPECT_TRUE(view().zoomedToAreas.empty());
    EXPECT_TRUE(view().zoomCenters.back().equals(at(5.5, 39.5), 1e-9));

    // Pixels 10 to 14 on both axes make a 5 x 5 rectangle, just large enough to be zoomed to.
    FDriver->press(at(10.2, 10.2));
    FDriver->move(at(14.9, 14.9));
    // The crosses mark the cursor and the press point during the drag.
    EXPECT_EQ(crosses().getCrossDot1(), (TSelectionCrossDot{14, 14, true}));
    EXPECT_EQ(crosses().getCrossDot2(), (TSelectionCrossDot{10, 10, true}));
    FDriver->release(at(14.9, 14.9));
    ASSERT_EQ(view().zoomedToAreas.size(), 1u);
    EXPECT_EQ(view().zoomedToAreas[0], TRectangle::fromValues(10, 10, 5, 5));
    // The area zoom does not step zoomValue, which keeps the 61 of the earlier click.
    EXPECT_EQ(view().zoomValue, 61);
    // The release clears both crosses.
    EXPECT_FALSE(crosses().getCrossDot1().active);
    EXPECT_FALSE(crosses().getCrossDot2().active);

    // A rectangle reaching out of the project is clipped first.
    FDriver->drag({at(33.5, 23.5), at(45.5, 33.5)});
    // Pixels 33 to 45 clip to 33 to 39 and 23 to 33 clip to 23 to 29, leaving 7 x 7 from (33, 23).
    ASSERT_EQ(view().zoomedToAreas.size(), 2u);
    EXPECT_EQ(view().zoomedToAreas[1], TRectangle::fromValues(33, 23, 7, 7));
    // Clipped to 4 x 4 it is a click again.
    FDriver->drag({at(36.5, 26.5), at(45.5, 33.5)});
    // 36 to 39 and 26 to 29 give only 4 x 4, so no area is added and the zoom steps from 61 to 62.
    EXPECT_EQ(view().zoomedToAreas.size(), 2u);
    EXPECT_EQ(view().zoomValue, 62);
}

TEST_F(MagnifyTool, relativeModeZoomsByTheHorizontalTravel) {
    magnifier.relativeZoom = true;
    FDriver->select(TToolIdentifier::tlMagnify);
    view().desktopMousePos = TPoint{500, 300};
    // The press fixes desktop x 500 as the start of the travel.
    FDriver->press(at(20.5, 15.5));
    moveOnDesktop(520, at(21.5, 15.5));
    EXPECT_EQ(view().zoomValue, 61);
    moveOnDesktop(540, at(22.5, 15.5));
    // +40 is two units, so two steps from the zoom at the press rather than from 61: each move is
    // measured from the press.
    EXPECT_EQ(view().zoomValue, 62);
    moveOnDesktop(480, at(19.5, 15.5));
    // -20 is minus one unit: 60 - 1 = 59.
    EXPECT_EQ(view().zoomValue, 59);
    ASSERT_FALSE(view().alignedZooms.empty());
    // The pressed point stays under the pressed screen point.
    EXPECT_EQ(view().alignedZooms.back().canvasPos, (TPoint{500, 300}));
    // The pressed project point (20.5, 15.5) is the one kept under desktop (500, 300).
    EXPECT_TRUE(view().alignedZooms.back().projectPos.equals(at(20.5, 15.5), 1e-9));
    const size_t steps = view().alignedZooms.size();
    FDriver->release(at(19.5, 15.5));
    EXPECT_EQ(view().zoomValue, 59);
    // The release adds no aligned zoom and, with zoomCenters empty, no click zoom either.
    EXPECT_EQ(view().alignedZooms.size(), steps);
    EXPECT_TRUE(view().zoomCenters.empty());
}

TEST_F(MagnifyTool, temporaryRelativeZoomIsRefusedOutsideOrWithAButtonHeld) {
    // x = -3 lies left of the project, so the tool is not lent out.
    tool().activateTemporaryRelativeZoom(at(-3.0, 4.0));
    EXPECT_FALSE(FDriver->toolManager().isTemporaryToolActive());
    FDriver->keys().setKeyDown(vk::LButton, true);
    // A held left button also refuses the activation.
    tool().activateTemporaryRelativeZoom(at(3.0, 4.0));
    EXPECT_FALSE(FDriver->toolManager().isTemporaryToolActive());
    FDriver->keys().setKeyDown(vk::LButton, false);

    FDriver->keys().setKeyDown(vk::Control, true);
    FDriver->keys().setKeyDown(vk::Space, true);
    // With Ctrl and Space down and the cursor inside, the magnifier becomes the tool in use.
    tool().activateTemporaryRelativeZoom(at(3.0, 4.0));
    ASSERT_EQ(FDriver->toolInUse(), &tool());
    // Relative zoom is on for this activation although magnifier.relativeZoom stayed false.
    EXPECT_TRUE(tool().isTemporaryRelativeZoomEnabled());
    // Auto scroll is off while the temporary relative zoom runs.
    EXPECT_FALSE(tool().autoScroll());

    // A drag zooms relatively and the release adds no click zoom.
    view().desktopMousePos = TPoint{500, 300};
    FDriver->press(at(3.5, 4.5));
    // 40 pixels right of the press is two steps: 60 to 62.
    moveOnDesktop(540, at(5.5, 4.5));
    EXPECT_EQ(view().zoomValue, 62);
    FDriver->release(at(5.5, 4.5));
    EXPECT_EQ(view().zoomValue, 62);
    EXPECT_TRUE(view().zoomCenters.empty());
    EXPECT_TRUE(view().zoomedToAreas.empty());

    // Letting go of the key ends it.
    FDriver->keyUp(vk::Space);
    EXPECT_FALSE(FDriver->toolManager().isTemporaryToolActive());
    // The tool handed back is the tlPaintDotted one selected in SetUp.
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPaintDotted);
    // Control goes up too, so no key stays down for later tests.
    FDriver->keyUp(vk::Control);
}

} // namespace
