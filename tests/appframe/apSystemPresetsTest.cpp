/*
 * Tests the global settings records: how the settings store fills them at start, with built-in
 * defaults, whole-number parsing, range fallbacks and clamps, and how saving writes them back.
 * Further tests cover recent files, the plugin list, migration from the previous version's key,
 * default project settings, the halftone pattern library and the palette generator. Each fixture
 * has a private settings and documents folder. Values are written with store or storeOld before
 * createSettingsStore reads them, and stored reads back what saving wrote. createSettingsStore
 * also creates the paint mode settings, shared UI values and halftone manager, and
 * freeSettingsStore releases them, so tests free and create again to force a fresh read.
 */
#include "appframe/apSystemPresets.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "appframe/apSharedGlobalUIValues.h"
#include "colourui/apHalftonePatternManager.h"
#include "colourui/apPaletteGenerator.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "platform/apSettingsStore.h"
#include "support/qvPresetsFolderTest.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolSettings.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

// A private settings folder and documents folder per test, with the settings
// store and the tool settings created as at start.
class SystemPresets : public qvtest::TPresetsFolderTest {
protected:
    // Writes a value into this version's key before the store reads it.
    static void store(const std::string& section, const std::string& ident, const std::string& value) {
        writeSettingsString(section, ident, value);
    }
    // Answers nullopt for a key absent from the file, which tells a missing key apart from one
    // saved as an empty string. The key is opened anew on every call.
    static std::optional<std::string> stored(const std::string& section, const std::string& ident) {
        TRegistryIniFile ini(getSettingsRegistryKey());
        if (!ini.valueExists(section, ident)) return std::nullopt;
        return ini.readString(section, ident, "");
    }
};

// With nothing stored, every record holds its built-in default. The folder defaults are built
// below the test's documents folder, so they depend on the fixture.
TEST_F(SystemPresets, builtInDefaultsWithoutStoredValues) {
    createSettingsStore();
    EXPECT_EQ(preferences.DefaultZoom, 8);
    EXPECT_EQ(preferences.JPEGQuality, 80);
    EXPECT_TRUE(preferences.TgaCompressed);
    EXPECT_TRUE(preferences.useDarkSkin);
    EXPECT_FALSE(preferences.useWebSiteHelp);
    EXPECT_EQ(preferences.mouseWheelOptionShift, TMouseWheelOptions::mwoGetBrushFromContainer);
    EXPECT_EQ(preferences.mouseWheelOptionAlt, TMouseWheelOptions::mwoSwitchFrame);
    EXPECT_EQ(preferences.dpiAwareness, TDpiAwareness::dpiPerMonitor);
    EXPECT_EQ(preferences.transparencyPatternColor1, int32_t(0xFF808080));
    EXPECT_EQ(preferences.brushContainer.sizeMode, TBrushContainerSizeMode::bcsmMedium);
    EXPECT_EQ(preferences.mouseButtonSettings.middle.behavior, TMouseButtonBehavior::mbbKeyStroke);
    EXPECT_EQ(preferences.mouseButtonSettings.middle.keyStroke, 0x20);
    EXPECT_TRUE(preferences.mouseButtonSettings.middle.additionalLMB);
    EXPECT_EQ(preferences.mouseButtonSettings.extra1, TMouseButtonSettings{});

    EXPECT_EQ(appPresets.defaultImageFileType, "png");
    EXPECT_EQ(appPresets.defaultAnimationFileType, "flc");
    EXPECT_EQ(appPresets.defaultPaletteFileType, "rgbpal");
    EXPECT_EQ(appPresets.brushSprayType, TSprayType::stDots);
    EXPECT_EQ(appPresets.colorQuantizationPresets.reduceNumColors, 256);
    const TPenTabletSettings& pen = appPresets.penTabletSettings;
    EXPECT_EQ(pen.brushSizePressureSetting, (TPenPressureSetting{true, 1, 8}));
    EXPECT_EQ(pen.modeScalePressureSetting, (TPenPressureSetting{false, 20, 100}));
    EXPECT_EQ(pen.minPressure, 10);
    EXPECT_EQ(pen.maxPressure, 90);
    EXPECT_EQ(appPresets.imageLoadFolder, (FFolder / "docs/").string());
    EXPECT_EQ(appPresets.userPaletteFolder, (FFolder / "docs/Quillavine - V8/palettes/").string());
    EXPECT_TRUE(appOptions.homeScreenEnabled);

    ASSERT_NE(getPaintModeSettings(), nullptr);
    EXPECT_EQ(getPaintModeSettings()->Translucent, 63);
    ASSERT_NE(getSharedGlobalUIValues(), nullptr);
    EXPECT_EQ(getSharedGlobalUIValues()->opacity100, 100);
    EXPECT_EQ(pipette.layerSelection, uint8_t(TFrameLayerSelection::flsVisible));
    EXPECT_EQ(brushPickup.brushPickupTransparencyMode, TBrushPickupTransparencyMode::bptLayer);
    EXPECT_EQ(brushPickupLayerSelection, TFrameLayerSelection::flsCurrent);

    // Freeing the store also releases the objects it created, and their getters then return null.
    freeSettingsStore();
    EXPECT_EQ(getSharedGlobalUIValues(), nullptr);
    EXPECT_EQ(getPaintModeSettings(), nullptr);
    EXPECT_EQ(getHalftonePatternManager(), nullptr);
}

// Any text that is not a whole decimal number fitting the field falls back to the default 8. This
// covers letters, a fraction, the empty string, trailing letters, a value too large for 32 bits
// and a hex prefix.
TEST_F(SystemPresets, storedTextThatIsNoWholeNumberGivesTheDefault) {
    for (const char* text : {"abc", "8.5", "", "12abc", "99999999999", "0x10"}) {
        SCOPED_TRACE(text);
        store("Preferences", "DefaultZoom", text);
        createSettingsStore();
        EXPECT_EQ(preferences.DefaultZoom, 8);
        freeSettingsStore();
    }
    // A negative whole number is taken as it stands, because DefaultZoom has no range check.
    store("Preferences", "DefaultZoom", "-3");
    createSettingsStore();
    EXPECT_EQ(preferences.DefaultZoom, -3);
}

// Each stored value lies just or far outside its key's range, and each read yields the key's
// built-in default rather than the nearest end.
TEST_F(SystemPresets, outOfRangeOrdinalsGiveTheDefault) {
    struct Case {
        const char* section;
        const char* ident;
        const char* value;
    };
    const Case outOfRange[] = {
        {"Preferences", "mouseWheelOption", "10"},
        {"Preferences", "mouseWheelOptionShift", "-1"},
        {"Preferences", "dpiAwareness", "3"},
        {"Preferences", "tabletType", "2"},
        {"Preferences", "brushContainer.backgroundType", "2147483647"},
        {"Preferences", "mouseButton.middle.behavior", "3"},
        {"Preferences", "mouseButton.middle.keyStroke", "65536"},
        {"Presets", "BrushSprayType", "2"},
        {"Presets", "colorQuantizationPresets.method", "5"},
        {"Presets", "pipette.layerSelection", "6"},
        {"Presets", "magicWandSelection.isolated", "256"},
        {"Presets", "brushPickup.brushPickupTransparencyMode", "4"},
        {"Presets", "paintModeSettings.transparencyLockType", "-2147483648"},
        {"Presets", "FloodFillMode", "14"},
    };
    // All values are written before a single create, so one read checks them together.
    for (const Case& c : outOfRange)
        store(c.section, c.ident, c.value);
    createSettingsStore();
    EXPECT_EQ(preferences.mouseWheelOption, TMouseWheelOptions::mwoZoom);
    EXPECT_EQ(preferences.mouseWheelOptionShift, TMouseWheelOptions::mwoGetBrushFromContainer);
    EXPECT_EQ(preferences.dpiAwareness, TDpiAwareness::dpiPerMonitor);
    EXPECT_EQ(preferences.tabletType, TTabletType::ttWinTab);
    EXPECT_EQ(preferences.brushContainer.backgroundType, TBrushContainerBackgroundType::bcbtPattern);
    EXPECT_EQ(preferences.mouseButtonSettings.middle.behavior, TMouseButtonBehavior::mbbKeyStroke);
    EXPECT_EQ(preferences.mouseButtonSettings.middle.keyStroke, 0x20);
    EXPECT_EQ(appPresets.brushSprayType, TSprayType::stDots);
    EXPECT_EQ(appPresets.colorQuantizationPresets.method, TColorQuantizationMethod::cqmNearestColor);
    // The layer selection is held as a byte, and 6 is above its range 0..5, so the default 2 comes
    // back.
    EXPECT_EQ(pipette.layerSelection, 2);
    // The value 256 does not fit a byte, so the default 1 is used; that rule differs from clamping
    // to the high end.
    EXPECT_EQ(magicWandSelection.isolated, 1);
    EXPECT_EQ(brushPickup.brushPickupTransparencyMode, TBrushPickupTransparencyMode::bptLayer);
    EXPECT_EQ(getPaintModeSettings()->transparencyLockType, TTransparencyLockType::tlTransparent);
    EXPECT_EQ(shapeFillModeSettings->fillMode, TShapeFillMode::ftPaintMode);
    freeSettingsStore();

    // The last value of each range is taken as stored.
    store("Preferences", "mouseWheelOption", "9");
    store("Preferences", "dpiAwareness", "2");
    store("Preferences", "mouseButton.middle.keyStroke", "65535");
    store("Presets", "FloodFillMode", "13");
    createSettingsStore();
    EXPECT_EQ(preferences.mouseWheelOption, TMouseWheelOptions::mwoSwitchGradientColor);
    EXPECT_EQ(preferences.dpiAwareness, TDpiAwareness::dpiGdiScaling);
    EXPECT_EQ(preferences.mouseButtonSettings.middle.keyStroke, 0xFFFF);
    EXPECT_EQ(shapeFillModeSettings->fillMode, TShapeFillMode::ftAlignedBrushPattern);
}

// The spray options offer pressure 1 .. 100 and radius 1 .. 255; a stored
// value outside is taken as the nearest end, inside as it stands.
TEST_F(SystemPresets, sprayPressureAndRadiusAreKeptInTheirRanges) {
    // Pressure 250 clamps to 100 and radius 0 to 1. Pressure 57 stays while radius 300 clamps to
    // 255, and the 32-bit extremes clamp to the ends of each range.
    const struct {
        const char* pressure;
        const char* radius;
        int32_t expectedPressure;
        int32_t expectedRadius;
    } cases[] = {
        {"250", "0", 100, 1},     {"0", "-5", 1, 1},      {"100", "255", 100, 255},
        {"1", "1", 1, 1},         {"57", "300", 57, 255}, {"-2147483648", "2147483647", 1, 255},
        {"101", "256", 100, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pressure) + " " + c.radius);
        store("Presets", "BrushSprayPressure", c.pressure);
        store("Presets", "BrushSprayRadius", c.radius);
        createSettingsStore();
        EXPECT_EQ(appPresets.brushSprayPressure, c.expectedPressure);
        EXPECT_EQ(appPresets.brushSprayRadius, c.expectedRadius);
        freeSettingsStore();
    }
    // Values inside the ranges survive a save, a free and a fresh load unchanged.
    createSettingsStore();
    appPresets.brushSprayPressure = 42;
    appPresets.brushSprayRadius = 17;
    saveGlobalSettings();
    freeSettingsStore();
    createSettingsStore();
    EXPECT_EQ(appPresets.brushSprayPressure, 42);
    EXPECT_EQ(appPresets.brushSprayRadius, 17);
}

// The pair is reset to 10..90 when the two values differ by less than 10 in either direction:
// 40/45, 95/90, 50/41 and 30/30 reset. The pairs 40/50 (exactly 10 apart) and 60/20 stay even with
// min above max, and so do the 32-bit extremes.
TEST_F(SystemPresets, penPressureRangeNarrowerThanTenIsReset) {
    struct Case {
        const char* minPressure;
        const char* maxPressure;
        int32_t expectedMin;
        int32_t expectedMax;
    };
    const Case cases[] = {
        {"40", "45", 10, 90}, {"40", "50", 40, 50}, {"95", "90", 10, 90},
        {"50", "41", 10, 90}, {"60", "20", 60, 20}, {"-2147483648", "2147483647", INT_MIN, INT_MAX},
        {"30", "30", 10, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minPressure) + " " + c.maxPressure);
        store("Presets", "penTabletSettings.minPressure", c.minPressure);
        store("Presets", "penTabletSettings.maxPressure", c.maxPressure);
        createSettingsStore();
        EXPECT_EQ(appPresets.penTabletSettings.minPressure, c.expectedMin);
        EXPECT_EQ(appPresets.penTabletSettings.maxPressure, c.expectedMax);
        freeSettingsStore();
    }
}

// Every record field written by saveGlobalSettings must read back equal. The changes include an
// empty folder path, a path with spaces, an enum set away from its default and a mouse button
// entry with all its fields set.
TEST_F(SystemPresets, saveThenLoadGivesTheSameRecords) {
    createSettingsStore();
    preferences.DefaultZoom = 3;
    preferences.autoMove = false;
    preferences.mouseWheelOptionCtrl = TMouseWheelOptions::mwoSwitchTile;
    preferences.mouseButtonSettings.extra2 = {
        TMouseButtonBehavior::mbbSecondDrawAction, 0x4041, 1, 2, 3, 4, true};
    preferences.brushContainer.backgroundColor = 0x123456;
    preferences.tabletType = TTabletType::ttWinApi;
    appPresets.imageSaveFolder = "/tmp/images with space/";
    appPresets.userProjectFolder = "";
    appPresets.defaultAnimationFileType = "gif";
    appPresets.penTabletSettings.opacityPressureSetting = {true, 5, 70};
    appPresets.penTabletSettings.minPressure = 20;
    appPresets.penTabletSettings.maxPressure = 60;
    appPresets.colorQuantizationPresets.paletteBuildMode = TPaletteBuildMode::pbmCustom;
    appPresets.showSymmetryAxis = false;
    appOptions.homeScreenEnabled = false;
    getPaintModeSettings()->Hue = 7;
    getPaintModeSettings()->transparencyLockType = TTransparencyLockType::tlImage;
    brushPickup.animBrushFramesToGrab = 33;
    shapeFillModeSettings->tolerance = 12;
    saveGlobalSettings();
    const TPreferences savedPreferences = preferences;
    const TAppPresets savedPresets = appPresets;
    const TAppOptions savedOptions = appOptions;

    // Resetting the records and re-initialising the tool settings before the reload ensures the
    // equalities below come from the file, not from leftover memory.
    preferences = TPreferences{};
    appPresets = TAppPresets{};
    appOptions = TAppOptions{};
    initializeToolSettings();
    freeSettingsStore();
    createSettingsStore();
    EXPECT_EQ(preferences, savedPreferences);
    EXPECT_EQ(appPresets, savedPresets);
    EXPECT_EQ(appOptions, savedOptions);
    EXPECT_EQ(getPaintModeSettings()->Hue, 7);
    EXPECT_EQ(getPaintModeSettings()->transparencyLockType, TTransparencyLockType::tlImage);
    EXPECT_EQ(brushPickup.animBrushFramesToGrab, 33);
    EXPECT_EQ(shapeFillModeSettings->tolerance, 12);
    // An empty folder is stored as an empty value, not left out of the file.
    EXPECT_EQ(stored("Directories", "userProjectFolder"), "");
    // FloodFillMode is read at start but saving never writes it.
    EXPECT_FALSE(stored("Presets", "FloodFillMode").has_value());
    // Saving also writes AppDir, which the migration tests use to tell whether a shut-down has
    // happened.
    EXPECT_FALSE(stored("Directories", "AppDir").value_or("").empty());
}

// windowRearrangeRequired is consumed at start: it is read as 1 and written back as 0 during
// createSettingsStore itself, so the next start sees false. PM_AlphaShade is not read: the stored
// 40 leaves alphaShade at its value of 15.
TEST_F(SystemPresets, readOnceAndNotReadValues) {
    store("Presets", "windowRearrangeRequired", "1");
    store("Presets", "PM_AlphaShade", "40");
    createSettingsStore();
    EXPECT_TRUE(appPresets.windowRearrangeRequired);
    EXPECT_EQ(getPaintModeSettings()->alphaShade, 15);
    EXPECT_EQ(stored("Presets", "windowRearrangeRequired"), "0");
    freeSettingsStore();
    createSettingsStore();
    EXPECT_FALSE(appPresets.windowRearrangeRequired);
}

// addRecentFile inserts each name at the front, so after four additions the first one added sits
// at index 3.
TEST_F(SystemPresets, recentFilesAreWrittenWithoutStaleValues) {
    createSettingsStore();
    for (const char* name : {"/a.png", "/b.qvp", "/c.gif", "/d.png"})
        addRecentFile(name);
    saveGlobalSettings();
    EXPECT_EQ(stored("Directories", "RecentFile3"), "/a.png");

    // Removing entries and saving again must not leave the old fourth entry,
    // which would come back at the next start.
    getRecentFiles().resize(2);
    saveGlobalSettings();
    EXPECT_FALSE(stored("Directories", "RecentFile2").has_value());
    EXPECT_FALSE(stored("Directories", "RecentFile3").has_value());
    freeSettingsStore();
    createSettingsStore();
    // Resizing to two kept the front two entries, the newest /d.png and /c.gif.
    EXPECT_EQ(getRecentFiles(), (std::vector<std::string>{"/d.png", "/c.gif"}));

    // Reading stops at the first missing number.
    store("Directories", "RecentFile3", "/x.png");
    // RecentFile3 follows the gap at number 2, so it is not read and the list stays at two.
    freeSettingsStore();
    createSettingsStore();
    EXPECT_EQ(getRecentFiles().size(), 2u);
}

TEST_F(SystemPresets, recentFileListDropsTheOldestPastItsLimit) {
    createSettingsStore();
    // Each addition goes to the front, so f0 ends up last; the first projectFiles numbers get the
    // upper-case .QVP extension.
    auto fill = [](int projectFiles) {
        getRecentFiles().clear();
        // Oldest first, so the list ends with the oldest entries of each kind.
        for (int i = 0; i < 61; ++i)
            addRecentFile("/f" + std::to_string(i) + (i < projectFiles ? ".QVP" : ".png"));
        ASSERT_EQ(getRecentFiles().size(), 61u);
    };

    fill(40);
    addRecentFile("/new.png");
    ASSERT_EQ(getRecentFiles().size(), 61u);
    EXPECT_EQ(getRecentFiles().front(), "/new.png");
    EXPECT_EQ(std::count(getRecentFiles().begin(), getRecentFiles().end(), "/f0.QVP"), 0);
    EXPECT_EQ(getRecentFiles().back(), "/f1.QVP");

    fill(10);
    addRecentFile("/new.qvp");
    ASSERT_EQ(getRecentFiles().size(), 61u);
    EXPECT_EQ(std::count(getRecentFiles().begin(), getRecentFiles().end(), "/f10.png"), 0);
    EXPECT_EQ(getRecentFiles().back(), "/f0.QVP");

    // A name already in the list moves to the front, whatever its case.
    addRecentFile("/F20.PNG");
    EXPECT_EQ(getRecentFiles().size(), 61u);
    EXPECT_EQ(getRecentFiles().front(), "/F20.PNG");
    EXPECT_EQ(std::count(getRecentFiles().begin(), getRecentFiles().end(), "/f20.png"), 0);
    // An empty name is ignored and leaves the front entry as it was.
    addRecentFile("");
    EXPECT_EQ(getRecentFiles().front(), "/F20.PNG");
}

TEST_F(SystemPresets, cleanUpDropsMissingFilesAndLaterCopies) {
    createSettingsStore();
    const std::string a = (FFolder / "a.png").string();
    const std::string b = (FFolder / "b.qvp").string();
    std::ofstream(a) << "x";
    std::ofstream(b) << "x";
    // Expected result: a missing file is dropped, and each name is kept only at its first
    // position, so the later copies of a and b disappear.
    getRecentFiles() = {a, (FFolder / "gone.png").string(), b, a, b};
    cleanUpRecentFiles();
    EXPECT_EQ(getRecentFiles(), (std::vector<std::string>{a, b}));
}

// Only [Plugins] is read, so the [other] section's plugin2 never counts. An entry needs both a
// name and an exe: 4 has only a name, 5 only an exe, and 1025 is past the highest number read,
// which leaves 1, 3, 7 and 1024 in that order. Values lose surrounding spaces and quotes, and the
// second plugin1_name is ignored.
TEST_F(SystemPresets, pluginsIniWithGapsInItsNumbering) {
    const fs::path ini = FFolder / "plugins.ini";
    std::ofstream(ini, std::ios::binary)
        << "\xEF\xBB\xBF[other]\r\nplugin2_name=Wrong\r\nplugin2_exe=/bin/wrong\r\n"
           "[Plugins]\r\n"
           "; a comment\r\n"
           "plugin1_name = First \r\nplugin1_exe=/bin/first\r\nplugin1_shortcut=Ctrl+1\r\n"
           "plugin3_name=\"Third\"\r\nplugin3_exe=/bin/third\r\n"
           "PLUGIN4_NAME=Name only\r\n"
           "plugin5_exe=/bin/exe-only\r\n"
           "plugin7_name=Seventh\r\nplugin7_exe=/bin/seventh\r\n"
           "plugin1_name=Ignored second copy\r\n"
           "plugin1024_name=Last\r\nplugin1024_exe=/bin/last\r\n"
           "plugin1025_name=Beyond\r\nplugin1025_exe=/bin/beyond\r\n";
    loadPluginTools(ini);
    ASSERT_EQ(pluginSettings.pplugincount, 4);
    const auto& p = pluginSettings.pplugins;
    EXPECT_EQ(p[0].pname, "First");
    EXPECT_EQ(p[0].pexe, "/bin/first");
    EXPECT_EQ(p[0].pshortcut, "Ctrl+1");
    EXPECT_EQ(p[1].pname, "Third");
    EXPECT_EQ(p[2].pname, "Seventh");
    EXPECT_EQ(p[3].pname, "Last");
    // The slot after the last entry stays empty.
    EXPECT_TRUE(p[4].pname.empty());

    // A missing file resets the count to 0 and clears the slots filled by the previous load.
    loadPluginTools(FFolder / "missing.ini");
    EXPECT_EQ(pluginSettings.pplugincount, 0);
    EXPECT_TRUE(pluginSettings.pplugins[0].pname.empty());
}

// An unclosed header, a line with no key name, binary bytes, a key without '=' and a very long
// line are passed over without ending the read. The lower-case [plugins] header still counts, so
// plugin2 and plugin3 are found.
TEST_F(SystemPresets, malformedPluginsIniGivesWhatItCanRead) {
    const fs::path ini = FFolder / "plugins.ini";
    std::string content = "[plugins\nplugin1_name=Unclosed\nplugin1_exe=/bin/a\n[plugins]\n=no name\n";
    content += std::string("\0\xff\x01garbage\n", 12) + "plugin2_name\n" + std::string(100000, 'x') + "\n";
    content += "plugin2_name=\"\nplugin2_exe=\"\n" + std::string("plugin3_name=N\nplugin3_exe=/bin/n");
    std::ofstream(ini, std::ios::binary) << content;
    loadPluginTools(ini);
    ASSERT_EQ(pluginSettings.pplugincount, 2);
    // A single quote with no closing quote is kept as the name.
    EXPECT_EQ(pluginSettings.pplugins[0].pname, "\"");
    // The last line has no trailing newline and is still read.
    EXPECT_EQ(pluginSettings.pplugins[1].pexe, "/bin/n");
}

// Reset removes the stored Hints and Preferences values, leaves the Misc section alone and puts
// built-in defaults back into the records, overwriting in-memory changes.
TEST_F(SystemPresets, resetErasesTheSectionsAndRestoresTheBuiltInDefaults) {
    store("Hints", "someHint", "1");
    store("Preferences", "DefaultZoom", "4");
    store("Misc", "kept", "yes");
    createSettingsStore();
    appPresets.defaultImageFileType = "bmp";
    appPresets.penTabletSettings.brushSizePressureSetting = {false, 3, 4};
    preferences.DefaultZoom = 5;

    resetGlobalSettings();
    EXPECT_EQ(preferences.DefaultZoom, 8);
    EXPECT_EQ(appPresets.defaultImageFileType, "png");
    EXPECT_EQ(appPresets.defaultPaletteFileType, "rgbpal");
    EXPECT_EQ(appPresets.penTabletSettings.brushSizePressureSetting, (TPenPressureSetting{true, 1, 8}));
    EXPECT_EQ(appPresets.penTabletSettings.brushScalePressureSetting.maxScale, 100);
    EXPECT_FALSE(stored("Hints", "someHint").has_value());
    EXPECT_FALSE(stored("Preferences", "DefaultZoom").has_value());
    EXPECT_EQ(stored("Misc", "kept"), "yes");
}

class SettingsMigration : public SystemPresets {
protected:
    // Writes into the previous version's key, which is the source that migration copies from.
    static void storeOld(const std::string& section, const std::string& ident, const std::string& value) {
        TRegistryIniFile ini(getPreviousSettingsRegistryKey());
        ini.writeString(section, ident, value);
        ini.updateFile();
    }
};

// Migration copies the older key's sections, including dialog positions, and renames shortcut keys
// stored under older command names, with and without the D_ prefix. It also moves the older
// palettes folder into the new documents folder.
TEST_F(SettingsMigration, copiesTheOlderKeyTreeOnce) {
    storeOld("Preferences", "DefaultZoom", "5");
    storeOld("ShortCuts", "someCommand", "1234");
    storeOld("ShortCuts", "LighttableOn1", "76");
    storeOld("ShortCuts", "D_LighttableOn1", "77");
    storeOld("Dialogs\\TDlgSomething", "Left", "10");
    fs::create_directories(FFolder / "docs/Quillavine/palettes");
    std::ofstream(FFolder / "docs/Quillavine/palettes/mine.pal") << "x";

    migrateOlderVersionSettings();
    EXPECT_EQ(stored("Preferences", "DefaultZoom"), "5");
    EXPECT_EQ(stored("ShortCuts", "someCommand"), "1234");
    // Shortcuts under an older command name moved to the end of its renaming chain.
    EXPECT_EQ(stored("ShortCuts", "shortCutToggleLightTable"), "76");
    EXPECT_EQ(stored("ShortCuts", "D_shortCutToggleLightTable"), "77");
    EXPECT_FALSE(stored("ShortCuts", "LighttableOn1").has_value());
    EXPECT_EQ(stored("Dialogs\\TDlgSomething", "Left"), "10");
    EXPECT_TRUE(fs::exists(FFolder / "docs/Quillavine - V8/palettes/mine.pal"));

    // After the first shut-down "AppDir" is set and nothing is taken over again.
    createSettingsStore();
    EXPECT_EQ(preferences.DefaultZoom, 5);
    preferences.DefaultZoom = 6;
    saveGlobalSettings();
    storeOld("Preferences", "DefaultZoom", "7");
    // The older key now holds 7, yet the stored zoom stays at the saved 6.
    migrateOlderVersionSettings();
    EXPECT_EQ(stored("Preferences", "DefaultZoom"), "6");
}

// Migration only fills an empty current key: existing values without AppDir are kept, and nothing
// from the older key is added beside them.
TEST_F(SettingsMigration, neverWipesANonEmptyCurrentKey) {
    // Settings of this version without "AppDir" (no shut-down yet).
    store("Hints", "someHint", "1");
    store("Preferences", "DefaultZoom", "3");
    migrateOlderVersionSettings();
    EXPECT_EQ(stored("Hints", "someHint"), "1");
    EXPECT_EQ(stored("Preferences", "DefaultZoom"), "3");

    storeOld("Preferences", "DefaultZoom", "5");
    storeOld("Options", "homeScreenEnabled", "0");
    migrateOlderVersionSettings();
    EXPECT_EQ(stored("Hints", "someHint"), "1");
    EXPECT_EQ(stored("Preferences", "DefaultZoom"), "3");
    // Not even a key the current settings lack, such as homeScreenEnabled, is taken over.
    EXPECT_FALSE(stored("Options", "homeScreenEnabled").has_value());
}

// With no older key, the current key gets at most a ShortCuts section and no top-level values, and
// the new documents folder is still created.
TEST_F(SettingsMigration, withoutAnOlderKeyNothingIsTakenOver) {
    migrateOlderVersionSettings();
    TSettingsStore& store = TSettingsStore::global();
    const std::string key = getSettingsRegistryKey();
    for (const std::string& section : store.subKeyNames(key))
        EXPECT_TRUE(sameName(section, "ShortCuts")) << section;
    EXPECT_TRUE(store.valueNames(key).empty());
    EXPECT_TRUE(fs::is_directory(FFolder / "docs/Quillavine - V8"));
}

// Loading with nothing stored gives the built-in project settings and switches the grid off, even
// though it was on before the call.
TEST_F(SystemPresets, defaultProjectSettingsRoundTrip) {
    TProjectSettings loaded;
    TGridSettings grid;
    grid.enabled = true;
    loadDefaultProjectSettings(loaded, &grid);
    EXPECT_FALSE(loaded.getUseFps());
    EXPECT_FALSE(loaded.getSaveImageWithLeastColors());
    EXPECT_TRUE(loaded.getSaveTrueColorWithPalette());
    EXPECT_TRUE(loaded.getChannels().isDefault());
    EXPECT_TRUE(loaded.getLoopGif());
    EXPECT_EQ(loaded.getGifLoopCount(), 32000);
    EXPECT_TRUE(loaded.getExpandDelayForAVI());
    EXPECT_EQ(loaded.getAutoBackupTime(), 30);
    EXPECT_EQ(loaded.getTileWindowZoomFactor(), 2.0f);
    EXPECT_EQ(loaded.getPixelSize(), (TPoint{1, 1}));
    EXPECT_FALSE(grid.enabled);

    TProjectSettings settings;
    loadDefaultProjectSettings(settings);
    settings.setUseFps(true);
    settings.setChannels(5, 6, 5, 8);
    settings.setGifLoopCount(3);
    settings.setAutoBackupFiles(4);
    settings.setTileWindowZoomFactor(1.5f);
    grid.enabled = true;
    saveDefaultProjectSettings(settings, &grid);
    // The zoom factor is written as the text 1.5, and booleans are written as 0 or 1.
    EXPECT_EQ(stored("Preferences", "tileWindowZoomFactor"), "1.5");
    EXPECT_EQ(stored("Preferences", "saveBmpWidthLeastColors"), "0");
    EXPECT_EQ(stored("Preferences", "useFps"), "1");
    EXPECT_EQ(stored("Preferences", "drawgrid.enabled"), "1");

    TProjectSettings again;
    loadDefaultProjectSettings(again, &grid);
    EXPECT_TRUE(again.getUseFps());
    EXPECT_EQ(again.getChannels().greenBits, 6);
    EXPECT_EQ(again.getGifLoopCount(), 3);
    EXPECT_EQ(again.getAutoBackupFiles(), 4);
    EXPECT_EQ(again.getTileWindowZoomFactor(), 2.0f);
    EXPECT_FALSE(grid.enabled);

    // An older "least colours" value still switches the option on.
    store("Preferences", "savePngWidthLeastColors", "1");
    loadDefaultProjectSettings(again);
    EXPECT_TRUE(again.getSaveImageWithLeastColors());
}

// A file the format registry takes for a PNG picture (only its start is looked at).
void writePngLike(const fs::path& file) {
    std::ofstream(file, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(32, '\0');
}

// The folder holds three pictures, one text file and a .qv_patterns file with levels for b.png,
// for c_d.png (standing for c=d.png) and for a file that does not exist.
class HalftonePatternLibrary : public SystemPresets {
protected:
    void SetUp() override {
        SystemPresets::SetUp();
        // The file accessor manager is created before the pattern folder is filled, and TearDown
        // frees it before the base fixture tears down.
        createFileAccessorManager();
        FPatterns = FFolder / "patterns/";
        fs::create_directories(FPatterns);
        for (const char* name : {"b.png", "A.png", "c=d.png"})
            writePngLike(FPatterns / name);
        std::ofstream(FPatterns / "notes.txt") << "not a picture";
        std::ofstream(FPatterns / ".qv_patterns")
            << "[patterns]\npattern.b.png.scales=1,2,3\n"
               "pattern.c_d.png.scales=300,x\npattern.gone.png.scales=5\n";
    }
    void TearDown() override {
        freeFileAccessorManager();
        SystemPresets::TearDown();
    }
    std::string patternFile(const std::string& name) const { return (FPatterns / name).string(); }
    fs::path FPatterns;
};

// Patterns are sorted by file name without regard to case (A, b, c=d), and notes.txt is left out.
TEST_F(HalftonePatternLibrary, loadsThePicturesSortedWithTheirLevels) {
    THalftonePatternManager library;
    library.loadPatterns(FPatterns.string());
    ASSERT_EQ(library.getPatterns().size(), 3u);
    EXPECT_EQ(library.getPatterns()[0]->getFileName(), patternFile("A.png"));
    EXPECT_EQ(library.getPatterns()[1]->getTitle(), "b");
    EXPECT_EQ(library.getPatterns()[2]->getTitle(), "c=d");
    // A pattern with no stored levels gets the eight defaults. Stored levels replace the leading
    // defaults, so b's 1,2,3 keep the defaults from 112 on, and c=d's stored 300,x reads as 32,0.
    EXPECT_EQ(library.getPatterns()[0]->getScales(), "16,48,80,112,144,176,208,240");
    EXPECT_EQ(library.getPatterns()[1]->getScales(), "1,2,3,112,144,176,208,240");
    EXPECT_EQ(library.getPatterns()[2]->getScales(), "32,0,80,112,144,176,208,240");

    // File name lookup ignores case: B.PNG finds b.png.
    TManagedHalftonePattern* found = library.getPatternByFileName(patternFile("B.PNG"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getTitle(), "b");
    EXPECT_EQ(library.getPatternByFileName(patternFile("notes.txt")), nullptr);

    // Changed levels reach the settings file, which then holds exactly the
    // loaded patterns; a missing folder keeps the library as it was.
    TManagedHalftonePattern edited;
    edited.setFileName(patternFile("A.png"));
    edited.setScales("9,9,9,9,9,9,9,9");
    library.updateSettings(edited);
    library.loadPatterns((FFolder / "missing").string());
    EXPECT_EQ(library.getPatterns().size(), 3u);
    const std::string settings = qvtest::readTextFile(FPatterns / ".qv_patterns");
    EXPECT_NE(settings.find("pattern.A.png.scales=9,9,9,9,9,9,9,9"), std::string::npos);
    EXPECT_NE(settings.find("pattern.c_d.png.scales=32,0,80"), std::string::npos);
    // The entry for gone.png is dropped when the file is rewritten.
    EXPECT_EQ(settings.find("gone"), std::string::npos);

    THalftonePatternManager again;
    again.loadPatterns(FPatterns.string());
    EXPECT_EQ(again.getPatterns()[0]->getScales(), "9,9,9,9,9,9,9,9");
}

// With the folder and file name stored, the store loads the library, and the paint mode pattern
// takes b's levels from it. A stored name not in the library falls back to the default pattern
// file, and saving then writes that default name.
TEST_F(HalftonePatternLibrary, paintModePatternTakesTheLibraryLevelsOrTheDefault) {
    store("Presets", "PM_halftonePatternsFolder", FPatterns.string());
    store("Presets", "PM_halftonePatternFileName", patternFile("b.png"));
    createSettingsStore();
    ASSERT_NE(getHalftonePatternManager(), nullptr);
    EXPECT_EQ(getHalftonePatternManager()->getPatterns().size(), 3u);
    EXPECT_EQ(getPaintModeSettings()->halftonePattern->getTitle(), "b");
    EXPECT_EQ(getPaintModeSettings()->halftonePattern->getScales(), "1,2,3,112,144,176,208,240");
    freeSettingsStore();

    store("Presets", "PM_halftonePatternFileName", patternFile("gone.png"));
    store("Presets", "FloodFill.halftonePatternFileName", patternFile("A.png"));
    createSettingsStore();
    EXPECT_EQ(getPaintModeSettings()->halftonePattern->getFileName(), getDefaultPatternFile());
    // The flood fill pattern is resolved separately and keeps A.png.
    EXPECT_EQ(shapeFillModeSettings->halftonePattern->getFileName(), patternFile("A.png"));
    saveGlobalSettings();
    EXPECT_EQ(stored("Presets", "PM_halftonePatternFileName"), getDefaultPatternFile());
    EXPECT_EQ(stored("Presets", "FloodFill.halftonePatternFileName"), patternFile("A.png"));
}

// Three fixed entries and a 13-step gray ramp fill 0..15. Runs of 12 colours follow from entry 16,
// and the first run ends at 27, so 20 runs fill entries 16 to 255.
TEST(DefaultPalette, grayRampThenTwentyHueRuns) {
    createDefaultPalette();
    const TRGBTable8& palette = getDefaultPalette();
    auto rgb = [&](int i) { return std::array<int, 3>{palette[i].red, palette[i].green, palette[i].blue}; };
    EXPECT_EQ(rgb(0), (std::array<int, 3>{64, 64, 64}));
    EXPECT_EQ(rgb(1), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(rgb(2), (std::array<int, 3>{255, 255, 255}));
    const int grays[] = {237, 219, 200, 182, 164, 146, 128, 109, 91, 73, 55, 36, 18};
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(rgb(3 + k), (std::array<int, 3>{grays[k], grays[k], grays[k]})) << k;
    // Hue 0 from luminosity 90 down to 10 at full saturation.
    EXPECT_EQ(rgb(16), (std::array<int, 3>{255, 204, 204}));
    EXPECT_EQ(rgb(27), (std::array<int, 3>{51, 0, 0}));
    // The last run is hue 350; its last colour is the palette's last entry.
    EXPECT_EQ(rgb(255)[0], 51);
    EXPECT_EQ(rgb(255)[1], 0);
    // Every entry's padder byte is zero.
    for (const TRGBTableEntry& entry : palette)
        EXPECT_EQ(entry.padder, 0);
}

// With 2 bits per channel each channel can only be 0, 85, 170 or 255, so the 16 wanted grays
// shrink to range 0 = 1..3.
TEST(TPaletteGenerator, rangesAndDuplicatesWithinARun) {
    TPaletteGenerator generator;
    generator.setRedBits(2);
    generator.setGreenBits(2);
    generator.setBlueBits(2);
    generator.setNumGraysWanted(16);
    generator.setHueSteps(3);
    generator.setLuminositySteps(12);
    TRGBTable8 table;
    TGradientRangesArray ranges;
    int32_t count = 0;
    const int32_t used = generator.generate(table, ranges, count);
    // Two bits give four gray levels at most.
    EXPECT_EQ(ranges[0].first, 1);
    EXPECT_EQ(ranges[0].last, 3);
    // The count of 4 is the gray range plus one range per hue step, of which there are 3.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(ranges[1].first, 4);
    EXPECT_EQ(ranges[3].last, used - 1);
    // Each hue run holds no black, no repeated colour and only channels that are multiples of 85.
    for (int32_t r = 1; r < count; ++r) {
        for (int32_t i = ranges[r].first; i <= ranges[r].last; ++i) {
            const TRGBTableEntry& e = table[i];
            EXPECT_NE(e.red + e.green + e.blue, 0);
            for (int32_t j = ranges[r].first; j < i; ++j)
                EXPECT_FALSE(table[j] == e) << i << " " << j;
            for (uint8_t channel : {e.red, e.green, e.blue})
                EXPECT_EQ(channel % 85, 0);
        }
    }
    // Entries past the used count stay zero.
    for (int32_t i = used; i < 256; ++i)
        EXPECT_EQ(table[i], TRGBTableEntry{});
}

// Extreme settings stay bounded: 100000 grays fill exactly 256 entries, and 100000 hue steps still
// use at most 256 entries and 257 ranges.
TEST(TPaletteGenerator, oddSettingsStayWithinTheTable) {
    TPaletteGenerator generator;
    generator.setNumGraysWanted(100000);
    EXPECT_EQ(generator.generate(*std::make_unique<TRGBTable8>()), 256);
    generator.setNumGraysWanted(0);
    generator.setHueSteps(100000);
    generator.setLuminositySteps(1);
    generator.setHueDelta(0);
    generator.setSaturationDelta(0);
    TRGBTable8 table;
    TGradientRangesArray ranges;
    int32_t count = 0;
    EXPECT_LE(generator.generate(table, ranges, count), 256);
    EXPECT_LE(count, 257);
}

} // namespace
