#pragma once

#include "core/apGlobalDefinitions.h"

#include <cstdint>
#include <vector>

namespace qv {

// One recorded move of an item from one list index to another.
struct TMoveOperation {
    int32_t fromPos = 0;
    int32_t toPos = 0;
};

// A recorded list of index moves, replayed on lists in order or undone in
// reverse order.
// Only what the item selection needs is here so far: recording single moves
// and replaying them on a flag array. Preparing the moves of a selection and
// the other list kinds come with the frame containers.
class TItemMovement {
public:
    void addMovement(int32_t source, int32_t destination) { FMovements.push_back({source, destination}); }
    const std::vector<TMoveOperation>& getMovements() const { return FMovements; }

    // Each move takes the flag at fromPos out and inserts it at toPos; a move
    // with an index outside the array does nothing.
    void apply(TBoolArray& list) const;
    // The moves last to first with the two indexes exchanged.
    void applyReverse(TBoolArray& list) const;

private:
    std::vector<TMoveOperation> FMovements;
};

} // namespace qv
