// The help key and the Help menu in the whole program: F1 opens the page of
// the window it is pressed in (the main window, a modal dialog), not in the
// keyboard shortcut dialog; the Help menu's entries open their pages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <fstream>
#include <string>
#include <vector>

#include "appframe/apHelpLinks.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "mainwindow/ui/apDlgKeyboardShortCuts.h"
#include "mainwindow/ui/apDlgPreferences.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "platform/apSettingsStore.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

class THelpInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    THelpInTheProgram() : TMainWindowProgramTest("qv-help-ui") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(16, 16, QImage::Format_Indexed8);
        picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        picture.fill(1);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
        FHelp = FFolder / "help";
        fs::create_directories(FHelp);
        for (const char* page : {"main.htm", "workspace.htm", "preferencesDlg.htm"})
            std::ofstream(FHelp / page) << "<html></html>";
        setLocalHelpFolder(FHelp);
        setWebSiteHelpSource([] { return false; });
        setOpenUrlHook([this](const std::string& url) {
            FOpened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        setOpenUrlHook(nullptr);
        setWebSiteHelpSource(nullptr);
        setLocalHelpFolder({});
        TMainWindowProgramTest::TearDown();
    }
    std::string page(const char* name) const { return "file://" + (FHelp / name).string(); }

    fs::path FHelp;
    std::vector<std::string> FOpened;
};

// Where a key pressed in a dialog that has just opened goes: the widget of the
// dialog that has the focus. On a loaded machine the dialog may be shown a
// moment before the focus moves into it; the key waits for that (a key sent
// to the window below would open that window's page instead, and the test
// would wait for a dialog that never closes).
QWidget* helpKeyTargetIn(QWidget* dialog) {
    const auto inDialog = [dialog] {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && (focus == dialog || dialog->isAncestorOf(focus));
    };
    qvtest::waitUntil(inDialog, 3000);
    return inDialog() ? QApplication::focusWidget() : dialog;
}

TEST_F(THelpInTheProgram, helpKeyOpensThePageOfTheWindowItIsPressedIn) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // On the canvas: the main window's page.
                  QWidget* canvas = form.getProjects().getWorkView()->getPaintBox();
                  canvas->setFocus();
                  QTest::keyClick(canvas, Qt::Key_F1);
                  qvtest::waitUntil([&] { return !FOpened.empty(); }, 3000);
                  EXPECT_EQ(FOpened, std::vector<std::string>{page("workspace.htm")});

                  // In the preferences dialog, opened from its menu entry: its
                  // own page; the dialog stays open.
                  FOpened.clear();
                  bool dialogStayed = false;
                  qvtest::answerWhenShown(
                      &form, [] { return qobject_cast<QWidget*>(QApplication::activeModalWidget()); },
                      [&](QWidget* dialog) {
                          QTest::keyClick(helpKeyTargetIn(dialog), Qt::Key_F1);
                          dialogStayed = dialog->isVisible();
                          QTest::keyClick(dialog, Qt::Key_Escape);
                      });
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miPreferences"}));
                  EXPECT_TRUE(qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
                  EXPECT_TRUE(dialogStayed);
                  EXPECT_EQ(FOpened, std::vector<std::string>{page("preferencesDlg.htm")});

                  // In the keyboard shortcut dialog the key is left to the
                  // dialog (a user may be giving it to a command).
                  FOpened.clear();
                  bool sawShortcutDialog = false;
                  qvtest::answerWhenShown(
                      &form, [] { return qobject_cast<TDlgKeyboardShortCuts*>(QApplication::activeModalWidget()); },
                      [&](QWidget* dialog) {
                          sawShortcutDialog = true;
                          QTest::keyClick(helpKeyTargetIn(dialog), Qt::Key_F1);
                          qvtest::waitFor(200);
                          dialog->close();
                      });
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miKeyboradShortCuts"}));
                  EXPECT_TRUE(qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
                  EXPECT_TRUE(sawShortcutDialog);
                  EXPECT_TRUE(FOpened.empty());
              }),
              0);
}

TEST_F(THelpInTheProgram, helpMenuOpensContentsAndTheMakersPages) {
    writeSettingsString("Updater", "server", "https://updates.example.org/qv/");
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  for (const char* entry : {"miHelpContents", "miSearchHelp", "miSupport", "miTutorialVideos", "miNews"})
                      EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miHelp", entry})) << entry;
                  qvtest::waitUntil([&] { return FOpened.size() >= 5; }, 3000);
                  EXPECT_EQ(FOpened, (std::vector<std::string>{
                                         page("main.htm"), page("main.htm"),
                                         "https://updates.example.org/qv/quillavine/support/",
                                         "https://updates.example.org/qv/quillavine/tutorials/",
                                         "https://updates.example.org/qv/quillavine/news/"}));
                  // The entries stand in the order of the menu: pages, the
                  // shortcut search, the maker's pages, About.
                  auto* help = form.mainMenuBar->findChild<QMenu*>(QStringLiteral("miHelp"));
                  ASSERT_NE(help, nullptr);
                  std::vector<std::string> names;
                  for (QAction* action : help->actions())
                      if (!action->isSeparator()) names.push_back(action->objectName().toStdString());
                  EXPECT_EQ(names, (std::vector<std::string>{"miHelpContents", "miSearchHelp", "shortcutFindShortcuts",
                                                             "miSupport", "miTutorialVideos", "miNews",
                                                             "miAboutProgram"}));
              }),
              0);
}

} // namespace
