/*
 * Passes cursor events on this canvas element to the tool manager's active tool, converting canvas
 * positions to project coordinates through the view's coordinate calculator. The constructor sets
 * callbacks that call the private handlers. Cursor enter and leave are accepted but do nothing.
 * The element draws nothing and reports the whole visible canvas as its area.
 */
#include "canvas/apToolInteroperatorCanvasOverlay.h"

#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasTypes.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace {

TCanvasTool* activeTool() {
    TToolManager* manager = getToolManager();
    // Returns null when there is no tool manager, and then every handler below does nothing.
    return manager != nullptr ? manager->getActiveTool(false) : nullptr;
}

TFloatPoint toProject(TPoint canvasPos, const ICanvasViewInformation* view) {
    // Without view information the tool gets an empty point instead of a converted position.
    if (view == nullptr) return TFloatPoint::asEmpty();
    return TCanvasCoordinateCalculator::build(*view).canvasToProject(canvasPos);
}

} // namespace

TToolInteroperatorCanvasOverlay::TToolInteroperatorCanvasOverlay(const std::string& id,
                                                                 int32_t zOrderPosition)
    : TCanvasElement(id, zOrderPosition) {
    setVisible(true);
    setInteractive(true);
    onCursorEnter = [](TCanvasElement&, TPoint, ICanvasViewInformation*) {};
    onCursorLeave = [](TCanvasElement&) {};
    // The lambdas capture this, so they are valid only while the overlay lives. The element
    // argument is ignored because the handlers act on the tool, not on the element.
    onCursorMove = [this](TCanvasElement&, TPoint canvasPos, ICanvasViewInformation* view) {
        cursorMoveHandler(canvasPos, view);
    };
    onCursorDown = [this](TCanvasElement&, TPoint canvasPos, ICanvasViewInformation* view,
                          TExtendedMouseButton button,
                          TShiftState) { cursorDownHandler(canvasPos, view, button); };
    onCursorUp = [this](TCanvasElement&, TPoint canvasPos, ICanvasViewInformation* view, TExtendedMouseButton,
                        TShiftState) { cursorUpHandler(canvasPos, view); };
}

TRectangle
TToolInteroperatorCanvasOverlay::getCanvasArea(const ICanvasViewInformation* canvasViewInformation) const {
    if (canvasViewInformation == nullptr) return TRectangle::emptyRectangle();
    // Covering the whole visible area lets the overlay receive the cursor anywhere in view,
    // including outside the project.
    return canvasViewInformation->getVisibleCanvasArea();
}

void TToolInteroperatorCanvasOverlay::cursorMoveHandler(TPoint canvasPos, ICanvasViewInformation* view) {
    if (TCanvasTool* tool = activeTool()) tool->cursorMove(toProject(canvasPos, view));
}

void TToolInteroperatorCanvasOverlay::cursorDownHandler(TPoint canvasPos, ICanvasViewInformation* view,
                                                        TExtendedMouseButton button) {
    // The button is mapped to a draw action. A press that maps to the action already in progress
    // is ignored, so it does not restart the stroke.
    const TCursorDrawAction action = TCanvasTool::cursorButtonToDrawingAction(button);
    TCanvasTool* tool = activeTool();
    if (tool != nullptr && action != tool->getActiveDrawAction())
        tool->cursorStartDraw(action, toProject(canvasPos, view));
}

void TToolInteroperatorCanvasOverlay::cursorUpHandler(TPoint canvasPos, ICanvasViewInformation* view) {
    // The draw ends whichever button is released; the button and the modifier keys are not passed
    // on.
    if (TCanvasTool* tool = activeTool()) tool->cursorEndDraw(toProject(canvasPos, view));
}

} // namespace qv
