// Pictures of the new-project dialog for an image and for a tile map beside
// a work view (Xvfb, scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include "mainwindow/ui/apDlgCreateProject.h"
#include "support/qvCanvasScreenshotTest.h"
#include "support/qvTestCanvasProject.h"

namespace qv {
namespace {

class TScreenshotCreateProject : public qvtest::TCanvasScreenshotTest {
protected:
    void SetUp() override {
        TCanvasScreenshotTest::SetUp();
        if (IsSkipped()) return;
        qvtest::fillCanvasProject(*project, 64, 48, 11);
        showWorkView(560, 440);
    }
};

TEST_F(TScreenshotCreateProject, imageAndTileMap) {
    TDlgCreateProject dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    placeBesideView(dialog);
    savePicture("new-project-image.png");
    dialog.ComboBoxMediaType->setFocus();
    QTest::keyClick(dialog.ComboBoxMediaType, Qt::Key_Down);
    QTest::qWait(50);
    placeBesideView(dialog);
    savePicture("new-project-tile-map.png");
    dialog.close();
}

} // namespace
} // namespace qv
