/*
 * Tests the chunk file format, in which a chunk is a four-byte name, a 32-bit little-endian length
 * that counts those eight header bytes, and then the data. Chunk creators supply bytes from
 * memory, from a file or nothing at all, and TChunkFileCreator writes them out. TChunkFileReader
 * with TChunkReader walks a file back chunk by chunk, and TFileBasedChunkReader copies the rest of
 * a chunk into a file. The tests pin the byte layout, the error codes and texts, and that damaged
 * or cut files end a walk with an error instead of looping.
 */
#include "core/cfChunkCreator.h"
#include "core/cfChunkFileCreator.h"
#include "core/cfChunkFileDefinitions.h"
#include "core/cfChunkFileReader.h"
#include "core/cfChunkReader.h"

#include "appframe/laLanguageManagement.h"
#include "support/qvTestBytes.h"
#include "support/qvTestFolders.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace qv;
using namespace qvtest;

namespace {

using Code = TChunkFileErrorCode;

// Deterministic filler where byte i is the low 8 bits of i * 13 + i / 1000; for example, byte 1001
// is (13013 + 1) mod 256 = 214.
std::vector<uint8_t> sampleBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 1000);
    return bytes;
}

// Builds a chunk by hand. A length of 0 or more replaces the correct 8 + data size, so tests can
// write lengths that disagree with the data.
std::vector<uint8_t> chunk(const std::string& name, const std::vector<uint8_t>& data, int64_t length = -1) {
    std::vector<uint8_t> bytes(name.begin(), name.end());
    appendLittleEndian32(bytes,
                         static_cast<uint32_t>(length >= 0 ? length : 8 + static_cast<int64_t>(data.size())));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// What walk saw of one chunk: position is where its name begins, and length includes the 8 header
// bytes.
struct TWalkedChunk {
    std::string name;
    int64_t position;
    int64_t length;
    std::vector<uint8_t> data;
};

// Walks a chunk file as the stores do: header, data, on to the next chunk
// while the position is below the file size. Fails the test if the walk does
// not move forward.
TChunkFileError walk(const std::filesystem::path& path, std::vector<TWalkedChunk>& chunks) {
    // Reads the chunk at the current position and copies its length - 8 data bytes, then jumps to
    // position + length. The first error ends the walk and is returned, and chunks read before it
    // stay in chunks.
    TChunkFileReader reader;
    TChunkFileError error = reader.openFile(path);
    if (error.code != Code::ECF_NONE) return error;
    while (reader.getCurrentPosition() < reader.getFileSize()) {
        TChunkReader chunkReader;
        error = chunkReader.initialize(reader);
        if (error.code != Code::ECF_NONE) return error;
        TWalkedChunk walked{chunkReader.getName(), chunkReader.getPosition(), chunkReader.getLength(), {}};
        walked.data.resize(static_cast<size_t>(walked.length - 8));
        error = chunkReader.getData(walked.data.data(), walked.length - 8);
        if (error.code != Code::ECF_NONE) return error;
        chunks.push_back(walked);
        const int64_t next = walked.position + walked.length;
        EXPECT_GT(next, walked.position);
        // Without this check, a chunk whose length reads as 0 would be read again at the same
        // position forever.
        if (next <= walked.position) return {Code::ECF_FAILED, "no progress"};
        error = reader.setCurrentPosition(next);
        if (error.code != Code::ECF_NONE) return error;
    }
    return {};
}

} // namespace

TEST(TChunkFileCreator, chunkOfTenBytesTakesEighteen) {
    TScratchFolder folder;
    const auto path = folder.file("a.chunks");
    TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile(path).code, Code::ECF_NONE);
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    TMemoryBasedChunkCreator source;
    source.setDataPointer(data.data(), 10);
    ASSERT_EQ(creator.writeChunk("ABCD", source).code, Code::ECF_NONE);
    // After writing, the source holds where its chunk began (0) and its full length, 8 + 10 = 18,
    // which is 0x12 in the length field.
    EXPECT_EQ(source.getPosition(), 0);
    EXPECT_EQ(source.getLength(), 18);
    EXPECT_EQ(creator.getCurrentPosition(), 18);
    creator.closeFile();
    EXPECT_EQ(readWholeFile(path),
              (std::vector<uint8_t>{0x41, 0x42, 0x43, 0x44, 0x12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(TChunkFileCreator, emptyChunkHasLengthEight) {
    TScratchFolder folder;
    const auto path = folder.file("e.chunks");
    TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile(path).code, Code::ECF_NONE);
    // A plain TChunkCreator supplies no data, so the chunk is only its 8-byte header.
    TChunkCreator nothing;
    ASSERT_EQ(creator.writeChunk("NONE", nothing).code, Code::ECF_NONE);
    creator.closeFile();
    EXPECT_EQ(readWholeFile(path), chunk("NONE", {}));
}

TEST(TMemoryBasedChunkCreator, servesHeaderThenDataInBufferPieces) {
    const std::vector<uint8_t> header = {7, 8, 9};
    const std::vector<uint8_t> data = sampleBytes(200000);
    TMemoryBasedChunkCreator source;
    source.setHeaderDataPointer(header.data(), 3);
    source.setDataPointer(data.data(), 200000);
    // Each getData call serves one piece: the 3 header bytes alone, then data in pieces of at most
    // 128000 bytes, then 0 to mark the end; 200000 = 128000 + 72000.
    std::vector<uint8_t> buffer(TChunkFileCreator::kBufferSize);
    std::vector<int32_t> pieces;
    int32_t numBytes = -1;
    do {
        ASSERT_EQ(source.getData(buffer.data(), TChunkFileCreator::kBufferSize, numBytes).code,
                  Code::ECF_NONE);
        pieces.push_back(numBytes);
    } while (numBytes > 0 && pieces.size() < 10);
    EXPECT_EQ(pieces, (std::vector<int32_t>{3, 128000, 72000, 0}));

    TScratchFolder folder;
    const auto path = folder.file("h.chunks");
    TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile(path).code, Code::ECF_NONE);
    // The loop above read the source to its end, so the pointers are set again to give the creator
    // the full source.
    source.setHeaderDataPointer(header.data(), 3);
    source.setDataPointer(data.data(), 200000);
    ASSERT_EQ(creator.writeChunk("BIG1", source).code, Code::ECF_NONE);
    creator.closeFile();
    const std::vector<uint8_t> file = readWholeFile(path);
    // 8 header bytes + 3 + 200000 = 200011, and the length field holds the same total.
    ASSERT_EQ(file.size(), 200011u);
    EXPECT_EQ(littleEndian32(file, 4), 200011u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 8, file.begin() + 11), header);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 11));
}

TEST(TChunkFileCreator, refusesNamesThatAreNotFourBytes) {
    TScratchFolder folder;
    const auto path = folder.file("n.chunks");
    TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile(path).code, Code::ECF_NONE);
    TChunkCreator nothing;
    ASSERT_EQ(creator.writeChunk("GOOD", nothing).code, Code::ECF_NONE);
    // Each bad name fails with that name in additionalInfo and writes nothing, so the position
    // stays at 8, the end of GOOD.
    for (const std::string name : {"ABC", "ABCDE", ""}) {
        const TChunkFileError error = creator.writeChunk(name, nothing);
        EXPECT_EQ(error.code, Code::ECF_WRONG_CHUNK_NAME);
        EXPECT_EQ(error.additionalInfo, name);
    }
    EXPECT_EQ(creator.getCurrentPosition(), 8);
    creator.closeFile();
    EXPECT_EQ(readWholeFile(path).size(), 8u);
}

TEST(TChunkFileCreator, withoutAFile) {
    TChunkFileCreator creator;
    TChunkCreator nothing;
    EXPECT_EQ(creator.writeChunk("ABCD", nothing).code, Code::ECF_FILE_NOT_OPENED);
    // Before any open, the position is -1, and closing returns no error.
    EXPECT_EQ(creator.getCurrentPosition(), -1);
    EXPECT_EQ(creator.setCurrentPosition(0).code, Code::ECF_FILE_NOT_OPENED);
    EXPECT_EQ(creator.closeFile().code, Code::ECF_NONE);
    TScratchFolder folder;
    // A file inside a folder that does not exist cannot be opened, and the error names the file.
    const TChunkFileError error = creator.openFile(folder.file("no/such/dir.chunks"));
    EXPECT_EQ(error.code, Code::ECF_COULD_NOT_OPEN_FILE);
    EXPECT_NE(error.additionalInfo.find("dir.chunks"), std::string::npos);
}

TEST(TFileBasedChunkCreator, servesAFileAfterTheHeader) {
    TScratchFolder folder;
    const auto content = folder.file("content.bin");
    const std::vector<uint8_t> data = sampleBytes(300000);
    writeWholeFile(content, data);
    const auto path = folder.file("f.chunks");
    TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile(path).code, Code::ECF_NONE);
    const uint8_t header[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    TFileBasedChunkCreator source;
    source.setHeaderDataPointer(header, 14);
    source.setFile(content);
    // The chunk is the 14 header bytes followed by the file's contents, for a length of 8 + 14 +
    // 300000 = 300022.
    ASSERT_EQ(creator.writeChunk("BCI2", source).code, Code::ECF_NONE);

    // A missing file fails the chunk, whose length field stays 0.
    TFileBasedChunkCreator missing;
    missing.setFile(folder.file("missing.png"));
    const TChunkFileError error = creator.writeChunk("BCIA", missing);
    EXPECT_EQ(error.code, Code::ECF_COULD_NOT_OPEN_FILE);
    EXPECT_NE(error.additionalInfo.find("missing.png"), std::string::npos);
    creator.closeFile();

    const std::vector<uint8_t> file = readWholeFile(path);
    // The failed chunk still adds its 8-byte header at 300022, so the file totals 300030 and its
    // length field sits at 300026.
    ASSERT_EQ(file.size(), 8u + 14 + 300000 + 8);
    EXPECT_EQ(littleEndian32(file, 4), 8u + 14 + 300000);
    EXPECT_EQ(file[8], 1);
    // The file's data begins after the 8 header bytes and the 14 chunk header bytes, at 22.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 22));
    EXPECT_EQ(littleEndian32(file, 300022 + 4), 0u);
}

TEST(TChunkFileError, textsNameTheFileInBrackets) {
    struct Case {
        Code code;
        const char* key;
    };
    const Case cases[] = {
        {Code::ECF_FILE_NOT_OPENED, "STRING_CONST.0283"},
        {Code::ECF_COULD_NOT_OPEN_FILE, "STRING_CONST.0284"},
        {Code::ECF_COULD_NOT_READ_FILE, "STRING_CONST.0285"},
        {Code::ECF_COULD_NOT_WRITE_FILE, "STRING_CONST.0286"},
        {Code::ECF_WRONG_CHUNK_NAME, "STRING_CONST.0287"},
        {Code::ECF_FAILED, "STRING_CONST.0288"},
    };
    for (const Case& c : cases) {
        // With an empty additionalInfo the text is the message alone; otherwise the info follows
        // in brackets after a space.
        EXPECT_EQ(getErrorText({c.code, ""}), getText(c.key));
        EXPECT_EQ(getErrorText({c.code, "C:\\x.brc"}), getText(c.key) + " (C:\\x.brc)");
    }
    // One message is also checked word for word.
    EXPECT_EQ(getErrorText({Code::ECF_COULD_NOT_OPEN_FILE, "C:\\x.brc"}),
              "The file cannot be opened. (C:\\x.brc)");
    // ECF_NONE gives an empty text whatever additionalInfo holds.
    EXPECT_EQ(getErrorText({Code::ECF_NONE, "ignored"}), "");
}

TEST(TChunkFileReader, walksChunksAndPeeks) {
    TScratchFolder folder;
    const auto path = folder.file("w.chunks");
    // Three chunks: BRCN of 12 bytes at 0, EMPT of 8 at 12, and DATA of 1008 at 20.
    std::vector<uint8_t> file = chunk("BRCN", {0, 0, 0, 0});
    for (const auto& c : {chunk("EMPT", {}), chunk("DATA", sampleBytes(1000))})
        file.insert(file.end(), c.begin(), c.end());
    writeWholeFile(path, file);

    std::vector<TWalkedChunk> chunks;
    ASSERT_EQ(walk(path, chunks).code, Code::ECF_NONE);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].name, "BRCN");
    EXPECT_EQ(chunks[0].length, 12);
    EXPECT_EQ(chunks[1].name, "EMPT");
    EXPECT_EQ(chunks[1].position, 12);
    EXPECT_EQ(chunks[1].length, 8);
    EXPECT_EQ(chunks[2].position, 20);
    EXPECT_EQ(chunks[2].data, sampleBytes(1000));

    TChunkFileReader reader;
    ASSERT_EQ(reader.openFile(path).code, Code::ECF_NONE);
    EXPECT_EQ(reader.getFileSize(), static_cast<int64_t>(file.size()));
    std::string name;
    ASSERT_EQ(reader.setCurrentPosition(12).code, Code::ECF_NONE);
    // Peeking reads the name without moving, while getChunkName reads it and moves past its four
    // bytes, from 12 to 16.
    ASSERT_EQ(reader.peekChunkName(name).code, Code::ECF_NONE);
    EXPECT_EQ(name, "EMPT");
    EXPECT_EQ(reader.getCurrentPosition(), 12);
    ASSERT_EQ(reader.getChunkName(name).code, Code::ECF_NONE);
    EXPECT_EQ(reader.getCurrentPosition(), 16);
    // A peek that cannot read leaves the position too.
    ASSERT_EQ(reader.setCurrentPosition(reader.getFileSize() - 2).code, Code::ECF_NONE);
    // Only two bytes remain, fewer than the four of a name.
    EXPECT_EQ(reader.peekChunkName(name).code, Code::ECF_COULD_NOT_READ_FILE);
    EXPECT_EQ(reader.getCurrentPosition(), reader.getFileSize() - 2);
}

TEST(TChunkFileReader, withoutAFile) {
    TChunkFileReader reader;
    uint8_t byte;
    EXPECT_EQ(reader.getData(&byte, 1).code, Code::ECF_FILE_NOT_OPENED);
    EXPECT_EQ(reader.getCurrentPosition(), -1);
    // Without an open file, reads fail, the position is -1 and the size is 0.
    EXPECT_EQ(reader.getFileSize(), 0);
    EXPECT_EQ(reader.setCurrentPosition(0).code, Code::ECF_FILE_NOT_OPENED);
    TScratchFolder folder;
    const TChunkFileError error = reader.openFile(folder.file("missing.brc"));
    EXPECT_EQ(error.code, Code::ECF_COULD_NOT_OPEN_FILE);
    EXPECT_NE(error.additionalInfo.find("missing.brc"), std::string::npos);
    TChunkReader chunkReader;
    EXPECT_EQ(chunkReader.initialize(reader).code, Code::ECF_FILE_NOT_OPENED);
}

TEST(TChunkFileReader, shortReadsAreErrors) {
    TScratchFolder folder;
    const auto path = folder.file("s.chunks");
    writeWholeFile(path, {1, 2, 3});
    TChunkFileReader reader;
    ASSERT_EQ(reader.openFile(path).code, Code::ECF_NONE);
    // Eight bytes are asked of a 3-byte file, and the short read is an error naming the file
    // rather than a partial success.
    uint8_t bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    const TChunkFileError error = reader.getData(bytes, 8);
    EXPECT_EQ(error.code, Code::ECF_COULD_NOT_READ_FILE);
    EXPECT_NE(error.additionalInfo.find("s.chunks"), std::string::npos);
    TChunkReader chunkReader;
    // At the end of the file there is no header to read, so the chunk reader fails too.
    ASSERT_EQ(reader.setCurrentPosition(3).code, Code::ECF_NONE);
    EXPECT_EQ(chunkReader.initialize(reader).code, Code::ECF_COULD_NOT_READ_FILE);
}

TEST(TChunkFileReader, refusesLengthsThatDoNotFitTheFile) {
    TScratchFolder folder;
    const auto path = folder.file("bad.chunks");
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    // Each case is a single chunk whose length cannot be right: below the 8-byte header, past the
    // bytes written, large enough to set the top bit, or cut after two of its four bytes.
    const std::vector<Case> cases = {
        {"length 0", chunk("ZERO", {}, 0)},
        {"length 7", chunk("SEVN", {1, 2}, 7)},
        {"length past the end", chunk("LONG", {1, 2, 3}, 12)},
        {"length with the top bit set", chunk("HUGE", {1, 2, 3}, 0x80000010)},
        {"largest length", chunk("HUGE", {1, 2, 3}, 0xFFFFFFFF)},
        {"length cut short", {'C', 'U', 'T', '!', 12, 0}},
    };
    for (const Case& c : cases) {
        writeWholeFile(path, c.file);
        std::vector<TWalkedChunk> chunks;
        const TChunkFileError error = walk(path, chunks);
        // Each case is refused as a read error before any chunk is collected.
        EXPECT_EQ(error.code, Code::ECF_COULD_NOT_READ_FILE) << c.what;
        EXPECT_TRUE(chunks.empty()) << c.what;
    }
    // A chunk that ends exactly at the end of the file is fine.
    writeWholeFile(path, chunk("FINE", {1, 2, 3}));
    // Length 11 for an 11-byte file.
    std::vector<TWalkedChunk> chunks;
    EXPECT_EQ(walk(path, chunks).code, Code::ECF_NONE);
}

TEST(TChunkFileReader, damagedFilesEndTheWalkWithoutHanging) {
    TScratchFolder folder;
    const auto path = folder.file("d.chunks");
    std::vector<uint8_t> good;
    for (int i = 0; i < 6; ++i) {
        // Six chunks, CH0_ to CH5_, with 0, 37, ... 185 data bytes, so their boundaries fall at
        // varied offsets.
        const auto c = chunk("CH" + std::to_string(i) + "_", sampleBytes(static_cast<size_t>(i * 37)));
        good.insert(good.end(), c.begin(), c.end());
    }
    // Every truncation: whole chunks before the cut are read, a cut chunk is an error.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        writeWholeFile(path,
                       std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
        std::vector<TWalkedChunk> chunks;
        const TChunkFileError error = walk(path, chunks);
        // covered sums the lengths of the chunks read. A clean walk must cover exactly the cut, as
        // a cut at 8 leaves just CH0_, while a failed walk stops before the cut chunk.
        int64_t covered = 0;
        for (const auto& c : chunks)
            covered += c.length;
        if (error.code == Code::ECF_NONE)
            EXPECT_EQ(covered, static_cast<int64_t>(cut));
        else
            EXPECT_LT(covered, static_cast<int64_t>(cut));
    }
    // With a fixed seed, each of 500 rounds overwrites 3 random positions with random bytes.
    std::mt19937 random(3);
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> damaged = good;
        for (int f = 0; f < 3; ++f)
            damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        writeWholeFile(path, damaged);
        std::vector<TWalkedChunk> chunks;
        // The walk's result does not matter here, only that it ends. Each chunk takes at least 8
        // bytes, so a walk that keeps moving forward collects at most size / 8 chunks.
        walk(path, chunks);
        EXPECT_LE(chunks.size(), damaged.size() / 8);
    }
}

TEST(TFileBasedChunkReader, storesTheRestOfTheChunk) {
    TScratchFolder folder;
    const auto path = folder.file("s.chunks");
    const std::vector<uint8_t> data = sampleBytes(300000);
    // An empty chunk, then BCI2 with 300000 data bytes.
    std::vector<uint8_t> file = chunk("EMPT", {});
    const auto big = chunk("BCI2", data);
    file.insert(file.end(), big.begin(), big.end());
    writeWholeFile(path, file);

    TChunkFileReader reader;
    ASSERT_EQ(reader.openFile(path).code, Code::ECF_NONE);
    TFileBasedChunkReader empty;
    ASSERT_EQ(empty.initialize(reader).code, Code::ECF_NONE);
    // Storing an empty chunk still creates the file, with 0 bytes.
    ASSERT_EQ(empty.store(folder.file("empty.out")).code, Code::ECF_NONE);
    EXPECT_TRUE(std::filesystem::exists(folder.file("empty.out")));
    EXPECT_EQ(std::filesystem::file_size(folder.file("empty.out")), 0u);

    TFileBasedChunkReader withHeader;
    ASSERT_EQ(withHeader.initialize(reader).code, Code::ECF_NONE);
    uint8_t header[14];
    // The first 14 data bytes are read first, so store copies only the data from 14 on and leaves
    // the file reader at the end of the file.
    ASSERT_EQ(withHeader.getData(header, 14).code, Code::ECF_NONE);
    ASSERT_EQ(withHeader.store(folder.file("rest.out")).code, Code::ECF_NONE);
    EXPECT_EQ(readWholeFile(folder.file("rest.out")), std::vector<uint8_t>(data.begin() + 14, data.end()));
    EXPECT_EQ(reader.getCurrentPosition(), reader.getFileSize());

    // Storing into a missing folder fails and names the target file.
    const TChunkFileError error = withHeader.store(folder.file("no/dir/x.out"));
    EXPECT_EQ(error.code, Code::ECF_COULD_NOT_OPEN_FILE);
    EXPECT_NE(error.additionalInfo.find("x.out"), std::string::npos);
}
