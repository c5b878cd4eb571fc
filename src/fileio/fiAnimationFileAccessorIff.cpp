/*
 * Decodes IFF ANIM files into indexed frames. TIFF::readFile loads the whole file into memory and
 * records the offset of each top-level FORM. getInfo checks the first form's BMHD and CMAP for
 * size, depth and base palette. processFrames decodes the first form's BODY, then each following
 * op-5 delta: it copies the picture interleave frames back and patches its bit planes, and only
 * then copies pictures, palettes and delays into the caller's frames. TAnimationFileAccessorIff
 * wraps TIFF for one plane at a time and refuses every write.
 */
#include "fileio/fiAnimationFileAccessorIff.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "document/project/prProject.h"
#include "fileio/fiDecodedPicture.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apKeyState.h"

namespace qv {

namespace iffanim {

int32_t progressSource() {
    // Created once, on first use, and shared by every decode so progress reports come from one
    // source.
    static const int32_t source = newProgressSource();
    return source;
}

// 1 GiB: larger files are refused before the whole file is read into memory.
constexpr int64_t kMaxFileSize = int64_t(1) << 30;

std::string notAnAnimation() {
    return getText("STRING_CONST.0023");
}

bool escapeHeld() {
    // Either key source counts, so a press seen by only one of them still stops decoding.
    return getKeyStateTracker().isKeyDown(vk::Escape) || isEscapeKeyDown();
}

// The chunks of one frame form that the decoder uses.
struct TFrameForm {
    // Each has-flag marks whether its chunk was found; only the first chunk of each kind is kept,
    // and later duplicates are ignored.
    bool hasHeader = false;
    iff::TChunk header;
    bool hasColors = false;
    iff::TChunk colors;
    bool hasBody = false;
    iff::TChunk body;
    bool hasAnimHeader = false;
    iff::TChunk animHeader;
    bool hasDelta = false;
    iff::TChunk delta;
};

// Walks the chunks inside the frame form at formOffset; false when the form
// is no "ILBM".
bool readFrameForm(const std::vector<uint8_t>& bytes, int64_t formOffset, TFrameForm& form) {
    iff::TChunk outer;
    if (!iff::readChunk(bytes, formOffset, int64_t(bytes.size()), outer) || outer.availableLength < 4 ||
        std::memcmp(bytes.data() + outer.dataOffset, "ILBM", 4) != 0)
        return false;
    const int64_t end = outer.dataOffset + outer.availableLength;
    iff::TChunk chunk;
    // Sub-chunks start after the 4-byte form type and are bounded by the form's available data;
    // the walk stops at the first chunk readChunk cannot read.
    for (int64_t at = outer.dataOffset + 4; iff::readChunk(bytes, at, end, chunk); at = chunk.nextOffset) {
        const auto take = [&chunk](bool& has, iff::TChunk& slot) {
            if (has) return;
            has = true;
            slot = chunk;
        };
        if (chunk.is("BMHD")) take(form.hasHeader, form.header);
        else if (chunk.is("CMAP")) take(form.hasColors, form.colors);
        else if (chunk.is("BODY")) take(form.hasBody, form.body);
        else if (chunk.is("ANHD")) take(form.hasAnimHeader, form.animHeader);
        else if (chunk.is("DLTA")) take(form.hasDelta, form.delta);
    }
    return true;
}

// What a delta frame's ANHD says.
struct TAnimHeader {
    int32_t operation = 0;
    uint16_t delayMs = 0;
    // An interleave of 2 makes each delta patch the picture two frames before it.
    int32_t interleave = 2;
};

// "" on success, else the error text of a missing or cut header.
std::string readAnimHeader(const std::vector<uint8_t>& bytes, const TFrameForm& form, TAnimHeader& header) {
    if (!form.hasAnimHeader) return getText("STRING_CONST.0022");
    // Bytes 0 to 18 are read below, so 19 is the least usable length.
    if (form.animHeader.availableLength < 19) return notAnAnimation();
    const uint8_t* data = bytes.data() + form.animHeader.dataOffset;
    // The operation is byte 0. The delay is a big-endian count at bytes 14 to 17, e.g. 6 sixtieths
    // becomes 6 * 1000 / 60 = 100 ms, capped at 65535. A stored interleave of 0 means 2;
    // interleave 1 patches the directly preceding picture.
    header.operation = data[0];
    // Sixtieths of a second, as milliseconds in 16 bits.
    header.delayMs = uint16_t(std::min<uint64_t>(uint64_t(iff::readBe32(data + 14)) * 1000 / 60, 65535));
    header.interleave = data[18] == 0 ? 2 : data[18];
    return {};
}

// Applies the byte-vertical delta of one plane to the picture: a column of
// 8 pixels at a time, each column a count of ops (0: a run of one value,
// 1-127: rows skipped, 128-255: that many values less 128, one per row).
bool applyPlaneDelta(const uint8_t* data, int64_t size, int64_t at, int32_t plane, int32_t width,
                     int32_t height, uint8_t* pixels) {
    // There is one op list per 8-pixel column. pixels holds width * height bytes, one index byte
    // per pixel, and plane p is bit p of each byte.
    const int64_t columns = iff::planeRowBytes(width);
    const uint8_t bit = uint8_t(1u << plane);
    const auto put = [&](int64_t column, int64_t y, uint8_t value) {
        // Rows and pixels past the picture are dropped, so a delta that runs past the height or
        // into a padded last column writes nothing there.
        if (y >= height) return;
        uint8_t* row = pixels + y * width;
        for (int64_t i = 0; i < 8; ++i) {
            const int64_t x = column * 8 + i;
            if (x >= width) break;
            // The column byte's top bit is the leftmost pixel: 0xF0 sets the bit in the first four
            // pixels and clears it in the last four.
            if (value & (0x80u >> i))
                row[x] |= bit;
            else
                row[x] &= uint8_t(~bit);
        }
    };
    for (int64_t column = 0; column < columns; ++column) {
        // Running out of delta data before every column's ops are read counts as damage.
        if (at >= size) return false;
        const int32_t ops = data[at++];
        int64_t y = 0;
        for (int32_t k = 0; k < ops; ++k) {
            if (at >= size) return false;
            const uint8_t op = data[at++];
            // For example, 0, 3, 0x55 writes 0x55 into three rows and moves y 3 rows down.
            if (op == 0) {
                if (size - at < 2) return false;
                const int32_t count = data[at];
                const uint8_t value = data[at + 1];
                at += 2;
                for (int32_t r = 0; r < count; ++r)
                    put(column, y + r, value);
                y += count;
            } else if (op < 128) {
                // Skipped rows keep the bit they had in the source picture.
                y += op;
            } else {
                const int32_t count = op - 128;
                // For example, op 130 copies the next 2 bytes into two rows, one byte per row.
                if (size - at < count) return false;
                for (int32_t r = 0; r < count; ++r)
                    put(column, y + r, data[at + r]);
                at += count;
                y += count;
            }
        }
    }
    return true;
}

} // namespace iffanim

std::string TIFF::readFile(const std::string& fileName) {
    // Both lists are cleared first, so a failed read leaves no forms of an earlier file behind.
    FBytes.clear();
    FForms.clear();
    TFileHandle handle = openRegularFile(fileName);
    if (!handle) return fileOpenError(fileName);
    const TFileByteSource source(handle.get());
    // The first 12 bytes are the FORM header and its ANIM type, which are checked next.
    if (!source.isOpen() || source.size() < 12 || source.size() > iffanim::kMaxFileSize)
        return iffanim::notAnAnimation();
    // The whole file is read at once; every later step indexes into FBytes.
    if (!source.read(0, source.size(), FBytes)) return getText("STRING_CONST.0026");
    if (std::memcmp(FBytes.data(), "FORM", 4) != 0 || std::memcmp(FBytes.data() + 8, "ANIM", 4) != 0)
        return iffanim::notAnAnimation();
    // A file shorter than its form says has lost frames at its end.
    if (int64_t(iff::readBe32(FBytes.data() + 4)) > int64_t(FBytes.size()) - 8) return getText("STRING_CONST.0026");
    // Only top-level FORM chunks after the 12-byte header are recorded; other chunk kinds between
    // them are skipped.
    iff::TChunk chunk;
    for (int64_t at = 12; iff::readChunk(FBytes, at, int64_t(FBytes.size()), chunk); at = chunk.nextOffset)
        if (chunk.is("FORM")) FForms.push_back(at);
    return {};
}

std::string TIFF::getInfo(const std::string& fileName, int32_t& frameCount, int32_t& width, int32_t& height) {
    std::string error = readFile(fileName);
    if (!error.empty()) return error;
    if (FForms.empty()) return iffanim::notAnAnimation();
    int64_t forms = int64_t(FForms.size());
    // With more than 3 forms, the last kLoopDeltas are not counted as frames; they stay in FForms,
    // where the last frame's delay can still be read from them.
    if (forms > 3) forms -= kLoopDeltas;
    FNumFrames = int32_t(std::min<int64_t>(forms, kMaxFrames));

    iffanim::TFrameForm first;
    // The first form sets the size, depth and base palette for the whole animation; later forms
    // add deltas and optional palettes.
    if (!iffanim::readFrameForm(FBytes, FForms[0], first) || !first.hasHeader || !first.hasColors ||
        first.header.availableLength < 20 || !first.colors.isWhole())
        return iffanim::notAnAnimation();
    FHeader = iff::parseBitmapHeader(FBytes.data() + first.header.dataOffset);
    // Nine or more planes would not fit a one-byte index, so they get their own error text.
    if (FHeader.planes >= 9) return getText("STRING_CONST.0024");
    if (FHeader.planes < 1 || FHeader.compression > 1 || !isPictureSizeAllowed(FHeader.width, FHeader.height))
        return iffanim::notAnAnimation();
    // The 64-bit product of frames and pixels per frame is checked before any picture is
    // allocated.
    if (int64_t(FNumFrames) * FHeader.width * FHeader.height > kMaxAnimationPixels)
        return getText("STRING_CONST.0016");
    FRGBTable = iff::parseColorMap(FBytes.data() + first.colors.dataOffset, first.colors.availableLength);
    frameCount = FNumFrames;
    width = FHeader.width;
    height = FHeader.height;
    return {};
}

std::string TIFF::processFrames(const std::string& fileName, int32_t firstFrame, int32_t lastFrame,
                                const std::vector<TFrame*>& frames, TDelays& delays) {
    int32_t frameCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    // getInfo reloads and re-checks the file, so processFrames needs no earlier call.
    std::string error = getInfo(fileName, frameCount, width, height);
    if (!error.empty()) return error;
    TFileProgressScope progress(iffanim::progressSource());
    // The range is clipped to the caller's frame and delay tables; a start before 1 or an empty
    // range returns success with nothing read.
    lastFrame = std::min({lastFrame, int32_t(frames.size()) - 1, int32_t(delays.size()) - 1});
    if (firstFrame < 1 || lastFrame < firstFrame) return {};
    for (int32_t f = firstFrame; f <= lastFrame; ++f)
        if (frames[size_t(f)] == nullptr) return iffanim::notAnAnimation();
    const int32_t count = lastFrame - firstFrame + 1;
    if (int64_t(count) * width * height > kMaxAnimationPixels) return getText("STRING_CONST.0016");

    // Every frame is decoded here before any frame of the caller's changes.
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<TRGBTable8> palettes;
    // -1 marks a delay that is not known yet; only delays of 0 or more reach the caller's table.
    std::vector<int32_t> frameDelays(size_t(count), -1);
    try {
        pictures.resize(size_t(count));
        palettes.resize(size_t(count));
        // File frame k always goes to caller frame firstFrame + k: decoding starts at the file's
        // first form whatever firstFrame is.
        iffanim::TFrameForm first;
        iffanim::readFrameForm(FBytes, FForms[0], first);
        if (!first.hasBody) return iffanim::notAnAnimation();
        if (!iff::decodeBody(FBytes.data() + first.body.dataOffset, first.body.availableLength, FHeader, false,
                             pictures[0]))
            return getText("STRING_CONST.0026");
        palettes[0] = FRGBTable;

        // The delay of a frame is the wait before the next picture.
        const auto delayOfDelta = [&](int32_t index, int32_t& delay) -> std::string {
            // An index with no form leaves delay untouched, so the caller's -1 stays.
            if (index < 1 || size_t(index) >= FForms.size()) return {};
            iffanim::TFrameForm form;
            if (!iffanim::readFrameForm(FBytes, FForms[size_t(index)], form)) return iffanim::notAnAnimation();
            iffanim::TAnimHeader header;
            std::string headerError = iffanim::readAnimHeader(FBytes, form, header);
            if (headerError.empty()) delay = header.delayMs;
            return headerError;
        };

        int32_t decoded = 1;
        for (int32_t k = 1; k < count; ++k) {
            if (size_t(k) >= FForms.size()) return getText("STRING_CONST.0022");
            iffanim::TFrameForm form;
            if (!iffanim::readFrameForm(FBytes, FForms[size_t(k)], form)) return iffanim::notAnAnimation();
            iffanim::TAnimHeader header;
            error = iffanim::readAnimHeader(FBytes, form, header);
            if (!error.empty()) return error;
            if (header.operation != 5) return iffanim::notAnAnimation();
            if (!form.hasDelta) return getText("STRING_CONST.0022");
            if (form.delta.availableLength < 64) return iffanim::notAnAnimation();
            // The delta of form k carries the wait before picture k, so it becomes the delay of
            // frame k - 1.
            frameDelays[size_t(k - 1)] = header.delayMs;

            // For example, k 3 with interleave 2 starts from picture 1, while k 1 would reach back
            // to -1 and takes picture 0 instead.
            const int32_t source = std::max(k - header.interleave, 0);
            pictures[size_t(k)] = pictures[size_t(source)];
            palettes[size_t(k)] = palettes[size_t(source)];
            const uint8_t* delta = FBytes.data() + form.delta.dataOffset;
            const int64_t deltaSize = form.delta.availableLength;
            // Up to 16 big-endian plane offsets head the delta, hence the 64-byte minimum; offset
            // 0 leaves that plane unchanged.
            for (int32_t p = 0; p < FHeader.planes && p < 16; ++p) {
                const int64_t offset = iff::readBe32(delta + 4 * p);
                if (offset == 0) continue;
                if (!iffanim::applyPlaneDelta(delta, deltaSize, offset, p, width, height,
                                              pictures[size_t(k)].data()))
                    return iffanim::notAnAnimation();
            }
            if (form.hasColors) {
                if (!form.colors.isWhole()) return iffanim::notAnAnimation();
                palettes[size_t(k)] =
                    iff::parseColorMap(FBytes.data() + form.colors.dataOffset, form.colors.availableLength);
            }
            // Only frames counted in decoded are copied out; Escape stops the loop after a whole
            // frame.
            decoded = k + 1;
            sendProgress(iffanim::progressSource(), int32_t(int64_t(k) * 100 / count));
            if (iffanim::escapeHeld()) break;
        }
        // The last frame waits as long as the delta after it says; a file
        // without one (no loop) gives it the wait before it.
        int32_t lastDelay = -1;
        // Form decoded is the delta after the last decoded picture; for example, 4 decoded
        // pictures read the delta of form 4.
        error = delayOfDelta(decoded, lastDelay);
        if (!error.empty()) return error;
        if (lastDelay < 0 && decoded > 1) lastDelay = frameDelays[size_t(decoded - 2)];
        // A single-frame read with no following delta falls back to form 1's delay, if there is
        // one.
        if (lastDelay < 0) {
            error = delayOfDelta(1, lastDelay);
            if (!error.empty()) return error;
        }
        frameDelays[size_t(decoded - 1)] = lastDelay;

        for (int32_t k = 0; k < decoded; ++k) {
            TFrame& frame = *frames[size_t(firstFrame + k)];
            // Pictures larger than the frame are cropped and smaller ones fill only the top-left
            // area; each picture row starts width bytes after the previous one.
            const int32_t copyWidth = std::min(frame.getWidth(), width);
            const int32_t rows = std::min(frame.getHeight(), height);
            for (int32_t y = 0; y < rows; ++y)
                frame.setPixels(0, y, pictures[size_t(k)].data() + size_t(y) * size_t(width), copyWidth);
            frame.setPalette(palettes[size_t(k)], TFramePaletteStorageMode::fpsOverrideBackup);
            if (frameDelays[size_t(k)] >= 0) delays[size_t(firstFrame + k)] = uint16_t(frameDelays[size_t(k)]);
        }
    } catch (const std::bad_alloc&) {
        // A failed allocation of the decode buffers gets the same text as the pixel limit.
        return getText("STRING_CONST.0016");
    }
    return {};
}

std::string TAnimationFileAccessorIff::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.iffani");
}

std::string TAnimationFileAccessorIff::getFileInfo(const std::string& name) {
    TIFF decoder;
    int32_t frames = 0;
    int32_t width = 0;
    int32_t height = 0;
    const std::string error = decoder.getInfo(name, frames, width, height);
    if (!error.empty()) return error;
    FNumberOfFrames = frames;
    FWidth = width;
    FHeight = height;
    // Every accepted depth of 1 to 8 planes fits one index byte, so 8 is reported for all of them.
    FColorBitDepth = 8;
    return {};
}

std::string TAnimationFileAccessorIff::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                  TPlaneTypeSet planeTypes) {
    // An empty set, or one holding indexed colour, reads the colour plane; any other set reads the
    // alpha plane.
    const TFrameContainerType type = planeTypes.contains(TFrameContainerType::fctIndexedColor) || planeTypes.isEmpty()
                                         ? TFrameContainerType::fctIndexedColor
                                         : TFrameContainerType::fctAlpha;
    TFrameContainer* container = framePlanes.getPlane(type);
    if (container == nullptr) return getText("STRING_CONST.0023");
    // With FFramesToProcess 0 the count is FNumberOfFrames as set by getFileInfo; a count of 0
    // leaves an empty range, so nothing is read.
    const int32_t count = FFramesToProcess != 0 ? FFramesToProcess : FNumberOfFrames;
    TDelays scratch{};
    // Delays read without a project go into a local table and are discarded.
    TDelays& delays = FProject != nullptr ? FProject->delays : scratch;
    TIFF decoder;
    return decoder.processFrames(fileName, FFirstFrame + 1, FFirstFrame + count, container->getAsArray(), delays);
}

std::string TAnimationFileAccessorIff::writePlanes(const std::string& fileName, TFramePlanes&, TPlaneTypeSet) {
    // IFF ANIM is read-only here: both write routes return the write error text with the file
    // name.
    return getText("STRING_CONST.001F") + " [" + fileName + "]";
}

std::string TAnimationFileAccessorIff::writePlanesTrueColor(const std::string& fileName, TFramePlanes&,
                                                            TPlaneTypeSet) {
    return getText("STRING_CONST.001F") + " [" + fileName + "]";
}

} // namespace qv
