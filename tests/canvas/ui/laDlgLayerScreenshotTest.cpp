/*
 * Screenshot tests that open each layer dialog next to a work view and save pictures of the
 * result. SetUp fills a 64 x 48 project, paints a disc of colour 3 on colour 0, names the active
 * layer and shows the work view. Each test then shows one dialog and waits until it is exposed. It
 * places the dialog beside the view, changes a few controls, saves one or more pictures and closes
 * the dialog with its cancel button.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include "canvas/laLayerEffectRenderer.h"
#include "canvas/ui/laDlgLayerRenderOptions.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/ui/apDlgLayerSettings.h"
#include "document/ui/laDlgAskLayerFlatteningOptions.h"
#include "support/qvCanvasScreenshotTest.h"
#include "support/qvTestCanvasProject.h"

namespace qv {
namespace {

// The layer dialogs beside a work view showing a disc on a transparent layer.
class TScreenshotLayerDialogs : public qvtest::TCanvasScreenshotTest {
protected:
    void SetUp() override {
        // When the base fixture marks the test skipped, the drawing and the work view are not set
        // up.
        TCanvasScreenshotTest::SetUp();
        if (IsSkipped()) return;
        // A disc of colour 3 on the transparent colour 0.
        qvtest::fillCanvasProject(*project, 64, 48, 7, 0);
        TFrame& frame = qvtest::canvasProjectColorFrame(*project);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // The centre is (32, 24) and the radius is 14. Pixel (46, 24) gives 14 * 14 = 196
                // <= 196 and is in the disc, while (47, 24) gives 225 and stays colour 0.
                const int dx = x - 32, dy = y - 24;
                frame.setPixel(x, y, dx * dx + dy * dy <= 14 * 14 ? 3 : 0);
            }
        // The layer is taken after the frame is painted, and the tests hand it to their dialogs.
        layer = project->getLayerStack().getActiveLayerWithFrames();
        layer->setCaption("Moon");
        showWorkView(620, 500);
    }

    TProjectLayer* layer = nullptr;
};

TEST_F(TScreenshotLayerDialogs, layerSettingsBesideTheCanvas) {
    TDlgLayerSettings dialog(nullptr, project.get());
    dialog.layer = layer;
    dialog.show();
    // The dialog must be exposed before it is placed and photographed, or its geometry and
    // contents would not be final.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    placeBesideView(dialog);
    dialog.SpinEditOpacity->setValue(60);
    // Lets pending events run so the new opacity value is painted before the picture.
    QTest::qWait(200);
    savePicture("layer-settings.png");
    dialog.BtnCancel->click();
}

TEST_F(TScreenshotLayerDialogs, layerEffectsBesideTheCanvas) {
    TLayerEffectStack& stack = *layer->getEffectStack();
    TDlgLayerRenderOptions dialog;
    dialog.initialize(project.get(), layer);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    placeBesideView(dialog);
    // Effect index 3 is added first, then index 0. The stroke cast below takes the stack's last
    // renderer, so it relies on index 0 being the stroke effect.
    dialog.ComboBoxEffects->setCurrentIndex(3);
    dialog.btnAdd->click();
    dialog.ComboBoxEffects->setCurrentIndex(0);
    dialog.btnAdd->click();
    auto* stroke = static_cast<TStrokeEffectRenderer*>(stack.getEffectRenderers().back().get());
    stroke->color = 9;
    stroke->size = 2;
    // Clearing the selection first makes selecting item 1 a real change, even if item 1 was
    // already selected after the adds.
    dialog.selectItem(-1);
    dialog.selectItem(1);
    // The stroke's colour and size were set directly on the renderer, so all views are redrawn to
    // show them before the picture.
    getDrawingFramework()->updateViews(TViewUpdateMode::vumAll);
    savePicture("layer-effects-stroke.png");
    dialog.selectItem(0);
    savePicture("layer-effects-shadow.png");
    // Each later add appends one more effect to the same stack and takes its own picture.
    dialog.ComboBoxEffects->setCurrentIndex(1);
    dialog.btnAdd->click();
    savePicture("layer-effects-external.png");
    dialog.ComboBoxEffects->setCurrentIndex(2);
    dialog.btnAdd->click();
    savePicture("layer-effects-indexadd.png");
    dialog.BtnCancel->click();
}

TEST_F(TScreenshotLayerDialogs, mergeColourQuestionBesideTheCanvas) {
    TDlgAskLayerFlatteningOptions dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    placeBesideView(dialog);
    savePicture("merge-colour-question.png");
    dialog.btnCancel->click();
}

} // namespace
} // namespace qv
