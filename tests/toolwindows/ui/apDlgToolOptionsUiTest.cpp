// The tool options window and its settings frames, driven with mouse and key
// events: which element each tab and tool shows, the requests that bring the
// window up, the frames' event and reload rules, the brush pick-up warning,
// and what of the frames survives the settings store's write and read.

#include "toolwindows/ui/apDlgToolOptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "core/apBooleanMap.h"
#include "core/apLineSettings.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apSettingsStore.h"
#include "support/qvPresetsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolSettings.h"
#include "tools/ui/apFrameFourPointTransformation.h"
#include "toolwindows/ui/apFrameToolSettings.h"
#include "toolwindows/ui/apToolSettingsFrames.h"

using namespace qv;

namespace qvtest_tool_options_ui {

using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

// Wraps one element in a set and processes the event at once, not through the queue, so the window
// has reacted before the next line of the test. Requests that belong to no tool keep the default
// tlUndefined.
void sendToolEvent(TToolEventElements element, T tool = T::tlUndefined) {
    processAppEventNow(std::make_unique<TToolEvent>(TToolEventElementsSet{element}, tool));
}

// Each test gets a presets folder, an event queue and a settings store. brushPickupLayerSelection
// is a global that the warning test changes, so it is put back to flsCurrent here; that test
// expects flsCurrent at its start.
class ToolOptionsUi : public qvtest::TPresetsFolderTest {
protected:
    void SetUp() override {
        TPresetsFolderTest::SetUp();
        createAppEventQueue();
        createSettingsStore();
        brushPickupLayerSelection = TFrameLayerSelection::flsCurrent;
    }
    // The window goes first, while the event queue it was built with still exists. The current
    // project is cleared before FProject is freed, so the global never points at a destroyed
    // project.
    void TearDown() override {
        FWindow.reset();
        setCurrentProject(nullptr);
        FProject.reset();
        freeAppEventQueue();
        TPresetsFolderTest::TearDown();
    }
    // Built on first use, so a test that never asks for the window builds none. After
    // FWindow.reset() the next call builds a fresh window whose frames read the settings anew,
    // which the store round-trip test relies on.
    TDlgToolOptions& window() {
        if (!FWindow) FWindow = std::make_unique<TDlgToolOptions>();
        return *FWindow;
    }
    void showWindow() {
        window().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    // A click on a tab of the bar at the window's bottom.
    void clickTab(int tab) {
        QTabBar* bar = window().tabControlOverallEditSwitch;
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
    }
    // x = 6 hits the indicator at the left end of a radio button or check box; a click in the
    // middle of the row can miss it.
    static void click(QWidget* control) {
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(6, control->height() / 2));
    }
    // Select-all makes the typed text replace the old value instead of adding to it, and Return
    // commits the value the way a user would.
    static void typeInto(QSpinBox* spin, const QString& text) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    }

    std::unique_ptr<TDlgToolOptions> FWindow;
    std::unique_ptr<TProject> FProject;
};

TEST_F(ToolOptionsUi, theToolTabFollowsToolChangesAndTheOtherTabsStayAsTheyAre) {
    showWindow();
    TDlgToolOptions& w = window();
    // The line tool shows the line frame with even stepping only; oval and polygon below reuse the
    // same frame and change just which panels are visible.
    sendToolEvent(TToolEventElements::teToolChanged, T::tlline);
    EXPECT_EQ(w.getCurrentSettingsElement(), w.FFrameLineSettings);
    TFrameLineSettings& line = *w.FFrameLineSettings;
    EXPECT_TRUE(line.panelEvenStepping->isVisibleTo(&line));
    EXPECT_FALSE(line.panelExtendedEditMode->isVisibleTo(&line));
    EXPECT_FALSE(line.panelPixelPerfectDrawing->isVisibleTo(&line));

    sendToolEvent(TToolEventElements::teToolChanged, T::tlOval);
    EXPECT_EQ(w.getCurrentSettingsElement(), w.FFrameLineSettings);
    EXPECT_TRUE(line.panelExtendedEditMode->isVisibleTo(&line));
    EXPECT_FALSE(line.panelEvenStepping->isVisibleTo(&line));
    EXPECT_FALSE(line.panelPixelPerfectDrawing->isVisibleTo(&line));
    sendToolEvent(TToolEventElements::teToolChanged, T::tlPolygon);
    EXPECT_TRUE(line.panelPixelPerfectDrawing->isVisibleTo(&line));
    EXPECT_TRUE(line.panelEvenStepping->isVisibleTo(&line));
    EXPECT_FALSE(line.panelExtendedEditMode->isVisibleTo(&line));

    // A tool without a frame shows the panel that says so; frames not shown have no parent.
    sendToolEvent(TToolEventElements::teToolChanged, T::tlMoveCanvas);
    EXPECT_EQ(w.getCurrentSettingsElement(), w.panelNoToolOptionsAvailable);
    EXPECT_TRUE(w.panelNoToolOptionsAvailable->isVisible());
    EXPECT_EQ(w.FFrameLineSettings->parentWidget(), nullptr);

    TFrameBrushPickup& pickup = *w.FFrameBrushPickup;
    sendToolEvent(TToolEventElements::teToolChanged, T::tlRectangularBrushPickup);
    EXPECT_EQ(w.getCurrentSettingsElement(), &pickup);
    EXPECT_TRUE(pickup.panelHandle->isVisibleTo(&pickup));
    EXPECT_FALSE(pickup.panelAutoClose->isVisibleTo(&pickup));
    sendToolEvent(TToolEventElements::teToolChanged, T::tlPolygonalBrushPickup);
    EXPECT_FALSE(pickup.panelHandle->isVisibleTo(&pickup));
    EXPECT_TRUE(pickup.panelAutoClose->isVisibleTo(&pickup));

    // Rotating pixels uses the four-point frame with all four of its options.
    sendToolEvent(TToolEventElements::teToolChanged, T::tlRotatePixels);
    using FO = TFrameFourPointTransformation::TOption;
    EXPECT_EQ(w.getCurrentSettingsElement(), w.FFrameFourPointTransformation);
    EXPECT_EQ(w.FFrameFourPointTransformation->getOptions(),
              (TFrameFourPointTransformation::TOptions{FO::fptoProcessing, FO::fptoReferencePoint,
                                                       FO::fptoMetaTransform, FO::fptoExtra}));

    // On the paint-mode tab a tool change shows nothing new ...
    clickTab(1);
    // Tab indices as used here: 0 tool, 1 paint mode, 2 lock grid, 3 symmetry, 4 mouse control.
    QWidget* paintMode = w.getCurrentSettingsElement();
    EXPECT_EQ(paintMode, w.FFramePaintModeOptions);
    sendToolEvent(TToolEventElements::teToolChanged, T::tlSpray);
    EXPECT_EQ(w.getCurrentSettingsElement(), paintMode);
    // ... and the tool tab then shows the new tool's frame.
    clickTab(0);
    EXPECT_EQ(w.getCurrentSettingsElement(), w.FFrameSpraySettings);
    clickTab(4);
    EXPECT_EQ(w.getCurrentSettingsElement(), w.FFrameMouseControl);
}

// While hidden, the window keeps the active tool's frame chosen but shows none, so
// getCurrentSettingsElement is null until a request makes it visible.
TEST_F(ToolOptionsUi, requestsBringTheHiddenWindowUpOnTheirTabs) {
    TDlgToolOptions& w = window();
    sendToolEvent(TToolEventElements::teToolChanged, T::tlSpray);
    ASSERT_FALSE(w.isVisible());
    // While hidden the window still follows the tool.
    EXPECT_EQ(w.getActiveToolSettingsElement(), w.FFrameSpraySettings);
    EXPECT_EQ(w.getCurrentSettingsElement(), nullptr);

    sendToolEvent(TToolEventElements::teLockGridSettingsRequested);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.tabControlOverallEditSwitch->currentIndex(), 2);
    EXPECT_EQ(w.getCurrentSettingsElement(), w.FFrameLockGridSettings);
    sendToolEvent(TToolEventElements::teSymmetrySettingsRequested);
    EXPECT_EQ(w.tabControlOverallEditSwitch->currentIndex(), 3);
    EXPECT_EQ(w.getCurrentSettingsElement(), w.FFrameSymmetrySettings);
    // Hidden again, the tool-settings request shows tab 0 with the spray frame chosen back when
    // the window was first hidden.
    w.hide();
    sendToolEvent(TToolEventElements::teToolSettingsRequested);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.tabControlOverallEditSwitch->currentIndex(), 0);
    EXPECT_EQ(w.getCurrentSettingsElement(), w.FFrameSpraySettings);

    // Escape in the window does not close it.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
}

// Pixels lifted from the picture bring the bar; its buttons put them down or
// take the lift back, and the bar goes with them.
TEST_F(ToolOptionsUi, theFloatingPixelsBarFollowsTheFloatingPixelsAndItsButtonsActOnThem) {
    // The floating-selection part is registered only while this project is built; restoring the
    // saved factories keeps projects made elsewhere free of it.
    const TProjectPartFactories saved = getProjectPartFactories();
    registerFloatingSelectionProjectPart();
    FProject = std::make_unique<TProject>();
    setProjectPartFactories(saved);
    // A 9x9 single-frame indexed picture; the pixel selection is sized to match, since the lift
    // below works on a mask of the same size.
    ASSERT_TRUE(FProject->getLayerStack().setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor},
                                                        9, 9, 1));
    FProject->getPixelSelection().resize(TPoint{9, 9});
    ASSERT_NE(FProject->getFloatingPixelDefinition(), nullptr);
    TProjectLayer* layer = FProject->getLayerStack().getActiveLayerWithFrames();
    layer->setIsSelected(true);
    // Colour 0 is transparent, the frame is filled with 1 and one pixel at (4,4) holds 7, so the
    // lifted pixel can be traced by its value.
    layer->setTransparentColor(0);
    TFrame* frame = layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
    frame->fill(1);
    frame->setPixel(4, 4, 7);
    ASSERT_TRUE(FProject->getModificationMap().resize(9, 9, false));
    FProject->backupActiveFrameData();
    setCurrentProject(FProject.get());
    showWindow();
    TDlgToolOptions& w = window();
    EXPECT_FALSE(w.panelFloatingSelection->isVisible());

    // Selects only (4,4), backs the selection up, lifts it as a floating selection recorded in the
    // history, then moves it 2 to the right. The floating pixel 7 now sits over (6,4).
    auto lift = [&] {
        ASSERT_TRUE(FProject->enablePixelSelection(true));
        TBooleanMap& mask = *FProject->getPixelSelection().getMap();
        mask.clear();
        mask.setValue(4, 4);
        FProject->backupPixelSelection();
        auto operation = TFloatingSelectionUtils::createFromSelection(*FProject, true, true);
        ASSERT_NE(operation, nullptr);
        FProject->getOperationHistory().append(std::move(operation));
        TFloatingSelectionUtils::moveBy(*FProject, nullptr, 2, 0);
    };
    lift();
    ASSERT_TRUE(FProject->getFloatingPixelDefinition()->isActive());
    EXPECT_TRUE(w.panelFloatingSelection->isVisible());
    // Fixing puts the 7 down at (6,4), where the move left it.
    QTest::mouseClick(w.btnFixateFloatingSelection, Qt::LeftButton);
    EXPECT_FALSE(FProject->getFloatingPixelDefinition()->isActive());
    EXPECT_FALSE(w.panelFloatingSelection->isVisible());
    EXPECT_EQ(frame->getPixel(6, 4), 7);
    // Not pasted: the lifted area stays selected.
    EXPECT_TRUE(FProject->getPixelSelection().getActive());

    // The second lift takes the 7 from (6,4) and moves it to (8,4).
    lift();
    EXPECT_TRUE(w.panelFloatingSelection->isVisible());
    // Cancel undoes the lift and the move: (6,4) holds 7 again, and (8,4) was never written, so it
    // keeps the fill value 1.
    QTest::mouseClick(w.btnCancelFloatingSelection, Qt::LeftButton);
    EXPECT_FALSE(FProject->getFloatingPixelDefinition()->isActive());
    EXPECT_FALSE(w.panelFloatingSelection->isVisible());
    // Cancelled: the pixels are back where the lift found them.
    EXPECT_EQ(frame->getPixel(6, 4), 7);
    EXPECT_EQ(frame->getPixel(8, 4), 1);
}

// The offer is clamped to the range 150 to 270: 100 gives 150, 200 passes through unchanged, 400
// gives 270.
TEST_F(ToolOptionsUi, preferredHeightClampsTheOffer) {
    EXPECT_EQ(window().getPreferredHeight(100), 150);
    EXPECT_EQ(window().getPreferredHeight(200), 200);
    EXPECT_EQ(window().getPreferredHeight(400), 270);
}

// The groups of a visible frame, as they lie in the frame.
std::vector<QRect> visibleGroups(const TFrameToolSettings& frame) {
    // Only direct children of flowPanel that are widgets visible relative to the frame count; each
    // group's rectangle is mapped into frame coordinates so that it can be compared with the
    // frame's size.
    std::vector<QRect> result;
    for (QObject* child : frame.flowPanel->children())
        if (auto* group = qobject_cast<QWidget*>(child); group != nullptr && group->isVisibleTo(&frame))
            result.push_back(QRect(group->mapTo(&frame, QPoint(0, 0)), group->size()));
    return result;
}

// Random offers up to 699x399; the size the frame accepts must cover the offer in both directions
// and hold every visible group.
TEST_F(ToolOptionsUi, framesAreNeverSmallerThanTheirContentAndScrollExactlyWhenItDoesNotFit) {
    showWindow();
    TDlgToolOptions& w = window();
    sendToolEvent(TToolEventElements::teToolChanged, T::tlPolygon);
    TFrameLineSettings& line = *w.FFrameLineSettings;
    std::mt19937 random(1369);
    for (int i = 0; i < 40; ++i) {
        const QSize offer(int(random() % 700), int(random() % 400));
        const QSize size = line.frameCanResize(offer);
        EXPECT_GE(size.width(), offer.width());
        EXPECT_GE(size.height(), offer.height());
        // Laid out at that size, every visible group lies wholly inside.
        w.scrollBox->setWidgetResizable(false);
        line.resize(size);
        QApplication::processEvents();
        line.layout()->activate();
        for (const QRect& group : visibleGroups(line))
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(group))
                << "offer " << offer.width() << "x" << offer.height() << " group at " << group.x() << ","
                << group.y() << " " << group.width() << "x" << group.height();
        w.scrollBox->setWidgetResizable(true);
    }
    // Wide and high enough: no scroll bar; too small for the groups: scroll bars.
    w.resize(900, 400);
    waitFor(50);
    EXPECT_FALSE(w.scrollBox->verticalScrollBar()->isVisible());
    EXPECT_FALSE(w.scrollBox->horizontalScrollBar()->isVisible());
    w.resize(120, 90);
    waitFor(50);
    EXPECT_TRUE(w.scrollBox->verticalScrollBar()->isVisible() ||
                w.scrollBox->horizontalScrollBar()->isVisible());
    w.resize(900, 400);
    waitFor(50);
    EXPECT_FALSE(w.scrollBox->verticalScrollBar()->isVisible());
}

TEST_F(ToolOptionsUi, everyInTheLineFrameStoresNthPixelAndOnlyTheOtherLineFramesReload) {
    showWindow();
    sendToolEvent(TToolEventElements::teToolChanged, T::tlline);
    TFrameLineSettings& line = *window().FFrameLineSettings;
    // A second line frame outside the window, used to see how a frame that did not send a change
    // reacts to it.
    TFrameLineSettings other;
    other.initialize();
    // Changed behind both frames' backs: a frame that reloads shows it.
    lineSettings.dottingSettings.n = 99;
    click(line.Every);
    EXPECT_EQ(lineSettings.dottingSettings.mode, TDotMode::DNthPixel);
    EXPECT_TRUE(line.Every->isChecked());
    EXPECT_FALSE(line.Continous->isChecked());
    EXPECT_FALSE(line.Total->isChecked());
    EXPECT_TRUE(other.Every->isChecked());
    EXPECT_FALSE(other.Continous->isChecked());
    // The other frame reloaded and shows the 99 written behind its back. The clicked frame does
    // not reload on its own change, so it still shows 8.
    EXPECT_EQ(other.NSpinEdit->value(), 99);
    EXPECT_EQ(line.NSpinEdit->value(), 8);

    click(line.Total);
    EXPECT_EQ(lineSettings.dottingSettings.mode, TDotMode::DNDots);
    EXPECT_TRUE(line.Total->isChecked());
    EXPECT_FALSE(line.Every->isChecked());
    EXPECT_TRUE(other.Total->isChecked());

    // A typed 1 is below the range: 2 is stored.
    typeInto(line.NSpinEdit, QStringLiteral("1"));
    // The spin box's minimum is 2, so the typed 1 is stored as 2 and reaches the other frame as
    // well.
    EXPECT_EQ(lineSettings.dottingSettings.n, 2);
    EXPECT_EQ(other.NSpinEdit->value(), 2);

    // The shift lock and extended editing write their fields.
    click(line.radioButtonShiftEvenSegmentsLock);
    EXPECT_EQ(lineSettings.snapType, TLineSnapType::stEvenStep);
    // The line tool hides the extended-edit panel, so a shape tool is chosen before that check box
    // is clicked.
    sendToolEvent(TToolEventElements::teToolChanged, T::tlRectangle);
    click(line.checkBoxExtendedEditMode);
    EXPECT_TRUE(lineSettings.extendedEditMode);
}

// Both frames show the one global animPainting field: a click in one frame must show at once in
// the other, even if that frame is not the one on display.
TEST_F(ToolOptionsUi, animationPaintingInTheContinuousFrameShowsInTheDottedFrameAtOnce) {
    showWindow();
    TDlgToolOptions& w = window();
    sendToolEvent(TToolEventElements::teToolChanged, T::tlPaintContinuous);
    TFrameContinuousPaintSettings& continuous = *w.FFrameContinuousPaintSettings;
    ASSERT_EQ(w.getCurrentSettingsElement(), &continuous);
    ASSERT_FALSE(w.FFrameSingleDotSpacing->checkBoxAnimPainting->isChecked());
    click(continuous.checkBoxAnimPainting);
    EXPECT_TRUE(globalMiscToolSettings.animPainting);
    // The dotted frame is not shown, yet its box follows the change at once.
    EXPECT_TRUE(w.FFrameSingleDotSpacing->checkBoxAnimPainting->isChecked());
    // The pixel-perfect switch is one field for the continuous and the line frame.
    click(continuous.checkBoxPixelPerfectDrawing);
    EXPECT_TRUE(continuousPaintingSettings.pixelPerfectDrawingEnabled);
    sendToolEvent(TToolEventElements::teToolChanged, T::tlPolygon);
    // The line frame reloaded with the next change announced to it.
    processAppEventNow(std::make_unique<TUiUpdateEvent>(
        TUiUpdateElementsSet{TUiUpdateElements::ueContinuousPaintingToolSettings}));
    EXPECT_TRUE(w.FFrameLineSettings->checkBoxPixelPerfectDrawing->isChecked());
    // The dotted frame's switch turns it off for the continuous frame too.
    sendToolEvent(TToolEventElements::teToolChanged, T::tlPaintDotted);
    click(w.FFrameSingleDotSpacing->checkBoxAnimPainting);
    EXPECT_FALSE(globalMiscToolSettings.animPainting);
    // Turning it off in the dotted frame reaches the continuous frame the same way.
    EXPECT_FALSE(continuous.checkBoxAnimPainting->isChecked());
}

TEST_F(ToolOptionsUi, brushPickupTransparencyAndMagicWandLimitAreStoredAndShown) {
    showWindow();
    TDlgToolOptions& w = window();
    sendToolEvent(TToolEventElements::teToolChanged, T::tlRectangularBrushPickup);
    QComboBox* transparency = w.FFrameBrushPickup->comboBoxTransparentColorDetection;
    transparency->setFocus();
    // From index 0 the Down key moves to index 1, which stores bptLayer; the key press is the user
    // action the frame answers.
    transparency->setCurrentIndex(0);
    QTest::keyClick(transparency, Qt::Key_Down);
    EXPECT_EQ(brushPickup.brushPickupTransparencyMode, TBrushPickupTransparencyMode::bptLayer);

    // limitType is set before the wand frame is built, so initialize() must show it: 2 comes up as
    // the transparency choice, and clicking the background-colour choice stores 1.
    magicWandBrushPickup.limitType = 2;
    TFrameMagicWandBrushPickup wand;
    wand.initialize();
    EXPECT_TRUE(wand.radioButtonTransparency->isChecked());
    EXPECT_FALSE(wand.radioButtonTolerance->isChecked());
    click(wand.radioButtonBackgroundColor);
    EXPECT_EQ(magicWandBrushPickup.limitType, 1);
    EXPECT_FALSE(wand.radioButtonTransparency->isChecked());
}

// Two layers with pixels and different palettes in the current project.
TEST_F(ToolOptionsUi, brushPickupWarningComesAtOnceWithTheLayerChoiceAndWithinThreeSecondsOfAChange) {
    FProject = std::make_unique<TProject>();
    TProjectLayerStack& stack = FProject->getLayerStack();
    ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 8, 8, 1));
    TProjectLayer* bottom = stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
    // Each palette's red channel is the index plus a shift, so two layers with different shifts
    // have different palettes, and equal shifts give the same palette.
    auto setPalette = [](TProjectLayer* layer, uint8_t shift) {
        TRGBTable8 table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = TRGBTableEntry{uint8_t(i + shift), uint8_t(i), uint8_t(i), 0};
        layer->getFramePlanes()->setPalette(TFrameContainerType::fctIndexedColor, table);
    };
    setPalette(stack.getLayer(0), 0);
    setPalette(bottom, 5);
    setCurrentProject(FProject.get());
    showWindow();
    sendToolEvent(TToolEventElements::teToolChanged, T::tlRectangularBrushPickup);
    TFrameBrushPickup& pickup = *window().FFrameBrushPickup;
    QComboBox* layers = pickup.comboboxLayerSelection;
    EXPECT_EQ(brushPickupLayerSelection, TFrameLayerSelection::flsCurrent);
    EXPECT_FALSE(pickup.imageWarning->isVisible());
    // Choosing all layers shows it at once.
    layers->setFocus();
    layers->setCurrentIndex(1);
    // The key press moves the choice from index 1 to index 0, which stores flsAll and must show
    // the warning without waiting for the timer.
    QTest::keyClick(layers, Qt::Key_Up);
    ASSERT_EQ(brushPickupLayerSelection, TFrameLayerSelection::flsAll);
    EXPECT_TRUE(pickup.imageWarning->isVisible());
    // One palette for both: gone within three seconds, and back after the next difference.
    // The refresh runs every three seconds; the waits leave room for a loaded machine.
    EXPECT_TRUE(pickup.projectRefreshTimer->isActive());
    EXPECT_EQ(pickup.projectRefreshTimer->interval(), 3000);
    setPalette(bottom, 0);
    EXPECT_TRUE(waitUntil([&] { return !pickup.imageWarning->isVisible(); }, 8000));
    setPalette(bottom, 3);
    EXPECT_TRUE(waitUntil([&] { return pickup.imageWarning->isVisible(); }, 8000));
}

// Changes made elsewhere reach the frames by their UI update elements; the
// frames that answer only other senders skip events sent as themselves.
TEST_F(ToolOptionsUi, framesReloadOnTheirElementsAndSkipTheirOwnSender) {
    TDlgToolOptions& w = window();
    // sender names the object that made the change; nullptr stands for a change made outside every
    // frame.
    auto update = [](const void* sender, TUiUpdateElements element) {
        processAppEventNow(std::make_unique<TUiUpdateEvent>(sender, TUiUpdateElementsSet{element}));
    };
    appPresets.brushSprayPressure = 33;
    appPresets.brushSprayRadius = 44;
    // The spray frame reloads both spins on a change from no sender.
    update(nullptr, TUiUpdateElements::ueSprayToolSettings);
    EXPECT_EQ(w.FFrameSpraySettings->PressureSpin->value(), 33);
    EXPECT_EQ(w.FFrameSpraySettings->RadiusSpin->value(), 44);

    magicWandSelection.tolerance = 12;
    // Sent as the wand frame itself, so the frame skips it and keeps showing its earlier value;
    // the same element without a sender then loads 12.
    update(w.FFrameMagicWandSelectionSettings, TUiUpdateElements::ueSelectionToolSettings);
    EXPECT_EQ(w.FFrameMagicWandSelectionSettings->spinEditTolerance->value(), 0);
    update(nullptr, TUiUpdateElements::ueSelectionToolSettings);
    EXPECT_EQ(w.FFrameMagicWandSelectionSettings->spinEditTolerance->value(), 12);

    brushPickup.trimOnBrushPickup = true;
    // The brush pick-up frame also skips its own sender; only the second update shows the trim box
    // checked.
    update(w.FFrameBrushPickup, TUiUpdateElements::ueBrushPickupSettings);
    EXPECT_FALSE(w.FFrameBrushPickup->checkBoxTrim->isChecked());
    update(nullptr, TUiUpdateElements::ueBrushPickupSettings);
    EXPECT_TRUE(w.FFrameBrushPickup->checkBoxTrim->isChecked());

    magnifier.relativeZoom = true;
    selectionToolSettings.autoClose = true;
    // Toggled rather than set, so the check holds whatever the fresh default is; all three frames
    // reload only on their own elements.
    moveLayer.autoSelectLayer = !moveLayer.autoSelectLayer;
    update(nullptr, TUiUpdateElements::ueMagnifyToolSettings);
    update(nullptr, TUiUpdateElements::ueSelectionToolSettings);
    update(nullptr, TUiUpdateElements::ueMoveLayerToolSettings);
    EXPECT_TRUE(w.FFrameMagnifySettings->checkBoxRelativeZoom->isChecked());
    EXPECT_TRUE(w.FFramePolygonSelectionSettings->checkBoxAutoClose->isChecked());
    EXPECT_EQ(w.FFrameMoveLayerSettings->checkBoxAutoSelectLayer->isChecked(), moveLayer.autoSelectLayer);
}

TEST_F(ToolOptionsUi, mouseControlFrameOnAFreshSettingsFolderShowsTheDefaults) {
    TFrameMouseControl& control = *window().FFrameMouseControl;
    // A fresh settings folder yields these defaults. The Down key on the Ctrl box moves from
    // mwoZoom to the next entry, which the frame stores as mwoZoomAndCenter.
    EXPECT_EQ(control.ComboBoxMouseWheel->currentIndex(), int(TMouseWheelOptions::mwoZoom));
    EXPECT_EQ(control.comboBoxMouseWheelShift->currentIndex(),
              int(TMouseWheelOptions::mwoGetBrushFromContainer));
    EXPECT_EQ(control.comboBoxMouseWheelCtrl->currentIndex(), int(TMouseWheelOptions::mwoZoom));
    EXPECT_EQ(control.comboBoxMouseWheelAlt->currentIndex(), int(TMouseWheelOptions::mwoSwitchFrame));
    EXPECT_EQ(control.comboBoxMouseWheelAlt->currentText(), QStringLiteral("Switch frame"));
    control.comboBoxMouseWheelCtrl->setFocus();
    QTest::keyClick(control.comboBoxMouseWheelCtrl, Qt::Key_Down);
    EXPECT_EQ(preferences.mouseWheelOptionCtrl, TMouseWheelOptions::mwoZoomAndCenter);
}

// The program ends and starts again: the store writes what the frames set
// and the frames show what the store read.
TEST_F(ToolOptionsUi, whatTheFramesSetSurvivesTheSettingsStoresWriteAndRead) {
    showWindow();
    TDlgToolOptions& w = window();
    sendToolEvent(TToolEventElements::teToolChanged, T::tlSpray);
    click(w.FFrameSpraySettings->Airbrush);
    ASSERT_EQ(appPresets.brushSprayType, TSprayType::stAirBrush);
    EXPECT_FALSE(w.FFrameSpraySettings->checkBoxFlat->isEnabled());
    typeInto(w.FFrameSpraySettings->RadiusSpin, QStringLiteral("37"));
    sendToolEvent(TToolEventElements::teToolChanged, T::tlPaintDotted);
    click(w.FFrameSingleDotSpacing->checkBoxStampAnimBrush);
    click(w.FFrameSingleDotSpacing->checkBoxAnimPainting);
    // The stamp and auto-select boxes are clicked from their defaults, so their stored values are
    // recorded here instead of being assumed.
    const bool stamp = globalMiscToolSettings.stampAnimBrush;
    ASSERT_TRUE(globalMiscToolSettings.animPainting);
    sendToolEvent(TToolEventElements::teToolChanged, T::tlMagicWandSelection);
    typeInto(w.FFrameMagicWandSelectionSettings->spinEditTolerance, QStringLiteral("77"));
    sendToolEvent(TToolEventElements::teToolChanged, T::tlMoveLayer);
    click(w.FFrameMoveLayerSettings->checkBoxAutoSelectLayer);
    const bool autoSelect = moveLayer.autoSelectLayer;
    w.FFrameMouseControl->comboBoxMouseWheelAlt->setCurrentIndex(int(TMouseWheelOptions::mwoSwitchTile));
    // The frames go before the store writes. Then the store is written and flushed, and the store
    // and tool settings are freed. The globals are reset to their defaults and the store is
    // rebuilt to read the file, so every value checked below must come from the file and not from
    // memory left behind.
    FWindow.reset();

    saveGlobalSettings();
    TSettingsStore::global().flush();
    freeSettingsStore();
    freeToolSettings();
    preferences = TPreferences{};
    appPresets = TAppPresets{};
    initializeToolSettings();
    TSettingsStore::resetGlobal();
    createSettingsStore();

    // The stored spray type is kept, neither the store nor the frame forces dots.
    EXPECT_EQ(appPresets.brushSprayType, TSprayType::stAirBrush);
    EXPECT_EQ(globalMiscToolSettings.stampAnimBrush, stamp);
    EXPECT_TRUE(globalMiscToolSettings.animPainting);
    // A new window, since FWindow was reset; its frames load from the settings just read back.
    TDlgToolOptions& again = window();
    EXPECT_EQ(appPresets.brushSprayType, TSprayType::stAirBrush);
    EXPECT_TRUE(again.FFrameSpraySettings->Airbrush->isChecked());
    EXPECT_FALSE(again.FFrameSpraySettings->Pixelbrush->isChecked());
    EXPECT_EQ(again.FFrameSpraySettings->RadiusSpin->value(), 37);
    EXPECT_EQ(again.FFrameSingleDotSpacing->checkBoxStampAnimBrush->isChecked(), stamp);
    EXPECT_TRUE(again.FFrameSingleDotSpacing->checkBoxAnimPainting->isChecked());
    // The continuous frame shows the same animPainting field that was set in the dotted frame
    // before the restart.
    EXPECT_TRUE(again.FFrameContinuousPaintSettings->checkBoxAnimPainting->isChecked());
    EXPECT_EQ(again.FFrameMagicWandSelectionSettings->spinEditTolerance->value(), 77);
    EXPECT_EQ(again.FFrameMoveLayerSettings->checkBoxAutoSelectLayer->isChecked(), autoSelect);
    EXPECT_EQ(again.FFrameMouseControl->comboBoxMouseWheelAlt->currentIndex(),
              int(TMouseWheelOptions::mwoSwitchTile));
}

} // namespace qvtest_tool_options_ui
