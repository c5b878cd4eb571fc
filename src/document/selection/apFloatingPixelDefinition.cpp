/*
 * Builds and edits a floating selection: pixels lifted out of project layers that can be moved,
 * transformed and later put back. A definition holds the placement (offset and size), a boolean
 * mask over that size and a shared pixel-data object. The pixel data holds one floating layer per
 * source layer, each with a frame provider over its own frame planes and optional per-frame
 * tile-map copies. Floating frames are numbered from 1 and map back to project frames through the
 * first project frame index and the stored frame indices, wrapping once past the project frame
 * count. Every change to the planes ends with a provider refresh, and an event handler keeps the
 * active floating frame on the project's active frame.
 */
#include "document/selection/apFloatingPixelDefinition.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/compose/apFrameFlattener.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngineServices.h"

namespace qv {

namespace {

// Short names for the colour and alpha planes as frame container types.
constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// A rectangle with zero or negative width or height is empty, so {0,0,0,5} counts as empty.
bool isRectangleEmpty(const TRectangle& area) {
    return area.width <= 0 || area.height <= 0;
}

// The bounding box of both; an empty one counts for nothing.
TRectangle unite(const TRectangle& a, const TRectangle& b) {
    if (isRectangleEmpty(a)) return b;
    if (isRectangleEmpty(b)) return a;
    // Edges are summed in 64 bits so that left + width cannot overflow before the compare.
    // Example: a {0,0,10,10} and b {5,-2,10,4} give left 0, top -2, right 15 and bottom 10, so the
    // result is {0,-2,15,12}.
    const int64_t left = std::min(a.left, b.left);
    const int64_t top = std::min(a.top, b.top);
    const int64_t right = std::max<int64_t>(int64_t(a.left) + a.width, int64_t(b.left) + b.width);
    const int64_t bottom = std::max<int64_t>(int64_t(a.top) + a.height, int64_t(b.top) + b.height);
    return TRectangle::fromValues(int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top));
}

} // namespace

// ---------------------------------------------------------------------------
// TFloatingPixelLayer

TFloatingPixelLayer::TFloatingPixelLayer(const std::string& layerId)
    : FFrameProvider(std::make_shared<TStandardFrameProvider>()), FLayerId(layerId) {}

TFloatingPixelLayer::~TFloatingPixelLayer() = default;

// Copies the planes, transparent index, active frame, tile maps, caption, blend mode and opacity,
// but not the layer id, which comes from the constructor. Returns false when the plane copy or a
// tile-map clone fails; by then this layer's tile maps are already cleared and its planes may
// already be replaced.
bool TFloatingPixelLayer::assign(const TFloatingPixelLayer& other) {
    FTileMaps.clear();
    IFrameProvider& otherProvider = *other.FFrameProvider;
    // Fresh planes are always installed, so a source without planes leaves this layer with empty
    // planes rather than its old ones.
    auto planes = std::make_unique<TFramePlanes>(false);
    TFramePlanes* otherPlanes = otherProvider.getSourceFramePlanes();
    if (otherPlanes != nullptr && !planes->assign(*otherPlanes)) return false;
    FFrameProvider->setSourceFramePlanes(std::move(planes));
    FFrameProvider->setTransparentColorIndex(otherProvider.getTransparentColorIndex());
    FFrameProvider->setActiveFrameIndex(otherProvider.getActiveFrameIndex());
    // Refresh runs after planes, transparent index and active frame are all set, so the shown
    // frame is rebuilt from the new values.
    FFrameProvider->refresh();
    for (const std::unique_ptr<TTileMap>& map : other.FTileMaps) {
        // Empty slots are copied as empty, so that slot i still belongs to frame i.
        if (map == nullptr) {
            FTileMaps.emplace_back();
            continue;
        }
        std::unique_ptr<TTileMap> copy;
        try {
            copy = map->clone();
        } catch (const std::bad_alloc&) {
            return false;
        }
        FTileMaps.push_back(std::move(copy));
    }
    FCaption = other.FCaption;
    FBlendModeId = other.FBlendModeId;
    FOpacity = other.FOpacity;
    return true;
}

// Grows the tile-map list with empty slots up to mapIdx, so slot 0 stays empty when frames are
// numbered from 1. Example: mapIdx 3 on an empty list gives four slots, three of them empty.
// Answers false when the source is null or the copy fails; that slot is then left empty.
bool TFloatingPixelLayer::setTileMapData(const TTileMap* sourceTileMap, int32_t mapIdx,
                                         const TRectangle& tileArea) {
    if (mapIdx < 0) return false;
    while (static_cast<int32_t>(FTileMaps.size()) <= mapIdx)
        FTileMaps.emplace_back();
    try {
        FTileMaps[static_cast<size_t>(mapIdx)] =
            sourceTileMap != nullptr ? sourceTileMap->getCopy(tileArea) : nullptr;
    } catch (const std::bad_alloc&) {
        FTileMaps[static_cast<size_t>(mapIdx)] = nullptr;
    }
    return FTileMaps[static_cast<size_t>(mapIdx)] != nullptr;
}

// ---------------------------------------------------------------------------
// TFloatingPixelData

TFloatingPixelData::~TFloatingPixelData() {
    release();
}

// Returns the data to an empty state with no layers and zero size. The destructor and every setup
// go through here.
void TFloatingPixelData::release() {
    FLayers.clear();
    FWidth = 0;
    FHeight = 0;
    FEnabledFramePlanes = TPlaneTypeSet();
    FFrameIndices.clear();
    FFirstProjectFrameIndex = 0;
    FProjectFrameCount = 0;
    FActiveFrameIndex = 0;
}

// Sets only the sizes and the frame mapping and creates no layers. The area form of the
// definition's setup uses it, and layers are added afterwards, for example through addLayer.
void TFloatingPixelData::setup(int32_t width, int32_t height, const std::vector<int32_t>& frameIndices,
                               TPlaneTypeSet enabledFramePlanes, int32_t firstProjectFrameIndex,
                               int32_t projectFrameCount) {
    release();
    FWidth = width;
    FHeight = height;
    FFrameIndices = frameIndices;
    FEnabledFramePlanes = enabledFramePlanes;
    FFirstProjectFrameIndex = firstProjectFrameIndex;
    FProjectFrameCount = projectFrameCount;
}

// A new layer starts on floating frame 1; callers that want another active frame set it
// afterwards.
std::unique_ptr<TFloatingPixelLayer> TFloatingPixelData::makeLayer(const std::string& layerId,
                                                                   std::unique_ptr<TFramePlanes> planes,
                                                                   int32_t transparentColor) const {
    auto layer = std::make_unique<TFloatingPixelLayer>(layerId);
    IFrameProvider& provider = *layer->getFrameProvider();
    provider.setSourceFramePlanes(std::move(planes));
    provider.setTransparentColorIndex(transparentColor);
    provider.setActiveFrameIndex(1);
    provider.refresh();
    return layer;
}

// Lifts area out of each given layer that has frames, for the given project frames. On any failure
// the data is released and false is answered.
bool TFloatingPixelData::setup(const std::vector<TProjectLayer*>& projectLayers,
                               TTileMapEngine* tileMapEngine, const std::vector<int32_t>& projectFrameIndices,
                               int32_t activeProjectFrame, int32_t projectFrameCount,
                               const TBooleanMap* pixelSelection, const TRectangle& area,
                               bool createTileMaps) {
    // Releasing first means that an early false leaves the data empty.
    release();
    std::vector<TProjectLayer*> layers;
    for (TProjectLayer* layer : projectLayers)
        if (layer != nullptr && layer->hasFrames()) layers.push_back(layer);
    if (layers.empty() || projectFrameIndices.empty() || isRectangleEmpty(area)) return false;
    // Every frame must exist in every used layer; frame numbers start at 1.
    for (int32_t frame : projectFrameIndices)
        for (TProjectLayer* layer : layers)
            if (frame < 1 || frame > layer->getFramePlanes()->getFrameCount()) return false;

    // Set where a pixel lies outside the selection.
    std::unique_ptr<TBooleanMap> outside;
    // The part of the selection under area is copied to the map's origin and then inverted, so a
    // true cell marks a pixel that must be cleared.
    if (pixelSelection != nullptr) {
        outside = std::make_unique<TBooleanMap>();
        if (!outside->resize(area.width, area.height, false)) return false;
        outside->setValues(0, 0, *pixelSelection, area);
        outside->invert();
    }

    // Frames are taken in the order given. The definition's setup sorts them first, and the first
    // one becomes the base of the mapping.
    FFirstProjectFrameIndex = projectFrameIndices.front();
    // The plane set is taken from the first layer only.
    FEnabledFramePlanes = layers.front()->getFramePlanes()->getFramePlanes();
    FFrameIndices = projectFrameIndices;
    FWidth = area.width;
    FHeight = area.height;
    FProjectFrameCount = projectFrameCount;
    const bool withTileMaps = tileMapEngine != nullptr && createTileMaps;
    const int32_t frameCount = static_cast<int32_t>(projectFrameIndices.size());
    // Position of the active project frame in the list, plus one, or -1 when it is not lifted.
    // Example: frames {3,5,8} with active frame 5 give 2.
    int32_t activeFloatingFrame = -1;
    for (int32_t i = 0; i < frameCount; ++i)
        if (projectFrameIndices[static_cast<size_t>(i)] == activeProjectFrame) {
            activeFloatingFrame = i + 1;
            break;
        }

    for (TProjectLayer* projectLayer : layers) {
        TFramePlanes& source = *projectLayer->getFramePlanes();
        auto planes = std::make_unique<TFramePlanes>(false);
        // Each layer gets planes of the area's size with one frame per lifted frame, using the
        // source layer's plane types.
        if (!planes->setDimensions(source.getFramePlanes(), area.width, area.height, frameCount)) {
            release();
            return false;
        }
        auto layer = std::make_unique<TFloatingPixelLayer>(projectLayer->getId());
        for (int32_t i = 1; i <= frameCount; ++i) {
            const int32_t projectFrame = projectFrameIndices[static_cast<size_t>(i - 1)];
            source.copyFrame(projectFrame, *planes, i, area, TPoint{0, 0});
            if (withTileMaps) {
                TTileMap* map = getTileMap(*tileMapEngine, projectLayer->getId(), projectFrame);
                // A missing tile map for any lifted frame fails the whole setup, because
                // setTileMapData answers false on null.
                if (!layer->setTileMapData(map, i, getTileArea(*tileMapEngine, area))) {
                    release();
                    return false;
                }
            }
        }
        int32_t transparentColor = projectLayer->getTransparentColor();
        // A layer without a transparent index (-1) gets an index its planes do not use, so cleared
        // pixels cannot collide with drawn ones.
        if (transparentColor == -1) transparentColor = source.findUnusedColorIndex();
        // Pixels outside the selection take the transparent index in every frame.
        if (outside != nullptr) planes->clearFrames(*outside, transparentColor);

        IFrameProvider& provider = *layer->getFrameProvider();
        // Ownership of the planes moves to the provider here, so the local pointer is empty
        // afterwards.
        provider.setSourceFramePlanes(std::move(planes));
        provider.setActiveFrameIndex(activeFloatingFrame);
        provider.setTransparentColorIndex(transparentColor);
        provider.refresh();
        layer->setCaption(projectLayer->getCaption());
        layer->setBlendModeId(projectLayer->getBlendModeId());
        layer->setOpacity(projectLayer->getOpacity());
        FLayers.push_back(std::move(layer));
    }

    // Relative frame numbers starting at 1.
    const int32_t first = FFrameIndices.front();
    // Makes the indices relative. Example: {3,5,8} becomes {1,3,6}, while FFirstProjectFrameIndex
    // keeps 3.
    for (int32_t& index : FFrameIndices)
        index = index - first + 1;
    FActiveFrameIndex = activeFloatingFrame;
    return true;
}

// Lifts area from one planes object as a single layer. Frame i of framePlanes is copied to
// floating frame i, so the number of frames must not exceed what framePlanes holds. Frame indices
// are stored as given, not made relative; the mapping subtracts the first one anyway.
bool TFloatingPixelData::setup(TFramePlanes& framePlanes, const std::string& layerId,
                               const std::vector<int32_t>& frameIndices, int32_t firstProjectFrameIndex,
                               int32_t projectFrameCount, int32_t activeFrameIdx, const TRectangle& area,
                               int32_t transparentColor) {
    release();
    FFrameIndices = frameIndices;
    FFirstProjectFrameIndex = firstProjectFrameIndex;
    FProjectFrameCount = projectFrameCount;
    FEnabledFramePlanes = framePlanes.getFramePlanes();
    FWidth = area.width;
    FHeight = area.height;
    const int32_t frameCount = static_cast<int32_t>(frameIndices.size());
    auto planes = std::make_unique<TFramePlanes>(false);
    if (isRectangleEmpty(area) || frameCount > framePlanes.getFrameCount() ||
        !planes->setDimensions(FEnabledFramePlanes, area.width, area.height, frameCount))
        return false;
    for (int32_t i = 1; i <= frameCount; ++i)
        framePlanes.copyFrame(i, *planes, i, area, TPoint{0, 0});
    FLayers.push_back(makeLayer(layerId, std::move(planes), transparentColor));
    // This also pushes the active frame into the new layer and refreshes it.
    setActiveFrameIndex(activeFrameIdx);
    return true;
}

// Takes whole planes as one layer with an empty id, mapped one to one onto project frames.
// Example: four frames give indices {1,2,3,4}, first frame 1 and a project frame count of 4.
bool TFloatingPixelData::setup(const TFramePlanes& framePlanes, int32_t transparentColor) {
    release();
    const int32_t frameCount = framePlanes.getFrameCount();
    FFirstProjectFrameIndex = 1;
    for (int32_t i = 1; i <= frameCount; ++i)
        FFrameIndices.push_back(i);
    FProjectFrameCount = frameCount;
    FWidth = framePlanes.getWidth();
    FHeight = framePlanes.getHeight();
    FEnabledFramePlanes = framePlanes.getFramePlanes();
    auto planes = std::make_unique<TFramePlanes>(false);
    if (!planes->assign(framePlanes)) return false;
    FLayers.push_back(makeLayer(std::string(), std::move(planes), transparentColor));
    FActiveFrameIndex = 1;
    return true;
}

// Copies sizes and mapping through setup, then copies each layer under its own id. If a layer copy
// fails, all layers are dropped but the copied sizes stay.
bool TFloatingPixelData::assign(const TFloatingPixelData& other) {
    setup(other.FWidth, other.FHeight, other.FFrameIndices, other.FEnabledFramePlanes,
          other.FFirstProjectFrameIndex, other.FProjectFrameCount);
    for (const std::unique_ptr<TFloatingPixelLayer>& otherLayer : other.FLayers) {
        auto layer = std::make_unique<TFloatingPixelLayer>(otherLayer->getLayerId());
        if (!layer->assign(*otherLayer)) {
            FLayers.clear();
            return false;
        }
        FLayers.push_back(std::move(layer));
    }
    // The active frame is set after the layers exist, so each of them receives it.
    setActiveFrameIndex(other.FActiveFrameIndex);
    return true;
}

// Adds a blank layer with the data's size, planes and frame count; false when the planes cannot be
// sized.
bool TFloatingPixelData::addLayer(const std::string& layerId, int32_t transparentColor) {
    auto planes = std::make_unique<TFramePlanes>(false);
    if (!planes->setDimensions(FEnabledFramePlanes, FWidth, FHeight, getFrameCount())) return false;
    FLayers.push_back(makeLayer(layerId, std::move(planes), transparentColor));
    return true;
}

// Linear search that answers the first layer with that id. After removeLayerIds, an empty id finds
// the first layer.
TFloatingPixelLayer* TFloatingPixelData::getLayer(const std::string& layerId) const {
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers)
        if (layer->getLayerId() == layerId) return layer.get();
    return nullptr;
}

void TFloatingPixelData::removeLayerIds() {
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers)
        layer->setLayerId(std::string());
}

// Does nothing unless there is exactly one layer.
void TFloatingPixelData::realignSingleLayer(const std::string& newId) {
    if (FLayers.size() == 1) FLayers.front()->setLayerId(newId);
}

// Answers -1 outside 1..frame count. The result is first + index - first index, wrapped once by
// the project frame count. Example: first 3, indices {1,3,6}, 7 project frames: frame 3 gives 3 +
// 6 - 1 = 8, which wraps to 1.
int32_t TFloatingPixelData::getProjectFrameIndex(int32_t frameIdx) const {
    if (frameIdx < 1 || frameIdx > getFrameCount()) return -1;
    int64_t result = int64_t(FFirstProjectFrameIndex) + FFrameIndices[static_cast<size_t>(frameIdx - 1)] -
                     FFrameIndices.front();
    if (result > FProjectFrameCount) result -= FProjectFrameCount;
    return static_cast<int32_t>(result);
}

// Answers the first floating frame on that project frame, or -1 when none maps there.
int32_t TFloatingPixelData::getFrameIndex(int32_t projectFrameIdx) const {
    for (int32_t i = 1; i <= getFrameCount(); ++i)
        if (getProjectFrameIndex(i) == projectFrameIdx) return i;
    return -1;
}

// Answers the project frame a floating frame is written to when placed, or -1 when another frame
// claims it. Example: 2 project frames, first 1, indices {1,2,3}: frame 3 unwraps to 3 and wraps
// to 1, but frame 1 already maps to 1, so the answer is -1.
int32_t TFloatingPixelData::getPlacedProjectFrameIndex(int32_t frameIdx) const {
    const int32_t projectFrame = getProjectFrameIndex(frameIdx);
    if (projectFrame < 1) return -1;
    const int64_t unwrapped =
        int64_t(FFirstProjectFrameIndex) + FFrameIndices[size_t(frameIdx - 1)] - FFrameIndices.front();
    // Frames before the wrap each have a project frame of their own; a
    // wrapped one gives way to an earlier frame on the same project frame.
    if (unwrapped <= FProjectFrameCount) return projectFrame;
    return getFrameIndex(projectFrame) == frameIdx ? projectFrame : -1;
}

// Expects the indices to be relative from 1. Example: first 3, last index 6, 7 project frames: 3 +
// 6 - 1 = 8, which wraps to 1. With no frames it answers the first project frame.
int32_t TFloatingPixelData::getLastProjectFrameIndex() const {
    if (FFrameIndices.empty()) return FFirstProjectFrameIndex;
    int64_t result = int64_t(FFirstProjectFrameIndex) + FFrameIndices.back() - 1;
    if (result > FProjectFrameCount) result -= FProjectFrameCount;
    return static_cast<int32_t>(result);
}

// A project frame outside the data gives -1, which is passed on to the layers as is.
void TFloatingPixelData::setActiveProjectFrameIndex(int32_t projectFrameIndex) {
    setActiveFrameIndex(getFrameIndex(projectFrameIndex));
}

// The index is stored first, and then every layer is switched to it and refreshed.
void TFloatingPixelData::setActiveFrameIndex(int32_t frameIndex) {
    FActiveFrameIndex = frameIndex;
    refreshActiveFrame();
}

void TFloatingPixelData::refreshActiveFrame() {
    // A provider turns an index outside its frames into a cleared, transparent frame.
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers) {
        layer->getFrameProvider()->setActiveFrameIndex(FActiveFrameIndex);
        layer->getFrameProvider()->refresh();
    }
}

// Links the floating layers to project layers and converts their colours. If no floating layer's
// id is known in the stack, ids are handed out from the active layer with frames onwards. Then
// each floating layer whose project layer has frames takes that layer's palette frame by frame.
void TFloatingPixelData::harmonize(const TProjectLayerStack& layerStack) {
    const TLayerTypeSet withFrames{TProjectLayer::TLayerType::ltMultiFrame,
                                   TProjectLayer::TLayerType::ltSingleFrame};
    bool anyKnown = false;
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers)
        if (layerStack.getLayerById(layer->getLayerId()) != nullptr) anyKnown = true;
    if (!anyKnown) {
        TProjectLayer* target = layerStack.getActiveLayerWithFrames();
        std::string targetId = target != nullptr ? target->getId() : std::string();
        for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers) {
            // When the ids run out, the rest of the layers keep the ids they had.
            if (targetId.empty()) break;
            layer->setLayerId(targetId);
            // The next id is looked up among multi-frame and single-frame layers only.
            targetId = layerStack.getNextLayerId(targetId, withFrames);
        }
    }

    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers) {
        TProjectLayer* projectLayer = layerStack.getLayerById(layer->getLayerId());
        if (projectLayer == nullptr || !projectLayer->hasFrames()) continue;
        IFrameProvider& provider = *layer->getFrameProvider();
        TFramePlanes* planes = provider.getSourceFramePlanes();
        if (planes == nullptr) continue;
        const int32_t layerTransparent = projectLayer->getTransparentColor();
        const int32_t ownTransparent = provider.getTransparentColorIndex();
        // The pixels take the layer's transparent index when the layer has
        // one: the transparent ones move onto it, and the shown ones leave it
        // (they would vanish there).
        const bool adopt = layerTransparent != -1 && ownTransparent != layerTransparent;
        TFramePlanes& layerPlanes = *projectLayer->getFramePlanes();
        for (int32_t i = 1; i <= planes->getFrameCount(); ++i) {
            TFrame* floating = planes->getFrame(kColour, i);
            if (floating == nullptr) continue;
            const int32_t projectFrame = getProjectFrameIndex(i);
            TFrame* layerFrame = projectFrame >= 1 && projectFrame <= layerPlanes.getFrameCount()
                                     ? layerPlanes.getFrame(kColour, projectFrame)
                                     : nullptr;
            // Floating frames whose project frame lies outside the project layer keep their
            // palette.
            if (!adopt) {
                if (layerFrame == nullptr) continue;
                floating->setPalette(*layerFrame->getRgbTablePtr(),
                                     TFramePaletteStorageMode::fpsBackupCurrent);
                floating->remapColors(ownTransparent);
                continue;
            }
            // Which pixels are transparent (they go onto the layer's index)
            // and which shown ones sit on that index now (they leave it for
            // the nearest other colour).
            const size_t count = size_t(floating->getWidth()) * size_t(std::max(floating->getHeight(), 0));
            uint8_t* pixels = floating->Picture.getPointer();
            std::vector<uint8_t> kind(count, 0);
            for (size_t p = 0; p < count; ++p)
                kind[p] = ownTransparent != -1 && pixels[p] == ownTransparent ? 1
                          : pixels[p] == layerTransparent                     ? 2
                                                                              : 0;
            // The colour is read before the palette is replaced, so the substitute is the nearest
            // match to what these pixels showed.
            const TRGBTableEntry onIndex = floating->getRgbTableEntry(layerTransparent);
            if (layerFrame != nullptr) {
                floating->setPalette(*layerFrame->getRgbTablePtr(),
                                     TFramePaletteStorageMode::fpsBackupCurrent);
                // Marks were taken before this remap, and they overwrite the remapped values for
                // pixels marked 1 or 2.
                floating->remapColors(layerTransparent);
            }
            TColorTable table;
            table.setPalette(*floating->getRgbTablePtr());
            const uint8_t substitute = table.getNearestColor(onIndex, layerTransparent);
            for (size_t p = 0; p < count; ++p)
                if (kind[p] == 1)
                    pixels[p] = uint8_t(layerTransparent);
                else if (kind[p] == 2)
                    pixels[p] = substitute;
        }
        // The provider takes the new index only after every frame has been converted.
        if (adopt) provider.setTransparentColorIndex(layerTransparent);
        provider.refresh();
    }
}

// Rotates every layer's frames and then takes the new size from the first layer's planes. With no
// layers, width and height swap for every mode except 180 degrees; for example, 10x4 rotated by 90
// becomes 4x10.
void TFloatingPixelData::rotate(TRotationMode rotation) {
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers) {
        if (TFramePlanes* planes = layer->getFrameProvider()->getSourceFramePlanes())
            planes->rotateFrames(rotation);
        layer->getFrameProvider()->refresh();
    }
    if (!FLayers.empty()) {
        if (TFramePlanes* planes = FLayers.front()->getFrameProvider()->getSourceFramePlanes()) {
            FWidth = planes->getWidth();
            FHeight = planes->getHeight();
        }
    } else if (rotation != TRotationMode::rm180) {
        std::swap(FWidth, FHeight);
    }
}

// Flips every layer's frames in place; the size does not change.
void TFloatingPixelData::flip(TFlipMode flipMode) {
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers) {
        if (TFramePlanes* planes = layer->getFrameProvider()->getSourceFramePlanes())
            planes->flipFrames(flipMode);
        layer->getFrameProvider()->refresh();
    }
}

// Each layer's transparent index, or 0 when it has none, is given to the alpha removal. Alpha also
// leaves the plane set, so layers added later have no alpha plane.
void TFloatingPixelData::removeAlpha() {
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers) {
        IFrameProvider& provider = *layer->getFrameProvider();
        const int32_t transparent = provider.getTransparentColorIndex();
        if (TFramePlanes* planes = provider.getSourceFramePlanes())
            planes->removeAlphaLayer(static_cast<uint8_t>(transparent < 0 ? 0 : transparent));
        provider.refresh();
    }
    FEnabledFramePlanes.exclude(kAlpha);
}

// Providers are listed in layer order, which is the order that merge flattens them in.
TFrameProviderList TFloatingPixelData::getFrameProviders() const {
    TFrameProviderList list;
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers)
        list.add(layer->getFrameProvider());
    return list;
}

// Answers null when no layer has that id.
std::shared_ptr<IFrameProvider> TFloatingPixelData::getFrames(const std::string& layerId) {
    TFloatingPixelLayer* layer = getLayer(layerId);
    return layer != nullptr ? layer->getFrameProvider() : nullptr;
}

std::vector<std::string> TFloatingPixelData::getLayerIds() {
    std::vector<std::string> ids;
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers)
        ids.push_back(layer->getLayerId());
    return ids;
}

// All layers share the same processor object.
void TFloatingPixelData::setFrameProcessor(std::shared_ptr<IFrameProcessor> frameProcessor) {
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers)
        layer->getFrameProvider()->setFrameProcessor(frameProcessor);
}

void TFloatingPixelData::refresh() {
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : FLayers)
        layer->getFrameProvider()->refresh();
}

// ---------------------------------------------------------------------------
// TFloatingPixelDefinition

// Keeps an active definition on the floating frame under its project's
// active frame.
class TFloatingPixelDefinition::TLocalAppEventHandler : public TAppEventHandler {
public:
    explicit TLocalAppEventHandler(TFloatingPixelDefinition& definition)
        : FFloatingPixelDefinition(definition) {}
    // Takes only project events for the project whose uid this definition holds.
    bool canProcess(const TAppEvent& event) override {
        const auto* projectEvent = dynamic_cast<const TProjectEvent*>(&event);
        return projectEvent != nullptr && projectEvent->hasProject() &&
               projectEvent->getProject()->getUid() == FFloatingPixelDefinition.FProjectUid;
    }
    // Acts only while the definition is active and only on active-frame changes. A project frame
    // that was not lifted maps to -1.
    void process(TAppEvent& event) override {
        auto& projectEvent = static_cast<TProjectEvent&>(event);
        if (FFloatingPixelDefinition.isActive() &&
            projectEvent.getElements().contains(TProjectEventElements::peActiveFrameChanged))
            FFloatingPixelDefinition.FPixelDataRef->setActiveProjectFrameIndex(
                projectEvent.getProject()->getActiveFrameIndex());
    }

private:
    // The queue owns the handler, and the definition removes it in its destructor, so this
    // reference does not outlive the definition while it is registered.
    TFloatingPixelDefinition& FFloatingPixelDefinition;
};

// Registers the handler when an event queue exists. The queue takes ownership, and the raw pointer
// is kept only to remove it later.
TFloatingPixelDefinition::TFloatingPixelDefinition(const std::string& projectUid) : FProjectUid(projectUid) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TLocalAppEventHandler>(*this);
        FLocalAppEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
}

// The handler is removed before release, so no event reaches a half-destroyed definition.
TFloatingPixelDefinition::~TFloatingPixelDefinition() {
    if (FLocalAppEventHandler != nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FLocalAppEventHandler);
    release();
}

// An undefined offset marks the content as not placed. Enabled is reset to true.
void TFloatingPixelDefinition::release() {
    FOffset = TPoint{kUndefinedCoordinate, kUndefinedCoordinate};
    FSize = TPoint{0, 0};
    FSelectionMap.reset();
    FPixelDataRef.reset();
    FCreatedByPaste = false;
    FSelectionMapGiven = false;
    FEnabled = true;
}

// Lifts the selected layers and frames into new pixel data together with a mask. On failure
// everything is released and false is answered.
bool TFloatingPixelDefinition::setup(const TProjectLayerStack& layerStack,
                                     const std::vector<std::string>& selectedLayerIds,
                                     TTileMapEngine* tileMapEngine, std::vector<int32_t> selectedFrameIndices,
                                     int32_t activeProjectFrame, int32_t projectFrameCount,
                                     const TBooleanMap* selectionSourceMap) {
    release();
    // The frame mapping counts on ascending frames.
    std::sort(selectedFrameIndices.begin(), selectedFrameIndices.end());
    selectedFrameIndices.erase(std::unique(selectedFrameIndices.begin(), selectedFrameIndices.end()),
                               selectedFrameIndices.end());
    const std::vector<TProjectLayer*> layers = layerStack.getLayers(selectedLayerIds);
    const bool tileSnapping = tileMapEngine != nullptr &&
                              getTileMapUpdateMode(*tileMapEngine) == TTileMapUpdateMode::tmumPlaceTiles;
    FSelectionMapGiven = selectionSourceMap != nullptr;

    TRectangle pixelArea = TRectangle::emptyRectangle();
    if (selectionSourceMap != nullptr) {
        // With a mask, the area is the mask's minimal area over its full size.
        pixelArea = selectionSourceMap->getMinArea(selectionSourceMap->getSize());
    } else {
        for (TProjectLayer* layer : layers) {
            if (layer == nullptr || !layer->hasFrames()) continue;
            TFramePlanes& planes = *layer->getFramePlanes();
            // Without a mask, the area is the union of the opaque areas over the selected frames,
            // each clipped to its layer's size.
            TRectangle opaque = planes.findMinOpaqueArea(layer->getTransparentColor(), selectedFrameIndices);
            opaque.clip(planes.getSizeAsRectangle());
            pixelArea = unite(pixelArea, opaque);
        }
    }
    if (isRectangleEmpty(pixelArea)) {
        release();
        return false;
    }
    const TBooleanMap* sourceMask = selectionSourceMap;
    // Snapping widens the area to the tile grid and drops the mask, so whole tiles are lifted and
    // the mask is no longer counted as given.
    if (tileSnapping) {
        pixelArea = getTilePixelAreaFromFreePixelArea(*tileMapEngine, pixelArea);
        sourceMask = nullptr;
        FSelectionMapGiven = false;
    }

    FSelectionMap = std::make_unique<TBooleanMap>();
    if (!FSelectionMap->resize(pixelArea.width, pixelArea.height, false)) {
        release();
        return false;
    }
    // With a mask, the part of it under the area is copied in; otherwise every cell of the area is
    // selected.
    if (sourceMask != nullptr) {
        FSelectionMap->clear();
        FSelectionMap->setValues(0, 0, *sourceMask, pixelArea);
    } else {
        FSelectionMap->fill();
    }

    auto data = std::make_shared<TFloatingPixelData>();
    // Tile maps are copied only when tiles are snapped and sync mode is on.
    const bool createTileMaps = tileSnapping && isTileMapSyncModeEnabled(*tileMapEngine);
    if (!data->setup(layers, tileMapEngine, selectedFrameIndices, activeProjectFrame, projectFrameCount,
                     sourceMask, pixelArea, createTileMaps)) {
        release();
        return false;
    }
    // Applies the active frame again through the frame mapping and refreshes each layer.
    data->setActiveProjectFrameIndex(activeProjectFrame);
    const bool selectionMapGiven = FSelectionMapGiven;
    FPixelDataRef = std::move(data);
    FSelectionMapGiven = selectionMapGiven;
    // The offset is the area's top-left corner in project coordinates.
    FOffset = TPoint{pixelArea.left, pixelArea.top};
    FSize = TPoint{pixelArea.width, pixelArea.height};
    return true;
}

// Creates an empty mask and layerless pixel data at the given place; the layers and mask contents
// are filled in later. Fails only on an empty area or a failed mask resize.
bool TFloatingPixelDefinition::setup(const TRectangle& area, const std::vector<int32_t>& frameIndices,
                                     TPlaneTypeSet enabledFramePlanes, int32_t projectStartFrame,
                                     int32_t projectFrameCount) {
    release();
    if (isRectangleEmpty(area)) return false;
    FSelectionMap = std::make_unique<TBooleanMap>();
    if (!FSelectionMap->resize(area.width, area.height, false)) {
        release();
        return false;
    }
    FSelectionMap->clear();
    auto data = std::make_shared<TFloatingPixelData>();
    data->setup(area.width, area.height, frameIndices, enabledFramePlanes, projectStartFrame,
                projectFrameCount);
    FPixelDataRef = std::move(data);
    FOffset = TPoint{area.left, area.top};
    FSize = TPoint{area.width, area.height};
    return true;
}

// Takes whole planes as one fully selected layer. The offset stays undefined, so the content is
// not yet placed.
bool TFloatingPixelDefinition::setup(const TFramePlanes& framePlanes, int32_t transparentColor) {
    release();
    auto data = std::make_shared<TFloatingPixelData>();
    FSelectionMap = std::make_unique<TBooleanMap>();
    if (!data->setup(framePlanes, transparentColor) ||
        !FSelectionMap->resize(framePlanes.getWidth(), framePlanes.getHeight(), false)) {
        release();
        return false;
    }
    FSelectionMap->fill();
    data->setActiveFrameIndex(1);
    FPixelDataRef = std::move(data);
    FSize = TPoint{framePlanes.getWidth(), framePlanes.getHeight()};
    return true;
}

// Copies another active definition. If the other one is not active, this one is released and false
// is answered.
bool TFloatingPixelDefinition::assign(const TFloatingPixelDefinition& other) {
    if (!other.isActive()) {
        release();
        return false;
    }
    const TFloatingPixelData& otherData = *other.FPixelDataRef;
    const TRectangle area = other.getProjectArea();
    // The area form of setup needs a place; clipboard content has none yet.
    const TRectangle sized = TRectangle::fromValues(0, 0, area.width, area.height);
    if (!setup(sized, otherData.getFrameIndices(), otherData.FEnabledFramePlanes,
               otherData.getFirstProjectFrameIndex(), otherData.getProjectFrameCount()) ||
        !FPixelDataRef->assign(otherData) || !FSelectionMap->assign(*other.FSelectionMap)) {
        release();
        return false;
    }
    // The offset is copied as is, including undefined when the other one is not placed.
    FOffset = other.FOffset;
    return true;
}

// Flattens all layers, over every frame, into a single layer with an empty id. If sizing or
// flattening fails, the existing layers stay untouched.
bool TFloatingPixelDefinition::merge() {
    if (!isActive()) return false;
    TFloatingPixelData& data = *FPixelDataRef;
    if (data.getLayers().empty()) return false;
    auto target = std::make_unique<TFramePlanes>(false);
    if (!target->setDimensions(data.getEnabledFramePlanes(), data.getWidth(), data.getHeight(),
                               data.getFrameCount()))
        return false;
    // An alpha plane in the target is flattened at 8 bits.
    if (target->contains(kAlpha)) target->setAlphaBitDepth(8);
    TFrameProviderList providers = data.getFrameProviders();
    const bool trueColor = TFrameFlattener::usesTrueColorRoute(providers, *target);
    if (!TFrameFlattener::flatten(providers, *target, 1, data.getFrameCount())) return false;

    // Through true colour the transparent pixels land on index 0.
    const int32_t transparentColor =
        trueColor ? 0 : data.getLayers().front()->getFrameProvider()->getTransparentColorIndex();
    // These values are copied out because data.setup below releases them.
    const std::vector<int32_t> frameIndices = data.getFrameIndices();
    const int32_t first = data.getFirstProjectFrameIndex();
    const int32_t projectFrameCount = data.getProjectFrameCount();
    const int32_t active = data.getActiveFrameIndex();
    const TPlaneTypeSet planes = data.getEnabledFramePlanes();
    const int32_t width = data.getWidth();
    const int32_t height = data.getHeight();
    data.setup(width, height, frameIndices, planes, first, projectFrameCount);
    // The new layer starts on frame 1, and the next line restores the active frame.
    data.FLayers.push_back(data.makeLayer(std::string(), std::move(target), transparentColor));
    data.setActiveFrameIndex(active);
    return true;
}

// Selects every cell of the current size. If the mask cannot be resized, the whole definition is
// released.
bool TFloatingPixelDefinition::createSelectionFromPixels() {
    if (FSelectionMap == nullptr) FSelectionMap = std::make_unique<TBooleanMap>();
    if (!FSelectionMap->resize(FSize.x, FSize.y, false)) {
        release();
        return false;
    }
    FSelectionMap->fill();
    return true;
}

// Answers false when inactive, unplaced, or when the point is outside the size. The subtraction is
// done in 64 bits; for example, offset (10,20) and point (12,21) give cell (2,1).
bool TFloatingPixelDefinition::inSelection(const TFloatPoint& projectPos) const {
    if (!isActive() || FSelectionMap == nullptr || !apMath2d::isPointDefined(FOffset)) return false;
    const TPoint pos = projectPos.intPoint(false);
    if (!apMath2d::isPointDefined(pos)) return false;
    const int64_t x = int64_t(pos.x) - FOffset.x;
    const int64_t y = int64_t(pos.y) - FOffset.y;
    if (x < 0 || y < 0 || x >= FSize.x || y >= FSize.y) return false;
    return FSelectionMap->getValue(int32_t(x), int32_t(y));
}

// Rotates around the centre of the placed area using integer halves. Example: offset (10,20), size
// 6x2 gives centre (13,21); after a 90-degree turn the size is 2x6 and the offset becomes (12,18).
// Unplaced content keeps its undefined offset.
void TFloatingPixelDefinition::rotate(TRotationMode rotation) {
    if (!isActive()) return;
    const bool placed = apMath2d::isPointDefined(FOffset);
    const TPoint centre{placed ? FOffset.x + FSize.x / 2 : 0, placed ? FOffset.y + FSize.y / 2 : 0};
    FPixelDataRef->rotate(rotation);
    if (FSelectionMap != nullptr) FSelectionMap->rotate(rotation);
    FSize = TPoint{FPixelDataRef->getWidth(), FPixelDataRef->getHeight()};
    if (placed) FOffset = TPoint{centre.x - FSize.x / 2, centre.y - FSize.y / 2};
}

// Flips pixels and mask in place; the offset and size stay as they are.
void TFloatingPixelDefinition::flip(TFlipMode flipMode) {
    if (!isActive()) return;
    FPixelDataRef->flip(flipMode);
    if (FSelectionMap != nullptr) FSelectionMap->flip(flipMode);
}

// ---------------------------------------------------------------------------
// The project's floating selection

namespace {

// The part is created for the project's uid, so its handler listens only to that project's events.
TProjectPartPtr<TFloatingPixelDefinition> createProjectFloatingPixelDefinition(TProject& project) {
    return TProjectPartPtr<TFloatingPixelDefinition>(
        new TFloatingPixelDefinition(project.getUid()),
        [](TFloatingPixelDefinition* definition) { delete definition; });
}

bool isProjectFloatingSelectionActive(const TFloatingPixelDefinition& definition) {
    return definition.isActive();
}

} // namespace

// Reads the current factories, sets these two and writes them all back, so the other entries are
// kept.
void registerFloatingSelectionProjectPart() {
    TProjectPartFactories factories = getProjectPartFactories();
    factories.createFloatingPixelDefinition = &createProjectFloatingPixelDefinition;
    factories.isFloatingSelectionActive = &isProjectFloatingSelectionActive;
    setProjectPartFactories(factories);
}

} // namespace qv
