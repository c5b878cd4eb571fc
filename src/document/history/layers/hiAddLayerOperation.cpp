/*
 * Adds a layer or a group as an undoable step. execute records the type, the selected layer ids
 * and the grouping flag, then runs redo. redo snapshots the layer structure in a
 * TLayerStructureChangeOperation before changing anything, then calls addGroup or addLayer. In a
 * tile-mapped project, addLayer also runs a TTileMapLayerOperation for the new layer. undo rolls
 * back the tile-map step and then the structure snapshot, and releases both sub-operations, so
 * each redo builds them anew.
 */
#include "document/history/layers/hiAddLayerOperation.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "document/history/layers/hiLayerStructureChangeOperation.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tilemap/hiTileMapLayerOperation.h"

namespace qv {

TAddLayerOperation::TAddLayerOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TAddLayerOperation::~TAddLayerOperation() = default;

std::unique_ptr<TAddLayerOperation>
TAddLayerOperation::execute(TProject* project, TProjectLayer::TLayerType layerType, bool forceGrouping) {
    if (!project) return nullptr;
    // The operation is made with an empty caption.
    auto operation = std::make_unique<TAddLayerOperation>(&project->getOperationHistory(), "");
    operation->FLayerType = layerType;
    // The selection is taken once, here, so every redo groups the same layers even if the
    // selection has changed since.
    operation->FSelectedLayerIds =
        project->getLayerStack().getLayerIds(TFrameLayerSelection::flsSelected, TLayerTypeSet{}, {});
    operation->FForceGrouping = forceGrouping;
    // The first run happens here. A later redo from the history repeats it with the recorded
    // inputs.
    operation->redo();
    return operation;
}

void TAddLayerOperation::takeId(TProjectLayer& layer) {
    // On the first run this records the id the stack gave. On each later run it overwrites the
    // fresh id with that one, so the id stays the same.
    if (FLayerId.empty())
        FLayerId = layer.getId();
    else
        layer.setId(FLayerId);
}

bool TAddLayerOperation::addLayer() {
    TProjectLayerStack& stack = FProject->getLayerStack();
    TProjectLayer* layer = stack.insertLayer(stack.getActiveLayer(), FLayerType, true);
    // If no layer was made, the method reports failure. The structure snapshot is kept, so undo
    // still restores it.
    if (!layer) return false;
    takeId(*layer);
    stack.setActiveLayer(layer, true);
    // takeId has already run, so the tile-map step is keyed to the final id.
    if (FProject->isTileMappingEnabled()) {
        FTileMapLayerOperation = std::make_unique<TTileMapLayerOperation>(getOperationHistory(), "");
        FTileMapLayerOperation->executeAddLayer(FLayerId);
    }
    return true;
}

bool TAddLayerOperation::addGroup() {
    TProjectLayerStack& stack = FProject->getLayerStack();
    TLayerUtils::TLayerList layers = stack.getLayers(FSelectedLayerIds);
    // Ids of layers that are gone by the time of a redo give null entries, and these are dropped.
    std::erase(layers, nullptr);
    // With nothing selected that still exists, the active layer is grouped instead. With no active
    // layer either, nothing is added.
    if (layers.empty() && stack.getActiveLayer()) layers.push_back(stack.getActiveLayer());
    if (layers.empty()) return false;
    // For example, one selected layer without forced grouping gives an empty group above it, while
    // two selected layers both move into the new group.
    const bool moveIntoGroup = layers.size() > 1 || FForceGrouping;
    if (moveIntoGroup) TLayerUtils::inflateLayersByTouchedGroups(stack, layers);
    TProjectLayer* group =
        stack.insertLayer(layers.front(), TProjectLayer::TLayerType::ltGroup, !moveIntoGroup);
    if (!group) return false;
    takeId(*group);
    if (moveIntoGroup) {
        TLayerUtils::removeOrphanParents(stack, layers);
        TLayerUtils::setNewParentToOrphans(layers, group->getId());
        // The block follows the group in its own order.
        const std::unordered_set<TProjectLayer*> block(layers.begin(), layers.end());
        TProjectLayerStack::TLayerList order;
        order.reserve(stack.getLayers().size());
        for (const auto& entry : stack.getLayers()) {
            if (block.count(entry.get()) != 0) continue;
            order.push_back(entry.get());
            // The block is re-inserted right after the group, in list order. For example, stack
            // [X, G, A, Y, B] with block [A, B] becomes [X, G, A, B, Y].
            if (entry.get() == group) order.insert(order.end(), layers.begin(), layers.end());
        }
        stack.setLayers(order);
        // This runs only after the parent ids and the order are final.
        TLayerUtils::resetGroupingLevels(layers);
    }
    stack.setActiveLayer(group, true);
    return true;
}

void TAddLayerOperation::redo() {
    // Sub-operations from an earlier run are released before the new run makes its own.
    FTileMapLayerOperation.reset();
    FLayerStructureChangeOperation.reset();
    // Without a project, redo does nothing and the operation's change flag stays as it was.
    if (!FProject) return;
    FLayerStructureChangeOperation =
        std::make_unique<TLayerStructureChangeOperation>(getOperationHistory(), "");
    // The snapshot is taken before the change, so undoing it returns the stack to this point.
    FLayerStructureChangeOperation->store();
    const bool added = FLayerType == TProjectLayer::TLayerType::ltGroup ? addGroup() : addLayer();
    // Once any run has added something, the flag stays set.
    setContainsChanges(getContainsChanges() || added);
}

void TAddLayerOperation::undo() {
    // The tile-map step is undone while the new layer is still in the stack, before the structure
    // rollback removes it.
    if (FTileMapLayerOperation) FTileMapLayerOperation->undo();
    // The added layer is not in the recorded structure and goes; moved
    // members return to their places and groups.
    if (FLayerStructureChangeOperation) FLayerStructureChangeOperation->undo();
    FTileMapLayerOperation.reset();
    FLayerStructureChangeOperation.reset();
}

void TAddLayerOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    // The same layer refresh is sent for undo and for redo.
    queue.process(std::make_unique<TUiUpdateEvent>(layerUiUpdateElements));
}

} // namespace qv
