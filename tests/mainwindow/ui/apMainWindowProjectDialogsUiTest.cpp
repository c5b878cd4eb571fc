// The project dialogs in the whole program: Frame > Resize Project and
// File > Project Settings of the real main window, the dialogs filled with
// mouse and key events, then the project's size, pixels, undo history and
// settings compared.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apProgramMain.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apDlgResizeProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/prDlgProjectSettings.h"
#include "mainwindow/ui/prFrameProjectSettings.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"

namespace projectDialogsProgramTest {

namespace fs = std::filesystem;
using namespace qv;

constexpr int kWidth = 32;
constexpr int kHeight = 24;

// Answers the active modal widget only when it is a TWindow and null otherwise, so answerWhenShown
// can wait on it for one dialog type without reacting to any other modal window.
template <class TWindow> QWidget* modalOf() {
    return qobject_cast<TWindow*>(QApplication::activeModalWidget());
}

// Copies the selected indexed-colour frame row by row, so pixel (x, y) sits at index y * width +
// x; for the 32 x 24 picture that is 768 entries, and (5, 3) is at 101.
std::vector<uint8_t> pixelsOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Selecting the whole text first makes the typed keys replace the value instead of being inserted
// beside it, so a field holding 32 reads 200 after "200" rather than a longer number.
void typeInto(QSpinBox* spin, const QString& text) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
}

class TProjectDialogsInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TProjectDialogsInTheProgram() : TMainWindowProgramTest("qv_resize") {}
    // The base SetUp runs first; the picture is written to FPicture afterwards, and runWithPicture
    // opens it.
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // Four colours in a pattern that shows where every pixel went.
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        picture.setColorTable({qRgb(0, 0, 0), qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200)});
        // Index (x / 3 + y / 2) % 4 forms stripes three pixels wide and two high, so a neighbour
        // usually differs; for example (4, 3) gets (1 + 1) % 4 = 2. A misplaced pixel after
        // scaling therefore shows up as a wrong index.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture.setPixel(x, y, uint((x / 3 + y / 2) % 4));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// Frame > Resize Project: the aspect kept and 200 % typed; the picture is
// scaled to 64 x 48 as one undo step, and Ctrl+Z gives it back whole.
TEST_F(TProjectDialogsInTheProgram, resizeFromTheFrameMenuScalesAndOneUndoRestores) {
    bool shown = false;
    std::vector<int> dialogFields;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject* project = getCurrentProject();
            ASSERT_NE(form.findAction("miResizeFrame"), nullptr);
            EXPECT_TRUE(form.findAction("miResizeFrame")->isEnabled());
            const std::vector<uint8_t> before = pixelsOf(*project);
            // The undo history's count and position are taken before the dialog, so one added step
            // and a full undo can be checked against them afterwards.
            const int32_t steps = project->getOperationHistory().getCount();
            const int32_t position = project->getOperationHistory().getPosition();
            // The handler is registered before the menu entry is chosen, so it is in place when
            // the modal dialog opens and can fill it and press OK.
            qvtest::answerWhenShown(&form, modalOf<TDlgResizeProject>, [&](QWidget* window) {
                auto* dialog = static_cast<TDlgResizeProject*>(window);
                shown = true;
                dialogFields = {dialog->spinEditWidth->value(), dialog->spinEditHeight->value()};
                // The click lands 6 px from the check box's left edge at half its height, which
                // toggles the aspect setting so that width and height follow the same percentage.
                QTest::mouseClick(dialog->checkBoxAspectRatio, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(6, dialog->checkBoxAspectRatio->height() / 2));
                typeInto(dialog->spinEditWidthPercent, QStringLiteral("200"));
                QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFrame", "miResizeFrame"}));
            // Waits up to two minutes for every modal window to close, so the resize has been
            // applied before the checks.
            qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
            qvtest::waitFor(100);
            ASSERT_TRUE(shown);
            EXPECT_EQ(dialogFields, (std::vector<int>{kWidth, kHeight}));
            ASSERT_EQ(project->getWidth(), 2 * kWidth);
            ASSERT_EQ(project->getHeight(), 2 * kHeight);
            const std::vector<uint8_t> scaled = pixelsOf(*project);
            // Each scaled pixel must equal the source pixel at half its coordinates, so every
            // original pixel becomes a 2 x 2 block; scaled (5, 3) must match original (2, 1).
            for (int y = 0; y < 2 * kHeight; ++y)
                for (int x = 0; x < 2 * kWidth; ++x)
                    ASSERT_EQ(scaled[size_t(y * 2 * kWidth + x)], before[size_t((y / 2) * kWidth + x / 2)])
                        << x << "," << y;
            EXPECT_TRUE(project->getUnsavedChanges());
            // Exactly one new history entry means the whole resize is a single undo step, which
            // the one Ctrl+Z below then reverses in full.
            EXPECT_EQ(project->getOperationHistory().getCount(), steps + 1);

            // Ctrl+Z is sent to the main window; afterwards the history position must return to
            // the saved one and the size and pixels to the originals.
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(100);
            EXPECT_EQ(project->getOperationHistory().getPosition(), position);
            EXPECT_EQ(project->getWidth(), kWidth);
            EXPECT_EQ(project->getHeight(), kHeight);
            EXPECT_EQ(pixelsOf(*project), before);
        }),
        0);
}

// The work view's resize button runs the same command; Cancel changes nothing.
TEST_F(TProjectDialogsInTheProgram, cancellingTheResizeChangesNothing) {
    bool shown = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  const int32_t steps = project->getOperationHistory().getCount();
                  qvtest::answerWhenShown(&form, modalOf<TDlgResizeProject>, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgResizeProject*>(window);
                      shown = true;
                      typeInto(dialog->spinEditWidth, QStringLiteral("50"));
                      QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
                  });
                  // The resize button is looked up by object name inside the work view, which
                  // gives a second way into the same resize command.
                  auto* button =
                      form.getProjects().getWorkView()->findChild<QPushButton*>("btnResizeProject");
                  ASSERT_NE(button, nullptr);
                  ASSERT_TRUE(button->isVisible());
                  QTest::mouseClick(button, Qt::LeftButton);
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
                  EXPECT_TRUE(shown);
                  EXPECT_EQ(project->getWidth(), kWidth);
                  // An unchanged step count and a project not marked as changed show that Cancel
                  // discarded the typed width of 50.
                  EXPECT_EQ(project->getOperationHistory().getCount(), steps);
                  EXPECT_FALSE(project->getUnsavedChanges());
              }),
              0);
}

// File > Project Settings: cancelled first, then the GIF loop count changed
// and the backups switched on; the project takes them and counts as changed.
TEST_F(TProjectDialogsInTheProgram, projectSettingsFromTheFileMenuReachTheProject) {
    bool shown = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  ASSERT_NE(form.findAction("miProjectSettings"), nullptr);
                  EXPECT_TRUE(form.findAction("miProjectSettings")->isEnabled());
                  // The backup-file count starts at 0, so a later value of 3 can only have come
                  // from the dialog.
                  project->getProjectSettings().setAutoBackupFiles(0);
                  // Escape cancels: nothing changes, the project stays unmodified.
                  bool cancelled = false;
                  qvtest::answerWhenShown(&form, modalOf<TDlgProjectSettings>, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgProjectSettings*>(window);
                      cancelled = true;
                      // 44 is typed and Escape is pressed in the same spin box, which closes the
                      // dialog without applying anything.
                      typeInto(dialog->frameProjectSettings->SpinEditAutoBackupTime, QStringLiteral("44"));
                      QTest::keyClick(dialog->frameProjectSettings->SpinEditAutoBackupTime, Qt::Key_Escape);
                  });
                  // The backup time is read before the dialog opens; after the Escape it must
                  // still hold this value.
                  const int32_t backupTime = project->getProjectSettings().getAutoBackupTime();
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miProjectSettings"}));
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
                  EXPECT_TRUE(cancelled);
                  EXPECT_EQ(project->getProjectSettings().getAutoBackupTime(), backupTime);
                  EXPECT_FALSE(project->getUnsavedChanges());

                  qvtest::answerWhenShown(&form, modalOf<TDlgProjectSettings>, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgProjectSettings*>(window);
                      TFrameProjectSettings& frame = *dialog->frameProjectSettings;
                      shown = true;
                      // This click toggles the automatic backup check box, and the backup count of
                      // 3 is typed after it.
                      QTest::mouseClick(frame.CheckBoxAutoBackupFiles, Qt::LeftButton, Qt::NoModifier,
                                        QPoint(6, frame.CheckBoxAutoBackupFiles->height() / 2));
                      typeInto(frame.SpinEditAutoBackupFiles, QStringLiteral("3"));
                      // The GIF page is made current first so its loop spin box can take focus and
                      // the typed keys.
                      frame.pageControl->setCurrentWidget(frame.tabGif);
                      typeInto(frame.GifLoopSpin, QStringLiteral("12"));
                      // Return in the spin box closes the dialog as accepted; the checks below
                      // expect the loop count of 12 and the backup count of 3 to reach the
                      // project.
                      QTest::keyClick(frame.GifLoopSpin, Qt::Key_Return);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miProjectSettings"}));
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
                  EXPECT_TRUE(shown);
                  EXPECT_EQ(project->getProjectSettings().getGifLoopCount(), 12);
                  EXPECT_EQ(project->getProjectSettings().getAutoBackupFiles(), 3);
                  EXPECT_TRUE(project->getUnsavedChanges());
              }),
              0);
}

// On a real X display (scripts/screenshots.sh): the resize dialog as the
// Frame menu opens it over the main window, with the aspect kept and 150 %.
class TScreenshotProjectDialogsInTheProgram : public TProjectDialogsInTheProgram {
protected:
    void SetUp() override {
        // The platform is checked before the base SetUp, so a skipped run prepares no folder or
        // picture.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TProjectDialogsInTheProgram::SetUp();
    }
};

TEST_F(TScreenshotProjectDialogsInTheProgram, resizeDialogOverTheMainWindow) {
    bool shown = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.resize(1000, 640);
                  qvtest::answerWhenShown(&form, modalOf<TDlgResizeProject>, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgResizeProject*>(window);
                      shown = true;
                      QTest::mouseClick(dialog->checkBoxAspectRatio, Qt::LeftButton, Qt::NoModifier,
                                        QPoint(6, dialog->checkBoxAspectRatio->height() / 2));
                      typeInto(dialog->spinEditWidthPercent, QStringLiteral("150"));
                      // A 300 ms pause lets the dialog repaint with the typed 150 % before the
                      // windows are checked and the screen is captured.
                      qvtest::waitFor(300);
                      qvtest::expectAllWindowsOnScreen();
                      // Screenshots go to QV_SCREENSHOT_DIR when that variable is set, otherwise
                      // to the working directory.
                      const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                                 ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                                 : QDir::currentPath();
                      QDir().mkpath(folder);
                      // grabWindow(0) captures the whole screen on X, so the main window and the
                      // dialog appear in one picture.
                      EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
                          QDir(folder).filePath(QStringLiteral("mainwindow-resize-project.png"))));
                      // Cancel leaves the project unchanged once the screenshot is saved.
                      QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFrame", "miResizeFrame"}));
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
                  EXPECT_TRUE(shown);
              }),
              0);
}

} // namespace projectDialogsProgramTest
