/*
 * Round-trips bytes through the block writer and reader and checks the file layout the tests rely
 * on: each block starts with a flag byte and a 32-bit raw length, lowest byte first; a flag of 1
 * adds a 32-bit packed length and packed bytes after a 9-byte header, while any other flag is
 * followed by the raw bytes after a 5-byte header. Hand-built, truncated and damaged files check
 * which message the reader reports, and files built from differently cut writes check that the
 * layout depends only on the data and the flush points.
 */
#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"

#include "appframe/laLanguageManagement.h"
#include "platform/apStreams.h"
#include "support/qvTestBytes.h"
#include "support/qvTestFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using qv::getText;
using qv::TCompressedFileReader;
using qv::TCompressedFileWriter;
using qv::TMemoryStream;
using namespace qvtest;

namespace {

// Message keys, not texts: failures are compared against getText of the key, so the comparison
// holds whatever text getText returns.
const std::string kUnexpectedEof = "STRING_CONST.general.error.unexpectedEOF";
const std::string kMismatch = "STRING_CONST.general.error.compressionTypeMismatch";
const std::string kDecompressionFailed = "STRING_CONST.general.error.decompressionFailed";
const std::string kNotOpened = "STRING_CONST.general.error.fileNotOpened";

// In every 291 bytes the first 97 are random and the rest are i / 50 cut to a byte, long runs of
// equal values, so blocks mix packable and unpackable stretches; the seed makes the data
// repeatable.
std::vector<uint8_t> sampleBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i / 97 % 3 == 0 ? random() : i / 50);
    return bytes;
}

// The raw lengths of the blocks of a block file, checking each header.
std::vector<uint32_t> blockRawLengths(const std::vector<uint8_t>& file) {
    std::vector<uint32_t> lengths;
    size_t at = 0;
    while (at < file.size()) {
        const uint8_t flag = file.at(at);
        const uint32_t raw = littleEndian32(file, at + 1);
        lengths.push_back(raw);
        // Flag 1: a 9-byte header plus the packed length read at at + 5; any other flag: a 5-byte
        // header plus the raw length.
        if (flag == 1)
            at += 9 + littleEndian32(file, at + 5);
        else
            at += 5 + raw;
    }
    // The last block must end exactly at the end of the file; a header cut short makes at() throw
    // instead.
    EXPECT_EQ(at, file.size());
    return lengths;
}

std::vector<uint8_t> blockFileOf(const std::vector<uint8_t>& data, int32_t blockSize) {
    TMemoryStream stream;
    {
        TCompressedFileWriter writer(blockSize);
        writer.attachStream(&stream);
        EXPECT_TRUE(writer.write(data.data(), static_cast<int64_t>(data.size())));
        EXPECT_TRUE(writer.flush());
    }
    return std::vector<uint8_t>(stream.getMemory(), stream.getMemory() + stream.getSize());
}

// Reads `count` bytes of a block file held in memory; the reader's text on failure.
std::string readBack(const std::vector<uint8_t>& file, int32_t blockSize, size_t count,
                     std::vector<uint8_t>* out = nullptr) {
    TMemoryStream stream;
    // An empty file leaves the stream empty without a zero-byte write.
    if (!file.empty()) stream.write(file.data(), static_cast<int64_t>(file.size()));
    TCompressedFileReader reader(blockSize);
    reader.attachStream(&stream, true);
    std::vector<uint8_t> data(count);
    const bool ok = reader.read(data.data(), static_cast<int64_t>(count));
    // The caller receives the buffer even on failure.
    if (out) *out = data;
    // Success must leave no message and failure must leave one; the returned text is what the
    // tests compare.
    if (ok) {
        EXPECT_EQ(reader.getLatestErrorMessage(), "");
        return "";
    }
    EXPECT_NE(reader.getLatestErrorMessage(), "");
    return reader.getLatestErrorMessage();
}

std::vector<uint8_t> handMadeBlock(uint8_t flag, uint32_t raw, const std::vector<uint8_t>& payload,
                                   int64_t packedLength = -1) {
    std::vector<uint8_t> block{flag};
    appendLittleEndian32(block, raw);
    if (flag == 1)
        appendLittleEndian32(block, packedLength >= 0 ? static_cast<uint32_t>(packedLength)
                                                      : static_cast<uint32_t>(payload.size()));
    block.insert(block.end(), payload.begin(), payload.end());
    return block;
}

} // namespace

TEST(TCompressedFileWriter, cutsTheStreamIntoBlocksOfTheBlockSize) {
    TScratchFolder folder;
    const auto path = folder.file("blocks.bin");
    const std::vector<uint8_t> data = sampleBytes(300000, 1);
    {
        TCompressedFileWriter writer(128000);
        ASSERT_TRUE(writer.openFile(path, true));
        // Pieces of odd sizes cross the block boundaries.
        for (size_t at = 0; at < data.size(); at += 7001)
            ASSERT_TRUE(writer.write(data.data() + at, std::min<int64_t>(7001, data.size() - at)));
    } // destruction flushes the last block
    const std::vector<uint8_t> file = readWholeFile(path);
    // 300000 bytes in 128000-byte blocks: two full blocks and 300000 - 256000 = 44000 left.
    EXPECT_EQ(blockRawLengths(file), (std::vector<uint32_t>{128000, 128000, 44000}));
    EXPECT_EQ(file[0], 1);

    TCompressedFileReader reader(128000);
    ASSERT_TRUE(reader.openFile(path));
    std::vector<uint8_t> back(300000);
    ASSERT_TRUE(reader.read(back.data(), 100));
    // The first read leaves the first block partly used, so this read starts mid-block and crosses
    // both block edges.
    ASSERT_TRUE(reader.read(back.data() + 100, 299900));
    EXPECT_EQ(back, data);
    uint8_t extra;
    // One byte past the data is an unexpected end of file.
    EXPECT_FALSE(reader.read(&extra, 1));
    EXPECT_EQ(reader.getLatestErrorMessage(), getText(kUnexpectedEof));
}

TEST(TCompressedFileWriter, packsEvenWhenPackingGrowsTheBlock) {
    // Two distinct bytes then a pair: every three bytes pack into four.
    std::vector<uint8_t> data;
    for (int i = 0; i < 30; ++i)
        data.insert(data.end(), {uint8_t(i), uint8_t(100 + i), uint8_t(100 + i)});
    const std::vector<uint8_t> file = blockFileOf(data, 1000);
    ASSERT_EQ(file[0], 1);
    // The packed length at offset 5 exceeds the 90 raw bytes, yet the flag stays 1: the writer
    // keeps the packing even when it is larger.
    EXPECT_GT(littleEndian32(file, 5), 90u);
    std::vector<uint8_t> back;
    EXPECT_EQ(readBack(file, 1000, data.size(), &back), "");
    EXPECT_EQ(back, data);
}

TEST(TCompressedFileReader, smallerBlockSizeIsAMismatch) {
    const std::vector<uint8_t> file = blockFileOf(sampleBytes(300000, 2), 128000);
    // Blocks of 128000 raw bytes exceed a reader block size of 100000, reported as a mismatch; the
    // same size reads fine.
    EXPECT_EQ(readBack(file, 100000, 10), getText(kMismatch));
    EXPECT_EQ(readBack(file, 128000, 10), "");
}

TEST(TCompressedFileReader, readsStoredBlocks) {
    std::vector<uint8_t> file = handMadeBlock(0, 4, {1, 2, 3, 4});
    const std::vector<uint8_t> other = handMadeBlock(7, 2, {5, 6}); // any flag but 1 is stored
    file.insert(file.end(), other.begin(), other.end());
    std::vector<uint8_t> back;
    EXPECT_EQ(readBack(file, 16, 6, &back), "");
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(TCompressedFileReader, rejectsBlocksThatDoNotHoldTogether) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string error;
    };
    // Each case is read with block size 16 and a request of 10 bytes. A header cut short stops
    // after two of the four raw-length bytes; raw lengths above 16 or with the top bit set are
    // mismatches; a packed length above twice the raw length, 9 bytes for 4, is a decompression
    // failure, as is an empty block of either kind.
    const std::vector<Case> cases = {
        {"empty file", {}, kUnexpectedEof},
        {"header cut short", {1, 10, 0}, kUnexpectedEof},
        {"packed length cut short", {1, 10, 0, 0, 0, 2, 0}, kUnexpectedEof},
        {"packed data cut short", handMadeBlock(1, 10, {138}, 2), kUnexpectedEof},
        {"stored data cut short", handMadeBlock(0, 10, {1, 2, 3}), kUnexpectedEof},
        {"raw length above the block size", handMadeBlock(0, 17, std::vector<uint8_t>(17)), kMismatch},
        {"raw length with the top bit set", handMadeBlock(0, 0x80000001u, {}), kMismatch},
        {"expands to fewer bytes", handMadeBlock(1, 10, {133, 7}), kDecompressionFailed},
        {"expands to nothing", handMadeBlock(1, 10, {0, 0}), kDecompressionFailed},
        {"empty packed block", handMadeBlock(1, 0, {}), kDecompressionFailed},
        {"empty stored block before a good one",
         [] {
             std::vector<uint8_t> file = handMadeBlock(0, 0, {});
             const std::vector<uint8_t> good = handMadeBlock(0, 10, std::vector<uint8_t>(10, 4));
             file.insert(file.end(), good.begin(), good.end());
             return file;
         }(),
         kDecompressionFailed},
        {"empty stored block at the end", handMadeBlock(7, 0, {}), kDecompressionFailed},
        {"packed length beyond any packing", handMadeBlock(1, 10, {138, 1}, 0xFFFFFFF0u),
         kDecompressionFailed},
        {"packed length just beyond twice the raw length", handMadeBlock(1, 4, std::vector<uint8_t>(9, 1)),
         kDecompressionFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readBack(c.file, 16, 10), getText(c.error)) << c.what;
    // Exactly twice the raw length is still a possible packing.
    EXPECT_EQ(readBack(handMadeBlock(1, 4, {1, 1, 1, 2, 1, 3, 1, 4}), 16, 4), "");
}

TEST(TCompressedFileReader, everyTruncationIsAnError) {
    const std::vector<uint8_t> data = sampleBytes(5000, 3);
    const std::vector<uint8_t> file = blockFileOf(data, 1500);
    // 5000 bytes in 1500-byte blocks make blocks of 1500, 1500, 1500 and 500.
    ASSERT_EQ(blockRawLengths(file).size(), 4u);
    // Every prefix, from no bytes to one byte short of the whole file, must make reading all 5000
    // bytes fail.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        const std::vector<uint8_t> truncated(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_NE(readBack(truncated, 1500, data.size()), "") << "cut at " << cut;
    }
}

TEST(TCompressedFileReader, corruptedFilesNeverCrash) {
    const std::vector<uint8_t> data = sampleBytes(6000, 4);
    const std::vector<uint8_t> file = blockFileOf(data, 2000);
    std::mt19937 random(99);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> corrupt = file;
        // One to four bytes overwritten at random places over 2000 seeded rounds; the reader only
        // has to return, with or without an error.
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f)
            corrupt[random() % corrupt.size()] = static_cast<uint8_t>(random());
        std::vector<uint8_t> back;
        const std::string error = readBack(corrupt, 2000, data.size(), &back);
        // Damage inside packed data may still decode to the right length.
        if (error.empty()) {
            EXPECT_EQ(back.size(), data.size());
        }
    }
}

TEST(TCompressedFileReader, seekDiscardsTheRestOfTheCurrentBlock) {
    TScratchFolder folder;
    const auto path = folder.file("undo.bin");
    // The file must exist first, since opening without erase fails on a missing file.
    writeWholeFile(path, {});
    const std::vector<uint8_t> first = sampleBytes(1000, 5);
    const std::vector<uint8_t> second = sampleBytes(800, 6);
    int64_t starts[2];
    // Each record opens its own writer, appends at the end and is flushed when the writer is
    // destroyed at the end of the iteration, so the second record starts after the first record's
    // last block.
    for (int record = 0; record < 2; ++record) {
        TCompressedFileWriter writer(4096);
        ASSERT_TRUE(writer.openFile(path, false));
        ASSERT_TRUE(writer.seekToEnd());
        // The position after seekToEnd is the record's byte offset, used later as a seek target.
        starts[record] = writer.getPosition();
        const auto& bytes = record == 0 ? first : second;
        ASSERT_TRUE(writer.write(bytes.data(), 300));
        ASSERT_TRUE(writer.write(bytes.data() + 300, static_cast<int64_t>(bytes.size()) - 300));
    }
    EXPECT_EQ(starts[0], 0);
    EXPECT_GT(starts[1], 0);

    TCompressedFileReader reader(4096);
    ASSERT_TRUE(reader.openFile(path));
    std::vector<uint8_t> back(first.size());
    ASSERT_TRUE(reader.read(back.data(), 10)); // the first record's block stays half used
    // The seek must drop the unread rest of the first record's block and start decoding at the new
    // offset.
    ASSERT_TRUE(reader.seek(starts[1]));
    back.assign(second.size(), 0);
    ASSERT_TRUE(reader.read(back.data(), static_cast<int64_t>(second.size())));
    EXPECT_EQ(back, second);
    ASSERT_TRUE(reader.seek(starts[0]));
    back.assign(first.size(), 0);
    ASSERT_TRUE(reader.read(back.data(), static_cast<int64_t>(first.size())));
    EXPECT_EQ(back, first);
}

TEST(TCompressedFileReader, skipsInPieces) {
    const std::vector<uint8_t> data = sampleBytes(200000, 7);
    const std::vector<uint8_t> file = blockFileOf(data, 50000);
    TMemoryStream stream;
    stream.write(file.data(), static_cast<int64_t>(file.size()));
    TCompressedFileReader reader(50000);
    reader.attachStream(&stream, true);
    // Skipping 150001 bytes passes three whole 50000-byte blocks and one byte of the fourth.
    ASSERT_TRUE(reader.skip(150001));
    uint8_t byte = 0;
    ASSERT_TRUE(reader.read(&byte, 1));
    EXPECT_EQ(byte, data[150001]);
    // Only 49998 bytes remain, so skipping 50000 fails with an unexpected end of file.
    EXPECT_FALSE(reader.skip(50000));
    EXPECT_EQ(reader.getLatestErrorMessage(), getText(kUnexpectedEof));
}

TEST(TCompressedFile, withoutAStreamNothingWorks) {
    TCompressedFileWriter writer(100);
    uint8_t byte = 1;
    EXPECT_FALSE(writer.write(&byte, 1));
    EXPECT_EQ(writer.getLatestErrorMessage(), getText(kNotOpened));
    EXPECT_FALSE(writer.seek(0));
    EXPECT_FALSE(writer.seekToEnd());
    // Nothing was written, so the position stays 0, and a flush with nothing buffered succeeds.
    EXPECT_EQ(writer.getPosition(), 0);
    EXPECT_TRUE(writer.flush());

    TCompressedFileReader reader(100);
    EXPECT_FALSE(reader.read(&byte, 1));
    EXPECT_EQ(reader.getLatestErrorMessage(), getText(kNotOpened));
    EXPECT_FALSE(reader.seek(0));
    EXPECT_EQ(reader.getLatestErrorMessage(), getText(kNotOpened));
}

TEST(TCompressedFile, openFailuresGiveTheSystemsMessage) {
    TScratchFolder folder;
    TCompressedFileWriter writer(100);
    // Opening without erase needs an existing file; the message names it.
    EXPECT_FALSE(writer.openFile(folder.file("missing.bin"), false));
    EXPECT_NE(writer.getLatestErrorMessage().find("missing.bin"), std::string::npos);
    // Erasing cannot create a file in a folder that does not exist.
    EXPECT_FALSE(writer.openFile(folder.file("no/such/folder.bin"), true));
    EXPECT_NE(writer.getLatestErrorMessage(), "");

    TCompressedFileReader reader(100);
    EXPECT_FALSE(reader.openFile(folder.file("missing.bin")));
    EXPECT_NE(reader.getLatestErrorMessage().find("missing.bin"), std::string::npos);
}

TEST(TCompressedFileWriter, openWithoutEraseWritesFromTheStart) {
    TScratchFolder folder;
    const auto path = folder.file("keep.bin");
    writeWholeFile(path, std::vector<uint8_t>(100, 0xCC));
    {
        TCompressedFileWriter writer(10);
        // Without erase the file keeps its length and the writer starts at offset 0.
        ASSERT_TRUE(writer.openFile(path, false));
        EXPECT_EQ(writer.getPosition(), 0);
        const uint8_t three[3] = {4, 4, 4};
        ASSERT_TRUE(writer.write(three, 3));
    }
    const std::vector<uint8_t> file = readWholeFile(path);
    ASSERT_EQ(file.size(), 100u);
    // The block overwrites 11 bytes: flag 1, raw length 3, packed length 2 and two packed bytes;
    // byte 11 still holds the old 0xCC and the file stays 100 bytes long.
    EXPECT_EQ((std::vector<uint8_t>(file.begin(), file.begin() + 12)),
              (std::vector<uint8_t>{1, 3, 0, 0, 0, 2, 0, 0, 0, 131, 4, 0xCC}));
}

TEST(TCompressedFileWriter, seekToEndStartsARecordAtABlockBoundary) {
    TMemoryStream stream;
    TCompressedFileWriter writer(1000);
    writer.attachStream(&stream);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(writer.write(bytes, 5));
    // The five bytes still sit in the writer's buffer, so nothing has reached the stream.
    EXPECT_EQ(writer.getPosition(), 0); // still buffered
    // seekToEnd writes the buffered block first, so the next record begins on a block edge at the
    // stream's end.
    ASSERT_TRUE(writer.seekToEnd());
    const int64_t start = writer.getPosition();
    EXPECT_EQ(start, stream.getSize());
    ASSERT_TRUE(writer.write(bytes, 2));
    ASSERT_TRUE(writer.flush());

    TCompressedFileReader reader(1000);
    reader.attachStream(&stream, true);
    ASSERT_TRUE(reader.seek(start));
    uint8_t back[2] = {};
    ASSERT_TRUE(reader.read(back, 2));
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 2);
}

TEST(TCompressedFileWriter, storesBlocksRawWhenPackingFindsNoMemory) {
    const std::vector<uint8_t> data = sampleBytes(20000, 8);
    // Limits below, at and above 1024 bytes, one in between, and no limit.
    for (const int64_t limit :
         {int64_t(0), int64_t(1023), int64_t(1024), int64_t(2600), int64_t(INT64_MAX)}) {
        TMemoryStream stream;
        {
            TCompressedFileWriter writer(3000);
            writer.setPackingMemoryLimit(limit);
            writer.attachStream(&stream);
            ASSERT_TRUE(writer.write(data.data(), static_cast<int64_t>(data.size())));
            ASSERT_TRUE(writer.flush());
        }
        const std::vector<uint8_t> file(stream.getMemory(), stream.getMemory() + stream.getSize());
        // Walk the blocks: a stored block holds exactly its raw bytes.
        size_t at = 0, stored = 0, packed = 0, offset = 0;
        while (at < file.size()) {
            const uint32_t raw = littleEndian32(file, at + 1);
            if (file[at] == 1) {
                ++packed;
                at += 9 + littleEndian32(file, at + 5);
            } else {
                ++stored;
                EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + 5),
                                       file.begin() + static_cast<std::ptrdiff_t>(at + 5 + raw),
                                       data.begin() + static_cast<std::ptrdiff_t>(offset)));
                at += 5 + raw;
            }
            offset += raw;
        }
        EXPECT_EQ(offset, data.size());
        // 20000 bytes in 3000-byte blocks make seven blocks: six full ones and 2000 bytes left.
        EXPECT_EQ(stored + packed, 7u);
        // Below 1024 bytes of packing memory every block is stored and without a limit every block
        // is packed; limits in between may mix the two, so only the total and the read-back are
        // checked.
        if (limit < 1024) {
            EXPECT_EQ(packed, 0u) << limit; // not even the first piece of memory
        }
        if (limit == INT64_MAX) {
            EXPECT_EQ(stored, 0u);
        }
        std::vector<uint8_t> back;
        EXPECT_EQ(readBack(file, 3000, data.size(), &back), "") << limit;
        EXPECT_EQ(back, data) << limit;
    }
}

// However the bytes are cut into writes (whole blocks among them, which are
// packed straight from the caller's memory) and into reads (whole blocks
// among them, which expand straight into the caller's memory), the file is
// the same and reads back the same.
TEST(TCompressedFile, theCutOfWritesAndReadsChangesNeitherFileNorData) {
    std::mt19937 random(20261212);
    constexpr int32_t kBlock = 700;
    for (int round = 0; round < 40; ++round) {
        // Data of 1 to 5000 bytes in 700-byte blocks, with up to two flush points.
        const std::vector<uint8_t> data = sampleBytes(size_t(1 + random() % 5000), unsigned(round));
        std::vector<size_t> flushes;
        for (int n = int(random() % 3); n > 0; --n)
            flushes.push_back(random() % data.size());
        // The reference: one byte per write, flushed at the same places.
        auto writeFile = [&](auto nextPiece) {
            TMemoryStream stream;
            {
                TCompressedFileWriter writer(kBlock);
                writer.attachStream(&stream);
                size_t at = 0;
                while (at < data.size()) {
                    // A piece is cut short at any flush point inside it, so the flush falls at
                    // exactly that byte in both files.
                    size_t piece = std::min(nextPiece(), data.size() - at);
                    for (size_t flushAt : flushes)
                        if (flushAt > at && flushAt < at + piece) piece = flushAt - at;
                    EXPECT_TRUE(writer.write(data.data() + at, int64_t(piece)));
                    at += piece;
                    for (size_t flushAt : flushes) {
                        if (flushAt == at) {
                            EXPECT_TRUE(writer.flush());
                        }
                    }
                }
                EXPECT_TRUE(writer.flush());
            }
            return std::vector<uint8_t>(stream.getMemory(), stream.getMemory() + stream.getSize());
        };
        const std::vector<uint8_t> reference = writeFile([] { return size_t(1); });
        // Pieces of up to three blocks mix partial writes with whole blocks; the bytes must equal
        // the one-byte-per-write file.
        const std::vector<uint8_t> file = writeFile([&] { return size_t(1 + random() % (3 * kBlock)); });
        ASSERT_EQ(file, reference) << round;

        TMemoryStream stream;
        stream.write(file.data(), int64_t(file.size()));
        TCompressedFileReader reader(kBlock);
        reader.attachStream(&stream, true);
        std::vector<uint8_t> back(data.size());
        size_t at = 0;
        while (at < data.size()) {
            // Read pieces of 1 to 2100 bytes likewise mix partial and whole-block reads.
            const size_t piece = std::min(size_t(1 + random() % (3 * kBlock)), data.size() - at);
            ASSERT_TRUE(reader.read(back.data() + at, int64_t(piece))) << round;
            at += piece;
        }
        ASSERT_EQ(back, data) << round;
        uint8_t beyond = 0;
        // After all the data, one more byte must fail.
        EXPECT_FALSE(reader.read(&beyond, 1));
    }
}
