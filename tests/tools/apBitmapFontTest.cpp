#include "tools/framework/apBitmapFont.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace bitmapfonttest {

namespace {

constexpr uint8_t kMarker = 1;
constexpr uint8_t kClear = 0;

// A glyph strip from its marker row (m = marker, anything else a glyph
// column) and height; glyph pixels count up so that every column differs.
std::unique_ptr<TFrame> strip(const std::string& row0, int32_t height) {
    auto frame = std::make_unique<TFrame>();
    EXPECT_TRUE(frame->resize(int32_t(row0.size()), height));
    for (int32_t x = 0; x < int32_t(row0.size()); ++x) {
        frame->setPixel(x, 0, row0[size_t(x)] == 'm' ? kMarker : kClear);
        for (int32_t y = 1; y < height; ++y)
            frame->setPixel(x, y, uint8_t(10 + (x * 3 + y) % 200));
    }
    return frame;
}

// A font of solid glyphs: for each width one glyph of that many columns
// (index 20 + glyph number), codes from 33 on; transparent 0.
std::unique_ptr<TFrame> solidStrip(const std::vector<int32_t>& widths, int32_t glyphHeight) {
    std::string row0 = "m";
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i > 0) row0 += 'm';
        row0 += std::string(size_t(widths[i]), 'g');
    }
    auto frame = std::make_unique<TFrame>();
    EXPECT_TRUE(frame->resize(int32_t(row0.size()), glyphHeight + 1));
    frame->fill(kClear);
    int32_t glyph = -1;
    bool inGlyph = false;
    for (int32_t x = 0; x < int32_t(row0.size()); ++x) {
        if (row0[size_t(x)] == 'm') {
            frame->setPixel(x, 0, kMarker);
            inGlyph = false;
            continue;
        }
        if (!inGlyph) ++glyph;
        inGlyph = true;
        for (int32_t y = 1; y <= glyphHeight; ++y)
            frame->setPixel(x, y, uint8_t(20 + glyph));
    }
    return frame;
}

std::vector<int32_t> glyphWidths(const TBitmapFont& font) {
    std::vector<int32_t> widths;
    for (int32_t i = 0; i < font.getCharCount(); ++i) {
        const TFrame *color = nullptr, *alpha = nullptr;
        widths.push_back(font.getChar(uint8_t(33 + i), color, alpha) ? color->getWidth() : 0);
    }
    return widths;
}

int32_t codeOf(char c) {
    return int32_t(uint8_t(c));
}

} // namespace

TEST(TBitmapFont, cutsTheMarkerRowIntoCharactersFromCode33) {
    const auto picture = strip("mttmtmttt", 6);
    TBitmapFont font("test", *picture, nullptr);
    EXPECT_EQ(font.getCharCount(), 3);
    EXPECT_EQ(glyphWidths(font), (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(font.getHeight(), 5);
    EXPECT_EQ(font.getTransparentColor(), kClear);
    EXPECT_FALSE(font.isAlphaEnabled());
    // The third character is columns 6 .. 8 of rows 1 .. 5.
    const TFrame *color = nullptr, *alpha = nullptr;
    ASSERT_TRUE(font.getChar('#', color, alpha));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(color->getPixel(x, y), picture->getPixel(6 + x, 1 + y));
    EXPECT_FALSE(font.getChar('$', color, alpha));
    EXPECT_EQ(color, nullptr);
    EXPECT_FALSE(font.getChar(' ', color, alpha));
}

// Random strips, hundreds of glyphs wide: the widths follow the separators
// by a walk written from the rules, and each glyph is its columns.
TEST(TBitmapFont, randomStripsAreCutAtTheirSeparators) {
    std::mt19937 random(5609);
    for (int round = 0; round < 60; ++round) {
        std::uniform_int_distribution<int> length(2, round < 50 ? 40 : 2000);
        std::bernoulli_distribution separator(0.3);
        std::string row0 = "m";
        const int n = length(random);
        for (int i = 1; i < n; ++i)
            row0 += separator(random) ? 'm' : 't';
        const auto picture = strip(row0, 4);
        TBitmapFont font("random", *picture, nullptr);

        // The reference: a glyph starts at 1 and after each separator (the
        // column right after one always belongs to the glyph), ends before
        // the next separator.
        std::vector<std::pair<int, int>> spans;
        int start = 1;
        while (start < n) {
            int end = start;
            if (start > 1 || row0[1] != 'm')
                while (end + 1 < n && row0[size_t(end + 1)] != 'm')
                    ++end;
            else
                end = start - 1; // a separator at column 1: no picture
            spans.push_back({start, end});
            start = end + 2;
        }
        ASSERT_EQ(font.getCharCount(), int32_t(spans.size())) << row0;
        for (size_t i = 0; i < spans.size(); ++i) {
            const TFrame *color = nullptr, *alpha = nullptr;
            const int width = spans[i].second - spans[i].first + 1;
            if (i + 33 > 255) break;
            ASSERT_EQ(font.getChar(uint8_t(33 + i), color, alpha), width > 0) << row0 << " glyph " << i;
            if (width <= 0) continue;
            ASSERT_EQ(color->getWidth(), width) << row0 << " glyph " << i;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(color->getPixel(x, y), picture->getPixel(spans[i].first + x, y + 1));
        }
    }
}

TEST(TBitmapFont, picturesWithoutRoomForCharactersGiveNoneAndAZeroWidthGlyphIsMissing) {
    // Pixel (1, 0) in the marker colour: the first glyph has no columns.
    const auto doubled = strip("mmttmt", 5);
    TBitmapFont font("doubled", *doubled, nullptr);
    const TFrame *color = nullptr, *alpha = nullptr;
    EXPECT_FALSE(font.getChar('!', color, alpha));
    ASSERT_TRUE(font.getChar('"', color, alpha));
    EXPECT_EQ(color->getWidth(), 2);
    for (const auto& [row0, height] : {std::pair{std::string("m"), 6}, std::pair{std::string("mttmt"), 1}}) {
        const auto picture = strip(row0, height);
        TBitmapFont empty("empty", *picture, nullptr);
        EXPECT_EQ(empty.getCharCount(), 0) << row0 << " x " << height;
        EXPECT_FALSE(empty.getChar('!', color, alpha));
        EXPECT_EQ(empty.getTextWidth("!!"), 0);
    }
    // An alpha picture of another size is left out, not read past its end.
    const auto picture = strip("mttmt", 4);
    TFrame smaller;
    ASSERT_TRUE(smaller.resize(3, 4));
    TBitmapFont noAlpha("other size", *picture, &smaller);
    EXPECT_FALSE(noAlpha.isAlphaEnabled());
    EXPECT_EQ(noAlpha.getCharCount(), 2);
    TFrame same;
    ASSERT_TRUE(same.resize(5, 4));
    same.fill(77);
    TBitmapFont withAlpha("same size", *picture, &same);
    EXPECT_TRUE(withAlpha.isAlphaEnabled());
    ASSERT_TRUE(withAlpha.getChar('!', color, alpha));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->getPixel(1, 2), 77);
}

TEST(TBitmapFont, smallLettersFallBackToCapitalsUnlessTheFontHasThem) {
    // Codes 33 .. 90 (up to Z), each glyph one column wide.
    const auto upToZ = solidStrip(std::vector<int32_t>(size_t(90 - 32), 1), 3);
    TBitmapFont capitals("capitals", *upToZ, nullptr);
    const TFrame *small = nullptr, *capital = nullptr, *alpha = nullptr;
    ASSERT_TRUE(capitals.getChar('a', small, alpha));
    ASSERT_TRUE(capitals.getChar('A', capital, alpha));
    EXPECT_EQ(small, capital);
    EXPECT_FALSE(capitals.getChar('{', small, alpha));
    // Up to z: a has its own picture.
    const auto upToSmallZ = solidStrip(std::vector<int32_t>(size_t(122 - 32), 1), 3);
    TBitmapFont both("both", *upToSmallZ, nullptr);
    ASSERT_TRUE(both.getChar('a', small, alpha));
    ASSERT_TRUE(both.getChar('A', capital, alpha));
    EXPECT_NE(small, capital);
    EXPECT_EQ(small->getPixel(0, 0), 20 + codeOf('a') - 33);
}

TEST(TBitmapFont, theFontAndTheRendererMeasureTextByTheirOwnRules) {
    // Code 33 .. 64 one column, A (65) five.
    std::vector<int32_t> widths(size_t(65 - 32), 1);
    widths.back() = 5;
    const auto picture = solidStrip(widths, 8);
    TBitmapFont font("widths", *picture, nullptr);
    font.setSpaceWidth(4);
    font.setKerning(1);
    font.setLineDistance(2);
    EXPECT_EQ(font.getTextWidth("A A"), 16);
    EXPECT_EQ(TBitmapFontRenderer::getTextWidth(font, {"A A"}), 14);
    EXPECT_EQ(TBitmapFontRenderer::getTextHeight(font, {"A", "A"}), 18);
    EXPECT_EQ(TBitmapFontRenderer::getTextHeight(font, {"A"}), 8);
    // Characters without a picture: nothing for the font, spaces for the renderer.
    EXPECT_EQ(font.getTextWidth("~~"), 0);
    EXPECT_EQ(TBitmapFontRenderer::getTextWidth(font, {"A", "~~~"}), 12);
}

TEST(TBitmapFont, textFramesPlaceTheGlyphsLineByLine) {
    // ! is 2 wide (index 20), " is 3 wide (index 21).
    const auto picture = solidStrip({2, 3}, 4);
    TBitmapFont font("frames", *picture, nullptr);
    font.setSpaceWidth(1);
    font.setLineDistance(1);
    std::unique_ptr<TFrame> color, alpha;
    ASSERT_EQ(TBitmapFontRenderer::createTextFrames(font, color, alpha, {"!\"", " !", "~~"},
                                                    TAlignment::taRightJustify),
              "");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(alpha, nullptr);
    ASSERT_EQ(color->getWidth(), 5);
    ASSERT_EQ(color->getHeight(), 14);
    auto rowOf = [&](int32_t y) {
        std::string row;
        for (int32_t x = 0; x < 5; ++x)
            row += char('0' + (color->getPixel(x, y) == 0 ? 0 : color->getPixel(x, y) - 19));
        return row;
    };
    EXPECT_EQ(rowOf(0), "11222");
    EXPECT_EQ(rowOf(3), "11222");
    EXPECT_EQ(rowOf(4), "00000");
    // " !" is 3 wide by the font's own width: right-aligned at 5 - 3, the
    // space before the glyph.
    EXPECT_EQ(rowOf(5), "00011");
    // A line of characters without pictures counts 0 for its alignment and
    // draws nothing.
    EXPECT_EQ(rowOf(10), "00000");
}

TEST(TBitmapFont, textsBeyondTheBrushLimitsAreRefused) {
    const auto picture = solidStrip({200}, 300);
    TBitmapFont font("big", *picture, nullptr);
    std::unique_ptr<TFrame> color, alpha;
    // 164 x 200 = 32,800 pixels wide.
    EXPECT_EQ(TBitmapFontRenderer::createTextFrames(font, color, alpha, {std::string(164, '!')},
                                                    TAlignment::taLeftJustify),
              getText("STRING_CONST.0230"));
    EXPECT_EQ(color, nullptr);
    // 110 lines of 299 = 32,890 pixels high.
    EXPECT_EQ(TBitmapFontRenderer::createTextFrames(font, color, alpha, std::vector<std::string>(110, "!"),
                                                    TAlignment::taLeftJustify),
              getText("STRING_CONST.0230"));
    EXPECT_EQ(color, nullptr);
    // Exactly the limit still works: 163 glyphs and 7 pixels of spaces.
    font.setSpaceWidth(167);
    EXPECT_EQ(TBitmapFontRenderer::getTextWidth(font, {std::string(163, '!') + " "}), 32767);
}

TEST(TBitmapFont, theCentredPreviewLineStartsInsideThePadding) {
    // One 20-pixel glyph.
    const auto picture = solidStrip({20}, 6);
    TBitmapFont font("preview", *picture, nullptr);
    TBaseBitmap preview;
    ASSERT_TRUE(preview.resize(100, 30));
    preview.fill(TPixelARGB(0));
    TBitmapFontRenderer::renderText(font, preview, 4, {"!"}, TAlignment::taCenter);
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < 100; ++x) {
        TPixelARGB pixel;
        preview.getPixel(x, 5, pixel);
        if (pixel.value != 0) {
            if (first < 0) first = x;
            last = x;
        }
    }
    EXPECT_EQ(first, 40);
    EXPECT_EQ(last, 59);
    // The one-line form advances by width and kerning.
    font.setKerning(2);
    preview.fill(TPixelARGB(0));
    TBitmapFontRenderer::renderText(font, preview, "!!", 3, 1);
    TPixelARGB pixel;
    preview.getPixel(3 + 20, 2, pixel);
    EXPECT_EQ(pixel.value, 0u);
    preview.getPixel(3 + 22, 2, pixel);
    EXPECT_NE(pixel.value, 0u);
}

TEST(TBitmapFont, aBrushMadeFromTheFontTakesItsFramesAndTransparentColour) {
    const auto picture = solidStrip({2, 3}, 4);
    picture->setPixel(1, 0, 9);
    TBitmapFont font("brush", *picture, nullptr);
    EXPECT_EQ(font.getTransparentColor(), 9);
    TBitmapBrush brush;
    ASSERT_EQ(brush.createText({"\"!"}, TAlignment::taLeftJustify, font), "");
    EXPECT_EQ(brush.getWidth(), 5);
    EXPECT_EQ(brush.getHeight(), 4);
    EXPECT_EQ(brush.getTransparentColor(), 9);
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtPicture);
    EXPECT_EQ(brush.getFrame(TFrameContainerType::fctIndexedColor, 1)->getPixel(0, 0), 21);
    EXPECT_EQ(brush.getFrame(TFrameContainerType::fctIndexedColor, 1)->getPixel(4, 3), 20);
    // A refused text leaves the brush as it was.
    EXPECT_EQ(brush.createText({""}, TAlignment::taLeftJustify, font), getText("STRING_CONST.022F"));
    EXPECT_EQ(brush.getWidth(), 5);
}

} // namespace bitmapfonttest
