/*
 * Tests that a frame written by writeFrameChunks reads back through readFrameChunks with the same
 * pixels and colour table, and how the reader copes with damaged files. Each test writes with
 * TChunkFileCreator and closes it, reads the bytes with readWholeFile, often edits them, then
 * reads with TChunkFileReader after taking the first chunk's name. The file holds a packed-pixel
 * chunk followed by a colour-table chunk; each chunk has an 8-byte header whose length field
 * counts that header. So the little-endian length at offset 4 is also the offset of the second
 * chunk. Failed reads must return error text and leave the target frame as it was.
 */
#include "pixeldata/cfFrameChunks.h"

#include "appframe/laLanguageManagement.h"
#include "core/cfChunkFileCreator.h"
#include "core/cfChunkFileReader.h"
#include "pixeldata/apFrame.h"
#include "support/qvTestBytes.h"
#include "support/qvTestFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qv;
using namespace qvtest;

namespace {

// Fills the frame with a pattern that depends on seed, so frames painted with different seeds
// differ. Entry i of the table gets red i, green 255 - i and blue i * seed cut to a byte; entry 10
// thus has red 10 and green 245, as the layout checks expect.
void paint(TFrame& frame, int seed) {
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            frame.setPixel(x, y, static_cast<uint8_t>((x / 3 + y * seed) % 5 == 0 ? x * y + seed : seed));
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                         static_cast<uint8_t>(i * seed), 0};
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
}

// Compares the raw picture buffers byte for byte; callers compare the colour tables separately.
bool samePixels(const TFrame& a, const TFrame& b) {
    return a.Picture.getSize() == b.Picture.getSize() &&
           std::memcmp(a.Picture.getPointer(), b.Picture.getPointer(),
                       static_cast<size_t>(a.Picture.getSize())) == 0;
}

// Reads the first chunk's name, then the frame chunks into `frame`.
std::string readBack(const std::filesystem::path& path, TFrame& frame) {
    TChunkFileReader reader;
    TChunkFileError error = reader.openFile(path);
    if (error.code != TChunkFileErrorCode::ECF_NONE) return getErrorText(error);
    std::string name;
    // readFrameChunks is called with the reader standing just after the frame chunk's name.
    error = reader.getChunkName(name);
    if (error.code != TChunkFileErrorCode::ECF_NONE) return getErrorText(error);
    // An empty string means success; any other text is the error to report.
    return readFrameChunks(reader, frame);
}

} // namespace

TEST(FrameChunks, roundTripPixelsAndColourTable) {
    TScratchFolder folder;
    const auto path = folder.file("frame.chunks");
    TFrame frame;
    ASSERT_TRUE(frame.resize(37, 23));
    paint(frame, 3);
    TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile(path).code, TChunkFileErrorCode::ECF_NONE);
    ASSERT_EQ(writeFrameChunks(creator, "CFRM", frame), "");
    creator.closeFile();

    const std::vector<uint8_t> file = readWholeFile(path);
    // The first chunk's length field counts its 8-byte header, so it is also the offset of the
    // colour-table chunk.
    const uint32_t pixelChunk = littleEndian32(file, 4);
    // The colour-table chunk ends the file: 8 header bytes plus 256 entries of 4 bytes make 1032.
    ASSERT_EQ(file.size(), pixelChunk + 1032u);
    EXPECT_EQ(std::string(file.begin() + pixelChunk, file.begin() + pixelChunk + 4), "RGB8");
    EXPECT_EQ(littleEndian32(file, pixelChunk + 4), 1032u);
    EXPECT_EQ(file[pixelChunk + 8 + 4 * 10], 10);      // red of entry 10
    EXPECT_EQ(file[pixelChunk + 8 + 4 * 10 + 1], 245); // green

    TFrame back;
    ASSERT_TRUE(back.resize(37, 23));
    EXPECT_EQ(readBack(path, back), "");
    EXPECT_TRUE(samePixels(frame, back));
    // Equal tables show that the table chunk was applied to the target frame.
    EXPECT_EQ(*back.getRgbTablePtr(), *frame.getRgbTablePtr());
}

// A table chunk of any length other than the full 1032 bytes is skipped: the read still succeeds
// with the pixels, and the target keeps the table it had.
TEST(FrameChunks, colourTableOfAnotherLengthIsNotRead) {
    TScratchFolder folder;
    const auto path = folder.file("odd.chunks");
    TFrame frame;
    ASSERT_TRUE(frame.resize(8, 8));
    paint(frame, 2);
    TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile(path).code, TChunkFileErrorCode::ECF_NONE);
    ASSERT_EQ(writeFrameChunks(creator, "AFRM", frame), "");
    creator.closeFile();
    // Cut the colour table's chunk to 512 bytes of data.
    std::vector<uint8_t> file = readWholeFile(path);
    const uint32_t pixelChunk = littleEndian32(file, 4);
    file.resize(pixelChunk + 8 + 512);
    // Only the two low bytes of the length field change, because both 1032 and the new 520 (8 +
    // 512) fit in them and the upper bytes stay 0.
    file[pixelChunk + 4] = static_cast<uint8_t>(520 & 0xFF);
    file[pixelChunk + 5] = static_cast<uint8_t>(520 >> 8);
    writeWholeFile(path, file);

    TFrame back;
    ASSERT_TRUE(back.resize(8, 8));
    const TRGBTable8 before = *back.getRgbTablePtr();
    EXPECT_EQ(readBack(path, back), "");
    EXPECT_TRUE(samePixels(frame, back));
    EXPECT_EQ(*back.getRgbTablePtr(), before);
}

// A frame without its colour table, or with a table of another length, leaves
// the reader at the start of the chunk that follows.
TEST(FrameChunks, theChunkAfterTheFrameIsReadFromItsStart) {
    TScratchFolder folder;
    TFrame frame;
    ASSERT_TRUE(frame.resize(8, 8));
    paint(frame, 2);
    // Case 0 drops the colour-table chunk, 1024 keeps it whole, and 512 cuts its data in half and
    // sets its length field to the data plus 8.
    for (const uint32_t tableData : {0u, 1024u, 512u}) {
        const auto path = folder.file("next" + std::to_string(tableData) + ".chunks");
        TChunkFileCreator creator;
        ASSERT_EQ(creator.openFile(path).code, TChunkFileErrorCode::ECF_NONE);
        ASSERT_EQ(writeFrameChunks(creator, "CFRM", frame), "");
        creator.closeFile();
        std::vector<uint8_t> file = readWholeFile(path);
        const uint32_t pixelChunk = littleEndian32(file, 4);
        file.resize(tableData == 0 ? pixelChunk : pixelChunk + 8 + tableData);
        if (tableData != 0) {
            file[pixelChunk + 4] = static_cast<uint8_t>((tableData + 8) & 0xFF);
            file[pixelChunk + 5] = static_cast<uint8_t>((tableData + 8) >> 8);
        }
        // A chunk named NEXT with 4 data bytes follows; its length 12 counts the 8 header bytes.
        file.insert(file.end(), {'N', 'E', 'X', 'T'});
        appendLittleEndian32(file, 12);
        file.insert(file.end(), {1, 2, 3, 4});
        writeWholeFile(path, file);

        TChunkFileReader reader;
        ASSERT_EQ(reader.openFile(path).code, TChunkFileErrorCode::ECF_NONE);
        std::string name;
        ASSERT_EQ(reader.getChunkName(name).code, TChunkFileErrorCode::ECF_NONE);
        TFrame back;
        ASSERT_TRUE(back.resize(8, 8));
        EXPECT_EQ(readFrameChunks(reader, back), "") << tableData;
        EXPECT_TRUE(samePixels(frame, back)) << tableData;
        // After readFrameChunks the reader must stand on the next chunk's name, not inside its
        // data.
        ASSERT_EQ(reader.getChunkName(name).code, TChunkFileErrorCode::ECF_NONE) << tableData;
        EXPECT_EQ(name, "NEXT") << tableData;
        int64_t length = 0;
        ASSERT_EQ(reader.getChunkLength(length).code, TChunkFileErrorCode::ECF_NONE);
        EXPECT_EQ(length, 12) << tableData;
    }
}

TEST(FrameChunks, packedDataThatDoesNotFillTheFrameIsReported) {
    TScratchFolder folder;
    const auto path = folder.file("short.chunks");
    // A hand-built file: the chunk name, length 10 (8 header bytes plus 2 data bytes) and the
    // packed data.
    std::vector<uint8_t> file = {'C', 'F', 'R', 'M'};
    appendLittleEndian32(file, 10);
    file.insert(file.end(), {133, 1}); // five pixels of a 4 x 4 frame
    writeWholeFile(path, file);
    TFrame back;
    // A default frame that was never resized gets the same error text.
    EXPECT_EQ(readBack(path, back), getText("STRING_CONST.general.error.decompressionFailed"));

    // The frame the chunk was meant for keeps its pixels and its table.
    TFrame painted;
    ASSERT_TRUE(painted.resize(4, 4));
    paint(painted, 3);
    TFrame before;
    // A copy taken with assign, compared against after the failed read.
    before.assign(painted);
    EXPECT_EQ(readBack(path, painted), getText("STRING_CONST.general.error.decompressionFailed"));
    EXPECT_TRUE(samePixels(painted, before));
    EXPECT_EQ(*painted.getRgbTablePtr(), *before.getRgbTablePtr());
}

// Reads every prefix of a valid file, from zero bytes up to one byte short of the whole file.
TEST(FrameChunks, everyTruncationIsHandled) {
    TScratchFolder folder;
    const auto path = folder.file("frame.chunks");
    TFrame frame;
    ASSERT_TRUE(frame.resize(16, 9));
    paint(frame, 5);
    TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile(path).code, TChunkFileErrorCode::ECF_NONE);
    ASSERT_EQ(writeFrameChunks(creator, "CFRM", frame), "");
    creator.closeFile();
    const std::vector<uint8_t> file = readWholeFile(path);
    const size_t pixelChunk = littleEndian32(file, 4);
    const auto cutPath = folder.file("cut.chunks");
    for (size_t cut = 0; cut < file.size(); ++cut) {
        writeWholeFile(cutPath,
                       std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
        TFrame back;
        ASSERT_TRUE(back.resize(16, 9));
        // Painted with a different seed from the written frame, so any partial write into back
        // would show against before.
        paint(back, 2);
        TFrame before;
        before.assign(back);
        const std::string error = readBack(cutPath, back);
        // Without the colour table's name the pixels alone are a complete read.
        if (cut < pixelChunk || cut >= pixelChunk + 4) {
            EXPECT_NE(error, "") << "cut at " << cut;
            // A failed read changes nothing.
            EXPECT_TRUE(samePixels(back, before)) << "cut at " << cut;
            EXPECT_EQ(*back.getRgbTablePtr(), *before.getRgbTablePtr()) << "cut at " << cut;
        } else {
            // For cuts from pixelChunk to pixelChunk + 3, the written frame's pixels arrive in
            // full.
            EXPECT_EQ(error, "") << "cut at " << cut;
            EXPECT_TRUE(samePixels(back, frame)) << "cut at " << cut;
        }
    }
}

// A creator that was never opened fails on the first write. A chunk name of five characters is
// refused with text that names it. Both errors come back as strings, not error codes.
TEST(FrameChunks, writeErrorsComeBackAsText) {
    TFrame frame;
    TChunkFileCreator closed;
    EXPECT_EQ(writeFrameChunks(closed, "CFRM", frame), getText("STRING_CONST.0283"));
    TScratchFolder folder;
    TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile(folder.file("x.chunks")).code, TChunkFileErrorCode::ECF_NONE);
    EXPECT_EQ(writeFrameChunks(creator, "CFRMX", frame), getText("STRING_CONST.0287") + " (CFRMX)");
}
