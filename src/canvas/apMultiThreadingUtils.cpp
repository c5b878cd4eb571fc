#include "canvas/apMultiThreadingUtils.h"

#include <algorithm>
#include <thread>

namespace qv {

int32_t TMultiThreadingUtils::getNumCpuCores() {
    static const int32_t count = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return std::clamp<int32_t>(n == 0 ? 1 : static_cast<int32_t>(std::min(n, 64u)), 1, 16);
    }();
    return count;
}

} // namespace qv
