// A picture of the colour reduction dialog beside a work view (Xvfb,
// scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>

#include "mainwindow/ui/apDlgReduceColors.h"
#include "support/qvCanvasScreenshotTest.h"
#include "support/qvTestCanvasProject.h"

namespace qv {
namespace {

class TScreenshotReduceColors : public qvtest::TCanvasScreenshotTest {};

TEST_F(TScreenshotReduceColors, reduceColors) {
    qvtest::fillCanvasProject(*project, 64, 48, 11);
    showWorkView(560, 440);
    TDlgReduceColors dialog(nullptr, *project);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    placeBesideView(dialog);
    dialog.radioOptimizedSinglePalette->click();
    savePicture("reduce-colors.png");
    dialog.close();
}

} // namespace
} // namespace qv
