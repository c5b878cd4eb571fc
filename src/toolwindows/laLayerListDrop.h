#pragma once

// Where a layer dropped onto a row of the layers window's list lands, and
// where the drop indicator stands while the pointer is over the row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class TProjectLayer;
class TProjectLayerStack;

// The height of one row of the layer list, in pixels.
inline constexpr int32_t kLayerListRowHeight = 28;

struct TLayerDropIndicatorPlace {
    // At the row's top edge (else at its bottom edge).
    bool topEdge = false;
    // The grouping level the indicator is indented for.
    int32_t level = 0;
    friend bool operator==(const TLayerDropIndicatorPlace&, const TLayerDropIndicatorPlace&) = default;
};

struct TLayerDropTarget {
    // The position in the stack's list the block moves to (0 .. count).
    int32_t position = 0;
    // The group the block becomes part of; empty for the top level.
    std::string parentId;
    friend bool operator==(const TLayerDropTarget&, const TLayerDropTarget&) = default;
};

class TLayerListDrop {
public:
    TLayerListDrop() = delete;

    // The indicator for the pointer at height y (0 .. row height - 1) of the
    // row showing the layer at rowPosition.
    static TLayerDropIndicatorPlace indicatorPlace(const TProjectLayerStack& stack, int32_t rowPosition,
                                                   int32_t y);
    // The target of a drop at height y of the row at rowPosition, without
    // looking at what is moved.
    static TLayerDropTarget dropTarget(const TProjectLayerStack& stack, int32_t rowPosition, int32_t y);
    // The target for moving the block (a group counts with all its members):
    // none when the target parent is one of the moved layers or lies inside a
    // moved group, which would make a group its own ancestor.
    static std::optional<TLayerDropTarget> dropTargetFor(const TProjectLayerStack& stack,
                                                         const std::vector<TProjectLayer*>& movedLayers,
                                                         int32_t rowPosition, int32_t y);
};

} // namespace qv
