/*
 * Turns a stream of bytes into a sequence of blocks of at most the block size, each written after
 * a small header and packed by the run-length encoder when it can be. write gathers bytes in a
 * buffer that grows as needed and hands each full buffer to flush. When nothing is buffered and a
 * whole block of the caller's bytes is at hand, write packs that block straight from them instead.
 * writeBlock packs either into a buffer kept across blocks or into one-off memory under the limit.
 * Every call needs a stream from openFile or attachStream.
 */
#include "core/suCompressedFileWriter.h"

#include "appframe/laLanguageManagement.h"
#include "core/apRleCompression.h"
#include "platform/apStreams.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

namespace qv {

namespace {

// The low byte comes first; for example 0x00012345 becomes 45 23 01 00.
void putLittleEndian32(uint8_t* target, uint32_t value) {
    target[0] = static_cast<uint8_t>(value);
    target[1] = static_cast<uint8_t>(value >> 8);
    target[2] = static_cast<uint8_t>(value >> 16);
    target[3] = static_cast<uint8_t>(value >> 24);
}

} // namespace

TCompressedFileWriter::TCompressedFileWriter(int32_t blockSize) : FBlockSize(blockSize) {
    // With a block size of 0, write could never take a byte, and its loop would not advance.
    if (blockSize < 1) throw std::invalid_argument("The block size of a block file must be at least 1");
}

TCompressedFileWriter::~TCompressedFileWriter() {
    // The last, partly filled block is written here; a failure can't be reported from a
    // destructor.
    flush();
}

bool TCompressedFileWriter::requireStream() {
    if (FDataStream) return true;
    FLatestErrorMessage = getText("STRING_CONST.general.error.fileNotOpened");
    return false;
}

bool TCompressedFileWriter::openFile(const std::filesystem::path& fileName, bool erase) {
    FLatestErrorMessage.clear();
    // The buffer is released, not flushed, so bytes gathered for the previous stream never reach
    // the new file.
    FWriteBufferMemory.reset();
    FWriteBufferCapacity = 0;
    FWriteBufferUsage = 0;
    // Cleared before the new stream is made, so that if opening throws, later calls stop in
    // requireStream instead of using the released stream.
    FDataStream = nullptr;
    FOwnedStream.reset();
    try {
        FOwnedStream = std::make_unique<TFileStream>(fileName, erase ? TFileStream::TMode::fmCreate
                                                                     : TFileStream::TMode::fmOpenWrite);
    } catch (const std::exception& e) {
        FLatestErrorMessage = e.what();
        return false;
    }
    FDataStream = FOwnedStream.get();
    return true;
}

void TCompressedFileWriter::attachStream(TStream* stream) {
    // Buffered bytes stay and go to the attached stream at the next flush.
    FOwnedStream.reset();
    FDataStream = stream;
}

bool TCompressedFileWriter::write(const void* data, int64_t size) {
    FLatestErrorMessage.clear();
    if (!requireStream()) return false;
    const auto* source = static_cast<const uint8_t*>(data);
    int64_t done = 0;
    while (done < size) {
        // Whole blocks are packed straight from the caller's bytes.
        if (FWriteBufferUsage == 0 && size - done >= FBlockSize && canPackInPlace(FBlockSize)) {
            if (!writeBlock(source + done, FBlockSize)) return false;
            done += FBlockSize;
            continue;
        }
        // n never exceeds the room left in the block, so the usage never passes the block size.
        const int64_t n = std::min<int64_t>(size - done, FBlockSize - FWriteBufferUsage);
        if (!requireWriteRoom(n)) {
            FLatestErrorMessage = getText("STRING_CONST.000D");
            return false;
        }
        std::memcpy(FWriteBufferMemory.get() + FWriteBufferUsage, source + done, static_cast<size_t>(n));
        FWriteBufferUsage += static_cast<int32_t>(n);
        done += n;
        // A full block is flushed at once, so the next round starts with an empty buffer and may
        // take the direct route.
        if (FWriteBufferUsage == FBlockSize && !flush()) return false;
    }
    return true;
}

bool TCompressedFileWriter::flush() {
    if (FWriteBufferUsage == 0) return true;
    const int32_t rawLength = FWriteBufferUsage;
    // Cleared before the stream check and the write, so a failing flush drops these bytes rather
    // than keeping them for a later call.
    FWriteBufferUsage = 0;
    if (!requireStream()) return false;
    return writeBlock(FWriteBufferMemory.get(), rawLength);
}

bool TCompressedFileWriter::requireWriteRoom(int64_t bytes) {
    const int64_t need = FWriteBufferUsage + bytes;
    // For example, with block size 1000: a first 10-byte write gives capacity 10; 5 more bytes
    // need 15 and give max(15, 20) = 20; growth stops at 1000.
    if (need <= FWriteBufferCapacity) return true;
    // Doubling keeps the copies few; never beyond one block.
    const int64_t capacity =
        std::min<int64_t>(FBlockSize, std::max<int64_t>(need, 2 * int64_t(FWriteBufferCapacity)));
    // The nothrow form yields null instead of throwing, which write turns into its error text.
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
    if (!grown) return false;
    if (FWriteBufferUsage > 0)
        std::memcpy(grown.get(), FWriteBufferMemory.get(), static_cast<size_t>(FWriteBufferUsage));
    FWriteBufferMemory = std::move(grown);
    FWriteBufferCapacity = static_cast<int32_t>(capacity);
    return true;
}

bool TCompressedFileWriter::canPackInPlace(int32_t rawLength) {
    // The limit is weighed against a full block even for a shorter one, and the buffer is only
    // made when the limit allows it.
    return FPackingMemoryLimit >= rleCompressMemoryNeed(FBlockSize) && requirePackingBuffer(rawLength);
}

bool TCompressedFileWriter::writeBlock(const uint8_t* data, int32_t rawLength) {
    std::unique_ptr<uint8_t[]> packed;
    const uint8_t* packedBytes = nullptr;
    int64_t packedLength = 0;
    if (canPackInPlace(rawLength)) {
        // Packed into one buffer kept for all blocks.
        packedLength = rleCompressInto(data, rawLength, FPackingBuffer.get());
        packedBytes = FPackingBuffer.get();
    } else {
        // The memory in packed lives only until this block is written.
        packedLength = rleCompressLimited(data, rawLength, packed, FPackingMemoryLimit);
        packedBytes = packed.get();
    }
    // A packed length of zero is taken to mean the block is stored unpacked.
    const bool isPacked = packedLength != 0;
    // For example, a packed block of 4096 raw bytes that packed to 100 gets the header 01 00 10 00
    // 00 64 00 00 00. A stored block gets only the first 5 bytes.
    uint8_t header[9];
    header[0] = isPacked ? 1 : 0;
    putLittleEndian32(header + 1, static_cast<uint32_t>(rawLength));
    if (isPacked) putLittleEndian32(header + 5, static_cast<uint32_t>(packedLength));
    try {
        FDataStream->writeBuffer(header, isPacked ? 9 : 5);
        if (isPacked)
            FDataStream->writeBuffer(packedBytes, packedLength);
        else
            FDataStream->writeBuffer(data, rawLength);
    } catch (const std::exception& e) {
        FLatestErrorMessage = e.what();
        return false;
    }
    return true;
}

bool TCompressedFileWriter::requirePackingBuffer(int32_t rawLength) {
    const int64_t need = rleMaxPackedLength(rawLength) + 8;
    if (need <= FPackingCapacity) return true;
    // Doubling keeps the allocations few; never beyond the largest block.
    const int64_t capacity =
        std::min<int64_t>(rleMaxPackedLength(FBlockSize) + 8, std::max<int64_t>(need, 2 * FPackingCapacity));
    // The old contents aren't needed, since every block is packed from scratch. On failure the
    // capacity drops to 0, so the next call tries the allocation again.
    FPackingBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
    FPackingCapacity = FPackingBuffer ? capacity : 0;
    return FPackingBuffer != nullptr;
}

bool TCompressedFileWriter::seek(int64_t offset) {
    FLatestErrorMessage.clear();
    if (!requireStream()) return false;
    try {
        FDataStream->setPosition(offset);
    } catch (const std::exception& e) {
        FLatestErrorMessage = e.what();
        return false;
    }
    return true;
}

bool TCompressedFileWriter::seekToEnd() {
    FLatestErrorMessage.clear();
    if (!requireStream()) return false;
    // Flushed first, so the buffered block is written before the end is taken as the new position.
    if (!flush()) return false;
    try {
        FDataStream->seek(0, TSeekOrigin::soEnd);
    } catch (const std::exception& e) {
        FLatestErrorMessage = e.what();
        return false;
    }
    return true;
}

int64_t TCompressedFileWriter::getPosition() {
    if (!FDataStream) return 0;
    try {
        return FDataStream->getPosition();
    } catch (const std::exception& e) {
        FLatestErrorMessage = e.what();
        return 0;
    }
}

} // namespace qv
