/*
 * Drives a real TDrawingAreaFrame work view through Google Test. Each fixture test builds the
 * global event queue, tool manager, project parts, a current project and the drawing framework,
 * then shows a sized frame at a chosen zoom. It then checks paint box pixels, painted regions,
 * scroll bars, the zoom label and the status text against the project's own pixels. Input reaches
 * the frame either as toolkit events (mouse, wheel, tablet) or through its paintbox handlers, and
 * small canvas elements and canvas tools record what arrives. Global preferences and presets that
 * a test changes are copied first and assigned back at its end.
 */
#include "canvas/ui/apDrawingAreaFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasElement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apSelectionPattern.h"
#include "canvas/apSharedCanvasElements.h"
#include "canvas/ui/apSelectionPatternAnimation.h"
#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "support/qvTestCanvasProject.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"

namespace qv {
namespace {

// Records the presses and releases that reach the project's elements.
class TPressRecorder : public TCanvasElement {
public:
    // The element is made visible and interactive before any events arrive. Its two callbacks are
    // its only record of input: leaves are counted, and each press stores its button and the
    // canvas position it came with.
    TPressRecorder() : TCanvasElement("press recorder", 50000) {
        setVisible(true);
        setInteractive(true);
        onCursorLeave = [this](TCanvasElement&) { ++leaves; };
        onCursorDown = [this](TCanvasElement&, TPoint canvasPos, ICanvasViewInformation*,
                              TExtendedMouseButton button, TShiftState) {
            presses.push_back({button, canvasPos});
        };
    }
    // A fixed area of 5000 by 5000 from the origin, for any view, contains every canvas point the
    // tests press at, such as (120, 110) or (140, 120).
    TRectangle getCanvasArea(const ICanvasViewInformation*) const override {
        return TRectangle::fromValues(0, 0, 5000, 5000);
    }
    // Draws nothing, so adding the recorder leaves the shown pixels unchanged.
    void render(const TRectangleList&, TBaseBitmap&, const ICanvasViewInformation*) override {}
    using TCanvasElement::getCanvasArea;
    using TCanvasElement::render;

    // One recorded press. canvasPos is in paint box (canvas) coordinates, not project pixels,
    // since the tests compare it with the point they pressed.
    struct TPress {
        TExtendedMouseButton button;
        TPoint canvasPos;
    };
    std::vector<TPress> presses;
    // The capture test expects 0 leaves while the middle button is held and 1 after its release.
    int32_t leaves = 0;
};

// SetUp builds the application globals in dependency order and TearDown undoes them in reverse;
// the frame and project members are what each test works on.
class TDrawingAreaFrameUi : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory list is copied before registerCanvasProjectParts adds to it, so TearDown can
        // put it back and later tests see the old list.
        FSavedFactories = getProjectPartFactories();
        createAppEventQueue();
        createToolManager();
        registerCanvasProjectParts();
        // The project exists and is current before the framework is created.
        project = std::make_unique<TProject>();
        setCurrentProject(project.get());
        createDrawingFramework();
    }
    void TearDown() override {
        // The frame goes first, while the framework and the project it shows still exist; the
        // project is unset as current before it is destroyed.
        frame.reset();
        freeDrawingFramework();
        setCurrentProject(nullptr);
        project.reset();
        freeToolManager();
        freeAppEventQueue();
        setProjectPartFactories(FSavedFactories);
    }

    // A shown work view of the project at the zoom factor (1/divisor below 1).
    void showView(int32_t factor, int32_t divisor = 1) {
        // Each call makes a new frame, and assigning to the unique_ptr destroys any previous one.
        frame = std::make_unique<TDrawingAreaFrame>(nullptr, cCanvasIdWorkWindow);
        // allowBelowOne must be on for the divisor path below, which zooms under 1:1.
        frame->allowBelowOne = true;
        frame->showExtraAttributes = true;
        frame->showCoordinates = true;
        // A fixed widget size keeps the visible canvas area the same from run to run; points the
        // tests use, such as (150, 140), lie inside it.
        frame->resize(420, 340);
        frame->initialize();
        frame->show();
        // Waiting for exposure lets the paint box be painted before a test grabs it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        TDrawingFramework* framework = getDrawingFramework();
        // The framework is pointed at this frame so queued view updates and active area calls
        // reach it.
        framework->magnifyFrame = frame.get();
        framework->setActiveDrawingArea(frame.get());
        // Below 1:1 the zoom is set by value: a divisor of 3 gives cMidZoomValue - 2, which the
        // scaled-down test expects to read as 33%. Otherwise the factor is set directly. Both
        // paths centre on the middle of the project.
        if (divisor > 1)
            frame->setZoomValueAndCenter(TZoomValues::cMidZoomValue + 1 - divisor,
                                         project->getSizeAsRectangle().getCenter());
        else
            frame->setZoomFactorAndCenter(float(factor), project->getSizeAsRectangle().getCenter());
        // Lets the layout and the first paints run before the test reads geometry or pixels.
        QApplication::processEvents();
    }

    // What the paint box shows, as the toolkit paints it.
    // (in canvas pixels also when the toolkit scales the screen).
    QImage shown() const {
        QWidget* box = frame->getPaintBox();
        // Format_RGB32 gives every pixel the same layout for pixel() reads.
        QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // FastTransformation takes the nearest pixel, so scaling back to the widget size keeps
        // colours exact instead of blending neighbours.
        if (image.size() != box->size())
            image = image.scaled(box->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        return image;
    }

    std::unique_ptr<TProject> project;
    std::unique_ptr<TDrawingAreaFrame> frame;

private:
    // Restored in TearDown.
    TProjectPartFactories FSavedFactories;
};

// The pixel tests run once more under the toolkit's fractional and whole
// scale factors: the screen bitmap stays in canvas pixels there.
class THighDpiDrawingAreaFrame : public TDrawingAreaFrameUi {};

// ORing in a full alpha byte makes every read opaque, so comparisons with 0xFF-prefixed colours do
// not depend on the alpha the grab reports.
uint32_t rgb(const QImage& image, int32_t x, int32_t y) {
    return image.pixel(x, y) | 0xFF000000u;
}

TEST_F(THighDpiDrawingAreaFrame, transparentPixelsShowEightPixelSquaresOfTheTwoPatternColours) {
    qvtest::fillCanvasProject(*project, 64, 48, 1, 0);
    qv::TFrame& colours = qvtest::canvasProjectColorFrame(*project);
    // Every pixel is set to index 0. The checks below expect only pattern colours across the
    // viewport, which holds only if those pixels are shown as transparent.
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            colours.setPixel(x, y, 0);
    showView(2);
    const QImage image = shown();
    const TRectangle vc = frame->getViewPortCanvas();
    ASSERT_FALSE(vc.isEmpty());
    // The pattern is laid out in canvas pixels, not project pixels: at zoom 2 a square still spans
    // 8 screen pixels. For example (8, 0) gives 1 + 0 = 1, the second colour, and (8, 8) gives 2,
    // back to the first.
    for (int32_t y = vc.top; y < vc.top + vc.height; ++y)
        for (int32_t x = vc.left; x < vc.left + vc.width; ++x) {
            const bool second = ((x / 8) + (y / 8)) % 2 == 1;
            ASSERT_EQ(rgb(image, x, y), second ? 0xFFCCCCCCu : 0xFFFFFFFFu) << x << "," << y;
        }
}

TEST_F(THighDpiDrawingAreaFrame, aPixelSizeOfTwoByOneAtScaleThreeShowsSixByThreeBlocks) {
    qvtest::fillCanvasProject(*project, 40, 30, 2);
    // With a pixel size of 2 by 1 and zoom 3, each project pixel covers 6 by 3 canvas pixels.
    project->getProjectSettings().setPixelSize(TPoint{2, 1});
    showView(3);
    const QImage image = shown();
    const TRectangle vc = frame->getViewPortCanvas();
    const TRectangle vp = frame->getViewPortProject();
    const TRectangle visible = frame->getVisibleCanvasArea();
    for (int32_t y = visible.top; y < visible.top + visible.height; ++y)
        for (int32_t x = visible.left; x < visible.left + visible.width; ++x) {
            // Only pixels inside the viewport are compared, because the visible area can extend
            // past the picture. Example: canvas x = vc.left + 13 maps to column vp.left + 13 / 6 =
            // vp.left + 2, and y = vc.top + 5 maps to row vp.top + 1.
            if (!vc.isInArea(x, y)) continue;
            ASSERT_EQ(rgb(image, x, y), qvtest::canvasProjectPixel(*project, vp.left + (x - vc.left) / 6,
                                                                   vp.top + (y - vc.top) / 3))
                << x << "," << y;
        }
}

TEST_F(THighDpiDrawingAreaFrame, oneToOneShowsTheProjectPixelsUnscaled) {
    qvtest::fillCanvasProject(*project, 100, 80, 3);
    showView(1);
    const QImage image = shown();
    const TRectangle vc = frame->getViewPortCanvas();
    const TRectangle vp = frame->getViewPortProject();
    // At zoom 1 the viewport must cover the whole 100 by 80 project with exactly 100 canvas
    // columns, and project pixel (x, y) appears at (vc.left + x, vc.top + y).
    EXPECT_EQ(vp, TRectangle::fromValues(0, 0, 100, 80));
    EXPECT_EQ(vc.width, 100);
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(rgb(image, vc.left + x, vc.top + y), qvtest::canvasProjectPixel(*project, x, y))
                << x << "," << y;
}

TEST_F(TDrawingAreaFrameUi, aChangedFourByFourAreaRepaintsOnlyItsPartOfTheWidget) {
    qvtest::fillCanvasProject(*project, 40, 30, 4);
    showView(4);
    // What the shared elements queued when they came onto the view.
    getDrawingFramework()->processPendingViewUpdates();
    QApplication::processEvents();
    // Taking the recorded painted region here clears it, so the next take holds only the repaint
    // caused by the change below.
    frame->getPaintBox()->takePaintedRegion();

    const TRectangle area = TRectangle::fromValues(12, 10, 4, 4);
    qv::TFrame& colours = qvtest::canvasProjectColorFrame(*project);
    for (int32_t y = area.top; y < area.top + 4; ++y)
        for (int32_t x = area.left; x < area.left + 4; ++x)
            colours.setPixel(x, y, uint8_t((colours.getPixel(x, y) + 3) % 16));
    TDrawingFramework* framework = getDrawingFramework();
    // The update is only queued here for the project rectangle; it is processed on the next call,
    // after which the event loop paints.
    framework->includeForViewUpdate(TViewUpdateMode::vumAll, area);
    framework->processPendingViewUpdates();
    QApplication::processEvents();

    // At zoom 4 the 4 by 4 project area maps to 16 by 16 canvas pixels, and the painted region
    // must be exactly that square.
    const TRectangle canvas = frame->projectToCanvas(area);
    EXPECT_EQ(canvas.width, 16);
    EXPECT_EQ(frame->getPaintBox()->takePaintedRegion(), QRegion(canvas.left, canvas.top, 16, 16));
    const QImage image = shown();
    // Canvas offset (5, 9) divided by zoom 4 gives (1, 2), so that point shows project pixel (12 +
    // 1, 10 + 2) = (13, 12).
    EXPECT_EQ(rgb(image, canvas.left + 5, canvas.top + 9), qvtest::canvasProjectPixel(*project, 13, 12));
}

TEST_F(TDrawingAreaFrameUi, mouseButtonsReachTheElementsAtTheirCanvasPositionAndCaptureTheMouse) {
    qvtest::fillCanvasProject(*project, 40, 30, 5);
    auto* recorder = static_cast<TPressRecorder*>(
        project->getCanvasElementStack()->addElement(std::make_unique<TPressRecorder>(), true));
    showView(2);
    QWidget* box = frame->getPaintBox();
    // The move first puts the cursor over the point before the press.
    QTest::mouseMove(box, QPoint(120, 110));
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(120, 110));
    // Between the left press and its release the test expects no capture through either query.
    EXPECT_FALSE(frame->isCursorCaptured(false) || frame->isCursorCaptured(true));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(120, 110));
    // The right press is fed straight to the frame's handler, with the right button in the shift
    // state; it must capture the cursor until the matching release.
    frame->paintboxMouseDown(TExtendedMouseButton::embRight, TShiftState{TShiftStateItem::ssRight},
                             TPoint{130, 100});
    EXPECT_TRUE(frame->isCursorCaptured(false) || frame->isCursorCaptured(true));
    frame->paintboxMouseUp(TExtendedMouseButton::embRight, TShiftState{}, TPoint{130, 100});
    EXPECT_FALSE(frame->isCursorCaptured(false) || frame->isCursorCaptured(true));

    // Both presses arrived with the canvas coordinates they were made at; at zoom 2 these differ
    // from project pixels.
    ASSERT_EQ(recorder->presses.size(), 2u);
    EXPECT_EQ(recorder->presses[0].button, TExtendedMouseButton::embLeft);
    EXPECT_EQ(recorder->presses[0].canvasPos, (TPoint{120, 110}));
    EXPECT_EQ(recorder->presses[1].button, TExtendedMouseButton::embRight);
    EXPECT_EQ(recorder->presses[1].canvasPos, (TPoint{130, 100}));
}

// With the pen on the tablet, a right press while the left button is held is
// the pen's own: it is dropped. With a mouse alone it reaches the elements.
TEST_F(TDrawingAreaFrameUi, aSecondButtonWhileThePenTouchesTheTabletIsIgnored) {
    qvtest::fillCanvasProject(*project, 40, 30, 5);
    auto* recorder = static_cast<TPressRecorder*>(
        project->getCanvasElementStack()->addElement(std::make_unique<TPressRecorder>(), true));
    showView(2);
    const TShiftState bothHeld{TShiftStateItem::ssLeft, TShiftStateItem::ssRight};
    TInputUtils::createDrawingTablet();
    auto* tablet = static_cast<TDrawingTabletQt*>(TInputUtils::getDrawingTablet());
    ASSERT_NE(tablet, nullptr);
    // The tablet is marked present with the pen down, the case in which the frame drops the second
    // button.
    tablet->setTabletPresent(true);
    tablet->setPenOnSurface(true);
    frame->paintboxMouseDown(TExtendedMouseButton::embRight, bothHeld, TPoint{120, 110});
    EXPECT_TRUE(recorder->presses.empty());
    EXPECT_FALSE(frame->isCursorCaptured(false) || frame->isCursorCaptured(true));
    // Once the tablet is freed, the same press is a plain mouse press: it reaches the recorder and
    // captures.
    TInputUtils::freeDrawingTablet();

    frame->paintboxMouseDown(TExtendedMouseButton::embRight, bothHeld, TPoint{120, 110});
    ASSERT_EQ(recorder->presses.size(), 1u);
    EXPECT_TRUE(frame->isCursorCaptured(false) || frame->isCursorCaptured(true));
    // The release ends the capture, so the frame is left without a held button.
    frame->paintboxMouseUp(TExtendedMouseButton::embRight, TShiftState{}, TPoint{120, 110});
}

TEST_F(TDrawingAreaFrameUi, leavingWhileTheViewHoldsTheCaptureDoesNotLeaveTheElements) {
    qvtest::fillCanvasProject(*project, 40, 30, 5);
    auto* recorder = static_cast<TPressRecorder*>(
        project->getCanvasElementStack()->addElement(std::make_unique<TPressRecorder>(), true));
    showView(2);
    // Enter and move come first so the recorder is under the cursor; then the middle press takes
    // the capture.
    frame->paintboxMouseEnter();
    frame->paintboxMouseMove(TShiftState{}, TPoint{120, 110});
    frame->paintboxMouseDown(TExtendedMouseButton::embMiddle, TShiftState{TShiftStateItem::ssMiddle},
                             TPoint{120, 110});
    // A leave during the capture is held back from the elements, so the count stays 0.
    frame->paintboxMouseLeave();
    EXPECT_EQ(recorder->leaves, 0);
    frame->paintboxMouseUp(TExtendedMouseButton::embMiddle, TShiftState{}, TPoint{120, 110});
    // After the release, a second leave reaches the recorder once.
    frame->paintboxMouseLeave();
    EXPECT_EQ(recorder->leaves, 1);
}

TEST_F(TDrawingAreaFrameUi, theWheelZoomsAtTheCursorKeepingThePixelUnderIt) {
    qvtest::fillCanvasProject(*project, 200, 150, 6);
    showView(2);
    const QPoint at(150, 140);
    const TPoint canvasAt{at.x(), at.y()};
    // The project pixel under the cursor before the zoom, truncated to whole pixels.
    const TPoint pixelBefore = frame->canvasToProject(canvasAt).intPoint(false);
    // An angle delta of (0, 120) is one notch forward of a standard wheel; the frame must step
    // zoom 2 to 3 for it.
    QWheelEvent wheel(QPointF(at), QPointF(frame->getPaintBox()->mapToGlobal(at)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(frame->getPaintBox(), &wheel);
    EXPECT_FLOAT_EQ(frame->getZoomFactor(), 3.0f);
    EXPECT_EQ(frame->getZoomLabel()->text(), QStringLiteral("x3"));
    // The view is recentred around the cursor, so the same project pixel is still under (150,
    // 140).
    EXPECT_EQ(frame->canvasToProject(canvasAt).intPoint(false), pixelBefore);
    // The screen follows the new zoom.
    const QImage image = shown();
    EXPECT_EQ(rgb(image, at.x(), at.y()), qvtest::canvasProjectPixel(*project, pixelBefore.x, pixelBefore.y));
}

TEST_F(TDrawingAreaFrameUi, scrollingShowsAnotherPartOfTheProject) {
    qvtest::fillCanvasProject(*project, 300, 300, 7);
    showView(4);
    QScrollBar* bar = frame->getHorizontalScrollBar();
    // At zoom 4 a project 300 pixels wide is wider than the view, so the bar must be enabled.
    ASSERT_TRUE(bar->isEnabled());
    const TRectangle before = frame->getViewPortProject();
    // Changing the bar's value alone is expected to move the project viewport.
    bar->setValue(bar->value() + 20);
    const TRectangle after = frame->getViewPortProject();
    EXPECT_NE(before.left, after.left);
    const TRectangle vc = frame->getViewPortCanvas();
    const QImage image = shown();
    // Canvas offset 9 at zoom 4 is project offset 9 / 4 = 2 from the new viewport corner.
    EXPECT_EQ(rgb(image, vc.left + 9, vc.top + 9),
              qvtest::canvasProjectPixel(*project, after.left + 2, after.top + 2));
}

TEST_F(TDrawingAreaFrameUi, belowOneToOneTheWholeProjectIsShownScaledDown) {
    qvtest::fillCanvasProject(*project, 600, 450, 8);
    showView(1, 3);
    EXPECT_EQ(frame->getZoomLabel()->text(), QStringLiteral("33%"));
    const TRectangle vc = frame->getViewPortCanvas();
    // At 1:3 the whole 600 by 450 project fits and takes 600 / 3 = 200 by 450 / 3 = 150 canvas
    // pixels.
    EXPECT_EQ(frame->getViewPortProject(), TRectangle::fromValues(0, 0, 600, 450));
    EXPECT_EQ(vc.width, 200);
    EXPECT_EQ(vc.height, 150);
    // A uniform 3 x 3 source block scales to its own colour.
    qv::TFrame& colours = qvtest::canvasProjectColorFrame(*project);
    // The 9 by 9 block from 27 to 35 holds three whole 3 by 3 source blocks in each direction,
    // aligned to multiples of 3.
    for (int32_t y = 27; y < 36; ++y)
        for (int32_t x = 27; x < 36; ++x)
            colours.setPixel(x, y, 5);
    // The block's rectangle is rendered again explicitly before the screen is read.
    frame->renderCanvas(TRectangle::fromValues(27, 27, 9, 9), -1);
    QApplication::processEvents();
    // Canvas (10, 10) covers project pixels 30 to 32, inside the uniform block, so it must show
    // the colour of (31, 31).
    EXPECT_EQ(rgb(shown(), vc.left + 10, vc.top + 10), qvtest::canvasProjectPixel(*project, 31, 31));
}

// A change of the project's size reaches the view through the update event
// alone (as after a resize, a turn of the canvas or their undo): it lays
// itself out again for the new size, scroll bars included, without anybody
// asking it to.
TEST_F(TDrawingAreaFrameUi, aProjectSizeChangeLaysTheViewOutAgain) {
    qvtest::fillCanvasProject(*project, 64, 48, 10);
    showView(4);
    // A snapshot of one scroll bar; the defaulted equality compares all five fields.
    struct TScrollState {
        int minimum, maximum, pageStep, value;
        bool enabled;
        bool operator==(const TScrollState&) const = default;
    };
    auto state = [](const QScrollBar* bar) {
        return TScrollState{bar->minimum(), bar->maximum(), bar->pageStep(), bar->value(), bar->isEnabled()};
    };
    // The steps grow the picture past the view, then make it narrow and tall, then return to the
    // start size. Both update elements are used, so each kind of event must trigger the layout.
    const struct {
        TUiUpdateElements element;
        int32_t width, height;
    } steps[] = {{TUiUpdateElements::ueDimensions, 300, 200},
                 {TUiUpdateElements::ueAllProjectElements, 48, 90},
                 {TUiUpdateElements::ueDimensions, 64, 48}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height));
        const TScrollState horizontalBefore = state(frame->getHorizontalScrollBar());
        const TScrollState verticalBefore = state(frame->getVerticalScrollBar());
        // Only the size is changed and one update event is processed; no layout call is made
        // before the checks.
        ASSERT_TRUE(project->setSize(step.width, step.height, 1));
        getAppEventQueue()->process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{step.element}));
        QApplication::processEvents();
        // The part shown lies in the new picture and fills the view where
        // the picture is large enough.
        const TDrawingAreaGeometry& geometry = frame->getGeometry();
        const TRectangle shownPart = frame->getViewPortProject();
        EXPECT_GE(shownPart.left, 0);
        EXPECT_GE(shownPart.top, 0);
        EXPECT_LE(shownPart.left + shownPart.width, step.width);
        EXPECT_LE(shownPart.top + shownPart.height, step.height);
        // Where the picture is smaller than what fits, the shown part must be the whole picture in
        // that direction; otherwise it must be at least the most that fits.
        EXPECT_GE(shownPart.width, std::min(step.width, geometry.getMaxVisibleProjectWidthOnCanvas()));
        EXPECT_GE(shownPart.height, std::min(step.height, geometry.getMaxVisibleProjectHeightOnCanvas()));
        const TScrollState horizontal = state(frame->getHorizontalScrollBar());
        const TScrollState vertical = state(frame->getVerticalScrollBar());
        // At least one of the two bars must differ from its state before the step.
        EXPECT_FALSE(horizontal == horizontalBefore && vertical == verticalBefore);
        // Asking for a layout now changes nothing more.
        frame->rearrangeDrawingArea();
        EXPECT_TRUE(state(frame->getHorizontalScrollBar()) == horizontal);
        EXPECT_TRUE(state(frame->getVerticalScrollBar()) == vertical);
        // The size panel shows width x height with the " [1]" suffix for each new size.
        EXPECT_EQ(frame->getProjectSizePanel()->text().toStdString(),
                  std::to_string(step.width) + "x" + std::to_string(step.height) + " [1]");
    }
}

TEST_F(TDrawingAreaFrameUi, statusStripShowsTheProjectSize) {
    qvtest::fillCanvasProject(*project, 64, 48, 9);
    showView(1);
    frame->updateProjectSizePanel();
    // At zoom 1 the panel reads 64x48 [1] and is visible in the status strip of a shown view.
    EXPECT_EQ(frame->getProjectSizePanel()->text(), QStringLiteral("64x48 [1]"));
    EXPECT_TRUE(frame->getProjectSizePanel()->isVisible());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The preferences store the pattern colours blue-green-red, as the settings do.
TEST(TDrawingAreaFramePattern, takesThePatternFromThePreferences) {
    // The global preferences are copied and assigned back after the frame is gone, so later tests
    // see the old pattern.
    const TPreferences saved = preferences;
    preferences.transparencyPatternColor1 = 0x00FF0000; // blue
    preferences.transparencyPatternColor2 = 0x000000FF; // red
    preferences.transparencyPatternSquareSize = 16;
    {
        // The frame reads the pattern when it is constructed; here it is never initialized or
        // shown.
        TDrawingAreaFrame frame(nullptr, cCanvasIdWorkWindow);
        // The stored 0x00FF0000 reads back as 0xFF0000FF: the blue and red bytes swap places and
        // the alpha byte is set opaque.
        EXPECT_EQ(frame.getScreenBitmap().getTransparencyColor1().value, 0xFF0000FFu);
        EXPECT_EQ(frame.getScreenBitmap().getTransparencyColor2().value, 0xFFFF0000u);
        EXPECT_EQ(frame.getScreenBitmap().getTransparencyPatternSquareSize(), 16);
    }
    preferences = saved;
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A tool in the middle of a stroke with the foreground colour.
class TDrawingTool : public TCanvasTool {
public:
    // The protected fields put the tool in the middle of a foreground stroke that allows auto
    // scroll; the second test changes them through setAutoScroll and setActiveDrawAction.
    TDrawingTool() {
        FActiveDrawAction = TCursorDrawAction::cdaForeground;
        FAutoScroll = true;
    }
    // The stroke callbacks do nothing; these tests only vary the draw action, the auto scroll flag
    // and the preference.
    void cursorStartDraw(TCursorDrawAction, const TFloatPoint&) override {}
    void cursorEndDraw(const TFloatPoint&) override {}
    void cursorMove(const TFloatPoint&) override {}
};

// Drawing past the visible area scrolls the view once per move, also when
// the cursor is still outside after the scroll: the refreshed cursor
// position does not scroll again (it would scroll on to the project's end).
TEST_F(TDrawingAreaFrameUi, drawingPastTheEdgeScrollsOneStepPerMove) {
    qvtest::fillCanvasProject(*project, 400, 300, 12);
    const TPreferences saved = preferences;
    preferences.allowCanvasAutoScrolling = true;
    TDrawingTool tool;
    showView(4);
    getToolManager()->setActiveTool(&tool);
    const TRectangle visible = frame->getVisibleCanvasArea();
    // A point 20 canvas pixels right of the last visible column and 40 below the top.
    const TPoint beyond{visible.left + visible.width - 1 + 20, visible.top + 40};
    // The real cursor is moved there too, so a position the frame reads back from the cursor is
    // also outside.
    QCursor::setPos(frame->getPaintBox()->mapToGlobal(QPoint(beyond.x, beyond.y)));
    const double centerBefore = frame->getZoomCenter().x();
    frame->paintboxMouseMove(TShiftState{TShiftStateItem::ssLeft}, beyond);
    // 20 canvas pixels at zoom 4 is 5 project pixels; the centre must move by about that, within
    // 1.
    EXPECT_NEAR(frame->getZoomCenter().x() - centerBefore, 20.0 / 4.0, 1.0);
    frame->paintboxMouseMove(TShiftState{TShiftStateItem::ssLeft}, beyond);
    // The same move again scrolls another step, for about 10 in all.
    EXPECT_NEAR(frame->getZoomCenter().x() - centerBefore, 2 * 20.0 / 4.0, 1.0);
    // The tool is deactivated before it goes out of scope at the end of the test.
    getToolManager()->setActiveTool(nullptr);
    preferences = saved;
}

// The view scrolls by itself only for a tool that allows it, only while it
// draws, and only with the user's preference on.
TEST_F(TDrawingAreaFrameUi, drawingPastTheEdgeScrollsOnlyWhereTheToolAndThePreferenceAllowIt) {
    qvtest::fillCanvasProject(*project, 400, 300, 12);
    const TPreferences saved = preferences;
    TDrawingTool tool;
    showView(4);
    getToolManager()->setActiveTool(&tool);
    const TRectangle visible = frame->getVisibleCanvasArea();
    const TPoint beyond{visible.left + visible.width - 1 + 20, visible.top + 40};
    QCursor::setPos(frame->getPaintBox()->mapToGlobal(QPoint(beyond.x, beyond.y)));
    // Each case sets the tool's flag, its draw action and the preference, and says whether one
    // move past the edge must change the zoom centre.
    struct TCase {
        bool toolAllows;
        bool preference;
        TCursorDrawAction action;
        bool scrolls;
    };
    // Only the first two rows scroll; each of the other three turns off one condition: the tool's
    // flag, the preference or the draw action (cdaNone).
    const TCase cases[] = {
        {true, true, TCursorDrawAction::cdaForeground, true},
        {true, true, TCursorDrawAction::cdaBackground, true},
        {false, true, TCursorDrawAction::cdaForeground, false},
        {true, false, TCursorDrawAction::cdaForeground, false},
        {true, true, TCursorDrawAction::cdaNone, false},
    };
    for (const TCase& c : cases) {
        tool.setAutoScroll(c.toolAllows);
        tool.setActiveDrawAction(c.action);
        preferences.allowCanvasAutoScrolling = c.preference;
        const double centerBefore = frame->getZoomCenter().x();
        frame->paintboxMouseMove(TShiftState{TShiftStateItem::ssLeft}, beyond);
        // The failure message names the case by its three inputs.
        EXPECT_EQ(frame->getZoomCenter().x() != centerBefore, c.scrolls)
            << c.toolAllows << c.preference << int(c.action);
    }
    getToolManager()->setActiveTool(nullptr);
    preferences = saved;
}

// A tool that counts its refreshes and shows a hint and a cursor of its own.
class TRefreshCountingTool : public TCanvasTool {
public:
    std::string getHint() const override { return hint; }
    TCursor getCursor() const override { return cursor; }
    // Counts refreshes and records each cursor position passed to the tool.
    void refreshOperation() override { ++refreshes; }
    void cursorMove(const TFloatPoint& pos) override { moves.push_back(pos); }
    std::string hint;
    TCursor cursor = crDefault;
    int32_t refreshes = 0;
    std::vector<TFloatPoint> moves;
};

// A mouse refresh over the canvas lets the tool redraw before the cursor
// position is sent again.
TEST_F(TDrawingAreaFrameUi, aMouseRefreshRefreshesTheToolThenSendsTheCursorAgain) {
    qvtest::fillCanvasProject(*project, 40, 30, 15);
    TRefreshCountingTool tool;
    showView(2);
    getToolManager()->setTemporaryTool(&tool);
    QWidget* box = frame->getPaintBox();
    // A point far outside the paint box, where the refresh must not reach the tool.
    QCursor::setPos(box->mapToGlobal(QPoint(5000, 5000)));
    frame->mouseRefresh();
    EXPECT_EQ(tool.refreshes, 0);

    // The canvas point of project position (10.5, 7.5), the middle of pixel (10, 7).
    const TPoint inside = frame->projectToCanvas(TFloatPoint::from(10.5, 7.5));
    QCursor::setPos(box->mapToGlobal(QPoint(inside.x, inside.y)));
    frame->mouseRefresh();
    EXPECT_EQ(tool.refreshes, 1);
    ASSERT_FALSE(tool.moves.empty());
    // The tool receives project coordinates: the last position it was sent falls in pixel (10, 7).
    EXPECT_EQ(tool.moves.back().intPoint(false), (TPoint{10, 7}));
    // The temporary tool is released before it goes out of scope.
    getToolManager()->releaseTemporaryTool();
}

// The paint box shows the hint and the cursor of the tool in use, and
// follows them when a tool event says they changed.
TEST_F(TDrawingAreaFrameUi, thePaintBoxTakesTheHintAndTheCursorOfTheToolInUse) {
    qvtest::fillCanvasProject(*project, 40, 30, 16);
    TRefreshCountingTool tool;
    tool.hint = "Click to draw";
    showView(2);
    // The temporary tool is in use until it is released; updateToolSettings copies its hint to the
    // tooltip and its cursor to the paint box.
    getToolManager()->setTemporaryTool(&tool);
    frame->updateToolSettings();
    QWidget* box = frame->getPaintBox();
    EXPECT_EQ(box->toolTip().toStdString(), "Click to draw");
    // crDefault is shown as the cross cursor on the paint box.
    EXPECT_EQ(box->cursor().shape(), Qt::CrossCursor);

    tool.hint = "Locked";
    tool.cursor = crNo;
    // Processing the options-changed tool event is enough for the paint box to take the new hint
    // and the crNo cursor, with no updateToolSettings call.
    getAppEventQueue()->process(
        std::make_unique<TToolEvent>(TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}));
    EXPECT_EQ(box->toolTip().toStdString(), "Locked");
    EXPECT_EQ(box->cursor().shape(), Qt::ForbiddenCursor);

    // A custom cursor number without its picture falls back to the cross.
    tool.cursor = 57;
    frame->updateToolSettings();
    EXPECT_EQ(box->cursor().shape(), Qt::CrossCursor);
    getToolManager()->releaseTemporaryTool();
    frame->updateToolSettings();
    // The active tool is in use again.
    EXPECT_EQ(box->toolTip().toStdString(), getToolManager()->getActiveTool(false)->getHint());
    // The tooltip no longer shows the released tool's hint.
    EXPECT_NE(box->toolTip().toStdString(), "Locked");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Stands in for the selection outline: paints a block wherever it is drawn.
class TOutlineStandIn : public TCanvasElement {
public:
    // A visible, non-interactive element carrying the selection shape name; the test expects the
    // view's selection timer to render it.
    TOutlineStandIn() : TCanvasElement(cCanvasElementSelectionShape, 100) { setVisible(true); }
    void render(const TRectangleList&, TBaseBitmap& bitmap, const ICanvasViewInformation*) override {
        // Counts each render and fills a 10 by 10 block at (60, 60) of the given bitmap with an
        // opaque colour that the test reads back at (65, 65).
        ++renders;
        bitmap.fill(TRectangle::fromValues(60, 60, 10, 10), TPixelARGB(0xFF00FF00u));
    }
    using TCanvasElement::render;
    int32_t renders = 0;
};

// While a pixel selection is on, the view redraws its outline ten times a
// second, straight into the screen; without one it leaves the screen alone.
TEST_F(TDrawingAreaFrameUi, theSelectionOutlineIsRedrawnByTheViewsTimer) {
    qvtest::fillCanvasProject(*project, 40, 30, 13);
    auto* outline = static_cast<TOutlineStandIn*>(
        project->getCanvasElementStack()->addElement(std::make_unique<TOutlineStandIn>(), true));
    // The frame is built here instead of through showView, with showSelection on and no zoom set.
    frame = std::make_unique<TDrawingAreaFrame>(nullptr, cCanvasIdWorkWindow);
    frame->showSelection = true;
    frame->resize(300, 240);
    frame->initialize();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // Renders caused by showing the view are not counted; only those after this point are.
    outline->renders = 0;
    QTest::qWait(250);
    // 250 ms without an active selection must bring no render.
    EXPECT_EQ(outline->renders, 0);

    project->getPixelSelection().resize(TPoint{40, 30});
    project->getPixelSelection().setActive(true);
    QTest::qWait(350);
    // In 350 ms a 100 ms timer fires about three times, so at least two renders are required, and
    // the block must then be on the screen.
    EXPECT_GE(outline->renders, 2);
    EXPECT_EQ(rgb(shown(), 65, 65), 0xFF00FF00u);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The pen's own events reach the elements at their canvas positions.
TEST_F(TDrawingAreaFrameUi, penEventsReachTheElementsAtTheirCanvasPosition) {
    qvtest::fillCanvasProject(*project, 40, 30, 14);
    auto* recorder = static_cast<TPressRecorder*>(
        project->getCanvasElementStack()->addElement(std::make_unique<TPressRecorder>(), true));
    showView(2);
    QWidget* box = frame->getPaintBox();
    const QPointingDevice pen("test pen", 4242, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen,
                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    // Each tablet event carries pressure 0.5 and must be accepted: the toolkit also sends a mouse
    // event for an ignored tablet event, which could record a second press.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QTabletEvent event(type, &pen, at, box->mapToGlobal(at), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, button,
                           buttons);
        QApplication::sendEvent(box, &event);
        EXPECT_TRUE(event.isAccepted());
    };
    // A press, a move with the button held, and a release; only the press must be recorded.
    send(QEvent::TabletPress, QPointF(140.4, 120.7), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::TabletMove, QPointF(141.0, 121.0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::TabletRelease, QPointF(141.0, 121.0), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(recorder->presses.size(), 1u);
    EXPECT_EQ(recorder->presses[0].button, TExtendedMouseButton::embLeft);
    // The fractional position (140.4, 120.7) arrives as canvas point (140, 120).
    EXPECT_EQ(recorder->presses[0].canvasPos, (TPoint{140, 120}));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The project's own outline marches in the view: its top edge shows the two
// stripe colours, and they move while the shared animation timer runs.
TEST_F(TDrawingAreaFrameUi, theOutlineMarchesOnTheAnimationTimer) {
    // The preset is saved and turned on so the mask selection outline is drawn, then restored at
    // the end.
    const bool savedShow = appPresets.showMaskSelection;
    appPresets.showMaskSelection = true;
    // The shared animation timer is started before the view exists and stopped at the end of the
    // test.
    startSelectionPatternAnimation();
    qvtest::fillCanvasProject(*project, 40, 30, 15);
    project->getPixelSelection().resize(TPoint{40, 30});
    project->getPixelSelection().setActive(true);
    // A selected rectangle of 20 by 10 from project (5, 5); its top edge runs along project row 5.
    project->getPixelSelection().getMap()->fill(TRectangle::fromValues(5, 5, 20, 10), true);
    frame = std::make_unique<TDrawingAreaFrame>(nullptr, cCanvasIdWorkWindow);
    frame->showSelection = true;
    frame->resize(300, 240);
    frame->initialize();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // The stack's elements are bound to this frame so the selection outline is drawn in it.
    project->getCanvasElementStack()->bindElements(frame.get());
    const TCanvasCoordinateCalculator calculator = TCanvasCoordinateCalculator::build(*frame);
    // The canvas point of the selection's top-left corner, where the sampled edge starts.
    const TPoint topLeft = calculator.projectToCanvas(TPoint{5, 5});
    // Reads 8 screen pixels along the top edge, starting 2 to the right of the corner.
    auto edge = [&] {
        const QImage image = shown();
        std::vector<uint32_t> run;
        for (int32_t k = 0; k < 8; ++k)
            run.push_back(rgb(image, topLeft.x + 2 + k, topLeft.y));
        return run;
    };
    std::vector<uint32_t> first;
    // Waits up to 3 seconds for a run of four black and four white pixels, the two stripe colours.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            first = edge();
            return std::count(first.begin(), first.end(), 0xFF000000u) == 4 &&
                   std::count(first.begin(), first.end(), 0xFFFFFFFFu) == 4;
        },
        3000));
    // Then waits up to 3 seconds for the same run to change as the stripes move.
    EXPECT_TRUE(QTest::qWaitFor([&] { return edge() != first; }, 3000));
    stopSelectionPatternAnimation();
    appPresets.showMaskSelection = savedShow;
}

} // namespace
} // namespace qv
