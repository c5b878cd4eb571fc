/*
 * Puts projects that do not come from a file into a usable starting state, either as a sized empty
 * project or fully built from a preset. configure works on a private copy of the preset. It sizes
 * the project and sets delays, settings, view, background, transparency and palette, then passes
 * the copy to initTileMapProject or initBitmapFontProject by project type before grids, pixel
 * size, gradients and colour constraints. The anonymous-namespace helpers hold what the paths
 * share: view reset, colour repacking, index fallback and the grey box grid. Sizing must come
 * first, because the delays, palette and frame clearing walk the project's new frame count.
 */
#include "projectfile/prProjectSetup.h"

#include <algorithm>
#include <memory>
#include <string>

#include "appframe/apSystemPresets.h"
#include "core/apMemory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "pixeldata/apColorConstraintProcessor.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradientCollection.h"
#include "projectfile/apProjectConfigurations.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace {

// The grey of the grids that new projects get.
constexpr uint32_t kGridGrey = 8421504;
// Upper bound for preset tile sides, used by both configure and initTileMapProject so that both
// arrive at the same tile size.
constexpr int32_t kMaxTileSize = TTileMapEngine::kMaxTileSize;

// The preference may hold any integer, so it is clamped to 1..64 before becoming a float: a
// preference of 0 gives zoom 1 and 100 gives 64.
float defaultZoom() {
    return float(std::clamp(preferences.DefaultZoom, 1, 64));
}

// Used by sizeNewProject and configure. It reads getFrameCount, so it must run after setSize, or
// the playback range would end at the old frame count.
void resetView(TProject& project) {
    project.ZoomLevel = defaultZoom();
    project.ZoomValueZSP = project.ZoomLevel;
    project.ZoomLevelAnimWindow = 1.0f;
    // No centre yet: the work view shows a project it has not shown before whole.
    project.zoomCenter = TFloatPoint{};
    TTimeLine& timeLine = project.getTimeLine();
    timeLine.setPlaybackStartFrame(1);
    // Playback spans every frame from 1 to the count, for example 1..8 for eight frames.
    timeLine.setPlaybackEndFrame(project.getFrameCount());
}

// The layer stack keeps colours as 0xRRGGBB; presets and palettes as 0x00BBGGRR.
uint32_t rgbOf(const TRGBTableEntry& entry) {
    // Shifts the three channels into one value: red 0x12, green 0x34 and blue 0x56 give 0x123456.
    return uint32_t(entry.red) << 16 | uint32_t(entry.green) << 8 | uint32_t(entry.blue);
}
uint32_t rgbOfPacked(uint32_t bgr) {
    // Swaps the outer bytes and keeps the middle one, so 0x00563412 becomes 0x123456; any top byte
    // is dropped.
    return (bgr & 0xFFu) << 16 | (bgr & 0xFF00u) | (bgr >> 16 & 0xFFu);
}

// Indices outside 0..255 fall back to 0, so -1 and 300 both give entry 0. This keeps palette
// lookups and the transparent index within 256 entries.
int32_t indexOrZero(int32_t index) {
    return index < 0 || index > 255 ? 0 : index;
}

// Writes the exact enabled grey box form with both rules that initTileMapProject later checks for
// before it adds another grid.
void setBoxGrid(TGridEntry& entry, int32_t width, int32_t height) {
    entry.boxWidth = width;
    entry.boxHeight = height;
    entry.mode = TGridEntryMode::grBox;
    entry.color = TColorBGR(kGridGrey);
    entry.horizontalRule = true;
    entry.verticalRule = true;
    entry.enabled = true;
}

} // namespace

// Negative sizes are refused. The product is 64-bit, so 16384 x 16384 x 1001 cannot wrap. One
// frame more than asked is counted: 100 x 100 with 9 frames needs 100000 bytes, or 200000 with
// alpha, and this must be strictly below the free memory.
bool TProjectSetup::isEnoughMemoryAvailable(int32_t width, int32_t height, int32_t frames, bool alpha) {
    if (width < 0 || height < 0 || frames < 0) return false;
    uint64_t bytes = uint64_t(width) * uint64_t(height) * (uint64_t(frames) + 1);
    if (alpha) bytes *= 2;
    return bytes < getAvailableMemory();
}

bool TProjectSetup::sizeNewProject(TProject& project, int32_t width, int32_t height, int32_t numFrames,
                                   bool alpha) {
    // The alpha plane is set before the size. The memory check therefore counts it, and a failure
    // here leaves the size as it was.
    if (!project.enableAlpha(alpha, project.getProjectSettings().getChannels().alphaBits)) return false;
    if (!isEnoughMemoryAvailable(width, height, numFrames, alpha) ||
        !project.setSize(width, height, numFrames))
        return false;
    // Frames are numbered from 1 to the count, and the delays array is indexed by the same frame
    // numbers.
    for (int32_t frame = 1; frame <= project.getFrameCount(); ++frame) {
        // Colour index 0 and full opacity.
        project.clearFrame(frame, int32_t(0x80000000u), 0xFFFFFF);
        project.delays[size_t(frame)] = kNewProjectDelay;
    }
    // Runs after setSize so that the playback range covers the new frame count.
    resetView(project);
    // Clearing and sizing count as set-up rather than as edits to be saved.
    project.setUnsavedChanges(false);
    return true;
}

bool TProjectSetup::configure(TProject& project, const TProjectPreset& projectPreset,
                              TProjectSettings& settings) {
    // The preset stays as the caller gave it: the steps below change a copy.
    const auto preset = std::make_unique<TProjectPreset>(projectPreset);
    // A tile side defaults to 16 when the preset gives none and is capped at kMaxTileSize. For a
    // tile map, the canvas sizes below count tiles, not pixels.
    const bool tileMap = preset->projectType == TProjectType::ptTileMap;
    const int32_t tileWidth = preset->tileWidth > 0 ? std::min(preset->tileWidth, kMaxTileSize) : 16;
    const int32_t tileHeight = preset->tileHeight > 0 ? std::min(preset->tileHeight, kMaxTileSize) : 16;
    // The 64-bit widths keep the tile multiplication from overflowing before the range check; 40
    // tiles of 16 pixels give 640. A canvas size of zero keeps the project's current size.
    int64_t width = preset->canvasWidth > 0 ? preset->canvasWidth : project.getWidth();
    int64_t height = preset->canvasHeight > 0 ? preset->canvasHeight : project.getHeight();
    if (tileMap) {
        width *= tileWidth;
        height *= tileHeight;
    }
    const int32_t frames = preset->frameCount > 0 ? preset->frameCount : 1;
    const bool alpha = preset->transparencyPresetMode == TTransparencyPresetMode::tpmAlpha;
    // Checked before the int32_t casts below, so a multiplied size is refused rather than
    // truncated.
    if (width > TFrame::kMaxWidth || height > TFrame::kMaxWidth || frames > TProject::kMaxFrameCount)
        return false;
    if (!isEnoughMemoryAvailable(int32_t(width), int32_t(height), frames, alpha)) return false;
    // Here the size is set before enableAlpha, unlike in sizeNewProject; the memory check above
    // has already counted the alpha plane.
    if (!project.setSize(int32_t(width), int32_t(height), frames)) return false;
    if (!project.enableAlpha(alpha, preset->channelBitDepthSettings.alphaBits)) return false;

    // Every slot, the last frame's included.
    project.delays.fill(kPresetProjectDelay);

    // setChannels runs first, so the settings copied into the project already carry the preset's
    // bit depths.
    settings.setChannels(preset->channelBitDepthSettings);
    project.getProjectSettings().assign(settings, true);

    resetView(project);
    // Replaces the empty centre left by resetView with the middle of the canvas: 640 x 480 gives
    // (320, 240).
    project.zoomCenter = TFloatPoint{double(width) / 2, double(height) / 2};
    project.setUnsavedChanges(false);
    project.setFileName(preset->title);
    project.getActiveFrameSettings().imageFileType = preset->imageFileType;
    project.animationFileType = preset->animationFileType;

    // Only the copy is changed: with alpha, entry 0 becomes {255, 255, 255, 0}. This palette then
    // feeds the colour table, the layer palette and the gradients.
    if (alpha) preset->paletteData[0] = TRGBTableEntry{255, 255, 255, 0};
    // The table exists only for nearest-colour lookups for the background and the bitmap-font
    // mark. rebitChannels first reduces it to the preset's channel depths, so the lookups match
    // them.
    TColorTable colorTable;
    colorTable.setPalette(preset->paletteData);
    if (preset->channelBitDepthDefined)
        colorTable.rebitChannels(preset->channelBitDepthSettings.redBits,
                                 preset->channelBitDepthSettings.greenBits,
                                 preset->channelBitDepthSettings.blueBits);

    TProjectLayerStack& stack = project.getLayerStack();
    // This is the default for the palette-index modes; the colour and default cases turn it off.
    project.frameExportSettings.flattenToBackgroundColor = true;
    switch (preset->backgroundPresetMode) {
    case TBackgroundPresetMode::bpmBlack:
        stack.backGroundMode = TLayerBackgroundMode::lbmPaletteIndex;
        stack.backgroundColor = 0;
        // The stored index is whichever palette entry lies nearest to black, not necessarily entry
        // 0.
        stack.backgroundColorIndex = colorTable.getNearestColor(0, 0, 0, -1);
        break;
    case TBackgroundPresetMode::bpmWhite:
        stack.backGroundMode = TLayerBackgroundMode::lbmPaletteIndex;
        stack.backgroundColor = 0xFFFFFF;
        stack.backgroundColorIndex = colorTable.getNearestColor(255, 255, 255, -1);
        break;
    case TBackgroundPresetMode::bpmGivenIndex: {
        // The given index picks the background colour straight from the preset palette, after
        // falling back to 0 when it is out of range.
        const int32_t index = indexOrZero(preset->backgroundColorIndex);
        stack.backGroundMode = TLayerBackgroundMode::lbmPaletteIndex;
        stack.backgroundColor = rgbOf(preset->paletteData[size_t(index)]);
        stack.backgroundColorIndex = index;
        break;
    }
    case TBackgroundPresetMode::bpmColor: {
        // The preset packs the colour as 0x00BBGGRR, while the stack wants 0xRRGGBB; the nearest
        // index is looked up from the unpacked channels.
        const uint32_t rgb = rgbOfPacked(preset->backgroundColor);
        stack.backGroundMode = TLayerBackgroundMode::lbmColor;
        stack.backgroundColor = rgb;
        stack.backgroundColorIndex = colorTable.getNearestColor(
            int32_t(rgb >> 16 & 0xFF), int32_t(rgb >> 8 & 0xFF), int32_t(rgb & 0xFF), -1);
        project.frameExportSettings.flattenToBackgroundColor = false;
        break;
    }
    // Every other mode, including bpmNoBackground, shows the transparency pattern.
    default:
        stack.backGroundMode = TLayerBackgroundMode::lbmTransparencyPattern;
        stack.backgroundColor = 0;
        stack.backgroundColorIndex = colorTable.getNearestColor(0, 0, 0, -1);
        project.frameExportSettings.flattenToBackgroundColor = false;
        break;
    }

    // An explicit transparency index wins. Otherwise, with alpha, the background index is used,
    // forced to 0 when there is no background; otherwise a given background index is used; else 0.
    // Example: alpha with bpmNoBackground and backgroundColorIndex 7 gives 0.
    int32_t transparent = 0;
    if (preset->transparencyPresetMode == TTransparencyPresetMode::tpmGivenIndex) {
        transparent = indexOrZero(preset->transparencyColorIndex);
    } else if (alpha) {
        if (preset->backgroundPresetMode == TBackgroundPresetMode::bpmNoBackground)
            preset->backgroundColorIndex = 0;
        transparent = indexOrZero(preset->backgroundColorIndex);
    } else if (preset->backgroundPresetMode == TBackgroundPresetMode::bpmGivenIndex) {
        transparent = indexOrZero(preset->backgroundColorIndex);
    }
    project.setTransparentColorIndex(transparent);

    // When all layers share one palette, the palette goes to all of them; otherwise only the
    // active layer gets it.
    const std::string layerId = stack.isLayerColorPalettesEqual()
                                    ? std::string(TProjectLayerStack::kAllLayersId)
                                    : project.getActiveLayerId();
    stack.setColorPalette(layerId, 1, TFrameContainerType::fctIndexedColor, preset->paletteData,
                          TFramePaletteStorageMode::fpsOverrideBackup);
    project.getGradients(TFrameContainerType::fctIndexedColor).updateGradients(preset->paletteData);
    // Frames are cleared only after the new palette is in place.
    for (int32_t frame = 1; frame <= project.getFrameCount(); ++frame)
        stack.clearFrame(frame, true);

    if (tileMap) {
        // The canvas was sized as tiles times tile size, so it divides evenly here. A false result
        // comes after size, settings and palette have already been applied.
        if (!initTileMapProject(project, *preset, false)) return false;
    } else if (preset->projectType == TProjectType::ptBitmapFont) {
        initBitmapFontProject(project, colorTable);
    }

    // A grid width of zero means the preset has no drawing grid, and without gridSettings the step
    // is skipped.
    if (project.gridSettings && preset->drawingGridSize.x != 0) {
        TGridSettings& grids = *project.gridSettings;
        // An existing box grid of that size is reused; otherwise a new entry goes to the front if
        // there is room. When the list is full, only the enabled flag and the line definitions
        // change.
        TGridEntry* entry = grids.findBoxGrid(preset->drawingGridSize.x, preset->drawingGridSize.y);
        if (entry == nullptr && int32_t(grids.grids.size()) < TGridSettings::kMaxGridCount) {
            grids.grids.insert(grids.grids.begin(), std::make_unique<TGridEntry>());
            entry = grids.grids.front().get();
        }
        if (entry != nullptr) setBoxGrid(*entry, preset->drawingGridSize.x, preset->drawingGridSize.y);
        if (preset->showDrawingGrid) grids.enabled = true;
        calculateGridLineDefinitions(grids);
    }
    // This comes after the tile-map set-up, so a preset lock grid replaces the tile-sized one that
    // initTileMapProject set; a width of zero leaves the lock grid alone.
    if (preset->lockGridSize.x != 0) {
        project.getLockGrid().setWidth(preset->lockGridSize.x);
        project.getLockGrid().setHeight(preset->lockGridSize.y);
        project.getLockGrid().Enabled = preset->enableLockGrid;
    }
    if (preset->pixelSize.x != 0) project.getProjectSettings().setPixelSize(preset->pixelSize);
    // Preset gradients replace the collection and the first one is selected; the indexed-colour
    // gradients were already refreshed from the palette above.
    if (!preset->gradients.isEmpty()) {
        TGradientCollection& gradients = project.getGradients();
        gradients.assign(preset->gradients);
        gradients.setGradientIndex(0);
    }
    project.getColorConstraintSettings().assign(preset->colorConstraints);
    // Runs last, so the backup holds the fully configured frame.
    project.backupActiveFrameData();
    return true;
}

bool TProjectSetup::initTileMapProject(TProject& project, const TProjectPreset& projectPreset,
                                       bool turnCanvasIntoMaps) {
    // Same tile-size rule as configure: 16 by default, capped at kMaxTileSize.
    const int32_t tileWidth =
        projectPreset.tileWidth > 0 ? std::min(projectPreset.tileWidth, kMaxTileSize) : 16;
    const int32_t tileHeight =
        projectPreset.tileHeight > 0 ? std::min(projectPreset.tileHeight, kMaxTileSize) : 16;
    // The canvas is whole tiles, or the maps could not cover it.
    if (project.getWidth() % tileWidth != 0 || project.getHeight() % tileHeight != 0) return false;
    // Shared by the trial engine and the real one. The library background is the transparent
    // index, or, when that is negative, the preset background index clamped to 0..255. Then the
    // mirror flags are set.
    const auto prepare = [&project, &projectPreset](TTileMapEngine& engine) {
        const int32_t transparent = project.getTransparentColorIndex();
        engine.getTileLibrary().setBackgroundColor(
            uint8_t(transparent >= 0 ? transparent : std::clamp(projectPreset.backgroundColorIndex, 0, 255)));
        engine.setMirrorX(projectPreset.tileMirrorX);
        engine.setMirrorY(projectPreset.tileMirrorY);
    };
    if (turnCanvasIntoMaps) {
        // A picture of more different blocks than the library holds stays
        // an ordinary project, pixels and history untouched: the maps are
        // tried on an engine of its own before the project gets one.
        TTileMapEngine trial;
        // The map size is in tiles: 320 x 192 with 16 x 16 tiles gives 20 x 12.
        if (!trial.initialize(project, project.getWidth() / tileWidth, project.getHeight() / tileHeight,
                              tileWidth, tileHeight, project.isAlphaEnabled()))
            return false;
        prepare(trial);
        // The trial engine is discarded on return, so a failure leaves the project type and engine
        // unchanged.
        if (!trial.rebuildMaps(false)) {
            getTileMapEngineDialogs().showError("The picture needs more than " +
                                                std::to_string(kMaxTileCount) +
                                                " different tiles: it cannot become a tile-map project.");
            return false;
        }
    }
    // The type is set before the engine is created, because creation may depend on it; it is
    // restored if creation fails.
    const TProjectType previousType = project.projectType;
    project.projectType = TProjectType::ptTileMap;
    if (!project.initTileMappingEnine(tileWidth, tileHeight)) {
        project.projectType = previousType;
        return false;
    }
    TTileMapEngine& engine = *project.getTileMapEngine();
    // The real engine gets the same preparation as the trial, so the rebuild below repeats what
    // the trial proved possible.
    prepare(engine);
    // The same picture into the same empty library: the trial's outcome.
    if (turnCanvasIntoMaps)
        engine.rebuildMaps(false);
    else
        engine.renderMaps(false);
    // The lock grid becomes one tile.
    project.getLockGrid().setWidth(tileWidth);
    project.getLockGrid().setHeight(tileHeight);
    // Without grid settings the set-up is complete; the engine and lock grid stay.
    if (!project.gridSettings) return true;
    TGridSettings& grids = *project.gridSettings;
    // Read before any insert. The new grid goes just after the lowest enabled entry, clamped to
    // the list end: a lowest index of 2 inserts at 3.
    const int32_t lowest = grids.findLowestEnabledIndex();
    const TGridEntry* existing = grids.findBoxGrid(tileWidth, tileHeight);
    // A box grid of the tile size counts only in the exact form setBoxGrid writes. One that
    // differs gets a new entry beside it, if the list has room.
    const bool fits = existing != nullptr && existing->mode == TGridEntryMode::grBox &&
                      existing->color == TColorBGR(kGridGrey) && existing->horizontalRule &&
                      existing->verticalRule;
    if (!fits && int32_t(grids.grids.size()) < TGridSettings::kMaxGridCount) {
        auto entry = std::make_unique<TGridEntry>();
        setBoxGrid(*entry, tileWidth, tileHeight);
        const size_t position = std::min(size_t(lowest + 1), grids.grids.size());
        grids.grids.insert(grids.grids.begin() + std::ptrdiff_t(position), std::move(entry));
    }
    // The grids are switched on even when no entry was added.
    grids.enabled = true;
    calculateGridLineDefinitions(grids);
    return true;
}

void TProjectSetup::initBitmapFontProject(TProject& project, TColorTable& colorTable) {
    project.projectType = TProjectType::ptBitmapFont;
    // Frame 1 may lack either plane; each pixel write is skipped when its plane is missing.
    if (TFrame* frame = project.getFramePlane(1, TFrameContainerType::fctIndexedColor))
        frame->setPixel(0, 0, colorTable.getNearestColor(255, 255, 255, -1));
    // Only with alpha enabled is pixel (0, 0) of the alpha plane written, at 255.
    if (project.isAlphaEnabled())
        if (TFrame* frame = project.getFramePlane(1, TFrameContainerType::fctAlpha))
            frame->setPixel(0, 0, 255);
}

} // namespace qv
