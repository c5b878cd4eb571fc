#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiImageFileAccessor.h"
#include "platform/apPlatformBitmap.h"

namespace qv {

// The house limits of a picture read from a file: no side beyond the widest
// frame, no more pixels than 16384 x 16384. Sizes are checked against them
// (in 64 bits) before anything is allocated.
constexpr int32_t kMaxPictureSide = 32768;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 28;

// Whether a picture of that size may be read.
inline bool isPictureSizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// Reports a reader's or writer's work to the progress display (start and
// end) while it lives.
class TFileProgressScope {
public:
    explicit TFileProgressScope(int32_t source);
    ~TFileProgressScope();
    TFileProgressScope(const TFileProgressScope&) = delete;
    TFileProgressScope& operator=(const TFileProgressScope&) = delete;

private:
    int32_t FSource;
};

// The text of a file that cannot be opened, with its name.
std::string fileOpenError(const std::string& name);

// An allocator whose vectors leave new bytes as they are instead of zeroing
// them: for blocks that a read or a decoder overwrites in whole at once.
template <typename T>
struct TUninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = TUninitializedAllocator<U>;
    };
    TUninitializedAllocator() = default;
    template <typename U>
    TUninitializedAllocator(const TUninitializedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

// Bytes of a file or of decoded rows, not zeroed when sized.
using TByteBlock = std::vector<uint8_t, TUninitializedAllocator<uint8_t>>;

// A picture decoded from a file in whole before any frame is touched, so
// that a file that fails half-way changes nothing.
struct TDecodedPicture {
    int32_t width = 0;
    int32_t height = 0;
    // Indexed pictures: one palette index per pixel, top row first, and the
    // palette (entries the file does not give are black).
    bool indexed = true;
    std::vector<uint8_t> indexes;
    // Instead of indexes, the rows may stay where the decoder put them (the
    // file's own bytes, in the file's row order): when rowBlock is not
    // empty, row y starts at rowBlock.data() + rowOffset + y * rowStride.
    // This spares a copy of every pixel on the way to the frame.
    TByteBlock rowBlock;
    ptrdiff_t rowOffset = 0;
    ptrdiff_t rowStride = 0;
    const uint8_t* indexRow(int32_t y) const {
        if (!rowBlock.empty()) return rowBlock.data() + rowOffset + ptrdiff_t(y) * rowStride;
        return indexes.data() + size_t(y) * size_t(width);
    }
    TRGBTable8 palette{};
    // True-colour pictures: a 24-bit bitmap (blue, green, red rows, top row
    // first) and, when hasAlpha, one alpha level per pixel.
    TPlatformBitmap colors;
    bool hasAlpha = false;
    std::vector<uint8_t> alpha;
};

// The bytes of a file, read through a handle that stays open while the
// reader looks at it, or a block in memory that outlives the source: reads
// at an offset that never reach past the end.
class TFileByteSource {
public:
    explicit TFileByteSource(std::FILE* file);
    TFileByteSource(const uint8_t* data, size_t size);
    bool isOpen() const { return (FFile != nullptr || FData != nullptr) && FSize >= 0; }
    int64_t size() const { return FSize; }
    // count bytes from offset into out (resized to count); false when the
    // file does not hold them all or they cannot be read.
    bool read(int64_t offset, int64_t count, std::vector<uint8_t>& out) const;
    bool read(int64_t offset, int64_t count, TByteBlock& out) const;
    // rows * rowBytes bytes from offset into out; with reversed, the file's
    // first row becomes the block's last, so that bottom-up pixels arrive top
    // row first without another pass over them. False as read.
    bool readRows(int64_t offset, int64_t rowBytes, int64_t rows, bool reversed, TByteBlock& out) const;

private:
    template <typename Block>
    bool readInto(int64_t offset, int64_t count, Block& out) const;

    std::FILE* FFile;
    const uint8_t* FData = nullptr;
    int64_t FSize = -1;
};

// The bytes of a file being written through TSafeFileWriter (a temporary
// file that replaces the target only when whole): encoders put their output
// into a buffer of bounded size that goes to the file whenever it fills, and
// blocks that exist already (a frame's rows) go from where they lie, so no
// copy of the whole file is made. Failures raise
// std::filesystem::filesystem_error; the target is replaced by commit().
class TFileByteSink {
public:
    explicit TFileByteSink(const std::string& fileName);
    // A place for at most `bytes` bytes, written to the file before the next
    // call; advance() says how many of them were filled.
    uint8_t* room(size_t bytes);
    void advance(size_t bytes) { FUsed += bytes; }
    void append(const void* data, size_t size);
    // Pieces in order, each from where it lies.
    void appendPieces(std::span<const struct iovec> pieces);
    void commit();

private:
    void flush();

    TSafeFileWriter FWriter;
    TByteBlock FBuffer;
    size_t FUsed = 0;
};

// Writes a file whose bytes `produce` gives to the sink; false with the
// system's reason ("out of memory" when a buffer cannot be had) when the
// file cannot be written, which then stays as it was.
bool writeFileThroughSink(const std::string& fileName, const std::function<void(TFileByteSink&)>& produce,
                          std::string& reason);

// Little-endian numbers out of a byte block, bounds checked by the caller.
inline uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void putLe16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void putLe32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    putLe16(out, at, value & 0xFFFF);
    putLe16(out, at + 2, value >> 16);
}

// Base of the accessors that decode a whole picture into memory before any
// frame is touched.
class TDecodingImageFileAccessor : public TImageFileAccessor {
protected:
    // Puts a decoded picture into frame 1 of the named planes as readPlanes
    // does: indexes with their palette (the colour table becomes the
    // file's), or true colour reduced to the side palette "<name>.pal" when
    // one loads, else through the quantiser; alpha levels go to the alpha
    // plane (opaque where the file has none). {alpha} alone means the
    // picture is the alpha plane.
    std::string storeDecodedPicture(const TDecodedPicture& picture, TFramePlanes& framePlanes,
                                    TPlaneTypeSet planeTypes);
};

} // namespace qv
