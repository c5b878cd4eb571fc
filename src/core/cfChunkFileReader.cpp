/*
 * Reads chunk files by position. openFile opens the stream, getChunkName and getChunkLength read a
 * chunk's 8 header bytes in that order, and getData reads the body, each read demanding every
 * requested byte. getChunkLength rejects any length that cannot fit between the data start and the
 * file's end, so callers can size reads and skips from it. Without an open file the position calls
 * answer -1 and the size 0.
 */
#include "core/cfChunkFileReader.h"

#include "platform/apStreams.h"

#include <exception>

namespace qv {

TChunkFileReader::TChunkFileReader() = default;

TChunkFileReader::~TChunkFileReader() = default;

TChunkFileError TChunkFileReader::openFile(const std::filesystem::path& name) {
    fileStream.reset();
    fileName = name;
    try {
        fileStream = std::make_unique<TFileStream>(name, TFileStream::TMode::fmOpenRead);
    } catch (const std::exception&) {
        return {TChunkFileErrorCode::ECF_COULD_NOT_OPEN_FILE, name.string()};
    }
    return {};
}

TChunkFileError TChunkFileReader::getData(void* bytes, int64_t maxLength) {
    if (!fileStream) return {TChunkFileErrorCode::ECF_FILE_NOT_OPENED, ""};
    // Asking for nothing succeeds without touching the stream.
    if (maxLength <= 0) return {};
    try {
        // A short read would leave stale bytes in the caller's buffer.
        if (fileStream->read(bytes, maxLength) == maxLength) return {};
    } catch (const std::exception&) {
    }
    return {TChunkFileErrorCode::ECF_COULD_NOT_READ_FILE, fileName.string()};
}

TChunkFileError TChunkFileReader::getChunkName(std::string& name) {
    char bytes[4] = {};
    TChunkFileError error = getData(bytes, 4);
    // name keeps its old value when the read fails.
    if (error.code == TChunkFileErrorCode::ECF_NONE) name.assign(bytes, 4);
    return error;
}

TChunkFileError TChunkFileReader::peekChunkName(std::string& name) {
    const int64_t position = getCurrentPosition();
    TChunkFileError error = getChunkName(name);
    // The position is restored even after a failed read, but a read error outranks a failed seek
    // back; with no known position there is nothing to restore.
    if (position >= 0) {
        const TChunkFileError back = setCurrentPosition(position);
        if (error.code == TChunkFileErrorCode::ECF_NONE) error = back;
    }
    return error;
}

TChunkFileError TChunkFileReader::getChunkLength(int64_t& length) {
    uint8_t bytes[4] = {};
    TChunkFileError error = getData(bytes, 4);
    if (error.code != TChunkFileErrorCode::ECF_NONE) return error;
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    length = static_cast<int64_t>(value);
    // A length below the header would make walkers stand still or step back;
    // one past the end would have them read or allocate for data that is not there.
    const int64_t dataStart = getCurrentPosition();
    // In a 100-byte file with data starting at 8, a length of 120 needs 112 data bytes ending at
    // 120 and is refused, as is any length below 8.
    if (length < 8 || length > kMaxChunkLength || dataStart < 0 || dataStart + (length - 8) > getFileSize())
        return {TChunkFileErrorCode::ECF_COULD_NOT_READ_FILE, fileName.string()};
    return {};
}

TChunkFileError TChunkFileReader::closeFile() {
    fileStream.reset();
    return {};
}

int64_t TChunkFileReader::getCurrentPosition() {
    if (!fileStream) return -1;
    try {
        return fileStream->getPosition();
    } catch (const std::exception&) {
        return -1;
    }
}

TChunkFileError TChunkFileReader::setCurrentPosition(int64_t position) {
    if (!fileStream) return {TChunkFileErrorCode::ECF_FILE_NOT_OPENED, ""};
    try {
        if (fileStream->seek(position, TSeekOrigin::soBeginning) == position) return {};
    } catch (const std::exception&) {
    }
    return {TChunkFileErrorCode::ECF_FAILED, ""};
}

int64_t TChunkFileReader::getFileSize() {
    // A failed size query reads as 0, which makes getChunkLength refuse every chunk.
    if (!fileStream) return 0;
    try {
        return fileStream->getSize();
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace qv
