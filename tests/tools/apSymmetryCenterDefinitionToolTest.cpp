/*
 * Tests the tool that sets the symmetry centre. A pressed or hovered position becomes a candidate
 * snapped to half pixels and is shown as a cross on a canvas overlay. A release, or Enter after a
 * press, makes that candidate the centre, announces the pick and switches back to the previous
 * tool; Escape cancels. The fixture registers a tool reporting tlPaintDotted and selects it before
 * the centre tool, so a pick has a tool to return to. A catch-all handler counts symmetry-settings
 * updates and centre-picked events and keeps the last non-empty cursor position, and the symmetry
 * is left disabled at (3, 3), so each test can tell whether a pick happened.
 */
#include "tools/apSymmetryCenterDefinitionTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apSharedCanvasElements.h"
#include "core/apSymmetry.h"
#include "events/apAppEventQueue.h"
#include "support/qvToolTestDriver.h"
#include "tools/apRulerCrossLineCanvasOverlay.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

// The tool that was in use before the centre was picked.
class TPreviousTool : public TCanvasTool {
public:
    // The id is all the tests need: comparing activeToolId with it shows whether the centre tool
    // handed control back.
    TToolIdentifier getId() const override { return TToolIdentifier::tlPaintDotted; }
};

class SymmetryCenterTool : public ::testing::Test {
protected:
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        // A 40 x 30 project; every position used below lies inside it.
        FDriver = std::make_unique<TToolTestDriver>(40, 30);
        FDriver->addTool(std::make_unique<TPreviousTool>());
        // The order matters: tlPaintDotted must be the tool in use when the centre tool is
        // selected, since a pick is expected to return to it.
        FDriver->select(TToolIdentifier::tlPaintDotted);
        FDriver->select(TToolIdentifier::tlSetSymmetryCenter);
        // The filter accepts every event and record sorts them, so events of other kinds pass
        // through without effect.
        getAppEventQueue()->addHandler(std::make_unique<TEmbeddedAppEventHandler>(
            [](const TAppEvent&) { return true; }, [this](TAppEvent& event) { record(event); }));
        symmetry().setCenter(TFloatPoint::from(3.0, 3.0));
        symmetry().setSymmetryType(TSymmetryType::stXYMirror);
    }
    // Tears down in the reverse order of SetUp.
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
    }

    // The three checks are independent, so one event could count under more than one of them.
    void record(TAppEvent& event) {
        if (auto* ui = dynamic_cast<TUiUpdateEvent*>(&event))
            if (ui->getElements().contains(TUiUpdateElements::ueSymmetrySettings)) ++FSymmetrySettingsEvents;
        if (auto* project = dynamic_cast<TProjectEvent*>(&event))
            if (project->getElements().contains(TProjectEventElements::peSymmetryCenterPicked)) {
                ++FCenterPickedEvents;
                FPickedProject = project->getProject();
            }
        // Empty positions are skipped, so FLastPosition keeps the last real one.
        if (auto* position = dynamic_cast<TCursorPositionInfoEvent*>(&event))
            if (!position->isEmpty()) FLastPosition = position->getCanvasPosition();
    }

    TSymmetry& symmetry() { return FDriver->project().getSymmetry(); }
    // Looks the overlay up by its element id on each call; its cross centre is empty while no
    // candidate is shown.
    TRulerCrossLineCanvasOverlay& candidateOverlay() {
        auto* overlay = dynamic_cast<TRulerCrossLineCanvasOverlay*>(
            FDriver->project().getCanvasElementStack()->findElement(cCanvasElementSymmetryPositionSelection));
        EXPECT_NE(overlay, nullptr);
        return *overlay;
    }
    TToolIdentifier activeToolId() { return FDriver->toolManager().getActiveTool(true)->getId(); }
    // Compares with a tolerance of 1e-9 because the centre is stored as floating point.
    bool centerIs(double x, double y) { return symmetry().getCenter().equals(TFloatPoint::from(x, y), 1e-9); }

    std::unique_ptr<TToolTestDriver> FDriver;
    int FSymmetrySettingsEvents = 0;
    int FCenterPickedEvents = 0;
    TProject* FPickedProject = nullptr;
    TFloatPoint FLastPosition = TFloatPoint::asEmpty();
};

TEST(TSymmetryCenterDefinitionTool, candidateIsRoundedToHalfPixels) {
    const struct {
        double x, y, cx, cy;
    } cases[] = {
        {10.2, 7.8, 10.0, 8.0}, {10.3, 7.6, 10.5, 7.5}, {4.0, 4.74, 4.0, 4.5},
        {4.25, 4.75, 4.5, 5.0}, {0.1, 0.9, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        const TFloatPoint p = TSymmetryCenterDefinitionTool::getCandidateCenter(TFloatPoint::from(c.x, c.y));
        EXPECT_DOUBLE_EQ(p.Fx, c.cx) << c.x;
        EXPECT_DOUBLE_EQ(p.Fy, c.cy) << c.y;
    }
    EXPECT_TRUE(TSymmetryCenterDefinitionTool::getCandidateCenter(TFloatPoint::asEmpty()).isEmpty());
}

TEST(TSymmetryCenterDefinitionTool, identityFlagsAndProcessors) {
    TSymmetryCenterDefinitionTool tool;
    EXPECT_EQ(tool.getId(), TToolIdentifier::tlSetSymmetryCenter);
    EXPECT_FALSE(tool.getRespectLayerVisibility());
    EXPECT_FALSE(tool.getRequiresLayerWithFrames());
    EXPECT_FALSE(tool.respectLayerLock());
    EXPECT_FALSE(tool.getSupportsDoubleClick());
    EXPECT_EQ(tool.getCursorActionProcessors().size(), 3u);
    // Without a project the tool cannot work: the forbidden cursor.
    EXPECT_EQ(tool.getCursor(), crNo);
}

// The fixture supplies a project, so here the cursor is the tool's own value rather than crNo.
TEST_F(SymmetryCenterTool, isInTheToolTableAndShowsItsCursor) {
    EXPECT_EQ(activeToolId(), TToolIdentifier::tlSetSymmetryCenter);
    EXPECT_EQ(FDriver->toolInUse()->getCursor(), 22);
}

// A press already shows the candidate and reports it as the cursor position; moves only update the
// cross, and the centre changes at release, to the last candidate (12.3, 9.6 snaps to 12.5, 9.5).
TEST_F(SymmetryCenterTool, dragShowsTheCandidateAndReleasePicksIt) {
    FDriver->press(TFloatPoint::from(10.2, 7.8));
    EXPECT_TRUE(candidateOverlay().getCrossCenter().equals(TFloatPoint::from(10.0, 8.0), 1e-9));
    EXPECT_TRUE(FLastPosition.equals(TFloatPoint::from(10.0, 8.0), 1e-9));
    FDriver->move(TFloatPoint::from(12.3, 9.6));
    EXPECT_TRUE(candidateOverlay().getCrossCenter().equals(TFloatPoint::from(12.5, 9.5), 1e-9));
    EXPECT_TRUE(centerIs(3.0, 3.0));

    FDriver->release(TFloatPoint::from(12.3, 9.6));
    EXPECT_TRUE(centerIs(12.5, 9.5));
    EXPECT_EQ(FCenterPickedEvents, 1);
    EXPECT_EQ(FPickedProject, &FDriver->project());
    EXPECT_TRUE(candidateOverlay().getCrossCenter().isEmpty());
    // Symmetry was off: it is switched on and announced.
    EXPECT_TRUE(symmetry().getEnabled());
    EXPECT_EQ(FSymmetrySettingsEvents, 1);
    EXPECT_EQ(activeToolId(), TToolIdentifier::tlPaintDotted);
}

// click is a press and a release at one point, so 20.6, 1.1 snaps to 20.5, 1.0; with symmetry
// already on, only the pick is announced.
TEST_F(SymmetryCenterTool, pickingWithSymmetryOnAnnouncesNoSettingsChange) {
    symmetry().setEnabled(true);
    FDriver->click(TFloatPoint::from(20.6, 1.1));
    EXPECT_TRUE(centerIs(20.5, 1.0));
    EXPECT_EQ(FCenterPickedEvents, 1);
    EXPECT_EQ(FSymmetrySettingsEvents, 0);
}

// Escape is tried directly on the tool and then through the canvas; both cancel the running drag
// without touching the centre.
TEST_F(SymmetryCenterTool, cancelDuringTheDragKeepsTheCentre) {
    FDriver->press(TFloatPoint::from(10.2, 7.8));
    FDriver->move(TFloatPoint::from(11.2, 7.8));
    TCanvasTool& tool = *FDriver->toolInUse();
    uint16_t key = vk::Escape;
    // The key-down is not taken; the cancel happens on the key-up, which reports the key as
    // handled.
    EXPECT_FALSE(tool.processKeyToggle(key, TShiftState{}, true));
    EXPECT_TRUE(tool.processKeyToggle(key, TShiftState{}, false));
    EXPECT_TRUE(candidateOverlay().getCrossCenter().isEmpty());
    // The cancel also clears the stroke's initial action, so no half-started pick survives it.
    EXPECT_EQ(tool.getInitialDrawAction(), TCursorDrawAction::cdaNone);

    // Through the canvas: the key is taken, and the release picks nothing.
    FDriver->press(TFloatPoint::from(10.2, 7.8));
    FDriver->keyDown(vk::Escape);
    EXPECT_TRUE(FDriver->keyUp(vk::Escape));
    // The later move and release belong to the cancelled drag: nothing is picked, symmetry stays
    // off and the centre tool stays active.
    FDriver->move(TFloatPoint::from(12.2, 7.8));
    FDriver->release(TFloatPoint::from(12.2, 7.8));
    EXPECT_TRUE(centerIs(3.0, 3.0));
    EXPECT_FALSE(symmetry().getEnabled());
    EXPECT_EQ(FCenterPickedEvents, 0);
    EXPECT_EQ(activeToolId(), TToolIdentifier::tlSetSymmetryCenter);
    // Other keys are not the tool's.
    key = 'A';
    EXPECT_FALSE(tool.processKeyToggle(key, TShiftState{}, false));
}

// Enter picks only during a drag, and uses the last move's candidate: 7.7, 7.2 snaps to 7.5, 7.0.
TEST_F(SymmetryCenterTool, finishKeyPicksAtTheCurrentPositionOnlyAfterAPress) {
    // Hovering shows the candidate, but Enter without a press picks nothing.
    FDriver->move(TFloatPoint::from(5.1, 5.1));
    FDriver->tap(vk::Return);
    EXPECT_TRUE(centerIs(3.0, 3.0));
    EXPECT_EQ(activeToolId(), TToolIdentifier::tlSetSymmetryCenter);

    FDriver->press(TFloatPoint::from(6.3, 6.3));
    FDriver->move(TFloatPoint::from(7.7, 7.2));
    FDriver->tap(vk::Return);
    EXPECT_TRUE(centerIs(7.5, 7.0));
    EXPECT_EQ(FCenterPickedEvents, 1);
    EXPECT_EQ(activeToolId(), TToolIdentifier::tlPaintDotted);
    // This release comes after the tool has switched away, so it picks nothing more and the count
    // stays 1.
    FDriver->release(TFloatPoint::from(7.7, 7.2));
    EXPECT_EQ(FCenterPickedEvents, 1);
}

// Leaving the canvas clears the cross but does not change the centre.
TEST_F(SymmetryCenterTool, leavingTheCanvasHidesTheCandidate) {
    FDriver->move(TFloatPoint::from(5.1, 5.1));
    EXPECT_FALSE(candidateOverlay().getCrossCenter().isEmpty());
    FDriver->leave();
    EXPECT_TRUE(candidateOverlay().getCrossCenter().isEmpty());
    EXPECT_TRUE(centerIs(3.0, 3.0));
}

} // namespace
