#include "fileio/fiImageFileAccessorCel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "pixeldata/apFrame.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"

using qv::TFrame;
using qv::TImageFileAccessorCel;

namespace celAccessorTest {

using namespace qvtest;

namespace {

// Tile t's pixel (column c, row r) is byte t * 64 + r * 8 + c; a file read
// is one tile high with the tiles side by side. Written here from the
// layout alone, to check the accessor against.
std::vector<uint8_t> stripOfTiles(const std::vector<uint8_t>& file) {
    const size_t tiles = file.size() / 64;
    std::vector<uint8_t> strip(tiles * 64);
    for (size_t t = 0; t < tiles; ++t)
        for (size_t r = 0; r < 8; ++r)
            for (size_t c = 0; c < 8; ++c)
                strip[r * tiles * 8 + t * 8 + c] = file[t * 64 + r * 8 + c];
    return strip;
}

// The tiles of a picture in grid order, left to right then top to bottom.
std::vector<uint8_t> tilesOfPicture(const TFrame& picture) {
    std::vector<uint8_t> out;
    for (int32_t ty = 0; ty + 8 <= picture.getHeight(); ty += 8)
        for (int32_t tx = 0; tx + 8 <= picture.getWidth(); tx += 8)
            for (int32_t r = 0; r < 8; ++r)
                for (int32_t c = 0; c < 8; ++c)
                    out.push_back(picture.getPixel(tx + c, ty + r));
    return out;
}

// A colour as a 15-bit palette file keeps it: five bits a component,
// stretched back over 0..255.
qv::TRGBTableEntry through15Bits(const qv::TRGBTableEntry& e) {
    const auto c = [](uint8_t v) { return uint8_t((v >> 3) * 255 / 31); };
    return qv::TRGBTableEntry{c(e.red), c(e.green), c(e.blue), 0};
}

class TCelAccessorTest : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
};

} // namespace

// A file of 640 bytes is ten tiles side by side: an 80 x 8 picture whose
// pixels are where the layout puts them; bytes after the last whole tile
// are no part of it.
TEST_F(TCelAccessorTest, aFileReadsAsOneRowOfTiles) {
    std::mt19937 random(3);
    std::vector<uint8_t> bytes(640);
    for (auto& b : bytes)
        b = uint8_t(random());
    for (const size_t extra : {size_t(0), size_t(63)}) {
        std::vector<uint8_t> file = bytes;
        file.resize(640 + extra, 0xEE);
        writeFileBytes(path("ten.cel"), file);
        TImageFileAccessorCel reader;
        reader.setFilename(path("ten.cel"));
        ASSERT_EQ(reader.getFileInfo(), "");
        EXPECT_EQ(reader.getWidth(), 80);
        EXPECT_EQ(reader.getHeight(), 8);
        const TReadPicture read = readPicture(reader, path("ten.cel"));
        ASSERT_EQ(read.error, "");
        const std::vector<uint8_t> strip = stripOfTiles(bytes);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 80; ++x)
                ASSERT_EQ(read.color->getPixel(x, y), strip[size_t(y) * 80 + size_t(x)]) << x << "," << y;
    }
}

// A tile library of 20 x 12 pixels is two tiles: the last 4 columns and 4
// rows are not written. The palette file beside it is the 15-bit palette
// file of the frame's colours, byte for byte.
TEST_F(TCelAccessorTest, onlyWholeTilesAreWrittenWithTheirPalette) {
    std::mt19937 random(5);
    TFrame color;
    makeRandomPicture(color, nullptr, 20, 12, 256, random);
    TImageFileAccessorCel writer;
    writer.setFilename(path("lib.cel"));
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    const std::vector<uint8_t> bytes = readFileBytes(path("lib.cel"));
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(bytes, tilesOfPicture(color));
    qv::TRGB555PaletteFileAccessor palettes;
    ASSERT_TRUE(palettes.saveToFile(path("expected.pal"), *color.getRgbTablePtr()));
    EXPECT_EQ(readFileBytes(path("lib.pal")), readFileBytes(path("expected.pal")));
    EXPECT_FALSE(std::filesystem::exists(path("lib.alpha.cel")));
}

// Random tile libraries written and read back: the tiles in the same order,
// the palette as fifteen bits keep it. Without a palette file the frame
// keeps the palette it had.
TEST_F(TCelAccessorTest, tileLibrariesSurviveARoundTrip) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        const int32_t width = 8 * (1 + int32_t(random() % 12)) + int32_t(random() % 8);
        const int32_t height = 8 * (1 + int32_t(random() % 4)) + int32_t(random() % 8);
        TFrame color;
        makeRandomPicture(color, nullptr, width, height, round % 2 ? 256 : 4, random);
        const std::string file = path("round.cel");
        TImageFileAccessorCel writer;
        writer.setFilename(file);
        ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
        TImageFileAccessorCel reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "") << round;
        const std::vector<uint8_t> tiles = tilesOfPicture(color);
        ASSERT_EQ(read.color->getWidth(), int32_t(tiles.size() / 64 * 8));
        ASSERT_EQ(read.color->getHeight(), 8);
        EXPECT_EQ(tilesOfPicture(*read.color), tiles) << round;
        for (size_t i = 0; i < 256; ++i) {
            qv::TRGBTableEntry entry = (*read.color->getRgbTablePtr())[i];
            entry.padder = 0;
            ASSERT_EQ(entry, through15Bits((*color.getRgbTablePtr())[i])) << i;
        }
    }
    std::filesystem::remove(path("round.pal"));
    TFrame frame;
    ASSERT_TRUE(frame.resize(8, 8));
    qv::TRGBTable8 own{};
    own[1] = qv::TRGBTableEntry{10, 20, 30, 0};
    frame.setPalette(own, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    TImageFileAccessorCel reader;
    reader.setFilename(path("round.cel"));
    ASSERT_EQ(reader.loadImage(&frame, nullptr), "");
    EXPECT_EQ(*frame.getRgbTablePtr(), own);
}

// A frame of two tile rows takes the tiles in grid order; columns past the
// last whole tile keep their pixels. A file too short for the frame's tiles
// gives an error and changes nothing.
TEST_F(TCelAccessorTest, aLargerFrameTakesTheTilesInGridOrder) {
    std::mt19937 random(17);
    std::vector<uint8_t> bytes(64 * 6);
    for (auto& b : bytes)
        b = uint8_t(random());
    writeFileBytes(path("six.cel"), bytes);
    TFrame frame;
    ASSERT_TRUE(frame.resize(29, 16));
    frame.fill(200);
    TImageFileAccessorCel reader;
    reader.setFilename(path("six.cel"));
    ASSERT_EQ(reader.loadImage(&frame, nullptr), "");
    for (int32_t t = 0; t < 6; ++t)
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c)
                ASSERT_EQ(frame.getPixel((t % 3) * 8 + c, (t / 3) * 8 + r), bytes[size_t(t * 64 + r * 8 + c)]);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 24; x < 29; ++x)
            ASSERT_EQ(frame.getPixel(x, y), 200);

    TFrame taller;
    ASSERT_TRUE(taller.resize(24, 24));
    taller.fill(7);
    EXPECT_NE(reader.loadImage(&taller, nullptr), "");
    EXPECT_EQ(taller.getPixel(0, 0), 7);
}

// Hostile files: less than a tile, more tiles than a picture may be wide,
// a palette file of the wrong size (the frame keeps pixels and palette),
// and a palette file that is a folder.
TEST_F(TCelAccessorTest, damagedFilesGiveErrorTexts) {
    TImageFileAccessorCel reader;
    for (const size_t size : {size_t(0), size_t(1), size_t(63)}) {
        writeFileBytes(path("small.cel"), std::vector<uint8_t>(size, 1));
        EXPECT_NE(readPicture(reader, path("small.cel")).error, "") << size;
    }
    writeFileBytes(path("wide.cel"), std::vector<uint8_t>(size_t(qv::kMaxPictureSide / 8 + 1) * 64, 1));
    reader.setFilename(path("wide.cel"));
    EXPECT_NE(reader.getFileInfo(), "");
    writeFileBytes(path("widest.cel"), std::vector<uint8_t>(size_t(qv::kMaxPictureSide / 8) * 64, 1));
    reader.setFilename(path("widest.cel"));
    EXPECT_EQ(reader.getFileInfo(), "");

    writeFileBytes(path("pal.cel"), std::vector<uint8_t>(128, 3));
    writeFileBytes(path("pal.pal"), std::vector<uint8_t>(768, 9));
    TFrame frame;
    ASSERT_TRUE(frame.resize(16, 8));
    frame.fill(1);
    qv::TRGBTable8 own{};
    own[1] = qv::TRGBTableEntry{1, 2, 3, 0};
    frame.setPalette(own, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    reader.setFilename(path("pal.cel"));
    EXPECT_NE(reader.loadImage(&frame, nullptr), "");
    EXPECT_EQ(frame.getPixel(5, 5), 1);
    EXPECT_EQ(*frame.getRgbTablePtr(), own);
    std::filesystem::remove(path("pal.pal"));
    std::filesystem::create_directory(path("pal.pal"));
    EXPECT_NE(reader.loadImage(&frame, nullptr), "");
    EXPECT_EQ(frame.getPixel(5, 5), 1);
}

// Writes that cannot succeed change nothing: a picture smaller than a tile
// is refused, and when the palette file cannot be replaced the tile file
// keeps its old bytes too.
TEST_F(TCelAccessorTest, failedWritesLeaveTheFilesAsTheyWere) {
    std::mt19937 random(23);
    TFrame small;
    makeRandomPicture(small, nullptr, 7, 20, 4, random);
    TImageFileAccessorCel writer;
    writer.setFilename(path("small.cel"));
    EXPECT_NE(writer.writeImage(&small, nullptr, ""), "");
    EXPECT_FALSE(std::filesystem::exists(path("small.cel")));
    EXPECT_FALSE(std::filesystem::exists(path("small.pal")));

    const std::vector<uint8_t> old(64, 42);
    writeFileBytes(path("kept.cel"), old);
    std::filesystem::create_directory(path("kept.pal"));
    TFrame color;
    makeRandomPicture(color, nullptr, 16, 8, 4, random);
    writer.setFilename(path("kept.cel"));
    EXPECT_NE(writer.writeImage(&color, nullptr, ""), "");
    EXPECT_EQ(readFileBytes(path("kept.cel")), old);
    for (const auto& entry : std::filesystem::directory_iterator(FFolder))
        EXPECT_TRUE(entry.path().filename() == "kept.cel" || entry.path().filename() == "kept.pal" ||
                    entry.path().filename() == "small.cel" || entry.path().filename() == "small.pal")
            << entry.path();
}

// Random damage of tiles and palette file gives a picture or an error,
// never a crash.
TEST_F(TCelAccessorTest, randomDamageNeverCrashes) {
    std::mt19937 random(29);
    TImageFileAccessorCel reader;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes(random() % 400);
        for (auto& b : bytes)
            b = uint8_t(random());
        writeFileBytes(path("noise.cel"), bytes);
        std::vector<uint8_t> palette(round % 3 == 0 ? 512 : random() % 600);
        for (auto& b : palette)
            b = uint8_t(random());
        writeFileBytes(path("noise.pal"), palette);
        const TReadPicture read = readPicture(reader, path("noise.cel"));
        if (bytes.size() < 64) {
            EXPECT_NE(read.error, "");
        } else if (palette.size() == 512) {
            EXPECT_EQ(read.error, "");
        }
    }
}

// The registry takes ".cel" files of whole tiles by their name, also when
// their first pixels look like an icon's or a PCX's signature, and offers
// the format for tile libraries only.
TEST_F(TCelAccessorTest, theRegistryFindsTileFiles) {
    qv::TFileAccessorManager registry;
    std::string error;
    std::vector<uint8_t> bytes(128, 0);
    bytes[2] = 1;
    writeFileBytes(path("icon-like.cel"), bytes);
    EXPECT_EQ(registry.detectFileType(path("icon-like.cel"), true, false, error), "gbcel");
    bytes[0] = 0x0A;
    bytes[1] = 0x05;
    writeFileBytes(path("pcx-like.cel"), bytes);
    EXPECT_EQ(registry.detectFileType(path("pcx-like.cel"), true, false, error), "gbcel");
    qv::TImageFileAccessor* accessor = registry.getImageFileAccessor("gbcel", true, true);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getFileExtension(), "cel");
    EXPECT_EQ(accessor->getFileBoxDescription(), "CEL - Gameboy Tiles");
    EXPECT_TRUE(accessor->getImageFileUsage().contains(qv::TImageFileUsageType::ifuTileLibrary));
    EXPECT_FALSE(accessor->getImageFileUsage().contains(qv::TImageFileUsageType::ifuFont));
    EXPECT_NE(registry.tileLibraryWriteFileFilter().find("*.cel"), std::string::npos);
    EXPECT_NE(registry.imageReadFileFilter().find("*.cel"), std::string::npos);
}

} // namespace celAccessorTest
