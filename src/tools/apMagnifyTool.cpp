/*
 * Zooms the active drawing area with clicks, dragged rectangles or horizontal drags, and can act
 * as a temporary tool while its relative-zoom shortcut is held. startDrawing records the zoom and
 * desktop mouse position at the press. Each pointer move goes through dragUpdate, which publishes
 * position and size info and then either zooms live (relative mode) or shows corner crosses. In
 * rectangle mode, endDrawing and finish apply the zoom; reset then clears the stroke state so the
 * next stroke starts fresh.
 */
#include "tools/apMagnifyTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tools/apPickingToolServices.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace {

// Returned by getCursor only when the base class reports crDefault.
constexpr TCursor cMagnifyCursor = 5;
// Marks "no press recorded"; relativeZoomStep refuses to zoom while the start position still
// equals it.
constexpr TPoint cMagnifyUndefinedPoint{2147483647, 2147483647};

} // namespace

TMagnifyTool::TMagnifyTool(TDrawingFramework* drawingFramework) : TCanvasTool(drawingFramework) {
    FRespectLayerVisibility = false;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = false;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    FDesktopMousePosStrokeStart = cMagnifyUndefinedPoint;
}

std::string TMagnifyTool::getHint() const {
    return getText("STRING_CONST.tool.magnify.usage.hint");
}

TCursor TMagnifyTool::getCursor() const {
    const TCursor cursor = TCanvasTool::getCursor();
    // Any cursor the base class chooses (anything other than crDefault) takes precedence over the
    // magnify cursor.
    return cursor == crDefault ? cMagnifyCursor : cursor;
}

bool TMagnifyTool::autoScroll() const {
    // While the temporary relative zoom is held, the view must not scroll under the cursor,
    // because the travel itself drives the zoom.
    return !FTemporaryRelativeZoomEnabled && TCanvasTool::autoScroll();
}

bool TMagnifyTool::isShortCutUsed(TShortCut shortCut) const {
    // A zero shortcut means none is assigned; without the first check, a zero shortcut passed in
    // would count as used.
    return FTemporaryRelativeActivationShortCut != 0 && shortCut == FTemporaryRelativeActivationShortCut;
}

int32_t TMagnifyTool::relativeZoomSteps(int32_t dx, int32_t screenWidth) {
    // A screen narrower than 50 pixels would make the unit 0.
    const int64_t unit = std::max<int64_t>(1, screenWidth / 50);
    // Example: width 1920 gives unit 38; dx -400 gives 10 units, 10^1.2 is about 15.85, trunc
    // gives 15, and the result is -15.
    const int64_t units = std::llabs(int64_t(dx)) / unit;
    const double steps = std::trunc(std::pow(double(units), 1.2));
    // Far beyond the zoom ladder, and far from overflowing when added to a zoom value.
    const int32_t clamped = int32_t(std::min(steps, 1.0e9));
    return dx < 0 ? -clamped : clamped;
}

bool TMagnifyTool::isRelativeMode() const {
    return magnifier.relativeZoom || FTemporaryRelativeZoomEnabled;
}

TSelectionCrossCanvasOverlay* TMagnifyTool::crosses() const {
    return dynamic_cast<TSelectionCrossCanvasOverlay*>(
        findPickingToolCanvasElement(*this, cCanvasElementSelectionCrosses));
}

void TMagnifyTool::hideCrosses() {
    if (TSelectionCrossCanvasOverlay* overlay = crosses()) overlay->hideCrossDots();
}

void TMagnifyTool::reset() {
    TCanvasTool::reset();
    FDesktopMousePosStrokeStart = cMagnifyUndefinedPoint;
    FZoomLevelStrokeStart = 0;
    FTemporaryRelativeZoomEnabled = false;
}

bool TMagnifyTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    // Reset runs after the base preparation so that no stroke or temporary-zoom state carries over
    // into the new activation.
    reset();
    return prepared;
}

void TMagnifyTool::stop(bool /*toolSwitch*/) {
    // Reset comes before the project check, so the state is cleared even when no project is open.
    reset();
    if (getActiveProject() == nullptr) return;
    hideCrosses();
    processPickingToolViewUpdates(*this);
}

void TMagnifyTool::cursorLeave() {
    TCanvasTool::cursorLeave();
    hideCrosses();
    processPickingToolViewUpdates(*this);
}

void TMagnifyTool::activateTemporaryRelativeZoom(const TFloatPoint& position) {
    TToolManager* manager = getToolManager();
    TProject* project = getActiveProject();
    if (manager == nullptr || project == nullptr) return;
    // Already the active tool, so it is not stacked onto itself as a temporary tool.
    if (manager->getActiveTool(false) == this) return;
    if (TInputUtils::isAnyMouseButtonDown()) return;
    if (position.isEmpty() || !project->getSizeAsRectangle().isInArea(position)) return;
    if (manager->isShortCutUsedByCurrentToolForStereoDrawing(FTemporaryRelativeActivationShortCut)) return;
    TDrawingFramework* framework = getDrawingFramework();
    manager->setTemporaryTool(this, framework != nullptr ? framework->getActiveDrawingArea() : nullptr,
                              false);
    // The flag is set only after the manager has accepted the tool; endDrawing and autoScroll read
    // it.
    FTemporaryRelativeZoomEnabled = true;
}

bool TMagnifyTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    TToolManager* manager = getToolManager();
    // Once the relative-zoom shortcut is no longer held, any key event releases the temporary tool
    // and is consumed.
    if (manager != nullptr && manager->getTemporaryTool() == this &&
        !TInputUtils::isShortCutDown(FTemporaryRelativeActivationShortCut)) {
        manager->releaseTemporaryTool();
        return true;
    }
    if (pickingGenericKey(key) == vk::Control) {
        refreshOperation();
        return true;
    }
    // Cancel and finish act only on key release; key presses that get this far are passed on.
    if (down) return false;
    if (activeShortcutMatches("shortCutCancelOperation", key, extraKeys)) {
        stop(false);
        return true;
    }
    if (activeShortcutMatches("shortCutFinishOperation", key, extraKeys)) {
        finish();
        return true;
    }
    return false;
}

TRectangle TMagnifyTool::getDragRectangle() const {
    // Relative mode has no rectangle, and without a press there is nothing to span.
    if (magnifier.relativeZoom || FStrokeStartPosition.isEmpty()) return TRectangle::emptyRectangle();
    const TPoint start = FStrokeStartPosition.intPoint(false);
    const TFloatPoint endPos = FStrokeEndPosition.isEmpty() ? FCurrentPosition : FStrokeEndPosition;
    if (endPos.isEmpty()) return TRectangle::emptyRectangle();
    const TPoint end = endPos.intPoint(false);
    const int32_t x1 = std::min(start.x, end.x);
    const int32_t y1 = std::min(start.y, end.y);
    // Both corners are inclusive: start (10,20) and end (4,30) give x 4, y 20, width 7 and height
    // 11.
    return TRectangle::fromValues(x1, y1, std::max(start.x, end.x) - x1 + 1,
                                  std::max(start.y, end.y) - y1 + 1);
}

void TMagnifyTool::startDrawing(const TFloatPoint& projectPos) {
    // Only a foreground (left) press records the zoom origin, because only that action zooms in
    // relative mode.
    if (FActiveDrawAction == TCursorDrawAction::cdaForeground) {
        if (IDrawingAreaView* view = getActiveDrawingArea()) {
            FZoomLevelStrokeStart = view->getZoomValue();
            FDesktopMousePosStrokeStart = view->getDesktopMousePos();
        }
    }
    // Rectangle dragging scrolls the view at the edges; relative dragging must not, or the view
    // would move while zooming.
    FAutoScroll = !magnifier.relativeZoom;
    dragUpdate(projectPos);
}

void TMagnifyTool::continueDrawing(const TFloatPoint& projectPos) {
    // Sub-pixel moves are skipped so the info events and zoom steps fire only when the pixel under
    // the cursor changes.
    if (!FPreviousPosition.isEmpty() && FPreviousPosition.intPoint(false) == projectPos.intPoint(false))
        return;
    dragUpdate(projectPos);
}

void TMagnifyTool::dragUpdate(const TFloatPoint& pos) {
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(pos, false));
    const TRectangle drag = getDragRectangle();
    // Empty events clear the start/end and size displays when there is no drag rectangle.
    if (drag.isEmpty()) {
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
    } else {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(FStrokeStartPosition, pos));
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(drag.width, drag.height));
    }
    if (isRelativeMode()) {
        hideCrosses();
        if (FActiveDrawAction == TCursorDrawAction::cdaForeground) relativeZoomStep();
    } else if (!pos.isEmpty()) {
        if (TSelectionCrossCanvasOverlay* overlay = crosses()) {
            // Dot 1 follows the cursor and dot 2 marks the press position, outlining the rectangle
            // being dragged.
            overlay->showCrossDot(1, pos.intPoint(false));
            if (!FStrokeStartPosition.isEmpty())
                overlay->showCrossDot(2, FStrokeStartPosition.intPoint(false));
        }
        if (!FStrokeStartPosition.isEmpty()) ensurePositionVisible(pos);
    }
    processPickingToolViewUpdates(*this);
}

void TMagnifyTool::relativeZoomStep() {
    IDrawingAreaView* view = getActiveDrawingArea();
    if (view == nullptr || FDesktopMousePosStrokeStart == cMagnifyUndefinedPoint) return;
    // Desktop coordinates stay fixed while the zoom changes, so the travel is measured there
    // rather than in project positions, which move with the zoom.
    const int32_t dx = view->getDesktopMousePos().x - FDesktopMousePosStrokeStart.x;
    // The result is always relative to the zoom at the press, so repeated moves never compound.
    const int32_t zoom = FZoomLevelStrokeStart + relativeZoomSteps(dx, view->getScreenWidth());
    if (zoom == view->getZoomValue()) return;
    // The pressed canvas point and its project position are handed over together so the zoom is
    // aligned on the pressed point.
    view->setZoomValueAligned(zoom, view->desktopPosToCanvasPos(FDesktopMousePosStrokeStart),
                              FStrokeStartPosition, false);
    ensureAreaVisible(view->getVisibleProjectArea());
}

void TMagnifyTool::endDrawing(const TFloatPoint& projectPos) {
    // The temporary relative zoom has already been applied live while moving; releasing the button
    // ends nothing.
    if (FTemporaryRelativeZoomEnabled) return;
    FStrokeEndPosition = projectPos;
    finish();
}

void TMagnifyTool::finish() {
    // Without a press there is no zoom to apply; only the state is cleared.
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    if (FStrokeEndPosition.isEmpty()) FStrokeEndPosition = FCurrentPosition;
    TProject* project = getActiveProject();
    IDrawingAreaView* view = getActiveDrawingArea();
    if (!magnifier.relativeZoom && project != nullptr && view != nullptr && !FStrokeEndPosition.isEmpty()) {
        TRectangle clipped = getDragRectangle();
        // Clipping to the project makes a drag reaching outside the picture zoom only to its
        // covered part.
        clipped.clip(project->getSizeAsRectangle());
        if (clipped.width < kMinZoomRectangleSide || clipped.height < kMinZoomRectangleSide) {
            // Left click zooms in one step, any other button out one step, centred on the release
            // point.
            const int32_t step = FInitialDrawAction == TCursorDrawAction::cdaForeground ? 1 : -1;
            view->setZoomValueAndCenter(view->getZoomValue() + step, FStrokeEndPosition);
            ensureAreaVisible(view->getViewPortProject());
        } else {
            view->zoomTo(clipped);
        }
    }
    hideCrosses();
    reset();
    processPickingToolViewUpdates(*this);
}

} // namespace qv
