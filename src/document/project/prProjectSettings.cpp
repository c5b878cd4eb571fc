/*
 * Holds the project's settings and saves and loads them, along with the grid definitions. Each
 * setter stores its value and then posts a settings-changed event for the owning project. Grid
 * entries are written under a key prefix for each index and read back with checks: unknown modes
 * and pattern sizes that do not fit are dropped, and a missing count falls back to built-in
 * defaults. The default project settings go to and come from the application's settings store, and
 * the grid settings are optional in both directions.
 */
#include "document/project/prProjectSettings.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "core/apStringUtils.h"
#include "document/project/apGridSettings.h"
#include "events/apAppEventQueue.h"
#include "platform/apSettingsStore.h"
#include "platform/suPropertyContainerFacade.h"

namespace qv {

// A settings object with no project posts nothing. Otherwise one event naming the project goes to
// the application queue, if a queue exists.
void TProjectSettings::notifyChanged() {
    if (FProject == nullptr) return;
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TProjectEvent>(
            TProjectEventElementsSet{TProjectEventElements::peProjectSettingsChanged}, FProject));
}

void TProjectSettings::setUseFps(bool value) {
    FUseFps = value;
    notifyChanged();
}

void TProjectSettings::setSaveImageWithLeastColors(bool value) {
    FSaveImageWithLeastColors = value;
    notifyChanged();
}

void TProjectSettings::setSaveTrueColorWithPalette(bool value) {
    FSaveTrueColorWithPalette = value;
    notifyChanged();
}

// Packs the four depths into one value so that both overloads share one store and one event.
void TProjectSettings::setChannels(int32_t redBits, int32_t greenBits, int32_t blueBits, int32_t alphaBits) {
    setChannels(TChannelBitDepthSettings{redBits, greenBits, blueBits, alphaBits});
}

void TProjectSettings::setChannels(const TChannelBitDepthSettings& value) {
    FChannels = value;
    notifyChanged();
}

void TProjectSettings::setCursorHotSpotX(int32_t value) {
    FCursorHotSpotX = value;
    notifyChanged();
}

void TProjectSettings::setCursorHotSpotY(int32_t value) {
    FCursorHotSpotY = value;
    notifyChanged();
}

void TProjectSettings::setLoopGif(bool value) {
    FLoopGif = value;
    notifyChanged();
}

void TProjectSettings::setGifLoopCount(int32_t value) {
    FGifLoopCount = value;
    notifyChanged();
}

void TProjectSettings::setOptimizeGifColors(bool value) {
    FOptimizeGifColors = value;
    notifyChanged();
}

void TProjectSettings::setExpandDelayForAVI(bool value) {
    FExpandDelayForAVI = value;
    notifyChanged();
}

void TProjectSettings::setStoreThumbnail(bool value) {
    FStoreThumbnail = value;
    notifyChanged();
}

void TProjectSettings::setAutoBackupTime(int32_t value) {
    FAutoBackupTime = value;
    notifyChanged();
}

void TProjectSettings::setTileWindowZoomFactor(float value) {
    FTileWindowZoomFactor = value;
    notifyChanged();
}

// Width and height are kept together as one point and are not range-checked, so zero or negative
// sizes are stored as given.
void TProjectSettings::setPixelSize(int32_t width, int32_t height) {
    FPixelSize = TPoint{width, height};
    notifyChanged();
}

// Fields are copied directly rather than through the setters, so the copy posts at most one event,
// and only when fireEvent is set. The owning project is not copied.
void TProjectSettings::assign(const TProjectSettings& other, bool fireEvent) {
    FUseFps = other.FUseFps;
    FSaveImageWithLeastColors = other.FSaveImageWithLeastColors;
    FSaveTrueColorWithPalette = other.FSaveTrueColorWithPalette;
    FChannels = other.FChannels;
    FCursorHotSpotX = other.FCursorHotSpotX;
    FCursorHotSpotY = other.FCursorHotSpotY;
    FLoopGif = other.FLoopGif;
    FGifLoopCount = other.FGifLoopCount;
    FOptimizeGifColors = other.FOptimizeGifColors;
    FExpandDelayForAVI = other.FExpandDelayForAVI;
    FStoreThumbnail = other.FStoreThumbnail;
    FAutoBackupFiles = other.FAutoBackupFiles;
    FAutoBackupTime = other.FAutoBackupTime;
    FTileWindowZoomFactor = other.FTileWindowZoomFactor;
    FPixelSize = other.FPixelSize;
    if (fireEvent) notifyChanged();
}

// Compares the same fields that assign copies. Channel depths use their own equals, and the zoom
// factor is compared exactly with float ==. The owning project takes no part.
bool TProjectSettings::equals(const TProjectSettings& other) const {
    return FUseFps == other.FUseFps && FSaveImageWithLeastColors == other.FSaveImageWithLeastColors &&
           FSaveTrueColorWithPalette == other.FSaveTrueColorWithPalette &&
           FChannels.equals(other.FChannels) && FCursorHotSpotX == other.FCursorHotSpotX &&
           FCursorHotSpotY == other.FCursorHotSpotY && FLoopGif == other.FLoopGif &&
           FGifLoopCount == other.FGifLoopCount && FOptimizeGifColors == other.FOptimizeGifColors &&
           FExpandDelayForAVI == other.FExpandDelayForAVI && FStoreThumbnail == other.FStoreThumbnail &&
           FAutoBackupFiles == other.FAutoBackupFiles && FAutoBackupTime == other.FAutoBackupTime &&
           FTileWindowZoomFactor == other.FTileWindowZoomFactor && FPixelSize == other.FPixelSize;
}

// Two export settings match only when each listed field is equal, including the folder and the
// file-name prefix.
bool TFrameExportSettings::equals(const TFrameExportSettings& other) const {
    return layerSelection == other.layerSelection && flattenLayers == other.flattenLayers &&
           flattenToBackgroundColor == other.flattenToBackgroundColor &&
           includeEffects == other.includeEffects &&
           imageSeriesFileNamePrefix == other.imageSeriesFileNamePrefix &&
           imageSeriesFileNameStartIndex == other.imageSeriesFileNameStartIndex &&
           imageSeriesExportFolder == other.imageSeriesExportFolder &&
           imageSeriesExportFileType == other.imageSeriesExportFileType && zoomValue == other.zoomValue &&
           scalePixelSize == other.scalePixelSize;
}

namespace {

// Fallback colour used for grid entries and the pattern-repeat grid when the store holds no
// colour.
constexpr TColorBGR kGrey128 = TColorBGR::fromChannels(128, 128, 128);
// Colour of the default pattern grids and of most default box grids.
constexpr TColorBGR kDefaultGridColor = TColorBGR::fromChannels(80, 80, 80);

// Key prefix for one grid entry; index 2 gives "drawgrid.layer-2.", and names such as mode or
// boxWidth are appended to it.
std::string entryPrefix(size_t index) {
    return "drawgrid.layer-" + std::to_string(index) + ".";
}

// One pattern row from runs of (count, value).
struct TRun {
    // Number of cells the run fills; it becomes a size_t when inserted, so it must not be
    // negative.
    int32_t count;
    uint8_t value;
};

// Appends each run's value count times, so {{6, 0}, {4, 3}} yields six 0 cells followed by four 3
// cells.
void appendRow(std::vector<uint8_t>& cells, std::initializer_list<TRun> runs) {
    for (const TRun& run : runs)
        cells.insert(cells.end(), static_cast<size_t>(run.count), run.value);
}

// The isometric diamonds of the two default pattern grids.
std::vector<uint8_t> smallDiamondPattern() {
    // Each of the five rows is 32 cells wide: row A is 6+4+12+4+6, row D is 16+16, and row E is
    // 8+16+8.
    std::vector<std::vector<uint8_t>> rows(5);
    appendRow(rows[0], {{6, 0}, {4, 3}, {12, 1}, {4, 4}, {6, 0}});  // A
    appendRow(rows[1], {{4, 0}, {8, 3}, {8, 1}, {8, 4}, {4, 0}});   // B
    appendRow(rows[2], {{2, 0}, {12, 3}, {4, 1}, {12, 4}, {2, 0}}); // C
    appendRow(rows[3], {{16, 3}, {16, 4}});                         // D
    appendRow(rows[4], {{8, 0}, {16, 1}, {8, 0}});                  // E
    std::vector<uint8_t> cells;
    // The order 0,1,2,3,2,1,0,4 gives eight rows per pass, and two passes make 16 rows of 32 cells
    // (512 cells). This matches the 32 by 16 size setDefaultGridEntries gives this pattern.
    for (int repeat = 0; repeat < 2; ++repeat)
        for (int row : {0, 1, 2, 3, 2, 1, 0, 4})
            cells.insert(cells.end(), rows[static_cast<size_t>(row)].begin(),
                         rows[static_cast<size_t>(row)].end());
    return cells;
}

std::vector<uint8_t> largeDiamondPattern() {
    std::vector<std::vector<uint8_t>> rows(9);
    // Every row is 64 cells wide. Row 0 is 16+32+16, and row k is (16-2k)+4k+(32-4k)+4k+(16-2k) =
    // 64; for k = 7 that is 2, 28, 4, 28, 2.
    appendRow(rows[0], {{16, 0}, {32, 2}, {16, 0}});
    for (int32_t k = 1; k <= 7; ++k)
        appendRow(rows[static_cast<size_t>(k)],
                  {{16 - 2 * k, 0}, {4 * k, 3}, {32 - 4 * k, 2}, {4 * k, 4}, {16 - 2 * k, 0}});
    appendRow(rows[8], {{32, 3}, {32, 4}});
    std::vector<uint8_t> cells;
    // One pass runs rows 0 up to 8 and back down to 1, which is 16 rows. Two passes make 32 rows
    // of 64 cells, the 64 by 32 size used for this pattern.
    for (int repeat = 0; repeat < 2; ++repeat)
        for (int row : {0, 1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1})
            cells.insert(cells.end(), rows[static_cast<size_t>(row)].begin(),
                         rows[static_cast<size_t>(row)].end());
    return cells;
}

// The copy into the entry's fixed pattern array takes its cell count from the vector, not from
// width and height. The two defaults pass exactly width times height cells.
std::unique_ptr<TGridEntry> patternEntry(int32_t width, int32_t height, const std::vector<uint8_t>& cells) {
    auto entry = std::make_unique<TGridEntry>();
    entry->mode = TGridEntryMode::grPattern;
    entry->color = kDefaultGridColor;
    entry->patternWidth = width;
    entry->patternHeight = height;
    std::copy(cells.begin(), cells.end(), entry->pattern.begin());
    return entry;
}

// A square box grid of the given size and colour with both the horizontal and the vertical rule
// switched on.
std::unique_ptr<TGridEntry> boxEntry(int32_t size, TColorBGR color) {
    auto entry = std::make_unique<TGridEntry>();
    entry->mode = TGridEntryMode::grBox;
    entry->color = color;
    entry->boxWidth = size;
    entry->boxHeight = size;
    entry->horizontalRule = true;
    entry->verticalRule = true;
    return entry;
}

} // namespace

// Replaces any existing entries with ten defaults: the large diamond pattern, then the small one,
// seven box sizes from 64 down to 8, and a light 1-pixel box.
void setDefaultGridEntries(TGridSettings& gridSettings) {
    gridSettings.grids.clear();
    gridSettings.grids.push_back(patternEntry(64, 32, largeDiamondPattern()));
    gridSettings.grids.push_back(patternEntry(32, 16, smallDiamondPattern()));
    for (int32_t size : {64, 48, 32, 24, 16, 12, 8})
        gridSettings.grids.push_back(boxEntry(size, kDefaultGridColor));
    gridSettings.grids.push_back(boxEntry(1, TColorBGR::fromChannels(224, 224, 224)));
}

// Only pattern entries derive line definitions; box and rule entries are left untouched.
void calculateGridLineDefinitions(TGridSettings& gridSettings) {
    for (const auto& entry : gridSettings.grids)
        if (entry->mode == TGridEntryMode::grPattern) entry->calculateGridLines();
}

void writeGridSettings(TPropertyContainerFacade& container, const std::string& section,
                       const TGridSettings& gridSettings) {
    // At most kMaxGridCount entries are written, and the clamped count is what gets stored, so a
    // reader never looks for entries beyond the limit.
    const size_t count =
        std::min(gridSettings.grids.size(), static_cast<size_t>(TGridSettings::kMaxGridCount));
    container.WriteBool(section, "drawgrid.enabled", gridSettings.enabled);
    container.WriteInteger(section, "drawgrid.gridCount", static_cast<int32_t>(count));
    container.WriteBool(section, "patternrepeatgrid.enabled", gridSettings.showPatternRepeatGrid);
    // The colour is stored as its packed value reinterpreted as a signed integer; the reader casts
    // it back to uint32_t.
    container.WriteInteger(section, "patternrepeatgridcolor",
                           static_cast<int32_t>(gridSettings.patternRepeatGridColor.value));
    for (size_t i = 0; i < count; ++i) {
        const TGridEntry& entry = *gridSettings.grids[i];
        const std::string p = entryPrefix(i);
        container.WriteInteger(section, p + "mode", static_cast<int32_t>(entry.mode));
        container.WriteBool(section, p + "enabled", entry.enabled);
        container.WriteInteger(section, p + "color", static_cast<int32_t>(entry.color.value));
        // Every mode except box stores the pattern size. Box entries store the box size and both
        // rule flags instead.
        if (entry.mode != TGridEntryMode::grBox) {
            container.WriteInteger(section, p + "patternWidth", entry.patternWidth);
            container.WriteInteger(section, p + "patternHeight", entry.patternHeight);
            // Rows only of a pattern that fits its array.
            if (entry.hasValidPatternSize())
                for (int32_t r = 0; r < entry.patternHeight; ++r)
                    container.WriteString(
                        section, p + "pattern-" + std::to_string(r),
                        bytesToHexText(entry.pattern.data() + static_cast<size_t>(r) * entry.patternWidth,
                                       static_cast<size_t>(entry.patternWidth)));
        } else {
            container.WriteInteger(section, p + "boxWidth", entry.boxWidth);
            container.WriteInteger(section, p + "boxHeight", entry.boxHeight);
            container.WriteBool(section, p + "horizontalRule", entry.horizontalRule);
            container.WriteBool(section, p + "verticalRule", entry.verticalRule);
        }
        // The zoom limits are written for every mode.
        container.WriteInteger(section, p + "zoomStartLimit", entry.zoomStartLimit);
        container.WriteInteger(section, p + "zoomEndLimit", entry.zoomEndLimit);
    }
}

// Rebuilds the grid list from the store. It returns false when entries were lost: a count above
// kMaxGridCount, an unknown mode, or a pattern entry whose size does not fit. A missing or
// non-positive count loads the defaults and counts as complete.
bool readGridSettings(TPropertyContainerFacade& container, const std::string& section,
                      TGridSettings& gridSettings) {
    gridSettings.grids.clear();
    gridSettings.enabled = container.ReadBool(section, "drawgrid.enabled", false);
    gridSettings.showPatternRepeatGrid = container.ReadBool(section, "patternrepeatgrid.enabled", true);
    gridSettings.patternRepeatGridColor = TColorBGR(static_cast<uint32_t>(
        container.ReadInteger(section, "patternrepeatgridcolor", static_cast<int32_t>(kGrey128.value))));
    const int32_t storedCount = container.ReadInteger(section, "drawgrid.gridCount", 0);
    if (storedCount < 1) {
        setDefaultGridEntries(gridSettings);
        return true;
    }
    // A stored count above kMaxGridCount is read only up to the limit and marks the result
    // incomplete.
    bool complete = storedCount <= TGridSettings::kMaxGridCount;
    const int32_t count = std::min(storedCount, TGridSettings::kMaxGridCount);
    for (int32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<TGridEntry>();
        const std::string p = entryPrefix(static_cast<size_t>(i));
        // An index with no stored mode still adds an entry with TGridEntry's default values, so
        // such gaps keep their place in the list.
        if (container.valueExists(section, p + "mode")) {
            const int32_t mode = container.ReadInteger(section, p + "mode", 0);
            int32_t width = container.ReadInteger(section, p + "patternWidth", 1);
            int32_t height = container.ReadInteger(section, p + "patternHeight", 1);
            const bool validSize = TGridEntry::isValidPatternSize(width, height);
            // A rejected entry is skipped by continue and adds nothing, so every later entry moves
            // down one index compared with its stored prefix.
            if (mode < 0 || mode > static_cast<int32_t>(TGridEntryMode::grSingleVerticalRule) ||
                (mode == static_cast<int32_t>(TGridEntryMode::grPattern) && !validSize)) {
                complete = false;
                continue;
            }
            // Other entries keep no pattern size they could not hold.
            if (!validSize) width = height = 1;
            entry->mode = static_cast<TGridEntryMode>(mode);
            entry->enabled = container.ReadBool(section, p + "enabled", false);
            entry->color = TColorBGR(static_cast<uint32_t>(
                container.ReadInteger(section, p + "color", static_cast<int32_t>(kGrey128.value))));
            // Every field is read whatever the mode. Keys the writer skipped take their defaults;
            // a pattern entry, for example, gets boxWidth 1 and both rules on.
            entry->boxWidth = container.ReadInteger(section, p + "boxWidth", 1);
            entry->boxHeight = container.ReadInteger(section, p + "boxHeight", 1);
            entry->horizontalRule = container.ReadBool(section, p + "horizontalRule", true);
            entry->verticalRule = container.ReadBool(section, p + "verticalRule", true);
            entry->patternWidth = width;
            entry->patternHeight = height;
            entry->zoomStartLimit = container.ReadInteger(section, p + "zoomStartLimit", 0);
            entry->zoomEndLimit = container.ReadInteger(section, p + "zoomEndLimit", 0);
            // Only pattern entries read rows. Row r is decoded from hex text into width cells
            // starting at cell r times width, so in a 32-wide pattern row 2 starts at cell 64.
            if (entry->mode == TGridEntryMode::grPattern)
                for (int32_t r = 0; r < height; ++r)
                    hexTextToBytes(entry->pattern.data() + static_cast<size_t>(r) * width,
                                   static_cast<size_t>(width),
                                   container.ReadString(section, p + "pattern-" + std::to_string(r), "00"));
        }
        // The vector takes ownership of the entry, including the ones left at defaults for a
        // missing mode.
        gridSettings.grids.push_back(std::move(entry));
    }
    return complete;
}

// Writes the defaults into the Preferences section, with booleans stored as integers 0 or 1. The
// two older least-colours keys are always written as 0, so on load only saveImageWithLeastColors
// decides.
void saveDefaultProjectSettings(const TProjectSettings& settings, const TGridSettings* gridSettings) {
    TRegistryIniFile ini(getSettingsRegistryKey());
    const char* s = "Preferences";
    ini.writeInteger(s, "useFps", settings.getUseFps());
    ini.writeInteger(s, "saveImageWithLeastColors", settings.getSaveImageWithLeastColors());
    ini.writeInteger(s, "savePngWidthLeastColors", 0);
    ini.writeInteger(s, "saveBmpWidthLeastColors", 0);
    ini.writeInteger(s, "saveTrueColorWithPalette", settings.getSaveTrueColorWithPalette());
    ini.writeInteger(s, "redBits", settings.getChannels().redBits);
    ini.writeInteger(s, "greenBits", settings.getChannels().greenBits);
    ini.writeInteger(s, "blueBits", settings.getChannels().blueBits);
    ini.writeInteger(s, "alphaBits", settings.getChannels().alphaBits);
    ini.writeInteger(s, "cursorHotSpotX", settings.getCursorHotSpotX());
    ini.writeInteger(s, "cursorHotSpotY", settings.getCursorHotSpotY());
    ini.writeInteger(s, "loopGif", settings.getLoopGif());
    ini.writeInteger(s, "gifLoopCount", settings.getGifLoopCount());
    ini.writeInteger(s, "optimizeGifColors", settings.getOptimizeGifColors());
    ini.writeInteger(s, "expandDelayForAVI", settings.getExpandDelayForAVI());
    ini.writeInteger(s, "storeThumbnail", settings.getStoreThumbnail());
    ini.writeInteger(s, "autoBackupFiles", settings.getAutoBackupFiles());
    ini.writeInteger(s, "autoBackupTime", settings.getAutoBackupTime());
    // The shortest decimal text that reads back as the same single-precision value.
    char buffer[32];
    // If to_chars fails, the text 2 is written in place of the zoom factor.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, settings.getTileWindowZoomFactor());
    ini.writeString(s, "tileWindowZoomFactor", ec == std::errc() ? std::string(buffer, end) : "2");
    // Grid settings are optional. Their container is built over the same ini object, so the single
    // updateFile below writes them too.
    if (gridSettings) {
        TPropertyContainerFacade container(ini);
        writeGridSettings(container, s, *gridSettings);
    }
    ini.updateFile();
}

// The setters shown here each call notifyChanged, so loading into settings attached to a project
// posts an event for each of those values.
void loadDefaultProjectSettings(TProjectSettings& settings, TGridSettings* gridSettings) {
    TRegistryIniFile ini(getSettingsRegistryKey());
    const char* s = "Preferences";
    // Any non-zero stored integer reads as true; a missing key gives the default passed in.
    auto flag = [&](const char* ident, int32_t defaultValue) {
        return ini.readInteger(s, ident, defaultValue) != 0;
    };
    settings.setUseFps(flag("useFps", 0));
    // If either older key is non-zero, least-colours saving is switched on; otherwise the current
    // key decides. Because saveDefaultProjectSettings writes both older keys as 0, they matter
    // only in stores it did not write.
    if (flag("saveBmpWidthLeastColors", 0) || flag("savePngWidthLeastColors", 0))
        settings.setSaveImageWithLeastColors(true);
    else
        settings.setSaveImageWithLeastColors(flag("saveImageWithLeastColors", 0));
    settings.setSaveTrueColorWithPalette(flag("saveTrueColorWithPalette", 1));
    // The stored depths are not range-checked; each missing key gives 8 bits.
    settings.setChannels(ini.readInteger(s, "redBits", 8), ini.readInteger(s, "greenBits", 8),
                         ini.readInteger(s, "blueBits", 8), ini.readInteger(s, "alphaBits", 8));
    settings.setCursorHotSpotX(ini.readInteger(s, "cursorHotSpotX", 0));
    settings.setCursorHotSpotY(ini.readInteger(s, "cursorHotSpotY", 0));
    settings.setLoopGif(flag("loopGif", 1));
    settings.setGifLoopCount(ini.readInteger(s, "gifLoopCount", 32000));
    settings.setOptimizeGifColors(flag("optimizeGifColors", 0));
    settings.setExpandDelayForAVI(flag("expandDelayForAVI", 1));
    settings.setStoreThumbnail(flag("storeThumbnail", 0));
    settings.setAutoBackupFiles(ini.readInteger(s, "autoBackupFiles", 0));
    settings.setAutoBackupTime(ini.readInteger(s, "autoBackupTime", 30));
    // The zoom factor is always set to 2 and is not read from the store.
    settings.setTileWindowZoomFactor(2.0f);
    // The pixelWidth and pixelHeight keys are not among those saveDefaultProjectSettings writes;
    // when they are missing the pixel size is 1 by 1.
    settings.setPixelSize(ini.readInteger(s, "pixelWidth", 1), ini.readInteger(s, "pixelHeight", 1));
    if (gridSettings) {
        TPropertyContainerFacade container(ini);
        readGridSettings(container, s, *gridSettings);
        // Loaded grids always come back switched off, whatever enabled flag was stored, and the
        // completeness result of readGridSettings is not used.
        gridSettings->enabled = false;
    }
}

} // namespace qv
