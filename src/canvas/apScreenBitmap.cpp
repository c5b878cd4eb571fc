/*
 * Lays the canvas composite onto a checkerboard so that every pixel becomes opaque.
 * updateTransparencyPattern prebuilds two pattern rows, one for each checker row parity, whenever
 * the size, a colour or the square size changes. applyTransparencyPattern picks a row by the y
 * phase, starts it at the x phase and hands it to layOntoPattern, which blends in 16-pixel steps.
 * patternPhase keeps phases non-negative for negative positions. getPatternColor gives the same
 * cell colour without using the rows.
 */
#include "canvas/apScreenBitmap.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// The pattern repeats every two squares; positions left of or above the
// origin continue it.
int32_t patternPhase(int64_t position, int32_t period) {
    // The result of % keeps the sign of position: -3 % 16 is -3, which is moved to 13 so the
    // checker continues left of and above the origin.
    const int64_t phase = position % period;
    return static_cast<int32_t>(phase < 0 ? phase + period : phase);
}

} // namespace

TScreenBitmap::TScreenBitmap() {
    updateTransparencyPattern();
}

bool TScreenBitmap::resize(int32_t width, int32_t height) {
    // With the same size it returns early, keeping both the pixels and the pattern rows.
    if (width == getWidth() && height == getHeight()) return true;
    const bool result = TBaseBitmap::resize(width, height);
    // The pattern rows depend on the width, so they are rebuilt after every real resize.
    updateTransparencyPattern();
    return result;
}

void TScreenBitmap::setTransparencyColor1(TPixelARGB color) {
    FTransparencyColor1 = color;
    updateTransparencyPattern();
}

void TScreenBitmap::setTransparencyColor2(TPixelARGB color) {
    FTransparencyColor2 = color;
    updateTransparencyPattern();
}

void TScreenBitmap::setTransparencyPatternSquareSize(int32_t size) {
    int32_t value = 1;
    // Doubles while the next power of two still fits: size 12 gives 8, 300 gives 256, and 0 or a
    // negative size gives 1.
    while (value * 2 <= std::min(size, 256))
        value *= 2;
    FTransparencyPatternSquareSize = value;
    updateTransparencyPattern();
}

void TScreenBitmap::updateTransparencyPattern() {
    // One period more than the width, so that a row can start at any phase.
    const int32_t square = FTransparencyPatternSquareSize;
    // The row holds the width plus one full period of 2 * square, so a row read from any start
    // phase below the period still has width pixels: width 100 with square 8 gives 116 entries. A
    // negative width counts as 0.
    const size_t length = size_t(std::max(getWidth(), 0)) + size_t(2 * square);
    FTransparencyScanline1.resize(length);
    FTransparencyScanline2.resize(length);
    for (size_t i = 0; i < length; ++i) {
        // square is a power of two, so testing that bit of i gives runs of square pixels: with
        // square 8, i 0..7 take colour 2 in row 1 and i 8..15 take colour 1.
        const bool set = (int64_t(i) & square) != 0;
        FTransparencyScanline1[i] = set ? FTransparencyColor1 : FTransparencyColor2;
        FTransparencyScanline2[i] = set ? FTransparencyColor2 : FTransparencyColor1;
    }
}

TPixelARGB TScreenBitmap::getPatternColor(int32_t x, int32_t y) const {
    const int32_t square = FTransparencyPatternSquareSize;
    // Same rule as the rows: the y bit chooses row 2, which swaps the colours, so the result is
    // colour 1 exactly when the x bit and the y bit differ.
    const bool secondRow = (patternPhase(y, 2 * square) & square) != 0;
    const bool set = (patternPhase(x, 2 * square) & square) != 0;
    return set != secondRow ? FTransparencyColor1 : FTransparencyColor2;
}

TPixelARGB* TScreenBitmap::getRow(int32_t y) {
    // Rows are getScanlineByteSize() apart; the intptr_t cast lets the offset of a tall bitmap
    // exceed 32 bits.
    return reinterpret_cast<TPixelARGB*>(getMemory()->getPointer(intptr_t(y) * getScanlineByteSize()));
}

const TPixelARGB* TScreenBitmap::getRow(int32_t y) const {
    return reinterpret_cast<const TPixelARGB*>(getMemory()->getPointer(intptr_t(y) * getScanlineByteSize()));
}

void TScreenBitmap::applyTransparencyPattern(const TRectangle& area, int32_t xBase, int32_t yBase) {
    TRectangle clipped = area;
    clipped.clip(getSizeAsRectangle());
    if (clipped.isEmpty()) return;
    const int32_t period = 2 * FTransparencyPatternSquareSize;
    // The x phase is the same for every row, so it is computed once; because start is below the
    // period, start + width stays within the row length.
    const int32_t start = patternPhase(int64_t(xBase) + clipped.left, period);
    for (int32_t y = clipped.top; y < clipped.top + clipped.height; ++y) {
        const bool secondRow =
            (patternPhase(int64_t(yBase) + y, period) & FTransparencyPatternSquareSize) != 0;
        const TPixelARGB* pattern =
            (secondRow ? FTransparencyScanline2 : FTransparencyScanline1).data() + start;
        layOntoPattern(getRow(y) + clipped.left, pattern, clipped.width);
    }
}

void TScreenBitmap::layOntoPattern(TPixelARGB* pixels, const TPixelARGB* pattern, int32_t count) {
    // Steps of 16 pixels: an opaque step stays as it is (not even written),
    // a clear one takes the pattern, a mixed one is combined on a copy of
    // the pattern.
    constexpr int32_t cStep = 16;
    TPixelARGB mixed[cStep];
    for (int32_t i = 0; i < count; i += cStep) {
        const int32_t n = std::min(cStep, count - i);
        // all starts with only the alpha bits set, and and-ing every pixel into it leaves them all
        // set only if every pixel is opaque; any has zero alpha only if every pixel has alpha 0.
        uint32_t all = 0xFF000000u, any = 0;
        for (int32_t k = 0; k < n; ++k) {
            all &= pixels[i + k].value;
            any |= pixels[i + k].value;
        }
        if ((all & 0xFF000000u) == 0xFF000000u) continue;
        if ((any & 0xFF000000u) == 0) {
            std::memcpy(pixels + i, pattern + i, size_t(n) * sizeof(TPixelARGB));
            continue;
        }
        // In a mixed step the pattern copy acts as the opaque background, the pixels are combined
        // onto it, and the result replaces the pixels.
        std::memcpy(mixed, pattern + i, size_t(n) * sizeof(TPixelARGB));
        combinePixelsToOpaquePixels(mixed, pixels + i, n);
        std::memcpy(pixels + i, mixed, size_t(n) * sizeof(TPixelARGB));
    }
}

void TScreenBitmap::applyTransparencyColor(const TRectangle& area, TPixelARGB color) {
    TRectangle clipped = area;
    clipped.clip(getSizeAsRectangle());
    if (clipped.isEmpty()) return;
    for (int32_t y = clipped.top; y < clipped.top + clipped.height; ++y) {
        TPixelARGB* pixels = getRow(y) + clipped.left;
        // Only pixels with alpha 0 change; partly transparent ones keep their colour and alpha.
        for (int32_t x = 0; x < clipped.width; ++x)
            if (pixels[x].alpha() == 0) pixels[x] = color;
    }
}

} // namespace qv
