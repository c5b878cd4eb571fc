#include "appframe/apKeyboardShortCuts.h"

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "platform/apSettingsStore.h"
#include "support/qvSettingsFolderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Each test gets its own settings folder, an empty language folder, the
// built-in texts and the shortcuts of the default main menu.
class TShortcutsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        setLanguageFolderHook([this] { return FFolder; });
        setTextErrorSink([this](const std::string& message) { textErrors.push_back(message); });
        createTranslationMap();
        menu = createDefaultMainMenu();
        shortcuts.loadFromMenu(*menu);
    }
    void TearDown() override {
        freeTranslationMap();
        setTextErrorSink({});
        setLanguageFolderHook({});
        TSettingsFolderTest::TearDown();
        EXPECT_TRUE(textErrors.empty());
    }

    int32_t indexOf(const std::string& name) const {
        const int32_t index = shortcuts.findByName(name).index;
        EXPECT_GE(index, 0) << name;
        return index;
    }
    TShortCut valueOf(const std::string& name) const { return shortcuts.findByName(name).shortCut; }
    bool isDuplicate(const std::string& name) const {
        for (const TKeyboardShortcut& d : shortcuts.getDuplicates()) {
            if (d.name == name) return true;
        }
        return false;
    }

    std::vector<std::string> textErrors;
    std::unique_ptr<TMenu> menu;
    TKeyboardShortcuts shortcuts;
};

using TKeyboardShortcutsTest = TShortcutsTest;

TEST_F(TKeyboardShortcutsTest, defaultMenuGivesKnownDefaultsGroupsAndCaptions) {
    // Every command of the tables is in the set, those without a default key too.
    EXPECT_EQ(shortcuts.getCount(), int32_t(defaultShortCuts().size()));
    EXPECT_EQ(valueOf("shortCutReverseFrames"), 0);
    // A hidden item without a default key is in the set, so it can be given one.
    EXPECT_GE(shortcuts.findByName("shortCutToggleLayerLock").index, 0);
    EXPECT_EQ(valueOf("shortCutToggleLayerLock"), 0);
    EXPECT_EQ(valueOf("miSaveProject"), 0x4053);
    EXPECT_EQ(valueOf("shortCutTemporaryPipette"), 0x4011);
    EXPECT_EQ(valueOf("MISAVEPROJECT"), 0x4053); // names compare ignoring case
    EXPECT_EQ(shortcuts.findByName("noSuchCommand").index, -1);
    EXPECT_EQ(shortcuts.findByName("noSuchCommand").shortCut, 0);

    const TKeyboardShortcut save = shortcuts.findByName("miSaveProject");
    EXPECT_EQ(save.groupId, 0);
    EXPECT_EQ(save.parentHierarchyCaption, "Menu item miFile");
    EXPECT_EQ(save.fullHierarchyCaption, "Menu item miFile > miSaveProject");
    EXPECT_EQ(save.executionElement, menu->getItems().find("miSaveProject"));
    EXPECT_EQ(shortcuts.findByName("shortCutZoom1").parentHierarchyCaption,
              "Menu item miOtherShortcuts > shortCutsZoomLevels");

    const struct {
        const char* name;
        int32_t groupId;
        int32_t cycleId;
    } cases[] = {
        {"shortCutFlipcolors", 11, 0},
        {"shortCutQuickColorCopy", 12, 0},
        {"shortCutBrushContainerCopy", 13, 0},
        {"shortCutTileLibraryRemoveSelected", 14, 0},
        {"shortCutRotateObjectClockwise", 15, 0},
        {"shortCutMoveObjectUp", 16, 0},
        {"shortCutDeleteLayer", 17, 0},
        {"miEnable3DAnaglyphView", 90, 0},
        {"shortCutOvalSelection", 0, 100000},
        {"shortCutPaintDotted", 0, 100100},
        {"shortCutDrawLine", 0, 100200},
        {"shortCutDrawFilledRectangle", 0, 100300},
        {"shortCutDrawOval", 0, 100400},
        {"shortCutPickBrushMagicWand", 0, 100500},
    };
    for (const auto& c : cases) {
        const TKeyboardShortcut entry = shortcuts.findByName(c.name);
        EXPECT_EQ(entry.groupId, c.groupId) << c.name;
        EXPECT_EQ(entry.cycleId, c.cycleId) << c.name;
    }
    for (int32_t i = 0; i < shortcuts.getCount(); ++i) {
        EXPECT_EQ(shortcuts.getShortcut(i).index, i);
        EXPECT_EQ(shortcuts.getShortcut(i).allowExtraKeyOnly,
                  shortcuts.getShortcut(i).name.starts_with("shortCutTemporary") &&
                      shortcuts.getShortcut(i).name != "shortCutTemporaryRelativeZoomTool");
    }
}

TEST_F(TKeyboardShortcutsTest, cycleGroupMembersShareAKeyButClashWithOthers) {
    // M: two selection tools of one cycle group and the zoom tool.
    const TKeyboardShortcut rectangle = shortcuts.findByName("shortCutRectangularSelection");
    const TKeyboardShortcut oval = shortcuts.findByName("shortCutOvalSelection");
    const TKeyboardShortcut zoom = shortcuts.findByName("shortCutZoomTool");
    EXPECT_TRUE(isDuplicate("shortCutRectangularSelection"));
    EXPECT_TRUE(isDuplicate("shortCutOvalSelection"));
    EXPECT_TRUE(isDuplicate("shortCutZoomTool"));
    EXPECT_EQ(shortcuts.getDuplicate(rectangle).name, "shortCutZoomTool");
    EXPECT_EQ(shortcuts.getDuplicate(oval).name, "shortCutZoomTool");
    EXPECT_EQ(shortcuts.getDuplicate(zoom).name, "shortCutRectangularSelection");
    EXPECT_TRUE(shortcuts.hasDuplicate('M'));

    // Without the zoom tool on M the two selection tools are no duplicates.
    shortcuts.setShortCut(zoom.index, 0);
    EXPECT_FALSE(shortcuts.hasDuplicate('M'));
    EXPECT_FALSE(isDuplicate("shortCutOvalSelection"));

    // The pairs of the design that share a key in the main window.
    for (const char* name : {"miCopyMerged", "miCopyBrush", "miGrabFrameAsBrush", "miSelectAll",
                             "miPaintModeSelection", "shortCutLockPressure", "shortCutDrawLine",
                             "shortCutMovePixelSelection", "miFlipFramesHorizontal", "miDoubleBrushSizeX"})
        EXPECT_TRUE(isDuplicate(name)) << name;
    // Equal values in different groups do not clash.
    EXPECT_FALSE(isDuplicate("shortCutBrushContainerDelete"));
    EXPECT_FALSE(isDuplicate("miClearFrame"));
    EXPECT_FALSE(shortcuts.hasDuplicate(0));
    EXPECT_FALSE(shortcuts.hasDuplicate(0xC031)); // Ctrl+Alt+1
    EXPECT_EQ(shortcuts.findInDuplicated(0).index, -1);
    EXPECT_EQ(shortcuts.findInDuplicated(0x4041).shortCut, 0x4041);
}

TEST_F(TKeyboardShortcutsTest, everyConflictingPairIsRecorded) {
    // Ctrl+C clashes in the main window and, separately, in the brush
    // container; the later clash must be found as well as the first.
    shortcuts.setShortCut(indexOf("miCopyBrush"), 0x4043);
    shortcuts.setShortCut(indexOf("shortCutBrushContainerCut"), 0x4043);
    const TKeyboardShortcut copy = shortcuts.findByName("shortCutBrushContainerCopy");
    EXPECT_TRUE(isDuplicate("shortCutBrushContainerCopy"));
    EXPECT_EQ(shortcuts.getDuplicate(copy).name, "shortCutBrushContainerCut");
    EXPECT_EQ(shortcuts.getDuplicate(shortcuts.findByName("miCopyBrush")).name, "miCopySelectionToClipboard");
    // The palette editor's Ctrl+C has no partner in its group.
    EXPECT_EQ(shortcuts.getDuplicate(shortcuts.findByName("shortCutCopyColors")).index, -1);
    EXPECT_FALSE(isDuplicate("shortCutCopyColors"));
}

// Removing an entry moves the later ones up: the recorded conflicts follow,
// so that a choice between two of them changes the entries it names (it once
// gave the key to the entry that had moved into the old place).
TEST_F(TKeyboardShortcutsTest, recordedConflictsFollowWhenAnEntryIsRemoved) {
    ASSERT_TRUE(isDuplicate("shortCutDrawLine"));
    shortcuts.remove(shortcuts.getShortcut(0).name);
    for (const TKeyboardShortcut& d : shortcuts.getDuplicates()) {
        ASSERT_GE(d.index, 0) << d.name;
        EXPECT_EQ(shortcuts.getShortcut(d.index).name, d.name);
    }
    const TKeyboardShortcut line = shortcuts.findByName("shortCutDrawLine");
    const TKeyboardShortcut recorded = *std::find_if(
        shortcuts.getDuplicates().begin(), shortcuts.getDuplicates().end(),
        [](const TKeyboardShortcut& d) { return d.name == "shortCutDrawLine"; });
    shortcuts.redefine(recorded.index, line.shortCut);
    EXPECT_EQ(valueOf("shortCutDrawLine"), line.shortCut);
    EXPECT_FALSE(isDuplicate("shortCutDrawLine"));
    // A removed entry leaves no conflict behind.
    shortcuts.setShortCut(indexOf("miCopyBrush"), 0x4043);
    ASSERT_TRUE(isDuplicate("miCopyBrush"));
    shortcuts.remove("miCopyBrush");
    EXPECT_FALSE(isDuplicate("miCopyBrush"));
}

TEST_F(TKeyboardShortcutsTest, redefineClearsConflictsOutsideTheCycleGroup) {
    // Two tools of one cycle group may share R; the palette editor's R is
    // in a group of its own.
    shortcuts.redefine(indexOf("shortCutDrawFilledRectangle"), 'R');
    EXPECT_EQ(valueOf("shortCutDrawFilledRectangle"), 'R');
    EXPECT_EQ(valueOf("shortCutDrawRectangle"), 'R');
    EXPECT_EQ(valueOf("shortCutRampRGB"), 'R');
    EXPECT_FALSE(shortcuts.hasDuplicate('R'));

    // V is held by the line tool and the pixel-selection mover: both are
    // cleared for a tool of another cycle group.
    EXPECT_TRUE(shortcuts.hasDuplicate('V'));
    shortcuts.redefine(indexOf("shortCutDrawOval"), 'V');
    EXPECT_EQ(valueOf("shortCutDrawOval"), 'V');
    EXPECT_EQ(valueOf("shortCutDrawLine"), 0);
    EXPECT_EQ(valueOf("shortCutMovePixelSelection"), 0);
    EXPECT_FALSE(shortcuts.hasDuplicate('V'));
    EXPECT_EQ(valueOf("shortCutDrawFilledOval"), 0x2043); // same cycle group, other key

    // Only the entry's own group is touched.
    shortcuts.redefine(indexOf("shortCutFlipcolors"), 0x4041); // Ctrl+A in the palette editor
    EXPECT_EQ(valueOf("shortCutSelectallColors"), 0);
    EXPECT_EQ(valueOf("miSelectAll"), 0x4041);
    EXPECT_EQ(valueOf("shortCutSelectAllLayers"), 0x4041);

    // An index outside the list changes nothing.
    const TShortCut before = valueOf("miSaveProject");
    shortcuts.redefine(-1, 0x4053);
    shortcuts.redefine(shortcuts.getCount(), 0x4053);
    shortcuts.setShortCut(shortcuts.getCount(), 0);
    EXPECT_EQ(valueOf("miSaveProject"), before);
    // Redefining to none clears nothing else.
    shortcuts.redefine(indexOf("miUndo"), 0);
    EXPECT_EQ(valueOf("miUndo"), 0);
    EXPECT_EQ(valueOf("miRedo"), 0x4059);
}

TEST_F(TKeyboardShortcutsTest, migrationMovesRenamedEntriesAndTheirDefaults) {
    const std::string key = getSettingsRegistryKey();
    {
        TRegistryIniFile settings(key);
        settings.writeInteger("ShortCuts", "Up1", 0x4026);
        settings.writeInteger("ShortCuts", "D_Up1", 0x8026);
        settings.writeInteger("ShortCuts", "D_Left1", 0x8025); // default entry without its own entry
        // Two names of one renaming chain: the newer name's value wins.
        settings.writeInteger("ShortCuts", "Paintfull1", 0x0044);
        settings.writeInteger("ShortCuts", "miToolsPaintConinuous", 0x0045);
        settings.writeInteger("ShortCuts", "PaintSingle1", 0x0046);
        settings.updateFile();
    }
    TKeyboardShortcuts::migrateNames();
    {
        TRegistryIniFile settings(key);
        EXPECT_EQ(settings.readInteger("ShortCuts", "miScrollFrameUp", -1), 0x4026);
        EXPECT_EQ(settings.readInteger("ShortCuts", "D_miScrollFrameUp", -1), 0x8026);
        EXPECT_FALSE(settings.valueExists("ShortCuts", "Up1"));
        EXPECT_FALSE(settings.valueExists("ShortCuts", "D_Up1"));
        EXPECT_EQ(settings.readInteger("ShortCuts", "D_miScrollFrameLeft", -1), 0x8025);
        EXPECT_FALSE(settings.valueExists("ShortCuts", "miScrollFrameLeft"));
        EXPECT_EQ(settings.readInteger("ShortCuts", "shortCutPaintContinuous", -1), 0x0045);
        EXPECT_EQ(settings.readInteger("ShortCuts", "shortCutPaintDotted", -1), 0x0046);
        for (const char* gone : {"Paintfull1", "miToolsPaintConinuous", "PaintSingle1", "miToolsPaintDotted"})
            EXPECT_FALSE(settings.valueExists("ShortCuts", gone)) << gone;
        EXPECT_EQ(settings.readInteger("ShortCuts", "Version", 0), 1);

        // Once marked, old names are left alone.
        settings.writeInteger("ShortCuts", "Down1", 0x0028);
        settings.updateFile();
    }
    TKeyboardShortcuts::migrateNames();
    TRegistryIniFile settings(key);
    EXPECT_EQ(settings.readInteger("ShortCuts", "Down1", -1), 0x0028);
    EXPECT_FALSE(settings.valueExists("ShortCuts", "miScrollFrameDown"));

    // The moved value reaches the command.
    shortcuts.updateFromUserSettings();
    EXPECT_EQ(valueOf("miScrollFrameUp"), 0x4026);
    EXPECT_EQ(valueOf("shortCutPaintContinuous"), 0x0045);
}

TEST_F(TKeyboardShortcutsTest, exportThenImportChangesNothing) {
    shortcuts.setShortCut(indexOf("miSaveProject"), 0x6041);
    shortcuts.setShortCut(indexOf("miUndo"), 0);
    shortcuts.setShortCut(indexOf("shortCutNudge"), 0x5B);
    const fs::path file = FFolder / "keys.ini";
    qvtest::writeTextFile(file, "[Other]\nkeep=1\n\n[ShortCuts]\nmiSaveProject=1\n");
    ASSERT_EQ(shortcuts.exportToFile(file), "");
    const std::string content = qvtest::readTextFile(file);
    EXPECT_NE(content.find("[Other]\nkeep=1\n"), std::string::npos);
    EXPECT_NE(content.find("miSaveProject=24641\n"), std::string::npos);
    EXPECT_EQ(content.find("miSaveProject=1\n"), std::string::npos);
    EXPECT_NE(content.find("miUndo=0\n"), std::string::npos);
    EXPECT_EQ(content.find("D_"), std::string::npos);
    EXPECT_EQ(content.find("Version"), std::string::npos);

    std::vector<TShortCut> exported;
    for (int32_t i = 0; i < shortcuts.getCount(); ++i)
        exported.push_back(shortcuts.getShortcut(i).shortCut);
    ASSERT_EQ(shortcuts.importFromFile(file), "");
    for (int32_t i = 0; i < shortcuts.getCount(); ++i)
        EXPECT_EQ(shortcuts.getShortcut(i).shortCut, exported[static_cast<size_t>(i)]) << i;

    // A fresh set from the menu takes every exported value.
    TKeyboardShortcuts fresh;
    fresh.loadFromMenu(*menu);
    ASSERT_EQ(fresh.importFromFile(file), "");
    for (int32_t i = 0; i < fresh.getCount(); ++i)
        EXPECT_EQ(fresh.getShortcut(i).shortCut, exported[static_cast<size_t>(i)]) << i;
}

TEST_F(TKeyboardShortcutsTest, importTakesOldNamesAndSkipsWhatItCannotUse) {
    const fs::path file = FFolder / "old.ini";
    qvtest::writeTextFile(file, "\xEF\xBB\xBF[shortcuts]\r\n"
                                "Up1=16422\r\n"
                                "Z1=0\r\n"            // old name of a zoom level: clears it
                                "MoveViewleft=65\r\n" // new name differs from the command in case only
                                "Paintfull1=66\r\n"   // renamed twice: followed to the current name
                                "NoSuchCommand=5\r\n"
                                "miSaveProject=abc\r\n" // no number: keeps the value
                                "miUndo=70000\r\n"      // too large for a shortcut: keeps the value
                                "miRedo = 89 \r\n");
    ASSERT_EQ(shortcuts.importFromFile(file), "");
    EXPECT_EQ(valueOf("miScrollFrameUp"), 16422);
    EXPECT_EQ(valueOf("shortCutZoom1"), 0);
    EXPECT_EQ(valueOf("shortCutMoveViewLeft"), 65);
    EXPECT_EQ(valueOf("shortCutPaintContinuous"), 'B');
    EXPECT_EQ(valueOf("miSaveProject"), 0x4053);
    EXPECT_EQ(valueOf("miUndo"), 0x405A);
    EXPECT_EQ(valueOf("miRedo"), 89);

    // A missing file is an error; one without the section changes nothing.
    EXPECT_NE(shortcuts.importFromFile(FFolder / "missing.ini"), "");
    EXPECT_EQ(valueOf("miRedo"), 89);
    qvtest::writeTextFile(file, "[Other]\nmiRedo=1\n");
    EXPECT_EQ(shortcuts.importFromFile(file), "");
    EXPECT_EQ(valueOf("miRedo"), 89);
    // An error is reported as its text.
    EXPECT_NE(shortcuts.importFromFile(FFolder), "");
    EXPECT_NE(shortcuts.exportToFile(FFolder / "no" / "such" / "folder.ini"), "");
}

TEST_F(TKeyboardShortcutsTest, settingsKeepUserValuesBesideDefaults) {
    TKeyboardShortcuts defaults;
    defaults.loadFromMenu(*menu);
    shortcuts.setShortCut(indexOf("miSaveProject"), 0x6041);
    shortcuts.saveAsUserSettings();
    defaults.saveDefault();
    {
        TRegistryIniFile settings(getSettingsRegistryKey());
        EXPECT_EQ(settings.readInteger("ShortCuts", "miSaveProject", -1), 0x6041);
        EXPECT_EQ(settings.readInteger("ShortCuts", "D_miSaveProject", -1), 0x4053);
        settings.writeString("ShortCuts", "miUndo", "not a number");
        settings.updateFile();
    }
    TKeyboardShortcuts active;
    active.assign(defaults);
    active.updateFromUserSettings();
    EXPECT_EQ(active.findByName("miSaveProject").shortCut, 0x6041);
    EXPECT_EQ(active.findByName("miUndo").shortCut, 0x405A);
    EXPECT_EQ(active.findByName("shortCutOvalSelection").cycleId, 100000);
}

TEST_F(TKeyboardShortcutsTest, unchangedValuesFollowChangedDefaults) {
    // The last start had other defaults for two commands; the user kept one
    // of them and changed the other.
    {
        TRegistryIniFile settings(getSettingsRegistryKey());
        settings.writeInteger("ShortCuts", "D_miLoadProject", 0x404F);
        settings.writeInteger("ShortCuts", "miLoadProject", 0x404F);
        settings.writeInteger("ShortCuts", "D_miCloseProject", 0x4051);
        settings.writeInteger("ShortCuts", "miCloseProject", 0x4052);
        settings.updateFile();
    }
    TKeyboardShortcuts defaults;
    defaults.loadFromMenu(*menu);
    shortcuts.updateFromUserSettings();
    const std::vector<TModifiedDefaultShortcut> changed =
        shortcuts.getUnchangedShortcutsHavingNewDefaults(defaults);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].name, "miLoadProject");
    EXPECT_EQ(changed[0].previousShortCut, 0x404F);
    EXPECT_EQ(changed[0].newShortCut, 0x404C);
    EXPECT_EQ(changed[0].fullHierarchyCaption, "Menu item miFile > miLoadProject");

    EXPECT_TRUE(shortcuts.overrideUnchangedWithNewDefaults(defaults));
    EXPECT_EQ(valueOf("miLoadProject"), 0x404C);
    EXPECT_EQ(valueOf("miCloseProject"), 0x4052);
    // Now the value differs from the stored old default: nothing more to do.
    EXPECT_FALSE(shortcuts.overrideUnchangedWithNewDefaults(defaults));
}

TEST_F(TKeyboardShortcutsTest, menuItemsBecomeEntriesOnlyWhenTheyAreCommands) {
    TMenu own;
    TMenuItem& file = own.getItems().add("miFile", "&File");
    file.add("miOpen", "&Open", 0x404F).setHint("Opens a file");
    file.add("miSeparator", "-");
    file.add("miHidden", "Hidden", 0x4048).setVisible(false);
    TMenuItem& recent = file.add("miRecent", "Recent");
    recent.setTag(-1);
    recent.add("miRecent1", "one.qvp", 0x4031);
    TMenuItem& skipped = file.add("miTools", "Tools");
    skipped.setTag(1);
    skipped.setGroupIndex(5);
    TMenuItem& palette = skipped.add("miPalette", "&Palette");
    palette.setGroupIndex(11);
    palette.add("miFlip", "F&lip", 'X');
    file.add("miEmptyRecent", "Nothing").setTag(-1);

    TKeyboardShortcuts set;
    set.loadFromMenu(own);
    ASSERT_EQ(set.getCount(), 3);
    EXPECT_EQ(set.getShortcut(0).name, "miOpen");
    EXPECT_EQ(set.getShortcut(0).caption, "Open");
    EXPECT_EQ(set.getShortcut(0).fullHierarchyCaption, "Menu item File > Open");
    EXPECT_EQ(set.getShortcut(1).name, "miFlip");
    EXPECT_EQ(set.getShortcut(1).parentHierarchyCaption, "Menu item File > Palette");
    EXPECT_EQ(set.getShortcut(1).groupId, 11);
    EXPECT_EQ(set.getShortcut(2).name, "miEmptyRecent");

    // Re-adding an item replaces its entry.
    palette.add("miGray", "Gray", 'G');
    set.addFromMenuItem(palette, true);
    ASSERT_EQ(set.getCount(), 4);
    EXPECT_EQ(set.getShortcut(1).name, "miEmptyRecent");
    EXPECT_EQ(set.getShortcut(2).name, "miFlip");
    EXPECT_EQ(set.getShortcut(3).name, "miGray");
    EXPECT_EQ(set.getShortcut(3).index, 3);
    set.addFromMenuItem(*own.getItems().find("miFlip"), true);
    EXPECT_EQ(set.findByName("miFlip").index, 3);
    EXPECT_EQ(set.getShortcut(2).name, "miGray");

    // Storing puts the values into the menu and notes Windows-key use.
    set.setShortCut(set.findByName("miOpen").index, 0x5B);
    own.getItems().find("miHidden")->setShortCut(0x4048);
    set.storeToMenu(own);
    EXPECT_TRUE(set.requiresExtraKeyUsage());
    EXPECT_EQ(own.getItems().find("miOpen")->getShortCut(), 0x5B);
    EXPECT_EQ(own.getItems().find("miHidden")->getShortCut(), 0);
    EXPECT_EQ(own.getItems().find("miRecent1")->getShortCut(), 0x4031);
    set.setShortCut(set.findByName("miOpen").index, 0x404F);
    set.storeToMenu(own);
    EXPECT_FALSE(set.requiresExtraKeyUsage());
}

TEST_F(TKeyboardShortcutsTest, textSearchNeedsEveryWord) {
    auto names = [this](const std::string& words) {
        std::vector<std::string> result;
        for (const TKeyboardShortcut& entry : shortcuts.findByText(words))
            result.push_back(entry.name);
        return result;
    };
    EXPECT_EQ(shortcuts.findByText("").size(), static_cast<size_t>(shortcuts.getCount()));
    EXPECT_EQ(shortcuts.findByText("   ").size(), static_cast<size_t>(shortcuts.getCount()));
    EXPECT_EQ(names("  zoomlevels    zoom10 "), std::vector<std::string>{"shortCutZoom10"});
    EXPECT_EQ(names("misaveproject ctrl+s"), std::vector<std::string>{"miSaveProject"});
    EXPECT_TRUE(names("miSaveProject nothingLikeThis").empty());
}

TEST_F(TKeyboardShortcutsTest, matchesComparesTheNamedCommandsValue) {
    EXPECT_TRUE(shortcuts.matches("miSaveProject", 0x4053));
    EXPECT_TRUE(shortcuts.matches("miSaveProject", 'S', TShiftState{TShiftStateItem::ssCtrl}));
    EXPECT_FALSE(shortcuts.matches("miSaveProject", 'S', TShiftState{TShiftStateItem::ssShift}));
    // An unknown name has no shortcut, and no shortcut matches no key.
    EXPECT_FALSE(shortcuts.matches("noSuchCommand", 0));
    EXPECT_TRUE(shortcuts.matchesAny({"miUndo", "miRedo"}, 0x4059));
    EXPECT_FALSE(shortcuts.matchesAny({}, 0x4059));
    EXPECT_EQ(shortcuts.findByShortcut(0x2E, 13).name, "shortCutBrushContainerDelete");
    EXPECT_EQ(shortcuts.findByShortcut(0x2E, -1).name, "miClearFrame");
    EXPECT_EQ(shortcuts.findByShortcut(0x2E, 12).index, -1);
}

TEST_F(TKeyboardShortcutsTest, aCommandWithoutAShortcutMatchesNothing) {
    const int32_t index = shortcuts.findByName("miSaveProject").index;
    shortcuts.setShortCut(index, 0);
    for (uint32_t value = 0; value <= 0xFFFF; ++value)
        ASSERT_FALSE(shortcuts.matches("miSaveProject", static_cast<TShortCut>(value))) << value;
    for (const uint16_t key : {uint16_t(0), uint16_t(0x100), uint16_t(0x153), uint16_t(0xFFFF)}) {
        EXPECT_FALSE(shortcuts.matches("miSaveProject", key, TShiftState{})) << key;
        EXPECT_FALSE(shortcuts.matches("miSaveProject", key, TShiftState{TShiftStateItem::ssCtrl})) << key;
    }
    EXPECT_FALSE(shortcuts.matchesAny({"miSaveProject", "noSuchCommand"}, 0));
    // Other commands still match their keys.
    EXPECT_TRUE(shortcuts.matchesAny({"miSaveProject", "miUndo"}, 0x405A));
}

TEST_F(TKeyboardShortcutsTest, processWideSetsExistBetweenStartAndEnd) {
    EXPECT_THROW(activeShortcuts(), std::logic_error);
    createShortcutSets();
    defaultShortcuts().loadFromMenu(*menu);
    activeShortcuts().assign(defaultShortcuts());
    EXPECT_EQ(activeShortcuts().findByName("miSaveProject").shortCut, 0x4053);
    EXPECT_TRUE(activeShortcuts().hasDuplicate('M'));
    freeShortcutSets();
    EXPECT_THROW(defaultShortcuts(), std::logic_error);
}

} // namespace
} // namespace qv
