/*
 * A tool event may dismiss a queued tool event whose element set is a subset of its own.
 */
#include "tools/framework/apToolEvents.h"

namespace qv {

bool TToolEvent::canDismiss(const TAppEvent& other) const {
    const auto* toolEvent = dynamic_cast<const TToolEvent*>(&other);
    return toolEvent != nullptr && toolEvent->FElements.isSubsetOf(FElements);
}

} // namespace qv
