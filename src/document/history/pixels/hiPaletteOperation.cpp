/*
 * Records and restores the colour tables of one frame of a layer, or of the project's spare frame
 * when the frame number is 0, and groups such records over many frames. store captures the frame's
 * current and backup tables, plus whether all layers and whether this layer's frames shared one
 * table. storeRedoData captures the same after the change, at most once per store. undo, revert
 * and redo write one of the two snapshots back through the project. The group skips frames already
 * covered by a shared table it recorded, undoes its parts newest first and redoes them in order.
 */
#include "document/history/pixels/hiPaletteOperation.h"

#include <utility>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// Every table read and write here goes through the indexed-colour plane.
constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;

} // namespace

TPaletteOperation::TPaletteOperation(TOperationHistory* operationHistory, std::string caption,
                                     int32_t frameNumber, std::string layerId)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()),
      FFrameNumber(frameNumber), FLayerId(std::move(layerId)) {}

// Null when there is no project, the layer is gone or has no frames, it has no indexed-colour
// plane, or the number is outside 1 to the frame count; for example, frame 5 of a 4-frame layer
// gives null.
TFrame* TPaletteOperation::colourFrame() const {
    if (!FProject) return nullptr;
    if (FFrameNumber == 0) return FProject->getSpareFrame(kColour);
    TProjectLayer* layer = FProject->getLayerStack().getLayerById(FLayerId);
    if (!layer || !layer->hasFrames()) return nullptr;
    TFramePlanes* planes = layer->getFramePlanes();
    if (!planes->contains(kColour) || FFrameNumber < 1 || FFrameNumber > planes->getFrameCount())
        return nullptr;
    return planes->getFrame(kColour, FFrameNumber);
}

void TPaletteOperation::store(bool useBackupData) {
    // The earlier record is dropped first; a frame that cannot be found leaves the operation
    // empty, and its undo, revert and redo then do nothing.
    colorData.reset();
    FRedoDataStored = false;
    setContainsChanges(false);
    const TFrame* frame = colourFrame();
    if (!frame) return;
    auto data = std::make_unique<TPaletteOperationData>();
    // The sharing flags are kept so that undo restores the links between tables as well as the
    // colours.
    data->undoGlobalPalette = FProject->getLayerStack().isLayerColorPalettesEqual();
    const TProjectLayer* layer = FProject->getLayerStack().getLayerById(FLayerId);
    data->undoLayerPalette = layer && layer->isIndexedColorTablesEqual();
    // The backup frame holds the old current table; its own backup table is
    // not the frame's, so the frame's backup table is kept.
    const TFrame* backup = useBackupData ? FProject->getPlaneBackupFrame(kColour) : nullptr;
    data->undoPalette = backup ? *backup->getRgbTablePtr() : *frame->getRgbTablePtr();
    data->undoBackupPalette = *frame->getBackupRgbTablePtr();
    // Without a backup the table always counts as changed; with one, it counts only when the
    // backup's table differs from the live one.
    setContainsChanges(!backup || data->undoPalette != *frame->getRgbTablePtr());
    colorData = std::move(data);
}

void TPaletteOperation::storeRedoData() {
    // Runs at most once per store: undo calls it each time, and the first call keeps the state
    // after the change for every later redo.
    if (!colorData || FRedoDataStored) return;
    const TFrame* frame = colourFrame();
    if (!frame) return;
    colorData->redoGlobalPalette = FProject->getLayerStack().isLayerColorPalettesEqual();
    const TProjectLayer* layer = FProject->getLayerStack().getLayerById(FLayerId);
    colorData->redoLayerPalette = layer && layer->isIndexedColorTablesEqual();
    colorData->redoPalette = *frame->getRgbTablePtr();
    colorData->redoBackupPalette = *frame->getBackupRgbTablePtr();
    FRedoDataStored = true;
}

void TPaletteOperation::apply(bool globalPalette, bool layerPalette, const TRGBTable8& palette,
                              const TRGBTable8& backupPalette) {
    if (FFrameNumber == 0) {
        // The spare frame belongs to no layer: only its own tables change.
        if (TFrame* spare = colourFrame()) spare->restorePalette(palette, backupPalette);
        return;
    }
    TProjectLayer* layer = FProject->getLayerStack().getLayerById(FLayerId);
    if (!layer || !layer->hasFrames()) return;
    // The sharing flags of the restored state are set before the tables are written.
    FProject->getLayerStack().setLayerColorPalettesEqual(globalPalette);
    layer->setIndexedColorTablesEqual(layerPalette);
    // The backup table is written first in override mode, then the current table with
    // fpsOnlyWriteCurrent.
    FProject->setColorPalette(FLayerId, FFrameNumber, backupPalette,
                              TFramePaletteStorageMode::fpsOverrideBackup, true);
    FProject->setColorPalette(FLayerId, FFrameNumber, palette, TFramePaletteStorageMode::fpsOnlyWriteCurrent,
                              true);
}

void TPaletteOperation::undo() {
    if (!colorData) return;
    // Taking redo data before restoring captures the state after the change, even when
    // storeRedoData was never called.
    storeRedoData();
    apply(colorData->undoGlobalPalette, colorData->undoLayerPalette, colorData->undoPalette,
          colorData->undoBackupPalette);
}

void TPaletteOperation::revert() {
    // Unlike undo, this takes no redo data, so a later redo does nothing unless redo data was
    // already stored.
    if (!colorData) return;
    apply(colorData->undoGlobalPalette, colorData->undoLayerPalette, colorData->undoPalette,
          colorData->undoBackupPalette);
}

void TPaletteOperation::redo() {
    // Nothing to restore until undo or storeRedoData has captured the state after the change.
    if (!colorData || !FRedoDataStored) return;
    apply(colorData->redoGlobalPalette, colorData->redoLayerPalette, colorData->redoPalette,
          colorData->redoBackupPalette);
}

// ---------------------------------------------------------------------------

TMultiPaletteOperation::TMultiPaletteOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

void TMultiPaletteOperation::store(const std::string& layerId, int32_t frameNumber, bool useBackupData) {
    // An earlier part that recorded a shared table already covers this frame: a global table
    // covers every layer, and a layer table covers every frame of that layer. Spare-frame parts
    // neither cover nor get covered.
    if (!skipGlobalPaletteRecognition && frameNumber != 0) {
        for (const auto& part : FPaletteOperations) {
            const TPaletteOperationData* data = part->colorData.get();
            if (!data || part->frameNumber() == 0) continue;
            if (data->undoGlobalPalette) return;
            if (part->getLayerId() == layerId && data->undoLayerPalette) return;
        }
    }
    // The part is kept even when it holds no change, and undo and redo still write its tables
    // back.
    auto operation = std::make_unique<TPaletteOperation>(getOperationHistory(), "", frameNumber, layerId);
    operation->store(useBackupData);
    if (operation->getContainsChanges()) setContainsChanges(true);
    FPaletteOperations.push_back(std::move(operation));
}

void TMultiPaletteOperation::storeRedoData() {
    for (auto& part : FPaletteOperations)
        part->storeRedoData();
}

void TMultiPaletteOperation::undo() {
    if (FPaletteOperations.empty()) return;
    // All parts take their redo tables before any part restores, so no part's undo can alter what
    // another part records.
    storeRedoData();
    // Newest first, so where parts write the same tables, the oldest part's earlier state is the
    // one left.
    for (auto it = FPaletteOperations.rbegin(); it != FPaletteOperations.rend(); ++it)
        (*it)->undo();
}

void TMultiPaletteOperation::revert() {
    for (auto it = FPaletteOperations.rbegin(); it != FPaletteOperations.rend(); ++it)
        (*it)->revert();
}

void TMultiPaletteOperation::redo() {
    // Oldest first, so the newest part's state after the change is the one left.
    for (auto& part : FPaletteOperations)
        part->redo();
}

} // namespace qv
