#include "tools/apScaleTransformationProvider.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/suCRC32.h"

namespace qv {

namespace transformationhash {

uint32_t crcOfIntegers(const int32_t* values, int32_t count) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(count) * 4);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t bits = static_cast<uint32_t>(values[i]);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return getBufferCrc(bytes.data(), static_cast<int32_t>(bytes.size()));
}

} // namespace transformationhash

TRectangle TScaleTransformationProvider::getEffectiveTargetArea() {
    TRectangle area = FTargetArea;
    if (!FTargetLimit.isEmpty()) area.clip(FTargetLimit);
    return area;
}

bool TScaleTransformationProvider::update(const TRectangle& targetLimit, bool force) {
    if (!force && FTargetLimit == targetLimit && FPreviousTargetArea.sizeEquals(FTargetArea)) {
        FPreviousTargetArea = FTargetArea;
        return false;
    }
    FTargetLimit = targetLimit;
    FPreviousTargetArea = FTargetArea;
    rebuildMap();
    return true;
}

// Target cell (x, y) takes source cell (x * sourceWidth / W, y * sourceHeight / H),
// the quotient in double precision and truncated. Rows and columns are
// independent: one table per axis, then the rows are written from them.
void TScaleTransformationProvider::rebuildMap() {
    FFailed = false;
    const int32_t width = FTargetArea.width;
    const int32_t height = FTargetArea.height;
    if (FSourceSize.x <= 0 || FSourceSize.y <= 0 || FTargetArea.isEmpty()) {
        FTransformationMap.reset();
        return;
    }
    if (!FTransformationMap.setSize(width, height)) {
        FTransformationMap.reset();
        FFailed = true;
        return;
    }
    std::vector<float> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
        columns[size_t(x)] =
            static_cast<float>(std::trunc(static_cast<double>(int64_t{x} * FSourceSize.x) / width));
    TTransFormationMapEntry* entry = FTransformationMap.getEntries();
    for (int32_t y = 0; y < height; ++y) {
        const float sourceRow =
            static_cast<float>(std::trunc(static_cast<double>(int64_t{y} * FSourceSize.y) / height));
        for (int32_t x = 0; x < width; ++x, ++entry) {
            entry->x = columns[size_t(x)];
            entry->y = sourceRow;
        }
    }
}

uint32_t TScaleTransformationProvider::getHash(bool /*ignoreShiftOnly*/) {
    const std::array<int32_t, 4> values{FTargetArea.left, FTargetArea.top, FTargetArea.width,
                                        FTargetArea.height};
    return transformationhash::crcOfIntegers(values.data(), 4);
}

uint32_t TNullTransformationProvider::getHash(bool /*ignoreShiftOnly*/) {
    const std::array<int32_t, 4> values{FTargetArea.left, FTargetArea.top, FTargetArea.width,
                                        FTargetArea.height};
    return transformationhash::crcOfIntegers(values.data(), 4);
}

} // namespace qv
