#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TBitmapBrush;
class TFrameClipboard;
class TProject;
class TProjectConfigurations;
class TProjectManager;
class TProjectPreset;
class TProjectSettings;
class TRegistryIniFile;
class TSharedGlobalUIValues;

// What the new-project dialog decides without a window: the values it
// remembers between uses, the order of its preset list, the palette it
// shows, the size check and the project it makes on OK.
class TCreateProjectValues {
public:
    // The built-in preset the dialog's working preset is named after and
    // that its list shows first.
    static constexpr const char* kDefaultPresetId = "preset_default_1";
    // The section of the dialog's settings key that holds the values.
    static constexpr const char* kSection = "settings";
    // Neither side of the canvas in pixels may exceed this.
    static constexpr int32_t kMaxCanvasSide = 32768;

    // "<settings key>\Dialogs\TDlgCreateProject".
    static std::string getRegistryKey();

    // The preset chosen last, or kDefaultPresetId.
    static std::string readPresetId(const TRegistryIniFile& ini);
    // Every remembered value over the preset (missing ones give the
    // defaults of a first use); the preset's other properties stay.
    static void load(const TRegistryIniFile& ini, TProjectPreset& preset);
    // Writes the values of the preset (and presetId when it is not empty)
    // and then the settings file. An error text, empty on success.
    static std::string store(TRegistryIniFile& ini, const TProjectPreset& preset,
                             const std::string& presetId);

    // The canvas in pixels (tiles times tile size for a tile map) fits
    // kMaxCanvasSide in both directions.
    static bool isCanvasSizeAllowed(const TProjectPreset& preset);

    // The presets in the order the list shows them: kDefaultPresetId first
    // when present, then every other one in the configurations' order.
    static std::vector<TProjectPreset*> presetListOrder(const TProjectConfigurations& configurations);

    // The 17 cell edges of a 16-cell row or column over extent pixels: edge
    // i is i x extent / 16 rounded half away from zero, so the cells cover
    // the extent without gaps.
    static std::array<int32_t, 17> paletteGridEdges(int32_t extent);

    // Where the preset's palette file lies: an empty folder is the palettes
    // folder of the user data folder.
    static std::filesystem::path paletteFilePath(const TProjectPreset& preset);
    // The folder a chosen palette file is stored with: empty when it is the
    // user's palettes folder, else the file's folder.
    static std::string paletteFolderToStore(const std::filesystem::path& chosenFile);
    // Reads the preset's palette file into palette through the registry's
    // matching palette reader; only an existing regular file is opened. An
    // error text, the palette unchanged, when it cannot be read.
    static std::string loadPaletteFile(const TProjectPreset& preset, TRGBTable8& palette);

    // The project manager makes a project and configures it from the preset
    // and settings. Null when that failed: the project is gone from the list.
    static TProject* createProject(TProjectManager& manager, const TProjectPreset& preset,
                                   TProjectSettings& settings);
};

// The commands of the New submenu that need no window. Each answers the new
// project (in the project list, not yet current) or null, and leaves no
// project behind when it fails.
class TNewProjectCommands {
public:
    // A project of the brush's size and frames whose layer holds the brush's
    // planes, named with the next untitled number. Null, with error set
    // ("not enough memory"), when it cannot be configured.
    static TProject* createFromBrush(TProjectManager& manager, const TBitmapBrush& brush, std::string& error);

    // A project sized to what the frame clipboard holds, in the given
    // palette, filled by the clipboard and named with the next untitled
    // number. Null without a change when the clipboard is empty; null with
    // error set when its details cannot be read, the size cannot be set or
    // the paste fails (the project is removed again).
    static TProject* createFromClipboard(TProjectManager& manager, TFrameClipboard& clipboard,
                                         const TRGBTable8& palette, std::string& error);

    // A new project whose transparent colour is the foreground colour of a
    // plain shape brush would start with an invisible colour: the
    // foreground becomes the background colour index plus 1 (wrapping at
    // 256, not forced transparent) and the brush takes it, its transparent
    // colour unchanged. True when the colour changed.
    static bool avoidInvisibleForeground(TSharedGlobalUIValues& values, TBitmapBrush& brush,
                                         const TProject& project);
};

} // namespace qv
