#pragma once

// What the paint-mode options frame computes, without its window: the slot
// under a point of the halftone strip, where the selector sits, and the two
// colours and the pixel size the strip's previews are drawn with.

#include <cstdint>

#include "core/apColorTypes.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class THalftoneStripGeometry {
public:
    THalftoneStripGeometry() = delete;

    // The slot (0..7) shown at x of a strip stripWidth pixels wide. Each slot
    // is stripWidth div 8 wide; the few pixels a width that is no multiple of
    // 8 leaves over belong to the last slot, and a strip narrower than 8
    // pixels is split evenly (never a division by zero).
    static int32_t slotAt(int32_t x, int32_t stripWidth);
    // The left edge of a slot's field in the strip.
    static int32_t slotLeft(int32_t slot, int32_t stripWidth);
};

struct THalftonePatternColors {
    TPixelARGB color1;
    TPixelARGB color2;
};

// Colour 1 is the foreground drawing colour and colour 2 the background one,
// swapped while the inverse halftone switch is on; each is that palette
// entry of the shared colour table with alpha 255, or alpha 0 when the
// drawing colour is the transparent one.
THalftonePatternColors getHalftonePatternColors();

// The current project's pixel size, 1 x 1 without a project (and for sizes
// below 1).
TPoint getHalftonePreviewPixelSize();

} // namespace qv
