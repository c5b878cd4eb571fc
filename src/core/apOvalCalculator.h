#pragma once

#include "core/apPrimitiveShapeCalculator.h"

#include <cstdint>

namespace qv {

// Outline and filled area of an axis-aligned oval of a given size, so that an
// outlined and a filled oval of one size cover the same border pixels.
class TOvalCalculator : public TPrimitiveShapeCalculator {
public:
    // Resets the calculator, then stores the size.
    void setSize(int32_t width, int32_t height);

    void calculateDots() override;
    void calculateScanlines() override;
    void reset() override;
    const TPointArray& getFourthQuadrant() const { return FFourthQuadrant; }

private:
    void calculateFourthQuadrant();
    void addQuadrantPoint(int64_t x, int64_t y);
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    // One quarter of the outline as offsets from the centre (x to the right,
    // y downward), computed once per size.
    TPointArray FFourthQuadrant;
    int32_t FFourthQuadrantPixelCount = 0;
};

} // namespace qv
