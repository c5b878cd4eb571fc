#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixeldata/apColorTable.h"
#include "tools/framework/apTransformationProvider.h"

namespace qv {

// Takes for every set map entry the source pixel nearest to its position
// (halves rounded away from zero, clamped into the source). Without a map the
// source is copied, shifted where the target starts left of or above the
// project.
class TNearestNeighbourTransformationMapper : public ITransformationMapper {
public:
    void transform(ITransformationProvider& transformationProvider, IFrameProvider& sourceFrames,
                   TFramePlanes& targetFrames, int32_t targetFrameIndex) override;
};

// Blends the four source pixels around each position by their distance
// (weights in single precision) and takes the target palette's nearest
// colour other than the transparent one. A transparent neighbour is replaced
// by an opaque one beside it; alpha is blended as it is. Without a map the
// whole source is copied to the target's top-left.
class TBilinearTransformationMapper : public ITransformationMapper {
public:
    void transform(ITransformationProvider& transformationProvider, IFrameProvider& sourceFrames,
                   TFramePlanes& targetFrames, int32_t targetFrameIndex) override;

private:
    static constexpr size_t kNearestCacheSize = 65536;
    TColorTable FTargetColorTable;
    // Per run: the nearest colour of a blended colour, tagged with it.
    std::vector<uint64_t> FNearestCache;
};

} // namespace qv
