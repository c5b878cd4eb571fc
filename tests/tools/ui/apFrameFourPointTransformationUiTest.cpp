/*
 * Tests the four-point transformation panel through real clicks and key presses and through the
 * process-wide event queue. A recording handler on the queue collects every settings-changed and
 * operation-triggered event. With it, the tests check four things: each control posts exactly one
 * event naming its own element and writes the global settings; buttons post only operations;
 * settings changed from outside update the controls without posting again; and a destroyed panel
 * leaves the queue. The global settings are reset before each test and restored afterwards. Two
 * more tests save pictures of the panel and of the handles on a canvas.
 */
#include "tools/ui/apFrameFourPointTransformation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "canvas/apCanvasElementStack.h"
#include "events/apAppEventQueue.h"
#include "support/qvCanvasScreenshotTest.h"
#include "support/qvTestCanvasProject.h"
#include "tools/apFourPointTransformationHandler.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apToolSettingsEvents.h"

namespace qv {
namespace {

using TOption = TFrameFourPointTransformation::TOption;
using TOptions = TFrameFourPointTransformation::TOptions;
using TOperation = TTransformationOperationTriggered::TOperation;
using TDock = TFourPointTransformation::TReferencePointDock;
using TElement = TTransformationSettingsElement;

// The five options come in the same order as the five groups checked below, so index i of a shown
// vector names the same group.
const TOptions kAllFourPointOptions{TOption::fptoTransformationMode, TOption::fptoProcessing,
                                    TOption::fptoReferencePoint, TOption::fptoMetaTransform,
                                    TOption::fptoExtra};

// An initialised panel on the process-wide event queue, which records the
// settings and operation events that reach it.
class FrameFourPointTransformation : public ::testing::Test {
protected:
    void SetUp() override {
        // transformationSettings is a process-wide global that the panel writes. Starting from
        // default values keeps the expected changes below valid, and restoring the saved copy
        // keeps state from leaking into other tests.
        FSavedSettings = transformationSettings;
        transformationSettings = TTransformationSettings{};
        createAppEventQueue();
        // The predicate accepts every event, so the recorder sees all of them. It is added before
        // the panel exists.
        getAppEventQueue()->addHandler(std::make_unique<TEmbeddedAppEventHandler>(
            [](const TAppEvent&) { return true; }, [this](TAppEvent& event) { record(event); }));
        frame = std::make_unique<TFrameFourPointTransformation>();
        frame->initialize();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override {
        frame.reset();
        freeAppEventQueue();
        transformationSettings = FSavedSettings;
    }

    void record(TAppEvent& event) {
        // An event may be either kind, and anything else is ignored.
        if (auto* changed = dynamic_cast<TTransformationSettingsChangedEvent*>(&event))
            settingsEvents.push_back(changed->FChangedElements);
        if (auto* triggered = dynamic_cast<TTransformationOperationTriggered*>(&event))
            operations.push_back(triggered->FOperation);
    }

    std::vector<QToolButton*> referenceButtons() const {
        // The nine reference-point buttons, row by row from the top left.
        return {frame->btnTopLeft,    frame->btnTopCenter,    frame->btnTopRight,
                frame->btnLeftCenter, frame->btnCenter,       frame->btnRightCenter,
                frame->btnBottomLeft, frame->btnBottomCenter, frame->btnBottomRight};
    }
    std::vector<QToolButton*> pressedReferenceButtons() const {
        std::vector<QToolButton*> pressed;
        for (QToolButton* button : referenceButtons())
            if (button->isChecked()) pressed.push_back(button);
        return pressed;
    }

    std::unique_ptr<TFrameFourPointTransformation> frame;
    std::vector<TTransformationSettingsElements> settingsEvents;
    std::vector<TOperation> operations;

private:
    TTransformationSettings FSavedSettings;
};

TEST_F(FrameFourPointTransformation, optionsShowOnlyTheirGroupsAndTheSmallestSizeFollows) {
    const std::vector<QFrame*> groups = {frame->panelTransformationMode, frame->panelProcessing,
                                         frame->panelReferencePoint, frame->panelMetaTransform,
                                         frame->panelExtra};
    frame->setOptions(kAllFourPointOptions);
    for (QFrame* group : groups)
        EXPECT_TRUE(group->isVisible());
    // The reference height with every group visible; each smaller option set must need less.
    const QSize allGroups = frame->minimumSize();
    // The option sets of the rotation tools and of the skew and scale tools.
    const struct {
        TOptions options;
        std::vector<bool> shown;
    } sets[] = {
        {TOptions{TOption::fptoProcessing, TOption::fptoReferencePoint, TOption::fptoMetaTransform,
                  TOption::fptoExtra},
         {false, true, true, true, true}},
        {TOptions{TOption::fptoProcessing, TOption::fptoMetaTransform}, {false, true, false, true, false}},
        {TOptions{TOption::fptoExtra}, {false, false, false, false, true}},
    };
    // Each set lists its options and, per group in the order of groups, whether that group shows.
    // For example, {fptoExtra} shows only the last group.
    for (const auto& set : sets) {
        frame->setOptions(set.options);
        EXPECT_EQ(frame->getOptions(), set.options);
        for (size_t i = 0; i < groups.size(); ++i)
            EXPECT_EQ(groups[i]->isVisible(), set.shown[i]) << groups[i]->objectName().toStdString();
        // Hidden groups must not keep their space in the smallest size.
        EXPECT_LT(frame->minimumSize().height(), allGroups.height());
        // The visible groups fit whole into the smallest size.
        frame->resize(frame->minimumSize());
        // Lets the layout apply the new size before the geometry is measured.
        QApplication::processEvents();
        for (size_t i = 0; i < groups.size(); ++i)
            if (set.shown[i]) {
                // The group's rectangle in frame coordinates must lie inside the frame, and the
                // group must not be squeezed below its own size hint.
                const QRect inFrame(groups[i]->mapTo(frame.get(), QPoint(0, 0)), groups[i]->size());
                EXPECT_TRUE(frame->rect().contains(inFrame)) << groups[i]->objectName().toStdString();
                EXPECT_GE(groups[i]->height(), groups[i]->minimumSizeHint().height());
            }
    }
}

TEST_F(FrameFourPointTransformation, eachControlAnnouncesExactlyItsElement) {
    // With every group shown, each control listed below can be reached.
    frame->setOptions(kAllFourPointOptions);
    const struct {
        const char* name;
        std::function<void()> use;
        TElement element;
        // written checks the value the control put into the global settings. The defaults from
        // SetUp make each expected value a change; for example, the pre-processing box starts at
        // index 0 and one Key_Down moves it to index 1.
        std::function<bool()> written;
    } controls[] = {
        {"perspective", [&] { QTest::mouseClick(frame->radioButtonPerspective, Qt::LeftButton); },
         TElement::tsTransformationMode,
         [] { return transformationSettings.transformationMode == TTransformationType::ttPerspective; }},
        {"linear", [&] { QTest::mouseClick(frame->radioButtonLinear, Qt::LeftButton); },
         TElement::tsTransformationMode,
         [] { return transformationSettings.transformationMode == TTransformationType::ttLinear; }},
        {"pre-processing", [&] { QTest::keyClick(frame->comboBoxPreProcessing, Qt::Key_Down); },
         TElement::tsPreprocessing,
         [] { return transformationSettings.preprocessing == TTransformationPreProcessing::tprScale3x; }},
        {"post-processing", [&] { QTest::keyClick(frame->comboBoxPostProcessing, Qt::Key_Down); },
         TElement::tsPostprocessing,
         [] { return transformationSettings.postprocessing == TTransformationPostProcessing::tpoBilinear; }},
        {"preview", [&] { QTest::mouseClick(frame->checkBoxPreviewProcessing, Qt::LeftButton); },
         TElement::tsPreviewProcessing, [] { return !transformationSettings.previewProcessing; }},
        {"relative", [&] { QTest::mouseClick(frame->checkBoxRelativeReferencePoint, Qt::LeftButton); },
         TElement::tsReferencePoint, [] { return transformationSettings.relativeReferencePoint; }},
        {"handles", [&] { QTest::mouseClick(frame->checkBoxShowHandles, Qt::LeftButton); },
         TElement::tsHandlesVisibility, [] { return !transformationSettings.showHandles; }},
    };
    // The controls run in order on shared state. Linear is clicked after perspective, so both
    // clicks change the mode and each posts its own event.
    for (const auto& control : controls) {
        settingsEvents.clear();
        control.use();
        // Exactly one event, and its element set holds only this control's element.
        ASSERT_EQ(settingsEvents.size(), 1u) << control.name;
        EXPECT_EQ(settingsEvents[0], TTransformationSettingsElements{control.element}) << control.name;
        EXPECT_TRUE(control.written()) << control.name;
    }
    // None of the settings controls posts an operation.
    EXPECT_TRUE(operations.empty());
}

TEST_F(FrameFourPointTransformation, eachButtonPostsItsOperation) {
    frame->setOptions(kAllFourPointOptions);
    // Each button with the operation it must post: the flips, the quarter turns and the nine
    // reference points.
    const std::vector<std::pair<QAbstractButton*, TOperation>> buttons = {
        {frame->btnXFlip, TOperation::opFlipX},
        {frame->btnYFlip, TOperation::opFlipY},
        {frame->btnRotate90Ccw, TOperation::op90Ccw},
        {frame->btnRotate90Cw, TOperation::op90Cw},
        {frame->btnTopLeft, TOperation::opSetReferencePointTopLeft},
        {frame->btnTopCenter, TOperation::opSetReferencePointTopCenter},
        {frame->btnTopRight, TOperation::opSetReferencePointTopRight},
        {frame->btnLeftCenter, TOperation::opSetReferencePointLeftCenter},
        {frame->btnCenter, TOperation::opSetReferencePointCenter},
        {frame->btnRightCenter, TOperation::opSetReferencePointRightCenter},
        {frame->btnBottomLeft, TOperation::opSetReferencePointBottomLeft},
        {frame->btnBottomCenter, TOperation::opSetReferencePointBottomCenter},
        {frame->btnBottomRight, TOperation::opSetReferencePointBottomRight}};
    for (const auto& [button, operation] : buttons) {
        operations.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(operations.size(), 1u) << button->objectName().toStdString();
        EXPECT_EQ(operations[0], operation) << button->objectName().toStdString();
        // At most one reference-point button is down: the one clicked last.
        const std::vector<QToolButton*> pressed = pressedReferenceButtons();
        EXPECT_LE(pressed.size(), 1u);
        // qobject_cast picks out the QToolButtons. For those, the clicked button must be the only
        // reference-point button down.
        if (auto* tool = qobject_cast<QToolButton*>(button)) {
            ASSERT_EQ(pressed.size(), 1u);
            EXPECT_EQ(pressed[0], tool);
        }
    }
    // Buttons post operations only, never settings events.
    EXPECT_TRUE(settingsEvents.empty());
}

TEST_F(FrameFourPointTransformation, controlsFollowSettingsChangedElsewhereWithoutFiringAgain) {
    transformationSettings.transformationMode = TTransformationType::ttPerspective;
    transformationSettings.preprocessing = TTransformationPreProcessing::tprScale3x;
    transformationSettings.postprocessing = TTransformationPostProcessing::tpoBilinear;
    transformationSettings.previewProcessing = false;
    transformationSettings.relativeReferencePoint = true;
    transformationSettings.showHandles = false;
    // The event names only the reference point, yet every control below follows the whole settings
    // object it carries. processAppEventNow delivers it before the checks run.
    processAppEventNow(std::make_unique<TTransformationSettingsChangedEvent>(
        transformationSettings, TTransformationSettingsElements{TElement::tsReferencePoint}));
    // Only the event sent here; the panel's handlers stayed quiet.
    EXPECT_EQ(settingsEvents.size(), 1u);
    EXPECT_TRUE(frame->radioButtonPerspective->isChecked());
    EXPECT_FALSE(frame->radioButtonLinear->isChecked());
    // Index 1 matches tprScale3x and tpoBilinear, the values the previous test reached with one
    // Key_Down.
    EXPECT_EQ(frame->comboBoxPreProcessing->currentIndex(), 1);
    EXPECT_EQ(frame->comboBoxPostProcessing->currentIndex(), 1);
    EXPECT_FALSE(frame->checkBoxPreviewProcessing->isChecked());
    EXPECT_TRUE(frame->checkBoxRelativeReferencePoint->isChecked());
    EXPECT_FALSE(frame->checkBoxShowHandles->isChecked());
    // Back to the defaults, announced under another single element.
    transformationSettings = TTransformationSettings{};
    processAppEventNow(std::make_unique<TTransformationSettingsChangedEvent>(
        transformationSettings, TTransformationSettingsElements{TElement::tsTransformationMode}));
    // Again only the injected event is counted, so updating the controls posted nothing.
    EXPECT_EQ(settingsEvents.size(), 2u);
    EXPECT_TRUE(frame->radioButtonLinear->isChecked());
    EXPECT_EQ(frame->comboBoxPreProcessing->currentIndex(), 0);
    EXPECT_TRUE(frame->checkBoxShowHandles->isChecked());
}

TEST_F(FrameFourPointTransformation, referencePointButtonsFollowTheDockOfTheTransformation) {
    // The handler works on a bare element stack with no project or view.
    TCanvasElementStack stack;
    TFourPointTransformationHandler handler(TFourPointTransformationHandler::TMode::fptmFree);
    handler.setup(stack, TFloatPoint::from(4, 4), TPoint{10, 8}, TPoint{10, 8});
    const struct {
        TDock dock;
        QToolButton* button;
    } docks[] = {
        {TDock::rpdTopLeft, frame->btnTopLeft},        {TDock::rpdTopCenter, frame->btnTopCenter},
        {TDock::rpdTopRight, frame->btnTopRight},      {TDock::rpdLeftCenter, frame->btnLeftCenter},
        {TDock::rpdCenter, frame->btnCenter},          {TDock::rpdRightCenter, frame->btnRightCenter},
        {TDock::rpdBottomLeft, frame->btnBottomLeft},  {TDock::rpdBottomCenter, frame->btnBottomCenter},
        {TDock::rpdBottomRight, frame->btnBottomRight}};
    for (const auto& d : docks) {
        // Docking the reference point presses exactly the matching button, and the loop covers all
        // nine docks.
        handler.setReferencePoint(d.dock);
        const std::vector<QToolButton*> pressed = pressedReferenceButtons();
        ASSERT_EQ(pressed.size(), 1u) << int(d.dock);
        EXPECT_EQ(pressed[0], d.button);
    }
    // Moved freely: no button is down.
    handler.setReferencePointUndocked(TFloatPoint::from(30, 2));
    // An undocked reference point leaves every button up.
    EXPECT_TRUE(pressedReferenceButtons().empty());
    // Following the transformation posts nothing.
    EXPECT_TRUE(operations.empty());
    handler.tearDown();
}

// The panel leaves the event queue with its handler: a settings event after
// it is gone reaches no freed panel (the sanitizer build sees the difference).
TEST_F(FrameFourPointTransformation, destroyedPanelLeavesTheEventQueue) {
    // The count with the fixture's panel installed.
    const int32_t withPanel = getAppEventQueue()->getHandlerCount();
    auto second = std::make_unique<TFrameFourPointTransformation>();
    second->initialize();
    // Initializing a panel adds one handler, and destroying it removes that handler again.
    EXPECT_EQ(getAppEventQueue()->getHandlerCount(), withPanel + 1);
    second.reset();
    EXPECT_EQ(getAppEventQueue()->getHandlerCount(), withPanel);
    frame.reset();
    // Destroying the fixture's panel removes its handler too, leaving one fewer than at the start.
    EXPECT_EQ(getAppEventQueue()->getHandlerCount(), withPanel - 1);
    processAppEventNow(std::make_unique<TTransformationSettingsChangedEvent>(
        transformationSettings, TTransformationSettingsElements{TElement::tsPreprocessing}));
    // Only the recorder received the event.
    EXPECT_EQ(settingsEvents.size(), 1u);
}

// ---------------------------------------------------------------------------
// Pictures (under Xvfb, scripts/screenshots.sh)

class TScreenshotFourPointTransformation : public qvtest::TCanvasScreenshotTest {};

TEST_F(TScreenshotFourPointTransformation, panelWithAllGroupsAndWithProcessingAndMetaOnly) {
    // The panel gets a window title for the picture and is shown with all groups.
    TFrameFourPointTransformation full;
    full.setWindowTitle(QStringLiteral("Four-point transformation"));
    full.initialize();
    full.setOptions(kAllFourPointOptions);
    // expandedTo widens the smallest size to 332 if it is narrower and keeps the smallest height.
    full.resize(full.minimumSize().expandedTo(QSize(332, 0)));
    full.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&full));
    qvtest::placeOnScreen(full, QPoint(40, 60));
    savePicture("four-point-transformation-panel.png");
    // The second picture shows only the processing and meta-transform groups, resized to their new
    // smallest size. processEvents lets the layout settle before saving.
    full.setOptions(TOptions{TOption::fptoProcessing, TOption::fptoMetaTransform});
    full.resize(full.minimumSize().expandedTo(QSize(332, 0)));
    QApplication::processEvents();
    savePicture("four-point-transformation-panel-processing-meta.png");
    full.close();
}

TEST_F(TScreenshotFourPointTransformation, handlesAroundARectangleOnTheCanvas) {
    // The fixture's project is filled before the work view is shown.
    qvtest::fillCanvasProject(*project, 64, 48, 11);
    showWorkView(640, 520);
    TFourPointTransformationHandler handler(TFourPointTransformationHandler::TMode::fptmFree);
    handler.setup(*project->getCanvasElementStack(), TFloatPoint::from(16, 12), TPoint{30, 20},
                  TPoint{30, 20});
    handler.refresh();
    handler.showCanvasElements();
    handler.enableElements();
    // Redraws every view and lets the events run, so the handles are on screen when the picture is
    // taken.
    getDrawingFramework()->updateViews(TViewUpdateMode::vumAll);
    QApplication::processEvents();
    savePicture("four-point-transformation-handles.png");
    // tearDown runs while the fixture's project and view still exist.
    handler.tearDown();
}

} // namespace
} // namespace qv
