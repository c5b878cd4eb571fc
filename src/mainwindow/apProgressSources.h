#pragma once

#include "core/apProgress.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

namespace qv {

// What the main window keeps of the progress reports: the sources that run,
// each with its last percentage, and when the first of them started. The
// main window shows its progress panel and the wait cursor while any runs.
class TProgressSources : public IProgressSink {
public:
    using TClock = std::chrono::steady_clock;

    // A value from 1 to 99 records or updates the source as running; any
    // other value removes it. The answer is not used by the senders.
    intptr_t progressMessage(int32_t source, int32_t value) override;

    bool isAnyRunning() const { return !FRunning.empty(); }
    std::optional<int32_t> getPercent(int32_t source) const;
    // When the first of the running sources started; nothing while none runs.
    std::optional<TClock::time_point> getStartTime() const { return FStartTime; }

private:
    std::map<int32_t, int32_t> FRunning;
    std::optional<TClock::time_point> FStartTime;
};

} // namespace qv
