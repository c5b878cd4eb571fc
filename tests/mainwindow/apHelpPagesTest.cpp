/*
 * Checks that a window's class name maps to its help page whatever the letter case, that related
 * dialogs share one page, and that unknown windows, near-miss names and the empty string all fall
 * back to main.htm.
 */
#include "mainwindow/apHelpPages.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(THelpPages, windowsFindTheirPageWhateverTheLetterCase) {
    const struct {
        const char* window;
        const char* page;
    } cases[] = {
        // Two dialogs of one subject share a page.
        {"TDlgColorQuantization", "quantizeColorsDlg.htm"},
        {"TDlgReduceColors", "quantizeColorsDlg.htm"},
        {"tdlgpreferences", "preferencesDlg.htm"},
        {"TDLGPREFERENCES", "preferencesDlg.htm"},
        {"TMainForm", "workspace.htm"},
        {"TmagnifyWindow", "workspace.htm"},
        {"TDlgKeyboardShortCuts", "keyboardShortcutsDlg.htm"},
        {"TDlgShortcutChangedInfo", "keyboardShortcuts.htm"},
        {"TDlgTileSetWindowSettings", "tilePaletteDlg.htm"},
        {"TDlgEditAudioFile", "audioTrackSettingsDlg.htm"},
        // Windows without a page of their own, and names that are no window.
        {"TDlgIntro", "main.htm"},
        {"TDlgStartupTips", "main.htm"},
        {"TSplashWindow", "main.htm"},
        {"TDlgPreferencesX", "main.htm"},
        {"DlgPreferences", "main.htm"},
        {"", "main.htm"},
    };
    // Streaming the window name labels each failure, since this single test covers every case.
    for (const auto& c : cases) EXPECT_EQ(getHelpPage(c.window), c.page) << c.window;
}
