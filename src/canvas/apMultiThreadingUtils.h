#pragma once

#include <cstdint>

namespace qv {

class TMultiThreadingUtils {
public:
    // The number of logical processors, 1 to 16; computed once.
    static int32_t getNumCpuCores();
};

} // namespace qv
