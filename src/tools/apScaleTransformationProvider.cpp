/*
 * Maps a source of FSourceSize onto a target rectangle by proportional, truncated indices, and
 * hashes target areas. update decides whether a rebuild is needed. rebuildMap fills one float
 * table per axis and marks the full map as pending. getTransFormationMap expands the tables into
 * width by height entries on the first request after that. getSeparableTransformation hands out
 * the tables directly with a version that changes at each rebuild. The null provider maps nothing
 * and only reports and hashes its area.
 */
#include "tools/apScaleTransformationProvider.h"

#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "core/suCRC32.h"

namespace qv {

namespace transformationhash {

// Each integer is split into four bytes, lowest first, so the bytes do not depend on the host's
// byte order: 1 becomes 01 00 00 00, and a negative value is taken by its two's-complement bits.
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
    // An empty limit means no limit, and the area is returned whole.
    if (!FTargetLimit.isEmpty()) area.clip(FTargetLimit);
    return area;
}

bool TScaleTransformationProvider::update(const TRectangle& targetLimit, bool force) {
    // A pure move keeps the map. Moving from (0,0,40,30) to (10,5,40,30) under the same limit
    // answers false, but the area is still remembered so the next call compares against it.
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
// independent: one table per axis, from which the map's rows are written
// when the map is asked for.
void TScaleTransformationProvider::rebuildMap() {
    // Everything is reset first, so each early return below leaves no tables, no pending map and a
    // fresh version. Holders of an old version therefore see the change even when the rebuild
    // fails.
    FFailed = false;
    FMapPending = false;
    FTransformationMap.reset();
    FColumns.clear();
    FRows.clear();
    FTablesVersion = newTransformationContentVersion();
    const int32_t width = FTargetArea.width;
    const int32_t height = FTargetArea.height;
    // A non-positive source size or an empty target is not a failure: nothing is mapped and
    // FFailed stays false.
    if (FSourceSize.x <= 0 || FSourceSize.y <= 0 || FTargetArea.isEmpty()) return;
    // The map's own limit holds for the tables too: what it refuses is not mapped.
    if (int64_t{width} * height > TTransFormationMap::getMaxEntries()) {
        FFailed = true;
        return;
    }
    try {
        FColumns.resize(static_cast<size_t>(width));
        FRows.resize(static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        FColumns.clear();
        FRows.clear();
        FFailed = true;
        return;
    }
    // With a source width of 3 and a target width of 5, x = 0..4 gives 0, 0.6, 1.2, 1.8 and 2.4,
    // truncated to 0, 0, 1, 1, 2. Since x < width, every index stays below the source size.
    for (int32_t x = 0; x < width; ++x)
        FColumns[size_t(x)] =
            static_cast<float>(std::trunc(static_cast<double>(int64_t{x} * FSourceSize.x) / width));
    for (int32_t y = 0; y < height; ++y)
        FRows[size_t(y)] =
            static_cast<float>(std::trunc(static_cast<double>(int64_t{y} * FSourceSize.y) / height));
    FMapPending = true;
}

TTransFormationMap* TScaleTransformationProvider::getTransFormationMap() {
    if (!FMapPending) return &FTransformationMap;
    // Pending is cleared before sizing, so a failed setSize is not retried on every call; the map
    // stays empty until the next rebuild.
    FMapPending = false;
    const int32_t width = static_cast<int32_t>(FColumns.size());
    const int32_t height = static_cast<int32_t>(FRows.size());
    if (!FTransformationMap.setSize(width, height)) {
        FTransformationMap.reset();
        FFailed = true;
        return &FTransformationMap;
    }
    // Entries are filled row by row with one pointer advanced per column. Each entry takes its
    // column's source x and its row's source y.
    TTransFormationMapEntry* entry = FTransformationMap.getEntries();
    for (int32_t y = 0; y < height; ++y) {
        const float sourceRow = FRows[size_t(y)];
        for (int32_t x = 0; x < width; ++x, ++entry) {
            entry->x = FColumns[size_t(x)];
            entry->y = sourceRow;
        }
    }
    return &FTransformationMap;
}

bool TScaleTransformationProvider::getSeparableTransformation(const std::vector<float>*& columns,
                                                              const std::vector<float>*& rows,
                                                              uint64_t& version) {
    // Without tables (no mapping or a failed rebuild) the out arguments are left untouched.
    if (FColumns.empty() || FRows.empty()) return false;
    columns = &FColumns;
    rows = &FRows;
    version = FTablesVersion;
    return true;
}

// The hash depends only on the target area's four values; a change of source size alone leaves it
// the same.
uint32_t TScaleTransformationProvider::getHash(bool /*ignoreShiftOnly*/) {
    const std::array<int32_t, 4> values{FTargetArea.left, FTargetArea.top, FTargetArea.width,
                                        FTargetArea.height};
    return transformationhash::crcOfIntegers(values.data(), 4);
}

// Same scheme as the scale provider, so both give one hash for one area.
uint32_t TNullTransformationProvider::getHash(bool /*ignoreShiftOnly*/) {
    const std::array<int32_t, 4> values{FTargetArea.left, FTargetArea.top, FTargetArea.width,
                                        FTargetArea.height};
    return transformationhash::crcOfIntegers(values.data(), 4);
}

} // namespace qv
