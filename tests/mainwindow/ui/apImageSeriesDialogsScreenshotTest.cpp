// Pictures of the image-series, export settings and frame-range dialogs on a
// real X display (scripts/screenshots.sh); skipped on the off-screen platform.
// The pictures go to the folder QV_SCREENSHOT_DIR names, else to the current
// folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <filesystem>
#include <string>

#include "appframe/apSystemPresets.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apDlgFrameRange.h"
#include "mainwindow/ui/apDlgLoadAnimationFromSingleImages.h"
#include "mainwindow/ui/apDlgSaveAnimationAsSingleImages.h"
#include "projectfile/prProjectManager.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFolders.h"

namespace imageSeriesScreenshots {

using namespace qv;

// Returns the full path for a picture name, in QV_SCREENSHOT_DIR or else the current folder,
// creating that folder when it is missing.
QString screenshotFile(const QString& name) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

class TScreenshotImageSeriesDialogs : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        // The skip comes before any setup, and TearDown returns early on a skip, so nothing that
        // was never created is freed.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TSettingsFolderTest::SetUp();
        // The event queue and file accessor manager are created before the project and freed in
        // reverse order in TearDown.
        createAppEventQueue();
        createFileAccessorManager();
        // Presets go back to defaults so earlier settings cannot change the pictures.
        appPresets = TAppPresets{};
        FProject = FManager.createNewProject(32, 24, 12, false, false);
        ASSERT_NE(FProject, nullptr);
        setCurrentProject(FProject);
        FProject->getTimeLine().getSelection().clear();
        // The old selection is cleared and a 3 to 8 selection set, for the frame-range dialog to
        // show.
        FProject->getTimeLine().getSelection().select(3, 8, true);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        setCurrentProject(nullptr);
        FManager.clear();
        freeFileAccessorManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    // Shows the dialog without its modal loop, places it on the screen and
    // saves its picture.
    static void picture(TBaseForm& dialog, const char* name) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        qvtest::placeOnScreen(dialog, QPoint(40, 40));
        // The 150 ms wait lets the move be drawn before the windows are checked and the picture
        // taken. grab renders the dialog itself, not the screen.
        QTest::qWait(150);
        qvtest::expectAllWindowsOnScreen();
        EXPECT_TRUE(dialog.grab().save(screenshotFile(name)));
        dialog.hide();
    }

    TProjectManager FManager;
    TProject* FProject = nullptr;
};

TEST_F(TScreenshotImageSeriesDialogs, everyDialog) {
    {
        TDlgFrameRange dialog(nullptr, FProject);
        dialog.allowLayerSelectionChange = true;
        picture(dialog, "dialog-frame-range.png");
    }
    {
        TDlgFrameExportSettings dialog;
        dialog.project = FProject;
        picture(dialog, "dialog-frame-export-settings.png");
    }
    {
        // The prefix, start index and folder set here appear in the save dialog's fields.
        FProject->frameExportSettings.imageSeriesFileNamePrefix = "walk_";
        FProject->frameExportSettings.imageSeriesFileNameStartIndex = "0001";
        FProject->frameExportSettings.imageSeriesExportFolder = FFolder.string();
        TDlgSaveAnimationAsSingleImages dialog;
        dialog.project = FProject;
        picture(dialog, "dialog-save-animation-as-single-images.png");
    }
    {
        // Four files with the walk_ prefix are written, and the load folder is pointed at them so
        // the dialog lists them. The dialog is shown before every second row is selected; picture
        // shows it again.
        for (const char* name : {"walk_0001.png", "walk_0002.png", "walk_0003.png", "walk_0004.png"})
            qvtest::writeTextFile(FFolder / name, "x");
        appPresets.animationLoadFolder = FFolder.string();
        TDlgLoadAnimationFromSingleImages dialog;
        dialog.show();
        for (int row = 0; row < dialog.FileListBox1->count(); row += 2)
            dialog.FileListBox1->item(row)->setSelected(true);
        picture(dialog, "dialog-load-animation-from-single-images.png");
    }
}

} // namespace imageSeriesScreenshots
