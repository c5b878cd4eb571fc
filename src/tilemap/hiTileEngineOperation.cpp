/*
 * Undo and redo of tile mapping steps: each step holds a map recorder and a library recorder and
 * replays their records, backwards on undo and forwards on redo. After a replay, the touched maps
 * are rendered into the pixels again unless the render flag is off, and the project's active frame
 * data is backed up. The two sync-mode steps turn rendering off. After replaying, they switch sync
 * mode for the whole group of connected projects: off on one side of the history and on on the
 * other.
 */
#include "tilemap/hiTileEngineOperation.h"

#include <utility>

#include "document/project/prProject.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace qv {

TTileEngineOperation::TTileEngineOperation(
    TOperationHistory* operationHistory, std::string caption,
    std::unique_ptr<TTileMapModificationRecorder> tileMapModificationRecorder,
    std::unique_ptr<TTileLibraryModificationRecorder> tileLibraryModificationRecorder)
    : TProcessedOperation(operationHistory, std::move(caption)),
      FTileMapModificationRecorder(std::move(tileMapModificationRecorder)),
      FTileLibraryModificationRecorder(std::move(tileLibraryModificationRecorder)) {}

TTileEngineOperation::~TTileEngineOperation() = default;

// reverse is true for undo and false for redo. Without a project, nothing is replayed and no
// backup is taken.
void TTileEngineOperation::replay(bool reverse) {
    TProject* project = getProject();
    if (project == nullptr) return;
    // Every record acts on the engine of its own project, so one pass
    // serves every open member of the group.
    if (FTileMapModificationRecorder) FTileMapModificationRecorder->applyModifications(reverse);
    if (FTileLibraryModificationRecorder) FTileLibraryModificationRecorder->applyModifications(reverse);
    // Rendering reads the recorders as they stand after the replay. The sync-mode steps clear this
    // flag in their constructors, so for them only the records are applied.
    if (FRenderMap)
        renderModifiedMaps(*project, FTileMapModificationRecorder.get(),
                           FTileLibraryModificationRecorder.get());
    // This runs after every replay, whether or not any maps were rendered.
    project->backupActiveFrameData();
}

void TTileEngineOperation::undo() {
    replay(true);
}

void TTileEngineOperation::redo() {
    replay(false);
}

// The same three parts of the user interface are updated for undo and redo alike.
void TTileEngineOperation::applyEvents(TAppEventQueue& queue, bool /*undo*/) {
    queue.process(std::make_unique<TUiUpdateEvent>(
        TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                             TUiUpdateElements::ueTileMappingEditOptions, TUiUpdateElements::ueTileLibrary}));
}

void TTileEngineOperation::renderModifiedMaps(TProject& project,
                                              const TTileMapModificationRecorder* mapRecorder,
                                              const TTileLibraryModificationRecorder* libraryRecorder) {
    TTileMapEngine* engine = project.getTileMapEngine();
    if (engine == nullptr) return;
    // Indexes from both recorders are gathered first, so the engine renders the maps for all of
    // them in a single renderMaps call.
    TTouchedTileIndexes touched;
    if (mapRecorder != nullptr) mapRecorder->collectTouchedTileIndexes(touched);
    if (libraryRecorder != nullptr) libraryRecorder->collectTouchedTileIndexes(touched);
    if (!touched.empty()) {
        TTileIndexSet indexes;
        for (int32_t index : touched)
            indexes.include(index);
        engine->renderMaps(indexes, true);
    }
    // Only map-area records carry an area of their own. Each is rendered through the engine of the
    // project it names, which need not be the project passed in. Records of any other kind, empty
    // ones and ones whose project is gone are skipped.
    if (mapRecorder == nullptr) return;
    for (const auto& entry : mapRecorder->getMapModificationEntries()) {
        const auto* area = dynamic_cast<const TMapAreaModification*>(entry.get());
        if (area == nullptr || area->isEmpty() || !area->projectExists()) continue;
        TTileMapEngine* owner = area->getProject()->getTileMapEngine();
        if (owner == nullptr) continue;
        owner->renderMap(owner->getPixelArea(area->getArea()), area->getLayerId(), area->getMapIdx());
    }
}

void TTileEngineOperation::setGroupSyncMode(bool enabled) {
    TProject* project = getProject();
    TTileMapEngine* engine = project != nullptr ? project->getTileMapEngine() : nullptr;
    // Without an engine for the project, no member is switched.
    if (engine == nullptr) return;
    // Switching on switched every member; so do undo and redo, or the group
    // would be left split.
    for (TProject* member : engine->getLoadedConnectedProjects())
        if (TTileMapEngine* memberEngine = member->getTileMapEngine())
            memberEngine->setSyncModeEnabled(enabled);
    // The project's own engine is switched last, after its connected members.
    engine->setSyncModeEnabled(enabled);
}

// ---------------------------------------------------------------------------

TTileEngineSyncEnableOperation::TTileEngineSyncEnableOperation(
    TOperationHistory* operationHistory, std::string caption,
    std::unique_ptr<TTileMapModificationRecorder> tileMapModificationRecorder,
    std::unique_ptr<TTileLibraryModificationRecorder> tileLibraryModificationRecorder)
    : TTileEngineOperation(operationHistory, std::move(caption), std::move(tileMapModificationRecorder),
                           std::move(tileLibraryModificationRecorder)) {
    // Rendering stays off for this step, so undo and redo only replay the records and then switch
    // sync mode.
    setRenderMap(false);
}

void TTileEngineSyncEnableOperation::undo() {
    replay(true);
    setGroupSyncMode(false);
}

void TTileEngineSyncEnableOperation::redo() {
    replay(false);
    setGroupSyncMode(true);
}

TTileEngineSyncDisableOperation::TTileEngineSyncDisableOperation(TOperationHistory* operationHistory,
                                                                 std::string caption)
    : TTileEngineOperation(operationHistory, std::move(caption),
                           std::make_unique<TTileMapModificationRecorder>(),
                           std::make_unique<TTileLibraryModificationRecorder>()) {
    // This step gets recorders of its own, created here, and no rendering. Undo and redo replay
    // them and then switch sync mode for the group.
    setRenderMap(false);
}

void TTileEngineSyncDisableOperation::undo() {
    replay(true);
    setGroupSyncMode(true);
}

void TTileEngineSyncDisableOperation::redo() {
    replay(false);
    setGroupSyncMode(false);
}

} // namespace qv
