/*
 * Reads and writes Deluxe Paint and Amiga IFF pictures. readLbmFile loads the whole file into
 * memory, walks its chunks with iff::readChunk and gathers the bitmap header, colour map, cycling
 * ranges and body position into a TLbmFile. getFileInfo reports those fields without decoding.
 * readPlanes decodes the body with iff::decodeBody, stores the picture, and only then turns the
 * ranges into gradients. writePlanes builds the whole FORM in one byte vector (BMHD, CMAP, CRNG
 * from range gradients, a ByteRun1 BODY), patches both lengths and hands the bytes to
 * writeFileSafely. Reads and writes report to one shared progress source.
 */
#include "fileio/fiImageFileAccessorLbm.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "document/project/prProject.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"

namespace qv {

namespace iff {

// Only the low 16 bits are written, high byte first; 0x12345 gives 0x23 0x45.
void appendBe16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void appendBe32(std::vector<uint8_t>& out, uint32_t value) {
    appendBe16(out, value >> 16);
    appendBe16(out, value & 0xFFFF);
}

// Copies exactly four bytes, so form types need their padding, as in "PBM ".
void appendId(std::vector<uint8_t>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

bool TChunk::is(const char* name) const {
    return std::memcmp(id, name, 4) == 0;
}

// The chunk header fits only if offset + 8 <= end, with end cut to the vector's size. For example,
// with end 100, offset 80 and a declared length of 50: dataOffset 88, availableLength 12,
// nextOffset 138, so the next call fails and the chunk walk stops. A declared length of 7 gives
// nextOffset dataOffset + 8.
bool readChunk(const std::vector<uint8_t>& bytes, int64_t offset, int64_t end, TChunk& chunk) {
    end = std::min<int64_t>(end, int64_t(bytes.size()));
    if (offset < 0 || offset > end - 8) return false;
    std::memcpy(chunk.id, bytes.data() + offset, 4);
    chunk.id[4] = 0;
    chunk.declaredLength = readBe32(bytes.data() + offset + 4);
    chunk.dataOffset = offset + 8;
    chunk.availableLength = std::min(chunk.declaredLength, end - chunk.dataOffset);
    chunk.nextOffset = chunk.dataOffset + chunk.declaredLength + (chunk.declaredLength & 1);
    return true;
}

// Fixed offsets within the 20-byte header: width at 0, height at 2, planes at 8, masking at 9,
// compression at 10. The caller must guarantee 20 readable bytes.
TBitmapHeader parseBitmapHeader(const uint8_t* bmhd20) {
    TBitmapHeader header;
    header.width = readBe16(bmhd20);
    header.height = readBe16(bmhd20 + 2);
    header.planes = bmhd20[8];
    header.masking = bmhd20[9];
    header.compression = bmhd20[10];
    return header;
}

TRGBTable8 parseColorMap(const uint8_t* data, int64_t length) {
    TRGBTable8 table{};
    // Only whole RGB triples count, at most 256. A 770-byte map fills 256 entries; a 10-byte map
    // fills 3.
    const int64_t count = std::min<int64_t>(length / 3, 256);
    for (int64_t i = 0; i < count; ++i)
        table[size_t(i)] = TRGBTableEntry{data[3 * i], data[3 * i + 1], data[3 * i + 2], 0};
    return table;
}

// at is shared by all the rows of a body, so each call continues where the previous row stopped.
bool decodeByteRun1Row(const uint8_t* data, int64_t size, int64_t& at, uint8_t* out, int64_t n) {
    int64_t produced = 0;
    while (produced < n) {
        if (at >= size) return false;
        const uint8_t control = data[at++];
        if (control == 128) continue;
        if (control > 128) {
            if (at >= size) return false;
            const uint8_t value = data[at++];
            // 257 - control lies between 2 and 128 here; 0xFE repeats the value 3 times.
            const int64_t count = std::min<int64_t>(257 - control, n - produced);
            std::memset(out + produced, value, size_t(count));
            produced += count;
        } else {
            const int64_t length = int64_t(control) + 1;
            // The whole literal must be present even when the row needs only part of it, because
            // at moves past all of it.
            if (length > size - at) return false;
            const int64_t count = std::min(length, n - produced);
            std::memcpy(out + produced, data + at, size_t(count));
            produced += count;
            at += length;
        }
    }
    return true;
}

// Example: AA AA AA 01 02 03 03 encodes as FE AA, 01 01 02, FF 03.
void encodeByteRun1Row(const uint8_t* row, int64_t n, std::vector<uint8_t>& out) {
    int64_t t = 0;
    while (t < n) {
        int64_t run = 1;
        while (t + run < n && run < 128 && row[t + run] == row[t])
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[t]);
            t += run;
            continue;
        }
        // A literal up to the next pair of equal bytes.
        int64_t length = 1;
        // A literal stops before a pair of equal bytes so that the pair can start a repeat, and
        // never grows past 128 bytes.
        while (t + length < n && length < 128 &&
               !(t + length + 1 < n && row[t + length] == row[t + length + 1]))
            ++length;
        out.push_back(static_cast<uint8_t>(length - 1));
        out.insert(out.end(), row + t, row + t + length);
        t += length;
    }
}

bool decodeBody(const uint8_t* data, int64_t size, const TBitmapHeader& header, bool chunky,
                std::vector<uint8_t>& indexes) {
    const int64_t width = header.width;
    const int64_t height = header.height;
    const bool compressed = header.compression == 1;
    const int64_t rowBytes = chunky ? chunkyRowBytes(width) : planeRowBytes(width);
    // In plane mode each pixel line holds one row per plane, plus a mask row when masking is 1.
    const int64_t rowsPerLine = chunky ? 1 : header.planes + (header.masking == 1 ? 1 : 0);
    // What the rows need at least: raw rows their bytes, ByteRun1 rows two
    // bytes for every 128 they give.
    const int64_t needed = height * rowsPerLine * (compressed ? (rowBytes + 127) / 128 * 2 : rowBytes);
    if (needed > size) return false;
    try {
        // Zeroed, because the plane rows only OR bits into each index.
        indexes.assign(size_t(width * height), 0);
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        int64_t at = 0;
        // Raw rows advance at by rowBytes; ByteRun1 rows advance it inside decodeByteRun1Row.
        const auto readRow = [&]() {
            if (compressed) return decodeByteRun1Row(data, size, at, row.data(), rowBytes);
            if (rowBytes > size - at) return false;
            std::memcpy(row.data(), data + at, size_t(rowBytes));
            at += rowBytes;
            return true;
        };
        for (int64_t y = 0; y < height; ++y) {
            uint8_t* line = indexes.data() + y * width;
            if (chunky) {
                if (!readRow()) return false;
                // Chunky rows are padded to an even length; only the first width bytes are pixels.
                std::memcpy(line, row.data(), size_t(width));
                continue;
            }
            for (int32_t p = 0; p < header.planes; ++p) {
                if (!readRow()) return false;
                // Plane p supplies bit p of the index; bit 7 of byte x >> 3 is the leftmost pixel
                // of those eight.
                const uint8_t bit = static_cast<uint8_t>(1u << p);
                for (int64_t x = 0; x < width; ++x)
                    if (row[size_t(x >> 3)] & (0x80u >> (x & 7))) line[x] |= bit;
            }
            // The mask plane is read and dropped: the alpha plane lives in its own file.
            if (header.masking == 1 && !readRow()) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Byte layout: 0-1 padding, 2-3 rate, 4-5 flags, 6 low index, 7 high index.
TColorRange parseColorRange(const uint8_t* crng8) {
    TColorRange range;
    range.rate = readBe16(crng8 + 2);
    // The active flag is bit 0 of the big-endian flags word; files that
    // carry it in the first byte instead are read the same way.
    range.active = (crng8[5] & 1) != 0 || (crng8[4] & 1) != 0;
    range.low = crng8[6];
    range.high = crng8[7];
    return range;
}

void appendColorRange(std::vector<uint8_t>& out, const TColorRange& range) {
    appendId(out, "CRNG");
    // The data is 8 bytes, an even length, so no pad byte follows.
    appendBe32(out, 8);
    appendBe16(out, 0);
    // Rates outside 0..65535 are clamped to fit the 16-bit field.
    appendBe16(out, uint32_t(std::clamp(range.rate, 0, 65535)));
    // Active is bit 0 of the flags word; the same bit in the first byte
    // keeps the range active for readers that look there.
    out.push_back(range.active ? 1 : 0);
    out.push_back(range.active ? 1 : 0);
    out.push_back(static_cast<uint8_t>(range.low));
    out.push_back(static_cast<uint8_t>(range.high));
}

// Inverse of speedFromRate: speed 60 gives 16380, which reads back as 60. Negative speeds give 0.
int32_t rateFromSpeed(int32_t speed) {
    return int32_t(std::clamp<int64_t>(int64_t(speed) * 273, 0, 65535));
}

} // namespace iff

namespace lbmfile {

int32_t progressSource() {
    // Created once, on first use, and shared by all reads and writes of this format.
    static const int32_t source = newProgressSource();
    return source;
}

// Files are read whole; larger ones than this are no pictures of ours.
constexpr int64_t kMaxFileSize = int64_t(1) << 30;

// What a scan of the file's chunks found.
struct TLbmFile {
    // The whole file; bodyOffset and all chunk offsets index into it.
    std::vector<uint8_t> bytes;
    bool chunky = false;
    iff::TBitmapHeader header;
    TRGBTable8 palette{};
    std::vector<iff::TColorRange> ranges;
    bool hasBody = false;
    int64_t bodyOffset = 0;
    // The part of the body that the file really holds; a cut body is caught later by decodeBody.
    int64_t bodyLength = 0;
};

std::string notAnImage() {
    return getText("STRING_CONST.0027");
}

// Reads and checks the file: the form, its bitmap header and colour map
// (in either order, before or after the body), the ranges before the body
// and where the body lies.
std::string readLbmFile(const std::string& name, TLbmFile& file) {
    TFileHandle handle = openRegularFile(name);
    if (!handle) return fileOpenError(name);
    const TFileByteSource source(handle.get());
    // Fewer than 12 bytes cannot hold "FORM", its length and the form type.
    if (!source.isOpen() || source.size() < 12 || source.size() > kMaxFileSize) return notAnImage();
    if (!source.read(0, source.size(), file.bytes)) return getText("STRING_CONST.0028");
    const std::vector<uint8_t>& b = file.bytes;
    if (std::memcmp(b.data(), "FORM", 4) != 0) return notAnImage();
    // The FORM length at offset 4 is not used; chunks are walked up to the file's real end
    // instead.
    if (std::memcmp(b.data() + 8, "ILBM", 4) == 0)
        file.chunky = false;
    else if (std::memcmp(b.data() + 8, "PBM ", 4) == 0)
        file.chunky = true;
    else
        return notAnImage();

    bool hasHeader = false;
    bool hasColors = false;
    const int64_t end = int64_t(b.size());
    iff::TChunk chunk;
    // Only the first BMHD, CMAP and BODY count; CRNG chunks count only before the body. The walk
    // ends at the first header that does not fit.
    for (int64_t at = 12; iff::readChunk(b, at, end, chunk); at = chunk.nextOffset) {
        const uint8_t* data = b.data() + chunk.dataOffset;
        if (chunk.is("BMHD") && !hasHeader) {
            // Both the declared and the present length must cover the 20 header bytes that
            // parseBitmapHeader reads.
            if (chunk.declaredLength < 20 || chunk.availableLength < 20) return notAnImage();
            file.header = iff::parseBitmapHeader(data);
            hasHeader = true;
        } else if (chunk.is("CMAP") && !hasColors) {
            if (!chunk.isWhole()) return notAnImage();
            file.palette = iff::parseColorMap(data, chunk.availableLength);
            hasColors = true;
        } else if (chunk.is("CRNG") && !file.hasBody) {
            // Ranges that are shorter than 8 bytes, or beyond kMaxColorRanges, are skipped rather
            // than treated as errors.
            if (chunk.availableLength >= 8 && file.ranges.size() < size_t(TImageFileAccessorLbm::kMaxColorRanges))
                file.ranges.push_back(iff::parseColorRange(data));
        } else if (chunk.is("BODY") && !file.hasBody) {
            file.hasBody = true;
            file.bodyOffset = chunk.dataOffset;
            file.bodyLength = chunk.availableLength;
        }
    }
    if (!hasHeader || !hasColors) return notAnImage();
    // Nine or more planes get their own message, separate from the general one.
    if (file.header.planes >= 9) return getText("STRING_CONST.001C");
    // A PBM file may declare 0 planes; any compression other than 0 or 1 is refused.
    if ((!file.chunky && file.header.planes < 1) || file.header.compression > 1 ||
        !isPictureSizeAllowed(file.header.width, file.header.height))
        return notAnImage();
    return {};
}

} // namespace lbmfile

TImageFileAccessorLbm::TImageFileAccessorLbm() {
    reset();
}

std::string TImageFileAccessorLbm::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.lbm");
}

std::string TImageFileAccessorIff::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.iff");
}

// Needs no BODY chunk. PBM always reports 8 bits; ILBM reports its plane count.
std::string TImageFileAccessorLbm::getFileInfo(const std::string& name) {
    lbmfile::TLbmFile file;
    const std::string error = lbmfile::readLbmFile(name, file);
    if (!error.empty()) return error;
    FSubType = file.chunky ? "PBM " : "ILBM";
    FColorTable = file.palette;
    FWidth = file.header.width;
    FHeight = file.header.height;
    FColorBitDepth = file.chunky ? 8 : file.header.planes;
    FCompressed = file.header.compression == 1;
    FMaskBitplane = file.header.masking == 1;
    return {};
}

TGradientCollection* TImageFileAccessorLbm::gradientsFor(TPlaneTypeSet planeTypes) const {
    if (FProject == nullptr) return nullptr;
    // An alpha-only request uses the alpha container's gradients; every other request uses the
    // indexed-colour gradients.
    return &FProject->getGradients(isAlphaPlaneOnly(planeTypes) ? TFrameContainerType::fctAlpha
                                                                : TFrameContainerType::fctIndexedColor);
}

std::string TImageFileAccessorLbm::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    // Lives for the whole read, so progress is tied to this one operation.
    TFileProgressScope progress(lbmfile::progressSource());
    lbmfile::TLbmFile file;
    std::string error = lbmfile::readLbmFile(fileName, file);
    if (!error.empty()) return error;
    if (!file.hasBody) return getText("STRING_CONST.0027");
    TDecodedPicture picture;
    picture.width = file.header.width;
    picture.height = file.header.height;
    picture.palette = file.palette;
    // The body is decoded before anything is stored, so a damaged body leaves the frame planes
    // untouched.
    if (!iff::decodeBody(file.bytes.data() + file.bodyOffset, file.bodyLength, file.header, file.chunky,
                         picture.indexes))
        return getText("STRING_CONST.0028");
    // Frees the file's bytes before the picture is copied into the frame planes.
    file.bytes = {};
    error = storeDecodedPicture(picture, framePlanes, planeTypes);
    if (!error.empty()) return error;

    // The ranges join the plane's gradients once the picture is in.
    if (TGradientCollection* gradients = gradientsFor(planeTypes)) {
        for (const iff::TColorRange& range : file.ranges) {
            // Stops at the collection's limit; the remaining ranges are dropped.
            if (gradients->getCount() >= TGradientCollection::kMaxStoredGradients) break;
            TGradient* gradient = gradients->addGradient();
            // A rate of 16384 becomes speed 60.
            gradient->speed = iff::speedFromRate(range.rate);
            gradient->cycleEnabled = range.active;
            gradient->setRange(range.low, range.high);
        }
    }
    return {};
}

std::string TImageFileAccessorLbm::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(lbmfile::progressSource());
    const auto failed = [&fileName](const std::string& reason) {
        return getText("STRING_CONST.001F") + " [" + fileName + "] (" + reason + ")";
    };
    const TFrame* frame = framePlanes.getFrame(
        isAlphaPlaneOnly(planeTypes) ? TFrameContainerType::fctAlpha : TFrameContainerType::fctIndexedColor, 1);
    // Missing frames and frames with zero width or height are refused before any bytes are built.
    if (frame == nullptr || frame->getWidth() < 1 || frame->getHeight() < 1) return failed("empty picture");
    const int32_t width = frame->getWidth();
    const int32_t height = frame->getHeight();
    // The header keeps both sides in 16 bits.
    if (width > 65535 || height > 65535) return failed("picture too large");
    const std::string formType = getFormSubType();
    const bool chunky = formType == "PBM ";

    std::vector<uint8_t> out;
    try {
        iff::appendId(out, "FORM");
        // Placeholder for the FORM length, patched once the body size is known.
        iff::appendBe32(out, 0);
        iff::appendId(out, formType.c_str());

        iff::appendId(out, "BMHD");
        iff::appendBe32(out, 20);
        iff::appendBe16(out, uint32_t(width));
        iff::appendBe16(out, uint32_t(height));
        // X and Y origin.
        iff::appendBe16(out, 0);
        iff::appendBe16(out, 0);
        // Both form types are written with 8 planes, so every index from 0 to 255 survives.
        out.push_back(8); // planes
        out.push_back(0); // masking
        out.push_back(1); // ByteRun1
        out.push_back(0);
        iff::appendBe16(out, 0); // transparent colour
        out.push_back(1);        // aspect
        out.push_back(1);
        iff::appendBe16(out, uint32_t(width));
        iff::appendBe16(out, uint32_t(height));

        iff::appendId(out, "CMAP");
        // Always all 256 entries, 3 bytes each.
        iff::appendBe32(out, 768);
        for (int32_t i = 0; i < 256; ++i) {
            const TRGBTableEntry entry = frame->getRgbTableEntry(i);
            out.push_back(entry.red);
            out.push_back(entry.green);
            out.push_back(entry.blue);
        }

        if (const TGradientCollection* gradients = gradientsFor(planeTypes)) {
            for (const auto& gradient : gradients->getGradients()) {
                // Only range gradients that have slots become CRNG chunks; endpoints outside
                // 0..255 are skipped.
                if (!gradient->isRangeGradient() || gradient->isEmpty()) continue;
                const int32_t low = gradient->getFirstSlot()->paletteIndex;
                const int32_t high = gradient->getLastSlot()->paletteIndex;
                if (low < 0 || low > 255 || high < 0 || high > 255) continue;
                iff::appendColorRange(
                    out, iff::TColorRange{iff::rateFromSpeed(gradient->speed), gradient->cycleEnabled, low, high});
            }
        }

        iff::appendId(out, "BODY");
        // Position of the BODY length field, patched after encoding.
        const size_t bodyLengthAt = out.size();
        iff::appendBe32(out, 0);
        const int64_t rowBytes = chunky ? iff::chunkyRowBytes(width) : iff::planeRowBytes(width);
        // Padded to an even width and zeroed, so the pad byte of an odd-width PBM row is 0.
        std::vector<uint8_t> pixels(static_cast<size_t>(iff::chunkyRowBytes(width)), 0);
        std::vector<uint8_t> planeRow(static_cast<size_t>(rowBytes));
        for (int32_t y = 0; y < height; ++y) {
            frame->getPixels(0, y, pixels.data(), width);
            if (chunky) {
                // Encodes the padded row, rowBytes long, not just width bytes.
                iff::encodeByteRun1Row(pixels.data(), rowBytes, out);
            } else {
                // Eight plane rows per line, with plane p taken from bit p of each index.
                for (int32_t p = 0; p < 8; ++p) {
                    std::fill(planeRow.begin(), planeRow.end(), 0);
                    for (int32_t x = 0; x < width; ++x)
                        if (pixels[size_t(x)] & (1u << p)) planeRow[size_t(x >> 3)] |= uint8_t(0x80u >> (x & 7));
                    iff::encodeByteRun1Row(planeRow.data(), rowBytes, out);
                }
            }
            // Reports 0..99 percent, based on the line just finished.
            sendProgress(lbmfile::progressSource(), int32_t(int64_t(y) * 100 / height));
        }
        const size_t bodyLength = out.size() - bodyLengthAt - 4;
        // Bodies larger than this are refused as too large.
        if (bodyLength > 0xFFFFFFF0u) return failed("picture too large");
        // Pads an odd body to an even length; the stored length includes the pad byte, so 1001
        // bytes are stored as 1002.
        if (bodyLength & 1) out.push_back(0);
        const uint32_t storedBodyLength = uint32_t(bodyLength + (bodyLength & 1));
        for (int i = 0; i < 4; ++i) {
            out[bodyLengthAt + size_t(i)] = uint8_t(storedBodyLength >> (24 - 8 * i));
            // The FORM length is everything after its first 8 bytes, written big-endian in the
            // same loop as the body length.
            out[4 + size_t(i)] = uint8_t((out.size() - 8) >> (24 - 8 * i));
        }
    } catch (const std::bad_alloc&) {
        return failed("out of memory");
    }
    std::string reason;
    // The reason from writeFileSafely is passed on inside the failure text.
    if (!writeFileSafely(fileName, out, reason)) return failed(reason);
    return {};
}

} // namespace qv
