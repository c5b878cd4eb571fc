/*
 * Records and restores the order, parents and per-layer flags of the layer stack, keyed by layer
 * id. store snapshots the stack and the active layer's id before a change. Each undo first
 * snapshots the live stack as redo data and then applies the stored snapshot, so redo has
 * something to apply only after an undo. undo activates the old active layer before the snapshot
 * is applied, while redo activates after it. isEmpty compares the live stack with the stored
 * snapshot.
 */
#include "document/history/layers/hiLayerStructureChangeOperation.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"

namespace qv {

namespace {

std::string activeLayerId(const TProjectLayerStack& stack) {
    const TProjectLayer* active = stack.getActiveLayer();
    // Empty when the stack has no active layer.
    return active ? active->getId() : std::string();
}

// Activates the layer without touching the selection; nothing when it is gone.
void activateById(TProjectLayerStack& stack, const std::string& id) {
    if (TProjectLayer* layer = stack.getLayerById(id)) stack.setActiveLayer(layer, false);
}

} // namespace

TLayerStructureChangeOperation::TLayerStructureChangeOperation(TOperationHistory* operationHistory,
                                                               std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TLayerStructureChangeOperation::TStructure
TLayerStructureChangeOperation::takeSnapshot(const TProjectLayerStack& stack) {
    // Elements follow stack.getLayers(), so the snapshot keeps the stack order; ids are copied as
    // strings, so the snapshot outlives the layers it names.
    TStructure structure;
    structure.reserve(stack.getLayers().size());
    for (const auto& layer : stack.getLayers())
        structure.push_back(TLayerStructureElement{layer->getId(), layer->getParentId(), layer->isOpened(),
                                                   layer->isVisible(), layer->isLocked(),
                                                   layer->isSelected()});
    return structure;
}

void TLayerStructureChangeOperation::applySnapshot(TProjectLayerStack& stack, const TStructure& structure) {
    // With duplicate ids in the stack, emplace keeps the first layer for each id.
    std::unordered_map<std::string, TProjectLayer*> idMap;
    for (const auto& layer : stack.getLayers())
        idMap.emplace(layer->getId(), layer.get());
    std::vector<std::pair<TProjectLayer*, const TLayerStructureElement*>> found;
    std::unordered_set<TProjectLayer*> taken;
    // Elements whose layer is gone are dropped, and the taken set drops a second element naming a
    // layer already placed, so each layer appears at most once; for example, structure [A, X, A]
    // with X gone gives [A].
    for (const TLayerStructureElement& element : structure) {
        auto it = idMap.find(element.id);
        if (it == idMap.end() || !taken.insert(it->second).second) continue;
        found.emplace_back(it->second, &element);
    }
    // The stack always keeps an animation layer; a structure without one is
    // not applied at all rather than in part.
    if (std::none_of(found.begin(), found.end(), [](const auto& entry) {
            return entry.first->getLayerType() == TProjectLayer::TLayerType::ltMultiFrame;
        }))
        return;
    // Flags are written onto the found layers first; setLayers then gets only those layers, in the
    // structure's order.
    TProjectLayerStack::TLayerList order;
    order.reserve(found.size());
    for (const auto& [layer, element] : found) {
        layer->setParentId(element->parentId);
        layer->setOpened(element->opened);
        layer->setIsVisible(element->visible);
        layer->setLocked(element->locked);
        layer->setIsSelected(element->selected);
        order.push_back(layer);
    }
    stack.setLayers(order);
    // The stack's own selection state is rebuilt from the selected flags just set, so the two
    // agree.
    stack.readSelectionStatesFromLayers();
}

void TLayerStructureChangeOperation::store() {
    // A second store keeps the first snapshot; without a project nothing is recorded.
    if (FUndoData || !FProject) return;
    const TProjectLayerStack& stack = FProject->getLayerStack();
    FUndoActiveLayerId = activeLayerId(stack);
    FUndoData = takeSnapshot(stack);
    setContainsChanges(true);
}

void TLayerStructureChangeOperation::undo() {
    if (!FUndoData || !FProject) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    // The redo state is taken before anything changes, so a later redo returns to the stack as it
    // was at this undo.
    FRedoData = takeSnapshot(stack);
    FRedoActiveLayerId = activeLayerId(stack);
    // The old active layer is activated while the stack still holds its current layers; if it is
    // not among them, the active layer stays as it is.
    activateById(stack, FUndoActiveLayerId);
    applySnapshot(stack, *FUndoData);
}

void TLayerStructureChangeOperation::redo() {
    if (!FRedoData || !FProject) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    // Here the layers are put back first and the active layer is then looked up in the result.
    applySnapshot(stack, *FRedoData);
    activateById(stack, FRedoActiveLayerId);
}

void TLayerStructureChangeOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    // The order and the groups decide the picture as well as the list.
    queue.process(std::make_unique<TUiUpdateEvent>(
        TUiUpdateElementsSet{TUiUpdateElements::ueLayers, TUiUpdateElements::ueActiveFramePixelDisplay}));
}

bool TLayerStructureChangeOperation::isEmpty() const {
    // Without stored data the answer is false, so an operation that never stored is not taken for
    // empty.
    if (!FUndoData || !FProject) return false;
    const TStructure current = takeSnapshot(FProject->getLayerStack());
    // The four-iterator std::equal also requires equal length, and elements are compared in order,
    // so reordering the same layers counts as a change.
    return std::equal(current.begin(), current.end(), FUndoData->begin(), FUndoData->end(),
                      [](const auto& a, const auto& b) { return a.equals(b); });
}

} // namespace qv
