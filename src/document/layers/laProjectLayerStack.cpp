/*
 * Owns the project's layers in stack order and keeps the state they share: canvas size, frame
 * count, enabled planes, edit mode, the active layer, the selection, a merge bitmap and the
 * overlays. The selection is a bit set indexed by stack position and is mirrored into each layer's
 * selected flag. After a change to the bit set, storeSelectionStatesToLayers must run. After
 * layers are added, removed or reordered, readSelectionStatesFromLayers must run so the bits
 * follow the layers. Size, plane and frame-count changes that touch many layers are prepared for
 * every layer before any layer is committed, so a failed allocation leaves every layer unchanged.
 * Frame edits apply to every layer that has frames, and the frame count is then read back from the
 * first animation layer.
 */
#include "document/layers/laProjectLayerStack.h"

#include <algorithm>
#include <array>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "appframe/laLanguageManagement.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

namespace {

using TLayerType = TProjectLayer::TLayerType;
constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// The index a cleared frame of the layer takes: its transparent colour, 0 for none.
int32_t clearColorOf(const TProjectLayer& layer) {
    // A negative transparent colour means the layer has none; cleared pixels then take index 0.
    return layer.getTransparentColor() < 0 ? 0 : layer.getTransparentColor();
}

} // namespace

// Throws std::bad_alloc when the merge bitmap or the first layer cannot be had, so a stack never
// exists without one multi-frame layer.
TProjectLayerStack::TProjectLayerStack(TProject* project)
    : FMergeBitmap(std::make_unique<TBaseBitmap>()), FOverlays(std::make_unique<TProjectOverlays>()),
      FSelection(kMaxLayerCount), FProject(project) {
    // With auto-clear on, the selection clears itself (see setAutoClear); the stack only fills it
    // through select, selectAll and invert.
    FSelection.setAutoClear(true);
    // Each overlay is added only when its factory is installed, so a stack made without factories
    // has no overlays and the rendering hooks below do nothing.
    const TProjectOverlayFactories& overlays = getProjectOverlayFactories();
    if (overlays.createBrushOverlay)
        FOverlays->add(overlays.createBrushOverlay(project, kBrushPreviewOverlayId));
    if (overlays.createFloatingPixelsOverlay)
        for (const char* id : {kCommonFloatingPixelsOverlayId, kProjectFloatingSelectionOverlayId,
                               kPixelTransformationOverlayId})
            FOverlays->add(overlays.createFloatingPixelsOverlay(project, id));
    // The merge bitmap starts at the stack's current FWidth by FHeight; setDimensions, crop and
    // rotate replace it whenever the size changes.
    if (!FMergeBitmap->resize(FWidth, FHeight)) throw std::bad_alloc();
    std::unique_ptr<TProjectLayer> first = createLayer(TLayerType::ltMultiFrame);
    if (!first) throw std::bad_alloc();
    // Nobody can know the stack yet: the first layer becomes active without
    // announcing it, so that no handler meets a project whose stack is
    // still being made.
    FActiveLayer = place(std::move(first), 0);
    FActiveLayer->setActive(true);
    // The first layer is selected and focused at position 0 directly, because setActiveLayer would
    // send events.
    FSelection.select(0, true);
    FSelection.setFocused(0);
    // Copies the one selected bit into the layer's flag so the layer and the bit set agree from
    // the start.
    storeSelectionStatesToLayers();
}

TProjectLayerStack::~TProjectLayerStack() = default;

// Runs a change on a layer's planes and turns an allocation failure into false. A layer without
// planes (a group) counts as changed, so callers may pass any layer.
bool TProjectLayerStack::changePlanes(TProjectLayer& layer,
                                      const std::function<bool(TFramePlanes&)>& change) {
    TFramePlanes* planes = layer.getFramePlanes();
    if (planes == nullptr) return true;
    try {
        return change(*planes);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Layers that own frame planes, in stack order. Groups are left out, so frame and plane operations
// can dereference getFramePlanes on each entry.
TProjectLayerStack::TLayerList TProjectLayerStack::layersWithFrames() const {
    TLayerList layers;
    for (const auto& layer : FLayers) {
        if (layer->hasFrames()) layers.push_back(layer.get());
    }
    return layers;
}

// Does nothing when no event queue exists, for example while the application is not yet running.
void TProjectLayerStack::sendActiveLayerEvent(bool before) {
    TAppEventQueue* queue = getAppEventQueue();
    if (queue == nullptr) return;
    const auto element = before ? TProjectEventElements::peBeforeActiveLayerChange
                                : TProjectEventElements::peActiveLayerChanged;
    queue->process(std::make_unique<TProjectEvent>(TProjectEventElementsSet{element}, FProject));
}

// Creating and placing layers

std::unique_ptr<TProjectLayer> TProjectLayerStack::createLayer(TLayerType layerType) {
    // Null when the stack already holds kMaxLayerCount layers; the selection bit set has exactly
    // that many positions.
    if (getCount() >= kMaxLayerCount) return nullptr;
    // The layer is made but not placed: its caller decides the position and takes ownership
    // through place.
    auto layer = std::make_unique<TProjectLayer>(this, layerType);
    layer->createId();
    layer->setIsVisible(true);
    const char* key = layerType == TLayerType::ltGroup ? "STRING_CONST.layers.group.defaultCaption"
                                                       : "STRING_CONST.layers.multiFrameLayer.defaultCaption";
    // The number is one more than the current count: with 3 layers the new caption ends in " 4".
    // It can repeat a caption after layers were removed.
    layer->setCaption(getText(key) + " " + std::to_string(getCount() + 1));
    if (layer->hasFrames()) {
        // Null when the planes for the stack's planes, size and frame count cannot be allocated;
        // nothing in the stack has changed by then.
        const bool sized = changePlanes(*layer, [&](TFramePlanes& planes) {
            return planes.setDimensions(FEnabledPlanes, FWidth, FHeight, FFrameCount);
        });
        if (!sized) return nullptr;
        // The colour tables and the transparent colour are taken from the active layer when it has
        // frames. Otherwise they come from the first animation layer, so a new layer matches what
        // is being edited.
        TProjectLayer* reference =
            FActiveLayer != nullptr && FActiveLayer->hasFrames() ? FActiveLayer : getFirstAnimationLayer();
        if (reference != nullptr && reference->hasFrames()) {
            const int32_t t = clearColorOf(*reference);
            layer->setTransparentColor(t);
            layer->getFramePlanes()->clearFrames(*reference->getFramePlanes(), t);
        }
        // The frames took the reference's tables frame by frame, which need
        // not be one table.
        layer->setIndexedColorTablesEqual(layer->scanIfIndexedColorTablesEqual());
    }
    return layer;
}

// The position is clamped into 0..count: with 3 layers a position of 10 appends at 3 and -2
// inserts at 0. The stack owns the layer afterwards, and the returned pointer stays valid until
// the layer is removed.
TProjectLayer* TProjectLayerStack::place(std::unique_ptr<TProjectLayer> layer, int32_t position) {
    position = std::clamp(position, 0, getCount());
    TProjectLayer* placed = layer.get();
    FLayers.insert(FLayers.begin() + position, std::move(layer));
    return placed;
}

TProjectLayer* TProjectLayerStack::appendLayer(TLayerType layerType) {
    std::unique_ptr<TProjectLayer> layer = createLayer(layerType);
    TProjectLayer* placed = layer ? place(std::move(layer), getCount()) : nullptr;
    // Re-reads the bits even when nothing was placed; after a placement the bits of later
    // positions must shift with their layers.
    readSelectionStatesFromLayers();
    return placed;
}

TProjectLayer* TProjectLayerStack::insertLayer(TProjectLayer* layerToInsertOn, TLayerType layerType,
                                               bool addGroupAsSubGroup) {
    std::unique_ptr<TProjectLayer> layer = createLayer(layerType);
    if (!layer) {
        readSelectionStatesFromLayers();
        return nullptr;
    }
    // A target that is not in the stack appends the new layer at the end with no parent.
    const int32_t found = getLayerPosition(layerToInsertOn);
    int32_t position = getCount();
    if (found >= 0) {
        // Into an opened group, when asked, the new layer becomes its first member right after the
        // group entry. In every other case it joins the target's parent and takes the target's
        // position, which pushes the target one place on.
        if (layerToInsertOn->isGroup() && layerToInsertOn->isOpened() && addGroupAsSubGroup) {
            layer->setParentId(layerToInsertOn->getId());
            position = found + 1;
        } else {
            layer->setParentId(layerToInsertOn->getParentId());
            position = found;
        }
    }
    TProjectLayer* placed = place(std::move(layer), position);
    readSelectionStatesFromLayers();
    return placed;
}

// position is -1 on every failure and the source's former position on success. The copy takes that
// position, so the source moves one place on.
TProjectLayer* TProjectLayerStack::duplicateLayer(TProjectLayer* layerToDuplicate, int32_t& position) {
    position = -1;
    const int32_t source = getLayerPosition(layerToDuplicate);
    if (source < 0) return nullptr;
    std::unique_ptr<TProjectLayer> layer = createLayer(layerToDuplicate->getLayerType());
    if (!layer) return nullptr;
    layer->setParentId(layerToDuplicate->getParentId());
    // Settings are copied after the parent is set; the frames cleared by createLayer are then
    // overwritten by a full copy of the source's planes.
    layer->assignSettings(*layerToDuplicate, false);
    if (layer->hasFrames() && layerToDuplicate->hasFrames()) {
        const TFramePlanes& sourcePlanes = *layerToDuplicate->getFramePlanes();
        // A failed copy drops the new layer before it was ever placed, so the stack is unchanged.
        if (!changePlanes(*layer, [&](TFramePlanes& planes) { return planes.assign(sourcePlanes); }))
            return nullptr;
    }
    layer->setCaption(layerToDuplicate->getCaption() + "'");
    TProjectLayer* placed = place(std::move(layer), source);
    position = source;
    readSelectionStatesFromLayers();
    return placed;
}

bool TProjectLayerStack::removeLayer(TProjectLayer* layer) {
    const int32_t position = getLayerPosition(layer);
    if (position < 0) return false;
    // The last multi-frame layer can never be removed: the frame count and new layers' tables are
    // taken from an animation layer.
    if (layer->getLayerType() == TLayerType::ltMultiFrame && getNumberOfAnimationLayers() == 1) return false;
    TProjectLayer* successor = nullptr;
    // The layer at the next position becomes active, or the one before it when the removed layer
    // was last. This happens even when the removed layer was not the active one.
    if (position + 1 < getCount())
        successor = FLayers[static_cast<size_t>(position) + 1].get();
    else if (position > 0)
        successor = FLayers[static_cast<size_t>(position) - 1].get();
    std::unique_ptr<TProjectLayer> removed = std::move(FLayers[static_cast<size_t>(position)]);
    FLayers.erase(FLayers.begin() + position);
    if (successor == nullptr) successor = getFirstAnimationLayer();
    // Grouping levels are recomputed because the removed layer may have been a parent.
    for (const auto& entry : FLayers)
        entry->resetGroupingLevel();
    setActiveLayer(successor, false);
    // The removed layer is destroyed only after the active layer moved on, so the active-layer
    // events never see a destroyed active layer.
    removed.reset();
    readSelectionStatesFromLayers();
    return true;
}

// Puts the stack into the given order and destroys every owned layer left out of the list.
// Pointers the stack does not own and repeated entries are ignored. Returns false, with nothing
// changed, when the new order would hold no multi-frame layer.
bool TProjectLayerStack::setLayers(const TLayerList& newLayersList) {
    std::unordered_map<TProjectLayer*, size_t> owned;
    for (size_t i = 0; i < FLayers.size(); ++i)
        owned.emplace(FLayers[i].get(), i);
    TLayerList order;
    std::unordered_set<TProjectLayer*> taken;
    for (TProjectLayer* layer : newLayersList) {
        // taken.insert reports false for a second occurrence, so [A, B, A] orders as [A, B].
        if (owned.count(layer) != 0 && taken.insert(layer).second) order.push_back(layer);
    }
    const bool keepsAnimationLayer = std::any_of(order.begin(), order.end(), [](const TProjectLayer* layer) {
        return layer->getLayerType() == TLayerType::ltMultiFrame;
    });
    if (!keepsAnimationLayer) return false;

    std::vector<std::unique_ptr<TProjectLayer>> kept;
    kept.reserve(order.size());
    // Moving out leaves null entries in FLayers; the non-null ones left after this loop are
    // exactly the layers to destroy.
    for (TProjectLayer* layer : order)
        kept.push_back(std::move(FLayers[owned[layer]]));
    std::vector<std::unique_ptr<TProjectLayer>> removed;
    for (auto& entry : FLayers) {
        if (entry) removed.push_back(std::move(entry));
    }
    FLayers = std::move(kept);
    for (const auto& entry : FLayers)
        entry->resetGroupingLevel();
    readSelectionStatesFromLayers();
    // When the active layer is not kept, the first layer of the new order becomes active. The
    // dropped layers are still alive at that point and are destroyed only afterwards.
    if (taken.count(FActiveLayer) == 0) setActiveLayer(FLayers.front().get(), false);
    removed.clear();
    return true;
}

// Finding layers

TProjectLayer* TProjectLayerStack::getLayerById(const std::string& id) const {
    // An empty id never matches, even if a layer carries one; with repeated ids the first in stack
    // order wins.
    if (id.empty()) return nullptr;
    for (const auto& layer : FLayers) {
        if (layer->getId() == id) return layer.get();
    }
    return nullptr;
}

int32_t TProjectLayerStack::getLayerPosition(const TProjectLayer* layer) const {
    if (layer == nullptr) return -1;
    for (size_t i = 0; i < FLayers.size(); ++i) {
        if (FLayers[i].get() == layer) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t TProjectLayerStack::getLayerPosition(const std::string& id) const {
    return getLayerPosition(getLayerById(id));
}

// An empty type set accepts any type; an unknown id or no later match gives an empty string.
std::string TProjectLayerStack::getNextLayerId(const std::string& layerIdBefore,
                                               TLayerTypeSet layerTypes) const {
    const int32_t position = getLayerPosition(layerIdBefore);
    if (position < 0) return {};
    for (size_t i = static_cast<size_t>(position) + 1; i < FLayers.size(); ++i) {
        if (layerTypes.isEmpty() || layerTypes.contains(FLayers[i]->getLayerType()))
            return FLayers[i]->getId();
    }
    return {};
}

std::string TProjectLayerStack::getPreviousLayerId(const std::string& layerId) const {
    const int32_t position = getLayerPosition(layerId);
    return position > 0 ? FLayers[static_cast<size_t>(position) - 1]->getId() : std::string();
}

TProjectLayer* TProjectLayerStack::getPreviousLayer(const TProjectLayer* layer) const {
    const int32_t position = getLayerPosition(layer);
    return position > 0 ? FLayers[static_cast<size_t>(position) - 1].get() : nullptr;
}

TProjectLayer* TProjectLayerStack::getNextLayer(const TProjectLayer* layer) const {
    const int32_t position = getLayerPosition(layer);
    return position >= 0 && position + 1 < getCount() ? FLayers[static_cast<size_t>(position) + 1].get()
                                                      : nullptr;
}

TProjectLayer* TProjectLayerStack::getFirstAnimationLayer() const {
    for (const auto& layer : FLayers) {
        if (layer->getLayerType() == TLayerType::ltMultiFrame) return layer.get();
    }
    return nullptr;
}

// An active group is stood in for by the nearest layer with frames at a later position, then at an
// earlier one. The active layer itself is returned when no layer has frames.
TProjectLayer* TProjectLayerStack::getActiveLayerWithFrames() const {
    if (FActiveLayer == nullptr || FActiveLayer->hasFrames()) return FActiveLayer;
    const int32_t position = getLayerPosition(FActiveLayer);
    for (int32_t i = position + 1; i < getCount(); ++i) {
        if (FLayers[static_cast<size_t>(i)]->hasFrames()) return FLayers[static_cast<size_t>(i)].get();
    }
    for (int32_t i = position - 1; i >= 0; --i) {
        if (FLayers[static_cast<size_t>(i)]->hasFrames()) return FLayers[static_cast<size_t>(i)].get();
    }
    return FActiveLayer;
}

TProjectLayerStack::TLayerList TProjectLayerStack::getLayers(TFrameLayerSelection layerSelection,
                                                             TLayerTypeSet layerTypes,
                                                             TFilterOptions filterOptions) const {
    // An empty type set accepts any type; locked and visible tests use the effective states, which
    // include those of the parents.
    const auto passes = [](const TProjectLayer* layer, TLayerTypeSet types, TFilterOptions options) {
        if (!types.isEmpty() && !types.contains(layer->getLayerType())) return false;
        if (options.contains(TFilterOption::foNotLocked) && layer->isEffectivelyLocked()) return false;
        if (options.contains(TFilterOption::foVisible) && !layer->isEffectivelyVisible()) return false;
        return true;
    };
    // While collecting, groups are let through when members of selected groups are asked for, so
    // they can reach inflateLayersByTouchedGroups. The final filter then applies the caller's own
    // types, so a group stays in the result only if those types include it.
    TLayerTypeSet wideTypes = layerTypes.isEmpty() ? TLayerTypeSet::all() : layerTypes;
    const bool withGroupMembers = filterOptions.contains(TFilterOption::foIncludeLayersOfSelectedGroups);
    if (withGroupMembers) wideTypes.include(TLayerType::ltGroup);
    // flsVisible is flsAll plus the visibility test.
    if (layerSelection == TFrameLayerSelection::flsVisible) filterOptions.include(TFilterOption::foVisible);

    TLayerList list;
    switch (layerSelection) {
    case TFrameLayerSelection::flsAll:
    case TFrameLayerSelection::flsVisible:
        for (const auto& layer : FLayers) {
            if (passes(layer.get(), wideTypes, filterOptions)) list.push_back(layer.get());
        }
        break;
    // With nothing selected this falls through to the active layer alone, so commands on the
    // selection still act on the current layer.
    case TFrameLayerSelection::flsSelected:
        if (!FSelection.isEmpty()) {
            for (const auto& layer : FLayers) {
                if (layer->isSelected() && passes(layer.get(), wideTypes, filterOptions))
                    list.push_back(layer.get());
            }
            break;
        }
        [[fallthrough]];
    case TFrameLayerSelection::flsCurrent:
        if (FActiveLayer != nullptr && passes(FActiveLayer, wideTypes, filterOptions))
            list.push_back(FActiveLayer);
        break;
    // These selections yield an empty list here.
    case TFrameLayerSelection::flsUndefined:
    case TFrameLayerSelection::flsPredefined:
        break;
    }
    if (withGroupMembers) TLayerUtils::inflateLayersByTouchedGroups(*this, list);
    std::erase_if(list,
                  [&](const TProjectLayer* layer) { return !passes(layer, layerTypes, filterOptions); });
    return list;
}

// Unknown ids give null entries, so the list stays aligned with ids entry by entry.
TProjectLayerStack::TLayerList TProjectLayerStack::getLayers(const std::vector<std::string>& ids) const {
    TLayerList list;
    list.reserve(ids.size());
    for (const std::string& id : ids)
        list.push_back(getLayerById(id));
    return list;
}

std::vector<std::string> TProjectLayerStack::getLayerIds(TFrameLayerSelection layerSelection,
                                                         TLayerTypeSet layerTypes,
                                                         TFilterOptions filterOptions) const {
    std::vector<std::string> ids;
    for (const TProjectLayer* layer : getLayers(layerSelection, layerTypes, filterOptions))
        ids.push_back(layer->getId());
    return ids;
}

int32_t TProjectLayerStack::getLayerCount(TFrameLayerSelection layerSelection, TLayerTypeSet layerTypes,
                                          TFilterOptions filterOptions) const {
    return static_cast<int32_t>(getLayers(layerSelection, layerTypes, filterOptions).size());
}

// Only positions after the layer are scanned, since a group's members follow it.
TProjectLayerStack::TLayerList TProjectLayerStack::getChildLayers(const TProjectLayer* layer) const {
    TLayerList children;
    const int32_t position = getLayerPosition(layer);
    if (position < 0) return children;
    for (size_t i = static_cast<size_t>(position) + 1; i < FLayers.size(); ++i) {
        if (layer->isParentOf(FLayers[i].get())) children.push_back(FLayers[i].get());
    }
    return children;
}

// Coordinates are pixels of the canvas; frameIndex counts from 1. Null when the point is off the
// canvas or no visible image layer covers it.
TProjectLayer* TProjectLayerStack::getFirstNonTransparentLayer(int32_t frameIndex, int32_t x, int32_t y,
                                                               const TProjectLayer* startLayer) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return nullptr;
    TLayerList list =
        getLayers(TFrameLayerSelection::flsVisible, {TLayerType::ltMultiFrame, TLayerType::ltSingleFrame},
                  {TFilterOption::foIncludeLayersOfSelectedGroups});
    // Entries before startLayer are dropped, but the loop always keeps the last entry: when
    // startLayer is absent only that one is searched.
    if (startLayer != nullptr) {
        size_t first = 0;
        while (list.size() - first >= 2 && list[first] != startLayer)
            ++first;
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(first));
    }
    for (TProjectLayer* layer : list) {
        const TFramePlanes* planes = layer->getFramePlanes();
        if (planes == nullptr || frameIndex < 1 || frameIndex > planes->getFrameCount()) continue;
        if (x >= planes->getWidth() || y >= planes->getHeight()) continue;
        // With an alpha plane, any non-zero alpha counts as covered. Without one, a colour index
        // differing from the layer's transparent colour counts, so a layer whose transparent
        // colour is -1 covers every pixel.
        if (planes->contains(kAlpha)) {
            const TFrame* alpha = planes->getFrame(kAlpha, frameIndex);
            if (alpha != nullptr && alpha->getPixel(x, y) != 0) return layer;
        } else {
            const TFrame* color = planes->getFrame(kColor, frameIndex);
            if (color != nullptr && color->getPixel(x, y) != layer->getTransparentColor()) return layer;
        }
    }
    return nullptr;
}

// Queries

int32_t TProjectLayerStack::getNumberOfAnimationLayers() const {
    return static_cast<int32_t>(std::count_if(FLayers.begin(), FLayers.end(), [](const auto& layer) {
        return layer->getLayerType() == TLayerType::ltMultiFrame;
    }));
}

// True when any layer, groups included, does not use transparency.
bool TProjectLayerStack::hasOpaqueLayer() const {
    return std::any_of(FLayers.begin(), FLayers.end(),
                       [](const auto& layer) { return !layer->isUsingTransparency(); });
}

// True for an empty stack, as all_of has nothing to test.
bool TProjectLayerStack::isAllLayersLocked() const {
    return std::all_of(FLayers.begin(), FLayers.end(),
                       [](const auto& layer) { return layer->isEffectivelyLocked(); });
}

bool TProjectLayerStack::isLayerEffectivelyLocked(const std::string& layerId) const {
    const TProjectLayer* layer = getLayerById(layerId);
    return layer != nullptr && layer->isEffectivelyLocked();
}

// Opacity 100 counts as full; an empty list gives true.
bool TProjectLayerStack::haveAllLayersFullOpacity(const TLayerList& layers) {
    return std::all_of(layers.begin(), layers.end(),
                       [](const TProjectLayer* layer) { return layer->getOpacity() == 100; });
}

bool TProjectLayerStack::haveBlendModesToFlatten(const TLayerList& layers) {
    return std::any_of(layers.begin(), layers.end(),
                       [](const TProjectLayer* layer) { return layer->hasBlendMode(); });
}

// list.back() is the last matching layer in stack order; -1 when the selection yields no image
// layer.
int32_t TProjectLayerStack::getLowestLayerTransparentColorIndex(TFrameLayerSelection layerSelection) const {
    const TLayerList list = getLayers(layerSelection, {TLayerType::ltMultiFrame, TLayerType::ltSingleFrame},
                                      {TFilterOption::foIncludeLayersOfSelectedGroups});
    return list.empty() ? -1 : list.back()->getTransparentColor();
}

// Every layer is compared with the first one; an empty or one-entry list gives true.
bool TProjectLayerStack::isLayerTransparentColorsEqual(TFrameLayerSelection layerSelection) const {
    const TLayerList list = getLayers(layerSelection, {TLayerType::ltMultiFrame, TLayerType::ltSingleFrame},
                                      {TFilterOption::foIncludeLayersOfSelectedGroups});
    return std::all_of(list.begin(), list.end(), [&](const TProjectLayer* layer) {
        return layer->getTransparentColor() == list.front()->getTransparentColor();
    });
}

// The union of each layer's area that differs from its transparent colour in the given frames. The
// loop stops early once the union fills the current layer's full frame, since nothing can enlarge
// it further.
TRectangle TProjectLayerStack::findMinOpaqueArea(TFrameLayerSelection layerSelection,
                                                 const std::vector<int32_t>& frameIndices) const {
    TRectangle area = TRectangle::emptyRectangle();
    for (const TProjectLayer* layer :
         getLayers(layerSelection, {TLayerType::ltMultiFrame, TLayerType::ltSingleFrame},
                   {TFilterOption::foIncludeLayersOfSelectedGroups})) {
        const TFramePlanes* planes = layer->getFramePlanes();
        if (planes == nullptr) continue;
        area.include(planes->findMinOpaqueArea(layer->getTransparentColor(), frameIndices));
        if (area == planes->getSizeAsRectangle()) break;
    }
    return area;
}

bool TProjectLayerStack::isColorIndexWhiteOnActiveLayer(int32_t index) const {
    // No active layer with frames gives true.
    if (FActiveLayer == nullptr || !FActiveLayer->hasFrames()) return true;
    if (index < 0 || index > 255) return false; // reads as black
    const TFramePlanes& planes = *FActiveLayer->getFramePlanes();
    // With one shared table only frame 1 is read; with no frames the loop is empty and the answer
    // is true. Otherwise each frame's table must hold 255, 255, 255 at index for the answer to be
    // true.
    const int32_t last = FActiveLayer->isIndexedColorTablesEqual() ? std::min(1, planes.getFrameCount())
                                                                   : planes.getFrameCount();
    for (int32_t i = 1; i <= last; ++i) {
        const TFrame* frame = planes.getFrame(kColor, i);
        if (frame == nullptr) continue;
        const TRGBTableEntry entry = (*frame->getRgbTablePtr())[static_cast<size_t>(index)];
        if (entry.red != 255 || entry.green != 255 || entry.blue != 255) return false;
    }
    return true;
}

// True when every layer's colour frames share one palette and its root table equals that of the
// first animation layer. A stack without frames or without a root table counts as shared.
bool TProjectLayerStack::scanIfLayerColorPalettesEqual() const {
    const TProjectLayer* top = getFirstAnimationLayer();
    if (top == nullptr || top->getFramePlanes()->getFrameCount() == 0) return true;
    const TRGBTable8* root = top->getFramePlanes()->getRootRGBTablePtr();
    if (root == nullptr) return true;
    for (const TProjectLayer* layer : layersWithFrames()) {
        const TFramePlanes& planes = *layer->getFramePlanes();
        const TFrameContainer* plane = planes.getPlane(kColor);
        if (plane == nullptr) continue;
        if (!plane->scanIfPalettesEqual()) return false;
        const TRGBTable8* table = planes.getRootRGBTablePtr();
        if (table != nullptr && *table != *root) return false;
    }
    return true;
}

void TProjectLayerStack::updateLayerColorPalettesEqualByScan() {
    bool shared = scanIfLayerColorPalettesEqual();
    // A multi-frame layer already marked as having differing per-frame tables makes the stack's
    // answer false, whatever the scan found.
    for (const TProjectLayer* layer : layersWithFrames())
        if (layer->getLayerType() == TLayerType::ltMultiFrame && !layer->isIndexedColorTablesEqual())
            shared = false;
    FLayerColorPalettesEqual = shared;
}

// Ids must be non-empty and unique, each parent must be a group, and each member must follow its
// group or another member of it. Example: [G, A(G), B, C(G)] fails at C, because B, before it, is
// not in G.
bool TProjectLayerStack::isGroupStructureValid() const {
    std::unordered_set<std::string> ids;
    for (const auto& layer : FLayers) {
        if (layer->getId().empty() || !ids.insert(layer->getId()).second) return false;
    }
    for (size_t i = 0; i < FLayers.size(); ++i) {
        const TProjectLayer* layer = FLayers[i].get();
        if (!layer->hasParent()) continue;
        const TProjectLayer* parent = getLayerById(layer->getParentId());
        if (parent == nullptr || !parent->isGroup()) return false;
        // Following its parent or another member of it keeps every group in one run.
        if (i == 0) return false;
        const TProjectLayer* previous = FLayers[i - 1].get();
        if (previous != parent && !parent->isParentOf(previous)) return false;
    }
    // A chain of parents that comes back on itself.
    for (const auto& layer : FLayers) {
        const std::vector<TProjectLayer*> ancestors = layer->getAncestors();
        if (!ancestors.empty() && ancestors.back()->hasParent()) return false;
    }
    return true;
}

// Brings the stack back to a shape isGroupStructureValid accepts, in steps whose order matters.
// Ids come first, since the parent links are looked up by id. Bad parents are cleared next, then
// cycles are broken, and only then is the tree walked, which needs acyclic links to end.
void TProjectLayerStack::repairGroupStructure() {
    // Every layer needs an id of its own: a missing or repeated one is replaced.
    std::unordered_set<std::string> ids;
    for (const auto& layer : FLayers) {
        if (layer->getId().empty() || !ids.insert(layer->getId()).second) {
            layer->createId();
            ids.insert(layer->getId());
        }
    }
    // Parents that name no group.
    for (const auto& layer : FLayers) {
        if (!layer->hasParent()) continue;
        const TProjectLayer* parent = getLayerById(layer->getParentId());
        if (parent == nullptr || !parent->isGroup() || parent == layer.get()) layer->setParentId("");
    }
    // Cycles: the link that closes one is cut.
    for (const auto& layer : FLayers) {
        // Walks up from each layer. The first parent met a second time closes a cycle, and the
        // link into it from the layer before is cleared. Example: A→B→A starting at A visits B,
        // meets A again and clears B's parent.
        std::unordered_set<const TProjectLayer*> visited{layer.get()};
        TProjectLayer* previous = layer.get();
        for (TProjectLayer* parent = layer->getParent(); parent != nullptr; parent = parent->getParent()) {
            if (!visited.insert(parent).second) {
                previous->setParentId("");
                break;
            }
            previous = parent;
        }
    }
    for (const auto& layer : FLayers)
        layer->resetGroupingLevel();

    // Tree order: every layer followed by its members, each level in stack order.
    std::unordered_map<std::string, std::vector<size_t>> members;
    std::vector<size_t> roots;
    for (size_t i = 0; i < FLayers.size(); ++i) {
        if (FLayers[i]->hasParent())
            members[FLayers[i]->getParentId()].push_back(i);
        else
            roots.push_back(i);
    }
    std::vector<size_t> order;
    order.reserve(FLayers.size());
    // Roots are pushed in reverse so the first root is popped first. Each group's members are
    // pushed the same way, giving a depth-first walk in stack order. Example: [A(group), B, C(in
    // A)] becomes [A, C, B].
    std::vector<size_t> pending(roots.rbegin(), roots.rend());
    std::unordered_set<std::string> expanded;
    while (!pending.empty()) {
        const size_t index = pending.back();
        pending.pop_back();
        order.push_back(index);
        const std::string& id = FLayers[index]->getId();
        // A repeated id expands its members once.
        if (!FLayers[index]->isGroup() || !expanded.insert(id).second) continue;
        const auto found = members.find(id);
        if (found == members.end()) continue;
        pending.insert(pending.end(), found->second.rbegin(), found->second.rend());
    }
    // Members of a group whose id another layer shares already went with the first.
    std::vector<bool> placed(FLayers.size(), false);
    std::vector<std::unique_ptr<TProjectLayer>> reordered;
    reordered.reserve(FLayers.size());
    for (size_t index : order) {
        if (placed[index]) continue;
        placed[index] = true;
        reordered.push_back(std::move(FLayers[index]));
    }
    // Layers the walk did not reach are appended in their old order, so the repair never drops a
    // layer.
    for (size_t i = 0; i < FLayers.size(); ++i) {
        if (!placed[i]) reordered.push_back(std::move(FLayers[i]));
    }
    FLayers = std::move(reordered);
    // Positions changed, so the selection bits are rebuilt from the layers' flags.
    readSelectionStatesFromLayers();
}

// Active layer and selection

void TProjectLayerStack::setActiveLayer(TProjectLayer* layer, bool resetSelection) {
    const int32_t position = getLayerPosition(layer);
    if (position < 0) return;
    if (layer != FActiveLayer) {
        // The before-event goes out while the old layer is still active, and the after-event only
        // after the flags, selection, focus and callback are updated.
        sendActiveLayerEvent(true);
        FActiveLayer = layer;
        for (const auto& entry : FLayers)
            entry->setActive(entry.get() == layer);
        // The new layer alone is selected when a reset is asked for or when nothing is selected,
        // so the active layer is never left outside an empty selection.
        if (resetSelection || FSelection.isEmpty()) {
            FSelection.clear();
            FSelection.select(position, true);
            storeSelectionStatesToLayers();
        }
        FSelection.setFocused(position);
        if (FOnActiveLayerChangedCallback) FOnActiveLayerChangedCallback(layer);
        sendActiveLayerEvent(false);
    }
    TLayerUtils::openParentGroups(layer);
}

void TProjectLayerStack::gotoNextLayer() {
    if (FLayers.empty()) return;
    const int32_t position = getLayerPosition(FActiveLayer);
    // Wraps around: with 3 layers the active layer at position 2 moves to 0. A missing active
    // layer gives position -1, which leads to 0.
    TProjectLayer* next = FLayers[static_cast<size_t>((position + 1) % getCount())].get();
    // Clearing first makes setActiveLayer select the new layer alone.
    selectNone();
    setActiveLayer(next, false);
}

void TProjectLayerStack::gotoPreviousLayer() {
    if (FLayers.empty()) return;
    const int32_t position = getLayerPosition(FActiveLayer);
    TProjectLayer* previous =
        FLayers[static_cast<size_t>(position > 0 ? position - 1 : getCount() - 1)].get();
    selectNone();
    setActiveLayer(previous, false);
}

void TProjectLayerStack::selectAll() {
    FSelection.selectAll();
    storeSelectionStatesToLayers();
}

void TProjectLayerStack::selectNone() {
    FSelection.clear();
    storeSelectionStatesToLayers();
}

void TProjectLayerStack::invertSelection() {
    FSelection.invert();
    storeSelectionStatesToLayers();
}

void TProjectLayerStack::selectVisible() {
    FSelection.clear();
    for (int32_t i = 0; i < getCount(); ++i)
        FSelection.select(i, FLayers[static_cast<size_t>(i)]->isVisible());
    storeSelectionStatesToLayers();
}

void TProjectLayerStack::selectLocked() {
    FSelection.clear();
    for (int32_t i = 0; i < getCount(); ++i)
        FSelection.select(i, FLayers[static_cast<size_t>(i)]->isLocked());
    storeSelectionStatesToLayers();
}

// Pushes the bit set into the layers' flags. When the active layer is no longer selected, the
// nearest selected layer at a later position, else at an earlier one, becomes active. With nothing
// selected the active layer stays.
void TProjectLayerStack::storeSelectionStatesToLayers() {
    // Positions without a layer hold no selection (selectAll and invert set them).
    for (int32_t i = getCount(); i < FSelection.getSize(); ++i)
        FSelection.select(i, false);
    for (int32_t i = 0; i < getCount(); ++i)
        FLayers[static_cast<size_t>(i)]->setIsSelected(FSelection.isSelected(i));
    if (FActiveLayer == nullptr || FActiveLayer->isSelected()) return;
    const int32_t active = getLayerPosition(FActiveLayer);
    const int32_t start = active < 0 ? 0 : active + 1;
    TProjectLayer* found = nullptr;
    for (int32_t i = start; i < getCount() && found == nullptr; ++i) {
        if (FSelection.isSelected(i)) found = FLayers[static_cast<size_t>(i)].get();
    }
    for (int32_t i = active - 1; i >= 0 && found == nullptr; --i) {
        if (FSelection.isSelected(i)) found = FLayers[static_cast<size_t>(i)].get();
    }
    // The found layer is already selected, so setActiveLayer does not clear the selection and does
    // not call back into this method.
    if (found != nullptr) setActiveLayer(found, false);
}

// The inverse of storeSelectionStatesToLayers: bits follow the layers' flags, and positions past
// the count are cleared.
void TProjectLayerStack::readSelectionStatesFromLayers() {
    for (int32_t i = 0; i < FSelection.getSize(); ++i)
        FSelection.select(i, i < getCount() && FLayers[static_cast<size_t>(i)]->isSelected());
}

namespace {

// The selected layers when the target is one of them, else the target alone.
TProjectLayerStack::TLayerList targetsOf(const TProjectLayerStack& stack, TProjectLayer* targetLayer) {
    // A null target acts on nothing.
    if (targetLayer == nullptr) return {};
    TProjectLayerStack::TLayerList selected = stack.getLayers(TFrameLayerSelection::flsSelected, {}, {});
    if (std::find(selected.begin(), selected.end(), targetLayer) != selected.end()) return selected;
    return {targetLayer};
}

} // namespace

void TProjectLayerStack::setSelectedVisible(bool visible, TProjectLayer* targetLayer) {
    const TLayerList layers = targetsOf(*this, targetLayer);
    for (TProjectLayer* layer : layers) {
        layer->setIsVisible(visible);
        // Showing a layer also shows its ancestors, since a layer inside a hidden group would stay
        // unseen; hiding touches only the targets.
        if (!visible) continue;
        for (TProjectLayer* ancestor : layer->getAncestors())
            ancestor->setIsVisible(true);
    }
    if (visible) TLayerUtils::openParentGroups(layers);
}

void TProjectLayerStack::lockSelected(bool lock, TProjectLayer* targetLayer) {
    for (TProjectLayer* layer : targetsOf(*this, targetLayer)) {
        layer->setLocked(lock);
        // Unlocking also unlocks every ancestor; locking touches only the targets.
        if (lock) continue;
        for (TProjectLayer* ancestor : layer->getAncestors())
            ancestor->setLocked(false);
    }
}

void TProjectLayerStack::enableOnionSkinForSelected(bool enable, TProjectLayer* targetLayer) {
    for (TProjectLayer* layer : targetsOf(*this, targetLayer))
        layer->enableOnionSkin = enable;
}

// Planes

void TProjectLayerStack::setPlaneEditMode(TPlaneEditMode mode) {
    // Alpha-only editing needs an alpha plane; without one it becomes colour and alpha.
    if (mode == TPlaneEditMode::pemAlphaOnly && !FEnabledPlanes.contains(kAlpha))
        mode = TPlaneEditMode::pemColorAndAlpha;
    FPlaneEditMode = mode;
}

TFrameContainerType TProjectLayerStack::getMainEditPlane() const {
    return FPlaneEditMode == TPlaneEditMode::pemAlphaOnly ? kAlpha : kColor;
}

TPlaneTypeSet TProjectLayerStack::getEditablePlanes() const {
    switch (FPlaneEditMode) {
    case TPlaneEditMode::pemColorAndAlpha:
        return {kColor, kAlpha};
    case TPlaneEditMode::pemColorOnly:
        return {kColor};
    case TPlaneEditMode::pemAlphaOnly:
        break;
    }
    // Also reached for any value outside the three named modes.
    return {kAlpha};
}

// Returns false, with no layer changed, when an alpha plane cannot be allocated for every layer
// with frames.
bool TProjectLayerStack::addAlphaPlane(int32_t alphaBitDepth) {
    // A second call would derive the alpha planes again and lose them.
    if (FEnabledPlanes.contains(kAlpha)) return true;
    TPlaneTypeSet withAlpha = FEnabledPlanes;
    withAlpha.include(kAlpha);
    // Every alpha plane is had before any pixel or colour table changes.
    const bool added =
        changeAllLayersAtOnce([&](TFramePlanes& planes, TFramePlanes::TPendingDimensions& pending) {
            return planes.prepareDimensions(withAlpha, FWidth, FHeight, FFrameCount, pending);
        });
    if (!added) return false;
    for (TProjectLayer* layer : layersWithFrames()) {
        // The transparent colour is normalised first: -1 becomes 0, the same index
        // addAlphaLayerSmart is given.
        const int32_t t = clearColorOf(*layer);
        layer->getFramePlanes()->addAlphaLayerSmart(alphaBitDepth, t);
        layer->setTransparentColor(t);
    }
    // Editing switches to both planes so the new alpha is edited with the colour.
    FPlaneEditMode = TPlaneEditMode::pemColorAndAlpha;
    FEnabledPlanes.include(kAlpha);
    // Each layer's transparent colour became white in its tables: layers
    // with different transparent colours no longer share one table.
    if (FLayerColorPalettesEqual) FLayerColorPalettesEqual = scanIfLayerColorPalettesEqual();
    return true;
}

// Each layer's transparent colour becomes the colour found under its zero-alpha pixels. When none
// is found the layer gets -1 and its pixels are left as they are.
void TProjectLayerStack::removeAlphaPlane() {
    if (!FEnabledPlanes.contains(kAlpha)) return;
    for (TProjectLayer* layer : layersWithFrames()) {
        TFramePlanes& planes = *layer->getFramePlanes();
        const int32_t c = planes.findTransparentColorByZeroAlpha();
        if (c >= 0) planes.setColorForZeroAlpha(static_cast<uint8_t>(c));
        planes.removePlane(kAlpha);
        layer->setTransparentColor(c);
    }
    // Both planes go back to colour only, so no mode points at the removed plane.
    FPlaneEditMode = TPlaneEditMode::pemColorOnly;
    FEnabledPlanes.exclude(kAlpha);
}

void TProjectLayerStack::setAlphaBitDepth(int32_t depth) {
    for (TProjectLayer* layer : layersWithFrames())
        layer->getFramePlanes()->setAlphaBitDepth(depth);
}

// frameIndex -1 passes through to setPalette; any other index must lie in 1..frame count, or
// nothing changes.
void TProjectLayerStack::setColorPalette(const std::string& layerId, int32_t frameIndex,
                                         TFrameContainerType planeType, const TRGBTable8& source,
                                         TFramePaletteStorageMode storageMode) {
    if (frameIndex != -1 && (frameIndex < 1 || frameIndex > FFrameCount)) return;
    const auto apply = [&](TProjectLayer* layer) {
        if (layer == nullptr || !layer->hasFrames()) return;
        if (TFrameContainer* plane = layer->getFramePlanes()->getPlane(planeType))
            plane->setPalette(frameIndex, source, storageMode);
    };
    // Alpha palettes and kAllLayersId act on every layer with frames; an empty id means the active
    // layer.
    if (planeType == kAlpha || layerId == kAllLayersId) {
        for (TProjectLayer* layer : layersWithFrames())
            apply(layer);
    } else {
        apply(layerId.empty() ? FActiveLayer : getLayerById(layerId));
    }
}

// Every layer, groups included, gets the same index.
void TProjectLayerStack::setTransparentColor(int32_t index) {
    for (const auto& layer : FLayers)
        layer->setTransparentColor(index);
}

void TProjectLayerStack::autoConfigureBackgroundAndTransparency() {
    // Does nothing without an alpha plane, since the colour is found from zero alpha. A layer
    // where none is found gets 0.
    if (!FEnabledPlanes.contains(kAlpha)) return;
    for (TProjectLayer* layer : layersWithFrames()) {
        const int32_t c = layer->getFramePlanes()->findTransparentColorByZeroAlpha();
        layer->setTransparentColor(c < 0 ? 0 : c);
    }
    if (FActiveLayer != nullptr) backgroundColorIndex = FActiveLayer->getTransparentColor();
    backGroundMode = TLayerBackgroundMode::lbmTransparencyPattern;
}

// Frames and size

void TProjectLayerStack::updateFrameCountFromLayers() {
    if (const TProjectLayer* top = getFirstAnimationLayer())
        FFrameCount = top->getFramePlanes()->getFrameCount();
}

// index counts from 1 and may be one past the last frame to append: with 4 frames, 1..5 are
// accepted.
bool TProjectLayerStack::insertFrame(int32_t frameIndexToInsertBefore, bool copyPrevious) {
    const int32_t index = frameIndexToInsertBefore;
    if (index < 1 || index > FFrameCount + 1) return false;
    const TLayerList layers = layersWithFrames();
    for (size_t i = 0; i < layers.size(); ++i) {
        TProjectLayer& layer = *layers[i];
        if (!changePlanes(layer, [&](TFramePlanes& planes) { return planes.insertFrame(index); })) {
            // A layer that cannot take the frame undoes the insert on the layers before it, so all
            // layers keep one frame count.
            for (size_t j = 0; j < i; ++j)
                layers[j]->getFramePlanes()->removeFrame(index);
            return false;
        }
        TFramePlanes& planes = *layer.getFramePlanes();
        // An image layer's new frame is its one picture: it stays as it is.
        if (copyPrevious && index > 1)
            planes.copyFrame(index - 1, index);
        else if (layer.getLayerType() == TLayerType::ltMultiFrame)
            planes.clearFrame(index, clearColorOf(layer));
    }
    updateFrameCountFromLayers();
    return true;
}

// Inserts one frame at a time at the same index. Example: index 2 with count 3 puts three new
// frames at 2..4. When one insert fails, those already made are removed again and false is
// returned.
bool TProjectLayerStack::insertFrames(int32_t frameIndexToInsertBefore, int32_t count, bool copyPrevious) {
    for (int32_t i = 0; i < count; ++i) {
        if (!insertFrame(frameIndexToInsertBefore, copyPrevious)) {
            for (int32_t j = 0; j < i; ++j)
                removeFrame(frameIndexToInsertBefore);
            updateFrameCountFromLayers();
            return false;
        }
    }
    return true;
}

// Out-of-range indices are ignored.
void TProjectLayerStack::removeFrame(int32_t index) {
    if (index < 1 || index > FFrameCount) return;
    for (TProjectLayer* layer : layersWithFrames())
        layer->getFramePlanes()->removeFrame(index);
    updateFrameCountFromLayers();
}

// The same index is removed count times because later frames move down. Example: first 2, count 3
// removes the old frames 2, 3 and 4. Removals past the end are ignored by removeFrame.
void TProjectLayerStack::removeFrames(int32_t first, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        removeFrame(first);
    updateFrameCountFromLayers();
}

// Both indices must lie in 1..frame count.
void TProjectLayerStack::copyFrame(int32_t sourceIndex, int32_t destIndex) {
    if (sourceIndex < 1 || sourceIndex > FFrameCount || destIndex < 1 || destIndex > FFrameCount) return;
    for (TProjectLayer* layer : layersWithFrames())
        layer->getFramePlanes()->copyFrame(sourceIndex, destIndex);
}

// Each layer keeps its planes and size and only its frame count changes. All layers are prepared
// before any commit, so a failure leaves every count unchanged; 0 frames is accepted.
bool TProjectLayerStack::setFrameCount(int32_t newFrameCount) {
    if (newFrameCount < 0) return false;
    const int32_t old = FFrameCount;
    const bool counted =
        changeAllLayersAtOnce([&](TFramePlanes& planes, TFramePlanes::TPendingDimensions& pending) {
            return planes.prepareDimensions(planes.getFramePlanes(), planes.getWidth(), planes.getHeight(),
                                            newFrameCount, pending);
        });
    if (!counted) return false;
    // An image layer's new positions show its one picture, which must not
    // be cleared.
    if (newFrameCount > old) {
        for (TProjectLayer* layer : layersWithFrames()) {
            if (layer->getLayerType() != TLayerType::ltSingleFrame)
                layer->getFramePlanes()->clearFrames(old + 1, newFrameCount, clearColorOf(*layer));
        }
    }
    updateFrameCountFromLayers();
    return true;
}

void TProjectLayerStack::clearFrame(int32_t index, bool clearSingleImageLayers) {
    if (index < 1 || index > FFrameCount) return;
    for (TProjectLayer* layer : layersWithFrames()) {
        if (layer->getLayerType() == TLayerType::ltSingleFrame && !clearSingleImageLayers) continue;
        layer->getFramePlanes()->clearFrame(index, clearColorOf(*layer));
    }
}

// Negative values are refused. The merge bitmap and every layer are prepared before anything is
// committed, so a failure leaves the old size, count and planes in place.
bool TProjectLayerStack::setDimensions(TPlaneTypeSet enabledPlanes, int32_t width, int32_t height,
                                       int32_t frameCount) {
    if (width < 0 || height < 0 || frameCount < 0) return false;
    std::unique_ptr<TBaseBitmap> mergeBitmap;
    if (!prepareMergeBitmap(width, height, mergeBitmap)) return false;
    const bool sized =
        changeAllLayersAtOnce([&](TFramePlanes& planes, TFramePlanes::TPendingDimensions& pending) {
            return planes.prepareDimensions(enabledPlanes, width, height, frameCount, pending);
        });
    if (!sized) return false;
    commitMergeBitmap(mergeBitmap);
    FWidth = width;
    FHeight = height;
    FFrameCount = frameCount;
    FEnabledPlanes = enabledPlanes;
    // Re-applied so alpha-only editing falls back when the new planes have no alpha.
    setPlaneEditMode(FPlaneEditMode);
    return true;
}

// bitmap stays null when the size is unchanged, which commitMergeBitmap reads as keeping the
// current one. A failed allocation or resize gives false.
bool TProjectLayerStack::prepareMergeBitmap(int32_t width, int32_t height,
                                            std::unique_ptr<TBaseBitmap>& bitmap) const {
    bitmap.reset();
    if (width == FMergeBitmap->getWidth() && height == FMergeBitmap->getHeight()) return true;
    try {
        bitmap = std::make_unique<TBaseBitmap>();
        if (bitmap->resize(width, height)) return true;
    } catch (const std::bad_alloc&) {
    }
    bitmap.reset();
    return false;
}

void TProjectLayerStack::commitMergeBitmap(std::unique_ptr<TBaseBitmap>& bitmap) {
    if (bitmap) FMergeBitmap = std::move(bitmap);
}

// Two phases: prepare runs for each layer with frames and may fail, and only then is every pending
// change committed. A failure during preparation returns false before any commit.
bool TProjectLayerStack::changeAllLayersAtOnce(
    const std::function<bool(TFramePlanes&, TFramePlanes::TPendingDimensions&)>& prepare) {
    TLayerList layers;
    std::vector<TFramePlanes::TPendingDimensions> pending;
    try {
        layers = layersWithFrames();
        pending.resize(layers.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        const bool prepared =
            changePlanes(*layers[i], [&](TFramePlanes& planes) { return prepare(planes, pending[i]); });
        if (!prepared) return false;
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        if (TFramePlanes* planes = layers[i]->getFramePlanes()) planes->commit(pending[i]);
    }
    return true;
}

namespace {

// One layer's pending change per plane, made before any layer changes.
struct TPendingPlanes {
    TFramePlanes* planes = nullptr;
    std::array<TFrameContainer::TPendingChange, 2> changes;
};

} // namespace

// Like changeAllLayersAtOnce, but per plane: prepare sees each present plane of each layer
// read-only, and commits follow only when all were prepared. updateSizeInfo then refreshes each
// layer's sizes from its planes.
bool TProjectLayerStack::changeAllPlanesAtOnce(
    const std::function<bool(const TFrameContainer&, TFrameContainer::TPendingChange&)>& prepare) {
    std::vector<TPendingPlanes> pending(layersWithFrames().size());
    size_t next = 0;
    for (TProjectLayer* layer : layersWithFrames()) {
        TPendingPlanes& entry = pending[next++];
        entry.planes = layer->getFramePlanes();
        const bool prepared = changePlanes(*layer, [&](TFramePlanes& planes) {
            for (size_t slot = 0; slot < 2; ++slot) {
                const TFrameContainer* plane = planes.getPlane(kAllPlaneTypes[slot]);
                if (plane != nullptr && !prepare(*plane, entry.changes[slot])) return false;
            }
            return true;
        });
        if (!prepared) return false;
    }
    for (TPendingPlanes& entry : pending) {
        for (size_t slot = 0; slot < 2; ++slot) {
            if (TFrameContainer* plane = entry.planes->getPlane(kAllPlaneTypes[slot]))
                plane->commit(entry.changes[slot]);
        }
        entry.planes->updateSizeInfo();
    }
    return true;
}

bool TProjectLayerStack::crop(const TRectangle& area) {
    // An area without positive size is taken as nothing to do and reports success.
    if (!area.hasPositiveSize()) return true;
    std::unique_ptr<TBaseBitmap> mergeBitmap;
    if (!prepareMergeBitmap(area.width, area.height, mergeBitmap)) return false;
    const bool changed =
        changeAllPlanesAtOnce([&](const TFrameContainer& plane, TFrameContainer::TPendingChange& change) {
            return plane.prepareCrop(area, change);
        });
    if (!changed) return false;
    commitMergeBitmap(mergeBitmap);
    FWidth = area.width;
    FHeight = area.height;
    return true;
}

void TProjectLayerStack::updateSizeInfo(int32_t width, int32_t height) {
    FWidth = width;
    FHeight = height;
}

bool TProjectLayerStack::rotate(TRotationMode rotation) {
    // Every mode but rm180 swaps width and height: a 320×200 canvas becomes 200×320, and the merge
    // bitmap is allocated at that size first.
    const bool quarterTurn = rotation != TRotationMode::rm180;
    std::unique_ptr<TBaseBitmap> mergeBitmap;
    if (!prepareMergeBitmap(quarterTurn ? FHeight : FWidth, quarterTurn ? FWidth : FHeight, mergeBitmap))
        return false;
    const bool changed =
        changeAllPlanesAtOnce([&](const TFrameContainer& plane, TFrameContainer::TPendingChange& change) {
            return plane.prepareRotation(rotation, change);
        });
    if (!changed) return false;
    commitMergeBitmap(mergeBitmap);
    if (quarterTurn) std::swap(FWidth, FHeight);
    return true;
}

void TProjectLayerStack::flip(TFlipMode flipMode) {
    for (TProjectLayer* layer : layersWithFrames())
        layer->getFramePlanes()->flipFrames(flipMode);
}

// Solo mode

bool TProjectLayerStack::isSoloModeEnabled(const std::string& layerId) const {
    return FSoloLayerStorage.count(layerId) != 0;
}

// A second call for the same id is ignored, so the stored visibility is not replaced by the solo
// state.
void TProjectLayerStack::enableSoloMode(const std::string& layerId) {
    if (isSoloModeEnabled(layerId)) return;
    TProjectLayer* solo = getLayerById(layerId);
    if (solo == nullptr) return;
    // The ids of the layers visible before solo are stored so restoreSoloModeLayers can bring them
    // back.
    std::vector<std::string> visible;
    for (const auto& layer : FLayers) {
        if (layer->isVisible()) visible.push_back(layer->getId());
    }
    const TLayerList members = solo->getAllChildren();
    // Groups containing the solo layer are shown and every other layer is hidden. The solo layer's
    // members are left as they were.
    for (const auto& layer : FLayers) {
        if (layer->isParentOf(solo))
            layer->setIsVisible(true);
        else if (layer.get() != solo &&
                 std::find(members.begin(), members.end(), layer.get()) == members.end())
            layer->setIsVisible(false);
    }
    solo->setIsVisible(true);
    FSoloLayerStorage[layerId] = std::move(visible);
}

void TProjectLayerStack::restoreSoloModeLayers(const std::string& layerId) {
    const auto found = FSoloLayerStorage.find(layerId);
    if (found == FSoloLayerStorage.end()) return;
    // Every layer is hidden, then only the stored ids are shown again. Ids of layers removed since
    // are skipped, and layers added since stay hidden.
    for (const auto& layer : FLayers)
        layer->setIsVisible(false);
    for (const std::string& id : found->second) {
        if (TProjectLayer* layer = getLayerById(id)) layer->setIsVisible(true);
    }
    FSoloLayerStorage.erase(found);
}

// Effects

bool TProjectLayerStack::hasEffectsToBeRendered() const {
    // Only visible layers whose effect stack is switched on and has an enabled effect count.
    return std::any_of(FLayers.begin(), FLayers.end(), [](const auto& layer) {
        return layer->supportsEffects() && layer->isVisible() &&
               layer->getEffectStack()->getEnableEffects() && layer->getEffectStack()->isAnyEffectEnabled();
    });
}

// Grows the area by what the enabled effects of visible layers may need beyond it. Example: an
// effect reaching 4 pixels past a layer widens a 10×10 area on each affected side.
TRectangle TProjectLayerStack::getEnlargedEffectRenderArea(const TRectangle& area) const {
    TRectangle enlarged = area;
    for (const auto& layer : FLayers) {
        if (!layer->isVisible() || !layer->supportsEffects()) continue;
        const TLayerEffectStack& effects = *layer->getEffectStack();
        if (effects.isAnyEffectEnabled() && effects.enabledEffectsMayExceedBaseArea())
            enlarged.include(effects.getMaximumRequiredArea(area));
    }
    return enlarged;
}

// Always returns true.
bool TProjectLayerStack::updateLoadedLayerProjects() {
    for (const auto& layer : FLayers) {
        if (!layer->supportsEffects()) continue;
        for (const auto& renderer : layer->getEffectStack()->getEffectRenderers())
            renderer->updateDependencies();
    }
    return true;
}

bool TProjectLayerStack::isAllLayerProjectsLoaded() const {
    // False as soon as any layer's effects still need an external project loaded.
    return std::none_of(FLayers.begin(), FLayers.end(), [](const auto& layer) {
        return layer->supportsEffects() && layer->getEffectStack()->isExternalProjectRequiredToLoad();
    });
}

// Rendering hooks

void TProjectLayerStack::prepareRendering() {
    // Overlays are called in the order they were added in the constructor; prepareRendering,
    // collectAreasToRender and finalizeRendering do nothing when none were added.
    for (const auto& overlay : FOverlays->getOverlays())
        overlay->prepareRendering();
}

void TProjectLayerStack::collectAreasToRender(TRectangleList& list) {
    for (const auto& overlay : FOverlays->getOverlays())
        overlay->collectPendingRenderAreas(list);
}

void TProjectLayerStack::finalizeRendering() {
    for (const auto& overlay : FOverlays->getOverlays())
        overlay->finalizeRendering();
}

} // namespace qv
