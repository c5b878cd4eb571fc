#pragma once

#include <cstdint>
#include <vector>

#include "core/apRectangle.h"

namespace qv {

class TBooleanMap;
class TFrame;
class TGradient;
class THalftonePattern;

// What counts as a border pixel: set pixels at the edge of the mask (or of
// the scanned area), or clear pixels just outside the mask.
enum class TScanMode { smArea, smOutline };

// One border pixel in project coordinates; distance is written by the
// nearest-pixel searches (to the last query position).
struct TBorderPixel {
    int32_t x = 0;
    int32_t y = 0;
    double distance = 0.0;

    static TBorderPixel create(int32_t x, int32_t y) { return TBorderPixel{x, y, 0.0}; }
    int64_t getRelativeDistance(int32_t px, int32_t py) const {
        const int64_t dx = int64_t(px) - x, dy = int64_t(py) - y;
        return dx * dx + dy * dy;
    }
    double getAbsoluteDistance(int32_t px, int32_t py) const;
};

// Finds the border pixels of a bit map within an area and keeps them row by
// row, each row sorted by x, so that the nearest border pixel of a position
// costs one binary search per visited row, rows visited outwards until no
// nearer row can exist.
class TBorderPixelDetector {
public:
    // Replaces the stored border pixels by those of area (enlarged by one
    // pixel on every side and clipped to the map for smOutline).
    void scan(const TBooleanMap& booleanMap, const TRectangle& area, TScanMode scanMode);
    // The nearest border pixel over the whole scanned area, or null.
    TBorderPixel* getNearestPixel(int32_t x, int32_t y);
    // The nearest border pixel among the rows and columns of area (project
    // coordinates), or null; its distance holds the distance to (x, y). The
    // pixel stays owned by the detector.
    TBorderPixel* getNearestPixel(int32_t x, int32_t y, const TRectangle& area);
    // The nearest pixels of the four quadrants around (x, y): above-left,
    // above-right, below-right, below-left (those that exist).
    void getNearestQuadrantPixels(int32_t x, int32_t y, std::vector<TBorderPixel*>& listToFill);

    const TRectangle& getScannedArea() const { return FScannedArea; }
    const std::vector<std::vector<TBorderPixel>>& getPixelLines() const { return FPixelLines; }

private:
    std::vector<std::vector<TBorderPixel>> FPixelLines;
    TRectangle FScannedArea;
    int32_t FMapWidth = 0;
    int32_t FMapHeight = 0;
};

// The outline and contour gradients of a mask: every mask pixel coloured by
// its distance to the nearest border pixel.
class TContourGradientFill {
public:
    TContourGradientFill(const TRectangle& area, const TBooleanMap& map) : FArea(area), FMap(map) {}
    // The border takes the last gradient entry, each step inwards one entry
    // towards the first.
    void fillOutlineGradient(TFrame& frame, const TGradient& gradient,
                             const THalftonePattern* halftonePattern);
    // The fraction is the distance to the nearest border pixel over that
    // pixel's distance to the highlight position; a border pixel lying on
    // the highlight position gives fraction 0.
    void fillContourGradient(TFrame& frame, const TGradient& gradient,
                             const THalftonePattern* halftonePattern, TPoint highlightPosition);

private:
    template <class TFraction>
    void fillByNearestBorder(TFrame& frame, const TGradient& gradient,
                             const THalftonePattern* halftonePattern, TFraction fraction);

    TRectangle FArea;
    const TBooleanMap& FMap;
};

} // namespace qv
