#pragma once

#include <cstdint>

#include "colourui/apImage32.h"
#include "pixeldata/apHalftonePattern.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TGradient;

// Paints a gradient into a preview picture: the flat strip of its slot
// colours with markers on the automatic slots (optionally with the
// foreground and background indicators), or the full preview, optionally
// dithered through a halftone pattern. Pixels are 0x00RRGGBB.
class TGradientPreviewRenderer {
public:
    TGradientPreviewRenderer() = delete;

    // Marks along the bottom three rows: white and black in turn over the
    // automatic slots, none on key slots. A gradient of no slots leaves the
    // bitmap only resized.
    static void printFlatPreview(TImage32& image, const TGradient& gradient, TPatternOrientation orientation);
    // The horizontal strip with a triangle at the top for the foreground
    // colour's place and one at the bottom for the background colour's
    // (none for a colour that is not in the gradient); indicatorSize is the
    // triangles' height in screen pixels.
    static void printHorizontalFlatPreviewWithIndicators(TImage32& image, const TGradient& gradient,
                                                         int32_t fgColorIndex, int32_t bgColorIndex,
                                                         int32_t indicatorSize = 5);
    // The gradient across (horizontal) or down the picture in preview pixels
    // of pixelSize screen pixels; with fit (only with a pattern) the gradient
    // area spans its slots times (space + the pattern's size along it).
    static void renderPreview(TImage32& image, const TGradient& gradient, const THalftonePattern* pattern,
                              TPatternOrientation orientation, TPoint pixelSize, bool fit, int32_t space);
};

} // namespace qv
