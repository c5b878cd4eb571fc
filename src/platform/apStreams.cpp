/*
 * Implements file and memory byte streams behind the TStream interface, whose readBuffer and
 * writeBuffer call the virtual read and write and raise EStreamError on any short transfer.
 * TFileStream wraps a POSIX file descriptor; it retries calls interrupted by a signal and splits
 * each transfer into chunks of at most 1 GiB. Before it writes, it asks the process-wide
 * write-space callback installed by setFileWriteSpace how many bytes the file system takes.
 * TMemoryStream keeps its bytes in a vector with a position that may lie past the end. A write
 * there grows the vector, and the gap is filled with zeros.
 */
#include "platform/apStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {

namespace {

std::string systemReason(int error) {
    return std::strerror(error);
}

// One system call moves at most this much, well below what read and write accept.
constexpr int64_t kMaxSystemChunk = int64_t{1} << 30;

// A function-local static exists on first use whatever the order of static initialisation; every
// file stream of the process consults this one callback.
TFileWriteSpace& writeSpace() {
    static TFileWriteSpace space;
    return space;
}

} // namespace

void setFileWriteSpace(TFileWriteSpace space) {
    writeSpace() = std::move(space);
}

void TStream::readBuffer(void* buffer, int64_t count) {
    // A count of zero or less moves nothing and never raises; asking 10 bytes and getting 4 at end
    // of file raises.
    if (count > 0 && read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::writeBuffer(const void* buffer, int64_t count) {
    if (count > 0 && write(buffer, count) != count) throw EStreamError("Stream write error");
}

TFileStream::TFileStream(const std::filesystem::path& fileName, TMode mode) : FFileName(fileName) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case TMode::fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case TMode::fmOpenRead:
        flags |= O_RDONLY;
        break;
    case TMode::fmOpenWrite:
        flags |= O_WRONLY;
        break;
    case TMode::fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    }
    // Retried while a signal interrupts the call; 0666, before the process umask, matters only
    // when O_CREAT makes a new file.
    do {
        FHandle = ::open(fileName.c_str(), flags, 0666);
    } while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0) {
        const int error = errno;
        if (mode == TMode::fmCreate)
            throw EStreamError("Cannot create file \"" + fileName.string() + "\". " + systemReason(error));
        throw EStreamError("Cannot open file \"" + fileName.string() + "\". " + systemReason(error));
    }
    // A folder opens read-only on Linux; refuse it like any file that cannot be read.
    struct stat info {};
    // A constructor that raises runs no destructor, so the descriptor must be closed here. A
    // failing fstat is not treated as an error.
    if (::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EStreamError("Cannot open file \"" + fileName.string() + "\". " + systemReason(EISDIR));
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* target = static_cast<uint8_t*>(buffer);
    // Loops until count bytes are in or read answers 0 at end of file; for example, 3 GiB arrives
    // in three chunks of 1 GiB.
    while (done < count) {
        const ssize_t got =
            ::read(FHandle, target + done, static_cast<size_t>(std::min(count - done, kMaxSystemChunk)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            // An error after some bytes answers the partial count, which readBuffer then reports
            // as a short read; only an error before any byte raises here.
            if (done > 0) break;
            throw EStreamError("Cannot read file \"" + FFileName.string() + "\". " + systemReason(error));
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t TFileStream::write(const void* buffer, int64_t count) {
    int64_t done = 0;
    const auto* source = static_cast<const uint8_t*>(buffer);
    int64_t allowed = count;
    // The callback is asked once per call, at the current position, and its answer is clamped to
    // 0..count. For count 4096, an answer of 100 writes 100 bytes and returns 100, so writeBuffer
    // raises. An answer of 0 or less raises at once with the full-disk reason.
    if (writeSpace() && count > 0) {
        const off_t position = ::lseek(FHandle, 0, SEEK_CUR);
        allowed = std::clamp<int64_t>(writeSpace()(FFileName, int64_t(position), count), 0, count);
        if (allowed == 0)
            throw EStreamError("Cannot write file \"" + FFileName.string() + "\". " + systemReason(ENOSPC));
    }
    while (done < allowed) {
        const ssize_t put =
            ::write(FHandle, source + done, static_cast<size_t>(std::min(allowed - done, kMaxSystemChunk)));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            const int error = errno;
            if (done > 0) break;
            throw EStreamError("Cannot write file \"" + FFileName.string() + "\". " + systemReason(error));
        }
        // A write that takes nothing ends the loop instead of spinning.
        if (put == 0) break;
        done += put;
    }
    return done;
}

int64_t TFileStream::seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t position = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (position < 0)
        throw EStreamError("Cannot set the position in file \"" + FFileName.string() + "\". " +
                           systemReason(errno));
    return static_cast<int64_t>(position);
}

int64_t TFileStream::getSize() {
    struct stat info {};
    if (::fstat(FHandle, &info) != 0)
        throw EStreamError("Cannot get the size of file \"" + FFileName.string() + "\". " +
                           systemReason(errno));
    return static_cast<int64_t>(info.st_size);
}

int64_t TMemoryStream::read(void* buffer, int64_t count) {
    const int64_t size = getSize();
    // A position past the end reads nothing rather than raising.
    if (count <= 0 || FPosition >= size) return 0;
    const int64_t n = std::min(count, size - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // FPosition + count would overflow int64, so nothing is written and 0 is answered, which
    // writeBuffer turns into an error.
    if (FPosition > std::numeric_limits<int64_t>::max() - count) return 0;
    const int64_t end = FPosition + count;
    if (end > getSize()) {
        // resize can throw std::bad_alloc or std::length_error, both std::exception; either
        // becomes EStreamError and leaves the data and position as they were.
        try {
            FData.resize(static_cast<size_t>(end));
        } catch (const std::exception&) {
            throw EStreamError("Out of memory while writing a memory stream");
        }
    }
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? FPosition
                                                            : getSize();
    // Rejects a result below zero or above the int64 maximum. From position 5, soCurrent with
    // offset -6 raises; with size 4, soEnd with offset 10 gives 14, past the end, which is
    // allowed.
    if ((offset < 0 && base < -offset) || (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset))
        throw EStreamError("Invalid position in a memory stream");
    FPosition = base + offset;
    return FPosition;
}

void TMemoryStream::setSize(int64_t size) {
    if (size < 0) throw EStreamError("Invalid size of a memory stream");
    try {
        FData.resize(static_cast<size_t>(size));
    } catch (const std::exception&) {
        throw EStreamError("Out of memory while sizing a memory stream");
    }
    // The position survives a resize unless it lies beyond the new size; shrinking size 10 to 4
    // with position 7 leaves 4.
    FPosition = std::min(FPosition, size);
}

void TMemoryStream::clear() {
    FData.clear();
    // Asks the vector to give back its capacity too, not only to empty it.
    FData.shrink_to_fit();
    FPosition = 0;
}

} // namespace qv
