// Keys and clicks in the real main window: key presses and releases sent to
// the window or to the canvas reach the drawing framework, the active tool
// and an active floating selection; a click at a zoom below 1:1 paints the
// pixel the screen shows under the cursor.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

namespace {

using qvtest::waitFor;
using qvtest::waitUntil;

constexpr int32_t kWidth = 60;
constexpr int32_t kHeight = 40;
constexpr uint8_t kPaper = 1;
constexpr uint8_t kInk = 9;

using TPixels = std::vector<uint8_t>;

class TMainWindowKeysTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        FSavedFactories = getProjectPartFactories();
        FHome = appOptions.homeScreenEnabled;
        appOptions.homeScreenEnabled = false;
        createTranslationMap();
        createAppEventQueue();
        apSpinEditTrackBarDecorator::createDecoratorList();
        createShortcutSets();
        registerBlendModes();
        registerCanvasProjectParts();
        registerFloatingSelectionProjectPart();
        createCurrentBrush();
        createProjectManager();
        createDrawingFramework();
        createToolManager();
        applicationClosing = false;
        mainWindowIdleReached = false;
        preferences.NewOnStartup = false;
        preferences.showStartupTips = false;
        FForm = std::make_unique<TMainForm>(std::vector<std::string>{});
        FForm->resize(1100, 700);
        FForm->show();
        ASSERT_TRUE(waitUntil([&] { return FForm->isPostStartUpDone(); }));

        FProject = getProjectManager()->createNewProject(kWidth, kHeight, 1, false, false);
        ASSERT_NE(FProject, nullptr);
        TProjectLayer* layer = FProject->getLayerStack().getActiveLayerWithFrames();
        layer->setTransparentColor(-1);
        layer->setIsSelected(true);
        frame().fill(kPaper);
        FProject->backupActiveFrameData();
        FForm->getProjects().getProjectTabs().switchProject(FProject, false);
        ASSERT_TRUE(waitUntil([&] { return getCurrentProject() == FProject && view()->isVisible(); }));
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(kInk, 0);
        waitFor(50);
        TCanvasTool* tool = getToolManager()->getActiveTool(true);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(tool->isDrawTool());
    }
    void TearDown() override {
        FForm.reset();
        setCurrentProject(nullptr);
        freeToolManager();
        freeDrawingFramework();
        freeProjectManager();
        freeCurrentBrush();
        freeBlendModes();
        freeShortcutSets();
        apSpinEditTrackBarDecorator::freeDecoratorList();
        freeAppEventQueue();
        freeTranslationMap();
        appOptions.homeScreenEnabled = FHome;
        setProjectPartFactories(FSavedFactories);
        TSettingsFolderTest::TearDown();
    }

    TDrawingAreaFrame* view() const { return FForm->getProjects().getWorkView(); }
    QWidget* box() const { return view()->getPaintBox(); }
    TFrame& frame() const {
        return *FProject->getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(
            TFrameContainerType::fctIndexedColor, 1);
    }
    TOperationHistory& history() const { return FProject->getOperationHistory(); }
    TPixels pixels() const {
        TPixels result(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            frame().getPixels(0, y, result.data() + size_t(y) * kWidth, kWidth);
        return result;
    }
    // The paint box point over the centre of a project pixel.
    QPoint boxPoint(int32_t x, int32_t y) const {
        const TPoint canvas = view()->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
        return QPoint(canvas.x, canvas.y);
    }
    TPoint floatingOffset() const { return FProject->getFloatingPixelDefinition()->getOffset(); }
    bool floatActive() const { return FProject->getFloatingPixelDefinition()->isActive(); }

    // The user drew a selection over a 4 x 3 block of ink and lifted it: a
    // floating selection made from the selection, one step in the history.
    void liftBlock() {
        for (int32_t y = 10; y < 13; ++y)
            for (int32_t x = 20; x < 24; ++x)
                frame().setPixel(x, y, uint8_t(kInk + (x - 20)));
        FProject->backupActiveFrameData();
        FProject->getPixelSelection().resize(TPoint{kWidth, kHeight});
        ASSERT_TRUE(FProject->enablePixelSelection(true));
        TBooleanMap& mask = *FProject->getPixelSelection().getMap();
        mask.clear();
        for (int32_t y = 10; y < 13; ++y)
            for (int32_t x = 20; x < 24; ++x)
                mask.setValue(x, y);
        FProject->backupPixelSelection();
        auto lift = TFloatingSelectionUtils::createFromSelection(*FProject, true, true);
        ASSERT_NE(lift, nullptr);
        history().append(std::move(lift));
        ASSERT_TRUE(floatActive());
    }

    std::unique_ptr<TMainForm> FForm;
    TProject* FProject = nullptr;
    TProjectPartFactories FSavedFactories;
    bool FHome = false;
};

// Escape pressed and released while the mouse button still draws takes the
// stroke back: the frame is as before it, and no step is added; the release
// of the button afterwards changes nothing. Sent to the main window and to
// the canvas alike.
TEST_F(TMainWindowKeysTest, escapeDuringAMouseStrokeTakesTheStrokeBack) {
    for (bool toCanvas : {false, true}) {
        SCOPED_TRACE(toCanvas ? "key sent to the canvas" : "key sent to the main window");
        const TPixels before = pixels();
        const int32_t steps = history().getCount();
        QTest::mouseMove(box(), boxPoint(5, 5));
        QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(5, 5));
        for (int32_t x = 6; x < 30; x += 3)
            QTest::mouseMove(box(), boxPoint(x, 5 + x / 3));
        ASSERT_NE(pixels(), before) << "the stroke did not draw";
        QWidget* target = toCanvas ? box() : static_cast<QWidget*>(FForm.get());
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(pixels(), before);
        QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(30, 15));
        waitFor(20);
        EXPECT_EQ(pixels(), before);
        EXPECT_EQ(history().getCount(), steps);
    }
    // A stroke without Escape is kept, as one step.
    int32_t steps = history().getCount();
    QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(5, 5));
    QTest::mouseMove(box(), boxPoint(12, 5));
    QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(12, 5));
    EXPECT_EQ(frame().getPixel(8, 5), kInk);
    EXPECT_EQ(history().getCount(), ++steps);
    // Enter while the button draws finishes the stroke there: stored as one
    // step at once, and the button's release adds nothing.
    QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(5, 20));
    QTest::mouseMove(box(), boxPoint(12, 20));
    QTest::keyClick(FForm.get(), Qt::Key_Return);
    EXPECT_EQ(history().getCount(), ++steps);
    const TPixels finished = pixels();
    EXPECT_EQ(frame().getPixel(8, 20), kInk);
    QTest::mouseMove(box(), boxPoint(20, 20));
    QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, boxPoint(20, 20));
    EXPECT_EQ(history().getCount(), steps);
    EXPECT_EQ(pixels(), finished);
}

// The keys of a floating selection in the main window: an arrow moves it by
// one pixel, Shift with an arrow by ten, Enter puts it down, Delete removes
// it, each as one undoable step; Escape takes a lifted one back to before
// the lift.
TEST_F(TMainWindowKeysTest, keysActOnTheFloatingSelection) {
    liftBlock();
    const TPixels lifted = pixels();
    const TPoint start = floatingOffset();
    int32_t steps = history().getCount();
    for (QWidget* target : {static_cast<QWidget*>(FForm.get()), box()}) {
        QTest::keyClick(target, Qt::Key_Right);
        EXPECT_EQ(floatingOffset().x, start.x + 1);
        EXPECT_EQ(floatingOffset().y, start.y);
        EXPECT_EQ(history().getCount(), ++steps);
        QTest::keyClick(target, Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(floatingOffset().y, start.y + 10);
        EXPECT_EQ(history().getCount(), ++steps);
        history().undo(nullptr);
        history().undo(nullptr);
        steps -= 2;
        EXPECT_EQ(floatingOffset().x, start.x);
        EXPECT_EQ(floatingOffset().y, start.y);
        history().removeRedoOperations();
    }

    // Enter puts it down where it is.
    QTest::keyClick(FForm.get(), Qt::Key_Left);
    ++steps;
    QTest::keyClick(FForm.get(), Qt::Key_Return);
    EXPECT_FALSE(floatActive());
    EXPECT_EQ(history().getCount(), ++steps);
    for (int32_t x = 19; x < 23; ++x)
        EXPECT_EQ(frame().getPixel(x, 11), kInk + (x - 19)) << x;
    EXPECT_EQ(frame().getPixel(23, 11), lifted[size_t(11) * kWidth + 23]);
    history().undo(nullptr);
    --steps;
    EXPECT_TRUE(floatActive());
    EXPECT_EQ(pixels(), lifted);
    history().removeRedoOperations();

    // Delete removes it and the selection.
    QTest::keyClick(box(), Qt::Key_Delete);
    EXPECT_FALSE(floatActive());
    EXPECT_FALSE(FProject->getPixelSelection().getActive());
    EXPECT_EQ(pixels(), lifted);
    EXPECT_EQ(history().getCount(), ++steps);
    history().undo(nullptr);
    --steps;
    EXPECT_TRUE(floatActive());
    history().removeRedoOperations();

    // Escape on a lifted floating selection: back to before the lift.
    QTest::keyClick(FForm.get(), Qt::Key_Escape);
    EXPECT_FALSE(floatActive());
    for (int32_t x = 20; x < 24; ++x)
        EXPECT_EQ(frame().getPixel(x, 11), kInk + (x - 20)) << x;
    EXPECT_EQ(history().getCount(), steps - 2);
}

// At 1/3 (the zoom bar below 1:1, as the user sets it) a click on screen
// column k of the picture paints project pixel 3k, the pixel the screen
// shows there.
TEST_F(TMainWindowKeysTest, aClickAtOneThirdPaintsThePixelTheScreenShows) {
    auto* allowBelowOne = view()->findChild<QCheckBox*>(QStringLiteral("checkBoxAllowBelowOne"));
    ASSERT_NE(allowBelowOne, nullptr);
    if (!allowBelowOne->isChecked()) QTest::mouseClick(allowBelowOne, Qt::LeftButton);
    ASSERT_TRUE(allowBelowOne->isChecked());
    view()->getZoomScrollBar()->setValue(TZoomValues::cMidZoomValue + 1 - 3);
    ASSERT_NEAR(view()->getZoomFactor(), 1.0 / 3.0, 1e-6);
    const TRectangle picture = view()->getViewPortCanvas();
    const TRectangle shown = view()->getViewPortProject();
    ASSERT_EQ(shown.left, 0);
    ASSERT_GE(picture.width, kWidth / 3);
    // (Column 0 is left out: a one-pixel brush centred on the picture's left
    // edge starts at -0.5, which rounds away from zero, off the picture.)
    for (int32_t k = 1; k < kWidth / 3; ++k) {
        const TPixels before = pixels();
        // Canvas coordinates are those of the paint box.
        const QPoint at(picture.left + k, picture.top + 4);
        QTest::mouseMove(box(), at);
        QTest::mouseClick(box(), Qt::LeftButton, Qt::NoModifier, at);
        TPixels expected = before;
        expected[size_t(12) * kWidth + size_t(3 * k)] = kInk;
        ASSERT_EQ(pixels(), expected) << "screen column " << k;
    }
}

} // namespace
