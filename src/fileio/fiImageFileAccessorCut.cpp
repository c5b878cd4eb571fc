/*
 * Reads and writes Dr. Halo CUT pictures together with their separate palette files. readPlanes
 * calls getFileInfo to set FWidth and FHeight from the first two 16-bit words, then decodes the
 * rows with decodeRows. It then takes the palette from the palette file through
 * paletteEntryOffset, or stretches the indexes over a gray ramp when there is no palette file.
 * writePlanes encodes each row with encodeRow and stores the picture. It then stores the palette
 * file built by paletteFileBytes, which places entries with the same paletteEntryOffset the reader
 * uses.
 */
#include "fileio/fiImageFileAccessorCut.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <new>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace cutfile {

// The header holds width and height as 16-bit little-endian words, then two bytes the reader
// ignores and the writer leaves zero.
constexpr int64_t kHeaderSize = 6;
// An entry holds red, green and blue, each as a 16-bit word.
constexpr int64_t kEntrySize = 6;
// No palette file of more blocks than 256 entries need is read.
constexpr int64_t kMaxPaletteFileSize = 4096;

int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

std::string readError() {
    return getText("STRING_CONST.0037");
}

// The gray ramp every CUT palette starts from.
TRGBTable8 grayRamp() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return table;
}

// Where palette entry i starts in a Dr. Halo palette file.
int64_t paletteEntryOffset(int32_t i) {
    // With 512-byte blocks and a 40-byte header, the first block holds 78 entries and each later
    // block holds 85, leaving the tail of each block unused. Example: entry 77 is at 502, entry 78
    // at 512, and entry 255 at 1578.
    const int64_t perFirstBlock = (TImageFileAccessorCut::kPaletteBlockSize - TImageFileAccessorCut::kPaletteHeaderSize) / kEntrySize;
    const int64_t perBlock = TImageFileAccessorCut::kPaletteBlockSize / kEntrySize;
    if (i < perFirstBlock) return TImageFileAccessorCut::kPaletteHeaderSize + i * kEntrySize;
    const int64_t later = i - perFirstBlock;
    return TImageFileAccessorCut::kPaletteBlockSize * (1 + later / perBlock) + (later % perBlock) * kEntrySize;
}

// The rows of a picture file, decoded whole.
std::string decodeRows(const TFileByteSource& source, int32_t width, int32_t height, TDecodedPicture& picture) {
    try {
        picture.width = width;
        picture.height = height;
        picture.indexed = true;
        // Pixels that a row's runs do not reach stay at index 0.
        picture.indexes.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016");
    }
    // Each row is a 16-bit byte count followed by that many bytes of runs. The next row starts
    // after the counted bytes, however many of them the runs used.
    int64_t at = kHeaderSize;
    std::vector<uint8_t> record;
    for (int32_t y = 0; y < height; ++y) {
        if (!source.read(at, 2, record)) return readError();
        const int64_t length = readLe16(record.data());
        at += 2;
        // A length names at most 65535 bytes, and they must be in the file.
        if (!source.read(at, length, record)) return readError();
        at += length;
        uint8_t* row = picture.indexes.data() + size_t(y) * size_t(width);
        int32_t x = 0;
        size_t i = 0;
        // A 0 byte ends the row. A byte with the high bit set repeats the next byte (c & 0x7F)
        // times, and any other byte copies that many literal bytes. Example: 83 07 02 01 02 00
        // gives 7 7 7 1 2.
        while (x < width && i < record.size()) {
            const uint8_t c = record[i++];
            if (c == 0) break;
            if (c & 0x80) {
                // A repeat code that is the record's last byte has no value, so it ends the row.
                if (i >= record.size()) break;
                const uint8_t value = record[i++];
                // Runs and literals are cut at the row's width, and literals also at the record's
                // end. i still skips the full count, which ends the loop once it passes the
                // record.
                const int32_t n = std::min<int32_t>(c & 0x7F, width - x);
                std::fill_n(row + x, n, value);
                x += n;
            } else {
                const int32_t n = std::min<int32_t>({int32_t(c), width - x, int32_t(record.size() - i)});
                std::copy_n(record.data() + i, n, row + x);
                i += size_t(c);
                x += n;
            }
        }
        sendProgress(progressSource(), int32_t(int64_t(y) * 100 / height));
    }
    return {};
}

} // namespace cutfile

TImageFileAccessorCut::TImageFileAccessorCut() {
    reset();
}

std::string TImageFileAccessorCut::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.cut");
}

std::string TImageFileAccessorCut::getFileInfo(const std::string& name) {
    TFileHandle file = openRegularFile(name);
    if (!file) return fileOpenError(name);
    std::vector<uint8_t> header;
    // A file shorter than 6 bytes gives the read error.
    if (!TFileByteSource(file.get()).read(0, cutfile::kHeaderSize, header)) return cutfile::readError();
    const int32_t width = readLe16(&header[0]);
    const int32_t height = readLe16(&header[2]);
    if (!isPictureSizeAllowed(width, height)) return cutfile::readError() + " (no picture size)";
    FWidth = width;
    FHeight = height;
    FColorBitDepth = 8;
    return {};
}

std::string TImageFileAccessorCut::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(cutfile::progressSource());
    // getFileInfo sets FWidth and FHeight, which decodeRows then uses.
    std::string error = getFileInfo(fileName);
    if (!error.empty()) return error;
    TDecodedPicture picture;
    {
        TFileHandle file = openRegularFile(fileName);
        if (!file) return fileOpenError(fileName);
        error = cutfile::decodeRows(TFileByteSource(file.get()), FWidth, FHeight, picture);
        if (!error.empty()) return error;
    }
    picture.palette = cutfile::grayRamp();
    const std::string paletteFile = getSeparatePaletteFilename(fileName);
    std::error_code noFile;
    // Only a regular file counts, and a failing check counts as no palette file.
    TFileHandle palette =
        std::filesystem::is_regular_file(paletteFile, noFile) ? openRegularFile(paletteFile) : TFileHandle();
    if (palette) {
        const TFileByteSource source(palette.get());
        std::vector<uint8_t> bytes;
        // At most 4096 bytes are read. Up to 40 of them go to FPalHeader, and a shorter file fills
        // only its first bytes.
        if (!source.read(0, std::min(source.size(), cutfile::kMaxPaletteFileSize), bytes)) return cutfile::readError();
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), FPalHeader.size()), FPalHeader.begin());
        for (int32_t i = 0; i < 256; ++i) {
            const int64_t at = cutfile::paletteEntryOffset(i);
            // Reading stops at the first entry that is not wholly inside the bytes read. That
            // entry and every later one keep their gray value.
            if (at + cutfile::kEntrySize > int64_t(bytes.size())) break;
            // Only the first byte of each 16-bit word is taken.
            picture.palette[size_t(i)] = TRGBTableEntry{bytes[size_t(at)], bytes[size_t(at + 2)], bytes[size_t(at + 4)], 0};
        }
    } else {
        // No palette: the indexes stretched over the gray ramp. A picture of
        // one index stays as it is.
        const auto [lowest, highest] = std::minmax_element(picture.indexes.begin(), picture.indexes.end());
        // Example: indexes 10 to 60 give a range of 50, so index 35 becomes (35-10)*255/50 = 127.
        // An empty picture has no minimum and is skipped.
        if (lowest != picture.indexes.end() && *highest > *lowest) {
            const int32_t low = *lowest;
            const int32_t range = *highest - low;
            for (uint8_t& index : picture.indexes)
                index = uint8_t((index - low) * 255 / range);
        }
    }
    return storeDecodedPicture(picture, framePlanes, planeTypes);
}

void TImageFileAccessorCut::encodeRow(const uint8_t* pixels, int32_t count, std::vector<uint8_t>& out) {
    int32_t x = 0;
    while (x < count) {
        int32_t run = 1;
        // A run grows while pixels equal the first one, up to 127, so that 128 + run fits in a
        // byte.
        while (x + run < count && run < 127 && pixels[x + run] == pixels[x])
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(128 + run));
            out.push_back(pixels[x]);
            x += run;
            continue;
        }
        // A literal: pixels that differ from the one before and, except the
        // row's last, from the one after.
        int32_t n = 1;
        // Example: 1 2 3 3 3 4 encodes as 02 01 02 (the 3 that starts a repeat stops the literal),
        // then 83 03, then 01 04, then the closing 00.
        for (int32_t j = x + 1; j < count && n < 127; ++j, ++n) {
            if (pixels[j] == pixels[j - 1]) break;
            if (j + 1 < count && pixels[j] == pixels[j + 1]) break;
        }
        out.push_back(uint8_t(n));
        out.insert(out.end(), pixels + x, pixels + x + n);
        x += n;
    }
    out.push_back(0);
}

std::vector<uint8_t> TImageFileAccessorCut::paletteFileBytes(const TRGBTable8& table) {
    const int64_t end = cutfile::paletteEntryOffset(255) + cutfile::kEntrySize;
    // Entry 255 ends at byte 1584, so the file is rounded up to 2048 bytes, four blocks. Bytes
    // outside the header and entries stay zero.
    std::vector<uint8_t> out(size_t((end + kPaletteBlockSize - 1) / kPaletteBlockSize * kPaletteBlockSize), 0);
    // The header bytes are the same for every table, and only the entries depend on it.
    out[0] = 'A';
    out[1] = 'H';
    putLe16(out, 2, 0xE3);
    out[6] = 10;
    putLe16(out, 12, 255);
    putLe16(out, 14, 255);
    putLe16(out, 16, 255);
    putLe16(out, 18, 255);
    std::memcpy(out.data() + 20, "Dr. Halo", 8);
    for (int32_t i = 0; i < 256; ++i) {
        const size_t at = size_t(cutfile::paletteEntryOffset(i));
        // Each 8-bit channel is stored as a whole 16-bit word, the form from which readPlanes
        // takes the first byte.
        putLe16(out, at, table[size_t(i)].red);
        putLe16(out, at + 2, table[size_t(i)].green);
        putLe16(out, at + 4, table[size_t(i)].blue);
    }
    return out;
}

std::string TImageFileAccessorCut::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(cutfile::progressSource());
    TFrame* frame = framePlanes.getFrame(isAlphaPlaneOnly(planeTypes) ? TFrameContainerType::fctAlpha
                                                                      : TFrameContainerType::fctIndexedColor,
                                         1);
    const auto failed = [&fileName](const std::string& reason) {
        return getText("STRING_CONST.001F") + " [" + fileName + "] (" + reason + ")";
    };
    // Sizes must fit the header's 16-bit fields, so zero and anything above 65535 are refused.
    if (frame == nullptr || frame->getWidth() < 1 || frame->getHeight() < 1) return failed("empty picture");
    const int32_t width = frame->getWidth();
    const int32_t height = frame->getHeight();
    if (width > 65535 || height > 65535) return failed("picture too large");
    std::vector<uint8_t> out;
    try {
        out.assign(size_t(cutfile::kHeaderSize), 0);
        putLe16(out, 0, uint32_t(width));
        putLe16(out, 2, uint32_t(height));
        std::vector<uint8_t> pixels(static_cast<size_t>(width));
        std::vector<uint8_t> runs;
        for (int32_t y = 0; y < height; ++y) {
            frame->getPixels(0, y, pixels.data(), width);
            runs.clear();
            encodeRow(pixels.data(), width, runs);
            // A row's byte count must fit its 16-bit length word. Example: a 65535-pixel row with
            // no two neighbours equal needs 517 literals, giving 65535 + 517 + 1 = 66053 bytes, so
            // it is refused.
            if (runs.size() > 65535) return failed("row too long");
            const size_t at = out.size();
            out.resize(at + 2);
            putLe16(out, at, uint32_t(runs.size()));
            out.insert(out.end(), runs.begin(), runs.end());
            sendProgress(cutfile::progressSource(), int32_t(int64_t(y) * 100 / height));
        }
    } catch (const std::bad_alloc&) {
        return failed("out of memory");
    }
    std::string reason;
    // The picture file is written before the palette file. A failed palette write therefore leaves
    // the new picture file in place and names the palette file in the error.
    if (!writeFileSafely(fileName, out, reason)) return failed(reason);
    const std::string paletteFile = getSeparatePaletteFilename(fileName);
    if (!writeFileSafely(paletteFile, paletteFileBytes(*frame->getRgbTablePtr()), reason))
        return getText("STRING_CONST.001F") + " [" + paletteFile + "] (" + reason + ")";
    return {};
}

} // namespace qv
