#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "core/apGlobalDefinitions.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

class ITileLibrary;
class TBitmapBrush;
class TCombinedOperation;
class TProject;
class TProjectManager;
class TTileLibraryModificationRecorder;
class TTileMapModificationRecorder;

// Turns pixel changes on the canvas of a tile-map project into changes of
// its maps and tile library, records them as one undoable step and draws
// the pixels of every affected map again; it also runs the tile commands
// that record the same way (sync mode, clearing maps) and keeps the brush's
// tile number. One instance, created and freed in the start-up order.
class TTileMapOperationBroker {
public:
    explicit TTileMapOperationBroker(TProjectManager* projectManager) : FProjectManager(projectManager) {}

    // After a finished stroke on one layer and frame: modifiedArea grows to
    // the whole canvas when tiles or maps changed (the caller then stores
    // the whole canvas), and the tile step joins combinedOperation (null:
    // the step goes to the project's history on its own).
    void processCanvasChange(TProject& project, const std::string& layerId, int32_t frameIdx,
                             TBitmapBrush* brushUsed, TRectangle& modifiedArea,
                             TCombinedOperation* combinedOperation);
    // The same with inclusive corners.
    void processCanvasChange(TProject& project, const std::string& layerId, int32_t frameIdx,
                             TBitmapBrush* brushUsed, int32_t& startX, int32_t& startY, int32_t& endX,
                             int32_t& endY, TCombinedOperation* combinedOperation);
    // The active layer and frame over the whole canvas, no brush.
    void processCanvasChange(TProject& project, TCombinedOperation* combinedOperation);
    // numFrames maps of the active layer from startFrameIdx on (wrapping
    // past the last frame to the first), as one step.
    void processCanvasChange(TProject& project, int32_t startFrameIdx, int32_t numFrames,
                             const TRectangle& areaToProcess, TCombinedOperation* combinedOperation);

    // The brush's tile number from the map cell under the picked-up area
    // (65535 when the brush is not one tile, or there is no such cell).
    void updateBrushSingleTileNumber(TProject& project, int32_t frameIdx, TBitmapBrush* brushUsed,
                                     const TRectangle& areaPickedUp);

    // Every record of the recorder, the last first when reverse; each acts
    // on its own project.
    static void applyRecordedMapModifications(TTileMapModificationRecorder* tileMapModificationRecorder,
                                              TProject* project, bool reverse);
    static void applyRecordedMapModifications(TTileMapModificationRecorder* tileMapModificationRecorder,
                                              const std::vector<TProject*>& projects, bool reverse);
    static void applyRecordedLibraryModifications(
        TTileLibraryModificationRecorder* tileLibraryModificationRecorder, TProject* project, bool reverse);
    // Draws the pixels of every map the records touch (either may be null).
    static void renderModifiedMaps(TProject& project, const TTileMapModificationRecorder* mapRecorder,
                                   const TTileLibraryModificationRecorder* libraryRecorder);

    // Optimises the library as one undoable step (none when nothing was
    // dropped); the group is marked unsaved. False when the engine refused
    // (then nothing changed).
    bool optimize(TProject& project, TTileOptimizationSet tileOptimization);
    // Sync mode as one undoable step; a step is appended only when the mode
    // changed. False when it did not (a member missing, the library full).
    bool enableSyncMode(TProject& project, bool enable);
    // Clears the maps firstMap..lastMap of the chosen layers as one step.
    // False (nothing changed or recorded) when the maps could not be kept.
    bool clearMaps(TProject& project, TFrameLayerSelection layerSelection, int32_t firstMap, int32_t lastMap);

    // The brush's tile number when the brush is one tile in size and still
    // shows that tile, else 65535.
    static uint16_t getSelectedBrushTileIndex(const TBitmapBrush* brush, ITileLibrary& tileLibrary);
    // Takes back what the engine did and recorded, draws the restored maps
    // and sends the events of that; the recorders are freed.
    static void revertRecordedModifications(TProject& project,
                                            std::unique_ptr<TTileMapModificationRecorder> tileMapModificationRecorder,
                                            std::unique_ptr<TTileLibraryModificationRecorder> tileLibraryModificationRecorder);

    TProjectManager* getProjectManager() const { return FProjectManager; }

private:
    // Hands a finished update's records to a step in combinedOperation (or
    // the history), draws the touched maps, marks the group unsaved and
    // sends the events; false when nothing was recorded.
    bool commitUpdate(TProject& project, std::unique_ptr<TTileMapModificationRecorder> mapRecorder,
                      std::unique_ptr<TTileLibraryModificationRecorder> libraryRecorder,
                      TCombinedOperation* combinedOperation);

    TProjectManager* FProjectManager;
};

void createTileMapOperationBroker(TProjectManager* projectManager);
void freeTileMapOperationBroker();
// Null outside the program's lifetime (and in tests that make none).
TTileMapOperationBroker* getTileMapOperationBroker();

// Installs the broker's and the engine's entries of the canvas modification
// services and the project parts' sync-mode query.
void registerTileMapCanvasServices();

} // namespace qv
