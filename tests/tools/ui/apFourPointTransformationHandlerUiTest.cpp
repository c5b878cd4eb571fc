// The transformation handles driven with real widget input: mouse events on
// the paint box of a work view reach the handler through the drawing
// framework and the project's canvas element stack.

#include "tools/apFourPointTransformationHandler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <memory>

#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "support/qvTestCanvasProject.h"
#include "tools/apFourPointTransformationOperation.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

namespace qv {
namespace {

using THandle = TFourPointTransformation::THandleType;

// Builds a real work view on a filled test project, zoomed to 4 around the project's centre, and a
// free-mode handler. The handler's finalized changes are appended to the project's operation
// history.
class FourPointHandlerOnTheCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        // The project-part factories are global. Saving them here lets TearDown restore whatever
        // registerCanvasProjectParts replaced.
        FSavedFactories = getProjectPartFactories();
        createAppEventQueue();
        registerCanvasProjectParts();
        // A brush may already exist in the process. FOwnsBrush records whether this fixture made
        // it, so TearDown frees only its own.
        if (getCurrentBrush() == nullptr) {
            createCurrentBrush();
            FOwnsBrush = true;
        }
        project = std::make_unique<TProject>();
        qvtest::fillCanvasProject(*project, 48, 40, 5);
        setCurrentProject(project.get());
        createDrawingFramework();
        createToolManager();
        view = std::make_unique<TDrawingAreaFrame>(nullptr, cCanvasIdWorkWindow);
        view->resize(420, 340);
        view->initialize();
        view->show();
        // The test stops here if the window is never shown, since all mouse input below goes to
        // its paint box.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        getDrawingFramework()->magnifyFrame = view.get();
        getDrawingFramework()->setActiveDrawingArea(view.get());
        // At zoom 4 one project pixel spans four paint-box pixels, so mouse positions arrive in
        // quarter pixels.
        view->setZoomFactorAndCenter(4.0f, project->getSizeAsRectangle().getCenter());
        QApplication::processEvents();

        handler = std::make_unique<TFourPointTransformationHandler>(
            TFourPointTransformationHandler::TMode::fptmFree);
        handler->setup(*project->getCanvasElementStack(), TFloatPoint::from(10, 8), TPoint{20, 12},
                       TPoint{20, 12});
        handler->refresh();
        handler->showCanvasElements();
        handler->enableElements();
        TOperationHistory& history = project->getOperationHistory();
        // Each finished drag arrives here with the transformation as it was before. The operation
        // stores that and the current one, which lets undo and redo switch between them.
        handler->onTansformationChangeFinalized = [this, &history](TFourPointTransformation& previous) {
            history.append(std::make_unique<TFourPointTransformationOperation>(
                &history, "", handler->getTransformation(), previous));
        };
    }
    void TearDown() override {
        // The handler goes first. The framework's raw pointers to the view are cleared before the
        // view is destroyed, so nothing is left pointing at a freed view.
        handler.reset();
        if (TDrawingFramework* framework = getDrawingFramework()) {
            framework->magnifyFrame = nullptr;
            framework->setActiveDrawingArea(nullptr);
        }
        view.reset();
        freeToolManager();
        freeDrawingFramework();
        setCurrentProject(nullptr);
        project.reset();
        if (FOwnsBrush) freeCurrentBrush();
        freeAppEventQueue();
        setProjectPartFactories(FSavedFactories);
    }

    QWidget* box() const { return view->getPaintBox(); }
    // Fractions below a paint-box pixel are lost in this conversion. For that reason the expected
    // results below send their points through projectToCanvas and then canvasToProject.
    QPoint boxPoint(const TFloatPoint& projectPos) const {
        const TPoint canvas = view->projectToCanvas(projectPos);
        return QPoint(canvas.x, canvas.y);
    }
    void mouseDrag(const TFloatPoint& from, const TFloatPoint& to) {
        QTest::mouseMove(box(), boxPoint(from));
        QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(from));
        // The move through the midpoint gives the drag an intermediate step between the press and
        // the release.
        QTest::mouseMove(box(), boxPoint(from.median(to)));
        QTest::mouseMove(box(), boxPoint(to));
        QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(to));
        QApplication::processEvents();
    }

    std::unique_ptr<TProject> project;
    std::unique_ptr<TDrawingAreaFrame> view;
    std::unique_ptr<TFourPointTransformationHandler> handler;

private:
    TProjectPartFactories FSavedFactories;
    bool FOwnsBrush = false;
};

TEST_F(FourPointHandlerOnTheCanvas, cornerAndMoveDragsWithTheMouseAreUndoneStepByStep) {
    TFourPointTransformation& current = handler->getTransformation();
    TFourPointTransformation placed;
    placed.assign(current);
    // The bottom-right handle starts at (29.5, 19.5), which equals the origin (10, 8) plus the
    // size (20, 12) less half a pixel.
    ASSERT_TRUE(current.getPosition(THandle::hetBottomRight).equals(TFloatPoint::from(29.5, 19.5)));

    // The bottom-right corner: a scaling move to where the mouse let go.
    const TFloatPoint target = TFloatPoint::from(35.3, 23.8);
    mouseDrag(current.getPosition(THandle::hetBottomRight), target);
    TFourPointTransformation scaled;
    scaled.assign(placed);
    // The expected result applies the same scaling to the placed transformation, with the target
    // rounded the way the paint box reports it.
    scaled.moveCornerPointScaling(THandle::hetBottomRight,
                                  view->canvasToProject(view->projectToCanvas(target)));
    EXPECT_TRUE(current.equals(scaled));
    EXPECT_FALSE(current.equals(placed));

    // Inside the object: a move by whole pixels.
    TFourPointTransformation moved;
    moved.assign(current);
    const TFloatPoint from = TFloatPoint::from(15.1, 11.1);
    const TFloatPoint to = TFloatPoint::from(18.9, 9.4);
    mouseDrag(from, to);
    // The positions as the paint box reports them (quarter pixels at zoom 4).
    const TFloatPoint distance = view->canvasToProject(view->projectToCanvas(to))
                                     .subtract(view->canvasToProject(view->projectToCanvas(from)));
    // A move counts only whole pixels, because each component is truncated toward zero. For
    // example, 3.75 becomes 3 and −1.75 becomes −1.
    moved.moveCorners(TFloatPoint::from(std::trunc(distance.Fx), std::trunc(distance.Fy)));
    EXPECT_FALSE(moved.equals(scaled));
    EXPECT_TRUE(current.equals(moved));

    // Two steps in the history, neither marks the project changed.
    TOperationHistory& history = project->getOperationHistory();
    ASSERT_EQ(history.getCount(), 3);
    EXPECT_FALSE(project->getUnsavedChanges());
    // Each undo steps back one drag, first to the scaled state and then to the placed one. Two
    // redos return to the moved state.
    ASSERT_TRUE(history.undo(nullptr));
    EXPECT_TRUE(current.equals(scaled));
    ASSERT_TRUE(history.undo(nullptr));
    EXPECT_TRUE(current.equals(placed));
    ASSERT_TRUE(history.redo(nullptr));
    ASSERT_TRUE(history.redo(nullptr));
    EXPECT_TRUE(current.equals(moved));
    // Neither the drags nor undo and redo mark the project as having unsaved changes.
    EXPECT_FALSE(project->getUnsavedChanges());
}

} // namespace
} // namespace qv
