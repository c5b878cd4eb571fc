#include "tools/apBendTransformationProvider.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "tools/apScaleTransformationProvider.h"

namespace qv {

namespace bendprovider {

// A sum that stays inside 32 bits (the sides are brush sides, the
// displacement is bounded by the caller; this only guards the arithmetic).
int32_t clampedSum(int64_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

} // namespace bendprovider

TPoint TBendTransformationProvider::getTargetPosition() {
    if (FBendMode == TBendMode::bmHorizontal)
        return TPoint{bendprovider::clampedSum(FTargetPosition.x, std::min(FDelta.x, 0)), FTargetPosition.y};
    return TPoint{FTargetPosition.x, bendprovider::clampedSum(FTargetPosition.y, std::min(FDelta.y, 0))};
}

TRectangle TBendTransformationProvider::targetArea() const {
    if (FBendMode == TBendMode::bmHorizontal)
        return TRectangle::fromValues(
            bendprovider::clampedSum(FTargetPosition.x, std::min(FDelta.x, 0)), FTargetPosition.y,
            bendprovider::clampedSum(FSourceSize.x, std::abs(int64_t{FDelta.x})), FSourceSize.y);
    return TRectangle::fromValues(
        FTargetPosition.x, bendprovider::clampedSum(FTargetPosition.y, std::min(FDelta.y, 0)), FSourceSize.x,
        bendprovider::clampedSum(FSourceSize.y, std::abs(int64_t{FDelta.y})));
}

TRectangle TBendTransformationProvider::getEffectiveTargetArea() {
    TRectangle area = targetArea();
    if (!FTargetLimit.isEmpty()) area.clip(FTargetLimit);
    return area;
}

bool TBendTransformationProvider::update(const TRectangle& targetLimit, bool force) {
    const TRectangle area = getEffectiveTargetArea();
    if (!force && FTargetLimit == targetLimit && FPreviousTargetArea.sizeEquals(area)) {
        FPreviousTargetArea = area;
        return false;
    }
    FTargetLimit = targetLimit;
    FPreviousTargetArea = getEffectiveTargetArea();
    rebuildMap();
    return true;
}

int32_t TBendTransformationProvider::shiftOf(int32_t i, int32_t count, int32_t displacement, int32_t grab,
                                             int32_t sourceCount) {
    const int32_t peak = std::clamp(grab, 0, std::max(sourceCount - 1, 0));
    constexpr double kHalfPi = std::numbers::pi / 2;
    if (i <= peak) {
        if (peak == 0) return displacement;
        return static_cast<int32_t>(std::round(std::sin(double(i) / peak * kHalfPi) * displacement));
    }
    const int32_t fall = count - peak - 1;
    if (fall <= 0) return 0;
    return static_cast<int32_t>(
        std::round(std::sin(double(i - peak) / fall * kHalfPi + kHalfPi) * displacement));
}

void TBendTransformationProvider::rebuildMap() {
    FFailed = false;
    const TRectangle area = getEffectiveTargetArea();
    if (FSourceSize.x <= 0 || FSourceSize.y <= 0 || area.isEmpty()) {
        FTransformationMap.reset();
        return;
    }
    const int32_t width = area.width;
    const int32_t height = area.height;
    if (!FTransformationMap.setSize(width, height)) {
        FTransformationMap.reset();
        FFailed = true;
        return;
    }
    FTransformationMap.fillUnset();
    TTransFormationMapEntry* entries = FTransformationMap.getEntries();
    if (FBendMode == TBendMode::bmHorizontal) {
        const int32_t dx = FDelta.x;
        const int64_t leftShift = std::min(dx, 0);
        for (int32_t i = 0; i < height; ++i) {
            const int64_t shift = shiftOf(i, height, dx, FDelta.y, FSourceSize.y);
            TTransFormationMapEntry* row = entries + int64_t{i} * width;
            // Only the source's run of columns lands inside the row.
            const int64_t first = std::max<int64_t>(0, shift - leftShift);
            const int64_t last = std::min<int64_t>(width, int64_t{FSourceSize.x} + shift - leftShift);
            for (int64_t j = first; j < last; ++j) {
                row[j].x = static_cast<float>(j + leftShift - shift);
                row[j].y = static_cast<float>(i);
            }
        }
    } else {
        const int32_t dy = FDelta.y;
        const int64_t topShift = std::min(dy, 0);
        for (int32_t i = 0; i < width; ++i) {
            const int64_t shift = shiftOf(i, width, dy, FDelta.x, FSourceSize.x);
            const int64_t first = std::max<int64_t>(0, shift - topShift);
            const int64_t last = std::min<int64_t>(height, int64_t{FSourceSize.y} + shift - topShift);
            for (int64_t g = first; g < last; ++g) {
                TTransFormationMapEntry& entry = entries[g * width + i];
                entry.x = static_cast<float>(i);
                entry.y = static_cast<float>(g + topShift - shift);
            }
        }
    }
}

uint32_t TBendTransformationProvider::getHash(bool /*ignoreShiftOnly*/) {
    const TRectangle area = getEffectiveTargetArea();
    const std::array<int32_t, 6> values{area.left, area.top, area.width, area.height, FDelta.x, FDelta.y};
    return transformationhash::crcOfIntegers(values.data(), 6);
}

} // namespace qv
