/*
 * Checks the FLC writer TFLIC byte by byte: each test builds a frame container with frames(),
 * saves it with save() and then inspects the bytes. It either compares fixed header fields, walks
 * the frame chunks with frameChunks(), or replays every chunk through TStrictDecoder and compares
 * the result with the source frames. frames() must run before save() or secondFrameDelta(), which
 * take FPlane's size and frame count. The rest drive the writer into failure (bad frame ranges and
 * areas, a full device, a missing folder, a file-size limit) and check the exact error text and
 * the progress values on the way.
 */
#include "fileio/fiFlic.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFlc.h"
#include "support/qvTestFrames.h"

using qv::TFLIC;
using qv::TFrame;
using qv::TFrameContainer;

namespace {

// Reads a little-endian 16-bit value; operator[] is unchecked, so callers must keep at + 1 inside
// the vector.
uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
// Low half first: the bytes 10 00 02 00 give 0x00020010.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// The 4-byte size and 2-byte type that precede the data are not kept as bytes; only the type is
// kept, in type.
struct TSubChunk {
    uint32_t type = 0;
    std::vector<uint8_t> data; // after the 6-byte header
};
// offset is where the frame chunk starts in the file, size is its own size word with the 16-byte
// header included, and delay is the word at offset 8 of that header.
struct TFrameChunk {
    size_t offset = 0;
    uint32_t size = 0;
    uint32_t delay = 0;
    std::vector<TSubChunk> chunks;
};

// Walks the frame chunks of a file as the format lays them out.
std::vector<TFrameChunk> frameChunks(const std::vector<uint8_t>& file) {
    std::vector<TFrameChunk> frames;
    // Frame chunks start right after the 128-byte file header.
    size_t at = 128;
    // A frame chunk header is 16 bytes, so fewer than 16 bytes left ends the walk, and the check
    // after the loop then fails on the leftover bytes.
    while (at + 16 <= file.size()) {
        TFrameChunk frame;
        frame.offset = at;
        frame.size = le32(file, at);
        // 0xF1FA marks a frame chunk; a mismatch is recorded, but the walk goes on.
        EXPECT_EQ(le16(file, at + 4), 0xF1FAu);
        const uint32_t count = le16(file, at + 6);
        frame.delay = le16(file, at + 8);
        // Sub-chunks follow the frame header back to back, and each size counts its own 6-byte
        // header, so the data spans sub + 6 to sub + size.
        size_t sub = at + 16;
        for (uint32_t i = 0; i < count; ++i) {
            TSubChunk chunk;
            const uint32_t size = le32(file, sub);
            chunk.type = le16(file, sub + 4);
            chunk.data.assign(file.begin() + static_cast<std::ptrdiff_t>(sub + 6),
                              file.begin() + static_cast<std::ptrdiff_t>(sub + size));
            frame.chunks.push_back(chunk);
            sub += size;
        }
        // The sub-chunk sizes must add up to the frame's size word; an empty frame chunk is 16
        // bytes with no sub-chunks.
        EXPECT_EQ(sub - at, frame.size) << "frame chunk at " << at;
        frames.push_back(frame);
        // Advances by the declared size rather than by sub, so a size mismatch is reported once
        // above and does not shift the rest of the walk.
        at += frame.size;
    }
    EXPECT_EQ(at, file.size());
    return frames;
}

class TFLICTest : public qvtest::TScratchFolderTest {
protected:
    TFLICTest() : FPlane(false) {}

    // A container of frames of the given size, all pixels 0 and one table.
    void frames(int32_t width, int32_t height, int32_t count) {
        // A fatal assertion in a helper returns only from the helper, not from the test that
        // called it.
        ASSERT_TRUE(FPlane.setDimensions(width, height, count));
        std::mt19937 random(3);
        // Seed 3 gives the same table on every run; every frame gets it, so only a test that
        // changes a table leads to colour chunks after the first frame.
        const qv::TRGBTable8 table = qvtest::distinctTable(random);
        for (int32_t f = 1; f <= count; ++f) {
            FPlane.getFrame(f)->setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
            FPlane.getFrame(f)->fill(0);
        }
    }
    TFrame& frame(int32_t index) { return *FPlane.getFrame(index); }
    // SaveFrames takes 1-based first and last frame numbers, then two inclusive corners, here 0,0
    // and width - 1,height - 1 for the whole picture.
    std::vector<uint8_t> save(const qv::TDelays& delays = {}) {
        const std::string file = (FFolder / "out.flc").string();
        TFLIC flic;
        EXPECT_EQ(flic.SaveFrames(file, FPlane, delays, 1, FPlane.getFrameCount(), 0, 0,
                                  FPlane.getWidth() - 1, FPlane.getHeight() - 1),
                  "");
        return qvtest::readWholeFile(file);
    }
    // The DELTA_FLC data of frame chunk 1 (the second frame).
    std::vector<uint8_t> secondFrameDelta() {
        // chunks.at(1) throws when there are fewer than two frame chunks; a second frame stored
        // without a type 7 chunk adds a failure and yields an empty vector.
        const auto chunks = frameChunks(save());
        for (const TSubChunk& chunk : chunks.at(1).chunks)
            if (chunk.type == 7) return chunk.data;
        ADD_FAILURE() << "no delta chunk";
        return {};
    }

    TFrameContainer FPlane;
};

TEST_F(TFLICTest, oneFrameIsOneWholeFrameChunk) {
    frames(5, 3, 1);
    const std::vector<uint8_t> file = save();
    // Header words: total file size, magic 0xAF12 (FLC), frame count, width, height, depth 8,
    // flags 3, then the 32-bit speed at offset 16.
    EXPECT_EQ(le32(file, 0), file.size());
    EXPECT_EQ(le16(file, 4), 0xAF12u);
    EXPECT_EQ(le16(file, 6), 1u);
    EXPECT_EQ(le16(file, 8), 5u);
    EXPECT_EQ(le16(file, 10), 3u);
    EXPECT_EQ(le16(file, 12), 8u);
    EXPECT_EQ(le16(file, 14), 3u);
    EXPECT_EQ(le32(file, 16), 0u);
    // Offsets 38 and 40 are the aspect ratio words; 80 holds the first frame chunk's offset, right
    // after the header, and 84 the second's, which is 0 with only one frame.
    EXPECT_EQ(le16(file, 38), 1u);
    EXPECT_EQ(le16(file, 40), 1u);
    EXPECT_EQ(le32(file, 80), 128u);
    EXPECT_EQ(le32(file, 84), 0u);
    const auto chunks = frameChunks(file);
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(chunks[0].chunks.size(), 2u);
    EXPECT_EQ(chunks[0].chunks[0].type, 4u);
    // One COLOR_256 packet for all 256 entries: the 2-byte packet count, a skip byte and a count
    // byte, then 768 colour bytes.
    EXPECT_EQ(chunks[0].chunks[0].data.size(), 772u); // 778 with its header
    // Type 15 is BYTE_RUN, so the first frame is stored whole after its colours.
    EXPECT_EQ(chunks[0].chunks[1].type, 15u);
}

TEST_F(TFLICTest, severalFramesEndInARingFrameWithTheFirstDelay) {
    frames(6, 4, 3);
    frame(2).setPixel(1, 1, 7);
    frame(3).setPixel(2, 2, 9);
    qv::TDelays delays{};
    delays[1] = 120;
    delays[2] = 30;
    delays[3] = 45;
    const std::vector<uint8_t> file = save(delays);
    const auto chunks = frameChunks(file);
    // Three frames give four chunks, because the last one is a ring frame that turns frame 3 back
    // into frame 1.
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(le16(file, 6), 3u);
    // Offset 84 points at the second frame chunk, the one that follows the first frame when the
    // animation repeats after the ring frame.
    EXPECT_EQ(le32(file, 84), chunks[1].offset);
    EXPECT_EQ(le32(file, 16), 120u);
    EXPECT_EQ(chunks[0].delay, 120u);
    EXPECT_EQ(chunks[1].delay, 30u);
    EXPECT_EQ(chunks[2].delay, 45u);
    // The ring frame takes frame 1's delay, as it shows frame 1 again.
    EXPECT_EQ(chunks[3].delay, 120u);
    // The ring frame undoes frame 3's pixel.
    ASSERT_EQ(chunks[3].chunks.size(), 1u);
    EXPECT_EQ(chunks[3].chunks[0].type, 7u);
}

// A frame of delay 0 would read as the header's speed, so the speed is 0
// whenever any frame's delay is.
TEST_F(TFLICTest, headerSpeedIsZeroWhenAFrameHasNoDelay) {
    frames(4, 2, 3);
    qv::TDelays delays{};
    delays[1] = 80;
    delays[2] = 0;
    delays[3] = 80;
    EXPECT_EQ(le32(save(delays), 16), 0u);
    // Once no delay is 0, the speed is 80, frame 1's delay, even though frame 2 now has 10.
    delays[2] = 10;
    EXPECT_EQ(le32(save(delays), 16), 80u);
}

TEST_F(TFLICTest, identicalFramesCostAnEmptyFrameChunk) {
    frames(9, 5, 2);
    const auto chunks = frameChunks(save());
    ASSERT_EQ(chunks.size(), 3u);
    // 16 bytes is only the frame chunk header with a sub-chunk count of 0; the unchanged frame
    // still gets its own chunk.
    EXPECT_EQ(chunks[1].size, 16u);
    EXPECT_TRUE(chunks[1].chunks.empty());
}

TEST_F(TFLICTest, colourChunksHoldOnlyChangedEntries) {
    frames(4, 2, 3);
    qv::TRGBTable8 table = *frame(1).getRgbTablePtr();
    // Frame 2 differs from frame 1 only in entry 255's red, and frame 3 differs from frame 2 in
    // the green of every entry.
    table[255].red = static_cast<uint8_t>(table[255].red + 1);
    frame(2).setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    for (auto& entry : table)
        entry.green = static_cast<uint8_t>(entry.green + 1);
    frame(3).setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    const auto chunks = frameChunks(save());
    // Only entry 255: one packet (skip 255, count 1), 13 bytes in all.
    ASSERT_EQ(chunks[1].chunks.size(), 1u);
    const TSubChunk& one = chunks[1].chunks[0];
    EXPECT_EQ(one.type, 4u);
    // 2 bytes of packet count, the skip byte, the count byte and 3 colour bytes; skipping 255 from
    // entry 0 reaches entry 255.
    ASSERT_EQ(one.data.size(), 7u);
    EXPECT_EQ(le16(one.data, 0), 1u);
    EXPECT_EQ(one.data[2], 255);
    EXPECT_EQ(one.data[3], 1);
    // Every entry: one packet whose count byte is 0.
    const TSubChunk& all = chunks[2].chunks[0];
    ASSERT_EQ(all.data.size(), 4u + 768u);
    EXPECT_EQ(le16(all.data, 0), 1u);
    // A count byte of 0 stands for 256 entries, as TStrictDecoder::color reads it.
    EXPECT_EQ(all.data[2], 0);
    EXPECT_EQ(all.data[3], 0);
}

TEST_F(TFLICTest, byteRunRowOfThreeDifferentPixels) {
    frames(3, 1, 1);
    qvtest::setFramePixels(frame(1), {{10, 20, 30}});
    const auto chunks = frameChunks(save());
    // Traced: packet count 2; 254 is -2 as a signed byte, giving the two literal bytes 10 and 20;
    // then 1, a run of one pixel of 30.
    const std::vector<uint8_t> expected{2, 254, 10, 20, 1, 30};
    EXPECT_EQ(chunks[0].chunks[1].data, expected);
}

TEST_F(TFLICTest, longUnchangedStretchesBecomeSkipPackets) {
    frames(320, 1, 2);
    frame(2).setPixel(0, 0, 1);
    frame(2).setPixel(302, 0, 2);
    // Records 1; one row: 2 packets for the first word, a (255, 0) packet,
    // then the second word with skip 45 (300 pixels after the first word).
    const std::vector<uint8_t> expected{1, 0, 3, 0, 0, 1, 1, 0, 255, 0, 45, 1, 2, 0};
    // The skip byte holds at most 255: after the first word x is 2, a skip of 255 with no words
    // reaches 257, and 45 more reach 302, where the word 2,0 covers pixels 302 and 303.
    EXPECT_EQ(secondFrameDelta(), expected);
}

TEST_F(TFLICTest, unchangedRowsAreSkippedAndNotCounted) {
    frames(4, 8, 2);
    frame(2).setPixel(0, 2, 5);
    frame(2).setPixel(0, 5, 6);
    // Two records; skip 2 rows, row 2, skip 2 rows, row 5; nothing after.
    const std::vector<uint8_t> expected{2, 0, 0xFE, 0xFF, 1, 0, 0, 1, 5, 0, 0xFE, 0xFF, 1, 0, 0, 1, 6, 0};
    EXPECT_EQ(secondFrameDelta(), expected);
}

TEST_F(TFLICTest, rowSkipsBeyondTheWordLimitAreSplit) {
    frames(2, 20000, 2);
    frame(2).setPixel(1, 19999, 3);
    const std::vector<uint8_t> delta = secondFrameDelta();
    ASSERT_GE(delta.size(), 6u);
    // 65536 - 0xC000 = 16384, the most rows one skip word can hold.
    EXPECT_EQ(le16(delta, 2), 0xC000u);                  // 16384 rows
    // 16384 + 3615 = 19999 rows skipped, which lands on the last row.
    EXPECT_EQ(le16(delta, 4), 65536u - (19999 - 16384)); // the rest
}

// The last pixel of an odd row goes in a word that starts one pixel earlier,
// never in a word that spills past the row.
TEST_F(TFLICTest, oddRowsKeepTheirWordsInsideTheRow) {
    frames(5, 1, 2);
    qvtest::setFramePixels(frame(2), {{0, 0, 0, 0, 9}});
    // Traced: one record with one packet that skips 3 pixels and writes one word 0,9, covering
    // pixel 3 (still 0) and pixel 4.
    const std::vector<uint8_t> lastOnly{1, 0, 1, 0, 3, 1, 0, 9};
    EXPECT_EQ(secondFrameDelta(), lastOnly);

    // Words 0-1 and 2-3 changed, and pixel 4: the row is taken in words from
    // pixel 1, as pixel 0 did not change.
    qvtest::setFramePixels(frame(1), {{4, 0, 0, 0, 0}});
    qvtest::setFramePixels(frame(2), {{4, 1, 2, 3, 9}});
    // Skip 1, then two literal words 1,2 and 3,9 that end exactly at pixel 4; words from pixel 0
    // would leave pixel 4 in a third word past the row.
    const std::vector<uint8_t> shifted{1, 0, 1, 0, 1, 2, 1, 2, 3, 9};
    EXPECT_EQ(secondFrameDelta(), shifted);
}

// Rows whose changes no words inside the row cover exactly (every pixel of
// an odd row) make the frame a whole BYTE_RUN frame.
TEST_F(TFLICTest, uncoverableOddRowsStoreTheFrameWhole) {
    // With width 1, not even one 2-pixel word fits in a row.
    frames(1, 3, 2);
    frame(2).setPixel(0, 1, 4);
    const auto chunks = frameChunks(save());
    ASSERT_EQ(chunks[1].chunks.size(), 1u);
    // Only a BYTE_RUN chunk and no colour chunk, as the table did not change.
    EXPECT_EQ(chunks[1].chunks[0].type, 15u);
}

// A strict decoder of what the writer uses (COLOR_256, BYTE_RUN, DELTA_FLC)
// into rows packed one after the other: any packet that reaches past its
// row, a last-pixel opcode or a record count that does not match fails.
struct TStrictDecoder {
    int32_t width;
    int32_t height;
    // pixels and table carry over from chunk to chunk, so each delta or colour chunk applies on
    // top of the frame decoded before it.
    std::vector<uint8_t> pixels;
    qv::TRGBTable8 table{};

    void fail(const std::string& what) { ADD_FAILURE() << what; }
    void color(const std::vector<uint8_t>& d) {
        // Packets start after the 16-bit packet count; each skip byte moves the entry index on
        // from where the last packet ended.
        size_t at = 2;
        int32_t index = 0;
        for (uint32_t p = 0; p < le16(d, 0); ++p) {
            index += d.at(at);
            const int32_t n = d.at(at + 1) == 0 ? 256 : d.at(at + 1);
            at += 2;
            for (int32_t i = 0; i < n; ++i, at += 3)
                table.at(size_t(index + i)) = qv::TRGBTableEntry{d.at(at), d.at(at + 1), d.at(at + 2), 0};
            index += n;
        }
        // The chunk must be used up exactly, with no bytes left over.
        EXPECT_EQ(at, d.size());
    }
    // d.at throws std::out_of_range on a read past the chunk, and gtest reports that as a failure
    // of the test.
    void byteRun(const std::vector<uint8_t>& d) {
        size_t at = 0;
        for (int32_t y = 0; y < height; ++y) {
            ++at; // the packet count, ignored in FLC
            int32_t x = 0;
            while (x < width) {
                // A negative count is a literal of -c bytes, a positive one a single byte repeated
                // c times; 254 reads as -2.
                const int8_t c = static_cast<int8_t>(d.at(at++));
                const int32_t n = c < 0 ? -c : c;
                if (n == 0 || x + n > width) return fail("BYTE_RUN packet leaves the row");
                for (int32_t i = 0; i < n; ++i)
                    pixels[size_t(y * width + x + i)] = c < 0 ? d.at(at + size_t(i)) : d.at(at);
                at += c < 0 ? size_t(n) : 1;
                x += n;
            }
        }
        EXPECT_EQ(at, d.size());
    }
    void delta(const std::vector<uint8_t>& d) {
        size_t at = 2;
        int32_t y = 0;
        for (uint32_t records = le16(d, 0); records > 0;) {
            // A word with both top bits set is a skip of 65536 - word rows and is not a record; a
            // record's word is its packet count with those bits clear.
            const uint32_t word = le16(d, at);
            at += 2;
            if ((word & 0xC000) == 0xC000) {
                y += 65536 - int32_t(word);
                continue;
            }
            // Any other top bits, such as 0x8000 for a last-pixel byte, fail.
            if ((word & 0xC000) != 0) return fail("opcode other than a row skip");
            --records;
            if (y >= height) return fail("row beyond the picture");
            int32_t x = 0;
            for (uint32_t p = 0; p < word; ++p) {
                x += d.at(at);
                const int8_t c = static_cast<int8_t>(d.at(at + 1));
                at += 2;
                // In DELTA_FLC the sense is the reverse of BYTE_RUN: a positive count is that many
                // literal words, and a negative one is a single word repeated -c times.
                const int32_t words = c < 0 ? -c : c;
                // Each word is two pixels, so x + 2 * words must stay within the row.
                if (x + 2 * words > width) return fail("delta packet spills past row " + std::to_string(y));
                for (int32_t i = 0; i < words; ++i) {
                    const size_t from = c < 0 ? at : at + 2 * size_t(i);
                    pixels[size_t(y * width + x)] = d.at(from);
                    pixels[size_t(y * width + x + 1)] = d.at(from + 1);
                    x += 2;
                }
                at += c < 0 ? 2 : 2 * size_t(words);
            }
            // Each record moves on one row, so the next skip counts from y + 1.
            ++y;
        }
        EXPECT_EQ(at, d.size());
    }
};

TEST_F(TFLICTest, everyPacketStaysInsideItsRow) {
    std::mt19937 random(606);
    // The widths cover 1, where no word fits, odd widths, and 255 and 257 around the largest skip
    // byte.
    for (int32_t width : {1, 2, 3, 5, 9, 31, 255, 257}) {
        const int32_t height = 1 + static_cast<int32_t>(random() % 9);
        frames(width, height, 8);
        qvtest::fillAnimation(FPlane, random, true);
        // Rows changed wholly, at the last pixel only, or at both ends.
        for (int32_t f = 2; f <= 8; ++f) {
            const int32_t y = static_cast<int32_t>(random() % static_cast<uint32_t>(height));
            if (f % 3 == 0)
                frame(f).fill(qv::TRectangle::fromValues(0, y, width, 1), static_cast<uint8_t>(f));
            if (f % 3 == 1) frame(f).setPixel(width - 1, y, static_cast<uint8_t>(random()));
            if (f % 3 == 2) {
                frame(f).setPixel(0, y, static_cast<uint8_t>(random()));
                frame(f).setPixel(width - 1, y, static_cast<uint8_t>(random()));
            }
        }
        const auto chunks = frameChunks(save());
        ASSERT_EQ(chunks.size(), 9u);
        // One decoder for all nine frame chunks, starting from zero pixels and a zero table, so
        // each chunk is checked on top of the previous frame's result.
        TStrictDecoder decoder{width, height, std::vector<uint8_t>(size_t(width) * height), {}};
        for (int32_t f = 1; f <= 9; ++f) {
            for (const TSubChunk& chunk : chunks[size_t(f - 1)].chunks) {
                if (chunk.type == 4)
                    decoder.color(chunk.data);
                else if (chunk.type == 15)
                    decoder.byteRun(chunk.data);
                else if (chunk.type == 7)
                    decoder.delta(chunk.data);
                else
                    ADD_FAILURE() << "chunk type " << chunk.type;
            }
            // Chunk 9 is the ring frame, so it must give frame 1 back.
            const TFrame& expected = frame(f <= 8 ? f : 1);
            // memcmp treats the picture as width * height bytes, row after row, the same layout as
            // pixels.
            EXPECT_EQ(
                std::memcmp(decoder.pixels.data(), expected.Picture.getPointer(), decoder.pixels.size()), 0)
                << "width " << width << ", frame " << f;
            EXPECT_TRUE(qvtest::sameColors(decoder.table, *expected.getRgbTablePtr()))
                << "width " << width << ", frame " << f;
        }
    }
}

TEST_F(TFLICTest, getInfoReadsTheHeader) {
    frames(7, 3, 2);
    qv::TDelays delays{};
    delays[1] = 70;
    delays[2] = 70;
    save(delays);
    TFLIC flic;
    uint16_t count = 0, delay = 0, width = 0, height = 0;
    ASSERT_EQ(flic.getInfo((FFolder / "out.flc").string(), count, delay, width, height), "");
    // The header counts the 2 frames, not the ring frame chunk.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(delay, 70);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 3);
    // A file that cannot be opened gives text 001A followed by its path in brackets.
    EXPECT_EQ(flic.getInfo((FFolder / "none.flc").string(), count, delay, width, height),
              qv::getText("STRING_CONST.001A") + " [" + (FFolder / "none.flc").string() + "]");
}

TEST_F(TFLICTest, areaOfTheFramesIsWritten) {
    frames(6, 5, 2);
    std::mt19937 random(4);
    qvtest::fillWithRuns(frame(1), random);
    qvtest::fillWithRuns(frame(2), random);
    const std::string file = (FFolder / "area.flc").string();
    TFLIC flic;
    // Corners in either order.
    ASSERT_EQ(flic.SaveFrames(file, FPlane, qv::TDelays{}, 1, 2, 4, 3, 1, 1), "");

    TFrameContainer area(false);
    ASSERT_TRUE(area.setDimensions(4, 3, 2));
    auto planes = qvtest::makeFlcPlanes(4, 3, 2, false);
    qv::TAnimationFileAccessorFlc reader;
    reader.setFilename(file);
    ASSERT_EQ(reader.loadAnimation(*planes), "");
    // Pixel (x, y) of the file must be pixel (x + 1, y + 1) of the source frame.
    for (int32_t f = 1; f <= 2; ++f)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(planes->getFrame(qv::TFrameContainerType::fctIndexedColor, f)->getPixel(x, y),
                          frame(f).getPixel(x + 1, y + 1));
}

TEST_F(TFLICTest, framesOrAreasOutsideTheContainerAreRefused) {
    frames(4, 4, 2);
    TFLIC flic;
    const std::string file = (FFolder / "bad.flc").string();
    // In turn: last frame 3 past the 2 frames, first frame after last, x corner 4 outside width 4,
    // and a negative corner; each throws rather than returning an error text.
    EXPECT_THROW(flic.SaveFrames(file, FPlane, qv::TDelays{}, 1, 3, 0, 0, 3, 3), std::invalid_argument);
    EXPECT_THROW(flic.SaveFrames(file, FPlane, qv::TDelays{}, 2, 1, 0, 0, 3, 3), std::invalid_argument);
    EXPECT_THROW(flic.SaveFrames(file, FPlane, qv::TDelays{}, 1, 2, 0, 0, 4, 3), std::invalid_argument);
    EXPECT_THROW(flic.SaveFrames(file, FPlane, qv::TDelays{}, 1, 2, -1, 0, 3, 3), std::invalid_argument);
}

// A save on a full disk fails: every write is checked.
TEST_F(TFLICTest, fullDiskFailsTheSave) {
    frames(16, 16, 3);
    frame(2).fill(3);
    TFLIC flic;
    // The text names the file and the reason.
    EXPECT_EQ(flic.SaveFrames("/dev/full", FPlane, qv::TDelays{}, 1, 3, 0, 0, 15, 15),
              qv::getText("STRING_CONST.001F") + " [/dev/full]: " + std::strerror(ENOSPC));
    const std::string folder = (FFolder / "missing" / "out.flc").string();
    // A folder that does not exist fails at open with ENOENT and the open-failure text 001A.
    EXPECT_EQ(flic.SaveFrames(folder, FPlane, qv::TDelays{}, 1, 3, 0, 0, 15, 15),
              qv::getText("STRING_CONST.001A") + " [" + folder + "]: " + std::strerror(ENOENT));
}

// Files cut at any length by the file-size limit: the save reports the
// failure wherever the write was cut, and succeeds only with room for all.
TEST_F(TFLICTest, aWriteCutAnywhereFailsTheSave) {
    frames(33, 21, 4);
    std::mt19937 random(12);
    qvtest::fillAnimation(FPlane, random, true);
    const std::vector<uint8_t> whole = save();
    const std::string file = (FFolder / "cut.flc").string();

    // The old limit is kept so that it can be restored after every save.
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignored, it
    // lets the write fail with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    std::vector<rlim_t> limits{0, 1, 127, 128, 129, 500, 906, 907};
    // For every frame chunk, its first byte, the one after it and its last byte, so cuts land
    // inside headers and inside data.
    for (const auto& chunk : frameChunks(whole)) {
        limits.push_back(chunk.offset);
        limits.push_back(chunk.offset + 1);
        limits.push_back(chunk.offset + chunk.size - 1);
    }
    // One byte short of the whole file.
    limits.push_back(whole.size() - 1);
    for (rlim_t limit : limits) {
        struct rlimit cut = previous;
        cut.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
        TFLIC flic;
        const std::string error = flic.SaveFrames(file, FPlane, qv::TDelays{}, 1, 4, 0, 0, 32, 20);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        EXPECT_EQ(error, qv::getText("STRING_CONST.001F") + " [" + file + "]: " + std::strerror(EFBIG))
            << "limit " << limit;
    }
    struct rlimit room = previous;
    // A limit of exactly the file size leaves room for every byte, and the file must then match
    // the unlimited save.
    room.rlim_cur = whole.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &room), 0);
    TFLIC flic;
    const std::string error = flic.SaveFrames(file, FPlane, qv::TDelays{}, 1, 4, 0, 0, 32, 20);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error, "");
    EXPECT_EQ(qvtest::readWholeFile(file), whole);
}

// Progress: 1 at the start, the share of frames written, -1 at the end,
// also when the save fails.
TEST_F(TFLICTest, reportsProgressFromStartToEnd) {
    struct TSink : qv::IProgressSink {
        std::vector<int32_t> values;
        intptr_t progressMessage(int32_t, int32_t value) override {
            values.push_back(value);
            return 0;
        }
    } sink;
    frames(4, 4, 4);
    // The sink is global and this one lives on the stack, so it is cleared before the test ends.
    qv::setProgressSink(&sink);
    save();
    TFLIC flic;
    flic.SaveFrames("/dev/full", FPlane, qv::TDelays{}, 1, 4, 0, 0, 3, 3);
    qv::setProgressSink(nullptr);
    // Frames 2, 3 and 4 of 4, then the ring frame.
    const std::vector<int32_t> saved{1, 25, 50, 75, 0, -1};
    // The failed save must add at least two values after the six of the first save before both
    // slices are compared.
    ASSERT_GE(sink.values.size(), saved.size() + 2);
    EXPECT_EQ(std::vector<int32_t>(sink.values.begin(), sink.values.begin() + 6), saved);
    // The save to /dev/full reports only its start, 1, and its end, -1.
    EXPECT_EQ(std::vector<int32_t>(sink.values.begin() + 6, sink.values.end()),
              (std::vector<int32_t>{1, -1}));
}

// The accessor hands the writer's failure on.
TEST_F(TFLICTest, accessorReportsAFailedSave) {
    auto planes = qvtest::makeFlcPlanes(8, 8, 2, false);
    qv::TAnimationFileAccessorFlc accessor;
    accessor.setFilename("/dev/full");
    // The accessor returns TFLIC's text for /dev/full without changing it.
    EXPECT_EQ(accessor.writeAnimation(*planes),
              qv::getText("STRING_CONST.001F") + " [/dev/full]: " + std::strerror(ENOSPC));
}

} // namespace
