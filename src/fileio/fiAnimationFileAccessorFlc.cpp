/*
 * Reads FLI and FLC animations into indexed frames and writes them through TFLIC. readFrames opens
 * the file, reads the fixed header into FFileHeader, FWidth, FHeight and FNumberOfFrames, then
 * walks the top-level chunks and passes each frame chunk to readFrame. readFrame starts each frame
 * after the first as a copy of the one before and decodes its sub-chunks with the decoders below:
 * TByteSource keeps them inside the chunk's data, and TFrameTarget clips their writes to the
 * smaller of the file's and the frame's size. Writing picks one plane and hands its frames, delays
 * and full area to TFLIC::SaveFrames.
 */
#include "fileio/fiAnimationFileAccessorFlc.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "core/Fileio.h"
#include "document/project/prProject.h"
#include "fileio/fiFlic.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Low word first, so the bytes 78 56 34 12 give 0x12345678.
uint32_t le32(const uint8_t* p) {
    return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16;
}

// Reads a sub-chunk's data front to back; nothing beyond its end.
class TByteSource {
public:
    // The data is not owned, so the buffer must stay valid while the source is read.
    TByteSource(const uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    bool byte(uint8_t& value) {
        if (FPos >= FSize) return false;
        value = FData[FPos++];
        return true;
    }
    bool word(uint16_t& value) {
        // Compares what is left rather than FPos + 2, so nothing can overflow; FPos never exceeds
        // FSize.
        if (FSize - FPos < 2) return false;
        value = le16(FData + FPos);
        FPos += 2;
        return true;
    }
    // Points at the next count bytes, false when fewer are left.
    bool bytes(std::size_t count, const uint8_t*& out) {
        // count can come straight from the file and be large; this form of the test cannot wrap.
        if (FSize - FPos < count) return false;
        out = FData + FPos;
        FPos += count;
        return true;
    }

private:
    const uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// Writes decoded pixels into the frame: rows below the file's height and
// columns beyond the file's width or the frame's are dropped.
class TFrameTarget {
public:
    // Example: a file 320 pixels wide decoded into a frame 200 wide writes only columns 0 .. 199;
    // the file's rows past the frame's height are dropped.
    TFrameTarget(TFrame& frame, int32_t fileWidth, int32_t fileHeight)
        : FFrame(frame), FWidth(std::min(fileWidth, frame.getWidth())),
          FRows(std::min(fileHeight, frame.getHeight())) {}

    // Row y, or null when it is dropped.
    uint8_t* row(int64_t y) const {
        // Rows are addressed with the frame's width as stride, not the file's. With no writable
        // columns every row is null, so the later calls do nothing.
        if (y < 0 || y >= FRows || FWidth <= 0) return nullptr;
        return FFrame.Picture.getPointer() + static_cast<intptr_t>(y) * FFrame.getWidth();
    }
    // Copies only the part inside the row: with FWidth 10, x 8 and count 5, two bytes are copied.
    // A negative x drops the whole packet instead of clipping its start.
    void put(uint8_t* row, int64_t x, const uint8_t* source, int64_t count) const {
        if (row == nullptr || x >= FWidth || count <= 0) return;
        if (x < 0) return;
        const int64_t n = std::min<int64_t>(count, FWidth - x);
        std::memcpy(row + x, source, static_cast<size_t>(n));
    }
    void run(uint8_t* row, int64_t x, uint8_t value, int64_t count) const {
        if (row == nullptr || x < 0 || x >= FWidth || count <= 0) return;
        const int64_t n = std::min<int64_t>(count, FWidth - x);
        std::memset(row + x, value, static_cast<size_t>(n));
    }
    // Each byte of a pair is tested on its own, so at an odd width the first byte of the last pair
    // is still written: with FWidth 5, x 4 and one word, row[4] gets a and b is dropped.
    void runWord(uint8_t* row, int64_t x, uint8_t a, uint8_t b, int64_t words) const {
        if (row == nullptr) return;
        for (int64_t i = 0; i < words && x < FWidth; ++i, x += 2) {
            if (x >= 0) row[x] = a;
            if (x + 1 >= 0 && x + 1 < FWidth) row[x + 1] = b;
        }
    }
    void putOne(uint8_t* row, int64_t x, uint8_t value) const {
        if (row != nullptr && x >= 0 && x < FWidth) row[x] = value;
    }

private:
    TFrame& FFrame;
    int32_t FWidth;
    int32_t FRows;
};

// width and height are the file's and drive the decoding loops, so the input is consumed in the
// file's layout however small the frame is; fli picks the FLI rules in the byte-run decoder.
struct TDecodeContext {
    TFrame& frame;
    int32_t width;  // of the file
    int32_t height; // of the file
    bool fli;
};

// The error for pixel data that ends before the decoding does.
std::string shortPixelChunk() {
    return getText("STRING_CONST.0037");
}

// Each packet skips entries, then sets n colours, a count of 0 meaning 256: skip 2 and count 3 set
// entries 2 .. 4, and the next packet starts at 5. Skipped entries keep the frame's current
// colours, and six-bit values are scaled by 4, so 63 becomes 252.
std::string readColorChunk(TDecodeContext& c, TByteSource& in, bool sixBits) {
    uint16_t packets = 0;
    if (!in.word(packets)) return getText("STRING_CONST.0036");
    TRGBTable8 table = *c.frame.getRgbTablePtr();
    int32_t index = 0;
    for (uint32_t p = 0; p < packets; ++p) {
        uint8_t skip = 0;
        uint8_t count = 0;
        if (!in.byte(skip) || !in.byte(count)) return getText("STRING_CONST.0036");
        const int32_t n = count == 0 ? 256 : count;
        const uint8_t* rgb = nullptr;
        // The whole packet is taken before entries past 255 are dropped, so the stream stays in
        // step with the packets.
        if (!in.bytes(static_cast<std::size_t>(n) * 3, rgb)) return getText("STRING_CONST.0036");
        index += skip;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t entry = index + i;
            if (entry > 255) break;
            TRGBTableEntry& e = table[static_cast<size_t>(entry)];
            const int factor = sixBits ? 4 : 1;
            e.red = static_cast<uint8_t>(rgb[3 * i] * factor);
            e.green = static_cast<uint8_t>(rgb[3 * i + 1] * factor);
            e.blue = static_cast<uint8_t>(rgb[3 * i + 2] * factor);
        }
        index += n;
    }
    // The palette is set only once every packet has been read; a short chunk returns before this
    // and leaves the frame's palette as it was.
    c.frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    return {};
}

// Each of the file's rows is decoded even when the frame drops it, because the stream is consumed
// in order. A count of 128 or more is a literal of 256 - count bytes (0xFE: two bytes); a smaller
// count repeats the next byte, so 5 then a value gives five pixels.
std::string readByteRunChunk(TDecodeContext& c, TByteSource& in) {
    const TFrameTarget target(c.frame, c.width, c.height);
    for (int32_t y = 0; y < c.height; ++y) {
        uint8_t* row = target.row(y);
        uint8_t rowPackets = 0;
        if (!in.byte(rowPackets)) return shortPixelChunk();
        // FLC readers ignore the row's packet count; FLI files are read by it.
        const bool counted = c.fli && rowPackets != 0;
        int64_t x = 0;
        uint32_t packets = 0;
        // Without a count a row ends once x reaches the file's width, also when a packet
        // overshoots it. Each packet consumes at least one byte, so a row of zero-length runs ends
        // at the end of the data with the short-chunk error.
        while (counted ? packets < rowPackets : x < c.width) {
            uint8_t count = 0;
            if (!in.byte(count)) return shortPixelChunk();
            if (count >= 128) {
                const int32_t n = 256 - count;
                const uint8_t* literal = nullptr;
                if (!in.bytes(static_cast<std::size_t>(n), literal)) return shortPixelChunk();
                target.put(row, x, literal, n);
                x += n;
            } else {
                uint8_t value = 0;
                if (!in.byte(value)) return shortPixelChunk();
                target.run(row, x, value, count);
                x += count;
            }
            ++packets;
        }
    }
    return {};
}

// Uncompressed: the file's width in bytes for each of its rows.
std::string readCopyChunk(TDecodeContext& c, TByteSource& in) {
    const TFrameTarget target(c.frame, c.width, c.height);
    for (int32_t y = 0; y < c.height; ++y) {
        const uint8_t* pixels = nullptr;
        if (!in.bytes(static_cast<std::size_t>(c.width), pixels)) return shortPixelChunk();
        target.put(target.row(y), 0, pixels, c.width);
    }
    return {};
}

// Starts at the row in the first word and changes the count of rows in the second. Each packet
// skips pixels, then a size of 1 .. 127 copies that many bytes and 128 or more repeats one byte
// 256 - size times; a size of 0 only moves x by the skip.
std::string readDeltaFliChunk(TDecodeContext& c, TByteSource& in) {
    const TFrameTarget target(c.frame, c.width, c.height);
    uint16_t firstRow = 0;
    uint16_t rows = 0;
    if (!in.word(firstRow) || !in.word(rows)) return shortPixelChunk();
    // In 64 bits so that firstRow + rows, up to 131070, cannot wrap.
    for (int64_t y = firstRow; y < int64_t(firstRow) + rows; ++y) {
        uint8_t* row = target.row(y);
        uint8_t packets = 0;
        if (!in.byte(packets)) return shortPixelChunk();
        int64_t x = 0;
        for (uint32_t p = 0; p < packets; ++p) {
            uint8_t skip = 0;
            uint8_t size = 0;
            if (!in.byte(skip) || !in.byte(size)) return shortPixelChunk();
            x += skip;
            if (size >= 1 && size <= 127) {
                const uint8_t* literal = nullptr;
                if (!in.bytes(size, literal)) return shortPixelChunk();
                target.put(row, x, literal, size);
                x += size;
            } else if (size >= 128) {
                uint8_t value = 0;
                if (!in.byte(value)) return shortPixelChunk();
                target.run(row, x, value, 256 - size);
                x += 256 - size;
            }
        }
    }
    return {};
}

// records counts only rows with packets. A control word with the top bits 11 skips 65536 - word
// rows (0xFFFE skips 2), 10 holds the last pixel of an odd-width row, 00 is the row's packet
// count. In a packet, a count of 1 .. 127 copies count pixel pairs and 128 or more repeats one
// pair 256 - count times.
std::string readDeltaFlcChunk(TDecodeContext& c, TByteSource& in) {
    const TFrameTarget target(c.frame, c.width, c.height);
    uint16_t records = 0;
    if (!in.word(records)) return shortPixelChunk();
    int64_t y = 0;
    int32_t lastPixel = -1;
    // Control words do not lower records; when the data ends before the last record the word read
    // fails with the short-chunk error.
    while (records > 0) {
        uint16_t word = 0;
        if (!in.word(word)) return shortPixelChunk();
        switch (word >> 14) {
        case 3: // skip rows
            y += 65536 - word;
            continue;
        case 2: // the last pixel of the row that the next packet count decodes
            lastPixel = word & 0xFF;
            continue;
        case 1: // undefined, ignored
            continue;
        default:
            break;
        }
        --records;
        uint8_t* row = target.row(y);
        // The held last pixel goes to the file's last column before the packets, and only when the
        // frame is wide enough for it.
        if (lastPixel >= 0) target.putOne(row, int64_t(c.width) - 1, static_cast<uint8_t>(lastPixel));
        lastPixel = -1;
        int64_t x = 0;
        for (uint32_t p = 0; p < word; ++p) {
            uint8_t skip = 0;
            uint8_t count = 0;
            if (!in.byte(skip) || !in.byte(count)) return shortPixelChunk();
            x += skip;
            if (count >= 1 && count <= 127) {
                const uint8_t* literal = nullptr;
                if (!in.bytes(std::size_t(count) * 2, literal)) return shortPixelChunk();
                target.put(row, x, literal, int64_t(count) * 2);
                x += int64_t(count) * 2;
            } else if (count >= 128) {
                const uint8_t* pair = nullptr;
                if (!in.bytes(2, pair)) return shortPixelChunk();
                target.runWord(row, x, pair[0], pair[1], 256 - count);
                x += int64_t(256 - count) * 2;
            }
        }
        // A record with no packets is a row without changes: it moves on too.
        ++y;
    }
    return {};
}

} // namespace

// Every field is read little-endian at a fixed offset; b must point at a whole header, as
// readFileHeader reads it.
TAnimationFileAccessorFlc::TFileHeader TAnimationFileAccessorFlc::TFileHeader::fromBytes(const uint8_t* b) {
    TFileHeader h;
    h.chunkHeader.size = le32(b);
    h.chunkHeader.type_ = le16(b + 4);
    h.frames = le16(b + 6);
    h.width = le16(b + 8);
    h.height = le16(b + 10);
    h.depth = le16(b + 12);
    h.flags = le16(b + 14);
    h.delayMs = le32(b + 16);
    h.reserved1 = le16(b + 20);
    h.created = le32(b + 22);
    h.creator = le32(b + 26);
    h.updated = le32(b + 30);
    h.updater = le32(b + 34);
    h.aspectDx = le16(b + 38);
    h.aspectDy = le16(b + 40);
    h.extFlags = le16(b + 42);
    h.keyFrames = le16(b + 44);
    h.totalFrames = le16(b + 46);
    h.reqMemory = le32(b + 48);
    h.maxRegions = le16(b + 52);
    h.transpNum = le16(b + 54);
    std::memcpy(h.reserved2.data(), b + 56, h.reserved2.size());
    h.oframe1 = le32(b + 80);
    h.oframe2 = le32(b + 84);
    std::memcpy(h.reserved3.data(), b + 88, h.reserved3.size());
    return h;
}

// FLI counts in 1/70 s and is rounded to milliseconds: 5 ticks give (5000 + 35) / 70 = 71 ms. The
// FLC value is already milliseconds; both are capped at 65535.
uint16_t TAnimationFileAccessorFlc::TFileHeader::getSpeedMs() const {
    if (chunkHeader.type_ == TFLIC::kFliMagic) {
        // FLI counts in 1/70 s, in the low word of the field.
        const uint32_t jiffies = delayMs & 0xFFFF;
        return static_cast<uint16_t>(std::min<uint32_t>((jiffies * 1000 + 35) / 70, 65535));
    }
    return static_cast<uint16_t>(std::min<uint32_t>(delayMs, 65535));
}

TAnimationFileAccessorFlc::TAnimationFileAccessorFlc() = default;

std::string TAnimationFileAccessorFlc::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.flc");
}

std::string TAnimationFileAccessorFli::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.fli");
}

// The header fields are stored before the magic and the size are checked, so the members hold what
// was read even when an error comes back. The frame count is capped at kMaxFrames.
std::string TAnimationFileAccessorFlc::readFileHeader(TFile& file) {
    std::array<uint8_t, TFLIC::kHeaderSize> bytes{};
    int64_t got = 0;
    file.read(bytes.data(), TFLIC::kHeaderSize, got);
    (void)file.hasError();
    if (got != TFLIC::kHeaderSize) return getText("STRING_CONST.0036");
    FFileHeader = TFileHeader::fromBytes(bytes.data());
    FNumberOfFrames = std::min<int32_t>(FFileHeader.frames, TFLIC::kMaxFrames);
    FWidth = FFileHeader.width;
    FHeight = FFileHeader.height;
    const uint16_t magic = FFileHeader.chunkHeader.type_;
    if (magic != TFLIC::kFliMagic && magic != TFLIC::kFlcMagic) return getText("STRING_CONST.0036");
    // A picture without pixels is no animation.
    if (FWidth == 0 || FHeight == 0) return getText("STRING_CONST.0036");
    return {};
}

// Reads only the header, leaving its values in the members for the caller.
std::string TAnimationFileAccessorFlc::getFileInfo(const std::string& name) {
    // Only regular files are read: a pipe or a device could block or never end.
    TFile file;
    file.assignRegularFile(name);
    if (file.hasError()) return getText("STRING_CONST.001A") + " [" + name + "]";
    std::string error = readFileHeader(file);
    file.close();
    return error;
}

// Returns where the chunk starts, or fileSize when its header is cut short, so callers test start
// >= fileSize; the file is left just past the bytes read.
int64_t TAnimationFileAccessorFlc::readChunkHeader(TFile& file, int64_t fileSize, TChunkHeader& header) {
    const int64_t start = file.getPosition();
    uint8_t bytes[TFLIC::kChunkHeaderSize];
    int64_t got = 0;
    file.read(bytes, TFLIC::kChunkHeaderSize, got);
    (void)file.hasError();
    if (got != TFLIC::kChunkHeaderSize) return fileSize;
    header.size = le32(bytes);
    header.type_ = le16(bytes + 4);
    return start;
}

// Expects the file just past the frame chunk's common header; the rest of the frame header gives
// the count of sub-chunks and the frame's delay.
std::string TAnimationFileAccessorFlc::readFrame(TFile& file, int64_t fileSize, TFrameContainer& container,
                                                 int32_t frameIndex, uint16_t& delay) {
    uint8_t rest[TFLIC::kFrameHeaderSize - TFLIC::kChunkHeaderSize];
    int64_t got = 0;
    file.read(rest, sizeof(rest), got);
    (void)file.hasError();
    if (got != static_cast<int64_t>(sizeof(rest))) return getText("STRING_CONST.0036");
    const uint16_t subChunks = le16(rest);
    delay = le16(rest + 2);

    TFrame& frame = *container.getFrame(frameIndex);
    // Deltas apply to the frame before.
    if (frameIndex > 1) {
        const TFrame* previous = container.getFrame(frameIndex - 1);
        if (previous != &frame) previous->copyTo(frame);
    }

    TDecodeContext context{frame, FWidth, FHeight, FFileHeader.chunkHeader.type_ == TFLIC::kFliMagic};
    for (uint32_t s = 0; s < subChunks; ++s) {
        TChunkHeader header;
        const int64_t start = readChunkHeader(file, fileSize, header);
        if (start >= fileSize) return getText("STRING_CONST.0037");
        if (header.size < TFLIC::kChunkHeaderSize) return getText("STRING_CONST.0036");
        const int64_t end = start + header.size;
        // Only these types have their data loaded; kBlack needs none, and other types are passed
        // over by the seek to their end.
        const bool known = header.type_ == TFLIC::kColor256 || header.type_ == TFLIC::kColor64 ||
                           header.type_ == TFLIC::kByteRun || header.type_ == TFLIC::kFliCopy ||
                           header.type_ == TFLIC::kDeltaFli || header.type_ == TFLIC::kDeltaFlc;
        // The data of a known chunk, as far as the file holds it.
        const int64_t available =
            known ? std::min<int64_t>(end, fileSize) - (start + TFLIC::kChunkHeaderSize) : 0;
        // FChunkData is reused for every sub-chunk. Clipping to the file's end makes a cut-short
        // chunk give short data, which the decoders report.
        FChunkData.resize(static_cast<size_t>(std::max<int64_t>(available, 0)));
        got = 0;
        if (!FChunkData.empty()) file.read(FChunkData.data(), static_cast<int64_t>(FChunkData.size()), got);
        (void)file.hasError();
        TByteSource in(FChunkData.data(), static_cast<size_t>(std::max<int64_t>(got, 0)));
        std::string error;
        switch (header.type_) {
        case TFLIC::kColor256:
            error = readColorChunk(context, in, false);
            break;
        case TFLIC::kColor64:
            error = readColorChunk(context, in, true);
            break;
        case TFLIC::kByteRun:
            error = readByteRunChunk(context, in);
            break;
        case TFLIC::kFliCopy:
            error = readCopyChunk(context, in);
            break;
        case TFLIC::kBlack:
            frame.fill(0);
            break;
        case TFLIC::kDeltaFli:
            error = readDeltaFliChunk(context, in);
            break;
        case TFLIC::kDeltaFlc:
            error = readDeltaFlcChunk(context, in);
            break;
        default:
            break;
        }
        if (!error.empty()) return error;
        // Moves by the chunk's declared size, not by what the decoder consumed, so unread bytes or
        // padding are passed over.
        file.seek(end);
        (void)file.hasError();
    }
    return {};
}

// count 0 means the header's frame count, and count is capped by the frames the container holds:
// with 10 frames, firstFrameIndex 4 and 20 in the header, frames 4 .. 10 are read. Chunks of other
// types are passed over by their size; a header error stops the loop before any chunk is read.
std::string TAnimationFileAccessorFlc::readFrames(const std::string& fileName, int32_t firstFrameIndex,
                                                  int32_t count, TFrameContainer& container,
                                                  TDelays& delays) {
    TFile file;
    file.assignRegularFile(fileName);
    if (file.hasError()) return getText("STRING_CONST.001A") + " [" + fileName + "]";
    std::string error = readFileHeader(file);
    const int64_t fileSize = file.size();
    if (count == 0) count = FNumberOfFrames;
    // Never beyond the frames the caller prepared.
    count = std::min(count, container.getFrameCount() - firstFrameIndex + 1);
    int32_t frameIndex = firstFrameIndex;
    int64_t position = TFLIC::kHeaderSize;
    while (error.empty() && count > 0 && frameIndex >= 1 && position < fileSize) {
        file.seek(position);
        (void)file.hasError();
        TChunkHeader header;
        const int64_t start = readChunkHeader(file, fileSize, header);
        if (start >= fileSize) {
            // The file ends inside a chunk header: cut short.
            error = getText("STRING_CONST.0037");
            break;
        }
        if (header.type_ == TFLIC::kFrameChunkType) {
            uint16_t delay = 0;
            error = readFrame(file, fileSize, container, frameIndex, delay);
            if (!error.empty()) break;
            // A frame whose own delay is 0 takes the header's speed.
            if (delay == 0) delay = FFileHeader.getSpeedMs();
            // Frames beyond the delay table are still decoded; only their delay is not kept.
            if (frameIndex < TAnimationFileAccessor::kDelayCount)
                delays[static_cast<size_t>(frameIndex)] = delay;
            ++frameIndex;
            --count;
        }
        // A chunk whose size is 0 is the last one looked at.
        if (header.size == 0) break;
        // A chunk of size 0 would leave the position where it is, which is why the loop stops on
        // it above.
        position = start + header.size;
    }
    file.close();
    return error;
}

// The alpha plane is read only when alpha is asked for without indexed colour; otherwise the
// indexed plane is. A missing plane reads nothing and is no error, and without a project the
// delays go to a scratch table and are dropped.
std::string TAnimationFileAccessorFlc::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                  TPlaneTypeSet planeTypes) {
    const TFrameContainerType type = planeTypes.contains(TFrameContainerType::fctAlpha) &&
                                             !planeTypes.contains(TFrameContainerType::fctIndexedColor)
                                         ? TFrameContainerType::fctAlpha
                                         : TFrameContainerType::fctIndexedColor;
    TFrameContainer* container = framePlanes.getPlane(type);
    if (container == nullptr) return {};
    TDelays scratch{};
    TDelays& delays = FProject != nullptr ? FProject->delays : scratch;
    // The header is read with the frames; framesToProcess 0 reads the
    // header's frame count.
    return readFrames(fileName, FFirstFrame + 1, FFramesToProcess, *container, delays);
}

// Uses the same choice of plane as reading. The frames FFirstFrame + 1 .. FFirstFrame + count,
// which are one-based in the container, and the whole area from (0, 0) to (width - 1, height - 1)
// go to SaveFrames, whose result string is returned as the error.
std::string TAnimationFileAccessorFlc::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                   TPlaneTypeSet planeTypes) {
    const int32_t count = getFrameCountToProcess(framePlanes);
    const TFrameContainerType type = planeTypes.contains(TFrameContainerType::fctAlpha) &&
                                             !planeTypes.contains(TFrameContainerType::fctIndexedColor)
                                         ? TFrameContainerType::fctAlpha
                                         : TFrameContainerType::fctIndexedColor;
    const TFrameContainer* container = framePlanes.getPlane(type);
    if (container == nullptr) return {};
    const TDelays delays = getDelays();
    TFLIC flic;
    return flic.SaveFrames(fileName, *container, delays, FFirstFrame + 1, FFirstFrame + count, 0, 0,
                           framePlanes.getWidth() - 1, framePlanes.getHeight() - 1);
}

} // namespace qv
