/*
 * Window-independent helpers. They scale values by DPI in 64-bit arithmetic with clamping, split
 * "|"-separated dialog filters into pairs, clamp a scroll position to its range, and retry a
 * clipboard open through caller-supplied open and wait functions.
 */
#include "appframe/apUiUtils.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qv {

int32_t scaleForDpi(int32_t value, int32_t pixelsPerInch, bool scalingOff) {
    if (scalingOff || pixelsPerInch <= 0) return value;
    // Example: value 100 at 144 pixels per inch gives 14400 / 96 = 150; the 64-bit product cannot
    // overflow.
    const int64_t scaled = int64_t{value} * pixelsPerInch / cBaseDpi;
    return int32_t(std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

double getDpiScaleFactor(int32_t pixelsPerInch, bool scalingOff) {
    if (scalingOff || pixelsPerInch <= 0) return 1.0;
    return double(pixelsPerInch) / cBaseDpi;
}

std::vector<TFileTypeFilter> splitFileDialogFilter(const std::string& filterPattern) {
    std::vector<std::string> parts;
    if (!filterPattern.empty()) {
        std::string::size_type start = 0;
        while (true) {
            const std::string::size_type bar = filterPattern.find('|', start);
            // Empty parts are kept, so "Text||All|*" gives the pairs ("Text", "") and ("All",
            // "*").
            parts.push_back(
                filterPattern.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    std::vector<TFileTypeFilter> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

int32_t clampScrollBarPosition(int32_t position, int32_t minimum, int32_t maximum, int32_t pageSize) {
    int64_t p = std::max<int64_t>(position, minimum);
    // Example: minimum 0, maximum 100, page 20 and position 95 give 80; with page 120 the result
    // is −20, below the minimum.
    p = std::min<int64_t>(p, int64_t{maximum} - pageSize);
    return int32_t(
        std::clamp<int64_t>(p, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool openClipboardWithRetry(const std::function<bool()>& tryOpen,
                            const std::function<void(uint32_t ms)>& wait) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool opened = false;
        try {
            // An exception from tryOpen counts as a failed attempt.
            opened = tryOpen();
        } catch (...) {
            opened = false;
        }
        if (opened) return true;
        if (wait) wait(500);
    }
    return false;
}

} // namespace qv
