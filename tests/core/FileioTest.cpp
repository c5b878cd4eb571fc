/*
 * Tests for TFile, a buffered binary file. Each test creates a file in a scratch folder, with
 * writeWholeFile or with TFile itself. It then reads, seeks, jumps, writes or erases through TFile
 * and checks the byte counts, the position, the end-of-file flag and the error flag. Reads pass
 * through a buffer of kReadBufferSize bytes, so some tests cross its refills and seek both inside
 * and outside it. hasError behaves as a flag that reading clears: a failure is reported once, and
 * the next call returns false until something else fails. A file must be opened by assignName or
 * assignRegularFile, or created by rewrite, before it is used.
 */
#include "core/Fileio.h"

#include "platform/apStreams.h"
#include "support/qvTestFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <numeric>
#include <string>
#include <vector>

using qv::TFile;
using qv::TMemoryStream;
using namespace qvtest;

namespace {

// Byte i is i * 31 + i / 256, truncated to 8 bits. Neighbouring bytes therefore differ, and the
// pattern shifts by one every 256 bytes, so a misplaced read shows up. For example, i = 257 gives
// (7967 + 1) mod 256 = 32.
std::vector<uint8_t> countingBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
    return bytes;
}

} // namespace

TEST(TFile, readPastTheEndDeliversTheRestAndSetsEndOfFile) {
    TScratchFolder folder;
    const auto path = folder.file("a.bin");
    const std::vector<uint8_t> data = countingBytes(100);
    writeWholeFile(path, data);

    TFile file;
    file.assignName(path);
    ASSERT_FALSE(file.hasError());
    EXPECT_EQ(file.size(), 100);
    file.seek(96);
    uint8_t buffer[10] = {};
    int64_t got = -1;
    // Only 4 bytes lie between position 96 and the end of the 100-byte file. So got is 4, not 10,
    // and this short read sets the end-of-file flag.
    file.read(buffer, 10, got);
    EXPECT_EQ(got, 4);
    EXPECT_TRUE(file.isEndOfFile());
    EXPECT_EQ(buffer[0], data[96]);
    EXPECT_EQ(buffer[3], data[99]);
    // At the end, a further read delivers zero bytes instead of raising an error.
    file.read(buffer, 1, got);
    EXPECT_EQ(got, 0);

    // Back inside the buffer: reading goes on.
    file.seek(50);
    EXPECT_FALSE(file.isEndOfFile());
    EXPECT_EQ(file.getPosition(), 50);
    file.read(buffer, 10, got);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(buffer[0], data[50]);
    EXPECT_EQ(file.getPosition(), 60);
}

TEST(TFile, readsAcrossReadBufferBoundaries) {
    TScratchFolder folder;
    const auto path = folder.file("big.bin");
    // Two full buffers plus 12345 bytes, so the last refill is only partly filled.
    const std::vector<uint8_t> data = countingBytes(static_cast<size_t>(TFile::kReadBufferSize) * 2 + 12345);
    writeWholeFile(path, data);

    TFile file;
    file.assignName(path);
    std::vector<uint8_t> back(data.size());
    int64_t at = 0;
    int64_t got = 0;
    // Odd piece sizes so that pieces straddle the buffer refills.
    for (int64_t piece = 1; at < static_cast<int64_t>(data.size()); piece = piece * 3 % 70001 + 1) {
        // Piece sizes follow piece * 3 mod 70001 + 1, giving 1, 4, 13, 40, 121 and so on, then
        // wander below 70001. The last piece is cut down to the bytes that remain.
        file.read(back.data() + at, std::min<int64_t>(piece, static_cast<int64_t>(data.size()) - at), got);
        ASSERT_GT(got, 0);
        at += got;
        // After every piece, the position must equal the number of bytes delivered so far,
        // whatever state the buffer is in.
        ASSERT_EQ(file.getPosition(), at);
    }
    EXPECT_EQ(back, data);

    // A seek outside the buffer reads from the file again.
    file.seek(5);
    uint8_t byte = 0;
    file.read(&byte, 1, got);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(byte, data[5]);
    // jump moves relative to the current position. After reading byte 5 the position is 6, so
    // jumping by two buffer sizes lands at 6 + 2 * kReadBufferSize.
    file.jump(TFile::kReadBufferSize * 2);
    file.read(&byte, 1, got);
    EXPECT_EQ(byte, data[6 + TFile::kReadBufferSize * 2]);
}

TEST(TFile, seekAtOrPastTheEndSetsEndOfFile) {
    TScratchFolder folder;
    const auto path = folder.file("s.bin");
    writeWholeFile(path, countingBytes(10));
    TFile file;
    file.assignName(path);
    // Seeking to exactly the size, 10 here, already counts as end of file.
    file.seek(10);
    EXPECT_TRUE(file.isEndOfFile());
    uint8_t byte;
    int64_t got = -1;
    file.read(&byte, 1, got);
    EXPECT_EQ(got, 0);
    file.seek(3);
    EXPECT_FALSE(file.isEndOfFile());
    file.seek(1000);
    EXPECT_TRUE(file.isEndOfFile());
    // A negative position sets the error flag.
    file.seek(-1);
    EXPECT_TRUE(file.hasError());
}

TEST(TFile, hasErrorReportsOnceAndOpensClearIt) {
    TScratchFolder folder;
    TFile file;
    file.assignName(folder.file("missing.bin"));
    // The failed open of the missing file is reported on the first call. The second call returns
    // false, because reading the flag clears it.
    EXPECT_TRUE(file.hasError());
    EXPECT_FALSE(file.hasError());
    uint8_t byte;
    int64_t got = -1;
    // Reading a file that never opened delivers zero bytes and raises the error again.
    file.read(&byte, 1, got);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(file.hasError());
    // A folder is not a file to read.
    file.assignName(folder.file(""));
    EXPECT_TRUE(file.hasError());
}

TEST(TFile, writesAndCachesTheSizeUntilTheNextWrite) {
    TScratchFolder folder;
    const auto path = folder.file("w.bin");
    TFile file;
    file.assignName(path);
    // assignName fails on a name that does not exist yet. rewrite then creates the file empty and
    // leaves no error.
    EXPECT_TRUE(file.hasError());
    file.rewrite();
    ASSERT_FALSE(file.hasError());
    EXPECT_EQ(file.size(), 0);
    const std::vector<uint8_t> data = countingBytes(1000);
    int64_t put = 0;
    file.write(data.data(), 1000, put);
    EXPECT_EQ(put, 1000);
    // The size follows the write at once, without closing or reopening.
    EXPECT_EQ(file.size(), 1000);
    file.seek(0);
    std::vector<uint8_t> back(1000);
    int64_t got = 0;
    // The read goes through the same handle that just wrote, after a seek back to 0.
    file.read(back.data(), 1000, got);
    EXPECT_EQ(back, data);
    file.close();
    // After close, the file on disk holds exactly the written bytes.
    EXPECT_EQ(readWholeFile(path), data);
}

TEST(TFile, writeAfterAReadLandsAtTheReadPosition) {
    TScratchFolder folder;
    const auto path = folder.file("rw.bin");
    TFile file;
    file.assignName(path);
    file.rewrite();
    std::vector<uint8_t> data(100, 1);
    int64_t done = 0;
    file.write(data.data(), 100, done);
    file.seek(0);
    uint8_t piece[10];
    file.read(piece, 10, done);
    const uint8_t mark[2] = {7, 7};
    // The position is 10 after reading 10 bytes, not the end of the buffered bytes, and the write
    // lands there. Bytes 10 and 11 become 7 and the file keeps its 100-byte size.
    file.write(mark, 2, done);
    EXPECT_EQ(file.getPosition(), 12);
    file.close();
    const std::vector<uint8_t> back = readWholeFile(path);
    ASSERT_EQ(back.size(), 100u);
    EXPECT_EQ(back[9], 1);
    EXPECT_EQ(back[10], 7);
    EXPECT_EQ(back[11], 7);
    EXPECT_EQ(back[12], 1);
}

TEST(TFile, writesAMemoryStreamInPieces) {
    TScratchFolder folder;
    const auto path = folder.file("m.bin");
    TMemoryStream stream;
    // 5 MiB of data is put into the memory stream and then written to the file in a single
    // write(stream) call.
    const std::vector<uint8_t> data = countingBytes(5 * 1024 * 1024);
    stream.write(data.data(), static_cast<int64_t>(data.size()));
    TFile file;
    file.assignName(path);
    file.rewrite();
    EXPECT_TRUE(file.write(stream));
    file.close();
    EXPECT_EQ(readWholeFile(path), data);

    // A closed file takes nothing.
    EXPECT_FALSE(file.write(stream));
    // An empty stream reports success even on the closed file.
    TMemoryStream empty;
    EXPECT_TRUE(file.write(empty));
}

TEST(TFile, eraseRemovesTheFile) {
    TScratchFolder folder;
    const auto path = folder.file("e.bin");
    writeWholeFile(path, {1, 2, 3});
    TFile file;
    file.assignName(path);
    file.erase();
    EXPECT_FALSE(file.hasError());
    EXPECT_FALSE(std::filesystem::exists(path));
    // A second erase of the already removed file sets the error flag.
    file.erase();
    EXPECT_TRUE(file.hasError());
}

// Only a regular file opens for reading: a pipe (which would block), a
// device or a folder leave the file closed with an error, at once.
TEST(TFile, assignRegularFileOpensOnlyRegularFiles) {
    TScratchFolder folder;
    const auto path = folder.file("a.bin");
    writeWholeFile(path, countingBytes(10));
    TFile file;
    file.assignRegularFile(path);
    EXPECT_FALSE(file.hasError());
    uint8_t bytes[10] = {};
    int64_t got = 0;
    file.read(bytes, 10, got);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 10), countingBytes(10));

    const auto pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& other : {pipe.string(), std::string("/dev/zero"), folder.file("").string(),
                                     folder.file("missing").string()}) {
        // Each of the four candidates must leave the error flag set and deliver no bytes: a named
        // pipe, a character device, the folder itself and a missing name.
        file.assignRegularFile(other);
        EXPECT_TRUE(file.hasError()) << other;
        file.read(bytes, 10, got);
        EXPECT_EQ(got, 0) << other;
    }
}
