/*
 * Reads and writes 8-bit, single-plane PCX pictures whose palette sits in the last 768 bytes of
 * the file. readInfo checks the header and takes the palette. decodePixels then unpacks the rows,
 * run-length or raw, into a TDecodedPicture whose rows keep the header's bytes per line, and
 * readPlanes chains the two before storeDecodedPicture. getFileInfo runs readInfo alone to fill
 * the accessor's fields. Writing always uses the run-length form: encodeRow packs each padded row,
 * measuring runs with pcxEqualRun, and writePlanes puts a header before the rows and a 12 marker
 * byte plus the palette after them.
 */
#include "fileio/fiImageFileAccessorPcx.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiDecodedPicture.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace pcxfile {

// Fixed header size; row data starts right after it.
constexpr int64_t kHeaderSize = 128;
// 256 entries of red, green and blue bytes, read from the end of the file.
constexpr int64_t kPaletteSize = 768;

// One progress source serves all PCX reads and writes; it is created on the first call.
int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// What the header and palette of a file say.
struct TPcxInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerLine = 0;
    bool compressed = false;
    TRGBTable8 palette{};
};

// Fills info from the header and the trailing palette, or returns an error text and leaves info at
// its defaults. A file shorter than 128 + 768 = 896 bytes is refused before any header field is
// looked at.
std::string readInfo(const TFileByteSource& source, TPcxInfo& info) {
    info = TPcxInfo{};
    std::vector<uint8_t> h;
    std::vector<uint8_t> palette;
    if (!source.read(0, kHeaderSize, h) || source.size() < kHeaderSize + kPaletteSize ||
        !source.read(source.size() - kPaletteSize, kPaletteSize, palette))
        return getText("STRING_CONST.0038");
    if (h[0] != 10) return getText("STRING_CONST.0038");
    if (h[1] != 5) return getText("STRING_CONST.0039");
    // One plane of 8 bits: planar pictures would need another decoder.
    if (h[3] != 8 || h[65] != 1) return getText("STRING_CONST.001C");
    // Width and height come from the inclusive window corners: a left edge of 0 and a right edge
    // of 319 give 320. A right edge below the left gives zero or less, and such sizes go to the
    // isPictureSizeAllowed check below.
    const int32_t width = int32_t(readLe16(&h[8])) - int32_t(readLe16(&h[4])) + 1;
    const int32_t height = int32_t(readLe16(&h[10])) - int32_t(readLe16(&h[6])) + 1;
    // Rows may be padded beyond the width but never shorter, since the frame later takes width
    // bytes from each row.
    info.bytesPerLine = readLe16(&h[66]);
    if (!isPictureSizeAllowed(width, height) || info.bytesPerLine < width)
        return getText("STRING_CONST.0038");
    info.width = width;
    info.height = height;
    // Only encoding 1 means run-length; every other value is read as raw rows.
    info.compressed = h[2] == 1;
    // The fourth field of each entry is always 0.
    for (size_t i = 0; i < 256; ++i)
        info.palette[i] = TRGBTableEntry{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 0};
    return {};
}

// Decodes the rows between the header and the palette.
std::string decodePixels(const TFileByteSource& source, const TPcxInfo& info, TDecodedPicture& picture) {
    picture = TDecodedPicture{};
    // Everything between the header and the last 768 bytes counts as row data, including any byte
    // that precedes the palette.
    const int64_t dataSize = source.size() - kHeaderSize - kPaletteSize;
    const int64_t lineBytes = info.bytesPerLine;
    // Example: 320 bytes per line and 200 rows decode to 64000 bytes, so a raw file needs at least
    // that many data bytes.
    const int64_t total = lineBytes * info.height;
    // A run gives at most 63 bytes out of 2: larger claims are cut files.
    if (info.compressed ? total > dataSize * 63 : total > dataSize) return getText("STRING_CONST.0028");
    TByteBlock data;
    // Raw files read exactly total bytes. Compressed files read the whole data span, because the
    // packed size is not known in advance.
    if (!source.read(kHeaderSize, info.compressed ? dataSize : total, data))
        return getText("STRING_CONST.0028");
    picture.width = info.width;
    picture.height = info.height;
    picture.palette = info.palette;
    // The rows keep the file's bytes per line; the frame takes the first
    // width bytes of each.
    picture.rowOffset = 0;
    picture.rowStride = ptrdiff_t(lineBytes);
    if (!info.compressed) {
        // Raw rows are used as read, with no second buffer.
        picture.rowBlock = std::move(data);
        return {};
    }
    TByteBlock rows;
    try {
        rows.resize(size_t(total));
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016");
    }
    const size_t size = data.size();
    const size_t lineSize = size_t(lineBytes);
    // at is the read position in data; x is the write position within the current row.
    size_t at = 0;
    // The rest of a run that passed the end of the last row.
    size_t pending = 0;
    uint8_t pendingValue = 0;
    for (int32_t y = 0; y < info.height; ++y) {
        uint8_t* line = rows.data() + size_t(y) * lineSize;
        // A run left over from the row before fills the start of this one. A run longer than a row
        // (63 bytes into rows of 16) goes on over several rows.
        size_t x = std::min(pending, lineSize);
        std::memset(line, pendingValue, x);
        pending -= x;
        while (x < lineSize) {
            if constexpr (std::endian::native == std::endian::little) {
                // Plain bytes eight at a time while row and data have room:
                // all eight are stored, those from the first run marker on
                // are written again by what follows in the row.
                while (x + 8 <= lineSize && at + 8 <= size) {
                    uint64_t word;
                    std::memcpy(&word, data.data() + at, 8);
                    std::memcpy(line + x, &word, 8);
                    // A byte is a run marker when its two top bits are set (192 or more). Shifting
                    // the word left by one puts bit 6 of each byte under its bit 7, so the masked
                    // AND keeps bit 7 only in marker bytes.
                    const uint64_t markers = word & (word << 1) & 0x8080808080808080u;
                    if (markers != 0) {
                        // In little-endian order the lowest set bit belongs to the first marker in
                        // memory: bytes 10, 20, 197 give bit 23 and so two plain bytes.
                        const size_t plain = size_t(std::countr_zero(markers) / 8);
                        x += plain;
                        at += plain;
                        break;
                    }
                    x += 8;
                    at += 8;
                }
                // Plain bytes alone may have completed the row.
                if (x >= lineSize) break;
            }
            // Running out of data before the last row is complete means a cut or damaged file.
            if (at >= size) return getText("STRING_CONST.0028");
            const uint8_t byte = data[at++];
            if (byte < 192) {
                line[x++] = byte;
                continue;
            }
            if (at >= size) return getText("STRING_CONST.0028");
            // count ranges from 0 to 63; a marker of 192 uses up its value byte and writes
            // nothing.
            const size_t count = byte & 63;
            // The value is kept in pendingValue so the rest of the run can continue into the next
            // row.
            pendingValue = data[at++];
            const size_t n = std::min(count, lineSize - x);
            // With 64 bytes of room, the word stores may write up to 7 bytes past n (count 10
            // writes 16) and still stay inside the row. Those extra bytes are overwritten as x
            // moves on, because each row is filled in order up to lineSize.
            if (x + 64 <= lineSize) {
                // A short run in whole words, within the row.
                const uint64_t pattern = uint64_t(pendingValue) * 0x0101010101010101u;
                for (size_t i = 0; i < n; i += 8)
                    std::memcpy(line + x + i, &pattern, 8);
            } else {
                std::memset(line + x, pendingValue, n);
            }
            x += n;
            // Whatever did not fit goes to the next row; after the last row it is dropped.
            pending = count - n;
        }
        // Reports 0 to 99 as rows complete.
        sendProgress(progressSource(), int32_t(int64_t(y) * 100 / info.height));
    }
    picture.rowBlock = std::move(rows);
    return {};
}

} // namespace pcxfile

TImageFileAccessorPcx::TImageFileAccessorPcx() {
    reset();
}

// Clears the PCX fields after the base reset, so values from an earlier file do not remain.
void TImageFileAccessorPcx::reset() {
    TImageFileAccessor::reset();
    FCompressed = false;
    FBytesPerLine = 0;
}

std::string TImageFileAccessorPcx::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.pcx");
}

// Reads only the header and palette; on error the accessor's fields keep their previous values.
std::string TImageFileAccessorPcx::getFileInfo(const std::string& name) {
    TFileHandle file = openRegularFile(name);
    if (!file) return fileOpenError(name);
    pcxfile::TPcxInfo info;
    const std::string error = pcxfile::readInfo(TFileByteSource(file.get()), info);
    if (!error.empty()) return error;
    FColorTable = info.palette;
    FWidth = info.width;
    FHeight = info.height;
    FCompressed = info.compressed;
    FBytesPerLine = info.bytesPerLine;
    // Every accepted file has one 8-bit plane.
    FColorBitDepth = 8;
    return {};
}

std::string TImageFileAccessorPcx::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(pcxfile::progressSource());
    TFileHandle file = openRegularFile(fileName);
    if (!file) return fileOpenError(fileName);
    const TFileByteSource source(file.get());
    pcxfile::TPcxInfo info;
    // The header is read again instead of being taken from getFileInfo's fields, so decoding works
    // on what the file holds now.
    std::string error = pcxfile::readInfo(source, info);
    if (!error.empty()) return error;
    TDecodedPicture picture;
    error = pcxfile::decodePixels(source, info, picture);
    if (!error.empty()) return error;
    // The file is closed before the decoded picture is stored into the frames.
    file.reset();
    return storeDecodedPicture(picture, framePlanes, planeTypes);
}

namespace pcxfile {

// How many pixels from the first on (at most limit) equal the first: eight
// compared at once.
[[gnu::always_inline]] inline int32_t pcxEqualRun(const uint8_t* pixels, int32_t limit) {
    // Callers pass a limit of at least 1; the result lies between 1 and limit, since pixels[0]
    // always counts.
    const uint8_t first = pixels[0];
    int32_t run = 1;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = uint64_t(first) * 0x0101010101010101u;
        // Eight bytes are compared only while all of them lie within limit, so no byte past the
        // limit is read.
        while (run + 8 <= limit) {
            uint64_t word;
            std::memcpy(&word, pixels + run, 8);
            const uint64_t differ = word ^ pattern;
            // The first differing byte ends the run: a first value of 5 followed by 5, 5, 7
            // differs at index 2, giving a run of 3.
            if (differ != 0) return run + int32_t(std::countr_zero(differ) / 8);
            run += 8;
        }
    }
    // Handles the tail, and on big-endian hosts the whole scan, one byte at a time.
    while (run < limit && pixels[run] == first)
        ++run;
    return run;
}

} // namespace pcxfile

// Grows out by the worst case of two bytes per pixel, encodes in place, then shrinks to what was
// written; a negative count appends nothing.
void TImageFileAccessorPcx::encodeRow(const uint8_t* pixels, int32_t count, std::vector<uint8_t>& out) {
    const size_t at = out.size();
    out.resize(at + 2 * size_t(std::max(count, 0)));
    out.resize(at + encodeRow(pixels, count, out.data() + at));
}

// Runs are capped at 63 so their length fits the low six bits of the marker byte.
size_t TImageFileAccessorPcx::encodeRow(const uint8_t* pixels, int32_t count, uint8_t* out) {
    uint8_t* const start = out;
    int32_t g = 0;
    while (g < count) {
        const int32_t run = pcxfile::pcxEqualRun(pixels + g, std::min(count - g, 63));
        // The count byte is stored always and kept only where needed: runs
        // and lone pixels alternate too irregularly for a branch.
        const uint8_t pixel = pixels[g];
        // counted is 1 when a count byte must stay: a run of two or more, or a lone value of 192
        // or more that would otherwise read as a marker. A lone 50 writes 193 and then 50 over it,
        // one byte in all; a lone 200 gives 193, 200; ten 7s give 202, 7.
        const size_t counted = (run > 1) | (pixel >= 192);
        out[0] = uint8_t(192 + run);
        out[counted] = pixel;
        out += 1 + counted;
        g += run;
    }
    // At most two bytes per pixel, so 2 * count bytes of room always suffice.
    return size_t(out - start);
}

std::string TImageFileAccessorPcx::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(pcxfile::progressSource());
    // Writes the alpha frame when only the alpha plane is asked for, and the indexed colour frame
    // otherwise.
    TFrame* frame = framePlanes.getFrame(isAlphaPlaneOnly(planeTypes) ? TFrameContainerType::fctAlpha
                                                                      : TFrameContainerType::fctIndexedColor,
                                         1);
    const auto failed = [&fileName](const std::string& reason) {
        return getText("STRING_CONST.003A") + " [" + fileName + "] (" + reason + ")";
    };
    if (frame == nullptr || frame->getWidth() < 1 || frame->getHeight() < 1) return failed("empty picture");
    const int32_t width = frame->getWidth();
    const int32_t height = frame->getHeight();
    // A 16-bit field holds the right edge and the bytes per line.
    if (width > 65534 || height > 65536) return failed("picture too large");
    // Rows are padded to an even byte count: a width of 321 gives 322.
    const int32_t lineBytes = (width + 1) & ~1;
    std::vector<uint8_t> header(size_t(pcxfile::kHeaderSize), 0);
    // Identifier 10, version 5, encoding 1 (run-length) and 8 bits per pixel, the values readInfo
    // accepts.
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    // The window starts at 0,0, whose bytes stay zero, so the right and bottom edges are width - 1
    // and height - 1.
    putLe16(header, 8, uint32_t(width - 1));
    putLe16(header, 10, uint32_t(height - 1));
    putLe16(header, 12, uint32_t(width));
    putLe16(header, 14, uint32_t(height));
    header[65] = 1;
    putLe16(header, 66, uint32_t(lineBytes));
    std::vector<uint8_t> trailer;
    // The trailer is the 12 marker byte followed by three bytes for each table entry.
    trailer.reserve(1 + 768);
    trailer.push_back(12);
    for (const TRGBTableEntry& entry : *frame->getRgbTablePtr()) {
        trailer.push_back(entry.red);
        trailer.push_back(entry.green);
        trailer.push_back(entry.blue);
    }
    std::string reason;
    const bool written = writeFileThroughSink(
        fileName,
        [&](TFileByteSink& sink) {
            sink.append(header.data(), header.size());
            // Rows of an odd width get their 0 pad byte in a copy; others
            // are encoded where they lie.
            std::vector<uint8_t> line(lineBytes != width ? size_t(lineBytes) : 0, 0);
            for (int32_t y = 0; y < height; ++y) {
                // The frame's rows are addressed as width bytes each, with no gap between them.
                const uint8_t* pixels = frame->Picture.getPointer() + size_t(y) * size_t(width);
                if (!line.empty()) {
                    std::memcpy(line.data(), pixels, size_t(width));
                    pixels = line.data();
                }
                // Each row, pad byte included, is encoded on its own, so no run crosses into the
                // next row. The worst case is reserved in the sink, and only the bytes actually
                // written are kept.
                sink.advance(encodeRow(pixels, lineBytes, sink.room(2 * size_t(lineBytes))));
                sendProgress(pcxfile::progressSource(), int32_t(int64_t(y) * 100 / height));
            }
            sink.append(trailer.data(), trailer.size());
        },
        reason);
    // reason comes from writeFileThroughSink and ends up inside the error text.
    if (!written) return failed(reason);
    return {};
}

} // namespace qv
