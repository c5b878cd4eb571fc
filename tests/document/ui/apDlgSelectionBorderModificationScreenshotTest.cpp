/*
 * Saves two pictures of the selection border dialog placed beside the canvas: one with an outside
 * border of width 3 chosen, and one after OK has applied it and every view is redrawn. Setup turns
 * on the display of the selection mask, and the test fills a rectangle of the mask and takes its
 * backup before opening the dialog.
 */
#include "document/ui/apDlgSelectionBorderModification.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSpinBox>

#include "core/apBooleanMap.h"
#include "document/selection/apPixelSelection.h"
#include "support/qvCanvasScreenshotTest.h"
#include "support/qvTestCanvasProject.h"

namespace qv {
namespace {

class TScreenshotSelectionBorder : public qvtest::TCanvasScreenshotTest {
protected:
    void SetUp() override {
        TCanvasScreenshotTest::SetUp();
        // A skipped base setup leaves nothing to prepare, so the rest is not run.
        if (IsSkipped()) return;
        appPresets.showMaskSelection = true;
    }
};

TEST_F(TScreenshotSelectionBorder, dialogBesideTheCanvas) {
    qvtest::fillCanvasProject(*project, 64, 48, 11);
    project->getPixelSelection().resize(TPoint{64, 48});
    ASSERT_TRUE(project->enablePixelSelection(true));
    project->getPixelSelection().getMap()->fill(TRectangle::fromValues(12, 10, 30, 20), true);
    // The backup is taken after filling so the dialog starts from this selection.
    project->backupPixelSelection();
    showWorkView(600, 480);

    TDlgSelectionBorderModification dialog;
    dialog.modificationMode = TSelectionBorderModifcationMode::sbmmOutsideBorder;
    dialog.project = project.get();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    placeBesideView(dialog);
    dialog.spinEditSize->setValue(3);
    savePicture("selection-border.png");
    // The outside border of width 3 takes the selection's place.
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    getDrawingFramework()->updateViews(TViewUpdateMode::vumAll);
    savePicture("selection-border-applied.png");
}

} // namespace
} // namespace qv
