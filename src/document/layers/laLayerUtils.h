#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "document/layers/laProjectLayer.h"
#include "events/apAppEventQueue.h"

namespace qv {

class TProject;
class TProjectLayerStack;

enum class TLayerModificationType { lmAdded, lmModified, lmRemoved };

// One layer was added, modified or removed. The layers window redraws or
// refreshes its list, the drawing area its tool settings.
class TLayerModificationEvent : public TAppEvent {
public:
    TLayerModificationEvent(TProject* project, TProjectLayer* layerEntry,
                            TLayerModificationType modificationType)
        : FProject(project), FLayerEntry(layerEntry), FModificationType(modificationType) {}

    TProject* getProject() const { return FProject; }
    // Not owned; may be gone once the event has been dispatched.
    TProjectLayer* getLayerEntry() const { return FLayerEntry; }
    TLayerModificationType getModificationType() const { return FModificationType; }

private:
    TProject* FProject;
    TProjectLayer* FLayerEntry;
    TLayerModificationType FModificationType;
};

// The layer commands of the layers window, the menus and the shortcuts, and
// the list helpers that keep groups together when layers are listed and
// moved: a group's members, at any depth, follow it as one run.
//
// The commands act on the selection set: the selected layers with every
// member of a selected group, in stack order (the active layer when nothing
// is selected). Each command that changes the structure records one undo
// step; a command that is refused tells the user why and records nothing.
class TLayerUtils {
public:
    using TLayerList = std::vector<TProjectLayer*>;
    using TLayerType = TProjectLayer::TLayerType;

    TLayerUtils() = delete;

    // Commands.
    // A new layer of the type: the first member of an open active group,
    // else directly above the active layer.
    static void addLayer(TProject& project, TLayerType layerType);
    // Copies of the selection directly above it. With openCombinedOperation
    // the step stays open for the caller, who closes it.
    // False when no copy was made (refused at the layer limit).
    static bool duplicateSelectedLayers(TProject& project, bool openCombinedOperation);
    static void deleteSelectedLayers(TProject& project);
    // The settings dialog for the active layer; a null layer is refused.
    static void editLayerSettings(TProject& project, TProjectLayer* layer);
    // The effects dialog for the layer; false for groups and on Cancel.
    static bool editLayerEffects(TProject& project, TProjectLayer* layerEntry);
    // Puts the selection into a new group.
    static void groupSelectedLayers(TProject& project);
    // Moves the selection one group level out and dissolves selected groups.
    static void ungroupSelectedLayers(TProject& project);
    static void mergeDown(TProject& project, TProjectLayer* layer);
    static void mergeSelected(TProject& project);
    static void flattenLayersOnStackInteractive(TProject& project, TFrameLayerSelection layerSelection);
    // One row up or down, or to the end, within the group structure. A move
    // that changes nothing records nothing.
    static void moveLayersUp(TProject& project);
    static void moveLayersDown(TProject& project);
    static void moveLayersTop(TProject& project);
    static void moveLayersBottom(TProject& project);
    // Locks or unlocks the selected layers (the active layer alone when it
    // is not selected); the active layer's flag decides. Not recorded.
    static void toggleLayerLock(TProject& project, TProjectLayer* layer);
    // Opens or collapses a group; collapsing the group of the active layer
    // makes the group active. Not recorded.
    static void toggleLayerCollapseState(TProject& project, TProjectLayer* layer);
    // An image layer becomes an animation layer; an animation layer becomes
    // an image layer showing the active frame.
    static void toggleImageAnimationLayerType(TProject& project, TProjectLayer* layer);

    // The dialogs of the two edit commands. Each shows its dialog modally
    // for the layer and answers true when the user confirmed (the dialog
    // records its own undo step). The dialogs' units install them; while
    // none is installed the commands show nothing.
    using TLayerDialog = bool (*)(TProject& project, TProjectLayer& layer);
    // Answer the dialogs they replaced.
    static TLayerDialog setLayerSettingsDialog(TLayerDialog dialog);
    static TLayerDialog setLayerEffectsDialog(TLayerDialog dialog);

    // Helpers.
    // moveLayers with the selection set; false when it is empty.
    static bool moveSelectedLayers(TProjectLayerStack& layerStack, int32_t targetPosition,
                                   const std::string& parentId);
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
    static std::unordered_map<std::string, TProjectLayer*> getIdMap(const TLayerList& layers);
    static std::vector<std::string> getIds(const TLayerList& layers);
    // The first list without the layers of the second, in its order.
    static TLayerList getDifference(const TLayerList& layers1, const TLayerList& layers2);
    static bool containsType(const TLayerList& layers, TLayerType layerType);
    // Some group of the list has members.
    static bool containsNonEmptyGroups(const TLayerList& layers);
    // Every layer has the first one's parent; true for an empty list.
    static bool haveSameParent(const TLayerList& layers);
    // The nearest row above (below) the position that the layers window
    // shows and the selection can move next to: an open group, or a layer
    // that is not a group, each with every ancestor group open. Null when
    // there is none or the position lies outside the stack.
    static TProjectLayer* findPreviousNonCollapsedLayer(const TProjectLayerStack& layerStack,
                                                        int32_t position);
    static TProjectLayer* findNextNonCollapsedLayer(const TProjectLayerStack& layerStack, int32_t position);
    // The last of the direct members that follow the group, and its
    // position; the group itself when none follows; null and -1 when no
    // group has the id.
    static TProjectLayer* getLastLayerOfGroup(const TProjectLayerStack& layerStack,
                                              const std::string& groupId, int32_t& layerPosition);
    // When the reference layer is listed, drops the layers before it.
    static void removeTopLayers(TLayerList& layers, const TProjectLayer* referenceLayer);
    // The bounds of the opaque pixels of the listed frames over the layers
    // with frames (empty when there are none); stops once it reaches maxArea.
    static TRectangle findMinOpaqueArea(const TLayerList& layers, const std::vector<int32_t>& frameIndices,
                                        const TRectangle& maxArea);
};

} // namespace qv
