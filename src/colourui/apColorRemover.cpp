/*
 * Removes unused or duplicate palette entries, either by blackening them in place or by compacting
 * the table and remapping pixel indexes, each run recorded as one undo step. removeColors works on
 * the tile library when tile mapping is on and the engine is in sync mode, and on the layer stack
 * otherwise. For layers, separatePalettizedFrames splits the indexed frames into groups that share
 * one table. createRemovalPalette builds a new table and an index mapping per group, and each
 * frame is recorded in history before it is rewritten. FSeparatedPalettizedFrames, FLayerIds and
 * FFrameIndexes are filled by separatePalettizedFrames and read by removeColorsFromLayerStack.
 */
#include "colourui/apColorRemover.h"

#include <algorithm>
#include <memory>
#include <set>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/layers/hiLayerOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace qv {

namespace colorRemoval {

// Only the indexed-colour plane is searched and rewritten.
constexpr TFrameContainerType kRemoverPlane = TFrameContainerType::fctIndexedColor;

bool sameRgb(const TRGBTableEntry& a, const TRGBTableEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

void markUsedIndexes(const TFrame& frame, TBoolArray8& used) {
    const uint8_t* pixels = frame.Picture.getPointer();
    if (pixels == nullptr) return;
    // Negative sizes count as zero, so a frame without a picture size marks nothing.
    const size_t count = size_t(std::max(0, frame.getWidth())) * size_t(std::max(0, frame.getHeight()));
    // Every byte value indexes this 256-slot table directly, so the pixel loop needs no bounds
    // test.
    std::array<uint32_t, 256> seen{};
    for (size_t i = 0; i < count; ++i)
        seen[pixels[i]] = 1;
    // The result is merged with used by OR, so marks from earlier frames of the group are kept.
    for (size_t i = 0; i < 256; ++i)
        used[i] = used[i] || seen[i] != 0;
}

} // namespace colorRemoval

TColorRemover::TColorRemover(TProject& project) : FProject(project) {}

void TColorRemover::separatePalettizedFrames(TProjectLayerStack& layerStack) {
    // The index of the group that takes the next frames; none when -1.
    int64_t current = -1;
    const auto add = [this, &current](TProjectLayer& layer, TFrame* frame, int32_t frameNumber) {
        // An image layer shows one frame at every position: it is handled once.
        if (frame == nullptr || FLayerIds.count(frame) != 0) return;
        // current is never negative here, because the loop opens a group before the first add of
        // each layer and after each add in the per-frame branch.
        FSeparatedPalettizedFrames[size_t(current)].push_back(frame);
        FLayerIds[frame] = layer.getId();
        FFrameIndexes[frame] = frameNumber;
    };
    // A stack with equal layer palettes puts all frames into one group. A layer whose frames share
    // one table gets a group of its own. Otherwise each frame gets its own group. The per-frame
    // branch leaves an empty open group for the next layer, and empty groups are skipped later.
    for (const auto& layer : layerStack.getLayers()) {
        if (!layer->hasFrames()) continue;
        TFrameContainer* container = layer->getFramePlanes()->getPlane(colorRemoval::kRemoverPlane);
        if (container == nullptr) continue;
        if (current < 0) {
            FSeparatedPalettizedFrames.emplace_back();
            current = int64_t(FSeparatedPalettizedFrames.size()) - 1;
        }
        const int32_t count = container->getFrameCount();
        // The stack-wide test does not depend on the layer, so either every layer takes this
        // branch or none does.
        if (layerStack.isLayerColorPalettesEqual()) {
            for (int32_t i = 1; i <= count; ++i)
                add(*layer, container->getFrame(i), i);
        } else if (layer->isIndexedColorTablesEqual()) {
            for (int32_t i = 1; i <= count; ++i)
                add(*layer, container->getFrame(i), i);
            // Closing the group makes the next layer open a new one.
            current = -1;
        } else {
            for (int32_t i = 1; i <= count; ++i) {
                add(*layer, container->getFrame(i), i);
                // Each frame closes its group, so every frame of such a layer is reduced against
                // its own table.
                FSeparatedPalettizedFrames.emplace_back();
                current = int64_t(FSeparatedPalettizedFrames.size()) - 1;
            }
        }
    }
}

void TColorRemover::createRemovalPalette(const std::vector<TFrame*>& frames, TColorRemovalMethod method,
                                         TColorRemovalDetection detection, const TBoolArray8& transparent,
                                         bool pinTransparent, TRGBTable8& palette, TIntArray8& mapping) {
    // -1 means no target; with blackening no entry is appended, so the mapping stays all -1.
    mapping.fill(-1);
    if (frames.empty()) return;
    TBoolArray8 used{};
    for (const TFrame* frame : frames)
        colorRemoval::markUsedIndexes(*frame, used);
    // The first frame's table stands for the whole group; the tables of the other frames are not
    // read.
    TRGBTable8 working = *frames.front()->getRgbTablePtr();
    TRGBTable8 compacted{};
    // Positions of the compacted table already taken, and what they hold.
    TBoolArray8 taken{};
    TBoolArray8 holdsTransparent{};
    int32_t fill = 0;
    // Pinned transparent entries keep their own index, and the later entries are appended around
    // them.
    if (method == TColorRemovalMethod::crmCompact && pinTransparent)
        for (int32_t i = 0; i < 256; ++i)
            if (transparent[size_t(i)]) {
                compacted[size_t(i)] = working[size_t(i)];
                taken[size_t(i)] = holdsTransparent[size_t(i)] = true;
                mapping[size_t(i)] = i;
            }
    // Entry i goes to the lowest free slot at or after fill; fill never moves back because every
    // slot before it is taken.
    const auto append = [&](int32_t i) {
        while (fill < 256 && taken[size_t(fill)])
            ++fill;
        if (fill >= 256) return;
        compacted[size_t(fill)] = working[size_t(i)];
        taken[size_t(fill)] = true;
        holdsTransparent[size_t(fill)] = transparent[size_t(i)];
        mapping[size_t(i)] = fill;
    };
    const auto blacken = [&working](int32_t i) {
        working[size_t(i)].red = working[size_t(i)].green = working[size_t(i)].blue = 0;
    };
    for (int32_t i = 0; i < 256; ++i) {
        const bool isTransparent = transparent[size_t(i)];
        if (isTransparent && pinTransparent && method == TColorRemovalMethod::crmCompact) continue;
        // An entry stays if any frame of the group uses it or it is transparent. Example with
        // compacting and no pins: used entries 0, 3 and 7 land in slots 0, 1 and 2, so 3 maps to 1
        // and 7 to 2.
        if (detection == TColorRemovalDetection::crdUnused) {
            const bool keep = isTransparent || used[size_t(i)];
            if (method == TColorRemovalMethod::crmBlacken) {
                if (!keep) blacken(i);
            } else if (keep) {
                append(i);
            }
            continue;
        }
        if (method == TColorRemovalMethod::crmBlacken) {
            // A transparent entry is no original for an opaque one: pixels
            // moved onto it would turn transparent.
            if (isTransparent) continue;
            // Only the later duplicate is blackened; the first opaque entry with that colour keeps
            // it.
            for (int32_t j = 0; j < i; ++j)
                if (!transparent[size_t(j)] &&
                    colorRemoval::sameRgb(working[size_t(j)], working[size_t(i)])) {
                    blacken(i);
                    break;
                }
            continue;
        }
        // When compacting duplicates, an opaque entry reuses the first taken opaque slot with the
        // same colour. A transparent entry or a new colour gets a slot of its own. Example:
        // entries 2 and 5 both red map to the slot entry 2 took.
        int32_t found = -1;
        if (!isTransparent)
            for (int32_t j = 0; j < 256 && found < 0; ++j)
                if (taken[size_t(j)] && !holdsTransparent[size_t(j)] &&
                    colorRemoval::sameRgb(compacted[size_t(j)], working[size_t(i)]))
                    found = j;
        if (found >= 0)
            mapping[size_t(i)] = found;
        else
            append(i);
    }
    // Blackening keeps every index in place, and compacting yields the packed table, whose free
    // slots stay zero-filled.
    palette = method == TColorRemovalMethod::crmBlacken ? working : compacted;
}

bool TColorRemover::removeColors(TColorRemovalMethod method, TColorRemovalDetection detection,
                                 std::string& errorText) {
    errorText.clear();
    bool done = true;
    if (FProject.isTileMappingEnabled()) {
        const TProjectPartFactories& parts = getProjectPartFactories();
        TTileMapEngine* engine = FProject.getTileMapEngine();
        // A missing engine or a missing sync hook counts as not in sync, which sends the work to
        // the layer stack.
        const bool inSync = engine != nullptr && parts.isTileMapEngineInSyncMode != nullptr &&
                            parts.isTileMapEngineInSyncMode(*engine);
        done = inSync ? removeColorsFromTileLibrary(method, detection, errorText)
                      : removeColorsFromLayerStack(method, detection);
    } else {
        done = removeColorsFromLayerStack(method, detection);
    }
    // Runs after either path, whether or not it succeeded.
    FProject.backupActiveFrameData();
    return done;
}

bool TColorRemover::removeColorsFromTileLibrary(TColorRemovalMethod method, TColorRemovalDetection detection,
                                                std::string& errorText) {
    TTileMapEngine* engine = FProject.getTileMapEngine();
    TProjectLayer* layer = FProject.getLayerStack().getActiveLayerWithFrames();
    // The project table is read from frame 1 of the active layer's indexed plane.
    TFrame* first = layer != nullptr ? layer->getFramePlanes()->getFrame(colorRemoval::kRemoverPlane, 1) : nullptr;
    if (engine == nullptr || first == nullptr) {
        errorText = getText("STRING_CONST.tileMapping.error.tileLibraryNotAvailable");
        return false;
    }
    TOperationHistory& history = FProject.getOperationHistory();
    // The palette step and the tile step are one undo step.
    const bool opened = history.openCombinedOperation();
    TOperationUtil::savePaletteOperation(&FProject, layer->getId(), 1, false);

    // The tiles are counted as one group with the project's table.
    const TRGBTable8 projectTable = *first->getRgbTablePtr();
    ITileLibrary& library = engine->getTileLibrary();
    std::vector<TFrame*> frames;
    for (int32_t index = 0; index < library.getTileCount(); ++index) {
        TTile* tile = library.getTile(index);
        if (tile == nullptr) continue;
        // Each tile gets the project table, so the group's first-frame table is the project's.
        tile->getColorFrame().setPalette(projectTable, TFramePaletteStorageMode::fpsOverrideBackup);
        frames.push_back(&tile->getColorFrame());
    }
    TBoolArray8 transparent{};
    const int32_t transparentIndex = FProject.getTransparentColorIndex();
    if (transparentIndex >= 0 && transparentIndex < 256) transparent[size_t(transparentIndex)] = true;
    TRGBTable8 palette{};
    TIntArray8 mapping{};
    // Tiles form one group without pinned transparent entries.
    createRemovalPalette(frames, method, detection, transparent, false, palette, mapping);
    FProject.setColorPalette("", -1, palette, TFramePaletteStorageMode::fpsOverrideBackup, true);

    auto recorder = std::make_unique<TTileLibraryModificationRecorder>();
    for (int32_t index = 0; index < library.getTileCount(); ++index) {
        TTile* tile = library.getTile(index);
        if (tile == nullptr) continue;
        tile->getColorFrame().setPalette(palette, TFramePaletteStorageMode::fpsBackupCurrent);
        // The copy is taken after the table change, so a table change alone does not make the tile
        // count as modified.
        TTile before(*tile);
        if (method == TColorRemovalMethod::crmCompact)
            tile->getColorFrame().applyMapping(mapping);
        else
            tile->getColorFrame().remapColors(-1);
        tile->resetHashes();
        if (!tile->matches(before))
            recorder->getModificationEntries().push_back(
                std::make_unique<TTileModification>(&FProject, index, before, *tile));
    }
    // The tile record is appended before the combined operation is closed, so it joins the palette
    // step.
    history.append(std::make_unique<TTileEngineOperation>(&history, "", nullptr, std::move(recorder)));
    engine->renderMaps(true);
    if (opened) history.closeCombinedOperation();
    // Connected projects get the new table and are marked as changed.
    engine->forwardPaletteChange("", -1, palette, TFramePaletteStorageMode::fpsOverrideBackup);
    for (TProject* member : engine->getLoadedConnectedProjects())
        member->setUnsavedChanges(true);
    return true;
}

bool TColorRemover::removeColorsFromLayerStack(TColorRemovalMethod method, TColorRemovalDetection detection) {
    TProjectLayerStack& stack = FProject.getLayerStack();
    separatePalettizedFrames(stack);

    // Every group's transparent entries, and whether one of its layers has
    // frames in other groups too: such a layer has one transparent index for
    // differently compacted frames, so its transparent entry keeps its place.
    std::unordered_map<std::string, std::set<size_t>> groupsOfLayer;
    // Groups of each layer, keyed by layer id, used for pinning and for the new transparent index.
    for (size_t g = 0; g < FSeparatedPalettizedFrames.size(); ++g)
        for (const TFrame* frame : FSeparatedPalettizedFrames[g])
            groupsOfLayer[FLayerIds[frame]].insert(g);
    const size_t groupCount = FSeparatedPalettizedFrames.size();
    std::vector<TRGBTable8> palettes(groupCount);
    std::vector<TIntArray8> mappings(groupCount);
    std::vector<TBoolArray8> transparents(groupCount);
    for (size_t g = 0; g < groupCount; ++g) {
        const std::vector<TFrame*>& frames = FSeparatedPalettizedFrames[g];
        if (frames.empty()) continue;
        TBoolArray8 transparent{};
        bool pin = false;
        for (const TFrame* frame : frames) {
            const std::string& id = FLayerIds[frame];
            if (const TProjectLayer* layer = stack.getLayerById(id)) {
                const int32_t index = layer->getTransparentColor();
                if (index >= 0 && index < 256) transparent[size_t(index)] = true;
                // A layer with a transparent index and frames in several groups pins the
                // transparent entries of every group it is in.
                if (groupsOfLayer[id].size() > 1 && index >= 0) pin = true;
            }
        }
        transparents[g] = transparent;
        // Groups without frames keep zero tables and are skipped by the frame loop.
        createRemovalPalette(frames, method, detection, transparent, pin, palettes[g], mappings[g]);
    }

    // The transparent index of every layer after compacting.
    std::vector<std::pair<TProjectLayer*, int32_t>> newTransparent;
    if (method == TColorRemovalMethod::crmCompact) {
        for (const auto& [id, groups] : groupsOfLayer) {
            TProjectLayer* layer = stack.getLayerById(id);
            if (layer == nullptr) continue;
            const int32_t index = layer->getTransparentColor();
            if (index < 0 || index > 255) continue;
            // The layer's first group decides the new index; a layer in several groups is pinned,
            // so only a layer in one group can see its index move.
            const int32_t moved = mappings[*groups.begin()][size_t(index)];
            if (moved >= 0 && moved != index) newTransparent.emplace_back(layer, moved);
        }
    }

    TOperationHistory& history = FProject.getOperationHistory();
    auto combined = std::make_unique<TCombinedOperation>(&history, "");
    if (!newTransparent.empty()) {
        TLayerOperation::TLayerList layers;
        for (const auto& entry : newTransparent)
            layers.push_back(entry.first);
        auto settings =
            std::make_unique<TLayerOperation>(&history, "", layers, TLayerOperationType::lotChangeSettings);
        // The layer settings are stored before setTransparentColor changes them; a failed store
        // returns before any frame is touched.
        if (!settings->store()) return false;
        combined->addOperation(std::move(settings));
    }
    auto frames = std::make_unique<TMultiFrameOperation>(&history, "",
                                                         TMultiFrameOperationType::mfotCompleteBackup, true);
    // Each frame keeps its own tables in the undo data.
    frames->skipGlobalPaletteRecognition = true;
    frames->beginStorage();
    const TRectangle whole = FProject.getSizeAsRectangle();
    bool stored = true;
    for (size_t g = 0; g < groupCount && stored; ++g) {
        for (TFrame* frame : FSeparatedPalettizedFrames[g]) {
            const std::string& id = FLayerIds[frame];
            const TProjectLayer* layer = stack.getLayerById(id);
            if (layer == nullptr) continue;
            // Each frame is stored before it is rewritten, so revert can restore all frames
            // changed so far.
            if (!frames->store(id, FFrameIndexes[frame], whole, TPlaneTypeSet{colorRemoval::kRemoverPlane})) {
                stored = false;
                break;
            }
            frame->setPalette(palettes[g], TFramePaletteStorageMode::fpsBackupCurrent);
            if (method == TColorRemovalMethod::crmCompact)
                frame->applyMapping(mappings[g]);
            else
                frame->remapColors(layer->getTransparentColor());
        }
    }
    frames->endStorage();
    if (!stored) {
        // The failed record told the user; what was changed goes back.
        (void)frames->revert();
        return false;
    }
    // Transparent indexes change only after every frame was stored and rewritten.
    for (const auto& [layer, index] : newTransparent)
        layer->setTransparentColor(index);
    combined->addOperation(std::move(frames));
    history.append(std::move(combined));
    // The gradients and the unsaved flag follow the changed tables of the indexed plane.
    FProject.updateGradients(colorRemoval::kRemoverPlane);
    FProject.setUnsavedChanges(true);
    return true;
}

} // namespace qv
