// Pictures of the project settings, resize-project, insert-frames and
// number dialogs beside a work view (Xvfb, scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "mainwindow/ui/apDlgInsertFrames.h"
#include "mainwindow/ui/apDlgNumberEdit.h"
#include "mainwindow/ui/apDlgResizeProject.h"
#include "mainwindow/ui/prDlgProjectSettings.h"
#include "mainwindow/ui/prFrameProjectSettings.h"
#include "support/qvCanvasScreenshotTest.h"
#include "support/qvTestCanvasProject.h"

namespace qv {
namespace {

// The base SetUp may skip the test; returning early then leaves the project unfilled and no view
// shown.
class TScreenshotProjectDialogs : public qvtest::TCanvasScreenshotTest {
protected:
    void SetUp() override {
        TCanvasScreenshotTest::SetUp();
        if (IsSkipped()) return;
        qvtest::fillCanvasProject(*project, 64, 48, 11);
        showWorkView(560, 440);
    }
};

// Aspect kept and width set to 150 %; then the adjustment menu; then placing at the top-right
// anchor with a width of 40000, beyond the limit, so OK is disabled.
TEST_F(TScreenshotProjectDialogs, resizeProject) {
    TDlgResizeProject dialog;
    dialog.project = project.get();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    placeBesideView(dialog);
    dialog.checkBoxAspectRatio->click();
    dialog.spinEditWidthPercent->setFocus();
    dialog.spinEditWidthPercent->selectAll();
    // selectAll first, so the typed keys replace the value rather than add to it.
    QTest::keyClicks(dialog.spinEditWidthPercent, QStringLiteral("150"));
    savePicture("resize-project.png");
    dialog.btnAdjust->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.popupMenuAdjustments->isVisible(); }));
    savePicture("resize-project-adjustments.png");
    // The menu is closed before the next clicks, so they reach the dialog.
    dialog.popupMenuAdjustments->close();
    // Placing the pixels at an anchor, the size beyond the limit (OK disabled).
    dialog.btnTopRight->click();
    dialog.spinEditWidth->setFocus();
    dialog.spinEditWidth->selectAll();
    QTest::keyClicks(dialog.spinEditWidth, QStringLiteral("40000"));
    savePicture("resize-project-reposition.png");
    dialog.close();
}

TEST_F(TScreenshotProjectDialogs, projectSettings) {
    TDlgProjectSettings dialog;
    // The dialog works on a copy of the project's settings, with two backup files set so the
    // backup count shows in the picture.
    dialog.projectSettings.assign(project->getProjectSettings(), false);
    dialog.projectSettings.setAutoBackupFiles(2);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    placeBesideView(dialog);
    savePicture("project-settings-general.png");
    dialog.frameProjectSettings->pageControl->setCurrentWidget(dialog.frameProjectSettings->tabGif);
    savePicture("project-settings-gif.png");
    dialog.frameProjectSettings->pageControl->setCurrentWidget(dialog.frameProjectSettings->tabCursor);
    savePicture("project-settings-cursor.png");
    dialog.close();

    // A second dialog in default-settings mode is pictured separately.
    TDlgProjectSettings defaults;
    defaults.defaultSettingsMode = true;
    defaults.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&defaults));
    placeBesideView(defaults);
    savePicture("project-settings-default-mode.png");
    defaults.close();
}

TEST_F(TScreenshotProjectDialogs, insertFramesAndNumber) {
    TDlgInsertFrames insert;
    insert.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&insert));
    placeBesideView(insert);
    insert.FrameSpin->selectAll();
    QTest::keyClicks(insert.FrameSpin, QStringLiteral("5"));
    insert.CheckBoxCopy->click();
    savePicture("insert-frames.png");
    insert.close();

    // Limits 1 to 12 with value 4; typing 13 afterwards pictures a value outside the limits.
    TDlgNumberEdit number;
    number.setWindowTitle(QStringLiteral("Playback start"));
    number.setLimits(1, 12);
    number.setValue(4);
    number.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&number));
    placeBesideView(number);
    savePicture("number-edit.png");
    number.SpinEdit->selectAll();
    QTest::keyClicks(number.SpinEdit, QStringLiteral("13"));
    savePicture("number-edit-outside-limits.png");
    number.close();
}

} // namespace
} // namespace qv
