/*
 * Checks the default shortcut tables against fixed expectations. Every command name appears once,
 * and commands without a key belong to a shortCuts group. Chosen commands carry known key values,
 * and the default main menu holds each default under its listed menu. Each nonzero key turns into
 * display text that parses back to the same value. defaultOf is a linear search over
 * defaultShortCuts that records a failure and yields 0 for an absent name.
 */
#include "appframe/apDefaultShortCuts.h"
#include "appframe/laLanguageManagement.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qv {
namespace {

// A missing name records a failure and returns 0, so the caller's comparison against its nonzero
// expected value fails as well.
TShortCut defaultOf(const std::string& name) {
    for (const TDefaultShortCut& entry : defaultShortCuts()) {
        if (name == entry.commandName) return entry.shortCut;
    }
    ADD_FAILURE() << "no default for " << name;
    return 0;
}

TEST(TDefaultShortCuts, tablesHoldEveryCommandOnce) {
    // These are fixed counts of the renaming table and of keyed defaults, so adding or removing
    // entries means updating these numbers.
    EXPECT_EQ(renamedCommands().size(), 325u);
    std::set<std::string> commands;
    size_t withKey = 0;
    for (const TDefaultShortCut& entry : defaultShortCuts()) {
        EXPECT_TRUE(commands.insert(entry.commandName).second) << entry.commandName;
        // A command without a default key is listed only to be given one in the
        // shortcut dialog: it lives in a group of the hidden shortcut menu.
        if (entry.shortCut != 0)
            ++withKey;
        else
            EXPECT_TRUE(std::string(entry.menuName).starts_with("shortCuts")) << entry.commandName;
    }
    EXPECT_EQ(withKey, 257u);
    std::set<std::string> oldNames;
    // Each old name may appear only once in the renaming table.
    for (const TRenamedCommand& pair : renamedCommands())
        EXPECT_TRUE(oldNames.insert(pair.oldName).second) << pair.oldName;
}

TEST(TDefaultShortCuts, keyTextsBecomeShortCutValues) {
    // Expected 16-bit values, each with the key text it stands for. Ctrl+S (0x4053) and
    // Shift+Ctrl+S (0x6053) share the low byte and differ by 0x2000 in the modifier bits.
    const struct {
        const char* command;
        TShortCut value;
    } cases[] = {
        {"miSaveProject", 0x4053},                          // Ctrl+S
        {"miSaveModifiedProjects", 0x6053},                 // Shift+Ctrl+S
        {"miScrollFrameDown", 0xC034},                      // Ctrl+Alt+4
        {"shortCutTemporaryPipette", 0x4011},               // Ctrl alone
        {"shortCutTemporaryLayerMover", 0x8012},            // Alt alone
        {"shortCutTemporaryCanvasMover", 0x0020},           // Space
        {"shortCutTemporaryRelativeZoomTool", 0x4020},      // Ctrl+Space
        {"shortCutPipetteTool", 0x00BC},                    // VK_OEM_COMMA
        {"shortCutIncreasePaintModeValue", 0x20E2},         // Shift+VK_OEM_102
        {"shortCutSelectPreviousColor", 0x00DB},            // VK_OEM_4
        {"shortCutSelectNextColor", 0x00DD},                // VK_OEM_6
        {"shortCutDecreaseBrushSize", 0x20BD},              // Shift+VK_OEM_MINUS
        {"shortCutZoomIn", 0x00BB},                         // VK_OEM_PLUS
        {"shortCut1x1BrushRound", 0x00BE},                  // VK_OEM_PERIOD
        {"shortCutToggleZoomGrid8", 0xC077},                // Ctrl+Alt+F8
        {"shortCutOpenHelpTopic", 0x0070},                  // F1
        {"shortCutPreviousProject", 0x6009},                // Shift+Ctrl+Tab
        {"shortCutFillWithForegroundColor", 0x8008},        // Alt+Backspace
        {"shortCutFinishOperation", 0x000D},                // Enter
        {"shortCutCancelOperation", 0x001B},                // Esc
        {"miDeleteFrame", 0x402E},                          // Ctrl+Del
        {"shortCutTileLibraryInsertDuplicateTile", 0x202D}, // Shift+Ins
        {"shortCutCanvasBottom", 0x2023},                   // Shift+End
        {"shortCutRotateObjectClockwise5", 0x6027},         // Shift+Ctrl+Right
        {"miMarkEnd", 0x0030},                              // 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultOf(c.command), c.value) << c.command;
}

TEST(TDefaultShortCuts, menuHoldsEveryDefaultInItsMenu) {
    const std::unique_ptr<TMenu> menu = createDefaultMainMenu();
    TMenuItem& root = menu->getItems();
    for (const TDefaultShortCut& entry : defaultShortCuts()) {
        TMenuItem* item = root.find(entry.commandName);
        // ASSERT ends the test at the first missing item, because item is dereferenced on the
        // following lines.
        ASSERT_NE(item, nullptr) << entry.commandName;
        EXPECT_EQ(item->getShortCut(), entry.shortCut);
        EXPECT_EQ(item->getParent()->getName(), entry.menuName);
    }
    TMenuItem* other = root.find("miOtherShortcuts");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->getVisible());
    EXPECT_EQ(other->getParent(), &root);
    EXPECT_EQ(root.find("shortCutsLayersWindow")->getGroupIndex(), 17);
    TMenuItem* views3d = root.find("miEnable3DView");
    EXPECT_EQ(views3d->getGroupIndex(), 90);
    EXPECT_EQ(views3d->getParent()->getName(), "miProcessing");
    // The first top-level menus keep their order.
    EXPECT_EQ(root.getItem(0)->getName(), "miFile");
    EXPECT_EQ(root.getItem(1)->getName(), "miEdit");
}

TEST(TDefaultShortCuts, everyDefaultShowsATextThatReadsBack) {
    createTranslationMap();
    for (const TDefaultShortCut& entry : defaultShortCuts()) {
        if (entry.shortCut == 0) continue; // no default key
        const std::string text = shortCutToDisplayText(entry.shortCut);
        EXPECT_NE(text, "") << entry.commandName;
        // The lone modifiers show the modifier's name, which stands for two values.
        if ((entry.shortCut & 0xFF) >= 0x10 && (entry.shortCut & 0xFF) <= 0x12) continue;
        EXPECT_EQ(shortCutFromDisplayText(text), entry.shortCut) << entry.commandName << " " << text;
    }
}

} // namespace
} // namespace qv
