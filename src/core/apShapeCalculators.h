#pragma once

#include "core/apMath2d.h"
#include "core/apPolygon.h"
#include "core/apPrimitiveShapeCalculator.h"

#include <cstdint>
#include <memory>

namespace qv {

// An oval of a given size turned by any angle (degrees, counter-clockwise on
// the screen). Each row of the upper half is solved in closed form and the
// lower half is its point mirror; only rows with pixels remain.
class TRotatedOvalCalculator : public TPrimitiveShapeCalculator {
public:
    // Resets the calculator, then stores the values.
    void setDimensions(int32_t width, int32_t height, float angle);
    void calculateDots() override;
    void calculateScanlines() override;
    // The outline dots as a closed, discrete polygon.
    std::unique_ptr<TPolygon2d> getAsPolygon();

    const TFloatPoint& measuredRotationCenter() const { return FMeasuredRotationCenter; }

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    float FAngle = 0.0F;
    // Where the oval's centre lies inside its own area.
    TFloatPoint FMeasuredRotationCenter;
};

// An upright rectangle: its outline clockwise from the top-left corner, and
// one full run per row.
class TRectangleCalculator : public TPrimitiveShapeCalculator {
public:
    void setSize(int32_t width, int32_t height);
    void calculateDots() override;
    void calculateScanlines() override;
    void reset() override;

    int32_t width() const { return FWidth; }
    int32_t height() const { return FHeight; }

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};

// A rectangle turned by any angle around its centre, built as the polygon of
// its four corner pixel centres.
class TRotatedRectangleCalculator : public TPrimitiveShapeCalculator {
public:
    void setDimensions(int32_t width, int32_t height, float angle);
    void calculateDots() override;
    void calculateScanlines() override;
    // The four corners (turned, discrete, closed) around FRotationCenter.
    std::unique_ptr<TPolygon2d> getAsPolygon() const;
    const TFloatPoint& getRotationCenter() const { return FRotationCenter; }

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    float FAngle = 0.0F;
    TFloatPoint FRotationCenter;
};

// The rows of a polygon, one run per row from the first to the last covered
// pixel. The copy starts at (0, 0). A polygon has no outline dots.
class TPolygonCalculator : public TPrimitiveShapeCalculator {
public:
    void setPolygon(const TPolygon2d& polygon);
    void calculateDots() override;
    void calculateScanlines() override;
    const TPolygon2d& polygon() const { return FPolygon; }

private:
    TPolygon2d FPolygon;
};

} // namespace qv
