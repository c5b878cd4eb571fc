#pragma once

#include <cstdint>

namespace qv {

class TGradient;
class TGradientCollection;
class TProject;

// A change the gradient list makes to its collection on the user's behalf: a
// row dragged onto another, or one of a row's two toggle buttons.
struct TGradientListChange {
    enum class TKind { gcMove, gcColorCycling, gcMultiShade };
    TKind kind = TKind::gcMove;
    TGradient* gradient = nullptr;
    // gcMove: the positions in the collection.
    int32_t from = -1;
    int32_t to = -1;
    // gcColorCycling, gcMultiShade: the new state.
    bool value = false;
};

// Applies the change to the collection. With a project (whose collection of
// that plane it must be) the change is one undo step, which marks the
// project changed; without one (preset editing) nothing is recorded. False
// when nothing changed.
bool applyGradientListChange(TGradientCollection& gradients, const TGradientListChange& change,
                             TProject* project);

} // namespace qv
