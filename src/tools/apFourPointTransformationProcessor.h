#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/apMath2d.h"
#include "core/apRectangle.h"

namespace qv {

class TFourPointTransformation;
class TPolygon2d;
class TTransFormationMap;
struct TTransFormationMapEntry;

// Fills a transformation map from a four-point transformation: for every
// target pixel inside the quadrilateral and inside the limit, the source
// position it takes its colour from. Positions are relative to the
// transformation's target area (top-left = the floored smallest corner); the
// map has the limit's size and its entry (x, y) belongs to the pixel
// (limit.left + x, limit.top + y). Integer pixel positions are evaluated (the
// pixel's top-left), and only positions inside the source are stored; the
// other entries of the limit stay unset. With an empty source nothing is
// touched.
class TFourPointTransformationProcessor {
public:
    virtual ~TFourPointTransformationProcessor() = default;
    void transform(const TFourPointTransformation& fourPointTransformation, TTransFormationMap& targetMap,
                   const TRectangle& targetAreaLimit);

protected:
    // Called once per transform with the quadrilateral made discrete and
    // moved to (0, 0), before the first position.
    virtual void prepare(const TPolygon2d& polygon, TPoint areaSize) = 0;
    // Entries out[0 ..] of target pixels (x1 .. x2, y): the source position
    // where it lies inside the source; the others are left as they are.
    virtual void fillRun(int32_t y, int32_t x1, int32_t x2, TTransFormationMapEntry* out) const = 0;

    double FSourceWidth = 0;
    double FSourceHeight = 0;
    // The corners A (top left), B, C, D clockwise, as prepared.
    std::array<TFloatPoint, 4> FFloatTargetCornerPoints{};
};

// Interpolates by the ratio of a pixel's distances to opposite edges: the left
// edge goes to source column 0, the right edge to the last column, likewise
// for rows. The distance terms are kept per column and per row in arrays that
// only grow.
class TFourPointTransformationLinearProcessor : public TFourPointTransformationProcessor {
    friend class TFourPointTransformationPerspectiveProcessor;

protected:
    void prepare(const TPolygon2d& polygon, TPoint areaSize) override;
    void fillRun(int32_t y, int32_t x1, int32_t x2, TTransFormationMapEntry* out) const override;

private:
    void prepareCorners(const TPolygon2d& polygon);
    void precalculate(TPoint size);

    double FBCLength = 0, FDALength = 0, FCDLength = 0, FABLength = 0;
    TVector2 FVectorABNormalized{}, FVectorBCNormalized{}, FVectorCDNormalized{}, FVectorDANormalized{};
    std::vector<double> FxPrecalcDab, FxPrecalcDbc, FxPrecalcDcd, FxPrecalcCda;
    std::vector<double> FyPrecalcDab, FyPrecalcDbc, FyPrecalcDcd, FyPrecalcCda;
    TPoint FPrecalcSize{};

public:
    // The number of columns and rows the distance arrays hold.
    size_t getPrecalcCapacityColumns() const { return FxPrecalcDab.size(); }
    size_t getPrecalcCapacityRows() const { return FyPrecalcDab.size(); }
};

// Maps each target pixel back into the unit square through the inverse (by
// the adjoint) of the projective mapping of the square onto the
// quadrilateral, scaled by the source size minus one. A quadrilateral without
// area (an object one pixel high or wide, corners on one line) has no such
// inverse: it takes the linear mapping, which spreads the source along it.
class TFourPointTransformationPerspectiveProcessor : public TFourPointTransformationProcessor {
protected:
    void prepare(const TPolygon2d& polygon, TPoint areaSize) override;
    void fillRun(int32_t y, int32_t x1, int32_t x2, TTransFormationMapEntry* out) const override;

private:
    TFourPointTransformationLinearProcessor FDegenerateFallback;
    bool FDegenerate = false;
    // The adjoint of the forward matrix, row by row.
    double FA = 0, FB = 0, FC = 0, FD = 0, FE = 0, FF = 0, FG = 0, FH = 0, FI = 0;
};

} // namespace qv
