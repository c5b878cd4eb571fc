#pragma once

#include <cstdint>

#include "core/apRectangle.h"

namespace qv {

class IFrameProvider;
class TFramePlanes;

// A transformation of pixels (scaling, rotation, skewing, bending, ...) as
// the transformation tools set it up.
//
// Seam: only what the floating pixels overlay asks of it; the transformation
// tools bring the implementations.
class ITransformationProvider {
public:
    virtual ~ITransformationProvider() = default;
    // The project area the transformed pixels cover.
    virtual TRectangle getEffectiveTargetArea() = 0;
    // Changes whenever the transformation changes; with ignoreShiftOnly it
    // stays when the transformation is only moved.
    virtual uint32_t getHash(bool ignoreShiftOnly) = 0;
};

// Writes the transformed image of a provider's active frame.
class ITransformationMapper {
public:
    virtual ~ITransformationMapper() = default;
    virtual void transform(ITransformationProvider& transformationProvider, IFrameProvider& sourceFrames,
                           TFramePlanes& targetFrames, int32_t targetFrameIndex) = 0;
};

} // namespace qv
