#include "document/ui/apDlgSelectionBorderModification.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <memory>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apBooleanMap.h"
#include "document/apAppEventQueue.h"
#include "document/apPixelSelection.h"
#include "document/prProject.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestCanvasProject.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

namespace qv {
namespace {

// Pictures of the dialog beside a work view on an X display (run under Xvfb,
// see scripts/screenshots.sh); skipped on the off-screen platform. The
// picture goes to the folder QV_SCREENSHOT_DIR names, else the current one.
class TScreenshotSelectionBorder : public qvtest::TSettingsFolderTest {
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
        appPresets.showMaskSelection = true;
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

TEST_F(TScreenshotSelectionBorder, dialogBesideTheCanvas) {
    qvtest::fillCanvasProject(*project, 64, 48, 11);
    project->getPixelSelection().resize(TPoint{64, 48});
    ASSERT_TRUE(project->enablePixelSelection(true));
    project->getPixelSelection().getMap()->fill(TRectangle::fromValues(12, 10, 30, 20), true);
    project->backupPixelSelection();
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
    getDrawingFramework()->updateViews(TViewUpdateMode::vumAll);

    TDlgSelectionBorderModification dialog;
    dialog.modificationMode = TSelectionBorderModifcationMode::sbmmOutsideBorder;
    dialog.project = project.get();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.move(640, 40);
    dialog.spinEditSize->setValue(3);
    QTest::qWait(300);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(outputFile("selection-border.png")));
    // The outside border of width 3 takes the selection's place.
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    getDrawingFramework()->updateViews(TViewUpdateMode::vumAll);
    QTest::qWait(300);
    const QPixmap applied = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(applied.save(outputFile("selection-border-applied.png")));
}

} // namespace
} // namespace qv
