// The home screen on the real main window: shown while no project is
// current, its recent lists open projects in list order, the previous
// session opens again (and its file stays while an entry fails), the news
// follows the theme and opens only web links; and the splash window and the
// start-up tips on their own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "appframe/apHelpLinks.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "document/project/prProject.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/apSessionFile.h"
#include "mainwindow/ui/apDlgIntro.h"
#include "mainwindow/ui/apDlgStartupTips.h"
#include "mainwindow/ui/apFrameHomeScreen.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormFileCommands.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "toolwindows/ui/apMagnifyWindow.h"
#include "projectfile/prProjectManager.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvUiWait.h"

namespace qvtest_home_screen {

namespace fs = std::filesystem;
using namespace qv;
using qvtest::waitFor;
using qvtest::waitUntil;

// Closes every message box that comes up and notes its text.
class TMessageBoxCatcher {
public:
    // Every 30 ms the timer looks at the active modal widget; when it is a message box, it notes
    // the text and closes the box with Ok. A timer is used because the box opens inside a call the
    // test is still in, and that box's own modal loop keeps running timers. The polling lasts as
    // long as the object does, so a scope limits it.
    TMessageBoxCatcher() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        });
        FTimer.start(30);
    }
    // One entry per box caught, in the order the boxes came up.
    std::vector<std::string> texts;

private:
    QTimer FTimer;
};

class TMainWindowHomeScreen : public qvtest::TMainWindowProgramTest {
protected:
    TMainWindowHomeScreen() : TMainWindowProgramTest("qv_home") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // A 16 by 12 indexed picture with a 256-colour palette, filled with index 7 and saved
        // where FPicture points.
        QImage picture(16, 12, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 3) & 255));
        picture.setColorTable(colours);
        picture.fill(7);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    // Returns null while a project view is shown, which is either a work view other than the
    // magnify window or a hidden home frame. Tests use null to mean "the project, not the home
    // screen".
    static TFrameHomeScreen* shownHomeScreen(TMainForm& form) {
        // The work window in the workspace shows the home screen.
        if (form.getWorkView() != form.getProjects().getMagnifyWindow()) return nullptr;
        TFrameHomeScreen* home = form.getProjects().homeScreen();
        return home != nullptr && home->isVisible() ? home : nullptr;
    }
    // Sets the save question to No so unsaved projects close without a prompt, runs close-all, and
    // gives the UI 50 ms to settle.
    static void closeAll(TMainForm& form) {
        form.getProjects().onAskSaveChanges = [](const std::string&) { return TDialogAnswer::daNo; };
        ASSERT_TRUE(form.executeCommand("miCloseAllProjects"));
        waitFor(50);
    }
    // Clicks the centre of the item's rectangle on the viewport, where the list takes its mouse
    // input. Ctrl and Shift in modifiers give multiple selection.
    static void clickItem(QListWidget& list, int row, Qt::KeyboardModifiers modifiers = {}) {
        QListWidgetItem* item = list.item(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(item).center());
    }
    // File names in the project manager's order. The result is empty when there is no manager.
    static std::vector<std::string> openProjectFiles() {
        std::vector<std::string> names;
        TProjectManager* manager = getProjectManager();
        for (int32_t i = 0; manager && i < manager->getCount(); ++i)
            names.push_back(manager->getProject(i)->getFileName());
        return names;
    }
};

TEST_F(TMainWindowHomeScreen, recentProjectsOpenInListOrderAndTheHomeScreenComesBack) {
    // One lower-case and one upper-case extension, to show both count as project files.
    const std::string first = (FFolder / "docs" / "a.qvp").string();
    const std::string second = (FFolder / "docs" / "B.QVP").string();
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.resize(1000, 700);
                  // The work view, not the home screen, while a project is current.
                  EXPECT_TRUE(form.getProjects().getWorkView()->isVisible() && shownHomeScreen(form) == nullptr);
                  TFileCommands* commands = getMainFormFileCommands();
                  ASSERT_NE(commands, nullptr);
                  // Saving the current project under two names puts both on the recent list, the
                  // last one saved first, hence {second, first} below.
                  ASSERT_TRUE(commands->saveProject(first, *getCurrentProject(), false));
                  ASSERT_TRUE(commands->saveProject(second, *getCurrentProject(), false));
                  closeAll(form);
                  ASSERT_EQ(getProjectManager()->getCount(), 0);
                  TFrameHomeScreen* home = shownHomeScreen(form);
                  ASSERT_NE(home, nullptr);
                  // "B.QVP" counts as a project file; the picture is another file.
                  EXPECT_EQ(home->getRecentProjectFiles(), (std::vector<std::string>{second, first}));
                  EXPECT_EQ(home->getRecentOtherFiles(), std::vector<std::string>{FPicture});
                  EXPECT_EQ(home->listBoxRecentProjects->item(0)->toolTip().toStdString(), second);
                  // Both buttons start off: nothing is selected yet and there is no previous
                  // session file.
                  EXPECT_FALSE(home->btnLoadSelectedProjects->isEnabled());
                  EXPECT_FALSE(home->btnLoadPreviousSession->isEnabled());

                  // Row 1 is selected before row 0, the opposite of list order; Return then loads
                  // the selection.
                  clickItem(*home->listBoxRecentProjects, 1);
                  clickItem(*home->listBoxRecentProjects, 0, Qt::ControlModifier);
                  EXPECT_TRUE(home->btnLoadSelectedProjects->isEnabled());
                  QTest::keyClick(home->listBoxRecentProjects, Qt::Key_Return);
                  ASSERT_TRUE(waitUntil([] { return getProjectManager()->getCount() == 2; }));
                  // List order, whatever order they were selected in.
                  EXPECT_EQ(openProjectFiles(), (std::vector<std::string>{second, first}));
                  // Opened as second then first, the last one opened, first, becomes current.
                  EXPECT_EQ(getCurrentProject()->getFileName(), first);
                  EXPECT_TRUE(form.getProjects().getWorkView()->isVisible() && shownHomeScreen(form) == nullptr);

                  closeAll(form);
                  home = shownHomeScreen(form);
                  ASSERT_NE(home, nullptr);
                  // The button, with one entry double-clicked.
                  const int row = home->getRecentProjectFiles()[0] == first ? 0 : 1;
                  QListWidgetItem* item = home->listBoxRecentProjects->item(row);
                  clickItem(*home->listBoxRecentProjects, row);
                  // A double click opens only that entry, hence exactly one project afterwards.
                  QTest::mouseDClick(home->listBoxRecentProjects->viewport(), Qt::LeftButton, {},
                                     home->listBoxRecentProjects->visualItemRect(item).center());
                  ASSERT_TRUE(waitUntil([] { return getProjectManager()->getCount() == 1; }));
                  EXPECT_EQ(openProjectFiles(), std::vector<std::string>{first});
                  // The picture too, from the other files.
                  closeAll(form);
                  home = shownHomeScreen(form);
                  ASSERT_NE(home, nullptr);
                  // Shift-click selects rows 0 to 1 of the projects list and a row of the other
                  // files is selected too. The projects button loads only the two projects, not
                  // the picture.
                  clickItem(*home->listBoxRecentProjects, 0);
                  clickItem(*home->listBoxRecentProjects, 1, Qt::ShiftModifier);
                  clickItem(*home->listBoxRecentOtherFiles, 0);
                  QTest::mouseClick(home->btnLoadSelectedProjects, Qt::LeftButton);
                  ASSERT_TRUE(waitUntil([] { return getProjectManager()->getCount() == 2; }));
                  closeAll(form);
                  home = shownHomeScreen(form);
                  ASSERT_NE(home, nullptr);
                  // The other-files button opens the picture as a new project with one frame whose
                  // image file is the picture.
                  clickItem(*home->listBoxRecentOtherFiles, 0);
                  QTest::mouseClick(home->btnLoadSelectedOtherFiles, Qt::LeftButton);
                  ASSERT_TRUE(waitUntil([] { return getProjectManager()->getCount() == 1; }));
                  EXPECT_EQ(getCurrentProject()->getFrameCount(), 1);
                  EXPECT_EQ(getCurrentProject()->getActiveFrameSettings().imageFileName, FPicture);

                  // Closing the program keeps the session: the picture it came from.
                  form.close();
              }),
              0);
    // read returns an empty string on success. The session kept at close holds one entry, index 0
    // of kind image, for the picture.
    TSessionContent session;
    ASSERT_EQ(TSessionFile::read(TSessionFile::getSessionFileName(), session), "");
    EXPECT_EQ(session.count, 1);
    EXPECT_EQ(session.entries, (std::vector<TSessionContent::TEntry>{{0, "project.image.0", FPicture}}));
}

TEST_F(TMainWindowHomeScreen, thePreviousSessionOpensAndItsFileStaysWhileAnEntryFails) {
    const fs::path sessionFile = TSessionFile::getSessionFileName();
    fs::create_directories(sessionFile.parent_path());
    const std::string missing = (FFolder / "gone.qvp").string();
    // A hand-written session with CRLF lines: count 3 but only entries 0 and 2, and entry 2 names
    // a project file that does not exist.
    std::ofstream(sessionFile) << "[projects]\r\ncount=3\r\nproject.image.0=" << FPicture
                               << "\r\nproject.file.2=" << missing << "\r\n";
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  closeAll(form);
                  TFrameHomeScreen* home = shownHomeScreen(form);
                  ASSERT_NE(home, nullptr);
                  ASSERT_TRUE(home->btnLoadPreviousSession->isEnabled());
                  {
                      // The catcher lives only in this scope, so its timer stops before the later
                      // steps.
                      TMessageBoxCatcher boxes;
                      QTest::mouseClick(home->btnLoadPreviousSession, Qt::LeftButton);
                      waitFor(100);
                      // The missing file was reported by the opening, once.
                      EXPECT_EQ(boxes.texts.size(), 1u);
                  }
                  // Only the picture opened, and the session file stays because an entry failed.
                  EXPECT_EQ(getProjectManager()->getCount(), 1);
                  EXPECT_TRUE(fs::exists(sessionFile));

                  // Everything opens: the file goes and the button is off.
                  std::ofstream(sessionFile)
                      << "[projects]\r\ncount=1\r\nproject.image.0=" << FPicture << "\r\n";
                  closeAll(form);
                  home = shownHomeScreen(form);
                  ASSERT_NE(home, nullptr);
                  ASSERT_TRUE(home->btnLoadPreviousSession->isEnabled());
                  QTest::mouseClick(home->btnLoadPreviousSession, Qt::LeftButton);
                  ASSERT_TRUE(waitUntil([] { return getProjectManager()->getCount() == 1; }));
                  EXPECT_FALSE(fs::exists(sessionFile));
                  // Two new projects that were never saved: no session is kept.
                  getProjectManager()->createNewProject();
                  form.getProjects().getProjectTabs().updateProjectList();
                  closeAll(form);
                  home = shownHomeScreen(form);
                  ASSERT_NE(home, nullptr);
                  EXPECT_FALSE(home->btnLoadPreviousSession->isEnabled());
                  // The program closes with two never-saved projects, and no session file is
                  // written, as checked after run returns.
                  getProjectManager()->createNewProject();
                  getProjectManager()->createNewProject();
                  form.getProjects().getProjectTabs().updateProjectList();
                  form.close();
              }),
              0);
    EXPECT_FALSE(fs::exists(sessionFile));
}

TEST_F(TMainWindowHomeScreen, theNewsFollowsTheThemeAndOpensOnlyWebLinks) {
    const fs::path news = getNewsFileName();
    fs::create_directories(news.parent_path());
    // News as RTF with its own text colour, one web link and one javascript link.
    std::ofstream(news)
        << "{\\rtf1\\ansi{\\colortbl;\\red10\\green10\\blue10;}\\cf1 Fresh news\\par "
           "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/new\"}{\\fldrslt download}} "
           "{\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}{\\fldrslt script}}}";
    std::vector<std::string> opened;
    // The hook notes each URL instead of opening it; returning true reports success. It is cleared
    // after the run because it holds a reference to the local vector.
    setOpenUrlHook([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  closeAll(form);
                  TFrameHomeScreen* home = shownHomeScreen(form);
                  ASSERT_NE(home, nullptr);
                  // The HTML must carry the palette's window-text colour, whatever colour the RTF
                  // set.
                  const QColor text = home->newsDisplay->palette().color(QPalette::WindowText);
                  const QString html = home->newsDisplay->toHtml();
                  EXPECT_TRUE(home->newsDisplay->toPlainText().contains(QStringLiteral("Fresh news")));
                  EXPECT_TRUE(html.contains(text.name(), Qt::CaseInsensitive)) << html.toStdString();
                  EXPECT_TRUE(html.contains(QStringLiteral("https://example.org/new")));
                  // The javascript link is left out of the HTML altogether, not just made inert.
                  EXPECT_FALSE(html.contains(QStringLiteral("javascript")));
                  // anchorClicked is emitted directly with four schemes; only the https link
                  // reaches the hook.
                  for (const char* url :
                       {"javascript:alert(1)", "file:///etc/passwd", "myapp://x", "https://example.org/new"})
                      emit home->newsDisplay->anchorClicked(QUrl(QString::fromLatin1(url)));
                  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/new"});
                  // No new version known: no download panel.
                  EXPECT_FALSE(home->panelNewVersionAvailable->isVisible());
              }),
              0);
    setOpenUrlHook({});
}

TEST_F(TMainWindowHomeScreen, theHomeTabFollowsTheOption) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // The checkable action starts checked. Each trigger flips it and
                  // appOptions.homeScreenEnabled with it, and the home screen goes and comes back
                  // to match.
                  QAction* item = form.findAction("miShowHome");
                  ASSERT_NE(item, nullptr);
                  EXPECT_TRUE(item->isCheckable());
                  EXPECT_TRUE(item->isChecked());
                  closeAll(form);
                  ASSERT_NE(shownHomeScreen(form), nullptr);
                  // Switched off: no home tab and nothing in the work window.
                  item->trigger();
                  EXPECT_FALSE(appOptions.homeScreenEnabled);
                  EXPECT_FALSE(item->isChecked());
                  EXPECT_EQ(shownHomeScreen(form), nullptr);
                  item->trigger();
                  EXPECT_TRUE(appOptions.homeScreenEnabled);
                  EXPECT_NE(shownHomeScreen(form), nullptr);
              }),
              0);
}

// Splash window.

// Tests wait inside the event loop's own level, where deferred deletions are
// not run by themselves.
bool goneAfterDeferredDeletion(const QPointer<TDlgIntro>& splash) {
    // Runs the pending deleteLater of the splash, then reports whether the QPointer is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return splash.isNull();
}

// Model of the wipe: logo columns form 16-pixel strips, and strip k, counted from 1, starts once
// offset passes k-1. It then reveals d columns from its right edge leftwards, at most 16. Example:
// x=20 is in strip k=2 (columns 16 to 31); with offset 4, d=3, so only x from 29 up is revealed
// and 20 is not.
bool introColumnRevealed(int x, int offset) {
    const int k = x / 16 + 1;
    const int d = offset - (k - 1);
    return d > 0 && x >= 16 * k - std::min(d, 16);
}

TEST(TDlgIntro, sizeFollowsTheScreenWidth) {
    // Screens up to 1280 wide get 480 by 86; wider ones get double, 960 by 172, while the masked
    // image stays 480 by 86. For 480 columns the last strip, k=30, is full once offset reaches 45,
    // that is 3*(steps-1) at step 16, matching fadeStepCount(480).
    EXPECT_EQ(TDlgIntro::windowSizeForScreen(1280), QSize(480, 86));
    EXPECT_EQ(TDlgIntro::windowSizeForScreen(1281), QSize(960, 172));
    TDlgIntro* wide = new TDlgIntro(nullptr, 1281);
    EXPECT_EQ(wide->size(), QSize(960, 172));
    EXPECT_EQ(wide->getMaskedImage().size(), QSize(480, 86));
    delete wide;
    EXPECT_EQ(TDlgIntro::fadeStepCount(480), 16);
    EXPECT_EQ(TDlgIntro::fadeStepCount(960), 26);
}

TEST(TDlgIntro, theWipeRevealsStripByStripAndTheMaskFollows) {
    // One width at or under 1280 and one over, so the window-to-logo factor is 1 and 2.
    for (const int screenWidth : {1024, 2000}) {
        QPointer<TDlgIntro> splash = new TDlgIntro(nullptr, screenWidth);
        splash->setReadyCheck([] { return false; });
        splash->start();
        splash->getFadeTimer()->stop();
        const int factor = splash->width() / TDlgIntro::kLogoWidth;
        // Nothing shown yet.
        EXPECT_TRUE(splash->revealedRegion().isEmpty());
        // Before the first step the mask covers nothing, so the window is fully transparent.
        EXPECT_FALSE(splash->mask().intersects(splash->rect()));
        int steps = 0;
        bool more = true;
        while (more) {
            more = splash->fadeStep();
            ++steps;
            // Each step moves the offset by 3, starting from 0 on the first call.
            const int offset = 3 * (steps - 1);
            const QImage& shown = splash->getMaskedImage();
            const QRegion region = splash->revealedRegion();
            const QRegion mask = splash->mask();
            for (int x = 0; x < TDlgIntro::kLogoWidth; ++x) {
                const bool revealed = introColumnRevealed(x, offset);
                // The top row, a middle row and the bottom row are sampled for every column.
                for (const int y : {0, 40, TDlgIntro::kLogoHeight - 1}) {
                    ASSERT_EQ(region.contains(QPoint(x, y)), revealed) << steps << " " << x;
                    // The mask is in window pixels, so logo coordinates are scaled by the factor.
                    ASSERT_EQ(mask.contains(QPoint(x * factor, y * factor)), revealed) << steps << " " << x;
                    // Columns not yet revealed hold qRgb(255, 0, 255) in the masked image.
                    ASSERT_EQ(shown.pixel(x, y),
                              revealed ? splash->getLogo().pixel(x, y) : qRgb(255, 0, 255));
                }
            }
        }
        // steps includes the final call, the one that returned false.
        EXPECT_EQ(steps, TDlgIntro::fadeStepCount(splash->width()));
        EXPECT_EQ(splash->revealedRegion(), QRegion(0, 0, TDlgIntro::kLogoWidth, TDlgIntro::kLogoHeight));
        // Revealed: it waits for the main window, then hides the same way and goes.
        EXPECT_TRUE(splash->getHideTimer()->isActive());
        splash->setReadyCheck([] { return true; });
        ASSERT_TRUE(waitUntil([&] { return goneAfterDeferredDeletion(splash); }, 5000));
    }
}

TEST(TDlgIntro, aClickDuringOrAfterTheWipeClosesIt) {
    QPointer<TDlgIntro> splash = new TDlgIntro(nullptr, 1024);
    splash->setReadyCheck([] { return false; });
    splash->start();
    // Waiting for three steps makes the click land mid-wipe.
    ASSERT_TRUE(waitUntil([&] { return splash->getFadeStepsDone() >= 3; }, 5000));
    ASSERT_TRUE(splash->isFading());
    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(5, 5));
    // The wipe ends at once; the window goes at the next turn of the loop.
    ASSERT_FALSE(splash.isNull());
    EXPECT_FALSE(splash->isFading());
    EXPECT_FALSE(splash->isVisible());
    ASSERT_TRUE(waitUntil([&] { return goneAfterDeferredDeletion(splash); }, 2000));

    // The second round clicks after the wipe: the step count must not change.
    splash = new TDlgIntro(nullptr, 1024);
    splash->setReadyCheck([] { return false; });
    splash->start();
    ASSERT_TRUE(waitUntil([&] { return !splash->isFading(); }, 5000));
    const int steps = splash->getFadeStepsDone();
    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_FALSE(splash.isNull());
    EXPECT_FALSE(splash->isFading());
    EXPECT_EQ(splash->getFadeStepsDone(), steps);
    ASSERT_TRUE(waitUntil([&] { return goneAfterDeferredDeletion(splash); }, 2000));
}

// Start-up tips.

TEST(TDlgStartupTips, fiftyTipsFromARandomStartWrappingAfterTheLast) {
    // getText needs the translation map; it is freed at the end, and showStartupTips is put back.
    createTranslationMap();
    const bool before = preferences.showStartupTips;
    std::set<int> starts;
    // Twelve dialogs record their start tips; more than one distinct start shows the start is not
    // fixed.
    for (int i = 0; i < 12; ++i) {
        TDlgStartupTips dialog;
        dialog.show();
        starts.insert(dialog.getTipIndex());
        EXPECT_EQ(dialog.LabelText->text().toStdString(), dialog.getTips()[size_t(dialog.getTipIndex())]);
        dialog.close();
    }
    EXPECT_GT(starts.size(), 1u);

    TDlgStartupTips dialog;
    // Tip 32 is left out, so from index 31 on each tip is one name above its index: index 49 holds
    // tip51.
    ASSERT_EQ(dialog.getTips().size(), 50u);
    EXPECT_EQ(dialog.getTips()[30], getText("STRING_CONST.tips.tip31"));
    EXPECT_EQ(dialog.getTips()[31], getText("STRING_CONST.tips.tip33"));
    EXPECT_EQ(dialog.getTips()[49], getText("STRING_CONST.tips.tip51"));
    for (const std::string& tip : dialog.getTips())
        EXPECT_NE(tip, getText("STRING_CONST.tips.tip32"));
    dialog.show();
    // Next on the last tip, index 49, wraps to index 0.
    dialog.showTip(49);
    QTest::mouseClick(dialog.BtnNextTip, Qt::LeftButton);
    EXPECT_EQ(dialog.getTipIndex(), 0);
    EXPECT_EQ(dialog.LabelText->text().toStdString(), dialog.getTips()[0]);

    // The check box goes into the preferences when the dialog closes.
    preferences.showStartupTips = true;
    // Clicking the box alone leaves the preference as it was; closing with the close button stores
    // the unticked box as false.
    QTest::mouseClick(dialog.CheckBoxShowAtStart, Qt::LeftButton);
    EXPECT_TRUE(preferences.showStartupTips);
    QTest::mouseClick(dialog.CloseBtn, Qt::LeftButton);
    EXPECT_FALSE(preferences.showStartupTips);
    // A new dialog closed with reject leaves the preference true again.
    TDlgStartupTips again;
    again.show();
    again.reject();
    EXPECT_TRUE(preferences.showStartupTips);
    preferences.showStartupTips = before;
    freeTranslationMap();
}

} // namespace qvtest_home_screen
