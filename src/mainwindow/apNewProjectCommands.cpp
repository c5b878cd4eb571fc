/*
 * Sets up new projects: TCreateProjectValues reads and writes the create-project dialog's preset
 * in one settings section, checks and orders presets, finds and loads palette files, and builds a
 * configured project from a preset. TNewProjectCommands builds projects from a bitmap brush or
 * from the frame clipboard. Every builder gets an empty project from the manager first, configures
 * it, then fills it; on failure it deletes that project, so nothing half-made stays open. Error
 * texts come back through a string, and an empty string means success. avoidInvisibleForeground
 * moves the foreground colour off the transparent index for shape brushes.
 */
#include "mainwindow/apNewProjectCommands.h"

#include <cmath>
#include <exception>
#include <memory>
#include <system_error>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/project/prUnnamedProjectCounter.h"
#include "document/selection/apFrameClipboard.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apSettingsStore.h"
#include "platform/suPropertyContainerFacade.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectManager.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace newProjectValues {

// Expects low <= high. For example, clampToRange(0, 1, kMaxCanvasSide) gives 1 and
// clampToRange(300, 4, 256) gives 256.
int32_t clampToRange(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

} // namespace newProjectValues

std::string TCreateProjectValues::getRegistryKey() {
    return getSettingsRegistryKey() + "\\Dialogs\\TDlgCreateProject";
}

std::string TCreateProjectValues::readPresetId(const TRegistryIniFile& ini) {
    return ini.readString(kSection, "presetId", kDefaultPresetId);
}

void TCreateProjectValues::load(const TRegistryIniFile& ini, TProjectPreset& preset) {
    using newProjectValues::clampToRange;
    // Values from an edited settings file are brought into what the
    // dialog's controls and the project set-up accept.
    const int32_t type = ini.readInteger(kSection, "projectType", 0);
    // The stored number is cast to the enum only when it lies between 0 and ptBitmapFont. Any
    // other value becomes ptUnspecified, so no out-of-range enum value reaches the preset.
    preset.projectType = type >= 0 && type <= int32_t(TProjectType::ptBitmapFont)
                             ? TProjectType(type)
                             : TProjectType::ptUnspecified;
    // Canvas sides are kept between 1 and kMaxCanvasSide and frame counts between 1 and 9999. A
    // zero or negative value from a hand-edited file becomes 1.
    preset.canvasWidth = clampToRange(ini.readInteger(kSection, "canvasWidth", 64), 1, kMaxCanvasSide);
    preset.canvasHeight = clampToRange(ini.readInteger(kSection, "canvasHeight", 64), 1, kMaxCanvasSide);
    preset.frameCount = clampToRange(ini.readInteger(kSection, "frameCount", 1), 1, 9999);
    // Tile sides are kept between 4 and 256 pixels.
    preset.tileWidth = clampToRange(ini.readInteger(kSection, "tileWidth", 16), 4, 256);
    preset.tileHeight = clampToRange(ini.readInteger(kSection, "tileHeight", 16), 4, 256);
    preset.tileMirrorX = ini.readBool(kSection, "tileMirrorX", false);
    preset.tileMirrorY = ini.readBool(kSection, "tileMirrorY", false);
    preset.paletteFolder = ini.readString(kSection, "paletteFolder", "");
    preset.paletteFile = ini.readString(kSection, "paletteFile", "");
    TChannelBitDepthSettings& bits = preset.channelBitDepthSettings;
    // Each channel holds 1 to 8 bits.
    bits.redBits = clampToRange(ini.readInteger(kSection, "channelRedBits", 8), 1, 8);
    bits.greenBits = clampToRange(ini.readInteger(kSection, "channelGreenBits", 8), 1, 8);
    bits.blueBits = clampToRange(ini.readInteger(kSection, "channelBlueBits", 8), 1, 8);
    bits.alphaBits = clampToRange(ini.readInteger(kSection, "channelAlphaBits", 8), 1, 8);
    // The flag is set only when the four clamped depths differ from what isDefault accepts, so a
    // default set counts as not defined.
    preset.channelBitDepthDefined = !bits.isDefault();
    const int32_t transparency =
        ini.readInteger(kSection, "transparencyPresetMode", int32_t(TTransparencyPresetMode::tpmGivenIndex));
    // Numbers outside 0 to tpmAlpha fall back to tpmGivenIndex, which is also the value used when
    // the key is missing.
    preset.transparencyPresetMode =
        transparency >= 0 && transparency <= int32_t(TTransparencyPresetMode::tpmAlpha)
            ? TTransparencyPresetMode(transparency)
            : TTransparencyPresetMode::tpmGivenIndex;
    preset.transparencyColorIndex =
        clampToRange(ini.readInteger(kSection, "transparencyColorIndex", 0), 0, 255);
    const int32_t background =
        ini.readInteger(kSection, "backgroundPresetMode", int32_t(TBackgroundPresetMode::bpmNoBackground));
    // Besides the range check, the unused bpmColor0_unused value is rejected, so a stored number
    // can never select it.
    preset.backgroundPresetMode = background >= 0 && background <= int32_t(TBackgroundPresetMode::bpmColor) &&
                                          background != int32_t(TBackgroundPresetMode::bpmColor0_unused)
                                      ? TBackgroundPresetMode(background)
                                      : TBackgroundPresetMode::bpmNoBackground;
    preset.backgroundColorIndex = clampToRange(ini.readInteger(kSection, "backgroundColorIndex", 0), 0, 255);
    // Only the low 24 bits are kept. For example, a stored -1 (0xFFFFFFFF) becomes 0xFFFFFF.
    preset.backgroundColor = uint32_t(ini.readInteger(kSection, "backgroundColor", 0)) & 0xFFFFFFu;
    // The facade writes through the view; reading changes nothing.
    TPropertyContainerFacade facade(const_cast<TRegistryIniFile&>(ini));
    preset.colorConstraints.load(facade, kSection, "colorConstraints");
}

std::string TCreateProjectValues::store(TRegistryIniFile& ini, const TProjectPreset& preset,
                                        const std::string& presetId) {
    // An empty id leaves the id already stored untouched.
    if (!presetId.empty()) ini.writeString(kSection, "presetId", presetId);
    ini.writeInteger(kSection, "projectType", int32_t(preset.projectType));
    ini.writeInteger(kSection, "canvasWidth", preset.canvasWidth);
    ini.writeInteger(kSection, "canvasHeight", preset.canvasHeight);
    ini.writeInteger(kSection, "frameCount", preset.frameCount);
    ini.writeInteger(kSection, "tileWidth", preset.tileWidth);
    ini.writeInteger(kSection, "tileHeight", preset.tileHeight);
    ini.writeBool(kSection, "tileMirrorX", preset.tileMirrorX);
    ini.writeBool(kSection, "tileMirrorY", preset.tileMirrorY);
    ini.writeString(kSection, "paletteFolder", preset.paletteFolder);
    ini.writeString(kSection, "paletteFile", preset.paletteFile);
    ini.writeInteger(kSection, "channelRedBits", preset.channelBitDepthSettings.redBits);
    ini.writeInteger(kSection, "channelGreenBits", preset.channelBitDepthSettings.greenBits);
    ini.writeInteger(kSection, "channelBlueBits", preset.channelBitDepthSettings.blueBits);
    ini.writeInteger(kSection, "channelAlphaBits", preset.channelBitDepthSettings.alphaBits);
    ini.writeInteger(kSection, "transparencyPresetMode", int32_t(preset.transparencyPresetMode));
    ini.writeInteger(kSection, "transparencyColorIndex", preset.transparencyColorIndex);
    ini.writeInteger(kSection, "backgroundPresetMode", int32_t(preset.backgroundPresetMode));
    ini.writeInteger(kSection, "backgroundColorIndex", preset.backgroundColorIndex);
    ini.writeInteger(kSection, "backgroundColor", int32_t(preset.backgroundColor));
    TPropertyContainerFacade facade(ini);
    preset.colorConstraints.save(facade, kSection, "colorConstraints");
    // Nothing reaches the disk before updateFile. A failure while writing comes back as the
    // exception's text instead of propagating, and an empty result means the file was written.
    try {
        ini.updateFile();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// For tile maps the canvas is counted in tiles, so its pixel size is the tile count times the tile
// size. For example, 100 tiles of 16 gives 1600 pixels to compare with kMaxCanvasSide. The 64-bit
// values keep the product from overflowing.
bool TCreateProjectValues::isCanvasSizeAllowed(const TProjectPreset& preset) {
    int64_t width = preset.canvasWidth;
    int64_t height = preset.canvasHeight;
    if (preset.projectType == TProjectType::ptTileMap) {
        width *= preset.tileWidth;
        height *= preset.tileHeight;
    }
    return width <= kMaxCanvasSide && height <= kMaxCanvasSide;
}

std::vector<TProjectPreset*>
TCreateProjectValues::presetListOrder(const TProjectConfigurations& configurations) {
    std::vector<TProjectPreset*> order;
    // The default preset goes first when it exists. The loop then skips it so it is not listed
    // twice, and it also skips null entries. Without a default preset, all presets keep their
    // stored order.
    if (TProjectPreset* first = configurations.getById(kDefaultPresetId)) order.push_back(first);
    for (const std::unique_ptr<TProjectPreset>& preset : configurations.getPresets())
        if (preset && (order.empty() || preset.get() != order.front())) order.push_back(preset.get());
    return order;
}

std::array<int32_t, 17> TCreateProjectValues::paletteGridEdges(int32_t extent) {
    std::array<int32_t, 17> edges{};
    // Gives 17 edges that split extent into 16 cells, rounding each edge to the nearest pixel. For
    // extent 100: i=1 gives 6.25 -> 6, i=2 gives 12.5 -> 13, i=16 gives 100. Cells therefore
    // differ in width by at most one pixel, and the last edge is always extent.
    for (int32_t i = 0; i <= 16; ++i)
        edges[size_t(i)] = int32_t(std::round(double(i) * double(extent) / 16.0));
    return edges;
}

std::filesystem::path TCreateProjectValues::paletteFilePath(const TProjectPreset& preset) {
    // An empty folder stands for the palettes folder, so presets can name a file relative to it.
    const std::filesystem::path folder =
        preset.paletteFolder.empty() ? getPalettesFolder() : std::filesystem::path(preset.paletteFolder);
    return folder / preset.paletteFile;
}

// Returns an empty string when the chosen file sits directly in the palettes folder, which
// paletteFilePath turns back into that folder; any other folder is returned in full.
std::string TCreateProjectValues::paletteFolderToStore(const std::filesystem::path& chosenFile) {
    const std::string folder = chosenFile.parent_path().string();
    std::string palettes = getPalettesFolder().string();
    // The folder helper may end its text with a separator; the chosen
    // file's folder never does.
    while (palettes.size() > 1 && palettes.back() == '/')
        palettes.pop_back();
    return folder == palettes ? std::string() : folder;
}

std::string TCreateProjectValues::loadPaletteFile(const TProjectPreset& preset, TRGBTable8& palette) {
    const std::filesystem::path file = paletteFilePath(preset);
    std::error_code code;
    // A name from a preset file is opened only as an existing regular file.
    if (preset.paletteFile.empty() || !std::filesystem::is_regular_file(file, code))
        return getText("STRING_CONST.003B") + "\n" + file.string();
    TFileAccessorManager* registry = getFileAccessorManager();
    if (registry == nullptr) return getText("STRING_CONST.003B") + "\n" + file.string();
    std::string error;
    TPaletteFileAccessor* reader = registry->getMatchingPaletteFileAccessor(file.string(), error);
    // When the accessor manager leaves error text, that text is returned; otherwise a generic
    // message with the path is built.
    if (reader == nullptr) return error.empty() ? getText("STRING_CONST.003C") + "\n" + file.string() : error;
    // The file is read into a copy, so the caller's palette changes only after a successful load.
    TRGBTable8 read = palette;
    if (!reader->loadFromFile(file.string(), read)) return reader->lastError();
    palette = read;
    return {};
}

TProject* TCreateProjectValues::createProject(TProjectManager& manager, const TProjectPreset& preset,
                                              TProjectSettings& settings) {
    // A null result from the manager is passed straight through.
    TProject* project = manager.createNewProject();
    if (project == nullptr) return nullptr;
    bool configured = false;
    // Running out of memory during configure counts as a failed configuration, so the project is
    // deleted and null is returned.
    try {
        configured = manager.configure(*project, preset, settings);
    } catch (const std::bad_alloc&) {
        configured = false;
    }
    if (!configured) {
        manager.deleteProject(project);
        return nullptr;
    }
    return project;
}

// ---------------------------------------------------------------------------

TProject* TNewProjectCommands::createFromBrush(TProjectManager& manager, const TBitmapBrush& brush,
                                               std::string& error) {
    // Cleared first so that an empty error on return means success.
    error.clear();
    TProject* project = manager.createNewProject();
    if (project == nullptr) {
        error = getText("STRING_CONST.000D");
        return nullptr;
    }
    TProjectSettings settings;
    loadDefaultProjectSettings(settings);
    TProjectPreset preset;
    // The counter is advanced only after the project is built, so a failed attempt does not use up
    // a number.
    preset.title = getText("STRING_CONST.UNTITLED") + " " + std::to_string(getUnnamedProjectCounter());
    preset.projectType = TProjectType::ptUnspecified;
    preset.canvasWidth = brush.getWidth();
    preset.canvasHeight = brush.getHeight();
    preset.frameCount = brush.getFrameCount();
    preset.channelBitDepthSettings.redBits = settings.getChannels().redBits;
    preset.channelBitDepthSettings.greenBits = settings.getChannels().greenBits;
    preset.channelBitDepthSettings.blueBits = settings.getChannels().blueBits;
    preset.channelBitDepthSettings.alphaBits = settings.getChannels().alphaBits;
    // A brush with alpha gives an alpha-transparency project with the brush's alpha depth. A brush
    // without alpha uses its transparent colour as the transparency index.
    const bool alpha = brush.isAlphaEnabled();
    if (alpha) {
        preset.transparencyPresetMode = TTransparencyPresetMode::tpmAlpha;
        preset.channelBitDepthSettings.alphaBits = brush.getAlphaBitDepth();
        preset.backgroundPresetMode = TBackgroundPresetMode::bpmGivenIndex;
    } else {
        preset.transparencyPresetMode = TTransparencyPresetMode::tpmGivenIndex;
        preset.transparencyColorIndex = brush.getTransparentColor();
        preset.backgroundPresetMode = TBackgroundPresetMode::bpmNoBackground;
    }
    // In both cases the background index is the brush's transparent colour.
    preset.backgroundColorIndex = brush.getTransparentColor();
    // The project starts in the brush's colours.
    const TRGBTable8* brushPalette = brush.getFramePlanes().getRootRGBTablePtr();
    // A brush without a root palette starts the project in the default palette.
    preset.paletteData = brushPalette ? *brushPalette : getDefaultPalette();

    bool configured = false;
    try {
        configured = manager.configure(*project, preset, settings);
        // Configuration and copying the brush frames into the active layer both have to succeed.
        // Either step failing, or no active layer having frames, sends the project to deletion.
        TProjectLayer* layer = configured ? project->getLayerStack().getActiveLayerWithFrames() : nullptr;
        configured = layer != nullptr && layer->getFramePlanes()->assign(brush.getFramePlanes());
    } catch (const std::bad_alloc&) {
        configured = false;
    }
    if (!configured) {
        manager.deleteProject(project);
        error = getText("STRING_CONST.000D");
        return nullptr;
    }
    // Only alpha projects have background and transparency worked out from the pasted data;
    // indexed ones keep the preset's values.
    if (alpha) project->getLayerStack().autoConfigureBackgroundAndTransparency();
    project->setUnsavedChanges(true);
    project->backupActiveFrameData();
    advanceUnnamedProjectCounter();
    return project;
}

TProject* TNewProjectCommands::createFromClipboard(TProjectManager& manager, TFrameClipboard& clipboard,
                                                   const TRGBTable8& palette, std::string& error) {
    error.clear();
    // An empty clipboard returns null with an empty error, which tells the caller there was
    // nothing to paste rather than that something failed.
    if (clipboard.isEmpty()) return nullptr;
    TProject* project = manager.createNewProject();
    if (project == nullptr) {
        error = getText("STRING_CONST.000D");
        return nullptr;
    }
    // Defaults are loaded straight into the project's own settings, unlike createFromBrush, which
    // passes separate settings to configure.
    loadDefaultProjectSettings(project->getProjectSettings());
    // A project that cannot be set up does not stay behind empty.
    auto fail = [&](const std::string& text) -> TProject* {
        manager.deleteProject(project);
        error = text;
        return nullptr;
    };
    TFrameClipboard::TDetails details;
    if (!clipboard.getDetails(details)) return fail(getText("STRING_CONST.error.clipboardPictureUnreadable"));
    // Zero-sized pictures and sides over kMaxCanvasSide are refused before any memory is sized for
    // them.
    if (details.width < 1 || details.height < 1 || details.width > TCreateProjectValues::kMaxCanvasSide ||
        details.height > TCreateProjectValues::kMaxCanvasSide)
        return fail(getText("STRING_CONST.0186"));
    bool ok = false;
    try {
        // A frame count below 1 becomes one frame.
        ok = project->setSize(details.width, details.height, details.frameCount < 1 ? 1 : details.frameCount);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) return fail(getText("STRING_CONST.000D"));
    TProjectLayerStack& stack = project->getLayerStack();
    // The given palette is set for all layers before pasting, so the pasted indexed data is shown
    // in those colours.
    stack.setColorPalette(TProjectLayerStack::kAllLayersId, -1, TFrameContainerType::fctIndexedColor, palette,
                          TFramePaletteStorageMode::fpsOverrideBackup);
    // Pictures with an alpha plane get 8-bit alpha and transparent index 0. Otherwise the
    // clipboard's transparent index is used only when it lies between 0 and 255; any other value
    // leaves the project's index as it is.
    if (details.planes.contains(TFrameContainerType::fctAlpha)) {
        if (!project->enableAlpha(true, 8)) return fail(getText("STRING_CONST.000D"));
        project->setTransparentColorIndex(0);
    } else if (details.transparentColorIndex >= 0 && details.transparentColorIndex <= 255) {
        project->setTransparentColorIndex(details.transparentColorIndex);
    }
    bool pasted = false;
    try {
        pasted = clipboard.pasteDataToNewProject(*project);
    } catch (const std::exception&) {
        pasted = false;
    }
    if (!pasted) return fail(getText("STRING_CONST.000D"));
    stack.autoConfigureBackgroundAndTransparency();
    project->setUnsavedChanges(true);
    // The name comes from nextUntitledName here, while createFromBrush puts the counter into the
    // preset's title.
    project->setFileName(nextUntitledName());
    project->backupActiveFrameData();
    return project;
}

bool TNewProjectCommands::avoidInvisibleForeground(TSharedGlobalUIValues& values, TBitmapBrush& brush,
                                                   const TProject& project) {
    // Acts only for rectangle and oval brushes whose colour equals both the foreground colour and
    // the project's transparent index. It then uses background + 1, wrapping at 256, for the
    // foreground and the brush colour; for example, background 255 gives 0. Returns true only when
    // it changed something.
    const int32_t foreground = values.getForegroundColor();
    const bool shape =
        brush.getBrushType() == TBrushType::BtRectangle || brush.getBrushType() == TBrushType::BtOval;
    if (!shape || foreground != brush.getColor() || foreground != project.getTransparentColorIndex())
        return false;
    const int32_t color = (values.getBackgroundColor() + 1) % 256;
    values.setColorPlaneForegroundDrawingColor(color);
    values.setForceForegroundColorTransparent(false);
    brush.setColors(uint8_t(color), brush.getTransparentColor());
    return true;
}

} // namespace qv
