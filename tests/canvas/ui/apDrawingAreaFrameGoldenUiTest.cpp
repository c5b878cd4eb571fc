// Golden pictures of what the work view widget paints: the project with its
// grids and the selection outline, as the toolkit shows the paint box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <memory>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apScreenBitmap.h"
#include "canvas/apSelectionPattern.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "support/qvGoldenQImage.h"
#include "support/qvGoldenScenes.h"
#include "support/qvUiWait.h"
#include "tools/framework/apToolManager.h"

namespace qv {
namespace {

class TDrawingAreaFrameGolden : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedPresets = appPresets;
        FSavedFactories = getProjectPartFactories();
        createAppEventQueue();
        createToolManager();
        registerCanvasProjectParts();
        appPresets.showGridInMagnifyWindow = true;
        appPresets.showMaskSelection = true;
        // The marching ants stand still at their first phase.
        TSelectionPatternGenerator::startAnimation();
        TSelectionPatternGenerator::stopAnimation();
        project = std::make_unique<TProject>();
        ASSERT_TRUE(qvtest::makeGoldenCanvasProject(*project, 12, 10));
        setCurrentProject(project.get());
        createDrawingFramework();
    }
    void TearDown() override {
        if (TDrawingFramework* framework = getDrawingFramework()) {
            framework->magnifyFrame = nullptr;
            framework->setActiveDrawingArea(nullptr);
        }
        view.reset();
        freeDrawingFramework();
        setCurrentProject(nullptr);
        project.reset();
        freeToolManager();
        freeAppEventQueue();
        setProjectPartFactories(FSavedFactories);
        appPresets = FSavedPresets;
    }

    // A shown work view of the project at zoom 4 with the cursor in its
    // paint box, far from the project.
    void showView() {
        view = std::make_unique<TDrawingAreaFrame>(nullptr, cCanvasIdWorkWindow);
        view->showSelection = true;
        view->resize(300, 260);
        view->initialize();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        TDrawingFramework* framework = getDrawingFramework();
        framework->magnifyFrame = view.get();
        framework->setActiveDrawingArea(view.get());
        // The ants and the transparency pattern are anchored at the paint
        // box's origin, so the panel gets one size whatever the rows of
        // controls around it take: the project then lies at one place.
        QWidget* box = view->getPaintBox();
        QWidget* panel = box->parentWidget();
        ASSERT_NE(panel, nullptr);
        view->resize(QSize(400, 220) + (view->size() - panel->size()));
        QApplication::processEvents();
        ASSERT_EQ(panel->size(), QSize(400, 220));
        view->setZoomFactorAndCenter(4.0f, project->getSizeAsRectangle().getCenter());
        const QPoint corner(2, 2);
        QTest::mouseMove(box, corner);
        QEnterEvent enter(corner, box->mapTo(box->window(), corner), box->mapToGlobal(corner));
        QApplication::sendEvent(box, &enter);
        QApplication::processEvents();
    }

    // The project's canvas rectangle with four canvas pixels around it (its
    // sunken frame and the margin), as the toolkit painted the paint box.
    TRectangle shownArea() const {
        TRectangle area = view->projectToCanvas(project->getSizeAsRectangle());
        area.increase(4);
        return area;
    }
    qvtest::TGoldenPicture painted() const {
        QWidget* box = view->getPaintBox();
        QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (image.size() != box->size())
            image = image.scaled(box->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const TRectangle area = shownArea();
        return qvtest::goldenPictureOf(image.copy(area.left, area.top, area.width, area.height));
    }
    qvtest::TGoldenPicture screenBitmap() const {
        const TRectangle area = shownArea();
        qvtest::TGoldenPicture picture = qvtest::TGoldenPicture::sized(area.width, area.height);
        const TScreenBitmap& screen = view->getScreenBitmap();
        for (int32_t y = 0; y < area.height; ++y)
            for (int32_t x = 0; x < area.width; ++x) {
                TPixelARGB pixel;
                screen.getPixel(area.left + x, area.top + y, pixel);
                picture.at(x, y) = pixel.value | 0xFF000000u;
            }
        return picture;
    }

    std::unique_ptr<TProject> project;
    std::unique_ptr<TDrawingAreaFrame> view;

private:
    TAppPresets FSavedPresets;
    TProjectPartFactories FSavedFactories;
};

// The grids and the black and white ants of the selection, over the
// project's picture in blocks of 4 x 4, framed; the widget paints exactly
// the screen bitmap.
TEST_F(TDrawingAreaFrameGolden, theWorkViewShowsGridsAndTheSelectionOutline) {
    qvtest::addGoldenGrids(*project);
    qvtest::selectGoldenArea(*project);
    showView();
    // The outline's top edge starts at project pixel (2, 2): the ants reach
    // the screen with the next tick of the view's selection timer.
    const TPoint outlineStart = view->projectToCanvas(TFloatPoint::from(2.0, 2.0));
    ASSERT_TRUE(qvtest::waitUntil([&] {
        TPixelARGB pixel;
        view->getScreenBitmap().getPixel(outlineStart.x + 1, outlineStart.y, pixel);
        return (pixel.value & 0xFFFFFFu) == 0 || (pixel.value & 0xFFFFFFu) == 0xFFFFFFu;
    }));
    QApplication::processEvents();
    const qvtest::TGoldenPicture shown = painted();
    EXPECT_TRUE(qvtest::matchesGolden("work-view-grids-selection", shown));
    const qvtest::TGoldenPicture bitmap = screenBitmap();
    EXPECT_TRUE(shown.pixels == bitmap.pixels) << "the widget paints the screen bitmap as it is";
}

// Four layers, the upper three at 60 %, with the transparency pattern
// showing through in places, seen at 1/3, where the view composes only the
// project pixels the screen shows; the widget paints the screen bitmap as
// it is.
TEST_F(TDrawingAreaFrameGolden, fourLayersAt60PercentAtOneThirdLookAsBefore) {
    setCurrentProject(nullptr);
    project = std::make_unique<TProject>();
    ASSERT_TRUE(qvtest::makeGoldenFourLayerProject(*project));
    setCurrentProject(project.get());

    view = std::make_unique<TDrawingAreaFrame>(nullptr, cCanvasIdWorkWindow);
    view->allowBelowOne = true;
    view->resize(300, 260);
    view->initialize();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    TDrawingFramework* framework = getDrawingFramework();
    framework->magnifyFrame = view.get();
    framework->setActiveDrawingArea(view.get());
    QWidget* box = view->getPaintBox();
    QWidget* panel = box->parentWidget();
    ASSERT_NE(panel, nullptr);
    view->resize(QSize(400, 220) + (view->size() - panel->size()));
    QApplication::processEvents();
    ASSERT_EQ(panel->size(), QSize(400, 220));
    view->setZoomFactorAndCenter(1.0f / 3.0f, project->getSizeAsRectangle().getCenter());
    const QPoint corner(2, 2);
    QTest::mouseMove(box, corner);
    QApplication::processEvents();
    ASSERT_NEAR(view->getGeometry().getScale(), 1.0f / 3.0f, 1e-6f);
    // The whole project is shown, about 200 x 110 screen pixels.
    ASSERT_NEAR(view->projectToCanvas(project->getSizeAsRectangle()).width, 200, 1);

    const qvtest::TGoldenPicture shown = painted();
    EXPECT_TRUE(qvtest::matchesGolden("work-view-four-layers-60-zoom-1-3", shown));
    const qvtest::TGoldenPicture bitmap = screenBitmap();
    EXPECT_TRUE(shown.pixels == bitmap.pixels) << "the widget paints the screen bitmap as it is";
}

} // namespace
} // namespace qv
