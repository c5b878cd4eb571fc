// Pictures of the layers window on a real X display: a folded group and
// three selected layers, the warnings page, a drag with the drop indicator
// at a group's lower half, the background page and the light-table dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBlendModes.h"
#include "support/qvCanvasScreenshotTest.h"
#include "support/qvTestCanvasProject.h"
#include "toolwindows/ui/laDlgLayers.h"
#include "toolwindows/ui/laDlgLightTableSettings.h"
#include "toolwindows/ui/laFrameLayerList.h"

namespace qv {
namespace {

using TLayerType = TProjectLayer::TLayerType;

// The fixture builds one scene for every picture: Background, Sky placed with insertLayer beside
// it, the group Trees with Oak and Pine, and the folded group Figures with Hero. It then shows the
// layers window next to the work view.
class TScreenshotLayersWindow : public qvtest::TCanvasScreenshotTest {
protected:
    void SetUp() override {
        TCanvasScreenshotTest::SetUp();
        // When the base setup skipped the test, nothing is built here, and TearDown checks the
        // same flag so it frees nothing that was never made.
        if (IsSkipped()) return;
        registerBlendModes();
        qvtest::fillCanvasProject(*project, 64, 48, 21);
        TProjectLayerStack& stack = project->getLayerStack();
        stack.getLayer(0)->setCaption("Background");
        // Half opacity and the multiply mode give Sky's row the info text, such as "50% Multiply",
        // beside its caption.
        sky = stack.insertLayer(stack.getLayer(0), TLayerType::ltMultiFrame, false);
        sky->setCaption("Sky");
        sky->setOpacity(50);
        sky->setBlendModeId("multiply");
        // Appended layers go below the existing ones in order, so Oak and Pine sit right under
        // Trees and Hero under Figures; the parent id makes them members.
        trees = stack.appendLayer(TLayerType::ltGroup);
        trees->setCaption("Trees");
        for (const char* name : {"Oak", "Pine"}) {
            TProjectLayer* member = stack.appendLayer(TLayerType::ltMultiFrame);
            member->setCaption(name);
            member->setParentId(trees->getId());
        }
        figures = stack.appendLayer(TLayerType::ltGroup);
        figures->setCaption("Figures");
        TProjectLayer* hero = stack.appendLayer(TLayerType::ltSingleFrame);
        hero->setCaption("Hero");
        hero->setParentId(figures->getId());
        // Folding Figures hides Hero's row, which gives the picture its folded group.
        figures->setOpened(false);
        // The transparent colour is set on every layer, groups included.
        for (const auto& layer : stack.getLayers())
            layer->setTransparentColor(0);
        stack.setActiveLayer(sky, true);
        showWorkView(560, 420);
        window = std::make_unique<TDlgLayers>();
        window->show();
        // The window must be exposed before it is resized and loaded; a failed wait ends SetUp
        // here, because ASSERT returns from the method.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->resize(340, 400);
        window->loadDataFromProject(project.get(), true);
        placeBesideView(*window);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // Teardown runs in reverse: the window goes before the blend modes it lists are freed, and
        // both go before the base class tears down.
        window.reset();
        freeBlendModes();
        TCanvasScreenshotTest::TearDown();
    }
    // Finds the list row that shows the layer; clicks land at height 14, the middle of a 28-pixel
    // row.
    TFrameLayerListEntry* row(const TProjectLayer* layer) { return window->getLayerList()->findEntry(layer); }

    std::unique_ptr<TDlgLayers> window;
    TProjectLayer* sky = nullptr;
    TProjectLayer* trees = nullptr;
    TProjectLayer* figures = nullptr;
};

TEST_F(TScreenshotLayersWindow, foldedGroupThreeSelectedWarningsDragBackgroundAndLightTable) {
    TProjectLayerStack& stack = project->getLayerStack();
    // A plain click makes Sky the only selection. The Ctrl clicks add Trees and Pine, two rows
    // below Trees, without changing the active layer.
    QTest::mouseClick(row(sky), Qt::LeftButton, Qt::NoModifier, QPoint(150, 14));
    QTest::mouseClick(row(trees), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 14));
    QTest::mouseClick(row(stack.getLayer(stack.getLayerPosition(trees) + 2)), Qt::LeftButton,
                      Qt::ControlModifier, QPoint(150, 14));
    savePicture("layers-window.png");

    // The active layer hidden: the warnings page.
    QTest::mouseClick(row(sky)->btnToggleVisibility, Qt::LeftButton);
    // updateWarnings is called by hand after the eye click so that the page holds the warning
    // before the picture is taken.
    window->updateWarnings();
    window->pageControl->setCurrentWidget(window->tabSheetWarning);
    savePicture("layers-warnings.png");
    // The second click shows Sky again, and the warnings are rebuilt so that later pictures carry
    // none.
    QTest::mouseClick(row(sky)->btnToggleVisibility, Qt::LeftButton);
    window->updateWarnings();

    // A drag over the lower half of the Trees group: the indicator one level in.
    QTest::mouseClick(row(sky), Qt::LeftButton, Qt::NoModifier, QPoint(150, 14));
    TFrameLayerListEntry* source = row(sky);
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(150, 14));
    // A 10-pixel move passes the threshold of more than seven pixels and starts the drag before
    // the pointer reaches Trees.
    QTest::mouseMove(source, QPoint(150, 24));
    // Events still go to the source row, so the point at height 20 in the Trees row, its lower
    // half, is mapped into the source row's coordinates.
    QTest::mouseMove(source, source->mapFromGlobal(row(trees)->mapToGlobal(QPoint(150, 20))));
    EXPECT_TRUE(window->getLayerList()->panelDropIndicator->isVisible());
    savePicture("layers-drag-into-group.png");
    // Escape cancels the drag before the button is released.
    QTest::keyClick(source, Qt::Key_Escape);
    QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, QPoint(150, 14));

    window->pageControl->setCurrentWidget(window->tabSheetBackgroundSettings);
    savePicture("layers-background.png");
    // The layers page is brought back before the light-table dialog opens.
    window->pageControl->setCurrentWidget(window->tabSheetLayers);

    TDlgLightTableSettings dialog;
    dialog.project = project.get();
    dialog.show();
    // The dialog must be on screen before it is placed and pictured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    placeBesideView(dialog);
    QTest::qWait(300);
    savePicture("light-table.png");
    dialog.reject();
}

} // namespace
} // namespace qv
