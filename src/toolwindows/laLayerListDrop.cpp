/*
 * Maps the pointer's height within a layer list row to two answers that follow the same split. The
 * upper half of a row means "above this layer". The lower part means "below it", except that on a
 * group row it means "inside the group". The last few pixels of the last row mean "at the end, at
 * top level". indicatorPlace gives where the line is drawn and dropTarget gives the stack position
 * and parent. dropTargetFor adds checks on range and on the moved block before returning
 * dropTarget's answer.
 */
#include "toolwindows/laLayerListDrop.h"

#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"

namespace qv {

namespace {

// With 28-pixel rows this is 14, so y 0 .. 13 is the upper half.
constexpr int32_t kLayerDropHalf = kLayerListRowHeight / 2;

} // namespace

TLayerDropIndicatorPlace TLayerListDrop::indicatorPlace(const TProjectLayerStack& stack, int32_t rowPosition,
                                                        int32_t y) {
    const TProjectLayer& layer = *stack.getLayer(rowPosition);
    const int32_t level = layer.getGroupingLevel();
    if (layer.isGroup()) {
        // On a group row, y 14 .. 22 indents the indicator one level deeper, into the group; y 23
        // .. 27 does the same unless this is the last accessible layer, where it drops to level 0.
        if (y < kLayerDropHalf) return {true, level};
        if (y <= kLayerListRowHeight - 6) return {false, level + 1};
        if (layer.isLastAccessibleLayer()) return {false, 0};
        return {false, level + 1};
    }
    // The first row's upper half always goes to level 0, however deep the layer is nested.
    if (rowPosition == 0 && y < kLayerDropHalf) return {true, 0};
    if (y < kLayerDropHalf) return {true, level};
    // Only y 25 .. 27 of the last row count as "after everything", at level 0.
    if (rowPosition == stack.getCount() - 1 && y > kLayerListRowHeight - 4) return {false, 0};
    return {false, level};
}

TLayerDropTarget TLayerListDrop::dropTarget(const TProjectLayerStack& stack, int32_t rowPosition, int32_t y) {
    const TProjectLayer& layer = *stack.getLayer(rowPosition);
    const int32_t count = stack.getCount();
    if (layer.isGroup()) {
        // The upper half of a group row inserts before the group, as a sibling within the group's
        // own parent.
        if (y < kLayerDropHalf) return {rowPosition, layer.getParentId()};
        // Same threshold as indicatorPlace: for example y 23 on a last accessible group gives
        // position count with an empty parent, so the block is appended at top level.
        if (y > kLayerListRowHeight - 6 && layer.isLastAccessibleLayer()) return {count, {}};
        // Otherwise the block goes directly after the group row, as a member of that group.
        return {rowPosition + 1, layer.getId()};
    }
    if (rowPosition == 0 && y < kLayerDropHalf) return {0, {}};
    if (y < kLayerDropHalf) return {rowPosition, layer.getParentId()};
    if (rowPosition == count - 1 && y > kLayerListRowHeight - 4) return {count, {}};
    return {rowPosition + 1, layer.getParentId()};
}

std::optional<TLayerDropTarget> TLayerListDrop::dropTargetFor(const TProjectLayerStack& stack,
                                                              const std::vector<TProjectLayer*>& movedLayers,
                                                              int32_t rowPosition, int32_t y) {
    // A row outside 0 .. count - 1 or an empty block gives no target.
    if (rowPosition < 0 || rowPosition >= stack.getCount() || movedLayers.empty()) return std::nullopt;
    TLayerDropTarget target = dropTarget(stack, rowPosition, y);
    // A top-level target cannot make a moved group its own ancestor, so no check is needed.
    if (target.parentId.empty()) return target;
    TLayerUtils::TLayerList block = movedLayers;
    TLayerUtils::inflateLayersByTouchedGroups(stack, block);
    // For example, a drop into group G while G itself is being moved gives no target.
    for (const TProjectLayer* moved : block)
        if (moved->getId() == target.parentId) return std::nullopt;
    return target;
}

} // namespace qv
