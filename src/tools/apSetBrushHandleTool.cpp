/*
 * Lets the user set the current bitmap brush's handle by dragging: while hovering, track places
 * the brush area under the cursor and shows its preview; the press records the area's top-left,
 * and the offset of the release pixel from it becomes the custom handle. During the drag track
 * only scrolls the views, while hovering it also reports the area's corners and moves the preview;
 * in both cases a single-pixel overlay marks the cursor pixel. finish writes the offset, notifies
 * the UI and returns to the last brush-drawing tool, while cancel and leaving the canvas hide the
 * marks.
 */
#include "tools/apSetBrushHandleTool.h"

#include <memory>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "events/apAppEventQueue.h"
#include "tools/apPickingToolServices.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace {

constexpr TCursor cSetBrushHandleCursor = 21;
// Sentinel for no recorded stroke start; finish refuses to set a handle while
// FBrushTopLeftStrokeStart still equals it.
constexpr TPoint cBrushHandleUndefinedPoint{2147483647, 2147483647};

// Null when the shared element is missing or of another type; each caller checks before using it.
TSinglePixelCanvasOverlay* brushHandleDot(const TCanvasTool& tool) {
    return dynamic_cast<TSinglePixelCanvasOverlay*>(
        findPickingToolCanvasElement(tool, cCanvasElementSinglePixelPosition));
}

} // namespace

TSetBrushHandleTool::TSetBrushHandleTool(TDrawingFramework* drawingFramework)
    : TCanvasTool(drawingFramework),
      FBrushMovementLockProcessor(std::make_unique<TMovementLockProcessor>(drawingFramework)) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = true;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = false;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    // The movement-lock processor is owned by the tool and added through a proxy ahead of the
    // other processors, so it sees each cursor action first.
    FBrushMovementLockProcessor->setAlignBrush(true);
    addCursorActionProcessor(
        std::make_unique<TCursorActionProcessorProxy>(FBrushMovementLockProcessor.get()));
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    reset();
}

TSetBrushHandleTool::~TSetBrushHandleTool() = default;

std::string TSetBrushHandleTool::getHint() const {
    return getText("STRING_CONST.tool.setBrushHandle.usage.hint");
}

TCursor TSetBrushHandleTool::getCursor() const {
    const TCursor cursor = TCanvasTool::getCursor();
    // Only the default cursor is replaced by the tool's own; any other cursor the base chooses is
    // kept.
    return cursor == crDefault ? cSetBrushHandleCursor : cursor;
}

void TSetBrushHandleTool::reset() {
    TCanvasTool::reset();
    // An empty position and the sentinel start mean the next press measures from where the brush
    // lies at that press.
    FBrushPosition = TRectangle::emptyRectangle();
    FBrushTopLeftStrokeStart = cBrushHandleUndefinedPoint;
    FBrushMovementLockProcessor->reset();
}

bool TSetBrushHandleTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    // Reset after the base so a position or stroke start from an earlier use is not carried over.
    reset();
    return prepared;
}

bool TSetBrushHandleTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // Shortcuts act on release only; every press passes through unconsumed.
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

void TSetBrushHandleTool::hideMarks() {
    if (getActiveProject() == nullptr) return;
    if (TSinglePixelCanvasOverlay* dot = brushHandleDot(*this)) dot->hideDot();
    hideBrushPreview();
    processPickingToolViewUpdates(*this);
}

void TSetBrushHandleTool::stop(bool /*toolSwitch*/) {
    reset();
    hideMarks();
}

void TSetBrushHandleTool::cursorLeave() {
    TCanvasTool::cursorLeave();
    hideMarks();
}

void TSetBrushHandleTool::track(const TFloatPoint& projectPos) {
    const TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr || projectPos.isEmpty()) return;
    FBrushPosition = brush->getArea(brush->getOrigin(projectPos, true));
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
    const TPoint pixel = projectPos.intPoint(false);
    // During the drag the brush stays where it was pressed, so only the views scroll to keep the
    // pixel visible; while hovering, the area's inclusive corners are reported, e.g. left 10 and
    // width 4 give end x 13, and the preview follows.
    if (FActiveDrawAction == TCursorDrawAction::cdaForeground) {
        if (TDrawingFramework* framework = getDrawingFramework())
            framework->repositionViews(TRectangle::fromValues(pixel.x, pixel.y, 1, 1), true);
    } else {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(
            TPoint{FBrushPosition.left, FBrushPosition.top},
            TPoint{FBrushPosition.left + FBrushPosition.width - 1,
                   FBrushPosition.top + FBrushPosition.height - 1}));
        showBrushPreview(projectPos);
    }
    if (TSinglePixelCanvasOverlay* dot = brushHandleDot(*this)) dot->showDot(pixel);
    processPickingToolViewUpdates(*this);
}

void TSetBrushHandleTool::startDrawing(const TFloatPoint& projectPos) {
    // Where the brush was shown before the press; a press without a move
    // before it places the brush at the press.
    if (FBrushPosition.isEmpty()) {
        if (const TBitmapBrush* brush = getCurrentBrush())
            FBrushPosition = brush->getArea(brush->getOrigin(projectPos, true));
    }
    // Taken before track overwrites FBrushPosition with the area at the press position.
    FBrushTopLeftStrokeStart = TPoint{FBrushPosition.left, FBrushPosition.top};
    track(projectPos);
}

void TSetBrushHandleTool::continueDrawing(const TFloatPoint& projectPos) {
    // Moves that stay on the same pixel as the previous position are ignored, so no repeated
    // events or view scrolls are sent.
    if (!FPreviousPosition.isEmpty() && FPreviousPosition.intPoint(false) == projectPos.intPoint(false))
        return;
    track(projectPos);
}

void TSetBrushHandleTool::finish() {
    TBitmapBrush* brush = getCurrentBrush();
    // Without a started stroke, a brush, a position or a recorded start, the drag is discarded and
    // nothing on the brush changes.
    if (FInitialDrawAction == TCursorDrawAction::cdaNone || brush == nullptr || FCurrentPosition.isEmpty() ||
        FBrushTopLeftStrokeStart == cBrushHandleUndefinedPoint) {
        reset();
        return;
    }
    const TPoint release = FCurrentPosition.intPoint(false);
    // E.g. a top-left of (10,20) at the press and a release on (13,22) give a custom offset of
    // (3,2).
    brush->handle.customCenterOffset =
        TPoint{release.x - FBrushTopLeftStrokeStart.x, release.y - FBrushTopLeftStrokeStart.y};
    brush->handle.handleType = TBrushHandleType::bhtCustom;
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueBrushAttributes}));
    hideBrushPreview();
    reset();
    hideMarks();
    refreshCursorAndViews();
    // Leaving for the last brush-drawing tool ends this tool's use once the handle is set.
    if (TToolManager* manager = getToolManager()) manager->gotoLastBrushDrawTool(false);
}

} // namespace qv
