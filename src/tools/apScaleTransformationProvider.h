#pragma once

#include <cstdint>
#include <vector>

#include "core/apRectangle.h"
#include "tools/framework/apTransformation.h"
#include "tools/framework/apTransformationProvider.h"

namespace qv {

// Stretches a source of one size onto a target rectangle of another: every
// target cell takes the source cell at its proportional place, rounded down
// (nearest index by truncation). The brush resize tool writes the target
// area and the source size directly, then calls update.
//
// Rows and columns are independent: update makes one table per axis, and
// the map of the whole target is made from them only when it is asked for
// (the nearest-neighbour mapper reads the tables).
class TScaleTransformationProvider : public ITransformationProvider, public ISeparableTransformationProvider {
public:
    TScaleTransformationProvider() = default;
    TScaleTransformationProvider(const TScaleTransformationProvider&) = delete;
    TScaleTransformationProvider& operator=(const TScaleTransformationProvider&) = delete;

    // Made from the tables at the first call after a rebuild; when its
    // memory cannot be had it stays empty and hasFailed tells it.
    TTransFormationMap* getTransFormationMap() override;
    TPoint getTargetPosition() override { return FTargetArea.getTopLeft(); }
    TRectangle getTargetLimit() override { return FTargetLimit; }
    // The target area, clipped to the limit when there is one.
    TRectangle getEffectiveTargetArea() override;
    // Without force, a target of the size the map was built for (a pure move
    // under the same limit) keeps the map and answers false. Otherwise the
    // map is rebuilt and the answer is true; when it cannot be had (the map's
    // entry limit, memory) the map is emptied and hasFailed tells it.
    bool update(const TRectangle& targetLimit, bool force) override;
    bool getSeparableTransformation(const std::vector<float>*& columns, const std::vector<float>*& rows,
                                    uint64_t& version) override;
    // CRC-32 of the target area (left, top, width, height as 32-bit
    // little-endian integers); the argument is not used.
    uint32_t getHash(bool ignoreShiftOnly) override;

    // The last rebuild could not size the map (or its tables).
    bool hasFailed() const { return FFailed; }

    // Where the scaled source goes, in project coordinates.
    const TRectangle& getTargetArea() const { return FTargetArea; }
    void setTargetArea(const TRectangle& value) { FTargetArea = value; }
    // Width and height of the source.
    TPoint getSourceSize() const { return FSourceSize; }
    void setSourceSize(TPoint value) { FSourceSize = value; }

private:
    void rebuildMap();

    TRectangle FTargetArea = TRectangle::emptyRectangle();
    TPoint FSourceSize{0, 0};

    TTransFormationMap FTransformationMap;
    // Source column per target column, source row per target row; empty
    // without a mapping.
    std::vector<float> FColumns;
    std::vector<float> FRows;
    uint64_t FTablesVersion = 0;
    // The map still has to be made from the tables.
    bool FMapPending = false;
    TRectangle FPreviousTargetArea = TRectangle::emptyRectangle();
    TRectangle FTargetLimit = TRectangle::emptyRectangle();
    bool FFailed = false;
};

// No mapping at all: the source is shown unchanged at the target area's
// top-left (the brush resize tool's rectangle and oval brushes, which are
// rebuilt in their new size instead).
class TNullTransformationProvider : public ITransformationProvider {
public:
    TTransFormationMap* getTransFormationMap() override { return nullptr; }
    TPoint getTargetPosition() override { return FTargetArea.getTopLeft(); }
    TRectangle getTargetLimit() override { return TRectangle::emptyRectangle(); }
    TRectangle getEffectiveTargetArea() override { return FTargetArea; }
    bool update(const TRectangle& /*targetLimit*/, bool /*force*/) override { return false; }
    // CRC-32 of the target area, as the scale provider's.
    uint32_t getHash(bool ignoreShiftOnly) override;

    const TRectangle& getTargetArea() const { return FTargetArea; }
    void setTargetArea(const TRectangle& value) { FTargetArea = value; }

private:
    TRectangle FTargetArea = TRectangle::emptyRectangle();
};

namespace transformationhash {

// CRC-32 of the 32-bit little-endian integers, in order.
uint32_t crcOfIntegers(const int32_t* values, int32_t count);

} // namespace transformationhash

} // namespace qv
