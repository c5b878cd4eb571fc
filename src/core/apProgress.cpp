/*
 * Keeps the sink and the last source number in process-wide atomics; each report reads the sink
 * once and returns 0 when none is set.
 */
#include "core/apProgress.h"

#include <atomic>

namespace qv {

namespace {
std::atomic<IProgressSink*> gSink{nullptr};
std::atomic<int32_t> gSourceCounter{0};
} // namespace

void setProgressSink(IProgressSink* sink) {
    gSink = sink;
}

int32_t newProgressSource() {
    return ++gSourceCounter;
}

intptr_t sendProgress(int32_t source, int32_t value) {
    IProgressSink* sink = gSink;
    return sink ? sink->progressMessage(source, value) : 0;
}

} // namespace qv
