#pragma once

#include <cstdint>

namespace qv {

// Receives the progress reports of long tasks; the main window implements it.
// A value from 1 to 99 marks the source as running with that percentage, any
// other value ends it.
class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    virtual intptr_t progressMessage(int32_t source, int32_t value) = 0;
};

// The sink that receives reports; none until the main window exists.
void setProgressSink(IProgressSink* sink);

// The next source number (1, 2, 3, ...); a reporting unit takes one and keeps it.
int32_t newProgressSource();

// Hands the report to the sink at once and returns its answer; 0 without a sink.
// Senders send 1 when a task starts, done x 100 / total while it runs and -1
// when it ends.
intptr_t sendProgress(int32_t source, int32_t value);

} // namespace qv
