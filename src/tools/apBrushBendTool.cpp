/*
 * Shows the current brush in the project's floating-pixels overlay and, during a drag, bends it
 * through a TBendTransformationProvider that the overlay renders. prepare builds the frame and
 * transformation providers and must run before a drag. startDrawing fixes the brush origin and the
 * stroke start, then moves the pointer to the brush centre. Each move is read through the pointer
 * warp and floored to a bend delta, and each move updates the provider unless the bent size is too
 * large. The release runs finish, which goes through TBrushDragPreview::finishDrag to
 * postProcessAndStoreChanges; that step maps every brush frame into new planes.
 */
#include "tools/apBrushBendTool.h"

#include <cstdlib>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/laFloatingPixelsOverlay.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrameProvider.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace brushbendtool {

constexpr TCursor kBendHorizontalCursor = 13;
constexpr TCursor kBendVerticalCursor = 14;

} // namespace brushbendtool

// The flags set how the framework treats this tool. The closing reset starts it with no providers,
// no delta and nothing evaluated.
TBrushBendTool::TBrushBendTool(TDrawingFramework* drawingFramework, TBendMode bendMode)
    : TCanvasTool(drawingFramework), FBendMode(bendMode) {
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

// A cursor chosen by the base class wins; only the default cursor is replaced by the one for the
// bend mode.
TCursor TBrushBendTool::getCursor() const {
    const TCursor base = TCanvasTool::getCursor();
    if (base != crDefault) return base;
    return FBendMode == TBendMode::bmHorizontal ? brushbendtool::kBendHorizontalCursor
                                                : brushbendtool::kBendVerticalCursor;
}

std::string TBrushBendTool::getHint() const {
    return getText(FBendMode == TBendMode::bmVertical ? "STRING_CONST.tool.bendBrushVertical.usage.hint"
                                                      : "STRING_CONST.tool.bendBrushHorizontal.usage.hint");
}

// Acts only on key release. Cancel stops the drag but keeps the tool (stop with false); finish
// ends the drag as a release would.
bool TBrushBendTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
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

// Dropping both providers makes the next prepare build fresh ones. Emptying FEvaluatedPosition
// makes the next move always count as changed.
void TBrushBendTool::reset() {
    TCanvasTool::reset();
    if (TFloatingPixelsOverlay* overlay = TBrushDragPreview::getOverlay(*this)) overlay->tearDown();
    FTransformationProvider.reset();
    FBrushFrameProvider.reset();
    FBendDelta = TPoint{0, 0};
    FBentBrushSize = TPoint{0, 0};
    FOversized = false;
    FPointerWarp.reset();
    FEvaluatedPosition = TFloatPoint::asEmpty();
}

// The pointer position is saved before reset and put back afterwards, so the preview starts where
// the pointer is.
bool TBrushBendTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    const TFloatPoint mouse = FCurrentPosition;
    reset();
    // Chosen again while active, the tool was left before this call: no preview then.
    if (!FActive) return prepared;
    FCurrentPosition = mouse;
    FPreviousPosition = mouse;
    TFloatingPixelsOverlay* overlay = TBrushDragPreview::getOverlay(*this);
    TBitmapBrush* brush = getCurrentBrush();
    if (overlay != nullptr && brush != nullptr) {
        FTransformationProvider = std::make_shared<TBendTransformationProvider>(FBendMode);
        FBrushFrameProvider = TBrushDragPreview::createBrushFrameProvider(brush);
        TBrushDragPreview::setUpOverlay(*this, *overlay, FBrushFrameProvider, FTransformationProvider);
        // The overlay stays hidden until the first move, where continueDrawing shows it.
        overlay->setVisible(false);
    }
    return prepared;
}

// The stroke start is the middle of the brush's top edge (horizontal) or left edge (vertical). For
// example, with a 10 x 6 brush at origin (100, 50) in horizontal mode, the start is (105, 50) and
// the centre is (105, 53).
void TBrushBendTool::startDrawing(const TFloatPoint& projectPos) {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr || projectPos.isEmpty()) return;
    FOverlayLockPosition = brush->getOrigin(projectPos, true);
    const double halfWidth = brush->getWidth() / 2.0;
    const double halfHeight = brush->getHeight() / 2.0;
    FStrokeStartPosition =
        FBendMode == TBendMode::bmHorizontal
            ? TFloatPoint::from(FOverlayLockPosition.x + halfWidth, double(FOverlayLockPosition.y))
            : TFloatPoint::from(double(FOverlayLockPosition.x), FOverlayLockPosition.y + halfHeight);
    const TFloatPoint centre =
        TFloatPoint::from(FOverlayLockPosition.x + halfWidth, FOverlayLockPosition.y + halfHeight);
    // When the view cannot move the pointer, the warp keeps an offset, so later positions read as
    // if it had moved.
    FPointerWarp.warp(getActiveDrawingArea(), projectPos, centre);
    // The pointer at the centre: no displacement, the grab in the middle.
    updateBendDelta(centre);
    FEvaluatedPosition = TFloatPoint::asEmpty();
}

// Before a press, the start/end display is cleared and the size shows the brush area at the
// pointer. During a drag, it shows the stroke start, the pointer and the bent size.
void TBrushBendTool::sendBendInfo(const TFloatPoint& pos) {
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(pos, false));
    if (FStrokeStartPosition.isEmpty()) {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
        const TBitmapBrush* brush = getCurrentBrush();
        if (brush != nullptr && !pos.isEmpty())
            processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(brush->getArea(pos)));
    } else {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(FStrokeStartPosition, pos));
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(FBentBrushSize));
    }
}

// True when nothing has been evaluated yet, when the floored pixel differs, or when either
// coordinate changed sign. Before a press, any active draw action also forces a new evaluation.
bool TBrushBendTool::hasCursorPositionChanged(const TFloatPoint& pos) const {
    if (FPreviousPosition.isEmpty() || FEvaluatedPosition.isEmpty()) return true;
    if (TBrushDragPreview::floorPoint(FEvaluatedPosition) != TBrushDragPreview::floorPoint(pos)) return true;
    if ((FEvaluatedPosition.Fx < 0) != (pos.Fx < 0) || (FEvaluatedPosition.Fy < 0) != (pos.Fy < 0))
        return true;
    return FStrokeStartPosition.isEmpty() && FActiveDrawAction != TCursorDrawAction::cdaNone;
}

// The delta is the floored offset from the stroke start, and only the bend axis grows by its
// absolute value. For example, a 32 x 20 horizontal brush dragged 7.6 right gives a delta of 7 and
// a size of 39 x 20; 7.2 left floors to -8 and gives 40 x 20. The 64-bit sums and the clamp at
// INT32_MAX keep the size in range. The size is stored even when it is too large, so the refusal
// can report it.
void TBrushBendTool::updateBendDelta(const TFloatPoint& pos) {
    const TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr || pos.isEmpty() || FStrokeStartPosition.isEmpty()) return;
    FBendDelta = TBrushDragPreview::floorPoint(
        TFloatPoint::from(pos.Fx - FStrokeStartPosition.Fx, pos.Fy - FStrokeStartPosition.Fy));
    const int64_t width = brush->getWidth();
    const int64_t height = brush->getHeight();
    const int64_t bentWidth =
        FBendMode == TBendMode::bmHorizontal ? width + std::abs(int64_t{FBendDelta.x}) : width;
    const int64_t bentHeight =
        FBendMode == TBendMode::bmVertical ? height + std::abs(int64_t{FBendDelta.y}) : height;
    FOversized = !TBitmapBrush::isValidBrushSize(int32_t(std::min<int64_t>(bentWidth, INT32_MAX)),
                                                 int32_t(std::min<int64_t>(bentHeight, INT32_MAX)));
    FBentBrushSize = TPoint{int32_t(std::min<int64_t>(bentWidth, INT32_MAX)),
                            int32_t(std::min<int64_t>(bentHeight, INT32_MAX))};
}

// While the bend is too large, the provider keeps its last allowed delta, so the preview does not
// follow.
void TBrushBendTool::updateBendProvider() {
    const TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr || FTransformationProvider == nullptr || FOversized) return;
    FTransformationProvider->setBrushPosition(FOverlayLockPosition);
    FTransformationProvider->setSourceSize(brush->getSizeAsPoint());
    FTransformationProvider->setDelta(FBendDelta);
    FTransformationProvider->update(TRectangle::emptyRectangle(), true);
}

// The info events go out before the change test, so the displays follow every move, even inside
// one pixel.
void TBrushBendTool::continueDrawing(const TFloatPoint& projectPos) {
    const TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr) return;
    const TFloatPoint pos = FPointerWarp.apply(projectPos);
    sendBendInfo(pos);
    if (!hasCursorPositionChanged(pos)) return;
    FEvaluatedPosition = pos;
    TFloatingPixelsOverlay* overlay = TBrushDragPreview::getOverlay(*this);
    if (overlay == nullptr || FTransformationProvider == nullptr || pos.isEmpty()) return;
    overlay->setVisible(true);
    // With no press yet, the preview follows the pointer as the plain brush: zero delta and a
    // cleared map.
    if (FStrokeStartPosition.isEmpty()) {
        FTransformationProvider->setSourceSize(brush->getSizeAsPoint());
        FTransformationProvider->setBrushPosition(brush->getOrigin(pos, true));
        FTransformationProvider->setDelta(TPoint{0, 0});
        // No map: the preview is the brush as it is.
        FTransformationProvider->getTransFormationMap()->reset();
        processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(pos, false));
    } else {
        updateBendDelta(pos);
        updateBendProvider();
        // Scrolls so that the pixel under the pointer stays in view during the drag.
        ensureAreaVisible(TRectangle::fromValues(TBrushDragPreview::floorPoint(pos), 1, 1));
    }
    overlay->setHasChanged(true);
    TBrushDragPreview::processPendingViewUpdates(*this);
}

// If the release point differs from the last evaluated position, the move is replayed, so the
// final delta matches where the button went up.
void TBrushBendTool::endDrawing(const TFloatPoint& projectPos) {
    if (!projectPos.isEmpty() && !FPointerWarp.apply(projectPos).equals(FEvaluatedPosition, 1e-9))
        continueDrawing(projectPos);
    finish();
}

void TBrushBendTool::cursorLeave() {
    TCanvasTool::cursorLeave();
    if (TFloatingPixelsOverlay* overlay = TBrushDragPreview::getOverlay(*this)) overlay->setVisible(false);
    // Emptied so that a move after re-entry is always evaluated.
    FEvaluatedPosition = TFloatPoint::asEmpty();
    TBrushDragPreview::processPendingViewUpdates(*this);
}

void TBrushBendTool::postProcessAndStoreChanges() {
    TBitmapBrush* brush = getCurrentBrush();
    // Nothing is stored when there is no brush or the displacement along the bend axis is 0, for
    // example a drag straight up in horizontal mode.
    if (brush == nullptr || getDisplacement() == 0) return;
    if (FOversized) {
        // Too large for a brush: it stays as it is, and the user is told.
        TBitmapBrush::checkBrushSize(FBentBrushSize.x, FBentBrushSize.y);
        return;
    }
    if (FTransformationProvider == nullptr || FBrushFrameProvider == nullptr ||
        FTransformationProvider->hasFailed() ||
        !TBrushDragPreview::applyMapToBrush(*brush, *FBrushFrameProvider, *FTransformationProvider)) {
        // The new planes could not be made: the brush stays as it was.
        processAppEventNow(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError,
                                                                       getText("STRING_CONST.0016"), 5000));
        return;
    }
    // Only a successful mapping reaches this point: the brush becomes a picture brush with its
    // handle centred.
    brush->setBrushType(TBrushType::BtPicture);
    brush->handle.handleType = TBrushHandleType::bhtCenter;
}

void TBrushBendTool::finish() {
    // A drag counts only when an initial draw action was recorded.
    TBrushDragPreview::finishDrag(*this, isDragging());
}

void TBrushBendTool::stop(bool toolSwitch) {
    TBrushDragPreview::stopDrag(*this, isDrawing(), toolSwitch);
}

} // namespace qv
