#include "fileio/fiImageFileAccessorBmf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"
#include "tools/framework/apBitmapFont.h"

using qv::TFrame;
using qv::TImageFileAccessorBmf;

namespace bmfAccessorTest {

using namespace qvtest;

namespace {

// One character of a hand-made font file.
struct TChar {
    uint8_t code = 33;
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t xOffset = 0;
    uint8_t yOffset = 0;
    uint8_t advance = 0;
    std::vector<uint8_t> pixels;
};

struct TFont {
    uint8_t lineHeight = 8;
    uint8_t addSpace = 0;
    std::vector<qv::TRGBTableEntry> palette; // 6-bit components, for indexes 1 and up
    std::string info;
    std::vector<TChar> chars;
};

// The bytes of a font file, from the layout.
std::vector<uint8_t> fontBytes(const TFont& font) {
    std::vector<uint8_t> out{0xE1, 0xE6, 0xD5, 0x1A, 0x11, font.lineHeight, font.lineHeight, 0, font.addSpace,
                             font.lineHeight, 0, 0, 0, 0, 0, 0, uint8_t(font.palette.size())};
    for (const qv::TRGBTableEntry& e : font.palette)
        out.insert(out.end(), {e.red, e.green, e.blue});
    out.push_back(uint8_t(font.info.size()));
    out.insert(out.end(), font.info.begin(), font.info.end());
    out.push_back(uint8_t(font.chars.size()));
    out.push_back(uint8_t(font.chars.size() >> 8));
    for (const TChar& c : font.chars) {
        out.insert(out.end(), {c.code, c.width, c.height, c.xOffset, c.yOffset, c.advance});
        out.insert(out.end(), c.pixels.begin(), c.pixels.end());
    }
    return out;
}

// The strip picture a font gives, with marker index `marker`: written here
// from the layout alone. Every character from code 33 up has a box of its
// advance (at least its width) plus the space after it, closed by a marker
// column; a missing code is one empty column and a marker.
struct TStrip {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

TStrip expectedStrip(const TFont& font, uint8_t marker) {
    const int32_t space = font.addSpace < 128 ? font.addSpace : 0;
    struct TPlaced {
        const TChar* c;
        int32_t left;
    };
    std::vector<int32_t> markers{0};
    std::vector<TPlaced> placed;
    int32_t column = 1;
    int32_t next = 33;
    int32_t height = font.lineHeight + 1;
    for (const TChar& c : font.chars) {
        if (c.code < 33) continue;
        for (; next < c.code; ++next) {
            markers.push_back(column + 1);
            column += 2;
        }
        placed.push_back({&c, column});
        column += std::max(c.width, c.advance) + 1 + space;
        markers.push_back(column - 1);
        height = std::max(height, (c.yOffset < 128 ? c.yOffset : 0) + c.height + 1);
        next = c.code + 1;
    }
    TStrip strip;
    strip.width = column;
    strip.height = height;
    strip.pixels.assign(size_t(strip.width) * size_t(strip.height), 0);
    for (const int32_t m : markers)
        strip.pixels[size_t(m)] = marker;
    for (const TPlaced& p : placed) {
        const int32_t left = p.left + (p.c->xOffset < 128 ? p.c->xOffset : 0);
        const int32_t top = 1 + (p.c->yOffset < 128 ? p.c->yOffset : 0);
        for (int32_t y = 0; y < p.c->height; ++y)
            for (int32_t x = 0; x < p.c->width; ++x)
                if (left + x < strip.width && top + y < strip.height)
                    strip.pixels[size_t(top + y) * size_t(strip.width) + size_t(left + x)] =
                        p.c->pixels[size_t(y) * p.c->width + size_t(x)];
    }
    return strip;
}

TChar randomChar(uint8_t code, std::mt19937& random) {
    TChar c;
    c.code = code;
    c.width = uint8_t(random() % 6);
    c.height = uint8_t(random() % 7);
    c.xOffset = uint8_t(random() % 4 == 0 ? 128 + random() % 128 : random() % 3);
    c.yOffset = uint8_t(random() % 4 == 0 ? 128 + random() % 128 : random() % 3);
    c.advance = uint8_t(random() % 8);
    c.pixels.resize(size_t(c.width) * c.height);
    for (auto& p : c.pixels)
        p = uint8_t(1 + random() % 20);
    return c;
}

// A strip picture as the bitmap fonts draw it: the marker at (0, 0) and
// after each character, glyphs of random widths and indexes below 64.
void makeStrip(TFrame& strip, int32_t glyphCount, int32_t fontHeight, uint8_t marker, std::mt19937& random) {
    std::vector<int32_t> widths;
    int32_t width = 1;
    for (int32_t i = 0; i < glyphCount; ++i) {
        widths.push_back(1 + int32_t(random() % 7));
        width += widths.back() + 1;
    }
    ASSERT_TRUE(strip.resize(width, fontHeight + 1));
    qv::TRGBTable8 table{};
    for (auto& e : table)
        e = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    strip.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    strip.fill(0);
    strip.setPixel(0, 0, marker);
    int32_t x = 1;
    for (const int32_t w : widths) {
        for (int32_t y = 1; y <= fontHeight; ++y)
            for (int32_t i = 0; i < w; ++i)
                strip.setPixel(x + i, y, uint8_t(random() % 64));
        x += w;
        strip.setPixel(x, 0, marker);
        ++x;
    }
}

// The glyph pixels of every character the bitmap font cuts from a picture.
std::vector<std::vector<uint8_t>> glyphsOf(const TFrame& strip) {
    qv::TBitmapFont font("test", strip, nullptr);
    std::vector<std::vector<uint8_t>> glyphs;
    for (int32_t i = 0; i < font.getCharCount(); ++i) {
        const TFrame *color = nullptr, *alpha = nullptr;
        std::vector<uint8_t> pixels;
        if (font.getChar(uint8_t(33 + i), color, alpha) && uint8_t(33 + i) < 'a')
            for (int32_t y = 0; y < color->getHeight(); ++y)
                for (int32_t x = 0; x < color->getWidth(); ++x)
                    pixels.push_back(color->getPixel(x, y));
        glyphs.push_back(pixels);
    }
    return glyphs;
}

class TBmfAccessorTest : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        writeFileBytes(path(name), bytes);
        return path(name);
    }
};

} // namespace

// Characters 33, 34 and 40 (and one below 33, which takes no place): the
// codes 35 to 39 leave two columns each with their markers; offsets, the
// advance and the space after each character place the glyphs; palette
// values of 63 read as 252. The bitmap font cuts the strip into the eight
// characters 33 to 40.
TEST_F(TBmfAccessorTest, aHandMadeFontReadsAsAStrip) {
    TFont font;
    font.lineHeight = 4;
    font.addSpace = 1;
    font.palette = {{63, 0, 0, 0}, {0, 63, 10, 0}, {63, 63, 63, 0}, {1, 2, 3, 0}};
    font.info = "made by hand";
    font.chars.push_back({33, 2, 3, 0, 0, 0, {1, 2, 1, 2, 1, 2}});
    font.chars.push_back({20, 1, 1, 0, 0, 0, {4}});
    font.chars.push_back({34, 3, 2, 0, 1, 5, {4, 4, 4, 2, 2, 2}});
    font.chars.push_back({40, 1, 4, 1, 2, 0, {1, 2, 4, 1}});
    const std::string file = write("hand.bmf", fontBytes(font));
    TImageFileAccessorBmf reader;
    const TReadPicture read = readPicture(reader, file);
    ASSERT_EQ(read.error, "");
    // White (index 3) is the colour nearest the inverse of black entry 255.
    const TStrip expected = expectedStrip(font, 3);
    ASSERT_EQ(read.color->getWidth(), expected.width);
    ASSERT_EQ(read.color->getHeight(), expected.height);
    EXPECT_EQ(expected.width, 1 + (2 + 1 + 1) + (5 + 1 + 1) + 5 * 2 + (1 + 1 + 1));
    for (int32_t y = 0; y < expected.height; ++y)
        for (int32_t x = 0; x < expected.width; ++x)
            ASSERT_EQ(read.color->getPixel(x, y), expected.at(x, y)) << x << "," << y;
    EXPECT_EQ(reader.getCharacterCount(), 4);
    EXPECT_EQ(reader.getInfo(), "made by hand");
    const qv::TRGBTable8& table = *read.color->getRgbTablePtr();
    EXPECT_EQ(table[1], (qv::TRGBTableEntry{252, 0, 0, table[1].padder}));
    EXPECT_EQ(table[3].red, 252);
    EXPECT_EQ(table[4].blue, 12);
    EXPECT_EQ(table[5].red, 0);

    qv::TBitmapFont cut("hand", *read.color, nullptr);
    ASSERT_EQ(cut.getCharCount(), 8);
    for (uint8_t code = 35; code <= 39; ++code) {
        const TFrame *color = nullptr, *alpha = nullptr;
        ASSERT_TRUE(cut.getChar(code, color, alpha));
        EXPECT_EQ(color->getWidth(), 1);
    }
}

// A glyph with y offset 3 and height 10 in a font of line height 8 makes
// the picture 14 rows high; random fonts read as the layout draws them.
TEST_F(TBmfAccessorTest, theStripHasRoomForEveryGlyph) {
    TFont font;
    font.lineHeight = 8;
    font.palette = {{0, 0, 0, 0}, {63, 63, 63, 0}};
    font.chars.push_back({33, 2, 10, 0, 3, 2, std::vector<uint8_t>(20, 1)});
    TImageFileAccessorBmf reader;
    reader.setFilename(write("tall.bmf", fontBytes(font)));
    ASSERT_EQ(reader.getFileInfo(), "");
    EXPECT_EQ(reader.getHeight(), 14);

    std::mt19937 random(31);
    for (int round = 0; round < 60; ++round) {
        TFont r;
        r.lineHeight = uint8_t(random() % 6);
        r.addSpace = uint8_t(random() % 3 == 0 ? 128 + random() % 128 : random() % 3);
        for (int i = 0; i < 20; ++i)
            r.palette.push_back({uint8_t(random() % 64), uint8_t(random() % 64), uint8_t(random() % 64), 0});
        r.palette.push_back({63, 63, 63, 0}); // index 21, the only white
        int32_t code = 30;
        for (int i = int(random() % 12); i > 0; --i) {
            code += int32_t(random() % 4);
            r.chars.push_back(randomChar(uint8_t(std::min(code, 255)), random));
        }
        const TReadPicture read = readPicture(reader, write("random.bmf", fontBytes(r)));
        ASSERT_EQ(read.error, "") << round;
        const TStrip expected = expectedStrip(r, read.color->getPixel(0, 0));
        ASSERT_EQ(read.color->getWidth(), expected.width) << round;
        ASSERT_EQ(read.color->getHeight(), expected.height) << round;
        for (int32_t y = 0; y < expected.height; ++y)
            for (int32_t x = 0; x < expected.width; ++x)
                ASSERT_EQ(read.color->getPixel(x, y), expected.at(x, y)) << round << ": " << x << "," << y;
        EXPECT_EQ(read.color->getPixel(0, 0), 21) << round;
    }
}

// The marker can never be index 0, which fills the strip: with a palette of
// black only, or with a white entry 255 whose inverse is the black of index
// 0, the bitmap font still finds every character.
TEST_F(TBmfAccessorTest, theMarkerIsNeverTheBackground) {
    for (const bool whiteLast : {false, true}) {
        TFont font;
        font.lineHeight = 3;
        font.palette.assign(whiteLast ? 255 : 0, qv::TRGBTableEntry{});
        if (whiteLast) font.palette.back() = {63, 63, 63, 0};
        for (uint8_t code = 33; code < 38; ++code)
            font.chars.push_back({code, 2, 3, 0, 0, 0, std::vector<uint8_t>(6, 0)});
        TImageFileAccessorBmf reader;
        const TReadPicture read = readPicture(reader, write("black.bmf", fontBytes(font)));
        ASSERT_EQ(read.error, "");
        EXPECT_NE(read.color->getPixel(0, 0), 0) << whiteLast;
        qv::TBitmapFont cut("black", *read.color, nullptr);
        EXPECT_EQ(cut.getCharCount(), 5) << whiteLast;
    }
}

// The file a strip picture is saved as, byte for byte: the header with the
// font's height, colours used and highest index, 63 palette entries of the
// indexes 1 to 63 in 6 bits, no information text, and per character the
// code from 33, width, height, no offsets, the width as advance and the
// glyph's rows.
TEST_F(TBmfAccessorTest, aStripIsSavedAsTheLayoutSays) {
    std::mt19937 random(37);
    TFrame strip;
    makeStrip(strip, 9, 5, 60, random);
    TImageFileAccessorBmf writer;
    writer.setFilename(path("saved.bmf"));
    ASSERT_EQ(writer.writeImage(&strip, nullptr, ""), "");
    EXPECT_FALSE(std::filesystem::exists(path("saved.alpha.bmf")));

    TFrame counted;
    ASSERT_TRUE(counted.resize(strip.getWidth(), strip.getHeight()));
    strip.copyTo(counted, strip.getRectangle(), 0, 0);
    const int32_t used = counted.countColorsUsed();
    std::vector<uint8_t> expected{0xE1, 0xE6, 0xD5, 0x1A, 0x11, 5, 5, 0, 0, 5, uint8_t(used),
                                  uint8_t(strip.getMaxColorUsed()), 0, 0, 0, 0, 63};
    for (size_t i = 1; i <= 63; ++i) {
        const qv::TRGBTableEntry e = (*strip.getRgbTablePtr())[i];
        expected.insert(expected.end(), {uint8_t(e.red >> 2), uint8_t(e.green >> 2), uint8_t(e.blue >> 2)});
    }
    expected.insert(expected.end(), {0, 9, 0});
    // The glyphs run between the markers of row 0.
    int32_t left = 1;
    uint8_t code = 33;
    for (int32_t x = 1; x < strip.getWidth(); ++x) {
        if (strip.getPixel(x, 0) != 60) continue;
        const uint8_t width = uint8_t(x - left);
        expected.insert(expected.end(), {code++, width, 5, 0, 0, width});
        for (int32_t y = 1; y <= 5; ++y)
            for (int32_t i = left; i < x; ++i)
                expected.push_back(strip.getPixel(i, y));
        left = x + 1;
    }
    EXPECT_EQ(readFileBytes(path("saved.bmf")), expected);
}

// Random strips saved and read back: the bitmap font cuts the same glyphs
// from both, the markers stand where they stood, and the palette keeps the
// indexes 1 to 63 in six bits.
TEST_F(TBmfAccessorTest, stripsSurviveARoundTrip) {
    std::mt19937 random(41);
    for (int round = 0; round < 30; ++round) {
        TFrame strip;
        makeStrip(strip, 1 + int32_t(random() % 40), 1 + int32_t(random() % 12), uint8_t(1 + random() % 63),
                  random);
        TImageFileAccessorBmf writer;
        writer.setFilename(path("round.bmf"));
        ASSERT_EQ(writer.writeImage(&strip, nullptr, ""), "") << round;
        TImageFileAccessorBmf reader;
        const TReadPicture read = readPicture(reader, path("round.bmf"));
        ASSERT_EQ(read.error, "") << round;
        ASSERT_EQ(read.color->getWidth(), strip.getWidth());
        ASSERT_EQ(read.color->getHeight(), strip.getHeight());
        const uint8_t marker = read.color->getPixel(0, 0);
        for (int32_t x = 0; x < strip.getWidth(); ++x)
            ASSERT_EQ(read.color->getPixel(x, 0) == marker, strip.getPixel(x, 0) == strip.getPixel(0, 0)) << x;
        for (int32_t y = 1; y < strip.getHeight(); ++y)
            for (int32_t x = 0; x < strip.getWidth(); ++x)
                ASSERT_EQ(read.color->getPixel(x, y), strip.getPixel(x, y)) << round << ": " << x << "," << y;
        EXPECT_EQ(glyphsOf(*read.color), glyphsOf(strip)) << round;
        for (size_t i = 1; i < 256; ++i) {
            const qv::TRGBTableEntry o = (*strip.getRgbTablePtr())[i];
            const qv::TRGBTableEntry r = (*read.color->getRgbTablePtr())[i];
            const qv::TRGBTableEntry want =
                i < 64 ? qv::TRGBTableEntry{uint8_t(o.red & 0xFC), uint8_t(o.green & 0xFC), uint8_t(o.blue & 0xFC), 0}
                       : qv::TRGBTableEntry{};
            ASSERT_EQ((qv::TRGBTableEntry{r.red, r.green, r.blue, 0}), want) << i;
        }
    }
}

// At most 64 colours: index 63 saves, index 64 gives the text and leaves
// the file as it was. What the bytes cannot hold is refused the same way:
// no character, a font higher than 255 rows, more characters than codes up
// to 255, a glyph wider than 255 columns.
TEST_F(TBmfAccessorTest, unsavableStripsWriteNothing) {
    std::mt19937 random(43);
    TFrame strip;
    makeStrip(strip, 4, 6, 5, random);
    strip.setPixel(2, 3, 63);
    TImageFileAccessorBmf writer;
    writer.setFilename(path("colours.bmf"));
    ASSERT_EQ(writer.writeImage(&strip, nullptr, ""), "");
    const std::vector<uint8_t> before = readFileBytes(path("colours.bmf"));
    strip.setPixel(2, 3, 64);
    EXPECT_EQ(writer.writeImage(&strip, nullptr, ""), qv::getText("STRING_CONST.bmfformat.error.tooManyColorsForSaving"));
    EXPECT_EQ(readFileBytes(path("colours.bmf")), before);

    const auto refused = [&](TFrame& picture, const std::string& name) {
        writer.setFilename(path(name));
        EXPECT_NE(writer.writeImage(&picture, nullptr, ""), "") << name;
        EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
    };
    TFrame flat;
    ASSERT_TRUE(flat.resize(30, 1));
    refused(flat, "flat.bmf");
    TFrame high;
    makeStrip(high, 2, 256, 5, random);
    refused(high, "high.bmf");
    TFrame many;
    makeStrip(many, 224, 2, 5, random);
    refused(many, "many.bmf");
    makeStrip(many, 223, 2, 5, random);
    writer.setFilename(path("most.bmf"));
    EXPECT_EQ(writer.writeImage(&many, nullptr, ""), "");
    TFrame wide;
    ASSERT_TRUE(wide.resize(300, 3));
    wide.fill(0);
    wide.setPixel(0, 0, 5);
    wide.setPixel(299, 0, 5);
    refused(wide, "wide.bmf");
}

// Hostile files: every cut of a good file gives an error or a picture
// (a cut header the open text, a cut palette or glyph the load text), a
// failed read leaves the frame as it was, strips wider than a picture may
// be are refused, and random damage never crashes.
TEST_F(TBmfAccessorTest, damagedFilesGiveErrorTexts) {
    std::mt19937 random(47);
    TFont font;
    font.lineHeight = 3;
    font.palette = {{10, 20, 30, 0}, {63, 63, 63, 0}};
    for (uint8_t code = 33; code < 40; code = uint8_t(code + 2))
        font.chars.push_back(randomChar(code, random));
    font.chars.push_back({41, 2, 2, 0, 0, 2, {1, 2, 3, 1}});
    const std::vector<uint8_t> good = fontBytes(font);
    const std::string openText = qv::getText("STRING_CONST.001A");
    const std::string loadText = qv::getText("STRING_CONST.0028");
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const std::string file = write("cut.bmf", std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        TImageFileAccessorBmf reader;
        const TReadPicture read = readPicture(reader, file);
        if (cut < 17) {
            EXPECT_EQ(read.error.rfind(openText, 0), 0u) << cut;
        } else if (cut < 17 + 6 + 1 + 2) {
            EXPECT_EQ(read.error.rfind(loadText, 0), 0u) << cut;
        }
    }
    // The last glyph cut short: the size is known, the pixels are not.
    const std::string shortGlyph = write("glyph.bmf", std::vector<uint8_t>(good.begin(), good.end() - 1));
    TImageFileAccessorBmf reader;
    reader.setFilename(shortGlyph);
    ASSERT_EQ(reader.getFileInfo(), "");
    TFrame frame;
    ASSERT_TRUE(frame.resize(reader.getWidth(), reader.getHeight()));
    frame.fill(9);
    EXPECT_NE(reader.loadImage(&frame, nullptr), "");
    for (int32_t x = 0; x < frame.getWidth(); ++x)
        ASSERT_EQ(frame.getPixel(x, 0), 9);

    // 100 empty characters of advance 255 and 127 columns after each.
    TFont wide;
    wide.addSpace = 127;
    for (int i = 0; i < 100; ++i)
        wide.chars.push_back({uint8_t(33 + i), 0, 0, 0, 0, 255, {}});
    reader.setFilename(write("wide.bmf", fontBytes(wide)));
    EXPECT_NE(reader.getFileInfo(), "");

    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        for (int n = 0; n < 4; ++n)
            bytes[random() % bytes.size()] = uint8_t(random());
        readPicture(reader, write("noise.bmf", bytes));
    }
}

// The registry takes BMF files by their first bytes and offers the format
// for fonts only, with the palette to load.
TEST_F(TBmfAccessorTest, theRegistryFindsFonts) {
    TFont font;
    font.chars.push_back({33, 1, 1, 0, 0, 1, {1}});
    const std::string file = write("font.dat", fontBytes(font));
    qv::TFileAccessorManager registry;
    std::string error;
    EXPECT_EQ(registry.detectFileType(file, true, false, error), "bmf");
    qv::TImageFileAccessor* accessor = registry.getImageFileAccessor("bmf", true, true);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getFileBoxDescription(), "BMF - Bitmap Font Format");
    EXPECT_TRUE(accessor->canLoadPalette());
    EXPECT_TRUE(accessor->getImageFileUsage().contains(qv::TImageFileUsageType::ifuFont));
    EXPECT_FALSE(accessor->getImageFileUsage().contains(qv::TImageFileUsageType::ifuTileLibrary));
    EXPECT_NE(registry.imageWriteFileFilter().find("*.bmf"), std::string::npos);
}

} // namespace bmfAccessorTest
