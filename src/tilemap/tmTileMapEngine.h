#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apGrid.h"
#include "core/apRectangle.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "platform/apPlatformTypes.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "tilemap/tmTileIndexSource.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapLayer.h"
#include "tilemap/tmTileMapUpdateMode.h"

namespace qv {

class TBooleanMap;
class TFrame;
class TItemMovement;
class TProject;
class TProjectLayer;
class TPropertyContainerFacade;
class TTileLibraryModificationRecorder;
class TTileMapEngine;
class TTileMapModificationRecorder;
class TMapModification;

// What drawing into an empty cell does: always a new tile; new tiles of one
// update are shared; an existing matching tile is reused.
enum class TNewTilesEditMode { ntemCreateTiles, ntemMergeNewTiles, ntemReuseMatching };
// What drawing over a placed tile does: the tile changes everywhere; a
// matching library tile is placed instead; a modified copy becomes a new tile.
enum class TExistingTilesEditMode { etemModify, etemAutoPlaceMatching, etemDuplicateAndModify };

enum class TTileMapEngineEventElements {
    tmTileMisplacementReverted,
    tmTileChangeRevertedDueToMissingProjects,
    tmBrushTileChanged
};
using TTileMapEngineEventElementsSet = TEnumSet<TTileMapEngineEventElements>;

// Something the engine did that the windows report or show.
class TTileMapEngineEvent : public TAppEvent {
public:
    TTileMapEngineEvent(TTileMapEngineEventElementsSet elements, TProject* project)
        : FElements(elements), FProject(project) {}
    TTileMapEngineEventElementsSet getElements() const { return FElements; }
    TProject* getProject() const { return FProject; }
    // An event of the same project whose elements this one holds all of.
    bool canDismiss(const TAppEvent& other) const override {
        const auto* engineEvent = dynamic_cast<const TTileMapEngineEvent*>(&other);
        return engineEvent != nullptr && engineEvent->FProject == FProject &&
               engineEvent->FElements.isSubsetOf(FElements);
    }

private:
    TTileMapEngineEventElementsSet FElements;
    TProject* FProject;
};

// What an optimisation of the library drops.
enum class TTileOptimization { toRemoveDuplicateTiles, toRemoveUnusedTiles, toRemoveEmptyTiles };
using TTileOptimizationSet = TEnumSet<TTileOptimization>;

// Map and library export settings of a tile-map project.
struct TExportSettings {
    std::string tileLibraryFileType = "png";
    bool oneImageFilePerTile = false;
    std::string tileLibraryProjectUid;
    std::string tileMapFileType = "tmxmap";
    int32_t limitTilesPerLineInLibrary = 20;
    bool exportConnectedProjectMaps = true;
    std::string destinationDirectory;
    std::string baseFileName;
    std::string tileLibraryFileName;
    bool executePostProcessor = false;
    std::string postProcessorFile;

    bool equals(const TExportSettings& other) const;
};

// How the tile set window shows the library.
struct TTileSetDisplaySettings {
    bool useFixedTileColumns = false;
    bool markDuplicateTiles = true;
    bool markEmptyTiles = false;

    bool equals(const TTileSetDisplaySettings& other) const;
};

// The questions and messages of the engine: model code shows no window, the
// program installs boxes, tests script the answers.
class ITileMapEngineDialogs {
public:
    virtual ~ITileMapEngineDialogs() = default;
    // An error box with OK.
    virtual void showError(const std::string& text) = 0;
    // A warning box with OK; by default a message pop-up.
    virtual void showWarning(const std::string& text);
    // A question with Yes and No; true for Yes. By default a message pop-up
    // whose box the windows answer (no window: No).
    virtual bool confirm(const std::string& text);
};
// Null: the default, which hands the text to the windows as a message
// pop-up event.
void setTileMapEngineDialogs(ITileMapEngineDialogs* dialogs);
ITileMapEngineDialogs& getTileMapEngineDialogs();

// Reads the size of the brush a brush event is about; false for other
// events. The brush lives above the engine, so the tool framework installs it.
using TTileMapBrushEventReader = bool (*)(const TAppEvent& event, TSize& brushSize);
void setTileMapBrushEventReader(TTileMapBrushEventReader reader);
// Keeps the current brush's tile number when the brush changed while the
// project is current; installed by the tile-mapping utilities, which know
// the brush.
using TTileMapBrushTileUpdater = void (*)(TProject& project);
void setTileMapBrushTileUpdater(TTileMapBrushTileUpdater updater);

// A set of tile indexes (0 .. kMaxTileCount): which tiles a filtered render draws.
class TTileIndexSet {
public:
    TTileIndexSet() : FIndexes(size_t(1) << 16, 0) {}
    void include(int32_t index) {
        if (index >= 0 && index <= kMaxTileCount) FIndexes[size_t(index)] = 1;
    }
    bool contains(int32_t index) const {
        return index >= 0 && index <= kMaxTileCount && FIndexes[size_t(index)] != 0;
    }
    // One byte per value a cell's index can take (0 .. 65535), non-zero for
    // the indexes of the set: a render tests every cell against it.
    const uint8_t* indexTable() const { return FIndexes.data(); }

private:
    std::vector<uint8_t> FIndexes;
};

// Receives the project's setting changes, history steps and brush changes
// for its engine while the engine lives.
class TTileMapEngineEventHandler : public TAppEventHandler {
public:
    explicit TTileMapEngineEventHandler(TTileMapEngine* engine) : FTileMapEngine(engine) {}
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

private:
    TTileMapEngine* FTileMapEngine;
};

// The tile state of one tile-map project: its library, one map layer per
// project layer that has frames (entry n the map of frame n), the tile and
// map size, the modes and the settings of exports and of the tile set window.
// Maps follow the project's layers and frames; rendering draws maps into the
// pixels and rebuilding derives maps from them.
//
// A cell (x, y) covers the pixels x * tileWidth .. (x + 1) * tileWidth - 1
// (and likewise down) of its layer's frame; a cell whose index is not below
// the library's tile count shows tile 0. Layer ids that are empty mean the
// project's active layer; map indexes are frame numbers from 1.
class TTileMapEngine {
public:
    // Defaults: sync on, modify tiles, a new empty library, no maps.
    TTileMapEngine();
    ~TTileMapEngine();
    TTileMapEngine(const TTileMapEngine&) = delete;
    TTileMapEngine& operator=(const TTileMapEngine&) = delete;

    // Binds the engine to the project and gives every layer with frames its
    // maps (top layer first); false at the first layer whose maps cannot be
    // had (later layers get none).
    bool initialize(TProject& project, int32_t mapWidth, int32_t mapHeight, int32_t tileWidth,
                    int32_t tileHeight, bool alphaEnabled);
    TProject* getProject() const { return FProject; }

    int32_t getTileWidth() const { return FTileWidth; }
    int32_t getTileHeight() const { return FTileHeight; }
    int32_t getMapWidth() const { return FMapWidth; }
    int32_t getMapHeight() const { return FMapHeight; }
    const TGrid& getGrid() const { return FGrid; }
    ITileLibrary& getTileLibrary() const { return *FTileLibrary; }
    const std::shared_ptr<ITileLibrary>& getTileLibraryReference() const { return FTileLibrary; }
    void setTileLibrary(std::shared_ptr<ITileLibrary> library);
    bool isAllowMirrorX() const { return FTileLibrary->getAllowMirrorX(); }
    bool isAllowMirrorY() const { return FTileLibrary->getAllowMirrorY(); }
    void setMirrorX(bool allow) { FTileLibrary->setAllowMirrorX(allow); }
    void setMirrorY(bool allow) { FTileLibrary->setAllowMirrorY(allow); }

    bool getSyncModeEnabled() const { return FSyncModeEnabled; }
    void setSyncModeEnabled(bool value) { FSyncModeEnabled = value; }
    bool getDuplicateModeEnabled() const { return FDuplicateModeEnabled; }
    void setDuplicateModeEnabled(bool value) { FDuplicateModeEnabled = value; }
    TNewTilesEditMode getNewTilesEditMode() const { return FNewTilesEditMode; }
    void setNewTilesEditMode(TNewTilesEditMode value) { FNewTilesEditMode = value; }
    TExistingTilesEditMode getExistingTilesEditMode() const { return FExistingTilesEditMode; }
    void setExistingTilesEditMode(TExistingTilesEditMode value) { FExistingTilesEditMode = value; }
    TTileMapUpdateMode getUpdateMode() const { return FUpdateMode; }
    void setUpdateMode(TTileMapUpdateMode value) { FUpdateMode = value; }
    TTileIndexDisplayMode getShowTileIndexesOnCanvas() const { return FShowTileIndexesOnCanvas; }
    void setShowTileIndexesOnCanvas(TTileIndexDisplayMode value) { FShowTileIndexesOnCanvas = value; }
    const TExportSettings& getExportSettings() const { return FExportSettings; }
    void setExportSettings(const TExportSettings& value) { FExportSettings = value; }
    const TTileSetDisplaySettings& getTileSetDisplaySettings() const { return FTileSetDisplaySettings; }
    void setTileSetDisplaySettings(const TTileSetDisplaySettings& value) { FTileSetDisplaySettings = value; }

    // The sections "tileMapExport" and "tileSetDisplay" of a project file.
    // Loading takes the current values as defaults; a tiles-per-line limit
    // of -1 becomes 40 and any other below 1 becomes 1.
    void storeExportSettings(TPropertyContainerFacade& container, const std::string& section) const;
    void loadExportSettings(TPropertyContainerFacade& container, const std::string& section);
    void storeTilesSetDisplaySettings(TPropertyContainerFacade& container, const std::string& section) const;
    void loadTileSetDisplaySettings(TPropertyContainerFacade& container, const std::string& section);

    // The tile settings of a project file, checked before anything is sized:
    // tile size 1..kMaxTileSize, at most kMaxTileCount tiles, a canvas of
    // whole tiles, and (when mapWidth is not -1) maps of canvas / tile cells.
    // Empty when they are sound, else the load error.
    static constexpr int32_t kMaxTileSize = 256;
    static std::string checkTileSettings(int32_t canvasWidth, int32_t canvasHeight, int32_t tileWidth,
                                         int32_t tileHeight, int32_t tilesCount, int32_t mapWidth = -1,
                                         int32_t mapHeight = -1);

    // --- the projects sharing the library (kept in tmConnectedMapProjects.cpp) ---
    // The list of the group, this project's own file included.
    TConnectedMapProjects& getConnectedMapProjects() const { return *FConnectedMapProjects; }
    // The open projects of the group, this one first.
    std::vector<TProject*> getLoadedConnectedProjects() const;
    bool isUsingConnectedProjects() const;
    // The other members' absolute file names as a project file stores them
    // (this project's own entry and members never saved left out); setting
    // them makes the list this project followed by those files, ids unknown.
    std::vector<std::string> getStoredConnectedProjectFiles() const;
    void setStoredConnectedProjectFiles(const std::vector<std::string>& files);
    // Opens the members that are not open: a moved member found beside this
    // project's file is taken when the user agrees, a missing one is removed
    // after a warning; then the group shares this engine's library.
    void loadConnectedProjects();
    // The group becomes newSettings. With processChanges, projects that leave
    // get a copy of the library and a list of their own, projects that join
    // take this project's settings and library, are redrawn from it and lose
    // their undo history; both are marked unsaved.
    void setConnectedProjects(const TConnectedMapProjects& newSettings, bool processChanges);
    void addConnectedProject(TProject& project);
    void takeTileLibraryOwnership();
    // After a save under a new name: the group lists the new name.
    void updateProjectFilename();
    TProject* findConnectedProject(const std::string& uid) const;
    // Whether every member is open; finding them fills in ids and file names
    // and makes them share this library. With the flag a missing member
    // sends the missing-projects event.
    bool isAllConnectedProjectsLoaded(bool sendMissingProjectsErrorEvent);
    // Drops entries whose project is not open and whose file does not exist.
    void removeOrphanConnectedProjects();
    void setUnsavedChangesToAllProjects();
    void takeSettingsFromProject(TProject& other);
    // Settings kept equal across the group: each passes this project's
    // value to the other open members.
    void forwardEditModeAttributes();
    // The colour tables of frame 1 of the active layer, both current and
    // backup, to every layer of the other members (the arguments name the
    // change that prompted it).
    void forwardPaletteChange(const std::string& layerId, int32_t frameIndex, const TRGBTable8& palette,
                              TFramePaletteStorageMode storageMode);
    void forwardProjectSettings();
    void forwardWindowLayoutName();
    void forwardColorConstraints();
    void forwardGradients();
    void forwardExportSettings();
    void forwardSettings();

    // --- export (kept in tmTileMapEngineExport.cpp); each answers an error
    // text, empty on success, and takes its choices from the export settings ---
    // The library into the destination folder under the base name, then the
    // maps, then the list of written files (base + ".filelist.txt", names
    // relative to the folder); afterwards the chosen program, when the
    // settings ask for it, is started with the folder and the base name as
    // its two arguments (no shell). Base names holding a folder are refused.
    std::string exportAll();
    // The maps of this project (or of every open member of the group) in the
    // chosen map format; each written file's name is added to createdFiles.
    std::string exportMaps(std::vector<std::string>& createdFiles);
    // The library as one sheet (its extension replaced by the format's) or
    // as one picture per tile (the name with a four-digit tile index before
    // the format's extension), plus the tile-code file when tiles have codes.
    std::string exportTileLibrary(const std::string& fileName, std::vector<std::string>* createdFiles);
    // The file name of a project without folder and last extension, made
    // safe as a part of a file name ("Untitled" for a project never saved).
    static std::string exportProjectName(const TProject& project);

    // --- maps ---
    std::string determineLayerId(const std::string& layerId) const;
    TTileMapLayer* getTileMapsOfLayer(const std::string& layerId) const;
    TTileMap* getTileMap(const std::string& layerId, int32_t mapIndex) const;
    // The layer's colour frame of that number and its alpha frame (null
    // without an alpha plane); false when the layer has no such frame.
    bool getFrames(const TProjectLayer& layer, int32_t mapIndex, TFrame*& colorFrame,
                   TFrame*& alphaFrame) const;
    // A copy of the map with its tile indexes relocated through the index
    // map (null: none); null when the layer has no such map.
    std::unique_ptr<TTileMap> createRearrangedTileMap(const std::string& layerId, int32_t mapIndex,
                                                      const std::map<int32_t, int32_t>* indexMap) const;
    bool addTileMapsForLayer(const std::string& layerId);
    bool duplicateLayer(const std::string& sourceLayerId, const std::string& destinationLayerId);
    void removeMapsOfLayer(const std::string& layerId);
    void copyTileMapsOfLayer(const std::string& fromLayerId, const std::string& toLayerId);
    void removeAllMaps();
    // Entry count (frame count + 1) of one map layer, or of all with an empty id.
    bool setLayerTileMapCount(const std::string& layerId, int32_t count);
    // New maps before a frame number in every layer; a partial insertion is
    // taken back and the answer is false.
    bool insertMap(int32_t indexToInsertBefore, bool copyPrevious);
    bool insertMaps(int32_t indexToInsertBefore, int32_t count, bool copyPrevious);
    void deleteMap(int32_t index);
    void deleteMaps(int32_t index, int32_t count);
    void copyMaps(int32_t fromIndex, int32_t toIndex);
    void moveMaps(const TItemMovement& movement, bool reverse);
    void moveLayerMaps(const std::string& layerId, const TItemMovement& movement, bool reverse);
    void applyMap(const std::string& layerId, int32_t mapIndex, int32_t x, int32_t y, const TTileMap& map);
    // Every map gets the size (cells are cleared when it changes); false
    // when a map cannot take it.
    bool setMapSize(int32_t mapWidth, int32_t mapHeight);
    // Every map keeps the cells of the tile area (clipped to the maps), which
    // becomes the map size.
    void cropMaps(const TRectangle& tileArea);

    // --- coordinates ---
    TRectangle getTileArea(const TRectangle& pixelArea) const;
    TRectangle getPixelArea(const TRectangle& tileArea) const;
    TRectangle getTilePixelAreaFromFreePixelArea(const TRectangle& pixelArea) const;
    TPoint getTilePos(TPoint pixelPos) const;
    TPoint getTilePixelPosFromFreePixelPos(TPoint pixelPos) const;
    bool areaMatchesTileArea(const TRectangle& area) const;

    // --- rendering: maps into pixels ---
    void renderTile(int32_t x, int32_t y, const TTileMap& map, TFrame& colorFrame, TFrame* alphaFrame) const;
    void renderMap(const std::string& layerId, int32_t mapIndex);
    void renderMap(const TRectangle& pixelArea, const std::string& layerId, int32_t mapIndex);
    void renderMap(const TTileIndexSet& tileIndexes, const std::string& layerId, int32_t mapIndex);
    void renderMaps(bool connectedProjects);
    void renderMaps(const TTileIndexSet& tileIndexes, bool connectedProjects);

    // --- rebuilding: maps from pixels ---
    // Every cell gets the library tile its block shows, new blocks become
    // new tiles. When the library cannot store every new block the rebuild
    // fails as a whole: false, the maps and the library are as they were and
    // nothing is recorded. Otherwise the changed cells (one entries record
    // per changed map) and the added tiles go to the recorders given.
    bool rebuildMap(const std::string& layerId, int32_t mapIndex,
                    TTileMapModificationRecorder* mapRecorder = nullptr,
                    TTileLibraryModificationRecorder* libraryRecorder = nullptr);
    bool rebuildMaps(bool connectedProjects, TTileMapModificationRecorder* mapRecorder = nullptr,
                     TTileLibraryModificationRecorder* libraryRecorder = nullptr);
    // Sync mode in the whole group; switching it on rebuilds every map of
    // the group first (recorded as rebuildMaps records). False, nothing
    // changed or recorded, when a member is missing or the library is full
    // (which is reported).
    bool enableSyncMode(bool enable, TTileMapModificationRecorder* mapRecorder = nullptr,
                        TTileLibraryModificationRecorder* libraryRecorder = nullptr);

    // --- synchronising maps with canvas changes ---
    // Brings one map (layer, frame number) in line with its changed pixels
    // by the update mode, the edit modes and the duplicate switch: cells get
    // other tiles, tiles take the pixels, or new tiles are made (more than
    // kNewTileQuestionLimit new tiles in one call ask first). Cell changes go
    // to the map recorder as one area record, tile changes to the library
    // recorder. False when the layer has no such map, when the area lies
    // outside the frame (then nothing is done), and when the change must be
    // taken back: the many-tiles question declined, the library full, or
    // connected projects missing; the caller then takes back what the
    // recorders hold.
    bool updateAfterMapCanvasModification(const TRectangle& areaToUpdate, const TBooleanMap& changesMap,
                                          const std::string& layerId, int32_t mapIdx,
                                          uint16_t preferredTileIndex,
                                          TTileMapModificationRecorder* tileMapModificationRecorder,
                                          TTileLibraryModificationRecorder* tileLibraryModificationRecorder);
    // Draws every tile changed inside areaWithModifications into the other
    // cells of the same map that show it (within maxPropagationArea) and
    // marks those pixels in changesMap (null: nothing is propagated).
    void propagateCanvasChanges(const TRectangle& areaWithModifications, const TRectangle& maxPropagationArea,
                                TBooleanMap* changesMap, const std::string& layerId, int32_t mapIdx);
    // The pixels the last propagation redrew (empty: none), alone or joined
    // to another area.
    TRectangle getPropagatedArea() const { return FCanvasPropagationArea; }
    TRectangle getPropagatedArea(const TRectangle& areaToJoin) const;
    static constexpr int32_t kNewTileQuestionLimit = 500;
    static constexpr int32_t kNewTileLimitAfterYes = 16385;

    // A brush of this size was defined: a brush of part tiles cannot place
    // tiles, so the update mode becomes tmumModifyTiles.
    void brushChanged(TSize brushSize);

    // --- maintenance: changes of the library that renumber the cells of
    // every map of the group, and changes of the maps' geometry ---
    // Each routine records its map and library changes in the recorders
    // given (null: not recorded), so that the caller can make them one
    // undoable step. A routine that answers false has changed nothing and
    // recorded nothing.
    //
    // Drops the tiles the set names (duplicates, tiles no map of the group
    // uses, empty tiles); the cells follow and show the same pixels. False
    // when a block needs a new tile and the library is full.
    bool optimize(TTileOptimizationSet tileOptimization, TTileLibraryModificationRecorder* libraryRecorder,
                  TTileMapModificationRecorder* mapRecorder);
    // Every mirrored cell of the group is matched afresh against the library
    // (a block without a match becomes a new tile, recorded when a library
    // recorder is given).
    bool resolveUnknownTileMirrors(ITileLibrary& library, TTileMapModificationRecorder* mapRecorder,
                                   TTileLibraryModificationRecorder* libraryRecorder = nullptr);
    // Every cell whose index i has a table entry other than i gets that
    // entry, in the orientation its pixels show; a block the new tile does
    // not show is matched afresh or becomes a new tile.
    bool remapTiles(const TTileIndexArray& indexTable, TTileMapModificationRecorder* mapRecorder,
                    TTileLibraryModificationRecorder* libraryRecorder = nullptr);
    // Old index -> new index in every map of the group, orientation kept;
    // one record per map that changed.
    void relocateTileIndexes(const std::map<int32_t, int32_t>& remapDictionary,
                             std::vector<std::unique_ptr<TMapModification>>& modifications);
    void relocateTileIndex(int32_t indexToReplace, int32_t replacement,
                           std::vector<std::unique_ptr<TMapModification>>& modifications);
    // A copy of the tile before position (1 .. tile count; tile 0 stays the
    // empty tile); false outside that, with a full library, a tile of
    // another size or a missing member of the group.
    bool insertTile(int32_t position, const TTile& tile, TTileMapModificationRecorder* mapRecorder,
                    TTileLibraryModificationRecorder* libraryRecorder);
    // Cells of the tile become empty, higher indexes move down; false for
    // tile 0 or a position outside the library.
    bool removeTile(int32_t position, TTileMapModificationRecorder* mapRecorder,
                    TTileLibraryModificationRecorder* libraryRecorder);
    // Removes the listed tiles (highest first); the cells of the others
    // follow. Cells of the listed tiles must show other tiles already. False
    // when no listed index is a removable tile.
    bool removeTiles(std::vector<int32_t> tileIndexes, TTileMapModificationRecorder* mapRecorder,
                     TTileLibraryModificationRecorder* libraryRecorder);
    // False unless both positions are tiles other than tile 0.
    bool moveTile(int32_t startPosition, int32_t destinationPosition, TTileMapModificationRecorder* mapRecorder,
                  TTileLibraryModificationRecorder* libraryRecorder);
    // The tiles equal to this one (in an allowed orientation) and it become
    // the lowest of them; false when there is none or it fails.
    bool joinDuplicateTiles(int32_t tileIndex, TTileMapModificationRecorder* mapRecorder,
                            TTileLibraryModificationRecorder* libraryRecorder);
    // Indexes 1 .. tile count - 1 that no map of the group uses, ascending.
    std::vector<int32_t> findUnusedTiles();
    bool isTileUsed(int32_t tileIndex);
    // Adds one per cell of this project's maps (a shared map once) at its
    // index; the counters grow to hold every index met.
    void updateTileUsage(std::vector<int32_t>& tileUsageCounters) const;
    // Empty when every cell of the group shows its tile; otherwise the text
    // naming the first cell that does not (project, layer, frame, "x:y").
    std::string checkIntegrity();
    // Every map turned or mirrored with the pixels, then every tile; a
    // quarter turn swaps map size and tile size of engine, library and grid.
    void rotate(TRotationMode rotation);
    void flip(TFlipMode flipMode);
    // Every cell of every map becomes the empty tile.
    void clearMapContents();
    // The library's alpha plane on or off, then every project of the group
    // follows and its maps are drawn again; false when the library cannot
    // switch (nothing changed then).
    bool enableAlpha(bool enable, int32_t alphaBitDepth);
    bool disableAlpha() { return enableAlpha(false, 8); }

private:
    friend class TTileMapEngineEventHandler;

    // The working state of one updateAfterMapCanvasModification call.
    struct TCanvasSyncState;
    void placeTileInCell(TCanvasSyncState& state, int32_t x, int32_t y);
    void modifyTileInCell(TCanvasSyncState& state, int32_t x, int32_t y);
    // Whether one more new tile may be made in this call; past the limit the
    // user is asked once.
    bool checkNewTileLimit(TCanvasSyncState& state);

    // This engine, or the engines of every open project of the group.
    std::vector<TTileMapEngine*> enginesOf(bool connectedProjects);
    // The layers with frames, top layer first.
    std::vector<TProjectLayer*> layersWithFrames() const;
    // Layer id -> map layer; found through a hash map.
    std::unordered_map<std::string, std::unique_ptr<TTileMapLayer>> FTileMapsPerLayer;
    bool rebuildOneMap(TProjectLayer& layer, int32_t mapIndex, TTileMapModificationRecorder* mapRecorder,
                       TTileLibraryModificationRecorder* libraryRecorder);
    void renderTiles(TProjectLayer& layer, int32_t mapIndex, const TRectangle& tileArea,
                     const TTileIndexSet* tileIndexes);

    TProject* FProject = nullptr;
    std::shared_ptr<ITileLibrary> FTileLibrary;
    int32_t FTileWidth = 16;
    int32_t FTileHeight = 16;
    int32_t FMapWidth = 16;
    int32_t FMapHeight = 16;
    bool FSyncModeEnabled = true;
    bool FDuplicateModeEnabled = false;
    TNewTilesEditMode FNewTilesEditMode = TNewTilesEditMode::ntemCreateTiles;
    TExistingTilesEditMode FExistingTilesEditMode = TExistingTilesEditMode::etemModify;
    TTileMapUpdateMode FUpdateMode = TTileMapUpdateMode::tmumModifyTiles;
    TTileIndexDisplayMode FShowTileIndexesOnCanvas = TTileIndexDisplayMode::tidmNone;
    TExportSettings FExportSettings;
    TTileSetDisplaySettings FTileSetDisplaySettings;
    std::unique_ptr<TConnectedMapProjects> FConnectedMapProjects;
    TRectangle FCanvasPropagationArea;
    TGrid FGrid;
    // Registered with the application event queue while the engine lives;
    // the queue owns it.
    TTileMapEngineEventHandler* FEventHandler = nullptr;
};

} // namespace qv
