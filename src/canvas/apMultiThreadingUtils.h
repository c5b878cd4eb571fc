#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qv {

class TMultiThreadingUtils {
public:
    // The number of logical processors, 1 to 16; computed once.
    static int32_t getNumCpuCores();
    // Runs band(0) .. band(count - 1) at the same time on the thread pool and
    // returns once every one has ended; the first exception of a band then
    // reaches the caller. The bands must not share what they write.
    static void runBands(size_t count, const std::function<void(size_t)>& band);
};

} // namespace qv
