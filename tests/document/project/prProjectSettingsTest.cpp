/*
 * Tests project settings and drawing-grid settings: that each project-settings setter posts
 * exactly one settings notice to its own project, that assign and equals cover every option,
 * frame-export equality and frame ranges, snap-grid defaults, and grid entries. The grid entries
 * are read from and written to ini sections through a property container, built as defaults, and
 * turned into grid-line flags. The event fixtures create the global event queue in SetUp, install
 * a counter that records the project of every settings notice, and free the queue in TearDown. The
 * grid fixtures keep one ini file in a scratch folder and wrap it in a container that the grid
 * read and write functions use.
 */
#include "document/project/prProjectSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "platform/apIniFile.h"
#include "platform/suPropertyContainerFacade.h"
#include "support/qvScratchFolderTest.h"

using namespace qv;

namespace {

// Counts the settings notices per project.
class TSettingsEventCounter : public TAppEventHandler {
public:
    // Holds the caller's vector by reference, so the fixture's log must outlive the handler, which
    // the queue owns after addHandler.
    explicit TSettingsEventCounter(std::vector<TProject*>& log) : FLog(log) {}
    // Accepts every project event; the settings flag is only checked in process.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TProjectEvent*>(&event) != nullptr;
    }
    // The static_cast relies on canProcess having already confirmed the event is a TProjectEvent.
    void process(TAppEvent& event) override {
        auto& projectEvent = static_cast<TProjectEvent&>(event);
        // Only notices that carry the settings-changed element count; other project events are
        // ignored.
        if (projectEvent.getElements().contains(TProjectEventElements::peProjectSettingsChanged))
            FLog.push_back(projectEvent.getProject());
    }

private:
    std::vector<TProject*>& FLog;
};

// The queue is created before any project or settings object exists, and the counter is installed
// into it, so every notice posted during a test lands in FLog.
class ProjectSettingsEvents : public ::testing::Test {
protected:
    void SetUp() override {
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TSettingsEventCounter>(FLog));
    }
    // Freeing the queue here also disposes of the counter that refers to FLog.
    void TearDown() override { freeAppEventQueue(); }

    std::vector<TProject*> FLog;
};

using TSetter = std::function<void(TProjectSettings&)>;

// Built once as a function-local static and shared by three tests. Each entry changes exactly one
// option away from its default, so each one alone must cause one notice and one inequality. The
// name is streamed into failure messages to show which setter failed.
const std::vector<std::pair<const char*, TSetter>>& notifyingSetters() {
    static const std::vector<std::pair<const char*, TSetter>> setters = {
        {"useFps", [](TProjectSettings& s) { s.setUseFps(true); }},
        {"saveImageWithLeastColors", [](TProjectSettings& s) { s.setSaveImageWithLeastColors(true); }},
        {"saveTrueColorWithPalette", [](TProjectSettings& s) { s.setSaveTrueColorWithPalette(true); }},
        {"channels", [](TProjectSettings& s) { s.setChannels(5, 6, 5, 1); }},
        {"cursorHotSpotX", [](TProjectSettings& s) { s.setCursorHotSpotX(3); }},
        {"cursorHotSpotY", [](TProjectSettings& s) { s.setCursorHotSpotY(4); }},
        {"loopGif", [](TProjectSettings& s) { s.setLoopGif(true); }},
        {"gifLoopCount", [](TProjectSettings& s) { s.setGifLoopCount(7); }},
        {"optimizeGifColors", [](TProjectSettings& s) { s.setOptimizeGifColors(true); }},
        {"expandDelayForAVI", [](TProjectSettings& s) { s.setExpandDelayForAVI(true); }},
        {"storeThumbnail", [](TProjectSettings& s) { s.setStoreThumbnail(true); }},
        {"autoBackupTime", [](TProjectSettings& s) { s.setAutoBackupTime(12); }},
        {"tileWindowZoomFactor", [](TProjectSettings& s) { s.setTileWindowZoomFactor(3.5f); }},
        {"pixelSize", [](TProjectSettings& s) { s.setPixelSize(2, 3); }},
    };
    return setters;
}

// Builds the ini key of one grid entry field, for example key(2, "mode") gives
// "drawgrid.layer-2.mode".
std::string key(size_t entry, const std::string& name) {
    return "drawgrid.layer-" + std::to_string(entry) + "." + name;
}

// Gives each test a fresh scratch folder holding one settings.ini and a container over it.
class GridSettingsKeys : public qvtest::TScratchFolderTest {
protected:
    // FIni is declared before FContainer, so it is built first and is already valid when the
    // container is constructed from it.
    GridSettingsKeys() : FIni(FFolder / "settings.ini"), FContainer(FIni) {}

    TIniFile FIni;
    TPropertyContainerFacade FContainer;
};

// Copies the patternWidth × patternHeight used cells from the front of the fixed pattern array,
// row by row; cells past that are left out, so comparisons ignore the rest of the array.
std::vector<uint8_t> patternCells(const TGridEntry& entry) {
    return std::vector<uint8_t>(entry.pattern.begin(),
                                entry.pattern.begin() + entry.patternWidth * entry.patternHeight);
}

} // namespace

// Every notifying setter on settings bound to a project must post exactly one notice naming that
// project, while setAutoBackupFiles changes the value without any notice.
TEST_F(ProjectSettingsEvents, everySetterButAutoBackupFilesNotifiesItsProjectOnce) {
    TProject project;
    for (const auto& [name, setter] : notifyingSetters()) {
        // A fresh settings object per setter keeps each change away from the default; FLog is
        // cleared after construction, so only the setter's notice is counted.
        TProjectSettings settings(&project);
        FLog.clear();
        setter(settings);
        EXPECT_EQ(FLog, std::vector<TProject*>{&project}) << name;
    }
    TProjectSettings settings(&project);
    FLog.clear();
    settings.setAutoBackupFiles(5);
    EXPECT_EQ(settings.getAutoBackupFiles(), 5);
    EXPECT_TRUE(FLog.empty());
}

// Settings built without a project have no one to notify, so the same setters post nothing.
TEST_F(ProjectSettingsEvents, settingsWithoutProjectTellNoOne) {
    TProjectSettings settings;
    for (const auto& [name, setter] : notifyingSetters())
        setter(settings);
    EXPECT_TRUE(FLog.empty());
}

// assign(source, false) must copy every option, keep the target's own project, and post nothing;
// assign(source, true) posts one notice to that project.
TEST_F(ProjectSettingsEvents, assignCopiesEveryOptionAndNotifiesOnlyWhenAsked) {
    TProjectSettings source;
    for (const auto& [name, setter] : notifyingSetters())
        setter(source);
    source.setAutoBackupFiles(9);
    TProject project;
    // A new project loads its own settings and tells about them.
    FLog.clear();
    // Constructing with a project loads the project's settings, so the target starts different
    // from the fully changed source.
    TProjectSettings target(&project);
    EXPECT_FALSE(target.equals(source));
    target.assign(source, false);
    EXPECT_TRUE(FLog.empty());
    EXPECT_TRUE(target.equals(source));
    // The project pointer is not one of the copied options; the target stays bound to its own
    // project.
    EXPECT_EQ(target.getProject(), &project);
    EXPECT_EQ(target.getPixelSize(), (TPoint{2, 3}));
    EXPECT_EQ(target.getChannels().alphaBits, 1);
    target.assign(source, true);
    EXPECT_EQ(FLog, std::vector<TProject*>{&project});
}

// Each option alone makes two settings unequal.
TEST(TProjectSettings, equalsComparesEveryOption) {
    // Adds autoBackupFiles, which posts no notice, plus changes to only the blue channel and only
    // the pixel height, so each part of the compound options is shown to be compared.
    std::vector<std::pair<const char*, TSetter>> setters = notifyingSetters();
    setters.push_back({"autoBackupFiles", [](TProjectSettings& s) { s.setAutoBackupFiles(1); }});
    setters.push_back({"channels.blue", [](TProjectSettings& s) { s.setChannels(0, 0, 1, 0); }});
    setters.push_back({"pixelSize.height", [](TProjectSettings& s) { s.setPixelSize(0, 1); }});
    for (const auto& [name, setter] : setters) {
        TProjectSettings a, b;
        EXPECT_TRUE(a.equals(b));
        setter(b);
        // Both directions are checked so equals cannot depend on which side holds the changed
        // value.
        EXPECT_FALSE(a.equals(b)) << name;
        EXPECT_FALSE(b.equals(a)) << name;
    }
}

// firstFrame, lastFrame and defined are left out of equals, while each of the ten other fields
// alone breaks equality. The change index is printed on failure.
TEST(TFrameExportSettings, frameRangeAndDefinedFlagDoNotCount) {
    TFrameExportSettings a;
    a.imageSeriesExportFileType = "png";
    TFrameExportSettings b = a;
    b.firstFrame = 3;
    b.lastFrame = 9;
    b.defined = true;
    EXPECT_TRUE(a.equals(b));
    const std::vector<std::function<void(TFrameExportSettings&)>> changes = {
        [](TFrameExportSettings& s) { s.layerSelection = TFrameLayerSelection::flsVisible; },
        [](TFrameExportSettings& s) { s.flattenLayers = true; },
        [](TFrameExportSettings& s) { s.flattenToBackgroundColor = true; },
        [](TFrameExportSettings& s) { s.includeEffects = true; },
        [](TFrameExportSettings& s) { s.imageSeriesFileNamePrefix = "walk"; },
        [](TFrameExportSettings& s) { s.imageSeriesFileNameStartIndex = "1"; },
        [](TFrameExportSettings& s) { s.imageSeriesExportFolder = "/tmp"; },
        [](TFrameExportSettings& s) { s.imageSeriesExportFileType = "gif"; },
        [](TFrameExportSettings& s) { s.zoomValue = 2; },
        [](TFrameExportSettings& s) { s.scalePixelSize = true; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        TFrameExportSettings c = a;
        changes[i](c);
        EXPECT_FALSE(a.equals(c)) << "change " << i;
    }
}

// Both ends must be set: the default range, a start alone, and a start of 0 all count as no
// individual range, while 2..4 does.
TEST(TFrameExportSettings, individualFrameRangeNeedsBothEnds) {
    TFrameExportSettings s;
    EXPECT_FALSE(s.hasIndivdualFrameRange());
    s.firstFrame = 2;
    EXPECT_FALSE(s.hasIndivdualFrameRange());
    s.lastFrame = 4;
    EXPECT_TRUE(s.hasIndivdualFrameRange());
    s.firstFrame = 0;
    EXPECT_FALSE(s.hasIndivdualFrameRange());
}

// A new snap grid is 16 × 16, aligned at 0, 0, inbound, with enabling, dotted lines and display
// off.
TEST(TSnapGrid, startsAsASixteenPixelGridWithItsSwitchesOff) {
    TSnapGrid grid;
    EXPECT_EQ(grid.getWidth(), 16);
    EXPECT_EQ(grid.getHeight(), 16);
    EXPECT_EQ(grid.getAlignLeft(), 0);
    EXPECT_EQ(grid.getAlignTop(), 0);
    EXPECT_TRUE(grid.getInbound());
    EXPECT_FALSE(grid.Enabled);
    EXPECT_FALSE(grid.dotLines);
    EXPECT_FALSE(grid.showGrid);
}

// The section holds no grid keys, yet reading succeeds and replaces the pre-filled entry with the
// ten defaults: the list ends with 10 entries, not 11.
TEST_F(GridSettingsKeys, aSectionWithoutGridsGivesTheTenDefaultGrids) {
    TGridSettings grids;
    grids.grids.push_back(std::make_unique<TGridEntry>());
    EXPECT_TRUE(readGridSettings(FContainer, "settings", grids));
    EXPECT_FALSE(grids.enabled);
    EXPECT_TRUE(grids.showPatternRepeatGrid);
    EXPECT_EQ(grids.patternRepeatGridColor, TColorBGR::fromChannels(128, 128, 128));
    ASSERT_EQ(grids.grids.size(), 10u);
    // Box sizes for entries 2 to 9 in order; entry i uses boxSizes[i - 2], so entry 6 is the 16 ×
    // 16 box.
    const int32_t boxSizes[] = {64, 48, 32, 24, 16, 12, 8, 1};
    for (size_t i = 0; i < 10; ++i) {
        const TGridEntry& entry = *grids.grids[i];
        EXPECT_FALSE(entry.enabled) << i;
        EXPECT_EQ(entry.zoomStartLimit, 0);
        EXPECT_EQ(entry.zoomEndLimit, 0);
        // All defaults share one grey except the last, the 1 × 1 box, which is lighter.
        EXPECT_EQ(entry.color,
                  i == 9 ? TColorBGR::fromChannels(224, 224, 224) : TColorBGR::fromChannels(80, 80, 80))
            << i;
        // Entries 0 and 1 are patterns without rules; the rest are square boxes with both rules
        // on.
        if (i < 2) {
            EXPECT_EQ(entry.mode, TGridEntryMode::grPattern);
            EXPECT_FALSE(entry.horizontalRule);
            EXPECT_FALSE(entry.verticalRule);
        } else {
            EXPECT_EQ(entry.mode, TGridEntryMode::grBox);
            EXPECT_EQ(entry.boxWidth, boxSizes[i - 2]);
            EXPECT_EQ(entry.boxHeight, boxSizes[i - 2]);
            EXPECT_TRUE(entry.horizontalRule);
            EXPECT_TRUE(entry.verticalRule);
        }
    }
    // The large pattern is 64 × 32 and the small one 32 × 16.
    EXPECT_EQ(grids.grids[0]->patternWidth, 64);
    EXPECT_EQ(grids.grids[0]->patternHeight, 32);
    EXPECT_EQ(grids.grids[1]->patternWidth, 32);
    EXPECT_EQ(grids.grids[1]->patternHeight, 16);
}

// The diamonds written out from their runs, row by row.
TEST_F(GridSettingsKeys, defaultPatternsAreTheIsometricDiamonds) {
    TGridSettings grids;
    setDefaultGridEntries(grids);
    // Expands (count, value) runs into one row of cells, for example {{2, 0}, {1, 3}} gives 0, 0,
    // 3.
    auto row = [](std::initializer_list<std::pair<int, int>> runs) {
        std::vector<uint8_t> cells;
        for (auto [count, value] : runs)
            cells.insert(cells.end(), size_t(count), uint8_t(value));
        return cells;
    };
    // Eight 32-cell rows, each run list summing to 32; the block appears twice below, giving the
    // 32 × 16 small pattern.
    const std::vector<std::vector<uint8_t>> small = {
        row({{6, 0}, {4, 3}, {12, 1}, {4, 4}, {6, 0}}),  row({{4, 0}, {8, 3}, {8, 1}, {8, 4}, {4, 0}}),
        row({{2, 0}, {12, 3}, {4, 1}, {12, 4}, {2, 0}}), row({{16, 3}, {16, 4}}),
        row({{2, 0}, {12, 3}, {4, 1}, {12, 4}, {2, 0}}), row({{4, 0}, {8, 3}, {8, 1}, {8, 4}, {4, 0}}),
        row({{6, 0}, {4, 3}, {12, 1}, {4, 4}, {6, 0}}),  row({{8, 0}, {16, 1}, {8, 0}})};
    std::vector<uint8_t> expected;
    for (int repeat = 0; repeat < 2; ++repeat)
        for (const auto& r : small)
            expected.insert(expected.end(), r.begin(), r.end());
    EXPECT_EQ(patternCells(*grids.grids[1]), expected);

    // Each large row is 64 cells. Row k for k from 1 to 7 grows the side runs by 4k and shrinks
    // the outer runs by 2k; k = 1 gives 14 + 4 + 28 + 4 + 14 = 64.
    std::vector<std::vector<uint8_t>> large(32);
    large[0] = row({{16, 0}, {32, 2}, {16, 0}});
    for (int k = 1; k <= 7; ++k)
        large[size_t(k)] = row({{16 - 2 * k, 0}, {4 * k, 3}, {32 - 4 * k, 2}, {4 * k, 4}, {16 - 2 * k, 0}});
    large[8] = row({{32, 3}, {32, 4}});
    // Rows 9 to 15 mirror rows 7 to 1, then rows 16 to 31 repeat rows 0 to 15, giving 32 rows.
    for (int k = 9; k <= 15; ++k)
        large[size_t(k)] = large[size_t(16 - k)];
    for (int k = 16; k < 32; ++k)
        large[size_t(k)] = large[size_t(k - 16)];
    expected.clear();
    for (const auto& r : large) {
        // Guards the run arithmetic: a row of the wrong length would shift every later row in the
        // expected data.
        ASSERT_EQ(r.size(), 64u);
        expected.insert(expected.end(), r.begin(), r.end());
    }
    EXPECT_EQ(patternCells(*grids.grids[0]), expected);
}

// Each pattern row is written under its own pattern-<row> key as two upper-case hex digits per
// cell. The second entry holds cells 0xA9 to 0xAE, so row 0 reads "A9AAAB" and row 1 "ACADAE".
TEST_F(GridSettingsKeys, writesPatternRowsAsUpperCaseHexText) {
    TGridSettings grids;
    auto entry = std::make_unique<TGridEntry>();
    entry->mode = TGridEntryMode::grPattern;
    entry->patternWidth = 2;
    entry->patternHeight = 1;
    entry->pattern[0] = 0;
    entry->pattern[1] = 3;
    grids.grids.push_back(std::move(entry));
    auto second = std::make_unique<TGridEntry>();
    second->mode = TGridEntryMode::grPattern;
    second->patternWidth = 3;
    second->patternHeight = 2;
    for (int i = 0; i < 6; ++i)
        second->pattern[size_t(i)] = uint8_t(0xA9 + i);
    grids.grids.push_back(std::move(second));
    writeGridSettings(FContainer, "settings", grids);
    EXPECT_EQ(FIni.readString("settings", "drawgrid.layer-0.pattern-0", "?"), "0003");
    EXPECT_EQ(FIni.readString("settings", "drawgrid.layer-1.pattern-0", "?"), "A9AAAB");
    EXPECT_EQ(FIni.readString("settings", "drawgrid.layer-1.pattern-1", "?"), "ACADAE");
    // gridCount is written as the number of entries, here 2.
    EXPECT_EQ(FIni.readString("settings", "drawgrid.gridCount", "?"), "2");
    // Pattern entries carry no box keys, and box entries no pattern keys.
    EXPECT_EQ(FIni.readString("settings", "drawgrid.layer-0.boxWidth", "?"), "?");
}

// Writes one box and one pattern entry, flushes the file, and reads it back through a separate ini
// object on the same path, so the values have to survive on disk and not only in the first
// object's memory.
TEST_F(GridSettingsKeys, everyEntryFieldRoundTrips) {
    TGridSettings grids;
    grids.enabled = true;
    grids.showPatternRepeatGrid = false;
    grids.patternRepeatGridColor = TColorBGR(0x123456);
    auto box = std::make_unique<TGridEntry>();
    box->mode = TGridEntryMode::grBox;
    box->enabled = true;
    box->color = TColorBGR(0xFFEEDD);
    box->boxWidth = 7;
    box->boxHeight = 9;
    box->horizontalRule = false;
    box->verticalRule = true;
    box->zoomStartLimit = 2;
    box->zoomEndLimit = 12;
    auto pattern = std::make_unique<TGridEntry>();
    pattern->mode = TGridEntryMode::grPattern;
    pattern->color = TColorBGR(0x010203);
    pattern->patternWidth = 5;
    pattern->patternHeight = 3;
    // Cell values i * 17 run from 0 to 238, so each of the 15 cells is distinct and any swapped or
    // shifted cell shows up.
    for (int i = 0; i < 15; ++i)
        pattern->pattern[size_t(i)] = uint8_t(i * 17);
    pattern->zoomEndLimit = 4;
    grids.grids.push_back(std::move(box));
    grids.grids.push_back(std::move(pattern));
    writeGridSettings(FContainer, "settings", grids);
    // Without updateFile the second TIniFile would read the file before the written keys reach it.
    FIni.updateFile();

    TIniFile reread(FFolder / "settings.ini");
    TPropertyContainerFacade container(reread);
    TGridSettings back;
    EXPECT_TRUE(readGridSettings(container, "settings", back));
    EXPECT_TRUE(back.enabled);
    EXPECT_FALSE(back.showPatternRepeatGrid);
    EXPECT_EQ(back.patternRepeatGridColor, TColorBGR(0x123456));
    ASSERT_EQ(back.grids.size(), 2u);
    const TGridEntry& b = *back.grids[0];
    EXPECT_EQ(b.mode, TGridEntryMode::grBox);
    EXPECT_TRUE(b.enabled);
    EXPECT_EQ(b.color, TColorBGR(0xFFEEDD));
    EXPECT_EQ(b.boxWidth, 7);
    EXPECT_EQ(b.boxHeight, 9);
    EXPECT_FALSE(b.horizontalRule);
    EXPECT_TRUE(b.verticalRule);
    EXPECT_EQ(b.zoomStartLimit, 2);
    EXPECT_EQ(b.zoomEndLimit, 12);
    const TGridEntry& p = *back.grids[1];
    EXPECT_EQ(p.mode, TGridEntryMode::grPattern);
    // enabled was never set on the pattern entry, so it reads back as false.
    EXPECT_FALSE(p.enabled);
    EXPECT_EQ(p.color, TColorBGR(0x010203));
    EXPECT_EQ(p.patternWidth, 5);
    EXPECT_EQ(p.patternHeight, 3);
    EXPECT_EQ(patternCells(p), patternCells(*grids.grids[1]));
    EXPECT_EQ(p.zoomEndLimit, 4);

    // The defaults survive a round trip too.
    TGridSettings defaults;
    // The ten defaults are written and read through the same container under a second section,
    // "other"; modes, colours, pattern cells and box sizes must all match.
    setDefaultGridEntries(defaults);
    writeGridSettings(FContainer, "other", defaults);
    TGridSettings again;
    EXPECT_TRUE(readGridSettings(FContainer, "other", again));
    ASSERT_EQ(again.grids.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(again.grids[i]->mode, defaults.grids[i]->mode) << i;
        EXPECT_EQ(again.grids[i]->color, defaults.grids[i]->color) << i;
        if (again.grids[i]->mode == TGridEntryMode::grPattern) {
            EXPECT_EQ(patternCells(*again.grids[i]), patternCells(*defaults.grids[i])) << i;
        } else {
            EXPECT_EQ(again.grids[i]->boxWidth, defaults.grids[i]->boxWidth) << i;
            EXPECT_EQ(again.grids[i]->boxHeight, defaults.grids[i]->boxHeight) << i;
        }
    }
}

// Sets only a few keys, so every other field must take the reader's per-key default.
TEST_F(GridSettingsKeys, readingTakesTheDescribedDefaultsPerKey) {
    FIni.writeInteger("s", "drawgrid.gridCount", 3);
    FIni.writeInteger("s", key(0, "mode"), 1);
    FIni.writeInteger("s", key(0, "patternWidth"), 3);
    FIni.writeInteger("s", key(0, "patternHeight"), 2);
    // A short row fills the cells it has and leaves the rest 0, and a long row is cut at the
    // pattern width. With width 3, "0102" gives 1, 2, 0 and "0A0B0C0D0E" gives 10, 11, 12.
    FIni.writeString("s", key(0, "pattern-0"), "0102");       // shorter than the row
    FIni.writeString("s", key(0, "pattern-1"), "0A0B0C0D0E"); // longer than the row
    FIni.writeInteger("s", key(2, "mode"), 0);
    TGridSettings grids;
    EXPECT_TRUE(readGridSettings(FContainer, "s", grids));
    ASSERT_EQ(grids.grids.size(), 3u);
    const TGridEntry& pattern = *grids.grids[0];
    EXPECT_EQ(pattern.mode, TGridEntryMode::grPattern);
    EXPECT_EQ(pattern.color, TColorBGR::fromChannels(128, 128, 128));
    EXPECT_EQ(patternCells(pattern), (std::vector<uint8_t>{1, 2, 0, 10, 11, 12}));
    // Cell 6 lies past the 3 × 2 pattern and must stay 0 even though the second row held more
    // data.
    EXPECT_EQ(pattern.pattern[6], 0);
    // An entry without a mode key stays, all zeros.
    const TGridEntry& missing = *grids.grids[1];
    EXPECT_EQ(missing.patternWidth, 0);
    EXPECT_EQ(missing.boxWidth, 0);
    EXPECT_FALSE(missing.horizontalRule);
    const TGridEntry& box = *grids.grids[2];
    // A box entry with only its mode key gets a 1 × 1 box, both rules on and enabling off.
    EXPECT_EQ(box.boxWidth, 1);
    EXPECT_EQ(box.boxHeight, 1);
    EXPECT_TRUE(box.horizontalRule);
    EXPECT_TRUE(box.verticalRule);
    EXPECT_FALSE(box.enabled);
}

// A project file is outside input: an entry count or pattern size beyond
// the limits must not reach the fixed pattern array.
TEST_F(GridSettingsKeys, patternsBeyondTheLimitsAreLeftOut) {
    struct TCase {
        int32_t width, height, mode;
        bool kept;
    };
    const TCase cases[] = {{128, 128, 1, true}, {128, 129, 1, false}, {16385, 1, 1, false},
                           {0, 5, 1, false},    {5, -1, 1, false},    {65536, 65536, 1, false},
                           {1, 16384, 1, true}, {300, 300, 2, true},  {2, 2, 3, false},
                           {2, 2, -1, false}};
    for (const TCase& c : cases) {
        // Each case writes to its own file, named by its index in the array, so keys from earlier
        // cases cannot leak into later ones.
        TIniFile ini(FFolder / ("limits-" + std::to_string(&c - cases) + ".ini"));
        TPropertyContainerFacade container(ini);
        ini.writeInteger("s", "drawgrid.gridCount", 2);
        ini.writeInteger("s", key(0, "mode"), c.mode);
        ini.writeInteger("s", key(0, "patternWidth"), c.width);
        ini.writeInteger("s", key(0, "patternHeight"), c.height);
        // At most four rows are written; for a negative height the loop does not run at all.
        for (int32_t r = 0; r < std::min(c.height, 4); ++r)
            ini.writeString("s", key(0, "pattern-" + std::to_string(r)), std::string(size_t(2 * 20000), 'F'));
        ini.writeInteger("s", key(1, "mode"), 0);
        TGridSettings grids;
        EXPECT_EQ(readGridSettings(container, "s", grids), c.kept) << c.width << " x " << c.height;
        ASSERT_EQ(grids.grids.size(), c.kept ? 2u : 1u) << c.width << " x " << c.height;
        if (c.kept && c.mode == 1) {
            const TGridEntry& entry = *grids.grids[0];
            // Only the pattern's own cells were decoded, from the rows stored.
            const int32_t decoded = entry.patternWidth * std::min(entry.patternHeight, 4);
            for (int32_t i = 0; i < decoded; ++i)
                ASSERT_EQ(entry.pattern[size_t(i)], 0xFF);
            if (entry.patternHeight > 4) {
                EXPECT_EQ(entry.pattern[size_t(decoded)], 0);
            }
        }
        if (c.kept && c.mode == 2) {
            // A rule entry keeps no pattern size it could not hold.
            EXPECT_EQ(grids.grids[0]->patternWidth, 1);
            EXPECT_EQ(grids.grids[0]->patternHeight, 1);
        }
        // The entry after a refused one is still read as a box, so one bad entry does not stop the
        // rest of the section.
        EXPECT_EQ(grids.grids.back()->mode, TGridEntryMode::grBox);
    }
}

// A huge gridCount is capped at 32 entries and reading returns false; writing forty entries stores
// a count of 32 and no key for index 32.
TEST_F(GridSettingsKeys, atMostThirtyTwoGridsAreRead) {
    FIni.writeInteger("s", "drawgrid.gridCount", 1000000);
    for (size_t i = 0; i < 40; ++i)
        FIni.writeInteger("s", key(i, "mode"), 0);
    TGridSettings grids;
    EXPECT_FALSE(readGridSettings(FContainer, "s", grids));
    EXPECT_EQ(grids.grids.size(), 32u);

    // And at most thirty-two are written.
    TGridSettings many;
    for (int i = 0; i < 40; ++i)
        many.grids.push_back(std::make_unique<TGridEntry>());
    writeGridSettings(FContainer, "w", many);
    EXPECT_EQ(FIni.readInteger("w", "drawgrid.gridCount", 0), 32);
    EXPECT_EQ(FIni.readString("w", key(32, "mode"), "none"), "none");
}

// A count of 0 or -3 yields the ten default entries; the return value is not checked here.
TEST_F(GridSettingsKeys, negativeOrZeroGridCountGivesTheDefaults) {
    for (int32_t count : {0, -3}) {
        FIni.writeInteger("s", "drawgrid.gridCount", count);
        TGridSettings grids;
        readGridSettings(FContainer, "s", grids);
        EXPECT_EQ(grids.grids.size(), 10u);
    }
}

// patternGridLines holds two flags per cell: index 2·cell flags a differing left neighbour and
// 2·cell + 1 a differing cell above, both wrapping at the pattern's edges.
TEST(TGridEntry, gridLinesFlagEdgesBetweenDifferentCellsWrappingAround) {
    TGridSettings grids;
    setDefaultGridEntries(grids);
    calculateGridLineDefinitions(grids);
    const TGridEntry& small = *grids.grids[1];
    // Row 0, column 6 of the 32-wide small pattern is the first cell of its run of 3s; its left
    // neighbour ends the run of 0s, and the row above wraps to row 15, whose column 6 is 0.
    const size_t cell = 0 * 32 + 6;
    EXPECT_EQ(small.pattern[cell], 3);
    EXPECT_EQ(small.patternGridLines[2 * cell], 1);     // left neighbour is 0
    EXPECT_EQ(small.patternGridLines[2 * cell + 1], 1); // the cell above, in row 15, is 0

    // Every flag against the neighbours, wrapping at the pattern's edges.
    for (const auto& entry : grids.grids) {
        if (entry->mode != TGridEntryMode::grPattern) continue;
        const int w = entry->patternWidth, h = entry->patternHeight;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t v = entry->pattern[size_t(y * w + x)];
                const bool left = v != entry->pattern[size_t(y * w + (x + w - 1) % w)];
                const bool top = v != entry->pattern[size_t(((y + h - 1) % h) * w + x)];
                ASSERT_EQ(entry->patternGridLines[size_t(2 * (y * w + x))], left) << x << ", " << y;
                ASSERT_EQ(entry->patternGridLines[size_t(2 * (y * w + x) + 1)], top) << x << ", " << y;
            }
    }

    // With two cells 1 and 2 in one row, each left neighbour wraps to the other cell and differs,
    // giving 1, while each top neighbour wraps to the cell itself, giving 0: the flags are 1, 0,
    // 1, 0.
    TGridEntry pair;
    pair.mode = TGridEntryMode::grPattern;
    pair.patternWidth = 2;
    pair.patternHeight = 1;
    pair.pattern[0] = 1;
    pair.pattern[1] = 2;
    pair.calculateGridLines();
    EXPECT_EQ(std::vector<uint8_t>(pair.patternGridLines.begin(), pair.patternGridLines.begin() + 4),
              (std::vector<uint8_t>{1, 0, 1, 0}));
}

// Indexes 99 and -1 are out of range and toggle nothing, so two entries end up enabled. Entry 0 is
// a pattern entry and entry 2 the 64 box; the expected lowest enabled index is 2. findBoxGrid(16,
// 16) finds entry 6, and no default box is 16 × 8.
TEST(TGridSettings, findsAndTogglesEntries) {
    TGridSettings grids;
    setDefaultGridEntries(grids);
    EXPECT_EQ(grids.getEnabledGridCount(), 0);
    EXPECT_EQ(grids.findLowestEnabledIndex(), -1);
    grids.toggleGridEntry(0);
    grids.toggleGridEntry(2);
    grids.toggleGridEntry(99);
    grids.toggleGridEntry(-1);
    EXPECT_EQ(grids.getEnabledGridCount(), 2);
    EXPECT_EQ(grids.findLowestEnabledIndex(), 2);
    EXPECT_EQ(grids.findBoxGrid(16, 16), grids.grids[6].get());
    EXPECT_EQ(grids.findBoxGrid(16, 8), nullptr);

    TGridSettings copy;
    // assign makes new entries: the pointers differ while flags and pattern cells are equal.
    copy.assign(grids);
    ASSERT_EQ(copy.grids.size(), 10u);
    EXPECT_NE(copy.grids[0].get(), grids.grids[0].get());
    EXPECT_TRUE(copy.grids[0]->enabled);
    EXPECT_EQ(copy.grids[0]->pattern, grids.grids[0]->pattern);
}
