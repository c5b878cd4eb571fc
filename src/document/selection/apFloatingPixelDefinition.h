#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "document/layers/apLayerDataProvider.h"
#include "pixeldata/apFrameProvider.h"

namespace qv {

class TAppEventHandler;
class TBooleanMap;
class TFramePlanes;
class TProjectLayer;
class TProjectLayerStack;
class TTileMap;
class TTileMapEngine;

// The frames of one layer of a floating selection, served by a frame
// provider that owns them, with the layer's presentation settings and, in
// tile-map projects, one map excerpt per floating frame.
class TFloatingPixelLayer {
public:
    explicit TFloatingPixelLayer(const std::string& layerId);
    ~TFloatingPixelLayer();
    TFloatingPixelLayer(const TFloatingPixelLayer&) = delete;
    TFloatingPixelLayer& operator=(const TFloatingPixelLayer&) = delete;

    // A deep copy of the other layer's frames, maps and settings (the id
    // stays); false when the frames or a map cannot be copied.
    bool assign(const TFloatingPixelLayer& other);
    // Stores the excerpt tileArea of the map at mapIdx (entries before it
    // stay empty); false when there is no map or the excerpt is empty.
    bool setTileMapData(const TTileMap* sourceTileMap, int32_t mapIdx, const TRectangle& tileArea);

    const std::shared_ptr<IFrameProvider>& getFrameProvider() const { return FFrameProvider; }
    const std::string& getLayerId() const { return FLayerId; }
    void setLayerId(const std::string& value) { FLayerId = value; }
    // Entry i belongs to floating frame i; entry 0 is always empty.
    const std::vector<std::unique_ptr<TTileMap>>& getTileMaps() const { return FTileMaps; }
    bool containsTileMapData() const { return !FTileMaps.empty(); }
    // -1 until taken from a project layer.
    int32_t getOpacity() const { return FOpacity; }
    void setOpacity(int32_t value) { FOpacity = value; }
    const std::string& getCaption() const { return FCaption; }
    void setCaption(const std::string& value) { FCaption = value; }
    const std::string& getBlendModeId() const { return FBlendModeId; }
    void setBlendModeId(const std::string& value) { FBlendModeId = value; }

private:
    std::shared_ptr<IFrameProvider> FFrameProvider;
    std::string FLayerId;
    std::vector<std::unique_ptr<TTileMap>> FTileMaps;
    int32_t FOpacity = -1;
    std::string FCaption;
    std::string FBlendModeId;
};

// The pixel content of a floating selection: one layer per project layer the
// pixels came from, all of one size and frame count, and the mapping of the
// floating frames onto project frames. Shared through std::shared_ptr, so
// that overlays and tools may keep it after the selection let go of it.
class TFloatingPixelData : public ILayerDataProvider {
public:
    TFloatingPixelData() = default;
    ~TFloatingPixelData() override;
    TFloatingPixelData(const TFloatingPixelData&) = delete;
    TFloatingPixelData& operator=(const TFloatingPixelData&) = delete;

    // No layers, 0 x 0, no planes, no frames.
    void release();
    // Only the values; no layers.
    void setup(int32_t width, int32_t height, const std::vector<int32_t>& frameIndices,
               TPlaneTypeSet enabledFramePlanes, int32_t firstProjectFrameIndex, int32_t projectFrameCount);
    // Takes the pixels of area from the listed project frames (ascending) of
    // the layers; with a selection (project sized) the pixels outside it
    // become transparent. Layers without frames (and null entries) are left
    // out; false when none is left or anything cannot be made.
    bool setup(const std::vector<TProjectLayer*>& projectLayers, TTileMapEngine* tileMapEngine,
               const std::vector<int32_t>& projectFrameIndices, int32_t activeProjectFrame,
               int32_t projectFrameCount, const TBooleanMap* pixelSelection, const TRectangle& area,
               bool createTileMaps);
    // One layer holding the area part of the first frameIndices.size() frames.
    bool setup(TFramePlanes& framePlanes, const std::string& layerId,
               const std::vector<int32_t>& frameIndices, int32_t firstProjectFrameIndex,
               int32_t projectFrameCount, int32_t activeFrameIdx, const TRectangle& area,
               int32_t transparentColor);
    // One layer with the empty id holding a copy of every frame.
    bool setup(const TFramePlanes& framePlanes, int32_t transparentColor);
    bool assign(const TFloatingPixelData& other);

    // A layer with the data's planes, size and frame count.
    bool addLayer(const std::string& layerId, int32_t transparentColor);
    TFloatingPixelLayer* getLayer(const std::string& layerId) const;
    const std::vector<std::unique_ptr<TFloatingPixelLayer>>& getLayers() const { return FLayers; }
    void removeLayerIds();
    // Only when there is exactly one layer.
    void realignSingleLayer(const std::string& newId);

    // Frame mapping. Floating frames count from 1.
    int32_t getProjectFrameIndex(int32_t frameIdx) const;
    // The first floating frame on that project frame, or -1.
    int32_t getFrameIndex(int32_t projectFrameIdx) const;
    // The project frame that floating frame frameIdx is written to: its
    // project frame, unless an earlier floating frame lies there too (content
    // longer than the animation wraps onto its start). Only the first one is
    // shown on a project frame, so only that one is placed; -1 otherwise.
    int32_t getPlacedProjectFrameIndex(int32_t frameIdx) const;
    bool isValidProjectFrameIndex(int32_t projectFrameIdx) const {
        return getFrameIndex(projectFrameIdx) != -1;
    }
    int32_t getLastProjectFrameIndex() const;
    const std::vector<int32_t>& getFrameIndices() const { return FFrameIndices; }
    int32_t getFrameCount() const { return static_cast<int32_t>(FFrameIndices.size()); }
    int32_t getFirstProjectFrameIndex() const { return FFirstProjectFrameIndex; }
    void setFirstProjectFrameIndex(int32_t value) { FFirstProjectFrameIndex = value; }
    int32_t getProjectFrameCount() const { return FProjectFrameCount; }
    void setProjectFrameCount(int32_t value) { FProjectFrameCount = value; }
    int32_t getActiveFrameIndex() const { return FActiveFrameIndex; }
    bool containsTileMapData() const { return !FLayers.empty() && FLayers.front()->containsTileMapData(); }

    // Every provider serves the floating frame on that project frame (a
    // cleared, transparent frame where there is none).
    void setActiveProjectFrameIndex(int32_t projectFrameIndex);
    void setActiveFrameIndex(int32_t frameIndex);
    void refreshActiveFrame();

    // Fits pasted pixels to the layers they land on: ids, transparent
    // colours and palettes.
    void harmonize(const TProjectLayerStack& layerStack);
    void rotate(TRotationMode rotation);
    void flip(TFlipMode flipMode);
    void removeAlpha();
    // Every layer's provider in layer order.
    TFrameProviderList getFrameProviders() const;

    std::shared_ptr<IFrameProvider> getFrames(const std::string& layerId) override;
    std::vector<std::string> getLayerIds() override;
    TPlaneTypeSet getEnabledFramePlanes() override { return FEnabledFramePlanes; }
    int32_t getWidth() override { return FWidth; }
    int32_t getHeight() override { return FHeight; }
    void setFrameProcessor(std::shared_ptr<IFrameProcessor> frameProcessor) override;
    void refresh() override;

private:
    friend class TFloatingPixelDefinition;
    // A new layer whose provider owns the planes.
    std::unique_ptr<TFloatingPixelLayer> makeLayer(const std::string& layerId,
                                                   std::unique_ptr<TFramePlanes> planes,
                                                   int32_t transparentColor) const;

    std::vector<std::unique_ptr<TFloatingPixelLayer>> FLayers;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TPlaneTypeSet FEnabledFramePlanes;
    std::vector<int32_t> FFrameIndices;
    int32_t FFirstProjectFrameIndex = 0;
    int32_t FProjectFrameCount = 0;
    int32_t FActiveFrameIndex = 0;
};

// A floating selection: its mask, its place on the canvas and its pixels.
// While it lives it keeps its pixels on the floating frame that lies on its
// project's active frame.
class TFloatingPixelDefinition {
public:
    explicit TFloatingPixelDefinition(const std::string& projectUid);
    ~TFloatingPixelDefinition();
    TFloatingPixelDefinition(const TFloatingPixelDefinition&) = delete;
    TFloatingPixelDefinition& operator=(const TFloatingPixelDefinition&) = delete;

    void release();
    bool isActive() const { return FPixelDataRef != nullptr; }

    // Lifts the pixels of the layers over the selected frames: the part
    // under the source mask, or without one the part that is opaque in any of
    // them. False, the definition released, when there is nothing to take.
    bool setup(const TProjectLayerStack& layerStack, const std::vector<std::string>& selectedLayerIds,
               TTileMapEngine* tileMapEngine, std::vector<int32_t> selectedFrameIndices,
               int32_t activeProjectFrame, int32_t projectFrameCount, const TBooleanMap* selectionSourceMap);
    // An empty mask and data without layers over the area.
    bool setup(const TRectangle& area, const std::vector<int32_t>& frameIndices,
               TPlaneTypeSet enabledFramePlanes, int32_t projectStartFrame, int32_t projectFrameCount);
    // Pixels that have no place yet (clipboard content), fully selected.
    bool setup(const TFramePlanes& framePlanes, int32_t transparentColor);
    bool assign(const TFloatingPixelDefinition& other);
    // Composes all layers into one (the first on top).
    bool merge();
    bool createSelectionFromPixels();
    bool inSelection(const TFloatPoint& projectPos) const;
    // Quarter turns about the centre of the area.
    void rotate(TRotationMode rotation);
    void flip(TFlipMode flipMode);

    TBooleanMap* getSelectionMap() const { return FSelectionMap.get(); }
    TPoint getOffset() const { return FOffset; }
    void setOffset(TPoint value) { FOffset = value; }
    TPoint getSize() const { return FSize; }
    TRectangle getProjectArea() const {
        return TRectangle::fromValues(FOffset.x, FOffset.y, FSize.x, FSize.y);
    }
    TFloatingPixelData* getPixelData() const { return FPixelDataRef.get(); }
    // The counted reference, for holders that keep the pixels alive.
    std::shared_ptr<TFloatingPixelData> getPixelDataRef() const { return FPixelDataRef; }
    const std::string& getProjectUid() const { return FProjectUid; }
    bool getCreatedByPaste() const { return FCreatedByPaste; }
    void setCreatedByPaste(bool value) { FCreatedByPaste = value; }
    bool getSelectionMapGiven() const { return FSelectionMapGiven; }
    bool getEnabled() const { return FEnabled; }
    void setEnabled(bool value) { FEnabled = value; }

private:
    class TLocalAppEventHandler;

    std::unique_ptr<TBooleanMap> FSelectionMap;
    TPoint FOffset{kUndefinedCoordinate, kUndefinedCoordinate};
    TPoint FSize{};
    std::shared_ptr<TFloatingPixelData> FPixelDataRef;
    std::string FProjectUid;
    bool FCreatedByPaste = false;
    bool FSelectionMapGiven = false;
    bool FEnabled = true;
    // Owned by the application event queue while registered.
    TAppEventHandler* FLocalAppEventHandler = nullptr;
};

// Lets every project (other than a hidden one) own a floating selection
// made with its uid, and answer whether it is active.
void registerFloatingSelectionProjectPart();

} // namespace qv
