#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

// The settings key of this major version and the one-value helpers other
// units use.
std::string getSettingsRegistryKey();
// The key of the major version before this one, taken over on the first start.
std::string getPreviousSettingsRegistryKey();

void writeSettingsString(const std::string& section, const std::string& ident, const std::string& value);
std::string readSettingsString(const std::string& section, const std::string& ident,
                               const std::string& defaultValue);
void writeSettingsInteger(const std::string& section, const std::string& ident, int32_t value);
int32_t readSettingsInteger(const std::string& section, const std::string& ident, int32_t defaultValue);

// Enumerations of the settings records; their ordinals are stored.
enum class TDpiAwareness { dpiNone, dpiPerMonitor, dpiGdiScaling };
enum class TEraserMode { emSecondColor, emErase };
enum class TColorQuantizationMethod { cqmNearestColor, cqmFloidSteinberg };
enum class TPaletteBuildMode { pbmOptimized, pbmCustom };
enum class TMouseWheelOptions {
    mwoZoom,
    mwoZoomAndCenter,
    mwoSwitchColor,
    mwoBrushSize,
    mwoSwitchFrame,
    mwoSwitchAnimBrushFrame,
    mwoGetBrushFromContainer,
    mwoSwitchTile,
    mwoSwitchHalftonePattern,
    mwoSwitchGradientColor
};
enum class TBrushContainerBackgroundType { bcbtPattern, bcbtIndividualColor, bcbtProjectBackground };
enum class TBrushContainerSizeMode { bcsmSmall, bcsmMedium, bcsmLarge, bcsmAuto };
enum class TMouseButtonBehavior { mbbDisabled, mbbSecondDrawAction, mbbKeyStroke };

// What the middle and extra mouse buttons do. Key strokes are 16-bit
// shortcut values (key code in the low byte, modifier flags in the high byte).
struct TMouseButtonSettings {
    TMouseButtonBehavior behavior = TMouseButtonBehavior::mbbDisabled;
    uint16_t keyStroke = 0;
    uint16_t keyStrokeShift = 0;
    uint16_t keyStrokeCtrl = 0;
    uint16_t keyStrokeAlt = 0;
    uint16_t keyStrokeAltGr = 0;
    bool additionalLMB = false;
    friend bool operator==(const TMouseButtonSettings&, const TMouseButtonSettings&) = default;
};

struct TMouseButtonsSettings {
    TMouseButtonSettings middle;
    TMouseButtonSettings extra1;
    TMouseButtonSettings extra2;
    friend bool operator==(const TMouseButtonsSettings&, const TMouseButtonsSettings&) = default;
};

struct TBrushContainerPreferences {
    int32_t backgroundColor = 0;
    TBrushContainerBackgroundType backgroundType = TBrushContainerBackgroundType::bcbtPattern;
    bool autoZoom = false;
    TBrushContainerSizeMode sizeMode = TBrushContainerSizeMode::bcsmSmall;
    int32_t thumbnailSize = 0; // not stored
    friend bool operator==(const TBrushContainerPreferences&, const TBrushContainerPreferences&) = default;
};

// The user's preferences (section Preferences).
struct TPreferences {
    bool autoMove = false;
    bool NewOnStartup = false;
    bool SingleDot = false;
    bool UpdateMagnify = false;
    int32_t DefaultZoom = 0;
    int32_t BrushScale = 0;
    bool useDarkSkin = false;
    bool doubleCoursorSize = false;
    bool JPEGProgressive = false;
    int32_t JPEGQuality = 0;
    std::string CustomPaletteFile; // not stored
    bool PNGProgressive = false;
    bool TgaCompressed = false;
    bool coordinatesStartWithOne = false;
    bool showStartupTips = false;
    TMouseWheelOptions mouseWheelOption = TMouseWheelOptions::mwoZoom;
    TMouseWheelOptions mouseWheelOptionShift = TMouseWheelOptions::mwoZoom;
    TMouseWheelOptions mouseWheelOptionCtrl = TMouseWheelOptions::mwoZoom;
    TMouseWheelOptions mouseWheelOptionAlt = TMouseWheelOptions::mwoZoom;
    bool allowCanvasAutoScrolling = false;
    bool showSplashScreen = false;
    int32_t transparencyPatternColor1 = 0;
    int32_t transparencyPatternColor2 = 0;
    int32_t transparencyPatternSquareSize = 0;
    TMouseButtonsSettings mouseButtonSettings;
    bool checkForUpdates = false;
    TBrushContainerPreferences brushContainer;
    bool useWebSiteHelp = false;
    bool disableAltMenu = false;
    bool enableMultiThreading = false;
    TDpiAwareness dpiAwareness = TDpiAwareness::dpiNone;
    TTabletType tabletType = TTabletType::ttWinTab;
    friend bool operator==(const TPreferences&, const TPreferences&) = default;
};

struct TColorQuantizationPresets {
    TColorQuantizationMethod method = TColorQuantizationMethod::cqmNearestColor;
    TPaletteBuildMode paletteBuildMode = TPaletteBuildMode::pbmOptimized;
    int32_t reduceNumColors = 0;
    bool importAlphaData = false;
    friend bool operator==(const TColorQuantizationPresets&, const TColorQuantizationPresets&) = default;
};

struct TPenPressureSetting {
    // Stored scales are kept within 0..kMaxScale (percent or pixels).
    static constexpr int32_t kMaxScale = 1000;
    bool enabled = false;
    int32_t minScale = 0;
    int32_t maxScale = 0;
    friend bool operator==(const TPenPressureSetting&, const TPenPressureSetting&) = default;
};

struct TPenTabletSettings {
    TPenPressureSetting brushSizePressureSetting;
    TPenPressureSetting brushScalePressureSetting;
    TPenPressureSetting halftonePressureSetting;
    TPenPressureSetting gradientPressureSetting;
    bool useGradientHalftone = false;
    TPenPressureSetting modeScalePressureSetting;
    TPenPressureSetting opacityPressureSetting;
    TPenPressureSetting animBrushPressureSetting;        // not stored
    int32_t minPressure = 0;                             // percent
    int32_t maxPressure = 0;                             // percent
    TEraserMode eraserMode = TEraserMode::emSecondColor; // not stored
    friend bool operator==(const TPenTabletSettings&, const TPenTabletSettings&) = default;
};

// Tool and window presets (sections Presets and Directories).
struct TAppPresets {
    TSprayType brushSprayType = TSprayType::stAirBrush;
    int32_t brushSprayPressure = 0;
    int32_t brushSprayRadius = 0;
    bool brushSprayFlat = false;
    TColorQuantizationPresets colorQuantizationPresets;
    int32_t defaultBGColor = 0;
    std::string defaultImageFileType;
    std::string defaultAnimationFileType;
    std::string defaultPaletteFileType;
    bool autoUpdateStencilOnSwitch = false;
    bool rewindAnimbrush = false;
    bool showMaskSelection = false;
    bool autoRewindAfterPlaybackStop = false;
    bool limitFrameNavigation = false;
    bool allowMagnifyWindowBelowOne = false;
    bool allowAnimWindowBelowOne = false;
    bool allowFullScreenWindowBelowOne = false;
    bool animWindowFollowsMagnify = false;
    bool magnifyWindowFollowsPreview = false;
    bool panArroundCanvas = false;
    bool renderLightTableInMagnifyWindow = false;
    bool showTileLibraryWindow = false;
    bool autoActivateTilePlaceMode = false;
    bool showSymmetryAxis = false;
    bool antiAlias = false; // not stored
    TPenTabletSettings penTabletSettings;
    std::string imageLoadFolder;
    std::string animationLoadFolder;
    std::string brushLoadFolder;
    std::string animBrushLoadFolder;
    std::string stencilLoadFolder;
    std::string imageSaveFolder;
    std::string animationSaveFolder;
    std::string animationSaveAsSingleImagesFolder;
    std::string brushSaveFolder;
    std::string animBrushSaveFolder;
    std::string stencilSaveFolder;
    std::string tileLibraryLoadFolder;
    std::string selectionFolder; // not stored
    std::string userPaletteFolder;
    std::string userPatternFolder;
    std::string userProjectFolder;
    bool showGridInPreviewWindow = false;
    bool showGridInMagnifyWindow = false;
    bool showTileIndicesInPreviewWindow = false;
    bool centerPreviewOnPlayback = false;
    bool initialAppBehaviorDefined = false;
    bool altPickColorMode = false;
    bool redefineAltKeyUsage = false; // not stored
    bool windowRearrangeRequired = false;
    bool debugCheckTileMapConsistency = false; // not stored
    bool semiTransparentCanvas = false;        // not stored
    bool showFrameIn3dAnimationCreator = false;
    friend bool operator==(const TAppPresets&, const TAppPresets&) = default;
};

// Section Options.
struct TAppOptions {
    bool animationPlaybackInMagnifyWindow = false;
    bool homeScreenEnabled = false;
    friend bool operator==(const TAppOptions&, const TAppOptions&) = default;
};

// One external program of "plugins.ini".
struct TPluginEntry {
    std::string pname;
    std::string pshortcut; // the shortcut as display text
    std::string pexe;
};

struct TPluginSettings {
    static constexpr int32_t cMaxPlugins = 1024;
    int32_t pplugincount = 0;
    // Entry n (counted from 1) is pplugins[n - 1].
    std::array<TPluginEntry, cMaxPlugins> pplugins;
};

// The process-wide settings records.
extern TPreferences preferences;
extern TAppPresets appPresets;
extern TAppOptions appOptions;
extern TPluginSettings pluginSettings;
// The layer selection of the brush pick-up tools; not stored.
extern TFrameLayerSelection brushPickupLayerSelection;

// The recent files, newest first.
std::vector<std::string>& getRecentFiles();
// The palette of new projects and of the program while no project is open;
// the colour subsystem builds it when the store is created (createDefaultPalette).
const TRGBTable8& getDefaultPalette();
void setDefaultPalette(const TRGBTable8& palette);

// Start step: recent-file list, shared drawing values and the objects of the
// subsystems' settings records (apSettingsRecords: default palette,
// paint-mode settings, halftone pattern library), then the built-in defaults
// and the stored settings. The end step frees them. The records must be
// installed first (installModelServices); creating the store without them
// raises std::logic_error.
void createSettingsStore();
void freeSettingsStore();

// Sets the built-in defaults the reading falls back on, then loads.
void setDefaultGlobalSettings();
// Reads every record, the subsystems' ones included, from the settings key.
void loadGlobalSettings();
// Writes every record to the settings key; a write failure raises.
void saveGlobalSettings();
// Erases the sections of the records, the hints, dialogs and windows, and
// starts again from the built-in defaults.
void resetGlobalSettings();

// The defaults of new projects' settings (section Preferences) are read and
// written with the project settings (document/project/prProjectSettings).

// Reads the external programs of "plugins.ini" in the program folder, or of
// the given file; a missing file gives none.
void loadPluginTools();
void loadPluginTools(const std::filesystem::path& iniFile);

// The recent-file list holds at most this many entries after an insertion.
constexpr size_t cMaxRecentFiles = 61;
void addRecentFile(const std::string& fileName);
// Drops entries whose file is gone and later copies of an entry.
void cleanUpRecentFiles();

// On the first start of this major version: takes over the previous version's
// user data and, when this version's key is still absent or empty, its key.
void migrateOlderVersionSettings();

} // namespace qv
