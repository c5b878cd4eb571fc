#include "document/history/pixels/hiBitmapOperation.h"

#include <algorithm>

#include <memory>
#include <system_error>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apMsgDlgTypes.h"

namespace qv {

namespace {

constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

TRectangle unite(TRectangle a, const TRectangle& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a.include(b);
}

} // namespace

TBitmapOperation::TBitmapOperation(TOperationHistory* operationHistory, std::string caption,
                                   int32_t frameNumber, std::string layerId)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()),
      FFrameNumber(frameNumber), FLayerId(std::move(layerId)) {}

void TBitmapOperation::setAppendToFile(const std::filesystem::path& fileName) {
    setDataFileName(fileName);
    FAppendToFile = true;
}

TRectangle TBitmapOperation::getAffectedArea(TFrameContainerType plane) const {
    if (!FAffectedPlanes.contains(plane)) return TRectangle{};
    return plane == kColour ? FAffectedColorArea : FAffectedAlphaArea;
}

TRectangle TBitmapOperation::getAffectedOverallArea() const {
    return unite(getAffectedArea(kColour), getAffectedArea(kAlpha));
}

TFrame* TBitmapOperation::targetFrame(TFrameContainerType plane) const {
    if (!FProject) return nullptr;
    if (FFrameNumber == 0) return FProject->getSpareFrame(plane);
    TProjectLayer* layer = FProject->getLayerStack().getLayerById(FLayerId);
    if (!layer || !layer->hasFrames()) return nullptr;
    TFramePlanes* planes = layer->getFramePlanes();
    if (!planes->contains(plane) || FFrameNumber < 1 || FFrameNumber > planes->getFrameCount())
        return nullptr;
    return planes->getFrame(plane, FFrameNumber);
}

void TBitmapOperation::reportError(const std::string& text) {
    FLatestError = text.empty() ? std::string("The undo data file could not be accessed.") : text;
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(FLatestError, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

bool TBitmapOperation::store(const TRectangle& area, TPlaneTypeSet planesToStore, bool useBackupData) {
    FLatestError.clear();
    FAffectedPlanes = TPlaneTypeSet{};
    setContainsChanges(false);
    if (!FProject) return true;
    // With pattern drawing only the first tile is kept; the others copy it.
    TRectangle clipped = area;
    clipped.clip(TRectangle::fromValues(FProject->getWidth(true), FProject->getHeight(true)));
    if (clipped.isEmpty()) return true;

    TPlaneTypeSet planes;
    const TFrame* sources[2] = {nullptr, nullptr};
    for (TFrameContainerType plane : kAllPlaneTypes) {
        if (!planesToStore.contains(plane)) continue;
        TFrame* frame = targetFrame(plane);
        if (!frame) continue;
        TRectangle rect = clipped;
        const TFrame* source = frame;
        if (useBackupData) {
            const TFrame* backup = FProject->getPlaneBackupFrame(plane);
            if (!backup) continue;
            rect = backup->getMinDifference(*frame, clipped);
            source = backup;
        }
        rect.clip(TRectangle::fromValues(source->getWidth(), source->getHeight()));
        if (rect.isEmpty()) continue;
        (plane == kColour ? FAffectedColorArea : FAffectedAlphaArea) = rect;
        sources[int(plane)] = source;
        planes.include(plane);
    }
    if (planes.isEmpty()) return true;

    TPlaneTypeSet written;
    const bool complete =
        writeRecord(FUndoStartPosition, FAppendToFile, sources[0], sources[1], planes, written);
    // A record that could not be written whole would make an undo step that
    // restores nothing or only some planes: such an operation holds no
    // change and is not recorded.
    FAffectedPlanes = complete ? written : TPlaneTypeSet{};
    setContainsChanges(complete);
    return complete;
}

bool TBitmapOperation::writeRecord(int64_t& startPosition, bool append, const TFrame* colourSource,
                                   const TFrame* alphaSource, TPlaneTypeSet planes, TPlaneTypeSet& written) {
    written = TPlaneTypeSet{};
    // Blocks no larger than the largest plane's bytes: a stroke's small
    // record then needs no megabyte buffers (the first release of a process
    // paid for mapping them fresh), and the file holds the same blocks, as
    // each plane ends its block anyway.
    int64_t largest = 1;
    for (TFrameContainerType plane : kAllPlaneTypes) {
        if (!planes.contains(plane)) continue;
        const TRectangle rect = plane == kColour ? FAffectedColorArea : FAffectedAlphaArea;
        if (!rect.isEmpty()) largest = std::max(largest, int64_t(rect.width) * int64_t(rect.height));
    }
    TCompressedFileWriter writer(int32_t(std::min<int64_t>(largest, kBlockSize)));
    std::error_code ignored;
    const bool exists = std::filesystem::exists(getDataFileName(), ignored);
    bool opened = (append && exists) ? writer.openFile(getDataFileName(), false) && writer.seekToEnd()
                                     : writer.openFile(getDataFileName(), true);
    if (!opened) {
        reportError(writer.getLatestErrorMessage());
        return false;
    }
    startPosition = writer.getPosition();
    std::vector<uint8_t> row;
    std::string failure;
    for (TFrameContainerType plane : kAllPlaneTypes) {
        if (!planes.contains(plane)) continue;
        const TFrame* source = plane == kColour ? colourSource : alphaSource;
        const TRectangle rect = plane == kColour ? FAffectedColorArea : FAffectedAlphaArea;
        if (!source) continue;
        bool ok = true;
        const int32_t stride = source->getWidth();
        if (source->getRectangle().getOverlay(rect) == rect && source->Picture.getPointer()) {
            // Rows go straight from the frame's memory; whole rows as one run.
            const uint8_t* pixels = source->Picture.getPointer();
            if (rect.left == 0 && rect.width == stride) {
                ok = writer.write(pixels + int64_t(rect.top) * stride, int64_t(rect.width) * rect.height);
            } else {
                for (int32_t y = rect.top; ok && y < rect.top + rect.height; ++y)
                    ok = writer.write(pixels + int64_t(y) * stride + rect.left, rect.width);
            }
        } else {
            // A frame that no longer covers the rectangle reads as getPixels clamps it.
            row.assign(size_t(rect.width), 0);
            for (int32_t y = rect.top; ok && y < rect.top + rect.height; ++y) {
                source->getPixels(rect.left, y, row.data(), rect.width);
                ok = writer.write(row.data(), rect.width);
            }
        }
        ok = ok && writer.flush();
        if (!ok) {
            failure = writer.getLatestErrorMessage();
            break;
        }
        written.include(plane);
    }
    if (written != planes) {
        reportError(failure);
        return false;
    }
    return true;
}

bool TBitmapOperation::storeRedoData() {
    if (FAffectedPlanes.isEmpty() || FRedoDataStored) return true;
    FLatestError.clear();
    TPlaneTypeSet written;
    const bool ok = writeRecord(FRedoStartPosition, true, targetFrame(kColour), targetFrame(kAlpha),
                                FAffectedPlanes, written) &&
                    written == FAffectedPlanes;
    FRedoDataStored = ok;
    return ok;
}

bool TBitmapOperation::canReadRecord(bool redoRecord) {
    FLatestError.clear();
    if (FAffectedPlanes.isEmpty()) return true;
    if (redoRecord && !FRedoDataStored) {
        reportError(getText("STRING_CONST.021E"));
        return false;
    }
    return readAndApply(redoRecord ? FRedoStartPosition : FUndoStartPosition, false);
}

bool TBitmapOperation::readRecord(int64_t startPosition, TRecordData& data) {
    TCompressedFileReader reader(kBlockSize);
    if (!reader.openFile(getDataFileName()) || !reader.seek(startPosition)) {
        reportError(reader.getLatestErrorMessage());
        return false;
    }
    for (TFrameContainerType plane : kAllPlaneTypes) {
        if (!FAffectedPlanes.contains(plane)) continue;
        const TRectangle rect = getAffectedArea(plane);
        const size_t size = size_t(rect.width) * size_t(rect.height);
        auto& bytes = data[int(plane)];
        bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
        if (!reader.read(bytes.get(), int64_t(size))) {
            reportError(reader.getLatestErrorMessage());
            return false;
        }
    }
    return true;
}

void TBitmapOperation::applyRecord(const TRecordData& data) {
    for (TFrameContainerType plane : kAllPlaneTypes) {
        if (!FAffectedPlanes.contains(plane)) continue;
        // A plane (an alpha plane, a layer) that is gone is passed over.
        TFrame* frame = targetFrame(plane);
        if (!frame) continue;
        const TRectangle rect = getAffectedArea(plane);
        const uint8_t* bytes = data[int(plane)].get();
        for (int32_t y = 0; y < rect.height; ++y)
            frame->setPixels(rect.left, rect.top + y, bytes + size_t(y) * size_t(rect.width), rect.width);
    }
}

// The whole record is read before any pixel changes, so that a record that
// breaks off leaves the frame as it was.
bool TBitmapOperation::readAndApply(int64_t startPosition, bool apply) {
    TRecordData data;
    if (!readRecord(startPosition, data)) return false;
    if (apply) applyRecord(data);
    return true;
}

void TBitmapOperation::restoreFollowUp() {
    if (!FProject) return;
    // With pattern drawing only the first tile was stored: the restored tile
    // is copied over the whole pattern again.
    if (FProject->isPatternDrawingEnabled()) {
        TFrameModificationProcessing processing(FProject, false, FAffectedPlanes);
        processing.processModification(FLayerId, FFrameNumber, getAffectedOverallArea(),
                                       {TCanvasModificationProcessingOption::cmpoPatternCopy});
    }
}

void TBitmapOperation::raiseStepFailed() {
    if (FLatestError.empty()) reportError({});
    throw EOperationStepFailed(FLatestError);
}

// Undoing without a record of the state after the change would lose that
// state for good: the step is refused with the frame untouched, and the next
// undo tries to write the record again. The undo record is read first: a
// redo record appended to a file that was cut short or replaced would land
// where the undo record is looked for.
void TBitmapOperation::undo() {
    if (FAffectedPlanes.isEmpty()) return;
    FLatestError.clear();
    TRecordData data;
    if (!readRecord(FUndoStartPosition, data) || !storeRedoData()) raiseStepFailed();
    applyRecord(data);
    restoreFollowUp();
}

void TBitmapOperation::redo() {
    if (FAffectedPlanes.isEmpty()) return;
    FLatestError.clear();
    // The state after the change is recorded by the undo; without it there
    // is nothing to redo from.
    if (!FRedoDataStored) reportError(getText("STRING_CONST.021E"));
    if (!FRedoDataStored || !readAndApply(FRedoStartPosition)) raiseStepFailed();
    restoreFollowUp();
}

bool TBitmapOperation::revert() {
    if (FAffectedPlanes.isEmpty()) return true;
    FLatestError.clear();
    if (!readAndApply(FUndoStartPosition)) return false;
    restoreFollowUp();
    return true;
}

// ---------------------------------------------------------------------------

TMultiBitmapOperation::TMultiBitmapOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

bool TMultiBitmapOperation::store(const std::string& layerId, int32_t frameNumber, const TRectangle& area,
                                  TPlaneTypeSet planesToStore, bool useBackupDelta) {
    if (FStoreFailed) return false;
    if (!FProject) return true;
    TRectangle clipped = area;
    clipped.clip(TRectangle::fromValues(FProject->getWidth(), FProject->getHeight()));
    auto operation =
        std::make_unique<TBitmapOperation>(getOperationHistory(), getCaption(), frameNumber, layerId);
    operation->setAppendToFile(getDataFileName());
    if (!operation->store(clipped, planesToStore, useBackupDelta)) FStoreFailed = true;
    setContainsChanges(!FStoreFailed && (getContainsChanges() || operation->getContainsChanges()));
    bitmapOperations.push_back(std::move(operation));
    return !FStoreFailed;
}

bool TMultiBitmapOperation::storeRedoData() {
    for (auto& operation : bitmapOperations)
        if (!operation->storeRedoData()) return false;
    return true;
}

bool TMultiBitmapOperation::canReadRecords(bool redoRecords) {
    for (auto& operation : bitmapOperations)
        if (!operation->canReadRecord(redoRecords)) return false;
    return true;
}

// From the last part to the first: two parts may hold the same frame (the
// one picture of an image layer), and the first one's record is the oldest.
void TMultiBitmapOperation::undoParts() {
    for (auto it = bitmapOperations.rbegin(); it != bitmapOperations.rend(); ++it) {
        try {
            (*it)->undo();
        } catch (...) {
            for (auto done = it.base(); done != bitmapOperations.end(); ++done)
                (*done)->redo();
            throw;
        }
    }
}

void TMultiBitmapOperation::redoParts() {
    for (size_t i = 0; i < bitmapOperations.size(); ++i) {
        try {
            bitmapOperations[i]->redo();
        } catch (...) {
            for (size_t done = i; done-- > 0;)
                bitmapOperations[done]->undo();
            throw;
        }
    }
}

bool TMultiBitmapOperation::revertParts() {
    bool complete = true;
    for (auto it = bitmapOperations.rbegin(); it != bitmapOperations.rend(); ++it)
        complete = (*it)->revert() && complete;
    return complete;
}

// Every record is read whole and every redo record written before a part
// changes a frame. The part that fails has told the user.
void TMultiBitmapOperation::undo() {
    // Every undo record is read before a redo record is appended to the
    // shared file: one appended behind a record that was cut short would
    // be taken for that record.
    for (auto& operation : bitmapOperations)
        if (!operation->canReadRecord(false)) throw EOperationStepFailed(operation->getLatestError());
    for (auto& operation : bitmapOperations)
        if (!operation->storeRedoData()) throw EOperationStepFailed(operation->getLatestError());
    undoParts();
}

void TMultiBitmapOperation::redo() {
    if (bitmapOperations.size() > 1)
        for (auto& operation : bitmapOperations)
            if (!operation->canReadRecord(true)) throw EOperationStepFailed(operation->getLatestError());
    redoParts();
}

} // namespace qv
