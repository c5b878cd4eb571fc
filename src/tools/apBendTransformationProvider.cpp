/*
 * Builds the bend mapping in two stages: update and rebuildMap work out, per target row (column),
 * where the source's row (column) starts, and getTransFormationMap expands those starts into a
 * full map only on its first call after a rebuild. getShiftTransformation hands the starts
 * straight to a reader for as long as the map's content version matches the one recorded when they
 * were made, so a caller that only needs shifts never pays for the full map. The target area,
 * position and hash all come from the source size, the brush position and the delta, clipped by
 * the current target limit.
 */
#include "tools/apBendTransformationProvider.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include "tools/apScaleTransformationProvider.h"

namespace qv {

namespace bendprovider {

// A sum that stays inside 32 bits (the sides are brush sides, the
// displacement is bounded by the caller; this only guards the arithmetic).
int32_t clampedSum(int64_t a, int64_t b) {
    // The addition is done in 64 bits first, so an overflow of the true sum becomes INT32_MIN or
    // INT32_MAX instead of wrapping.
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

} // namespace bendprovider

TPoint TBendTransformationProvider::getTargetPosition() {
    // Only a negative displacement moves the target: with x 100 and displacement -10 the target
    // starts at 90, with +10 it stays at 100 and the area grows to the right.
    if (FBendMode == TBendMode::bmHorizontal)
        return TPoint{bendprovider::clampedSum(FTargetPosition.x, std::min(FDelta.x, 0)), FTargetPosition.y};
    return TPoint{FTargetPosition.x, bendprovider::clampedSum(FTargetPosition.y, std::min(FDelta.y, 0))};
}

TRectangle TBendTransformationProvider::targetArea() const {
    // The bent axis is as long as the source plus the displacement's size, whatever its sign: a
    // 20-wide source with displacement -10 or +10 gives a 30-wide area.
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
    // This area is computed under the old limit, so a changed limit always rebuilds; a mere move
    // of the same size under the same limit only records the new area.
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
    // The grab is clamped into the source, so with 5 source rows a grab of 9 peaks at row 4.
    const int32_t peak = std::clamp(grab, 0, std::max(sourceCount - 1, 0));
    constexpr double kHalfPi = std::numbers::pi / 2;
    // Rows from 0 up to the peak rise along the first quarter of a sine, and rows after it fall
    // along the second quarter to 0 at row count-1. With count 5, peak 2 and displacement 10 the
    // shifts are 0, 7, 10, 7, 0.
    if (i <= peak) {
        // With the grab on the first row there is no rising part, so row 0 takes the full
        // displacement.
        if (peak == 0) return displacement;
        return static_cast<int32_t>(std::round(std::sin(double(i) / peak * kHalfPi) * displacement));
    }
    const int32_t fall = count - peak - 1;
    // A peak on the last row leaves no falling part, so no row past it is shifted.
    if (fall <= 0) return 0;
    return static_cast<int32_t>(
        std::round(std::sin(double(i - peak) / fall * kHalfPi + kHalfPi) * displacement));
}

void TBendTransformationProvider::rebuildMap() {
    // Each stamp is renewed even on the early returns, so a shift reader cannot take stale starts
    // for a new target.
    FFailed = false;
    FMapPending = false;
    FTransformationMap.reset();
    FStarts.clear();
    FMapWidth = FMapHeight = 0;
    FStartsVersion = newTransformationContentVersion();
    // The empty map's version is recorded, so until getTransFormationMap runs, the starts count as
    // standing for the map.
    FStartsMapVersion = FTransformationMap.getContentVersion();
    const TRectangle area = getEffectiveTargetArea();
    if (FSourceSize.x <= 0 || FSourceSize.y <= 0 || area.isEmpty()) return;
    // The map's own limit holds for the starts too: what it refuses is not mapped.
    if (int64_t{area.width} * area.height > TTransFormationMap::getMaxEntries()) {
        FFailed = true;
        return;
    }
    const bool horizontal = FBendMode == TBendMode::bmHorizontal;
    const int32_t count = horizontal ? area.height : area.width;
    try {
        FStarts.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        FStarts.clear();
        FFailed = true;
        return;
    }
    // Row (column) i is moved by its shift, less the whole area's move.
    const int32_t displacement = horizontal ? FDelta.x : FDelta.y;
    const int32_t grab = horizontal ? FDelta.y : FDelta.x;
    const int32_t sourceCount = horizontal ? FSourceSize.y : FSourceSize.x;
    // Taking off the negative part of the displacement keeps every start at 0 or more:
    // displacement -10 gives shifts from -10 to 0 and starts from 0 to 10.
    const int64_t areaMove = std::min(displacement, 0);
    for (int32_t i = 0; i < count; ++i)
        FStarts[size_t(i)] = int64_t{shiftOf(i, count, displacement, grab, sourceCount)} - areaMove;
    FMapWidth = area.width;
    FMapHeight = area.height;
    // The full map is now only owed; getTransFormationMap builds it on request.
    FMapPending = true;
}

TTransFormationMap* TBendTransformationProvider::getTransFormationMap() {
    if (!FMapPending) return &FTransformationMap;
    FMapPending = false;
    // When the size cannot be set, the map is left empty and the failure flag is raised instead of
    // filling a partial map.
    if (!FTransformationMap.setSize(FMapWidth, FMapHeight)) {
        FTransformationMap.reset();
        FFailed = true;
        return &FTransformationMap;
    }
    // Target cells outside the source's run are left unset.
    FTransformationMap.fillUnset();
    TTransFormationMapEntry* entries = FTransformationMap.getEntries();
    const int32_t width = FMapWidth;
    const int32_t height = FMapHeight;
    if (FBendMode == TBendMode::bmHorizontal) {
        const int32_t sourceWidth = FSourceSize.x;
        for (int32_t i = 0; i < height; ++i) {
            const int64_t start = FStarts[size_t(i)];
            TTransFormationMapEntry* row = entries + int64_t{i} * width;
            // Only the source's run of columns lands inside the row.
            const int64_t first = std::max<int64_t>(0, start);
            // With start 3, source width 4 and row width 14, columns 3 to 6 take source columns 0
            // to 3.
            const int64_t last = std::min<int64_t>(width, int64_t{sourceWidth} + start);
            for (int64_t j = first; j < last; ++j) {
                row[j].x = static_cast<float>(j - start);
                row[j].y = static_cast<float>(i);
            }
        }
    } else {
        const int32_t sourceHeight = FSourceSize.y;
        for (int32_t i = 0; i < width; ++i) {
            const int64_t start = FStarts[size_t(i)];
            const int64_t first = std::max<int64_t>(0, start);
            const int64_t last = std::min<int64_t>(height, int64_t{sourceHeight} + start);
            for (int64_t g = first; g < last; ++g) {
                TTransFormationMapEntry& entry = entries[g * width + i];
                entry.x = static_cast<float>(i);
                entry.y = static_cast<float>(g - start);
            }
        }
    }
    // Recording the new version keeps the starts usable after the build; any later change to the
    // map by someone else makes getShiftTransformation refuse them.
    FStartsMapVersion = FTransformationMap.getContentVersion();
    return &FTransformationMap;
}

bool TBendTransformationProvider::getShiftTransformation(TTransformationShifts& shifts, uint64_t& version) {
    if (FStarts.empty() || FTransformationMap.getContentVersion() != FStartsMapVersion) return false;
    const bool horizontal = FBendMode == TBendMode::bmHorizontal;
    shifts.vertical = !horizontal;
    shifts.width = FMapWidth;
    shifts.height = FMapHeight;
    shifts.sourceLength = horizontal ? FSourceSize.x : FSourceSize.y;
    shifts.starts = &FStarts;
    version = FStartsVersion;
    return true;
}

uint32_t TBendTransformationProvider::getHash(bool /*ignoreShiftOnly*/) {
    // The hash covers only the clipped area and the delta, so two setups with the same values hash
    // alike.
    const TRectangle area = getEffectiveTargetArea();
    const std::array<int32_t, 6> values{area.left, area.top, area.width, area.height, FDelta.x, FDelta.y};
    return transformationhash::crcOfIntegers(values.data(), 6);
}

} // namespace qv
