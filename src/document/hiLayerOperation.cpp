/*
 * Keeps the transparent colour of each listed layer so a layer-wide change can be undone. store
 * reads the colours once. After that each undo or redo swaps the stored values with the layers'
 * current ones, so one swap serves both directions while the calls alternate.
 */
#include "document/hiLayerOperation.h"

#include <utility>

#include "document/laProjectLayer.h"
#include "document/laProjectLayerStack.h"
#include "document/prProject.h"

namespace qv {

TLayerOperation::TLayerOperation(TOperationHistory* operationHistory, std::string caption,
                                 TLayerOperationType operationType, std::vector<std::string> layerIds)
    : TProcessedOperation(operationHistory, std::move(caption)),
      FProject(operationHistory ? operationHistory->getHostedProject() : nullptr),
      FOperationType(operationType), FLayerIds(std::move(layerIds)) {}

void TLayerOperation::store() {
    FTransparentColors.clear();
    if (!FProject) return;
    for (const std::string& id : FLayerIds) {
        const TProjectLayer* layer = FProject->getLayerStack().getLayerById(id);
        // A layer that is missing at store time keeps -1, so the colour list stays index-aligned
        // with FLayerIds.
        FTransparentColors.push_back(layer ? layer->getTransparentColor() : -1);
    }
    setContainsChanges(true);
}

void TLayerOperation::swapTransparentColors() {
    if (!FProject) return;
    // The loop is bounded by both lists, so a swap before any store has no colours and changes
    // nothing.
    for (size_t i = 0; i < FLayerIds.size() && i < FTransparentColors.size(); ++i) {
        TProjectLayer* layer = FProject->getLayerStack().getLayerById(FLayerIds[i]);
        if (!layer) continue;
        const int32_t current = layer->getTransparentColor();
        layer->setTransparentColor(FTransparentColors[i]);
        FTransparentColors[i] = current;
    }
}

void TLayerOperation::undo() {
    swapTransparentColors();
}

void TLayerOperation::redo() {
    swapTransparentColors();
}

} // namespace qv
