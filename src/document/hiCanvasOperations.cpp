/*
 * Wraps canvas-wide and frame-level changes to a project as undoable operations: flipping or
 * rotating the whole canvas, switching pattern drawing, and scrolling, flipping or half-turning
 * frames of layers. Each static execute builds an operation and makes the change at once, either
 * through redo or directly on the project, then returns the operation. Undo either replays the
 * same change, for flips and half turns that undo themselves, or applies the paired opposite
 * rotation or scroll direction. The frame operations record layer ids and frame indexes once and
 * look the layers up again on every replay, skipping layers that are gone or hold no frames.
 * applyEvents names the UI parts to refresh.
 */
#include "document/hiCanvasOperations.h"

#include "core/apBooleanMap.h"
#include "document/apPixelSelection.h"
#include "document/apTimeLine.h"
#include "document/laProjectLayer.h"
#include "document/laProjectLayerStack.h"
#include "document/prProject.h"

namespace qv {

namespace {

// Canvas flips refresh the active frame's pixels, the pixel selection and the tile library.
const TUiUpdateElementsSet kCanvasEvents{TUiUpdateElements::ueActiveFramePixelDisplay,
                                         TUiUpdateElements::uePixelSelectionChanged,
                                         TUiUpdateElements::ueTileLibrary};
// Canvas rotation refreshes the same parts as a flip, plus the canvas overlays.
const TUiUpdateElementsSet kRotateEvents{
    TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueCanvasOverlaysChanged,
    TUiUpdateElements::uePixelSelectionChanged, TUiUpdateElements::ueTileLibrary};

// The selected unlocked layers with frames (with the members of selected groups).
std::vector<std::string> modifiableSelectedLayerIds(const TProject& project) {
    using TType = TProjectLayer::TLayerType;
    using TOption = TProjectLayerStack::TFilterOption;
    // Only selected multi-frame and single-frame layers that are not locked are returned, together
    // with the layers inside selected groups.
    return project.getLayerStack().getLayerIds(
        TFrameLayerSelection::flsSelected, TLayerTypeSet{TType::ltMultiFrame, TType::ltSingleFrame},
        {TOption::foNotLocked, TOption::foIncludeLayersOfSelectedGroups});
}

} // namespace

// TCanvasFlipOperation

TCanvasFlipOperation::TCanvasFlipOperation(TProject& project, TFlipMode mode)
    : TProcessedOperation(&project.getOperationHistory(), ""), FProject(&project), FFlipMode(mode) {
    // The operation is marked as changed from the start, because flip gives no result that could
    // say otherwise.
    setContainsChanges(true);
}

std::unique_ptr<TCanvasFlipOperation> TCanvasFlipOperation::execute(TProject& project, TFlipMode mode) {
    std::unique_ptr<TCanvasFlipOperation> operation(new TCanvasFlipOperation(project, mode));
    // The flip happens here, so the returned operation already describes a change that has been
    // made.
    operation->redo();
    return operation;
}

void TCanvasFlipOperation::redo() {
    FProject->flip(FFlipMode);
}

void TCanvasFlipOperation::undo() {
    // Flipping the same way twice restores the picture, so undo repeats the redo step unchanged.
    FProject->flip(FFlipMode);
}

void TCanvasFlipOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.process(std::make_unique<TUiUpdateEvent>(kCanvasEvents));
}

// TCanvasRotateOperation

TCanvasRotateOperation::TCanvasRotateOperation(TProject& project, TRotationMode mode)
    : TProcessedOperation(&project.getOperationHistory(), ""), FProject(&project), FRotationMode(mode) {
    setContainsChanges(true);
}

// Quarter turns swap with each other, and every other mode maps to rm180, a half turn being its
// own inverse. For example, undoing rm90 rotates by rm270.
TRotationMode TCanvasRotateOperation::inverse(TRotationMode mode) {
    switch (mode) {
    case TRotationMode::rm90:
        return TRotationMode::rm270;
    case TRotationMode::rm270:
        return TRotationMode::rm90;
    default:
        return TRotationMode::rm180;
    }
}

std::unique_ptr<TCanvasRotateOperation> TCanvasRotateOperation::execute(TProject& project,
                                                                        TRotationMode mode) {
    // The project may refuse the rotation. Then no operation is built and null is returned, so
    // nothing reaches the history.
    if (!project.rotate(mode)) return nullptr;
    // The project is already rotated at this point; the operation only keeps the mode for undo and
    // redo.
    return std::unique_ptr<TCanvasRotateOperation>(new TCanvasRotateOperation(project, mode));
}

void TCanvasRotateOperation::undo() {
    FProject->rotate(inverse(FRotationMode));
}

void TCanvasRotateOperation::redo() {
    FProject->rotate(FRotationMode);
}

void TCanvasRotateOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    // Unlike a flip, rotation refreshes every project element rather than the canvas set.
    queue.process(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueAllProjectElements}));
}

// TPatternDrawingEnableOperation

TPatternDrawingEnableOperation::TPatternDrawingEnableOperation(TProject& project, bool enable)
    : TProcessedOperation(&project.getOperationHistory(), ""), FProject(&project), FEnable(enable) {
    setContainsChanges(true);
}

std::unique_ptr<TPatternDrawingEnableOperation> TPatternDrawingEnableOperation::execute(TProject& project,
                                                                                        bool enable) {
    std::unique_ptr<TPatternDrawingEnableOperation> operation(
        new TPatternDrawingEnableOperation(project, enable));
    operation->redo();
    return operation;
}

void TPatternDrawingEnableOperation::redo() {
    FProject->enablePatternDrawing(FEnable);
}

void TPatternDrawingEnableOperation::undo() {
    // Undo sets the opposite of the recorded value; it does not restore a saved earlier state.
    FProject->enablePatternDrawing(!FEnable);
}

void TPatternDrawingEnableOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.process(std::make_unique<TUiUpdateEvent>(
        TUiUpdateElementsSet{TUiUpdateElements::uePatternDrawingModeChanged}));
}

// TFrameScrollOperation

TFrameScrollOperation::TFrameScrollOperation(TProject& project)
    : TProcessedOperation(&project.getOperationHistory(), "Scroll frames"), FProject(&project),
      FMode(TFramePlanes::TScrollMode::smLeft) {
    // The mode starts as smLeft until execute overwrites it.
    setContainsChanges(true);
}

// Left and right are swapped, as are up and down. The default branch returns smUp, which covers
// smDown.
TFramePlanes::TScrollMode TFrameScrollOperation::inverse(TFramePlanes::TScrollMode mode) {
    using TMode = TFramePlanes::TScrollMode;
    switch (mode) {
    case TMode::smLeft:
        return TMode::smRight;
    case TMode::smRight:
        return TMode::smLeft;
    case TMode::smUp:
        return TMode::smDown;
    default:
        return TMode::smUp;
    }
}

std::unique_ptr<TFrameScrollOperation>
TFrameScrollOperation::execute(TProject& project, const std::vector<std::string>& layerIds,
                               const std::vector<int32_t>& frameIndexes, TFramePlanes::TScrollMode mode,
                               const TRectangle& area) {
    // The layer ids, frames, mode and area are copied in, so later changes to the caller's vectors
    // do not affect replays.
    std::unique_ptr<TFrameScrollOperation> operation(new TFrameScrollOperation(project));
    operation->FLayerIds = layerIds;
    operation->FFrameIndexes = frameIndexes;
    operation->FMode = mode;
    operation->FArea = area;
    operation->redo();
    return operation;
}

void TFrameScrollOperation::scroll(TFramePlanes::TScrollMode mode) {
    for (const std::string& id : FLayerIds) {
        TProjectLayer* layer = FProject->getLayerStack().getLayerById(id);
        // A layer deleted since execute, or one without frames, is skipped alone, and the other
        // layers still scroll.
        if (!layer || !layer->hasFrames()) continue;
        TFramePlanes* planes = layer->getFramePlanes();
        std::vector<int32_t> frames;
        // Frame indexes are 1-based and are checked against each layer's own count. For example,
        // frames {1, 5} on a 3-frame layer scroll only frame 1.
        for (int32_t index : FFrameIndexes)
            if (index >= 1 && index <= planes->getFrameCount()) frames.push_back(index);
        planes->scroll(mode, FArea, frames);
    }
}

void TFrameScrollOperation::redo() {
    scroll(FMode);
}

void TFrameScrollOperation::undo() {
    // Undo scrolls the same area and frames in the opposite direction.
    scroll(inverse(FMode));
}

void TFrameScrollOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    // The frame operations queue their refresh with enqueue, whereas the canvas operations call
    // process.
    queue.enqueue(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay}));
}

// TFrameFlipOperation

TFrameFlipOperation::TFrameFlipOperation(TProject& project, TFlipMode mode)
    : TProcessedOperation(&project.getOperationHistory(), "Flip frames"), FProject(&project),
      FFlipMode(mode) {
    setContainsChanges(true);
}

std::unique_ptr<TFrameFlipOperation> TFrameFlipOperation::execute(TProject& project, TFlipMode mode) {
    // Frames are not flipped while a pixel selection is active; null is returned instead.
    if (project.getPixelSelection().getActive()) return nullptr;
    std::unique_ptr<TFrameFlipOperation> operation(new TFrameFlipOperation(project, mode));
    // The targets are captured once, so redo and undo reach the same layers and frames even if the
    // selection changes later.
    operation->FLayerIds = modifiableSelectedLayerIds(project);
    operation->FFrameIndexes = project.getTimeLine().getSelectedFrames();
    operation->redo();
    return operation;
}

void TFrameFlipOperation::flip() {
    for (const std::string& id : FLayerIds)
        if (TProjectLayer* layer = FProject->getLayerStack().getLayerById(id); layer && layer->hasFrames())
            layer->getFramePlanes()->flipFrames(FFrameIndexes, FFlipMode);
    // The active frame data is backed up only after every layer has been flipped.
    FProject->backupActiveFrameData();
}

void TFrameFlipOperation::redo() {
    flip();
}

void TFrameFlipOperation::undo() {
    // A second flip restores the frames, so undo is the same as redo.
    flip();
}

void TFrameFlipOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.enqueue(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay}));
}

// TFrameRotateOperation

TFrameRotateOperation::TFrameRotateOperation(TProject& project, TRotationMode mode)
    : TProcessedOperation(&project.getOperationHistory(), "Rotate frames"), FProject(&project),
      FRotationMode(mode) {
    setContainsChanges(true);
}

std::unique_ptr<TFrameRotateOperation> TFrameRotateOperation::execute(TProject& project, TRotationMode mode) {
    // Frames can only take a half turn: rm90 and rm270 return null, as does an active pixel
    // selection.
    if (mode != TRotationMode::rm180 || project.getPixelSelection().getActive()) return nullptr;
    std::unique_ptr<TFrameRotateOperation> operation(new TFrameRotateOperation(project, mode));
    operation->FLayerIds = modifiableSelectedLayerIds(project);
    operation->FFrameIndexes = project.getTimeLine().getSelectedFrames();
    operation->redo();
    return operation;
}

void TFrameRotateOperation::rotate() {
    // A half turn is a flip both ways, and undoes itself.
    for (const std::string& id : FLayerIds)
        if (TProjectLayer* layer = FProject->getLayerStack().getLayerById(id); layer && layer->hasFrames()) {
            layer->getFramePlanes()->flipFrames(FFrameIndexes, TFlipMode::fmHorizontal);
            layer->getFramePlanes()->flipFrames(FFrameIndexes, TFlipMode::fmVertical);
        }
    FProject->backupActiveFrameData();
}

void TFrameRotateOperation::redo() {
    rotate();
}

void TFrameRotateOperation::undo() {
    rotate();
}

void TFrameRotateOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    // Frame rotation reports the same parts as canvas rotation, overlays included.
    queue.enqueue(std::make_unique<TUiUpdateEvent>(kRotateEvents));
}

} // namespace qv
