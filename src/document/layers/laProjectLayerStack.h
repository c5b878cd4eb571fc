#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "core/suRectangleList.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectOverlays.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apItemSelection.h"

namespace qv {

class TBaseBitmap;
class TProject;

// The layers of a project, from the top (position 0) to the bottom, a group
// directly followed by all of its members. It keeps the active layer and the
// layer selection in step, gives every layer with frames the same planes,
// size and frame count, and holds the layer-wide settings: planes shown and
// edited, background, solo mode and the project overlays.
class TProjectLayerStack {
public:
    static constexpr int32_t kMaxLayerCount = 256;
    // The layer id that setColorPalette reads as every layer.
    static constexpr const char* kAllLayersId = "allLayers";

    enum class TFilterOption { foNotLocked, foVisible, foIncludeLayersOfSelectedGroups };
    class TFilterOptions {
    public:
        TFilterOptions() = default;
        TFilterOptions(std::initializer_list<TFilterOption> options) {
            for (auto option : options)
                include(option);
        }
        bool contains(TFilterOption option) const { return (FBits & bit(option)) != 0; }
        void include(TFilterOption option) { FBits = static_cast<uint8_t>(FBits | bit(option)); }

    private:
        uint8_t FBits = 0;
        static uint8_t bit(TFilterOption option) {
            return static_cast<uint8_t>(1u << static_cast<int>(option));
        }
    };
    using TActiveLayerChangedCallback = std::function<void(TProjectLayer*)>;
    using TLayerList = std::vector<TProjectLayer*>;

    // 16 x 16 pixels, one frame, the colour plane, and one animation layer
    // that is active and selected; the four project overlays.
    explicit TProjectLayerStack(TProject* project);
    virtual ~TProjectLayerStack();
    TProjectLayerStack(const TProjectLayerStack&) = delete;
    TProjectLayerStack& operator=(const TProjectLayerStack&) = delete;

    // Creating and placing layers. Each gives null, the list unchanged, when
    // the stack is full or the new layer's planes cannot be sized.
    // A new layer of the stack's size, frame count and planes, taking the
    // colour tables and transparent colour of the active (else the topmost)
    // animation or image layer; not yet in the list.
    std::unique_ptr<TProjectLayer> createLayer(TProjectLayer::TLayerType layerType);
    TProjectLayer* appendLayer(TProjectLayer::TLayerType layerType);
    // On an open group with addGroupAsSubGroup: the group's first member;
    // otherwise directly above layerToInsertOn with its parent (at the bottom
    // for null or a layer of another stack).
    TProjectLayer* insertLayer(TProjectLayer* layerToInsertOn, TProjectLayer::TLayerType layerType,
                               bool addGroupAsSubGroup);
    // A copy directly above the source (caption with a trailing apostrophe,
    // a new id); position receives its place, -1 on failure.
    TProjectLayer* duplicateLayer(TProjectLayer* layerToDuplicate, int32_t& position);
    // Destroys the layer after activating the one below it, else the one
    // above. The last animation layer is never removed: false then, and for a
    // layer of another stack.
    bool removeLayer(TProjectLayer* layer);
    // Destroys every layer not in the list and takes the list's order. Only
    // layers of this stack count, each once; false, nothing changed, when
    // that leaves no animation layer. When the active layer goes, the first
    // layer of the list becomes active.
    bool setLayers(const TLayerList& newLayersList);

    // Finding layers.
    const std::vector<std::unique_ptr<TProjectLayer>>& getLayers() const { return FLayers; }
    int32_t getCount() const { return static_cast<int32_t>(FLayers.size()); }
    // Raises std::out_of_range outside 0 .. count - 1.
    TProjectLayer* getLayer(int32_t position) const {
        return FLayers.at(static_cast<size_t>(position)).get();
    }
    TProjectLayer* getLayerById(const std::string& id) const;
    int32_t getLayerPosition(const TProjectLayer* layer) const;
    int32_t getLayerPosition(const std::string& id) const;
    // The first layer below the given one of one of the types (every type for
    // the empty set); empty when there is none.
    std::string getNextLayerId(const std::string& layerIdBefore, TLayerTypeSet layerTypes) const;
    std::string getPreviousLayerId(const std::string& layerId) const;
    TProjectLayer* getPreviousLayer(const TProjectLayer* layer) const;
    TProjectLayer* getNextLayer(const TProjectLayer* layer) const;
    TProjectLayer* getFirstAnimationLayer() const;
    TProjectLayer* getActiveLayer() const { return FActiveLayer; }
    // The active layer when it has frames, else the nearest layer with frames
    // below it (a group's own members first), else above it.
    TProjectLayer* getActiveLayerWithFrames() const;
    TLayerList getLayers(TFrameLayerSelection layerSelection, TLayerTypeSet layerTypes,
                         TFilterOptions filterOptions) const;
    // In the order of the ids, null for an id no layer has.
    TLayerList getLayers(const std::vector<std::string>& ids) const;
    std::vector<std::string> getLayerIds(TFrameLayerSelection layerSelection, TLayerTypeSet layerTypes,
                                         TFilterOptions filterOptions) const;
    int32_t getLayerCount(TFrameLayerSelection layerSelection, TLayerTypeSet layerTypes,
                          TFilterOptions filterOptions) const;
    // Every layer the given one is an ancestor of, in stack order.
    TLayerList getChildLayers(const TProjectLayer* layer) const;
    // The topmost effectively visible layer with a visible pixel at (x, y) in
    // the frame, starting at startLayer when given; null when none.
    TProjectLayer* getFirstNonTransparentLayer(int32_t frameIndex, int32_t x, int32_t y,
                                               const TProjectLayer* startLayer) const;

    // Queries.
    int32_t getNumberOfAnimationLayers() const;
    bool hasOpaqueLayer() const;
    bool isAllLayersLocked() const;
    bool isLayerEffectivelyLocked(const std::string& layerId) const;
    static bool haveAllLayersFullOpacity(const TLayerList& layers);
    static bool haveBlendModesToFlatten(const TLayerList& layers);
    int32_t getLowestLayerTransparentColorIndex(TFrameLayerSelection layerSelection) const;
    bool isLayerTransparentColorsEqual(TFrameLayerSelection layerSelection) const;
    // The bounds of the opaque pixels of the frames over the selected layers.
    TRectangle findMinOpaqueArea(TFrameLayerSelection layerSelection,
                                 const std::vector<int32_t>& frameIndices) const;
    bool isColorIndexWhiteOnActiveLayer(int32_t index) const;
    TRectangle getSizeAsRectangle() const { return TRectangle::fromValues(0, 0, FWidth, FHeight); }
    bool isLayerColorPalettesEqual() const { return FLayerColorPalettesEqual; }
    void setLayerColorPalettesEqual(bool value) { FLayerColorPalettesEqual = value; }
    // Whether every layer with frames has one colour table in all frames,
    // equal to the topmost animation layer's; not stored.
    bool scanIfLayerColorPalettesEqual() const;
    // Sets the flag from that scan, but only where every animation layer
    // also says its frames share one table: a table set on one frame reaches
    // the other frames of a layer by the layer's own flag.
    void updateLayerColorPalettesEqualByScan();
    // Every layer has an id of its own, every group is directly followed by
    // all of its members, and every parent id names a group of the stack
    // without forming a cycle.
    bool isGroupStructureValid() const;
    // Makes the structure valid for layers read from outside: missing or
    // repeated ids are replaced, parent ids that name no group or close a
    // cycle are cleared, then every group's members are moved behind it,
    // keeping their order. A valid stack stays as it is.
    void repairGroupStructure();

    // Active layer and selection.
    // Activates a layer of this stack (selecting it alone with
    // resetSelection or when nothing is selected) and opens its groups.
    void setActiveLayer(TProjectLayer* layer, bool resetSelection);
    void gotoNextLayer();
    void gotoPreviousLayer();
    void selectAll();
    void selectNone();
    void invertSelection();
    void selectVisible();
    void selectLocked();
    // The selection's flags into the layers; an active layer left out of the
    // selection gives way to the nearest selected layer below, else above.
    void storeSelectionStatesToLayers();
    // The layers' flags into the selection; positions beyond the last layer are cleared.
    void readSelectionStatesFromLayers();
    TItemSelection& getSelection() { return FSelection; }
    const TItemSelection& getSelection() const { return FSelection; }
    void setSelectedVisible(bool visible, TProjectLayer* targetLayer);
    void lockSelected(bool lock, TProjectLayer* targetLayer);
    void enableOnionSkinForSelected(bool enable, TProjectLayer* targetLayer);
    void setOnActiveLayerChangedCallback(TActiveLayerChangedCallback callback) {
        FOnActiveLayerChangedCallback = std::move(callback);
    }

    // Planes.
    TPlaneEditMode getPlaneEditMode() const { return FPlaneEditMode; }
    // pemAlphaOnly becomes pemColorAndAlpha while the alpha plane is off.
    void setPlaneEditMode(TPlaneEditMode mode);
    // The alpha plane in the alpha-only edit mode, else the colour plane.
    TFrameContainerType getMainEditPlane() const;
    TPlaneTypeSet getEditablePlanes() const;
    TPlaneTypeSet getEnabledPlanes() const { return FEnabledPlanes; }
    TPlaneTypeSet getVisiblePlanes() const { return FVisiblePlanes; }
    void setVisiblePlanes(TPlaneTypeSet planes) { FVisiblePlanes = planes; }
    // Every layer with frames gets an alpha plane derived from its
    // transparent colour; false, no layer changed, when one cannot.
    bool addAlphaPlane(int32_t alphaBitDepth);
    void removeAlphaPlane();
    void setAlphaBitDepth(int32_t depth);
    void setColorPalette(const std::string& layerId, int32_t frameIndex, TFrameContainerType planeType,
                         const TRGBTable8& source, TFramePaletteStorageMode storageMode);
    void setTransparentColor(int32_t index);
    void autoConfigureBackgroundAndTransparency();

    // Frames and size, fanned out to every layer with frames. setFrameCount,
    // setDimensions, crop and rotate prepare every layer (and the merge
    // bitmap) first and change them only when all could be prepared: false,
    // nothing changed, when one could not. The frame inserts give false after
    // taking out what they inserted.
    bool insertFrame(int32_t frameIndexToInsertBefore, bool copyPrevious);
    bool insertFrames(int32_t frameIndexToInsertBefore, int32_t count, bool copyPrevious);
    void removeFrame(int32_t index);
    void removeFrames(int32_t first, int32_t count);
    void copyFrame(int32_t sourceIndex, int32_t destIndex);
    bool setFrameCount(int32_t newFrameCount);
    void clearFrame(int32_t index, bool clearSingleImageLayers);
    bool setDimensions(TPlaneTypeSet enabledPlanes, int32_t width, int32_t height, int32_t frameCount);
    // Nothing (true) for an area without positive size.
    bool crop(const TRectangle& area);
    void updateSizeInfo(int32_t width, int32_t height);
    bool rotate(TRotationMode rotation);
    void flip(TFlipMode flipMode);
    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    int32_t getFrameCount() const { return FFrameCount; }

    // Solo mode: one layer with its groups and members shown, the others
    // hidden; the visibility before is kept per solo layer.
    bool isSoloModeEnabled(const std::string& layerId) const;
    void enableSoloMode(const std::string& layerId);
    void restoreSoloModeLayers(const std::string& layerId);
    void emptySoloModeLayerStore() { FSoloLayerStorage.clear(); }

    // Effects.
    bool hasEffectsToBeRendered() const;
    TRectangle getEnlargedEffectRenderArea(const TRectangle& area) const;
    bool updateLoadedLayerProjects();
    bool isAllLayerProjectsLoaded() const;

    // Rendering hooks of the drawing framework, forwarded to every overlay.
    void prepareRendering();
    void collectAreasToRender(TRectangleList& list);
    void finalizeRendering();
    TProjectOverlays& getOverlays() { return *FOverlays; }
    TBaseBitmap& getMergeBitmap() const { return *FMergeBitmap; }
    TProject* getProject() const { return FProject; }

    TLayerBackgroundMode backGroundMode = TLayerBackgroundMode::lbmTransparencyPattern;
    // 0xRRGGBB, for lbmColor.
    uint32_t backgroundColor = 0;
    // For lbmPaletteIndex.
    int32_t backgroundColorIndex = 0;
    // The planes every layer with frames carries.
    TPlaneTypeSet FEnabledPlanes{TFrameContainerType::fctIndexedColor};

protected:
    // Every change of a layer's planes that needs memory runs through here;
    // false when it could not be made.
    virtual bool changePlanes(TProjectLayer& layer, const std::function<bool(TFramePlanes&)>& change);

private:
    std::vector<std::unique_ptr<TProjectLayer>> FLayers;
    TProjectLayer* FActiveLayer = nullptr;
    TPlaneTypeSet FVisiblePlanes{TFrameContainerType::fctIndexedColor};
    TPlaneEditMode FPlaneEditMode = TPlaneEditMode::pemColorOnly;
    std::unique_ptr<TBaseBitmap> FMergeBitmap;
    std::unique_ptr<TProjectOverlays> FOverlays;
    TItemSelection FSelection;
    int32_t FWidth = 16;
    int32_t FHeight = 16;
    int32_t FFrameCount = 1;
    TActiveLayerChangedCallback FOnActiveLayerChangedCallback;
    TProject* FProject = nullptr;
    bool FLayerColorPalettesEqual = true;
    // Solo layer id -> ids of the layers that were visible before.
    std::map<std::string, std::vector<std::string>> FSoloLayerStorage;

    TLayerList layersWithFrames() const;
    // Puts a new layer at the position (the end for the count or beyond).
    TProjectLayer* place(std::unique_ptr<TProjectLayer> layer, int32_t position);
    void updateFrameCountFromLayers();
    void sendActiveLayerEvent(bool before);
    // Prepares a change of every plane of every layer with frames and commits
    // them all only when every one could be prepared; false, with nothing
    // changed, when one could not.
    bool changeAllPlanesAtOnce(
        const std::function<bool(const TFrameContainer&, TFrameContainer::TPendingChange&)>& prepare);
    // The same for a change of every layer's plane set, size or frame count.
    bool changeAllLayersAtOnce(
        const std::function<bool(TFramePlanes&, TFramePlanes::TPendingDimensions&)>& prepare);
    // A merge bitmap of the new size, made aside (none when the size stays);
    // false when it cannot be had. The commit puts it in place.
    bool prepareMergeBitmap(int32_t width, int32_t height, std::unique_ptr<TBaseBitmap>& bitmap) const;
    void commitMergeBitmap(std::unique_ptr<TBaseBitmap>& bitmap);
};

} // namespace qv
