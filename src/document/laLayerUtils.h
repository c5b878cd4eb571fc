#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TProjectLayer;
class TProjectLayerStack;

// The list helpers that keep groups together when layers are listed and
// moved: a group's members, at any depth, follow it as one run. First form:
// the layer commands of the layers window and the menus come with the layer
// operations.
class TLayerUtils {
public:
    using TLayerList = std::vector<TProjectLayer*>;

    // Moves the block of layers (inflated by the members of its groups) to
    // the target position (clamped to 0 .. count) under parentId (empty: top
    // level). False, nothing changed, for an empty block, a target inside the
    // block, a parent that is no group of the stack or lies in the block, or
    // a place that would split a group. A collapsed new parent becomes the
    // active layer.
    static bool moveLayers(TProjectLayerStack& layerStack, TLayerList& layersToMove, int32_t targetPosition,
                           const std::string& parentId);
    // The stack's layers, in stack order, that are in the list or descend
    // from a group in it.
    static void inflateLayersByTouchedGroups(const TProjectLayerStack& layerStack, TLayerList& layers);
    // Clears the parent of every listed layer whose parent is not listed.
    static void removeOrphanParents(const TProjectLayerStack& layerStack, TLayerList& layers);
    static void setNewParentToOrphans(TLayerList& layers, const std::string& parentId);
    static void resetGroupingLevels(const TLayerList& layers);
    // Opens every ancestor group.
    static void openParentGroups(TProjectLayer* layer);
    static void openParentGroups(const TLayerList& layers);
    // The last of the direct members that follow the group, and its
    // position; the group itself when none follows; null and -1 when no
    // group has the id.
    static TProjectLayer* getLastLayerOfGroup(const TProjectLayerStack& layerStack,
                                              const std::string& groupId, int32_t& layerPosition);
};

} // namespace qv
