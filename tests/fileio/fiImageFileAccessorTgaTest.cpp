#include "fileio/fiImageFileAccessorTga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"

using qv::TFrame;
using qv::TImageFileAccessorTga;
using qv::TImageFileAccessorTga24;
using qv::TTargaRLEDecoder;

namespace tgaAccessorTest {

using namespace qvtest;

namespace {

// A TGA file made by hand: the header, the ID, the colour map and the data.
struct TTgaSpec {
    uint8_t imageType = 2;
    uint8_t colorMapType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntrySize = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    std::vector<uint8_t> id;
    std::vector<uint8_t> map;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> tgaBytes(const TTgaSpec& s) {
    std::vector<uint8_t> b(18, 0);
    b[0] = uint8_t(s.id.size());
    b[1] = s.colorMapType;
    b[2] = s.imageType;
    put16(b, 3, s.mapFirst);
    put16(b, 5, s.mapLength);
    b[7] = s.mapEntrySize;
    put16(b, 12, s.width);
    put16(b, 14, s.height);
    b[16] = s.depth;
    b[17] = s.descriptor;
    b.insert(b.end(), s.id.begin(), s.id.end());
    b.insert(b.end(), s.map.begin(), s.map.end());
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

std::vector<uint8_t> indexesOf(const TFrame& frame) {
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Packets decoded by a reference written from the format's description:
// one run of pixels across the whole picture.
std::vector<uint8_t> referenceUnpack(const std::vector<uint8_t>& packets, size_t pixelBytes, size_t pixels) {
    std::vector<uint8_t> out;
    size_t at = 0;
    while (out.size() < pixels * pixelBytes && at < packets.size()) {
        const size_t count = (packets[at] & 0x7F) + 1;
        const bool run = (packets[at] & 0x80) != 0;
        ++at;
        for (size_t i = 0; i < count; ++i) {
            out.insert(out.end(), packets.begin() + long(at), packets.begin() + long(at + pixelBytes));
            if (!run) at += pixelBytes;
        }
        if (run) at += pixelBytes;
    }
    out.resize(pixels * pixelBytes);
    return out;
}

class TTgaAccessorTest : public TScratchFolderTest {
protected:
    void SetUp() override { FSavedCompressed = qv::preferences.TgaCompressed; }
    void TearDown() override { qv::preferences.TgaCompressed = FSavedCompressed; }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        writeFileBytes(path(name), bytes);
        return path(name);
    }
    bool FSavedCompressed = false;
};

} // namespace

// Random pictures written as "tga" (with and without run-length encoding;
// the alpha plane beside it) and as "tga24" (alpha inside) read back with
// the same indexes and palette, or the same colours and alpha levels; the
// packets decode, by a reference, to the raw rows of the other file.
TEST_F(TTgaAccessorTest, picturesSurviveARoundTripWithAndWithoutCompression) {
    std::mt19937 random(124);
    for (int round = 0; round < 16; ++round) {
        qv::preferences.TgaCompressed = round % 2 == 0;
        const bool withAlpha = round % 4 < 2;
        const int32_t width = 1 + int32_t(random() % 140);
        const int32_t height = 1 + int32_t(random() % 12);
        TFrame color;
        TFrame alpha;
        makeRandomPicture(color, withAlpha ? &alpha : nullptr, width, height, round % 3 == 0 ? 2 : 180,
                          random);
        for (int32_t x = 0; x < width / 3; ++x)
            color.setPixel(x, 0, 5);
        const std::string name = "round" + std::to_string(round);

        TImageFileAccessorTga writer;
        writer.setFilename(path(name + ".tga"));
        ASSERT_EQ(writer.writeImage(&color, withAlpha ? &alpha : nullptr, ""), "");
        EXPECT_EQ(std::filesystem::exists(path(name + ".alpha.tga")), withAlpha);
        TImageFileAccessorTga reader;
        TReadPicture read = readPicture(reader, path(name + ".tga"));
        ASSERT_EQ(read.error, "") << round;
        EXPECT_EQ(indexesOf(*read.color), indexesOf(color)) << round;
        EXPECT_EQ(*read.color->getRgbTablePtr(), *color.getRgbTablePtr()) << round;
        ASSERT_EQ(read.alphaEnabled, withAlpha);
        if (withAlpha) {
            EXPECT_EQ(indexesOf(*read.alpha), indexesOf(alpha)) << round;
        }

        const std::vector<uint8_t> bytes = readFileBytes(path(name + ".tga"));
        ASSERT_EQ(bytes[2], qv::preferences.TgaCompressed ? 9 : 1);
        const std::vector<uint8_t> data(bytes.begin() + 18 + 768, bytes.end());
        const std::vector<uint8_t> rows =
            qv::preferences.TgaCompressed ? referenceUnpack(data, 1, size_t(width) * size_t(height)) : data;
        EXPECT_EQ(rows, indexesOf(color)) << round;

        TImageFileAccessorTga24 writer24;
        writer24.setFilename(path(name + "-24.tga"));
        ASSERT_EQ(writer24.writeImage(&color, withAlpha ? &alpha : nullptr, ""), "");
        TImageFileAccessorTga24 reader24;
        read = readPicture(reader24, path(name + "-24.tga"));
        ASSERT_EQ(read.error, "") << round;
        EXPECT_EQ(read.depth, 24);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                if (withAlpha) {
                    ASSERT_TRUE(read.alphaEnabled);
                    EXPECT_EQ(levelAt(*read.alpha, x, y), levelAt(alpha, x, y));
                    if (levelAt(alpha, x, y) == 0) continue;
                }
                EXPECT_EQ(colourAt(*read.color, x, y), colourAt(color, x, y))
                    << round << ": " << x << "," << y;
            }
    }
}

// The written "tga" file: 18-byte header (type 9, or 1 raw), a 768-byte
// map of blue, green, red, the rows top first, descriptor 0x20.
TEST_F(TTgaAccessorTest, writtenIndexedFilesHaveTheStatedLayout) {
    TFrame color;
    ASSERT_TRUE(color.resize(3, 2));
    qv::TRGBTable8 table{};
    table[1] = qv::TRGBTableEntry{10, 20, 30, 0};
    color.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    color.setPixel(0, 0, 1);
    color.setPixel(2, 1, 7);
    for (const bool compressed : {true, false}) {
        qv::preferences.TgaCompressed = compressed;
        TImageFileAccessorTga writer;
        writer.setFilename(path("layout.tga"));
        ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
        const std::vector<uint8_t> b = readFileBytes(path("layout.tga"));
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 18),
                  (std::vector<uint8_t>{0, 1, uint8_t(compressed ? 9 : 1), 0, 0, 0, 1, 24, 0, 0, 0, 0, 3, 0,
                                        2, 0, 8, 0x20}));
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 18 + 3, b.begin() + 18 + 6),
                  (std::vector<uint8_t>{30, 20, 10}));
        const std::vector<uint8_t> rows(b.begin() + 18 + 768, b.end());
        EXPECT_EQ(rows, compressed ? (std::vector<uint8_t>{0x00, 1, 0x81, 0, 0x81, 0, 0x00, 7})
                                   : (std::vector<uint8_t>{1, 0, 0, 0, 0, 7}));
    }
}

// The written "tga24" file: type 10 (or 2), depth 32, no map while the map
// fields still read 256 entries of 24 bits, descriptor 0x28 (alpha bits);
// no alpha side file stays behind, and "<name>.pal" only when asked for.
TEST_F(TTgaAccessorTest, writtenTrueColourFilesHaveTheStatedLayout) {
    std::mt19937 random(1);
    TFrame color;
    TFrame alpha;
    makeRandomPicture(color, &alpha, 4, 3, 50, random);
    for (const bool palette : {false, true}) {
        qv::preferences.TgaCompressed = palette;
        writeFileBytes(path("rgba.alpha.tga"), {1, 2, 3});
        TImageFileAccessorTga24 writer;
        writer.setFilename(path("rgba.tga"));
        writer.setSaveTrueColorWithPalette(palette);
        ASSERT_EQ(writer.writeImage(&color, &alpha, ""), "");
        const std::vector<uint8_t> b = readFileBytes(path("rgba.tga"));
        EXPECT_EQ(b[1], 0);
        EXPECT_EQ(b[2], palette ? 10 : 2);
        EXPECT_EQ(get16(b, 5), 256u);
        EXPECT_EQ(b[7], 24);
        EXPECT_EQ(b[16], 32);
        EXPECT_EQ(b[17], 0x28);
        if (!palette) {
            ASSERT_EQ(b.size(), 18u + 4 * 3 * 4);
            // Top row first, blue, green, red, alpha.
            const qv::TRGBTableEntry e = color.getRgbTableEntry(color.getPixel(1, 0));
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 22, b.begin() + 26),
                      (std::vector<uint8_t>{e.blue, e.green, e.red, levelAt(alpha, 1, 0)}));
        }
        EXPECT_FALSE(std::filesystem::exists(path("rgba.alpha.tga")));
        EXPECT_EQ(std::filesystem::exists(path("rgba.pal")), palette);
        std::filesystem::remove(path("rgba.pal"));
    }
}

// The packet encoder: a a b c c c is 81 a, 00 b, 82 c; runs and raw
// stretches stop at 128 pixels; and whatever the row, the packets decode
// back to it (random rows of 1 to 4 bytes a pixel).
TEST_F(TTgaAccessorTest, packetsEncodeAndDecodeEveryRow) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> row = {'a', 'a', 'b', 'c', 'c', 'c'};
    TTargaRLEDecoder(8).encode(row.data(), 6, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x81, 'a', 0x00, 'b', 0x82, 'c'}));
    out.clear();
    const std::vector<uint8_t> flat(300, 9);
    TTargaRLEDecoder(8).encode(flat.data(), 300, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 9, 0xFF, 9, 0x80 + 43, 9}));

    std::mt19937 random(77);
    for (int round = 0; round < 200; ++round) {
        const uint32_t depth = std::vector<uint32_t>{8, 16, 24, 32}[size_t(round % 4)];
        const size_t pixelBytes = depth / 8;
        const uint32_t count = 1 + random() % 400;
        std::vector<uint8_t> pixels(count * pixelBytes);
        for (uint8_t& byte : pixels)
            byte = uint8_t(random() % (round % 3 + 2));
        std::vector<uint8_t> packets;
        TTargaRLEDecoder(depth).encode(pixels.data(), count, packets);
        EXPECT_EQ(referenceUnpack(packets, pixelBytes, count), pixels) << round;
        std::vector<uint8_t> decoded(pixels.size());
        TTargaRLEDecoder decoder(depth);
        const uint8_t* source = packets.data();
        ASSERT_TRUE(decoder.decode(source, packets.data() + packets.size(), decoded.data(), count));
        EXPECT_EQ(decoded, pixels) << round;
        EXPECT_EQ(source, packets.data() + packets.size());
    }
}

// Packets that span two rows decode like the unpacked picture, in both row
// orders: bit 5 of the descriptor set stores the top row first.
TEST_F(TTgaAccessorTest, packetsSpanRowsAndBothRowOrdersRead) {
    TTgaSpec spec;
    spec.imageType = 11;
    spec.depth = 8;
    spec.width = 3;
    spec.height = 3;
    spec.data = {0x83, 50, 0x01, 60, 70, 0x82, 80}; // 50 50 50 | 50 60 70 | 80 80 80
    for (const uint8_t descriptor : {0x20, 0x00}) {
        spec.descriptor = descriptor;
        TImageFileAccessorTga reader;
        const TReadPicture read = readPicture(reader, write("span.tga", tgaBytes(spec)));
        ASSERT_EQ(read.error, "");
        const std::vector<uint8_t> top = {50, 50, 50, 50, 60, 70, 80, 80, 80};
        const std::vector<uint8_t> bottom = {80, 80, 80, 50, 60, 70, 50, 50, 50};
        EXPECT_EQ(indexesOf(*read.color), descriptor ? top : bottom);
        // Gray pictures take the 256-step gray ramp.
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(read.color->getRgbTableEntry(i),
                      (qv::TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0}));
    }
}

// 32-bit files: depth 24 with alpha, sniffed as "tga24", the alpha plane
// filled; 24-bit files are "tga24" too, 8-bit ones "tga".
TEST_F(TTgaAccessorTest, thirtyTwoBitFilesCarryAlpha) {
    TTgaSpec spec;
    spec.depth = 32;
    spec.width = 2;
    spec.descriptor = 0x28;
    spec.data = {1, 2, 3, 0x40, 4, 5, 6, 0xFF};
    const std::string file = write("rgba.tga", tgaBytes(spec));
    TImageFileAccessorTga reader;
    const TReadPicture read = readPicture(reader, file);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.depth, 24);
    ASSERT_TRUE(read.alphaEnabled);
    EXPECT_EQ(levelAt(*read.alpha, 0, 0), 0x40);
    EXPECT_EQ(levelAt(*read.alpha, 1, 0), 0xFF);
    EXPECT_EQ(colourAt(*read.color, 1, 0), 0x060504u);

    qv::TFileAccessorManager registry;
    std::string error;
    EXPECT_EQ(registry.detectFileType(file, true, false, error), "tga24");
    spec.depth = 24;
    spec.data = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(registry.detectFileType(write("rgb.tga", tgaBytes(spec)), true, false, error), "tga24");
    spec.imageType = 3;
    spec.depth = 8;
    spec.data = {1, 2};
    EXPECT_EQ(registry.detectFileType(write("gray.tga", tgaBytes(spec)), true, false, error), "tga");
}

// 16-bit pixels read as 15-bit colour (bit 15 ignored), each component
// spread over 0..255; a 15-bit colour map is read entry by entry, placed
// from its first index, and the pixels after it are found.
TEST_F(TTgaAccessorTest, fifteenAndSixteenBitColoursAndMaps) {
    TTgaSpec spec;
    spec.depth = 16;
    spec.width = 3;
    spec.data = {0xFF, 0xFF, 0x00, 0x7C, 0x10, 0x42}; // white (bit 15 set), red, 16/16/16
    TImageFileAccessorTga reader;
    TReadPicture read = readPicture(reader, write("16.tga", tgaBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.depth, 16);
    EXPECT_EQ(colourAt(*read.color, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(colourAt(*read.color, 1, 0), 0xFF0000u);
    const uint32_t level = 16 * 255 / 31;
    EXPECT_EQ(colourAt(*read.color, 2, 0), level << 16 | level << 8 | level);

    spec.imageType = 1;
    spec.colorMapType = 1;
    spec.mapFirst = 4;
    spec.mapLength = 2;
    spec.mapEntrySize = 15;
    spec.map = {0x1F, 0x00, 0xE0, 0x03}; // blue, green
    spec.depth = 8;
    spec.data = {4, 5, 0};
    read = readPicture(reader, write("map15.tga", tgaBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(indexesOf(*read.color), (std::vector<uint8_t>{4, 5, 0}));
    EXPECT_EQ(colourAt(*read.color, 0, 0), 0x0000FFu);
    EXPECT_EQ(colourAt(*read.color, 1, 0), 0x00FF00u);
    EXPECT_EQ(read.color->getRgbTableEntry(0), (qv::TRGBTableEntry{0, 0, 0, 0}));

    // A map longer than the table: what lies beyond entry 255 is skipped.
    spec.mapFirst = 250;
    spec.mapLength = 300;
    spec.mapEntrySize = 24;
    spec.map.clear();
    for (int i = 0; i < 300; ++i)
        spec.map.insert(spec.map.end(), {uint8_t(i), 0, 0});
    spec.data = {250, 255, 3};
    spec.id = {'i', 'd'};
    read = readPicture(reader, write("longmap.tga", tgaBytes(spec)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(indexesOf(*read.color), (std::vector<uint8_t>{250, 255, 3}));
    EXPECT_EQ(colourAt(*read.color, 1, 0), 5u);
}

// Files the reader refuses: unknown image types and map entry sizes,
// pixel depths the colour manager has no layout for, cut headers, maps and
// pixels, and packets that run out; the frame keeps what it had.
TEST_F(TTgaAccessorTest, unknownLayoutsAndCutFilesAreRefused) {
    const auto load = [&](const std::vector<uint8_t>& bytes, std::string& infoError) {
        TImageFileAccessorTga reader;
        reader.setFilename(write("bad.tga", bytes));
        infoError = reader.getFileInfo();
        if (!infoError.empty()) return infoError;
        TFrame target;
        target.resize(reader.getWidth(), reader.getHeight());
        target.fill(33);
        const std::string error = reader.loadImage(&target, nullptr);
        if (!error.empty()) {
            for (uint8_t pixel : indexesOf(target))
                EXPECT_EQ(pixel, 33);
        }
        return error;
    };
    std::string infoError;
    TTgaSpec spec;
    spec.data = {1, 2, 3};
    for (const uint8_t type : {0, 4, 8, 12, 32}) {
        spec.imageType = type;
        EXPECT_EQ(load(tgaBytes(spec), infoError), qv::getText("STRING_CONST.0029")) << int(type);
    }
    spec.imageType = 2;
    spec.depth = 12;
    EXPECT_EQ(load(tgaBytes(spec), infoError), qv::getText("STRING_CONST.colorManager.invalidSampleCount"));
    EXPECT_EQ(infoError, "");
    spec.depth = 8;
    spec.imageType = 1;
    spec.colorMapType = 1;
    spec.mapLength = 1;
    spec.mapEntrySize = 8;
    spec.map = {1};
    EXPECT_EQ(load(tgaBytes(spec), infoError), qv::getText("STRING_CONST.0029"));
    EXPECT_EQ(load(std::vector<uint8_t>(17, 2), infoError), qv::getText("STRING_CONST.0029"));

    // Every cut of a good run-length file.
    TTgaSpec good;
    good.imageType = 10;
    good.width = 5;
    good.height = 4;
    good.id = {1, 2, 3};
    good.colorMapType = 1;
    good.mapLength = 3;
    good.mapEntrySize = 24;
    good.map = std::vector<uint8_t>(9, 7);
    good.data = {0x84, 1, 2, 3, 0x03, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0x8B, 9, 9, 9};
    const std::vector<uint8_t> whole = tgaBytes(good);
    EXPECT_EQ(load(whole, infoError), "");
    for (size_t size = 0; size < whole.size(); ++size)
        EXPECT_NE(load(std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)), infoError), "")
            << size;
}

} // namespace tgaAccessorTest
