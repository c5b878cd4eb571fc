#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/apSystemUtils.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProjectSettings.h"
#include "platform/apSettingsStore.h"
#include "support/qvPresetsFolderTest.h"
#include "support/qvTestFixtures.h"
#include "tools/framework/apToolSettings.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

// The settings file a user of an earlier version has on disk: every record
// with values other than the defaults, written by that version's
// saveGlobalSettings and saveDefaultProjectSettings. ${SCRATCH} stands for the
// test's scratch folder (the documents folder lies below it), ${PROGRAM_FOLDER}
// for the folder of the running program.
class StoredSettingsFile : public qvtest::TPresetsFolderTest {
protected:
    static std::string readWholeFile(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void replaceAll(std::string& text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    std::string earlierFile() const {
        std::string text = readWholeFile(qvtest::fixtureFile("settings/stored-settings.ini"));
        replaceAll(text, "${SCRATCH}", FFolder.string());
        replaceAll(text, "${PROGRAM_FOLDER}", programFolder().string());
        return text;
    }
    fs::path settingsFile(const fs::path& configFolder) const {
        return configFolder / "Brantel" / "Quillavine 8" / "settings.ini";
    }
    void placeSettingsFile(const std::string& text) const {
        fs::create_directories(settingsFile(FConfigFolder).parent_path());
        std::ofstream(settingsFile(FConfigFolder), std::ios::binary) << text;
    }
    // Loads every record and the defaults of new projects, as a start and
    // the project settings page do.
    void loadEverything() {
        createSettingsStore();
        loadDefaultProjectSettings(FProjectSettings, &FGridSettings);
    }
    void saveEverything() {
        saveGlobalSettings();
        saveDefaultProjectSettings(FProjectSettings, &FGridSettings);
        TSettingsStore::global().flush();
    }

    TProjectSettings FProjectSettings;
    TGridSettings FGridSettings;
};

TEST_F(StoredSettingsFile, isWrittenBackByteForByte) {
    const std::string before = earlierFile();
    placeSettingsFile(before);
    loadEverything();
    // Values of several records arrived (a record that is not loaded would
    // leave its keys in the file untouched and pass the comparison alone).
    EXPECT_EQ(preferences.JPEGQuality, 61);
    EXPECT_EQ(appPresets.brushSprayRadius, 33);
    EXPECT_EQ(brushPickup.animBrushFramesToGrab, 77);
    EXPECT_EQ(FProjectSettings.getGifLoopCount(), 12);
    saveEverything();
    EXPECT_EQ(readWholeFile(settingsFile(FConfigFolder)), before);
}

// Every value travels through the records: written into an empty settings
// folder, the file holds every key of the earlier one with its value, except
// the sections the records do not own and the fill mode, which is only read.
TEST_F(StoredSettingsFile, everyKeyTravelsThroughTheRecords) {
    const std::string before = earlierFile();
    placeSettingsFile(before);
    loadEverything();

    const fs::path emptyConfig = FFolder / "empty-config";
    FConfigHome.set(emptyConfig.string());
    TSettingsStore::resetGlobal();
    saveEverything();

    std::string expected;
    std::istringstream lines(before);
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '[') section = line;
        if (section == "[Hints]" || section == "[Windows]") continue;
        if (line.rfind("\"FloodFillMode\"=", 0) == 0) continue;
        expected += line + "\n";
    }
    EXPECT_EQ(readWholeFile(settingsFile(emptyConfig)), expected);
}

// What a stored value outside the range of its key becomes.
enum class TRangeRule {
    // Outside low..high: the key's default.
    outsideGivesDefault,
    // Outside low..high: the nearest end.
    clampedToRange,
    // A byte: outside 0..255 the default, above high (within a byte) high.
    byteLimitedToHigh,
};

struct TRangedKey {
    const char* section;
    const char* ident;
    int64_t low;
    int64_t high;
    int64_t defaultValue;
    TRangeRule rule;
};

// Every key whose stored value is range-checked when it is read, with the
// range and the fallback that users' files rely on.
const TRangedKey kStoredRangedKeys[] = {
    {"Preferences", "mouseWheelOption", 0, 9, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseWheelOptionShift", 0, 9, 6, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseWheelOptionCtrl", 0, 9, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseWheelOptionAlt", 0, 9, 4, TRangeRule::outsideGivesDefault},
    {"Preferences", "dpiAwareness", 0, 2, 1, TRangeRule::outsideGivesDefault},
    {"Preferences", "brushContainer.backgroundType", 0, 2, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "brushContainer.sizeMode", 0, 3, 1, TRangeRule::outsideGivesDefault},
    {"Preferences", "tabletType", 0, 1, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.middle.behavior", 0, 2, 2, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.middle.keyStroke", 0, 65535, 0x20, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.middle.keyStrokeShift", 0, 65535, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.middle.keyStrokeCtrl", 0, 65535, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.middle.keyStrokeAlt", 0, 65535, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.middle.keyStrokeAltGr", 0, 65535, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.extra1.behavior", 0, 2, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.extra1.keyStroke", 0, 65535, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.extra1.keyStrokeAltGr", 0, 65535, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.extra2.behavior", 0, 2, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.extra2.keyStroke", 0, 65535, 0, TRangeRule::outsideGivesDefault},
    {"Preferences", "mouseButton.extra2.keyStrokeShift", 0, 65535, 0, TRangeRule::outsideGivesDefault},
    {"Presets", "paintModeSettings.transparencyLockType", 0, 1, 0, TRangeRule::outsideGivesDefault},
    {"Presets", "pipette.layerSelection", 0, 5, 2, TRangeRule::outsideGivesDefault},
    {"Presets", "BrushSprayType", 0, 1, 1, TRangeRule::outsideGivesDefault},
    {"Presets", "colorQuantizationPresets.method", 0, 1, 0, TRangeRule::outsideGivesDefault},
    {"Presets", "colorQuantizationPresets.paletteBuildMode", 0, 1, 0, TRangeRule::outsideGivesDefault},
    {"Presets", "dottedPainting.mode", 0, 1, 0, TRangeRule::outsideGivesDefault},
    {"Presets", "brushPickup.brushPickupTransparencyMode", 0, 3, 1, TRangeRule::outsideGivesDefault},
    {"Presets", "magicWandBrushPickup.limitType", 0, 2, 2, TRangeRule::byteLimitedToHigh},
    {"Presets", "magicWandBrushPickup.isolated", 0, 1, 1, TRangeRule::byteLimitedToHigh},
    {"Presets", "magicWandSelection.isolated", 0, 1, 1, TRangeRule::byteLimitedToHigh},
    {"Presets", "BrushSprayRadius", 1, 255, 10, TRangeRule::clampedToRange},
    {"Presets", "BrushSprayPressure", 1, 100, 80, TRangeRule::clampedToRange},
    {"Presets", "FloodFillTolerance", 0, 255, 0, TRangeRule::clampedToRange},
    {"Presets", "dottedPainting.dotSpace", 1, 1024, 1, TRangeRule::clampedToRange},
    {"Presets", "magicWandBrushPickup.tolerance", 0, 255, 0, TRangeRule::clampedToRange},
    {"Presets", "magicWandSelection.tolerance", 0, 255, 0, TRangeRule::clampedToRange},
    {"Presets", "brushPickup.animBrushFramesToGrab", 1, 1024, 10, TRangeRule::clampedToRange},
    {"Presets", "penTabletSettings.brushSizePressureSetting.minScale", 0, 1000, 1,
     TRangeRule::clampedToRange},
    {"Presets", "penTabletSettings.brushSizePressureSetting.maxScale", 0, 1000, 8,
     TRangeRule::clampedToRange},
    {"Presets", "penTabletSettings.brushScalePressureSetting.minScale", 0, 1000, 1,
     TRangeRule::clampedToRange},
    {"Presets", "penTabletSettings.brushScalePressureSetting.maxScale", 0, 1000, 100,
     TRangeRule::clampedToRange},
    {"Presets", "penTabletSettings.ditherPressureSetting.minScale", 0, 1000, 0, TRangeRule::clampedToRange},
    {"Presets", "penTabletSettings.ditherPressureSetting.maxScale", 0, 1000, 100, TRangeRule::clampedToRange},
    {"Presets", "penTabletSettings.gradientPressureSetting.maxScale", 0, 1000, 100,
     TRangeRule::clampedToRange},
    {"Presets", "penTabletSettings.modeScalePressureSetting.minScale", 0, 1000, 20,
     TRangeRule::clampedToRange},
    {"Presets", "penTabletSettings.opacityPressureSetting.maxScale", 0, 1000, 100,
     TRangeRule::clampedToRange},
};

int64_t expectedStoredValue(const TRangedKey& key, int64_t stored) {
    switch (key.rule) {
    case TRangeRule::outsideGivesDefault:
        return stored < key.low || stored > key.high ? key.defaultValue : stored;
    case TRangeRule::clampedToRange:
        return std::clamp(stored, key.low, key.high);
    case TRangeRule::byteLimitedToHigh:
        return stored < 0 || stored > 255 ? key.defaultValue : std::min(stored, key.high);
    }
    return stored;
}

// A value near the ends of the key's range (or of its byte), or anywhere.
int64_t pickStoredValue(const TRangedKey& key, std::mt19937& random) {
    const int64_t anchors[] = {key.low, key.high, 0, 255, 256, 65535, 65536, INT32_MIN, INT32_MAX};
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<size_t> anchor(0, std::size(anchors) - 1);
    std::uniform_int_distribution<int> near(-2, 2);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    if (pick(random) == 0) return any(random);
    return std::clamp<int64_t>(anchors[anchor(random)] + near(random), INT32_MIN, INT32_MAX);
}

// The values read are the ones saved again; so whatever the store read into
// a record's field is visible in the file, whichever room owns the record.
TEST_F(StoredSettingsFile, everyRangedReadStillClampsOrFallsBack) {
    std::mt19937 random(75);
    for (int round = 0; round < 12; ++round) {
        std::vector<int64_t> stored;
        {
            TRegistryIniFile ini(getSettingsRegistryKey());
            for (const TRangedKey& key : kStoredRangedKeys) {
                stored.push_back(round == 0   ? key.low - 1
                                 : round == 1 ? key.high + 1
                                              : pickStoredValue(key, random));
                ini.writeString(key.section, key.ident, std::to_string(stored.back()));
            }
            ini.updateFile();
        }
        createSettingsStore();
        saveGlobalSettings();
        freeSettingsStore();
        TRegistryIniFile ini(getSettingsRegistryKey());
        for (size_t i = 0; i < std::size(kStoredRangedKeys); ++i) {
            const TRangedKey& key = kStoredRangedKeys[i];
            SCOPED_TRACE(std::string(key.ident) + " stored as " + std::to_string(stored[i]));
            EXPECT_EQ(ini.readString(key.section, key.ident, "missing"),
                      std::to_string(expectedStoredValue(key, stored[i])));
        }
    }
}

// The fill mode is read but never written: its range is seen in the record.
TEST_F(StoredSettingsFile, fillModeReadFallsBackOutsideItsRange) {
    const struct {
        const char* stored;
        TShapeFillMode expected;
    } cases[] = {
        {"-1", TShapeFillMode::ftPaintMode},           {"0", TShapeFillMode::ftPaintMode},
        {"13", TShapeFillMode::ftAlignedBrushPattern}, {"14", TShapeFillMode::ftPaintMode},
        {"2147483647", TShapeFillMode::ftPaintMode},   {"1", TShapeFillMode::ftOutline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeSettingsString("Presets", "FloodFillMode", c.stored);
        createSettingsStore();
        EXPECT_EQ(shapeFillModeSettings->fillMode, c.expected);
        freeSettingsStore();
    }
}

} // namespace
