/*
 * Keeps a list of brush entries, each with its own thumbnail, and saves and loads the list as a
 * chunk file. Every stored brush becomes a header chunk that wraps a PNG file for one frame or an
 * FLC file for several. These are written and read through temporary files. An optional alpha
 * chunk follows straight after each brush. TBrushProcessingStorage listens to brush events to keep
 * a restore copy and a pen-tip copy of the brush. The free functions at the end register the
 * container as a project part and own a global container and its event handler;
 * createGlobalBrushContainer must run before the getters return anything.
 */
#include "toolwindows/apBrushContainer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apScreenBitmap.h"
#include "core/apColorTypes.h"
#include "core/apFileUtils.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "core/cfChunkFileDefinitions.h"
#include "core/cfChunkFileReader.h"
#include "core/cfChunkReader.h"
#include "document/project/prProject.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apResampler.h"
#include "pixeldata/suBmpUtils.h"
#include "platform/apStreams.h"
#include "projectfile/prProjectManager.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Both temporary names live in the temp folder and are reused for every brush, so saving and
// loading pass one brush at a time through them.
constexpr const char* kBcImageTemp = "~bcimg.tmp";
constexpr const char* kBcAnimationTemp = "~bcanim.tmp";
// Byte 0 is the index, then come a 2-byte width, then one byte each for the type, the transparent
// colour and the handle type, then two 4-byte offsets: 1+2+1+1+1+4+4 = 14.
constexpr int32_t kBcStillHeaderSize = 14;
// This is the still header plus a 2-byte frame count and a 2-byte current frame, placed before the
// handle type: 18 bytes.
constexpr int32_t kBcAnimationHeaderSize = 18;
// Chunk data is copied in pieces of this many bytes, so a large image file is never read into
// memory whole.
constexpr int32_t kBcCopyPieceSize = 128000;

std::unique_ptr<TBrushContainer> gBcGlobalContainer;
// Only a pointer is kept here; the event queue owns the handler, and freeGlobalBrushContainer uses
// this pointer to remove it.
TBrushProcessingStorage* gBcProcessingStorage = nullptr; // owned by the event queue

// Writes little-endian, low byte first: 0x1234 is written as 34 12.
void bcPutU16(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}
void bcPutU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}
uint32_t bcGetU16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
// The bytes are assembled unsigned and then cast, so FF FF FF FF reads back as -1. Negative handle
// offsets written through uint32_t therefore return intact.
int32_t bcGetI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

std::string bcChunkError(TChunkFileErrorCode code, const std::string& info) {
    return getErrorText(TChunkFileError{code, info});
}

std::string bcInvalidFileText() {
    return getText("STRING_CONST.brushContainer.error.fileLoad");
}

// Any error is ignored, so a file that does not exist is not a failure.
void bcRemoveQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// Writes chunks straight into the safe writer: the length of every chunk is
// known before its data (a header block and the bytes of a file).
class TBrushContainerChunkWriter {
public:
    // Only a reference is kept, so the writer must outlive this object.
    explicit TBrushContainerChunkWriter(TSafeFileWriter& writer) : FWriter(writer) {}

    // Error text, empty on success.
    std::string writeChunk(const char* name, const uint8_t* header, int32_t headerSize,
                           const fs::path* dataFile) {
        int64_t dataSize = 0;
        std::unique_ptr<TFileStream> stream;
        if (dataFile) {
            try {
                stream = std::make_unique<TFileStream>(*dataFile, TFileStream::TMode::fmOpenRead);
                dataSize = stream->getSize();
            } catch (const std::exception&) {
                return bcChunkError(TChunkFileErrorCode::ECF_COULD_NOT_OPEN_FILE, dataFile->string());
            }
        }
        // The length counts the 8-byte chunk header as well. A 14-byte header and a 1000-byte file
        // give 1022.
        const int64_t length = 8 + int64_t(headerSize) + dataSize;
        // A chunk that is too long is refused before any of its bytes reach the writer.
        if (dataSize < 0 || length > kMaxChunkLength)
            return bcChunkError(TChunkFileErrorCode::ECF_FAILED, name);
        uint8_t chunkHeader[8];
        // Exactly four bytes of the name are copied, so every name passed here must have at least
        // four characters.
        std::memcpy(chunkHeader, name, 4);
        bcPutU32(chunkHeader + 4, uint32_t(length));
        FWriter.write(chunkHeader, 8);
        if (headerSize > 0) FWriter.write(header, size_t(headerSize));
        if (stream) {
            // The buffer holds the smaller of the file size and one piece. An empty file gives an
            // empty buffer, and the loop below does not run.
            std::vector<uint8_t> piece(size_t(std::min<int64_t>(dataSize, kBcCopyPieceSize)));
            int64_t left = dataSize;
            while (left > 0) {
                const int64_t count = std::min<int64_t>(left, kBcCopyPieceSize);
                int64_t got = 0;
                try {
                    got = stream->read(piece.data(), count);
                } catch (const std::exception&) {
                    got = -1;
                }
                // A short read or an exception ends the chunk with an error. saveToFile then
                // returns before commit.
                if (got != count)
                    return bcChunkError(TChunkFileErrorCode::ECF_COULD_NOT_READ_FILE, dataFile->string());
                FWriter.write(piece.data(), size_t(count));
                left -= count;
            }
        }
        return {};
    }

private:
    TSafeFileWriter& FWriter;
};

// The pixel source of a thumbnail: the colour frame with alpha from the
// alpha frame, or with the transparent index as the only clear colour.
std::unique_ptr<TBaseBitmap> bcThumbnailSource(const TBitmapBrush& brush) {
    TFrame* color = brush.getCurrentFrame(TFrameContainerType::fctIndexedColor);
    // The alpha plane is used only while alpha is enabled. Otherwise the transparent colour index
    // gives the only see-through pixels.
    TFrame* alpha = brush.isAlphaEnabled() ? brush.getCurrentFrame(TFrameContainerType::fctAlpha) : nullptr;
    if (color == nullptr) return nullptr;
    if (alpha != nullptr) return std::make_unique<TIndexedBitmapAlphaTransparency>(*color, *alpha);
    return std::make_unique<TIndexedBitmapSimpleTransparency>(*color, brush.getTransparentColor());
}

TPixelARGB bcOpaqueFromBGR(int32_t bgr) {
    // The BGR setting value is turned into RGB with full opacity.
    return toPixelARGB(TColorProcessing::BGRToRGB(TColorBGR(uint32_t(bgr))), 255);
}

} // namespace

// The target's settings are copied first. If assign fails they are put back and false is returned,
// so a failed copy leaves the target with its own settings.
bool assignBrushWhole(TBitmapBrush& target, const TBitmapBrush& source) {
    TBitmapBrush settings;
    settings.assignSettings(target);
    if (target.assign(source)) return true;
    target.assignSettings(settings);
    return false;
}

// ---------------------------------------------------------------------------
// TBrushContainerEntry

TBrushContainerEntry::TBrushContainerEntry(const TBrushContainerPreferences& settings,
                                           const uint32_t& projectBackgroundColor, bool lastEntry)
    : settings(settings), projectBackgroundColor(projectBackgroundColor), FLastEntry(lastEntry),
      thumbnail(std::make_unique<TScreenBitmap>()) {}

TBrushContainerEntry::~TBrushContainerEntry() = default;

void TBrushContainerEntry::resize(int32_t newSize) {
    // Nothing happens for an invisible entry or when the width already matches. The thumbnail is
    // always made square.
    if (!FVisible || thumbnail->getWidth() == newSize) return;
    thumbnail->resize(newSize, newSize);
}

void TBrushContainerEntry::updateThumbnail() {
    // Without a brush, or while the entry is invisible, the thumbnail keeps what it showed.
    if (!brush || !FVisible) return;
    const int32_t W = thumbnail->getWidth();
    const int32_t H = thumbnail->getHeight();
    if (W < 1 || H < 1) return;
    std::unique_ptr<TBaseBitmap> source = bcThumbnailSource(*brush);
    if (!source) return;
    const int32_t w0 = brush->getWidth();
    const int32_t h0 = brush->getHeight();
    // The scale fits the whole brush into the thumbnail. A 200 by 100 brush in 64 by 64 gives
    // min(0.32, 0.64) = 0.32, so w = 64, h = 32, x = 0 and y = 16.
    double a = std::min(double(W) / w0, double(H) / h0);
    // Without autoZoom a small brush is not enlarged. A 16 by 8 brush in 64 by 64 stays 16 by 8
    // and is centred at (24, 28).
    if (!settings.autoZoom && a > 1) a = 1;
    // Extreme aspect ratios still give at least one pixel on each side.
    const int32_t w = std::max(1, int32_t(w0 * a));
    const int32_t h = std::max(1, int32_t(h0 * a));
    const int32_t x = (W - w) / 2;
    const int32_t y = (H - h) / 2;

    switch (settings.backgroundType) {
    case TBrushContainerBackgroundType::bcbtIndividualColor:
        thumbnail->fill(bcOpaqueFromBGR(settings.backgroundColor));
        break;
    case TBrushContainerBackgroundType::bcbtProjectBackground:
        // The alpha bits are forced on, so the project colour always fills opaquely.
        thumbnail->fill(TPixelARGB(projectBackgroundColor | 0xFF000000u));
        break;
    case TBrushContainerBackgroundType::bcbtPattern:
        // In pattern mode the thumbnail is cleared here, and the pattern is applied after the
        // brush is combined, at the end of this method.
        thumbnail->clear();
        thumbnail->setTransparencyColor1(bcOpaqueFromBGR(preferences.transparencyPatternColor1));
        thumbnail->setTransparencyColor2(bcOpaqueFromBGR(preferences.transparencyPatternColor2));
        thumbnail->updateTransparencyPattern();
        break;
    }

    TBaseBitmap work;
    // If the work bitmap cannot be sized, the thumbnail keeps only its background.
    if (!work.resize(w, h)) return;
    if (a < 1) {
        // Large brushes are first sampled down to at most four source
        // pixels per thumbnail pixel, then filtered linearly.
        const int32_t sw = int32_t(std::min<int64_t>(w0, int64_t(4) * w));
        const int32_t sh = int32_t(std::min<int64_t>(h0, int64_t(4) * h));
        TSurface32 sampled;
        if (!sampled.setSize(sw, sh)) return;
        for (int32_t sy = 0; sy < sh; ++sy) {
            const int32_t fy = int32_t(int64_t(sy) * h0 / sh);
            TPixelARGB* out = sampled.getScanline(sy);
            // When no column is dropped, whole rows are copied at once instead of pixel by pixel.
            if (sw == w0) {
                source->getPixels(0, fy, w0, out);
            } else {
                for (int32_t sx = 0; sx < sw; ++sx)
                    source->getPixel(int32_t(int64_t(sx) * w0 / sw), fy, out[sx]);
            }
        }
        TResampler::draw(work.getBitmap32Adapter(), TRectangle::fromValues(0, 0, w, h), sampled,
                         TRectangle::fromValues(0, 0, sw, sh), TResampleKernel::rkLinear);
    } else {
        std::vector<TPixelARGB> row(static_cast<size_t>(w));
        for (int32_t dy = 0; dy < h; ++dy) {
            // The nearest source row and column come from integer scaling. With h0 = 8 and h = 16,
            // rows 0 and 1 both read source row 0.
            const int32_t fy = int32_t(int64_t(dy) * h0 / h);
            for (int32_t dx = 0; dx < w; ++dx)
                source->getPixel(int32_t(int64_t(dx) * w0 / w), fy, row[size_t(dx)]);
            work.setPixels(0, dy, w, row.data());
        }
    }
    // The brush pixels are blended onto the background at the centred offset with full opacity
    // 255.
    thumbnail->combinePixels(x, y, w, h, work, 0, 0, 255);
    if (settings.backgroundType == TBrushContainerBackgroundType::bcbtPattern)
        thumbnail->applyTransparencyPattern(thumbnail->getSizeAsRectangle(), 0, 0);
}

bool TBrushContainerEntry::storeBrush(const TBitmapBrush& source) {
    // The clone is made before anything changes, so a failed copy leaves the stored brush in
    // place.
    std::unique_ptr<TBitmapBrush> copy = source.clone();
    if (!copy) return false;
    brush = std::move(copy);
    updateThumbnail();
    return true;
}

bool TBrushContainerEntry::getBrush(TBitmapBrush& target) const {
    // An entry without a brush reports success and leaves the target untouched.
    if (!brush) return true;
    return assignBrushWhole(target, *brush);
}

// The incoming brush is cloned first and the stored one is copied into it second. A failure at
// either step returns false and keeps the entry's brush as it was.
bool TBrushContainerEntry::swapBrush(TBitmapBrush& other) {
    std::unique_ptr<TBitmapBrush> copy = other.clone();
    if (!copy) return false;
    if (brush && !assignBrushWhole(other, *brush)) return false;
    brush = std::move(copy);
    updateThumbnail();
    return true;
}

// ---------------------------------------------------------------------------
// TBrushContainer

TBrushContainer::TBrushContainer() : FSettings(preferences.brushContainer) {
    // Clearing at construction gives a new container its single brush-less entry, created with the
    // last-entry flag.
    clear();
}

TBrushContainer::~TBrushContainer() = default;

void TBrushContainer::clear() {
    FBrushEntries.clear();
    FBrushEntries.push_back(std::make_unique<TBrushContainerEntry>(FSettings, FProjectBackgroundColor, true));
}

// Indices outside 0..count-1 throw std::out_of_range instead of returning an error.
void TBrushContainer::checkIndex(int32_t index) const {
    if (index < 0 || index >= getNumberOfEntries())
        throw std::out_of_range("brush container index " + std::to_string(index) + " out of range");
}

TBrushContainerEntry& TBrushContainer::getEntry(int32_t index) const {
    checkIndex(index);
    return *FBrushEntries[size_t(index)];
}

int32_t TBrushContainer::indexOf(const TBrushContainerEntry* entry) const {
    for (size_t i = 0; i < FBrushEntries.size(); ++i)
        if (FBrushEntries[i].get() == entry) return int32_t(i);
    return -1;
}

std::unique_ptr<TBrushContainerEntry> TBrushContainer::newEntry(const TBitmapBrush& brush) {
    auto entry = std::make_unique<TBrushContainerEntry>(FSettings, FProjectBackgroundColor, false);
    // The entry is sized before the brush is stored, so the thumbnail drawn by storeBrush already
    // has the current size.
    entry->resize(FThumbnailSize);
    if (!entry->storeBrush(brush)) return nullptr;
    return entry;
}

TBrushContainerEntry* TBrushContainer::addEntry(const TBitmapBrush& brush) {
    return insertBrush(getNumberOfEntries(), brush);
}

TBrushContainerEntry* TBrushContainer::insertBrush(int32_t index, const TBitmapBrush& brush) {
    // Unlike checkIndex, this accepts index == count, which appends.
    if (index < 0 || index > getNumberOfEntries())
        throw std::out_of_range("brush container index " + std::to_string(index) + " out of range");
    std::unique_ptr<TBrushContainerEntry> entry = newEntry(brush);
    if (!entry) return nullptr;
    TBrushContainerEntry* added = entry.get();
    FBrushEntries.insert(FBrushEntries.begin() + index, std::move(entry));
    FUnsavedChanges = true;
    return added;
}

void TBrushContainer::removeEntry(int32_t index) {
    checkIndex(index);
    // Erasing destroys the entry, including its brush and its thumbnail.
    FBrushEntries.erase(FBrushEntries.begin() + index);
    FUnsavedChanges = true;
}

bool TBrushContainer::storeBrush(int32_t index, const TBitmapBrush& brush) {
    const bool stored = getEntry(index).storeBrush(brush);
    if (stored) FUnsavedChanges = true;
    return stored;
}

bool TBrushContainer::swapBrush(int32_t index, TBitmapBrush& brush) {
    const bool swapped = getEntry(index).swapBrush(brush);
    if (swapped) FUnsavedChanges = true;
    return swapped;
}

bool TBrushContainer::getBrush(int32_t index, TBitmapBrush& target) const {
    return getEntry(index).getBrush(target);
}

void TBrushContainer::moveBrush(int32_t sourceIndex, int32_t destIndex) {
    checkIndex(sourceIndex);
    checkIndex(destIndex);
    std::unique_ptr<TBrushContainerEntry> entry = std::move(FBrushEntries[size_t(sourceIndex)]);
    // After the erase, destIndex refers to the shortened list. Moving index 0 to 2 in [A, B, C]
    // gives [B, C, A].
    FBrushEntries.erase(FBrushEntries.begin() + sourceIndex);
    FBrushEntries.insert(FBrushEntries.begin() + destIndex, std::move(entry));
}

void TBrushContainer::copyBrush(int32_t sourceIndex, int32_t destIndex) {
    const TBitmapBrush* source = getEntry(sourceIndex).getStoredBrush();
    // An entry without a brush copies nothing.
    if (source == nullptr) return;
    // A destination before the last index is overwritten; the last index or beyond appends a new
    // entry instead.
    if (destIndex < getNumberOfEntries() - 1)
        storeBrush(destIndex, *source);
    else
        addEntry(*source);
}

void TBrushContainer::setThumbnailSize(int32_t value) {
    if (value == FThumbnailSize) return;
    FThumbnailSize = value;
    // Every entry is resized and redrawn, because a resize alone leaves the old picture.
    for (auto& entry : FBrushEntries) {
        entry->resize(value);
        entry->updateThumbnail();
    }
}

void TBrushContainer::updateThumbnails() {
    for (auto& entry : FBrushEntries)
        entry->updateThumbnail();
}

bool TBrushContainer::updateSettings(const TBrushContainerPreferences& settings,
                                     uint32_t projectBackgroundColor) {
    // Returns false when nothing differs. When settings do change, thumbnails are not redrawn
    // here; the caller has to call updateThumbnails.
    if (settings == FSettings && projectBackgroundColor == FProjectBackgroundColor) return false;
    FSettings = settings;
    FProjectBackgroundColor = projectBackgroundColor;
    return true;
}

// ---------------------------------------------------------------------------
// Writing

std::string TBrushContainer::saveToFile(const std::string& fileName) {
    const int32_t progress = getBrushContainerProgressSource();
    sendProgress(progress, 1);
    // The destructor sends -1 on every way out, including an exception, so the progress source is
    // always closed after the 1 sent at the start.
    struct TProgressEnd {
        int32_t source;
        ~TProgressEnd() { sendProgress(source, -1); }
    } progressEnd{progress};

    try {
        const fs::path folder = getTempFolder();
        const fs::path imageFile = folder / kBcImageTemp;
        const fs::path animationFile = folder / kBcAnimationTemp;
        TSafeFileWriter writer{fs::path(fileName)};
        TBrushContainerChunkWriter chunks(writer);
        const uint8_t zero[4] = {0, 0, 0, 0};
        // The file starts with a BRCN chunk of 4 zero bytes, 12 bytes in all, which loadFromFile
        // requires.
        std::string error = chunks.writeChunk("BRCN", zero, 4, nullptr);
        const int32_t count = getNumberOfEntries();
        for (int32_t p = 0; p < count && error.empty(); ++p) {
            const TBitmapBrush* brush = FBrushEntries[size_t(p)]->getStoredBrush();
            // Entries without a brush are skipped, so they leave no chunk in the file.
            if (brush == nullptr) continue;
            // Both the size of one frame and the size of all frames are checked before any data of
            // this brush is written.
            const int64_t pixels = int64_t(brush->getWidth()) * brush->getHeight();
            if (pixels > TImageFileAccessorPng::kMaxPixels ||
                pixels * brush->getFrameCount() > kMaxFilePlanePixels) {
                error = getText("STRING_CONST.01DD");
                break;
            }
            const bool alpha = brush->isAlphaEnabled();
            // A single frame is stored as PNG, and more frames as FLC.
            if (brush->getFrameCount() == 1) {
                TImageFileAccessorPng accessor;
                accessor.setProject(nullptr);
                accessor.reset();
                accessor.setFilename(imageFile.string());
                error = accessor.writeImage(
                    brush->getFrame(TFrameContainerType::fctIndexedColor, 1),
                    alpha ? brush->getFrame(TFrameContainerType::fctAlpha, 1) : nullptr, {});
                if (!error.empty()) {
                    bcRemoveQuietly(imageFile);
                    break;
                }
                uint8_t header[kBcStillHeaderSize] = {};
                // The index is written, but the loader does not read this byte back; entries are
                // recreated in file order.
                header[0] = uint8_t(p);
                // Only the width is stored; on loading, the height comes from the image file.
                bcPutU16(header + 1, uint32_t(brush->getWidth()));
                header[3] = uint8_t(brush->getBrushType());
                header[4] = brush->getTransparentColor();
                header[5] = uint8_t(brush->handle.handleType);
                // The signed offsets are written as raw 32-bit patterns, which bcGetI32 turns back
                // into signed values.
                bcPutU32(header + 6, uint32_t(brush->handle.customCenterOffset.x));
                bcPutU32(header + 10, uint32_t(brush->handle.customCenterOffset.y));
                error = chunks.writeChunk("BCI2", header, kBcStillHeaderSize, &imageFile);
                if (error.empty() && alpha) {
                    // The accessor derives the name of the alpha plane file from the image file
                    // name, and that file becomes the alpha chunk right after the brush.
                    const fs::path alphaFile = accessor.getPlaneFilename(TFrameContainerType::fctAlpha, {});
                    error = chunks.writeChunk("BCIA", nullptr, 0, &alphaFile);
                }
            } else {
                TAnimationFileAccessorFlc accessor;
                accessor.setProject(nullptr);
                accessor.reset();
                accessor.setFilename(animationFile.string());
                error = accessor.writeAnimation(brush->getFramePlanes());
                if (!error.empty()) {
                    bcRemoveQuietly(animationFile);
                    break;
                }
                uint8_t header[kBcAnimationHeaderSize] = {};
                header[0] = uint8_t(p);
                bcPutU16(header + 1, uint32_t(brush->getWidth()));
                header[3] = uint8_t(brush->getBrushType());
                header[4] = brush->getTransparentColor();
                bcPutU16(header + 5, uint32_t(brush->getFrameCount()));
                bcPutU16(header + 7, uint32_t(brush->getCurrentFrameIndex()));
                header[9] = uint8_t(brush->handle.handleType);
                bcPutU32(header + 10, uint32_t(brush->handle.customCenterOffset.x));
                bcPutU32(header + 14, uint32_t(brush->handle.customCenterOffset.y));
                error = chunks.writeChunk("BCA3", header, kBcAnimationHeaderSize, &animationFile);
                if (error.empty() && alpha) {
                    const fs::path alphaFile = accessor.getPlaneFilename(TFrameContainerType::fctAlpha);
                    error = chunks.writeChunk("BCAA", nullptr, 0, &alphaFile);
                }
            }
            // Progress follows the entry index: entry 3 of 10 reports 30.
            if (error.empty()) sendProgress(progress, int32_t(int64_t(p) * 100 / count));
        }
        if (!error.empty()) return error;
        // The commit is reached only after every chunk was written without error.
        writer.commit();
    } catch (const std::exception& e) {
        // Exceptions from the writer or the temp folder come back as error text that includes the
        // exception's message.
        return bcChunkError(TChunkFileErrorCode::ECF_COULD_NOT_WRITE_FILE, fileName) + "\r\n" + e.what();
    }
    // The file name and the saved state change only on success.
    FLatestFilename = fileName;
    FUnsavedChanges = false;
    return {};
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Reads one chunk header where the reader stands; false at the end of the
// file or on a damaged header.
bool bcReadChunkHeader(TChunkFileReader& reader, TFileBasedChunkReader& chunk, std::string& error) {
    const TChunkFileError result = chunk.initialize(reader);
    if (result.code == TChunkFileErrorCode::ECF_NONE) return true;
    error = getErrorText(result);
    return false;
}

// BCIM is an older still format with a 5-byte header. BCI2 adds the handle type and the offset.
bool bcIsStillChunk(const std::string& name) {
    return name == "BCIM" || name == "BCI2";
}
bool bcIsAnimationChunk(const std::string& name) {
    return name == "BCAN" || name == "BCA2" || name == "BCA3";
}

// The fields of a brush header as a file gives them.
struct TBrushChunkHeader {
    int32_t width = 0;
    uint8_t type = 0;
    uint8_t transparentColor = 0;
    int32_t currentFrame = 1;
    uint8_t handleType = uint8_t(TBrushHandleType::bhtCenter);
    TPoint offset{0, 0};
};

// Older formats keep the defaults of TBrushChunkHeader: frame 1, centre handle and offset 0. Only
// BCI2 and BCA3 read those fields.
std::string bcDecodeHeader(const std::string& name, const uint8_t* bytes, TBrushChunkHeader& header) {
    header.width = int32_t(bcGetU16(bytes + 1));
    header.type = bytes[3];
    header.transparentColor = bytes[4];
    if (name == "BCI2") {
        header.handleType = bytes[5];
        header.offset = TPoint{bcGetI32(bytes + 6), bcGetI32(bytes + 10)};
    } else if (name == "BCA3") {
        header.currentFrame = int32_t(bcGetU16(bytes + 7));
        header.handleType = bytes[9];
        header.offset = TPoint{bcGetI32(bytes + 10), bcGetI32(bytes + 14)};
    }
    // Type and handle bytes beyond the last enumerator reject the file instead of being cast into
    // the enums.
    if (header.type > uint8_t(TBrushType::BtPicture) ||
        header.handleType > uint8_t(TBrushHandleType::bhtBottomLeft))
        return bcInvalidFileText();
    return {};
}

// Every name not listed here, in practice BCA3, takes the full 18-byte header.
int32_t bcHeaderSizeOf(const std::string& name) {
    if (name == "BCIM") return 5;
    if (name == "BCI2") return kBcStillHeaderSize;
    if (name == "BCAN") return 7;
    if (name == "BCA2") return 9;
    return kBcAnimationHeaderSize;
}

void bcApplyHeader(TBitmapBrush& brush, const TBrushChunkHeader& header) {
    brush.setBrushType(TBrushType(header.type));
    brush.setTransparentColor(header.transparentColor);
    brush.handle.handleType = TBrushHandleType(header.handleType);
    brush.handle.customCenterOffset = header.offset;
    // The current frame is set after the pixels are loaded, so it refers to the frames the brush
    // now holds.
    brush.setCurrentFrameIndex(header.currentFrame);
}

} // namespace

std::string TBrushContainer::loadFromFile(const std::string& fileName) {
    const int32_t progress = getBrushContainerProgressSource();
    sendProgress(progress, 1);
    struct TProgressEnd {
        int32_t source;
        ~TProgressEnd() { sendProgress(source, -1); }
    } progressEnd{progress};

    TChunkFileReader reader;
    TChunkFileError opened = reader.openFile(fileName);
    if (opened.code != TChunkFileErrorCode::ECF_NONE) return getErrorText(opened);
    {
        std::string error;
        TFileBasedChunkReader first;
        if (!bcReadChunkHeader(reader, first, error)) return error;
        // A file whose first chunk is not BRCN is rejected before the container changes.
        if (first.getName() != "BRCN") return bcInvalidFileText();
        uint8_t data[4];
        const TChunkFileError read = first.getData(data, 4);
        if (read.code != TChunkFileErrorCode::ECF_NONE) return getErrorText(read);
        // The 12-byte minimum matches the 8-byte chunk header plus 4 data bytes written by
        // saveToFile.
        if (first.getLength() < 12) return bcInvalidFileText();
        // The rest of the first chunk is skipped by its length, so a longer BRCN chunk still reads
        // correctly.
        reader.setCurrentPosition(first.getPosition() + first.getLength());
    }

    fs::path folder;
    try {
        folder = getTempFolder();
    } catch (const std::exception& e) {
        return e.what();
    }
    // Entries are cleared only after the file opened, the first chunk passed and the temp folder
    // is known. Failures before this point leave the container as it was.
    clear();
    std::string error;
    const int64_t fileSize = reader.getFileSize();
    TBitmapBrush work;
    auto chunk = std::make_unique<TFileBasedChunkReader>();
    // A file that ends right after BRCN loads as an empty container without any error.
    bool haveChunk = reader.getCurrentPosition() < fileSize && bcReadChunkHeader(reader, *chunk, error);

    try {
        // Reading stops quietly once kMaxEntries is reached, and the remaining chunks are ignored.
        while (error.empty() && haveChunk && getNumberOfEntries() < kMaxEntries) {
            const std::string name = chunk->getName();
            const int64_t chunkEnd = chunk->getPosition() + chunk->getLength();
            const bool still = bcIsStillChunk(name);
            if (!still && !bcIsAnimationChunk(name)) {
                // A chunk of another kind is passed over by its length.
                reader.setCurrentPosition(chunkEnd);
                haveChunk =
                    reader.getCurrentPosition() < fileSize && bcReadChunkHeader(reader, *chunk, error);
                continue;
            }
            const int32_t headerSize = bcHeaderSizeOf(name);
            // The length includes the 8-byte chunk header, so a BCA3 chunk needs at least 26
            // bytes.
            if (chunk->getLength() - 8 < headerSize) {
                error = bcInvalidFileText();
                break;
            }
            // The buffer is sized for the largest header; smaller headers fill only its start.
            uint8_t headerBytes[kBcAnimationHeaderSize] = {};
            TChunkFileError read = chunk->getData(headerBytes, headerSize);
            if (read.code != TChunkFileErrorCode::ECF_NONE) {
                error = getErrorText(read);
                break;
            }
            TBrushChunkHeader header;
            error = bcDecodeHeader(name, headerBytes, header);
            if (!error.empty()) break;

            const fs::path dataFile = folder / (still ? kBcImageTemp : kBcAnimationTemp);
            // store writes the rest of the chunk's data, the image file itself, to the temporary
            // file.
            read = chunk->store(dataFile);
            if (read.code != TChunkFileErrorCode::ECF_NONE) {
                error = getErrorText(read);
                bcRemoveQuietly(dataFile);
                break;
            }
            const fs::path alphaFile = TAnimationFileAccessor::getPlaneFilename(
                dataFile.string(), TFrameContainerType::fctAlpha, {});
            // Any alpha file left behind is deleted before the optional alpha chunk is read, so
            // only an alpha plane stored for this brush can lie there.
            bcRemoveQuietly(alphaFile);
            // The next chunk: the alpha plane of this brush, or the next brush.
            // The end of the file is no error; a damaged header before it is
            // (a file cut inside a chunk).
            reader.setCurrentPosition(chunkEnd);
            haveChunk = reader.getCurrentPosition() < fileSize && bcReadChunkHeader(reader, *chunk, error);
            const char* alphaName = still ? "BCIA" : "BCAA";
            // The alpha chunk is recognised only by its name. Any other chunk stays read and
            // becomes the next brush's header in the next pass.
            if (error.empty() && haveChunk && chunk->getName() == alphaName) {
                read = chunk->store(alphaFile);
                if (read.code != TChunkFileErrorCode::ECF_NONE) error = getErrorText(read);
                // The position moves past the alpha chunk even if storing it failed. The error is
                // then handled just below.
                reader.setCurrentPosition(chunk->getPosition() + chunk->getLength());
                if (error.empty())
                    haveChunk =
                        reader.getCurrentPosition() < fileSize && bcReadChunkHeader(reader, *chunk, error);
            }
            if (!error.empty()) {
                bcRemoveQuietly(dataFile);
                bcRemoveQuietly(alphaFile);
                break;
            }

            if (still) {
                TImageFileAccessorPng accessor;
                accessor.setProject(nullptr);
                accessor.reset();
                accessor.setFilename(dataFile.string());
                error = accessor.getFileInfo();
                if (error.empty()) {
                    const bool alpha = accessor.isAlphaEnabled();
                    // Here the width comes from the chunk header and the height from the PNG.
                    const int64_t pixels = int64_t(header.width) * accessor.getHeight();
                    const TPlaneTypeSet planes = alpha ? TPlaneTypeSet{TFrameContainerType::fctIndexedColor,
                                                                       TFrameContainerType::fctAlpha}
                                                       : TPlaneTypeSet{TFrameContainerType::fctIndexedColor};
                    // The pixel limit is checked before resizing, so an oversized file is refused
                    // without allocating its planes.
                    if (pixels > kMaxFilePlanePixels ||
                        !work.resize(header.width, accessor.getHeight(), 1, planes))
                        error = getText("STRING_CONST.01DD");
                }
                if (error.empty()) error = accessor.loadImage(work.getFramePlanes());
                // The PNG temp file is deleted in every case; the FLC temp file below is deleted
                // only on error.
                bcRemoveQuietly(dataFile);
            } else {
                TAnimationFileAccessorFlc accessor;
                accessor.setProject(nullptr);
                accessor.reset();
                accessor.setFilename(dataFile.string());
                error = accessor.getFileInfo();
                if (error.empty()) {
                    const bool alpha = accessor.isAlphaEnabled();
                    const int64_t pixels =
                        int64_t(accessor.getWidth()) * accessor.getHeight() * accessor.getNumberOfFrames();
                    const TPlaneTypeSet planes = alpha ? TPlaneTypeSet{TFrameContainerType::fctIndexedColor,
                                                                       TFrameContainerType::fctAlpha}
                                                       : TPlaneTypeSet{TFrameContainerType::fctIndexedColor};
                    if (pixels > kMaxFilePlanePixels ||
                        !work.resize(accessor.getWidth(), accessor.getHeight(), accessor.getNumberOfFrames(),
                                     planes))
                        error = getText("STRING_CONST.01DD");
                }
                if (error.empty()) error = accessor.loadAnimation(work.getFramePlanes());
                if (!error.empty()) bcRemoveQuietly(dataFile);
            }
            if (!error.empty()) break;
            bcApplyHeader(work, header);
            // addEntry clones work, so the same work brush is reused for the next chunk.
            if (!addEntry(work)) {
                error = getText("STRING_CONST.01DD");
                break;
            }
            // Dividing by fileSize + 1 keeps the value below 100 until the end.
            sendProgress(progress, int32_t(reader.getCurrentPosition() * 100 / (fileSize + 1)));
        }
    } catch (const std::bad_alloc&) {
        error = getText("STRING_CONST.01DD");
    } catch (const std::exception& e) {
        error = bcInvalidFileText() + "\r\n" + e.what();
    }
    // The file name is set and the unsaved mark cleared even when an error occurred. Entries
    // loaded before the error stay in the container.
    FLatestFilename = fileName;
    FUnsavedChanges = false;
    return error;
}

// ---------------------------------------------------------------------------
// TBrushProcessingStorage

TBrushProcessingStorage::TBrushProcessingStorage() = default;
TBrushProcessingStorage::~TBrushProcessingStorage() = default;

bool TBrushProcessingStorage::canProcess(const TAppEvent& event) {
    // Only these three event types are taken. process tells them apart in the same order.
    return dynamic_cast<const TBrushRedefinitionEvent*>(&event) != nullptr ||
           dynamic_cast<const TBrushPenTipRestoreRequiredEvent*>(&event) != nullptr ||
           dynamic_cast<const TBrushModificationEvent*>(&event) != nullptr;
}

namespace {
bool bcIsShapeBrush(const TBitmapBrush& brush) {
    return brush.getBrushType() == TBrushType::BtRectangle || brush.getBrushType() == TBrushType::BtOval;
}
} // namespace

void TBrushProcessingStorage::process(TAppEvent& event) {
    if (auto* redefinition = dynamic_cast<TBrushRedefinitionEvent*>(&event)) {
        TBitmapBrush* brush = redefinition->getBrush();
        // A shape brush leaves the restore copy as it was, but the pen-tip copy is dropped on
        // every redefinition.
        if (brush != nullptr && !bcIsShapeBrush(*brush)) storeRestoreBrush(*brush);
        clearPenTipBrush();
    } else if (auto* restore = dynamic_cast<TBrushPenTipRestoreRequiredEvent*>(&event)) {
        if (TBitmapBrush* brush = restore->getBrush()) restorePenTip(*brush);
    } else if (auto* modification = dynamic_cast<TBrushModificationEvent*>(&event)) {
        // The pen-tip copy is refreshed only when the event asks for it and carries a brush.
        if (modification->getUpdatePenTipStorage() && modification->getBrush() != nullptr)
            storePenTipBrush(*modification->getBrush());
    }
}

bool TBrushProcessingStorage::getRestoreBrush(TBitmapBrush& target) const {
    if (!FRestoreBrush) return false;
    if (!assignBrushWhole(target, *FRestoreBrush)) return false;
    // The restored brush always starts again at frame 1.
    target.setCurrentFrameIndex(1);
    return true;
}

void TBrushProcessingStorage::storeRestoreBrush(const TBitmapBrush& brush) {
    // Without memory for the copy the restore copy is dropped rather than
    // left at an older brush.
    FRestoreBrush = brush.clone();
}

void TBrushProcessingStorage::storePenTipBrush(const TBitmapBrush& brush) {
    // A failed clone leaves the pen-tip copy empty, so restorePenTip falls back to the restore
    // copy.
    FPenTipBrush = brush.clone();
}

void TBrushProcessingStorage::restorePenTip(TBitmapBrush& brush) const {
    // The pen-tip copy comes first. Without it, non-shape brushes take the restore copy, and shape
    // brushes keep what they have.
    if (FPenTipBrush) {
        assignBrushWhole(brush, *FPenTipBrush);
    } else if (!bcIsShapeBrush(brush)) {
        getRestoreBrush(brush);
    }
    // A text brush is given the current foreground drawing colour while keeping its transparent
    // colour.
    if (brush.getBrushType() == TBrushType::BtText) {
        if (const TSharedGlobalUIValues* values = getSharedGlobalUIValues())
            brush.setColors(uint8_t(values->getForegroundDrawingColor()), brush.getTransparentColor());
    }
}

// ---------------------------------------------------------------------------
// The store

namespace {

TProjectPartPtr<TBrushContainer> bcCreateProjectBrushContainer(TProject&) {
    // The deleter matches the new above, so the project part frees the container itself.
    return TProjectPartPtr<TBrushContainer>(new TBrushContainer(),
                                            [](TBrushContainer* part) { delete part; });
}

bool bcIsProjectBrushContainerUnsaved(const TBrushContainer& container) {
    return container.hasUnsavedChanges();
}

// The project file's member is a scratch file: the container keeps the
// name the user last saved or loaded it under.
std::string bcSaveProjectBrushContainer(TBrushContainer& container, const std::string& fileName) {
    const std::string latest = container.getLatestFilename();
    // On success saveToFile stores the scratch name. The line after it puts the earlier name back,
    // on failure too.
    std::string error = container.saveToFile(fileName);
    container.setLatestFilename(latest);
    return error;
}

std::string bcLoadProjectBrushContainer(TBrushContainer& container, const std::string& fileName) {
    const std::string latest = container.getLatestFilename();
    // loadFromFile stores the name even on error, so the earlier name is restored in every case.
    std::string error = container.loadFromFile(fileName);
    container.setLatestFilename(latest);
    return error;
}

} // namespace

void registerBrushContainerProjectPart() {
    // The current factories are read, changed and written back, so factories set for other parts
    // stay.
    TProjectPartFactories factories = getProjectPartFactories();
    factories.createBrushContainer = &bcCreateProjectBrushContainer;
    factories.isBrushContainerUnsaved = &bcIsProjectBrushContainerUnsaved;
    setProjectPartFactories(factories);
    TBrushContainerFileIo io;
    io.saveToFile = &bcSaveProjectBrushContainer;
    io.loadFromFile = &bcLoadProjectBrushContainer;
    setBrushContainerFileIo(io);
}

int32_t getBrushContainerProgressSource() {
    // The source is created once, on the first call. Later calls return the same id.
    static const int32_t source = newProgressSource();
    return source;
}

void createGlobalBrushContainer() {
    // The progress source and the project-part hooks are set up before the container exists.
    getBrushContainerProgressSource();
    registerBrushContainerProjectPart();
    gBcGlobalContainer = std::make_unique<TBrushContainer>();
    // Without an event queue no storage is created, and getBrushProcessingStorage returns null.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto storage = std::make_unique<TBrushProcessingStorage>();
        gBcProcessingStorage = storage.get();
        queue->addHandler(std::move(storage));
    }
}

void freeGlobalBrushContainer() {
    if (gBcProcessingStorage != nullptr) {
        // The queue owns the handler, so only removal is asked for here. The pointer is cleared
        // afterwards either way.
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(gBcProcessingStorage);
        gBcProcessingStorage = nullptr;
    }
    gBcGlobalContainer.reset();
}

TBrushContainer* getGlobalBrushContainer() {
    return gBcGlobalContainer.get();
}

TBrushProcessingStorage* getBrushProcessingStorage() {
    return gBcProcessingStorage;
}

} // namespace qv
