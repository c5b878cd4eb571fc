/*
 * Works on the ordered layer list of a project's layer stack, where a group row is followed by its
 * members and parentage is held as parent ids, and turns user commands into changes of that stack.
 * The list helpers reorder, re-parent and filter layers; moveLayers is the core step, placing a
 * whole block and rolling back when the result would split a group. The commands end the current
 * tool interaction, record their history operations as one undo step through TCommandStep, then
 * send UI update events. The settings and effects dialogs are function pointers set from outside;
 * while null, those edit commands do nothing.
 */
#include "document/layers/laLayerUtils.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiAddLayerOperation.h"
#include "document/history/layers/hiDuplicateLayersOperation.h"
#include "document/history/layers/hiLayerOperation.h"
#include "document/history/layers/hiLayerStructureChangeOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectTooling.h"
#include "pixeldata/apFramePlanes.h"
#include "tilemap/hiTileMapLayerOperation.h"

namespace qv {

// The result is in stack order, not the list's order, and holds each layer once: a listed layer,
// or one with a listed group anywhere among its ancestors. Listed layers not found in the stack
// drop out. Example: listing group G with members M1 and M2, plus X, gives G, M1, M2 and X at
// their stack positions.
void TLayerUtils::inflateLayersByTouchedGroups(const TProjectLayerStack& layerStack, TLayerList& layers) {
    const std::unordered_set<const TProjectLayer*> listed(layers.begin(), layers.end());
    TLayerList inflated;
    for (const auto& entry : layerStack.getLayers()) {
        TProjectLayer* layer = entry.get();
        bool take = listed.count(layer) != 0;
        if (!take) {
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
    // A parent that is missing from the stack or not listed itself is cut, so afterwards only the
    // roots of the block lack a parent, which setNewParentToOrphans relies on.
    for (TProjectLayer* layer : layers) {
        if (!layer->hasParent()) continue;
        const TProjectLayer* parent = layerStack.getLayerById(layer->getParentId());
        if (parent == nullptr || listed.count(parent) == 0) layer->setParentId("");
    }
}

void TLayerUtils::setNewParentToOrphans(TLayerList& layers, const std::string& parentId) {
    for (TProjectLayer* layer : layers) {
        // After removeOrphanParents these layers are the roots of the block.
        if (!layer->hasParent()) layer->setParentId(parentId);
    }
}

void TLayerUtils::resetGroupingLevels(const TLayerList& layers) {
    for (TProjectLayer* layer : layers)
        layer->resetGroupingLevel();
}

void TLayerUtils::openParentGroups(TProjectLayer* layer) {
    if (layer == nullptr) return;
    // Only the ancestors are opened; the layer's own open state is left as it is.
    for (TProjectLayer* ancestor : layer->getAncestors())
        ancestor->setOpened(true);
}

void TLayerUtils::openParentGroups(const TLayerList& layers) {
    for (TProjectLayer* layer : layers)
        openParentGroups(layer);
}

TProjectLayer* TLayerUtils::getLastLayerOfGroup(const TProjectLayerStack& layerStack,
                                                const std::string& groupId, int32_t& layerPosition) {
    // Scans only rows that directly follow the group and carry groupId as parent id; any other
    // row, a member of a nested group included, ends the scan. Example: group at 2, direct members
    // at 3 and 4, a foreign row at 5 gives 4. A group with no such row returns itself; an unknown
    // id or a non-group gives null and -1.
    layerPosition = -1;
    TProjectLayer* group = layerStack.getLayerById(groupId);
    if (group == nullptr || !group->isGroup()) return nullptr;
    const int32_t position = layerStack.getLayerPosition(group);
    int32_t last = position;
    while (last + 1 < layerStack.getCount() && layerStack.getLayer(last + 1)->getParentId() == groupId)
        ++last;
    layerPosition = last;
    return layerStack.getLayer(last);
}

bool TLayerUtils::moveLayers(TProjectLayerStack& layerStack, TLayerList& layersToMove, int32_t targetPosition,
                             const std::string& parentId) {
    const int32_t count = layerStack.getCount();
    // The target is an index in the current order, before the block is taken out; the count itself
    // is allowed and means the end.
    targetPosition = std::clamp(targetPosition, 0, count);
    if (layersToMove.empty()) return false;
    // A moved group takes its members along, and the block is now in stack order, so front() is
    // its topmost row.
    inflateLayersByTouchedGroups(layerStack, layersToMove);
    if (layersToMove.empty()) return false;
    const std::unordered_set<const TProjectLayer*> block(layersToMove.begin(), layersToMove.end());
    // A target on one of the block's own rows below its first row would place the block inside
    // itself, so nothing moves.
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
    // Runs once past the end so that a target equal to count appends the block. Example: [A,B,C,D]
    // with block [B] and target 4 gives [A,C,D,B]; block [C] with target 0 gives [C,A,B,D].
    for (int32_t i = 0; i <= count; ++i) {
        if (i == targetPosition) order.insert(order.end(), layersToMove.begin(), layersToMove.end());
        if (i == count) break;
        TProjectLayer* layer = layerStack.getLayer(i);
        if (block.count(layer) == 0) order.push_back(layer);
    }

    // Kept so that the parent ids can be restored if the new order splits a group.
    std::vector<std::string> formerParents;
    formerParents.reserve(layersToMove.size());
    for (const TProjectLayer* layer : layersToMove)
        formerParents.push_back(layer->getParentId());
    // Parent ids change before the check below because splitsAGroup reads each layer's parent
    // through them.
    removeOrphanParents(layerStack, layersToMove);
    setNewParentToOrphans(layersToMove, parentId);
    resetGroupingLevels(layersToMove);

    // The block must land inside its new parent's run (or outside every run
    // for the top level), so that no group is split.
    const auto splitsAGroup = [&] {
        // Every row with a parent must directly follow its parent's row or another row under that
        // parent; a parented first row, or one after a foreign row, means a run is broken. The
        // check covers every layer in the new order, not only the block.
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
    if (splitsAGroup()) {
        // The stack order is not set yet, so restoring the parent ids leaves no change behind.
        for (size_t i = 0; i < layersToMove.size(); ++i)
            layersToMove[i]->setParentId(formerParents[i]);
        resetGroupingLevels(layersToMove);
        return false;
    }

    layerStack.setLayers(order);
    // A block moved into a collapsed group would be hidden, so the selection is replaced by the
    // group itself.
    if (parent != nullptr && !parent->isOpened()) {
        layerStack.selectNone();
        layerStack.setActiveLayer(parent, false);
    }
    // The stack's selection is rebuilt from the layers' own flags, since the rows now sit at new
    // positions.
    layerStack.readSelectionStatesFromLayers();
    return true;
}

// ---------------------------------------------------------------------------
// Further list helpers

bool TLayerUtils::moveSelectedLayers(TProjectLayerStack& layerStack, int32_t targetPosition,
                                     const std::string& parentId) {
    // Selected groups bring their members, matching the set the move commands compute their
    // targets for.
    TLayerList layers =
        layerStack.getLayers(TFrameLayerSelection::flsSelected, TLayerTypeSet{},
                             {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    if (layers.empty()) return false;
    return moveLayers(layerStack, layers, targetPosition, parentId);
}

std::unordered_map<std::string, TProjectLayer*> TLayerUtils::getIdMap(const TLayerList& layers) {
    std::unordered_map<std::string, TProjectLayer*> map;
    // Layers sharing an id leave the later one in the map.
    for (TProjectLayer* layer : layers)
        map[layer->getId()] = layer;
    return map;
}

std::vector<std::string> TLayerUtils::getIds(const TLayerList& layers) {
    std::vector<std::string> ids;
    ids.reserve(layers.size());
    for (const TProjectLayer* layer : layers)
        ids.push_back(layer->getId());
    return ids;
}

TLayerUtils::TLayerList TLayerUtils::getDifference(const TLayerList& layers1, const TLayerList& layers2) {
    // layers1's order and duplicates are kept; only membership in layers2 matters.
    const std::unordered_set<const TProjectLayer*> taken(layers2.begin(), layers2.end());
    TLayerList result;
    for (TProjectLayer* layer : layers1)
        if (taken.count(layer) == 0) result.push_back(layer);
    return result;
}

bool TLayerUtils::containsType(const TLayerList& layers, TLayerType layerType) {
    return std::any_of(layers.begin(), layers.end(), [layerType](const TProjectLayer* layer) {
        return layer->getLayerType() == layerType;
    });
}

bool TLayerUtils::containsNonEmptyGroups(const TLayerList& layers) {
    return std::any_of(layers.begin(), layers.end(), [](const TProjectLayer* layer) {
        return layer->isGroup() && !layer->getChildren().empty();
    });
}

bool TLayerUtils::haveSameParent(const TLayerList& layers) {
    // An empty list counts as sharing one parent; ids are compared as strings, so top-level layers
    // all match on the empty id.
    if (layers.empty()) return true;
    const std::string& parentId = layers.front()->getParentId();
    return std::all_of(layers.begin(), layers.end(),
                       [&parentId](const TProjectLayer* layer) { return layer->getParentId() == parentId; });
}

namespace {

// A row of the layers window next to which a selection can be moved: shown
// (every ancestor group open) and not a collapsed group. A layer inside a
// collapsed group does not count even when its own group is open: moving
// next to it would hide the selection inside the collapsed group.
bool isMoveTargetRow(const TProjectLayer& layer) {
    if (layer.isGroup() && !layer.isOpened()) return false;
    return layer.isAllParentFoldersOpened();
}

} // namespace

TProjectLayer* TLayerUtils::findPreviousNonCollapsedLayer(const TProjectLayerStack& layerStack,
                                                          int32_t position) {
    if (position < 0) return nullptr;
    // Searches strictly above position; a position past the end starts from the last row. Example:
    // position 5 in a stack of 3 starts at row 2.
    for (int32_t i = std::min(position, layerStack.getCount()) - 1; i >= 0; --i)
        if (isMoveTargetRow(*layerStack.getLayer(i))) return layerStack.getLayer(i);
    return nullptr;
}

TProjectLayer* TLayerUtils::findNextNonCollapsedLayer(const TProjectLayerStack& layerStack,
                                                      int32_t position) {
    // Searches strictly below position; an out-of-range position finds nothing.
    if (position < 0 || position >= layerStack.getCount()) return nullptr;
    for (int32_t i = position + 1; i < layerStack.getCount(); ++i)
        if (isMoveTargetRow(*layerStack.getLayer(i))) return layerStack.getLayer(i);
    return nullptr;
}

void TLayerUtils::removeTopLayers(TLayerList& layers, const TProjectLayer* referenceLayer) {
    const auto found = std::find(layers.begin(), layers.end(), referenceLayer);
    // Entries before referenceLayer go and the reference stays; a list without it is left whole.
    if (found != layers.end()) layers.erase(layers.begin(), found);
}

TRectangle TLayerUtils::findMinOpaqueArea(const TLayerList& layers, const std::vector<int32_t>& frameIndices,
                                          const TRectangle& maxArea) {
    // Starts empty, so layers without frame planes, or no layers, give the empty rectangle.
    TRectangle area = TRectangle::emptyRectangle();
    for (const TProjectLayer* layer : layers) {
        const TFramePlanes* planes = layer->getFramePlanes();
        if (planes == nullptr) continue;
        area.include(planes->findMinOpaqueArea(layer->getTransparentColor(), frameIndices));
        // Once the union equals maxArea the remaining layers are not read.
        if (area == maxArea) break;
    }
    return area;
}

// ---------------------------------------------------------------------------
// Commands

namespace {

using TOption = TProjectLayerStack::TFilterOption;
using TLayerList = TLayerUtils::TLayerList;
using TLayerType = TProjectLayer::TLayerType;

// The modal result of a message box's Yes button.
constexpr int32_t kModalResultYes = 6;

// Null until set through the setters; the edit commands then return without showing anything.
TLayerUtils::TLayerDialog layerSettingsDialog = nullptr;
TLayerUtils::TLayerDialog layerEffectsDialog = nullptr;

// The selected layers and every member of a selected group, in stack order;
// the active layer (with its members) when nothing is selected.
TLayerList selectionSet(const TProjectLayerStack& stack) {
    return stack.getLayers(TFrameLayerSelection::flsSelected, TLayerTypeSet{},
                           {TOption::foIncludeLayersOfSelectedGroups});
}

int32_t showMessageBox(const std::string& key, TMsgDlgType type, TMsgDlgButtons buttons) {
    TAppEventQueue* queue = getAppEventQueue();
    // Without a queue the result is 0, which is never kModalResultYes, so a question reads as
    // declined.
    if (queue == nullptr) return 0;
    TMessagePopupEvent box(getText(key), type, buttons);
    queue->process(&box, false);
    return box.getMsgDlgResult();
}

void showError(const std::string& key) {
    showMessageBox(key, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void sendUiUpdate(TUiUpdateElementsSet elements) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

void sendEvents(TProcessedOperation& operation) {
    // Without a queue the operation's events are not applied.
    if (TAppEventQueue* queue = getAppEventQueue()) operation.applyEvents(*queue, false);
}

// One command's undo step. Ending the tool interaction may commit a
// floating selection into a combined operation that it leaves open; the
// command's own operations join it, and the step is closed when the command
// ends, unless a caller had opened it before.
class TCommandStep {
public:
    // FCallersStep is read before endTooling runs, so a combined operation opened by ending the
    // tool is still closed by this step, while one a caller opened is left to that caller.
    explicit TCommandStep(TProject& project)
        : FProject(project), FHistory(project.getOperationHistory()),
          FCallersStep(FHistory.isCombinedOperationOpen()) {}

    void endTooling(bool withCombinedOperation) {
        cancelProjectTooling(&FProject, withCombinedOperation, false, false);
    }
    void open() { FHistory.openCombinedOperation(); }
    void append(std::unique_ptr<TProcessedOperation> operation) {
        // A null operation is ignored, so a failed result can be passed straight in.
        if (!operation) return;
        const bool intoCombined = FHistory.isCombinedOperationOpen();
        FHistory.append(std::move(operation));
        // Parts of a combined operation do not mark the project themselves.
        if (intoCombined) FProject.setUnsavedChanges(true);
    }
    // Closes the step unless the caller keeps it open; an empty one goes.
    void close() {
        if (!FCallersStep) FHistory.closeCombinedOperation();
    }
    TOperationHistory& history() { return FHistory; }

private:
    TProject& FProject;
    TOperationHistory& FHistory;
    bool FCallersStep;
};

bool isStackFull(const TProjectLayerStack& stack, int32_t layersToAdd) {
    // The total may reach kMaxLayerCount but not exceed it: with a limit of M, a stack of M-1
    // layers still takes one more.
    return stack.getCount() + layersToAdd > TProjectLayerStack::kMaxLayerCount;
}

// Adds a layer or a group; the layer limit is refused before anything is
// ended or recorded.
void addLayerOrGroup(TProject& project, TLayerType layerType, bool forceGrouping) {
    // Checked before the step exists, so a refused add leaves the tool interaction running.
    if (isStackFull(project.getLayerStack(), 1)) {
        showError("STRING_CONST.layers.error.tooMuchLayers");
        return;
    }
    TCommandStep step(project);
    step.endTooling(true);
    std::unique_ptr<TAddLayerOperation> operation =
        TAddLayerOperation::execute(&project, layerType, forceGrouping);
    // A layer the stack could not make leaves nothing to record.
    if (operation && !operation->getLayerId().empty()) {
        sendEvents(*operation);
        step.append(std::move(operation));
    }
    // Closed even when nothing was appended.
    step.close();
}

int32_t positionOf(const TProjectLayerStack& stack, const TProjectLayer* layer) {
    return stack.getLayerPosition(layer);
}

// The position after the group's last member at any depth (after the layer
// itself when it has none).
int32_t endOfRun(const TProjectLayerStack& stack, const TProjectLayer* layer) {
    // getVeryLastChild is the deepest last member, so the run also ends after nested groups.
    const TProjectLayer* last = layer->getVeryLastChild();
    return positionOf(stack, last != nullptr ? last : layer) + 1;
}

std::string parentIdOf(const TProjectLayer* layer) {
    const TProjectLayer* parent = layer != nullptr ? layer->getParent() : nullptr;
    // The empty id stands for the top level, as the setParentId("") calls in this file use it.
    return parent != nullptr ? parent->getId() : std::string();
}

struct TMoveTarget {
    int32_t position = 0;
    std::string parentId;
};

enum class TMoveKind { up, down, top, bottom };

// Where a move puts the selection set; nothing when it is at its end already.
std::optional<TMoveTarget> moveTarget(const TProjectLayerStack& stack, const TLayerList& layers,
                                      TMoveKind kind) {
    const std::unordered_set<const TProjectLayer*> inSet(layers.begin(), layers.end());
    // layers is never empty here: moveSelection returns before calling with an empty set.
    TProjectLayer* first = layers.front();
    const int32_t firstPosition = positionOf(stack, first);
    TProjectLayer* firstParent = first->getParent();
    switch (kind) {
    case TMoveKind::up: {
        if (firstPosition == 0) return std::nullopt;
        // The first layer leaves its group upwards onto the group's row.
        if (firstParent != nullptr && stack.getLayer(firstPosition - 1) == firstParent)
            return TMoveTarget{positionOf(stack, firstParent), parentIdOf(firstParent)};
        // Otherwise the nearest shown row above that is not a collapsed group decides; when there
        // is none, only hidden rows lie above and the block goes to row 0 at the top level.
        TProjectLayer* previous = TLayerUtils::findPreviousNonCollapsedLayer(stack, firstPosition);
        if (previous == nullptr) return TMoveTarget{0, ""};
        const int32_t previousPosition = positionOf(stack, previous);
        // Example: a plain layer P at row 3 above the selection at 4 gives target 3 with P's
        // parent, so the selection swaps above P.
        if (previousPosition == firstPosition - 1) {
            // An open group directly above has no members here: go into it.
            if (previous->isGroup()) return TMoveTarget{endOfRun(stack, previous), previous->getId()};
            return TMoveTarget{previousPosition, previous->getParentId()};
        }
        // Hidden rows lie in between; below a plain layer the selection lands right after it, in
        // its group.
        if (!previous->isGroup()) return TMoveTarget{previousPosition + 1, previous->getParentId()};
        // Only collapsed groups lie between the open group and the
        // selection: pass the nearest of them whole, keeping its members
        // behind it.
        for (int32_t i = firstPosition - 1; i > previousPosition; --i) {
            TProjectLayer* row = stack.getLayer(i);
            if (row->isAllParentFoldersOpened()) return TMoveTarget{i, row->getParentId()};
        }
        // No collapsed group row is shown in between, so the selection becomes the open group's
        // last member.
        return TMoveTarget{endOfRun(stack, previous), previous->getId()};
    }
    case TMoveKind::down: {
        // The block ends with the last layer of the set; the layer that
        // decides whether it leaves a group is the topmost selected ancestor
        // of that layer, since a selected group carries its members along.
        TProjectLayer* last = layers.back();
        TProjectLayer* root = last;
        while (root->getParent() != nullptr && inSet.count(root->getParent()) != 0)
            root = root->getParent();
        const int32_t lastPosition = positionOf(stack, last);
        // Leaving the group comes first: the last member of a group whose
        // run ends the stack can still leave it.
        TProjectLayer* rootParent = root->getParent();
        // Example: with M the last member of group G inside group O, the target is just after M
        // with O's id, so the block leaves G downwards but stays in O.
        if (rootParent != nullptr && root->isLastLayerOfGroup())
            return TMoveTarget{lastPosition + 1, parentIdOf(rootParent)};
        // Otherwise a block that ends the stack cannot go lower.
        if (lastPosition + 1 >= stack.getCount()) return std::nullopt;
        TProjectLayer* next = stack.getLayer(lastPosition + 1);
        // An open group below is entered as its first member.
        if (next->isGroup() && next->isOpened())
            return TMoveTarget{positionOf(stack, next) + 1, next->getId()};
        // A collapsed group is passed whole, with its members.
        if (next->isGroup()) return TMoveTarget{endOfRun(stack, next), next->getParentId()};
        // A plain layer below is passed: the block goes right after it, into its group.
        return TMoveTarget{positionOf(stack, next) + 1, next->getParentId()};
    }
    case TMoveKind::top:
        // Each top move rises one level: a layer not first in its group becomes the group's first
        // member; one that already is goes first into the next outer group; otherwise it goes to
        // row 0. A parent row precedes its members, so firstPosition - 1 is valid whenever
        // firstParent is set.
        if (firstParent != nullptr && stack.getLayer(firstPosition - 1) != firstParent)
            return TMoveTarget{positionOf(stack, firstParent) + 1, firstParent->getId()};
        if (firstParent != nullptr && firstParent->getParent() != nullptr) {
            TProjectLayer* outer = firstParent->getParent();
            return TMoveTarget{positionOf(stack, outer) + 1, outer->getId()};
        }
        return TMoveTarget{0, ""};
    case TMoveKind::bottom: {
        // The plainly selected layers, without members of selected groups, so the decision rests
        // on the last layer the user picked.
        const TLayerList plain = stack.getLayers(TFrameLayerSelection::flsSelected, TLayerTypeSet{}, {});
        if (plain.empty()) return std::nullopt;
        TProjectLayer* last = plain.back();
        TProjectLayer* group = last->getParent();
        if (group == nullptr) return TMoveTarget{stack.getCount(), ""};
        TProjectLayer* ancestor = nullptr;
        // When that layer ends its group, the walk climbs past every ancestor that is in the set
        // or whose last child is, and the block goes to the end of the first that is neither;
        // running out of ancestors means the stack's end.
        if (last->isLastLayerOfGroup()) {
            ancestor = group->getParent();
            while (ancestor != nullptr) {
                const std::vector<TProjectLayer*> children = ancestor->getChildren();
                const bool atItsEnd = !children.empty() && inSet.count(children.back()) != 0;
                if (inSet.count(ancestor) == 0 && !atItsEnd) break;
                ancestor = ancestor->getParent();
            }
        } else {
            // Otherwise the block goes to the end of the first layer's group, one level further
            // out when the set's first and last layers have different parent ids.
            ancestor = firstParent;
            if (first->getParentId() != layers.back()->getParentId())
                ancestor = ancestor != nullptr ? ancestor->getParent() : nullptr;
        }
        if (ancestor == nullptr) return TMoveTarget{stack.getCount(), ""};
        return TMoveTarget{endOfRun(stack, ancestor), ancestor->getId()};
    }
    }
    return std::nullopt;
}

void moveSelection(TProject& project, TMoveKind kind) {
    TProjectLayerStack& stack = project.getLayerStack();
    const TLayerList layers = selectionSet(stack);
    if (layers.empty()) return;
    TOperationHistory& history = project.getOperationHistory();
    // Snapshot taken before the move; it is appended to the history only when it is not empty.
    auto structure = std::make_unique<TLayerStructureChangeOperation>(&history, "");
    structure->store();
    if (const std::optional<TMoveTarget> target = moveTarget(stack, layers, kind))
        TLayerUtils::moveSelectedLayers(stack, target->position, target->parentId);
    TLayerUtils::resetGroupingLevels(layers);
    stack.readSelectionStatesFromLayers();
    if (!structure->isEmpty()) history.append(std::move(structure));
    sendUiUpdate(layerUiUpdateElements);
}

} // namespace

TLayerUtils::TLayerDialog TLayerUtils::setLayerSettingsDialog(TLayerDialog dialog) {
    return std::exchange(layerSettingsDialog, dialog);
}

TLayerUtils::TLayerDialog TLayerUtils::setLayerEffectsDialog(TLayerDialog dialog) {
    return std::exchange(layerEffectsDialog, dialog);
}

void TLayerUtils::addLayer(TProject& project, TLayerType layerType) {
    addLayerOrGroup(project, layerType, false);
}

void TLayerUtils::groupSelectedLayers(TProject& project) {
    addLayerOrGroup(project, TLayerType::ltGroup, true);
}

bool TLayerUtils::duplicateSelectedLayers(TProject& project, bool openCombinedOperation) {
    // The copies must fit below the limit that the duplication keeps, or
    // the step would record nothing.
    const int32_t copies = int32_t(selectionSet(project.getLayerStack()).size());
    // Uses >= where isStackFull uses >: with a limit of M, a stack of M-2 layers cannot take 2
    // copies.
    if (project.getLayerStack().getCount() + copies >= TProjectLayerStack::kMaxLayerCount) {
        showError("STRING_CONST.layers.error.tooMuchLayers");
        return false;
    }
    TCommandStep step(project);
    step.endTooling(true);
    // With openCombinedOperation the step is opened and left open for the caller to add to and
    // close.
    if (openCombinedOperation) step.open();
    std::unique_ptr<TDuplicateLayersOperation> operation = TDuplicateLayersOperation::execute(&project);
    // Only an operation that created layers is recorded; the result tells the caller whether
    // copies exist.
    const bool made = operation && !operation->getCreatedLayerIds().empty();
    if (made) step.append(std::move(operation));
    if (!openCombinedOperation) step.close();
    sendUiUpdate(layerUiUpdateElements);
    return made;
}

void TLayerUtils::deleteSelectedLayers(TProject& project) {
    TProjectLayerStack& stack = project.getLayerStack();
    const TLayerList layers = selectionSet(stack);
    if (layers.empty()) {
        showError("STRING_CONST.layers.error.noLayerSelected");
        return;
    }
    // Declining the warning, or having no event queue, cancels the delete.
    if (containsNonEmptyGroups(layers) &&
        showMessageBox("STRING_CONST.layers.warning.deletingNonEmptyGroups", TMsgDlgType::mtWarning,
                       {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != kModalResultYes)
        return;
    TLayerList all;
    for (const auto& layer : stack.getLayers())
        all.push_back(layer.get());
    // At least one multi-frame layer must remain among the layers not being deleted.
    if (!containsType(getDifference(all, layers), TLayerType::ltMultiFrame)) {
        showError("STRING_CONST.layers.error.canNotRemoveLastAnimationLayer");
        return;
    }
    TCommandStep step(project);
    step.endTooling(true);
    step.open();
    auto removal =
        std::make_unique<TLayerOperation>(&step.history(), "", layers, TLayerOperationType::lotRemoveLayer);
    // Layers whose pixels could not be kept are not deleted; the operation
    // has told the user why.
    if (!removal->store()) {
        step.close();
        return;
    }
    // Each layer's tile map entries are removed and recorded before its row goes; the removal
    // operation is appended after them in the same step.
    for (TProjectLayer* layer : layers) {
        if (project.isTileMappingEnabled() && layer->hasFrames()) {
            auto maps = std::make_unique<TTileMapLayerOperation>(&step.history(), "");
            maps->executeRemoveLayer(layer->getId());
            step.append(std::move(maps));
        }
        stack.removeLayer(layer);
    }
    step.append(std::move(removal));
    step.close();
    sendUiUpdate(layerUiUpdateElements);
}

void TLayerUtils::editLayerSettings(TProject& project, TProjectLayer* layer) {
    if (layer == nullptr) {
        showError("STRING_CONST.layers.error.noLayerSelected");
        return;
    }
    cancelProjectTooling(&project, false, false, false);
    // The dialog is shown for the stack's active layer; the layer argument is only checked for
    // null.
    TProjectLayer* active = project.getLayerStack().getActiveLayer();
    // A missing or cancelled dialog sends nothing.
    if (active == nullptr || layerSettingsDialog == nullptr || !layerSettingsDialog(project, *active)) return;
    TUiUpdateElementsSet elements = layerUiUpdateElements;
    // The layers list itself is left out of this refresh; a modification event for the active
    // layer follows.
    elements.exclude(TUiUpdateElements::ueLayers);
    sendUiUpdate(elements);
    processAppEventNow(
        std::make_unique<TLayerModificationEvent>(&project, active, TLayerModificationType::lmModified));
}

bool TLayerUtils::editLayerEffects(TProject& project, TProjectLayer* layerEntry) {
    if (layerEntry == nullptr || !layerEntry->supportsEffects()) return false;
    // True only when a dialog is installed and returns true; UI updates are sent only then.
    if (layerEffectsDialog == nullptr || !layerEffectsDialog(project, *layerEntry)) return false;
    TUiUpdateElementsSet elements = layerUiUpdateElements;
    elements.exclude(TUiUpdateElements::ueLayers);
    sendUiUpdate(elements);
    processAppEventNow(
        std::make_unique<TLayerModificationEvent>(&project, layerEntry, TLayerModificationType::lmModified));
    return true;
}

void TLayerUtils::ungroupSelectedLayers(TProject& project) {
    TProjectLayerStack& stack = project.getLayerStack();
    const TLayerList layers = selectionSet(stack);
    // Nothing happens when every layer of the set is already top level.
    if (std::none_of(layers.begin(), layers.end(),
                     [](const TProjectLayer* layer) { return layer->hasParent(); }))
        return;

    // The group level the selection moves to.
    TProjectLayer* newParent = nullptr;
    bool found = false;
    // Walks the set in stack order and stops at its first top-level layer. A group targets its own
    // parent, since dissolving it lifts its members one level; any other layer targets its
    // grandparent. Once a level is found, layers more than one level below it are skipped.
    // Example: a layer in a top-level group G targets the top level and ends the walk.
    for (TProjectLayer* layer : layers) {
        if (!layer->hasParent()) break;
        if (found && layer->getGroupingLevel() > newParent->getGroupingLevel() + 1) continue;
        newParent = layer->getParent();
        if (newParent != nullptr && !layer->isGroup()) newParent = newParent->getParent();
        found = true;
        if (newParent == nullptr) break;
    }
    const std::string newParentId = newParent != nullptr ? newParent->getId() : std::string();

    // The selection goes above the nearest layer of that level.
    TProjectLayer* anchor = layers.front();
    // When the first layer is not already at the new level, the block goes above the nearest row
    // above it that is; row 0 when there is none.
    if (anchor->getParent() != newParent) {
        TProjectLayer* levelLayer = stack.getLayer(0);
        for (int32_t i = positionOf(stack, anchor) - 1; i >= 0; --i)
            if (stack.getLayer(i)->getParent() == newParent) {
                levelLayer = stack.getLayer(i);
                break;
            }
        anchor = levelLayer;
    }

    // Only the groups the user selected are dissolved; a group that is in
    // the set as a member of a selected group moves out with its own members.
    const TLayerList selected = stack.getLayers(TFrameLayerSelection::flsSelected, TLayerTypeSet{}, {});
    const std::unordered_set<const TProjectLayer*> chosen(selected.begin(), selected.end());
    TLayerList groups;
    TLayerList others;
    for (TProjectLayer* layer : layers)
        (layer->isGroup() && chosen.count(layer) != 0 ? groups : others).push_back(layer);

    TCommandStep step(project);
    step.endTooling(true);
    step.open();
    auto structure = std::make_unique<TLayerStructureChangeOperation>(&step.history(), "");
    structure->store();
    // A failed move restores the parent ids itself, and the snapshot is never appended, so nothing
    // of the ungroup is recorded.
    if (!others.empty() && !moveLayers(stack, others, positionOf(stack, anchor), newParentId)) {
        step.close();
        return;
    }
    // A selected group nested in a group that only moved out keeps its
    // place; its members go to the nearest group that stays.
    const std::unordered_set<const TProjectLayer*> dissolved(groups.begin(), groups.end());
    // Example: dissolving G that sits inside dissolved H sends G's members to H's parent; members
    // of groups that stay keep their parent.
    for (const auto& layer : stack.getLayers()) {
        TProjectLayer* parent = layer->getParent();
        if (dissolved.count(layer.get()) != 0 || parent == nullptr || dissolved.count(parent) == 0) continue;
        while (parent != nullptr && dissolved.count(parent) != 0)
            parent = parent->getParent();
        layer->setParentId(parent != nullptr ? parent->getId() : std::string());
    }
    step.append(std::move(structure));
    if (!groups.empty()) {
        auto removal = std::make_unique<TLayerOperation>(&step.history(), "", groups,
                                                         TLayerOperationType::lotRemoveLayer);
        // When the removal cannot be stored the groups stay, with their members already moved out.
        if (removal->store()) {
            for (TProjectLayer* group : groups)
                stack.removeLayer(group);
            step.append(std::move(removal));
        }
    }
    // The lists may name dissolved groups, which are gone now.
    for (const auto& layer : stack.getLayers())
        layer->resetGroupingLevel();
    stack.readSelectionStatesFromLayers();
    // When the dissolved groups were the whole selection the new active
    // layer is selected, as activating a layer does when nothing is.
    if (TProjectLayer* active = stack.getActiveLayer(); active != nullptr && stack.getSelection().isEmpty()) {
        stack.getSelection().select(stack.getLayerPosition(active), true);
        stack.storeSelectionStatesToLayers();
    }
    // Removing an active group made another layer active. The removal's redo
    // starts from the structure its undo left, so the layer it picks need not
    // be that one: the outcome is kept as the last part of the step.
    if (!groups.empty()) {
        auto outcome = std::make_unique<TLayerStructureChangeOperation>(&step.history(), "");
        outcome->store();
        step.append(std::move(outcome));
    }
    step.close();
    sendUiUpdate(layerUiUpdateElements);
}

void TLayerUtils::mergeDown(TProject& project, TProjectLayer* layer) {
    // Merging is handed whole to TProjectLayerProcessing; no step or UI update is made here.
    TProjectLayerProcessing processing(&project);
    processing.mergeDown(layer);
}

void TLayerUtils::mergeSelected(TProject& project) {
    TProjectLayerProcessing processing(&project);
    processing.mergeSelected();
}

void TLayerUtils::flattenLayersOnStackInteractive(TProject& project, TFrameLayerSelection layerSelection) {
    TProjectLayerProcessing processing(&project);
    processing.mergeLayersOnStackInteractive(layerSelection);
}

void TLayerUtils::moveLayersUp(TProject& project) {
    moveSelection(project, TMoveKind::up);
}

void TLayerUtils::moveLayersDown(TProject& project) {
    moveSelection(project, TMoveKind::down);
}

void TLayerUtils::moveLayersTop(TProject& project) {
    moveSelection(project, TMoveKind::top);
}

void TLayerUtils::moveLayersBottom(TProject& project) {
    moveSelection(project, TMoveKind::bottom);
}

void TLayerUtils::toggleLayerLock(TProject& project, TProjectLayer* /*layer*/) {
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer* active = stack.getActiveLayer();
    if (active == nullptr) return;
    // The layer argument is not used: the whole selection is locked or unlocked, to the opposite
    // of the active layer's current state.
    stack.lockSelected(!active->isLocked(), active);
    sendUiUpdate({TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueLayers});
}

void TLayerUtils::toggleLayerCollapseState(TProject& project, TProjectLayer* layer) {
    if (layer == nullptr || !layer->isGroup()) return;
    TProjectLayerStack& stack = project.getLayerStack();
    const bool wasOpen = layer->isOpened();
    layer->setOpened(!wasOpen);
    // Collapsing a group that holds the active layer makes the group active, since the active row
    // is now hidden.
    if (wasOpen && layer->isParentOf(stack.getActiveLayer())) stack.setActiveLayer(layer, true);
    sendUiUpdate({TUiUpdateElements::ueLayers, TUiUpdateElements::ueLayersNoFocus});
}

void TLayerUtils::toggleImageAnimationLayerType(TProject& project, TProjectLayer* layer) {
    // Groups have no frames to turn.
    if (layer == nullptr || layer->isGroup()) return;
    TProjectLayerStack& stack = project.getLayerStack();
    // A layer that is not in this stack is ignored.
    if (positionOf(stack, layer) < 0) return;
    // Single-frame layers become animation layers; any other non-group layer becomes an image
    // layer at the active frame.
    const bool toAnimation = layer->getLayerType() == TLayerType::ltSingleFrame;
    // The project keeps at least one animation layer.
    if (!toAnimation && stack.getNumberOfAnimationLayers() <= 1) {
        showError("STRING_CONST.layers.error.canNotRemoveLastAnimationLayer");
        return;
    }
    TCommandStep step(project);
    step.endTooling(true);
    step.open();
    const std::string id = layer->getId();
    TLayerOperation* done = nullptr;
    if (toAnimation) {
        auto operation = std::make_unique<TLayerOperation>(&step.history(), "", layer,
                                                           TLayerOperationType::lotTurnToAnimationLayer);
        done = operation->executeTurnToAnimationLayer();
        if (done != nullptr) {
            step.append(std::move(operation));
            // Tile maps follow the layer's new type only after the layer operation succeeded,
            // within the same step.
            if (project.isTileMappingEnabled()) {
                auto maps = std::make_unique<TTileMapLayerOperation>(&step.history(), "");
                maps->executeTurnToMultiMapLayer(id);
                step.append(std::move(maps));
            }
        }
    } else {
        const int32_t frameIndex = project.getActiveFrameIndex();
        auto operation = std::make_unique<TLayerOperation>(&step.history(), "", layer,
                                                           TLayerOperationType::lotTurnToImageLayer);
        done = operation->executeTurnToImageLayer(frameIndex);
        if (done != nullptr) {
            step.append(std::move(operation));
            if (project.isTileMappingEnabled()) {
                auto maps = std::make_unique<TTileMapLayerOperation>(&step.history(), "");
                maps->executeTurnToSingleMapLayer(id, frameIndex);
                step.append(std::move(maps));
            }
        }
    }
    // The step closes in both outcomes; only a successful turn refreshes the UI.
    step.close();
    if (done != nullptr) sendUiUpdate(layerUiUpdateElements);
}

} // namespace qv
