/*
 * Stores undo data for changes to the pixel selection and the stencil. storeModification copies
 * the stencil into memory and writes the selection rows of the affected area, as bytes 0 or 255,
 * into a compressed data file. The first undo appends the after-change rows right behind that
 * record, starting at the stored end position. Undo and redo read their whole record before
 * changing anything. They then restore the stencil and either switch the selection off or write
 * the rows into both the selection map and its backup. Errors are kept in FLatestError and shown
 * in a message box when an event queue exists.
 */
#include "document/hiPixelSelectionOperation.h"

#include <system_error>
#include <utility>

#include "core/apBooleanMap.h"
#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"
#include "document/apAppEventQueue.h"
#include "document/apPixelSelection.h"
#include "document/apStencil.h"
#include "document/prProject.h"
#include "platform/apMsgDlgTypes.h"

namespace qv {

TPixelSelectionOperation::TPixelSelectionOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

TPixelSelectionOperation::~TPixelSelectionOperation() = default;

void TPixelSelectionOperation::reportError(const std::string& text) {
    // An empty message from the file layer is replaced by a fixed text, so the box is never blank.
    FLatestError = text.empty() ? std::string("The undo data file could not be accessed.") : text;
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(FLatestError, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

TRectangle TPixelSelectionOperation::redoArea() const {
    // A full backup, or an undo that removes the mask, means the redo record is written and read
    // over the whole picture.
    if ((FFullBackup || FUndoRemovesMask) && FProject) return FProject->getSizeAsRectangle();
    return affectedArea;
}

void TPixelSelectionOperation::storeModification(bool useMaskBackupData) {
    if (FProject) storeModification(FProject->getSizeAsRectangle(), useMaskBackupData);
}

void TPixelSelectionOperation::storeFullBackup() {
    FFullBackup = true;
    if (FProject) storeModification(FProject->getSizeAsRectangle(), false);
}

void TPixelSelectionOperation::storeModification(const TRectangle& area, bool useMaskBackupData) {
    // Every flag is reset first, so a failed write leaves an operation with no change and no redo
    // data.
    FLatestError.clear();
    setContainsChanges(false);
    FPixelSelectionUndoDataStored = false;
    FPixelSelectionRedoDataStored = false;
    FRedoDataTaken = false;
    if (!FProject) return;
    undoStencil = std::make_unique<TStencil>();
    undoStencil->assign(FProject->getStencil());

    const TPixelSelection& selection = FProject->getPixelSelection();
    // A selection counts as present only when it has both a map and a backup; otherwise undo will
    // switch the selection off.
    const bool active = selection.getActive() && selection.getMap() && selection.getMapBackup();
    TRectangle rect = area;
    rect.clip(FProject->getSizeAsRectangle());
    const TBooleanMap* source = active ? selection.getMap() : nullptr;
    if (active && useMaskBackupData) {
        // With backup data, the record shrinks to the smallest rectangle where the backup and the
        // map differ, and the backup's rows are stored instead of the map's.
        rect = selection.getMapBackup()->getMinDifference(*selection.getMap(), rect);
        source = selection.getMapBackup();
    }
    if (rect.isEmpty()) rect = TRectangle{};

    std::error_code ignored;
    // Any old data file is removed, ignoring errors, and the undo record is then written from
    // position 0.
    std::filesystem::remove(getDataFileName(), ignored);
    FUndoRemovesMask = !active;
    affectedArea = rect;
    int64_t end = 0;
    // Without a selection no rows are written, but the end position still marks where the redo
    // data begins.
    if (!writeRecord(source, rect, true, 0, end)) return;
    FPixelSelectionUndoDataFileEndPosition = end;
    FPixelSelectionUndoDataStored = true;
    setContainsChanges(true);
}

bool TPixelSelectionOperation::writeRecord(const TBooleanMap* source, const TRectangle& rect, bool erase,
                                           int64_t startPosition, int64_t& endPosition) {
    TCompressedFileWriter writer(kBlockSize);
    if (!writer.openFile(getDataFileName(), erase) || (!erase && !writer.seek(startPosition))) {
        reportError(writer.getLatestErrorMessage());
        return false;
    }
    const bool rows = source && !rect.isEmpty();
    std::vector<uint8_t> row(size_t(rows ? rect.width : 0));
    bool ok = true;
    for (int32_t y = rect.top; ok && rows && y < rect.top + rect.height; ++y) {
        source->getAsBytes(rect.left, y, rect.width, row.data());
        // Any non-zero byte is stored as 255, so records hold only 0 and 255.
        for (uint8_t& value : row)
            value = value ? 255 : 0;
        ok = writer.write(row.data(), rect.width);
    }
    ok = ok && writer.flush();
    if (!ok) {
        reportError(writer.getLatestErrorMessage());
        return false;
    }
    endPosition = writer.getPosition();
    return true;
}

bool TPixelSelectionOperation::readRecord(int64_t startPosition, const TRectangle& rect,
                                          std::vector<uint8_t>& rows) {
    rows.clear();
    if (rect.isEmpty()) return true;
    TCompressedFileReader reader(kBlockSize);
    // The buffer holds width times height bytes, matching rows written one after another; a 4 by 3
    // area reads 12 bytes.
    rows.resize(size_t(rect.width) * size_t(rect.height));
    if (!reader.openFile(getDataFileName()) || !reader.seek(startPosition) ||
        !reader.read(rows.data(), int64_t(rows.size()))) {
        reportError(reader.getLatestErrorMessage());
        return false;
    }
    return true;
}

void TPixelSelectionOperation::storeSelectionRedoData() {
    // Runs at most once per operation: only the first undo records the after-change state, and
    // only after undo data exists.
    if (!FProject || !FPixelSelectionUndoDataStored || FRedoDataTaken) return;
    FRedoDataTaken = true;
    FRedoStencil = std::make_unique<TStencil>();
    FRedoStencil->assign(FProject->getStencil());
    const TPixelSelection& selection = FProject->getPixelSelection();
    FRedoRemovesMask = !(selection.getActive() && selection.getMap());
    if (!FRedoRemovesMask) {
        int64_t end = 0;
        // Appended right after the undo record, so both records share one file.
        if (!writeRecord(selection.getMap(), redoArea(), false, FPixelSelectionUndoDataFileEndPosition, end))
            return;
    }
    // Not reached when the write failed, so redo then stays disabled.
    FPixelSelectionRedoDataStored = true;
}

bool TPixelSelectionOperation::applyRows(const TRectangle& rect, const std::vector<uint8_t>& rows) {
    TPixelSelection& selection = FProject->getPixelSelection();
    // An inactive selection is restored first; if that fails, nothing is applied.
    if (!selection.getActive() && !FProject->restorePixelSelection()) return false;
    TBooleanMap* map = selection.getMap();
    TBooleanMap* backup = selection.getMapBackup();
    if (!map || !backup) return false;
    for (int32_t y = 0; y < rect.height && !rect.isEmpty(); ++y) {
        const uint8_t* row = rows.data() + size_t(y) * size_t(rect.width);
        map->setAsBytes(rect.left, rect.top + y, rect.width, row);
        // The map and its backup get the same rows, so the backup matches the restored selection.
        backup->setAsBytes(rect.left, rect.top + y, rect.width, row);
    }
    return true;
}

void TPixelSelectionOperation::followUp(const TRectangle& rect) {
    // A selection left empty is switched off; otherwise its backup is refreshed over the changed
    // area.
    if (FProject->getPixelSelection().isEmpty())
        FProject->enablePixelSelection(false);
    else
        FProject->backupPixelSelection(rect);
}

void TPixelSelectionOperation::undo() {
    if (!FProject || !FPixelSelectionUndoDataStored) return;
    FLatestError.clear();
    storeSelectionRedoData();
    const std::string redoError = FLatestError;
    // The whole record is read before anything changes.
    std::vector<uint8_t> rows;
    // A mask-removing undo needs no rows; otherwise a failed read leaves the stencil and the
    // selection untouched.
    if (!FUndoRemovesMask && !readRecord(0, affectedArea, rows)) return;
    FProject->getStencil().assign(*undoStencil);
    if (FUndoRemovesMask) {
        FProject->enablePixelSelection(false);
    } else if (applyRows(affectedArea, rows)) {
        followUp(affectedArea);
    }
    // An error from reading the undo record takes precedence; otherwise the error from writing the
    // redo data is kept.
    if (FLatestError.empty()) FLatestError = redoError;
}

void TPixelSelectionOperation::redo() {
    // Without the state after the change (writing it failed and was
    // reported) redo changes nothing.
    if (!FProject || !FPixelSelectionUndoDataStored || !FPixelSelectionRedoDataStored) return;
    FLatestError.clear();
    const TRectangle rect = redoArea();
    std::vector<uint8_t> rows;
    if (!FRedoRemovesMask && !readRecord(FPixelSelectionUndoDataFileEndPosition, rect, rows)) return;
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

// Inverting an inactive selection selects everything instead, and an inversion that leaves nothing
// selected switches the selection off.
void TPixelSelectionInvertOperation::invert() {
    if (!FProject) return;
    TPixelSelection& selection = FProject->getPixelSelection();
    if (selection.getActive() && selection.getMap()) {
        selection.getMap()->invert();
        if (selection.isEmpty())
            FProject->enablePixelSelection(false);
        else
            FProject->backupPixelSelection();
    } else {
        selection.selectAll();
    }
}

} // namespace qv
