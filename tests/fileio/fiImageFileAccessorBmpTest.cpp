#include "fileio/fiImageFileAccessorBmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "pixeldata/apFrame.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"

using qv::TFrame;
using qv::TImageFileAccessorBmp;
using qv::TImageFileAccessorBmp24;

namespace bmpAccessorTest {

using namespace qvtest;

namespace {

// A BMP file made by hand: the file header, an info header of headerSize
// bytes (12 is the core header), the palette (3 bytes an entry with the core
// header, else 4) and the pixel data at the offset the file header gives.
struct TBmpSpec {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> palette; // 0xRRGGBB
    std::vector<uint8_t> pixels;
    uint32_t gap = 0; // bytes between palette and pixels
};

std::vector<uint8_t> bmpBytes(const TBmpSpec& spec) {
    const bool core = spec.headerSize == 12;
    const size_t entry = core ? 3 : 4;
    const size_t offset = 14 + spec.headerSize + spec.palette.size() * entry + spec.gap;
    std::vector<uint8_t> b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(offset + spec.pixels.size()));
    put32(b, 10, uint32_t(offset));
    put32(b, 14, spec.headerSize);
    if (core) {
        put16(b, 18, uint32_t(spec.width));
        put16(b, 20, uint32_t(spec.height));
        put16(b, 22, 1);
        put16(b, 24, spec.bits);
    } else {
        put32(b, 18, uint32_t(spec.width));
        put32(b, 22, uint32_t(spec.height));
        put16(b, 26, 1);
        put16(b, 28, spec.bits);
        put32(b, 30, spec.compression);
        put32(b, 34, uint32_t(spec.pixels.size()));
        put32(b, 46, spec.colorsUsed);
    }
    for (size_t i = 0; i < spec.palette.size(); ++i) {
        const size_t at = 14 + spec.headerSize + i * entry;
        b[at] = uint8_t(spec.palette[i]);
        b[at + 1] = uint8_t(spec.palette[i] >> 8);
        b[at + 2] = uint8_t(spec.palette[i] >> 16);
    }
    b.insert(b.end(), spec.pixels.begin(), spec.pixels.end());
    return b;
}

std::vector<uint32_t> rampPalette(size_t count) {
    std::vector<uint32_t> palette;
    for (size_t i = 0; i < count; ++i)
        palette.push_back(uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 7) & 255));
    return palette;
}

std::vector<uint8_t> indexesOf(const TFrame& frame) {
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

class TBmpAccessorTest : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        writeFileBytes(path(name), bytes);
        return path(name);
    }
};

} // namespace

// Random indexed pictures written as "bmp" read back with the same indexes
// and the same colours of every entry the file holds; with the least colour
// depth the file holds 2, 16 or 256 entries as the highest index needs. The
// alpha plane goes to "<name>.alpha.bmp" and comes back level for level.
TEST_F(TBmpAccessorTest, indexedPicturesSurviveARoundTrip) {
    std::mt19937 random(70);
    for (int round = 0; round < 24; ++round) {
        const int32_t width = 1 + int32_t(random() % 41);
        const int32_t height = 1 + int32_t(random() % 23);
        const int32_t colours = std::vector<int32_t>{2, 3, 16, 17, 256}[size_t(round % 5)];
        const bool minimize = round % 2 == 0;
        const bool withAlpha = round % 3 == 0;
        TFrame color;
        TFrame alpha;
        makeRandomPicture(color, withAlpha ? &alpha : nullptr, width, height, colours, random);
        const std::string file = path("round" + std::to_string(round) + ".bmp");
        TImageFileAccessorBmp writer;
        writer.setFilename(file);
        writer.setMinimizeColorDepth(minimize);
        ASSERT_EQ(writer.writeImage(&color, withAlpha ? &alpha : nullptr, ""), "");
        EXPECT_EQ(std::filesystem::exists(path("round" + std::to_string(round) + ".alpha.bmp")), withAlpha);

        TImageFileAccessorBmp reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "") << round;
        ASSERT_EQ(read.color->getWidth(), width);
        ASSERT_EQ(read.color->getHeight(), height);
        const int32_t highest = color.getMaxColorUsed();
        const int32_t bits = !minimize ? 8 : highest < 2 ? 1 : highest < 16 ? 4 : 8;
        EXPECT_EQ(reader.getBmpFileInfo().bitCount, bits) << round;
        EXPECT_EQ(indexesOf(*read.color), indexesOf(color)) << round;
        for (int32_t i = 0; i < (1 << bits); ++i)
            EXPECT_EQ(read.color->getRgbTableEntry(i), color.getRgbTableEntry(i)) << round << " entry " << i;
        ASSERT_EQ(read.alphaEnabled, withAlpha);
        if (withAlpha) {
            EXPECT_EQ(indexesOf(*read.alpha), indexesOf(alpha)) << round;
            // The side file is always 8 bits, whatever the least depth says.
            EXPECT_EQ(get16(readFileBytes(path("round" + std::to_string(round) + ".alpha.bmp")), 28), 8u);
        }
    }
}

// Random pictures with alpha written as "bmp24" (32 bits, alpha inside) and
// without (24 bits) read back with every pixel's colour and alpha level.
TEST_F(TBmpAccessorTest, trueColourPicturesSurviveARoundTrip) {
    std::mt19937 random(24);
    for (int round = 0; round < 8; ++round) {
        const bool withAlpha = round % 2 == 0;
        const int32_t width = 1 + int32_t(random() % 37);
        const int32_t height = 1 + int32_t(random() % 19);
        TFrame color;
        TFrame alpha;
        makeRandomPicture(color, withAlpha ? &alpha : nullptr, width, height, 200, random);
        const std::string file = path("true" + std::to_string(round) + ".bmp");
        TImageFileAccessorBmp24 writer;
        writer.setFilename(file);
        ASSERT_EQ(writer.writeImage(&color, withAlpha ? &alpha : nullptr, ""), "");
        const std::vector<uint8_t> bytes = readFileBytes(file);
        EXPECT_EQ(get16(bytes, 28), withAlpha ? 32u : 24u);
        EXPECT_FALSE(std::filesystem::exists(path("true" + std::to_string(round) + ".alpha.bmp")));

        TImageFileAccessorBmp24 reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "") << round;
        EXPECT_EQ(read.alphaEnabled, withAlpha);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                if (withAlpha) {
                    EXPECT_EQ(levelAt(*read.alpha, x, y), levelAt(alpha, x, y)) << x << "," << y;
                    // A pixel nobody sees may take another colour.
                    if (levelAt(alpha, x, y) == 0) continue;
                }
                EXPECT_EQ(colourAt(*read.color, x, y), colourAt(color, x, y))
                    << round << ": " << x << "," << y;
            }
    }
}

// The least colour depth: indexes 0 and 1 only give a 1-bit file with two
// palette entries; without it an 8-bit file with 256 entries.
TEST_F(TBmpAccessorTest, leastColourDepthChoosesTheBitCount) {
    TFrame color;
    ASSERT_TRUE(color.resize(9, 3));
    for (int32_t x = 0; x < 9; ++x)
        color.setPixel(x, 1, uint8_t(x & 1));
    for (const bool minimize : {true, false}) {
        TImageFileAccessorBmp writer;
        const std::string file = path(minimize ? "least.bmp" : "full.bmp");
        writer.setFilename(file);
        writer.setMinimizeColorDepth(minimize);
        ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
        const std::vector<uint8_t> b = readFileBytes(file);
        EXPECT_EQ(get16(b, 28), minimize ? 1u : 8u);
        EXPECT_EQ(get32(b, 46), minimize ? 2u : 256u);
        EXPECT_EQ(get32(b, 10), 14u + 40u + (minimize ? 8u : 1024u));
        // Rows of 9 pixels: 2 bytes of bits or 9 bytes, padded to 4 or 12.
        EXPECT_EQ(b.size(), get32(b, 10) + 3u * (minimize ? 4u : 12u));
    }
}

// An absolute RLE4 run of five pixels: data 12 34 50 give 1 2 3 4 5, and
// the record with its padding takes six bytes (the next record follows).
TEST_F(TBmpAccessorTest, rle4AbsoluteRunsArePaddedToWords) {
    TBmpSpec spec;
    spec.width = 7;
    spec.height = 1;
    spec.bits = 4;
    spec.compression = TImageFileAccessorBmp::kBiRle4;
    spec.palette = rampPalette(16);
    spec.pixels = {0, 5, 0x12, 0x34, 0x50, 0, /* run */ 2, 0x67, 0, 1};
    TImageFileAccessorBmp reader;
    const TReadPicture read = readPicture(reader, write("rle4.bmp", bmpBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(indexesOf(*read.color), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(colourAt(*read.color, 3, 0), spec.palette[4]);
}

// RLE8 records of every kind: runs, absolute runs, a delta, end of line and
// end of picture; rows go up from the bottom; pixels no record reaches are 0.
TEST_F(TBmpAccessorTest, rle8RecordsFillTheRowsFromTheBottom) {
    TBmpSpec spec;
    spec.width = 6;
    spec.height = 3;
    spec.bits = 8;
    spec.compression = TImageFileAccessorBmp::kBiRle8;
    spec.palette = rampPalette(256);
    spec.pixels = {3, 9, 0, 3, 1, 2, 3, 0, 0, 0, // bottom row: 9 9 9 1 2 3
                   0, 2, 2, 1,                   // delta: x 2, one row up (to the top row)
                   2, 7, 0, 1};                  // 7 7 at x 2 of the top row
    TImageFileAccessorBmp reader;
    const TReadPicture read = readPicture(reader, write("rle8.bmp", bmpBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(indexesOf(*read.color),
              (std::vector<uint8_t>{0, 0, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 1, 2, 3}));
}

// Damaged run-length data ends with the decoding error and the file name: a
// delta that moves more than one pixel past the right edge, data that ends
// before the picture does, an absolute run cut short.
TEST_F(TBmpAccessorTest, damagedRunLengthDataIsRefusedWithTheFileName) {
    const std::vector<std::vector<uint8_t>> damaged = {
        {0, 2, 5, 0, 1, 4, 0, 1}, // delta to x 5 of a 3-wide picture, then a record
        {2, 4},                   // no end: the data runs out
        {0, 5, 1, 2},             // absolute run of 5 with 2 bytes
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        TBmpSpec spec;
        spec.width = 3;
        spec.height = 2;
        spec.compression = TImageFileAccessorBmp::kBiRle8;
        spec.palette = rampPalette(4);
        spec.pixels = damaged[i];
        const std::string file = write("damaged" + std::to_string(i) + ".bmp", bmpBytes(spec));
        TImageFileAccessorBmp reader;
        TFrame color;
        ASSERT_TRUE(color.resize(3, 2));
        color.fill(42);
        reader.setFilename(file);
        ASSERT_EQ(reader.getFileInfo(), "");
        EXPECT_EQ(reader.loadImage(&color, nullptr), qv::getText("STRING_CONST.028C") + " [" + file + "]")
            << i;
        // A failed read changes nothing.
        EXPECT_EQ(indexesOf(color), std::vector<uint8_t>(6, 42)) << i;
    }
}

// A negative height stores the rows top-down: the first stored row is the
// top row. Run-length data has no such order and is refused.
TEST_F(TBmpAccessorTest, negativeHeightsStoreTheTopRowFirst) {
    TBmpSpec spec;
    spec.width = 2;
    spec.height = -10;
    spec.palette = rampPalette(256);
    for (uint8_t row = 0; row < 10; ++row)
        spec.pixels.insert(spec.pixels.end(), {row, uint8_t(row + 100), 0, 0});
    TImageFileAccessorBmp reader;
    const TReadPicture read = readPicture(reader, write("topdown.bmp", bmpBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_TRUE(reader.isBmpTopDown());
    ASSERT_EQ(read.color->getHeight(), 10);
    for (int32_t y = 0; y < 10; ++y) {
        EXPECT_EQ(read.color->getPixel(0, y), y);
        EXPECT_EQ(read.color->getPixel(1, y), y + 100);
    }

    spec.compression = TImageFileAccessorBmp::kBiRle8;
    spec.pixels = {2, 1, 0, 1};
    TImageFileAccessorBmp rle;
    rle.setFilename(write("topdown-rle.bmp", bmpBytes(spec)));
    EXPECT_EQ(rle.getFileInfo(), qv::getText("STRING_CONST.0037"));
}

// The 12-byte core header with 8 bits holds 256 palette entries of 3 bytes.
TEST_F(TBmpAccessorTest, coreHeaderPalettesHaveThreeByteEntries) {
    TBmpSpec spec;
    spec.headerSize = 12;
    spec.width = 3;
    spec.height = 1;
    spec.palette = rampPalette(256);
    spec.pixels = {0, 128, 255, 0};
    TImageFileAccessorBmp reader;
    const TReadPicture read = readPicture(reader, write("core.bmp", bmpBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(get32(readFileBytes(path("core.bmp")), 10), 14u + 12u + 768u);
    EXPECT_EQ(indexesOf(*read.color), (std::vector<uint8_t>{0, 128, 255}));
    for (int32_t i = 0; i < 256; ++i) {
        const auto entry = read.color->getRgbTableEntry(i);
        EXPECT_EQ(uint32_t(entry.red) << 16 | uint32_t(entry.green) << 8 | entry.blue,
                  spec.palette[size_t(i)]);
    }
}

// Longer headers: a 124-byte header followed by 256 palette entries, and
// RLE8 data behind a 108-byte header, where the file header points at the
// pixels (a gap after the palette included).
TEST_F(TBmpAccessorTest, longHeadersAndTheirPixelOffsetsAreHonoured) {
    TBmpSpec spec;
    spec.headerSize = 124;
    spec.width = 4;
    spec.height = 2;
    spec.palette = rampPalette(256);
    spec.pixels = {10, 20, 30, 40, 250, 251, 252, 253};
    TImageFileAccessorBmp reader;
    TReadPicture read = readPicture(reader, write("v5.bmp", bmpBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(indexesOf(*read.color), (std::vector<uint8_t>{250, 251, 252, 253, 10, 20, 30, 40}));
    for (int32_t i = 0; i < 256; ++i) {
        const auto entry = read.color->getRgbTableEntry(i);
        ASSERT_EQ(uint32_t(entry.red) << 16 | uint32_t(entry.green) << 8 | entry.blue,
                  spec.palette[size_t(i)]);
    }

    spec.headerSize = 108;
    spec.compression = TImageFileAccessorBmp::kBiRle8;
    spec.gap = 6;
    spec.pixels = {4, 77, 0, 0, 2, 5, 2, 6, 0, 1};
    read = readPicture(reader, write("v4rle.bmp", bmpBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(indexesOf(*read.color), (std::vector<uint8_t>{5, 5, 6, 6, 77, 77, 77, 77}));
}

// A colours-used count beyond 2^bits (or 256) is clamped: the palette table
// is never written past its end, and the pixels are still found.
TEST_F(TBmpAccessorTest, colourCountsBeyondTheTableAreClamped) {
    for (const uint32_t used : {17u, 300u, 0xFFFFFFFFu}) {
        TBmpSpec spec;
        spec.width = 2;
        spec.height = 1;
        spec.bits = 4;
        spec.colorsUsed = used;
        spec.palette = rampPalette(16);
        spec.pixels = {0x1F, 0, 0, 0};
        TImageFileAccessorBmp reader;
        const TReadPicture read = readPicture(reader, write("used.bmp", bmpBytes(spec)));
        ASSERT_EQ(read.error, "") << used;
        EXPECT_EQ(indexesOf(*read.color), (std::vector<uint8_t>{1, 15})) << used;
        EXPECT_EQ(colourAt(*read.color, 1, 0), spec.palette[15]);
    }
}

// 16-bit pictures: 5-5-5 without bit fields (bit 15 ignored), 5-6-5 through
// bit fields; 32-bit pictures with an alpha mask fill the alpha plane.
TEST_F(TBmpAccessorTest, bitFieldsAndSixteenBitPicturesReadTheirChannels) {
    TBmpSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.bits = 16;
    spec.pixels = {0xFF, 0xFF, 0x1F, 0x00}; // white with bit 15 set, then blue
    TImageFileAccessorBmp reader;
    TReadPicture read = readPicture(reader, write("555.bmp", bmpBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.depth, 16);
    EXPECT_EQ(colourAt(*read.color, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(colourAt(*read.color, 1, 0), 0x0000FFu);

    // 5-6-5 with the masks after a 40-byte header.
    spec.compression = TImageFileAccessorBmp::kBiBitFields;
    spec.palette = {0xF800, 0x07E0, 0x001F}; // written as 4-byte entries: the masks
    spec.pixels = {0xE0, 0x07, 0x00, 0xF8};  // green, red
    read = readPicture(reader, write("565.bmp", bmpBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(colourAt(*read.color, 0, 0), 0x00FF00u);
    EXPECT_EQ(colourAt(*read.color, 1, 0), 0xFF0000u);

    // 32 bits, alpha in the top byte.
    spec.bits = 32;
    spec.compression = 0;
    spec.palette.clear();
    spec.pixels = {0x10, 0x20, 0x30, 0x80, 0x01, 0x02, 0x03, 0xFF};
    read = readPicture(reader, write("argb.bmp", bmpBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.depth, 24);
    ASSERT_TRUE(read.alphaEnabled);
    EXPECT_EQ(levelAt(*read.alpha, 0, 0), 0x80);
    EXPECT_EQ(levelAt(*read.alpha, 1, 0), 0xFF);
    EXPECT_EQ(colourAt(*read.color, 0, 0), 0x302010u);
    EXPECT_EQ(colourAt(*read.color, 1, 0), 0x030201u);
}

// Headers no reader should trust end in the read error before anything is
// allocated: sizes beyond the limits, unknown bit counts, JPEG or PNG inside,
// bogus header sizes; and every cut of a good file ends in an error or a
// picture, never beyond the data.
TEST_F(TBmpAccessorTest, hostileHeadersAndCutFilesAreRefused) {
    const std::string readError = qv::getText("STRING_CONST.0037");
    const auto refused = [&](TBmpSpec spec, const std::vector<std::pair<size_t, uint32_t>>& patches) {
        std::vector<uint8_t> bytes = bmpBytes(spec);
        for (const auto& [at, value] : patches)
            put32(bytes, at, value);
        TImageFileAccessorBmp reader;
        reader.setFilename(write("hostile.bmp", bytes));
        return reader.getFileInfo();
    };
    TBmpSpec spec;
    spec.palette = rampPalette(256);
    spec.pixels = {1, 0, 0, 0};
    EXPECT_EQ(refused(spec, {{18, 40000}}), readError);              // too wide
    EXPECT_EQ(refused(spec, {{22, 0x80000000u}}), readError);        // height -2^31
    EXPECT_EQ(refused(spec, {{18, 20000}, {22, 20000}}), readError); // too many pixels
    EXPECT_EQ(refused(spec, {{18, 0}}), readError);                  // no width
    EXPECT_EQ(refused(spec, {{26, 1 | (7u << 16)}}), readError);     // 7 bits
    EXPECT_EQ(refused(spec, {{30, 4}}), readError);                  // JPEG inside
    EXPECT_EQ(refused(spec, {{30, 5}}), readError);                  // PNG inside
    EXPECT_EQ(refused(spec, {{14, 0x7FFFFFFF}}), readError);         // header beyond the file
    EXPECT_EQ(refused(spec, {{14, 3}}), readError);                  // header too short
    EXPECT_EQ(refused(spec, {{10, 0x7FFFFFFF}}), readError);         // pixels beyond the file

    // Every cut of a good file.
    TFrame color;
    TFrame alpha;
    std::mt19937 random(5);
    makeRandomPicture(color, nullptr, 13, 7, 256, random);
    TImageFileAccessorBmp writer;
    writer.setFilename(path("whole.bmp"));
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    const std::vector<uint8_t> whole = readFileBytes(path("whole.bmp"));
    for (size_t size = 0; size < whole.size(); ++size) {
        const std::string file =
            write("cut.bmp", std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)));
        TImageFileAccessorBmp reader;
        TFrame target;
        ASSERT_TRUE(target.resize(13, 7));
        target.fill(3);
        reader.setFilename(file);
        std::string error = reader.getFileInfo();
        if (error.empty()) error = reader.loadImage(&target, nullptr);
        EXPECT_NE(error, "") << size;
        EXPECT_EQ(indexesOf(target), std::vector<uint8_t>(13 * 7, 3)) << size;
    }
}

// A failed save keeps the old file: a target that cannot be replaced (a
// folder of that name) gives the write error.
TEST_F(TBmpAccessorTest, aFailedSaveReportsTheErrorAndKeepsTheTarget) {
    std::filesystem::create_directory(path("taken.bmp"));
    TFrame color;
    ASSERT_TRUE(color.resize(3, 3));
    for (int variant = 0; variant < 2; ++variant) {
        std::unique_ptr<TImageFileAccessorBmp> writer = variant == 0
                                                            ? std::make_unique<TImageFileAccessorBmp>()
                                                            : std::make_unique<TImageFileAccessorBmp24>();
        writer->setFilename(path("taken.bmp"));
        const std::string error = writer->writeImage(&color, nullptr, "");
        EXPECT_EQ(error.rfind(qv::getText("STRING_CONST.001F"), 0), 0u) << error;
        EXPECT_TRUE(std::filesystem::is_directory(path("taken.bmp")));
    }
}

// "bmp24" with the palette beside true colour writes "<name>.pal" with the
// frame's colours; a true-colour file beside such a palette reads to it.
TEST_F(TBmpAccessorTest, sidePalettesAreWrittenAndUsed) {
    std::mt19937 random(9);
    TFrame color;
    makeRandomPicture(color, nullptr, 11, 6, 40, random);
    TImageFileAccessorBmp24 writer;
    writer.setFilename(path("side.bmp"));
    writer.setSaveTrueColorWithPalette(true);
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    ASSERT_EQ(readFileBytes(path("side.pal")).size(), 768u);

    TImageFileAccessorBmp24 reader;
    const TReadPicture read = readPicture(reader, path("side.bmp"));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(indexesOf(*read.color), indexesOf(color));
    EXPECT_EQ(*read.color->getRgbTablePtr(), *color.getRgbTablePtr());
}

} // namespace bmpAccessorTest
