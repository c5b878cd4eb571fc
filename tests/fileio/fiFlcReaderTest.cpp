// The FLI/FLC reader on files laid out by hand, chunk by chunk: each decoder
// against pixels worked out from the format, the delays, and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "fileio/fiFlic.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFlc.h"
#include "support/qvTestFrames.h"

namespace qvtest_flc_reader {

using qv::TAnimationFileAccessorFlc;
using qv::TFrameContainerType;
using qv::TFramePlanes;
using qvtest::framePixels;
using qvtest::TFlicBuilder;

namespace {

const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
using TRows = std::vector<std::vector<int>>;

class TFlcReaderTest : public qvtest::TScratchFolderTest {
protected:
    // Reads the bytes into frames of the given size.
    std::unique_ptr<TFramePlanes> read(const std::vector<uint8_t>& bytes, int32_t width, int32_t height,
                                       int32_t frames, std::string& error, qv::TProject* project = nullptr,
                                       int32_t framesToProcess = 0) {
        const std::string file = (FFolder / "in.flc").string();
        qvtest::writeWholeFile(file, bytes);
        auto planes = qvtest::makeFlcPlanes(width, height, frames, false);
        TAnimationFileAccessorFlc reader;
        reader.setProject(project);
        reader.setFilename(file);
        reader.setFramesToProcess(framesToProcess);
        error = reader.loadAnimation(*planes);
        return planes;
    }
    std::unique_ptr<TFramePlanes> readOk(const std::vector<uint8_t>& bytes, int32_t width, int32_t height,
                                         int32_t frames, qv::TProject* project = nullptr) {
        std::string error;
        auto planes = read(bytes, width, height, frames, error, project);
        EXPECT_EQ(error, "");
        return planes;
    }
};

// Frame 1 of a width x height picture from one FLI_COPY chunk of the values.
void copyFrame(TFlicBuilder& flic, const TRows& rows, uint16_t delay = 0) {
    flic.beginFrame(1, delay);
    flic.beginChunk(16);
    for (const auto& row : rows)
        for (int value : row)
            flic.put8(static_cast<uint32_t>(value));
    flic.endChunk();
    flic.endFrame();
}

TEST_F(TFlcReaderTest, deltaFlcSkipsRowsAndPlacesWordsAndTheLastPixel) {
    TFlicBuilder flic(0xAF12, 5, 4, 2);
    copyFrame(flic, {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}, {4, 4, 4, 4, 4}});
    flic.beginFrame(1, 0);
    flic.beginChunk(7);
    flic.put16(2);          // row records
    flic.put16(0xFFFF);     // skip one row
    flic.put16(0x8000 | 9); // last pixel of row 1
    flic.put16(1);
    flic.put8(1); // skip 1
    flic.put8(0xFF);
    flic.putBytes({7, 8}); // word 7 8 once at x = 1
    flic.put16(0xFFFF);    // skip row 2
    flic.put16(1);         // row 3
    flic.put8(0);
    flic.put8(1);
    flic.putBytes({5, 6});
    flic.endChunk();
    flic.endFrame();
    auto planes = readOk(flic.finish(), 5, 4, 2);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 2)),
              (TRows{{1, 1, 1, 1, 1}, {2, 7, 8, 2, 9}, {3, 3, 3, 3, 3}, {5, 6, 4, 4, 4}}));
    // Frame 1 stays as it was.
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1))[1], (std::vector<int>{2, 2, 2, 2, 2}));
}

// A row record with no packets is a row without changes: the next record
// decodes the next row, as standard readers do.
TEST_F(TFlcReaderTest, deltaFlcRecordWithoutPacketsMovesToTheNextRow) {
    TFlicBuilder flic(0xAF12, 4, 3, 2);
    copyFrame(flic, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
    flic.beginFrame(1, 0);
    flic.beginChunk(7);
    flic.put16(2);
    flic.put16(0); // row 0: nothing
    flic.put16(1); // row 1
    flic.put8(2);
    flic.put8(1);
    flic.putBytes({8, 9});
    flic.endChunk();
    flic.endFrame();
    auto planes = readOk(flic.finish(), 4, 3, 2);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 2)), (TRows{{1, 1, 1, 1}, {2, 2, 8, 9}, {3, 3, 3, 3}}));
}

TEST_F(TFlcReaderTest, deltaFliPlacesLiteralsAndRuns) {
    TFlicBuilder flic(0xAF11, 6, 3, 2);
    copyFrame(flic, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}});
    flic.beginFrame(1, 0);
    flic.beginChunk(12);
    flic.put16(1); // first row
    flic.put16(2); // rows
    flic.put8(2);  // row 1: two packets
    flic.put8(1);
    flic.put8(2);
    flic.putBytes({5, 6});
    flic.put8(1);
    flic.put8(0xFE);
    flic.put8(7); // run of 2 from x = 4
    flic.put8(1); // row 2
    flic.put8(0);
    flic.put8(0); // size 0: nothing
    flic.endChunk();
    flic.endFrame();
    auto planes = readOk(flic.finish(), 6, 3, 2);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 2)),
              (TRows{{0, 0, 0, 0, 0, 0}, {0, 5, 6, 0, 7, 7}, {0, 0, 0, 0, 0, 0}}));
}

// FLC readers ignore BYTE_RUN's row packet count and fill the row; FLI
// files are read by the count.
TEST_F(TFlcReaderTest, byteRunRowCountsMatterOnlyInFli) {
    for (const uint16_t magic : {uint16_t(0xAF11), uint16_t(0xAF12)}) {
        TFlicBuilder flic(magic, 4, 2, 1);
        flic.beginFrame(1, 0);
        flic.beginChunk(15);
        flic.putBytes({1, 2, 5, 2, 6, 3, 4, 7});
        flic.endChunk();
        flic.endFrame();
        auto planes = readOk(flic.finish(), 4, 2, 1);
        if (magic == 0xAF11)
            EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1)), (TRows{{5, 5, 0, 0}, {3, 3, 3, 3}}));
        else
            EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1)), (TRows{{5, 5, 6, 6}, {7, 7, 7, 7}}));
    }
}

TEST_F(TFlcReaderTest, colourChunksChangeOnlyTheNamedEntries) {
    TFlicBuilder flic(0xAF11, 2, 1, 2);
    flic.beginFrame(2, 0);
    flic.beginChunk(11);
    flic.put16(2);
    flic.put8(1); // skip entry 0
    flic.put8(1);
    flic.putBytes({63, 32, 1}); // entry 1, 6-bit levels
    flic.put8(2);               // skip entries 2, 3
    flic.put8(1);
    flic.putBytes({10, 20, 30}); // entry 4
    flic.endChunk();
    flic.beginChunk(13); // BLACK
    flic.endChunk();
    flic.endFrame();
    flic.beginFrame(1, 0);
    flic.beginChunk(4);
    flic.put16(1);
    flic.put8(4);
    flic.put8(1);
    flic.putBytes({200, 201, 202}); // entry 4 again, 8-bit levels
    flic.endChunk();
    flic.endFrame();
    auto planes = qvtest::makeFlcPlanes(2, 1, 2, false);
    planes->getFrame(kColor, 1)->fill(9);
    const std::string file = (FFolder / "colours.fli").string();
    qvtest::writeWholeFile(file, flic.finish());
    TAnimationFileAccessorFlc reader;
    reader.setFilename(file);
    ASSERT_EQ(reader.loadAnimation(*planes), "");

    const qv::TFrame& first = *planes->getFrame(kColor, 1);
    EXPECT_EQ(first.getPixel(1, 0), 0); // BLACK
    // The fourth byte of an entry stays as it was.
    EXPECT_EQ(first.getRgbTableEntry(1), (qv::TRGBTableEntry{252, 128, 4, 255}));
    EXPECT_EQ(first.getRgbTableEntry(4), (qv::TRGBTableEntry{40, 80, 120, 255}));
    // Entries not named keep the table the frame had (white).
    EXPECT_EQ(first.getRgbTableEntry(0), (qv::TRGBTableEntry{255, 255, 255, 255}));
    EXPECT_EQ(first.getRgbTableEntry(2), (qv::TRGBTableEntry{255, 255, 255, 255}));
    EXPECT_TRUE(qvtest::sameColors(*first.getBackupRgbTablePtr(), *first.getRgbTablePtr()));
    const qv::TFrame& second = *planes->getFrame(kColor, 2);
    EXPECT_EQ(second.getRgbTableEntry(4), (qv::TRGBTableEntry{200, 201, 202, 255}));
    EXPECT_EQ(second.getRgbTableEntry(1), (qv::TRGBTableEntry{252, 128, 4, 255}));
}

// Frames take their delay from their own header word and, when that is 0,
// from the file header's speed: milliseconds in FLC, 1/70 s in FLI.
TEST_F(TFlcReaderTest, delaysFallBackToTheHeaderSpeed) {
    struct TCase {
        uint16_t magic;
        uint32_t speed;
        uint16_t ownDelay;
        uint16_t expected;
        uint16_t fromSpeed;
    };
    for (const TCase c : {TCase{0xAF12, 40, 0, 40, 40}, TCase{0xAF12, 40, 15, 15, 40},
                          TCase{0xAF11, 5, 0, 71, 71}, TCase{0xAF11, 70, 0, 1000, 1000},
                          TCase{0xAF11, 0, 0, 0, 0}, TCase{0xAF12, 100000, 0, 65535, 65535}}) {
        TFlicBuilder flic(c.magic, 1, 1, 2, c.speed);
        copyFrame(flic, {{1}}, 0);
        copyFrame(flic, {{2}}, c.ownDelay);
        qv::TProject project;
        project.delays[1] = 999;
        project.delays[2] = 999;
        auto planes = readOk(flic.finish(), 1, 1, 2, &project);
        EXPECT_EQ(project.delays[1], c.fromSpeed) << "magic " << c.magic << ", speed " << c.speed;
        EXPECT_EQ(project.delays[2], c.expected) << "magic " << c.magic << ", speed " << c.speed;
    }
}

// Chunks the reader does not know are skipped by their size, inside frames
// and between them.
TEST_F(TFlcReaderTest, unknownChunksAreSkipped) {
    TFlicBuilder flic(0xAF12, 2, 1, 2);
    flic.beginChunk(0x00F100); // a prefix chunk
    flic.putBytes({1, 2, 3});
    flic.endChunk();
    flic.beginFrame(2, 0);
    flic.beginChunk(18);
    flic.putBytes({0xFF, 0xFF, 0xFF});
    flic.endChunk();
    flic.beginChunk(16);
    flic.putBytes({4, 5});
    flic.endChunk();
    flic.endFrame();
    copyFrame(flic, {{6, 7}});
    auto planes = readOk(flic.finish(), 2, 1, 2);
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 1)), (TRows{{4, 5}}));
    EXPECT_EQ(framePixels(*planes->getFrame(kColor, 2)), (TRows{{6, 7}}));
}

// Frames larger or smaller than the file's picture: what lies outside either
// is left alone, and nothing is written outside the frame.
TEST_F(TFlcReaderTest, framesClipToTheFileAndTheFileToTheFrames) {
    TFlicBuilder flic(0xAF12, 3, 2, 1);
    copyFrame(flic, {{1, 2, 3}, {4, 5, 6}});
    const std::vector<uint8_t> bytes = flic.finish();
    std::string error;
    auto large = qvtest::makeFlcPlanes(5, 3, 1, false);
    {
        const std::string file = (FFolder / "small.flc").string();
        qvtest::writeWholeFile(file, bytes);
        large->getFrame(kColor, 1)->fill(9);
        TAnimationFileAccessorFlc reader;
        reader.setFilename(file);
        ASSERT_EQ(reader.loadAnimation(*large), "");
    }
    EXPECT_EQ(framePixels(*large->getFrame(kColor, 1)),
              (TRows{{1, 2, 3, 9, 9}, {4, 5, 6, 9, 9}, {9, 9, 9, 9, 9}}));
    auto small = read(bytes, 2, 1, 1, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(framePixels(*small->getFrame(kColor, 1)), (TRows{{1, 2}}));
}

// A file cut at any length: an error text or fewer frames, never a crash; a
// cut inside a frame's data always gives an error text.
TEST_F(TFlcReaderTest, truncatedFilesGiveErrorTexts) {
    std::mt19937 random(31);
    auto planes = qvtest::makeFlcPlanes(13, 7, 4, false);
    qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
    TAnimationFileAccessorFlc writer;
    const std::string file = (FFolder / "whole.flc").string();
    writer.setFilename(file);
    ASSERT_EQ(writer.writeAnimation(*planes), "");
    const std::vector<uint8_t> whole = qvtest::readWholeFile(file);

    // Frame chunk boundaries, where a cut leaves whole frames.
    std::vector<size_t> boundaries{128};
    for (size_t at = 128; at + 4 <= whole.size();) {
        at += whole[at] | whole[at + 1] << 8 | whole[at + 2] << 16 | size_t(whole[at + 3]) << 24;
        boundaries.push_back(at);
    }
    for (size_t length = 0; length < whole.size(); ++length) {
        std::string error;
        read(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)), 13, 7,
             4, error);
        const bool atBoundary = std::find(boundaries.begin(), boundaries.end(), length) != boundaries.end();
        if (length < 128)
            EXPECT_EQ(error, qv::getText("STRING_CONST.0036")) << "length " << length;
        else if (length >= boundaries[4])
            EXPECT_EQ(error, "") << "length " << length << " (only the unread ring frame is cut)";
        else if (!atBoundary)
            EXPECT_FALSE(error.empty()) << "length " << length;
        else
            EXPECT_EQ(error, "") << "length " << length;
    }
}

// Damaged bytes anywhere: every read ends, with or without an error text.
TEST_F(TFlcReaderTest, corruptedFilesNeverCrashOrHang) {
    std::mt19937 random(47);
    auto planes = qvtest::makeFlcPlanes(21, 9, 5, false);
    qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
    TAnimationFileAccessorFlc writer;
    const std::string file = (FFolder / "whole.flc").string();
    writer.setFilename(file);
    ASSERT_EQ(writer.writeAnimation(*planes), "");
    const std::vector<uint8_t> whole = qvtest::readWholeFile(file);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = whole;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            const size_t at = 4 + random() % (bytes.size() - 4);
            bytes[at] = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
        }
        std::string error;
        auto back = read(bytes, 21, 9, 6, error, nullptr, 6);
        SUCCEED();
    }
}

// Sizes from a hostile header: huge widths and frame counts, chunk sizes of
// 0 and past the end.
TEST_F(TFlcReaderTest, hostileSizesAreHarmless) {
    {
        TFlicBuilder flic(0xAF12, 65535, 65535, 65535);
        flic.beginFrame(3, 0);
        flic.beginChunk(16); // far too little data
        flic.putBytes({1, 2, 3});
        flic.endChunk();
        flic.endFrame();
        std::string error;
        read(flic.finish(), 4, 4, 2, error);
        EXPECT_EQ(error, qv::getText("STRING_CONST.0037"));
    }
    {
        TFlicBuilder flic(0xAF12, 4, 4, 3);
        flic.beginFrame(1, 0);
        flic.put32(0); // sub-chunk of size 0
        flic.put16(15);
        flic.endFrame();
        std::string error;
        read(flic.finish(), 4, 4, 3, error);
        EXPECT_EQ(error, qv::getText("STRING_CONST.0036"));
    }
    {
        TFlicBuilder flic(0xAF12, 4, 4, 3);
        flic.beginFrame(1, 0);
        flic.beginChunk(7);
        flic.put16(65535); // records, then endless skip words
        for (int i = 0; i < 1000; ++i)
            flic.put16(0xC000);
        flic.endChunk();
        flic.endFrame();
        std::vector<uint8_t> bytes = flic.finish();
        // A frame chunk whose size says 0: the last chunk looked at.
        bytes[128] = bytes[129] = bytes[130] = bytes[131] = 0;
        std::string error;
        read(bytes, 4, 4, 3, error);
        EXPECT_EQ(error, qv::getText("STRING_CONST.0037"));
    }
}

} // namespace

} // namespace qvtest_flc_reader
