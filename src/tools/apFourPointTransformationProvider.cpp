/*
 * Keeps a transformation map in step with a followed four-point transformation. update compares
 * the corners and the limit with a snapshot taken at the end of each call that did not fail, and
 * rebuilds through calculateTransformationMap only when needed; the free provider builds with a
 * linear or perspective processor chosen at construction. getEffectiveTargetArea gives where the
 * map lies in target coordinates, and getHash condenses the corner pixels into one number.
 */
#include "tools/apFourPointTransformationProvider.h"

#include <algorithm>
#include <array>

#include <zlib.h>

namespace qv {

TBaseFourPointTransformationProvider::TBaseFourPointTransformationProvider(
    TFourPointTransformation& fourPointTransformation)
    : FFourPointTransformation(fourPointTransformation) {}

TBaseFourPointTransformationProvider::~TBaseFourPointTransformationProvider() = default;

TPoint TBaseFourPointTransformationProvider::getTargetPosition() {
    return FFourPointTransformation.getTargetArea().getTopLeft();
}

TRectangle TBaseFourPointTransformationProvider::getEffectiveTargetArea() {
    TRectangle area = FFourPointTransformation.getTargetArea();
    // With a limit the map covers the part of the area inside it, wherever
    // the limit cuts; without one the map's size is the area's.
    if (!FTargetLimit.isEmpty()) {
        // The limit is in the same coordinates as the target area, so the two clip directly.
        area.clip(FTargetLimit);
    } else if (!FTransformationMap.isEmpty()) {
        area.width = FTransformationMap.getWidth();
        area.height = FTransformationMap.getHeight();
    }
    return area;
}

bool TBaseFourPointTransformationProvider::update(const TRectangle& targetLimit, bool force) {
    TFourPointTransformation& followed = FFourPointTransformation;
    const bool sameLimit = targetLimit == FTargetLimit;
    const bool cornersChanged = followed.isCornersDifferent(FPreviousFourPointTransformation, true);
    // Nothing changed: the snapshot is refreshed and false tells the caller no rebuild or redraw
    // is needed.
    if (!force && !cornersChanged && sameLimit) {
        FPreviousFourPointTransformation.assign(followed);
        return false;
    }
    // A pure whole-pixel move keeps the map, which is relative to the target
    // position that moved with the object; it is still a change to redraw.
    if (!force && sameLimit && targetLimit.isEmpty() &&
        followed.isIntTranslationOnly(FPreviousFourPointTransformation)) {
        FPreviousFourPointTransformation.assign(followed);
        FFailed = false;
        return true;
    }
    const TRectangle targetArea = followed.getTargetArea();
    // The area to build is relative to the target area's top-left. Example: area at (100, 50) of
    // size 40 x 30 with limit (120, 60, 100, 100): the limit becomes (20, 10, 100, 100) and the
    // area (20, 10, 20, 20).
    TRectangle area = TRectangle::fromValues(0, 0, targetArea.width, targetArea.height);
    if (!targetLimit.isEmpty()) {
        TRectangle relativeLimit = targetLimit;
        relativeLimit.move(-targetArea.left, -targetArea.top);
        area.clip(relativeLimit);
    }
    if (!calculateTransformationMap(area)) {
        // On failure the snapshot and limit stay as before, so the next call sees the change again
        // and retries.
        FFailed = true;
        return false;
    }
    FFailed = false;
    FBuilt = true;
    FTargetLimit = targetLimit;
    FPreviousFourPointTransformation.assign(followed);
    return true;
}

uint32_t TBaseFourPointTransformationProvider::getHash(bool ignoreShiftOnly) {
    using THandle = TFourPointTransformation::THandleType;
    const TPoint origin =
        ignoreShiftOnly ? FFourPointTransformation.getTargetAreaTopLeft().intPoint(false) : TPoint{0, 0};
    std::array<uint8_t, 32> buffer{};
    size_t at = 0;
    // Each value is cut to 32 bits and stored low byte first; four corners times two values fill
    // the 32 bytes exactly. Example: -1 gives FF FF FF FF.
    auto put = [&](int64_t value) {
        const uint32_t bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            buffer[at++] = static_cast<uint8_t>(bits >> shift);
    };
    for (THandle corner :
         {THandle::hetTopLeft, THandle::hetTopRight, THandle::hetBottomRight, THandle::hetBottomLeft}) {
        const TPoint p = FFourPointTransformation.getPosition(corner).intPoint(false);
        put(int64_t{p.x} - origin.x);
        put(int64_t{p.y} - origin.y);
    }
    return static_cast<uint32_t>(crc32(0L, buffer.data(), static_cast<uInt>(buffer.size())));
}

bool TBaseFourPointTransformationProvider::calculateTransformationMap(const TRectangle& /*targetArea*/) {
    return true;
}

TFreeFourPointTransformationProvider::TFreeFourPointTransformationProvider(
    TFourPointTransformation& fourPointTransformation, TTransformationType transformationType)
    : TBaseFourPointTransformationProvider(fourPointTransformation), FTranformationType(transformationType) {
    if (transformationType == TTransformationType::ttPerspective)
        FFourPointTransformationProcessor = std::make_unique<TFourPointTransformationPerspectiveProcessor>();
    else
        FFourPointTransformationProcessor = std::make_unique<TFourPointTransformationLinearProcessor>();
}

bool TFreeFourPointTransformationProvider::calculateTransformationMap(const TRectangle& targetArea) {
    // An initial transformation gets no map, which still counts as success.
    if (FFourPointTransformation.isInitial()) {
        FTransformationMap.reset();
        return true;
    }
    // Negative sizes become 0; a failed resize makes update mark the provider failed.
    if (!FTransformationMap.setSize(std::max(targetArea.width, 0), std::max(targetArea.height, 0)))
        return false;
    FFourPointTransformationProcessor->transform(FFourPointTransformation, FTransformationMap, targetArea);
    return true;
}

} // namespace qv
