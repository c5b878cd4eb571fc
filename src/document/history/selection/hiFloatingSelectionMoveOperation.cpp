/*
 * Records where the floating selection lay before a move, so that undo and redo can put it back at
 * either place. execute takes a snapshot of the current project area as the undo area, and returns
 * null when no floating selection is active. Each undo reads the area the selection has at that
 * moment into the redo area before moving it, so redo has a place to return to. moveTo drives both
 * directions: it changes the definition's offset, the visible overlay and, when a pixel selection
 * is active, the project's pixel selection.
 */
#include "document/history/selection/hiFloatingSelectionMoveOperation.h"

#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"

namespace qv {

TFloatingSelectionPositionStoreOperation::TFloatingSelectionPositionStoreOperation(
    TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

std::unique_ptr<TFloatingSelectionPositionStoreOperation>
TFloatingSelectionPositionStoreOperation::execute(TProject* project) {
    const TFloatingPixelDefinition* definition = project->getFloatingPixelDefinition();
    if (definition == nullptr || !definition->isActive()) return nullptr;
    auto operation =
        std::make_unique<TFloatingSelectionPositionStoreOperation>(&project->getOperationHistory(), "");
    // The redo area keeps its default value until the first undo fills it.
    operation->FUndoArea = definition->getProjectArea();
    return operation;
}

void TFloatingSelectionPositionStoreOperation::moveTo(const TRectangle& area) {
    TFloatingPixelDefinition* definition = FProject->getFloatingPixelDefinition();
    // Only the top-left corner is used, and the selection keeps its own size. An area with left 10
    // and top 20 gives offset (10, 20).
    const TPoint offset{area.left, area.top};
    definition->setOffset(offset);
    TProjectOverlay* shown = FProject->getLayerStack().getOverlays().find(kProjectFloatingSelectionOverlayId);
    // This is null when no overlay is found under the id, or when the one found is not a floating
    // pixels overlay.
    auto* overlay = dynamic_cast<IFloatingPixelsOverlay*>(shown);
    if (overlay != nullptr && shown->isVisible()) overlay->setPlainModeOffset(offset);
    // Reapplies the floating mask so that an active pixel selection follows the selection to its
    // new place.
    if (FProject->getPixelSelection().getActive())
        TFloatingSelectionUtils::applySelectionToProject(*FProject, true);
}

void TFloatingSelectionPositionStoreOperation::undo() {
    const TFloatingPixelDefinition* definition = FProject->getFloatingPixelDefinition();
    if (definition == nullptr || !definition->isActive()) return;
    // This runs at every undo, from the live position, so redo returns to where the selection was
    // just before this undo.
    FRedoArea = definition->getProjectArea();
    moveTo(FUndoArea);
}

void TFloatingSelectionPositionStoreOperation::redo() {
    const TFloatingPixelDefinition* definition = FProject->getFloatingPixelDefinition();
    if (definition == nullptr || !definition->isActive()) return;
    moveTo(FRedoArea);
}

void TFloatingSelectionPositionStoreOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    TRectangle area = FUndoArea;
    // The union covers the old place and the new one, so both are repainted. For example, areas
    // (0,0,10,10) and (20,0,10,10) repaint (0,0,30,10).
    area.include(FRedoArea);
    queue.process(std::make_unique<TRenderCanvasEvent>(area));
}

} // namespace qv
