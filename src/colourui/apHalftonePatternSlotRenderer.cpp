/*
 * Draws halftone pattern previews pixel by pixel into a 32-bit bitmap. renderRowPreview sets the
 * control size from getRowPreviewSize, then takes the fixed or the scaled path.
 * renderHalftonePattern splits the width into eight equal fields through
 * renderHalftonePatternSlot, each drawn by renderScaledHalftonePattern at the managed pattern's
 * level for that field. Each screen pixel maps to a pattern cell by dividing by zoom times pixel
 * size. The scaled path asks the pattern for a weight at a level, the fixed path for its stored
 * cell, and any fully transparent colour is replaced by a checkerboard in the preference colours.
 */
#include "colourui/apHalftonePatternSlotRenderer.h"

#include <algorithm>

#include "appframe/apSystemPresets.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apHalftonePattern.h"

namespace qv {

namespace {

TPixelARGB* slotRendererRow(TImage32& image, int32_t y) {
    // Row y starts y times the bitmap width pixels past the base, so rows are assumed packed with
    // no padding. The product is taken in intptr_t.
    return reinterpret_cast<TPixelARGB*>(image.bitmap.getMemory()->getPointer()) +
           static_cast<intptr_t>(y) * image.bitmap.getWidth();
}

TPixelARGB slotRendererPresetColor(int32_t bgr) {
    // The preference holds a BGR value; it is swapped to RGB and made fully opaque.
    return toPixelARGB(TColorProcessing::BGRToRGB(TColorBGR(uint32_t(bgr))), 255);
}

} // namespace

TPixelARGB THalftonePatternSlotRenderer::transparencyColor1() {
    return slotRendererPresetColor(preferences.transparencyPatternColor1);
}

TPixelARGB THalftonePatternSlotRenderer::transparencyColor2() {
    return slotRendererPresetColor(preferences.transparencyPatternColor2);
}

void THalftonePatternSlotRenderer::renderScaledHalftonePattern(
    TImage32& image, const THalftonePattern& pattern, TPixelARGB foregroundColor, TPixelARGB backgroundColor,
    int32_t halftoneScale256, int32_t left, int32_t width, TPoint pixelSize, int32_t zoomScale) {
    if (!image.fitBitmap() || pattern.isEmpty()) return;
    const int32_t imageWidth = image.bitmap.getWidth();
    const int32_t height = image.bitmap.getHeight();
    const int64_t zoom = std::max(1, zoomScale);
    // With zoom 2 and a pixel size of 3 x 1, each pattern column is 6 screen pixels wide and each
    // pattern row 2 high.
    const int64_t columnWidth = zoom * std::max(1, pixelSize.x);
    const int64_t rowHeight = zoom * std::max(1, pixelSize.y);
    // Pattern columns across the whole image, for the ramp.
    const int64_t columns = std::max<int64_t>(1, imageWidth / columnWidth);
    const TPixelARGB checker1 = transparencyColor1();
    const TPixelARGB checker2 = transparencyColor2();
    // Only the columns inside the image are drawn.
    const int32_t first = std::max(0, -left);
    // Only the part of the field that lies on the image is drawn. With left -10, width 50 and an
    // image 30 wide, i runs 10..39, which covers image pixels 0..29.
    const int64_t last = std::min<int64_t>(width, int64_t(imageWidth) - left);
    for (int32_t y = 0; y < height; ++y) {
        TPixelARGB* row = slotRendererRow(image, y);
        const int32_t patternRow = static_cast<int32_t>(y / rowHeight);
        for (int64_t i = first; i < last; ++i) {
            const int64_t column = i / columnWidth;
            // A fixed level of 128 gives 0.5 for every column.
            const double level =
                halftoneScale256 != -1 ? halftoneScale256 / 256.0 : double(column) / double(columns);
            TPixelARGB color = pattern.getWeight(static_cast<int32_t>(column), patternRow, level) == 1
                                   ? foregroundColor
                                   : backgroundColor;
            // The checker squares are 8 x 8 screen pixels, counted from the field's left edge
            // horizontally and from the image top vertically.
            if (color.alpha() == 0) color = (((i / 8) ^ (y / 8)) & 1) != 0 ? checker1 : checker2;
            row[left + i] = color;
        }
    }
}

void THalftonePatternSlotRenderer::renderHalftonePatternSlot(TImage32& image, int32_t field,
                                                             int32_t overallFields, int32_t halftoneScale256,
                                                             TPixelARGB foregroundColor,
                                                             TPixelARGB backgroundColor,
                                                             const THalftonePattern& pattern,
                                                             TPoint pixelSize, int32_t zoomScale) {
    // A field count of zero or less only sizes the bitmap.
    if (overallFields <= 0) {
        image.fitBitmap();
        return;
    }
    // Integer division leaves the remainder at the right undrawn by these fields. With a control
    // width of 100 and 8 fields, each field is 12 wide and the fields cover pixels 0..95.
    const int32_t fieldWidth = std::max(0, image.controlWidth) / overallFields;
    renderScaledHalftonePattern(image, pattern, foregroundColor, backgroundColor, halftoneScale256,
                                field * fieldWidth, fieldWidth, pixelSize, zoomScale);
}

void THalftonePatternSlotRenderer::renderHalftonePattern(TImage32& image, TPixelARGB foregroundColor,
                                                         TPixelARGB backgroundColor,
                                                         TManagedHalftonePattern& pattern, TPoint pixelSize,
                                                         int32_t zoomScale) {
    const THalftonePattern& cells = pattern.getPattern();
    for (int32_t i = 0; i < 8; ++i)
        renderHalftonePatternSlot(image, i, 8, pattern.levels[size_t(i)], foregroundColor, backgroundColor,
                                  cells, pixelSize, zoomScale);
}

void THalftonePatternSlotRenderer::renderFixedTransitionPattern(TImage32& image,
                                                                const THalftonePattern& pattern,
                                                                TPixelARGB foregroundColor,
                                                                TPixelARGB backgroundColor, TPoint pixelSize,
                                                                int32_t zoomScale) {
    if (!image.fitBitmap() || pattern.isEmpty()) return;
    const int32_t width = image.bitmap.getWidth();
    const int32_t height = image.bitmap.getHeight();
    const int64_t zoom = std::max(1, zoomScale);
    const int64_t columnWidth = zoom * std::max(1, pixelSize.x);
    const int64_t rowHeight = zoom * std::max(1, pixelSize.y);
    for (int32_t y = 0; y < height; ++y) {
        TPixelARGB* row = slotRendererRow(image, y);
        const int32_t patternRow = static_cast<int32_t>(y / rowHeight);
        for (int32_t x = 0; x < width; ++x)
            row[x] = pattern.getInt(static_cast<int32_t>(x / columnWidth), patternRow) != 0 ? foregroundColor
                                                                                            : backgroundColor;
    }
}

TPoint THalftonePatternSlotRenderer::getRowPreviewSize(const THalftonePattern& pattern, TPoint pixelSize) {
    if (pattern.isEmpty() || pattern.getPatternType() != TPatternType::ptFixed)
        return TPoint{kRowPreviewWidth, kRowPreviewHeight};
    // Each cell takes two screen pixels times the pixel size. An 8 x 8 pattern at pixel size 1
    // gives 16 x 16; a 300 x 100 pattern gives 600 x 200, capped to 512 x 128.
    const int64_t width = int64_t(pattern.getWidth()) * 2 * std::max(1, pixelSize.x);
    const int64_t height = int64_t(pattern.getHeight()) * 2 * std::max(1, pixelSize.y);
    return TPoint{static_cast<int32_t>(std::min<int64_t>(width, kRowPreviewWidth)),
                  static_cast<int32_t>(std::min<int64_t>(height, kRowPreviewMaxHeight))};
}

void THalftonePatternSlotRenderer::renderRowPreview(TImage32& image, const THalftonePattern& pattern,
                                                    TPoint pixelSize) {
    const TPoint size = getRowPreviewSize(pattern, pixelSize);
    // The control size is set first because both renderers fit the bitmap to the control before
    // drawing.
    image.controlWidth = size.x;
    image.controlHeight = size.y;
    const TPixelARGB white(0xFFFFFFFFu);
    const TPixelARGB black(0xFF000000u);
    // Zoom 2 matches the factor of 2 used by getRowPreviewSize, so a fixed pattern fills its
    // computed size. The scaled path draws the ramp (-1) across the full width, starting at 0.
    if (!pattern.isEmpty() && pattern.getPatternType() == TPatternType::ptFixed)
        renderFixedTransitionPattern(image, pattern, white, black, pixelSize, 2);
    else
        renderScaledHalftonePattern(image, pattern, white, black, -1, 0, size.x, pixelSize, 2);
}

} // namespace qv
