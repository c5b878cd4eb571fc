// The shortcut dialogs in the whole program: opened from File > Keyboard
// Shortcuts and Help > Find Shortcuts of the real main window, driven by
// mouse and key events. On the xcb platform (scripts/screenshots.sh) a
// picture of the filtered list is taken as well.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apProgramMain.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apDlgFindKeyboardShortCuts.h"
#include "mainwindow/ui/apDlgKeyboardShortCuts.h"
#include "mainwindow/ui/apMainForm.h"
#include "platform/apSettingsStore.h"
#include "projectfile/prProjectManager.h"
#include "support/qvMenuDriver.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"

namespace shortcutDialogsProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// Ctrl+K as a stored shortcut value: 0x4000 marks Ctrl and 0x4B is the key code of K, so this
// equals 0x4000 | 'K'. Both the active set and the stored settings are checked against it.
constexpr TShortCut kCtrlK = 0x404B;

// Casts the active modal widget to the dialog type. It gives null while no modal is shown or while
// a modal of another type is shown, so it serves as the "is it shown yet" test passed to
// answerWhenShown.
template <class TWindow> QWidget* modalOf() {
    return qobject_cast<TWindow*>(QApplication::activeModalWidget());
}

// Selects the row of the command in a shortcut list.
bool selectRow(QTreeWidget* list, const std::string& name) {
    // Rows are matched by the command's index in the active set, not by their text. After a filter
    // is typed, only the rows left in the list are searched.
    const int32_t index = activeShortcuts().findByName(name).index;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (shortcutIndexOfRow(list, row) == index) {
            // The list takes the focus first, so that the click and the Ctrl+K that the caller
            // types next both reach it.
            list->setFocus();
            // Clicks the centre of the row's rectangle in viewport coordinates, selecting it as a
            // user would.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualItemRect(list->topLevelItem(row)).center());
            return true;
        }
    // The command is not among the rows, for example because the filter left it out; the caller
    // records this in its selected flag.
    return false;
}

// Uses QV_SCREENSHOT_DIR when it is set, otherwise the working directory. mkpath creates the
// folder if needed and is harmless when it already exists.
QString outputFile(const QString& name) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

class TShortcutDialogsInTheProgram : public qvtest::TScratchFolderTest {
protected:
    TShortcutDialogsInTheProgram() : TScratchFolderTest("qv_keys") {}
    void SetUp() override {
        ::chmod(FFolder.c_str(), 0700);
        fs::create_directories(FFolder / "docs");
        // QV_DOCS_PATH and XDG_CONFIG_HOME point into the scratch folder, so the program's
        // documents and settings land there.
        FDocs.set((FFolder / "docs").string());
        FConfig.set((FFolder / "config").string());
        // Resets the global settings store after XDG_CONFIG_HOME is set, before the preferences
        // below are written.
        TSettingsStore::resetGlobal();
        // Splash, startup tips, update check and a new project at start are all turned off. The
        // picture's project is then the only one, which the disabled-menu test relies on with its
        // count of 1.
        writeSettingsInteger("Preferences", "showSplashScreen", 0);
        writeSettingsInteger("Preferences", "showStartupTips", 0);
        writeSettingsInteger("Preferences", "checkForUpdates", 0);
        writeSettingsInteger("Preferences", "NewOnStartup", 0);
        // The instance socket lives in the scratch folder, apart from that of any other run.
        FOptions.socketPath = FFolder / "instance.socket";
        // A 32x24 indexed picture with a two-entry colour table, filled with index 1. Its path is
        // the file the program opens, and a failed save stops the test in SetUp.
        QImage picture(32, 24, QImage::Format_Indexed8);
        picture.setColorTable({qRgb(0, 0, 0), qRgb(200, 10, 10)});
        picture.fill(1);
        FPicture = (FFolder / "sprite.png").string();
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
    void TearDown() override { TSettingsStore::resetGlobal(); }

    // Runs the program with the picture open; the body runs once it is the
    // current project, and the program ends after it.
    int runWithPicture(const std::function<void(TMainForm&)>& body) {
        // The body is queued with a zero-time timer, so it runs from the event loop after the
        // shown handler has returned. The references it captures stay valid because runProgram
        // blocks until the loop exits.
        FOptions.onMainWindowShown = [&](TMainForm& form) {
            QTimer::singleShot(0, &form, [&] {
                // Waits up to 20000 ms for the post-start-up work and for the opened picture to
                // become the current project.
                if (qvtest::waitUntil(
                        [&] { return form.isPostStartUpDone() && getCurrentProject() != nullptr; }, 20000)) {
                    qvtest::waitFor(100);
                    body(form);
                } else {
                    ADD_FAILURE() << "the picture did not open";
                }
                // The loop is ended on success and on failure alike, so runProgram returns and the
                // test can check its result of 0.
                QApplication::exit(0);
            });
        };
        return runProgram({FPicture}, FOptions);
    }

    qvtest::TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    TProgramOptions FOptions;
    std::string FPicture;
};

// File > Keyboard Shortcuts: Ctrl+K typed on Close Project and OK; the menu
// shows the new key and the settings keep it. Help > Find Shortcuts then
// finds the command and Enter runs it: the project closes.
TEST_F(TShortcutDialogsInTheProgram, aKeyChangedInTheListAndTheCommandFoundAndRun) {
    // Results are gathered inside the run and checked after runProgram returns.
    bool listShown = false, findShown = false, selected = false;
    TShortCut active = 0, stored = 0;
    QString entryText;
    bool closed = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  for (const char* name : {"miKeyboradShortCuts", "shortcutFindShortcuts"}) {
                      ASSERT_NE(form.findAction(name), nullptr) << name;
                      EXPECT_TRUE(form.findAction(name)->isEnabled()) << name;
                  }
                  ASSERT_TRUE(form.hasCommand("miCloseProject"));
                  // The answer is registered before the menu entry is chosen, because the modal
                  // dialog's own loop runs inside that choice.
                  qvtest::answerWhenShown(&form, modalOf<TDlgKeyboardShortCuts>, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgKeyboardShortCuts*>(window);
                      listShown = true;
                      // The filter narrows the list first, so the row has to be found among the
                      // filtered rows.
                      QTest::keyClicks(dialog->editShortcutFilter, QStringLiteral("close project"));
                      selected = selectRow(dialog->ListViewShortCuts, "miCloseProject");
                      // Ctrl+K typed on the list with the row selected gives that command the new
                      // key; OK then keeps it.
                      QTest::keyClick(dialog->ListViewShortCuts, Qt::Key_K, Qt::ControlModifier);
                      QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miKeyboradShortCuts"}));
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
                  active = activeShortcuts().findByName("miCloseProject").shortCut;
                  entryText = form.findAction("miCloseProject")->text();
                  // A fresh set is built from the defaults and then updated from the user
                  // settings. This shows what was stored, not just what the in-memory set holds.
                  TKeyboardShortcuts fromSettings;
                  fromSettings.assign(defaultShortcuts());
                  fromSettings.updateFromUserSettings();
                  stored = fromSettings.findByName("miCloseProject").shortCut;

                  qvtest::answerWhenShown(&form, modalOf<TDlgFindKeyboardShortCuts>, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgFindKeyboardShortCuts*>(window);
                      findShown = true;
                      QTest::keyClicks(dialog->editShortcutFilter, QStringLiteral("close project"));
                      // Return in the filter field runs the found command, which closes the
                      // project; the wait below checks this.
                      QTest::keyClick(dialog->editShortcutFilter, Qt::Key_Return);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miHelp", "shortcutFindShortcuts"}));
                  closed = qvtest::waitUntil([] { return getCurrentProject() == nullptr; }, 10000);
              }),
              0);
    EXPECT_TRUE(listShown);
    EXPECT_TRUE(selected);
    EXPECT_EQ(active, kCtrlK);
    EXPECT_EQ(stored, kCtrlK);
    // The menu entry's text ends with a tab followed by the key's display text.
    EXPECT_TRUE(entryText.endsWith(QLatin1Char('\t') + QString::fromStdString(shortCutToDisplayText(kCtrlK))))
        << entryText.toStdString();
    EXPECT_TRUE(findShown);
    EXPECT_TRUE(closed);
}

// A command under a disabled menu: the find dialog closes and nothing runs.
TEST_F(TShortcutDialogsInTheProgram, aCommandUnderADisabledMenuDoesNotRun) {
    bool findShown = false, closedDialog = false;
    int projects = 0;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  auto* file = form.mainMenuBar->findChild<QMenu*>(QStringLiteral("miFile"));
                  ASSERT_NE(file, nullptr);
                  // Disabling the File menu's own action puts Close Project under a disabled menu.
                  // The action is enabled again at the end of the body.
                  file->menuAction()->setEnabled(false);
                  qvtest::answerWhenShown(&form, modalOf<TDlgFindKeyboardShortCuts>, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgFindKeyboardShortCuts*>(window);
                      findShown = true;
                      QTest::keyClicks(dialog->editShortcutFilter, QStringLiteral("close project"));
                      QTest::keyClick(dialog->editShortcutFilter, Qt::Key_Return);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miHelp", "shortcutFindShortcuts"}));
                  closedDialog =
                      qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
                  // Gives a wrongly run close command time to act before the projects are counted.
                  qvtest::waitFor(200);
                  // The picture's project is the only one, so 1 means nothing was closed.
                  projects = getProjectManager()->getCount();
                  file->menuAction()->setEnabled(true);
              }),
              0);
    EXPECT_TRUE(findShown);
    EXPECT_TRUE(closedDialog);
    EXPECT_EQ(projects, 1);
}

using TScreenshotShortcutDialogs = TShortcutDialogsInTheProgram;

// The list filtered by "ctrl  z", as the screen shows it.
TEST_F(TScreenshotShortcutDialogs, filteredShortcutList) {
    // Pictures need a real X display; on other platforms the test is skipped.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                     << ")";
    bool shot = false;
    int rows = 0;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  qvtest::answerWhenShown(&form, modalOf<TDlgKeyboardShortCuts>, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgKeyboardShortCuts*>(window);
                      QTest::keyClicks(dialog->editShortcutFilter, QStringLiteral("ctrl  z"));
                      // Rows are counted right after typing; the test only requires that the
                      // filter leaves at least one.
                      rows = dialog->ListViewShortCuts->topLevelItemCount();
                      // Lets the filtered list repaint before it is grabbed.
                      qvtest::waitFor(300);
                      // Only the dialog's own picture decides the result; the whole-screen grab
                      // below is saved unchecked.
                      shot = dialog->grab().save(outputFile("shortcut-list-filtered.png"));
                      QGuiApplication::primaryScreen()->grabWindow(0).save(
                          outputFile("shortcut-list-filtered-screen.png"));
                      // Cancel closes the dialog without keeping anything.
                      QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miKeyboradShortCuts"}));
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
              }),
              0);
    EXPECT_TRUE(shot);
    EXPECT_GT(rows, 0);
}

} // namespace shortcutDialogsProgramTest
