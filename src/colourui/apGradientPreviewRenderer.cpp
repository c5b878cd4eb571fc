/*
 * Paints gradient previews into a 32-bit image: a flat strip of slot colours, or cells of
 * pixelSize laid out along the orientation and optionally shaped by a halftone pattern. Flat
 * previews also get alternating white and black bars along the bottom, one under each non-key
 * slot. The horizontal strip can add triangles marking where the foreground and background colours
 * sit. Each entry point fits the bitmap first and draws nothing for a gradient of length zero.
 */
#include "colourui/apGradientPreviewRenderer.h"

#include <algorithm>
#include <cmath>

#include "core/apRectangle.h"
#include "pixeldata/apGradient.h"

namespace qv {

namespace {

// Rows are laid out width pixels apart, and the product is widened to intptr_t so a large image
// cannot overflow the offset.
TPixelARGB* gradientPreviewRow(TImage32& image, int32_t y) {
    return reinterpret_cast<TPixelARGB*>(image.bitmap.getMemory()->getPointer()) +
           static_cast<intptr_t>(y) * image.bitmap.getWidth();
}

TPixelARGB gradientPreviewPixel(const TGradientSlot* slot) {
    const TRGBTableEntry& color = slot->colorFromPalette;
    // The alpha channel is written as zero; only the slot's palette colour is carried over.
    return TPixelARGB::fromChannels(0, color.red, color.green, color.blue);
}

void gradientPreviewFill(TImage32& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         TPixelARGB color) {
    // The rectangle is clipped to the image. Taking the smaller of left and right keeps the fill
    // range from running backwards when left lies past the clipped right edge.
    left = std::max(0, left);
    top = std::max(0, top);
    right = std::min(right, image.bitmap.getWidth());
    bottom = std::min(bottom, image.bitmap.getHeight());
    for (int32_t y = top; y < bottom; ++y) {
        TPixelARGB* row = gradientPreviewRow(image, y);
        std::fill(row + std::min(left, right), row + right, color);
    }
}

void gradientPreviewPlot(TImage32& image, int32_t x, int32_t y, TPixelARGB color) {
    if (x >= 0 && y >= 0 && x < image.bitmap.getWidth() && y < image.bitmap.getHeight())
        gradientPreviewRow(image, y)[x] = color;
}

// A triangle with its base on row baseY and its tip size rows towards the
// inside (down for a base at the top, up for one at the bottom): the fill
// inside, the outline along its three edges.
void gradientPreviewTriangle(TImage32& image, int32_t x, int32_t baseY, int32_t size, int32_t direction,
                             TPixelARGB fill, TPixelARGB outline) {
    // With size 2 the rows are 5, 3 and 1 pixels wide. The whole base row and each row's two ends
    // take the outline colour, so only the middle pixel of the 3-pixel row is filled.
    for (int32_t step = 0; step <= size; ++step) {
        const int32_t y = baseY + direction * step;
        const int32_t half = size - step;
        for (int32_t dx = -half; dx <= half; ++dx) {
            const bool edge = step == 0 || dx == -half || dx == half;
            gradientPreviewPlot(image, x + dx, y, edge ? outline : fill);
        }
    }
}

void gradientPreviewMarkers(TImage32& image, const TGradient& gradient) {
    const int32_t width = image.bitmap.getWidth();
    const int32_t height = image.bitmap.getHeight();
    const int32_t length = gradient.getLength();
    // Division by length relies on the callers' length check.
    const double step = double(width) / length;
    bool white = true;
    for (int32_t k = 0; k < length; ++k) {
        // Key slots get no bar and do not flip the colour, so the alternation runs only across
        // non-key slots.
        if (gradient.getSlot(k)->isKeyIndex) continue;
        const int32_t from = static_cast<int32_t>(std::nearbyint(k * step));
        // The extra pixel overlaps the next bar to close rounding gaps. For example, width 100 and
        // length 4 give a bar from 25 to 51 for slot 1.
        const int32_t to = static_cast<int32_t>(std::nearbyint(k * step + step + 1));
        gradientPreviewFill(image, from, height - 3, to, height,
                            white ? TPixelARGB(0x00FFFFFFu) : TPixelARGB(0x00000000u));
        white = !white;
    }
}

} // namespace

void TGradientPreviewRenderer::printFlatPreview(TImage32& image, const TGradient& gradient,
                                                TPatternOrientation orientation) {
    // If the bitmap cannot be fitted, nothing is drawn.
    if (!image.fitBitmap()) return;
    const int32_t length = gradient.getLength();
    if (length == 0) return;
    const int32_t width = image.bitmap.getWidth();
    const int32_t height = image.bitmap.getHeight();
    if (orientation == TPatternOrientation::pdHorizontal) {
        if (height == 0) return;
        TPixelARGB* first = gradientPreviewRow(image, 0);
        // Each column maps to slot x*length/width. For example, width 100 and length 8 put column
        // 99 on slot 7. The min with length-1 caps the index at the last slot.
        for (int32_t x = 0; x < width; ++x)
            first[x] = gradientPreviewPixel(gradient.getSlot(
                static_cast<int32_t>(std::min<int64_t>(length - 1, int64_t(x) * length / width))));
        // Every horizontal row is the same, so the first row is computed once and copied.
        for (int32_t y = 1; y < height; ++y)
            std::copy(first, first + width, gradientPreviewRow(image, y));
    } else {
        // Other orientations use the general renderer with 1×1 cells and no pattern.
        renderPreview(image, gradient, nullptr, orientation, TPoint{1, 1}, false, 0);
    }
    // Markers are drawn over either path.
    gradientPreviewMarkers(image, gradient);
}

void TGradientPreviewRenderer::printHorizontalFlatPreviewWithIndicators(TImage32& image,
                                                                        const TGradient& gradient,
                                                                        int32_t fgColorIndex,
                                                                        int32_t bgColorIndex,
                                                                        int32_t indicatorSize) {
    printFlatPreview(image, gradient, TPatternOrientation::pdHorizontal);
    const int32_t length = gradient.getLength();
    if (length == 0) return;
    const int32_t width = image.bitmap.getWidth();
    const int32_t height = image.bitmap.getHeight();
    const int32_t size = std::max(0, indicatorSize);
    auto place = [&](int32_t colorIndex) {
        const int32_t position = gradient.getPositionOfColor(colorIndex);
        // The marker sits at the centre of its slot. For example, width 100, length 8 and position
        // 2 give trunc(100·2.5/8) = 31. A colour not in the gradient gives -1, so no triangle is
        // drawn.
        return position < 0 ? -1 : static_cast<int32_t>(std::trunc(width * (position + 0.5) / length));
    };
    const TPixelARGB white(0x00FFFFFFu);
    const TPixelARGB black(0x00000000u);
    // The foreground marker points down from the top row with a white fill; the background marker
    // points up from the bottom row with the colours swapped.
    if (const int32_t x = place(fgColorIndex); x >= 0)
        gradientPreviewTriangle(image, x, 0, size, 1, white, black);
    if (const int32_t x = place(bgColorIndex); x >= 0)
        gradientPreviewTriangle(image, x, height - 1, size, -1, black, white);
}

void TGradientPreviewRenderer::renderPreview(TImage32& image, const TGradient& gradient,
                                             const THalftonePattern* pattern, TPatternOrientation orientation,
                                             TPoint pixelSize, bool fit, int32_t space) {
    if (!image.fitBitmap()) return;
    const int32_t length = gradient.getLength();
    if (length == 0) return;
    const int32_t width = image.bitmap.getWidth();
    const int32_t height = image.bitmap.getHeight();
    // A pixel size below 1 is treated as 1, which also guards the divisions that follow.
    const int32_t pixelWidth = std::max(1, pixelSize.x);
    const int32_t pixelHeight = std::max(1, pixelSize.y);
    const int32_t columns = width / pixelWidth;
    const int32_t rows = height / pixelHeight;
    const bool horizontal = orientation == TPatternOrientation::pdHorizontal;
    TRectangle area = TRectangle::fromValues(0, 0, columns, rows);
    // With fit, the pattern area along the orientation spans length·(space + the pattern's size in
    // that direction) cells, clamped to 0..INT32_MAX.
    if (fit && pattern) {
        const int64_t extent = static_cast<int64_t>(
            std::trunc(double(length) * (double(space) + pattern->getDirectionSize(orientation))));
        const int32_t e = static_cast<int32_t>(std::clamp<int64_t>(extent, 0, INT32_MAX));
        area = orientation == TPatternOrientation::pdVertical ? TRectangle::fromValues(0, 0, columns, e)
                                                              : TRectangle::fromValues(0, 0, e, rows);
    }
    const bool repeating = pattern && pattern->getPatternType() == TPatternType::ptRepeating;
    const bool fixed = pattern && pattern->getPatternType() == TPatternType::ptFixed;
    // One preview column or row alone (and the screen pixels left over past
    // it) sits at the gradient's start.
    const double spanColumns = columns > 1 ? columns - 1 : 0;
    const double spanRows = rows > 1 ? rows - 1 : 0;
    for (int32_t y = 0; y < height; ++y) {
        TPixelARGB* row = gradientPreviewRow(image, y);
        const int32_t r = y / pixelHeight;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t f = x / pixelWidth;
            const double span = horizontal ? spanColumns : spanRows;
            // The position runs from 0 at the first cell to 1 at the last. For example, 5 columns
            // give 0, 0.25, 0.5, 0.75 and 1.
            const double position = span > 0 ? (horizontal ? f : r) / span : 0.0;
            // A repeating pattern picks a halftone slot by position and cell, a fixed pattern
            // picks by cell within the area, and without a pattern the slot comes from the
            // normalized position.
            const TGradientSlot* slot =
                repeating ? gradient.getSlotHalftone(position, f, r, pattern)
                : fixed   ? gradient.getSlotFixedPattern(area, f, r, false, pattern, orientation)
                          : gradient.getSlotNormalized(position);
            row[x] = gradientPreviewPixel(slot);
        }
    }
}

} // namespace qv
