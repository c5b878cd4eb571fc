/*
 * Small helpers: a conditional integer swap, a float swap, ascending ordering of two integers
 * through swapIntegers, and appending a suffix only to non-empty text.
 */
#include "core/apTypeUtils.h"

namespace qv::apTypeUtils {

void swapIntegers(int32_t& first, int32_t& second, bool onlyWhenFirstIsGreater) {
    if (onlyWhenFirstIsGreater && first <= second) return;
    std::swap(first, second);
}

void swapSingles(float& first, float& second) {
    std::swap(first, second);
}

void orderAscending(int32_t& first, int32_t& second) {
    swapIntegers(first, second, true);
}

std::string appendIfNotEmpty(const std::string& text, const std::string& suffix) {
    return text.empty() ? std::string() : text + suffix;
}

} // namespace qv::apTypeUtils
