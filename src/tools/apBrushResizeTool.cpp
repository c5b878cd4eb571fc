/*
 * Lets the user resize the current brush by dragging its bottom-right corner, with the brush shown
 * in a floating-pixels overlay while the tool is active. prepare resets the tool, builds the
 * preview and subscribes to brush events so the preview is rebuilt when the brush changes.
 * startDrawing fixes the brush's top-left and moves the pointer to the far corner. Each
 * continueDrawing maps the pointer through that warp, rebuilds the resize rectangle and, only when
 * the pixel changed, updates the transformation provider. Rectangle and oval brushes are rebuilt
 * on every move; other brushes are stretched once, in postProcessAndStoreChanges.
 */
#include "tools/apBrushResizeTool.h"

#include <algorithm>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/laFloatingPixelsOverlay.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrameProvider.h"
#include "platform/apKeyState.h"
#include "tools/apScaleTransformationProvider.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace brushresizetool {

// Reacts to the three brush event types and ignores the event's content: each one makes the tool
// rebuild its preview from the current brush.
class TBrushResizeToolEventHandler : public TAppEventHandler {
public:
    explicit TBrushResizeToolEventHandler(TBrushResizeTool& tool) : FTool(tool) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TBrushActiveFrameChangedEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushModificationEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushRedefinitionEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& /*event*/) override { FTool.processBrushEvent(); }

private:
    // The handler is owned by the queue but holds the tool by reference; reset and the destructor
    // remove it from the queue it was added to.
    TBrushResizeTool& FTool;
};

// Used only when the base class reports crDefault, so any cursor the base class chooses takes
// precedence.
constexpr TCursor kResizeBrushCursor = 12;

// Brushes of these two types are rebuilt from a new width and height instead of being scaled as
// pixels.
bool isShapeBrush(const TBitmapBrush& brush) {
    return brush.getBrushType() == TBrushType::BtRectangle || brush.getBrushType() == TBrushType::BtOval;
}

} // namespace brushresizetool

// reset() at the end puts the per-drag state, the preview and the event subscription into their
// empty form.
TBrushResizeTool::TBrushResizeTool(TDrawingFramework* drawingFramework)
    : TCanvasTool(drawingFramework), FBoundingRectangleDefinition(this) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = true;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = false;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FWorkSpaceRestrictions = TWorkspaceRestrictions{};
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    reset();
}

TBrushResizeTool::~TBrushResizeTool() {
    unregisterEventHandler();
}

// Skips the work when there is no queue or when a handler is already registered on this same
// queue, so repeated prepare calls add no duplicates; only a raw pointer is kept because ownership
// moves to the queue.
void TBrushResizeTool::registerEventHandler() {
    TAppEventQueue* queue = getAppEventQueue();
    if (queue == nullptr || (FAppEventHandler != nullptr && FAppEventHandlerQueue == queue)) return;
    auto handler = std::make_unique<brushresizetool::TBrushResizeToolEventHandler>(*this);
    FAppEventHandler = handler.get();
    FAppEventHandlerQueue = queue;
    queue->addHandler(std::move(handler));
}

// Removes the handler only if the tool is still attached to the queue it registered with; the
// pointers are cleared in every case.
void TBrushResizeTool::unregisterEventHandler() {
    if (FAppEventHandler != nullptr && FAppEventHandlerQueue != nullptr &&
        getAppEventQueue() == FAppEventHandlerQueue)
        FAppEventHandlerQueue->removeHandler(FAppEventHandler);
    FAppEventHandler = nullptr;
    FAppEventHandlerQueue = nullptr;
}

TCursor TBrushResizeTool::getCursor() const {
    const TCursor base = TCanvasTool::getCursor();
    return base != crDefault ? base : brushresizetool::kResizeBrushCursor;
}

std::string TBrushResizeTool::getHint() const {
    return getText("STRING_CONST.tool.brushResize.usage.hint");
}

// Alt and Shift switch their modes on both press and release and refresh the rectangle at once;
// they never consume the key. Cancel and finish act only on release, and only they return true.
bool TBrushResizeTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    if (key == vk::Menu) {
        FSquareMode = down;
        refreshOperation();
    } else if (key == vk::Shift) {
        FKeepAspectRatio = down;
        refreshOperation();
    }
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

// Besides the base reset, drops the overlay, both providers, the rectangle, the warp and the event
// subscription, so nothing from a previous drag can leak into the next one.
void TBrushResizeTool::reset() {
    TCanvasTool::reset();
    FSquareMode = false;
    FKeepAspectRatio = false;
    if (TFloatingPixelsOverlay* overlay = TBrushDragPreview::getOverlay(*this)) overlay->tearDown();
    FTransformationProvider.reset();
    FBrushFrameProvider.reset();
    FBoundingRectangleDefinition.reset();
    FResizeRectangle = TRectangle::emptyRectangle();
    FOversized = false;
    FPointerWarp.reset();
    FEvaluatedPosition = TFloatPoint::asEmpty();
    unregisterEventHandler();
}

bool TBrushResizeTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    // Saved before reset() so the preview can start at the current mouse position afterwards.
    const TFloatPoint mouse = FCurrentPosition;
    reset();
    // Chosen again while active, the tool was left before this call: no preview then.
    if (!FActive) return prepared;
    // The preview follows the mouse from where it is.
    FCurrentPosition = mouse;
    FPreviousPosition = mouse;
    setUpBrushPreview();
    registerEventHandler();
    return prepared;
}

// A null brush falls to the scale provider as well; only rectangle and oval brushes get the null
// provider, because their pixels are regenerated, not stretched.
void TBrushResizeTool::chooseTransformationProvider() {
    const TBitmapBrush* brush = getCurrentBrush();
    if (brush != nullptr && brushresizetool::isShapeBrush(*brush))
        FTransformationProvider = std::make_shared<TNullTransformationProvider>();
    else
        FTransformationProvider = std::make_shared<TScaleTransformationProvider>();
}

// Does nothing without an overlay or brush. The frame provider is rebuilt from the brush each
// time, so calling this again after a brush event picks up the new pixels.
void TBrushResizeTool::setUpBrushPreview() {
    TFloatingPixelsOverlay* overlay = TBrushDragPreview::getOverlay(*this);
    TBitmapBrush* brush = getCurrentBrush();
    if (overlay == nullptr || brush == nullptr) return;
    chooseTransformationProvider();
    FBrushFrameProvider = TBrushDragPreview::createBrushFrameProvider(brush);
    TBrushDragPreview::setUpOverlay(*this, *overlay, FBrushFrameProvider, FTransformationProvider);
    // Hidden until the cursor is over the canvas.
    overlay->setVisible(false);
}

void TBrushResizeTool::processBrushEvent() {
    if (!FActive) return;
    setUpBrushPreview();
    // The next move is evaluated again, whatever its position.
    FEvaluatedPosition = TFloatPoint::asEmpty();
    refreshOperation();
    TBrushDragPreview::processPendingViewUpdates(*this);
}

// FInitialBrushSize is the ratio used later by Shift. The origin becomes the fixed top-left; the
// pointer is sent half a pixel past the area's right and bottom values, e.g. right 17 and bottom 9
// give (17.5, 9.5).
void TBrushResizeTool::startDrawing(const TFloatPoint& projectPos) {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr || projectPos.isEmpty()) return;
    FInitialBrushSize = brush->getSizeAsPoint();
    const TPoint origin = brush->getOrigin(projectPos, true);
    FStrokeStartPosition = TFloatPoint::from(origin);
    const TRectangle area = brush->getArea(origin);
    const TFloatPoint corner = TFloatPoint::from(area.getRight() + 0.5, area.getBottom() + 0.5);
    FPointerWarp.warp(getActiveDrawingArea(), projectPos, corner);
    // The next position (the pointer at the corner) is evaluated whatever it is.
    FEvaluatedPosition = TFloatPoint::asEmpty();
}

// Alt forces a square; Shift passes the press-time size as the ratio, {0, 0} meaning no ratio.
// Before any press the stroke start is empty, so the rectangle stays empty and the size shown is
// the brush's own area at the pointer.
void TBrushResizeTool::updateResizeRectangle(const TFloatPoint& pos) {
    FBoundingRectangleDefinition.setSquareMode(FSquareMode);
    FBoundingRectangleDefinition.setAspectRatio(FKeepAspectRatio ? FInitialBrushSize : TPoint{0, 0});
    FBoundingRectangleDefinition.updateBoundingRectangle(FStrokeStartPosition, pos);
    FResizeRectangle = FStrokeStartPosition.isEmpty()
                           ? TRectangle::emptyRectangle()
                           : FBoundingRectangleDefinition.getTopLeftAlignedRectangle();
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(pos, false));
    TRectangle shown = FResizeRectangle;
    if (shown.isEmpty()) {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
        if (const TBitmapBrush* brush = getCurrentBrush(); brush != nullptr && !pos.isEmpty())
            shown = brush->getArea(pos);
    } else {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(shown));
    }
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(shown));
}

// Re-evaluation happens when there is no previous or evaluated position, when the floored pixel
// differs, or when either axis crosses 0. It also happens while a draw action is active with an
// empty rectangle.
bool TBrushResizeTool::hasCursorPositionChanged(const TFloatPoint& pos) const {
    if (FPreviousPosition.isEmpty() || FEvaluatedPosition.isEmpty()) return true;
    if (TBrushDragPreview::floorPoint(FEvaluatedPosition) != TBrushDragPreview::floorPoint(pos)) return true;
    if ((FEvaluatedPosition.Fx < 0) != (pos.Fx < 0) || (FEvaluatedPosition.Fy < 0) != (pos.Fy < 0))
        return true;
    return FResizeRectangle.isEmpty() && FActiveDrawAction != TCursorDrawAction::cdaNone;
}

// The rectangle and the info events follow every move, but the overlay is touched only when the
// position counts as changed. An empty rectangle (hovering) shows the brush at the pointer at its
// own size; otherwise the provider is retargeted and the pixel under the pointer is scrolled into
// view.
void TBrushResizeTool::continueDrawing(const TFloatPoint& projectPos) {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr) return;
    const TFloatPoint pos = FPointerWarp.apply(projectPos);
    updateResizeRectangle(pos);
    if (!hasCursorPositionChanged(pos)) return;
    FEvaluatedPosition = pos;
    TFloatingPixelsOverlay* overlay = TBrushDragPreview::getOverlay(*this);
    if (overlay == nullptr || FTransformationProvider == nullptr || pos.isEmpty()) return;
    overlay->setVisible(true);
    if (FResizeRectangle.isEmpty()) {
        const TRectangle area = brush->getArea(pos);
        if (auto* scale = dynamic_cast<TScaleTransformationProvider*>(FTransformationProvider.get())) {
            scale->setSourceSize(brush->getSizeAsPoint());
            scale->setTargetArea(area);
            scale->update(TRectangle::emptyRectangle(), false);
        } else if (auto* null = dynamic_cast<TNullTransformationProvider*>(FTransformationProvider.get())) {
            null->setTargetArea(area);
        }
        overlay->setHasChanged(true);
        processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(pos, false));
    } else {
        updateProviderFromRectangle();
        overlay->setHasChanged(true);
        ensureAreaVisible(TRectangle::fromValues(TBrushDragPreview::floorPoint(pos), 1, 1));
    }
    TBrushDragPreview::processPendingViewUpdates(*this);
}

// The scale provider is only given the new target. For shape brushes the brush itself is recreated
// whenever its size differs, and the frame provider is refreshed so the overlay shows the new
// pixels.
void TBrushResizeTool::updateProviderFromRectangle() {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr || FTransformationProvider == nullptr) return;
    // A side above the brush limit is not taken: the preview keeps the last
    // size that was, and the release refuses the resize.
    FOversized = !TBitmapBrush::isValidBrushSize(FResizeRectangle.width, FResizeRectangle.height);
    if (FOversized) return;
    if (auto* scale = dynamic_cast<TScaleTransformationProvider*>(FTransformationProvider.get())) {
        scale->setSourceSize(brush->getSizeAsPoint());
        scale->setTargetArea(FResizeRectangle);
    } else if (auto* null = dynamic_cast<TNullTransformationProvider*>(FTransformationProvider.get())) {
        null->setTargetArea(FResizeRectangle);
        if (brush->getWidth() != FResizeRectangle.width || brush->getHeight() != FResizeRectangle.height) {
            if (brush->getBrushType() == TBrushType::BtOval)
                brush->createCircle(FResizeRectangle.width, FResizeRectangle.height);
            else
                brush->createRectangle(FResizeRectangle.width, FResizeRectangle.height);
        }
        if (FBrushFrameProvider != nullptr)
            TBrushDragPreview::refreshBrushFrameProvider(*FBrushFrameProvider, *brush);
    }
    FTransformationProvider->update(TRectangle::emptyRectangle(), true);
}

// Positions within 1e-9 of the evaluated one are not processed again.
void TBrushResizeTool::endDrawing(const TFloatPoint& projectPos) {
    // The release may come where no move was reported.
    if (!projectPos.isEmpty() && !FPointerWarp.apply(projectPos).equals(FEvaluatedPosition, 1e-9))
        continueDrawing(projectPos);
    finish();
}

// Clearing the evaluated position makes the first move after re-entry show the preview again.
void TBrushResizeTool::cursorLeave() {
    TCanvasTool::cursorLeave();
    if (TFloatingPixelsOverlay* overlay = TBrushDragPreview::getOverlay(*this)) overlay->setVisible(false);
    FEvaluatedPosition = TFloatPoint::asEmpty();
    TBrushDragPreview::processPendingViewUpdates(*this);
}

// Shape brushes already have their new size from the moves, so only the handle changes for them.
// Other brushes are stretched only when the size differs; on failure the brush and its handle stay
// unchanged and an error notification is shown.
void TBrushResizeTool::postProcessAndStoreChanges() {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr) return;
    if (FOversized) {
        // Too large for a brush: it stays as it is, and the user is told.
        TBitmapBrush::checkBrushSize(FResizeRectangle.width, FResizeRectangle.height);
        return;
    }
    if (!brushresizetool::isShapeBrush(*brush)) {
        auto* scale = dynamic_cast<TScaleTransformationProvider*>(FTransformationProvider.get());
        const bool unchangedSize = brush->getSizeAsPoint() == FResizeRectangle.getSizeAsPoint();
        if (!unchangedSize) {
            if (scale == nullptr || FBrushFrameProvider == nullptr || scale->hasFailed() ||
                !TBrushDragPreview::applyMapToBrush(*brush, *FBrushFrameProvider, *scale)) {
                // The new planes could not be made: the brush stays as it was.
                processAppEventNow(std::make_unique<TNotificationDisplayEvent>(
                    TNotificationKind::nkError, getText("STRING_CONST.0016"), 5000));
                return;
            }
        }
    }
    brush->handle.handleType = TBrushHandleType::bhtCenter;
}

// Whether a drag is under way decides how TBrushDragPreview finishes.
void TBrushResizeTool::finish() {
    TBrushDragPreview::finishDrag(*this, isDragging());
}

// Passes whether a stroke is being drawn and whether the stop comes from a tool switch.
void TBrushResizeTool::stop(bool toolSwitch) {
    TBrushDragPreview::stopDrag(*this, isDrawing(), toolSwitch);
}

} // namespace qv
