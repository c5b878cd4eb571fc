/*
 * Records which progress sources are running with their last percentage, and when the first of
 * them started; the time is cleared once the last one stops.
 */
#include "mainwindow/apProgressSources.h"

namespace qv {

intptr_t TProgressSources::progressMessage(int32_t source, int32_t value) {
    if (value >= 1 && value <= 99) {
        if (FRunning.empty()) FStartTime = TClock::now();
        FRunning[source] = value;
    } else {
        FRunning.erase(source);
        if (FRunning.empty()) FStartTime.reset();
    }
    return 0;
}

std::optional<int32_t> TProgressSources::getPercent(int32_t source) const {
    auto it = FRunning.find(source);
    if (it == FRunning.end()) return std::nullopt;
    return it->second;
}

} // namespace qv
