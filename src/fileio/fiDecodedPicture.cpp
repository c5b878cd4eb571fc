/*
 * Reads bytes from an open file or a memory block, writes files through a buffered sink, and moves
 * a decoded picture into frame planes. TFileByteSource answers bounded reads by offset, and
 * readRows can also turn the row order around while reading. TFileByteSink collects small appends
 * in a buffer and passes large ones straight to its writer; writeFileThroughSink runs a producer
 * on a sink and turns filesystem and allocation failures into a reason text. storeDecodedPicture
 * fills the indexed-colour frame, the alpha frame or both, depending on the picture's kind and the
 * planes asked for.
 */
#include "fileio/fiDecodedPicture.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <sys/uio.h>
#include <unistd.h>

#include "appframe/laLanguageManagement.h"
#include "core/apLogging.h"
#include "core/apProgress.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace decodedpicture {

// The identity gray ramp of an 8-bit alpha frame.
TRGBTable8 decodedAlphaGrayRamp() {
    // Entry i has i in all three colour bytes, so index 0 is black and 255 is white.
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return table;
}

} // namespace decodedpicture

TFileByteSource::TFileByteSource(std::FILE* file) : FFile(file) {
    // A null file or a failed seek leaves FSize as it is; the file position left at the end does
    // no harm, because readInto seeks before every read.
    if (FFile == nullptr || std::fseek(FFile, 0, SEEK_END) != 0) return;
    // ftell gives -1 on failure, so only a non-negative end is taken as the size.
    const long end = std::ftell(FFile);
    if (end >= 0) FSize = end;
}

TFileByteSource::TFileByteSource(const uint8_t* data, size_t size) : FFile(nullptr), FData(data) {
    // An empty block is an empty file.
    static const uint8_t kNothing = 0;
    // Pointing at a static byte keeps FData non-null for an empty block, so readInto takes the
    // memory path and never touches the null FFile.
    if (FData == nullptr) FData = &kNothing;
    // A size beyond INT64_MAX leaves FSize unset.
    if (size <= size_t(INT64_MAX)) FSize = int64_t(size);
}

bool TFileByteSource::read(int64_t offset, int64_t count, std::vector<uint8_t>& out) const {
    return readInto(offset, count, out);
}

bool TFileByteSource::read(int64_t offset, int64_t count, TByteBlock& out) const {
    return readInto(offset, count, out);
}

template <typename Block>
bool TFileByteSource::readInto(int64_t offset, int64_t count, Block& out) const {
    // Comparing count with FSize - offset avoids overflowing offset + count: with FSize 100 and
    // offset 90, a count of 20 is refused because 20 > 10.
    if (!isOpen() || offset < 0 || count < 0 || offset > FSize || count > FSize - offset) return false;
    try {
        // The resize comes before the zero-count return so that a zero-byte read still leaves out
        // empty; on a later failure out keeps its new size.
        out.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (count == 0) return true;
    if (FData != nullptr) {
        std::copy_n(FData + offset, size_t(count), out.data());
        return true;
    }
    if (std::fseek(FFile, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out.data(), 1, out.size(), FFile) == out.size();
}

bool TFileByteSource::readRows(int64_t offset, int64_t rowBytes, int64_t rows, bool reversed,
                               TByteBlock& out) const {
    // rows > INT64_MAX / rowBytes is exactly the case where rowBytes * rows would overflow.
    if (rowBytes < 0 || rows < 0 || (rowBytes > 0 && rows > INT64_MAX / rowBytes)) return false;
    // With one row, no bytes per row or no reversal, source and target order match, so a plain
    // read does.
    if (!reversed || rows < 2 || rowBytes == 0) return readInto(offset, rowBytes * rows, out);
    const int64_t count = rowBytes * rows;
    if (!isOpen() || offset < 0 || offset > FSize || count > FSize - offset) return false;
    try {
        out.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t lineSize = size_t(rowBytes);
    // Source row r lands at row rows-1-r: with 3 rows, row 0 goes last and row 2 first.
    const auto target = [&](int64_t row) { return out.data() + size_t(rows - 1 - row) * lineSize; };
    if (FData != nullptr) {
        for (int64_t row = 0; row < rows; ++row)
            std::copy_n(FData + offset + row * rowBytes, lineSize, target(row));
        return true;
    }
    // Whole batches of rows per system call, each row to its place.
    const int descriptor = ::fileno(FFile);
    if (descriptor < 0) return false;
    constexpr int64_t kBatch = 1024; // IOV_MAX on Linux
    struct iovec pieces[kBatch];
    for (int64_t first = 0; first < rows;) {
        const int64_t batch = std::min(kBatch, rows - first);
        for (int64_t i = 0; i < batch; ++i)
            pieces[i] = {target(first + i), lineSize};
        int64_t piece = 0;
        int64_t position = offset + first * rowBytes;
        while (piece < batch) {
            // preadv reads at an explicit position without moving the FILE's own position; a read
            // cut short by a signal is retried.
            const ssize_t got = ::preadv(descriptor, pieces + piece, int(batch - piece), off_t(position));
            if (got < 0 && errno == EINTR) continue;
            // The size was checked: a short or failed read is a file that
            // changed or a device that failed.
            if (got <= 0) return false;
            position += got;
            size_t done = size_t(got);
            // Whole rows filled are skipped and a partly filled row is trimmed: with 100-byte rows
            // and 250 bytes read, two rows are done and the third resumes 50 bytes in.
            while (piece < batch && done >= pieces[piece].iov_len) {
                done -= pieces[piece].iov_len;
                ++piece;
            }
            if (piece < batch) {
                pieces[piece].iov_base = static_cast<uint8_t*>(pieces[piece].iov_base) + done;
                pieces[piece].iov_len -= done;
            }
        }
        first += batch;
    }
    return true;
}

TFileByteSink::TFileByteSink(const std::string& fileName) : FWriter(fileName) {}

uint8_t* TFileByteSink::room(size_t bytes) {
    // Large enough that the system calls cost nothing beside the bytes,
    // small enough to stay in the cache between the encoder and the write.
    constexpr size_t kBufferSize = size_t(1) << 18;
    // When the free space is too small the buffer is flushed first; it grows only when one request
    // exceeds its whole size, and then to at least 256 KiB.
    if (FBuffer.size() - FUsed < bytes) {
        flush();
        if (FBuffer.size() < bytes) FBuffer.resize(std::max(bytes, kBufferSize));
    }
    // The bytes are not counted yet; the caller advances after writing them, as append does.
    return FBuffer.data() + FUsed;
}

void TFileByteSink::append(const void* data, size_t size) {
    // Appends of up to 64 KiB are copied into the buffer; larger ones flush first so that the
    // bytes reach the writer in order.
    if (size <= (size_t(1) << 16)) {
        std::copy_n(static_cast<const uint8_t*>(data), size, room(size));
        advance(size);
        return;
    }
    flush();
    FWriter.write(data, size);
}

void TFileByteSink::appendPieces(std::span<const struct iovec> pieces) {
    // The flush puts buffered bytes ahead of the pieces.
    flush();
    FWriter.write(pieces);
}

void TFileByteSink::flush() {
    if (FUsed == 0) return;
    FWriter.write(FBuffer.data(), FUsed);
    FUsed = 0;
}

void TFileByteSink::commit() {
    flush();
    FWriter.commit();
}

bool writeFileThroughSink(const std::string& fileName, const std::function<void(TFileByteSink&)>& produce,
                          std::string& reason) {
    reason.clear();
    // Only filesystem and allocation errors are caught here; any other exception from produce
    // propagates, and the sink then goes out of scope without commit.
    try {
        TFileByteSink sink(fileName);
        produce(sink);
        sink.commit();
        return true;
    } catch (const std::filesystem::filesystem_error& failure) {
        reason = failure.code().message();
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    }
    return false;
}

std::string TDecodingImageFileAccessor::storeDecodedPicture(const TDecodedPicture& picture,
                                                            TFramePlanes& framePlanes,
                                                            TPlaneTypeSet planeTypes) {
    // An alpha-only request puts the picture into alpha frame 1; otherwise it fills the indexed
    // frame, and the alpha frame as well when alpha is among the planes.
    const bool alphaOnly = isAlphaPlaneOnly(planeTypes);
    TFrame* target = framePlanes.getFrame(
        alphaOnly ? TFrameContainerType::fctAlpha : TFrameContainerType::fctIndexedColor, 1);
    TFrame* alphaTarget = !alphaOnly && planeTypes.contains(TFrameContainerType::fctAlpha)
                              ? framePlanes.getFrame(TFrameContainerType::fctAlpha, 1)
                              : nullptr;
    if (target == nullptr) return getText("STRING_CONST.0028");
    // Pixels go to the overlap of picture and frame.
    const int32_t width = std::max(std::min(picture.width, target->getWidth()), 0);
    const int32_t height = std::max(std::min(picture.height, target->getHeight()), 0);
    const size_t pictureWidth = static_cast<size_t>(picture.width);

    // Alpha levels into the alpha frame, over the gray ramp as every alpha plane.
    const auto storeAlpha = [&](const auto& levelAt) {
        // The alpha frame may differ in size from the colour frame, so it gets its own overlap.
        const int32_t alphaWidth = std::max(std::min(picture.width, alphaTarget->getWidth()), 0);
        const int32_t alphaHeight = std::max(std::min(picture.height, alphaTarget->getHeight()), 0);
        std::vector<uint8_t> levels(static_cast<size_t>(alphaWidth));
        for (int32_t y = 0; y < alphaHeight; ++y) {
            for (int32_t x = 0; x < alphaWidth; ++x)
                levels[static_cast<size_t>(x)] = levelAt(x, y);
            alphaTarget->setPixels(0, y, levels.data(), alphaWidth);
        }
        alphaTarget->setPalette(decodedpicture::decodedAlphaGrayRamp(),
                                TFramePaletteStorageMode::fpsOverrideBackup);
    };

    if (picture.indexed) {
        // Rows that lie one after the other as the frame's go in one copy.
        const bool oneBlock = height > 1 && width == target->getWidth() &&
                              picture.indexRow(1) - picture.indexRow(0) == ptrdiff_t(width);
        if (oneBlock)
            std::memcpy(target->Picture.getPointer(), picture.indexRow(0), size_t(width) * size_t(height));
        else
            for (int32_t y = 0; y < height; ++y)
                target->setPixels(0, y, picture.indexRow(y), width);
        // The palette is kept in FColorTable as well as set on the frame.
        FColorTable = picture.palette;
        target->setPalette(FColorTable, TFramePaletteStorageMode::fpsOverrideBackup);
        if (alphaTarget != nullptr) {
            const uint8_t opaque = getOpaqueAlphaValue();
            // An indexed picture brings no alpha, so the alpha plane is made fully opaque.
            storeAlpha([opaque](int32_t, int32_t) { return opaque; });
        }
        return {};
    }

    if (alphaOnly) {
        // A true-colour alpha side file: its gray levels are the alpha values.
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* source = picture.colors.getScanline(y);
            for (int32_t x = 0; x < width; ++x, source += 3)
                target->setPixel(x, y,
                                 uint8_t((source[2] * 299 + source[1] * 587 + source[0] * 114 + 500) / 1000));
        }
        target->setPalette(decodedpicture::decodedAlphaGrayRamp(),
                           TFramePaletteStorageMode::fpsOverrideBackup);
        return {};
    }

    // A palette beside the file is the palette to reduce to.
    if (separatePaletteFileExists()) {
        std::string paletteError;
        if (loadSeparatePalette(paletteError)) {
            FQuantizeUseColorTable = true;
            FQuantizeDither = false;
            FQuantizeColorCount = 256;
            FQuantizeColorTable = FColorTable;
        } else {
            log("Side palette not used: " + paletteError);
        }
    }
    const std::string error = quantizeToFrame(picture.colors, *target);
    if (!error.empty()) return error;
    if (alphaTarget == nullptr) return {};
    if (picture.hasAlpha) {
        storeAlpha([&](int32_t x, int32_t y) {
            // Alpha levels are stored at the picture's full width per row, hence the pictureWidth
            // stride.
            return picture.alpha[static_cast<size_t>(y) * pictureWidth + static_cast<size_t>(x)];
        });
        framePlanes.insertWhiteForZeroAlpha();
    } else {
        const uint8_t opaque = getOpaqueAlphaValue();
        storeAlpha([&](int32_t x, int32_t y) {
            // Pixels that quantized to the transparent index get alpha 0. Alpha pixels outside the
            // colour overlap stay opaque, since target has no pixel there.
            return x < width && y < height && target->getPixel(x, y) == FTransparentColor ? uint8_t(0)
                                                                                          : opaque;
        });
    }
    return {};
}

TFileProgressScope::TFileProgressScope(int32_t source) : FSource(source) {
    // The scope sends 1 here and -1 in the destructor, so the count stays balanced on every exit,
    // exceptions included.
    sendProgress(FSource, 1);
}

TFileProgressScope::~TFileProgressScope() {
    sendProgress(FSource, -1);
}

std::string fileOpenError(const std::string& name) {
    // Pairs the localized message with the file name in brackets.
    return getText("STRING_CONST.001A") + " [" + name + "]";
}

} // namespace qv
