/*
 * Undoable operation for changes that touch the frames of every layer at once: deleting or
 * inserting a run of frames, resizing the project, and a complete backup. store captures the state
 * before the change, writing each layer's pixels to temporary animation files whose size and
 * CRC-32 are kept, along with tile maps, delays, time line, playback range, active frame and
 * palette flags. The first undo captures the state after the change in the same way. Undo and redo
 * read and check every file before changing the project and raise EOperationStepFailed through
 * fail on any mismatch. The files of both sides are deleted with the operation.
 */
#include "document/history/layers/hiMultiLayerOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "core/suCRC32.h"
#include "document/history/layers/hiLayerPlaneFiles.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apMsgDlgTypes.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngineServices.h"

namespace qv {

namespace {

using TType = TMultiLayerOperationType;

// Number of entries in TDelays; every delay index below is checked against it.
constexpr int32_t kDelaySlots = static_cast<int32_t>(std::tuple_size_v<TDelays>);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in hexadecimal digits of either
// case: the only layer ids that go into file names as they are.
bool isWellFormedGuid(const std::string& id) {
    static constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (id.size() != kShape.size()) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        // Each position must be a hex digit where the shape has X and the same character
        // elsewhere, so braces and dashes must sit exactly at positions 0, 9, 14, 19, 24 and 37 of
        // the 38 characters.
        if (kShape[i] == 'X' ? !hex : c != kShape[i]) return false;
    }
    return true;
}

// Size and CRC-32 of a regular file (links are not followed); false when it
// cannot be read.
bool digestFile(const std::string& name, int64_t& size, uint32_t& crc) {
    // O_NOFOLLOW makes the open fail when the name is a symbolic link instead of following it;
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Only regular files are digested; a directory or device answers false.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::array<uint8_t, 1 << 16> buffer{};
    bool failed = false;
    size = 0;
    // The callback hands over up to 64 KiB per call and answers false at end of file or after a
    // read error, which also sets failed; a read interrupted by a signal is retried.
    crc = getStreamCrc([&](const void*& data, int32_t& count) {
        ssize_t got = 0;
        do {
            got = ::read(fd, buffer.data(), buffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            failed = true;
            got = 0;
        }
        size += got;
        data = buffer.data();
        count = static_cast<int32_t>(got);
        return got > 0;
    });
    ::close(fd);
    return !failed;
}

std::string withDetail(const std::string& text, const std::string& detail) {
    // Text "A" with detail "B" gives "A (B)"; an empty detail leaves the text unchanged.
    return detail.empty() ? text : text + " (" + detail + ")";
}

size_t planeSlot(TFrameContainerType type) {
    // Alpha frames take slot 1 of the table-extra key and every other plane slot 0; restoreTables
    // in applyLayers splits the key by the same numbering.
    return type == TFrameContainerType::fctAlpha ? 1 : 0;
}

} // namespace

TMultiLayerOperation::TMultiLayerOperation(TOperationHistory* operationHistory, std::string caption,
                                           int32_t firstFrame, int32_t frameCount,
                                           TMultiLayerOperationType operationType)
    : TProcessedOperation(operationHistory, std::move(caption)),
      FProject(operationHistory ? operationHistory->getHostedProject() : nullptr), FFirstFrame(firstFrame),
      FFrameCount(frameCount), FOperationType(operationType),
      FUndoTimeLine(std::make_unique<TTimeLine>(FProject)),
      FRedoTimeLine(std::make_unique<TTimeLine>(FProject)) {
    // A resize keeps every frame; the spare frame goes along with them.
    if (FOperationType == TType::mlotResize) {
        // Frames count from 1 here; writeRecord turns this into the accessor's 0-based first
        // frame.
        FFirstFrame = 1;
        // Without a project the range holds no frames.
        FFrameCount = FProject ? FProject->getFrameCount() : 0;
    }
}

TMultiLayerOperation::~TMultiLayerOperation() {
    // The temporary files of both sides go with the operation, whether or not it was ever undone.
    removeFiles(FUndoFileNames);
    removeFiles(FRedoFileNames);
}

bool TMultiLayerOperation::writesLayers(bool undoSide) const {
    // Decides which side keeps pixels in files: backup and resize keep both sides, frame deletion
    // keeps only the state before, which holds the deleted frames, and insertion keeps neither,
    // because undoing it only removes frames.
    switch (FOperationType) {
    case TType::mlotCompleteBackup:
    case TType::mlotResize:
        return true;
    case TType::mlotDeleteFrame:
        return undoSide;
    case TType::mlotInsertFrame:
        return false;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

bool TMultiLayerOperation::keepsTimeLine() const {
    // A resize leaves the time line alone; every other type copies it whole on both sides.
    return FOperationType != TType::mlotResize;
}

bool TMultiLayerOperation::isResizeOrBackup() const {
    return FOperationType == TType::mlotResize || FOperationType == TType::mlotCompleteBackup;
}

void TMultiLayerOperation::removeFiles(std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::error_code ignored;
        // Errors are ignored, so a file that is already gone does not stop the others; the list is
        // emptied either way.
        std::filesystem::remove(name, ignored);
    }
    names.clear();
}

void TMultiLayerOperation::reportError(const std::string& text) {
    FLatestError = text;
    showOperationError(FLatestError);
}

void TMultiLayerOperation::fail(const std::string& text, bool userTold) {
    // userTold means the message was already shown elsewhere, so only the text is kept; in both
    // cases the step ends by throwing, so fail never returns.
    if (userTold)
        FLatestError = text;
    else
        reportError(text);
    throw EOperationStepFailed(text);
}

// ---------------------------------------------------------------------------
// Writing

bool TMultiLayerOperation::writeRecord(TFramePlanes& planes, int32_t firstFrame, int32_t count,
                                       const std::string& token, bool undoSide, TLayerRecord& record) {
    // Names derive from the data file name without its extension; for example, data file
    // ".../op12.dat" with token "spare" on the undo side gives ".../op12_undo_spare.$$$", from
    // which the accessor names one file per plane.
    std::filesystem::path base = getDataFileName();
    base.replace_extension();
    const std::string name = base.string() + (undoSide ? "_undo_" : "_redo_") + token + ".$$$";
    std::vector<std::string>& names = undoSide ? FUndoFileNames : FRedoFileNames;

    const std::unique_ptr<ILayerPlaneFileAccessor> accessorPtr = createLayerPlaneFileAccessor();
    ILayerPlaneFileAccessor& accessor = *accessorPtr;
    accessor.setFilename(name);
    // The accessor counts frames from 0 and the project from 1, so first frame 3 is passed as 2.
    accessor.setFirstFrame(firstFrame - 1);
    accessor.setFramesToProcess(count);
    // Named before writing, so that a partial file goes with the others.
    std::vector<TFrameContainerType> types;
    // Only the planes the layer has are written; loadRecord later refuses a record whose first
    // plane is not indexed color.
    for (TFrameContainerType type : kAllPlaneTypes)
        if (planes.contains(type)) {
            types.push_back(type);
            names.push_back(accessor.getPlaneFilename(type));
        }
    std::string error;
    // Out of memory and any other exception from the writer become an error text instead of
    // leaving the function, so the caller's cleanup still runs.
    try {
        error = accessor.writeAnimation(planes);
    } catch (const std::bad_alloc&) {
        error = getText("STRING_CONST.028A");
    } catch (const std::exception& e) {
        error = e.what();
    }
    // The names already added stay in the list, so the cleanup in store or captureRedoData deletes
    // partial files too.
    if (!error.empty()) {
        FLatestError = withDetail(getText("STRING_CONST.0218"), error);
        return false;
    }

    record.width = planes.getWidth();
    record.height = planes.getHeight();
    record.frameCount = count;
    for (TFrameContainerType type : types) {
        TPlaneFile file;
        file.planeType = type;
        file.fileName = accessor.getPlaneFilename(type);
        // Size and CRC-32 of each written file are kept so that loadRecord can refuse a file that
        // changed on disk in the meantime.
        if (!digestFile(file.fileName, file.size, file.crc)) {
            FLatestError = withDetail(getText("STRING_CONST.0218"), file.fileName);
            return false;
        }
        record.planes.push_back(file);
        // Per frame, only palette details are kept here. The key is slot times count plus frame
        // offset; for example, with count 4, the third frame of the alpha plane gets key 1*4+2 =
        // 6.
        for (int32_t i = 0; i < count; ++i) {
            const TFrame* frame = planes.getFrame(type, firstFrame + i);
            if (frame == nullptr) continue;
            TLayerRecord::TTableExtra extra;
            extra.key = int32_t(planeSlot(type)) * count + i;
            const TRGBTable8& table = *frame->getRgbTablePtr();
            const bool alike = std::all_of(table.begin(), table.end(), [&](const TRGBTableEntry& entry) {
                return entry.padder == table[0].padder;
            });
            // Padders are kept as one per table entry when they differ, as a single value when all
            // are equal but not 255, and not at all when all are 255.
            if (!alike) {
                for (const TRGBTableEntry& entry : table)
                    extra.padders.push_back(entry.padder);
            } else if (table[0].padder != 255) {
                extra.padders.push_back(table[0].padder);
            }
            // The backup table is kept only when it differs from the live table; a frame with
            // neither padders nor backup gets no entry.
            extra.hasBackup = *frame->getBackupRgbTablePtr() != table;
            if (extra.hasBackup) extra.backup = *frame->getBackupRgbTablePtr();
            if (extra.hasBackup || !extra.padders.empty()) record.tableExtras.push_back(std::move(extra));
        }
    }
    return true;
}

bool TMultiLayerOperation::writeLayers(bool undoSide) {
    std::vector<TLayerRecord>& records = undoSide ? FUndoLayers : FRedoLayers;
    records.clear();
    const int32_t frameCount = FProject->getFrameCount();
    // Rejects a range outside 1..frame count before any file is written, in a form that cannot
    // overflow: with 10 frames and first frame 8, count 3 passes (3 ≤ 10−8+1) and count 4 fails.
    if (FFirstFrame < 1 || FFrameCount < 1 || FFirstFrame > frameCount ||
        FFrameCount > frameCount - FFirstFrame + 1) {
        FLatestError = getText("STRING_CONST.0013");
        return false;
    }
    std::vector<std::string> used;
    int32_t position = 0;
    for (const auto& layer : FProject->getLayerStack().getLayers()) {
        // Only layers with frames are written, in stack order, which is the order loadLayers and
        // applyLayers match records against.
        if (!layer->hasFrames()) continue;
        TLayerRecord record;
        record.layerId = layer->getId();
        // A layer id read from a file may hold anything: only a well-formed
        // GUID, once per side, becomes part of a file name.
        const bool plain = isWellFormedGuid(record.layerId) &&
                           std::find(used.begin(), used.end(), record.layerId) == used.end();
        // Example: the third layer with frames that has a malformed or repeated id gets token
        // "layer2"; position counts every layer with frames, whatever its token.
        const std::string token = plain ? record.layerId : "layer" + std::to_string(position);
        if (plain) used.push_back(record.layerId);
        ++position;
        // On failure the records written so far stay, and the caller deletes their files and
        // clears the list.
        if (!writeRecord(*layer->getFramePlanes(), FFirstFrame, FFrameCount, token, undoSide, record))
            return false;
        records.push_back(std::move(record));
    }
    // The spare frame is kept only for a resize and is written last, after every layer record, as
    // a one-frame record marked spareFrame.
    if (FOperationType == TType::mlotResize && FProject->isSpareFrameEnabled()) {
        TLayerRecord record;
        record.spareFrame = true;
        if (!writeRecord(*FProject->getSpareFramePlanes(), 1, 1, "spare", undoSide, record)) return false;
        records.push_back(std::move(record));
    }
    return true;
}

// The maps are the engine's, reached through the tile-map seam
// (tilemap/tmTileMapEngineServices.h): until the engine exists a project has
// none, and nothing is kept.
void TMultiLayerOperation::captureTileMaps(std::vector<std::unique_ptr<TTileMap>>& maps) {
    maps.clear();
    TTileMapEngine* engine = FProject->getTileMapEngine();
    if (FProject->projectType != TProjectType::ptTileMap || engine == nullptr) return;
    for (const auto& layer : FProject->getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        // One entry per frame of the range for each layer with frames, null where the engine has
        // no map, so the position alone tells layer and frame; with 3 frames, the second such
        // layer's second frame is entry 1*3+1 = 4.
        for (int32_t i = 0; i < FFrameCount; ++i) {
            const TTileMap* map = getTileMap(*engine, layer->getId(), FFirstFrame + i);
            maps.push_back(map ? map->clone() : nullptr);
        }
    }
}

void TMultiLayerOperation::restoreTileMaps(const std::vector<std::unique_ptr<TTileMap>>& maps) {
    TTileMapEngine* engine = FProject->getTileMapEngine();
    if (FProject->projectType != TProjectType::ptTileMap || engine == nullptr) return;
    size_t run = 0;
    for (const auto& layer : FProject->getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        // The k-th layer with frames takes the k-th run of the list.
        for (int32_t i = 0; i < FFrameCount; ++i) {
            const size_t entry = run * size_t(FFrameCount) + size_t(i);
            // Null entries and positions beyond the list are skipped, and those maps stay as they
            // are.
            if (entry >= maps.size() || !maps[entry]) continue;
            // A map that cannot take the size keeps its cells and the step fails.
            if (TTileMap* target = getTileMap(*engine, layer->getId(), FFirstFrame + i))
                if (!target->assign(maps[entry].get())) throw std::bad_alloc();
        }
        ++run;
    }
}

TMultiLayerOperation::TPaletteFlags TMultiLayerOperation::capturePaletteFlags() const {
    // The stack-wide flag, plus one flag per layer with frames paired with that layer's id.
    TPaletteFlags flags;
    const TProjectLayerStack& stack = FProject->getLayerStack();
    flags.layerPalettesEqual = stack.isLayerColorPalettesEqual();
    for (const auto& layer : stack.getLayers())
        if (layer->hasFrames())
            flags.layerTablesEqual.emplace_back(layer->getId(), layer->isIndexedColorTablesEqual());
    return flags;
}

void TMultiLayerOperation::restorePaletteFlags(const TPaletteFlags& flags) {
    TProjectLayerStack& stack = FProject->getLayerStack();
    stack.setLayerColorPalettesEqual(flags.layerPalettesEqual);
    size_t k = 0;
    for (const auto& layer : stack.getLayers()) {
        if (!layer->hasFrames()) continue;
        // A flag is restored only when the entry at the layer's position names the same id; a
        // layer whose position moved keeps its current flag.
        if (k < flags.layerTablesEqual.size() && flags.layerTablesEqual[k].first == layer->getId())
            layer->setIndexedColorTablesEqual(flags.layerTablesEqual[k].second);
        ++k;
    }
}

bool TMultiLayerOperation::store() {
    // Answers true at once when already stored; without a project it answers false and shows no
    // message.
    if (FUndoDataStored) return true;
    if (!FProject) return false;
    FLatestError.clear();
    setContainsChanges(false);
    // abandon removes every partial capture (files, records, tile maps, selection operation), so a
    // failed store keeps nothing; show is false when the user has already been told.
    auto abandon = [this](bool show) {
        removeFiles(FUndoFileNames);
        FUndoLayers.clear();
        FUndoTileMaps.clear();
        FPixelSelectionOperation.reset();
        if (show) reportError(FLatestError);
        return false;
    };

    const TProjectLayerStack& stack = FProject->getLayerStack();
    // The size before the change is kept only for resize and backup, which set it back on undo.
    if (isResizeOrBackup()) FUndoProjectSize = TPoint{stack.getWidth(), stack.getHeight()};
    // Insertion checks its range against the largest frame count a project may have, in a form
    // that cannot overflow: with first frame equal to that limit, only a count of 1 passes.
    if (FOperationType == TType::mlotInsertFrame &&
        (FFirstFrame < 1 || FFrameCount < 1 || FFirstFrame > TProject::kMaxFrameCount ||
         FFrameCount > TProject::kMaxFrameCount - FFirstFrame + 1)) {
        FLatestError = getText("STRING_CONST.0013");
        return abandon(true);
    }
    // Frame deletion always keeps one frame.
    if (FOperationType == TType::mlotDeleteFrame && FFrameCount >= FProject->getFrameCount()) {
        FLatestError = getText("STRING_CONST.0013");
        return abandon(true);
    }
    if (writesLayers(true)) {
        if (!writeLayers(true)) return abandon(true);
        captureTileMaps(FUndoTileMaps);
    }
    if (FOperationType == TType::mlotDeleteFrame) {
        // The deleted frames and the one after them.
        FUndoDelays.clear();
        // With first frame 3 and count 2 the delays of slots 3, 4 and 5 are kept, unless
        // kDelaySlots ends the run earlier.
        for (int32_t slot = FFirstFrame; slot <= FFirstFrame + FFrameCount && slot < kDelaySlots; ++slot)
            FUndoDelays.push_back(FProject->delays[size_t(slot)]);
    }
    if (keepsTimeLine()) FUndoTimeLine->assign(FProject->getTimeLine());
    FUndoActiveFrame = FProject->getActiveFrameIndex();
    FUndoStartFrame = FProject->getTimeLine().getPlaybackStartFrame();
    FUndoEndFrame = FProject->getTimeLine().getPlaybackEndFrame();
    FUndoPaletteFlags = capturePaletteFlags();
    // A resize with an active pixel selection also backs up the whole selection, which
    // restoreSizedState undoes and redoes together with the pixels.
    if (FOperationType == TType::mlotResize && FProject->isPixelSelectionEnabled()) {
        FPixelSelectionOperation =
            std::make_unique<TPixelSelectionOperation>(getOperationHistory(), getCaption());
        if (!FPixelSelectionOperation->storeFullBackup()) {
            // The selection operation has told the user already.
            FLatestError = FPixelSelectionOperation->getLatestError();
            return abandon(false);
        }
    }
    // Only here, with everything captured, does the operation count as stored and as holding
    // changes.
    FUndoDataStored = true;
    setContainsChanges(true);
    return true;
}

void TMultiLayerOperation::captureRedoData() {
    // Runs on the first undo, so the after-state is whatever the change left. Unlike store, a
    // failure here deletes the redo files and throws through fail, before undo has changed
    // anything.
    if (isResizeOrBackup()) {
        FRedoProjectSize = TPoint{FProject->getWidth(), FProject->getHeight()};
        if (!writeLayers(false)) {
            removeFiles(FRedoFileNames);
            FRedoLayers.clear();
            fail(FLatestError);
        }
        captureTileMaps(FRedoTileMaps);
    }
    if (FPixelSelectionOperation) {
        if (!FPixelSelectionOperation->storeSelectionRedoData()) {
            removeFiles(FRedoFileNames);
            FRedoLayers.clear();
            FRedoTileMaps.clear();
            fail(FPixelSelectionOperation->getLatestError(), true);
        }
    }
    if (FOperationType == TType::mlotInsertFrame) {
        // The frame before the inserted ones and the inserted ones.
        FUndoDelays.clear();
        // With first frame 3 and count 2, slots 2, 3 and 4 are kept; they go into FUndoDelays,
        // which redo writes back after inserting the frames again.
        for (int32_t slot = FFirstFrame - 1; slot <= FFirstFrame + FFrameCount - 1 && slot < kDelaySlots;
             ++slot)
            FUndoDelays.push_back(FProject->delays[size_t(std::max(slot, 0))]);
    }
    FRedoActiveFrame = FProject->getActiveFrameIndex();
    FRedoStartFrame = FProject->getTimeLine().getPlaybackStartFrame();
    FRedoEndFrame = FProject->getTimeLine().getPlaybackEndFrame();
    // The time line is copied after the playback range is read, so both describe the state the
    // change left.
    if (keepsTimeLine()) FRedoTimeLine->assign(FProject->getTimeLine());
    FRedoPaletteFlags = capturePaletteFlags();
    FRedoDataStored = true;
}

// ---------------------------------------------------------------------------
// Reading

void TMultiLayerOperation::loadRecord(const TLayerRecord& record, TLoadedLayer& loaded) {
    // Every problem ends in fail, so the caller gets complete planes or an exception.
    loaded.record = &record;
    TPlaneTypeSet types;
    for (const TPlaneFile& file : record.planes)
        types.include(file.planeType);
    // The first plane must be indexed color: its file is the one whose header is checked and from
    // which the animation is loaded.
    if (record.planes.empty() || record.planes.front().planeType != TFrameContainerType::fctIndexedColor)
        fail(getText("STRING_CONST.0219"));
    const std::string readError = getText("STRING_CONST.0219");
    try {
        loaded.planes = std::make_unique<TFramePlanes>(false);
        if (!loaded.planes->setDimensions(types, record.width, record.height, record.frameCount))
            fail(getText("STRING_CONST.028A"));
        // The file must be the one written, byte for byte.
        for (const TPlaneFile& file : record.planes) {
            int64_t size = 0;
            uint32_t crc = 0;
            if (!digestFile(file.fileName, size, crc) || size != file.size || crc != file.crc)
                fail(withDetail(readError, file.fileName));
        }
        const std::unique_ptr<ILayerPlaneFileAccessor> accessorPtr = createLayerPlaneFileAccessor();
        ILayerPlaneFileAccessor& accessor = *accessorPtr;
        accessor.setFilename(record.planes.front().fileName);
        std::string error = accessor.getFileInfo();
        // The file's size and frame count must match the record; a mismatch is refused before any
        // pixels are read.
        if (error.empty() && (accessor.getWidth() != record.width || accessor.getHeight() != record.height ||
                              accessor.getNumberOfFrames() != record.frameCount))
            error = getText("STRING_CONST.0036");
        // Reads from the file's first frame; the loaded planes count from 1, and applyLayers
        // copies loaded frame i+1 to project frame firstFrame+i.
        accessor.setFirstFrame(0);
        accessor.setFramesToProcess(record.frameCount);
        // Delays stay the project's: the operation restores them itself.
        if (error.empty()) error = accessor.loadAnimation(*loaded.planes);
        if (!error.empty()) fail(withDetail(readError, error));
    } catch (const std::bad_alloc&) {
        fail(getText("STRING_CONST.028A"));
    }
}

std::vector<TMultiLayerOperation::TLoadedLayer> TMultiLayerOperation::loadLayers(bool undoSide) {
    const std::vector<TLayerRecord>& records = undoSide ? FUndoLayers : FRedoLayers;
    // The layers must be the ones written, in the same order and size.
    TPoint size{FProject->getWidth(), FProject->getHeight()};
    // For resize and backup the records carry the size kept for that side, not the current one.
    if (isResizeOrBackup()) size = undoSide ? FUndoProjectSize : FRedoProjectSize;
    const std::string mismatch = getText("STRING_CONST.021E");
    // For resize and backup the kept range must still fit the project's frame count.
    if (isResizeOrBackup() && FFirstFrame + FFrameCount - 1 > FProject->getFrameCount()) fail(mismatch);
    size_t k = 0;
    for (const auto& layer : FProject->getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        // Records pair with layers with frames by position, and each must have the same id, size,
        // frame count and exact set of plane types; a layer that gained an alpha plane since, for
        // example, is refused.
        if (k >= records.size() || records[k].spareFrame || records[k].layerId != layer->getId())
            fail(mismatch);
        const TLayerRecord& record = records[k];
        if (record.width != size.x || record.height != size.y || record.frameCount != FFrameCount)
            fail(mismatch);
        for (TFrameContainerType type : kAllPlaneTypes) {
            const bool written =
                std::any_of(record.planes.begin(), record.planes.end(),
                            [type](const TPlaneFile& file) { return file.planeType == type; });
            if (written != layer->getFramePlanes()->contains(type)) fail(mismatch);
        }
        ++k;
    }
    // The first record left over after the layers may only be the spare frame; anything else means
    // a layer is missing.
    if (k < records.size() && !records[k].spareFrame) fail(mismatch);

    // Files are read only after the whole stack has matched, so one bad file fails the step before
    // the project changes.
    std::vector<TLoadedLayer> loaded(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        loadRecord(records[i], loaded[i]);
    return loaded;
}

void TMultiLayerOperation::applyLayers(std::vector<TLoadedLayer>& loaded) {
    auto restoreTables = [](const TLayerRecord& record, TFramePlanes& target, int32_t firstFrame) {
        for (const TLayerRecord::TTableExtra& extra : record.tableExtras) {
            // The key is split back into plane and frame: with 4 frames, key 6 is alpha (6/4 = 1)
            // at offset 2 (6%4).
            const TFrameContainerType type = extra.key / record.frameCount == 1
                                                 ? TFrameContainerType::fctAlpha
                                                 : TFrameContainerType::fctIndexedColor;
            TFrame* frame = target.getFrame(type, firstFrame + extra.key % record.frameCount);
            if (frame == nullptr) continue;
            TRGBTable8 table = *frame->getRgbTablePtr();
            // A single padder goes to every entry and a full list goes entry by entry; with none,
            // the loaded padders stay.
            for (size_t i = 0; i < table.size() && !extra.padders.empty(); ++i)
                table[i].padder = extra.padders.size() == 1 ? extra.padders[0] : extra.padders[i];
            // Without a kept backup, the restored table also serves as its own backup.
            frame->restorePalette(table, extra.hasBackup ? extra.backup : table);
        }
    };
    auto copyInto = [&restoreTables](const TLoadedLayer& entry, TFramePlanes& target, int32_t firstFrame) {
        const TLayerRecord& record = *entry.record;
        for (int32_t i = 0; i < record.frameCount; ++i)
            for (const TPlaneFile& file : record.planes) {
                const TFrame* source = entry.planes->getFrame(file.planeType, i + 1);
                TFrame* destination = target.getFrame(file.planeType, firstFrame + i);
                if (source && destination) source->copyTo(*destination);
            }
        restoreTables(record, target, firstFrame);
    };

    bool spareKept = false;
    size_t k = 0;
    // Loaded entries line up with the layers with frames, as loadLayers checked, so k indexes
    // both.
    for (const auto& layer : FProject->getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        copyInto(loaded[k++], *layer->getFramePlanes(), FFirstFrame);
    }
    for (; k < loaded.size(); ++k) {
        if (!loaded[k].record->spareFrame) continue;
        spareKept = true;
        // A failure to rebuild the spare frame is shown to the user but does not fail the step.
        if (FProject->createSpareFrame() && FProject->getSpareFramePlanes()->assign(*loaded[k].planes))
            restoreTables(*loaded[k].record, *FProject->getSpareFramePlanes(), 1);
        else
            reportError(getText("STRING_CONST.028A"));
    }
    // A resize whose records held no spare frame removes any spare frame the project has now.
    if (FOperationType == TType::mlotResize && !spareKept) FProject->deleteSpareFrame();
}

void TMultiLayerOperation::restoreSizedState(bool undoSide, std::vector<TLoadedLayer>& loaded) {
    // Order: the size first, then the selection is enabled, then pixels and tile maps, and last
    // the selection's own undo or redo.
    const TPoint size = undoSide ? FUndoProjectSize : FRedoProjectSize;
    // Only width and height change; the frame count stays as it is.
    if (!FProject->setSize(size.x, size.y, FProject->getFrameCount())) fail(getText("STRING_CONST.0016"));
    if (FPixelSelectionOperation) FProject->enablePixelSelection(true);
    applyLayers(loaded);
    restoreTileMaps(undoSide ? FUndoTileMaps : FRedoTileMaps);
    if (FPixelSelectionOperation) {
        if (undoSide)
            FPixelSelectionOperation->undo();
        else
            FPixelSelectionOperation->redo();
    }
}

void TMultiLayerOperation::restoreFramePosition(bool undoSide) {
    TTimeLine& timeLine = FProject->getTimeLine();
    const int32_t active = undoSide ? FUndoActiveFrame : FRedoActiveFrame;
    FProject->setActiveFrameIndex(active);
    // The time line focus follows only when the project accepted that frame index.
    if (FProject->getActiveFrameIndex() == active) timeLine.getSelection().setFocused(active);
    timeLine.setPlaybackStartFrame(undoSide ? FUndoStartFrame : FRedoStartFrame);
    timeLine.setPlaybackEndFrame(undoSide ? FUndoEndFrame : FRedoEndFrame);
}

void TMultiLayerOperation::undo() {
    // Without stored data undo does nothing.
    if (!FProject || !FUndoDataStored) return;
    FLatestError.clear();
    // The first undo captures the after-state; a failure there throws before anything changes.
    if (!FRedoDataStored) captureRedoData();
    // Everything is read before the project changes.
    std::vector<TLoadedLayer> loaded;
    if (writesLayers(true)) loaded = loadLayers(true);

    switch (FOperationType) {
    case TType::mlotDeleteFrame:
        // The deleted frames are inserted again and then filled from the kept pixels and tile
        // maps.
        if (!FProject->insertFrames(FFirstFrame, FFrameCount, false)) fail(getText("STRING_CONST.0016"));
        applyLayers(loaded);
        restoreTileMaps(FUndoTileMaps);
        // Delays go back from slot FFirstFrame on, covering the deleted frames and the one after
        // them, within kDelaySlots.
        for (size_t i = 0; i < FUndoDelays.size() && FFirstFrame + int32_t(i) < kDelaySlots; ++i)
            FProject->delays[size_t(FFirstFrame) + i] = FUndoDelays[i];
        break;
    case TType::mlotInsertFrame:
        // Undoing an insertion only removes the inserted frames; no pixels were kept for them.
        FProject->removeFrames(FFirstFrame, FFrameCount);
        break;
    case TType::mlotCompleteBackup:
    case TType::mlotResize:
        restoreSizedState(true, loaded);
        break;
    }
    // The time line is put back before the frame position, so restoreFramePosition works on the
    // restored time line.
    if (keepsTimeLine()) FProject->getTimeLine().assign(*FUndoTimeLine);
    restorePaletteFlags(FUndoPaletteFlags);
    restoreFramePosition(true);
}

void TMultiLayerOperation::redo() {
    // Redo needs both sides stored; for resize and backup it reads and checks the after-state
    // files before changing anything.
    if (!FProject || !FUndoDataStored || !FRedoDataStored) return;
    FLatestError.clear();
    std::vector<TLoadedLayer> loaded;
    if (writesLayers(false)) loaded = loadLayers(false);

    switch (FOperationType) {
    case TType::mlotDeleteFrame:
        FProject->removeFrames(FFirstFrame, FFrameCount);
        break;
    case TType::mlotInsertFrame:
        // The frames are made again with the flag kept on the operation, then the delays captured
        // by captureRedoData go back from the frame before them.
        if (!FProject->insertFrames(FFirstFrame, FFrameCount, FCopyPreviousFrameOnRedoInsert))
            fail(getText("STRING_CONST.0016"));
        for (size_t i = 0; i < FUndoDelays.size(); ++i) {
            const int32_t slot = FFirstFrame - 1 + int32_t(i);
            // Slots outside 0..kDelaySlots-1 are skipped.
            if (slot >= 0 && slot < kDelaySlots) FProject->delays[size_t(slot)] = FUndoDelays[i];
        }
        break;
    case TType::mlotCompleteBackup:
    case TType::mlotResize:
        restoreSizedState(false, loaded);
        break;
    }
    if (keepsTimeLine()) FProject->getTimeLine().assign(*FRedoTimeLine);
    restorePaletteFlags(FRedoPaletteFlags);
    restoreFramePosition(false);
}

} // namespace qv
