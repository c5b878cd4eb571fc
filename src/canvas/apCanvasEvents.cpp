#include "canvas/apCanvasEvents.h"

namespace qv {

bool TCursorEvent::canDismiss(const TAppEvent& other) const {
    const auto* cursorEvent = dynamic_cast<const TCursorEvent*>(&other);
    if (cursorEvent == nullptr || cursorEvent->FEventType != FEventType) return false;
    // NaN compares unequal to everything, so an empty position never matches.
    return cursorEvent->FProjectPosition.Fx == FProjectPosition.Fx &&
           cursorEvent->FProjectPosition.Fy == FProjectPosition.Fy;
}

} // namespace qv
