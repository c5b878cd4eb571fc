#pragma once

#include <cstdint>

namespace qv {

class TGradient;
class TGradientCollection;
class TProject;

// A change the gradient windows make to a collection on the user's behalf: a
// row dragged onto another, one of a row's two toggle buttons, or the cycling
// speed (which turns cycling on).
struct TGradientListChange {
    enum class TKind { gcMove, gcColorCycling, gcMultiShade, gcSpeed };
    TKind kind = TKind::gcMove;
    TGradient* gradient = nullptr;
    // gcMove: the positions in the collection.
    int32_t from = -1;
    int32_t to = -1;
    // gcColorCycling, gcMultiShade: the new state.
    bool value = false;
    // gcSpeed: the new speed.
    int32_t speed = 0;
};

// Applies the change to the collection. With a project (whose collection of
// that plane it must be) the change is one undo step, which marks the
// project changed; without one (preset editing) nothing is recorded. False
// when nothing changed.
bool applyGradientListChange(TGradientCollection& gradients, const TGradientListChange& change,
                             TProject* project);

} // namespace qv
