#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

class TFrame;

// The colour tables of one frame before and after a change, with whether all
// layers shared one palette and all frames of the layer shared one table.
struct TPaletteOperationData {
    bool undoGlobalPalette = false;
    bool undoLayerPalette = false;
    TRGBTable8 undoPalette{};
    TRGBTable8 undoBackupPalette{};
    bool redoGlobalPalette = false;
    bool redoLayerPalette = false;
    TRGBTable8 redoPalette{};
    TRGBTable8 redoBackupPalette{};
};

// The colour tables of one frame of one layer; frame number 0 is the
// project's spare frame. Small enough to stay in memory.
class TPaletteOperation : public TProcessedOperation {
public:
    TPaletteOperation(TOperationHistory* operationHistory, std::string caption, int32_t frameNumber,
                      std::string layerId);

    // Records the tables before the change. With useBackupData the change was
    // already made and the project's colour backup frame still holds the old
    // table. Contains changes unless, with useBackupData, the tables are
    // unchanged; an operation stored before the change cannot tell and
    // counts as a change.
    void store(bool useBackupData);
    // Records the tables after the change, once.
    void storeRedoData();
    void undo() override;
    void redo() override;
    // Puts the tables before the change back without recording the ones
    // after it: takes back a change whose recording failed.
    void revert();

    int32_t frameNumber() const { return FFrameNumber; }
    const std::string& getLayerId() const { return FLayerId; }
    bool isRedoDataStored() const { return FRedoDataStored; }

    // Made by store.
    std::unique_ptr<TPaletteOperationData> colorData;

private:
    TFrame* colourFrame() const;
    void apply(bool globalPalette, bool layerPalette, const TRGBTable8& palette,
               const TRGBTable8& backupPalette);

    TProject* FProject;
    int32_t FFrameNumber;
    std::string FLayerId;
    bool FRedoDataStored = false;
};

// Palette operations of several frames and layers as one step. A frame
// whose table is already covered by a stored part (all layers, or all frames
// of the layer, shared one table) is not stored again.
class TMultiPaletteOperation : public TProcessedOperation {
public:
    TMultiPaletteOperation(TOperationHistory* operationHistory, std::string caption);

    void beginStorage() {}
    void endStorage() {}
    void store(const std::string& layerId, int32_t frameNumber, bool useBackupData);
    void storeRedoData();
    bool isEmpty() const { return FPaletteOperations.empty(); }
    const std::vector<std::unique_ptr<TPaletteOperation>>& getPaletteOperations() const {
        return FPaletteOperations;
    }
    // The redo data of every part, then the parts from the last to the first.
    void undo() override;
    void redo() override;
    // Every part's revert, the last first.
    void revert();

    bool skipGlobalPaletteRecognition = false;

private:
    TProject* FProject;
    std::vector<std::unique_ptr<TPaletteOperation>> FPaletteOperations;
};

} // namespace qv
