/*
 * Builds random TBitmapBrush values and checks that two brushes match field by field, for tests of
 * brush container files. bcRandomBrush sizes the brush and fills each frame's palette, colour
 * pixels and optional alpha pixels. It then sets the type, transparent index, handle and current
 * frame. bcExpectSameBrush asserts width, height, frame count and alpha first, so a mismatch
 * returns before the loops read frames or pixels the other brush lacks.
 */
#pragma once

// Random brushes with every field a brush container file keeps, and the
// comparison of all of those fields.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {
namespace brushContainerTestBrushes {

constexpr auto kBcColour = TFrameContainerType::fctIndexedColor;
constexpr auto kBcAlpha = TFrameContainerType::fctAlpha;

// kind: 0 any, 1 still, 2 animated; alpha: -1 any, 0 none, 1 with.
inline std::unique_ptr<TBitmapBrush> bcRandomBrush(std::mt19937& random, int kind = 0, int withAlpha = -1,
                                                   int maxSide = 37) {
    auto brush = std::make_unique<TBitmapBrush>();
    std::uniform_int_distribution<int> side(1, maxSide);
    const int32_t width = side(random), height = side(random);
    // With kind 0, about one draw in three gives an animation.
    const bool animated = kind == 2 || (kind == 0 && random() % 3 == 0);
    // Animations get 2 to 4 frames; for example, random() % 3 == 2 gives 4.
    const int32_t frames = animated ? 2 + int32_t(random() % 3) : 1;
    const bool alpha = withAlpha < 0 ? random() % 2 == 0 : withAlpha == 1;
    const TPlaneTypeSet planes = alpha ? TPlaneTypeSet{kBcColour, kBcAlpha} : TPlaneTypeSet{kBcColour};
    EXPECT_TRUE(brush->resize(width, height, frames, planes));
    // Frames are numbered from 1, matching getFrame and setCurrentFrameIndex below.
    for (int32_t f = 1; f <= frames; ++f) {
        // Each frame gets its own random table, so the comparison can tell frames' palettes apart.
        TRGBTable8 table{};
        for (auto& entry : table) {
            entry.red = uint8_t(random());
            entry.green = uint8_t(random());
            entry.blue = uint8_t(random());
        }
        TFrame* colour = brush->getFrame(kBcColour, f);
        colour->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                colour->setPixel(x, y, uint8_t(random()));
        if (alpha) {
            TFrame* a = brush->getFrame(kBcAlpha, f);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    a->setPixel(x, y, uint8_t(random()));
        }
    }
    // The moduli keep the enum casts within 0..3 and 0..5.
    brush->setBrushType(TBrushType(random() % 4));
    brush->setTransparentColor(uint8_t(random()));
    brush->handle.handleType = TBrushHandleType(random() % 6);
    // The unsigned 32-bit draws are cast to int32_t, so offsets cover negative values as well as
    // positive ones.
    brush->handle.customCenterOffset = TPoint{int32_t(random()), int32_t(random())};
    // Always in 1..frames; for example, with 3 frames, random() % 3 == 2 selects frame 3.
    brush->setCurrentFrameIndex(1 + int32_t(random() % uint32_t(frames)));
    return brush;
}

// Everything the file keeps: sizes, planes, every pixel, every colour, type,
// transparent index, handle and (for animations) the current frame.
inline void bcExpectSameBrush(const TBitmapBrush& expected, const TBitmapBrush& actual,
                              const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(actual.getWidth(), expected.getWidth());
    ASSERT_EQ(actual.getHeight(), expected.getHeight());
    ASSERT_EQ(actual.getFrameCount(), expected.getFrameCount());
    ASSERT_EQ(actual.isAlphaEnabled(), expected.isAlphaEnabled());
    EXPECT_EQ(actual.getBrushType(), expected.getBrushType());
    EXPECT_EQ(actual.getTransparentColor(), expected.getTransparentColor());
    EXPECT_EQ(actual.handle.handleType, expected.handle.handleType);
    EXPECT_EQ(actual.handle.customCenterOffset.x, expected.handle.customCenterOffset.x);
    EXPECT_EQ(actual.handle.customCenterOffset.y, expected.handle.customCenterOffset.y);
    // Still brushes have one frame, so their index is always 1 on both sides.
    EXPECT_EQ(actual.getCurrentFrameIndex(), expected.getCurrentFrameIndex());
    for (int32_t f = 1; f <= expected.getFrameCount(); ++f) {
        const TFrame& ec = *expected.getFrame(kBcColour, f);
        const TFrame& ac = *actual.getFrame(kBcColour, f);
        // All 256 entries are checked, and ASSERT stops at the first differing entry.
        for (int32_t i = 0; i < 256; ++i) {
            const TRGBTableEntry e = (*ec.getRgbTablePtr())[size_t(i)];
            const TRGBTableEntry a = (*ac.getRgbTablePtr())[size_t(i)];
            ASSERT_TRUE(e.red == a.red && e.green == a.green && e.blue == a.blue)
                << "frame " << f << " entry " << i;
        }
        for (int32_t y = 0; y < expected.getHeight(); ++y)
            for (int32_t x = 0; x < expected.getWidth(); ++x) {
                ASSERT_EQ(ac.getPixel(x, y), ec.getPixel(x, y)) << "frame " << f << " at " << x << "," << y;
                // The alpha plane is read only when expected has one; the earlier isAlphaEnabled
                // assertion ensures actual has one too.
                if (expected.isAlphaEnabled()) {
                    ASSERT_EQ(actual.getFrame(kBcAlpha, f)->getPixel(x, y),
                              expected.getFrame(kBcAlpha, f)->getPixel(x, y))
                        << "alpha frame " << f << " at " << x << "," << y;
                }
            }
    }
}

} // namespace brushContainerTestBrushes
} // namespace qv
