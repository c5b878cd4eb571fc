/*
 * Screenshot test that fills a canvas project, gives it the default grid entries, shows the work
 * view and places the grid settings dialog beside it. It then checks two grids on and saves the
 * picture.
 */
#include "canvas/ui/apDlgDrawingGridSettings.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include "document/project/apGridSettings.h"
#include "document/project/prProjectSettings.h"
#include "support/qvCanvasScreenshotTest.h"
#include "support/qvTestCanvasProject.h"

namespace qv {
namespace {

class TScreenshotDrawingGrids : public qvtest::TCanvasScreenshotTest {
protected:
    void SetUp() override {
        TCanvasScreenshotTest::SetUp();
        // Returns early when the base set-up has skipped the test, so no preset is changed for a
        // test that will not run.
        if (IsSkipped()) return;
        appPresets.showGridInMagnifyWindow = true;
    }
};

TEST_F(TScreenshotDrawingGrids, dialogBesideTheCanvas) {
    qvtest::fillCanvasProject(*project, 64, 48, 7);
    setDefaultGridEntries(*project->gridSettings);
    calculateGridLineDefinitions(*project->gridSettings);
    showWorkView(600, 480);

    TDlgDrawingGridSettings dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    placeBesideView(dialog);
    // Two grids on: the 8 x 8 box and the small diamond pattern.
    for (int i = 0; i < dialog.CheckListBoxLayers->count(); ++i) {
        const std::string text = dialog.CheckListBoxLayers->item(i)->text().toStdString();
        // Entries are found by their list text, so a change to the item text format changes which
        // grids appear checked.
        if (text.find(" 8x8") != std::string::npos || text.find("X=32") != std::string::npos)
            dialog.CheckListBoxLayers->item(i)->setCheckState(Qt::Checked);
    }
    dialog.CheckListBoxLayers->setCurrentRow(1);
    savePicture("drawing-grid-settings.png");
    dialog.close();
}

} // namespace
} // namespace qv
