#pragma once

// The window-free half of the program's visual resources: the six strip
// files in their load order, and the cursor builder that turns a colour-coded
// cursor picture into the two monochrome masks of a mouse cursor.

#include "core/apColorTypes.h"
#include "pixeldata/apBaseBitmap.h"
#include "platform/apPlatformTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

// The custom mouse cursors are numbered 1 to 59.
inline constexpr int32_t cCustomCursorCount = 59;

// One strip file: images of imageSize x imageSize, four states per icon on a
// multi strip, rescaled to the screen unless it is the cursor strip.
struct TIconStripFile {
    const char* fileName;
    int32_t imageSize;
    bool multiState;
    bool scaled;
};

// The strips in the order they are loaded.
inline constexpr std::array<TIconStripFile, 6> cIconStripFiles{{
    {"icons.multi-32x32.png", 32, true, true},
    {"icons.multi-20x20.png", 20, true, true},
    {"icons.single-16x16.png", 16, false, true},
    {"icons.multi-16x16.png", 16, true, true},
    {"icons.single-13x13.png", 13, false, true},
    {"cursors.32x32.png", 32, false, false},
}};

// What a pixel of the cursor picture becomes.
enum class TCursorPixelKind { cpkTransparent, cpkWhite, cpkInverted, cpkBlack };

struct TCursorPixelCode {
    TCursorPixelKind kind = TCursorPixelKind::cpkBlack;
    // The pixel marks the hot spot.
    bool hotSpotMarker = false;
    friend bool operator==(const TCursorPixelCode&, const TCursorPixelCode&) = default;
};

// A cursor as two masks of one bit per pixel, leftmost pixel in the most
// significant bit, rows of getRowBytes() bytes: transparent pixels set the AND
// bit, white ones the XOR bit, inverted-screen ones both, black ones neither.
struct TCursorMasks {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> andMask;
    std::vector<uint8_t> xorMask;
    TPoint hotSpot;

    int32_t getRowBytes() const { return (width + 7) / 8; }
    bool getAndBit(int32_t x, int32_t y) const { return getBit(andMask, x, y); }
    bool getXorBit(int32_t x, int32_t y) const { return getBit(xorMask, x, y); }
    TCursorPixelKind getPixelKind(int32_t x, int32_t y) const;

private:
    bool getBit(const std::vector<uint8_t>& mask, int32_t x, int32_t y) const;
};

class TCursorBuilder {
public:
    // The colour code of the cursor strip.
    static TCursorPixelCode decodePixel(TPixelARGB pixel);
    // The masks of the picture, scanned top to bottom and left to right; the
    // hot spot is the last marker pixel of that scan, (0, 0) without one.
    static TCursorMasks buildMasks(const TBaseBitmap& picture);
    // The picture at twice its width and height, each pixel a 2 x 2 block.
    static void doubleSize(const TBaseBitmap& picture, TBaseBitmap& doubled);
    // The masks as a picture for a screen that cannot invert what lies under
    // the cursor: transparent, white and black as they are; inverted-screen
    // pixels become black, and the transparent pixels around them white, so
    // that they stay visible on dark and light backgrounds alike.
    static void renderForDisplay(const TCursorMasks& masks, TBaseBitmap& picture);
};

} // namespace qv
