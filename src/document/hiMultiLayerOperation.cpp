/*
 * Keeps full in-memory snapshots of the project so that a project-wide change can be undone. store
 * captures the state before the change into FUndoState. Undo captures the present state, applies
 * the undo snapshot and keeps the capture as the redo snapshot; redo does the same in reverse, so
 * only one snapshot is held at a time. capture copies the layers' frame planes, the size, the
 * palette flags, the selection and the view. apply hands those copies back to the project and
 * updates the state that depends on them.
 */
#include "document/hiMultiLayerOperation.h"

#include <new>

#include "core/apBooleanMap.h"
#include "document/apPixelSelection.h"
#include "document/laProjectLayer.h"
#include "document/laProjectLayerStack.h"
#include "document/prProject.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

TMultiLayerOperation::TMultiLayerOperation(TOperationHistory* operationHistory, std::string caption,
                                           int32_t firstFrame, int32_t frameCount,
                                           TMultiLayerOperationType operationType)
    : TProcessedOperation(operationHistory, std::move(caption)),
      FProject(operationHistory ? operationHistory->getHostedProject() : nullptr), FFirstFrame(firstFrame),
      FFrameCount(frameCount), FOperationType(operationType) {}

TMultiLayerOperation::~TMultiLayerOperation() = default;

bool TMultiLayerOperation::capture(TProjectState& state) const {
    // FProject is used without a check; store, undo and redo test it before calling.
    const TProjectLayerStack& stack = FProject->getLayerStack();
    state.width = stack.getWidth();
    state.height = stack.getHeight();
    state.layerPalettesEqual = stack.isLayerColorPalettesEqual();
    state.zoomCenter = FProject->zoomCenter;
    state.activeFrame = FProject->getActiveFrameIndex();
    try {
        for (const auto& layer : stack.getLayers()) {
            // Layers without frames are not copied, and apply leaves them untouched.
            if (!layer->hasFrames()) continue;
            TLayerState entry;
            entry.id = layer->getId();
            entry.planes = layer->getFramePlanes()->clone();
            // When a clone or the selection copy fails, capture returns false and the caller
            // discards the partly filled state.
            if (!entry.planes) return false;
            entry.transparentColor = layer->getTransparentColor();
            entry.tablesEqual = layer->isIndexedColorTablesEqual();
            state.layers.push_back(std::move(entry));
        }
        const TPixelSelection& selection = FProject->getPixelSelection();
        state.selectionActive = selection.getActive();
        if (state.selectionActive && selection.getMap()) {
            state.selection = std::make_unique<TBooleanMap>();
            if (!state.selection->assign(*selection.getMap())) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TMultiLayerOperation::apply(TProjectState& state) {
    TProjectLayerStack& stack = FProject->getLayerStack();
    for (TLayerState& entry : state.layers) {
        TProjectLayer* layer = stack.getLayerById(entry.id);
        if (!layer || !layer->hasFrames() || !entry.planes) continue;
        // The planes are moved out, so a snapshot can be applied only once; the callers reset it
        // right after.
        layer->replaceFramePlanes(std::move(entry.planes));
        layer->setTransparentColor(entry.transparentColor);
        layer->setIndexedColorTablesEqual(entry.tablesEqual);
    }
    // The size is set back before the selection and the modification map are resized to it.
    stack.updateSizeInfo(state.width, state.height);
    stack.setLayerColorPalettesEqual(state.layerPalettesEqual);
    TPixelSelection& selection = FProject->getPixelSelection();
    selection.resize(TPoint{state.width, state.height});
    selection.setActive(state.selectionActive);
    if (state.selectionActive && state.selection) selection.setData(*state.selection);
    FProject->getModificationMap().resize(state.width, state.height, false);
    FProject->zoomCenter = state.zoomCenter;
    FProject->setActiveFrameIndex(state.activeFrame);
    // Runs last, after the frame index is set, so the backup is taken of the restored active
    // frame.
    FProject->backupActiveFrameData();
}

bool TMultiLayerOperation::store() {
    FUndoState.reset();
    FRedoState.reset();
    setContainsChanges(false);
    if (!FProject) return false;
    auto state = std::make_unique<TProjectState>();
    // On failure both snapshots stay empty and the operation reports no change.
    if (!capture(*state)) return false;
    FUndoState = std::move(state);
    setContainsChanges(true);
    return true;
}

void TMultiLayerOperation::undo() {
    if (!FProject || !FUndoState) return;
    auto current = std::make_unique<TProjectState>();
    // Without a copy of the present state there is no way back: leave it.
    if (!capture(*current)) return;
    apply(*FUndoState);
    FUndoState.reset();
    FRedoState = std::move(current);
}

void TMultiLayerOperation::redo() {
    if (!FProject || !FRedoState) return;
    auto current = std::make_unique<TProjectState>();
    if (!capture(*current)) return;
    apply(*FRedoState);
    FRedoState.reset();
    FUndoState = std::move(current);
}

// Every project element is refreshed in both directions, since the size and all layers may have
// changed.
void TMultiLayerOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.enqueue(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueAllProjectElements}));
}

} // namespace qv
