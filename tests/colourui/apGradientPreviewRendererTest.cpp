// The gradient previews against a per-pixel model written from their
// description, and the strip cases a user sees in the gradient list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "colourui/apGradientPreviewRenderer.h"
#include "colourui/apImage32.h"
#include "core/apColorTypes.h"
#include "core/apRectangle.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apHalftonePattern.h"
#include "support/qvTestFrames.h"

using namespace qv;

namespace {

// Entry i has a colour of its own: (i, 255 - i, (i * 7) mod 256).
TRGBTable8 previewTable() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) % 256), 0};
    return table;
}

// The packed 0xRRGGBB form of previewTable's entry, with a zero top byte. For example, index 10
// gives 0x0A0000 | 0xF500 | 0x46 = 0x0AF546.
uint32_t previewColour(int32_t index) {
    return uint32_t(index) << 16 | uint32_t(255 - index) << 8 | uint32_t((index * 7) % 256);
}

// Slots: a value >= 0 is a key slot with that index, -1 an automatic slot.
void previewSlots(TGradient& gradient, const std::vector<int>& slots) {
    for (int value : slots) {
        TGradientSlot* slot = gradient.addSlot();
        if (value >= 0) {
            slot->isKeyIndex = true;
            slot->paletteIndex = value;
        }
    }
    if (!gradient.isEmpty()) gradient.moveSlot(gradient.getSlot(0), 0);
    // update fills each slot's colorFromPalette from the table, automatic slots included;
    // gradientSlotColour reads the colour from there.
    gradient.update(previewTable());
}

uint32_t previewPixel(TImage32& image, int32_t x, int32_t y) {
    TPixelARGB pixel;
    image.bitmap.getPixel(x, y, pixel);
    return pixel.value;
}

// The renderer sizes the bitmap itself; emptyGradientOnlyResizesTheStrip calls fitBitmap
// explicitly before it writes a pixel.
TImage32 previewImage(int32_t width, int32_t height) {
    return TImage32{width, height, {}};
}

// Packs a slot's resolved colour the way previewColour does, so an automatic slot, which has no
// index of its own to pass to previewColour, can be compared with rendered pixels.
uint32_t gradientSlotColour(const TGradientSlot* slot) {
    return uint32_t(slot->colorFromPalette.red) << 16 | uint32_t(slot->colorFromPalette.green) << 8 |
           slot->colorFromPalette.blue;
}

// 90 columns over three slots gives 30 columns per slot; rows 0 to 8 show only the strip, and the
// last three of the 12 rows also carry the markers.
TEST(TGradientPreviewRenderer, flatStripOfThreeSlotsWithOneMarker) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    previewSlots(gradient, {10, -1, 60});
    TImage32 image = previewImage(90, 12);
    TGradientPreviewRenderer::printFlatPreview(image, gradient, TPatternOrientation::pdHorizontal);
    const uint32_t middle = gradientSlotColour(gradient.getSlot(1));
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 90; ++x) {
            const uint32_t expected = x < 30 ? previewColour(10) : x < 60 ? middle : previewColour(60);
            ASSERT_EQ(previewPixel(image, x, y), expected) << x << "," << y;
        }
    // The automatic slot's marker: white from x 30 up to 61 on the bottom rows.
    for (int32_t y = 9; y < 12; ++y)
        for (int32_t x = 0; x < 90; ++x) {
            // The marker of slot 1 spans lrint(30) = 30 up to lrint(30 + 30 + 1) = 61, so it
            // covers the first column of the slot-60 band too.
            const uint32_t expected = x >= 30 && x < 61 ? 0x00FFFFFFu
                                      : x < 30          ? previewColour(10)
                                                        : previewColour(60);
            ASSERT_EQ(previewPixel(image, x, y), expected) << x << "," << y;
        }
}

TEST(TGradientPreviewRenderer, stripsMatchTheModelForRandomGradients) {
    std::mt19937 random(131);
    for (int round = 0; round < 80; ++round) {
        TGradient gradient(TFrameContainerType::fctIndexedColor);
        std::vector<int> slots;
        const int length = 1 + int(random() % 40);
        for (int i = 0; i < length; ++i)
            slots.push_back(i == 0 || i == length - 1 || random() % 3 == 0 ? int(random() % 256) : -1);
        previewSlots(gradient, slots);
        const int32_t width = 1 + int32_t(random() % 300);
        const int32_t height = 4 + int32_t(random() % 20);
        TImage32 image = previewImage(width, height);
        TGradientPreviewRenderer::printFlatPreview(image, gradient, TPatternOrientation::pdHorizontal);
        // Model: the strip, then the markers over the bottom three rows.
        std::vector<uint32_t> row(size_t(width), 0);
        for (int32_t x = 0; x < width; ++x) {
            // Slot index is floor(x * length / width); the 1e-9 guards band edges where the
            // division lands just below an integer. With width 90 and length 3, x 30 gives slot 1.
            int32_t slot = int32_t(std::floor(double(x) / width * length + 1e-9));
            if (slot > length - 1) slot = length - 1;
            row[size_t(x)] = gradientSlotColour(gradient.getSlot(slot));
        }
        std::vector<uint32_t> bottom = row;
        // a is the width of one slot's band; it may be fractional, and below 1 when there are more
        // slots than columns.
        const double a = double(width) / length;
        bool white = true;
        for (int k = 0; k < length; ++k) {
            if (gradient.getSlot(k)->isKeyIndex) continue;
            // Each marker runs from lrint(k * a) up to lrint(k * a + a + 1), one column wider than
            // its band, so a later marker overwrites the shared column of an earlier one.
            const long from = std::lrint(k * a);
            const long to = std::lrint(k * a + a + 1);
            for (long x = std::max(0L, from); x < std::min<long>(to, width); ++x)
                bottom[size_t(x)] = white ? 0x00FFFFFFu : 0u;
            // Colours alternate over automatic slots only, starting with white, whatever their
            // positions.
            white = !white;
        }
        // The height is at least 4, so at least one row shows the strip above the three marker
        // rows.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(previewPixel(image, x, y), y >= height - 3 ? bottom[size_t(x)] : row[size_t(x)])
                    << "round " << round << " at " << x << "," << y;
    }
}

TEST(TGradientPreviewRenderer, emptyGradientOnlyResizesTheStrip) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    TImage32 image = previewImage(40, 10);
    ASSERT_TRUE(image.fitBitmap());
    image.bitmap.setPixel(5, 5, TPixelARGB(0x00ABCDEFu));
    // With no slots the flat preview draws nothing, so the pixel set beforehand survives.
    TGradientPreviewRenderer::printFlatPreview(image, gradient, TPatternOrientation::pdHorizontal);
    EXPECT_EQ(previewPixel(image, 5, 5), 0x00ABCDEFu);
    // The indicator preview takes its width from controlWidth: the bitmap becomes 50 wide, and the
    // whole bottom row comes out 0.
    image.controlWidth = 50;
    TGradientPreviewRenderer::printHorizontalFlatPreviewWithIndicators(image, gradient, 1, 2);
    EXPECT_EQ(image.bitmap.getWidth(), 50);
    for (int32_t x = 0; x < 50; ++x)
        EXPECT_EQ(previewPixel(image, x, 9), 0u);
}

// In a vertical strip the colour changes with y, while the markers stay in columns along the
// bottom three rows.
TEST(TGradientPreviewRenderer, verticalStripKeepsItsMarkersAlongTheBottom) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    previewSlots(gradient, {0, -1, -1, 200});
    TImage32 image = previewImage(80, 41);
    TGradientPreviewRenderer::printFlatPreview(image, gradient, TPatternOrientation::pdVertical);
    // Down the picture: the top row is the first slot, the last rows (above
    // the markers) near the last slot.
    for (int32_t x = 0; x < 80; ++x)
        EXPECT_EQ(previewPixel(image, x, 0), previewColour(0));
    // With 41 rows, row y maps to position y / 40, so the last row is position 1.
    EXPECT_EQ(previewPixel(image, 0, 37), gradientSlotColour(gradient.getSlotNormalized(37 / 40.0)));
    // Markers of the two automatic slots, spaced by width / length (20).
    // The white one covers 20 up to 41, the black one 40 up to 61 over it.
    for (int32_t y = 38; y < 41; ++y) {
        EXPECT_EQ(previewPixel(image, 19, y), gradientSlotColour(gradient.getSlotNormalized(y / 40.0)));
        EXPECT_EQ(previewPixel(image, 20, y), 0x00FFFFFFu);
        EXPECT_EQ(previewPixel(image, 39, y), 0x00FFFFFFu);
        EXPECT_EQ(previewPixel(image, 40, y), 0u);
        EXPECT_EQ(previewPixel(image, 60, y), 0u);
        EXPECT_EQ(previewPixel(image, 61, y), gradientSlotColour(gradient.getSlotNormalized(y / 40.0)));
    }
}

TEST(TGradientPreviewRenderer, indicatorsMarkTheForegroundAndBackgroundPlaces) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    previewSlots(gradient, {20, 21, 22, 23});
    TImage32 image = previewImage(80, 20);
    // Four slots over 80 columns; an indicator's x is the centre of its slot's band, trunc(80 * (i
    // + 0.5) / 4), which is 30 for slot 1 and 70 for slot 3. The last argument, 5, is the row of
    // the foreground tip.
    TGradientPreviewRenderer::printHorizontalFlatPreviewWithIndicators(image, gradient, 21, 23, 5);
    // Foreground 21 at slot 1: x = trunc(80 * 1.5 / 4) = 30; its tip at y 5.
    EXPECT_EQ(previewPixel(image, 30, 0), 0u);          // black outline along the top
    EXPECT_EQ(previewPixel(image, 30, 2), 0x00FFFFFFu); // white inside
    EXPECT_EQ(previewPixel(image, 30, 5), 0u);          // the tip
    EXPECT_EQ(previewPixel(image, 30, 6), previewColour(21));
    // Column 24 on the top row already lies outside the foreground indicator, so it shows the
    // strip.
    EXPECT_EQ(previewPixel(image, 24, 0), previewColour(21));
    // Background 23 at slot 3: x = 70; white outline, black inside, upwards.
    EXPECT_EQ(previewPixel(image, 70, 19), 0x00FFFFFFu);
    EXPECT_EQ(previewPixel(image, 70, 16), 0u);
    EXPECT_EQ(previewPixel(image, 70, 13), previewColour(23));
    // A colour the gradient does not hold gets no indicator.
    TImage32 plain = previewImage(80, 20);
    TGradientPreviewRenderer::printHorizontalFlatPreviewWithIndicators(plain, gradient, 99, 98, 5);
    EXPECT_EQ(previewPixel(plain, 30, 2), previewColour(21));
    EXPECT_EQ(previewPixel(plain, 70, 16), previewColour(23));
}

TEST(TGradientPreviewRenderer, fullPreviewMatchesTheGradientLookupsPerPreviewPixel) {
    std::mt19937 random(2227);
    THalftonePattern repeating;
    // A repeating Bayer pattern, used in about half the rounds; the other rounds pass nullptr and
    // use plain normalized lookups.
    repeating.setBayer4();
    for (int round = 0; round < 30; ++round) {
        TGradient gradient(TFrameContainerType::fctIndexedColor);
        std::vector<int> slots;
        const int length = 1 + int(random() % 12);
        for (int i = 0; i < length; ++i)
            slots.push_back(i == 0 || i == length - 1 || random() % 2 == 0 ? int(random() % 256) : -1);
        previewSlots(gradient, slots);
        const int32_t width = 1 + int32_t(random() % 90);
        const int32_t height = 1 + int32_t(random() % 60);
        // Each preview pixel is a block of pixelSize screen pixels, 1 to 3 on each axis.
        const TPoint pixelSize{1 + int32_t(random() % 3), 1 + int32_t(random() % 3)};
        const auto orientation =
            random() % 2 == 0 ? TPatternOrientation::pdHorizontal : TPatternOrientation::pdVertical;
        const THalftonePattern* pattern = random() % 2 == 0 ? &repeating : nullptr;
        TImage32 image = previewImage(width, height);
        TGradientPreviewRenderer::renderPreview(image, gradient, pattern, orientation, pixelSize, false, 0);
        // Only whole cells count in columns and rows; a partial cell at the edge gets an f or r
        // past the last one, and the model passes that position on as it is.
        const int32_t columns = width / pixelSize.x;
        const int32_t rows = height / pixelSize.y;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const int32_t f = x / pixelSize.x;
                const int32_t r = y / pixelSize.y;
                // A single column or row maps to position 0; otherwise the first cell is 0 and the
                // last whole cell is 1. For example, 5 columns give 0, 0.25, 0.5, 0.75 and 1.
                const double across = columns > 1 ? double(f) / (columns - 1) : 0.0;
                const double down = rows > 1 ? double(r) / (rows - 1) : 0.0;
                const double position = orientation == TPatternOrientation::pdHorizontal ? across : down;
                // The halftone lookup also gets the cell's coordinates f and r, so the pattern
                // lines up with preview cells, not screen pixels.
                const TGradientSlot* slot = pattern ? gradient.getSlotHalftone(position, f, r, pattern)
                                                    : gradient.getSlotNormalized(position);
                ASSERT_EQ(previewPixel(image, x, y), gradientSlotColour(slot))
                    << "round " << round << " " << x << "," << y << " size " << width << "x" << height
                    << " pixel " << pixelSize.x << "x" << pixelSize.y << " pattern " << (pattern != nullptr)
                    << " horizontal " << (orientation == TPatternOrientation::pdHorizontal) << " length "
                    << length;
            }
    }
}

TEST(TGradientPreviewRenderer, fixedPatternPreviewFitsTheSlotsToThePattern) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    previewSlots(gradient, {5, 6, 7});
    // A two-tone picture is a fixed (transition) pattern.
    TFrame frame;
    ASSERT_TRUE(frame.resize(4, 4));
    frame.setGrayPalette(qvtest::identityGrayTable());
    // A 4x4 picture of only 0 and 255 on an identity gray table; apply classifies it as a fixed
    // pattern, which the next line asserts.
    qvtest::setFramePixels(frame, {{0, 0, 255, 255}, {0, 255, 255, 255}, {0, 0, 255, 255}, {0, 0, 0, 255}});
    THalftonePattern fixed;
    ASSERT_TRUE(fixed.apply(frame));
    ASSERT_EQ(fixed.getPatternType(), TPatternType::ptFixed);
    TImage32 image = previewImage(64, 8);
    TGradientPreviewRenderer::renderPreview(image, gradient, &fixed, TPatternOrientation::pdHorizontal,
                                            TPoint{1, 1}, true, 4);
    // Fit: the gradient area is length * (space + pattern width) = 24 columns wide.
    const TRectangle area = TRectangle::fromValues(0, 0, 24, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(previewPixel(image, x, y),
                      gradientSlotColour(gradient.getSlotFixedPattern(area, x, y, false, &fixed,
                                                              TPatternOrientation::pdHorizontal)));
}

} // namespace
