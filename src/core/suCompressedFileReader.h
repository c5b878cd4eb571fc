#pragma once

#include "core/suFileReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TStream;

// Reads the byte stream of a block file written by TCompressedFileWriter
// with the same block size. The file is treated as untrusted: a block whose
// header, length or packed data does not hold together is an error.
class TCompressedFileReader : public TFileReader {
public:
    // blockSize must be at least 1.
    explicit TCompressedFileReader(int32_t blockSize);
    ~TCompressedFileReader() override;
    TCompressedFileReader(const TCompressedFileReader&) = delete;
    TCompressedFileReader& operator=(const TCompressedFileReader&) = delete;

    bool openFile(const std::filesystem::path& fileName) override;
    // Reads from a stream that stays the caller's, moved to its start when asked.
    void attachStream(TStream* stream, bool seekToStart);

    // Moves the stream to an absolute offset, which must be a block start;
    // what is left of the current block is discarded.
    bool seek(int64_t offset) override;
    bool skip(int64_t numBytes) override;
    bool read(void* data, int64_t size) override;
    // No byte left in the current block and no further block; empty blocks
    // are passed over. A block that cannot be read leaves it false.
    bool isAtEnd() override;
    std::string getLatestErrorMessage() override { return FLatestErrorMessage; }

private:
    TStream* FDataStream = nullptr;
    std::unique_ptr<TStream> FOwnedStream;
    // The expanded block that the caller reads from in pieces; as large as
    // the largest such block so far (at most the block size), so that a short
    // stream read with a large block size does not take a whole block's memory.
    std::unique_ptr<uint8_t[]> FReadBufferMemory;
    uint32_t FReadBufferCapacity = 0;
    int32_t FReadBufferUsage = 0;
    int32_t FReadBufferIndex = 0;
    int32_t FBlockSize;
    std::string FLatestErrorMessage;
    std::unique_ptr<uint8_t[]> FPackedBuffer;
    uint32_t FPackedCapacity = 0;

    bool requireStream();
    // Room for an expanded block of rawLength bytes; false (with the error
    // text) when the memory cannot be had.
    bool requireReadBuffer(uint32_t rawLength);
    bool readNextBlock();
    bool readNextBlock(uint8_t* direct, int64_t directRoom, int64_t* directLength);
    // Reads exactly count bytes; false (and nothing else said) when fewer came.
    bool readExactly(void* target, int64_t count);
};

} // namespace qv
