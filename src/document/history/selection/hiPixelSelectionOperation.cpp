/*
 * Records changes to the pixel selection mask and the stencil in a compressed data file, so they
 * can be undone and redone. storeModification writes the state before the change as the first
 * record from the start of the file, copies the stencil, and notes when the selection was off. The
 * first undo appends the state after the change at the end position of that record, through
 * storeSelectionRedoData. undo and redo each read their whole record before changing anything,
 * then restore the stencil and either write rows into the mask and its backup or switch the
 * selection off. followUp then switches off a selection that has become empty, or refreshes its
 * backup. TPixelSelectionInvertOperation inverts the mask in place and uses no file.
 */
#include "document/history/selection/hiPixelSelectionOperation.h"

#include <system_error>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "platform/apMsgDlgTypes.h"

namespace qv {

TPixelSelectionOperation::TPixelSelectionOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TPixelSelectionOperation::~TPixelSelectionOperation() = default;

void TPixelSelectionOperation::reportError(const std::string& text) {
    // An empty message from the reader or writer is replaced by a general one.
    FLatestError = text.empty() ? std::string("The undo data file could not be accessed.") : text;
    showOperationError(FLatestError);
}

TRectangle TPixelSelectionOperation::redoArea() const {
    // A full backup, or a change that switched the selection on, is redone over the whole picture.
    if ((FFullBackup || FUndoRemovesMask) && FProject) return FProject->getSizeAsRectangle();
    return affectedArea;
}

bool TPixelSelectionOperation::storeModification(bool useMaskBackupData) {
    // Without a project this answers true and stores nothing.
    return !FProject || storeModification(FProject->getSizeAsRectangle(), useMaskBackupData);
}

bool TPixelSelectionOperation::storeFullBackup() {
    // The flag is set before writing, so that redoArea later covers the whole picture.
    FFullBackup = true;
    return !FProject || storeModification(FProject->getSizeAsRectangle(), false);
}

bool TPixelSelectionOperation::storeModification(const TRectangle& area, bool useMaskBackupData) {
    // Every flag is reset first. A failed write then leaves an operation that holds no change.
    FLatestError.clear();
    setContainsChanges(false);
    FPixelSelectionUndoDataStored = false;
    FPixelSelectionRedoDataStored = false;
    FRedoDataTaken = false;
    if (!FProject) return true;
    undoStencil = std::make_unique<TStencil>();
    // The stencil is copied even when the selection is off.
    undoStencil->assign(FProject->getStencil());

    const TPixelSelection& selection = FProject->getPixelSelection();
    // The selection counts as on only with both a mask and a backup mask.
    const bool active = selection.getActive() && selection.getMap() && selection.getMapBackup();
    TRectangle rect = area;
    rect.clip(FProject->getSizeAsRectangle());
    const TBooleanMap* source = active ? selection.getMap() : nullptr;
    if (active && useMaskBackupData) {
        // The record shrinks to the part where the old mask in the backup differs from the live
        // one, and the old mask is what gets stored.
        rect = selection.getMapBackup()->getMinDifference(*selection.getMap(), rect);
        source = selection.getMapBackup();
    }
    // An empty rectangle is normalised to the default one, so that readRecord reads nothing.
    if (rect.isEmpty()) rect = TRectangle{};

    std::error_code ignored;
    // Any old file is deleted; the error is ignored, so a missing file is not a problem.
    std::filesystem::remove(getDataFileName(), ignored);
    // When the selection was off, undo switches it off instead of reading rows.
    FUndoRemovesMask = !active;
    affectedArea = rect;
    int64_t end = 0;
    // The first record is written from position 0 into a file that is truncated first. With no
    // source only a flush happens.
    if (!writeRecord(source, rect, true, 0, end)) return false;
    FPixelSelectionUndoDataFileEndPosition = end;
    FPixelSelectionUndoDataStored = true;
    setContainsChanges(true);
    return true;
}

bool TPixelSelectionOperation::writeRecord(const TBooleanMap* source, const TRectangle& rect, bool erase,
                                           int64_t startPosition, int64_t& endPosition) {
    TCompressedFileWriter writer(kBlockSize);
    // A new file starts empty; otherwise the writer seeks to startPosition so that the redo record
    // follows the undo record.
    if (!writer.openFile(getDataFileName(), erase) || (!erase && !writer.seek(startPosition))) {
        reportError(writer.getLatestErrorMessage());
        return false;
    }
    const bool rows = source && !rect.isEmpty();
    // One byte per pixel for one row of the rectangle.
    std::vector<uint8_t> row(size_t(rows ? rect.width : 0));
    bool ok = true;
    for (int32_t y = rect.top; ok && rows && y < rect.top + rect.height; ++y) {
        source->getAsBytes(rect.left, y, rect.width, row.data());
        // Any nonzero value is written as 255.
        for (uint8_t& value : row)
            value = value ? 255 : 0;
        ok = writer.write(row.data(), rect.width);
    }
    ok = ok && writer.flush();
    if (!ok) {
        reportError(writer.getLatestErrorMessage());
        return false;
    }
    // The position after the flush is where the next record starts.
    endPosition = writer.getPosition();
    return true;
}

bool TPixelSelectionOperation::readRecord(int64_t startPosition, const TRectangle& rect,
                                          std::vector<uint8_t>& rows) {
    rows.clear();
    if (rect.isEmpty()) return true;
    TCompressedFileReader reader(kBlockSize);
    // The byte count is computed in size_t. For example, 4000 by 3000 gives 12,000,000 bytes.
    rows.resize(size_t(rect.width) * size_t(rect.height));
    if (!reader.openFile(getDataFileName()) || !reader.seek(startPosition) ||
        !reader.read(rows.data(), int64_t(rows.size()))) {
        reportError(reader.getLatestErrorMessage());
        return false;
    }
    return true;
}

bool TPixelSelectionOperation::storeSelectionRedoData() {
    if (!FProject || !FPixelSelectionUndoDataStored) return false;
    // Once taken, the state is not written again, and the stored result is returned.
    if (FRedoDataTaken) return FPixelSelectionRedoDataStored;
    const TPixelSelection& selection = FProject->getPixelSelection();
    // With the selection off or without a mask, no rows are written, and redo switches the
    // selection off.
    const bool removesMask = !(selection.getActive() && selection.getMap());
    if (!removesMask) {
        int64_t end = 0;
        // Not stored: the next try writes the record again.
        if (!writeRecord(selection.getMap(), redoArea(), false, FPixelSelectionUndoDataFileEndPosition, end))
            return false;
    }
    FRedoStencil = std::make_unique<TStencil>();
    FRedoStencil->assign(FProject->getStencil());
    FRedoRemovesMask = removesMask;
    FRedoDataTaken = true;
    FPixelSelectionRedoDataStored = true;
    return true;
}

bool TPixelSelectionOperation::applyRows(const TRectangle& rect, const std::vector<uint8_t>& rows) {
    TPixelSelection& selection = FProject->getPixelSelection();
    // A selection that is off is switched on through restorePixelSelection first.
    if (!selection.getActive() && !FProject->restorePixelSelection()) return false;
    TBooleanMap* map = selection.getMap();
    TBooleanMap* backup = selection.getMapBackup();
    if (!map || !backup) return false;
    for (int32_t y = 0; y < rect.height && !rect.isEmpty(); ++y) {
        // The rows are laid out one after another, each rect.width bytes long.
        const uint8_t* row = rows.data() + size_t(y) * size_t(rect.width);
        map->setAsBytes(rect.left, rect.top + y, rect.width, row);
        backup->setAsBytes(rect.left, rect.top + y, rect.width, row);
    }
    return true;
}

void TPixelSelectionOperation::followUp(const TRectangle& rect) {
    // An empty mask switches the selection off. Otherwise the backup is refreshed over the
    // rectangle.
    if (FProject->getPixelSelection().isEmpty())
        FProject->enablePixelSelection(false);
    else
        FProject->backupPixelSelection(rect);
}

void TPixelSelectionOperation::undo() {
    if (!FProject || !FPixelSelectionUndoDataStored) return;
    FLatestError.clear();
    // Without a record of the state after the change, undoing it would lose
    // that state for good: the step is refused (the write failure has been
    // reported), and the next undo tries to write the record again.
    if (!storeSelectionRedoData()) throw EOperationStepFailed(FLatestError);
    // The whole record is read before anything changes.
    std::vector<uint8_t> rows;
    // The record is read before the stencil or the mask changes, so a read failure changes
    // nothing.
    if (!FUndoRemovesMask && !readRecord(0, affectedArea, rows)) throw EOperationStepFailed(FLatestError);
    FProject->getStencil().assign(*undoStencil);
    if (FUndoRemovesMask) {
        // The selection was off before the change, so undo switches it off again.
        FProject->enablePixelSelection(false);
    } else if (applyRows(affectedArea, rows)) {
        followUp(affectedArea);
    }
}

void TPixelSelectionOperation::redo() {
    if (!FProject || !FPixelSelectionUndoDataStored) return;
    FLatestError.clear();
    // The state after the change is recorded at the first undo; a redo
    // without it has nothing to restore from and is refused.
    if (!FPixelSelectionRedoDataStored) {
        reportError(getText("STRING_CONST.021E"));
        throw EOperationStepFailed(FLatestError);
    }
    // This is the same rectangle that storeSelectionRedoData wrote.
    const TRectangle rect = redoArea();
    std::vector<uint8_t> rows;
    // The redo record starts where the undo record ended.
    if (!FRedoRemovesMask && !readRecord(FPixelSelectionUndoDataFileEndPosition, rect, rows))
        throw EOperationStepFailed(FLatestError);
    FProject->getStencil().assign(*FRedoStencil);
    if (FRedoRemovesMask) {
        FProject->enablePixelSelection(false);
    } else if (applyRows(rect, rows)) {
        followUp(rect);
    }
}

// ---------------------------------------------------------------------------

TPixelSelectionInvertOperation::TPixelSelectionInvertOperation(TOperationHistory* operationHistory,
                                                               std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

void TPixelSelectionInvertOperation::invert() {
    if (!FProject) return;
    TPixelSelection& selection = FProject->getPixelSelection();
    if (selection.getActive() && selection.getMap()) {
        selection.getMap()->invert();
        // When everything was selected, the inverted mask is empty and the selection is switched
        // off.
        if (selection.isEmpty())
            FProject->enablePixelSelection(false);
        else
            FProject->backupPixelSelection();
    } else {
        // When the selection is off or has no mask, everything is selected.
        selection.selectAll();
    }
}

} // namespace qv
