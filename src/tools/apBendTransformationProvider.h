#pragma once

#include <cstdint>
#include <vector>

#include "core/apRectangle.h"
#include "tools/framework/apTransformation.h"
#include "tools/framework/apTransformationProvider.h"

namespace qv {

// Bends a source along a sine arch: horizontally every row is shifted
// sideways, vertically every column up or down. The grab row (column) moves
// by the full displacement, the first and the last row (column) not at all
// (unless the grab is on the first). The brush bend tool writes the source
// size, the target position and the delta directly, then calls update.
//
// update works out where every row (column) starts; the map of the whole
// target is made from that only when it is asked for (the nearest-neighbour
// mapper reads the starts).
class TBendTransformationProvider : public ITransformationProvider, public IShiftTransformationProvider {
public:
    enum class TBendMode : uint8_t { bmHorizontal, bmVertical };

    explicit TBendTransformationProvider(TBendMode bendMode) : FBendMode(bendMode) {}
    TBendTransformationProvider(const TBendTransformationProvider&) = delete;
    TBendTransformationProvider& operator=(const TBendTransformationProvider&) = delete;

    // Made from the starts at the first call after a rebuild; when its
    // memory cannot be had it stays empty and hasFailed tells it.
    TTransFormationMap* getTransFormationMap() override;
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
    // The starts stand for the map while nobody has changed it since.
    bool getShiftTransformation(TTransformationShifts& shifts, uint64_t& version) override;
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
    TPoint getSourceSize() const { return FSourceSize; }
    void setSourceSize(TPoint value) { FSourceSize = value; }
    // The brush's top-left in the project before bending.
    TPoint getBrushPosition() const { return FTargetPosition; }
    void setBrushPosition(TPoint value) { FTargetPosition = value; }
    // Horizontal: x the displacement, y the grab row; vertical: x the grab
    // column, y the displacement.
    TPoint getDelta() const { return FDelta; }
    void setDelta(TPoint value) { FDelta = value; }

private:
    TPoint FSourceSize{0, 0};
    TPoint FTargetPosition{0, 0};
    TPoint FDelta{0, 0};
    TRectangle targetArea() const;
    void rebuildMap();

    TTransFormationMap FTransformationMap;
    // Per target row (column): the target column (row) of source column
    // (row) 0; empty without a mapping.
    std::vector<int64_t> FStarts;
    int32_t FMapWidth = 0;
    int32_t FMapHeight = 0;
    uint64_t FStartsVersion = 0;
    // The map's version while it is what the starts describe (empty, or
    // made from them).
    uint64_t FStartsMapVersion = 0;
    // The map still has to be made from the starts.
    bool FMapPending = false;
    TRectangle FPreviousTargetArea = TRectangle::emptyRectangle();
    TRectangle FTargetLimit = TRectangle::emptyRectangle();
    TBendMode FBendMode;
    bool FFailed = false;
};

} // namespace qv
