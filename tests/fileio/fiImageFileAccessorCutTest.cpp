#include "fileio/fiImageFileAccessorCut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "support/qvImageFormatTest.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"

using qv::TFrame;
using qv::TImageFileAccessorCut;

namespace cutAccessorTest {

using namespace qvtest;

namespace {

// Decodes the runs of one row record as the format defines them, for
// checking the writer's rows.
std::vector<uint8_t> decodeRuns(const std::vector<uint8_t>& runs, size_t width) {
    std::vector<uint8_t> row;
    for (size_t i = 0; i < runs.size() && runs[i] != 0;) {
        const uint8_t c = runs[i++];
        if (c & 0x80) {
            row.insert(row.end(), c & 0x7F, runs[i++]);
        } else {
            row.insert(row.end(), runs.begin() + long(i), runs.begin() + long(i + c));
            i += c;
        }
    }
    row.resize(width);
    return row;
}

class TCutAccessorTest : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
};

} // namespace

// The run cases: 300 equal pixels are runs of 127, 127 and 46; 1 2 3 3 is
// the literal 1 2 and the repeat of two 3s; every row ends with 0.
TEST_F(TCutAccessorTest, rowsAreWrittenInRepeatsAndLiterals) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> equal(300, 9);
    TImageFileAccessorCut::encodeRow(equal.data(), 300, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{128 + 127, 9, 128 + 127, 9, 128 + 46, 9, 0}));
    out.clear();
    const std::vector<uint8_t> mixed = {1, 2, 3, 3};
    TImageFileAccessorCut::encodeRow(mixed.data(), 4, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{2, 1, 2, 130, 3, 0}));
    // Random rows decode back to themselves, with no literal or repeat
    // longer than 127.
    std::mt19937 random(4);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> row(1 + random() % 700);
        for (auto& p : row)
            p = uint8_t(random() % (round % 3 == 0 ? 2 : 5));
        out.clear();
        TImageFileAccessorCut::encodeRow(row.data(), int32_t(row.size()), out);
        ASSERT_EQ(out.back(), 0);
        ASSERT_EQ(decodeRuns(out, row.size()), row) << round;
    }
}

// The palette file: "AH", version E3, type 10, highest index and components
// 255, "Dr. Halo", then 78 entries in the first block, entry 79 at offset
// 512, 85 entries in each later block, zero-filled to a whole block.
TEST_F(TCutAccessorTest, thePaletteFileKeepsEntriesInsideBlocks) {
    qv::TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    const std::vector<uint8_t> bytes = TImageFileAccessorCut::paletteFileBytes(table);
    ASSERT_EQ(bytes.size() % 512, 0u);
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(bytes[1], 'H');
    EXPECT_EQ(get16(bytes, 2), 0xE3u);
    EXPECT_EQ(bytes[6], 10);
    for (size_t at : {12u, 14u, 16u, 18u})
        EXPECT_EQ(get16(bytes, at), 255u);
    EXPECT_EQ(std::string(bytes.begin() + 20, bytes.begin() + 28), "Dr. Halo");
    const auto entryAt = [&](size_t at) {
        return qv::TRGBTableEntry{uint8_t(get16(bytes, at)), uint8_t(get16(bytes, at + 2)),
                                  uint8_t(get16(bytes, at + 4)), 0};
    };
    EXPECT_EQ(entryAt(40 + 77 * 6), table[77]);
    EXPECT_EQ(entryAt(512), table[78]);
    EXPECT_EQ(entryAt(1024), table[78 + 85]);
    EXPECT_EQ(entryAt(1536 + 7 * 6), table[255]);
    // Block ends stay zero.
    for (size_t at : {508u, 509u, 510u, 511u, 1022u, 1023u})
        EXPECT_EQ(bytes[at], 0) << at;
}

// Random pictures written and read back with their palette file: the same
// indexes and palette; the picture file is the size header and the rows of
// the run encoding, each with its 16-bit length.
TEST_F(TCutAccessorTest, picturesSurviveARoundTripWithTheirPalette) {
    std::mt19937 random(19);
    for (int round = 0; round < 20; ++round) {
        const int32_t width = 1 + int32_t(random() % 300);
        const int32_t height = 1 + int32_t(random() % 12);
        TFrame color;
        makeRandomPicture(color, nullptr, width, height, round % 2 ? 256 : 3, random);
        const std::string file = path("round.cut");
        TImageFileAccessorCut writer;
        writer.setFilename(file);
        ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
        const std::vector<uint8_t> bytes = readFileBytes(file);
        EXPECT_EQ(get16(bytes, 0), uint32_t(width));
        EXPECT_EQ(get16(bytes, 2), uint32_t(height));
        size_t at = 6;
        for (int32_t y = 0; y < height; ++y) {
            const size_t length = get16(bytes, at);
            const std::vector<uint8_t> runs(bytes.begin() + long(at + 2), bytes.begin() + long(at + 2 + length));
            ASSERT_EQ(runs.back(), 0);
            const std::vector<uint8_t> row = decodeRuns(runs, size_t(width));
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(row[size_t(x)], color.getPixel(x, y));
            at += 2 + length;
        }
        EXPECT_EQ(at, bytes.size());
        EXPECT_TRUE(std::filesystem::exists(path("round.pal")));

        TImageFileAccessorCut reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "") << round;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(read.color->getPixel(x, y), color.getPixel(x, y));
        EXPECT_EQ(*read.color->getRgbTablePtr(), *color.getRgbTablePtr());
        EXPECT_EQ(reader.getPalHeader()[0], 'A');
    }
}

// Without a palette file the indexes are stretched over a gray ramp: 10..20
// becomes 0..255; a picture of one index stays as it is.
TEST_F(TCutAccessorTest, withoutAPaletteTheIndexesAreStretchedOverGray) {
    TFrame color;
    ASSERT_TRUE(color.resize(11, 2));
    for (int32_t x = 0; x < 11; ++x) {
        color.setPixel(x, 0, uint8_t(10 + x));
        color.setPixel(x, 1, 15);
    }
    TImageFileAccessorCut writer;
    writer.setFilename(path("gray.cut"));
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    std::filesystem::remove(path("gray.pal"));
    TImageFileAccessorCut reader;
    TReadPicture read = readPicture(reader, path("gray.cut"));
    ASSERT_EQ(read.error, "");
    for (int32_t x = 0; x < 11; ++x) {
        EXPECT_EQ(read.color->getPixel(x, 0), uint8_t(x * 255 / 10));
        EXPECT_EQ(colourAt(*read.color, x, 0), uint32_t(x * 255 / 10) * 0x010101u);
    }
    EXPECT_EQ(read.color->getPixel(0, 1), uint8_t(5 * 255 / 10));

    color.fill(7);
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    std::filesystem::remove(path("gray.pal"));
    read = readPicture(reader, path("gray.cut"));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.color->getPixel(3, 1), 7);
}

// Hostile files: every cut, a row record that names more bytes than the
// file holds, sizes of 0 and random damage give an error or a picture,
// never a crash, and a failed read leaves the frame as it was.
TEST_F(TCutAccessorTest, damagedFilesGiveErrorTexts) {
    TFrame color;
    std::mt19937 random(8);
    makeRandomPicture(color, nullptr, 40, 6, 4, random);
    TImageFileAccessorCut writer;
    writer.setFilename(path("good.cut"));
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    const std::vector<uint8_t> good = readFileBytes(path("good.cut"));
    for (size_t cut = 0; cut < good.size(); ++cut) {
        writeFileBytes(path("cut.cut"), std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        TImageFileAccessorCut reader;
        EXPECT_NE(readPicture(reader, path("cut.cut")).error, "") << cut;
    }
    std::vector<uint8_t> bytes = good;
    put16(bytes, 6, 65535);
    writeFileBytes(path("long.cut"), bytes);
    TFrame frame;
    ASSERT_TRUE(frame.resize(40, 6));
    frame.fill(3);
    TImageFileAccessorCut reader;
    reader.setFilename(path("long.cut"));
    ASSERT_EQ(reader.getFileInfo(), "");
    EXPECT_NE(reader.loadImage(&frame, nullptr), "");
    EXPECT_EQ(frame.getPixel(39, 5), 3);
    bytes = good;
    put16(bytes, 0, 0);
    writeFileBytes(path("empty.cut"), bytes);
    EXPECT_NE(readPicture(reader, path("empty.cut")).error, "");
    for (int round = 0; round < 300; ++round) {
        bytes = good;
        for (int n = 0; n < 4; ++n)
            bytes[random() % bytes.size()] = uint8_t(random());
        writeFileBytes(path("noise.cut"), bytes);
        readPicture(reader, path("noise.cut"));
    }
}

// ImageMagick reads our picture and palette file to the same colours.
TEST_F(TCutAccessorTest, imageMagickReadsOurPictures) {
    const std::string convert = findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    TFrame color;
    std::mt19937 random(12);
    makeRandomPicture(color, nullptr, 37, 9, 30, random);
    TImageFileAccessorCut writer;
    writer.setFilename(path("ours.cut"));
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    ASSERT_EQ(runProgram(convert, {path("ours.cut"), "-depth", "8", "RGB:" + path("ours.rgb")}), 0);
    const std::vector<uint8_t> rgb = readFileBytes(path("ours.rgb"));
    ASSERT_EQ(rgb.size(), size_t(37 * 9 * 3));
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * 37 + size_t(x)) * 3];
            ASSERT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], colourAt(color, x, y)) << x << "," << y;
        }
    qv::TFileAccessorManager registry;
    std::string error;
    EXPECT_EQ(registry.detectFileType(path("ours.cut"), true, false, error), "cut");
}

} // namespace cutAccessorTest
