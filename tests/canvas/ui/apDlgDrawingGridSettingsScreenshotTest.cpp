#include "canvas/ui/apDlgDrawingGridSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <memory>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apGridSettings.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/apAppEventQueue.h"
#include "document/prProject.h"
#include "document/prProjectSettings.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestCanvasProject.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

namespace qv {
namespace {

// Pictures of the dialog beside a work view on an X display (run under Xvfb,
// see scripts/screenshots.sh); skipped on the off-screen platform. The
// picture goes to the folder QV_SCREENSHOT_DIR names, else the current one.
class TScreenshotDrawingGrids : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        TSettingsFolderTest::SetUp();
        FSavedFactories = getProjectPartFactories();
        createAppEventQueue();
        createToolManager();
        createCurrentBrush();
        registerCanvasProjectParts();
        FSavedPresets = appPresets;
        appPresets.showGridInMagnifyWindow = true;
        project = std::make_unique<TProject>();
        setCurrentProject(project.get());
        createDrawingFramework();
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        if (TDrawingFramework* framework = getDrawingFramework()) framework->magnifyFrame = nullptr;
        frame.reset();
        freeDrawingFramework();
        setCurrentProject(nullptr);
        project.reset();
        freeCurrentBrush();
        freeToolManager();
        freeAppEventQueue();
        setProjectPartFactories(FSavedFactories);
        appPresets = FSavedPresets;
        TSettingsFolderTest::TearDown();
    }

    static QString outputFile(const QString& name) {
        const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        QDir().mkpath(folder);
        return QDir(folder).filePath(name);
    }

    std::unique_ptr<TProject> project;
    std::unique_ptr<TDrawingAreaFrame> frame;

private:
    TProjectPartFactories FSavedFactories;
    TAppPresets FSavedPresets;
};

TEST_F(TScreenshotDrawingGrids, dialogBesideTheCanvas) {
    qvtest::fillCanvasProject(*project, 64, 48, 7);
    setDefaultGridEntries(*project->gridSettings);
    calculateGridLineDefinitions(*project->gridSettings);
    frame = std::make_unique<TDrawingAreaFrame>(nullptr, cCanvasIdWorkWindow);
    frame->setWindowTitle(QStringLiteral("Work view"));
    frame->move(20, 40);
    frame->resize(600, 480);
    frame->initialize();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    getDrawingFramework()->magnifyFrame = frame.get();
    getDrawingFramework()->setActiveDrawingArea(frame.get());
    frame->setZoomFactorAndCenter(8.0f, project->getSizeAsRectangle().getCenter());

    TDlgDrawingGridSettings dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.move(640, 40);
    // Two grids on: the 8 x 8 box and the small diamond pattern.
    for (int i = 0; i < dialog.CheckListBoxLayers->count(); ++i) {
        const std::string text = dialog.CheckListBoxLayers->item(i)->text().toStdString();
        if (text.find(" 8x8") != std::string::npos || text.find("X=32") != std::string::npos)
            dialog.CheckListBoxLayers->item(i)->setCheckState(Qt::Checked);
    }
    dialog.CheckListBoxLayers->setCurrentRow(1);
    QTest::qWait(300);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(outputFile("drawing-grid-settings.png")));
    dialog.close();
}

} // namespace
} // namespace qv
