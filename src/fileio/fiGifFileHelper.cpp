/*
 * Reads and writes GIF files. On reading, TGifByteReader serves bytes from a buffered file or a
 * block in memory. getInfo scans the block stream and sets FNumFrames and FTransparentColor, and
 * processFrames needs both, so getInfo has to run first. processFrames then decodes each image
 * with TGifLzwDecoder into a clipped rectangle, applies the disposal of the image before it, and
 * composes the pixels into the target frame with palette remapping. On writing,
 * TGIFAnimExport::save builds the whole file in memory: each frame becomes the box of pixels whose
 * colour changed, encoded by encodeImage through TGifDictionary and TGifCodeWriter, and the buffer
 * is then written in one go.
 */
#include "fileio/fiGifFileHelper.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiDecodedPicture.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"

namespace qv {

namespace giffile {

// The GIF string table holds 4096 codes, which is why codes never grow past 12 bits.
constexpr int32_t kMaxCodes = 4096;
constexpr int32_t kMaxCodeWidth = 12;

std::string invalidFile() {
    return getText("STRING_CONST.001B");
}

std::string noMemory() {
    return getText("STRING_CONST.001D");
}

// Progress values between start (1) and end: 0 and 100 would end the source.
void sendGifProgress(int32_t source, int64_t done, int64_t total) {
    // Example: 3 of 4 done sends 75. 0 done sends 1 after clamping, and all done sends 99.
    const int64_t percent = total > 0 ? done * 100 / total : 0;
    sendProgress(source, int32_t(std::clamp<int64_t>(percent, 1, 99)));
}

// memcpy and memset that take no pointer at all for 0 bytes (an empty
// image's buffer has none).
void copyGifBytes(void* target, const void* source, size_t count) {
    if (count > 0) std::memcpy(target, source, count);
}

void fillGifBytes(void* target, uint8_t value, size_t count) {
    if (count > 0) std::memset(target, value, count);
}

// Bytes of a file through a buffer of its own, or of a block in memory.
class TGifByteReader {
public:
    // The reader starts with FEnd 0, so the first read refills the 64 KiB buffer from the file.
    explicit TGifByteReader(std::FILE* file) : FFile(file), FBuffer(65536) {}
    // With no file, refill fails, so reading stops at the end of the block.
    TGifByteReader(const uint8_t* data, size_t size) : FData(data), FEnd(size) {}

    bool byte(uint8_t& value) {
        if (FPos == FEnd && !refill()) return false;
        value = FData[FPos++];
        return true;
    }
    bool bytes(uint8_t* out, size_t count) {
        while (count > 0) {
            if (FPos == FEnd && !refill()) return false;
            // Takes whatever is buffered and refills between pieces, so a count larger than the
            // buffer works. A short file makes the call fail partway through.
            const size_t n = std::min(count, FEnd - FPos);
            std::memcpy(out, FData + FPos, n);
            FPos += n;
            out += n;
            count -= n;
        }
        return true;
    }
    bool skip(size_t count) {
        while (count > 0) {
            if (FPos == FEnd && !refill()) return false;
            const size_t n = std::min(count, FEnd - FPos);
            FPos += n;
            count -= n;
        }
        return true;
    }
    // Skips data sub-blocks up to and with their terminator.
    bool skipSubBlocks() {
        for (;;) {
            uint8_t size = 0;
            if (!byte(size)) return false;
            if (size == 0) return true;
            if (!skip(size)) return false;
        }
    }

private:
    bool refill() {
        if (FFile == nullptr) return false;
        const size_t got = std::fread(FBuffer.data(), 1, FBuffer.size(), FFile);
        // A read of zero bytes, at the end of the file or on an error, ends the input.
        if (got == 0) return false;
        FData = FBuffer.data();
        FPos = 0;
        FEnd = got;
        return true;
    }

    std::FILE* FFile = nullptr;
    std::vector<uint8_t> FBuffer;
    const uint8_t* FData = nullptr;
    size_t FPos = 0;
    size_t FEnd = 0;
};

// The header, the logical screen descriptor and the global table.
struct TGifScreen {
    int32_t width = 0;
    int32_t height = 0;
    int32_t background = 0;
    TRGBTable8 globalTable{};
};

// A colour table of 2^(bits + 1) entries into a 256-entry table (the rest 0).
bool readColorTable(TGifByteReader& in, int32_t bits, TRGBTable8& table) {
    table = TRGBTable8{};
    // The entry count is 2^(bits + 1). Example: bits 7 gives 256 entries from 768 bytes; bits 0
    // gives 2 entries. The fourth field of each entry is set to 0.
    const int32_t count = 2 << bits;
    uint8_t rgb[768];
    if (!in.bytes(rgb, size_t(count) * 3)) return false;
    for (int32_t i = 0; i < count; ++i)
        table[size_t(i)] = TRGBTableEntry{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
    return true;
}

std::string readScreen(TGifByteReader& in, TGifScreen& screen) {
    uint8_t header[13];
    // Reads the 6-byte signature and version, then the 7-byte logical screen descriptor. Only the
    // first three bytes are checked; the version is not.
    if (!in.bytes(header, sizeof(header)) || std::memcmp(header, "GIF", 3) != 0) return invalidFile();
    screen.width = readLe16(header + 6);
    screen.height = readLe16(header + 8);
    // Bit 7 of the packed byte flags a global table, and its low 3 bits give that table's size.
    const uint8_t packed = header[10];
    screen.background = header[11];
    // Without a global table, all 256 entries stay zero from the TGifScreen default.
    if ((packed & 0x80) != 0 && !readColorTable(in, packed & 7, screen.globalTable)) return invalidFile();
    if (screen.width == 0 || screen.height == 0) return invalidFile();
    // A size that is too large answers the memory message rather than the invalid-file one.
    if (!isPictureSizeAllowed(screen.width, screen.height)) return noMemory();
    return {};
}

// The graphic control of the image that follows.
struct TGraphicControl {
    bool present = false;
    int32_t disposal = 0;
    int32_t delay = 0; // hundredths of a second
    int32_t transparent = -1;
};

// Reads a graphic control extension after its label.
bool readGraphicControl(TGifByteReader& in, TGraphicControl& control) {
    uint8_t size = 0;
    if (!in.byte(size)) return false;
    uint8_t block[255];
    // All bytes of the first sub-block are read, but only the first 4 are used. Any further
    // sub-blocks are skipped up to the terminator, so the reader ends right after the extension.
    if (!in.bytes(block, size)) return false;
    if (size >= 4) {
        control.present = true;
        // Disposal comes from bits 2 to 4 of the packed byte. The transparent flag is bit 0, and
        // the index is in the fourth byte; a short block leaves the defaults.
        control.disposal = (block[0] >> 2) & 7;
        control.delay = readLe16(block + 1);
        control.transparent = (block[0] & 1) != 0 ? block[3] : -1;
    }
    return in.skipSubBlocks();
}

// The row of the picture that decoded row k of an interlaced image fills:
// every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<int32_t> interlacedRows(int32_t height) {
    std::vector<int32_t> rows;
    rows.reserve(size_t(height));
    // Example, height 10: rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, one entry per decoded row.
    for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
        for (int32_t y = start; y < height; y += step)
            rows.push_back(y);
    return rows;
}

// The LZW decoder of one image's data. Codes are read least significant bit
// first from the sub-blocks; the string table holds 4096 codes and, once it
// is full, codes stay 12 bits wide without new entries until a clear code
// (a deferred clear). Rows go to the sink as they are completed:
// sink(rowIndex, pixels, count), count below the width only for a row the
// stream ends in.
class TGifLzwDecoder {
public:
    explicit TGifLzwDecoder(TGifByteReader& in) : FIn(in) {}

    // After the code size byte: decodes width x height pixels. error is set
    // for damaged data; a stream that ends early is no error (the pixels it
    // gave are delivered), but `complete` tells. The data's terminator is
    // read in every case without an error.
    template <typename TSink>
    std::string decode(int32_t codeSize, int32_t width, int32_t height, TSink&& sink, int64_t& produced) {
        produced = 0;
        // Example: code size 8 gives clear 256 and end 257. Sizes outside 1 to 11 are rejected
        // before any table is touched.
        if (codeSize < 1 || codeSize > 11) return invalidFile();
        const int64_t total = int64_t(width) * height;
        const int32_t clear = 1 << codeSize;
        const int32_t end = clear + 1;
        // Each code below clear is a root: a string of one byte, the code itself.
        for (int32_t i = 0; i < clear && i < kMaxCodes; ++i) {
            FPrefix[size_t(i)] = 0;
            FSuffix[size_t(i)] = uint8_t(i);
            FFirst[size_t(i)] = uint8_t(i);
            FLength[size_t(i)] = 1;
        }
        std::vector<uint8_t> row;
        try {
            // The row holds at least one byte, so a width of 0 still has a buffer.
            row.resize(size_t(std::max(width, 1)));
        } catch (const std::bad_alloc&) {
            return noMemory();
        }
        int32_t codeWidth = codeSize + 1;
        int32_t limit = 1 << codeWidth;
        int32_t next = clear + 2;
        int32_t previous = -1;
        int32_t rowIndex = 0;
        int32_t x = 0;
        // The stack holds the bytes of one string in reverse order. No string can be longer than
        // the number of table entries.
        uint8_t stack[kMaxCodes + 1];

        // Puts the string of a code into the row(s); false when the picture is full.
        const auto emit = [&](int32_t code) {
            int32_t length = FLength[size_t(code)];
            // Fast path: the whole string fits in the current row, so it is unwound straight into
            // place.
            if (x + length <= width) {
                // Written backwards straight into the row.
                uint8_t* at = row.data() + x + length - 1;
                // Walks the prefix chain from the last byte of the string back to its first.
                for (int32_t c = code; at >= row.data() + x; c = FPrefix[size_t(c)])
                    *at-- = FSuffix[size_t(c)];
                x += length;
                produced += length;
                if (x == width) {
                    sink(rowIndex++, row.data(), width);
                    x = 0;
                }
                // Answers false once width x height pixels are out, which ends the decode loop.
                return produced < total;
            }
            // The string runs past the end of the row. It is unwound onto the stack, then emitted
            // in order, handing each row to the sink as it fills. Bytes beyond the picture's total
            // are dropped.
            int32_t depth = 0;
            for (int32_t c = code; depth < length; c = FPrefix[size_t(c)])
                stack[depth++] = FSuffix[size_t(c)];
            while (depth > 0 && produced < total) {
                row[size_t(x++)] = stack[--depth];
                ++produced;
                if (x == width) {
                    sink(rowIndex++, row.data(), width);
                    x = 0;
                }
            }
            return produced < total;
        };

        std::string error;
        if (total > 0) {
            int64_t reported = 0;
            for (;;) {
                int32_t code = 0;
                // readCode answers false at the end of the data. It sets error only when the file
                // is cut short.
                if (!readCode(codeWidth, code, error)) break;
                // A clear code resets the code width and the next free code. Old entries stay in
                // the arrays, but each is rewritten before a code can reach it.
                if (code == clear) {
                    codeWidth = codeSize + 1;
                    limit = 1 << codeWidth;
                    next = clear + 2;
                    previous = -1;
                    continue;
                }
                if (code == end) break;
                if (previous < 0) {
                    // The first code after a clear is a root.
                    if (code >= clear) {
                        error = invalidFile();
                        break;
                    }
                    previous = code;
                    if (!emit(code)) break;
                    continue;
                }
                // A code above next is not defined yet. With the table full, code == next cannot
                // be the self-referencing case, because no entry will be added.
                if (code > next || (code == next && next >= kMaxCodes)) {
                    error = invalidFile();
                    break;
                }
                // Once next reaches 4096, no entries are added until a clear code comes. This is
                // the deferred clear.
                if (next < kMaxCodes) {
                    // code == next: the string of the previous code and its first byte.
                    const int32_t firstByte = code == next ? FFirst[size_t(previous)] : FFirst[size_t(code)];
                    FPrefix[size_t(next)] = uint16_t(previous);
                    FSuffix[size_t(next)] = uint8_t(firstByte);
                    FFirst[size_t(next)] = FFirst[size_t(previous)];
                    FLength[size_t(next)] = uint16_t(FLength[size_t(previous)] + 1);
                    ++next;
                    // Example with code size 8: codes are 9 bits wide until next reaches 512, then
                    // 10 bits, and so on up to 12.
                    if (next == limit && codeWidth < kMaxCodeWidth) {
                        ++codeWidth;
                        limit <<= 1;
                    }
                }
                previous = code;
                if (!emit(code)) break;
                // Progress is sent about every 1000 pixels.
                if (produced - reported >= 1000) {
                    reported = produced;
                    sendGifProgress(TGIF::imageProgressSource(), produced, total);
                }
            }
            // A row the stream ended in is still delivered, with count x below the width.
            if (x > 0 && error.empty()) sink(rowIndex, row.data(), x);
        }
        if (!error.empty()) return error;
        // Whatever follows the end code (or the last pixel) up to the terminator.
        if (!FEnded && !skipRest()) return invalidFile();
        return {};
    }

private:
    // False at the end of the data (with error set when the file is cut).
    bool readCode(int32_t width, int32_t& code, std::string& error) {
        // Sub-block bytes are added to the top of the accumulator until at least width bits are
        // there. At most 12 + 7 bits are pending at once.
        while (FBits < width) {
            if (FBlockLeft == 0) {
                // The next sub-block whole: its size byte and its data.
                if (FEnded) return false;
                uint8_t size = 0;
                if (!FIn.byte(size)) {
                    error = invalidFile();
                    return false;
                }
                if (size == 0) {
                    FEnded = true;
                    return false;
                }
                if (!FIn.bytes(FBlock.data(), size)) {
                    error = invalidFile();
                    return false;
                }
                FBlockLeft = size;
                FBlockPos = 0;
            }
            FAccumulator |= uint32_t(FBlock[size_t(FBlockPos++)]) << FBits;
            --FBlockLeft;
            FBits += 8;
        }
        // Example: bytes 0x8C then 0x2D at width 9 make the accumulator 0x2D8C. The code is 0x18C,
        // and 0x16 is left with 7 bits.
        code = int32_t(FAccumulator & ((1u << width) - 1));
        FAccumulator >>= width;
        FBits -= width;
        return true;
    }

    bool skipRest() {
        FBlockLeft = 0;
        FEnded = true;
        return FIn.skipSubBlocks();
    }

    TGifByteReader& FIn;
    uint32_t FAccumulator = 0;
    int32_t FBits = 0;
    int32_t FBlockLeft = 0;
    int32_t FBlockPos = 0;
    std::array<uint8_t, 256> FBlock{};
    bool FEnded = false;
    std::array<uint16_t, kMaxCodes> FPrefix{};
    std::array<uint8_t, kMaxCodes> FSuffix{};
    std::array<uint8_t, kMaxCodes> FFirst{};
    std::array<uint16_t, kMaxCodes> FLength{};
};

// The part of an image inside the frame, and its decoded pixels there.
struct TClippedImage {
    int32_t left = 0; // frame position of the first column kept
    int32_t top = 0;
    int32_t width = 0; // columns and rows kept
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    // Pixels the stream gave in each kept row (from the first kept column).
    std::vector<int32_t> filled;
};

bool sameColor(const TRGBTableEntry& a, const TRGBTableEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The entry of the slots allowed nearest in RGB to the colour; -1 when no slot is allowed.
int32_t nearestAllowedEntry(const TRGBTable8& table, const std::array<bool, 256>& allowed,
                            const TRGBTableEntry& color) {
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (int32_t i = 0; i < 256; ++i) {
        if (!allowed[size_t(i)]) continue;
        const int64_t dr = int64_t(table[size_t(i)].red) - color.red;
        const int64_t dg = int64_t(table[size_t(i)].green) - color.green;
        const int64_t db = int64_t(table[size_t(i)].blue) - color.blue;
        // Squared distance weighted 3, 4 and 2 for red, green and blue. On a tie the lower index
        // wins, because only a strictly smaller distance replaces the best.
        const int64_t distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Draws a decoded image into the frame. Pixels of the image's transparent
// index and pixels the stream did not give keep what was there. When the
// image's table differs from the frame's, the frame's entries in use by the
// pixels that stay keep their places, and every colour of the image takes
// the entry of its own index when that is free or holds that colour, else
// an entry with that colour, else a free entry, else the nearest entry. The
// file's transparent index (keepIndex) is reserved for transparent pixels.
// keepUnder keeps the entries of the pixels under the image too (they come
// back when the image is disposed of by restoring them).
void composeImage(TFrame& frame, const TRGBTable8& imageTable, const TClippedImage& image,
                  int32_t imageTransparent, int32_t keepIndex, bool keepUnder) {
    const TRGBTable8& frameTable = *frame.getRgbTablePtr();
    bool sameTables = true;
    for (int32_t i = 0; i < 256 && sameTables; ++i)
        sameTables = sameColor(frameTable[size_t(i)], imageTable[size_t(i)]);
    // When the tables match and no reserved index differs from the image's own transparent index,
    // the image's indexes are copied unchanged.
    if (sameTables && (keepIndex < 0 || imageTransparent == keepIndex)) {
        // The image's indexes are the frame's.
        for (int32_t y = 0; y < image.height; ++y) {
            const uint8_t* source = image.pixels.data() + size_t(y) * size_t(image.width);
            uint8_t* target =
                frame.Picture.getPointer() + intptr_t(image.top + y) * frame.getWidth() + image.left;
            const int32_t filled = image.filled[size_t(y)];
            // With no transparent index, the filled part of each row is copied whole.
            if (imageTransparent < 0) {
                copyGifBytes(target, source, size_t(filled));
                continue;
            }
            for (int32_t x = 0; x < filled; ++x)
                if (source[x] != imageTransparent) target[x] = source[x];
        }
        return;
    }
    // usedNew marks the indexes the image's visible pixels use, counting only the pixels the
    // stream gave.
    std::array<bool, 256> usedNew{};
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* source = image.pixels.data() + size_t(y) * size_t(image.width);
        for (int32_t x = 0; x < image.filled[size_t(y)]; ++x)
            usedNew[source[x]] = true;
    }
    // Transparent pixels need no entry.
    if (imageTransparent >= 0) usedNew[size_t(imageTransparent)] = false;

    bool identity = true;
    for (int32_t i = 0; i < 256 && identity; ++i)
        if (usedNew[size_t(i)] && !sameColor(frameTable[size_t(i)], imageTable[size_t(i)])) identity = false;
    // A visible pixel on the reserved index forces a remap, because that entry stays for
    // transparency.
    if (keepIndex >= 0 && usedNew[size_t(keepIndex)]) identity = false;

    std::array<uint8_t, 256> map{};
    for (int32_t i = 0; i < 256; ++i)
        map[size_t(i)] = uint8_t(i);
    if (!identity) {
        // The entries the pixels that stay use.
        std::array<bool, 256> occupied{};
        const int32_t frameWidth = frame.getWidth();
        for (int32_t y = 0; y < frame.getHeight(); ++y) {
            const uint8_t* row = frame.Picture.getPointer() + intptr_t(y) * frameWidth;
            const int32_t iy = y - image.top;
            // With keepUnder set, and on rows outside the image, every pixel of the row counts as
            // staying.
            if (keepUnder || iy < 0 || iy >= image.height) {
                for (int32_t x = 0; x < frameWidth; ++x)
                    occupied[row[x]] = true;
                continue;
            }
            const uint8_t* source = image.pixels.data() + size_t(iy) * size_t(image.width);
            const int32_t filled = image.filled[size_t(iy)];
            for (int32_t x = 0; x < frameWidth; ++x) {
                const int32_t ix = x - image.left;
                // A frame pixel stays when the image pixel over it is transparent, lies past the
                // filled part, or lies outside the image.
                const bool covered = ix >= 0 && ix < filled && source[ix] != imageTransparent;
                if (!covered) occupied[row[x]] = true;
            }
        }
        // The reserved index is never given a new colour.
        if (keepIndex >= 0) occupied[size_t(keepIndex)] = true;
        TRGBTable8 table = frameTable;
        std::array<bool, 256> mapped{};
        // Each colour at its own index where it can stay there.
        for (int32_t p = 0; p < 256; ++p) {
            if (!usedNew[size_t(p)] || p == keepIndex) continue;
            // If the own slot is occupied by a different colour, the colour waits for the passes
            // below.
            if (occupied[size_t(p)] && !sameColor(table[size_t(p)], imageTable[size_t(p)])) continue;
            table[size_t(p)] = imageTable[size_t(p)];
            occupied[size_t(p)] = true;
            mapped[size_t(p)] = true;
        }
        for (int32_t p = 0; p < 256; ++p) {
            if (!usedNew[size_t(p)] || mapped[size_t(p)]) continue;
            const TRGBTableEntry color = imageTable[size_t(p)];
            int32_t target = -1;
            // The first choice is an occupied entry that already shows the colour.
            for (int32_t k = 0; k < 256 && target < 0; ++k)
                if (occupied[size_t(k)] && k != keepIndex && sameColor(table[size_t(k)], color)) target = k;
            // Next comes the first free entry, which takes the colour and becomes occupied.
            for (int32_t k = 0; k < 256 && target < 0; ++k)
                if (!occupied[size_t(k)]) {
                    target = k;
                    table[size_t(k)] = color;
                    occupied[size_t(k)] = true;
                }
            // With every entry occupied, the nearest allowed entry is used. If none is allowed,
            // the own index is kept.
            if (target < 0) {
                std::array<bool, 256> allowed = occupied;
                if (keepIndex >= 0) allowed[size_t(keepIndex)] = false;
                target = nearestAllowedEntry(table, allowed, color);
                if (target < 0) target = p;
            }
            map[size_t(p)] = uint8_t(target);
        }
        // The changed palette is set on the frame once, before any pixels are written.
        frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    }

    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* source = image.pixels.data() + size_t(y) * size_t(image.width);
        uint8_t* target =
            frame.Picture.getPointer() + intptr_t(image.top + y) * frame.getWidth() + image.left;
        const int32_t filled = image.filled[size_t(y)];
        // Rows copy straight when no remap was needed and nothing is transparent.
        if (identity && imageTransparent < 0) {
            copyGifBytes(target, source, size_t(filled));
            continue;
        }
        for (int32_t x = 0; x < filled; ++x)
            if (source[x] != imageTransparent) target[x] = map[source[x]];
    }
}

// The entry that shows the background colour in the frame: the background
// index when it still holds that colour, else an entry in use with that
// colour, else a free entry given that colour, else the nearest entry.
uint8_t backgroundEntry(TFrame& frame, int32_t background, const TRGBTableEntry& color) {
    const TRGBTable8& frameTable = *frame.getRgbTablePtr();
    // Example: the background index 0 still holding the background colour answers 0 with no scan.
    if (sameColor(frameTable[size_t(background)], color)) return uint8_t(background);
    std::array<bool, 256> used{};
    const int64_t pixels = int64_t(frame.getWidth()) * frame.getHeight();
    // Marks every entry a pixel of the frame uses.
    for (int64_t k = 0; k < pixels; ++k)
        used[frame.Picture.getPointer()[k]] = true;
    for (int32_t k = 0; k < 256; ++k)
        if (used[size_t(k)] && sameColor(frameTable[size_t(k)], color)) return uint8_t(k);
    for (int32_t k = 0; k < 256; ++k)
        if (!used[size_t(k)]) {
            TRGBTable8 table = frameTable;
            table[size_t(k)] = color;
            frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
            return uint8_t(k);
        }
    return uint8_t(std::max(nearestAllowedEntry(frameTable, used, color), 0));
}

} // namespace giffile

int32_t TGIF::fileProgressSource() {
    // The local static makes one progress source on the first call and answers that same source on
    // every later call.
    static const int32_t source = newProgressSource();
    return source;
}

int32_t TGIF::imageProgressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

std::string TGIF::getInfo(const std::string& name, int32_t& numFrames, int32_t& width, int32_t& height,
                          int32_t& transparentColor) {
    using namespace giffile;
    // The outputs and cached fields are reset first, so a failure leaves zero sizes, no frames and
    // -1.
    numFrames = 0;
    width = 0;
    height = 0;
    transparentColor = -1;
    FNumFrames = 0;
    FRGBTable = TRGBTable8{};
    TFileHandle file = openRegularFile(name);
    if (!file) return fileOpenError(name);
    TGifByteReader in(file.get());
    TGifScreen screen;
    const std::string error = readScreen(in, screen);
    if (!error.empty()) return error;
    FWidth = screen.width;
    FHeight = screen.height;
    FBGColor = screen.background;
    FRGBTable = screen.globalTable;

    // -2: the extensions name different indexes.
    int32_t transparent = -1;
    int32_t count = 0;
    for (;;) {
        uint8_t separator = 0;
        // The end of input or the trailer 0x3B ends the scan. A cut file is no error here: the
        // images seen so far are counted.
        if (!in.byte(separator) || separator == 0x3B) break;
        if (separator == 0x21) {
            uint8_t label = 0;
            if (!in.byte(label)) break;
            if (label == 0xF9) {
                TGraphicControl control;
                if (!readGraphicControl(in, control)) break;
                // Example: extensions naming 5 and then 5 keep 5. Naming 5 and then 7 gives -2,
                // which stays -2 and is reported as -1.
                if (control.transparent >= 0 && transparent != -2)
                    transparent =
                        transparent == -1 || transparent == control.transparent ? control.transparent : -2;
            } else if (!in.skipSubBlocks()) {
                break;
            }
        } else if (separator == 0x2C) {
            uint8_t descriptor[9];
            if (!in.bytes(descriptor, sizeof(descriptor))) break;
            const uint8_t packed = descriptor[8];
            // A local table is skipped as 3 x 2^(n + 1) bytes.
            if ((packed & 0x80) != 0 && !in.skip(size_t(3) * size_t(2 << (packed & 7)))) break;
            // The image counts once its descriptor is there: a cut image
            // gives its error when it is decoded.
            ++count;
            // Skips the LZW code size byte and the image's sub-blocks.
            if (!in.skip(1) || !in.skipSubBlocks()) break;
        }
        // Any other byte (a stray terminator) is skipped.
    }
    FNumFrames = count;
    FTransparentColor = transparent < 0 ? -1 : transparent;
    numFrames = count;
    width = FWidth;
    height = FHeight;
    transparentColor = FTransparentColor;
    return {};
}

std::string TGIF::processFrames(const std::string& name, int32_t startFrame, int32_t maxFrame,
                                const TFrameArray& frames, TDelays& delays) {
    using namespace giffile;
    TFileProgressScope progress(fileProgressSource());
    TFileHandle file = openRegularFile(name);
    if (!file) return fileOpenError(name);
    TGifByteReader in(file.get());
    TGifScreen screen;
    std::string error = readScreen(in, screen);
    if (!error.empty()) return error;
    FRGBTable = screen.globalTable;

    // Frames count from 1, and count is bounded by getInfo's FNumFrames, maxFrame and the array.
    // Example: FNumFrames 10, an array of 6 and startFrame 1 give lastFrame 5 and count 5.
    const int32_t lastFrame = std::min<int32_t>(maxFrame, int32_t(frames.size()) - 1);
    const int32_t count = std::min(FNumFrames, lastFrame - startFrame + 1);
    // Nothing to read answers success and touches no frame.
    if (startFrame < 1 || count <= 0) return {};
    for (int32_t w = startFrame; w < startFrame + count; ++w)
        if (frames[size_t(w)] == nullptr) return invalidFile();
    TFrame& first = *frames[size_t(startFrame)];
    const int32_t frameWidth = first.getWidth();
    const int32_t frameHeight = first.getHeight();
    // Every target frame must be the size of the first, because the disposal and clipping below
    // use that one size.
    for (int32_t w = startFrame; w < startFrame + count; ++w)
        if (frames[size_t(w)]->getWidth() != frameWidth || frames[size_t(w)]->getHeight() != frameHeight)
            return invalidFile();

    // Transparent pixels and cleared areas take the file's transparent
    // index; without one, the background index.
    const int32_t keepIndex = FTransparentColor;
    const uint8_t clearIndex = uint8_t(keepIndex >= 0 ? keepIndex : screen.background);
    // The first frame starts cleared, with the global table as its palette.
    first.fill(clearIndex);
    first.setPalette(FRGBTable, TFramePaletteStorageMode::fpsOverrideBackup);

    TGraphicControl control;
    // The image before: its rectangle in the frame, its disposal, and for
    // disposal 3 the pixels it covered.
    TClippedImage previous;
    int32_t previousDisposal = 0;
    std::vector<uint8_t> saved;
    int32_t i = 0;
    while (i < count) {
        uint8_t separator = 0;
        // Input that ends before count images are read is an error here, unlike in getInfo.
        if (!in.byte(separator)) return invalidFile();
        if (separator == 0x3B) break;
        if (separator == 0x21) {
            uint8_t label = 0;
            if (!in.byte(label)) return invalidFile();
            if (label == 0xF9) {
                if (!readGraphicControl(in, control)) return invalidFile();
            } else if (!in.skipSubBlocks()) {
                return invalidFile();
            }
            continue;
        }
        // Any other byte is skipped.
        if (separator != 0x2C) continue;

        uint8_t descriptor[9];
        if (!in.bytes(descriptor, sizeof(descriptor))) return invalidFile();
        const int32_t left = readLe16(descriptor);
        const int32_t top = readLe16(descriptor + 2);
        const int32_t width = readLe16(descriptor + 4);
        const int32_t height = readLe16(descriptor + 6);
        const uint8_t packed = descriptor[8];
        TRGBTable8 localTable{};
        const bool hasLocal = (packed & 0x80) != 0;
        if (hasLocal && !readColorTable(in, packed & 7, localTable)) return invalidFile();
        uint8_t codeSize = 0;
        if (!in.byte(codeSize)) return invalidFile();

        const int32_t w = startFrame + i;
        TFrame& frame = *frames[size_t(w)];
        if (i > 0) {
            // Each later frame starts as a copy of the frame before. The previous image's disposal
            // is then undone on that copy.
            frames[size_t(w - 1)]->copyTo(frame);
            // The disposal of the image before.
            if (previousDisposal == 2) {
                // Without a reserved index, backgroundEntry finds or makes an entry in this
                // frame's palette that shows the global table's background colour.
                const uint8_t fill = keepIndex >= 0
                                         ? clearIndex
                                         : backgroundEntry(frame, clearIndex, FRGBTable[size_t(clearIndex)]);
                for (int32_t y = 0; y < previous.height; ++y)
                    fillGifBytes(frame.Picture.getPointer() + intptr_t(previous.top + y) * frameWidth +
                                     previous.left,
                                 fill, size_t(previous.width));
            } else if (previousDisposal == 3) {
                // Disposal 3 puts back the pixels saved before the previous image was drawn.
                for (int32_t y = 0; y < previous.height; ++y)
                    copyGifBytes(frame.Picture.getPointer() + intptr_t(previous.top + y) * frameWidth +
                                     previous.left,
                                 saved.data() + size_t(y) * size_t(previous.width), size_t(previous.width));
            }
        }

        TClippedImage image;
        // The image is clipped to the frame. Example: frame width 100, left 90 and width 20 keep
        // columns 90 to 99. An offset past the edge keeps nothing.
        image.left = std::min(left, frameWidth);
        image.top = std::min(top, frameHeight);
        image.width = std::max(0, std::min(left + width, frameWidth) - image.left);
        image.height = std::max(0, std::min(top + height, frameHeight) - image.top);
        try {
            image.pixels.assign(size_t(image.width) * size_t(image.height), 0);
            image.filled.assign(size_t(image.height), 0);
            // If this image asks for disposal 3, the pixels it will cover are saved so the next
            // frame can restore them.
            if (control.disposal == 3) {
                saved.resize(image.pixels.size());
                for (int32_t y = 0; y < image.height; ++y)
                    copyGifBytes(saved.data() + size_t(y) * size_t(image.width),
                                 frame.Picture.getPointer() + intptr_t(image.top + y) * frameWidth +
                                     image.left,
                                 size_t(image.width));
            }
        } catch (const std::bad_alloc&) {
            return noMemory();
        }
        const bool interlaced = (packed & 0x40) != 0;
        std::vector<int32_t> rowOrder;
        // The row order spans the image's full height, because decoded row indexes count clipped
        // rows as well.
        if (interlaced) rowOrder = interlacedRows(height);
        const auto sink = [&](int32_t rowIndex, const uint8_t* row, int32_t filled) {
            // Maps a decoded row to a frame row, then to a kept row. Rows outside the frame are
            // dropped, and columns past the kept width are cut.
            const int32_t y = top + (interlaced ? rowOrder[size_t(rowIndex)] : rowIndex) - image.top;
            if (y < 0 || y >= image.height) return;
            const int32_t n = std::clamp(filled, 0, image.width);
            copyGifBytes(image.pixels.data() + size_t(y) * size_t(image.width), row, size_t(n));
            image.filled[size_t(y)] = n;
        };
        TFileProgressScope imageProgress(imageProgressSource());
        TGifLzwDecoder decoder(in);
        int64_t produced = 0;
        // A decode error is kept until the image has been composed, so the pixels decoded so far
        // still show.
        error = decoder.decode(codeSize, width, height, sink, produced);

        composeImage(frame, hasLocal ? localTable : FRGBTable, image, control.transparent, keepIndex,
                     control.disposal == 3);
        // The delay goes from hundredths of a second to milliseconds, capped at 65535. Example: 7
        // becomes 70.
        if (control.present && w < int32_t(delays.size()))
            delays[size_t(w)] = uint16_t(std::min<int64_t>(int64_t(control.delay) * 10, 65535));
        previous.left = image.left;
        previous.top = image.top;
        previous.width = image.width;
        previous.height = image.height;
        previousDisposal = control.disposal;
        // A graphic control applies only to the one image that follows it.
        control = TGraphicControl{};
        ++i;
        if (!error.empty()) return error;
        sendGifProgress(fileProgressSource(), i, count);
    }
    return {};
}

// Writing.

namespace giffile {

// Codes into sub-blocks of 253 or 254 bytes.
class TGifCodeWriter {
public:
    explicit TGifCodeWriter(std::vector<uint8_t>& out) : FOut(out) {}

    void put(int32_t code, int32_t width) {
        // The block is flushed at 2024 bits (253 bytes). Even with the next code, it stays below
        // 255 data bytes.
        if (FBits >= 2024) emitBlock();
        // At most 2023 + 12 bits are pending.
        FAccumulator |= uint64_t(uint32_t(code)) << FPending;
        FPending += width;
        FBits += width;
        while (FPending >= 8) {
            // Each complete byte moves from the accumulator into the block.
            FBlock[size_t(FBytes++)] = uint8_t(FAccumulator);
            FAccumulator >>= 8;
            FPending -= 8;
        }
    }
    // The last block: the data bytes and one more (a final 0 byte when the
    // data ends on a byte boundary), then the terminator.
    void finish() {
        // The remaining partial byte is always appended, or a 0 when none is pending. Then come
        // the size byte, the data and the 0 terminator.
        FBlock[size_t(FBytes++)] = uint8_t(FAccumulator);
        FOut.push_back(uint8_t(FBytes));
        FOut.insert(FOut.end(), FBlock.begin(), FBlock.begin() + FBytes);
        FOut.push_back(0);
    }

private:
    void emitBlock() {
        FOut.push_back(uint8_t(FBytes));
        FOut.insert(FOut.end(), FBlock.begin(), FBlock.begin() + FBytes);
        FBytes = 0;
        // The bits still pending, always fewer than 8, start the next block's count.
        FBits = FPending;
    }

    std::vector<uint8_t>& FOut;
    std::array<uint8_t, 256> FBlock{};
    int32_t FBytes = 0; // complete bytes in the block
    uint64_t FAccumulator = 0;
    int32_t FPending = 0; // bits not yet a complete byte
    int32_t FBits = 0;    // data bits in the block
};

// The encoder's string dictionary: (prefix code, byte) to code, open
// addressing over 16384 slots for at most 4096 strings.
class TGifDictionary {
public:
    TGifDictionary() { clear(); }
    // A zero key marks an empty slot, which is why keys are stored plus 1.
    void clear() { std::memset(FKeys.data(), 0, sizeof(FKeys)); }
    // The code of the string, or -1; slot tells where it goes.
    int32_t find(uint32_t key, uint32_t& slot) const {
        const uint32_t stored = key + 1;
        // Multiplicative hashing takes the top 14 bits, and collisions probe linearly. Because at
        // most 4096 of the 16384 slots fill between clears, a probe always meets an empty slot.
        slot = (key * 2654435761u) >> (32 - kBits);
        for (;;) {
            const uint32_t at = FKeys[slot];
            if (at == stored) return FCodes[slot];
            if (at == 0) return -1;
            slot = (slot + 1) & (kSlots - 1);
        }
    }
    void insert(uint32_t slot, uint32_t key, int32_t code) {
        FKeys[slot] = key + 1;
        FCodes[slot] = uint16_t(code);
    }

private:
    static constexpr uint32_t kBits = 14;
    static constexpr uint32_t kSlots = 1u << kBits;
    std::array<uint32_t, kSlots> FKeys{};
    std::array<uint16_t, kSlots> FCodes{};
};

void putLe16To(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putTable(std::vector<uint8_t>& out, const TRGBTable8& table, int32_t depth) {
    for (int32_t i = 0; i < (1 << depth); ++i) {
        out.push_back(table[size_t(i)].red);
        out.push_back(table[size_t(i)].green);
        out.push_back(table[size_t(i)].blue);
    }
}

} // namespace giffile

void TGIFAnimExport::encodeImage(const uint8_t* pixels, int32_t width, int32_t height, intptr_t stride,
                                 int32_t d, std::vector<uint8_t>& out) {
    using namespace giffile;
    // The code size is clamped to 2 to 8, and each pixel is masked to that many bits.
    d = std::clamp(d, 2, 8);
    const int32_t clear = 1 << d;
    const uint32_t mask = uint32_t(clear - 1);
    out.push_back(uint8_t(d));
    TGifCodeWriter writer(out);
    // The dictionary is about 96 KiB, so it is made on the heap.
    auto dictionary = std::make_unique<TGifDictionary>();
    int32_t next = clear + 2;
    int32_t codeWidth = d + 1;
    int32_t limit = 1 << codeWidth;
    // The stream begins with a clear code at the starting width.
    writer.put(clear, codeWidth);
    int32_t prefix = -1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + intptr_t(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = row[x] & mask;
            // The first pixel starts the current string.
            if (prefix < 0) {
                prefix = int32_t(c);
                continue;
            }
            // The key is the prefix code shifted above the new byte. Example: prefix 258 and byte
            // 3 give 0x10203.
            const uint32_t key = uint32_t(prefix) << 8 | c;
            uint32_t slot = 0;
            const int32_t found = dictionary->find(key, slot);
            // The current string plus c is already known, so it becomes the new prefix.
            if (found >= 0) {
                prefix = found;
                continue;
            }
            // The code of the longest known string is emitted, the extended string is added at
            // next, and a new string starts at c.
            writer.put(prefix, codeWidth);
            dictionary->insert(slot, key, next);
            prefix = int32_t(c);
            // When next reaches the limit, codes grow by one bit. Past 12 bits, a clear is written
            // at 12 bits and the dictionary restarts; next is set to clear + 1, so the increment
            // below makes it clear + 2.
            if (next == limit) {
                ++codeWidth;
                if (codeWidth > kMaxCodeWidth) {
                    writer.put(clear, kMaxCodeWidth);
                    codeWidth = d + 1;
                    next = clear + 1;
                    dictionary->clear();
                }
                limit = 1 << codeWidth;
            }
            ++next;
        }
        // Progress is sent every 10 rows.
        if (y % 10 == 9) sendGifProgress(TGIF::imageProgressSource(), y, height);
    }
    // The last string is flushed, then the end code (clear + 1) is written at the current width.
    if (prefix >= 0) writer.put(prefix, codeWidth);
    writer.put(clear + 1, codeWidth);
    writer.finish();
}

std::string TGIFAnimExport::save(const std::string& name, const TFrameArray& frames, const TDelays& delays,
                                 int32_t startFrame, int32_t endFrame, bool useTransparentColor,
                                 int32_t transparentColor, int32_t numRepeats, bool minimizeColorDepth,
                                 bool optimizeColors, bool colorTablesAreEqual) {
    using namespace giffile;
    TFileProgressScope progress(TGIF::fileProgressSource());
    // A failure text is the localized message, the file name in brackets and the reason in
    // parentheses.
    const auto failed = [&name](const std::string& reason) {
        return getText("STRING_CONST.001F") + " [" + name + "] (" + reason + ")";
    };
    endFrame = std::min<int32_t>(endFrame, int32_t(frames.size()) - 1);
    // The size always comes from frame 1, so frame 1 must exist whatever startFrame is.
    if (frames.size() < 2 || frames[1] == nullptr || startFrame < 1 || endFrame < startFrame)
        return failed("no frames");
    const int32_t width = frames[1]->getWidth();
    const int32_t height = frames[1]->getHeight();
    // GIF stores sizes in 16 bits.
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return failed("picture too large");
    for (int32_t i = startFrame; i <= endFrame; ++i)
        if (frames[size_t(i)] == nullptr || frames[size_t(i)]->getWidth() != width ||
            frames[size_t(i)]->getHeight() != height)
            return failed("frames of different sizes");

    int32_t globalDepth = 8;
    // The depth starts at 1 and takes the largest getMaxColorDepth of the frames written.
    if (minimizeColorDepth || optimizeColors) {
        globalDepth = 1;
        for (int32_t i = startFrame; i <= endFrame; ++i)
            globalDepth = std::max(globalDepth, frames[size_t(i)]->getMaxColorDepth());
    }
    // A global table is written only for equal tables without per-frame compaction. It is the
    // start frame's table at globalDepth.
    const bool globalTable = colorTablesAreEqual && !optimizeColors;
    // The low byte of transparentColor serves as the screen's background index and goes into every
    // graphic control.
    const uint8_t indexByte = uint8_t(transparentColor & 0xFF);

    std::vector<uint8_t> out;
    try {
        const std::string signature = "GIF89a";
        out.insert(out.end(), signature.begin(), signature.end());
        putLe16To(out, uint32_t(width));
        putLe16To(out, uint32_t(height));
        // The packed byte holds the global table flag and globalDepth - 1 in the size bits. Colour
        // resolution and sort are 0.
        out.push_back(uint8_t((globalTable ? 0x80 : 0) + (globalDepth - 1)));
        out.push_back(indexByte);
        out.push_back(0);
        if (globalTable) putTable(out, *frames[size_t(startFrame)]->getRgbTablePtr(), globalDepth);
        // The looping application extension is written only for a positive count, capped at 65535.
        if (numRepeats > 0) {
            const std::string netscape = "NETSCAPE2.0";
            out.insert(out.end(), {0x21, 0xFF, 0x0B});
            out.insert(out.end(), netscape.begin(), netscape.end());
            out.insert(out.end(), {0x03, 0x01});
            putLe16To(out, uint32_t(std::min(numRepeats, 65535)));
            out.push_back(0);
        }
        const std::string comment = "Created with Quillavine";
        // The comment extension is one sub-block whose length byte is the text's size.
        out.insert(out.end(), {0x21, 0xFE, uint8_t(comment.size())});
        out.insert(out.end(), comment.begin(), comment.end());
        out.push_back(0);

        // The colours shown so far, 0xRRGGBB per pixel.
        std::vector<uint32_t> shown(size_t(width) * size_t(height), 0);
        TFrame work;
        for (int32_t i = startFrame; i <= endFrame; ++i) {
            const TFrame& frame = *frames[size_t(i)];
            const TRGBTable8& table = *frame.getRgbTablePtr();
            std::array<uint32_t, 256> rgb{};
            for (size_t k = 0; k < 256; ++k)
                rgb[k] = uint32_t(table[k].red) << 16 | uint32_t(table[k].green) << 8 | table[k].blue;
            // The box spans every pixel whose colour differs from what was shown. shown takes the
            // new colours as it goes.
            int32_t minX = width, minY = height, maxX = -1, maxY = -1;
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* row = frame.Picture.getPointer() + intptr_t(y) * width;
                uint32_t* colours = shown.data() + size_t(y) * size_t(width);
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t colour = rgb[row[x]];
                    if (colour != colours[x]) {
                        minX = std::min(minX, x);
                        maxX = std::max(maxX, x);
                        minY = std::min(minY, y);
                        maxY = std::max(maxY, y);
                        colours[x] = colour;
                    }
                }
            }
            // The start frame, and every frame when transparency is used, is written whole.
            if (i == startFrame || useTransparentColor) {
                minX = 0;
                minY = 0;
                maxX = width - 1;
                maxY = height - 1;
            } else if (maxX < 0) {
                // Nothing changed: a small image all the same.
                minX = 0;
                minY = 0;
                maxX = std::min(1, width - 1);
                maxY = std::min(1, height - 1);
            }
            // Example: changes in columns 3 to 6 give minX 2 and maxX 6, a box 5 wide. maxX never
            // passes the last column.
            minX &= ~1;
            maxX = std::min((maxX + 1) & ~1, width - 1);
            const int32_t boxWidth = maxX - minX + 1;
            const int32_t boxHeight = maxY - minY + 1;
            // The work frame is reused and resized to the box, with the frame's palette.
            if (!work.resize(boxWidth, boxHeight)) return failed("out of memory");
            work.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
            for (int32_t y = 0; y < boxHeight; ++y)
                copyGifBytes(work.Picture.getPointer() + intptr_t(y) * boxWidth,
                             frame.Picture.getPointer() + intptr_t(minY + y) * width + minX,
                             size_t(boxWidth));
            // Colours are compacted only without transparency. The table written next and the
            // depth come from the compacted work frame.
            if (optimizeColors && !useTransparentColor) work.compactColors();
            const int32_t depth = work.getMaxColorDepth();

            // Milliseconds become hundredths. Example: 70 becomes 7. The frame number is clamped
            // into the delay list.
            const uint32_t delay =
                delays[size_t(std::clamp<int32_t>(i, 0, int32_t(delays.size()) - 1))] / 10u;
            // 0x0B sets disposal 2 with the transparent flag, and 0x02 leaves disposal 0 without
            // it. Bit 1 is set in both.
            out.insert(out.end(), {0x21, 0xF9, 0x04, uint8_t(useTransparentColor ? 0x0B : 0x02)});
            putLe16To(out, delay);
            out.push_back(indexByte);
            out.push_back(0);

            out.push_back(0x2C);
            putLe16To(out, uint32_t(minX));
            putLe16To(out, uint32_t(minY));
            putLe16To(out, uint32_t(boxWidth));
            putLe16To(out, uint32_t(boxHeight));
            // Without a global table, each image carries a local table flagged at its own depth.
            out.push_back(uint8_t(globalTable ? 0 : 0x80 + (depth - 1)));
            if (!globalTable) putTable(out, *work.getRgbTablePtr(), depth);
            TFileProgressScope imageProgress(TGIF::imageProgressSource());
            // The box is encoded at the depth its table has.
            encodeImage(work.Picture.getPointer(), boxWidth, boxHeight, boxWidth, depth, out);
            sendGifProgress(TGIF::fileProgressSource(), i - startFrame + 1, endFrame - startFrame + 1);
        }
        // The trailer ends the file.
        out.push_back(0x3B);
    } catch (const std::bad_alloc&) {
        return failed("out of memory");
    }
    std::string reason;
    // The file is written only here, in one call. Every earlier failure returns before anything
    // reaches the disk.
    if (!writeFileSafely(name, out, reason)) return failed(reason);
    return {};
}

std::string decodeGifImageData(const uint8_t* data, size_t size, int32_t width, int32_t height,
                               std::vector<uint8_t>& pixels, int64_t& produced) {
    using namespace giffile;
    produced = 0;
    // The input is one image's data, beginning with its code size byte, read from memory.
    TGifByteReader in(data, size);
    uint8_t codeSize = 0;
    if (!in.byte(codeSize)) return invalidFile();
    try {
        // The pixels start at 0, so the part a short stream never reached stays 0.
        pixels.assign(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 0);
    } catch (const std::bad_alloc&) {
        return noMemory();
    }
    TGifLzwDecoder decoder(in);
    const auto sink = [&](int32_t rowIndex, const uint8_t* row, int32_t filled) {
        // Rows are stored in stream order, with no interlace reordering. A partial last row copies
        // only its filled count.
        copyGifBytes(pixels.data() + size_t(rowIndex) * size_t(width), row, size_t(filled));
    };
    return decoder.decode(codeSize, width, height, sink, produced);
}

} // namespace qv
