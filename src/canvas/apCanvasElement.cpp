/*
 * Implements the base behaviour of a canvas element. A change of state records the element's
 * current project area with the update area recorder its stack handed it, and plans a full update.
 * Binding to a view decides which canvas a view-bound element appears on. The default areas are
 * empty and every canvas shows the element, so a subclass overrides them to have anything to draw
 * or hit. Rendering a single rectangle wraps it in a list and goes through the list overload.
 */
#include "canvas/apCanvasElement.h"

#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apCanvasUpdateAreaRecorder.h"

namespace qv {

TCanvasElement::TCanvasElement(const std::string& id, int32_t zOrderPosition)
    : FId(id), FZOrderPosition(zOrderPosition) {}

TCanvasElement::~TCanvasElement() {
    // Leaving the stack first removes its entry there, and clears any capture or under-cursor
    // pointer to this element, before the memory goes.
    if (FStack != nullptr) FStack->forgetElement(this);
    FCanvasViewInformation = nullptr;
}

void TCanvasElement::setVisible(bool value) {
    if (value == FVisible) return;
    FPlanFullUpdate = true;
    // The area is taken while the old state still holds, so the region shown before the change
    // gets repainted; nothing is recorded while the element is on no stack.
    addPendingUpdateArea(getProjectArea(FCanvasViewInformation));
    FVisible = value;
}

void TCanvasElement::setEnabled(bool value) {
    if (value == FEnabled) return;
    FPlanFullUpdate = true;
    addPendingUpdateArea(getProjectArea(FCanvasViewInformation));
    FEnabled = value;
}

bool TCanvasElement::isShownOnCanvas(const std::string& /*canvasId*/) const {
    return true;
}

TRectangle TCanvasElement::getCanvasArea(const ICanvasViewInformation* /*canvasViewInformation*/) const {
    return TRectangle::emptyRectangle();
}

TRectangle TCanvasElement::getProjectArea(const ICanvasViewInformation* /*canvasViewInformation*/) const {
    return TRectangle::emptyRectangle();
}

void TCanvasElement::setCanvasView(ICanvasViewInformation* view) {
    // Rebinding to the same view returns early, so no duplicate area is recorded.
    if (view == FCanvasViewInformation) return;
    FCanvasViewInformation = view;
    FPlanFullUpdate = true;
    // Unbinding records nothing; removeElement records the area itself before it unbinds.
    if (view != nullptr) addPendingUpdateArea(getProjectArea(view));
}

void TCanvasElement::addPendingUpdateArea(const TRectangle& area) {
    if (FUpdateAreaRecorder == nullptr) return;
    if (FCanvasViewInformation != nullptr)
        FUpdateAreaRecorder->add(FCanvasViewInformation->getCanvasId(), area);
    else
        FUpdateAreaRecorder->add(area);
}

bool TCanvasElement::displaysOnCanvas(const std::string& canvasId) const {
    // A view-bound element shows only on the canvas of the view it is bound to, so while unbound
    // (null view) it shows nowhere.
    if (FCanvasViewBound)
        return FCanvasViewInformation != nullptr && FCanvasViewInformation->getCanvasId() == canvasId &&
               isShownOnCanvas(canvasId);
    return isShownOnCanvas(canvasId);
}

bool TCanvasElement::cursorInRange(TPoint cursorPos, const ICanvasViewInformation* view) const {
    // cursorPos is in canvas pixels, so it is matched against the canvas area in that view, not
    // the project area.
    return getCanvasArea(view).isInArea(cursorPos);
}

void TCanvasElement::render(const TRectangle& projectArea, TBaseBitmap& canvasBitmap,
                            const ICanvasViewInformation* canvasViewInformation) {
    // Wrapping the rectangle lets subclasses implement only the list overload.
    TRectangleList areas;
    areas.add(projectArea);
    render(areas, canvasBitmap, canvasViewInformation);
}

} // namespace qv
