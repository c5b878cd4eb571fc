/*
 * Keeps groups whole while layers of a stack are listed and moved. moveLayers drives the other
 * helpers in turn: it widens the block by the members of its listed groups, builds the new order,
 * cuts the block's links to parents outside it, puts those layers under the new parent and resets
 * their grouping levels. It writes the order back only if no group's run is broken; otherwise the
 * former parents return.
 */
#include "document/laLayerUtils.h"

#include <algorithm>
#include <unordered_set>

#include "document/laProjectLayer.h"
#include "document/laProjectLayerStack.h"

namespace qv {

void TLayerUtils::inflateLayersByTouchedGroups(const TProjectLayerStack& layerStack, TLayerList& layers) {
    // The walk follows the stack, so the result is in stack order, holds each layer once and drops
    // listed pointers the stack does not hold.
    const std::unordered_set<const TProjectLayer*> listed(layers.begin(), layers.end());
    TLayerList inflated;
    for (const auto& entry : layerStack.getLayers()) {
        TProjectLayer* layer = entry.get();
        bool take = listed.count(layer) != 0;
        if (!take) {
            // An unlisted layer is taken when a group among its ancestors is listed. Example:
            // group G holding group H holding L; listing G takes G, H and L.
            for (const TProjectLayer* ancestor : layer->getAncestors()) {
                if (ancestor->isGroup() && listed.count(ancestor) != 0) {
                    take = true;
                    break;
                }
            }
        }
        if (take) inflated.push_back(layer);
    }
    layers = std::move(inflated);
}

void TLayerUtils::removeOrphanParents(const TProjectLayerStack& layerStack, TLayerList& layers) {
    const std::unordered_set<const TProjectLayer*> listed(layers.begin(), layers.end());
    for (TProjectLayer* layer : layers) {
        if (!layer->hasParent()) continue;
        const TProjectLayer* parent = layerStack.getLayerById(layer->getParentId());
        // A parent stays only when it is in the stack and listed too, so the block keeps its inner
        // grouping.
        if (parent == nullptr || listed.count(parent) == 0) layer->setParentId("");
    }
}

void TLayerUtils::setNewParentToOrphans(TLayerList& layers, const std::string& parentId) {
    for (TProjectLayer* layer : layers) {
        if (!layer->hasParent()) layer->setParentId(parentId);
    }
}

void TLayerUtils::resetGroupingLevels(const TLayerList& layers) {
    for (TProjectLayer* layer : layers)
        layer->resetGroupingLevel();
}

void TLayerUtils::openParentGroups(TProjectLayer* layer) {
    if (layer == nullptr) return;
    for (TProjectLayer* ancestor : layer->getAncestors())
        ancestor->setOpened(true);
}

void TLayerUtils::openParentGroups(const TLayerList& layers) {
    for (TProjectLayer* layer : layers)
        openParentGroups(layer);
}

TProjectLayer* TLayerUtils::getLastLayerOfGroup(const TProjectLayerStack& layerStack,
                                                const std::string& groupId, int32_t& layerPosition) {
    // Set first, so each early return reports -1.
    layerPosition = -1;
    TProjectLayer* group = layerStack.getLayerById(groupId);
    if (group == nullptr || !group->isGroup()) return nullptr;
    const int32_t position = layerStack.getLayerPosition(group);
    int32_t last = position;
    // Stops at the first layer whose parent is not the group, so a nested group's members end the
    // scan. Example: G at 3, children at 4 and 5, another layer at 6: position 5.
    while (last + 1 < layerStack.getCount() && layerStack.getLayer(last + 1)->getParentId() == groupId)
        ++last;
    layerPosition = last;
    return layerStack.getLayer(last);
}

bool TLayerUtils::moveLayers(TProjectLayerStack& layerStack, TLayerList& layersToMove, int32_t targetPosition,
                             const std::string& parentId) {
    const int32_t count = layerStack.getCount();
    targetPosition = std::clamp(targetPosition, 0, count);
    if (layersToMove.empty()) return false;
    inflateLayersByTouchedGroups(layerStack, layersToMove);
    // The inflation drops pointers the stack does not hold, so the list can be empty again here.
    if (layersToMove.empty()) return false;
    const std::unordered_set<const TProjectLayer*> block(layersToMove.begin(), layersToMove.end());
    // A target past the block's first layer that is itself a block layer lies inside the block.
    if (targetPosition < count && targetPosition > layerStack.getLayerPosition(layersToMove.front()) &&
        block.count(layerStack.getLayer(targetPosition)) != 0)
        return false;
    // A block placed into itself would make its parents a cycle.
    TProjectLayer* parent = parentId.empty() ? nullptr : layerStack.getLayerById(parentId);
    if (!parentId.empty() && (parent == nullptr || !parent->isGroup() || block.count(parent) != 0))
        return false;

    // The new order: the block at the target position, the others as they are.
    TLayerList order;
    order.reserve(static_cast<size_t>(count));
    // The loop runs to count inclusive so that a target of count appends the block. Example: stack
    // A B C D, block B C: target 4 gives A D B C, target 0 gives B C A D.
    for (int32_t i = 0; i <= count; ++i) {
        if (i == targetPosition) order.insert(order.end(), layersToMove.begin(), layersToMove.end());
        if (i == count) break;
        TProjectLayer* layer = layerStack.getLayer(i);
        if (block.count(layer) == 0) order.push_back(layer);
    }

    // Saved in the order of layersToMove, so a refused move can restore each layer's parent.
    std::vector<std::string> formerParents;
    formerParents.reserve(layersToMove.size());
    for (const TProjectLayer* layer : layersToMove)
        formerParents.push_back(layer->getParentId());
    removeOrphanParents(layerStack, layersToMove);
    setNewParentToOrphans(layersToMove, parentId);
    resetGroupingLevels(layersToMove);

    // The block must land inside its new parent's run (or outside every run
    // for the top level), so that no group is split.
    const auto splitsAGroup = [&] {
        // Each parented layer must come directly after its parent or after a layer for which that
        // parent's isParentOf holds. Example: G, X, L with L under G is refused.
        for (size_t i = 0; i < order.size(); ++i) {
            const TProjectLayer* layer = order[i];
            if (!layer->hasParent()) continue;
            const TProjectLayer* own = layer->getParent();
            if (own == nullptr) continue; // reads as top level
            if (i == 0) return true;
            if (order[i - 1] != own && !own->isParentOf(order[i - 1])) return true;
        }
        return false;
    };
    // The stack has not been written yet, so restoring parents and levels undoes everything.
    if (splitsAGroup()) {
        for (size_t i = 0; i < layersToMove.size(); ++i)
            layersToMove[i]->setParentId(formerParents[i]);
        resetGroupingLevels(layersToMove);
        return false;
    }

    layerStack.setLayers(order);
    if (parent != nullptr && !parent->isOpened()) {
        layerStack.selectNone();
        layerStack.setActiveLayer(parent, false);
    }
    layerStack.readSelectionStatesFromLayers();
    return true;
}

} // namespace qv
