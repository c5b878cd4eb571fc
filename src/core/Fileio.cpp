/*
 * Wraps a POSIX file descriptor as a binary file with a read-ahead buffer. While a buffer is held,
 * the logical position is readBufferFilePosition + indexInReadBuffer; otherwise it is the kernel
 * position. seek moves inside the buffer when it can, and write first moves the kernel back to the
 * logical position. Every failure leaves an errno value in lastError, and the file size is cached
 * in fileSize until write or close drops it.
 */
#include "core/Fileio.h"

#include "platform/apStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

TFile::TFile() = default;

TFile::~TFile() {
    close();
}

void TFile::open(int flags) {
    lastError = 0;
    close();
    endOfFileReached = false;
    fileSize = -1;
    do {
        // Retried when a signal interrupts the call; O_CLOEXEC keeps the descriptor out of
        // programs started by exec.
        fileHandle = ::open(FFileName.c_str(), flags | O_CLOEXEC, 0666);
    } while (fileHandle < 0 && errno == EINTR);
    if (fileHandle < 0) {
        lastError = errno;
        return;
    }
    struct stat info {};
    // A directory can be opened read-only, so it is refused here with EISDIR before any read.
    if (::fstat(fileHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fileHandle);
        fileHandle = -1;
        lastError = EISDIR;
    }
}

void TFile::assignName(const std::filesystem::path& Name) {
    lastError = 0;
    FFileName = Name;
    reset();
}

void TFile::assignRegularFile(const std::filesystem::path& Name) {
    lastError = 0;
    FFileName = Name;
    // Without waiting: opening a pipe for reading would block until a writer comes.
    open(O_RDONLY | O_NONBLOCK);
    if (fileHandle < 0) return;
    struct stat info {};
    if (::fstat(fileHandle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fileHandle);
        fileHandle = -1;
        lastError = EINVAL;
        return;
    }
    // Reads of a regular file never block; they go on as usual.
    ::fcntl(fileHandle, F_SETFL, ::fcntl(fileHandle, F_GETFL) & ~O_NONBLOCK);
}

void TFile::reset() {
    open(O_RDONLY);
}

void TFile::rewrite() {
    open(O_RDWR | O_CREAT | O_TRUNC);
}

// Only forgets the contents, so hasBuffer turns false; the allocation is kept for later fills.
void TFile::emptyBuffer() {
    indexInReadBuffer = -1;
    readBufferContentSize = 0;
    readBufferFilePosition = -1;
}

void TFile::read(void* p, int64_t numberOfBytesToRead, int64_t& bytesActuallyRead) {
    lastError = 0;
    bytesActuallyRead = 0;
    // A zero or negative request, or a file already at its end, delivers nothing and is no error.
    if (numberOfBytesToRead <= 0 || endOfFileReached) return;
    if (fileHandle < 0) {
        lastError = EBADF;
        return;
    }
    auto* target = static_cast<uint8_t*>(p);
    // Fetched once per call. With the size unknown (-1), every position counts as past the end and
    // nothing is read; a file that shrinks is met by read returning 0 below.
    const int64_t fileLength = size();
    while (bytesActuallyRead < numberOfBytesToRead) {
        if (getPosition() >= fileLength) {
            endOfFileReached = true;
            return;
        }
        if (!hasBuffer() || indexInReadBuffer >= readBufferContentSize) {
            // Made at the first read and only as large as what is left of
            // the file (up to the buffer size), not zero-filled: only bytes
            // read from the file are used. A file that is only written, or
            // only asked for its size, takes no buffer.
            const int64_t wanted = std::clamp<int64_t>(fileLength - getPosition(), 4096, kReadBufferSize);
            if (readBufferCapacity < wanted) {
                readBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(wanted)]);
                readBufferCapacity = readBuffer ? wanted : 0;
                if (!readBuffer) {
                    emptyBuffer();
                    lastError = ENOMEM;
                    return;
                }
            }
            // With no unread bytes buffered, the kernel position is the logical one, so the fill
            // starts there and readBufferFilePosition records it.
            const off_t at = ::lseek(fileHandle, 0, SEEK_CUR);
            ssize_t got;
            do {
                got = at < 0 ? -1
                             : ::read(fileHandle, readBuffer.get(), static_cast<size_t>(readBufferCapacity));
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                // The file ended early (it shrank) or cannot be read: stop here.
                if (got < 0) lastError = errno;
                emptyBuffer();
                endOfFileReached = true;
                return;
            }
            readBufferFilePosition = static_cast<int64_t>(at);
            readBufferContentSize = got;
            indexInReadBuffer = 0;
        }
        const int64_t n =
            std::min(numberOfBytesToRead - bytesActuallyRead, readBufferContentSize - indexInReadBuffer);
        std::memcpy(target + bytesActuallyRead, readBuffer.get() + indexInReadBuffer, static_cast<size_t>(n));
        bytesActuallyRead += n;
        indexInReadBuffer += n;
    }
}

void TFile::write(const void* p, int64_t l, int64_t& ret) {
    ret = 0;
    if (fileHandle < 0) {
        lastError = EBADF;
        return;
    }
    // Bytes read ahead into the buffer lie behind the logical position: write there.
    if (hasBuffer()) {
        // Example: a buffer filled from 0 with 4096 bytes, 100 of them used, leaves the kernel at
        // 4096, so the write is moved back to 100.
        const int64_t position = getPosition();
        emptyBuffer();
        if (::lseek(fileHandle, static_cast<off_t>(position), SEEK_SET) < 0) {
            lastError = errno;
            return;
        }
    }
    // A write can grow the file, so the cached size is dropped.
    fileSize = -1;
    const auto* source = static_cast<const uint8_t*>(p);
    while (ret < l) {
        const ssize_t put =
            ::write(fileHandle, source + ret, static_cast<size_t>(std::min<int64_t>(l - ret, 1 << 30)));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            lastError = put < 0 ? errno : EIO;
            return;
        }
        ret += put;
    }
}

bool TFile::write(TMemoryStream& memoryStream) {
    const int64_t total = memoryStream.getSize();
    const uint8_t* data = memoryStream.getMemory();
    // Stops at the first short piece; the earlier pieces stay written.
    for (int64_t done = 0; done < total;) {
        const int64_t piece = std::min(total - done, kReadBufferSize);
        int64_t written = 0;
        write(data + done, piece, written);
        if (written != piece) return false;
        done += piece;
    }
    return true;
}

void TFile::seek(int64_t pos) {
    if (fileHandle < 0) {
        lastError = EBADF;
        return;
    }
    if (pos < 0) {
        lastError = EINVAL;
        return;
    }
    if (pos == getPosition()) return;
    // A target inside the buffered bytes only moves the index, with no system call, and clears the
    // end state.
    if (hasBuffer() && readBufferFilePosition <= pos &&
        pos < readBufferFilePosition + readBufferContentSize) {
        indexInReadBuffer = pos - readBufferFilePosition;
        endOfFileReached = false;
        return;
    }
    emptyBuffer();
    if (::lseek(fileHandle, static_cast<off_t>(pos), SEEK_SET) < 0) {
        lastError = errno;
        return;
    }
    // Seeking to or past the end is allowed and sets the end state at once.
    endOfFileReached = pos >= size();
}

void TFile::jump(int64_t offset) {
    // A result below 0 fails with EINVAL in seek.
    seek(getPosition() + offset);
}

int64_t TFile::getPosition() {
    // While a buffer is held, the kernel stands at the buffer's end, so the position comes from
    // the buffer. The result is 0 when the file is closed or lseek fails.
    if (hasBuffer()) return readBufferFilePosition + indexInReadBuffer;
    if (fileHandle < 0) return 0;
    const off_t position = ::lseek(fileHandle, 0, SEEK_CUR);
    if (position < 0) {
        lastError = errno;
        return 0;
    }
    return static_cast<int64_t>(position);
}

int64_t TFile::size() {
    // The cached value stands until write or close drops it.
    if (fileSize >= 0) return fileSize;
    if (fileHandle < 0) {
        lastError = EBADF;
        return -1;
    }
    struct stat info {};
    if (::fstat(fileHandle, &info) != 0) {
        lastError = errno;
        return -1;
    }
    fileSize = static_cast<int64_t>(info.st_size);
    return fileSize;
}

bool TFile::hasError() {
    // Reading the flag clears it, so a second call after one failure returns false.
    const bool failed = lastError != 0;
    lastError = 0;
    return failed;
}

void TFile::close() {
    // Also empties the buffer and drops the size cache.
    if (fileHandle >= 0) ::close(fileHandle);
    fileHandle = -1;
    emptyBuffer();
    fileSize = -1;
}

void TFile::erase() {
    close();
    // The file is closed first; an unlink failure leaves its errno.
    if (::unlink(FFileName.c_str()) != 0) lastError = errno;
}

} // namespace qv
