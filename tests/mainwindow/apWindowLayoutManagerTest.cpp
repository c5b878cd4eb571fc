/*
 * Tests TWindowLayoutManager in three ways: its in-memory operations (add, update, rename, remove,
 * move, assign), its round trip through the settings store, and its handling of damaged, older or
 * unwritable settings. positionsOf builds different positions from each seed, and sameLayouts
 * compares two layout lists entry by entry. The fixture writes raw values straight into the
 * settings file so that load meets them as if another run had stored them. Before any read meant
 * to come from disk, the tests call TSettingsStore::resetGlobal so that nothing cached from the
 * write answers instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "mainwindow/apWindowLayoutManager.h"
#include "platform/apSettingsStore.h"
#include "support/qvSettingsFolderTest.h"

namespace {

using namespace qv;

// Every field follows from the seed. For seed 2 and window 1 it gives left 21, top 13, width 103
// and height 65; visible is false because (2+1) is odd, and pinned is true because (2+1)%3 is 0.
// Only window 0 gets a state other than normal, and window 0 is never pinned.
TAppWindowPositions positionsOf(int32_t seed) {
    TAppWindowPositions positions;
    for (int32_t i = 0; i < cLayoutWindowCount; ++i) {
        TWindowPositionSettings& p = positions.of(TLayoutWindow(i));
        p.left = seed * 10 + i;
        p.top = seed * 7 - i;
        p.width = 100 + seed + i;
        p.height = 60 + seed + 2 * i;
        p.visible = (seed + i) % 2 == 0;
        p.pinned = i > 0 && (seed + i) % 3 == 0;
        p.state = i == 0 ? TWindowState(seed % 3) : TWindowState::wsNormal;
    }
    return positions;
}

// State is compared window by window on top of equals, so layouts whose states differ fail,
// whatever equals covers.
bool sameLayouts(const std::vector<TWindowLayout>& a, const std::vector<TWindowLayout>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].shortCut != b[i].shortCut) return false;
        if (!a[i].windowPositions.equals(b[i].windowPositions)) return false;
        for (int32_t w = 0; w < cLayoutWindowCount; ++w)
            if (a[i].windowPositions.of(TLayoutWindow(w)).state !=
                b[i].windowPositions.of(TLayoutWindow(w)).state)
                return false;
    }
    return true;
}

class TWindowLayoutManagerStore : public qvtest::TSettingsFolderTest {
protected:
    // updateFile flushes each value at once, so a manager that loads afterwards reads it from the
    // file.
    static void write(const std::string& section, const std::string& key, const std::string& value) {
        TRegistryIniFile ini(getSettingsRegistryKey());
        ini.writeString(section, key, value);
        ini.updateFile();
    }
    // A layout entry with a valid main window, as the writer writes it.
    static void writeEntry(int32_t index, const std::string& name, int32_t mainWidth, int32_t mainHeight) {
        // Keys take the form "layout_<index>.<field>", for example "layout_3.window.main.width";
        // only the name and the main window size are written.
        const std::string prefix = "layout_" + std::to_string(index) + ".";
        write("WindowLayouts", prefix + "name", name);
        write("WindowLayouts", prefix + "window.main.width", std::to_string(mainWidth));
        write("WindowLayouts", prefix + "window.main.height", std::to_string(mainHeight));
    }
};

TEST(TWindowLayoutManager, operationsKeepNamesShortcutsAndAssignments) {
    TWindowLayoutManager manager;
    const std::string def = TWindowLayoutManager::getDefaultLayoutName();
    ASSERT_EQ(def, "Default");
    EXPECT_TRUE(manager.isDefaultActive());
    manager.setDefaultLayout(positionsOf(1));
    manager.add("Paint", positionsOf(2));
    manager.add("paint", positionsOf(3)); // names differ in case: two layouts
    ASSERT_EQ(manager.getLayouts().size(), 3u);
    // Keys go to the layouts in list order: the default, "Paint", then "paint", so "paint", third
    // in the list, gets 0x4033.
    manager.updateShortCuts({0x4031, 0x4032, 0x4033, 0x4034});
    EXPECT_EQ(manager.get("paint").shortCut, 0x4033);

    // Adding under a stored name replaces the positions, the key stays.
    manager.add("Paint", positionsOf(9));
    EXPECT_EQ(manager.getLayouts().size(), 3u);
    EXPECT_TRUE(manager.get("Paint").windowPositions.equals(positionsOf(9)));
    // Adding under an existing name keeps the layout's key, which is still the second one.
    EXPECT_EQ(manager.get("Paint").shortCut, 0x4032);
    manager.update("Paint", positionsOf(4));
    EXPECT_TRUE(manager.get("Paint").windowPositions.equals(positionsOf(4)));
    manager.update("Missing", positionsOf(4));
    EXPECT_FALSE(manager.exists("Missing"));

    // Renaming follows every assignment; an existing new name is refused.
    manager.setSelectedLayoutName("Paint");
    manager.setTileMapProjectLayoutName("Paint");
    manager.setFontProjectLayoutName("Paint");
    // "paint" already exists, since names are case sensitive, so this rename is refused and
    // "Paint" stays.
    manager.update(std::string("Paint"), std::string("paint"));
    EXPECT_TRUE(manager.exists("Paint"));
    // This rename succeeds and carries the selected, tile map and font assignments over to the new
    // name.
    manager.update(std::string("Paint"), std::string("Tiles"));
    EXPECT_FALSE(manager.exists("Paint"));
    EXPECT_EQ(manager.getSelectedLayoutName(), "Tiles");
    EXPECT_EQ(manager.getTileMapProjectLayoutName(), "Tiles");
    EXPECT_EQ(manager.getFontProjectLayoutName(), "Tiles");
    EXPECT_FALSE(manager.isDefaultActive());
    EXPECT_EQ(manager.getSelectedLayout().name, "Tiles");

    // Removing any layout makes the default the selected one.
    manager.remove("paint");
    EXPECT_EQ(manager.getSelectedLayoutName(), def);
    EXPECT_TRUE(manager.isDefaultActive());
    // An unknown name gives an empty layout rather than an error, with no name and invalid
    // positions.
    EXPECT_EQ(manager.get("nothing").name, "");
    EXPECT_FALSE(manager.get("nothing").windowPositions.isValid());

    // A selected name that names nothing gives the default layout.
    manager.setSelectedLayoutName("gone");
    EXPECT_EQ(manager.getSelectedLayout().name, def);

    // update(layout) adds a missing layout, ignores an unnamed one.
    TWindowLayout added;
    added.name = "Added";
    added.shortCut = 0x4035;
    added.windowPositions = positionsOf(5);
    manager.update(added);
    manager.update(TWindowLayout{});
    // The list is now the default, "Tiles" and "Added"; the unnamed layout added nothing.
    ASSERT_EQ(manager.getLayouts().size(), 3u);
    EXPECT_EQ(manager.getLayouts().back().shortCut, 0x4035);

    // move(2, 0) brings the last entry to the front. Index 3 is past the end of three layouts and
    // -1 is before the start, so both are refused.
    EXPECT_TRUE(manager.move(2, 0));
    EXPECT_EQ(manager.getLayouts().front().name, "Added");
    EXPECT_FALSE(manager.move(0, 3));
    EXPECT_FALSE(manager.move(-1, 0));

    TWindowLayoutManager copy;
    copy.assign(manager);
    EXPECT_TRUE(sameLayouts(copy.getLayouts(), manager.getLayouts()));
    EXPECT_EQ(copy.getTileMapProjectLayoutName(), "Tiles");
}

// Whatever layouts are written read back the same, in the same order.
TEST_F(TWindowLayoutManagerStore, writtenLayoutsReadBackTheSame) {
    // The fixed seed makes every run repeat the same rounds. A count of 0 covers writing and
    // reading an empty list.
    std::mt19937 random(20261214);
    for (int round = 0; round < 12; ++round) {
        TWindowLayoutManager written;
        const int32_t count = int32_t(random() % 12);
        for (int32_t i = 0; i < count; ++i) {
            // Names drawn from 1000 values can repeat; add then replaces the earlier entry, so the
            // list may hold fewer layouts than count. Odd entries carry an ampersand so that a
            // special character makes the round trip.
            const std::string name = "Layout " + std::to_string(random() % 1000) + (i % 2 ? " &x" : "");
            written.add(name, positionsOf(int32_t(random() % 500)));
        }
        std::vector<TShortCut> keys;
        for (int32_t i = 0; i < count; ++i)
            keys.push_back(TShortCut(random() % 0x10000));
        written.updateShortCuts(keys);
        written.setTileMapProjectLayoutName(count ? written.getLayouts().front().name : "");
        // The font layout name has non-ASCII bytes, to check that the stored text survives
        // unchanged.
        written.setFontProjectLayoutName("font \xC3\xA4");
        ASSERT_EQ(written.saveAll(), "");
        // Drops the cached store, so that read loads what saveAll put in the file.
        TSettingsStore::resetGlobal();
        TWindowLayoutManager read;
        ASSERT_EQ(read.load(), "");
        EXPECT_TRUE(sameLayouts(read.getLayouts(), written.getLayouts())) << "round " << round;
        EXPECT_EQ(read.getTileMapProjectLayoutName(), written.getTileMapProjectLayoutName());
        EXPECT_EQ(read.getFontProjectLayoutName(), written.getFontProjectLayoutName());
        // Only the layouts and the two project assignments are stored, so a fresh load starts on
        // the default.
        EXPECT_TRUE(read.isDefaultActive()) << "the selected layout is not stored";
    }
}

// Saving one layout rewrites its entry only; the others stay as stored.
TEST_F(TWindowLayoutManagerStore, savingOneLayoutWritesOnlyItsEntry) {
    TWindowLayoutManager manager;
    manager.add("A", positionsOf(1));
    manager.add("B", positionsOf(2));
    ASSERT_EQ(manager.saveAll(), "");
    manager.update("A", positionsOf(7));
    manager.update("B", positionsOf(8));
    // Both layouts changed in memory but only B is saved, so A must read back with the positions
    // saveAll stored earlier.
    ASSERT_EQ(manager.save("B"), "");
    TSettingsStore::resetGlobal();
    TWindowLayoutManager read;
    read.load();
    EXPECT_TRUE(read.get("A").windowPositions.equals(positionsOf(1)));
    EXPECT_TRUE(read.get("B").windowPositions.equals(positionsOf(8)));
}

// Damaged or hostile values give sane layouts and never a long load.
TEST_F(TWindowLayoutManagerStore, damagedSectionLoadsWhatIsSane) {
    // The count key is written under the name the reader uses, with the largest int32 value;
    // loading must stay quick and keep only the sane entries up to its cap.
    write("WindowLayouts", "numberOfLayous", "2147483647");
    writeEntry(0, "Wide", 9000, 300);
    write("WindowLayouts", "layout_0.window.layers.height", "-40");
    write("WindowLayouts", "layout_0.window.layers.left", "-2147483648");
    write("WindowLayouts", "layout_0.window.main.state", "77");
    write("WindowLayouts", "layout_0.shortCut", "70000");
    write("WindowLayouts", "layout_0.window.main.top", "twelve");
    // Index 5000, further down, lies beyond the cap and is never read, so only "Wide" and "Fine"
    // remain.
    writeEntry(1, "", 400, 300);     // no name: skipped
    writeEntry(2, "Small", 50, 300); // main window too narrow: skipped
    writeEntry(3, "Low", 400, 50);   // too low: skipped
    writeEntry(4, "Fine", 400, 300);
    write("WindowLayouts", "layout_4.shortCut", "16433");
    writeEntry(5000, "Beyond the cap", 400, 300);
    TWindowLayoutManager manager;
    EXPECT_EQ(manager.load(), "");
    ASSERT_EQ(manager.getLayouts().size(), 2u);
    const TWindowLayout wide = manager.get("Wide");
    // Each damaged value gets its own repair: the width 9000 is clamped to 8192 and the
    // non-numeric top reads as 0.
    EXPECT_EQ(wide.windowPositions.main.width, 8192);
    EXPECT_EQ(wide.windowPositions.main.top, 0);
    // State 77 falls back to normal, the height -40 becomes 0, the extreme left value is kept as
    // written, and the shortcut 70000 reads as 0.
    EXPECT_EQ(wide.windowPositions.main.state, TWindowState::wsNormal);
    EXPECT_EQ(wide.windowPositions.layers.height, 0);
    EXPECT_EQ(wide.windowPositions.layers.left, INT32_MIN);
    EXPECT_EQ(wide.shortCut, 0);
    EXPECT_EQ(manager.get("Fine").shortCut, 16433);

    // A negative or non-numeric count leaves the manager with no layouts at all.
    for (const char* count : {"-5", "many"}) {
        write("WindowLayouts", "numberOfLayous", count);
        TWindowLayoutManager none;
        none.load();
        EXPECT_TRUE(none.isEmpty()) << count;
    }
}

TEST_F(TWindowLayoutManagerStore, olderWindowSectionIsTakenOverOnce) {
    // Writes all seven windows of one numbered set. Despite its name, mainVisible sets the
    // visibility of every window in the set. The stored window state 2 shows up as maximized.
    const auto olderSet = [](int set, int left, bool mainVisible) {
        for (const char* window : {"main", "magnify", "animationWindow", "layers", "brushContainer",
                                   "toolOptions", "floatingPalette"}) {
            const std::string prefix = std::string(window) + "_" + std::to_string(set);
            write("Windows", prefix + ".left", std::to_string(left));
            write("Windows", prefix + ".top", "20");
            write("Windows", prefix + ".width", "300");
            write("Windows", prefix + ".height", "200");
            write("Windows", prefix + ".windowState", "2");
            write("Windows", prefix + ".visible", mainVisible ? "1" : "0");
        }
    };
    olderSet(1, 10, true);
    olderSet(2, 40, true);
    write("ShortCuts", "RestorePrositionSizesZoom1", "16433");
    write("ShortCuts", "RestorePositionSizes2", "16434");
    write("ShortCuts", "miExit", "16465");
    {
        TWindowLayoutManager manager;
        EXPECT_EQ(manager.load(), "");
        // Set 1 becomes "Default" and set 2 "Alternative", each with the key read from its
        // shortcut entry. tilePalette has no values in the older section, so its width stays 0.
        ASSERT_EQ(manager.getLayouts().size(), 2u);
        const TWindowLayout first = manager.getLayouts()[0];
        EXPECT_EQ(first.name, "Default");
        EXPECT_EQ(first.shortCut, 16433);
        EXPECT_EQ(first.windowPositions.preview.left, 10);
        EXPECT_EQ(first.windowPositions.main.state, TWindowState::wsMaximized);
        EXPECT_EQ(first.windowPositions.tilePalette.width, 0);
        EXPECT_EQ(manager.getLayouts()[1].name, "Alternative");
        EXPECT_EQ(manager.getLayouts()[1].shortCut, 16434);
        EXPECT_EQ(manager.getLayouts()[1].windowPositions.layers.left, 40);
    }
    TSettingsStore::resetGlobal();
    TRegistryIniFile ini(getSettingsRegistryKey());
    // After the takeover the older section and both layout shortcut keys are gone, while other
    // shortcuts such as miExit stay.
    EXPECT_FALSE(ini.sectionExists("Windows"));
    EXPECT_FALSE(ini.valueExists("ShortCuts", "RestorePrositionSizesZoom1"));
    EXPECT_FALSE(ini.valueExists("ShortCuts", "RestorePositionSizes2"));
    EXPECT_EQ(ini.readInteger("ShortCuts", "miExit", 0), 16465);
    // The next start reads the new section.
    TWindowLayoutManager again;
    again.load();
    EXPECT_EQ(again.getLayouts().size(), 2u);

    // A second set like the first, or one with a hidden main window, is no layout.
    ini.eraseSection("WindowLayouts");
    ini.updateFile();
    olderSet(1, 10, true);
    olderSet(2, 10, true);
    TWindowLayoutManager same;
    same.load();
    // A second set equal to the first adds no layout.
    EXPECT_EQ(same.getLayouts().size(), 1u);
    olderSet(1, 10, true);
    olderSet(2, 90, false);
    TWindowLayoutManager hidden;
    hidden.load();
    // A second set whose windows are hidden adds no layout either.
    EXPECT_EQ(hidden.getLayouts().size(), 1u);
}

// A write that fails is reported, never passed as done, and what stands in
// the settings file's place is kept.
TEST_F(TWindowLayoutManagerStore, failedWriteIsReported) {
    TWindowLayoutManager manager;
    manager.add("Kept", positionsOf(1));
    ASSERT_EQ(manager.saveAll(), "");
    const std::filesystem::path file = TSettingsStore::global().fileOfKey(getSettingsRegistryKey());
    TSettingsStore::resetGlobal();
    // A directory now stands where the settings file was, so every later write to it fails.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "inside");
    manager.add("Lost", positionsOf(2));
    // Both saving all layouts and saving one return a non-empty error text.
    EXPECT_NE(manager.saveAll(), "");
    EXPECT_NE(manager.save("Kept"), "");
    // The failed writes must not replace or remove the directory standing at the file path.
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
    std::filesystem::remove_all(file);
}

} // namespace
