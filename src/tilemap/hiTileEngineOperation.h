#pragma once

#include <memory>
#include <string>

#include "document/history/hiOperationHistory.h"

namespace qv {

class TProject;
class TTileLibraryModificationRecorder;
class TTileMapModificationRecorder;

// One step of tile mapping: the records of a map recorder and a library
// recorder, replayed backwards on undo and forwards on redo (the maps before
// the library both ways), after which the maps that the records touch are
// rendered into the pixels again.
class TTileEngineOperation : public TProcessedOperation {
public:
    // Takes both recorders (either may be null).
    TTileEngineOperation(TOperationHistory* operationHistory, std::string caption,
                         std::unique_ptr<TTileMapModificationRecorder> tileMapModificationRecorder,
                         std::unique_ptr<TTileLibraryModificationRecorder> tileLibraryModificationRecorder);
    ~TTileEngineOperation() override;

    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

    bool getRenderMap() const { return FRenderMap; }
    void setRenderMap(bool value) { FRenderMap = value; }
    TTileMapModificationRecorder* getTileMapModificationRecorder() const {
        return FTileMapModificationRecorder.get();
    }
    TTileLibraryModificationRecorder* getTileLibraryModificationRecorder() const {
        return FTileLibraryModificationRecorder.get();
    }

    // Renders the pixels of every map the records touch, in every open
    // project of the group: the cells of every touched tile index, then the
    // area of every map-area record. Either recorder may be null.
    static void renderModifiedMaps(TProject& project, const TTileMapModificationRecorder* mapRecorder,
                                   const TTileLibraryModificationRecorder* libraryRecorder);

protected:
    void replay(bool reverse);
    // Sync mode of every open member of the project's group.
    void setGroupSyncMode(bool enabled);

private:
    std::unique_ptr<TTileMapModificationRecorder> FTileMapModificationRecorder;
    std::unique_ptr<TTileLibraryModificationRecorder> FTileLibraryModificationRecorder;
    bool FRenderMap = true;
};

// Switching sync mode on: undo takes the rebuild back and switches it off,
// redo rebuilds again and switches it on; pixels are not rendered.
class TTileEngineSyncEnableOperation : public TTileEngineOperation {
public:
    TTileEngineSyncEnableOperation(
        TOperationHistory* operationHistory, std::string caption,
        std::unique_ptr<TTileMapModificationRecorder> tileMapModificationRecorder,
        std::unique_ptr<TTileLibraryModificationRecorder> tileLibraryModificationRecorder);
    void undo() override;
    void redo() override;
};

// Switching sync mode off: undo switches it on, redo off again.
class TTileEngineSyncDisableOperation : public TTileEngineOperation {
public:
    TTileEngineSyncDisableOperation(TOperationHistory* operationHistory, std::string caption);
    void undo() override;
    void redo() override;
};

} // namespace qv
