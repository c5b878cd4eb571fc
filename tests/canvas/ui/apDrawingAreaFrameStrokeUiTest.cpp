// Strokes drawn with real widget input: mouse and pen events on the paint
// box of a work view go through the drawing framework into the continuous
// freehand tool, change the layer's frame as one undoable step and show on
// the screen at once.

#include "canvas/ui/apDrawingAreaFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apSharedCanvasElements.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "support/qvTestCanvasProject.h"
#include "tools/apPaintContinuousTool.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

namespace qv {
namespace {

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 40;
constexpr int32_t kZoom = 4;
constexpr uint8_t kInk = 7;
constexpr uint8_t kPaper = 3;
constexpr uint32_t kInkColor = 0xFFE01030u;
constexpr uint32_t kPaperColor = 0xFF20C0A0u;

using TPixels = std::vector<uint8_t>;
using TPixelSet = std::set<std::pair<int32_t, int32_t>>;

class TDrawingAreaFrameStroke : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedFactories = getProjectPartFactories();
        FSavedSettings = continuousPaintingSettings;
        continuousPaintingSettings = TContinuousPaintingSettings{};
        createAppEventQueue();
        registerCanvasProjectParts();
        registerFloatingSelectionProjectPart();
        if (getCurrentBrush() == nullptr) {
            createCurrentBrush();
            FOwnsBrush = true;
        }
        project = std::make_unique<TProject>();
        qvtest::fillCanvasProject(*project, kWidth, kHeight, 31);
        setEntry(kInk, kInkColor);
        setEntry(kPaper, kPaperColor);
        frame().fill(kPaper);
        project->getModificationMap().resize(kWidth, kHeight, false);
        project->getPixelSelection().resize(TPoint{kWidth, kHeight});
        project->backupActiveFrameData();
        setCurrentProject(project.get());
        createDrawingFramework();
        getDrawingFramework()->setPaintMode(TPaintMode::PMReplace);
        createToolManager();
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(kInk, 0);

        view = std::make_unique<TDrawingAreaFrame>(nullptr, cCanvasIdWorkWindow);
        view->resize(420, 340);
        view->initialize();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        TDrawingFramework* framework = getDrawingFramework();
        framework->magnifyFrame = view.get();
        framework->setActiveDrawingArea(view.get());
        view->setZoomFactorAndCenter(float(kZoom), project->getSizeAsRectangle().getCenter());
        getToolManager()->setActiveTool(TToolIdentifier::tlPaintContinuous);
        QApplication::processEvents();
        ASSERT_EQ(view->getZoomFactor(), float(kZoom));
    }

    void TearDown() override {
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
        continuousPaintingSettings = FSavedSettings;
    }

    void setEntry(uint8_t index, uint32_t argb) {
        (*frame().getRgbTablePtr())[index] =
            TRGBTableEntry{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), 0};
    }
    TFrame& frame() { return qvtest::canvasProjectColorFrame(*project); }
    TOperationHistory& history() { return project->getOperationHistory(); }
    QWidget* box() const { return view->getPaintBox(); }

    TPixels pixels() {
        TPixels result(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            frame().getPixels(0, y, result.data() + size_t(y) * kWidth, kWidth);
        return result;
    }
    static TPixels picture(const TPixelSet& inked) {
        TPixels result(size_t(kWidth) * kHeight, kPaper);
        for (const auto& [x, y] : inked)
            result[size_t(y) * kWidth + size_t(x)] = kInk;
        return result;
    }

    // The paint box point over the centre of a project pixel.
    QPoint boxPoint(int32_t x, int32_t y) const {
        const TPoint canvas = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
        return QPoint(canvas.x, canvas.y);
    }

    // What the paint box shows, as the toolkit paints it.
    QImage shown() const {
        QImage image = box()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (image.size() != box()->size())
            image = image.scaled(box()->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        return image;
    }

    // Every screen pixel of every project pixel, in the screen bitmap and in
    // what the widget shows, has the colour of the picture's index there.
    // Returns the mismatches as "(x,y) screen/expected" entries.
    std::string screenDifferences(const TPixels& expected) {
        QApplication::processEvents();
        const QImage image = shown();
        TScreenBitmap& screen = view->getScreenBitmap();
        std::string result;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t want =
                    expected[size_t(y) * kWidth + size_t(x)] == kInk ? kInkColor : kPaperColor;
                const TRectangle cell = view->projectToCanvas(TRectangle::fromValues(x, y, 1, 1));
                bool bitmapOk = cell.width == kZoom && cell.height == kZoom;
                bool widgetOk = bitmapOk;
                for (int32_t cy = cell.top; cy < cell.top + cell.height; ++cy)
                    for (int32_t cx = cell.left; cx < cell.left + cell.width; ++cx) {
                        TPixelARGB pixel;
                        screen.getPixel(cx, cy, pixel);
                        bitmapOk = bitmapOk && (pixel.value | 0xFF000000u) == want;
                        widgetOk = widgetOk && (image.pixel(cx, cy) | 0xFF000000u) == want;
                    }
                if (!bitmapOk || !widgetOk)
                    result += "(" + std::to_string(x) + "," + std::to_string(y) + ")" +
                              (bitmapOk ? "" : " bitmap") + (widgetOk ? "" : " widget") + " ";
            }
        return result;
    }

    // Takes the cursor off the canvas, so that no brush preview covers the pixels.
    void leaveCanvas() {
        QTest::mouseMove(box(), QPoint(2, 2));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(box(), &leave);
        QApplication::processEvents();
    }

    std::unique_ptr<TProject> project;
    std::unique_ptr<TDrawingAreaFrame> view;

private:
    TProjectPartFactories FSavedFactories;
    TContinuousPaintingSettings FSavedSettings;
    bool FOwnsBrush = false;
};

// The L of the tool's own tests, drawn with the mouse.
TPixelSet lStroke(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TPixelSet result;
    for (int32_t x = left; x <= right; ++x)
        result.insert({x, top});
    for (int32_t y = top; y <= bottom; ++y)
        result.insert({right, y});
    return result;
}

TEST_F(TDrawingAreaFrameStroke, aMouseStrokePaintsTheFrameAndTheScreenAndUndoRestoresBoth) {
    const TPixels before = pixels();
    const int32_t steps = history().getCount();
    ASSERT_EQ(screenDifferences(before), "");

    QTest::mouseMove(box(), boxPoint(3, 4));
    QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(3, 4));
    QTest::mouseMove(box(), boxPoint(8, 4));
    QTest::mouseMove(box(), boxPoint(14, 4));
    QTest::mouseMove(box(), boxPoint(14, 12));
    QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(14, 12));

    const TPixels expected = picture(lStroke(3, 4, 14, 12));
    EXPECT_EQ(pixels(), expected);
    EXPECT_EQ(history().getCount(), steps + 1);
    leaveCanvas();
    EXPECT_EQ(screenDifferences(expected), "");

    TOperationUtil::executeStandardUndo(project.get());
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(screenDifferences(before), "");
}

// Each move paints the segment from the last position at once: the screen
// follows the stroke while the button is still down.
TEST_F(TDrawingAreaFrameStroke, theScreenShowsTheStrokeWhileItIsDrawn) {
    QTest::mouseMove(box(), boxPoint(20, 30));
    QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(20, 30));
    QTest::mouseMove(box(), boxPoint(20, 20));
    const TPixelSet drawn = lStroke(20, 20, 20, 30);
    EXPECT_EQ(pixels(), picture(drawn));
    QApplication::processEvents();
    const QImage image = shown();
    for (const auto& [x, y] : drawn) {
        const QPoint at = boxPoint(x, y);
        EXPECT_EQ(image.pixel(at) | 0xFF000000u, kInkColor) << x << "," << y;
    }
    QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(20, 20));
    EXPECT_EQ(pixels(), picture(drawn));
}

// The pen's own events paint like the mouse.
TEST_F(TDrawingAreaFrameStroke, aPenStrokePaintsTheFrameAsOneUndoStep) {
    const TPixels before = pixels();
    const int32_t steps = history().getCount();
    const QPointingDevice pen("test pen", 4343, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen,
                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF position(at.x() + 0.25, at.y() + 0.25);
        QTabletEvent event(type, &pen, position, box()->mapToGlobal(position), 1.0, 0, 0, 0, 0, 0,
                           Qt::NoModifier, button, buttons);
        QApplication::sendEvent(box(), &event);
        EXPECT_TRUE(event.isAccepted());
    };
    send(QEvent::TabletPress, boxPoint(30, 6), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::TabletMove, boxPoint(36, 6), Qt::NoButton, Qt::LeftButton);
    send(QEvent::TabletMove, boxPoint(36, 9), Qt::NoButton, Qt::LeftButton);
    send(QEvent::TabletRelease, boxPoint(36, 9), Qt::LeftButton, Qt::NoButton);

    const TPixels expected = picture(lStroke(30, 6, 36, 9));
    EXPECT_EQ(pixels(), expected);
    EXPECT_EQ(history().getCount(), steps + 1);
    leaveCanvas();
    EXPECT_EQ(screenDifferences(expected), "");
    TOperationUtil::executeStandardUndo(project.get());
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(screenDifferences(before), "");
}

// Dragging past the visible area scrolls the view, and the stroke goes on to
// the project position now under the cursor: the freehand tool allows the
// view to scroll by itself.
TEST_F(TDrawingAreaFrameStroke, aStrokePastTheEdgeScrollsTheViewAndFollowsTheCursor) {
    const TPreferences saved = preferences;
    preferences.allowCanvasAutoScrolling = true;
    view->setZoomFactorAndCenter(16.0f, TFloatPoint::from(24.0, 20.0));
    QApplication::processEvents();
    const TRectangle visible = view->getVisibleCanvasArea();
    ASSERT_LT(visible.width, kWidth * 16);
    const QPoint start(visible.left + visible.width - 40, visible.top + visible.height / 2);
    const QPoint beyond(visible.left + visible.width - 1 + 24, start.y());
    const TPoint first = view->canvasToProject(TPoint{start.x(), start.y()}).intPoint(false);
    const double shownBefore = view->canvasToProject(TPoint{beyond.x(), beyond.y()}).x();
    const int32_t steps = history().getCount();

    QCursor::setPos(box()->mapToGlobal(start));
    QTest::mouseMove(box(), start);
    QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, start);
    QCursor::setPos(box()->mapToGlobal(beyond));
    QTest::mouseMove(box(), beyond);
    const TFloatPoint under = view->canvasToProject(TPoint{beyond.x(), beyond.y()});
    // One scroll of 24 screen pixels at 16 per project pixel (the view
    // places whole project pixels, so up to one more or less).
    EXPECT_NEAR(under.x() - shownBefore, 24.0 / 16.0, 1.0);
    QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, beyond);

    TPixelSet expected;
    for (int32_t x = first.x; x <= under.intPoint(false).x; ++x)
        expected.insert({x, first.y});
    EXPECT_EQ(pixels(), picture(expected));
    EXPECT_EQ(history().getCount(), steps + 1);
    preferences = saved;
}

// Without auto-scrolling the view stays where it is while the stroke goes on
// outside it, and the stroke ends where the cursor was released.
TEST_F(TDrawingAreaFrameStroke, aStrokeLeavingTheViewWithoutAutoScrollEndsUnderTheCursor) {
    const TPreferences saved = preferences;
    preferences.allowCanvasAutoScrolling = false;
    view->setZoomFactorAndCenter(16.0f, TFloatPoint::from(24.0, 20.0));
    QApplication::processEvents();
    const TRectangle visible = view->getVisibleCanvasArea();
    const QPoint start(visible.left + visible.width - 40, visible.top + visible.height / 2);
    const QPoint beyond(visible.left + visible.width - 1 + 24, start.y());
    const TPoint first = view->canvasToProject(TPoint{start.x(), start.y()}).intPoint(false);
    const TPoint last = view->canvasToProject(TPoint{beyond.x(), beyond.y()}).intPoint(false);
    ASSERT_LT(last.x, kWidth - 1);
    const TFloatPoint center = view->getZoomCenter();

    QCursor::setPos(box()->mapToGlobal(start));
    QTest::mouseMove(box(), start);
    QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, start);
    QCursor::setPos(box()->mapToGlobal(beyond));
    QTest::mouseMove(box(), beyond);
    QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, beyond);

    EXPECT_EQ(view->getZoomCenter().x(), center.x());
    TPixelSet expected;
    for (int32_t x = first.x; x <= last.x; ++x)
        expected.insert({x, first.y});
    EXPECT_EQ(pixels(), picture(expected));
    preferences = saved;
}

// A locked layer: the tool cannot work there, the paint box shows the
// not-allowed cursor and a stroke changes nothing.
TEST_F(TDrawingAreaFrameStroke, theCursorFollowsTheToolAndALockedLayerRefusesTheStroke) {
    TCanvasTool* tool = getToolManager()->getActiveTool(false);
    ASSERT_NE(tool, nullptr);
    view->updateToolSettings();
    EXPECT_EQ(box()->cursor().shape(), TDrawingAreaFrame::cursorForTool(tool->getCursor()).shape());
    EXPECT_NE(box()->cursor().shape(), Qt::ForbiddenCursor);

    TProjectLayer* layer = project->getLayerStack().getActiveLayer();
    ASSERT_NE(layer, nullptr);
    layer->setLocked(true);
    ASSERT_EQ(tool->getCursor(), crNo);
    // The tool events of a change reach the view.
    getAppEventQueue()->process(
        std::make_unique<TToolEvent>(TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}));
    EXPECT_EQ(box()->cursor().shape(), Qt::ForbiddenCursor);

    const TPixels before = pixels();
    const int32_t steps = history().getCount();
    QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(5, 5));
    QTest::mouseMove(box(), boxPoint(12, 5));
    QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(12, 5));
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(history().getCount(), steps);

    layer->setLocked(false);
    getAppEventQueue()->process(
        std::make_unique<TToolEvent>(TToolEventElementsSet{TToolEventElements::teToolChanged}));
    EXPECT_NE(box()->cursor().shape(), Qt::ForbiddenCursor);
}

// Hovering with the freehand tool shows the current brush under the cursor in
// the layer's colours without touching the frame; a brush change shows at
// once and leaving the canvas takes the preview away.
TEST_F(TDrawingAreaFrameStroke, hoveringShowsTheBrushUnderTheCursorUntilTheCursorLeaves) {
    const TPixels before = pixels();
    const int32_t steps = history().getCount();
    TBitmapBrush& brush = *getCurrentBrush();
    brush.createRectangle(5, 5);
    brush.setColors(kInk, 0);
    getAppEventQueue()->process(std::make_unique<TBrushRedefinitionEvent>(&brush));

    // A square of side `side` centred on the pixel (cx, cy), as a picture.
    const auto square = [](int32_t cx, int32_t cy, int32_t side) {
        TPixelSet result;
        for (int32_t y = cy - side / 2; y <= cy + side / 2; ++y)
            for (int32_t x = cx - side / 2; x <= cx + side / 2; ++x)
                result.insert({x, y});
        return picture(result);
    };
    QTest::mouseMove(box(), boxPoint(20, 15));
    QTest::mouseMove(box(), boxPoint(21, 16));
    EXPECT_EQ(screenDifferences(square(21, 16, 5)), "");
    EXPECT_EQ(pixels(), before) << "the preview is not painted into the frame";
    EXPECT_EQ(history().getCount(), steps);

    // The brush shrinks while the cursor rests: the view follows the brush event.
    brush.createRectangle(3, 3);
    brush.setColors(kInk, 0);
    getAppEventQueue()->process(std::make_unique<TBrushModificationEvent>(&brush, false));
    EXPECT_EQ(screenDifferences(square(21, 16, 3)), "");

    leaveCanvas();
    EXPECT_EQ(screenDifferences(before), "");
    EXPECT_EQ(pixels(), before);
}

// A stroke that starts while pixels float first puts them into the layer as
// a step of its own: undo takes back the stroke, then the fixation, and the
// pixels float again.
TEST_F(TDrawingAreaFrameStroke, aStrokeStartedWhilePixelsFloatFixesThemFirstAsAStepOfItsOwn) {
    constexpr uint8_t kDot = 9;
    setEntry(kDot, 0xFF3050F0u);
    TPixelSet dots;
    for (int32_t y = 5; y < 9; ++y)
        for (int32_t x = 5; x < 9; ++x) {
            frame().setPixel(x, y, kDot);
            dots.insert({x, y});
        }
    project->backupActiveFrameData();
    for (const auto& layer : project->getLayerStack().getLayers())
        layer->setIsSelected(true);
    TPixelSelection& selection = project->getPixelSelection();
    selection.setActive(true);
    selection.getMap()->clear();
    for (const auto& [x, y] : dots)
        selection.getMap()->setValue(x, y);
    selection.backup();
    std::unique_ptr<TFloatingSelectionCreateOperation> lift =
        TFloatingSelectionUtils::createFromSelection(*project, false, true);
    ASSERT_NE(lift, nullptr);
    history().append(std::move(lift));
    TFloatingSelectionUtils::moveBy(*project, getDrawingFramework(), 10, 0);
    ASSERT_TRUE(project->getFloatingPixelDefinition()->isActive());
    selection.reset();

    // What the layer holds with the float still floating, and once it is fixed.
    const TPixels floating = pixels();
    TPixels fixed = floating;
    for (const auto& [x, y] : dots)
        fixed[size_t(y) * kWidth + size_t(x + 10)] = kDot;
    const int32_t steps = history().getCount();

    QTest::mouseMove(box(), boxPoint(30, 30));
    QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(30, 30));
    QTest::mouseMove(box(), boxPoint(36, 30));
    QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(36, 30));

    TPixels stroked = fixed;
    for (int32_t x = 30; x <= 36; ++x)
        stroked[size_t(30) * kWidth + size_t(x)] = kInk;
    EXPECT_FALSE(project->getFloatingPixelDefinition()->isActive());
    EXPECT_EQ(pixels(), stroked);
    EXPECT_EQ(history().getCount(), steps + 2) << "the fixation and the stroke";

    TOperationUtil::executeStandardUndo(project.get());
    EXPECT_EQ(pixels(), fixed) << "the stroke alone is taken back";
    EXPECT_FALSE(project->getFloatingPixelDefinition()->isActive());
    TOperationUtil::executeStandardUndo(project.get());
    EXPECT_EQ(pixels(), floating);
    EXPECT_TRUE(project->getFloatingPixelDefinition()->isActive());
    TOperationUtil::executeStandardRedo(project.get());
    TOperationUtil::executeStandardRedo(project.get());
    EXPECT_EQ(pixels(), stroked);
}

} // namespace
} // namespace qv
