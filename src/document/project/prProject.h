#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "document/project/apProjectPresetTypes.h"
#include "document/project/prProjectSettings.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apScaling.h"
#include "platform/apAviCompressOptions.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TAppEventHandler;
class TBooleanMap;
class TColorConstraintSettings;
class TFrame;
class TColorTable;
class TFramePlanes;
class TFrameSettings;
class TGradient;
class TGradientCollection;
class TGridSettings;
class TOperationHistory;
class TPixelSelection;
class TProject;
class TProjectLayer;
class TProjectLayerStack;
class TStencil;
class TSymmetry;
class TTimeLine;
enum class TFramePaletteStorageMode;
enum class TShapeFillMode : uint8_t;

// Parts of a project that later subsystems own and build. The project holds
// them through these pointers and creates them through the factories below;
// until a subsystem installs its factory a project has none of them.
class TTileMapEngine;
class TBrushContainer;
class TProjectPlayback;
class TPatternDrawProcessor;
class TStereoDrawProcessor;
class TCanvasElementStack;
class TFloatingPixelDefinition;
class TBitmapFont;

template <class T> using TProjectPartPtr = std::unique_ptr<T, void (*)(T*)>;
template <class T> TProjectPartPtr<T> noProjectPart() {
    return TProjectPartPtr<T>(nullptr, [](T*) {});
}

// The factories of those parts; each may be left empty.
struct TProjectPartFactories {
    TProjectPartPtr<TBrushContainer> (*createBrushContainer)(TProject& project) = nullptr;
    TProjectPartPtr<TProjectPlayback> (*createPlayback)(TProject& project) = nullptr;
    TProjectPartPtr<TCanvasElementStack> (*createCanvasElementStack)(TProject& project) = nullptr;
    // Adds the shared elements; not called for a hidden project.
    void (*addSharedCanvasElements)(TProject& project) = nullptr;
    TProjectPartPtr<TFloatingPixelDefinition> (*createFloatingPixelDefinition)(TProject& project) = nullptr;
    TProjectPartPtr<TStereoDrawProcessor> (*createStereoDrawProcessor)(TProject& project) = nullptr;
    TProjectPartPtr<TPatternDrawProcessor> (*createPatternDrawProcessor)(TProject& project) = nullptr;
    TProjectPartPtr<TBitmapFont> (*createBitmapFont)(TProject& project) = nullptr;
    // The brush container's own unsaved flag.
    bool (*isBrushContainerUnsaved)(const TBrushContainer& container) = nullptr;
    // Whether the stereo processor's mode is not "none", and is "smart copy".
    bool (*isStereoDrawingEnabled)(const TStereoDrawProcessor& processor) = nullptr;
    bool (*isStereoDrawingSmartCopyEnabled)(const TStereoDrawProcessor& processor) = nullptr;
    // The pattern cell size.
    TPoint (*getPatternSize)(const TPatternDrawProcessor& processor) = nullptr;
    // The tile-map engine keeps connected projects in sync, and whether all
    // of them are loaded (it reports the missing ones itself).
    bool (*isTileMapEngineInSyncMode)(const TTileMapEngine& engine) = nullptr;
    bool (*areAllConnectedProjectsLoaded)(TTileMapEngine& engine) = nullptr;
    // Whether a floating selection is active.
    bool (*isFloatingSelectionActive)(const TFloatingPixelDefinition& definition) = nullptr;
};
void setProjectPartFactories(const TProjectPartFactories& factories);
const TProjectPartFactories& getProjectPartFactories();

enum class TFileNameLabelMode { fnlmProjectOnly, fnlmImageAnimIfNoProject, fnlmAll };

// How a merge of layers treats palettes, effects and the background.
enum class TLayerFlatteningOption {
    lfoUseDestinationLayerPalette,
    lfoUseOptimizedPalette,
    lfoFlattenOnStack,
    lfoFlattenEffects,
    lfoUseEffectsOfAllLayers,
    lfoFlattenToBackgroundColor
};
class TLayerFlatteningOptions {
public:
    TLayerFlatteningOptions() = default;
    TLayerFlatteningOptions(std::initializer_list<TLayerFlatteningOption> options) {
        for (auto option : options)
            include(option);
    }
    bool contains(TLayerFlatteningOption option) const { return (FBits & bit(option)) != 0; }
    void include(TLayerFlatteningOption option) { FBits = static_cast<uint8_t>(FBits | bit(option)); }

private:
    uint8_t FBits = 0;
    static uint8_t bit(TLayerFlatteningOption option) {
        return static_cast<uint8_t>(1u << static_cast<int>(option));
    }
};

// The open document: its layers and frames, undo history, selections,
// settings and the working copies that painting needs. Frames count from 1.
class TProject {
public:
    // At most this many frames.
    static constexpr int32_t kMaxFrameCount = 9999;

    // A hidden project (a project file shown as a layer effect) has no
    // floating selection and no canvas elements.
    explicit TProject(bool hiddenUsageMode = false);
    virtual ~TProject();
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // Size and frames.
    int32_t getWidth(bool givePatternSizeIfEnabled = false) const;
    int32_t getHeight(bool givePatternSizeIfEnabled = false) const;
    // Starts at 0, 0.
    TRectangle getSizeAsRectangle(bool givePatternSizeIfEnabled = false) const;
    int32_t getFrameCount() const;
    bool setFrameCount(int32_t newFrameCount);
    // Resizes every layer to width x height pixels and frameCount frames
    // (1 .. kMaxFrameCount); new frames take the delay of the frame before.
    // False, the project as it was, when a size is out of range or the
    // memory cannot be had.
    bool setSize(int32_t width, int32_t height, int32_t frameCount);
    // Switches the alpha plane on (derived from the transparent colours,
    // values of alphaBitDepth bits) or off; false when it cannot be made.
    bool enableAlpha(bool enable, int32_t alphaBitDepth);
    // False, the project as it was, when the layers cannot take the frame or
    // the frame count would reach 10000.
    bool insertFrame(int32_t frameIndexToInsertBefore, bool copyPrevious);
    bool insertFrames(int32_t frameIndexToInsertBefore, int32_t numberOfFramesToInsert, bool copyPrevious);
    void removeFrames(int32_t frameIndexToRemoveFrom, int32_t numberOfFramesToRemove);

    // Active frame.
    int32_t getActiveFrameIndex() const { return FActiveFrameIndex; }
    int32_t getActiveFrameIndexWithPlayback() const;
    void setActiveFrameIndex(int32_t frameIndex);
    void selectNextFrame();
    void selectPreviousFrame();
    // frameIndex + delta, wrapped into 1 .. frame count.
    int32_t calculateDeltaFrameIndex(int32_t frameIndex, int32_t delta) const;
    TFrameSettings& getActiveFrameSettings() const;

    // Layers and planes.
    const std::string& getActiveLayerId() const;
    bool isAlphaEnabled() const;
    TFramePlanes* getCurrentLayerPlanes() const;
    TFrameContainer* getSelectedLayerFrameContainer(TFrameContainerType planeType) const;
    TFrameContainer* getSelectedLayerFrameContainer() const;
    // Frame idx (wrapped) of the plane of the current layer planes; null without that plane.
    TFrame* getFramePlane(int32_t idx, TFrameContainerType planeType) const;
    TFrame* getSelectedFramePlane() const;
    TFrame* getSelectedFramePlane(TFrameContainerType planeType) const;
    TFrame* getSelectedFramePlane(int32_t idx) const;
    TFrame* getCurrentAlphaPlaneFrame(bool onlyIfNotMainEditPlane) const;

    // Modes.
    bool isTileMappingEnabled() const { return projectType == TProjectType::ptTileMap; }
    bool isFontProject() const { return projectType == TProjectType::ptBitmapFont; }
    bool isPatternDrawingEnabled() const { return FPatternDrawingEnabled && FPatternDrawProcessor; }
    bool isStereoDrawingEnabled() const;
    bool isStereoDrawingSmartCopyEnabled() const;
    bool isPixelSelectionEnabled() const;

    // Size, transformations and mode switches; each keeps the modification
    // map, the pixel selection, the spare frame, the fixed background and the
    // backups in step with the layers.
    // Crops to the area, widened to whole tiles in a tile-map project and
    // clipped to the picture; nothing (true) when that is empty or the whole
    // picture. False, the project as it was, when the memory cannot be had.
    bool crop(const TRectangle& area);
    // Quarter turns swap width and height. False, the project as it was,
    // when the layers cannot take the turned size.
    bool rotate(TRotationMode rotation);
    void flip(TFlipMode flipMode);
    void disableAlpha() { enableAlpha(false, 8); }
    // The settings' alpha depth, the alpha planes' gray tables and the alpha gradients.
    void setAlphaBitDepth(int32_t alphaBitDepth);
    // Gives the project a tile-map engine of the picture's size in tiles;
    // the caller sets the project type first.
    bool initTileMappingEnine(int32_t tileWidth, int32_t tileHeight);
    // Frees the engine, makes the project an ordinary one and clears the history.
    void removeTileMapEngine();
    // On: the picture becomes the pattern cell repeated over the pattern
    // processor's repeat counts; off: the picture is cropped to the first
    // cell. False when it cannot be switched (nothing changed then), or when
    // a spare frame could not follow (it is gone then).
    bool enablePatternDrawing(bool enable);
    // Repeats the area of the first cell over every cell, on every plane of
    // every layer with frames, in frame frameIdx (every frame for -1).
    void applyTiling(int32_t frameIdx, const TRectangle& modifiedArea);
    // Fills the new planes from the old ones (every frame), aligned to whole
    // tiles in a tile-map project.
    bool resizePlanes(const TFramePlanes& framePlanes, TFramePlanes& newFramePlanes,
                      TScaling::TResizeMode resizeMode, TScaling::TSampleMode sampleMode, bool dither,
                      uint8_t fillColor, int32_t transparentColor);
    // On: a frame of the picture's size for the colour-constraint marks; off: none.
    void enableIndicatorLayer(bool enable);
    // The grid positions snap to, the grid of dotted lines, or null.
    const TGrid* getActiveSnapGrid() const;
    const TGrid* getActiveDotSnapGrid() const;
    // The shape fill mode a fill tool starts with.
    TShapeFillMode getProposedShapeFillType() const;

protected:
    // Sizes new planes for a mode switch; false when the memory cannot be had.
    virtual bool allocateFramePlanes(TFramePlanes& planes, TPlaneTypeSet planeTypes, int32_t width,
                                     int32_t height, int32_t frameCount);

public:
    // The colour (or the alpha plane's) gradients.
    TGradientCollection& getGradients();
    TGradientCollection& getGradients(TFrameContainerType plane);
    // The transparent colour of the first animation layer; -1 for none.
    int32_t getTransparentColorIndex() const;
    void setTransparentColorIndex(int32_t index);
    // With alpha on: index 0 while the alpha plane is edited, else the
    // project's transparent colour; with alpha off the transparent colour of
    // the layer being painted on.
    bool isIndexTransparent(uint8_t index) const;

    // Palettes, gradients and colour work over frame ranges.
    // Sets a colour table (for every layer while all layers share one),
    // passes it on to connected tile-map projects when asked, and lets the
    // colour gradients follow the active frame's table.
    void setColorPalette(const std::string& layerId, int32_t frameIndex, const TRGBTable8& palette,
                         TFramePaletteStorageMode storageMode, bool forwardToDependentProjects);
    // The gray table of every alpha frame; the alpha gradients follow it.
    void setAlphaPalette(const TRGBTable8& palette);
    // Adds the gradient over the whole palette and selects it.
    void initColorGradients();
    // Replaces the alpha gradients by the four ramps of the alpha depth.
    void initAlphaGradients();
    // The gradients of the plane take the colours of the active frame's table of that plane.
    void updateGradients(TFrameContainerType planeType);
    // Reduces the frames of the range in the chosen layers to a common, a
    // per-frame or the active frame's colour table; one undo step.
    void reduceColors(TFrameLayerSelection layerSelection, int32_t firstFrame, int32_t lastFrame,
                      TColorPaletteSelectionMode colorPaletteSelectionMode, bool dither, int32_t colorCount);
    // The distinct colours (not indexes) used in the frames of the range.
    int32_t countColors(TFrameLayerSelection layerSelection, int32_t firstFrame, int32_t lastFrame);
    // Moves the pixels of the range to their frame's table (dithered), or to
    // the gradient's colours within the pixel selection; one undo step.
    void remapColors(int32_t firstFrame, int32_t lastFrame, TFrameLayerSelection layerSelection,
                     const TGradient* gradient, bool dither);
    // Reverses the order of the frames of the range in the chosen layers;
    // delays and timeline entries follow when every layer with frames was reversed.
    void revertFrames(int32_t firstFrame, int32_t lastFrame, TFrameLayerSelection layerSelection);
    void revertFrameBookmarksAndDelays(int32_t firstFrame, int32_t lastFrame);
    // Pixels of alpha 0 take their layer's transparent colour.
    void applyTransparentColorForZeroAlpha(bool storeUndo);
    // The first animation layer has a transparent colour.
    bool isMainLayerTransparent() const;

    // File names.
    const std::string& getFileName() const { return FFilename; }
    // A ".qvp" name keeps its folder; any other is reduced to its bare name.
    void setFileName(const std::string& fileName);
    // The name has a folder and that file exists.
    bool hasProjectFile() const;
    std::string getFilenameShortLabel(TFileNameLabelMode filenameLabelMode) const;

    // Unsaved changes: the project's flag or the brush container's.
    bool getUnsavedChanges() const;
    // Tells the windows every time. Clearing it marks the history's current
    // position as the saved one.
    void setUnsavedChanges(bool value);

    // Copies the project file to "<name>-backup#<n>.qvp" (1 the newest) once
    // the settings' interval has passed since the last rotation.
    void rotateBackups();
    // Milliseconds of a monotonic clock; tests replace it.
    using TClock = uint64_t (*)();
    static void setClock(TClock clock);

    void clearModificationMap();
    // Smooths the outline of the change marked in the modification map in
    // frame frameIdx of the active layer, within the corners (any order),
    // against the active-frame backups and inside the pixel selection; the
    // map then also marks the smoothed pixels. Answers the area worked on,
    // empty when there is nothing to smooth or no smoothing is installed.
    TRectangle antiAlias(int32_t frameIdx, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // Active-frame backups.
    void backupActiveFrameData();
    void backupActiveFrameData(const TRectangle& area);
    void backupActiveFrameData(TFrameContainerType plane);
    void backupActiveFrameData(TFrameContainerType plane, const TRectangle& area);
    void backupFrameData(int32_t frameIdx);
    void backupFrameData(TProjectLayer* layer, int32_t frameIdx);
    void backupFrameData(TProjectLayer* layer, int32_t frameIdx, const TRectangle& area);
    void backupFrameData(TProjectLayer* layer, int32_t frameIdx, const TRectangle& area,
                         TFrameContainerType plane);
    // The operation history's end of every step: the backups take the whole
    // active frame, and nothing else follows (a stencil-based selection stays
    // as the step left it).
    void refreshActiveFrameCopy();
    TFrame* getPlaneBackupFrame(TFrameContainerType planeType) const;
    TFrame* getPlaneBackupFrameSelected() const;
    // Corners in any order; clipped to the picture.
    void restoreFramePlanes(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void restoreFramePlanes(const TRectangle& area);
    // The pixels of the area and the current colour table of the layer's
    // frame back from the backup frames: undoes a change made after
    // backupFrameData(layer, frameIdx, area) that could not be recorded.
    void restoreFrameData(TProjectLayer* layer, int32_t frameIdx, const TRectangle& area);
    void restoreNotInPixelSelection(int32_t frameIdx, const TRectangle& area);
    void restoreNotInPixelSelection(TProjectLayer* layer, int32_t frameIdx, const TRectangle& area);

    // Pixel selection and stencil.
    bool enablePixelSelection(bool enable);
    bool restorePixelSelection();
    void backupPixelSelection();
    void backupPixelSelection(const TRectangle& area);
    void restorePixelSelectionFromBackup(const TRectangle& area);
    void applyStencilToMask();

    // Clears to color and alpha (-1 keeps that plane), or restores the fixed background.
    void clearFrame(int32_t index, int32_t color, int32_t alpha);
    void clearFrame(TProjectLayer* layer, int32_t index, int32_t color, int32_t alpha);

    // Spare frame.
    bool createSpareFrame();
    void deleteSpareFrame();
    bool isSpareFrameEnabled() const { return FSpareFrame != nullptr; }
    TFrame* getSpareFrame(TFrameContainerType planeType) const;
    TFramePlanes* getSpareFramePlanes() const { return FSpareFrame.get(); }
    // Takes planes of the picture's size as the spare frame; planes of
    // another size (or none) leave the project without one.
    void setSpareFramePlanes(std::unique_ptr<TFramePlanes> planes);
    bool swapFrameWithSpareFrame(TProjectLayer* layer, int32_t frameIndex);
    bool copyFrameToSpareFrame(TProjectLayer* layer, int32_t frameIndex);
    bool copySpareFrameToFrame(TProjectLayer* layer, int32_t frameIndex);

    // Fixed background.
    bool fixBackGround(bool enable);
    void releaseFixedBackground();
    bool isBackgroundFixed() const { return FFixedBackground != nullptr; }
    TFramePlanes* getFixedBackground() const { return FFixedBackground.get(); }
    void restoreBackground(int32_t x, int32_t y, int32_t width, const uint8_t* maskData, uint8_t maskByte);
    void restoreBackground(int32_t x, int32_t y, int32_t width, const uint8_t* maskData, uint8_t maskByte,
                           uint8_t* outColor, uint8_t* outAlpha);

    // Owned parts.
    const std::string& getUid() const { return FUid; }
    void setUid(const std::string& uid) { FUid = uid; }
    TProjectLayerStack& getLayerStack() const { return *FLayerStack; }
    // False only while the project is being torn down.
    bool hasLayerStack() const { return FLayerStack != nullptr; }
    TOperationHistory& getOperationHistory() const { return *FOperationHistory; }
    TPixelSelection& getPixelSelection() const { return *FPixelSelection; }
    TStencil& getStencil() const { return *FStencil; }
    TBooleanMap& getModificationMap() const { return *FModificationMap; }
    TTimeLine& getTimeLine() const { return *FTimeLine; }
    TSymmetry& getSymmetry() const { return *FSymmetry; }
    TProjectSettings& getProjectSettings() { return FProjectSettings; }
    const TProjectSettings& getProjectSettings() const { return FProjectSettings; }
    TSnapGrid& getLockGrid() const { return *FLockgrid; }
    TColorConstraintSettings& getColorConstraintSettings() const { return *FColorConstraintSettings; }
    TFrame* getIndicatorLayer() const { return FIndicatorLayer.get(); }
    TTileMapEngine* getTileMapEngine() const { return FTileMapEngine.get(); }
    TBrushContainer* getBrushContainer() const { return FBrushContainer.get(); }
    TProjectPlayback* getPlayback() const { return FPlayback.get(); }
    TPatternDrawProcessor* getPatternDrawProcessor() const { return FPatternDrawProcessor.get(); }
    TStereoDrawProcessor* getStereoDrawProcessor() const { return FStereoDrawProcessor.get(); }
    TCanvasElementStack* getCanvasElementStack() const { return FCanvasElementStack.get(); }
    TFloatingPixelDefinition* getFloatingPixelDefinition() const { return FFloatingPixelDefinition.get(); }
    TBitmapFont* getBitmapFont() const { return bitmapFont.get(); }
    int32_t getPlaybackFrame() const { return FPlaybackFrame; }
    void setPlaybackFrame(int32_t frame) { FPlaybackFrame = frame; }
    // Set by the playback while it runs.
    bool isPlaybackRunning() const { return FPlaybackRunning; }
    void setPlaybackRunning(bool running) { FPlaybackRunning = running; }
    const std::string& getWindowLayoutName() const { return FWindowLayoutName; }
    void setWindowLayoutName(const std::string& name) { FWindowLayoutName = name; }
    float getFileVersion() const { return FFileVersion; }
    void setFileVersion(float version) { FFileVersion = version; }
    uint64_t getLastBackupTime() const { return FLastBackupTime; }

    // Public state that other subsystems read and write.
    uint64_t lastSaveTime = 0;
    float ZoomLevel = 1.0f;
    float ZoomValueZSP = 1.0f;
    float ZoomLevelAnimWindow = 1.0f;
    TFloatPoint zoomCenter;
    TFrameExportSettings frameExportSettings;
    int32_t integerId = 0;
    std::unique_ptr<TGridSettings> gridSettings;
    // Frame delays in milliseconds by frame number; entry 0 is the delay a
    // frame inserted before frame 1 takes.
    TDelays delays{};
    std::string animationFileName;
    std::string animationFileType;
    int32_t spriteSheetRows = 0;
    TProjectType projectType = TProjectType::ptUnspecified;
    TProjectPartPtr<TBitmapFont> bitmapFont = noProjectPart<TBitmapFont>();
    TLightTableSettings lightTableSettings;
    // The compression of the last AVI save, and whether it was chosen: a
    // save through the save dialog asks for it again.
    TAVICompressOptions AviCompressOptions;
    bool AviCompressOptionsDefined = false;

protected:
    // For tests that need a layer stack which fails on demand: the stack
    // the project is built with.
    struct TWithLayerStack {};
    TProject(TWithLayerStack, std::unique_ptr<TProjectLayerStack> (*createStack)(TProject*),
             bool hiddenUsageMode);

private:
    std::unique_ptr<TProjectLayerStack> FLayerStack;
    std::array<std::unique_ptr<TGradientCollection>, 2> FGradients;
    // The output settings of the project.
    TProjectSettings FProjectSettings{this};

    void create(bool hiddenUsageMode);
    // Creates, resizes or frees the backups; false when a resize failed.
    bool keepBackupsSized();
    // Copies the area of one plane of the layer's frame into its backup;
    // the area copied, empty when nothing was.
    TRectangle copyIntoBackup(TProjectLayer* layer, int32_t frameIdx, const TRectangle& areaToCopy,
                              TFrameContainerType plane);
    int32_t wrapIndex(int32_t index, int32_t limit) const;
    bool isFloatingSelectionActive() const;
    // The frame of the layer for one plane, or null.
    static TFrame* layerFrame(TProjectLayer* layer, TFrameContainerType plane, int32_t frameIdx);
    void sendProjectEvent(int32_t element);

    std::string FUid;
    std::string FFilename;
    bool FUnsavedChanges = false;
    int32_t FActiveFrameIndex = 0;
    std::unique_ptr<TOperationHistory> FOperationHistory;
    std::unique_ptr<TPixelSelection> FPixelSelection;
    std::unique_ptr<TStencil> FStencil;
    TProjectPartPtr<TFloatingPixelDefinition> FFloatingPixelDefinition =
        noProjectPart<TFloatingPixelDefinition>();
    std::unique_ptr<TBooleanMap> FModificationMap;
    std::unique_ptr<TFramePlanes> FFixedBackground;
    std::unique_ptr<TFrame> FIndicatorLayer;
    TProjectPartPtr<TTileMapEngine> FTileMapEngine = noProjectPart<TTileMapEngine>();
    std::unique_ptr<TSnapGrid> FLockgrid;
    std::unique_ptr<TColorConstraintSettings> FColorConstraintSettings;
    // Monotonic milliseconds; 0 until the first rotation.
    uint64_t FLastBackupTime = 0;
    TProjectPartPtr<TBrushContainer> FBrushContainer = noProjectPart<TBrushContainer>();
    TProjectPartPtr<TPatternDrawProcessor> FPatternDrawProcessor = noProjectPart<TPatternDrawProcessor>();
    bool FPatternDrawingEnabled = false;
    TProjectPartPtr<TStereoDrawProcessor> FStereoDrawProcessor = noProjectPart<TStereoDrawProcessor>();
    int32_t FPlaybackFrame = -1;
    bool FPlaybackRunning = false;
    std::unique_ptr<TTimeLine> FTimeLine;
    std::unique_ptr<TSymmetry> FSymmetry;
    TProjectPartPtr<TCanvasElementStack> FCanvasElementStack = noProjectPart<TCanvasElementStack>();
    std::unique_ptr<TFrame> FBackupColorFrame;
    std::unique_ptr<TFrame> FBackupAlphaFrame;
    TAppEventHandler* FEventHandler = nullptr;
    std::string FWindowLayoutName;
    std::unique_ptr<TFramePlanes> FSpareFrame;
    float FFileVersion = 8.0f;
    TProjectPartPtr<TProjectPlayback> FPlayback = noProjectPart<TProjectPlayback>();
};

// The caption of a new unnamed project: the translated "Untitled", a blank
// and the running number of unnamed projects, which then advances.
std::string nextUntitledName();

// The project being edited, or null; the main window sets it.
TProject* getCurrentProject();
void setCurrentProject(TProject* project);

// The program-wide colour table of the palette windows, made and freed in the
// start-up and shut-down order. getSharedColorTable loads it with the active
// frame's table of the current project (gray only while the alpha plane is
// edited), or with the default palette without a current project; null
// outside its lifetime.
void createSharedColorTable();
void freeSharedColorTable();
TColorTable* getSharedColorTable();

} // namespace qv
