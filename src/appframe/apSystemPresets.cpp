/*
 * Loads and saves the program's global settings through the settings key of
 * getSettingsRegistryKey. Each section has one transfer function that is used both for reading and
 * for writing, so loading and saving walk the same keys. createSettingsStore requires the
 * subsystems' records, creates the shared values and the records, then sets the built-in defaults
 * and loads on top of them. The file also keeps the recent-file list, reads the plugin list from
 * an ini file and carries the previous version's settings over at first start.
 */
#include "appframe/apSystemPresets.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSettingsRecords.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemUtils.h"
#include "core/apFileUtils.h"
#include "core/apSystemCompatibility.h"
#include "platform/apRegistryTools.h"
#include "platform/apSettingsStore.h"

namespace qv {

// The process-wide settings objects: loadGlobalSettings fills them and saveGlobalSettings writes
// them.
TPreferences preferences;
TAppPresets appPresets;
TAppOptions appOptions;
TPluginSettings pluginSettings;
TFrameLayerSelection brushPickupLayerSelection = TFrameLayerSelection::flsCurrent;

namespace {

// Newest first, because addRecentFile inserts at the front. They are stored as RecentFile0,
// RecentFile1 and so on in section Directories.
std::vector<std::string> gRecentFiles;
TRGBTable8 gDefaultPalette{};

const char* const kDirectories = "Directories";
const char* const kPreferences = "Preferences";
// Shares the section in which transferSettingsRecords starts every record, so the presets and the
// records' keys live side by side.
const char* const kPresets = kSettingsPresetsSection;
const char* const kOptions = "Options";
const char* const kRecentFile = "RecentFile";

// The Space key without modifiers, the middle button's default key stroke.
constexpr uint16_t kSpaceShortCut = 0x20;

bool runsUnderCompatibilityLayer() {
    // A missing compatibility instance counts as not running under the layer.
    const TSystemCompatibility* compatibility = TSystemCompatibility::instance();
    return compatibility && compatibility->getWineWrapped();
}

void transferDirectories(TSettingsTransfer& t) {
    t.setSection(kDirectories);
    const std::string documents = getBaseFolder().string();
    TAppPresets& p = appPresets;
    t.text("FrameLoadDir", p.imageLoadFolder, documents);
    t.text("FrameSaveDir", p.imageSaveFolder, documents);
    t.text("TileLibraryLoadDir", p.tileLibraryLoadFolder, documents);
    t.text("AniLoadDir", p.animationLoadFolder, documents);
    t.text("AniSaveDir", p.animationSaveFolder, documents);
    t.text("animationSaveAsSingleImagesFolder", p.animationSaveAsSingleImagesFolder, documents);
    t.text("BrushLoadDir", p.brushLoadFolder, documents);
    t.text("BrushSaveDir", p.brushSaveFolder, documents);
    t.text("AnimBrushLoadDir", p.animBrushLoadFolder, documents);
    t.text("AnimBrushSaveDir", p.animBrushSaveFolder, documents);
    t.text("StenLoadDir", p.stencilLoadFolder, documents);
    t.text("StenSaveDir", p.stencilSaveFolder, documents);
    // The palette and pattern defaults are computed only when reading. Writing ignores the
    // default, so the folder functions are not called then.
    t.text("userPaletteFolder", p.userPaletteFolder,
           t.isWriting() ? "" : settingsUserFolder(getPalettesFolder));
    t.text("userPatternFolder", p.userPatternFolder,
           t.isWriting() ? "" : settingsUserFolder(getPatternsFolder));
    t.text("userProjectFolder", p.userProjectFolder, documents);
}

void transferMouseButton(TSettingsTransfer& t, const std::string& name, TMouseButtonSettings& button,
                         const TMouseButtonSettings& defaults) {
    // Keys are named "mouseButton.<name>.<field>", for example mouseButton.middle.keyStroke.
    const std::string prefix = "mouseButton." + name;
    // A stored behavior outside 0..mbbKeyStroke reads as the given default.
    t.enumeration(prefix + ".behavior", button.behavior, defaults.behavior,
                  TMouseButtonBehavior::mbbKeyStroke);
    t.shortCut(prefix + ".keyStroke", button.keyStroke, defaults.keyStroke);
    t.boolean(prefix + ".additionalLMB", button.additionalLMB, defaults.additionalLMB);
    // The modifier key strokes default to 0 for every button, whatever defaults holds.
    t.shortCut(prefix + ".keyStrokeShift", button.keyStrokeShift, 0);
    t.shortCut(prefix + ".keyStrokeCtrl", button.keyStrokeCtrl, 0);
    t.shortCut(prefix + ".keyStrokeAlt", button.keyStrokeAlt, 0);
    t.shortCut(prefix + ".keyStrokeAltGr", button.keyStrokeAltGr, 0);
}

void transferPreferences(TSettingsTransfer& t) {
    t.setSection(kPreferences);
    TPreferences& p = preferences;
    const bool compatibilityLayer = runsUnderCompatibilityLayer();
    const TSystemCompatibility* compatibility = TSystemCompatibility::instance();
    // The short-circuit keeps compatibility from being dereferenced without an instance, because
    // compatibilityLayer is false then. Web help is on by default only under the layer and only
    // when its reported type is not the excluded one.
    const bool webHelpDefault = compatibilityLayer && compatibility->getWineType() != TWineType::wtCrossover;
    using W = TMouseWheelOptions;

    t.boolean("PNGProgressive", p.PNGProgressive, false);
    t.boolean("TgaCompressed", p.TgaCompressed, true);
    t.boolean("coordinatesStartWithOne", p.coordinatesStartWithOne, false);
    t.integer("BrushScale", p.BrushScale, 1);
    t.boolean("UpdateMagnify", p.UpdateMagnify, true);
    t.boolean("SingleDot", p.SingleDot, true);
    t.integer("DefaultZoom", p.DefaultZoom, 8);
    t.boolean("AutoMove", p.autoMove, true);
    t.boolean("NewOnStartup", p.NewOnStartup, false);
    t.boolean("checkForUpdates", p.checkForUpdates, true);
    t.boolean("useWebSiteHelp", p.useWebSiteHelp, webHelpDefault);
    // The dark skin defaults to off under the compatibility layer and to on otherwise.
    t.boolean("useDarkSkin", p.useDarkSkin, !compatibilityLayer);
    t.boolean("doubleCoursorSize", p.doubleCoursorSize, false);
    t.integer("JPEGQuality", p.JPEGQuality, 80);
    t.boolean("JPEGProgressive", p.JPEGProgressive, false);
    t.boolean("showStartupTips", p.showStartupTips, true);
    // Each wheel option reads back only within 0..mwoSwitchGradientColor; any other stored value
    // gives that option's own default.
    t.enumeration("mouseWheelOption", p.mouseWheelOption, W::mwoZoom, W::mwoSwitchGradientColor);
    t.enumeration("mouseWheelOptionShift", p.mouseWheelOptionShift, W::mwoGetBrushFromContainer,
                  W::mwoSwitchGradientColor);
    t.enumeration("mouseWheelOptionCtrl", p.mouseWheelOptionCtrl, W::mwoZoom, W::mwoSwitchGradientColor);
    t.enumeration("mouseWheelOptionAlt", p.mouseWheelOptionAlt, W::mwoSwitchFrame, W::mwoSwitchGradientColor);
    t.boolean("allowCanvasAutoScrolling", p.allowCanvasAutoScrolling, true);
    t.boolean("showSplashScreen", p.showSplashScreen, true);
    t.boolean("disableAltMenu", p.disableAltMenu, true);
    t.boolean("enableMultiThreading", p.enableMultiThreading, false);
    t.enumeration("dpiAwareness", p.dpiAwareness, TDpiAwareness::dpiPerMonitor, TDpiAwareness::dpiGdiScaling);
    t.integer("transparencyPatternColor1", p.transparencyPatternColor1, -8355712);
    t.integer("transparencyPatternColor2", p.transparencyPatternColor2, -4144960);
    t.integer("transparencyPatternSquareSize", p.transparencyPatternSquareSize, 8);
    t.integer("brushContainer.backgroundColor", p.brushContainer.backgroundColor, -3355444);
    t.enumeration("brushContainer.backgroundType", p.brushContainer.backgroundType,
                  TBrushContainerBackgroundType::bcbtPattern,
                  TBrushContainerBackgroundType::bcbtProjectBackground);
    t.enumeration("brushContainer.sizeMode", p.brushContainer.sizeMode, TBrushContainerSizeMode::bcsmMedium,
                  TBrushContainerSizeMode::bcsmAuto);
    t.boolean("brushContainer.autoZoom", p.brushContainer.autoZoom, true);
    t.enumeration("tabletType", p.tabletType, TTabletType::ttWinTab, TTabletType::ttWinApi);

    // The middle button defaults to a key stroke of the Space shortcut that also acts as an
    // additional left button. The extra buttons use the TMouseButtonSettings defaults.
    TMouseButtonSettings middle;
    middle.behavior = TMouseButtonBehavior::mbbKeyStroke;
    middle.keyStroke = kSpaceShortCut;
    middle.additionalLMB = true;
    transferMouseButton(t, "middle", p.mouseButtonSettings.middle, middle);
    transferMouseButton(t, "extra1", p.mouseButtonSettings.extra1, TMouseButtonSettings{});
    transferMouseButton(t, "extra2", p.mouseButtonSettings.extra2, TMouseButtonSettings{});
}

// Stored scales may be anything; a scale beyond the limit would build
// brushes of absurd sizes.
void validatePenPressureSetting(TPenPressureSetting& setting) {
    // Each scale is clamped on its own into 0..kMaxScale. Example: a stored -5 becomes 0.
    setting.minScale = std::clamp(setting.minScale, 0, TPenPressureSetting::kMaxScale);
    setting.maxScale = std::clamp(setting.maxScale, 0, TPenPressureSetting::kMaxScale);
}

void transferPresets(TSettingsTransfer& t) {
    t.setSection(kPresets);
    TAppPresets& p = appPresets;
    t.integer("defaultBGColor", p.defaultBGColor, 0);

    // The options frame offers these ranges; a value beyond them in the
    // file is taken as the nearest end.
    t.clamped("BrushSprayRadius", p.brushSprayRadius, 10, 1, 255);
    t.clamped("BrushSprayPressure", p.brushSprayPressure, 80, 1, 100);
    // Any stored value outside 0..stDots reads as stDots.
    t.enumeration("BrushSprayType", p.brushSprayType, TSprayType::stDots, TSprayType::stDots);
    t.boolean("BrushSprayFlat", p.brushSprayFlat, false);
    t.enumeration("colorQuantizationPresets.method", p.colorQuantizationPresets.method,
                  TColorQuantizationMethod::cqmNearestColor, TColorQuantizationMethod::cqmFloidSteinberg);
    t.enumeration("colorQuantizationPresets.paletteBuildMode", p.colorQuantizationPresets.paletteBuildMode,
                  TPaletteBuildMode::pbmOptimized, TPaletteBuildMode::pbmCustom);
    t.integer("colorQuantizationPresets.reduceNumColors", p.colorQuantizationPresets.reduceNumColors, 256);
    t.boolean("colorQuantizationPresets.importAlphaData", p.colorQuantizationPresets.importAlphaData, true);

    // The default is the current value, so a missing key keeps what setDefaultGlobalSettings put
    // there before loading.
    t.text("defaultImageFileType", p.defaultImageFileType, p.defaultImageFileType);
    t.text("defaultAnimationFileType", p.defaultAnimationFileType, p.defaultAnimationFileType);
    t.text("defaultPaletteFileType", p.defaultPaletteFileType, p.defaultPaletteFileType);
    t.boolean("rewindAnimbrush", p.rewindAnimbrush, false);
    t.boolean("autoRewindAfterPlaybackStop", p.autoRewindAfterPlaybackStop, true);
    t.boolean("limitFrameNavigation", p.limitFrameNavigation, true);
    t.boolean("showMaskSelection", p.showMaskSelection, true);
    t.boolean("autoUpdateStencilOnSwitch", p.autoUpdateStencilOnSwitch, true);
    t.boolean("allowMagnifyWindowBelowOne", p.allowMagnifyWindowBelowOne, true);
    t.boolean("allowFullScreenWindowBelowOne", p.allowFullScreenWindowBelowOne, true);
    t.boolean("allowAnimWindowBelowOne", p.allowAnimWindowBelowOne, true);
    t.boolean("animWindowFollowsMagnify", p.animWindowFollowsMagnify, true);
    t.boolean("magnifyWindowFollowsPreview", p.magnifyWindowFollowsPreview, true);
    t.boolean("panArroundCanvas", p.panArroundCanvas, true);
    t.boolean("renderLightTableInMagnifyWindow", p.renderLightTableInMagnifyWindow, true);
    t.boolean("showTileLibraryWindow", p.showTileLibraryWindow, true);
    t.boolean("autoActivateTilePlaceMode", p.autoActivateTilePlaceMode, true);
    t.boolean("showSymmetryAxis", p.showSymmetryAxis, true);
    t.boolean("showFrameIn3dAnimationCreator", p.showFrameIn3dAnimationCreator, false);

    TPenTabletSettings& pen = p.penTabletSettings;
    // Binds each pressure setting to its key name. The key ditherPressureSetting holds
    // halftonePressureSetting, so renaming either would lose stored values.
    // animBrushPressureSetting is not in the table, so it always keeps its built-in scales.
    const struct {
        const char* name;
        TPenPressureSetting& setting;
        bool enabledDefault;
    } pressures[] = {
        {"brushSizePressureSetting", pen.brushSizePressureSetting, true},
        {"brushScalePressureSetting", pen.brushScalePressureSetting, false},
        {"ditherPressureSetting", pen.halftonePressureSetting, false},
        {"gradientPressureSetting", pen.gradientPressureSetting, false},
        {"modeScalePressureSetting", pen.modeScalePressureSetting, false},
        {"opacityPressureSetting", pen.opacityPressureSetting, false},
    };
    for (const auto& entry : pressures) {
        const std::string prefix = std::string("penTabletSettings.") + entry.name;
        t.boolean(prefix + ".enabled", entry.setting.enabled, entry.enabledDefault);
        // The scales default to their current values, which are the built-in ones during a load
        // from setDefaultGlobalSettings.
        t.integer(prefix + ".minScale", entry.setting.minScale, entry.setting.minScale);
        t.integer(prefix + ".maxScale", entry.setting.maxScale, entry.setting.maxScale);
        // Validation only makes sense on values just read.
        if (!t.isWriting()) validatePenPressureSetting(entry.setting);
    }
    t.boolean("penTabletSettings.useGradientHalftone", pen.useGradientHalftone, pen.useGradientHalftone);
    t.integer("penTabletSettings.minPressure", pen.minPressure, pen.minPressure);
    t.integer("penTabletSettings.maxPressure", pen.maxPressure, pen.maxPressure);
    // A pressure range narrower than 10 would make the pen useless. The
    // difference is taken in 64 bits: stored values may be anything.
    if (!t.isWriting() && std::abs(int64_t(pen.maxPressure) - int64_t(pen.minPressure)) < 10) {
        pen.minPressure = 10;
        pen.maxPressure = 90;
    }

    t.boolean("showGridInPreviewWindow", p.showGridInPreviewWindow, false);
    t.boolean("showGridInMagnifyWindow", p.showGridInMagnifyWindow, true);
    t.boolean("showTileIndicesInPreviewWindow", p.showTileIndicesInPreviewWindow, false);
    t.boolean("centerPreviewOnPlayback", p.centerPreviewOnPlayback, false);
    t.boolean("initialAppBehaviorDefined", p.initialAppBehaviorDefined, false);
    t.boolean("altPickColorMode", p.altPickColorMode, false);
    t.boolean("windowRearrangeRequired", p.windowRearrangeRequired, false);
    // A stored request to rearrange the windows is seen by one start only.
    if (!t.isWriting()) t.ini().writeBool(kPresets, "windowRearrangeRequired", false);
}

void transferOptions(TSettingsTransfer& t) {
    t.setSection(kOptions);
    // Options keep their own section, apart from Presets.
    t.boolean("animationPlaybackInMagnifyWindow", appOptions.animationPlaybackInMagnifyWindow, true);
    t.boolean("homeScreenEnabled", appOptions.homeScreenEnabled, true);
}

// The number N of a value named "RecentFile<N>", or -1 for any other name.
int64_t recentFileNumber(const std::string& name) {
    // Example: "RecentFile12" gives 12. "RecentFile" gives -1 because nothing follows the prefix,
    // "RecentFile-1" gives -1 through the sign test, and "RecentFile3x" or a number too large for
    // 64 bits gives -1 through the parse check.
    const size_t prefixLength = std::char_traits<char>::length(kRecentFile);
    if (name.size() <= prefixLength || !sameName(name.substr(0, prefixLength), kRecentFile)) return -1;
    int64_t number = 0;
    const char* first = name.data() + prefixLength;
    const char* last = name.data() + name.size();
    auto [ptr, ec] = std::from_chars(first, last, number);
    if (ec != std::errc() || ptr != last || number < 0 || *first == '+') return -1;
    return number;
}

bool isProjectFile(const std::string& fileName) {
    // Only a dot after the last slash or backslash starts an extension. Example: "dir.v2/file" has
    // its last dot before the slash, so it is no project file.
    const size_t slash = fileName.find_last_of("/\\");
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return sameName(fileName.substr(dot), ".qvp");
}

// The values of one section of an ordinary ini file. Names compare without
// regard to case; the first of two equal names counts; spaces around names
// and values and one pair of enclosing quotes are dropped.
std::map<std::string, std::string, TNameLess> readIniSection(const std::filesystem::path& file,
                                                             const std::string& section) {
    std::map<std::string, std::string, TNameLess> values;
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty section.
    if (!in) return values;
    auto trim = [](std::string text) {
        const size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos) return std::string();
        const size_t end = text.find_last_not_of(" \t");
        return text.substr(start, end - start + 1);
    };
    bool inSection = false;
    bool firstLine = true;
    std::string line;
    while (std::getline(in, line)) {
        if (firstLine && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        firstLine = false;
        // The file is read in binary mode, so lines ending in CR LF keep the CR until it is
        // stripped here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = trim(line);
        // Blank lines and lines starting with ';' are skipped.
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // A '[' line switches the section even without a closing ']'; such a line matches no
            // section and ends the current one.
            inSection = close != std::string::npos && sameName(trim(line.substr(1, close - 1)), section);
            continue;
        }
        const size_t equals = line.find('=');
        // Lines before the first matching header and lines without '=' carry no value.
        if (!inSection || equals == std::string::npos) continue;
        const std::string name = trim(line.substr(0, equals));
        std::string value = trim(line.substr(equals + 1));
        // Quotes are dropped only when the same quote character opens and closes the value.
        // Example: "abc" becomes abc, while "abc' stays as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // emplace leaves an existing name alone, so the first of two equal names is the one kept.
        if (!name.empty()) values.emplace(name, value);
    }
    return values;
}

} // namespace

std::string getSettingsRegistryKey() {
    // The settings key of this version; every reader and writer in this file opens it.
    return "\\Software\\Brantel\\Quillavine 8";
}

std::string getPreviousSettingsRegistryKey() {
    // The previous version's key, which only the migration reads.
    return "\\Software\\Brantel\\Quillavine 7";
}

void writeSettingsString(const std::string& section, const std::string& ident, const std::string& value) {
    // Each call opens the key, writes, and flushes with updateFile, so one value is stored per
    // call.
    TRegistryIniFile ini(getSettingsRegistryKey());
    ini.writeString(section, ident, value);
    ini.updateFile();
}

std::string readSettingsString(const std::string& section, const std::string& ident,
                               const std::string& defaultValue) {
    // Reading needs no flush; a missing value gives defaultValue.
    TRegistryIniFile ini(getSettingsRegistryKey());
    return ini.readString(section, ident, defaultValue);
}

void writeSettingsInteger(const std::string& section, const std::string& ident, int32_t value) {
    TRegistryIniFile ini(getSettingsRegistryKey());
    ini.writeInteger(section, ident, value);
    ini.updateFile();
}

int32_t readSettingsInteger(const std::string& section, const std::string& ident, int32_t defaultValue) {
    TRegistryIniFile ini(getSettingsRegistryKey());
    return ini.readInteger(section, ident, defaultValue);
}

std::vector<std::string>& getRecentFiles() {
    return gRecentFiles;
}

const TRGBTable8& getDefaultPalette() {
    return gDefaultPalette;
}

void setDefaultPalette(const TRGBTable8& palette) {
    gDefaultPalette = palette;
}

void createSettingsStore() {
    // Without the subsystems' records the tools' and the colour windows'
    // settings would be neither read nor written.
    if (!areSettingsRecordsRegistered())
        throw std::logic_error("the settings store is created before the settings records are installed "
                               "(installModelServices)");
    // The recent list is cleared before the records are created and before the settings are
    // loaded.
    gRecentFiles.clear();
    // The shared values and the records' objects must exist before setDefaultGlobalSettings loads,
    // because loading fills them.
    createSharedGlobalUIValues();
    createSettingsRecords();
    setDefaultGlobalSettings();
}

void freeSettingsStore() {
    // Frees in the same order as creation, not in reverse.
    freeSharedGlobalUIValues();
    freeSettingsRecords();
    gRecentFiles.clear();
}

void setDefaultGlobalSettings() {
    // Built-in values set here survive a load for every key whose reader uses the current value as
    // default: the file types, the pen scales and the pen pressures.
    appPresets.defaultImageFileType = "png";
    appPresets.defaultAnimationFileType = "flc";
    appPresets.defaultPaletteFileType = "rgbpal";
    appPresets.redefineAltKeyUsage = false;
    brushPickupLayerSelection = TFrameLayerSelection::flsCurrent;

    TPenTabletSettings& pen = appPresets.penTabletSettings;
    // Only the brush size setting gets enabled here and its scales set to 1..8. The others get
    // only their scales, and their enabled flags come from the reading.
    pen.brushSizePressureSetting = TPenPressureSetting{true, 1, 8};
    auto scales = [](TPenPressureSetting& setting, int32_t minScale, int32_t maxScale) {
        setting.minScale = minScale;
        setting.maxScale = maxScale;
    };
    scales(pen.brushScalePressureSetting, 1, 100);
    scales(pen.halftonePressureSetting, 0, 100);
    scales(pen.gradientPressureSetting, 0, 100);
    scales(pen.modeScalePressureSetting, 20, 100);
    scales(pen.animBrushPressureSetting, 0, 100);
    scales(pen.opacityPressureSetting, 0, 100);
    pen.minPressure = 10;
    pen.maxPressure = 90;

    // Loading happens inside this call, so every call of setDefaultGlobalSettings also reads the
    // stored settings.
    loadGlobalSettings();
}

void loadGlobalSettings() {
    gRecentFiles.clear();
    TRegistryIniFile ini(getSettingsRegistryKey());
    TSettingsTransfer t(ini, false);

    transferDirectories(t);
    // RecentFile0, RecentFile1 and so on are read until the first empty or missing value. Example:
    // with RecentFile0, RecentFile1 and RecentFile3 stored, only two files are loaded.
    for (int32_t i = 0;; ++i) {
        const std::string name = ini.readString(kDirectories, kRecentFile + std::to_string(i), "");
        if (name.empty()) break;
        gRecentFiles.push_back(name);
    }
    transferPreferences(t);
    transferPresets(t);
    transferOptions(t);
    // The records read last, starting in section Presets, and their loaded callbacks run only
    // after every record has been read.
    transferSettingsRecords(t);
    settingsRecordsLoaded();
}

void saveGlobalSettings() {
    TRegistryIniFile ini(getSettingsRegistryKey());
    TSettingsTransfer t(ini, true);

    // AppDir tells migrateOlderVersionSettings that this version has already saved its settings.
    ini.writeString(kDirectories, "AppDir", programFolder().string());
    transferDirectories(t);
    for (size_t i = 0; i < gRecentFiles.size(); ++i)
        ini.writeString(kDirectories, kRecentFile + std::to_string(i), gRecentFiles[i]);
    // Values beyond the list written by an earlier run would bring removed
    // files back at the next start.
    for (const std::string& name : ini.readSection(kDirectories)) {
        const int64_t number = recentFileNumber(name);
        // Non-matching names give -1, which is never at least the size. Example: with five files
        // stored earlier and three now, RecentFile3 and RecentFile4 are deleted.
        if (number >= int64_t(gRecentFiles.size())) ini.deleteKey(kDirectories, name);
    }
    transferPreferences(t);
    transferPresets(t);
    transferOptions(t);
    transferSettingsRecords(t);
    // Everything is flushed once, at the end.
    ini.updateFile();
}

void resetGlobalSettings() {
    {
        TRegistryIniFile ini(getSettingsRegistryKey());
        // Presets is erased too, so the subsystems' record keys are reset along with it.
        for (const char* section :
             {"Hints", "Dialogs", kOptions, kPreferences, kPresets, "Windows", kDirectories})
            ini.eraseSection(section);
        ini.updateFile();
    }
    // The objects are reset to their value-initialized states before the defaults and the load
    // from the now-empty sections refill them.
    appOptions = TAppOptions{};
    preferences = TPreferences{};
    appPresets = TAppPresets{};
    // The built-in defaults come back too, not only what the reading supplies.
    setDefaultGlobalSettings();
}

void loadPluginTools() {
    loadPluginTools(programFolder() / "plugins.ini");
}

void loadPluginTools(const std::filesystem::path& iniFile) {
    // The count and the entries are cleared first, so a missing file leaves an empty plugin list.
    pluginSettings.pplugincount = 0;
    pluginSettings.pplugins.fill(TPluginEntry{});
    const auto values = readIniSection(iniFile, "plugins");
    auto value = [&](const std::string& name) {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    };
    // Gaps in the numbering are allowed: every number is read, and only an
    // entry with both a name and a program takes the next place.
    for (int32_t n = 1; n <= TPluginSettings::cMaxPlugins; ++n) {
        const std::string prefix = "plugin" + std::to_string(n);
        TPluginEntry entry{value(prefix + "_name"), value(prefix + "_shortcut"), value(prefix + "_exe")};
        if (entry.pname.empty() || entry.pexe.empty()) continue;
        pluginSettings.pplugins[pluginSettings.pplugincount++] = std::move(entry);
    }
}

void addRecentFile(const std::string& fileName) {
    if (fileName.empty()) return;
    // Earlier entries of the same name are removed, so adding a known file moves it to the front.
    std::erase_if(gRecentFiles, [&](const std::string& entry) { return sameName(entry, fileName); });
    // Example: with 30 or more project files in a full list, the oldest project file goes; with
    // fewer, the oldest other file goes. If no entry of the chosen kind exists, nothing is dropped
    // and the list grows by one.
    if (gRecentFiles.size() >= cMaxRecentFiles) {
        const auto projectFiles = std::count_if(gRecentFiles.begin(), gRecentFiles.end(), isProjectFile);
        // Keep at least 30 project files: drop the oldest other file while
        // there are fewer, else the oldest project file.
        const bool dropProjectFile = projectFiles >= 30;
        auto oldest = std::find_if(gRecentFiles.rbegin(), gRecentFiles.rend(), [&](const std::string& entry) {
            return isProjectFile(entry) == dropProjectFile;
        });
        // std::next(oldest).base() turns the reverse iterator into a forward iterator to the same
        // element.
        if (oldest != gRecentFiles.rend()) gRecentFiles.erase(std::next(oldest).base());
    }
    gRecentFiles.insert(gRecentFiles.begin(), fileName);
}

void cleanUpRecentFiles() {
    std::erase_if(gRecentFiles, [](const std::string& entry) {
        std::error_code error;
        // The error_code overload returns false on an error, so a path that cannot be checked is
        // removed like a missing one.
        return !std::filesystem::exists(entry, error);
    });
    std::vector<std::string> kept;
    // Exact duplicates are dropped and the first, newest, occurrence is kept.
    for (const std::string& entry : gRecentFiles)
        if (std::find(kept.begin(), kept.end(), entry) == kept.end()) kept.push_back(entry);
    gRecentFiles = std::move(kept);
}

void migrateOlderVersionSettings() {
    const std::string currentKey = getSettingsRegistryKey();
    // Any save by this version writes AppDir, so the migration runs only until the first save.
    if (!readSettingsString(kDirectories, "AppDir", "").empty()) return;

    // The previous version's user data; a folder that cannot be made is
    // reported by the write test that follows at start.
    try {
        // A failed copy is ignored here. Its effect shows in the later write test, as the existing
        // comment says.
        copyFolder(getBaseFolder() / "Quillavine", "*.*", getApplicationDataFolder(), {});
    } catch (const std::exception&) {
    }

    // The previous version's key replaces this version's key only while this
    // one holds nothing: settings of this version are never wiped.
    TSettingsStore& store = TSettingsStore::global();
    const std::string previousKey = getPreviousSettingsRegistryKey();
    // A key counts as empty when it is missing or has no values and no subkeys.
    const bool currentEmpty = !store.keyExists(currentKey) ||
                              (store.valueNames(currentKey).empty() && store.subKeyNames(currentKey).empty());
    if (currentEmpty && store.keyExists(previousKey)) {
        // The empty current key is removed before the copy, so the copied structure replaces it
        // entirely.
        TRegistryTools::removeData(TRegistryRoot::rrCurrentUser, currentKey);
        TRegistryTools::copyStructure(TRegistryRoot::rrCurrentUser, previousKey, TRegistryRoot::rrCurrentUser,
                                      currentKey);
    }
    // Shortcuts stored under older command names move to the current names.
    TKeyboardShortcuts::migrateNames();
}

} // namespace qv
