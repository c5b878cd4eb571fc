/*
 * Duplicates the layers chosen at execute time, including the members of selected groups, as one
 * undoable step. The first redo snapshots the layer structure and the all-layers palette flag, and
 * it records the ids of the copies. Each later redo gives the copies those same ids in the same
 * order. While copying, groupCopies maps each copied group's id to its copy's id, so that members
 * copied later are moved under the copy. undo undoes the tile-map steps in reverse, removes the
 * copies by id, rolls back the structure snapshot and restores the palette flag.
 */
#include "document/history/layers/hiDuplicateLayersOperation.h"

#include <memory>
#include <unordered_map>
#include <utility>

#include "document/history/layers/hiLayerStructureChangeOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tilemap/hiTileMapLayerOperation.h"

namespace qv {

namespace {

// Puts the layer directly after the anchor.
void placeAfter(TProjectLayerStack& stack, TProjectLayer* layer, const TProjectLayer* anchor) {
    // The layer is taken out of its current place and put back right after the anchor. All other
    // layers keep their relative order.
    TProjectLayerStack::TLayerList order;
    order.reserve(stack.getLayers().size());
    for (const auto& entry : stack.getLayers()) {
        if (entry.get() == layer) continue;
        order.push_back(entry.get());
        if (entry.get() == anchor) order.push_back(layer);
    }
    stack.setLayers(order);
}

} // namespace

TDuplicateLayersOperation::TDuplicateLayersOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TDuplicateLayersOperation::~TDuplicateLayersOperation() = default;

std::unique_ptr<TDuplicateLayersOperation> TDuplicateLayersOperation::execute(TProject* project) {
    if (!project) return nullptr;
    auto operation = std::make_unique<TDuplicateLayersOperation>(&project->getOperationHistory(), "");
    operation->FLayerIdsToDuplicate = project->getLayerStack().getLayerIds(
        TFrameLayerSelection::flsSelected, TLayerTypeSet{},
        {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    // The first run happens here. If it makes no copies, FCreatedLayerIds stays unset and undo
    // does nothing.
    operation->redo();
    return operation;
}

void TDuplicateLayersOperation::redo() {
    if (!FProject) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    TProjectLayerStack::TLayerList sources = stack.getLayers(FLayerIdsToDuplicate);
    std::erase(sources, nullptr);
    // The whole run is skipped when nothing is left to copy, or when the copies would bring the
    // count to kMaxLayerCount or beyond. For example, with n layers and m sources, it runs only
    // while n + m < kMaxLayerCount.
    if (sources.empty() || stack.getCount() + int32_t(sources.size()) >= TProjectLayerStack::kMaxLayerCount)
        return;
    const bool tileMapping = FProject->isTileMappingEnabled();
    const bool firstRun = !FCreatedLayerIds.has_value();
    // The flag is recorded before the check below can set it, so undo can put back its earlier
    // value.
    if (firstRun) FLayerPalettesEqualBefore = stack.isLayerColorPalettesEqual();
    // A lone layer in a project without tile mapping, whose indexed colour tables are equal, sets
    // the all-layers palette flag before it gets a twin.
    if (!tileMapping && stack.getCount() == 1 && stack.getActiveLayer() &&
        stack.getActiveLayer()->isIndexedColorTablesEqual())
        stack.setLayerColorPalettesEqual(true);
    if (firstRun) {
        FStructureOperation = std::make_unique<TLayerStructureChangeOperation>(getOperationHistory(), "");
        FStructureOperation->store();
        // The empty list marks that the first run has happened. Later runs fill ids by position
        // instead of appending them.
        FCreatedLayerIds.emplace();
        setContainsChanges(true);
    }

    // Tile-map steps are rebuilt by every run. Those of an undone run were already undone and
    // cleared.
    FTileMapLayerOperations.clear();
    std::unordered_map<std::string, std::string> groupCopies;
    TProjectLayer* firstCopy = nullptr;
    for (size_t k = 0; k < sources.size(); ++k) {
        TProjectLayer* source = sources[k];
        int32_t position = -1;
        TProjectLayer* copy = stack.duplicateLayer(source, position);
        // If the stack fails to copy a layer, the remaining sources are skipped. The copies
        // already made stay.
        if (!copy) break;
        // On a redo, copy k takes the id of the first run's copy k.
        if (k < FCreatedLayerIds->size())
            copy->setId((*FCreatedLayerIds)[k]);
        else
            FCreatedLayerIds->push_back(copy->getId());
        // The copy is moved only when its source's group was copied earlier in this loop.
        // Otherwise it stays where duplicateLayer put it.
        auto parentCopy = groupCopies.find(source->getParentId());
        if (parentCopy != groupCopies.end()) {
            copy->setParentId(parentCopy->second);
            // After everything the group's copy holds so far, nested groups'
            // members included, so that every group stays followed by its own.
            const TProjectLayer* group = stack.getLayerById(parentCopy->second);
            const TProjectLayer* last = group ? group->getVeryLastChild() : nullptr;
            // The copy goes after the group copy's very last descendant if there is one, and
            // otherwise right after the group copy.
            placeAfter(stack, copy, last ? last : group);
        }
        copy->setIsSelected(source->isSelected());
        // The selection moves from each source to its copy.
        source->setIsSelected(false);
        // Tile maps are copied only for layers that have frames.
        if (tileMapping && source->hasFrames()) {
            auto maps = std::make_unique<TTileMapLayerOperation>(getOperationHistory(), "");
            maps->executeDuplicaterLayer(source->getId(), copy->getId());
            FTileMapLayerOperations.push_back(std::move(maps));
        }
        // The group is registered after its own copy is placed, so that members coming later in
        // sources find it.
        if (source->isGroup()) groupCopies[source->getId()] = copy->getId();
        if (!firstCopy) firstCopy = copy;
    }
    // A single copy ends up unselected. With several copies, the stack takes its selection from
    // the flags set on the layers above.
    if (sources.size() == 1)
        stack.selectNone();
    else
        stack.readSelectionStatesFromLayers();
    if (firstCopy) stack.setActiveLayer(firstCopy, false);
}

void TDuplicateLayersOperation::undo() {
    // If no run has made copies, there is nothing to undo.
    if (!FProject || !FCreatedLayerIds) return;
    // The copies' maps go with the copies.
    for (auto maps = FTileMapLayerOperations.rbegin(); maps != FTileMapLayerOperations.rend(); ++maps)
        (*maps)->undo();
    FTileMapLayerOperations.clear();
    TProjectLayerStack& stack = FProject->getLayerStack();
    for (const std::string& id : *FCreatedLayerIds)
        if (TProjectLayer* layer = stack.getLayerById(id)) stack.removeLayer(layer);
    // The structure is rolled back after the copies are gone, so it applies to the stack as it was
    // before the duplication.
    if (FStructureOperation) FStructureOperation->undo();
    stack.setLayerColorPalettesEqual(FLayerPalettesEqualBefore);
}

void TDuplicateLayersOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    // The same layers refresh is sent for undo and for redo.
    queue.process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueLayers}));
}

} // namespace qv
