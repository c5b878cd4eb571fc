/*
 * Tests of the PNG accessor. They read palette, packed gray and true-colour fixtures into a colour
 * frame and an optional alpha frame, load into a frame smaller than the image, and refuse cut,
 * damaged, oversized, missing and non-regular files; they also check that the accessor manager
 * picks PNG by content. The hand-built files come from appendChunk and pngWithSize and are written
 * into the fixture's scratch folder. Each test calls setFilename and then getFileInfo, and calls
 * loadImage only after that returns an empty text, with frames resized to the image; the loops
 * over hostile files call reset before each new file.
 */
#include "fileio/fiImageFileAccessorPng.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFixtures.h"

using qv::TFrame;
using qv::TImageFileAccessorPng;
using qvtest::pngFixture;

namespace {

// A scratch folder of its own for each test, removed at the end.
class TImageFileAccessorPngHostileFiles : public qvtest::TScratchFolderTest {
protected:
    // Returns the full path, so the caller can pass the result straight to setFilename.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (FFolder / name).string();
        qvtest::writeWholeFile(path, bytes);
        return path;
    }
};

// Appends a chunk with its length and CRC.
void appendChunk(std::vector<uint8_t>& out, const char* kind, const std::vector<uint8_t>& data) {
    // A chunk is a 4-byte big-endian length that counts only the data, then the 4-byte kind and
    // the data, then a CRC; for IHDR the length is 13.
    const auto length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(length >> shift));
    std::vector<uint8_t> body(kind, kind + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // zlib's crc32, seeded with 0 and run over the kind and the data together, as PNG requires; an
    // empty IEND still has its CRC taken over its 4 kind bytes.
    const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(crc >> shift));
}

// Most significant byte first: 40000 is 0x00009C40, giving 0, 0, 0x9C, 0x40.
std::vector<uint8_t> be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// A PNG whose header claims the given size, with a tiny image data chunk.
std::vector<uint8_t> pngWithSize(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr = be32(width);
    const auto h = be32(height);
    ihdr.insert(ihdr.end(), h.begin(), h.end());
    // After width and height come bit depth 8, colour type 0, then compression, filter and
    // interlace all 0, making 13 data bytes.
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0}); // 8-bit gray
    appendChunk(out, "IHDR", ihdr);
    // These few bytes are far short of the rows the header claims, so the header reads but a load
    // fails, as the last check of refusesHugeSizes expects.
    appendChunk(out, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    appendChunk(out, "IEND", {});
    return out;
}

} // namespace

TEST(TImageFileAccessorPng, readsPaletteImageWithTransparency) {
    TImageFileAccessorPng accessor;
    accessor.setFilename(pngFixture("palette8_4x2.png"));
    ASSERT_EQ(accessor.getFileInfo(), "");
    EXPECT_EQ(accessor.getWidth(), 4);
    EXPECT_EQ(accessor.getHeight(), 2);
    EXPECT_EQ(accessor.getColorBitDepth(), 8);
    // Index 2 is the fully transparent entry; its level in the levels table below is 0.
    EXPECT_EQ(accessor.getTransparentColor(), 2);
    // Entry 1 is half transparent: a level only an alpha plane keeps.
    EXPECT_TRUE(accessor.isAlphaEnabled());
    EXPECT_EQ((*accessor.getColorPalette())[1].red, 255);

    TFrame color;
    TFrame alpha;
    ASSERT_TRUE(color.resize(4, 2));
    ASSERT_TRUE(alpha.resize(4, 2));
    ASSERT_EQ(accessor.loadImage(&color, &alpha), "");
    // Palette indexes per pixel; row 1 is row 0 reversed.
    const uint8_t expected[2][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(color.getPixel(x, y), expected[y][x]);
    EXPECT_EQ(color.getRgbTableEntry(3).blue, 255);
    EXPECT_EQ(color.getRgbTableEntry(3).red, 0);
    // Index 4 lies past the four entries the pixels use, and its red reads 0.
    EXPECT_EQ(color.getRgbTableEntry(4).red, 0); // beyond the file's palette
    // The alpha plane holds each pixel's level over the gray ramp.
    const uint8_t levels[4] = {255, 128, 0, 255};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(alpha.getPixel(x, y), levels[expected[y][x]]) << x << "," << y;
    // The alpha frame's table is a gray ramp, so entry i has red i and a pixel's index is its
    // level.
    for (int i : {0, 1, 128, 255})
        EXPECT_EQ(alpha.getRgbTableEntry(i).red, i);
}

TEST(TImageFileAccessorPng, readsPackedGrayAsGrayPalette) {
    TImageFileAccessorPng accessor;
    accessor.setFilename(pngFixture("gray2_5x3.png"));
    ASSERT_EQ(accessor.getFileInfo(), "");
    EXPECT_EQ(accessor.getColorBitDepth(), 2);
    TFrame color;
    ASSERT_TRUE(color.resize(5, 3));
    ASSERT_EQ(accessor.loadImage(&color, nullptr), "");
    EXPECT_EQ(color.getPixel(3, 0), 3);
    EXPECT_EQ(color.getPixel(4, 0), 0);
    EXPECT_EQ(color.getPixel(0, 2), 1);
    // Two-bit gray levels 0 to 3 are scaled by 85: level 1 gives 85 and level 3 gives 255.
    EXPECT_EQ(color.getRgbTableEntry(1).green, 85);
    EXPECT_EQ(color.getRgbTableEntry(3).green, 255);
}

TEST(TImageFileAccessorPng, smallerFrameTakesTheOverlap) {
    TImageFileAccessorPng accessor;
    accessor.setFilename(pngFixture("palette8_4x2.png"));
    ASSERT_EQ(accessor.getFileInfo(), "");
    TFrame color;
    ASSERT_TRUE(color.resize(2, 1));
    ASSERT_EQ(accessor.loadImage(&color, nullptr), "");
    // The 2×1 frame takes the top-left corner; pixel (1,0) is index 1 from the first row {0, 1, 2,
    // 3}.
    EXPECT_EQ(color.getPixel(1, 0), 1);
}

TEST(TImageFileAccessorPng, trueColourIsReducedToItsOwnColours) {
    TImageFileAccessorPng accessor;
    accessor.setFilename(pngFixture("rgb8_2x2.png"));
    ASSERT_EQ(accessor.getFileInfo(), "");
    EXPECT_EQ(accessor.getColorBitDepth(), 24);
    TFrame color;
    TFrame alpha;
    ASSERT_TRUE(color.resize(2, 2));
    ASSERT_TRUE(alpha.resize(2, 2));
    ASSERT_EQ(accessor.loadImage(&color, &alpha), "");
    // Four colours fit the palette exactly.
    const uint8_t expected[2][2][3] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {9, 9, 9}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Each of the four colours has an entry of its own, so looking up a pixel's index
            // gives the exact colour back.
            const auto entry = color.getRgbTableEntry(color.getPixel(x, y));
            EXPECT_EQ(entry.red, expected[y][x][0]);
            EXPECT_EQ(entry.green, expected[y][x][1]);
            EXPECT_EQ(entry.blue, expected[y][x][2]);
            // No alpha channel and no transparent colour: opaque.
            EXPECT_EQ(alpha.getRgbTableEntry(alpha.getPixel(x, y)).red, 255);
        }
}

TEST_F(TImageFileAccessorPngHostileFiles, truncatedAndDamagedFilesGiveErrors) {
    const std::vector<uint8_t> good = qvtest::readWholeFile(pngFixture("palette8_4x2.png"));
    ASSERT_GT(good.size(), 60u);
    TImageFileAccessorPng accessor;
    TFrame color;
    ASSERT_TRUE(color.resize(4, 2));
    // Every cut of the file either fails with a text or, once the pixels are
    // complete, loads; nothing crashes.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const std::string path =
            write("cut.png", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
        accessor.reset();
        accessor.setFilename(path);
        const std::string info = accessor.getFileInfo();
        // 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk (12 bytes of length, kind
        // and CRC, plus 13 of data).
        if (cut < 33) {
            EXPECT_NE(info, "") << cut; // the header is incomplete
        }
        if (!info.empty()) continue;
        // The result is not checked; the loop only asks that no cut crashes the load.
        accessor.loadImage(&color, nullptr);
    }
    // Cut in the middle of the image data.
    const size_t idat = 8 + 25 + 24 + 15; // signature, IHDR, PLTE, tRNS
    const std::string cutPath =
        write("mid.png", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(idat + 12)));
    accessor.reset();
    accessor.setFilename(cutPath);
    ASSERT_EQ(accessor.getFileInfo(), "");
    EXPECT_NE(accessor.loadImage(&color, nullptr), "");

    // A flipped byte in the header breaks its CRC.
    std::vector<uint8_t> damaged = good;
    // Byte 20 is the first byte of the height (IHDR data starts at 16), so the stored CRC no
    // longer matches.
    damaged[20] ^= 0x01;
    accessor.reset();
    accessor.setFilename(write("crc.png", damaged));
    EXPECT_NE(accessor.getFileInfo(), "");

    // Not a PNG at all.
    accessor.setFilename(write("text.png", {'h', 'e', 'l', 'l', 'o'}));
    EXPECT_NE(accessor.getFileInfo(), "");
}

TEST_F(TImageFileAccessorPngHostileFiles, refusesHugeSizes) {
    TImageFileAccessorPng accessor;
    // 40000×1 and 20000×20000 are refused while 300×200 reads, so the limits lie between them.
    accessor.setFilename(write("wide.png", pngWithSize(40000, 1)));
    EXPECT_NE(accessor.getFileInfo(), "");
    accessor.setFilename(write("many.png", pngWithSize(20000, 20000)));
    EXPECT_NE(accessor.getFileInfo(), "");
    // Within the limits the header reads; the missing pixels are an error.
    accessor.setFilename(write("ok.png", pngWithSize(300, 200)));
    ASSERT_EQ(accessor.getFileInfo(), "");
    TFrame color;
    ASSERT_TRUE(color.resize(300, 200));
    EXPECT_NE(accessor.loadImage(&color, nullptr), "");
}

TEST(TImageFileAccessorPng, missingFileNamesTheFile) {
    TImageFileAccessorPng accessor;
    const std::string name = pngFixture("does-not-exist.png");
    const std::string error = accessor.getFileInfo(name);
    // The error names the file in square brackets.
    EXPECT_NE(error.find("[" + name + "]"), std::string::npos);
}

TEST(TFileAccessorManager, sniffsPngByContent) {
    qv::TFileAccessorManager manager;
    std::string error;
    // A palette file is sniffed as "png" and a true-colour one as "png24", by content and not by
    // extension.
    EXPECT_EQ(manager.detectFileType(pngFixture("palette8_4x2.png"), true, false, error), "png");
    EXPECT_EQ(error, "");
    EXPECT_EQ(manager.detectFileType(pngFixture("rgb8_2x2.png"), true, false, error), "png24");
    qv::TImageFileAccessor* accessor =
        manager.getMatchingImageFileAccessor(pngFixture("gray2_5x3.png"), error);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getFileTypeId(), "png");
    EXPECT_EQ(error, "");
    // A file of no known type: no accessor and no error.
    EXPECT_EQ(manager.getMatchingImageFileAccessor(pngFixture("make_fixtures.py"), error), nullptr);
    EXPECT_EQ(error, "");
    // A missing file: no accessor, an error naming it.
    EXPECT_EQ(manager.getMatchingImageFileAccessor(pngFixture("none.png"), error), nullptr);
    EXPECT_NE(error.find("none.png]"), std::string::npos);
}

TEST_F(TImageFileAccessorPngHostileFiles, onlyRegularFilesAreOpened) {
    const std::string pipe = (FFolder / "pipe.png").string();
    // A named pipe; reading one could block, and both it and the folder path must be refused with
    // an error.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    TImageFileAccessorPng accessor;
    EXPECT_NE(accessor.getFileInfo(pipe), "");
    EXPECT_NE(accessor.getFileInfo(FFolder.string()), "");
    qv::TFileAccessorManager manager;
    std::string error;
    EXPECT_EQ(manager.getMatchingImageFileAccessor(pipe, error), nullptr);
    EXPECT_NE(error, "");
}
