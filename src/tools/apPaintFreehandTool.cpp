/*
 * The shared base of the freehand tools. It owns the movement-lock processor, which it installs
 * among the cursor action processors, and it handles the cancel and finish shortcuts on key
 * release. It also tests for the Ctrl+Alt multi-frame stamp and the Alt animation-painting key,
 * and posts position info. multiFrameStamp paints the brush once into each frame of a range within
 * one combined history operation, then restores the brush and the active frame. getMoveUpdateArea
 * chooses the repaint area for subclasses.
 */
#include "tools/apPaintFreehandTool.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apItemSelection.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace {

constexpr TCursor kMultiFrameStampCursor = 59;

} // namespace

TPaintFreehandTool::TPaintFreehandTool(TDrawingFramework* drawingFramework)
    : TBrushDrawTool(drawingFramework),
      FBrushMovementLockProcessor(std::make_unique<TMovementLockProcessor>(drawingFramework)) {
    // Brush alignment is on for the lock processor from construction.
    FBrushMovementLockProcessor->setAlignBrush(true);
}

TPaintFreehandTool::~TPaintFreehandTool() = default;

void TPaintFreehandTool::installCursorActionProcessors() {
    addCursorActionProcessor(
        std::make_unique<TCursorActionProcessorProxy>(FBrushMovementLockProcessor.get()));
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultBrushDrawToolCursorActionProcessor>(this));
}

void TPaintFreehandTool::resetMovementLock() {
    // The skip flag acts once: it is cleared whether or not the lock was reset.
    if (!FSkipMoveLockReset) FBrushMovementLockProcessor->reset();
    FSkipMoveLockReset = false;
}

bool TPaintFreehandTool::prepare() {
    const bool result = TBrushDrawTool::prepare();
    // The tool starts from a reset state; the base class's result is passed through.
    reset();
    return result;
}

void TPaintFreehandTool::stop(bool /*toolSwitch*/) {
    hideBrushPreview();
    revertAllModified();
    // An animation-painting stroke keeps the frames it stored already; the
    // open combined step is closed so that later steps stay separate.
    if (FAnimPaintingActive) {
        FAnimPaintingActive = false;
        if (TProject* project = getActiveProject()) project->getOperationHistory().closeCombinedOperation();
    }
    reset();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TPaintFreehandTool::finish() {
    hideBrushPreview();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
    reset();
}

TCursor TPaintFreehandTool::getCursor() const {
    const TCursor cursor = TBrushDrawTool::getCursor();
    if (cursor == crDefault && isMultiFrameStampRequested()) return kMultiFrameStampCursor;
    return cursor;
}

bool TPaintFreehandTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    bool used = false;
    // Cancel and finish act on key release only.
    if (!down) {
        if (activeShortcutMatches("shortCutCancelOperation", key, extraKeys)) {
            stop(false);
            used = true;
        } else if (activeShortcutMatches("shortCutFinishOperation", key, extraKeys)) {
            finish();
            used = true;
        }
    }
    // Posts a canvas-options change whenever Alt or Ctrl is held and stamping is enabled, on press
    // and release alike; this does not mark the key as used.
    if ((extraKeys.contains(TShiftStateItem::ssAlt) || extraKeys.contains(TShiftStateItem::ssCtrl)) &&
        globalMiscToolSettings.stampAnimBrush)
        processAppEventNow(std::make_unique<TToolEvent>(
            TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
    return used;
}

void TPaintFreehandTool::cursorLeave() {
    TBrushDrawTool::cursorLeave();
    processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
}

bool TPaintFreehandTool::isMultiFrameStampAvailable() const {
    TProject* project = getActiveProject();
    const TBitmapBrush* brush = getUsedBrush();
    if (project == nullptr || brush == nullptr || !globalMiscToolSettings.stampAnimBrush) return false;
    // Stamping needs an animated brush or a selection in the timeline.
    return brush->getFrameCount() > 1 || !project->getTimeLine().getSelection().isEmpty();
}

bool TPaintFreehandTool::isMultiFrameStampRequested() const {
    return isMultiFrameStampAvailable() && TInputUtils::isAltDown() && TInputUtils::isCtrlDown();
}

bool TPaintFreehandTool::isAnimPaintingKeyHeld() {
    // Alt alone means animation painting, and Alt+Ctrl means stamping, so both never hold at once.
    return TInputUtils::isAltDown() && !TInputUtils::isCtrlDown();
}

std::string TPaintFreehandTool::getAnimHints() const {
    std::string hint;
    if (globalMiscToolSettings.animPainting)
        hint += getText("STRING_CONST.tool.paintFreehand.animPainting.usage.hint");
    if (isMultiFrameStampAvailable())
        hint += getText("STRING_CONST.tool.paintFreehand.multiFrameStamp.usage.hint");
    return hint;
}

void TPaintFreehandTool::postPositionInfo(const TFloatPoint& point, const TRectangle& brushArea,
                                          bool alwaysObjectInfo) {
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(point, false));
    // One-pixel brushes skip the object info unless the caller asks for it.
    if (alwaysObjectInfo || brushArea.width != 1 || brushArea.height != 1)
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(brushArea));
}

void TPaintFreehandTool::multiFrameStamp(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    TBitmapBrush* brush = getUsedBrush();
    if (project == nullptr || brush == nullptr) return;
    const TRectangle unclipped = getBrushAreaAt(projectPos);
    TRectangle area = unclipped;
    // The clipped area only tests whether the brush overlaps the project; painting uses the
    // unclipped top-left, so a brush partly outside lands in the same place.
    area.clip(project->getSizeAsRectangle());
    if (area.isEmpty()) return;
    const TPoint pos = unclipped.getTopLeft();

    const int32_t brushFrame = brush->getCurrentFrameIndex();
    const TAnimBrushPlaybackMode playbackMode = brush->getPlaybackMode();
    // Forward playback while stamping; the old mode and frame are restored afterwards.
    brush->setPlaybackMode(TAnimBrushPlaybackMode::abpForward);

    const int32_t start = project->getActiveFrameIndex();
    int32_t count = brush->getFrameCount();
    if (count <= 1) {
        // A single-frame brush stamps the selected range from the active
        // frame on; without a selected range only the active frame (the
        // timeline answers the playback end then, which was not chosen).
        const TItemSelection& selection = project->getTimeLine().getSelection();
        const bool rangeSelected = selection.isRange() && selection.getNumSelected() > 1;
        // For example active frame 3 and range end 7 give 5 frames; max keeps at least one frame
        // if the range ends before the start.
        count = rangeSelected ? std::max(1, project->getTimeLine().getSelectedRangeEnd() - start + 1) : 1;
    }

    TOperationHistory& history = project->getOperationHistory();
    history.openCombinedOperation();
    int32_t frame = start;
    for (int32_t i = 0; i < count; ++i) {
        project->setActiveFrameIndex(frame);
        project->clearModificationMap();
        // The handler binds the active frame's planes: each frame is
        // prepared anew, so that it is painted from its own content.
        preparePaintModeDrawHandler(pos, FActiveDrawAction == TCursorDrawAction::cdaBackground, false,
                                    TPaintMode::PMPaint);
        FModifiedArea = FPaintModeDrawHandler->paintBrush(pos);
        storeModifications(false);
        brush->playAnimBrush();
        // Wraps to frame 1 after the last frame: with 10 frames, start 9 and count 4, frames 9,
        // 10, 1 and 2 are stamped.
        if (++frame > project->getFrameCount()) frame = 1;
    }
    brush->setCurrentFrameIndex(brushFrame);
    brush->setPlaybackMode(playbackMode);
    project->setActiveFrameIndex(start);
    // Back on the start frame, its data and the modification map are taken afresh, since every
    // stamped frame changed them.
    project->backupActiveFrameData();
    project->clearModificationMap();
    history.closeCombinedOperation();

    if (TDrawingFramework* framework = getDrawingFramework())
        framework->includeForViewUpdate(TViewUpdateMode::vumAll, extendAreaForProjectModes(unclipped));
    FModifiedArea = TRectangle::emptyRectangle();
}

TRectangle TPaintFreehandTool::getMoveUpdateArea(const TRectangle& movePainted,
                                                 const TRectangle& strokeProcessed) const {
    const TProject* project = getActiveProject();
    // Pattern drawing and tile mapping change pixels beyond the current move, so the whole
    // processed stroke area is repainted.
    if (project != nullptr && (project->isPatternDrawingEnabled() || project->isTileMappingEnabled()))
        return strokeProcessed;
    return movePainted;
}

} // namespace qv
