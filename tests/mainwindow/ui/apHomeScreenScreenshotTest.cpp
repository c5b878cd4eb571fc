// Pictures of the home screen with news and recent files, the splash window
// half and fully revealed, and the start-up tips (Xvfb, scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/apFileUtils.h"
#include "document/project/prProject.h"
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

namespace qvtest_home_screen_screenshot {

namespace fs = std::filesystem;
using namespace qv;
using qvtest::waitFor;

// Waits 300 ms so pending repaints are drawn, then grabs window id 0, which is the whole primary
// screen rather than one widget, so every top-level window in the picture shows, whether main
// window, splash or tips dialog. The folder comes from QV_SCREENSHOT_DIR, else the current folder,
// and mkpath creates it when it is missing. A null grab ends only this helper; the calling test
// goes on to its next picture.
void saveHomeScreenPicture(const QString& name) {
    waitFor(300);
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
}

class TScreenshotHomeScreen : public qvtest::TMainWindowProgramTest {
protected:
    TScreenshotHomeScreen() : TMainWindowProgramTest("qv_homeshot") {}
    void SetUp() override {
        // The screen grab needs a real X display, so any other platform skips before the base
        // SetUp creates the program's folders.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TMainWindowProgramTest::SetUp();
        // A 64 by 48 indexed picture with a full 256-entry colour ramp, filled with index 30,
        // saved where FPicture points so the program has a picture to start with.
        QImage picture(64, 48, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, (i * 5) & 255, 255 - i));
        picture.setColorTable(colours);
        picture.fill(30);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TScreenshotHomeScreen, homeScreenSplashAndTips) {
    // The news file is written before the program runs, so the home screen has formatted news,
    // with a link and a coloured word, to show in the picture.
    const fs::path news = getNewsFileName();
    fs::create_directories(news.parent_path());
    std::ofstream(news) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red10\\green10\\blue10;"
                           "\\red40\\green140\\blue60;}\\cf1\\fs32\\b Quillavine news\\b0\\fs20\\par\\par "
                           "Version 8.5 brings {\\i faster} layer rendering, a {\\cf2 green} tile-map "
                           "view and a caf\\'e9 full of fixes.\\par\\par Read the "
                           "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/notes\"}{\\fldrslt "
                           "{\\ul\\cf2 release notes}}} for more.\\par}";
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            // A fixed size and place keep the pictures the same from one run to the next.
            form.resize(1200, 760);
            form.move(20, 10);
            TFileCommands* commands = getMainFormFileCommands();
            ASSERT_NE(commands, nullptr);
            // A folder name with spaces and three saved projects, one with an upper-case
            // extension, fill the recent projects list.
            const fs::path folder = FFolder / "docs" / "Art projects" / "Levels of the first world";
            fs::create_directories(folder);
            for (const char* name : {"castle.qvp", "forest.qvp", "Sprites.QVP"})
                ASSERT_TRUE(commands->saveProject((folder / name).string(), *getCurrentProject(), false));
            // Answering No to every save question lets close-all finish without a dialog stopping
            // the test.
            form.getProjects().onAskSaveChanges = [](const std::string&) { return TDialogAnswer::daNo; };
            form.executeCommand("miCloseAllProjects");
            // With no project left, the work view is the magnify window, which shows the home
            // screen.
            ASSERT_EQ(form.getWorkView(), form.getProjects().getMagnifyWindow());
            TFrameHomeScreen* home = form.getProjects().homeScreen();
            ASSERT_NE(home, nullptr);
            ASSERT_TRUE(home->isVisible());
            saveHomeScreenPicture("home-screen.png");

            // The splash, at the screen's size rule, half and fully revealed.
            QPointer<TDlgIntro> splash = new TDlgIntro();
            // A ready check that never passes keeps the splash from going on to hide. The fade
            // timer is stopped so the test drives the steps by hand. For a 480-pixel-wide splash,
            // fadeStepCount gives 16 steps, so eight steps is half the wipe.
            splash->setReadyCheck([] { return false; });
            splash->start();
            splash->getFadeTimer()->stop();
            for (int i = 0; i < 8; ++i)
                splash->fadeStep();
            saveHomeScreenPicture("splash-half.png");
            // fadeStep returns false once the wipe is complete; the loop has no body.
            while (splash->fadeStep()) {
            }
            saveHomeScreenPicture("splash-full.png");
            // The QPointer turns null once the splash has been deleted; waiting for that keeps it
            // out of the tips picture.
            splash->close();
            qvtest::waitUntil([&] { return splash.isNull(); });

            // showModal runs its own loop and only returns when the dialog closes, so the picture
            // is taken from a timer inside that loop. After 400 ms it shows tip 4, saves the
            // picture and rejects, which lets showModal return. With &tips as the timer's context,
            // the timer is dropped if the dialog goes first.
            TDlgStartupTips tips(&form);
            QTimer::singleShot(400, &tips, [&tips] {
                tips.showTip(4);
                saveHomeScreenPicture("startup-tips.png");
                tips.reject();
            });
            tips.showModal();
        }),
        0);
}

} // namespace qvtest_home_screen_screenshot
