#pragma once

#include "core/suFileWriter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TStream;

// Writes a byte stream as a file of blocks of at most `blockSize` bytes, each
// stored run-length packed (or raw when packing finds no memory). A block
// header is a flag byte (1 packed, 0 stored), the raw length, and for packed
// blocks the packed length, all little-endian; no file header.
class TCompressedFileWriter : public TFileWriter {
public:
    // blockSize must be at least 1.
    explicit TCompressedFileWriter(int32_t blockSize);
    ~TCompressedFileWriter() override;
    TCompressedFileWriter(const TCompressedFileWriter&) = delete;
    TCompressedFileWriter& operator=(const TCompressedFileWriter&) = delete;

    // With `erase` a new empty file (an existing one replaced); otherwise an
    // existing file opened for writing at position 0. Bytes still buffered
    // for the previous stream are dropped.
    bool openFile(const std::filesystem::path& fileName, bool erase) override;
    // Writes into a stream that stays the caller's.
    void attachStream(TStream* stream);
    // The most memory that packing one block may take (no limit by default);
    // a block whose packing would need more is stored as it is, as it is when
    // the memory cannot be had.
    void setPackingMemoryLimit(int64_t bytes) { FPackingMemoryLimit = bytes; }

    bool write(const void* data, int64_t size) override;
    // Writes the buffered bytes as one block.
    bool flush() override;
    // Moves the stream to an absolute offset without flushing.
    bool seek(int64_t offset) override;
    bool seekToEnd() override;
    // The stream position (buffered bytes not counted); 0 without a stream.
    int64_t getPosition() override;
    std::string getLatestErrorMessage() override { return FLatestErrorMessage; }

private:
    TStream* FDataStream = nullptr;
    std::unique_ptr<TStream> FOwnedStream;
    // The bytes of the block being gathered; it grows with what is written,
    // up to the block size, so that a short stream written with a large
    // block size does not take the memory of a whole block.
    std::unique_ptr<uint8_t[]> FWriteBufferMemory;
    int32_t FWriteBufferCapacity = 0;
    // Where blocks are packed while the memory limit allows the largest
    // packed block; made at the first flush, as large as the blocks packed
    // so far need.
    std::unique_ptr<uint8_t[]> FPackingBuffer;
    int64_t FPackingCapacity = 0;
    int32_t FWriteBufferUsage = 0;
    int32_t FBlockSize;
    int64_t FPackingMemoryLimit = INT64_MAX;
    std::string FLatestErrorMessage;

    bool requireStream();
    // Room in the write buffer for `bytes` more bytes (at most to the block
    // size); the buffered bytes stay. False when the memory cannot be had.
    bool requireWriteRoom(int64_t bytes);
    bool requirePackingBuffer(int32_t rawLength);
    // Packing a block of rawLength bytes goes into the kept buffer (the
    // memory limit allows the largest block).
    bool canPackInPlace(int32_t rawLength);
    // Writes one block of the bytes, packed when the encoder succeeds.
    bool writeBlock(const uint8_t* data, int32_t rawLength);
};

} // namespace qv
