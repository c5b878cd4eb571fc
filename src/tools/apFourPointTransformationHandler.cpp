/*
 * Shows a TFourPointTransformation as canvas elements and turns cursor and key input into edits of
 * that geometry. The elements are handle overlays, four edge direction lines and one invisible
 * interaction element, all placed on a canvas element stack. The mode given at construction
 * decides which handle overlays exist and which edits are allowed. On a press,
 * FInitialTransformation is saved; each later move restores that state and applies the edit again
 * for the current position; the release finalizes. Every edit ends in updateTransformation, which
 * reverts oversized results, places the overlays and fires the change events. setup must come
 * before any input, and tearDown undoes it.
 */
#include "tools/apFourPointTransformationHandler.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apDirectionLineCanvasOverlay.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apShapedCanvasOverlay.h"
#include "core/apMath.h"
#include "tools/framework/apInputUtils.h"

namespace qv {

namespace fourPointHandler {

using THandle = TFourPointTransformation::THandleType;
using TShape = TTransformationHandleCanvasOverlay::TShapeType;

// Built once on first call and returned by reference; the eight names match the kKeyMoves entries.
const std::vector<std::string>& moveShortCutNames() {
    static const std::vector<std::string> names{"shortCutMoveObjectRight",     "shortCutMoveObjectLeft",
                                                "shortCutMoveObjectUp",        "shortCutMoveObjectDown",
                                                "shortCutMoveObjectRight10px", "shortCutMoveObjectLeft10px",
                                                "shortCutMoveObjectUp10px",    "shortCutMoveObjectDown10px"};
    return names;
}

// Holds every shortcut name that processKeyToggle tests: the eight moves, the two flips and the
// seven kKeyRotations names. isShortCutUsed checks against this list.
const std::vector<std::string>& allShortCutNames() {
    static const std::vector<std::string> names{"shortCutMoveObjectRight",
                                                "shortCutMoveObjectLeft",
                                                "shortCutMoveObjectUp",
                                                "shortCutMoveObjectDown",
                                                "shortCutMoveObjectRight10px",
                                                "shortCutMoveObjectLeft10px",
                                                "shortCutMoveObjectUp10px",
                                                "shortCutMoveObjectDown10px",
                                                "miFlipFramesHorizontal",
                                                "miFlipFramesVertical",
                                                "shortCutRotateObjectClockwise",
                                                "shortCutRotateObjectClockwise5",
                                                "shortCutRotateObjectCounterClockwise",
                                                "shortCutRotateObjectCounterClockwise5",
                                                "miRotateFrames90Ccw",
                                                "miRotateFrames90Cw",
                                                "miRotateFrames180"};
    return names;
}

struct TKeyMove {
    const char* name;
    double dx, dy;
};
// Offsets are in project pixels with y growing downward, so Up is negative.
constexpr TKeyMove kKeyMoves[] = {
    {"shortCutMoveObjectRight", 1, 0},      {"shortCutMoveObjectLeft", -1, 0},
    {"shortCutMoveObjectUp", 0, -1},        {"shortCutMoveObjectDown", 0, 1},
    {"shortCutMoveObjectRight10px", 10, 0}, {"shortCutMoveObjectLeft10px", -10, 0},
    {"shortCutMoveObjectUp10px", 0, -10},   {"shortCutMoveObjectDown10px", 0, 10}};

struct TKeyRotation {
    const char* name;
    double degree;
};
// Clockwise names carry negative degrees, the same sign that rotate90Cw passes to rotate.
constexpr TKeyRotation kKeyRotations[] = {{"shortCutRotateObjectClockwise", -1},
                                          {"shortCutRotateObjectClockwise5", -5},
                                          {"shortCutRotateObjectCounterClockwise", 1},
                                          {"shortCutRotateObjectCounterClockwise5", 5},
                                          {"miRotateFrames90Ccw", 90},
                                          {"miRotateFrames90Cw", -90},
                                          {"miRotateFrames180", 180}};

bool keyMatches(const char* name, uint16_t key, TShiftState extraKeys) {
    return activeShortcutMatches(name, key, extraKeys);
}

} // namespace fourPointHandler

using namespace fourPointHandler;

// ---------------------------------------------------------------------------
// Interaction element

TFourPointTransformationHandler::TInteractionCanvasElement::TInteractionCanvasElement(
    TFourPointTransformationHandler& handler)
    : TCanvasElement(cInteractionElementId, kInteractionZOrder), FTransformationHandler(handler) {}

// With no view the scale falls back to 1. setDisplayScale moves the overlays again only when the
// scale actually changed.
void TFourPointTransformationHandler::TInteractionCanvasElement::prepareRendering() {
    const ICanvasViewInformation* view = getCanvasViewInformation();
    FTransformationHandler.setDisplayScale(view != nullptr ? view->getScale() : 1.0f);
}

// The element covers the whole visible canvas, so it receives the cursor anywhere in the view that
// no handle overlay takes. A press outside the object therefore reaches it and starts a rotation.
// Without a view it covers nothing.
TRectangle TFourPointTransformationHandler::TInteractionCanvasElement::getCanvasArea(
    const ICanvasViewInformation* canvasViewInformation) const {
    return canvasViewInformation != nullptr ? canvasViewInformation->getVisibleCanvasArea()
                                            : TRectangle::emptyRectangle();
}

// Same rule in project coordinates: the visible project area, or an empty rectangle without a
// view.
TRectangle TFourPointTransformationHandler::TInteractionCanvasElement::getProjectArea(
    const ICanvasViewInformation* canvasViewInformation) const {
    return canvasViewInformation != nullptr ? canvasViewInformation->getVisibleProjectArea()
                                            : TRectangle::emptyRectangle();
}

// Draws nothing; the element exists only to receive cursor events.
void TFourPointTransformationHandler::TInteractionCanvasElement::render(const TRectangleList&, TBaseBitmap&,
                                                                        const ICanvasViewInformation*) {}

// ---------------------------------------------------------------------------
// Lifecycle

TFourPointTransformationHandler::TFourPointTransformationHandler(TMode mode) : FMode(mode) {
    // Handle values 1 to 8 run from hetTopLeft to hetLeftCenter, and 9 is hetReferencePoint. So
    // only the free mode gets a reference point overlay together with the size handles, and both
    // resize modes get the eight size handles without one.
    switch (mode) {
    case TMode::fptmFree:
        for (uint8_t value = 1; value <= 9; ++value)
            createHandleOverlay(static_cast<THandle>(value));
        break;
    case TMode::fptmRotateOnly:
        createHandleOverlay(THandle::hetReferencePoint);
        break;
    case TMode::fptmSkewOnly:
        for (THandle edge : {THandle::hetTopCenter, THandle::hetRightCenter, THandle::hetBottomCenter,
                             THandle::hetLeftCenter})
            createHandleOverlay(edge);
        break;
    case TMode::fptmResizeOnly:
    case TMode::fptmOrthogonalResizeAndCenteredRotateOnly:
        for (uint8_t value = 1; value <= 8; ++value)
            createHandleOverlay(static_cast<THandle>(value));
        break;
    }
    // The four edge lines are created in every mode but are never interactive, so they do not take
    // the cursor from the handles.
    FTopEdgeOverlay = std::make_unique<TDirectionLineCanvasOverlay>(cTopEdgeId, kEdgeLineZOrder);
    FRightEdgeOverlay = std::make_unique<TDirectionLineCanvasOverlay>(cRightEdgeId, kEdgeLineZOrder);
    FBottomEdgeOverlay = std::make_unique<TDirectionLineCanvasOverlay>(cBottomEdgeId, kEdgeLineZOrder);
    FLeftEdgeOverlay = std::make_unique<TDirectionLineCanvasOverlay>(cLeftEdgeId, kEdgeLineZOrder);
    for (TCanvasElement* line : {static_cast<TCanvasElement*>(FTopEdgeOverlay.get()),
                                 static_cast<TCanvasElement*>(FRightEdgeOverlay.get()),
                                 static_cast<TCanvasElement*>(FBottomEdgeOverlay.get()),
                                 static_cast<TCanvasElement*>(FLeftEdgeOverlay.get())})
        prepareElement(*line, false);
    // The interaction element is created after the handle overlays. Its z-order, not its creation
    // order, decides which element wins the cursor.
    FInteractionCanvasElement = std::make_unique<TInteractionCanvasElement>(*this);
    prepareElement(*FInteractionCanvasElement, true);
}

// Removes the elements from the stack they were added to, which still points at them; the handler
// owns them.
TFourPointTransformationHandler::~TFourPointTransformationHandler() {
    tearDown();
}

// The element id is the prefix followed by the enumeration name, for example the prefix plus
// "hetTopLeft". handleOfElement strips the prefix to recover the handle. Each size handle gets its
// own z-order from its enumeration value, and the reference point gets a fixed one.
void TFourPointTransformationHandler::createHandleOverlay(THandleType handle) {
    const bool referencePoint = handle == THandle::hetReferencePoint;
    auto overlay = std::make_unique<TTransformationHandleCanvasOverlay>(
        std::string(cHandleIdPrefix) + TFourPointTransformation::getHandleTypeName(handle),
        referencePoint ? kReferencePointZOrder : kHandleZOrderBase + int32_t(handle),
        referencePoint ? TShape::htObjectCenter : TShape::htSize);
    prepareElement(*overlay, true);
    FHandleOverlays[handle] = std::move(overlay);
}

// setAutoFree(false) because the handler's unique_ptrs own the elements. Every element starts
// disabled and hidden until enableElements and showCanvasElements are called. Only interactive
// elements get the cursor callbacks, and each callback passes the element on so the handler can
// tell which one was hit.
void TFourPointTransformationHandler::prepareElement(TCanvasElement& element, bool interactive) {
    element.setAutoFree(false);
    element.setCanvasViewBound(true);
    element.setEnabled(false);
    element.setVisible(false);
    element.setInteractive(interactive);
    if (!interactive) return;
    element.onCursorEnter = [this](TCanvasElement& e, TPoint pos, ICanvasViewInformation* view) {
        cursorEnter(e, pos, view);
    };
    element.onCursorLeave = [this](TCanvasElement& e) { cursorLeave(e); };
    element.onCursorMove = [this](TCanvasElement& e, TPoint pos, ICanvasViewInformation* view) {
        cursorMove(e, pos, view);
    };
    element.onCursorDown = [this](TCanvasElement& e, TPoint pos, ICanvasViewInformation* view,
                                  TExtendedMouseButton button,
                                  TShiftState shift) { cursorDown(e, pos, view, button, shift); };
    element.onCursorUp = [this](TCanvasElement& e, TPoint pos, ICanvasViewInformation* view,
                                TExtendedMouseButton button,
                                TShiftState shift) { cursorUp(e, pos, view, button, shift); };
}

// Visits the interaction element, the handle overlays in map order, then the four edge lines.
// setup, tearDown, enable and disable all go through here, so an element left out would never be
// added or removed.
void TFourPointTransformationHandler::forEachElement(const std::function<void(TCanvasElement&)>& action) {
    action(*FInteractionCanvasElement);
    for (auto& [handle, overlay] : FHandleOverlays)
        action(*overlay);
    action(*FTopEdgeOverlay);
    action(*FRightEdgeOverlay);
    action(*FBottomEdgeOverlay);
    action(*FLeftEdgeOverlay);
}

// tearDown first, so a second setup does not add the elements twice or keep a stale stack.
void TFourPointTransformationHandler::setup(TCanvasElementStack& canvasElementStack,
                                            const TFloatPoint& position, TPoint sourceSize,
                                            TPoint targetSize) {
    tearDown();
    FCanvasElementStack = &canvasElementStack;
    resetTransformation(position, sourceSize, targetSize);
    // The stack binds its view-bound elements when the cursor enters a view;
    // the cursor may be over the view already (a tool sets up on a click).
    TDrawingFramework* framework = getDrawingFramework();
    ICanvasViewInformation* view = framework != nullptr ? framework->getActiveDrawingArea() : nullptr;
    forEachElement([this, view](TCanvasElement& element) {
        FCanvasElementStack->addElement(&element, false);
        if (view != nullptr) element.setCanvasView(view);
    });
    FCanvasElementStack->sortElements();
    updateTransformation();
}

// Truncating and adding half a pixel puts the top-left at a pixel middle; for example (3.7, 2.2)
// becomes (3.5, 2.5). The previous state is set equal to it, so the first later edit is compared
// against this initial placement.
void TFourPointTransformationHandler::resetTransformation(const TFloatPoint& position, TPoint sourceSize,
                                                          TPoint targetSize) {
    const TFloatPoint topLeft = position.truncate().add(0.5, 0.5);
    FTransformation.initialize(topLeft, sourceSize, targetSize);
    FPreviousTransformation.assign(FTransformation);
}

// Hiding and disabling come before removal so the elements are inert even if the stack no longer
// holds them. Clearing FCursorDownPos ends any press, which moveAt and cursorUp check. An empty
// transformation makes applyTransformationHandlesToOverlays do nothing until the next setup.
void TFourPointTransformationHandler::tearDown() {
    hideCanvasElements();
    disableCanvasElements();
    // Only from a stack that still holds the elements: a project may have
    // freed its stack before the handler's owner tore it down.
    if (FCanvasElementStack != nullptr)
        forEachElement([this](TCanvasElement& element) {
            if (element.getStack() == FCanvasElementStack)
                FCanvasElementStack->removeElement(element.getId());
        });
    FCanvasElementStack = nullptr;
    FIsCursorInObjectArea = false;
    FCursorDownPos = TFloatPoint::asEmpty();
    FTransformation.reset();
    FPreviousTransformation.reset();
    FInitialTransformation.reset();
}

void TFourPointTransformationHandler::setHandlesVisibility(bool visible) {
    for (auto& [handle, overlay] : FHandleOverlays)
        overlay->setVisible(visible);
}

void TFourPointTransformationHandler::setEdgeLinesVisibility(bool visible) {
    FTopEdgeOverlay->setVisible(visible);
    FRightEdgeOverlay->setVisible(visible);
    FBottomEdgeOverlay->setVisible(visible);
    FLeftEdgeOverlay->setVisible(visible);
}

// The edge lines follow FEnableEdgeLines when shown, but are always hidden when hiding.
void TFourPointTransformationHandler::setElementsVisibility(bool visible) {
    setHandlesVisibility(visible);
    if (FEnableEdgeLines || !visible) setEdgeLinesVisibility(visible);
    FInteractionCanvasElement->setVisible(visible);
}

void TFourPointTransformationHandler::showCanvasElements() {
    setElementsVisibility(true);
}

void TFourPointTransformationHandler::hideCanvasElements() {
    setElementsVisibility(false);
}

void TFourPointTransformationHandler::enableElements() {
    forEachElement([](TCanvasElement& element) { element.setEnabled(true); });
}

void TFourPointTransformationHandler::disableCanvasElements() {
    forEachElement([](TCanvasElement& element) { element.setEnabled(false); });
}

// Places the overlays again from the current geometry without reporting a change.
void TFourPointTransformationHandler::refresh() {
    applyTransformationHandlesToOverlays();
}

// ---------------------------------------------------------------------------
// Commands

void TFourPointTransformationHandler::flipHorizontal() {
    // The commands edit FTransformation directly and let updateTransformation check the size
    // limits and report. They leave FInitialTransformation alone and do not call
    // finalizeTransformationChange.
    FTransformation.flipHorizontal();
    updateTransformation();
}

void TFourPointTransformationHandler::flipVertical() {
    FTransformation.flipVertical();
    updateTransformation();
}

void TFourPointTransformationHandler::rotate90Ccw() {
    FTransformation.rotate(90);
    updateTransformation();
}

void TFourPointTransformationHandler::rotate90Cw() {
    FTransformation.rotate(-90);
    updateTransformation();
}

void TFourPointTransformationHandler::setReferencePoint(TFourPointTransformation::TReferencePointDock dock) {
    FTransformation.setReferencePoint(dock);
    updateTransformation();
}

void TFourPointTransformationHandler::setReferencePointUndocked(const TFloatPoint& position) {
    // A snap distance of 0 stores the point and keeps the current dock. The rpdNone call then
    // clears the dock without moving the point, so the point stays where it was given and no
    // longer follows the corners.
    FTransformation.setReferencePoint(position, 0.0);
    FTransformation.setReferencePoint(TFourPointTransformation::TReferencePointDock::rpdNone);
    updateTransformation();
}

void TFourPointTransformationHandler::setTopLeft(const TFloatPoint& position) {
    FTransformation.realign(position);
    updateTransformation();
}

TFloatPoint TFourPointTransformationHandler::getTopLeft() const {
    return FTransformation.getPosition(THandle::hetTopLeft);
}

void TFourPointTransformationHandler::setRelativeReferencePoint(bool relative) {
    // Only the flag changes; the geometry is the same, so there is nothing to report.
    FTransformation.setRelativeReferencePoint(relative);
}

// ---------------------------------------------------------------------------
// Queries

bool TFourPointTransformationHandler::isShortCutUsed(TShortCut shortCut) const {
    // Any std::logic_error raised by the shortcut lookup gives false.
    try {
        return activeShortcuts().matchesAny(allShortCutNames(), shortCut);
    } catch (const std::logic_error&) {
        return false;
    }
}

// Returns hetNone for the interaction element and for ids without the handle prefix. For other ids
// it uses handleTypeFromName, which also gives hetNone for an unknown name.
TFourPointTransformationHandler::THandleType
TFourPointTransformationHandler::handleOfElement(const TCanvasElement& element) const {
    if (isInteractionElement(element)) return THandle::hetNone;
    const std::string& id = element.getId();
    const std::string prefix = cHandleIdPrefix;
    if (id.compare(0, prefix.size(), prefix) != 0) return THandle::hetNone;
    return TFourPointTransformation::handleTypeFromName(id.substr(prefix.size()));
}

bool TFourPointTransformationHandler::isInteractionElement(const TCanvasElement& element) const {
    return &element == FInteractionCanvasElement.get();
}

TTransformationHandleCanvasOverlay*
TFourPointTransformationHandler::getHandleOverlay(THandleType handle) const {
    const auto found = FHandleOverlays.find(handle);
    return found != FHandleOverlays.end() ? found->second.get() : nullptr;
}

// Only handles that have an overlay in the current mode can count.
bool TFourPointTransformationHandler::isAnyHandleActive(THandleTypeSet handles) const {
    for (const auto& [handle, overlay] : FHandleOverlays)
        if (handles.contains(handle) && overlay->getMouseOver()) return true;
    return false;
}

// Reads the hover state of the interaction element only.
bool TFourPointTransformationHandler::isNoHandleActive() const {
    return FInteractionCanvasElement->getMouseOver();
}

// The first hovered overlay in map order wins, or hetNone if none is hovered.
TFourPointTransformationHandler::THandleType TFourPointTransformationHandler::getActiveHandle() const {
    for (const auto& [handle, overlay] : FHandleOverlays)
        if (overlay->getMouseOver()) return handle;
    return THandle::hetNone;
}

// Both key tests read the live keyboard state, not the state of an event.
bool TFourPointTransformationHandler::isPlaceSingleFrameKeyActive() const {
    return TInputUtils::isAltDown();
}

bool TFourPointTransformationHandler::isPlaceAllFramesKeyActive() const {
    return TInputUtils::isCtrlDown();
}

// Skew-only and resize-only handlers cannot rotate, either by cursor or by key.
bool TFourPointTransformationHandler::isRotatingMode() const {
    return FMode == TMode::fptmFree || FMode == TMode::fptmRotateOnly ||
           FMode == TMode::fptmOrthogonalResizeAndCenteredRotateOnly;
}

bool TFourPointTransformationHandler::canMoveReferencePoint() const {
    return FMode == TMode::fptmFree || FMode == TMode::fptmRotateOnly;
}

// The angle is truncated to whole degrees and folded into 0..179, so opposite directions get the
// same cursor. For example, -30 gives -30 % 180 = -30, then +180 and % 180 gives 150, which falls
// in 114..158 and returns 51. An angle of 200 folds to 20 and returns 49, as does any non-finite
// angle.
int32_t TFourPointTransformationHandler::getCursorForAngle(double angle) {
    if (!std::isfinite(angle)) return 49;
    const int64_t degrees = ((apMath::truncToInt64(angle) % 180) + 180) % 180;
    if (degrees >= 23 && degrees <= 77) return 52;
    if (degrees >= 78 && degrees <= 113) return 50;
    if (degrees >= 114 && degrees <= 158) return 51;
    return 49;
}

// The tests run in order of priority. First comes rotation outside the object, then Alt or Ctrl
// over the object when a stamp callback is set, then the reference point and the skew cases for
// edges. After that, Ctrl on a size handle in free mode applies, and then the direction cursors. A
// corner uses the mean angle of its two edges; for edges at 0 and 90 degrees the mean is 45, which
// returns 52. The result is 0 when the cursor is over none of this handler's elements.
int32_t TFourPointTransformationHandler::getCursor() const {
    const TFlags flags = currentFlags();
    const bool overInteraction = FInteractionCanvasElement->getMouseOver();
    if (overInteraction && !FIsCursorInObjectArea && isRotatingMode()) return 15;
    if (overInteraction && FIsCursorInObjectArea && flags.alt && onStamp) return 56;
    if (overInteraction && FIsCursorInObjectArea && flags.ctrl && onStamp) return 55;
    const THandle handle = getActiveHandle();
    if (handle == THandle::hetReferencePoint) return 57;
    const bool edge = TFourPointTransformation::isEdgeHandle(handle);
    const bool corner = TFourPointTransformation::isCornerHandle(handle);
    if (edge && ((flags.ctrl && flags.shift && (FMode == TMode::fptmFree || FMode == TMode::fptmSkewOnly)) ||
                 FMode == TMode::fptmSkewOnly))
        return 54;
    if ((edge || corner) && flags.ctrl && FMode == TMode::fptmFree) return 26;
    if (edge) return getCursorForAngle(FTransformation.getEdge(handle).FDirection.getAngle());
    if (corner) {
        const double cw = FTransformation.getCwEdge(handle).FDirection.getAngle();
        const double ccw = FTransformation.getCcwEdge(handle).FDirection.getAngle();
        return getCursorForAngle((cw + ccw) / 2);
    }
    if (!overInteraction) return 0;
    return 53;
}

// Builds a language key from the hovered handle and the mode, and returns an empty string when no
// hint applies.
std::string TFourPointTransformationHandler::getHint() const {
    const THandle handle = getActiveHandle();
    const bool resizeMode =
        FMode == TMode::fptmResizeOnly || FMode == TMode::fptmOrthogonalResizeAndCenteredRotateOnly;
    const std::string base = "STRING_CONST.tool.fourPointTransformations.";
    if (TFourPointTransformation::isCornerHandle(handle))
        return getText(base +
                       (resizeMode ? "cornerHandle.resizeOnly.usage.hint" : "cornerHandle.usage.hint"));
    if (TFourPointTransformation::isEdgeHandle(handle)) {
        if (FMode == TMode::fptmSkewOnly) return getText(base + "edgeHandle.skewOnly.usage.hint");
        return getText(base + (resizeMode ? "edgeHandle.resizeOnly.usage.hint" : "edgeHandle.usage.hint"));
    }
    if (handle == THandle::hetReferencePoint) return getText(base + "objectCenterHandle.usage.hint");
    if (FInteractionCanvasElement->getMouseOver() && !FIsCursorInObjectArea && isRotatingMode())
        return getText(base + "rotation.usage.hint");
    return "";
}

// Non-finite geometry fails before any extent is computed. The extent counts the pixels covered
// from both ends inclusive: a top-left x of 0.5 and a bottom-right x of 99.5 give 99 - 0 + 1 =
// 100.
bool TFourPointTransformationHandler::isWithinSizeLimits(const TFourPointTransformation& transformation) {
    if (!transformation.isFinite()) return false;
    const TFloatPoint topLeft = transformation.getTargetAreaTopLeft();
    const TFloatPoint bottomRight = transformation.getTargetAreaBottomRight();
    // In double precision: a corner far out must not wrap to a small
    // integer extent before it is tested.
    const double width = std::floor(bottomRight.Fx) - std::floor(topLeft.Fx) + 1.0;
    const double height = std::floor(bottomRight.Fy) - std::floor(topLeft.Fy) + 1.0;
    return width <= kMaxTargetSide && height <= kMaxTargetSide && width * height <= kMaxTargetPixels;
}

// ---------------------------------------------------------------------------
// Updates

void TFourPointTransformationHandler::setDisplayScale(float scale) {
    // The equality check keeps each render pass from placing the overlays again when the zoom has
    // not changed.
    if (scale == FDisplayScale) return;
    FDisplayScale = scale;
    applyTransformationHandlesToOverlays();
}

void TFourPointTransformationHandler::applyTransformationHandlesToOverlays() {
    // Does nothing before setup and after tearDown, when no handle is stored.
    if (FTransformation.isEmpty()) return;
    // Brings the edge centres and a docked reference point in line with the corners before the
    // overlays read them.
    FTransformation.updateExtraHandles();
    for (auto& [handle, overlay] : FHandleOverlays)
        overlay->setProjectPos(FTransformation.getPosition(handle));
    const TFloatPoint topLeft = FTransformation.getPosition(THandle::hetTopLeft);
    const TFloatPoint topRight = FTransformation.getPosition(THandle::hetTopRight);
    const TFloatPoint bottomRight = FTransformation.getPosition(THandle::hetBottomRight);
    const TFloatPoint bottomLeft = FTransformation.getPosition(THandle::hetBottomLeft);
    // The bottom and left lines run in the same direction as the top and right lines (left to
    // right, top to bottom), not around the outline.
    FTopEdgeOverlay->showDirectionLine(topLeft, topRight);
    FRightEdgeOverlay->showDirectionLine(topRight, bottomRight);
    FBottomEdgeOverlay->showDirectionLine(bottomLeft, bottomRight);
    FLeftEdgeOverlay->showDirectionLine(topLeft, bottomLeft);
}

void TFourPointTransformationHandler::updateTransformation() {
    // An unchanged geometry fires nothing. This also ends the second update that moveAt makes
    // after a handle method has already reported.
    if (FTransformation.equals(FPreviousTransformation)) return;
    // An oversized or non-finite result falls back to the last reported state; the overlays are
    // still placed and the events still fired.
    if (!isWithinSizeLimits(FTransformation)) FTransformation.assign(FPreviousTransformation);
    applyTransformationHandlesToOverlays();
    // A copy is taken before firing because listeners may change FTransformation. Only when they
    // leave it unchanged does FPreviousTransformation move forward. Otherwise the listener's
    // version is shown, and the next update compares against the older state.
    TFourPointTransformation reported;
    reported.assign(FTransformation);
    fireChangeEvent();
    if (FTransformation.equals(reported)) {
        FPreviousTransformation.assign(FTransformation);
    } else {
        FTransformation.updateExtraHandles();
        applyTransformationHandlesToOverlays();
    }
}

void TFourPointTransformationHandler::fireChangeEvent() {
    // The callback gets the old and new states before the application event, which is processed at
    // once rather than queued.
    if (onTransformationChanged) onTransformationChanged(FPreviousTransformation, FTransformation);
    processAppEventNow(std::make_unique<TTransformationChanged>(this));
}

void TFourPointTransformationHandler::finalizeTransformationChange() {
    // Reports only when the geometry differs from the state saved at the press or key. The
    // listener receives that start state.
    if (!FTransformation.equals(FInitialTransformation) && onTansformationChangeFinalized)
        onTansformationChangeFinalized(FInitialTransformation);
}

void TFourPointTransformationHandler::updateCursorInObjectArea(const TFloatPoint& position) {
    // An empty position, or a cursor not over the interaction element, counts as outside. The
    // callback fires only when the state flips, so cursor and hint users can update.
    const bool inArea = !position.isEmpty() && FInteractionCanvasElement->getMouseOver() &&
                        FTransformation.isInArea(position);
    if (inArea == FIsCursorInObjectArea) return;
    FIsCursorInObjectArea = inArea;
    if (onOperationOptionsChanged) onOperationOptionsChanged();
}

TFourPointTransformationHandler::TFlags TFourPointTransformationHandler::currentFlags() {
    // Live modifier state, used while dragging. flagsOf reads the state carried by the event,
    // which releaseAt uses.
    return TFlags{TInputUtils::isShiftDown(), TInputUtils::isAltDown(), TInputUtils::isCtrlDown()};
}

TFourPointTransformationHandler::TFlags TFourPointTransformationHandler::flagsOf(TShiftState shift) {
    return TFlags{shift.contains(TShiftStateItem::ssShift), shift.contains(TShiftStateItem::ssAlt),
                  shift.contains(TShiftStateItem::ssCtrl)};
}

// ---------------------------------------------------------------------------
// Cursor input

namespace fourPointHandler {

TFloatPoint projectPositionOf(TPoint canvasPos, const ICanvasViewInformation* view) {
    // Returns an empty point with no view or a non-invertible mapping. Every cursor handler treats
    // that as a reason to drop the event.
    if (view == nullptr) return TFloatPoint::asEmpty();
    const TCanvasCoordinateCalculator calculator = TCanvasCoordinateCalculator::build(*view);
    if (!calculator.isInvertible()) return TFloatPoint::asEmpty();
    return calculator.canvasToProject(canvasPos);
}

TCursorDrawAction drawActionOf(TExtendedMouseButton button, TShiftState shift) {
    // The double flag is tested before the button, so a double left click is a double click, not a
    // foreground action. Other buttons give cdaNone.
    if (shift.contains(TShiftStateItem::ssDouble)) return TCursorDrawAction::cdaDoubleClick;
    switch (button) {
    case TExtendedMouseButton::embLeft:
        return TCursorDrawAction::cdaForeground;
    case TExtendedMouseButton::embRight:
        return TCursorDrawAction::cdaBackground;
    default:
        return TCursorDrawAction::cdaNone;
    }
}

} // namespace fourPointHandler

void TFourPointTransformationHandler::cursorEnter(TCanvasElement& element, TPoint canvasPos,
                                                  ICanvasViewInformation* view) {
    // For the interaction element, handleOfElement gives hetNone. The pointer comparison then
    // makes sure only this handler's own handle overlays change shape.
    updateCursorInObjectArea(projectPositionOf(canvasPos, view));
    if (TTransformationHandleCanvasOverlay* overlay = getHandleOverlay(handleOfElement(element));
        overlay == &element)
        overlay->setActiveShape();
    // Listeners are told even for the interaction element, with hetNone.
    if (onCursorEnterHandle) onCursorEnterHandle(handleOfElement(element));
}

void TFourPointTransformationHandler::cursorLeave(TCanvasElement& element) {
    // Leaving any element counts as leaving the object area until the next enter or move reports a
    // position.
    updateCursorInObjectArea(TFloatPoint::asEmpty());
    if (TTransformationHandleCanvasOverlay* overlay = getHandleOverlay(handleOfElement(element));
        overlay == &element)
        overlay->setInactiveShape();
    if (onCursorLeaveHandle) onCursorLeaveHandle(handleOfElement(element));
}

void TFourPointTransformationHandler::cursorMove(TCanvasElement& element, TPoint canvasPos,
                                                 ICanvasViewInformation* view) {
    const TFloatPoint position = projectPositionOf(canvasPos, view);
    // An empty position means the view was null or could not be inverted, so view is not
    // dereferenced past this point.
    if (position.isEmpty()) return;
    // The snap distance of the reference point follows the view under the
    // cursor, also before that view was drawn.
    setDisplayScale(view->getScale());
    moveAt(element, position, currentFlags());
}

void TFourPointTransformationHandler::cursorDown(TCanvasElement& element, TPoint canvasPos,
                                                 ICanvasViewInformation* view, TExtendedMouseButton button,
                                                 TShiftState shift) {
    const TFloatPoint position = projectPositionOf(canvasPos, view);
    if (position.isEmpty()) return;
    setDisplayScale(view->getScale());
    // Any button starts a press; the button only decides the draw action passed on.
    pressAt(element, position, drawActionOf(button, shift));
}

void TFourPointTransformationHandler::cursorUp(TCanvasElement& element, TPoint canvasPos,
                                               ICanvasViewInformation* view, TExtendedMouseButton button,
                                               TShiftState shift) {
    const TFloatPoint position = projectPositionOf(canvasPos, view);
    // A release without a recorded press, for example one that began outside this handler's
    // elements, is ignored.
    if (position.isEmpty() || FCursorDownPos.isEmpty()) return;
    releaseAt(element, position, drawActionOf(button, shift), flagsOf(shift));
}

void TFourPointTransformationHandler::cursorDoubleClick(const TFloatPoint& projectPos) {
    // For double clicks delivered as project positions. It acts only when the element under the
    // cursor belongs to this handler, then runs a press and release at the same point. The release
    // docks the reference point to the centre.
    if (FCanvasElementStack == nullptr || projectPos.isEmpty()) return;
    TCanvasElement* element = FCanvasElementStack->getElementUnderCursor();
    if (element == nullptr) return;
    const bool ours =
        isInteractionElement(*element) || getHandleOverlay(handleOfElement(*element)) == element;
    if (!ours) return;
    pressAt(*element, projectPos, TCursorDrawAction::cdaDoubleClick);
    releaseAt(*element, projectPos, TCursorDrawAction::cdaDoubleClick, currentFlags());
}

void TFourPointTransformationHandler::pressAt(TCanvasElement& element, const TFloatPoint& position,
                                              TCursorDrawAction action) {
    // FCursorDownPos marks an active press, and FInitialTransformation is what each move restores
    // before applying its edit.
    FOverallDragStartPosition = TFloatPoint::asEmpty();
    FDragStartedInObjectArea = false;
    FCursorDownPos = position;
    FInitialTransformation.assign(FTransformation);
    if (!isInteractionElement(element)) return;
    // Outside the object in a rotating mode, the drag start stays empty, which moveOrRotateObject
    // reads as a rotation. A double click or a non-rotating mode still sets it, so the object is
    // moved instead.
    if (!FIsCursorInObjectArea && action != TCursorDrawAction::cdaDoubleClick && isRotatingMode()) return;
    FOverallMovementInitialTopLeft = getTopLeft();
    FStampedOnMoveStart = false;
    FOverallDragStartPosition = position;
}

void TFourPointTransformationHandler::moveAt(TCanvasElement& element, const TFloatPoint& position,
                                             TFlags flags) {
    FCurrentCursorPos = position;
    // Without a press the cursor only updates the in-area state used by the cursor and hint.
    if (FCursorDownPos.isEmpty()) {
        updateCursorInObjectArea(position);
    } else if (!isInteractionElement(element)) {
        // Restoring the press state makes each move an edit from the start, so small steps do not
        // accumulate rounding or clamping.
        FTransformation.assign(FInitialTransformation);
        const THandle handle = handleOfElement(element);
        if (TFourPointTransformation::isCornerHandle(handle))
            moveCornerHandle(flags, position, handle);
        else if (TFourPointTransformation::isEdgeHandle(handle))
            moveEdgeHandle(flags, position, handle);
        else if (handle == THandle::hetReferencePoint)
            moveReferencePoint(position);
        // Reports the restored state when the move method made no edit, as in a mode that forbids
        // it.
        updateTransformation();
    } else {
        moveOrRotateObject(flags, position);
    }
    if (onCanvasCursorMove) onCanvasCursorMove(position);
}

void TFourPointTransformationHandler::releaseAt(TCanvasElement& element, const TFloatPoint& position,
                                                TCursorDrawAction action, TFlags flags) {
    // An Alt left-click on the object places the reference point at the release position. The
    // negative snap distance always undocks it. This is skipped when the press already stamped.
    if (action == TCursorDrawAction::cdaForeground && flags.alt && !FStampedOnMoveStart &&
        isInteractionElement(element)) {
        FTransformation.setReferencePoint(position, -1);
        updateTransformation();
    }
    if (action == TCursorDrawAction::cdaDoubleClick) {
        FTransformation.setReferencePoint(TFourPointTransformation::TReferencePointDock::rpdCenter);
        updateTransformation();
    }
    // Finalizing comes after any reference point change, so that change is part of the reported
    // edit.
    finalizeTransformationChange();
    applyTransformationHandlesToOverlays();
    FStampedOnMoveStart = false;
    FCursorDownPos = TFloatPoint::asEmpty();
}

// ---------------------------------------------------------------------------
// Moves

void TFourPointTransformationHandler::moveCornerHandle(TFlags flags, const TFloatPoint& position,
                                                       THandleType handle) {
    // Only the free and resize modes move corners. Without Ctrl the modifiers choose the scaling:
    // Alt scales about the reference point (Shift locks to the larger scale), Shift scales
    // proportionally, and none scales normally. Ctrl edits apply only in free mode. In resize
    // modes Ctrl leaves the corners as restored and only snaps and reports.
    const bool freeMode = FMode == TMode::fptmFree;
    const bool resizeMode =
        FMode == TMode::fptmResizeOnly || FMode == TMode::fptmOrthogonalResizeAndCenteredRotateOnly;
    if (!freeMode && !resizeMode) return;
    TFourPointTransformation& t = FTransformation;
    if (!flags.ctrl) {
        if (flags.alt)
            t.moveCornerPointCenterScaled(handle, position, flags.shift);
        else if (flags.shift)
            t.moveCornerPointProportionalScaling(handle, position);
        else
            t.moveCornerPointScaling(handle, position);
    } else if (freeMode) {
        if (flags.shift && flags.alt)
            t.moveCornerPointEdgeSymmetric(handle, position);
        else if (flags.shift)
            t.moveCornerPointOnNearesNeibourEdge(handle, position);
        else if (flags.alt)
            t.moveCornerPointDiagonalInverted(handle, position);
        else
            t.moveCornerPointFreely(handle, position);
    }
    // Corner moves snap for every snap mode except csmNone; edge moves snap only in the widest
    // mode.
    if (FCornerSnapMode != TCornerSnapMode::csmNone) t.snapCornersToMiddles();
    updateTransformation();
}

void TFourPointTransformationHandler::moveEdgeHandle(TFlags flags, const TFloatPoint& position,
                                                     THandleType handle) {
    // In skew-only mode Ctrl and Shift do not matter. In the free and resize modes, without Ctrl,
    // Alt scales about the centre and otherwise the edge moves on the diagonals. Ctrl with Shift
    // and without Alt slides along the edge. Further Ctrl combinations act only in free mode:
    // Shift with Alt slides with the opposite edge mirrored, and without Shift the edge moves
    // freely, mirrored when Alt is held.
    TFourPointTransformation& t = FTransformation;
    if (FMode == TMode::fptmSkewOnly) {
        // The edge always slides along itself; Alt alone decides the mirror.
        t.moveEdgeCenterOnEdge(handle, position, flags.alt);
    } else if (FMode == TMode::fptmFree || FMode == TMode::fptmResizeOnly ||
               FMode == TMode::fptmOrthogonalResizeAndCenteredRotateOnly) {
        const bool freeMode = FMode == TMode::fptmFree;
        if (!flags.ctrl) {
            if (flags.alt)
                t.moveEdgesCenterPointScaled(handle, position);
            else
                t.moveEdgeOnDiagonal(handle, position);
        } else if (flags.shift && !flags.alt) {
            t.moveEdgeCenterOnEdge(handle, position, false);
        } else if (freeMode) {
            if (flags.shift)
                t.moveEdgeCenterOnEdge(handle, position, true);
            else
                t.moveEdgeCenterFreely(handle, position, flags.alt);
        }
    } else {
        return;
    }
    // Resize modes snap against the previous state so coordinates that drifted by at most half a
    // pixel return. The free and skew modes snap every corner to its pixel middle.
    if (FCornerSnapMode == TCornerSnapMode::csmOnCornerMoveAndEdgeMove) {
        if (FMode == TMode::fptmFree || FMode == TMode::fptmSkewOnly)
            t.snapCornersToMiddles();
        else
            t.snapCornersToMiddles(FPreviousTransformation);
    }
    updateTransformation();
}

void TFourPointTransformationHandler::moveReferencePoint(const TFloatPoint& position) {
    if (!canMoveReferencePoint()) return;
    // Dividing by the display scale keeps the snap distance constant on screen: at a scale of 2 it
    // becomes half the constant in project units. A non-positive scale counts as 1.
    const double scale = FDisplayScale > 0.0f ? double(FDisplayScale) : 1.0;
    FTransformation.setReferencePoint(position, kReferencePointSnapDistance / scale);
    updateTransformation();
}

void TFourPointTransformationHandler::moveOrRotateObject(TFlags flags, const TFloatPoint& position) {
    // No drag start means the press was outside the object in a rotating mode. Alt there does
    // nothing; otherwise the press state is restored so the rotation angle is measured from the
    // press.
    if (FOverallDragStartPosition.isEmpty()) {
        if (flags.alt) return;
        FTransformation.assign(FInitialTransformation);
        rotateByCursor(flags, position);
        return;
    }
    // onStamp is first called when the cursor leaves the start pixel. It is called again on later
    // moves until it returns true, after which this drag never calls it again.
    if (onStamp && !FStampedOnMoveStart &&
        position.intPoint(false) != FOverallDragStartPosition.intPoint(false))
        FStampedOnMoveStart = onStamp(FOverallDragStartPosition);
    TFloatPoint distance = position.subtract(FOverallDragStartPosition);
    // Shift limits the move to the 0, 45, 90 and 135 degree lines through the start centre.
    // Otherwise the offset is truncated to whole pixels, for example (3.8, 1.2) becomes (3, 1),
    // which keeps a top-left on a pixel middle there.
    if (flags.shift) {
        const TFloatPoint center = FInitialTransformation.getEdgeCenterDiagonalsCrossPoint();
        distance =
            FInitialTransformation.getNearestPointOnLinesFromCenter(center.add(distance)).subtract(center);
    } else {
        distance = distance.truncate();
    }
    // The new top-left is the press-time top-left plus the offset, not the last position plus a
    // step.
    FTransformation.realign(FOverallMovementInitialTopLeft.add(distance));
    updateTransformation();
}

void TFourPointTransformationHandler::rotateByCursor(TFlags flags, const TFloatPoint& position) {
    if (!isRotatingMode()) return;
    // Angles are measured at the reference point, from the press position to the current position.
    const TFloatPoint center = FTransformation.getPosition(THandle::hetReferencePoint);
    const double a0 = TFloatPointMath::getAngle(center, FCursorDownPos);
    const double a1 = TFloatPointMath::getAngle(center, position);
    const int64_t wholeDelta = apMath::truncToInt64(a1) - apMath::truncToInt64(a0);
    // Shift truncates the whole-degree delta toward zero to a multiple of 15, so 37 becomes 30 and
    // -37 becomes -30. The current angle to the right edge centre is then subtracted. With that
    // angle at 10, a delta of 37 rotates by 20. Ctrl does the same with whole degrees, and no
    // modifier rotates by the exact delta.
    if (flags.shift)
        FTransformation.rotate(double((wholeDelta / 15) * 15) -
                               FTransformation.getRotationAngleToRightEdgeCenter());
    else if (flags.ctrl)
        FTransformation.rotate(double(wholeDelta) - FTransformation.getRotationAngleToRightEdgeCenter());
    else
        FTransformation.rotate(a1 - a0);
    updateTransformation();
}

// ---------------------------------------------------------------------------
// Keys

bool TFourPointTransformationHandler::processKeyToggle(uint16_t key, TShiftState extraKeys, bool down) {
    // Called for every key change, including modifiers, since those change the cursor, hint and
    // options. Only a key press acts.
    if (onOperationOptionsChanged) onOperationOptionsChanged();
    if (!down) return false;
    bool used = false;
    // The first match wins: moves work in every mode, flips only in free mode, and rotations only
    // in rotating modes. Each action saves the current state first, so
    // finalizeTransformationChange reports the state before the key.
    for (const TKeyMove& move : kKeyMoves)
        if (keyMatches(move.name, key, extraKeys)) {
            FInitialTransformation.assign(FTransformation);
            FTransformation.moveCorners(TFloatPoint{move.dx, move.dy});
            used = true;
            break;
        }
    if (!used && FMode == TMode::fptmFree) {
        if (keyMatches("miFlipFramesHorizontal", key, extraKeys)) {
            FInitialTransformation.assign(FTransformation);
            FTransformation.flipHorizontal();
            used = true;
        } else if (keyMatches("miFlipFramesVertical", key, extraKeys)) {
            FInitialTransformation.assign(FTransformation);
            FTransformation.flipVertical();
            used = true;
        }
    }
    if (!used && isRotatingMode())
        for (const TKeyRotation& rotation : kKeyRotations)
            if (keyMatches(rotation.name, key, extraKeys)) {
                FInitialTransformation.assign(FTransformation);
                FTransformation.rotate(rotation.degree);
                used = true;
                break;
            }
    // A key edit is reported and finalized at once, since no release follows. The return value
    // tells the caller whether the key was consumed.
    if (used) {
        updateTransformation();
        finalizeTransformationChange();
        applyTransformationHandlesToOverlays();
    }
    return used;
}

} // namespace qv
