#pragma once

#include <cstdint>

#include "core/apRectangle.h"
#include "tools/framework/apTransformationProvider.h"

namespace qv {

// Bends a source along a sine arch: horizontally every row is shifted
// sideways, vertically every column up or down. The grab row (column) moves
// by the full displacement, the first and the last row (column) not at all
// (unless the grab is on the first). The brush bend tool writes the source
// size, the target position and the delta directly, then calls update.
class TBendTransformationProvider : public ITransformationProvider {
public:
    enum class TBendMode : uint8_t { bmHorizontal, bmVertical };

    explicit TBendTransformationProvider(TBendMode bendMode) : FBendMode(bendMode) {}
    TBendTransformationProvider(const TBendTransformationProvider&) = delete;
    TBendTransformationProvider& operator=(const TBendTransformationProvider&) = delete;

    TTransFormationMap* getTransFormationMap() override { return &FTransformationMap; }
    // The target's top-left: moved left (up) by a negative displacement.
    TPoint getTargetPosition() override;
    TRectangle getTargetLimit() override { return FTargetLimit; }
    // The source widened (heightened) by the displacement, clipped to the
    // limit when there is one.
    TRectangle getEffectiveTargetArea() override;
    // Without force, a target of the size the map was built for under the
    // same limit keeps the map and answers false; otherwise the map is
    // rebuilt and the answer is true. When the map cannot be had (memory,
    // the map's entry limit) it is emptied and hasFailed tells it.
    bool update(const TRectangle& targetLimit, bool force) override;
    // CRC-32 of the effective target area and the delta (32-bit
    // little-endian integers); the argument is not used.
    uint32_t getHash(bool ignoreShiftOnly) override;

    TBendMode getBendMode() const { return FBendMode; }
    bool hasFailed() const { return FFailed; }
    // How far row (column) i of a target of `count` rows (columns) shifts
    // for the displacement and the grab row (column), the latter clamped
    // into the source.
    static int32_t shiftOf(int32_t i, int32_t count, int32_t displacement, int32_t grab, int32_t sourceCount);

    // Brush width and height.
    TPoint FSourceSize{0, 0};
    // The brush's top-left in the project before bending.
    TPoint FTargetPosition{0, 0};
    // Horizontal: x the displacement, y the grab row; vertical: x the grab
    // column, y the displacement.
    TPoint FDelta{0, 0};

private:
    TRectangle targetArea() const;
    void rebuildMap();

    TTransFormationMap FTransformationMap;
    TRectangle FPreviousTargetArea = TRectangle::emptyRectangle();
    TRectangle FTargetLimit = TRectangle::emptyRectangle();
    TBendMode FBendMode;
    bool FFailed = false;
};

} // namespace qv
