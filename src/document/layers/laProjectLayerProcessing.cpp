#include "document/layers/laProjectLayerProcessing.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "document/compose/laLayerFlattener.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiLayerOperation.h"
#include "document/history/layers/hiLayerStructureChangeOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProjectTooling.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

using TOption = TLayerFlatteningOption;
constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

TProjectLayerProcessing::TFlatteningOptionsDialog flatteningOptionsDialog = nullptr;

int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

void showInformation(const std::string& key) {
    TAppEventQueue* queue = getAppEventQueue();
    if (queue == nullptr) return;
    TMessagePopupEvent box(getText(key), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    queue->process(&box, false);
}

bool askFlatteningOption(TLayerFlatteningOption& option) {
    option = TOption::lfoUseDestinationLayerPalette;
    return flatteningOptionsDialog == nullptr || flatteningOptionsDialog(option);
}

bool isSingleFrame(const TProjectLayer& layer) {
    return layer.getLayerType() == TProjectLayer::TLayerType::ltSingleFrame;
}

// The first count entries sorted by colour; the entries after them stay.
void sortLeadingEntries(TRGBTable8& table, int32_t count) {
    if (count < 2) return;
    TColorTable colors;
    colors.setPalette(table);
    if (count < 256) {
        TBoolArray8 selection{};
        for (int32_t i = 0; i < count; ++i)
            selection[size_t(i)] = true;
        TColorSorterByColor sorter;
        sorter.applySelection(selection);
        colors.applySwapMap(sorter.sort(colors));
    } else {
        colors.sort();
    }
    table = colors.rgbTable();
}

bool entryHasColor(const TRGBTableEntry& entry, int32_t color) {
    return entry.red == uint8_t(color >> 16) && entry.green == uint8_t(color >> 8) &&
           entry.blue == uint8_t(color);
}

int32_t colorOf(const TRGBTableEntry& entry) {
    return int32_t(entry.red) << 16 | int32_t(entry.green) << 8 | int32_t(entry.blue);
}

// A group of the merge that holds layers which are not merged (hidden ones
// left out of a flatten of the visible layers) stays for them.
bool keepsMembers(const TProjectLayerStack& stack, const TProjectLayerProcessing::TLayerList& layers,
                  const TProjectLayer& layer) {
    if (!layer.isGroup()) return false;
    for (const auto& other : stack.getLayers())
        if (layer.isParentOf(other.get()) &&
            std::find(layers.begin(), layers.end(), other.get()) == layers.end())
            return true;
    return false;
}

// The group the result of a merge on the stack lies in (null: the top
// level): the innermost group that holds every merged layer, so that the
// result shows as the merged layers did. When the destination cannot leave
// its own groups for it without splitting one (members of them remain below
// it), it stays in its own group.
const TProjectLayer* mergedLayerParent(const TProjectLayerStack& stack,
                                       const TProjectLayerProcessing::TLayerList& layers,
                                       const TProjectLayer* destination) {
    const TProjectLayer* common = nullptr;
    const std::vector<TProjectLayer*> chain = destination->getAncestors();
    for (const TProjectLayer* ancestor : chain) {
        if (std::all_of(layers.begin(), layers.end(), [&](const TProjectLayer* layer) {
                return layer == destination || (layer != ancestor && ancestor->isParentOf(layer));
            })) {
            common = ancestor;
            break;
        }
    }
    const int32_t position = stack.getLayerPosition(destination);
    for (const TProjectLayer* group : chain) {
        if (group == common) break;
        for (int32_t p = position + 1; p < stack.getCount(); ++p) {
            const TProjectLayer* below = stack.getLayer(p);
            if (std::find(layers.begin(), layers.end(), below) == layers.end() && group->isParentOf(below))
                return destination->getParent();
        }
    }
    return common;
}

} // namespace

TProjectLayerProcessing::TFlatteningOptionsDialog
TProjectLayerProcessing::setFlatteningOptionsDialog(TFlatteningOptionsDialog dialog) {
    const TFlatteningOptionsDialog former = flatteningOptionsDialog;
    flatteningOptionsDialog = dialog;
    return former;
}

std::unique_ptr<TProjectLayer> TProjectLayerProcessing::createTemporaryLayer(int32_t numFrames) {
    TProjectLayerStack& stack = FProject->getLayerStack();
    auto layer = std::make_unique<TProjectLayer>(&stack, TProjectLayer::TLayerType::ltMultiFrame);
    layer->createId();
    TFramePlanes& planes = *layer->getFramePlanes();
    if (numFrames < 1 || !planes.setDimensions(stack.getEnabledPlanes(), FProject->getWidth(false),
                                               FProject->getHeight(false), numFrames))
        return nullptr;
    const int32_t transparent = FProject->getTransparentColorIndex();
    layer->setTransparentColor(transparent);
    // The alpha plane takes the project's levels: the gray table of the
    // first animation layer.
    if (const TProjectLayer* first = stack.getFirstAnimationLayer(); first != nullptr && first->hasFrames()) {
        if (planes.contains(kAlpha))
            if (const TFrame* alpha = first->getFramePlanes()->getFrame(kAlpha, 1))
                planes.setPalette(kAlpha, *alpha->getRgbTablePtr());
        planes.setPalette(kColour, *first->getFramePlanes()->getRootRGBTablePtr());
    }
    planes.clearFrames(transparent);
    return layer;
}

bool TProjectLayerProcessing::mergeLayers(const TLayerList& layers, TProjectLayer* destinationLayer,
                                          int32_t firstFrameIdx, int32_t lastFrameIdx,
                                          int32_t firstDestFrameIdx,
                                          TLayerFlatteningOptions flatteningOptions) {
    if (layers.empty() || destinationLayer == nullptr || !destinationLayer->hasFrames()) return false;
    TProjectLayerStack& stack = FProject->getLayerStack();
    const bool onStack = flatteningOptions.contains(TOption::lfoFlattenOnStack);
    const bool useDestinationPalette = flatteningOptions.contains(TOption::lfoUseDestinationLayerPalette);
    const int32_t projectFrames = FProject->getFrameCount();

    // 1. Range.
    if (onStack || firstFrameIdx < 1) {
        firstFrameIdx = 1;
        lastFrameIdx = projectFrames;
    }
    lastFrameIdx = std::min(lastFrameIdx, projectFrames);
    if (lastFrameIdx < firstFrameIdx) return false;
    if (firstDestFrameIdx < 1) firstDestFrameIdx = 1;
    const int32_t lastDestFrameIdx = firstDestFrameIdx + lastFrameIdx - firstFrameIdx;
    const int32_t offset = firstDestFrameIdx - firstFrameIdx;
    if (onStack && (stack.getLayerPosition(destinationLayer) < 0 || offset != 0)) return false;

    // 2. Flattener.
    TLayerFlattener flattener(FProject, layers);
    flattener.flattenEffects = flatteningOptions.contains(TOption::lfoFlattenEffects);
    flattener.ignoreOpacity = flattener.flattenEffects && layers.size() == 1;
    flattener.renderEffectsOfAllLayers = flatteningOptions.contains(TOption::lfoUseEffectsOfAllLayers);
    flattener.flattenToBackgroundColor = flatteningOptions.contains(TOption::lfoFlattenToBackgroundColor);
    // On the stack the layers are composed as they show where the result
    // will lie.
    if (onStack) flattener.composeUnder(mergedLayerParent(stack, layers, destinationLayer));
    TProjectLayer* firstWithFrames = flattener.getFirstLayerWithFrames();

    // 3. The colour a new transparent entry takes.
    TRGBTableEntry fallback{128, 128, 128, 0};
    if (FProject->isAlphaEnabled())
        fallback = TRGBTableEntry{255, 255, 255, 0};
    else if (firstWithFrames != nullptr && firstWithFrames->getTransparentColor() >= 0)
        if (const TFrame* frame = firstWithFrames->getFramePlanes()->getFrame(kColour, 1))
            fallback = (*frame->getRgbTablePtr())[size_t(firstWithFrames->getTransparentColor())];
    fallback.padder = 0;

    // 4. An off-stack destination grows to the frames it receives.
    TFramePlanes& destPlanes = *destinationLayer->getFramePlanes();
    if (!onStack && destPlanes.getFrameCount() < lastDestFrameIdx) {
        const int32_t formerCount = destPlanes.getFrameCount();
        if (!destPlanes.setDimensions(stack.getEnabledPlanes(), FProject->getWidth(false),
                                      FProject->getHeight(false), lastDestFrameIdx))
            return false;
        const bool withAlpha = destPlanes.contains(kAlpha);
        const int32_t color = withAlpha ? (destinationLayer->getTransparentColor() & 0xFF) : 0;
        for (int32_t frame = std::max(1, formerCount + 1); frame <= lastDestFrameIdx; ++frame)
            destPlanes.fillArea(frame, destPlanes.getSizeAsRectangle(), uint8_t(color), 0);
    }

    // 5. Whether every merged layer is transparent somewhere.
    bool allUseTransparency = true;
    TProjectLayer* firstComposed = nullptr;
    for (TProjectLayer* layer : layers) {
        if (!flattener.isComposed(layer)) continue;
        if (firstComposed == nullptr) firstComposed = layer;
        if (!layer->isUsingTransparency()) allUseTransparency = false;
    }

    // 6.-8. Route, palette and transparent index. The indexes are copied
    // only where that changes no pixel that shows.
    const bool indexCopy = flattener.canFlattenWithCurrentLayerPalettes(destinationLayer);
    const bool paletteChanged = !indexCopy || flatteningOptions.contains(TOption::lfoUseOptimizedPalette);
    int32_t transparentIndex = -1;
    TRGBTable8 palette{};
    if (indexCopy) {
        transparentIndex = destinationLayer->getTransparentColor();
        if (transparentIndex == -1) {
            const TProjectLayer* source = useDestinationPalette ? layers.back() : firstWithFrames;
            if (source != nullptr) transparentIndex = source->getTransparentColor();
        }
    } else {
        // Every frame of the true-colour route is composed in this bitmap;
        // without it nothing may start.
        if (flattener.getWorkBitmap() == nullptr) return false;
        if (useDestinationPalette) {
            const TFrame* frame = destPlanes.getFrame(kColour, firstFrameIdx);
            if (frame == nullptr) frame = destPlanes.getFrame(kColour, firstDestFrameIdx);
            if (frame == nullptr) return false;
            palette = *frame->getRgbTablePtr();
            transparentIndex = destinationLayer->getTransparentColor();
            // A destination without a transparent colour that takes layers
            // which all have one: their transparent pixels stay transparent
            // through an index of theirs, which no shown colour maps to.
            if (transparentIndex == -1 && allUseTransparency && !FProject->isAlphaEnabled() &&
                firstComposed != nullptr)
                transparentIndex = firstComposed->getTransparentColor();
        } else {
            THashMap<int32_t, int32_t> shownColors;
            std::unique_ptr<THashMap<int32_t, int32_t>> colors =
                flattener.countColors(firstFrameIdx, lastFrameIdx, &shownColors);
            if (!colors) return false;
            const size_t counted = colors->size();
            if (counted >= 255) reduceColorSet(*colors, 255);
            palette = TLayerFlattener::buildRGBTable(*colors);
            // Only the colours found are sorted: the unused entries stay at
            // the end, where the fallback colour pushes one of them out.
            sortLeadingEntries(palette, int32_t(std::min<size_t>(colors->size(), 256)));
            const TProjectLayer* active = stack.getActiveLayerWithFrames();
            if (counted < 255 && stack.isLayerColorPalettesEqual() && active != nullptr) {
                const TRGBTable8& activeTable =
                    *active->getFramePlanes()->getFrame(kColour, 1)->getRgbTablePtr();
                bool allFound = true;
                for (const auto& entry : *colors) {
                    if (std::none_of(activeTable.begin(), activeTable.end(), [&](const TRGBTableEntry& e) {
                            return entryHasColor(e, entry.first);
                        })) {
                        allFound = false;
                        break;
                    }
                }
                const int32_t activeTransparent =
                    firstWithFrames != nullptr ? firstWithFrames->getTransparentColor() : -1;
                // Inserting the fallback colour drops the last entry: the
                // palette is taken only when no colour in use goes with it.
                bool lastEntryNeeded = false;
                if (activeTransparent == -1) {
                    const int32_t last = colorOf(activeTable[255]);
                    lastEntryNeeded =
                        colors->count(last) != 0 &&
                        std::none_of(activeTable.begin(), activeTable.end() - 1,
                                     [&](const TRGBTableEntry& e) { return entryHasColor(e, last); });
                }
                // No pixel that shows may need the colour of the transparent
                // entry: the mapping never picks that entry for such a pixel.
                bool transparentEntryNeeded = false;
                if (activeTransparent >= 0 && activeTransparent <= 255) {
                    const int32_t color = colorOf(activeTable[size_t(activeTransparent)]);
                    bool elsewhere = false;
                    for (int32_t i = 0; i < 256 && !elsewhere; ++i)
                        elsewhere = i != activeTransparent && entryHasColor(activeTable[size_t(i)], color);
                    transparentEntryNeeded = shownColors.count(color) != 0 && !elsewhere;
                }
                if (allFound && !lastEntryNeeded && !transparentEntryNeeded) {
                    palette = activeTable;
                    transparentIndex = activeTransparent;
                }
            }
            if (transparentIndex == -1) {
                std::copy_backward(palette.begin(), palette.end() - 1, palette.end());
                palette[0] = fallback;
                transparentIndex = 0;
            }
        }
    }

    sendProgress(progressSource(), 1);
    const bool needsAnimation = onStack && isSingleFrame(*destinationLayer) &&
                                std::any_of(layers.begin(), layers.end(), [&](const TProjectLayer* layer) {
                                    return layer != destinationLayer &&
                                           layer->getLayerType() == TProjectLayer::TLayerType::ltMultiFrame;
                                });

    // 9. Undo data, all of it taken before any pixel or layer changes: a
    // part that cannot be written stops the merge with the stack untouched.
    TOperationHistory& history = FProject->getOperationHistory();
    TLayerList others;
    for (TProjectLayer* layer : layers)
        if (layer != destinationLayer && std::find(others.begin(), others.end(), layer) == others.end() &&
            !keepsMembers(stack, layers, *layer))
            others.push_back(layer);
    std::unique_ptr<TLayerOperation> removal;
    std::unique_ptr<TLayerOperation> settings;
    std::unique_ptr<TLayerOperation> completeBackup;
    std::unique_ptr<TLayerOperation> turnIntoAnimation;
    std::unique_ptr<TMultiFrameOperation> frameBackup;
    auto fail = [&] {
        sendProgress(progressSource(), -1);
        return false;
    };
    if (onStack) {
        if (!others.empty()) {
            removal =
                std::make_unique<TLayerOperation>(&history, "", others, TLayerOperationType::lotRemoveLayer);
            if (!removal->store()) return fail();
        }
        settings = std::make_unique<TLayerOperation>(&history, "", destinationLayer,
                                                     TLayerOperationType::lotChangeSettings);
        if (!settings->store()) return fail();
        if (needsAnimation) {
            completeBackup = std::make_unique<TLayerOperation>(&history, "", destinationLayer,
                                                               TLayerOperationType::lotCompleteBackup);
            if (!completeBackup->store()) return fail();
            // Recorded as a step of its own, so that undo turns the layer
            // back into an image layer before its pixels are restored.
            turnIntoAnimation = std::make_unique<TLayerOperation>(
                &history, "", destinationLayer, TLayerOperationType::lotTurnToAnimationLayer);
            if (turnIntoAnimation->executeTurnToAnimationLayer() == nullptr) return fail();
        }
        frameBackup = std::make_unique<TMultiFrameOperation>(
            &history, "", TMultiFrameOperationType::mfotCompleteBackup, true);
        frameBackup->beginStorage();
        const int32_t first = isSingleFrame(*destinationLayer) ? lastFrameIdx : firstFrameIdx;
        bool stored = true;
        for (int32_t i = first; i <= lastFrameIdx && stored; ++i)
            stored = frameBackup->store(destinationLayer->getId(), i + offset,
                                        FProject->getSizeAsRectangle(false), stack.getEnabledPlanes());
        frameBackup->endStorage();
        if (!stored) {
            if (turnIntoAnimation) turnIntoAnimation->undo();
            return fail();
        }
    }

    // 10. Frames.
    const int32_t firstProcessed = isSingleFrame(*destinationLayer) ? lastFrameIdx : firstFrameIdx;
    for (int32_t i = firstProcessed; i <= lastFrameIdx; ++i) {
        if (indexCopy)
            flattener.flattenToLayerPalette(i, i + offset, destinationLayer, useDestinationPalette, !onStack);
        else
            flattener.flattenToNewPalette(i, i + offset, destinationLayer, palette, transparentIndex);
        sendProgress(progressSource(), std::clamp(i * 100 / std::max(1, lastFrameIdx), 1, 99));
    }

    // 11. The merged layers go; their effects that were not rendered stay.
    if (onStack) {
        auto combined = std::make_unique<TCombinedOperation>(&history, "");
        if (completeBackup) combined->addOperation(std::move(completeBackup));
        if (turnIntoAnimation) combined->addOperation(std::move(turnIntoAnimation));
        if (frameBackup) combined->addOperation(std::move(frameBackup));
        combined->addOperation(std::move(settings));
        if (removal) combined->addOperation(std::move(removal));
        if (!others.empty()) {
            destinationLayer->setOpacity(100);
            // Shown when something of the merged layers showed; hidden
            // layers went into the picture only when none showed.
            destinationLayer->setIsVisible(flattener.composesShownLayers());
        }
        const auto selection = flattener.flattenEffects
                                   ? TLayerEffectStack::TEffectSelection::esmFlatteningNotEnabled
                                   : TLayerEffectStack::TEffectSelection::esmAll;
        for (size_t i = 0; i < others.size(); ++i) {
            TProjectLayer* layer = others[i];
            if (layer->supportsEffects() && destinationLayer->supportsEffects())
                destinationLayer->getEffectStack()->prependEffectRenderers(*layer->getEffectStack(),
                                                                           selection);
            stack.removeLayer(layer);
            stack.readSelectionStatesFromLayers();
            sendProgress(progressSource(), std::clamp(int32_t((i + 1) * 100 / others.size()), 1, 99));
        }
        history.append(std::move(combined));
    }

    // 12. and 13.
    destinationLayer->setIndexedColorTablesEqual(destinationLayer->scanIfIndexedColorTablesEqual());
    if (allUseTransparency && (destinationLayer->getTransparentColor() == -1 || paletteChanged)) {
        if (FProject->isAlphaEnabled())
            destinationLayer->setTransparentColor(destPlanes.findTransparentColorByZeroAlpha());
        else if (transparentIndex != -1)
            destinationLayer->setTransparentColor(transparentIndex);
        else
            destinationLayer->setTransparentColor(layers.back()->getTransparentColor());
    } else if (!indexCopy && !FProject->isAlphaEnabled() && transparentIndex != -1) {
        // The composed colours were mapped around this index and only fully
        // transparent pixels took it; a former transparent index that a
        // mapped colour may now use would hide shown pixels.
        destinationLayer->setTransparentColor(transparentIndex);
    }

    // 14.
    if (onStack) stack.updateLayerColorPalettesEqualByScan();
    sendProgress(progressSource(), -1);
    return true;
}

bool TProjectLayerProcessing::refuseInSyncMode() {
    if (!FProject->isTileMappingEnabled() || FProject->getTileMapEngine() == nullptr) return false;
    const TProjectPartFactories& parts = getProjectPartFactories();
    if (parts.isTileMapEngineInSyncMode == nullptr ||
        !parts.isTileMapEngineInSyncMode(*FProject->getTileMapEngine()))
        return false;
    showInformation("STRING_CONST.tileMapping.error.syncModeNeedsToBeOff");
    return true;
}

bool TProjectLayerProcessing::mergeOnStack(const TLayerList& layers, TProjectLayer* destinationLayer) {
    if (layers.empty() || destinationLayer == nullptr) return false;
    TProjectLayerStack& stack = FProject->getLayerStack();
    TLayerFlatteningOptions options{TOption::lfoFlattenOnStack, TOption::lfoFlattenEffects};
    const TProjectLayer* parent = mergedLayerParent(stack, layers, destinationLayer);
    {
        TLayerFlattener probe(FProject, layers);
        probe.flattenEffects = true;
        probe.ignoreOpacity = layers.size() == 1;
        probe.composeUnder(parent);
        if (probe.canFlattenWithCurrentLayerPalettes(destinationLayer)) {
            options.include(TOption::lfoUseDestinationLayerPalette);
        } else {
            TLayerFlatteningOption selected;
            if (!askFlatteningOption(selected)) return false;
            options.include(selected);
        }
    }
    TOperationHistory& history = FProject->getOperationHistory();
    const bool callersStep = history.isCombinedOperationOpen();
    cancelProjectTooling(FProject, true, false, false);
    history.openCombinedOperation();
    const std::string parentId = parent != nullptr ? parent->getId() : std::string();
    const std::string formerParentId = destinationLayer->getParentId();
    const bool merged = mergeLayers(layers, destinationLayer, -1, -1, -1, options);
    if (merged) {
        // The new parent and the selection are a step of their own after the
        // merge: the merge's settings part takes its redo state when it is
        // undone, after the removed layers and their groups are back.
        auto structure = std::make_unique<TLayerStructureChangeOperation>(&history, "");
        structure->store();
        destinationLayer->setParentId(parentId);
        // The group chosen keeps every group's members together; should it
        // not, the former one is taken.
        if (!stack.isGroupStructureValid()) destinationLayer->setParentId(formerParentId);
        // Its former group may have been merged away.
        if (!stack.isGroupStructureValid()) destinationLayer->setParentId("");
        for (const auto& layer : stack.getLayers())
            layer->resetGroupingLevel();
        stack.setActiveLayer(destinationLayer, true);
        // Kept even when only the active layer changed: undo and redo bring
        // that back too.
        history.append(std::move(structure));
    }
    // A merge that could not be made leaves no empty step behind.
    if (!callersStep) history.closeCombinedOperation();
    return merged;
}

void TProjectLayerProcessing::mergeLayersOnStackInteractive(TFrameLayerSelection layerSelection,
                                                            TProjectLayer* destinationLayer) {
    TLayerList layers = FProject->getLayerStack().getLayers(
        layerSelection, TLayerTypeSet::all(),
        {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    if (layerSelection == TFrameLayerSelection::flsCurrent) layers.push_back(destinationLayer);
    mergeOnStack(layers, destinationLayer);
}

void TProjectLayerProcessing::mergeDown(TProjectLayer* layer) {
    if (refuseInSyncMode()) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    if (layer == nullptr || !layer->hasFrames()) return;
    const int32_t position = stack.getLayerPosition(layer);
    if (position < 0 || position + 1 >= stack.getCount()) return;
    TProjectLayer* below = stack.getLayer(position + 1);
    if (!below->hasFrames()) return;
    // The layer itself is merged, also when another one is active.
    if (!mergeOnStack({layer, below}, below)) return;
    // The merged layer is gone: the event names the layer that received it.
    processAppEventNow(
        std::make_unique<TLayerModificationEvent>(FProject, below, TLayerModificationType::lmRemoved));
    TUiUpdateElementsSet elements = layerUiUpdateElements;
    elements.exclude(TUiUpdateElements::ueLayers);
    processAppEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

void TProjectLayerProcessing::mergeSelected() {
    if (refuseInSyncMode()) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    const TLayerList selected =
        stack.getLayers(TFrameLayerSelection::flsSelected,
                        {TProjectLayer::TLayerType::ltMultiFrame, TProjectLayer::TLayerType::ltSingleFrame},
                        {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    if (selected.size() < 2) return;
    TProjectLayer* destination = selected.back();
    TLayerList layers = stack.getLayers(TFrameLayerSelection::flsSelected, TLayerTypeSet::all(),
                                        {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    if (!mergeOnStack(layers, destination)) return;
    processAppEventNow(
        std::make_unique<TLayerModificationEvent>(FProject, destination, TLayerModificationType::lmRemoved));
    processAppEventNow(std::make_unique<TUiUpdateEvent>(layerUiUpdateElements));
}

void TProjectLayerProcessing::mergeLayersOnStackInteractive(TFrameLayerSelection layerSelection) {
    if (refuseInSyncMode()) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    const TLayerList withFrames = stack.getLayers(
        layerSelection, {TProjectLayer::TLayerType::ltMultiFrame, TProjectLayer::TLayerType::ltSingleFrame},
        {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    if (withFrames.size() < 2) return;
    TLayerList layers = stack.getLayers(layerSelection, TLayerTypeSet::all(),
                                        {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    if (!mergeOnStack(layers, withFrames.back())) return;
    processAppEventNow(std::make_unique<TUiUpdateEvent>(layerUiUpdateElements));
}

void TProjectLayerProcessing::mergeEffects(TProjectLayer* layer) {
    if (layer == nullptr || !layer->hasFrames() || !layer->supportsEffects()) return;
    // Nothing to render would record a step that changes nothing.
    const TLayerEffectStack& effects = *layer->getEffectStack();
    if (!effects.getEnableEffects() || effects.getEnabledEffectRenderers().empty()) return;
    TLayerFlatteningOption selected;
    if (!askFlatteningOption(selected)) return;
    TLayerFlatteningOptions options{selected, TOption::lfoFlattenOnStack, TOption::lfoFlattenEffects,
                                    TOption::lfoUseEffectsOfAllLayers};
    mergeLayers({layer}, layer, 1, FProject->getFrameCount(), 1, options);
}

} // namespace qv
