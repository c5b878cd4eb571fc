#pragma once

#include <cstdint>
#include <vector>

#include "core/apColorTypes.h"
#include "core/apRectangle.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

// The pixels of a canvas view's paint box: the scaled layer composite with
// the canvas elements drawn over it, laid onto the transparency pattern (or
// the background colour) so that every shown pixel is opaque. Its rows are
// 0xAARRGGBB top-down without padding, which the toolkit paints as they are.
class TScreenBitmap : public TBaseBitmap {
public:
    static constexpr uint32_t cDefaultTransparencyColor1 = 0xFFCCCCCCu;
    static constexpr uint32_t cDefaultTransparencyColor2 = 0xFFFFFFFFu;
    static constexpr int32_t cDefaultTransparencyPatternSquareSize = 8;

    TScreenBitmap();

    // An unchanged size keeps the pixels; a new one clears them and rebuilds
    // the pattern rows.
    bool resize(int32_t width, int32_t height) override;

    TPixelARGB getTransparencyColor1() const { return FTransparencyColor1; }
    void setTransparencyColor1(TPixelARGB color);
    TPixelARGB getTransparencyColor2() const { return FTransparencyColor2; }
    void setTransparencyColor2(TPixelARGB color);
    int32_t getTransparencyPatternSquareSize() const { return FTransparencyPatternSquareSize; }
    // A power of two from 1 to 256 (the preferences offer 4 to 32); any other
    // value takes the next lower power of two within that range.
    void setTransparencyPatternSquareSize(int32_t size);

    // Rebuilds the two pattern rows: row 1 has colour 1 where (column and
    // square size) is set and colour 2 elsewhere; row 2 the other way round.
    void updateTransparencyPattern();
    // Every row of the area (clipped to the bitmap) is laid over the pattern
    // with its own alpha and becomes opaque. The pattern is anchored so that
    // bitmap position (x, y) shows pattern cell (xBase + x, yBase + y).
    void applyTransparencyPattern(const TRectangle& area, int32_t xBase, int32_t yBase);
    // The row routine of applyTransparencyPattern: each of count pixels laid
    // with its own alpha onto the pattern pixel at its place, opaque.
    static void layOntoPattern(TPixelARGB* pixels, const TPixelARGB* pattern, int32_t count);
    // Every fully transparent pixel of the area (clipped) becomes color.
    void applyTransparencyColor(const TRectangle& area, TPixelARGB color);

    // The pattern colour at a pattern cell, as applyTransparencyPattern lays it.
    TPixelARGB getPatternColor(int32_t x, int32_t y) const;

    // Start of row y (no bounds check beyond the bitmap's own rows).
    TPixelARGB* getRow(int32_t y);
    const TPixelARGB* getRow(int32_t y) const;

private:
    std::vector<TPixelARGB> FTransparencyScanline1;
    std::vector<TPixelARGB> FTransparencyScanline2;
    TPixelARGB FTransparencyColor1{cDefaultTransparencyColor1};
    TPixelARGB FTransparencyColor2{cDefaultTransparencyColor2};
    int32_t FTransparencyPatternSquareSize = cDefaultTransparencyPatternSquareSize;
};

} // namespace qv
