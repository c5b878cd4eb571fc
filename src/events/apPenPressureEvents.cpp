/*
 * Decides which queued event a new pen-pressure event may replace: any queued pressure change
 * except one with pressure 0, and any queued settings reset.
 */
#include "events/apPenPressureEvents.h"

namespace qv {

bool TPenPressureChangeEvent::canDismiss(const TAppEvent& other) const {
    const auto* queued = dynamic_cast<const TPenPressureChangeEvent*>(&other);
    return queued != nullptr && queued->FPressure != 0;
}

bool TPenPressureSettingsResetEvent::canDismiss(const TAppEvent& other) const {
    return dynamic_cast<const TPenPressureSettingsResetEvent*>(&other) != nullptr;
}

} // namespace qv
