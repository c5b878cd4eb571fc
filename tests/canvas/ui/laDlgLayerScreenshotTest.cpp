#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <memory>

#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/laLayerEffectRenderer.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "canvas/ui/laDlgLayerRenderOptions.h"
#include "document/apAppEventQueue.h"
#include "document/laLayerEffectStack.h"
#include "document/laProjectLayerStack.h"
#include "document/prProject.h"
#include "document/ui/apDlgLayerSettings.h"
#include "document/ui/laDlgAskLayerFlatteningOptions.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestCanvasProject.h"
#include "tools/framework/apToolManager.h"

namespace qv {
namespace {

// Pictures of the layer dialogs beside a work view on an X display
// (scripts/screenshots.sh runs these under Xvfb); skipped on the off-screen
// platform. The pictures go to QV_SCREENSHOT_DIR, else the current folder.
class TScreenshotLayerDialogs : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TSettingsFolderTest::SetUp();
        FSavedFactories = getProjectPartFactories();
        createAppEventQueue();
        createToolManager();
        registerCanvasProjectParts();
        project = std::make_unique<TProject>();
        setCurrentProject(project.get());
        createDrawingFramework();
        // A disc of colour 3 on the transparent colour 0.
        qvtest::fillCanvasProject(*project, 64, 48, 7, 0);
        TFrame& frame = qvtest::canvasProjectColorFrame(*project);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const int dx = x - 32, dy = y - 24;
                frame.setPixel(x, y, dx * dx + dy * dy <= 14 * 14 ? 3 : 0);
            }
        layer = project->getLayerStack().getActiveLayerWithFrames();
        layer->setCaption("Moon");
        view = std::make_unique<TDrawingAreaFrame>(nullptr, cCanvasIdWorkWindow);
        view->setWindowTitle("Work view");
        view->move(20, 40);
        view->resize(620, 500);
        view->initialize();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        getDrawingFramework()->magnifyFrame = view.get();
        getDrawingFramework()->setActiveDrawingArea(view.get());
        view->setZoomFactorAndCenter(8.0f, project->getSizeAsRectangle().getCenter());
        QApplication::processEvents();
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        view.reset();
        freeDrawingFramework();
        setCurrentProject(nullptr);
        project.reset();
        freeToolManager();
        freeAppEventQueue();
        setProjectPartFactories(FSavedFactories);
        TSettingsFolderTest::TearDown();
    }
    static void save(const QString& name) {
        QTest::qWait(300);
        const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        QDir().mkpath(folder);
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
    }

    std::unique_ptr<TProject> project;
    TProjectLayer* layer = nullptr;
    std::unique_ptr<TDrawingAreaFrame> view;

private:
    TProjectPartFactories FSavedFactories;
};

TEST_F(TScreenshotLayerDialogs, layerSettingsBesideTheCanvas) {
    TDlgLayerSettings dialog(nullptr, project.get());
    dialog.layer = layer;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.move(680, 40);
    dialog.SpinEditOpacity->setValue(60);
    QTest::qWait(200);
    save("layer-settings.png");
    dialog.BtnCancel->click();
}

TEST_F(TScreenshotLayerDialogs, layerEffectsBesideTheCanvas) {
    TLayerEffectStack& stack = *layer->getEffectStack();
    TDlgLayerRenderOptions dialog;
    dialog.initialize(project.get(), layer);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.move(680, 40);
    dialog.ComboBoxEffects->setCurrentIndex(3);
    dialog.btnAdd->click();
    dialog.ComboBoxEffects->setCurrentIndex(0);
    dialog.btnAdd->click();
    auto* stroke = static_cast<TStrokeEffectRenderer*>(stack.getEffectRenderers().back().get());
    stroke->color = 9;
    stroke->size = 2;
    dialog.selectItem(-1);
    dialog.selectItem(1);
    getDrawingFramework()->updateViews(TViewUpdateMode::vumAll);
    save("layer-effects-stroke.png");
    dialog.selectItem(0);
    save("layer-effects-shadow.png");
    dialog.ComboBoxEffects->setCurrentIndex(1);
    dialog.btnAdd->click();
    save("layer-effects-external.png");
    dialog.ComboBoxEffects->setCurrentIndex(2);
    dialog.btnAdd->click();
    save("layer-effects-indexadd.png");
    dialog.BtnCancel->click();
}

TEST_F(TScreenshotLayerDialogs, mergeColourQuestionBesideTheCanvas) {
    TDlgAskLayerFlatteningOptions dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.move(680, 40);
    save("merge-colour-question.png");
    dialog.btnCancel->click();
}

} // namespace
} // namespace qv
