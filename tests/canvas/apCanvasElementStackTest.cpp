/*
 * Exercises how TCanvasElementStack routes cursor events, renders and records update areas.
 * TLoggingElement has a fixed canvas area and appends "id:event" to a log it shares with the
 * fixture. Each test can therefore compare the whole ordered sequence of handler calls the stack
 * made. The fixture stacks three sorted elements: a whole-canvas tool, a small handle above it and
 * a disabled whole-canvas temporary element on top. The tests cover hit testing from the top,
 * capture from press to release, and enter and leave notices. They also cover removing or
 * destroying elements the stack still points to, view binding and per-view area lists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/apCanvasElement.h"
#include "canvas/apCanvasElementStack.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvTestCanvasView.h"

using namespace qv;
using qvtest::TTestCanvasView;

namespace {

// An element with a fixed canvas area that logs what reaches it.
class TLoggingElement : public TCanvasElement {
public:
    // Marks the element interactive so hit tests consider it; every handler only logs, so the
    // order of log entries is the order of calls.
    TLoggingElement(const std::string& id, int32_t zOrder, TRectangle area, std::vector<std::string>& log)
        : TCanvasElement(id, zOrder), FArea(area), FLog(log) {
        setInteractive(true);
        onCursorEnter = [this](TCanvasElement&, TPoint, ICanvasViewInformation*) {
            FLog.push_back(getId() + ":enter");
        };
        onCursorLeave = [this](TCanvasElement&) { FLog.push_back(getId() + ":leave"); };
        onCursorMove = [this](TCanvasElement&, TPoint, ICanvasViewInformation*) {
            FLog.push_back(getId() + ":move");
        };
        onCursorDown = [this](TCanvasElement&, TPoint, ICanvasViewInformation*, TExtendedMouseButton,
                              TShiftState) { FLog.push_back(getId() + ":down"); };
        onCursorUp = [this](TCanvasElement&, TPoint, ICanvasViewInformation*, TExtendedMouseButton,
                            TShiftState) { FLog.push_back(getId() + ":up"); };
    }

    // isShownOnCanvas returns this flag, so a test can keep an element hit-testable yet out of
    // rendering.
    bool shownOnCanvas = true;
    // Returned by getProjectArea; the update-area recorder stores it when the element's visibility
    // changes or the element is removed.
    TRectangle projectArea = TRectangle::fromValues(1, 2, 3, 4);
    int32_t renderCount = 0;

    bool isShownOnCanvas(const std::string&) const override { return shownOnCanvas; }
    // The area ignores the view, so hit tests depend only on the rectangle given to the
    // constructor.
    TRectangle getCanvasArea(const ICanvasViewInformation*) const override { return FArea; }
    TRectangle getProjectArea(const ICanvasViewInformation*) const override { return projectArea; }
    // Counts and logs each call so tests see which elements drew and in what order.
    void render(const TRectangleList&, TBaseBitmap&, const ICanvasViewInformation*) override {
        ++renderCount;
        FLog.push_back(getId() + ":render");
    }

private:
    TRectangle FArea;
    // Refers to the fixture's log, so an element must not outlive the fixture.
    std::vector<std::string>& FLog;
};

constexpr TExtendedMouseButton kLeft = TExtendedMouseButton::embLeft;

// A whole-canvas element like the tool interoperator, a handle above it and
// the temporary interoperator at the top, disabled.
struct TCanvasElementStackTest : ::testing::Test {
    std::vector<std::string> log;
    TCanvasElementStack stack;
    TTestCanvasView view;
    TLoggingElement* tool = nullptr;
    TLoggingElement* handle = nullptr;
    TLoggingElement* temporaryTool = nullptr;

    void SetUp() override {
        // Tool covers canvas 0..299 on both axes and handle covers 100..109; z orders 10000, 20000
        // and 100000 put handle above tool and the temporary element above both.
        tool = add("tool", 10000, TRectangle::fromValues(0, 0, 300, 300));
        handle = add("handle", 20000, TRectangle::fromValues(100, 100, 10, 10));
        temporaryTool = add("temporary", 100000, TRectangle::fromValues(0, 0, 300, 300));
        // Enabled, the temporary element takes every press (see
        // theEnabledTemporaryInteroperatorTakesEveryPress), so most tests keep it out of the way.
        temporaryTool->setEnabled(false);
        // Elements are added unsorted, so the order is set once here, before any hit test or
        // render.
        stack.sortElements();
        // Drops anything logged during setup so each test sees only its own events.
        log.clear();
    }

    TLoggingElement* add(const std::string& id, int32_t zOrder, TRectangle area) {
        auto element = std::make_unique<TLoggingElement>(id, zOrder, area, log);
        element->setVisible(true);
        // addElement returns the stored base pointer; the stack takes the unique_ptr, so these raw
        // pointers dangle once an element is removed.
        return static_cast<TLoggingElement*>(stack.addElement(std::move(element), false));
    }

    std::vector<std::string> takeLog() {
        // Swapping hands back everything logged so far and leaves the log empty for the next step.
        std::vector<std::string> result;
        result.swap(log);
        return result;
    }
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(TCanvasElementStackTest, hitTestsFromTheTop) {
    // (105, 105) lies in both tool and handle; the handle is chosen because it is the enabled,
    // interactive element with the highest z order there.
    stack.cursorMove(TPoint{105, 105}, &view);
    EXPECT_EQ(stack.getElementUnderCursor(), handle);
    EXPECT_TRUE(handle->getMouseOver());
    stack.cursorMove(TPoint{20, 20}, &view);
    EXPECT_EQ(stack.getElementUnderCursor(), tool);
    EXPECT_FALSE(handle->getMouseOver());
    // Moving from handle to tool logs the old element's leave before the new element's enter, and
    // each move sends enter before move.
    EXPECT_EQ(takeLog(), (Log{"handle:enter", "handle:move", "handle:leave", "tool:enter", "tool:move"}));

    // Hidden, disabled or non-interactive elements are passed over.
    for (auto change :
         {+[](TCanvasElement& e) { e.setVisible(false); }, +[](TCanvasElement& e) { e.setEnabled(false); },
          +[](TCanvasElement& e) { e.setInteractive(false); }}) {
        // Each change alone must make the stack pass over the handle; all three flags are restored
        // before the next change is tried.
        change(*handle);
        stack.cursorMove(TPoint{105, 105}, &view);
        EXPECT_EQ(stack.getElementUnderCursor(), tool);
        handle->setVisible(true);
        handle->setEnabled(true);
        handle->setInteractive(true);
    }
}

TEST_F(TCanvasElementStackTest, aPressedElementCapturesUntilTheRelease) {
    stack.cursorMove(TPoint{105, 105}, &view);
    stack.cursorDown(TPoint{105, 105}, &view, kLeft, TShiftState{});
    EXPECT_EQ(stack.getCapturingElement(), handle);
    takeLog();
    // Moves far off the handle still go to it, with no hit test.
    stack.cursorMove(TPoint{5, 5}, &view);
    stack.cursorMove(TPoint{250, 250}, &view);
    EXPECT_EQ(takeLog(), (Log{"handle:move", "handle:move"}));
    // The release goes to the capturing element although (250, 250) is off its area.
    stack.cursorUp(TPoint{250, 250}, &view, kLeft, TShiftState{});
    EXPECT_EQ(stack.getCapturingElement(), nullptr);
    // After the release a hit test finds the element under the cursor.
    EXPECT_EQ(takeLog(), (Log{"handle:up", "handle:leave", "tool:enter"}));
    stack.cursorMove(TPoint{250, 250}, &view);
    // A plain move over the element already under the cursor still sends enter before move.
    EXPECT_EQ(takeLog(), (Log{"tool:enter", "tool:move"}));
}

TEST_F(TCanvasElementStackTest, theEnabledTemporaryInteroperatorTakesEveryPress) {
    temporaryTool->setEnabled(true);
    // Over the handle, over the tool only, and the top-right corner pixel: each press is captured
    // by the temporary element.
    for (TPoint position : {TPoint{105, 105}, TPoint{20, 20}, TPoint{299, 0}}) {
        stack.cursorDown(position, &view, kLeft, TShiftState{});
        EXPECT_EQ(stack.getCapturingElement(), temporaryTool);
        stack.cursorUp(position, &view, kLeft, TShiftState{});
    }
    // The tool manager disables it again and ends its capture.
    temporaryTool->setEnabled(false);
    stack.setCapturingElement(nullptr);
    stack.cursorDown(TPoint{105, 105}, &view, kLeft, TShiftState{});
    // With the temporary element disabled and no capture left, the press falls through to the
    // handle again.
    EXPECT_EQ(stack.getCapturingElement(), handle);
}

TEST_F(TCanvasElementStackTest, aPressWithoutAButtonReachesNoElement) {
    // embNone reaches no handler and sets no capture.
    stack.cursorDown(TPoint{105, 105}, &view, TExtendedMouseButton::embNone, TShiftState{});
    EXPECT_EQ(stack.getCapturingElement(), nullptr);
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(TCanvasElementStackTest, stayingOnOneElementEntersAgainButNeverLeaves) {
    for (int i = 0; i < 3; ++i)
        stack.cursorMove(TPoint{20 + i, 20}, &view);
    EXPECT_EQ(takeLog(),
              (Log{"tool:enter", "tool:move", "tool:enter", "tool:move", "tool:enter", "tool:move"}));
}

TEST_F(TCanvasElementStackTest, aLeaveDuringAPressNotifiesOnce) {
    // The press makes the handle both the capturing element and the one under the cursor, yet
    // leave is sent only once, and both references and the mouse-over flag are cleared.
    stack.cursorDown(TPoint{105, 105}, &view, kLeft, TShiftState{});
    takeLog();
    stack.cursorLeave();
    EXPECT_EQ(takeLog(), (Log{"handle:leave"}));
    EXPECT_EQ(stack.getCapturingElement(), nullptr);
    EXPECT_EQ(stack.getElementUnderCursor(), nullptr);
    EXPECT_FALSE(handle->getMouseOver());

    // Captured by one element while another is under the cursor: both hear it.
    stack.cursorMove(TPoint{20, 20}, &view);
    // Forces capture onto an element other than the one under the cursor; leave then goes to the
    // capturing element first, then to the one under the cursor.
    stack.setCapturingElement(handle);
    takeLog();
    stack.cursorLeave();
    EXPECT_EQ(takeLog(), (Log{"handle:leave", "tool:leave"}));
}

TEST_F(TCanvasElementStackTest, aViewThatHoldsTheCaptureHitsOutsideTheAreas) {
    // With tool and the temporary element disabled only the handle is eligible, and (5, 5) is
    // outside its area.
    tool->setEnabled(false);
    stack.cursorMove(TPoint{5, 5}, &view);
    EXPECT_EQ(stack.getElementUnderCursor(), nullptr);
    // Once the view reports that it holds the capture, the handle is hit although (5, 5) lies
    // outside its area.
    view.captured = true;
    stack.cursorMove(TPoint{5, 5}, &view);
    EXPECT_EQ(stack.getElementUnderCursor(), handle);
}

TEST_F(TCanvasElementStackTest, removingTheCapturingElementLeavesNoReference) {
    stack.cursorDown(TPoint{105, 105}, &view, kLeft, TShiftState{});
    ASSERT_EQ(stack.getCapturingElement(), handle);
    ASSERT_EQ(stack.getElementUnderCursor(), handle);
    // Removal frees the owned element and clears the capture and under-cursor references to it;
    // the local pointer is nulled because it now dangles.
    stack.removeElement("handle");
    handle = nullptr;
    EXPECT_EQ(stack.getCapturingElement(), nullptr);
    EXPECT_EQ(stack.getElementUnderCursor(), nullptr);
    EXPECT_EQ(stack.findElement("handle"), nullptr);
    takeLog();
    // Nothing of the freed element is touched by what follows.
    stack.cursorMove(TPoint{105, 105}, &view);
    stack.cursorUp(TPoint{105, 105}, &view, kLeft, TShiftState{});
    stack.cursorLeave();
    // The move finds tool (enter, move), the release with no capture hit-tests again (enter), and
    // leave reaches tool only.
    EXPECT_EQ(takeLog(), (Log{"tool:enter", "tool:move", "tool:enter", "tool:leave"}));
}

TEST_F(TCanvasElementStackTest, anElementThatRemovesItselfInItsHandler) {
    // The handler removes and frees the element during cursorDown; afterwards no capture may
    // remain, and the next hit test finds tool.
    handle->onCursorDown = [this](TCanvasElement&, TPoint, ICanvasViewInformation*, TExtendedMouseButton,
                                  TShiftState) { stack.removeElement("handle"); };
    stack.cursorDown(TPoint{105, 105}, &view, kLeft, TShiftState{});
    EXPECT_EQ(stack.getCapturingElement(), nullptr);
    stack.cursorMove(TPoint{105, 105}, &view);
    EXPECT_EQ(stack.getElementUnderCursor(), tool);
}

TEST_F(TCanvasElementStackTest, anOwnedElementFreedWhileOnTheStackIsForgotten) {
    // Added by raw pointer: getAutoFree is false, so the stack does not free it, and the test
    // destroys it itself while it holds the capture.
    auto ownHandle =
        std::make_unique<TLoggingElement>("own", 50000, TRectangle::fromValues(0, 0, 50, 50), log);
    ownHandle->setVisible(true);
    stack.addElement(ownHandle.get(), true);
    EXPECT_FALSE(ownHandle->getAutoFree());
    stack.cursorDown(TPoint{10, 10}, &view, kLeft, TShiftState{});
    ASSERT_EQ(stack.getCapturingElement(), ownHandle.get());
    // Destroying the element takes it off the stack and clears both references, so the next move
    // hits tool.
    ownHandle.reset();
    EXPECT_EQ(stack.getCapturingElement(), nullptr);
    EXPECT_EQ(stack.getElementUnderCursor(), nullptr);
    EXPECT_EQ(stack.findElement("own"), nullptr);
    stack.cursorMove(TPoint{10, 10}, &view);
    EXPECT_EQ(stack.getElementUnderCursor(), tool);
}

TEST_F(TCanvasElementStackTest, removingAnElementTheStackDoesNotOwnKeepsIt) {
    // A local element the stack does not own; removal unlinks it and detaches its update-area
    // recorder without destroying it.
    TLoggingElement own("own", 50, TRectangle::fromValues(0, 0, 5, 5), log);
    stack.addElement(&own, true);
    stack.removeElement("own");
    EXPECT_EQ(stack.findElement("own"), nullptr);
    EXPECT_EQ(own.getUpdateAreaRecorder(), nullptr);
    own.setVisible(true); // records nothing, uses no stack
    // An unknown id is ignored, and the three fixture elements remain.
    stack.removeElement("no such element");
    EXPECT_EQ(stack.getElementCount(), 3);
}

TEST_F(TCanvasElementStackTest, sortsAndFindsElements) {
    add("low", 5, TRectangle{});
    // Same z order as tool; the expected list pins only the z values, not which of the two 10000
    // entries comes first.
    add("same", 10000, TRectangle{});
    stack.sortElements();
    std::vector<int32_t> orders;
    for (int32_t i = 0; i < stack.getElementCount(); ++i)
        orders.push_back(stack.getElement(i)->getZOrderPosition());
    EXPECT_EQ(orders, (std::vector<int32_t>{5, 10000, 10000, 20000, 100000}));
    EXPECT_EQ(stack.findElement("handle"), handle);
    // Ids are matched case-sensitively.
    EXPECT_EQ(stack.findElement("HANDLE"), nullptr);
}

TEST_F(TCanvasElementStackTest, viewBoundElementsShowAndHitOnlyInTheirView) {
    TTestCanvasView preview;
    preview.canvasId = cCanvasIdPreviewWindow;
    // Bound elements get their view from bindElements; unbound ones keep a null view.
    handle->setCanvasViewBound(true);
    stack.bindElements(&view);
    EXPECT_EQ(handle->getCanvasViewInformation(), &view);
    EXPECT_EQ(tool->getCanvasViewInformation(), nullptr);

    // In the preview view the bound handle is skipped and the tool below it is hit.
    stack.cursorMove(TPoint{105, 105}, &preview);
    EXPECT_EQ(stack.getElementUnderCursor(), tool);
    stack.cursorMove(TPoint{105, 105}, &view);
    EXPECT_EQ(stack.getElementUnderCursor(), handle);

    TBaseBitmap bitmap;
    TRectangleList areas;
    areas.add(TRectangle::fromValues(0, 0, 10, 10));
    takeLog();
    // Render visits the elements in ascending z order.
    stack.render(areas, bitmap, &preview);
    // The handle is bound to the other view; the disabled element still draws.
    EXPECT_EQ(takeLog(), (Log{"tool:render", "temporary:render"}));
    stack.render(areas, bitmap, &view);
    EXPECT_EQ(takeLog(), (Log{"tool:render", "handle:render", "temporary:render"}));
}

TEST_F(TCanvasElementStackTest, elementsNotBoundHitEverywhereButDrawOnlyWhereShown) {
    // Not shown on this canvas: the handle is still hit, but it is never rendered, while tool and
    // the disabled temporary element render once each.
    handle->shownOnCanvas = false;
    stack.cursorMove(TPoint{105, 105}, &view);
    EXPECT_EQ(stack.getElementUnderCursor(), handle);
    TBaseBitmap bitmap;
    TRectangleList areas;
    areas.add(TRectangle::fromValues(0, 0, 10, 10));
    stack.render(areas, bitmap, &view);
    EXPECT_EQ(handle->renderCount, 0);
    EXPECT_EQ(tool->renderCount, 1);
    EXPECT_EQ(temporaryTool->renderCount, 1);
}

TEST_F(TCanvasElementStackTest, areasAreRecordedPerView) {
    TCanvasUpdateAreaRecorder& recorder = stack.getUpdateAreaRecorder();
    // clear empties every list, so the checks below see only what this test records.
    recorder.clear();
    // Hiding an unbound element records its project area in the default list and plans a full
    // update.
    tool->setVisible(false);
    ASSERT_NE(recorder.get(), nullptr);
    EXPECT_EQ(recorder.get()->get(0), tool->projectArea);
    EXPECT_TRUE(tool->getPlanFullUpdate());

    // A view-bound element records under its view's id when bound.
    handle->setCanvasViewBound(true);
    handle->projectArea = TRectangle::fromValues(7, 7, 2, 2);
    stack.bindElements(&view);
    TRectangleList collected;
    // Collecting for the work window yields one rectangle, the bound handle's area, without the
    // tool's area from the default list; no preview list is created.
    stack.collectAreasToRender(cCanvasIdWorkWindow, collected);
    ASSERT_EQ(collected.getCount(), 1);
    EXPECT_EQ(collected.get(0), handle->projectArea);
    EXPECT_EQ(recorder.get(cCanvasIdPreviewWindow), nullptr);

    // Removing a visible element records its area for the next repaint.
    stack.removeElement("temporary");
    EXPECT_TRUE(recorder.get()->isCovering(TRectangle::fromValues(1, 2, 3, 4)));

    // finalizeRendering drops the default list and the per-view lists.
    stack.finalizeRendering();
    EXPECT_EQ(recorder.get(), nullptr);
    EXPECT_EQ(recorder.get(cCanvasIdWorkWindow), nullptr);
}
