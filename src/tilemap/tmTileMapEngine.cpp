/*
 * Keeps one TTileMapLayer of maps per layer id, alongside each layer's frames, and connects them
 * through a shared tile library: renderTiles draws map cells into frames and rebuildOneMap turns
 * frame pixels back into cells, adding tiles when needed. Map indexes follow frame numbers: a
 * layer holds frame count + 1 maps and getTileMap hands out only 1..count-1. Structural calls
 * (insert, delete, copy, move, resize, crop) walk the layers with frames so maps keep in step with
 * frames. Insert and rebuild failures are taken back: maps are restored or deleted again, and
 * tiles added at the end of the library are removed. An event handler registered with the
 * application queue forwards settings changes, guards undo across connected projects and reacts to
 * brush events through function pointers installed from outside.
 */
#include "tilemap/tmTileMapEngine.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/suPropertyContainerFacade.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace qv {

namespace {

// Hands an error text to the windows as a message pop-up.
class TTileMapEnginePopupDialogs : public ITileMapEngineDialogs {
public:
    // Posts the text as an error pop-up event through the application queue; when there is no
    // queue, nothing is shown.
    void showError(const std::string& text) override {
        TMessagePopupEvent event(text, TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK});
        if (TAppEventQueue* queue = getAppEventQueue()) queue->process(&event, false);
    }
};

// The dialogs getTileMapEngineDialogs falls back to while no other dialogs are installed.
TTileMapEnginePopupDialogs gTileMapEnginePopupDialogs;
// Installed by setTileMapEngineDialogs; null means the pop-up dialogs above are used.
ITileMapEngineDialogs* gTileMapEngineDialogs = nullptr;
// Recognises brush events and reports the brush size; while it is null, canProcess and process
// ignore every brush event.
TTileMapBrushEventReader gTileMapBrushEventReader = nullptr;
// Called with the current project on each brush event before the canvas overlays are refreshed;
// null skips that step.
TTileMapBrushTileUpdater gTileMapBrushTileUpdater = nullptr;

// Rounds towards minus infinity, so that a cell is found for every pixel.
int64_t tileMapFloorDiv(int64_t value, int64_t divisor) {
    // C++ division truncates towards zero, so the quotient is lowered by one when there is a
    // remainder and the signs differ. Example: -7 / 4 gives q = -1 with remainder -3, so the
    // answer is -2 = floor(-1.75); 7 / 4 stays 1. The divisor must not be 0.
    const int64_t q = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

// Saturates a 64-bit result into int32_t, e.g. 3000000000 becomes INT32_MAX and -3000000000
// becomes INT32_MIN, instead of wrapping.
int32_t tileMapClampToInt(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The tiles per library line that loadExportSettings puts in place of the stored -1.
constexpr int32_t kTileMapUnlimitedTilesPerLine = 40;

} // namespace

// Passing null goes back to the pop-up dialogs.
void setTileMapEngineDialogs(ITileMapEngineDialogs* dialogs) {
    gTileMapEngineDialogs = dialogs;
}

// Same path as showError, but as a warning pop-up; without a queue nothing is shown.
void ITileMapEngineDialogs::showWarning(const std::string& text) {
    TMessagePopupEvent event(text, TMsgDlgType::mtWarning, TMsgDlgButtons{TMsgDlgBtn::mbOK});
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(&event, false);
}

// The answer is true only when the event's dialog result after processing equals kModalResultYes.
bool ITileMapEngineDialogs::confirm(const std::string& text) {
    TMessagePopupEvent event(text, TMsgDlgType::mtConfirmation,
                             TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(&event, false);
    constexpr int32_t kModalResultYes = 6;
    return event.getMsgDlgResult() == kModalResultYes;
}

// Callers always get a usable object, either the installed dialogs or the pop-up default.
ITileMapEngineDialogs& getTileMapEngineDialogs() {
    return gTileMapEngineDialogs != nullptr ? *gTileMapEngineDialogs : gTileMapEnginePopupDialogs;
}

// Null turns the per-brush-event tile update off.
void setTileMapBrushTileUpdater(TTileMapBrushTileUpdater updater) {
    gTileMapBrushTileUpdater = updater;
}

// Null turns brush event handling off in both canProcess and process.
void setTileMapBrushEventReader(TTileMapBrushEventReader reader) {
    gTileMapBrushEventReader = reader;
}

// ---------------------------------------------------------------------------
// Settings records

bool TExportSettings::equals(const TExportSettings& other) const {
    // Compares, each with ==, the same eleven fields that storeExportSettings writes.
    return tileLibraryFileType == other.tileLibraryFileType &&
           oneImageFilePerTile == other.oneImageFilePerTile &&
           tileLibraryProjectUid == other.tileLibraryProjectUid && tileMapFileType == other.tileMapFileType &&
           limitTilesPerLineInLibrary == other.limitTilesPerLineInLibrary &&
           exportConnectedProjectMaps == other.exportConnectedProjectMaps &&
           destinationDirectory == other.destinationDirectory && baseFileName == other.baseFileName &&
           tileLibraryFileName == other.tileLibraryFileName &&
           executePostProcessor == other.executePostProcessor && postProcessorFile == other.postProcessorFile;
}

// Compares the three flags that storeTilesSetDisplaySettings writes.
bool TTileSetDisplaySettings::equals(const TTileSetDisplaySettings& other) const {
    return useFixedTileColumns == other.useFixedTileColumns &&
           markDuplicateTiles == other.markDuplicateTiles && markEmptyTiles == other.markEmptyTiles;
}

// Each field is written under its own member name as key; loadExportSettings reads back the same
// keys.
void TTileMapEngine::storeExportSettings(TPropertyContainerFacade& container,
                                         const std::string& section) const {
    const TExportSettings& s = FExportSettings;
    container.WriteString(section, "tileLibraryFileType", s.tileLibraryFileType);
    container.WriteBool(section, "oneImageFilePerTile", s.oneImageFilePerTile);
    container.WriteString(section, "tileLibraryProjectUid", s.tileLibraryProjectUid);
    container.WriteString(section, "tileMapFileType", s.tileMapFileType);
    container.WriteInteger(section, "limitTilesPerLineInLibrary", s.limitTilesPerLineInLibrary);
    container.WriteBool(section, "exportConnectedProjectMaps", s.exportConnectedProjectMaps);
    container.WriteString(section, "destinationDirectory", s.destinationDirectory);
    container.WriteString(section, "baseFileName", s.baseFileName);
    container.WriteString(section, "tileLibraryFileName", s.tileLibraryFileName);
    container.WriteBool(section, "executePostProcessor", s.executePostProcessor);
    container.WriteString(section, "postProcessorFile", s.postProcessorFile);
}

// Reads into a copy whose current values serve as defaults, so a missing key keeps the current
// setting, and FExportSettings changes only once, after the tile limit has been fixed up.
void TTileMapEngine::loadExportSettings(TPropertyContainerFacade& container, const std::string& section) {
    TExportSettings s = FExportSettings;
    s.tileLibraryFileType = container.ReadString(section, "tileLibraryFileType", s.tileLibraryFileType);
    s.oneImageFilePerTile = container.ReadBool(section, "oneImageFilePerTile", s.oneImageFilePerTile);
    s.tileLibraryProjectUid = container.ReadString(section, "tileLibraryProjectUid", s.tileLibraryProjectUid);
    s.tileMapFileType = container.ReadString(section, "tileMapFileType", s.tileMapFileType);
    s.limitTilesPerLineInLibrary =
        container.ReadInteger(section, "limitTilesPerLineInLibrary", s.limitTilesPerLineInLibrary);
    s.exportConnectedProjectMaps =
        container.ReadBool(section, "exportConnectedProjectMaps", s.exportConnectedProjectMaps);
    s.destinationDirectory = container.ReadString(section, "destinationDirectory", s.destinationDirectory);
    s.baseFileName = container.ReadString(section, "baseFileName", s.baseFileName);
    s.tileLibraryFileName = container.ReadString(section, "tileLibraryFileName", s.tileLibraryFileName);
    s.executePostProcessor = container.ReadBool(section, "executePostProcessor", s.executePostProcessor);
    s.postProcessorFile = container.ReadString(section, "postProcessorFile", s.postProcessorFile);
    // -1 is the stored form of "no limit"; a sheet line of no tiles would
    // divide the library by zero.
    if (s.limitTilesPerLineInLibrary == -1)
        s.limitTilesPerLineInLibrary = kTileMapUnlimitedTilesPerLine;
    else if (s.limitTilesPerLineInLibrary < 1)
        s.limitTilesPerLineInLibrary = 1;
    // Examples of the limit: stored -1 becomes 40, stored 0 or -5 becomes 1, stored 16 stays 16.
    FExportSettings = s;
}

// Writes the three display flags under their member names, the keys loadTileSetDisplaySettings
// reads.
void TTileMapEngine::storeTilesSetDisplaySettings(TPropertyContainerFacade& container,
                                                  const std::string& section) const {
    container.WriteBool(section, "useFixedTileColumns", FTileSetDisplaySettings.useFixedTileColumns);
    container.WriteBool(section, "markDuplicateTiles", FTileSetDisplaySettings.markDuplicateTiles);
    container.WriteBool(section, "markEmptyTiles", FTileSetDisplaySettings.markEmptyTiles);
}

void TTileMapEngine::loadTileSetDisplaySettings(TPropertyContainerFacade& container,
                                                const std::string& section) {
    // Written straight into the member: a missing key keeps the current flag.
    TTileSetDisplaySettings& s = FTileSetDisplaySettings;
    s.useFixedTileColumns = container.ReadBool(section, "useFixedTileColumns", s.useFixedTileColumns);
    s.markDuplicateTiles = container.ReadBool(section, "markDuplicateTiles", s.markDuplicateTiles);
    s.markEmptyTiles = container.ReadBool(section, "markEmptyTiles", s.markEmptyTiles);
}

// Returns an empty string when the values fit, else the message of the first failing check, in the
// order tile size, tile count, canvas, maps. Example: a canvas of 320 x 192 with 16 x 16 tiles
// needs maps of 20 x 12; a height of 200 fails the canvas check because 200 % 16 = 8. A mapWidth
// of -1 skips the map check, mapHeight included.
std::string TTileMapEngine::checkTileSettings(int32_t canvasWidth, int32_t canvasHeight, int32_t tileWidth,
                                              int32_t tileHeight, int32_t tilesCount, int32_t mapWidth,
                                              int32_t mapHeight) {
    if (tileWidth < 1 || tileWidth > kMaxTileSize || tileHeight < 1 || tileHeight > kMaxTileSize)
        return "The tile size of this project file is invalid.";
    if (tilesCount > kMaxTileCount) return "The tile library of this project file holds too many tiles.";
    if (canvasWidth < 1 || canvasHeight < 1 || canvasWidth % tileWidth != 0 || canvasHeight % tileHeight != 0)
        return "The canvas of this project file is not a whole number of tiles.";
    if (mapWidth != -1 && (mapWidth != canvasWidth / tileWidth || mapHeight != canvasHeight / tileHeight))
        return "The tile maps of this project file do not match its canvas.";
    return {};
}

// ---------------------------------------------------------------------------
// Life cycle

TTileMapEngine::TTileMapEngine()
    : FTileLibrary(std::make_shared<TTileLibrary>()),
      FConnectedMapProjects(std::make_unique<TConnectedMapProjects>()) {
    // The grid starts at the engine's initial tile size; initialize later sets it to the
    // project's.
    FGrid.setWidth(FTileWidth);
    FGrid.setHeight(FTileHeight);
    FGrid.setInbound(true);
    // The queue takes ownership of the handler; only the raw pointer is kept so the destructor can
    // remove it. Without a queue, no event reaches this engine.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TTileMapEngineEventHandler>(this);
        FEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
}

TTileMapEngine::~TTileMapEngine() {
    // No event reaches a freed engine. The queue may be gone already at the
    // end of the program; then it freed the handler itself.
    if (FEventHandler != nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
}

// Invalid sizes are refused before anything changes. After that, project, connections, library,
// sizes and grid are set first; a layer whose maps cannot be made stops the loop with false, and
// the layers before it keep their maps.
bool TTileMapEngine::initialize(TProject& project, int32_t mapWidth, int32_t mapHeight, int32_t tileWidth,
                                int32_t tileHeight, bool alphaEnabled) {
    if (tileWidth < 1 || tileHeight < 1 || mapWidth < 0 || mapHeight < 0) return false;
    FProject = &project;
    // A new tile-map project is connected with nobody.
    FConnectedMapProjects->setHostProject(&project);
    FConnectedMapProjects->reset();
    FTileLibrary->initialize(tileWidth, tileHeight, alphaEnabled);
    FTileWidth = tileWidth;
    FTileHeight = tileHeight;
    FMapWidth = mapWidth;
    FMapHeight = mapHeight;
    FGrid.setWidth(tileWidth);
    FGrid.setHeight(tileHeight);
    for (TProjectLayer* layer : layersWithFrames())
        if (!addTileMapsForLayer(layer->getId())) return false;
    return true;
}

// A null library is ignored, so FTileLibrary is never null after construction.
void TTileMapEngine::setTileLibrary(std::shared_ptr<ITileLibrary> library) {
    if (library) FTileLibrary = std::move(library);
}

// ---------------------------------------------------------------------------
// The group

std::vector<TTileMapEngine*> TTileMapEngine::enginesOf(bool connectedProjects) {
    // With connections, one engine per loaded connected project that has one; the entry for this
    // engine's own project always uses this.
    if (!connectedProjects) return {this};
    std::vector<TTileMapEngine*> engines;
    for (TProject* project : getLoadedConnectedProjects()) {
        TTileMapEngine* engine = project == FProject ? this : project->getTileMapEngine();
        if (engine != nullptr) engines.push_back(engine);
    }
    return engines;
}

// ---------------------------------------------------------------------------
// Maps

std::vector<TProjectLayer*> TTileMapEngine::layersWithFrames() const {
    // The layers of the stack that have frames, in stack order; empty without a project.
    std::vector<TProjectLayer*> layers;
    if (FProject == nullptr) return layers;
    for (const auto& layer : FProject->getLayerStack().getLayers())
        if (layer->hasFrames()) layers.push_back(layer.get());
    return layers;
}

// An empty id stands for the project's active layer; without a project it stays empty.
std::string TTileMapEngine::determineLayerId(const std::string& layerId) const {
    if (!layerId.empty() || FProject == nullptr) return layerId;
    return FProject->getActiveLayerId();
}

TTileMapLayer* TTileMapEngine::getTileMapsOfLayer(const std::string& layerId) const {
    const auto found = FTileMapsPerLayer.find(determineLayerId(layerId));
    return found != FTileMapsPerLayer.end() ? found->second.get() : nullptr;
}

// Valid indexes are 1..count-1, matching frame numbers. Example: a layer of 11 maps for 10 frames
// accepts 1..10; 0 and 11 give null.
TTileMap* TTileMapEngine::getTileMap(const std::string& layerId, int32_t mapIndex) const {
    TTileMapLayer* maps = getTileMapsOfLayer(layerId);
    if (maps == nullptr || mapIndex < 1 || mapIndex >= maps->getCount()) return nullptr;
    return maps->getMap(mapIndex);
}

// Both outputs are reset first. The alpha frame is looked up only when the planes hold an alpha
// container; the answer is true only when an indexed-colour frame exists for frames 1..frameCount.
bool TTileMapEngine::getFrames(const TProjectLayer& layer, int32_t mapIndex, TFrame*& colorFrame,
                               TFrame*& alphaFrame) const {
    colorFrame = alphaFrame = nullptr;
    TFramePlanes* planes = layer.getFramePlanes();
    if (planes == nullptr || mapIndex < 1 || mapIndex > planes->getFrameCount()) return false;
    colorFrame = planes->getFrame(TFrameContainerType::fctIndexedColor, mapIndex);
    if (planes->contains(TFrameContainerType::fctAlpha))
        alphaFrame = planes->getFrame(TFrameContainerType::fctAlpha, mapIndex);
    return colorFrame != nullptr;
}

// Works on a clone, so the stored map is not changed; the remap follows
// TTileMap::relocateTileIndexes. Null when the map does not exist.
std::unique_ptr<TTileMap>
TTileMapEngine::createRearrangedTileMap(const std::string& layerId, int32_t mapIndex,
                                        const std::map<int32_t, int32_t>* indexMap) const {
    const TTileMap* source = getTileMap(layerId, mapIndex);
    if (source == nullptr) return nullptr;
    std::unique_ptr<TTileMap> map = source->clone();
    if (indexMap != nullptr) map->relocateTileIndexes(*indexMap);
    return map;
}

// A layer that already has maps is left as it is and counts as success. The new entry gets one map
// per frame plus the unused index 0; a layer of single-frame type is flagged so its TTileMapLayer
// shares one map.
bool TTileMapEngine::addTileMapsForLayer(const std::string& layerId) {
    const std::string id = determineLayerId(layerId);
    if (FTileMapsPerLayer.count(id) != 0) return true;
    if (FProject == nullptr) return false;
    const TProjectLayer* layer = FProject->getLayerStack().getLayerById(id);
    if (layer == nullptr || !layer->hasFrames()) return false;
    FTileMapsPerLayer[id] = std::make_unique<TTileMapLayer>(
        FMapWidth, FMapHeight, layer->getLayerType() == TProjectLayer::TLayerType::ltSingleFrame);
    // The entry is erased again on failure, so no layer is left with a wrong map count.
    if (!setLayerTileMapCount(id, FProject->getFrameCount() + 1)) {
        FTileMapsPerLayer.erase(id);
        return false;
    }
    return true;
}

// The destination's maps are created (or kept) first and then overwritten; an exception from
// assign gives false while the destination keeps its maps.
bool TTileMapEngine::duplicateLayer(const std::string& sourceLayerId, const std::string& destinationLayerId) {
    const TTileMapLayer* source = getTileMapsOfLayer(sourceLayerId);
    if (source == nullptr) return false;
    if (!addTileMapsForLayer(destinationLayerId)) return false;
    TTileMapLayer* destination = getTileMapsOfLayer(destinationLayerId);
    if (destination == nullptr) return false;
    try {
        destination->assign(*source);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The id is resolved first, so an empty id removes the active layer's maps.
void TTileMapEngine::removeMapsOfLayer(const std::string& layerId) {
    FTileMapsPerLayer.erase(determineLayerId(layerId));
}

// Copying a layer onto itself is skipped.
void TTileMapEngine::copyTileMapsOfLayer(const std::string& fromLayerId, const std::string& toLayerId) {
    const TTileMapLayer* from = getTileMapsOfLayer(fromLayerId);
    TTileMapLayer* to = getTileMapsOfLayer(toLayerId);
    if (from == nullptr || to == nullptr || from == to) return;
    to->assign(*from);
}

void TTileMapEngine::removeAllMaps() {
    FTileMapsPerLayer.clear();
}

// An empty id means every layer with frames that has maps. The first failing layer stops the loop,
// so layers before it already hold the new count.
bool TTileMapEngine::setLayerTileMapCount(const std::string& layerId, int32_t count) {
    for (TProjectLayer* layer : layersWithFrames()) {
        if (!layerId.empty() && layer->getId() != layerId) continue;
        const auto found = FTileMapsPerLayer.find(layer->getId());
        if (found == FTileMapsPerLayer.end()) continue;
        if (!found->second->setMapCount(count)) return false;
    }
    return true;
}

// Inserts into each layer in stack order; an exception from a layer counts as its failure.
bool TTileMapEngine::insertMap(int32_t indexToInsertBefore, bool copyPrevious) {
    std::vector<TTileMapLayer*> inserted;
    bool ok = true;
    for (TProjectLayer* layer : layersWithFrames()) {
        const auto found = FTileMapsPerLayer.find(layer->getId());
        if (found == FTileMapsPerLayer.end()) continue;
        bool layerOk = false;
        try {
            layerOk = found->second->insertMap(indexToInsertBefore, copyPrevious);
        } catch (const std::exception&) {
        }
        if (!layerOk) {
            ok = false;
            break;
        }
        inserted.push_back(found->second.get());
    }
    // Example: a layer of 11 maps (0..10) asked to insert before 20 gets its map at the end as
    // index 11; it now counts 12, so min(20, 11) = 11 deletes exactly that map.
    if (!ok) {
        // The map went in before indexToInsertBefore, or at the end.
        for (TTileMapLayer* maps : inserted)
            maps->deleteMap(std::min(indexToInsertBefore, maps->getCount() - 1));
    }
    return ok;
}

bool TTileMapEngine::insertMaps(int32_t indexToInsertBefore, int32_t count, bool copyPrevious) {
    // Example: inserting 3 that fails at i = 2 takes back the 2 earlier maps with
    // deleteMaps(indexToInsertBefore, 2).
    for (int32_t i = 0; i < count; ++i)
        if (!insertMap(indexToInsertBefore, copyPrevious)) {
            // The maps this call inserted before the failure go again too, so
            // that maps and frames keep one count.
            deleteMaps(indexToInsertBefore, i);
            return false;
        }
    return true;
}

// The same index is deleted in each layer with frames that has maps.
void TTileMapEngine::deleteMap(int32_t index) {
    for (TProjectLayer* layer : layersWithFrames()) {
        const auto found = FTileMapsPerLayer.find(layer->getId());
        if (found != FTileMapsPerLayer.end()) found->second->deleteMap(index);
    }
}

void TTileMapEngine::deleteMaps(int32_t index, int32_t count) {
    // Deleting at the same index count times removes the maps index..index+count-1, since later
    // maps move down each time.
    for (int32_t i = 0; i < count; ++i)
        deleteMap(index);
}

// Copies only size and cells. A single-map layer can hand back one map for both indexes, which the
// from != to check skips.
void TTileMapEngine::copyMaps(int32_t fromIndex, int32_t toIndex) {
    for (TProjectLayer* layer : layersWithFrames()) {
        const TTileMap* from = getTileMap(layer->getId(), fromIndex);
        TTileMap* to = getTileMap(layer->getId(), toIndex);
        if (from != nullptr && to != nullptr && from != to) to->assign(from);
    }
}

// Moves are applied layer by layer with the same movement and direction.
void TTileMapEngine::moveMaps(const TItemMovement& movement, bool reverse) {
    for (TProjectLayer* layer : layersWithFrames())
        moveLayerMaps(layer->getId(), movement, reverse);
}

void TTileMapEngine::moveLayerMaps(const std::string& layerId, const TItemMovement& movement, bool reverse) {
    if (TTileMapLayer* maps = getTileMapsOfLayer(layerId)) maps->moveMaps(movement, reverse);
}

void TTileMapEngine::applyMap(const std::string& layerId, int32_t mapIndex, int32_t x, int32_t y,
                              const TTileMap& map) {
    // The map is written with its top-left cell at (x, y), clipped to the target.
    if (TTileMap* target = getTileMap(layerId, mapIndex)) target->setData(x, y, map);
}

bool TTileMapEngine::setMapSize(int32_t mapWidth, int32_t mapHeight) {
    // Negative sizes are refused before any layer changes.
    if (mapWidth < 0 || mapHeight < 0) return false;
    bool ok = true;
    for (auto& entry : FTileMapsPerLayer)
        ok = entry.second->setMapSize(mapWidth, mapHeight) && ok;
    if (ok) {
        FMapWidth = mapWidth;
        FMapHeight = mapHeight;
    }
    return ok;
}

void TTileMapEngine::cropMaps(const TRectangle& tileArea) {
    // Example: maps of 20 x 12 and a tile area (5, 2, 30, 30) give the area (5, 2, 15, 10).
    const TRectangle area = tileArea.getOverlay(TRectangle::fromValues(0, 0, FMapWidth, FMapHeight));
    for (auto& entry : FTileMapsPerLayer) {
        TTileMapLayer& maps = *entry.second;
        for (int32_t idx = 1; idx < maps.getCount(); ++idx) {
            // A single-map layer hands out one map for every frame, so it is cropped once only.
            if (maps.getSingleMapInstance() && idx > 1) break;
            TTileMap* map = maps.getMap(idx);
            if (map == nullptr) continue;
            std::unique_ptr<TTileMap> kept = map->getCopy(area);
            if (kept) {
                map->assign(kept.get());
            } else {
                // An area outside the map gives no copy; the map then has no cells.
                map->resize(0, 0);
            }
        }
        maps.setMapSize(area.width, area.height);
    }
    // Clamped at 0 so an empty overlay with negative width or height leaves a 0 x 0 size.
    FMapWidth = std::max(area.width, 0);
    FMapHeight = std::max(area.height, 0);
}

// ---------------------------------------------------------------------------
// Coordinates

TRectangle TTileMapEngine::getTileArea(const TRectangle& pixelArea) const {
    // Every tile touched by a pixel is included. Example with 16-pixel tiles: pixels left -5,
    // width 40 end at pixel 34, so tiles -1 to 2 give left -1 and width 4.
    if (pixelArea.isEmpty()) return TRectangle::emptyRectangle();
    const int64_t left = tileMapFloorDiv(pixelArea.left, FTileWidth);
    const int64_t top = tileMapFloorDiv(pixelArea.top, FTileHeight);
    const int64_t right = tileMapFloorDiv(int64_t(pixelArea.left) + pixelArea.width - 1, FTileWidth);
    const int64_t bottom = tileMapFloorDiv(int64_t(pixelArea.top) + pixelArea.height - 1, FTileHeight);
    return TRectangle::fromValues(tileMapClampToInt(left), tileMapClampToInt(top),
                                  tileMapClampToInt(right - left + 1), tileMapClampToInt(bottom - top + 1));
}

TRectangle TTileMapEngine::getPixelArea(const TRectangle& tileArea) const {
    // Multiplied in 64 bits and then saturated, so large tile areas do not wrap.
    return TRectangle::fromValues(tileMapClampToInt(int64_t(tileArea.left) * FTileWidth),
                                  tileMapClampToInt(int64_t(tileArea.top) * FTileHeight),
                                  tileMapClampToInt(int64_t(tileArea.width) * FTileWidth),
                                  tileMapClampToInt(int64_t(tileArea.height) * FTileHeight));
}

TRectangle TTileMapEngine::getTilePixelAreaFromFreePixelArea(const TRectangle& pixelArea) const {
    // Widens a free pixel area outwards to whole tile borders.
    return getPixelArea(getTileArea(pixelArea));
}

TPoint TTileMapEngine::getTilePos(TPoint pixelPos) const {
    // Example with 16 x 16 tiles: pixel (-1, 17) lies in tile (-1, 1).
    return TPoint{int32_t(tileMapFloorDiv(pixelPos.x, FTileWidth)),
                  int32_t(tileMapFloorDiv(pixelPos.y, FTileHeight))};
}

TPoint TTileMapEngine::getTilePixelPosFromFreePixelPos(TPoint pixelPos) const {
    // The top-left pixel of the tile holding the pixel, e.g. (-1, 17) gives (-16, 16).
    const TPoint tile = getTilePos(pixelPos);
    return TPoint{tileMapClampToInt(int64_t(tile.x) * FTileWidth),
                  tileMapClampToInt(int64_t(tile.y) * FTileHeight)};
}

bool TTileMapEngine::areaMatchesTileArea(const TRectangle& area) const {
    // True when left, top, width and height are all multiples of the tile size; a negative left
    // such as -16 counts as aligned because -16 % 16 is 0.
    return area.width % FTileWidth == 0 && area.height % FTileHeight == 0 && area.left % FTileWidth == 0 &&
           area.top % FTileHeight == 0;
}

// ---------------------------------------------------------------------------
// Rendering

void TTileMapEngine::renderTile(int32_t x, int32_t y, const TTileMap& map, TFrame& colorFrame,
                                TFrame* alphaFrame) const {
    // A cell outside the map draws nothing. An index beyond the library, or one the library gives
    // no tile for, draws tile 0 in the default orientation.
    const TTileReference* cell = map.getTile(x, y);
    if (cell == nullptr) return;
    const TPoint position{x * FTileWidth, y * FTileHeight};
    if (cell->tileIndex < FTileLibrary->getTileCount()) {
        if (const TTile* tile = FTileLibrary->getTile(cell->tileIndex)) {
            tile->placeData(colorFrame, alphaFrame, position, cell->orientation, nullptr);
            return;
        }
    }
    if (const TTile* empty = FTileLibrary->getTile(0))
        empty->placeData(colorFrame, alphaFrame, position, TTileOrientation(), nullptr);
}

void TTileMapEngine::renderTiles(TProjectLayer& layer, int32_t mapIndex, const TRectangle& tileArea,
                                 const TTileIndexSet* tileIndexes) {
    // Nothing is drawn unless both the map and an indexed-colour frame exist for this index.
    const TTileMap* map = getTileMap(layer.getId(), mapIndex);
    TFrame* colorFrame = nullptr;
    TFrame* alphaFrame = nullptr;
    if (map == nullptr || !getFrames(layer, mapIndex, colorFrame, alphaFrame)) return;
    const TRectangle area = tileArea.getOverlay(map->getSizeAsRectangle());
    if (area.isEmpty()) return;
    // The library, its tile count and tile 0 are fetched once for the whole area instead of per
    // cell.
    ITileLibrary& library = *FTileLibrary;
    const int32_t tileCount = library.getTileCount();
    const TTile* empty = library.getTile(0);
    auto draw = [&](TTileReference cell, int32_t x, int32_t y) {
        const TPoint position{x * FTileWidth, y * FTileHeight};
        // A cell of an index the library does not hold shows tile 0.
        if (cell.tileIndex < tileCount) {
            if (const TTile* tile = library.getTile(cell.tileIndex)) {
                tile->placeData(*colorFrame, alphaFrame, position, cell.orientation, nullptr);
                return;
            }
        }
        if (empty != nullptr)
            empty->placeData(*colorFrame, alphaFrame, position, TTileOrientation(), nullptr);
    };
    // The cells of a row lie side by side.
    if (tileIndexes == nullptr) {
        // getTile at the area's left edge points at the start of that row's run, so the next
        // area.width cells follow it in memory.
        for (int32_t y = area.top; y < area.top + area.height; ++y) {
            const TTileReference* cells = map->getTile(area.left, y);
            for (int32_t i = 0; i < area.width; ++i)
                draw(cells[i], area.left + i, y);
        }
        return;
    }
    // A filtered render mostly reads cells: one table look-up each.
    const uint8_t* chosen = tileIndexes->indexTable();
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        const TTileReference* cells = map->getTile(area.left, y);
        for (int32_t i = 0; i < area.width; ++i)
            if (chosen[cells[i].tileIndex] != 0) draw(cells[i], area.left + i, y);
    }
}

// Renders the whole project area of the layer's map.
void TTileMapEngine::renderMap(const std::string& layerId, int32_t mapIndex) {
    if (FProject == nullptr) return;
    renderMap(FProject->getSizeAsRectangle(), layerId, mapIndex);
}

void TTileMapEngine::renderMap(const TRectangle& pixelArea, const std::string& layerId, int32_t mapIndex) {
    // The pixel area is widened to whole tiles and clipped to the map in renderTiles.
    if (FProject == nullptr || pixelArea.isEmpty()) return;
    TProjectLayer* layer = FProject->getLayerStack().getLayerById(determineLayerId(layerId));
    if (layer == nullptr) return;
    renderTiles(*layer, mapIndex, getTileArea(pixelArea), nullptr);
}

void TTileMapEngine::renderMap(const TTileIndexSet& tileIndexes, const std::string& layerId,
                               int32_t mapIndex) {
    // Covers the whole map but draws only cells whose index is in the set.
    if (FProject == nullptr) return;
    TProjectLayer* layer = FProject->getLayerStack().getLayerById(determineLayerId(layerId));
    if (layer == nullptr) return;
    renderTiles(*layer, mapIndex, TRectangle::fromValues(0, 0, FMapWidth, FMapHeight), &tileIndexes);
}

void TTileMapEngine::renderMaps(bool connectedProjects) {
    // Renders every frame of every layer with frames, per engine; engines without a project are
    // skipped.
    for (TTileMapEngine* engine : enginesOf(connectedProjects)) {
        TProject* project = engine->FProject;
        if (project == nullptr) continue;
        for (TProjectLayer* layer : engine->layersWithFrames())
            for (int32_t frame = 1; frame <= project->getFrameCount(); ++frame)
                engine->renderMap(project->getSizeAsRectangle(), layer->getId(), frame);
    }
}

void TTileMapEngine::renderMaps(const TTileIndexSet& tileIndexes, bool connectedProjects) {
    // Like the overload above, but each map draws only cells of the chosen indexes.
    for (TTileMapEngine* engine : enginesOf(connectedProjects)) {
        TProject* project = engine->FProject;
        if (project == nullptr) continue;
        for (TProjectLayer* layer : engine->layersWithFrames())
            for (int32_t frame = 1; frame <= project->getFrameCount(); ++frame)
                engine->renderMap(tileIndexes, layer->getId(), frame);
    }
}

// ---------------------------------------------------------------------------
// Rebuilding

bool TTileMapEngine::rebuildOneMap(TProjectLayer& layer, int32_t mapIndex,
                                   TTileMapModificationRecorder* mapRecorder,
                                   TTileLibraryModificationRecorder* libraryRecorder) {
    TTileMap* map = getTileMap(layer.getId(), mapIndex);
    TFrame* colorFrame = nullptr;
    TFrame* alphaFrame = nullptr;
    // Without a map or colour frame there is nothing to rebuild, which counts as success.
    if (map == nullptr || !getFrames(layer, mapIndex, colorFrame, alphaFrame)) return true;
    ITileLibrary& library = *FTileLibrary;
    std::unique_ptr<TMapEntriesModification> entries;
    if (mapRecorder != nullptr)
        entries = std::make_unique<TMapEntriesModification>(FProject, layer.getId(), mapIndex);
    // Only cells whose whole block lies in the frame: a hostile map size
    // reads nothing outside it.
    const int32_t columns = std::min(map->getWidth(), colorFrame->getWidth() / FTileWidth);
    const int32_t rows = std::min(map->getHeight(), colorFrame->getHeight() / FTileHeight);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x) {
            TTileReference* cell = map->getTile(x, y);
            const TTileReference previous = *cell;
            const TPoint position{x * FTileWidth, y * FTileHeight};
            // A cell that still matches its block in its own orientation is kept, so unchanged
            // areas need no library search.
            if (cell->tileIndex < library.getTileCount()) {
                const TTile* current = library.getTile(cell->tileIndex);
                if (current != nullptr &&
                    current->compareData(*colorFrame, alphaFrame, position, cell->orientation))
                    continue;
            }
            // A match found in the library gives both the tile index and the orientation the block
            // needs.
            const TTileReference match = library.findMatchingTile(*colorFrame, alphaFrame, position);
            if (!match.isNotFound()) {
                *cell = match;
            } else {
                // The block becomes a new tile; a library that cannot take
                // it fails the whole rebuild, which the caller takes back.
                if (!library.addTile(*colorFrame, alphaFrame, position)) return false;
                *cell = TTileReference(uint16_t(library.getTileCount() - 1), TTileOrientation());
                if (libraryRecorder != nullptr)
                    libraryRecorder->getModificationEntries().push_back(std::make_unique<TTileAddition>(
                        FProject, *library.getTile(library.getTileCount() - 1)));
            }
            // Only cells whose reference really changed are recorded.
            if (entries && !(previous == *cell)) entries->addTileMapEntryChange(x, y, previous, *cell);
        }
    // The entry goes to the recorder only when it holds changes.
    if (entries && !entries->isEmpty())
        mapRecorder->getMapModificationEntries().push_back(std::move(entries));
    return true;
}

namespace {

// Hands the records of a finished rebuild on to the caller's recorders.
void passTileRebuildRecords(TTileMapModificationRecorder& from, TTileMapModificationRecorder* to,
                            TTileLibraryModificationRecorder& libraryFrom,
                            TTileLibraryModificationRecorder* libraryTo) {
    if (to != nullptr)
        for (auto& entry : from.getMapModificationEntries())
            to->getMapModificationEntries().push_back(std::move(entry));
    if (libraryTo != nullptr)
        for (auto& entry : libraryFrom.getModificationEntries())
            libraryTo->getModificationEntries().push_back(std::move(entry));
}

} // namespace

bool TTileMapEngine::rebuildMap(const std::string& layerId, int32_t mapIndex,
                                TTileMapModificationRecorder* mapRecorder,
                                TTileLibraryModificationRecorder* libraryRecorder) {
    // A missing layer, a layer without frames or a missing map is nothing to rebuild and counts as
    // success; only a missing project gives false.
    if (FProject == nullptr) return false;
    TProjectLayer* layer = FProject->getLayerStack().getLayerById(determineLayerId(layerId));
    if (layer == nullptr || !layer->hasFrames()) return true;
    TTileMap* map = getTileMap(layer->getId(), mapIndex);
    if (map == nullptr) return true;
    const int32_t tileCount = FTileLibrary->getTileCount();
    // The map and the tile count are saved before the rebuild so a failure can be undone; the
    // clone may raise std::bad_alloc.
    std::unique_ptr<TTileMap> before = map->clone();
    // Recorded aside: a rebuild that fails records nothing.
    TTileMapModificationRecorder maps;
    TTileLibraryModificationRecorder tiles;
    if (rebuildOneMap(*layer, mapIndex, mapRecorder != nullptr ? &maps : nullptr,
                      libraryRecorder != nullptr ? &tiles : nullptr)) {
        passTileRebuildRecords(maps, mapRecorder, tiles, libraryRecorder);
        return true;
    }
    // Undo after failure: the saved cells come back and every tile beyond the old count is
    // removed, from the last down, so lower indexes stay where they were.
    map->assign(before.get());
    for (int32_t idx = FTileLibrary->getTileCount() - 1; idx >= tileCount; --idx)
        FTileLibrary->removeTile(idx);
    return false;
}

bool TTileMapEngine::rebuildMaps(bool connectedProjects, TTileMapModificationRecorder* mapRecorder,
                                 TTileLibraryModificationRecorder* libraryRecorder) {
    // Each engine of the group rebuilds into the same library, so a single tile count taken from
    // this engine marks where the added tiles begin.
    const std::vector<TTileMapEngine*> engines = enginesOf(connectedProjects);
    // What the rebuild changes, to be taken back when it cannot finish: the
    // tiles it adds come at the end of the shared library, and the maps.
    // A single-map layer hands out one map for every frame: it is kept once.
    const int32_t tileCount = FTileLibrary->getTileCount();
    std::vector<std::pair<TTileMap*, std::unique_ptr<TTileMap>>> saved;
    try {
        for (TTileMapEngine* engine : engines)
            for (auto& entry : engine->FTileMapsPerLayer)
                for (int32_t idx = 1; idx < entry.second->getCount(); ++idx) {
                    if (entry.second->getSingleMapInstance() && idx > 1) break;
                    if (TTileMap* map = entry.second->getMap(idx)) saved.emplace_back(map, map->clone());
                }
    } catch (const std::bad_alloc&) {
        return false;
    }
    TTileMapModificationRecorder maps;
    TTileLibraryModificationRecorder tiles;
    bool ok = true;
    for (TTileMapEngine* engine : engines) {
        if (engine->FProject == nullptr) continue;
        for (TProjectLayer* layer : engine->layersWithFrames()) {
            // ok is part of the loop condition, so the first failing frame ends this layer's loop,
            // and the breaks below end the outer loops.
            for (int32_t frame = 1; ok && frame <= engine->FProject->getFrameCount(); ++frame)
                ok = engine->rebuildOneMap(*layer, frame, mapRecorder != nullptr ? &maps : nullptr,
                                           libraryRecorder != nullptr ? &tiles : nullptr);
            if (!ok) break;
        }
        if (!ok) break;
    }
    if (ok) {
        passTileRebuildRecords(maps, mapRecorder, tiles, libraryRecorder);
        return true;
    }
    // After a failure every saved map gets its cells back and every added tile is removed, as in
    // rebuildMap.
    for (auto& [map, copy] : saved)
        map->assign(copy.get());
    for (int32_t idx = FTileLibrary->getTileCount() - 1; idx >= tileCount; --idx)
        FTileLibrary->removeTile(idx);
    return false;
}

bool TTileMapEngine::enableSyncMode(bool enable, TTileMapModificationRecorder* mapRecorder,
                                    TTileLibraryModificationRecorder* libraryRecorder) {
    // Asking for the current state is a success without work. Changing it needs every connected
    // project loaded; enabling rebuilds all connected maps first, while disabling rebuilds
    // nothing. The flag is then set on every engine of the group.
    if (FSyncModeEnabled == enable) return true;
    if (!isAllConnectedProjectsLoaded(true)) return false;
    if (enable && !rebuildMaps(true, mapRecorder, libraryRecorder)) {
        getTileMapEngineDialogs().showError("The tile library is full: the picture needs more than " +
                                            std::to_string(kMaxTileCount) +
                                            " different tiles. Sync mode stays off.");
        return false;
    }
    for (TTileMapEngine* engine : enginesOf(true))
        engine->FSyncModeEnabled = enable;
    return true;
}

void TTileMapEngine::brushChanged(TSize brushSize) {
    // A brush that is not a whole number of tiles forces tile modification; an aligned brush
    // leaves the mode as it is.
    if (!areaMatchesTileArea(TRectangle::fromValues(0, 0, brushSize.cx, brushSize.cy)))
        FUpdateMode = TTileMapUpdateMode::tmumModifyTiles;
}

// ---------------------------------------------------------------------------
// Events

bool TTileMapEngineEventHandler::canProcess(const TAppEvent& event) {
    // Accepts three kinds: settings changes of this engine's project, history events (added,
    // before undo, redone) of this project, and whatever the brush reader recognises.
    TProject* project = FTileMapEngine->getProject();
    if (const auto* projectEvent = dynamic_cast<const TProjectEvent*>(&event))
        return project != nullptr && projectEvent->getProject() == project &&
               projectEvent->getElements().contains(TProjectEventElements::peProjectSettingsChanged);
    if (const auto* historyEvent = dynamic_cast<const TOperationHistoryEvent*>(&event))
        return project != nullptr && historyEvent->project == project &&
               (historyEvent->operationEventType == TOperationEventType::oetAdded ||
                historyEvent->operationEventType == TOperationEventType::oetBeforeUndo ||
                historyEvent->operationEventType == TOperationEventType::oetRedone);
    TSize brushSize{};
    return gTileMapBrushEventReader != nullptr && gTileMapBrushEventReader(event, brushSize);
}

void TTileMapEngineEventHandler::process(TAppEvent& event) {
    TProject* project = FTileMapEngine->getProject();
    // Without a project or with tile mapping disabled, every event is dropped.
    if (project == nullptr || !project->isTileMappingEnabled()) return;
    if (dynamic_cast<const TProjectEvent*>(&event) != nullptr) {
        FTileMapEngine->forwardProjectSettings();
        return;
    }
    if (auto* historyEvent = dynamic_cast<TOperationHistoryEvent*>(&event)) {
        // Before an undo, a connected project whose history has an active operation newer than the
        // one being undone blocks it: an error is shown and the undo aborted. Otherwise, and on
        // every added or redone operation, the other projects lose their redo operations.
        for (TProject* other : FTileMapEngine->getLoadedConnectedProjects()) {
            if (other == project) continue;
            TOperationHistory& history = other->getOperationHistory();
            if (historyEvent->operationEventType == TOperationEventType::oetBeforeUndo &&
                historyEvent->operation != nullptr &&
                history.hasNewerActive(historyEvent->operation->getCreationTime())) {
                getTileMapEngineDialogs().showError(getTextWithArguments(
                    "STRING_CONST.tileMapping.error.otherProjectBlocksUndo",
                    {other->getFilenameShortLabel(TFileNameLabelMode::fnlmImageAnimIfNoProject)}));
                historyEvent->abortOperation = true;
                return;
            }
            history.removeRedoOperations();
        }
        return;
    }
    TSize brushSize{};
    // Brush events are handled only for the project that is current.
    if (gTileMapBrushEventReader == nullptr || !gTileMapBrushEventReader(event, brushSize)) return;
    if (project != getCurrentProject()) return;
    if (gTileMapBrushTileUpdater != nullptr) gTileMapBrushTileUpdater(*project);
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueCanvasOverlaysChanged}));
    // The edit options are refreshed only when brushChanged really changed the update mode.
    const TTileMapUpdateMode before = FTileMapEngine->getUpdateMode();
    FTileMapEngine->brushChanged(brushSize);
    if (FTileMapEngine->getUpdateMode() != before)
        processAppEventNow(std::make_unique<TUiUpdateEvent>(
            TUiUpdateElementsSet{TUiUpdateElements::ueTileMappingEditOptions}));
}

} // namespace qv
