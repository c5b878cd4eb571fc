#pragma once

#include <cstdint>

#include "colourui/apImage32.h"
#include "core/apColorTypes.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class THalftonePattern;
class TManagedHalftonePattern;

// Paints halftone patterns into a preview picture: a repeating pattern as a
// left-to-right ramp or at one level, the eight level slots of a managed
// pattern side by side, and a fixed (transition) pattern at its own
// resolution. Every method first sizes the bitmap to the control and draws
// nothing for an empty pattern. Colours are 0xAARRGGBB; one with alpha 0 is
// shown as the transparency checkerboard. Zoom values below 1 count as 1, as
// do pixel sizes below 1.
class THalftonePatternSlotRenderer {
public:
    THalftonePatternSlotRenderer() = delete;

    // Level 0..256 (strength level / 256), or -1 for the ramp column /
    // columns across the image. Fills the columns left .. left + width - 1
    // over the full height; each field starts its pattern at its own left
    // edge.
    static void renderScaledHalftonePattern(TImage32& image, const THalftonePattern& pattern,
                                            TPixelARGB foregroundColor, TPixelARGB backgroundColor,
                                            int32_t halftoneScale256, int32_t left, int32_t width,
                                            TPoint pixelSize, int32_t zoomScale);
    // Field number field of overallFields equal fields across the image.
    static void renderHalftonePatternSlot(TImage32& image, int32_t field, int32_t overallFields,
                                          int32_t halftoneScale256, TPixelARGB foregroundColor,
                                          TPixelARGB backgroundColor, const THalftonePattern& pattern,
                                          TPoint pixelSize, int32_t zoomScale);
    // The eight fields of the managed pattern, field i at its level i.
    static void renderHalftonePattern(TImage32& image, TPixelARGB foregroundColor, TPixelARGB backgroundColor,
                                      TManagedHalftonePattern& pattern, TPoint pixelSize, int32_t zoomScale);
    // Every pixel takes the foreground where the pattern's cell is set.
    static void renderFixedTransitionPattern(TImage32& image, const THalftonePattern& pattern,
                                             TPixelARGB foregroundColor, TPixelARGB backgroundColor,
                                             TPoint pixelSize, int32_t zoomScale);

    // The preview of a pattern in a row of the pattern window: 512 x 48 for a
    // repeating (or empty) pattern, a fixed one at zoom 2 in screen pixels
    // but never larger than the row's 512 x 128.
    static constexpr int32_t kRowPreviewWidth = 512;
    static constexpr int32_t kRowPreviewHeight = 48;
    static constexpr int32_t kRowPreviewMaxHeight = 128;
    static TPoint getRowPreviewSize(const THalftonePattern& pattern, TPoint pixelSize);
    // The row's preview: a fixed pattern as itself, a repeating one as the
    // ramp from black at the left to white at the right, both at zoom 2.
    static void renderRowPreview(TImage32& image, const THalftonePattern& pattern, TPoint pixelSize);

    // The two colours of the transparency checkerboard, from the preferences.
    static TPixelARGB transparencyColor1();
    static TPixelARGB transparencyColor2();
};

} // namespace qv
