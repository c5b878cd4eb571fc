#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

class TFrame;

// The pixels of one frame of one layer, one rectangle per plane. The state
// before the change goes into the data file when the operation is stored; the
// state after it is appended at the first undo. Records are written through
// the block file, one flushed block run per plane, colour before alpha.
//
// Frame number 0 is the project's spare frame. The layer is named by id, so
// the operation survives changes of the layer stack.
class TBitmapOperation : public TProcessedOperation {
public:
    static constexpr int32_t kBlockSize = 1000000;

    TBitmapOperation(TOperationHistory* operationHistory, std::string caption, int32_t frameNumber,
                     std::string layerId);

    // Records the area of the planes. With useBackupData the pixels were
    // already changed and the project's backup frames hold the old ones; only
    // the smallest rectangle that differs is stored. A plane whose rows could
    // not be written is left out; when no plane could be written the
    // operation contains no changes, so it is not recorded, and the error is
    // reported once. False exactly then.
    [[nodiscard]] bool store(const TRectangle& area, TPlaneTypeSet planesToStore, bool useBackupData);
    // Appends the state after the change, once. False, reported, when it
    // could not be written; the next call writes it again.
    [[nodiscard]] bool storeRedoData();
    // Union of the rectangles of the written planes.
    TRectangle getAffectedOverallArea() const;
    // Records are appended to this shared file in place of a file of its own.
    void setAppendToFile(const std::filesystem::path& fileName);

    // Undo first appends the state after the change. When that record cannot
    // be written, or the record to apply cannot be read whole, the step tells
    // the user once and raises EOperationStepFailed with the frame as it was.
    void undo() override;
    void redo() override;
    // Reads the undo (or the redo) record whole without applying it, so that
    // several operations can be checked before any of them changes a frame;
    // false, reported, when it cannot be read. True when there is none.
    [[nodiscard]] bool canReadRecord(bool redoRecord);
    // Puts the state before the change back from the undo record without
    // recording the state after it: takes back a change whose recording
    // failed. False, reported, when the record cannot be read.
    [[nodiscard]] bool revert();

    int32_t frameNumber() const { return FFrameNumber; }
    const std::string& getLayerId() const { return FLayerId; }
    TPlaneTypeSet getAffectedPlanes() const { return FAffectedPlanes; }
    TRectangle getAffectedArea(TFrameContainerType plane) const;
    bool isRedoDataStored() const { return FRedoDataStored; }
    int64_t getUndoStartPosition() const { return FUndoStartPosition; }
    int64_t getRedoStartPosition() const { return FRedoStartPosition; }
    // The text of the latest file error; empty when the latest step went well.
    const std::string& getLatestError() const { return FLatestError; }

private:
    TFrame* targetFrame(TFrameContainerType plane) const;
    // Writes a record of the affected planes from the sources; the planes
    // written whole are returned. False when the file could not be opened.
    bool writeRecord(int64_t& startPosition, bool append, const TFrame* colourSource,
                     const TFrame* alphaSource, TPlaneTypeSet planes, TPlaneTypeSet& written);
    using TRecordData = std::unique_ptr<uint8_t[]>[2];
    // Reads a whole record, one block of bytes per affected plane; false,
    // reported, when it cannot be read.
    bool readRecord(int64_t startPosition, TRecordData& data);
    void applyRecord(const TRecordData& data);
    bool readAndApply(int64_t startPosition, bool apply = true);
    void restoreFollowUp();
    void reportError(const std::string& text);
    // Reports the latest error unless it was, and raises EOperationStepFailed.
    [[noreturn]] void raiseStepFailed();

    TProject* FProject;
    int32_t FFrameNumber;
    std::string FLayerId;
    TRectangle FAffectedColorArea;
    TRectangle FAffectedAlphaArea;
    TPlaneTypeSet FAffectedPlanes;
    int64_t FUndoStartPosition = 0;
    int64_t FRedoStartPosition = 0;
    bool FRedoDataStored = false;
    bool FAppendToFile = false;
    std::string FLatestError;
};

// Bitmap operations of any frames and layers sharing one data file.
class TMultiBitmapOperation : public TProcessedOperation {
public:
    TMultiBitmapOperation(TOperationHistory* operationHistory, std::string caption);

    void beginStorage() {}
    void endStorage() {}
    // Adds a part for the layer and frame, also when it found no change.
    // Once a part could not be written (reported by the part), nothing more
    // is stored, the operation holds no change, so that it is not recorded
    // half-way, and this and every later call answer false.
    [[nodiscard]] bool store(const std::string& layerId, int32_t frameNumber, const TRectangle& area,
                             TPlaneTypeSet planesToStore, bool useBackupDelta);
    // Every part's redo record; false at the first that could not be
    // written (reported by the part).
    [[nodiscard]] bool storeRedoData();
    bool isEmpty() const { return bitmapOperations.empty(); }
    bool hasStoreFailed() const { return FStoreFailed; }
    // Every redo record is written and every part's record is read whole
    // before any part changes a frame; a failure is reported once, changes
    // nothing and raises EOperationStepFailed.
    void undo() override;
    void redo() override;
    // Whether every part's undo (or redo) record can be read whole; the
    // first that cannot is reported.
    [[nodiscard]] bool canReadRecords(bool redoRecords);
    // The parts' undo or redo, without reading their records first. A part
    // that raises has the parts done before it turned back first.
    void undoParts();
    void redoParts();
    // Puts every stored part back from its undo record, the last first,
    // without recording redo data: takes back a change whose recording
    // failed. False when a record could not be read (reported).
    [[nodiscard]] bool revertParts();

    std::vector<std::unique_ptr<TBitmapOperation>> bitmapOperations;

private:
    TProject* FProject;
    bool FStoreFailed = false;
};

} // namespace qv
