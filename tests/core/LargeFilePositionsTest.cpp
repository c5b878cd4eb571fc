// Positions beyond 2 GiB and 4 GiB in the binary file, the block files and
// the chunk files, on sparse files (the holes take no disk space), and what
// each of them reports when the disk is full (/dev/full).
#include "core/Fileio.h"
#include "core/cfChunkCreator.h"
#include "core/cfChunkFileCreator.h"
#include "core/cfChunkFileReader.h"
#include "core/cfChunkReader.h"
#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"
#include "support/qvTestFolders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace qv;
using namespace qvtest;

namespace {

constexpr int64_t kGiB = int64_t(1) << 30;
constexpr int64_t kMiB = int64_t(1) << 20;
// Pieces that straddle the 2 GiB and 4 GiB marks, pieces just past them, and
// one far beyond; at least 1 MiB apart, so that no two pieces overlap.
const int64_t kPositions[] = {2 * kGiB - 3, 2 * kGiB + kMiB + 5, 4 * kGiB - 3, 4 * kGiB + kMiB + 7,
                              6 * kGiB + 11};

std::vector<uint8_t> piece(int64_t position, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((position >> 20) + i * 7 + (i / 13));
    return bytes;
}

class LargeFilePositions : public ::testing::Test {
protected:
    void SetUp() override {
        // A file system without files this large cannot run these tests.
        const int fd = ::open(FFolder.file("probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const bool large = ::ftruncate(fd, 7 * kGiB) == 0;
        ::close(fd);
        ::unlink(FFolder.file("probe").c_str());
        if (!large) GTEST_SKIP() << "no sparse files beyond 4 GiB here";
    }

    TScratchFolder FFolder{"qv_large"};
};

TEST_F(LargeFilePositions, binaryFileWritesAndReadsBeyondFourGiB) {
    const auto path = FFolder.file("large.bin");
    {
        TFile file;
        file.assignName(path);
        file.rewrite();
        ASSERT_FALSE(file.hasError());
        for (const int64_t position : kPositions) {
            file.seek(position);
            ASSERT_FALSE(file.hasError()) << position;
            const std::vector<uint8_t> bytes = piece(position, 16);
            int64_t written = 0;
            file.write(bytes.data(), 16, written);
            ASSERT_EQ(written, 16) << position;
            EXPECT_EQ(file.getPosition(), position + 16);
        }
        EXPECT_EQ(file.size(), kPositions[4] + 16);
    }
    TFile file;
    file.assignName(path);
    ASSERT_FALSE(file.hasError());
    EXPECT_EQ(file.size(), kPositions[4] + 16);
    // Backwards, so that every read seeks away from the buffered bytes.
    for (auto it = std::rbegin(kPositions); it != std::rend(kPositions); ++it) {
        file.seek(*it);
        std::vector<uint8_t> back(16);
        int64_t got = 0;
        file.read(back.data(), 16, got);
        ASSERT_EQ(got, 16) << *it;
        EXPECT_EQ(back, piece(*it, 16)) << *it;
        EXPECT_EQ(file.getPosition(), *it + 16);
    }
    // The hole reads as zeros; a jump back from beyond 4 GiB lands right.
    file.seek(5 * kGiB);
    uint8_t zero[4] = {1, 1, 1, 1};
    int64_t got = 0;
    file.read(zero, 4, got);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::vector<uint8_t>(zero, zero + 4), std::vector<uint8_t>(4, 0));
    file.jump(kPositions[3] - file.getPosition());
    std::vector<uint8_t> back(16);
    file.read(back.data(), 16, got);
    EXPECT_EQ(back, piece(kPositions[3], 16));
    // Reading at the end gives the last bytes and then the end of the file.
    file.seek(kPositions[4] + 8);
    file.read(back.data(), 16, got);
    EXPECT_EQ(got, 8);
    EXPECT_TRUE(file.isEndOfFile());
}

TEST_F(LargeFilePositions, blockFilesSeekAndReadBeyondFourGiB) {
    const auto path = FFolder.file("undo.bin");
    std::vector<int64_t> starts;
    {
        TCompressedFileWriter writer(4096);
        ASSERT_TRUE(writer.openFile(path, true));
        for (const int64_t position : kPositions) {
            ASSERT_TRUE(writer.seek(position)) << writer.getLatestErrorMessage();
            starts.push_back(writer.getPosition());
            const std::vector<uint8_t> bytes = piece(position, 10000);
            ASSERT_TRUE(writer.write(bytes.data(), 10000));
            ASSERT_TRUE(writer.flush());
        }
        // A record appended at the end starts beyond 6 GiB.
        ASSERT_TRUE(writer.seekToEnd());
        starts.push_back(writer.getPosition());
        const std::vector<uint8_t> last = piece(7 * kGiB, 300);
        ASSERT_TRUE(writer.write(last.data(), 300));
    }
    ASSERT_EQ(starts.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(starts[i], kPositions[i]);
    EXPECT_GT(starts[5], kPositions[4] + 5);

    TCompressedFileReader reader(4096);
    ASSERT_TRUE(reader.openFile(path));
    for (size_t i = 6; i-- > 0;) {
        ASSERT_TRUE(reader.seek(starts[i]));
        const std::vector<uint8_t> expected = i == 5 ? piece(7 * kGiB, 300) : piece(kPositions[i], 10000);
        std::vector<uint8_t> back(expected.size());
        ASSERT_TRUE(reader.read(back.data(), static_cast<int64_t>(back.size())))
            << reader.getLatestErrorMessage();
        EXPECT_EQ(back, expected) << i;
    }
}

TEST_F(LargeFilePositions, chunkFilesWriteAndWalkBeyondFourGiB) {
    const auto path = FFolder.file("large.chunks");
    {
        TChunkFileCreator creator;
        ASSERT_EQ(creator.openFile(path).code, TChunkFileErrorCode::ECF_NONE);
        for (const int64_t position : kPositions) {
            ASSERT_EQ(creator.setCurrentPosition(position).code, TChunkFileErrorCode::ECF_NONE);
            const std::vector<uint8_t> data = piece(position, 300000); // more than one buffer
            TMemoryBasedChunkCreator chunk;
            chunk.setDataPointer(data.data(), static_cast<int64_t>(data.size()));
            ASSERT_EQ(creator.writeChunk("DATA", chunk).code, TChunkFileErrorCode::ECF_NONE) << position;
            EXPECT_EQ(chunk.getPosition(), position);
            EXPECT_EQ(chunk.getLength(), 300008);
            EXPECT_EQ(creator.getCurrentPosition(), position + 300008);
        }
    }
    TChunkFileReader reader;
    ASSERT_EQ(reader.openFile(path).code, TChunkFileErrorCode::ECF_NONE);
    EXPECT_EQ(reader.getFileSize(), kPositions[4] + 300008);
    for (auto it = std::rbegin(kPositions); it != std::rend(kPositions); ++it) {
        ASSERT_EQ(reader.setCurrentPosition(*it).code, TChunkFileErrorCode::ECF_NONE);
        TChunkReader chunk;
        ASSERT_EQ(chunk.initialize(reader).code, TChunkFileErrorCode::ECF_NONE) << *it;
        EXPECT_EQ(chunk.getName(), "DATA");
        EXPECT_EQ(chunk.getPosition(), *it);
        EXPECT_EQ(chunk.getLength(), 300008);
        std::vector<uint8_t> back(300000);
        ASSERT_EQ(chunk.getData(back.data(), 300000).code, TChunkFileErrorCode::ECF_NONE);
        EXPECT_EQ(back, piece(*it, 300000)) << *it;
        EXPECT_EQ(reader.getCurrentPosition(), *it + 300008);
    }
}

// /dev/full accepts the opening and refuses every byte with "no space left".
TEST(FullDisk, binaryFileReportsTheFailedWrite) {
    TFile file;
    file.assignName("/dev/full");
    file.rewrite();
    ASSERT_FALSE(file.hasError());
    const std::vector<uint8_t> bytes(1000, 7);
    int64_t written = -1;
    file.write(bytes.data(), 1000, written);
    EXPECT_LT(written, 1000);
    EXPECT_TRUE(file.hasError());
}

TEST(FullDisk, blockWriterReportsEveryFailedBlock) {
    TCompressedFileWriter writer(4096);
    ASSERT_TRUE(writer.openFile("/dev/full", true));
    const std::vector<uint8_t> bytes = piece(0, 10000);
    // The first full block is written inside write().
    EXPECT_FALSE(writer.write(bytes.data(), 10000));
    EXPECT_NE(writer.getLatestErrorMessage(), "");
    // The bytes still buffered fail in flush().
    ASSERT_TRUE(writer.write(bytes.data(), 100));
    EXPECT_FALSE(writer.flush());
    EXPECT_NE(writer.getLatestErrorMessage(), "");
    // Stored blocks fail alike.
    writer.setPackingMemoryLimit(0);
    ASSERT_TRUE(writer.write(bytes.data(), 100));
    EXPECT_FALSE(writer.flush());
}

TEST(FullDisk, chunkWriterReportsTheFailedChunk) {
    TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile("/dev/full").code, TChunkFileErrorCode::ECF_NONE);
    const std::vector<uint8_t> data = piece(0, 1000);
    TMemoryBasedChunkCreator chunk;
    chunk.setDataPointer(data.data(), static_cast<int64_t>(data.size()));
    const TChunkFileError error = creator.writeChunk("DATA", chunk);
    EXPECT_EQ(error.code, TChunkFileErrorCode::ECF_COULD_NOT_WRITE_FILE);
    EXPECT_EQ(error.additionalInfo, "/dev/full");
}

} // namespace
