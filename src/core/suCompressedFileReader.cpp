#include "core/suCompressedFileReader.h"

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

uint32_t getLittleEndian32(const uint8_t* source) {
    return static_cast<uint32_t>(source[0]) | static_cast<uint32_t>(source[1]) << 8 |
           static_cast<uint32_t>(source[2]) << 16 | static_cast<uint32_t>(source[3]) << 24;
}

constexpr int64_t kSkipPieceSize = 65536;

} // namespace

TCompressedFileReader::TCompressedFileReader(int32_t blockSize) : FBlockSize(blockSize) {
    if (blockSize < 1) throw std::invalid_argument("The block size of a block file must be at least 1");
}

TCompressedFileReader::~TCompressedFileReader() = default;

bool TCompressedFileReader::requireStream() {
    if (FDataStream) return true;
    FLatestErrorMessage = getText("STRING_CONST.general.error.fileNotOpened");
    return false;
}

bool TCompressedFileReader::openFile(const std::filesystem::path& fileName) {
    FLatestErrorMessage.clear();
    FDataStream = nullptr;
    FOwnedStream.reset();
    FReadBufferUsage = 0;
    FReadBufferIndex = 0;
    try {
        FOwnedStream = std::make_unique<TFileStream>(fileName, TFileStream::TMode::fmOpenRead);
    } catch (const std::exception& e) {
        FLatestErrorMessage = e.what();
        return false;
    }
    FDataStream = FOwnedStream.get();
    return true;
}

void TCompressedFileReader::attachStream(TStream* stream, bool seekToStart) {
    FOwnedStream.reset();
    FDataStream = stream;
    FReadBufferUsage = 0;
    FReadBufferIndex = 0;
    if (stream && seekToStart) stream->setPosition(0);
}

bool TCompressedFileReader::seek(int64_t offset) {
    FLatestErrorMessage.clear();
    if (!requireStream()) return false;
    // Bytes left of an expanded block belong to the old position.
    FReadBufferUsage = 0;
    FReadBufferIndex = 0;
    try {
        FDataStream->setPosition(offset);
    } catch (const std::exception& e) {
        FLatestErrorMessage = e.what();
        return false;
    }
    return true;
}

bool TCompressedFileReader::skip(int64_t numBytes) {
    FLatestErrorMessage.clear();
    if (numBytes <= 0) return true;
    uint8_t piece[kSkipPieceSize];
    while (numBytes > 0) {
        const int64_t n = std::min(numBytes, kSkipPieceSize);
        if (!read(piece, n)) {
            FLatestErrorMessage = getText("STRING_CONST.general.error.unexpectedEOF");
            return false;
        }
        numBytes -= n;
    }
    return true;
}

bool TCompressedFileReader::readExactly(void* target, int64_t count) {
    return FDataStream->read(target, count) == count;
}

bool TCompressedFileReader::readNextBlock() {
    return readNextBlock(nullptr, 0, nullptr);
}

// Reads the next block header and expands the block into direct when it
// fits in directRoom bytes (directLength then tells how many it took), else
// into the block buffer.
bool TCompressedFileReader::readNextBlock(uint8_t* direct, int64_t directRoom, int64_t* directLength) {
    FReadBufferUsage = 0;
    FReadBufferIndex = 0;
    uint8_t header[9];
    if (!readExactly(header, 5)) {
        FLatestErrorMessage = getText("STRING_CONST.general.error.unexpectedEOF");
        return false;
    }
    const uint32_t rawLength = getLittleEndian32(header + 1);
    if (rawLength > static_cast<uint32_t>(FBlockSize)) {
        FLatestErrorMessage = getText("STRING_CONST.general.error.compressionTypeMismatch");
        return false;
    }
    const bool toDirect = direct && rawLength > 0 && int64_t(rawLength) <= directRoom;
    if (!toDirect && !requireReadBuffer(rawLength)) return false;
    uint8_t* target = toDirect ? direct : FReadBufferMemory.get();
    if (header[0] == 1) {
        if (!readExactly(header + 5, 4)) {
            FLatestErrorMessage = getText("STRING_CONST.general.error.unexpectedEOF");
            return false;
        }
        // The encoder never makes more than this of rawLength bytes, so a
        // larger field is corrupt; it must not size an allocation.
        const uint32_t packedLength = getLittleEndian32(header + 5);
        if (packedLength > rleMaxPackedLength(rawLength)) {
            FLatestErrorMessage = getText("STRING_CONST.general.error.decompressionFailed");
            return false;
        }
        if (packedLength > FPackedCapacity) {
            // Not zero-filled: every byte used is read from the file first.
            FPackedBuffer.reset(new (std::nothrow) uint8_t[packedLength]);
            FPackedCapacity = FPackedBuffer ? packedLength : 0;
            if (!FPackedBuffer) {
                FLatestErrorMessage = getText("STRING_CONST.000D");
                return false;
            }
        }
        if (!readExactly(FPackedBuffer.get(), packedLength)) {
            FLatestErrorMessage = getText("STRING_CONST.general.error.unexpectedEOF");
            return false;
        }
        const int64_t expanded = rleDecompress(FPackedBuffer.get(), packedLength, target, rawLength);
        if (expanded == 0 || expanded != rawLength) {
            FLatestErrorMessage = getText("STRING_CONST.general.error.decompressionFailed");
            return false;
        }
    } else if (rawLength == 0) {
        // A block holds 1 .. block size bytes: the writer never stores an
        // empty one, and a file of them would keep the reader busy. Refused
        // like an empty packed block.
        FLatestErrorMessage = getText("STRING_CONST.general.error.decompressionFailed");
        return false;
    } else if (!readExactly(target, rawLength)) {
        FLatestErrorMessage = getText("STRING_CONST.general.error.unexpectedEOF");
        return false;
    }
    if (toDirect)
        *directLength = rawLength;
    else
        FReadBufferUsage = static_cast<int32_t>(rawLength);
    return true;
}

bool TCompressedFileReader::requireReadBuffer(uint32_t rawLength) {
    // Called before a block is expanded, when no byte of the buffer is left
    // to read, so nothing needs to be kept.
    if (rawLength <= FReadBufferCapacity && FReadBufferMemory) return true;
    // Doubling keeps the allocations few; never beyond one block (rawLength
    // is checked against the block size before).
    const uint64_t capacity =
        std::min<uint64_t>(static_cast<uint64_t>(FBlockSize),
                           std::max<uint64_t>({rawLength, 2 * uint64_t(FReadBufferCapacity), 1}));
    FReadBufferMemory.reset(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
    FReadBufferCapacity = FReadBufferMemory ? static_cast<uint32_t>(capacity) : 0;
    if (!FReadBufferMemory) {
        FLatestErrorMessage = getText("STRING_CONST.000D");
        return false;
    }
    return true;
}

bool TCompressedFileReader::isAtEnd() {
    FLatestErrorMessage.clear();
    if (!FDataStream) return false;
    try {
        while (FReadBufferIndex >= FReadBufferUsage) {
            if (FDataStream->getPosition() >= FDataStream->getSize()) return true;
            if (!readNextBlock()) return false;
        }
    } catch (const std::exception& e) {
        FLatestErrorMessage = e.what();
    }
    return false;
}

bool TCompressedFileReader::read(void* data, int64_t size) {
    FLatestErrorMessage.clear();
    if (!requireStream()) return false;
    auto* target = static_cast<uint8_t*>(data);
    int64_t done = 0;
    try {
        while (done < size) {
            if (FReadBufferIndex >= FReadBufferUsage) {
                // A block that fits in what is left goes straight to the caller.
                int64_t direct = 0;
                if (!readNextBlock(target + done, size - done, &direct)) return false;
                done += direct;
                if (direct > 0) continue;
            }
            const int64_t n = std::min<int64_t>(size - done, FReadBufferUsage - FReadBufferIndex);
            std::memcpy(target + done, FReadBufferMemory.get() + FReadBufferIndex, static_cast<size_t>(n));
            FReadBufferIndex += static_cast<int32_t>(n);
            done += n;
        }
    } catch (const std::exception& e) {
        FLatestErrorMessage = e.what();
        return false;
    }
    return true;
}

} // namespace qv
