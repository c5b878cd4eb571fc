#pragma once

#include <cstdint>
#include <memory>

#include "tools/apFourPointTransformation.h"
#include "tools/apFourPointTransformationProcessor.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apTransformationProvider.h"

namespace qv {

// Connects a live four-point transformation with the pixel side: decides when
// the map must be rebuilt, rebuilds it for the requested limit and answers a
// checksum of the corner positions. The followed transformation must outlive
// the provider.
class TBaseFourPointTransformationProvider : public ITransformationProvider {
public:
    explicit TBaseFourPointTransformationProvider(TFourPointTransformation& fourPointTransformation);
    ~TBaseFourPointTransformationProvider() override;
    TBaseFourPointTransformationProvider(const TBaseFourPointTransformationProvider&) = delete;
    TBaseFourPointTransformationProvider& operator=(const TBaseFourPointTransformationProvider&) = delete;

    TTransFormationMap* getTransFormationMap() override { return &FTransformationMap; }
    // The top-left of the followed transformation's target area.
    TPoint getTargetPosition() override;
    TRectangle getTargetLimit() override { return FTargetLimit; }
    TRectangle getEffectiveTargetArea() override;
    // Rebuilds the map unless nothing changed at whole-pixel level (false then).
    // A pure whole-pixel move without a limit keeps the map (it is relative to
    // the moved target position) and answers true. When the map cannot be
    // built (memory), the map, the previous state and the limit stay as they
    // were, the answer is false and hasFailed tells it.
    bool update(const TRectangle& targetLimit, bool force) override;
    // CRC-32 of the floored corners (top left, top right, bottom right, bottom
    // left; x then y, 32-bit little-endian), taken relative to the floored
    // target-area top-left with ignoreShiftOnly.
    uint32_t getHash(bool ignoreShiftOnly) override;

    // The last update could not build its map.
    bool hasFailed() const { return FFailed; }
    // A map was built at least once: the previous transformation is a state
    // the map stood for (not the empty one of a new provider).
    bool hasBuiltState() const { return FBuilt; }
    // The state the current map was built for.
    const TFourPointTransformation& getPreviousTransformation() const {
        return FPreviousFourPointTransformation;
    }
    const TFourPointTransformation& getTransformation() const { return FFourPointTransformation; }

protected:
    // Builds the map for the area, relative to the target area's top-left;
    // false when it cannot be built (the map then stays as it was).
    virtual bool calculateTransformationMap(const TRectangle& targetArea);

    std::unique_ptr<TFourPointTransformationProcessor> FFourPointTransformationProcessor;
    TTransFormationMap FTransformationMap;
    TFourPointTransformation& FFourPointTransformation;
    TFourPointTransformation FPreviousFourPointTransformation;
    TRectangle FTargetLimit;
    bool FFailed = false;
    bool FBuilt = false;
};

// The free four-point transformation: a linear or a perspective processor.
class TFreeFourPointTransformationProvider : public TBaseFourPointTransformationProvider {
public:
    TFreeFourPointTransformationProvider(TFourPointTransformation& fourPointTransformation,
                                         TTransformationType transformationType);
    TTransformationType getTransformationType() const { return FTranformationType; }

protected:
    // An untransformed (initial) transformation gives an empty map: the
    // mappers then take the source as it is.
    bool calculateTransformationMap(const TRectangle& targetArea) override;

private:
    TTransformationType FTranformationType;
};

} // namespace qv
