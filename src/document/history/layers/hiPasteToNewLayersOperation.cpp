/*
 * Pastes the frame clipboard into new layers by combining child operations: a snapshot of the
 * layer structure, one add-layer operation per clipboard layer and a paste into a floating
 * selection. The first redo, run by execute, makes these children. Later redos replay them in the
 * order they were made, after putting back the layer that was active at the start. Undo unwinds
 * them in reverse.
 */
#include "document/history/layers/hiPasteToNewLayersOperation.h"

#include <algorithm>
#include <utility>

#include "document/history/layers/hiAddLayerOperation.h"
#include "document/history/layers/hiLayerStructureChangeOperation.h"
#include "document/history/selection/hiPasteToFloatingSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"

namespace qv {

TPasteToNewLayersOperation::TPasteToNewLayersOperation(TOperationHistory* operationHistory,
                                                       std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TPasteToNewLayersOperation::~TPasteToNewLayersOperation() = default;

std::unique_ptr<TPasteToNewLayersOperation>
TPasteToNewLayersOperation::execute(TProject* project, TFrameClipboard& clipboard,
                                    const TRectangle& visibleProjectArea) {
    // A null project yields no operation, so the caller has nothing to append.
    if (!project) return nullptr;
    auto operation = std::make_unique<TPasteToNewLayersOperation>(&project->getOperationHistory(), "");
    operation->FFrameClipboard = &clipboard;
    // The details are copied here, so the number of layers to make is fixed when the operation is
    // built.
    operation->FInitialClipboarDetails = clipboard.getDetails();
    operation->FVisibleProjectArea = visibleProjectArea;
    if (const TProjectLayer* active = project->getLayerStack().getActiveLayer())
        operation->FInitialActiveLayerId = active->getId();
    // FExecuted is still false, so this call takes the first-run branch and makes the child
    // operations.
    operation->redo();
    return operation;
}

std::vector<std::string> TPasteToNewLayersOperation::getCreatedLayerIds() const {
    std::vector<std::string> ids;
    for (const auto& operation : FAddLayerOperations)
        ids.push_back(operation->getLayerId());
    return ids;
}

void TPasteToNewLayersOperation::redo() {
    if (!FProject) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    if (!FExecuted) {
        FExecuted = true;
        FLayerStructureChangeOperation =
            std::make_unique<TLayerStructureChangeOperation>(getOperationHistory(), "");
        // The snapshot is taken before any layer is added, so undoing it last brings back the
        // stack as it was.
        FLayerStructureChangeOperation->store();
        setContainsChanges(true);
        // With a layer count of zero no layer is made, but the clipboard is still pasted below.
        for (int32_t k = 0; k < FInitialClipboarDetails.numberOfLayers; ++k) {
            auto add = TAddLayerOperation::execute(FProject, TProjectLayer::TLayerType::ltMultiFrame, false);
            // A full stack (or one out of memory) makes no further layers.
            if (!add || add->getLayerId().empty()) break;
            FAddLayerOperations.push_back(std::move(add));
        }
        if (FFrameClipboard)
            FPasteToFloatingSelectionOperation = TPasteToFloatingSelectionOperation::execute(
                FProject, *FFrameClipboard, FVisibleProjectArea, true);
        return;
    }
    if (FLayerStructureChangeOperation) FLayerStructureChangeOperation->redo();
    // New layers are made above the active one, so the active layer must be the original one again
    // before the adds are replayed. If that id no longer exists, the active layer stays as it is.
    if (TProjectLayer* active = stack.getLayerById(FInitialActiveLayerId)) stack.setActiveLayer(active, true);
    // From the first to the last, so that the layers stack up as they did
    // the first time.
    for (const auto& add : FAddLayerOperations)
        add->redo();
    if (FPasteToFloatingSelectionOperation) FPasteToFloatingSelectionOperation->redo();
}

void TPasteToNewLayersOperation::undo() {
    // Runs exactly the reverse of redo: selection first, then the added layers from last to first,
    // then the structure snapshot.
    if (FPasteToFloatingSelectionOperation) FPasteToFloatingSelectionOperation->undo();
    for (auto it = FAddLayerOperations.rbegin(); it != FAddLayerOperations.rend(); ++it)
        (*it)->undo();
    if (FLayerStructureChangeOperation) FLayerStructureChangeOperation->undo();
}

// Undo and redo send the same events.
void TPasteToNewLayersOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.process(std::make_unique<TProjectEvent>(
        TProjectEventElementsSet{TProjectEventElements::peFloatingSelectionStateChanged}, FProject));
    queue.process(std::make_unique<TUiUpdateEvent>(
        TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                             TUiUpdateElements::uePixelSelectionChanged, TUiUpdateElements::ueLayers}));
}

} // namespace qv
