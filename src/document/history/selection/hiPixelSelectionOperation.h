#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

class TBooleanMap;
class TStencil;

// The pixel selection mask over one rectangle, whether the selection was on,
// and the stencil. The mask before the change goes into the data file when
// the operation is stored, the mask after it at the first undo, each as rows
// of one byte per pixel (255 selected, 0 not) flushed into blocks.
class TPixelSelectionOperation : public TProcessedOperation {
public:
    static constexpr int32_t kBlockSize = 1000000;

    TPixelSelectionOperation(TOperationHistory* operationHistory, std::string caption);
    ~TPixelSelectionOperation() override;

    // Records the selection over the area. With useMaskBackupData the mask
    // was already changed and the selection's backup mask holds the old one;
    // only the smallest rectangle that differs is stored. A record that
    // could not be written is reported once, the operation then holds no
    // change, so it is not recorded, and the answer is false.
    [[nodiscard]] bool storeModification(const TRectangle& area, bool useMaskBackupData);
    // The same over the whole picture.
    [[nodiscard]] bool storeModification(bool useMaskBackupData);
    // The whole picture from the live mask; redo restores the whole mask too.
    [[nodiscard]] bool storeFullBackup();
    // Records the state after the change, once (at the first undo); true
    // when it is stored. A record that could not be written is reported and
    // counts as not stored, so that the next call writes it again.
    [[nodiscard]] bool storeSelectionRedoData();

    // Undo first records the state after the change; when that cannot be
    // written the undo raises EOperationStepFailed with nothing changed.
    // Redo without that record is reported and raises the same. A record
    // that cannot be read whole is reported once and raises the same with
    // nothing changed.
    void undo() override;
    void redo() override;

    const TRectangle& getAffectedArea() const { return affectedArea; }
    bool isUndoDataStored() const { return FPixelSelectionUndoDataStored; }
    bool isRedoDataStored() const { return FPixelSelectionRedoDataStored; }
    bool undoRemovesMask() const { return FUndoRemovesMask; }
    bool redoRemovesMask() const { return FRedoRemovesMask; }
    int64_t getUndoDataFileEndPosition() const { return FPixelSelectionUndoDataFileEndPosition; }
    // The text of the latest file error; empty when the latest step went well.
    const std::string& getLatestError() const { return FLatestError; }

    std::unique_ptr<TStencil> undoStencil;
    // The stored rectangle, clipped to the picture.
    TRectangle affectedArea;

private:
    // The rectangle of the redo record: the whole picture for a full backup,
    // and for a change that switched the selection on, since switching it on
    // again does not bring back the mask outside the stored rectangle.
    TRectangle redoArea() const;
    // Without a source the record holds no rows.
    bool writeRecord(const TBooleanMap* source, const TRectangle& rect, bool erase, int64_t startPosition,
                     int64_t& endPosition);
    bool readRecord(int64_t startPosition, const TRectangle& rect, std::vector<uint8_t>& rows);
    // Switches the selection on when it is off and puts the rows into the
    // mask and its backup; false when the selection cannot be switched on.
    bool applyRows(const TRectangle& rect, const std::vector<uint8_t>& rows);
    void followUp(const TRectangle& rect);
    void reportError(const std::string& text);

    TProject* FProject;
    std::unique_ptr<TStencil> FRedoStencil;
    bool FPixelSelectionUndoDataStored = false;
    bool FPixelSelectionRedoDataStored = false;
    // The state after the change is taken once, when it could be written.
    bool FRedoDataTaken = false;
    bool FUndoRemovesMask = false;
    bool FRedoRemovesMask = false;
    int64_t FPixelSelectionUndoDataFileEndPosition = 0;
    bool FFullBackup = false;
    std::string FLatestError;
};

// Inverts the pixel selection; undo and redo do the same. A selection that is
// off is switched on with everything selected, and a selection whose mask
// becomes empty is switched off.
class TPixelSelectionInvertOperation : public TProcessedOperation {
public:
    TPixelSelectionInvertOperation(TOperationHistory* operationHistory, std::string caption);
    void undo() override { invert(); }
    void redo() override { invert(); }
    void setProject(TProject* value) { FProject = value; }

private:
    void invert();
    TProject* FProject;
};

} // namespace qv
