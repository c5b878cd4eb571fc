/*
 * Keeps the cells of one tile map, given by a layer and frame number, over an area, so that a
 * change to them can be undone and redone. store clips the pixel area to the project, turns it
 * into a tile area and writes the cells from before the change, compressed, at the start of one
 * memory stream. The first undo appends the cells from after the change behind them, and each set
 * is read back from its own position. Clearing a range of maps is built from one such operation
 * per map, held in a combined operation.
 */
#include "tilemap/hiTileMapOperation.h"

#include <new>
#include <utility>

#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "platform/apStreams.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

TTileMapOperation::TTileMapOperation(TOperationHistory* operationHistory, std::string caption,
                                     std::string layerId, int32_t frameNumber)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()),
      FLayerId(std::move(layerId)), FFrameNumber(frameNumber),
      FDataStream(std::make_unique<TMemoryStream>()) {}

TTileMapOperation::~TTileMapOperation() = default;

bool TTileMapOperation::store(const TRectangle& pixelArea) {
    // Everything from an earlier store is reset first, so a failed store leaves no data behind and
    // undo then fails the step.
    FUndoDataStored = FRedoDataStored = false;
    FUndoEndPosition = 0;
    FDataStream->clear();
    FTileArea = TRectangle::emptyRectangle();
    FPixelArea = TRectangle::emptyRectangle();
    if (FProject == nullptr) return false;
    // The area is clipped to the project's size. A pixel area outside it gives an empty tile area,
    // and then no cells are written.
    FPixelArea = pixelArea.getOverlay(FProject->getSizeAsRectangle());
    TTileMapEngine* engine = FProject->getTileMapEngine();
    if (engine != nullptr) {
        // The layer id is replaced by the one the engine determines, and every later step uses
        // that id.
        FLayerId = engine->determineLayerId(FLayerId);
        if (const TTileMap* map = engine->getTileMap(FLayerId, FFrameNumber);
            map != nullptr && !FPixelArea.isEmpty())
            FTileArea = engine->getTileArea(FPixelArea).getOverlay(map->getSizeAsRectangle());
    }
    // An empty overlay is normalised to the empty rectangle, which writeCells treats as nothing to
    // keep.
    if (FTileArea.isEmpty()) FTileArea = TRectangle::emptyRectangle();
    // The undo data starts at position 0. FUndoEndPosition marks where it ends, which is also
    // where the redo data will start.
    const std::string error = writeCells(0, FUndoEndPosition);
    if (!error.empty()) {
        FDataStream->clear();
        showOperationError(error);
        return false;
    }
    FUndoDataStored = true;
    return true;
}

bool TTileMapOperation::storeRedoData() {
    // This is called on every undo, but the cells from after the change are written only the first
    // time. After that, undo and redo only move the map between the two stored states.
    if (FRedoDataStored) return true;
    if (!FUndoDataStored) return false;
    int64_t end = 0;
    const std::string error = writeCells(FUndoEndPosition, end);
    if (!error.empty()) {
        // Nothing half written stays behind the undo data.
        FDataStream->setSize(FUndoEndPosition);
        showOperationError(error);
        return false;
    }
    FRedoDataStored = true;
    return true;
}

// Answers an empty string on success or an error message otherwise. endPosition stays at position
// when there is nothing to write or the write fails.
std::string TTileMapOperation::writeCells(int64_t position, int64_t& endPosition) {
    endPosition = position;
    if (FTileArea.isEmpty()) return {};
    TTileMapEngine* engine = FProject != nullptr ? FProject->getTileMapEngine() : nullptr;
    const TTileMap* map = engine != nullptr ? engine->getTileMap(FLayerId, FFrameNumber) : nullptr;
    if (map == nullptr) return "The tile map of this step is gone.";
    std::unique_ptr<TTileMap> cells;
    try {
        cells = map->getCopy(FTileArea);
    } catch (const std::bad_alloc&) {
        return "Not enough memory to keep the tile map of this step.";
    }
    // The copy must match the tile area exactly in size, or the bytes written would not match what
    // readCells reads back.
    if (!cells || cells->getWidth() != FTileArea.width || cells->getHeight() != FTileArea.height)
        return "The tile map of this step no longer covers its area.";
    TCompressedFileWriter writer(kBlockSize);
    writer.attachStream(FDataStream.get());
    // Each cell takes four bytes, so a tile area of 10 by 5 cells writes 200 bytes before
    // compression.
    const int64_t bytes = int64_t(FTileArea.width) * FTileArea.height * 4;
    if (!writer.seek(position) || !writer.write(cells->getMemory().getPointer(), bytes) || !writer.flush())
        return writer.getLatestErrorMessage().empty() ? "The tile map of this step could not be kept."
                                                      : writer.getLatestErrorMessage();
    endPosition = writer.getPosition();
    return {};
}

// cells is sized for the whole tile area before reading. An empty area answers success with no
// cells.
std::string TTileMapOperation::readCells(int64_t position, std::vector<uint8_t>& cells) {
    cells.clear();
    if (FTileArea.isEmpty()) return {};
    try {
        cells.resize(size_t(FTileArea.width) * size_t(FTileArea.height) * 4);
    } catch (const std::bad_alloc&) {
        return "Not enough memory to read the tile map of this step.";
    }
    TCompressedFileReader reader(kBlockSize);
    reader.attachStream(FDataStream.get(), false);
    if (!reader.seek(position) || !reader.read(cells.data(), int64_t(cells.size())))
        return reader.getLatestErrorMessage().empty() ? "The tile map of this step could not be read."
                                                      : reader.getLatestErrorMessage();
    return {};
}

// Cells are taken row by row, four bytes each. With a width of 10, the cell in row 2, column 3
// starts at byte (2 * 10 + 3) * 4 = 92. A map that is gone is left alone.
void TTileMapOperation::writeBack(const std::vector<uint8_t>& cells) {
    if (FTileArea.isEmpty()) return;
    TTileMapEngine* engine = FProject->getTileMapEngine();
    TTileMap* map = engine != nullptr ? engine->getTileMap(FLayerId, FFrameNumber) : nullptr;
    if (map == nullptr) return;
    for (int32_t r = 0; r < FTileArea.height; ++r)
        for (int32_t c = 0; c < FTileArea.width; ++c)
            map->setTile(
                FTileArea.left + c, FTileArea.top + r,
                TTileReference::fromBytes(&cells[(size_t(r) * size_t(FTileArea.width) + size_t(c)) * 4]));
}

// Renders only the clipped pixel area, for this map's layer and frame.
void TTileMapOperation::renderArea() {
    if (TTileMapEngine* engine = FProject->getTileMapEngine())
        engine->renderMap(FPixelArea, FLayerId, FFrameNumber);
}

// The project's active frame data is backed up, over the pixel area only, and only when this map
// is the active frame of the active layer.
void TTileMapOperation::backupWhenActive() {
    if (FFrameNumber == FProject->getActiveFrameIndex() && FLayerId == FProject->getActiveLayerId())
        FProject->backupActiveFrameData(FPixelArea);
}

void TTileMapOperation::undo() {
    if (FProject == nullptr) return;
    if (!FUndoDataStored)
        raiseOperationStepFailure("The tile map of this step was not kept: it cannot be undone.");
    // The cells after the change first: without them the step could not be
    // redone, so the undo stops before anything changes.
    if (!storeRedoData()) throw EOperationStepFailed("the redo data of a tile map could not be kept");
    std::vector<uint8_t> cells;
    const std::string error = readCells(0, cells);
    if (!error.empty()) raiseOperationStepFailure(error);
    writeBack(cells);
    TTileMapEngine* engine = FProject->getTileMapEngine();
    // After undo, the pixels are rendered only while the engine's sync mode is on; redo always
    // renders them.
    if (engine != nullptr && engine->getSyncModeEnabled()) renderArea();
    backupWhenActive();
}

void TTileMapOperation::redo() {
    if (FProject == nullptr) return;
    if (!FRedoDataStored)
        raiseOperationStepFailure("The tile map of this step was not kept: it cannot be redone.");
    std::vector<uint8_t> cells;
    // The redo data starts where the undo data ends.
    const std::string error = readCells(FUndoEndPosition, cells);
    if (!error.empty()) raiseOperationStepFailure(error);
    writeBack(cells);
    renderArea();
    backupWhenActive();
}

// ---------------------------------------------------------------------------

TClearTileMapsOperation::TClearTileMapsOperation(TOperationHistory* operationHistory, std::string caption,
                                                 TFrameLayerSelection layerSelection, int32_t firstMap,
                                                 int32_t lastMap)
    : TProcessedOperation(operationHistory, std::move(caption)), FLayerSelection(layerSelection),
      FFirstMap(firstMap), FLastMap(lastMap),
      FCombinedOperation(std::make_unique<TCombinedOperation>(operationHistory, "")) {}

TClearTileMapsOperation::~TClearTileMapsOperation() = default;

// Answers true when there is no engine. Answers false when a map could not be kept, after every
// map cleared so far has been restored.
bool TClearTileMapsOperation::apply() {
    TProject* project = getProject();
    TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    if (engine == nullptr) return true;
    using TType = TProjectLayer::TLayerType;
    using TOption = TProjectLayerStack::TFilterOption;
    // Takes the multi-frame and single-frame layers of the selection, including the layers of
    // selected groups. Layers without tile maps are skipped below.
    const TProjectLayerStack::TLayerList layers = project->getLayerStack().getLayers(
        FLayerSelection, TLayerTypeSet{TType::ltMultiFrame, TType::ltSingleFrame},
        TProjectLayerStack::TFilterOptions{TOption::foIncludeLayersOfSelectedGroups});
    for (TProjectLayer* layer : layers) {
        if (layer == nullptr || engine->getTileMapsOfLayer(layer->getId()) == nullptr) continue;
        // The range is inclusive: FFirstMap 1 and FLastMap 3 clear maps 1, 2 and 3 of each layer,
        // skipping any that do not exist.
        for (int32_t mapIndex = FFirstMap; mapIndex <= FLastMap; ++mapIndex) {
            TTileMap* map = engine->getTileMap(layer->getId(), mapIndex);
            if (map == nullptr) continue;
            auto operation =
                std::make_unique<TTileMapOperation>(getOperationHistory(), "", layer->getId(), mapIndex);
            if (!operation->store(project->getSizeAsRectangle())) {
                // Back to the maps as they were; the operation has said why.
                try {
                    // Errors from this roll-back are swallowed, so the failure is reported only as
                    // false.
                    FCombinedOperation->undo();
                } catch (const std::exception&) {
                }
                // A fresh, empty combined operation replaces the one just undone, so undo or redo
                // of this step afterwards changes nothing.
                FCombinedOperation = std::make_unique<TCombinedOperation>(getOperationHistory(), "");
                return false;
            }
            // Each map's cells are stored before it is cleared, so undo of the combined operation
            // puts them back.
            FCombinedOperation->addOperation(std::move(operation));
            map->clear();
            // Each map is rendered right after it is cleared, and the active frame data is backed
            // up when the map is the one shown.
            engine->renderMap(layer->getId(), mapIndex);
            if (mapIndex == project->getActiveFrameIndex() && layer->getId() == project->getActiveLayerId())
                project->backupActiveFrameData();
        }
    }
    return true;
}

// Undo and redo are handed on to the combined operation that apply built.
void TClearTileMapsOperation::undo() {
    FCombinedOperation->undo();
}

void TClearTileMapsOperation::redo() {
    FCombinedOperation->redo();
}

} // namespace qv
