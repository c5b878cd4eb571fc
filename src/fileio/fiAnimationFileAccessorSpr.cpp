/*
 * Reads and writes the sprite format in two stages, so that no frame is changed until a whole file
 * is in memory. readHeader checks the 9-byte header against the file size, so a file that does not
 * hold every frame its header counts is refused before anything is allocated. getFileInfo stores
 * the header's values in the accessor. readPlanes calls getFileInfo first, because its frame count
 * depends on FNumberOfFrames, then decodes the frames into a TSprContent and only then copies them
 * into the container's frames and into the project's delays. writePlanes builds the whole file in
 * one buffer and hands it to writeFileSafely. The calls share FFirstFrame, FFramesToProcess,
 * FTransparentColor and the delay table.
 */
#include "fileio/fiAnimationFileAccessorSpr.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "document/project/prProject.h"
#include "fileio/fiDecodedPicture.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// The function-local static creates one progress source on first use, and decode, readPlanes and
// writePlanes all report to it.
int32_t sprProgressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// An empty set, or any set that contains the indexed-colour plane, selects that plane; only a
// non-empty set without it selects alpha. For example, {alpha, indexed} gives indexed.
TFrameContainerType sprPlaneType(TPlaneTypeSet planeTypes) {
    return planeTypes.contains(TFrameContainerType::fctIndexedColor) || planeTypes.isEmpty()
               ? TFrameContainerType::fctIndexedColor
               : TFrameContainerType::fctAlpha;
}

std::string readError() {
    return getText("STRING_CONST.0042");
}

std::string writeError() {
    return getText("STRING_CONST.0044");
}

// Every field is read from a 16-bit little-endian number, so each value lies in 0..65535.
struct TSprHeader {
    int32_t frames = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The header, checked against the file: every frame it counts must be there.
std::string readHeader(const TFileByteSource& source, TSprHeader& header) {
    std::vector<uint8_t> bytes;
    // If fewer than 9 bytes can be read, the file is told apart by its first three bytes: a file
    // starting with "SPR" is a cut sprite and gets readError, and anything else gets the other
    // error text.
    if (!source.read(0, TAnimationFileAccessorSpr::kHeaderSize, bytes)) {
        // Shorter than a header: a file that starts otherwise is no sprite.
        if (source.size() >= 3 && source.read(0, 3, bytes) && std::memcmp(bytes.data(), "SPR", 3) == 0)
            return readError();
        return getText("STRING_CONST.0043");
    }
    if (std::memcmp(bytes.data(), "SPR", 3) != 0) return getText("STRING_CONST.0043");
    // The header lays out the signature at offsets 0..2, the frame count at 3, the width at 5 and
    // the height at 7.
    header.frames = readLe16(&bytes[3]);
    header.width = readLe16(&bytes[5]);
    header.height = readLe16(&bytes[7]);
    if (header.width < 1 || header.height < 1) return getText("STRING_CONST.0043");
    if (!isPictureSizeAllowed(header.width, header.height)) return getText("STRING_CONST.000D");
    // A record is 2 delay bytes, 768 palette bytes and width*height index bytes; a 32×16 sprite
    // gives 2+768+512 = 1282 bytes. The sum is computed in 64 bits, and even 65535 frames of the
    // largest record fit.
    const int64_t record = 2 + TAnimationFileAccessorSpr::kPaletteSize + int64_t(header.width) * header.height;
    // This size test lets getFileInfo refuse a truncated file. A header counting zero frames
    // passes with only its 9 bytes.
    if (TAnimationFileAccessorSpr::kHeaderSize + record * header.frames > source.size()) return readError();
    return {};
}

} // namespace

TAnimationFileAccessorSpr::TAnimationFileAccessorSpr() {
    reset();
}

std::string TAnimationFileAccessorSpr::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.spr");
}

// The frame count, size and an 8-bit colour depth are stored only after the header passes; on any
// error these fields keep their previous values.
std::string TAnimationFileAccessorSpr::getFileInfo(const std::string& name) {
    TFileHandle file = openRegularFile(name);
    if (!file) return readError();
    TSprHeader header;
    const std::string error = readHeader(TFileByteSource(file.get()), header);
    if (!error.empty()) return error;
    FNumberOfFrames = header.frames;
    FWidth = header.width;
    FHeight = header.height;
    FColorBitDepth = 8;
    return {};
}

std::string TAnimationFileAccessorSpr::decode(const std::string& name, int32_t maxFrames, bool stopOnEscape,
                                             TSprContent& content) {
    // The content is cleared first, so an early error never leaves frames from an earlier call
    // behind.
    content = TSprContent{};
    TFileHandle file = openRegularFile(name);
    if (!file) return readError();
    const TFileByteSource source(file.get());
    TSprHeader header;
    std::string error = readHeader(source, header);
    if (!error.empty()) return error;
    content.width = header.width;
    content.height = header.height;
    content.frameCount = header.frames;
    // A maxFrames of 0 or below means every frame. With maxFrames 5 and a header counting 3
    // frames, 3 frames are decoded.
    const int32_t count = maxFrames > 0 ? std::min(maxFrames, header.frames) : header.frames;
    const int64_t pixels = int64_t(header.width) * header.height;
    const int64_t record = 2 + kPaletteSize + pixels;
    std::vector<uint8_t> bytes;
    try {
        // The reserve and each frame's vectors may throw bad_alloc; it is caught below and
        // returned as an error text.
        content.frames.reserve(size_t(count));
        for (int32_t k = 0; k < count; ++k) {
            // Record k starts at 9 + record*k. Each read replaces bytes with exactly one record,
            // so the indexes are the tail of the record after offset 770.
            if (!source.read(kHeaderSize + record * k, record, bytes)) return readError();
            TSprFrame& frame = content.frames.emplace_back();
            frame.delay = readLe16(bytes.data());
            for (size_t i = 0; i < 256; ++i)
                frame.palette[i] = TRGBTableEntry{bytes[2 + 3 * i], bytes[3 + 3 * i], bytes[4 + 3 * i], 0};
            frame.indexes.assign(bytes.begin() + 2 + kPaletteSize, bytes.end());
            // The progress value is a percentage of count. With 4 frames, the first one reports
            // 25. std::max keeps the divisor at 1 or more.
            sendProgress(sprProgressSource(), int32_t(int64_t(k + 1) * 100 / std::max(count, 1)));
            // Escape is tested only after a frame is stored, so at least one frame is kept.
            // frameCount still holds the header's count, not frames.size().
            if (stopOnEscape && isEscapeKeyDown()) break;
        }
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.000D");
    }
    // The marker after the last frame the header counts.
    const int64_t markerAt = kHeaderSize + record * header.frames;
    // The marker is looked for after all the frames the header counts, not after the frames
    // decoded. If those 7 bytes are missing or differ, transparentColor stays -1.
    if (source.read(markerAt, 7, bytes) && std::memcmp(bytes.data(), kTransparentMarker, 6) == 0)
        content.transparentColor = bytes[6];
    return {};
}

std::string TAnimationFileAccessorSpr::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                  TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(sprProgressSource());
    // getFileInfo refreshes FNumberOfFrames for this file before the count below uses it.
    std::string error = getFileInfo(fileName);
    if (!error.empty()) return error;
    const TFrameContainerType type = sprPlaneType(planeTypes);
    TFrameContainer* container = framePlanes.getPlane(type);
    if (container == nullptr) return getText("STRING_CONST.0028");
    // FFramesToProcess 0 means all frames. With a 10-frame file, a container of 8 frames and
    // FFirstFrame 3, count is min(10, 5) = 5.
    int32_t count = FFramesToProcess != 0 ? FFramesToProcess : FNumberOfFrames;
    // Never beyond the frames the caller prepared.
    count = std::min(count, container->getFrameCount() - FFirstFrame);
    if (count < 1 || FFirstFrame < 0) return {};
    TSprContent content;
    // Because Escape is honoured, decode may return fewer frames than count; only those frames are
    // copied below.
    error = decode(fileName, count, true, content);
    if (!error.empty()) return error;

    // Decoded whole: now the frames take it.
    TDelays scratch{};
    // Without a bound project, the delays go to a local table and are dropped.
    TDelays& delays = FProject != nullptr ? FProject->delays : scratch;
    // Only the overlap of the file's picture and the frame is copied, and each source row still
    // steps by the file's width. A 40-wide file into a 32-wide frame copies the first 32 indexes
    // of each 40-index row.
    const int32_t width = std::min(content.width, container->getWidth());
    const int32_t height = std::min(content.height, container->getHeight());
    for (size_t k = 0; k < content.frames.size(); ++k) {
        // Container frames are numbered from 1 past FFirstFrame, so with FFirstFrame 0 the first
        // sprite frame lands in frame 1.
        const int32_t target = FFirstFrame + 1 + int32_t(k);
        const TSprFrame& source = content.frames[k];
        TFrame* frame = container->getFrame(target);
        if (frame == nullptr) break;
        // The frame's own tables: frames of a sprite may differ in colours.
        if (type == TFrameContainerType::fctAlpha) frame->setGrayPalette(8);
        else frame->setPalette(source.palette, TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < height; ++y)
            frame->setPixels(0, y, source.indexes.data() + size_t(y) * size_t(content.width), width,
                             static_cast<const TBooleanMap*>(nullptr));
        // Delays of frames numbered kDelayCount or more are dropped.
        if (target < kDelayCount) delays[size_t(target)] = source.delay;
    }
    // Only a colour-plane read sets the transparent colour; reading the alpha file leaves it
    // unchanged.
    if (type == TFrameContainerType::fctIndexedColor) FTransparentColor = content.transparentColor;
    return {};
}

std::string TAnimationFileAccessorSpr::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                   TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(sprProgressSource());
    const TFrameContainer* container = framePlanes.getPlane(sprPlaneType(planeTypes));
    if (container == nullptr) return writeError();
    const int32_t width = framePlanes.getWidth();
    const int32_t height = framePlanes.getHeight();
    const int32_t first = FFirstFrame + 1;
    // first and last are container frame numbers, and last is capped by the container's frame
    // count.
    const int32_t last = std::min(FFirstFrame + getFrameCountToProcess(framePlanes), container->getFrameCount());
    // The header holds 16-bit numbers: nothing larger is written as a lie.
    if (width < 1 || height < 1 || width > 65535 || height > 65535 || first < 1 || last < first ||
        last - first + 1 > 65535)
        return writeError();
    const TDelays delays = getDelays();
    const int64_t record = 2 + kPaletteSize + int64_t(width) * height;
    std::vector<uint8_t> out;
    int32_t written = 0;
    try {
        // The reserve covers the header, every record and the optional 7-byte marker. The frame
        // count at bytes 3..4 stays zero until the loop has run.
        out.reserve(size_t(kHeaderSize + record * (last - first + 1) + 7));
        out.resize(size_t(kHeaderSize));
        std::memcpy(out.data(), "SPR", 3);
        putLe16(out, 5, uint32_t(width));
        putLe16(out, 7, uint32_t(height));
        for (int32_t f = first; f <= last; ++f) {
            const TFrame* frame = container->getFrame(f);
            if (frame == nullptr) return writeError();
            const size_t at = out.size();
            out.resize(at + size_t(record));
            // Frames numbered kDelayCount or more are written with delay 0.
            putLe16(out, at, f < kDelayCount ? delays[size_t(f)] : 0);
            const TRGBTable8& table = *frame->getRgbTablePtr();
            for (size_t i = 0; i < 256; ++i) {
                out[at + 2 + 3 * i] = table[i].red;
                out[at + 3 + 3 * i] = table[i].green;
                out[at + 4 + 3 * i] = table[i].blue;
            }
            uint8_t* pixels = out.data() + at + 2 + size_t(kPaletteSize);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    pixels[size_t(y) * size_t(width) + size_t(x)] = frame->getPixel(x, y);
            ++written;
            sendProgress(sprProgressSource(), int32_t(int64_t(f - first + 1) * 100 / (last - first + 1)));
            // Escape is tested only after a whole record is filled, so the buffer never ends in a
            // partial frame.
            if (isEscapeKeyDown()) break;
        }
        // The header counts the frames the file holds, also when Escape
        // stopped the loop early.
        putLe16(out, 3, uint32_t(written));
        // -1 means no transparent colour; any other value is stored as its low byte.
        if (FTransparentColor != -1) {
            out.insert(out.end(), kTransparentMarker, kTransparentMarker + 6);
            out.push_back(uint8_t(FTransparentColor & 0xFF));
        }
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.000D");
    }
    std::string reason;
    // The whole buffer goes to writeFileSafely in one call; on failure the error text carries the
    // file name and the reason it gives.
    if (!writeFileSafely(fileName, out, reason)) return writeError() + " [" + fileName + "] (" + reason + ")";
    return {};
}

} // namespace qv
