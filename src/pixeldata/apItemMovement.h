#pragma once

#include "core/apGlobalDefinitions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv {

// One recorded move of an item from one list index to another.
struct TMoveOperation {
    int32_t fromPos = 0;
    int32_t toPos = 0;
};

// A recorded list of index moves that brings selected items together at a
// destination. The same moves are replayed on every list that follows the
// items (frames, delays, selection flags, tile maps) and undone in reverse.
class TItemMovement {
public:
    // Records the moves that gather items (ascending list indexes) at
    // destination in their former order. items is changed in place: later
    // items are renumbered as earlier ones are taken out. With
    // skipMovementToSelf an item equal to destination is not moved.
    void prepare(std::vector<int32_t>& items, int32_t destination, bool skipMovementToSelf);
    void addMovement(int32_t source, int32_t destination) { FMovements.push_back({source, destination}); }
    const std::vector<TMoveOperation>& getMovements() const { return FMovements; }

    // Object lists (pointer lists, frame lists, tile-map lists): each move
    // takes the element at fromPos out and inserts it at toPos, both indexes
    // first limited to the last index of the list.
    template <class T> void apply(std::vector<T>& list) const {
        for (const TMoveOperation& move : FMovements)
            moveLimited(list, move.fromPos, move.toPos);
    }
    // The moves last to first with the two indexes exchanged.
    template <class T> void applyReverse(std::vector<T>& list) const {
        for (auto move = FMovements.rbegin(); move != FMovements.rend(); ++move)
            moveLimited(list, move->toPos, move->fromPos);
    }

    // Delays and selection flags: a move with an index outside the array
    // does nothing.
    void apply(TWordArray& list) const;
    void applyReverse(TWordArray& list) const;
    void apply(TBoolArray& list) const;
    void applyReverse(TBoolArray& list) const;

private:
    std::vector<TMoveOperation> FMovements;

    template <class T> static void moveLimited(std::vector<T>& list, int32_t from, int32_t to) {
        const auto last = static_cast<int64_t>(list.size()) - 1;
        const int64_t f = std::min<int64_t>(from, last);
        const int64_t t = std::min<int64_t>(to, last);
        // A negative index names no element.
        if (f < 0 || t < 0 || f == t) return;
        const auto first = list.begin();
        if (f < t)
            std::rotate(first + f, first + f + 1, first + t + 1);
        else
            std::rotate(first + t, first + f, first + f + 1);
    }
};

} // namespace qv
