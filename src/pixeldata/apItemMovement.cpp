/*
 * Records index moves that gather list items at a destination and replays them on delay arrays and
 * selection flags, either forwards or last to first with the two indexes exchanged. prepare fills
 * the move list that every apply method reads, so it runs first.
 */
#include "pixeldata/apItemMovement.h"

namespace qv {

namespace {

// Takes the flag at first out and reinserts it at target, shifting the flags between them by one;
// a move with an index outside the array, or onto itself, does nothing.
void moveFlag(TBoolArray& list, int32_t first, int32_t target) {
    const int32_t count = int32_t(list.size());
    if (first < 0 || first >= count || target < 0 || target >= count || first == target) return;
    const bool moved = list[size_t(first)];
    if (first < target)
        for (int32_t i = first; i < target; ++i)
            list[size_t(i)] = list[size_t(i) + 1];
    else
        for (int32_t i = first; i > target; --i)
            list[size_t(i)] = list[size_t(i) - 1];
    list[size_t(target)] = moved;
}

} // namespace

void TItemMovement::prepare(std::vector<int32_t>& items, int32_t destination, bool skipMovementToSelf) {
    FMovements.clear();
    int64_t target = destination;
    for (size_t k = 0; k < items.size(); ++k) {
        const int32_t source = items[k];
        const bool hasNext = k + 1 < items.size();
        // Compared with destination itself, not the running target, so only an item already at
        // destination stays put, and the slot after it becomes the next target.
        if (skipMovementToSelf && source == destination) {
            ++target;
            continue;
        }
        FMovements.push_back({source, static_cast<int32_t>(target)});
        // Items between the taken item and the target moved down by one.
        for (size_t m = k + 1; m < items.size(); ++m) {
            if (items[m] >= source && items[m] <= target) --items[m];
        }
        // A following item at or after the target lands behind this one. Example: items {2,4} with
        // destination 0 give 2→0 and 4→1; items {1,3} with destination 5 give 1→5, then 3 is
        // renumbered to 2 and 2→5 pushes the first item to 4.
        if (hasNext && items[k + 1] >= target) ++target;
    }
}

void TItemMovement::apply(TWordArray& list) const {
    for (const TMoveOperation& move : FMovements)
        apGlobalDefinitions::moveWordArrayItem(list, move.fromPos, move.toPos);
}

void TItemMovement::applyReverse(TWordArray& list) const {
    for (auto move = FMovements.rbegin(); move != FMovements.rend(); ++move)
        apGlobalDefinitions::moveWordArrayItem(list, move->toPos, move->fromPos);
}

void TItemMovement::apply(TBoolArray& list) const {
    for (const TMoveOperation& move : FMovements)
        moveFlag(list, move.fromPos, move.toPos);
}

void TItemMovement::applyReverse(TBoolArray& list) const {
    for (auto move = FMovements.rbegin(); move != FMovements.rend(); ++move)
        moveFlag(list, move->toPos, move->fromPos);
}

} // namespace qv
