#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

class TMemoryStream;
class TProject;

// The cells of one map (layer and frame number) under a pixel area, kept
// before a change and, at the first undo, after it: both run-length packed
// in blocks of kBlockSize bytes in one memory stream, the undo data from
// position 0 and the redo data after it. Each cell is four bytes (index
// little-endian, then the mirror-X and the mirror-Y byte), rows from the top.
//
// Undo writes the kept cells back and renders the area when sync mode is on;
// redo writes the later cells back and renders the area. A step whose cells
// cannot be kept or read back changes nothing and fails as a step.
class TTileMapOperation : public TProcessedOperation {
public:
    static constexpr int32_t kBlockSize = 128000;

    // An empty layer id is the active layer at store time.
    TTileMapOperation(TOperationHistory* operationHistory, std::string caption, std::string layerId,
                      int32_t frameNumber);
    ~TTileMapOperation() override;

    // Keeps the cells of the tile area covering pixelArea (cut to the canvas
    // and to the map); call before the map changes. False, reported once,
    // when they cannot be kept: the caller must then leave the map alone.
    [[nodiscard]] bool store(const TRectangle& pixelArea);
    // Keeps the current cells as the redo data, once; false when they cannot be kept.
    bool storeRedoData();

    void undo() override;
    void redo() override;

    const std::string& getLayerId() const { return FLayerId; }
    int32_t getFrameNumber() const { return FFrameNumber; }
    const TRectangle& getPixelArea() const { return FPixelArea; }
    // The kept cells, in map cells.
    const TRectangle& getTileArea() const { return FTileArea; }
    bool isRedoDataStored() const { return FRedoDataStored; }

private:
    // Writes the map's current cells of the tile area at position; the
    // answer is the error text (empty on success).
    std::string writeCells(int64_t position, int64_t& endPosition);
    std::string readCells(int64_t position, std::vector<uint8_t>& cells);
    void writeBack(const std::vector<uint8_t>& cells);
    void renderArea();
    void backupWhenActive();

    TProject* FProject;
    std::string FLayerId;
    int32_t FFrameNumber;
    TRectangle FPixelArea;
    TRectangle FTileArea;
    int64_t FUndoEndPosition = 0;
    bool FUndoDataStored = false;
    bool FRedoDataStored = false;
    std::unique_ptr<TMemoryStream> FDataStream;
};

// Clears maps (every cell the empty tile) of chosen layers over a range of
// map numbers as one step: one TTileMapOperation per cleared map.
class TClearTileMapsOperation : public TProcessedOperation {
public:
    TClearTileMapsOperation(TOperationHistory* operationHistory, std::string caption,
                            TFrameLayerSelection layerSelection, int32_t firstMap, int32_t lastMap);
    ~TClearTileMapsOperation() override;

    // Clears and renders the maps. False when the cells of a map could not
    // be kept: the maps cleared before it are restored and nothing is left
    // changed (the operation is then not to be recorded).
    [[nodiscard]] bool apply();

    void undo() override;
    void redo() override;

    const TCombinedOperation& getCombinedOperation() const { return *FCombinedOperation; }

private:
    TFrameLayerSelection FLayerSelection;
    int32_t FFirstMap;
    int32_t FLastMap;
    std::unique_ptr<TCombinedOperation> FCombinedOperation;
};

} // namespace qv
