#pragma once

// A fixture for pictures of dialogs beside a work view on an X display (run
// under Xvfb, see scripts/screenshots.sh); its tests are skipped on the
// off-screen platform. It gives each test a current project with the canvas
// parts, a drawing framework, a tool manager and a brush, and an empty
// settings folder. Pictures go to the folder QV_SCREENSHOT_DIR names, else
// the current one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <memory>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvSettingsFolderTest.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

namespace qvtest {

class TCanvasScreenshotTest : public TSettingsFolderTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TSettingsFolderTest::SetUp();
        FSavedFactories = qv::getProjectPartFactories();
        FSavedPresets = qv::appPresets;
        qv::createAppEventQueue();
        qv::createToolManager();
        qv::createCurrentBrush();
        qv::registerCanvasProjectParts();
        project = std::make_unique<qv::TProject>();
        qv::setCurrentProject(project.get());
        qv::createDrawingFramework();
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        if (qv::TDrawingFramework* framework = qv::getDrawingFramework()) framework->magnifyFrame = nullptr;
        view.reset();
        qv::freeDrawingFramework();
        qv::setCurrentProject(nullptr);
        project.reset();
        qv::freeCurrentBrush();
        qv::freeToolManager();
        qv::freeAppEventQueue();
        qv::setProjectPartFactories(FSavedFactories);
        qv::appPresets = FSavedPresets;
        TSettingsFolderTest::TearDown();
    }

    // Shows the project in a work view at (20, 40), zoomed 8 times on its
    // centre; the view is the active and magnifying one.
    void showWorkView(int width, int height) {
        view = std::make_unique<qv::TDrawingAreaFrame>(nullptr, qv::cCanvasIdWorkWindow);
        view->setWindowTitle(QStringLiteral("Work view"));
        view->move(20, 40);
        view->resize(width, height);
        view->initialize();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        qv::getDrawingFramework()->magnifyFrame = view.get();
        qv::getDrawingFramework()->setActiveDrawingArea(view.get());
        view->setZoomFactorAndCenter(8.0f, project->getSizeAsRectangle().getCenter());
        qv::getDrawingFramework()->updateViews(qv::TViewUpdateMode::vumAll);
        QApplication::processEvents();
    }

    // Puts a dialog right of the work view, the view made narrower when
    // both would not fit side by side on the screen.
    void placeBesideView(QWidget& dialog) {
        const QRect screen = screenArea();
        const int room = screen.width() - 60 - dialog.frameGeometry().width();
        if (view && view->frameGeometry().width() > room) {
            view->resize(std::max(room - (view->frameGeometry().width() - view->width()), 240),
                         view->height());
            QApplication::processEvents();
        }
        if (view)
            placeBeside(dialog, *view);
        else
            placeOnScreen(dialog, QPoint(screen.left() + 20, screen.top() + 40));
        QApplication::processEvents();
    }

    // Lets the windows settle, checks that each lies wholly on the screen,
    // then saves the whole screen as name.
    static void savePicture(const QString& name) {
        QTest::qWait(300);
        expectAllWindowsOnScreen();
        const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        QDir().mkpath(folder);
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
    }

    std::unique_ptr<qv::TProject> project;
    std::unique_ptr<qv::TDrawingAreaFrame> view;

private:
    qv::TProjectPartFactories FSavedFactories;
    qv::TAppPresets FSavedPresets;
};

} // namespace qvtest
