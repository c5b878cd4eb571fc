/*
 * Tests the protocol of TCanvasTool. Cursor presses, moves and releases pass through the tool's
 * chain of cursor action processors, which may correct the position. They then reach startDrawing,
 * continueDrawing and endDrawing with a draw action taken from the mouse button. Further groups
 * cover the double click, remembered positions, reset, temporary tools, the view and brush-preview
 * helpers, the checks on project and layer, the order of processors, the axis and grid locks, and
 * the colour-under-cursor report. TRecordingTool writes each hook as "hook action x,y", so a whole
 * interaction is compared as a list of strings; TCanvasToolProtocol registers one at construction,
 * and TMovementLock adds one with a movement lock.
 */
#include "tools/framework/apCanvasTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/laBrushOverlay.h"
#include "document/layers/laProjectOverlays.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "core/apGrid.h"
#include "tools/framework/apToolManager.h"

namespace qvtest_canvas_tool {

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

constexpr TExtendedMouseButton kLeft = TExtendedMouseButton::embLeft;
constexpr TExtendedMouseButton kRight = TExtendedMouseButton::embRight;

TFloatPoint at(double x, double y) {
    return TFloatPoint::from(x, y);
}

// %g drops trailing zeros, so 3.0 prints as "3" and 3.5 as "3.5", matching the expected logs.
std::string text(const TFloatPoint& p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g,%g", p.Fx, p.Fy);
    return buffer;
}

// Short names for the log; "?" appears only for a value outside the four handled.
std::string actionText(TCursorDrawAction action) {
    switch (action) {
    case TCursorDrawAction::cdaNone:
        return "none";
    case TCursorDrawAction::cdaForeground:
        return "fg";
    case TCursorDrawAction::cdaBackground:
        return "bg";
    case TCursorDrawAction::cdaDoubleClick:
        return "dbl";
    }
    return "?";
}

// A tool with the chain of the non-drawing tools (an optional movement lock,
// the start processor, the default processor) that writes every hook with
// its position and the running draw action.
class TRecordingTool : public TCanvasTool {
public:
    explicit TRecordingTool(TToolIdentifier id = TToolIdentifier::tlCrop, bool withMovementLock = false)
        : FId(id) {
        // The lock goes first in the chain, so the start and default processors see the locked or
        // snapped position.
        if (withMovementLock)
            lock = static_cast<TMovementLockProcessor*>(
                addCursorActionProcessor(std::make_unique<TMovementLockProcessor>()));
        addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
        addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    }

    std::vector<std::string> log;
    TMovementLockProcessor* lock = nullptr;
    // Most tools store the stroke and reset after it ends.
    bool resetAfterStroke = true;

    TToolIdentifier getId() const override { return FId; }
    void startDrawing(const TFloatPoint& pos) override {
        log.push_back("start " + actionText(FActiveDrawAction) + " " + text(pos));
        // A double-click start resets at once, so it never gets an end, as
        // aDoubleClickReachesOnlyToolsThatSupportIt expects.
        if (FActiveDrawAction == TCursorDrawAction::cdaDoubleClick) reset();
    }
    void continueDrawing(const TFloatPoint& pos) override {
        log.push_back("continue " + actionText(FActiveDrawAction) + " " + text(pos));
    }
    void endDrawing(const TFloatPoint& pos) override {
        log.push_back("end " + actionText(FActiveDrawAction) + " " + text(pos));
        // When this is false, the stroke's state survives until a reset, which several tests need.
        if (resetAfterStroke) reset();
    }
    void stop(bool toolSwitch) override {
        // Logs whether the stop came from a tool switch.
        log.push_back(toolSwitch ? "stop switch" : "stop");
        reset();
    }
    // Hands back the log and leaves it empty for the next step.
    std::vector<std::string> take() { return std::exchange(log, {}); }

private:
    TToolIdentifier FId;
};

class TCanvasToolProtocol : public ::testing::Test {
protected:
    // Declared before tool, so the driver exists when useTool runs in tool's initializer.
    TToolTestDriver driver;
    TRecordingTool& tool = useTool(std::make_unique<TRecordingTool>());

    // Registers and selects the tool, then drops whatever the selection logged, so each test sees
    // only its own hooks.
    template <class TTool> TTool& useTool(std::unique_ptr<TTool> newTool) {
        TTool& result = driver.addTool(std::move(newTool));
        driver.select(result.getId());
        result.take();
        return result;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The cursor protocol as the canvas plays it

TEST_F(TCanvasToolProtocol, aStrokeReachesTheHooksInOrderWithItsAction) {
    // A move without a button already reaches continueDrawing with action none; the press starts
    // at its own position, not at the last move.
    driver.move(at(3, 4));
    driver.press(at(3.5, 4.5));
    driver.move(at(5.2, 6.8));
    driver.move(at(7, 7));
    driver.release(at(7.1, 7.3));
    EXPECT_EQ(tool.take(),
              (std::vector<std::string>{"continue none 3,4", "start fg 3.5,4.5", "continue fg 5.2,6.8",
                                        "continue fg 7,7", "end fg 7.1,7.3"}));
    // The running action is cleared when the stroke ends.
    EXPECT_EQ(tool.getActiveDrawAction(), TCursorDrawAction::cdaNone);

    // The right button is the inverse operation.
    driver.drag({at(1, 1), at(2, 2)}, kRight);
    EXPECT_EQ(tool.take(), (std::vector<std::string>{"start bg 1,1", "continue bg 2,2", "end bg 2,2"}));
}

// With the reset held off, the initial action fg and the start position survive the click, while
// the running action ends.
TEST_F(TCanvasToolProtocol, theInitialActionOutlivesTheStrokeUntilReset) {
    tool.resetAfterStroke = false;
    driver.click(at(2, 2));
    EXPECT_EQ(tool.getActiveDrawAction(), TCursorDrawAction::cdaNone);
    EXPECT_EQ(tool.getInitialDrawAction(), TCursorDrawAction::cdaForeground);
    EXPECT_TRUE(tool.getStrokeStartPosition().equals(at(2, 2)));
    // A start with another action is ignored while it is set; the same one runs.
    driver.click(at(3, 3), kRight);
    driver.click(at(4, 4), kLeft);
    EXPECT_EQ(tool.take(),
              (std::vector<std::string>{"start fg 2,2", "end fg 2,2", "stop", "start fg 4,4", "end fg 4,4"}));
}

// The second button's press switches the running action to bg and moves the start position in both
// cases; the flag only decides whether the tool stops or finishes the stroke with that action.
TEST_F(TCanvasToolProtocol, theOtherButtonCancelsTheStrokeOfToolsThatStopOnIt) {
    struct TCase {
        bool stopOnOtherMouseButton;
        std::vector<std::string> expected;
    };
    const TCase cases[] = {
        {true, {"start fg 1,1", "continue fg 2,2", "stop"}},
        // Without the flag the stroke ends normally, with the running action.
        {false, {"start fg 1,1", "continue fg 2,2", "end bg 3,3"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stopOnOtherMouseButton);
        tool.setStopOnOtherMouseButton(c.stopOnOtherMouseButton);
        driver.press(at(1, 1), kLeft);
        driver.move(at(2, 2));
        driver.press(at(2.5, 2.5), kRight);
        // The start processor took the second action and its position; the
        // default processor did not start a second stroke.
        EXPECT_EQ(tool.getActiveDrawAction(), TCursorDrawAction::cdaBackground);
        EXPECT_TRUE(tool.getStrokeStartPosition().equals(at(2.5, 2.5)));
        driver.release(at(3, 3), kLeft);
        // The release of the other button reaches no tool any more.
        driver.release(at(4, 4), kRight);
        EXPECT_EQ(tool.take(), c.expected);
        EXPECT_EQ(tool.getActiveDrawAction(), TCursorDrawAction::cdaNone);
        // Clears what the case left, so the next case starts from nothing.
        tool.reset();
    }
}

// A start with cdaNone leaves no trace: no hook, no action and no start position. Only left and
// right map to draw actions here.
TEST_F(TCanvasToolProtocol, aPressThatMapsToNoActionStartsNothing) {
    tool.cursorStartDraw(TCursorDrawAction::cdaNone, at(1, 1));
    EXPECT_TRUE(tool.take().empty());
    EXPECT_EQ(tool.getActiveDrawAction(), TCursorDrawAction::cdaNone);
    EXPECT_TRUE(tool.getStrokeStartPosition().isEmpty());
    EXPECT_EQ(TCanvasTool::cursorButtonToDrawingAction(TExtendedMouseButton::embMiddle),
              TCursorDrawAction::cdaNone);
    EXPECT_EQ(TCanvasTool::cursorButtonToDrawingAction(TExtendedMouseButton::embExtra1),
              TCursorDrawAction::cdaNone);
    EXPECT_EQ(TCanvasTool::cursorButtonToDrawingAction(kLeft), TCursorDrawAction::cdaForeground);
    EXPECT_EQ(TCanvasTool::cursorButtonToDrawingAction(kRight), TCursorDrawAction::cdaBackground);
}

// preferences is global, so it is saved and restored around the change.
TEST_F(TCanvasToolProtocol, aMiddleButtonThatDrawsNothingNeverReachesTheTool) {
    const TPreferences saved = preferences;
    preferences.mouseButtonSettings.middle.behavior = TMouseButtonBehavior::mbbDisabled;
    driver.click(at(2, 2), TExtendedMouseButton::embMiddle);
    EXPECT_TRUE(tool.take().empty());
    // Set up as the second draw action it draws like the right button.
    preferences.mouseButtonSettings.middle.behavior = TMouseButtonBehavior::mbbSecondDrawAction;
    driver.click(at(2, 2), TExtendedMouseButton::embMiddle);
    EXPECT_EQ(tool.take(), (std::vector<std::string>{"start bg 2,2", "end bg 2,2"}));
    preferences = saved;
}

// The driver's double click is a click followed by the double-click event. Without support that
// event is dropped; with it, one more start with action dbl follows, and no end, since the
// recording tool resets.
TEST_F(TCanvasToolProtocol, aDoubleClickReachesOnlyToolsThatSupportIt) {
    driver.doubleClick(at(5, 5));
    EXPECT_EQ(tool.take(), (std::vector<std::string>{"start fg 5,5", "end fg 5,5"}));
    tool.setSupportsDoubleClick(true);
    driver.doubleClick(at(6, 6));
    EXPECT_EQ(tool.take(), (std::vector<std::string>{"start fg 6,6", "end fg 6,6", "start dbl 6,6"}));
    // The next click is an ordinary stroke again.
    driver.click(at(7, 7));
    EXPECT_EQ(tool.take(), (std::vector<std::string>{"start fg 7,7", "end fg 7,7"}));
}

// With no processor changing it, a move sets current and previous to the same point.
// refreshOperation repeats the last move, so once leave has emptied the previous position there is
// nothing to repeat.
TEST_F(TCanvasToolProtocol, positionsAreRememberedAndRefreshRunsTheLastMoveAgain) {
    driver.move(at(4, 5));
    EXPECT_TRUE(tool.getCurrentPosition().equals(at(4, 5)));
    EXPECT_TRUE(tool.getPreviousPosition().equals(at(4, 5)));
    tool.take();
    tool.refreshOperation();
    EXPECT_EQ(tool.take(), (std::vector<std::string>{"continue none 4,5"}));
    driver.leave();
    EXPECT_TRUE(tool.getPreviousPosition().isEmpty());
    tool.refreshOperation();
    EXPECT_TRUE(tool.take().empty());
}

// prepare reads the position from the active view's mouseProjectPos, not from a cursor event.
TEST_F(TCanvasToolProtocol, prepareTakesTheMousePositionOfTheActiveView) {
    driver.view().mouseProjectPos = at(12.5, 3.25);
    EXPECT_TRUE(tool.prepare());
    EXPECT_TRUE(tool.getCurrentPosition().equals(at(12.5, 3.25)));
    EXPECT_TRUE(tool.getPreviousPosition().equals(at(12.5, 3.25)));
}

// The stroke ends without a reset here, so reset itself must clear the modified area, all four
// positions and both actions.
TEST_F(TCanvasToolProtocol, resetClearsTheInteraction) {
    tool.resetAfterStroke = false;
    driver.drag({at(1, 1), at(3, 3)});
    tool.setModifiedArea(TRectangle::fromValues(1, 1, 3, 3));
    tool.setStrokeEndPosition(at(3, 3));
    tool.reset();
    EXPECT_TRUE(tool.getModifiedArea().isEmpty());
    EXPECT_EQ(tool.getModifiedArea(), TRectangle::emptyRectangle());
    for (const TFloatPoint& p : {tool.getCurrentPosition(), tool.getPreviousPosition(),
                                 tool.getStrokeStartPosition(), tool.getStrokeEndPosition()})
        EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(tool.getActiveDrawAction(), TCursorDrawAction::cdaNone);
    EXPECT_EQ(tool.getInitialDrawAction(), TCursorDrawAction::cdaNone);
}

namespace {

class TLendingTool : public TRecordingTool {
public:
    // Sets the two protected flags that allow temporary tools.
    TLendingTool() {
        FAllowsTemporaryPipette = true;
        FAllowsTemporaryLayerMover = true;
    }
};

} // namespace

// While a stroke's state is held, here kept past the release by resetAfterStroke, temporary tools
// are refused; the plain recording tool never allows them.
TEST_F(TCanvasToolProtocol, temporaryToolsAreRefusedWhileAnInteractionRuns) {
    TLendingTool& lender = useTool(std::make_unique<TLendingTool>());
    lender.resetAfterStroke = false;
    EXPECT_TRUE(lender.allowsTemporaryPipette());
    EXPECT_TRUE(lender.allowsTemporaryLayerMover());
    driver.press(at(1, 1));
    EXPECT_FALSE(lender.allowsTemporaryPipette());
    driver.release(at(1, 1));
    // Still refused after the stroke until the tool resets.
    EXPECT_FALSE(lender.allowsTemporaryLayerMover());
    lender.reset();
    EXPECT_TRUE(lender.allowsTemporaryLayerMover());
    EXPECT_FALSE(tool.allowsTemporaryPipette());
}

// The helpers act on the driver's active view.
TEST_F(TCanvasToolProtocol, theViewHelpersReachTheActiveView) {
    auto& view = driver.view();
    tool.captureViewCursor();
    EXPECT_TRUE(view.captured);
    tool.releaseViewCursor();
    EXPECT_FALSE(view.captured);

    // The view that follows the work view is brought to the areas; the work
    // view the cursor is in is left where it is.
    qvtest::TTestDrawingAreaView preview;
    const bool savedFollows = appPresets.animWindowFollowsMagnify;
    appPresets.animWindowFollowsMagnify = true;
    driver.framework().animationFrame = &preview;
    // The point 7.9, -0.5 floors to the 1 x 1 area at 7, -1; the empty point adds no area.
    tool.ensurePositionVisible(at(7.9, -0.5));
    tool.ensurePositionVisible(TFloatPoint::asEmpty());
    tool.ensureAreaVisible(TRectangle::fromValues(2, 3, 4, 5));
    EXPECT_EQ(preview.focusedAreas, (std::vector<TRectangle>{TRectangle::fromValues(7, -1, 1, 1),
                                                             TRectangle::fromValues(2, 3, 4, 5)}));
    EXPECT_TRUE(view.focusedAreas.empty());
    // Both globals are put back so other tests see their earlier values.
    driver.framework().animationFrame = nullptr;
    appPresets.animWindowFollowsMagnify = savedFollows;

    const int32_t refreshes = view.mouseRefreshCount;
    tool.refreshCursorAndViews();
    // One refresh per call.
    EXPECT_EQ(view.mouseRefreshCount, refreshes + 1);
}

// The preview overlay is found by its id among the layer stack's overlays; showing it sets its
// handle position and marks it changed.
TEST_F(TCanvasToolProtocol, theBrushPreviewFollowsTheHandle) {
    auto* preview = dynamic_cast<TBrushOverlay*>(
        driver.project().getLayerStack().getOverlays().find(kBrushPreviewOverlayId));
    ASSERT_NE(preview, nullptr);
    tool.showBrushPreview(at(4.5, 6.5));
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->getHasChanged());
    EXPECT_TRUE(preview->getHandlePosition().equals(at(4.5, 6.5)));
    tool.hideBrushPreview();
    EXPECT_FALSE(preview->isVisible());
}

// Auto-scroll needs both the tool's flag and the global preference; all four pairs are checked.
TEST_F(TCanvasToolProtocol, autoScrollNeedsTheToolAndThePreference) {
    const TPreferences saved = preferences;
    for (bool toolAllows : {false, true})
        for (bool preferenceAllows : {false, true}) {
            tool.setAutoScroll(toolAllows);
            preferences.allowCanvasAutoScrolling = preferenceAllows;
            EXPECT_EQ(tool.autoScroll(), toolAllows && preferenceAllows);
        }
    preferences = saved;
}

// ---------------------------------------------------------------------------
// Whether the tool can work

TEST_F(TCanvasToolProtocol, withoutAProjectNothingIsDrawnAndTheCursorSaysSo) {
    // While a project exists, the cursor is crDefault.
    EXPECT_EQ(tool.getCursor(), crDefault);
    setCurrentProject(nullptr);
    EXPECT_FALSE(tool.canApplyOperation());
    EXPECT_EQ(tool.getCursor(), crNo);
    // Direct calls without a project still reach no hook.
    tool.cursorStartDraw(TCursorDrawAction::cdaForeground, at(1, 1));
    tool.cursorMove(at(2, 2));
    tool.cursorEndDraw(at(2, 2));
    EXPECT_TRUE(tool.take().empty());
    EXPECT_EQ(tool.getActiveDrawAction(), TCursorDrawAction::cdaNone);
    // Restores the driver's project, which other code in this fixture reads through the same
    // global.
    setCurrentProject(&driver.project());
}

// Hiding the layer mid-stroke drops the move and the release, so no continue or end is logged, and
// the tool's action is none afterwards.
TEST_F(TCanvasToolProtocol, aStrokeThatLosesItsLayerMidwayDoesNotLeaveTheToolDrawing) {
    TProjectLayer* layer = driver.project().getLayerStack().getActiveLayer();
    ASSERT_NE(layer, nullptr);
    tool.setRespectLayerVisibility(true);
    layer->setIsVisible(true);
    driver.press(at(1, 1));
    layer->setIsVisible(false);
    driver.move(at(2, 2));
    driver.release(at(2, 2));
    EXPECT_EQ(tool.take(), (std::vector<std::string>{"start fg 1,1"}));
    EXPECT_EQ(tool.getActiveDrawAction(), TCursorDrawAction::cdaNone);
    // Once the layer is back, the same button starts a stroke again.
    layer->setIsVisible(true);
    // Resets before clicking again, clearing what the interrupted stroke left.
    tool.reset();
    driver.click(at(3, 3));
    EXPECT_EQ(tool.take(), (std::vector<std::string>{"start fg 3,3", "end fg 3,3"}));
}

namespace {

class TLayerAwareTool : public TRecordingTool {
public:
    // Exposes the protected flag that decides whether a locked layer stops the tool.
    void respectLock(bool value) { FRespectLayerLock = value; }
};

} // namespace

// A locked or hidden layer stops only a tool that respects it. The layer keeps its frames
// throughout, so the frame check never stops the tool here.
TEST_F(TCanvasToolProtocol, lockedHiddenAndFramelessLayersStopToolsThatRespectThem) {
    TLayerAwareTool& aware = useTool(std::make_unique<TLayerAwareTool>());
    TProjectLayer* layer = driver.project().getLayerStack().getActiveLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->hasFrames());
    layer->setIsVisible(true);
    EXPECT_TRUE(aware.canApplyOperation());

    layer->setLocked(true);
    EXPECT_TRUE(aware.canApplyOperation());
    aware.respectLock(true);
    EXPECT_FALSE(aware.canApplyOperation());
    driver.drag({at(1, 1), at(2, 2)});
    // The refused drag reaches no hook at all.
    EXPECT_TRUE(aware.take().empty());
    layer->setLocked(false);
    EXPECT_TRUE(aware.canApplyOperation());

    layer->setIsVisible(false);
    EXPECT_TRUE(aware.canApplyOperation());
    aware.setRespectLayerVisibility(true);
    EXPECT_FALSE(aware.canApplyOperation());
    layer->setIsVisible(true);
    EXPECT_TRUE(aware.canApplyOperation());
}

TEST_F(TCanvasToolProtocol, anEmptyAreaStaysEmptyWhateverTheProjectModes) {
    EXPECT_TRUE(tool.extendAreaForProjectModes(TRectangle::emptyRectangle()).isEmpty());
    const TRectangle area = TRectangle::fromValues(2, 3, 4, 5);
    // With the driver's project modes, the area comes back unchanged.
    EXPECT_EQ(tool.extendAreaForProjectModes(area), area);
}

// ---------------------------------------------------------------------------
// The processor chain

namespace {

// Writes its name and the position it saw; optionally moves the position.
class TNamedProcessor : public TCursorActionProcessor {
public:
    TNamedProcessor(std::string name, TCursorAction supported, std::vector<std::string>& log,
                    double shiftX = 0)
        : TCursorActionProcessor(supported), FName(std::move(name)), FLog(log), FShiftX(shiftX) {}
    // Logs the position it received, then shifts x; the position is a reference, so the shift
    // reaches later processors and the caller.
    void process(TCursorAction, TCursorDrawAction, TFloatPoint& projectPos) override {
        FLog.push_back(FName + "@" + text(projectPos));
        projectPos.Fx += FShiftX;
    }

private:
    std::string FName;
    std::vector<std::string>& FLog;
    double FShiftX;
};

// A tool with no processors of its own, so the chain a test builds is all it runs.
class TChainTool : public TCanvasTool {};

} // namespace

// On a move, any sees 0 and adds 1, move sees 1 and adds 10, and any2 sees 11. Start and end skip
// the move processor, so any2 sees 1 there.
TEST(TCanvasToolDispatch, everyMatchingProcessorRunsInOrderAndSeesTheCorrectedPosition) {
    std::vector<std::string> log;
    TChainTool tool;
    tool.addCursorActionProcessor(std::make_unique<TNamedProcessor>("any", TCursorAction::caAny, log, 1));
    tool.addCursorActionProcessor(std::make_unique<TNamedProcessor>("move", TCursorAction::caMove, log, 10));
    tool.addCursorActionProcessor(
        std::make_unique<TNamedProcessor>("start", TCursorAction::caStartDraw, log));
    tool.addCursorActionProcessor(std::make_unique<TNamedProcessor>("end", TCursorAction::caEndDraw, log));
    tool.addCursorActionProcessor(std::make_unique<TNamedProcessor>("any2", TCursorAction::caAny, log));

    struct TCase {
        TCursorAction action;
        std::vector<std::string> expected;
    };
    const TCase cases[] = {
        {TCursorAction::caMove, {"any@0,0", "move@1,0", "any2@11,0"}},
        {TCursorAction::caStartDraw, {"any@0,0", "start@1,0", "any2@1,0"}},
        {TCursorAction::caEndDraw, {"any@0,0", "end@1,0", "any2@1,0"}},
    };
    for (const TCase& c : cases) {
        log.clear();
        TFloatPoint pos = at(0, 0);
        tool.dispatchCursorAction(c.action, TCursorDrawAction::cdaNone, pos);
        EXPECT_EQ(log, c.expected);
        // The tool keeps the position it was given; the caller gets the corrected one.
        EXPECT_TRUE(tool.getCurrentPosition().equals(at(0, 0)));
    }

    // A move keeps the raw position as current and the corrected one as previous.
    log.clear();
    // cursorMove keeps 5, 5 as current and stores the corrected 5 + 1 + 10 = 16 as previous.
    tool.cursorMove(at(5, 5));
    EXPECT_TRUE(tool.getCurrentPosition().equals(at(5, 5)));
    EXPECT_TRUE(tool.getPreviousPosition().equals(at(16, 5)));
}

// The proxy reports the supported action of the processor it wraps and forwards to it; the wrapped
// processor lives outside the tool.
TEST(TCanvasToolDispatch, theProxyForwardsToAProcessorItDoesNotOwn) {
    std::vector<std::string> log;
    TNamedProcessor kept("kept", TCursorAction::caStartDraw, log, 2);
    {
        TChainTool tool;
        auto* proxy = static_cast<TCursorActionProcessorProxy*>(
            tool.addCursorActionProcessor(std::make_unique<TCursorActionProcessorProxy>(&kept)));
        EXPECT_EQ(proxy->getSupportedCursorAction(), TCursorAction::caStartDraw);
        TFloatPoint pos = at(1, 1);
        // caMove does not match caStartDraw, so only the start dispatch reaches kept, shifting x
        // from 1 to 3.
        tool.dispatchCursorAction(TCursorAction::caMove, TCursorDrawAction::cdaNone, pos);
        tool.dispatchCursorAction(TCursorAction::caStartDraw, TCursorDrawAction::cdaForeground, pos);
        EXPECT_TRUE(pos.equals(at(3, 1)));
    }
    // The tool is gone; the processor still works.
    TFloatPoint pos = at(0, 0);
    kept.process(TCursorAction::caStartDraw, TCursorDrawAction::cdaNone, pos);
    // The first entry came through the proxy; the second came from the direct call after the tool
    // was destroyed.
    EXPECT_EQ(log, (std::vector<std::string>{"kept@1,1", "kept@0,0"}));
}

// ---------------------------------------------------------------------------
// Axis lock

namespace {

class TMovementLock : public TCanvasToolProtocol {
protected:
    // Registered after the fixture's own tool, so this one is selected and receives the events.
    TRecordingTool& locked =
        useTool(std::make_unique<TRecordingTool>(TToolIdentifier::tlRectangleSelection, true));
};

} // namespace

// With Shift alone, the first move of at least 0.4 pixels on one axis, and more on that axis than
// on the other, fixes the other axis. For example, 0.5, -0.2 keeps y at the press's 0, giving
// "0.5,0".
TEST_F(TMovementLock, shiftAloneLocksTheAxisOfTheFirstClearMovement) {
    struct TCase {
        TFloatPoint second;
        std::string seen; // the second position as the tool sees it
        bool lockedX;
        bool lockedY;
    };
    const TCase cases[] = {
        // Less than 0.4 pixels decides nothing.
        {at(0.3, 0.1), "0.3,0.1", false, false},
        {at(-0.3, 0), "-0.3,0", false, false},
        // 0.4 pixels is enough.
        {at(0.4, 0.1), "0.4,0", false, true},
        {at(0.5, -0.2), "0.5,0", false, true},
        {at(-0.1, 0.5), "0,0.5", true, false},
        {at(0, -0.4), "0,-0.4", true, false},
        // Equal movement on both axes decides nothing.
        {at(0.5, 0.5), "0.5,0.5", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.seen);
        driver.keyDown(vk::Shift);
        driver.press(at(0, 0));
        driver.move(c.second);
        // lockedY means y is held, as the "0.4,0" case shows.
        EXPECT_EQ(locked.lock->getMovementIsLockedX(), c.lockedX);
        EXPECT_EQ(locked.lock->getMovementIsLockedY(), c.lockedY);
        driver.release(c.second);
        driver.keyUp(vk::Shift);
        // Releasing Shift refreshes the cursor: the move that follows is free again.
        EXPECT_EQ(locked.take(),
                  (std::vector<std::string>{"start fg 0,0", "continue fg " + c.seen, "end fg " + c.seen,
                                            "continue none " + text(c.second)}));
    }
}

// The lock chosen at 10.5, 10.2 holds y at 10 even for large vertical moves; after Shift is
// released, the next move is free and both flags are cleared.
TEST_F(TMovementLock, theLockHoldsForTheDragAndEndsWithShift) {
    driver.keyDown(vk::Shift);
    driver.press(at(10, 10));
    driver.move(at(10.5, 10.2));
    driver.move(at(15, 25));
    driver.move(at(3, -2));
    driver.keyUp(vk::Shift);
    driver.move(at(4, 7));
    driver.release(at(4, 7));
    EXPECT_EQ(locked.take(),
              (std::vector<std::string>{"start fg 10,10", "continue fg 10.5,10", "continue fg 15,10",
                                        "continue fg 3,10", "continue fg 4,7", "end fg 4,7"}));
    EXPECT_FALSE(locked.lock->getMovementIsLockedX());
    EXPECT_FALSE(locked.lock->getMovementIsLockedY());
}

// Shift with Control locks nothing, and releasing Control refreshes the cursor while Shift is
// still down. With setApplyMoveLock(false), Shift alone locks nothing, and no key changes, so no
// refresh is logged.
TEST_F(TMovementLock, shiftWithAnotherKeyOrWithoutTheMoveLockLocksNothing) {
    driver.keyDown(vk::Shift);
    driver.keyDown(vk::Control);
    driver.drag({at(10, 10), at(11, 10.1), at(15, 25)});
    driver.keyUp(vk::Control);
    EXPECT_EQ(locked.take(),
              (std::vector<std::string>{"start fg 10,10", "continue fg 11,10.1", "continue fg 15,25",
                                        "end fg 15,25", "continue none 15,25"}));
    locked.lock->setApplyMoveLock(false);
    driver.drag({at(10, 10), at(11, 10.1), at(15, 25)});
    EXPECT_EQ(locked.take(), (std::vector<std::string>{"start fg 10,10", "continue fg 11,10.1",
                                                       "continue fg 15,25", "end fg 15,25"}));
    driver.keyUp(vk::Shift);
}

// The first move to 31, 30.2 locks y at 30, and 30.2, 31 locks x at 30; the twenty random steps
// after it must leave that coordinate at exactly "30".
TEST_F(TMovementLock, lockedMovesKeepTheLockedCoordinateForRandomPaths) {
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> step(-3.0, 3.0);
    for (int run = 0; run < 50; ++run) {
        driver.keyDown(vk::Shift);
        TFloatPoint p = at(30, 30);
        driver.press(p);
        // The first movement clearly horizontal or vertical.
        const bool horizontal = run % 2 == 0;
        p = horizontal ? at(31, 30.2) : at(30.2, 31);
        driver.move(p);
        for (int i = 0; i < 20; ++i) {
            p = at(p.Fx + step(random), p.Fy + step(random));
            driver.move(p);
        }
        driver.release(p);
        driver.keyUp(vk::Shift);
        for (const std::string& entry : locked.take()) {
            // Only fg continue and end entries are checked; the start and the refresh after Shift
            // are skipped.
            if (entry.find(" fg ") == std::string::npos || entry.rfind("start", 0) == 0) continue;
            const std::string coords = entry.substr(entry.rfind(' ') + 1);
            const std::string fixed =
                horizontal ? coords.substr(coords.find(',') + 1) : coords.substr(0, coords.find(','));
            ASSERT_EQ(fixed, "30") << entry;
        }
    }
}

// ---------------------------------------------------------------------------
// Grid lock

TEST_F(TMovementLock, theEnabledLockGridSnapsTheRoundedPosition) {
    // The lock grid snaps the position after it is rounded to a pixel. Expected values come from a
    // copy of the grid, so they do not depend on the tool.
    TSnapGrid& grid = driver.project().getLockGrid();
    grid.Enabled = true;
    grid.setWidth(8);
    grid.setHeight(6);
    grid.setAlignLeft(3);
    grid.setAlignTop(-2);
    const TGrid reference = grid;
    for (const TFloatPoint& p : {at(14.5, 4), at(14.4, 4.4), at(-4.6, -3.5), at(40.2, 17.9), at(3, -2)}) {
        // intPoint(true) rounds to the nearest pixel: 14.4, 4.4 gives 14, 4 and -4.6, -3.5 gives
        // -5, -4.
        const TPoint rounded = p.intPoint(true);
        const TFloatPoint expected = TFloatPoint::from(reference.getSnapPosition(rounded, 1, 1));
        driver.move(p);
        EXPECT_EQ(locked.take(), (std::vector<std::string>{"continue none " + text(expected)})) << text(p);
    }
    // Halves round away from zero: the two inputs reach different grid points here.
    ASSERT_NE(reference.getSnapPosition(TPoint{15, 4}, 1, 1), reference.getSnapPosition(TPoint{14, 4}, 1, 1));

    // A grid of the tool's own wins over the project's.
    TGrid own;
    own.setWidth(5);
    own.setHeight(5);
    // The tool's own grid is used even though the project's grid is still enabled.
    locked.lock->setGrid(&own);
    driver.move(at(6.2, 6.9));
    EXPECT_EQ(locked.take(),
              (std::vector<std::string>{"continue none " +
                                        text(TFloatPoint::from(own.getSnapPosition({6, 7}, 1, 1)))}));
    // Cleared before the project grid is disabled, so the last move runs with no grid at all.
    locked.lock->setGrid(nullptr);

    grid.Enabled = false;
    driver.move(at(12.5, 5.5));
    // With no grid, the raw position passes through.
    EXPECT_EQ(locked.take(), (std::vector<std::string>{"continue none 12.5,5.5"}));
}

// The axis lock fixes y at 8 first, then the grid snaps 17, 8 (17.2 rounded), not 17, 13.
TEST_F(TMovementLock, theAxisLockComesBeforeTheGrid) {
    TSnapGrid& grid = driver.project().getLockGrid();
    grid.Enabled = true;
    grid.setWidth(4);
    grid.setHeight(4);
    driver.keyDown(vk::Shift);
    driver.press(at(8, 8));
    driver.move(at(9, 8.1));
    driver.move(at(17.2, 13));
    driver.release(at(17.2, 13));
    driver.keyUp(vk::Shift);
    const TGrid reference = grid;
    const auto snapped = [&](int32_t x, int32_t y) {
        return text(TFloatPoint::from(reference.getSnapPosition({x, y}, 1, 1)));
    };
    const std::vector<std::string> log = locked.take();
    ASSERT_GE(log.size(), 3u);
    // Entry 2 is the second continue, the first one after the lock was chosen.
    EXPECT_EQ(log[2], "continue fg " + snapped(17, 8));
}

// ---------------------------------------------------------------------------
// Colour under the cursor

namespace {

// Answers every colour query with 7 and alpha 200, and records the pixel it was asked about.
class TFakePipette : public TCanvasTool {
public:
    std::vector<TPoint> asked;
    TToolIdentifier getId() const override { return TToolIdentifier::tlPipette; }
    int32_t getColorIndexUnderCursor(TPoint position) const override {
        const_cast<TFakePipette*>(this)->asked.push_back(position);
        return 7;
    }
    int32_t getAlphaUnderCursor(TPoint) const override { return 200; }
};

} // namespace

// The processor reads through the pipette registered with the tool manager: without one it reports
// nothing, and with TFakePipette both a move and an end reach it.
TEST_F(TCanvasToolProtocol, thePositionInfoProcessorReportsWhatThePipetteReads) {
    std::vector<std::pair<int32_t, int32_t>> reported;
    getAppEventQueue()->addHandler(std::make_unique<TEmbeddedAppEventHandler>(
        [](const TAppEvent& event) {
            return dynamic_cast<const TColorUnderCursorChangedEvent*>(&event) != nullptr;
        },
        [&reported](TAppEvent& event) {
            const auto& colour = static_cast<const TColorUnderCursorChangedEvent&>(event);
            reported.emplace_back(colour.getColorIndex(), colour.getAlphaIndex());
        }));
    TChainTool chain;
    chain.addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    TFloatPoint pos = at(3.7, -0.2);
    // Without a pipette nothing is reported.
    TToolManager& manager = driver.toolManager();
    // Removing the pipette from the manager leaves the processor nothing to ask.
    manager.unregisterTool(manager.findTool(TToolIdentifier::tlPipette));
    chain.dispatchCursorAction(TCursorAction::caMove, TCursorDrawAction::cdaNone, pos);
    EXPECT_TRUE(reported.empty());

    TFakePipette& pipette = driver.addTool(std::make_unique<TFakePipette>());
    chain.dispatchCursorAction(TCursorAction::caMove, TCursorDrawAction::cdaNone, pos);
    chain.dispatchCursorAction(TCursorAction::caEndDraw, TCursorDrawAction::cdaNone, pos);
    EXPECT_EQ(reported, (std::vector<std::pair<int32_t, int32_t>>{{7, 200}, {7, 200}}));
    ASSERT_EQ(pipette.asked.size(), 2u);
    // The position is floored to a pixel, not rounded: 3.7, -0.2 asks for 3, -1.
    EXPECT_EQ(pipette.asked[0], (TPoint{3, -1}));
}

} // namespace qvtest_canvas_tool
