#include "pixeldata/apItemMovement.h"

namespace qv {

namespace {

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

void TItemMovement::apply(TBoolArray& list) const {
    for (const TMoveOperation& move : FMovements)
        moveFlag(list, move.fromPos, move.toPos);
}

void TItemMovement::applyReverse(TBoolArray& list) const {
    for (auto move = FMovements.rbegin(); move != FMovements.rend(); ++move)
        moveFlag(list, move->toPos, move->fromPos);
}

} // namespace qv
