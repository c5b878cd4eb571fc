// The layers window's own controls (blend list, opacity field, plane
// buttons, merge and turn commands, the global palette switch, warnings)
// and the light-table settings dialog, driven with mouse and key events on
// a project of their own.

#include "toolwindows/ui/laDlgLayers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "colourui/ui/apDlgBasicColorPalette.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/history/layers/hiLayerStackState.h"
#include "document/layers/laLayerEffectRendererBase.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBlendModes.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "toolwindows/ui/laDlgLightTableSettings.h"
#include "toolwindows/ui/laFrameLayerList.h"

using namespace qv;

namespace qvtest_dlg_layers {

using TLayerType = TProjectLayer::TLayerType;
using qvtest::waitFor;
using qvtest::waitUntil;

// The fixture's two animation layers (L0 on top, L1) and a group G below
// them holding a layer a.
class TDlgLayersUi : public qvtest::TUndoOperationTest {
protected:
    // The base fixture provides FProject with its two animation layers and the undo history. The
    // group and its member are appended below them, so the positions are 0 L0, 1 L1, 2 g, 3 a.
    void SetUp() override {
        TUndoOperationTest::SetUp();
        registerBlendModes();
        TProjectLayerStack& stack = FProject->getLayerStack();
        g = stack.appendLayer(TLayerType::ltGroup);
        a = stack.appendLayer(TLayerType::ltMultiFrame);
        a->setParentId(g->getId());
        // Captions follow stack position, layer0 to layer3, so a warning can be matched to a layer
        // by name.
        int n = 0;
        for (const auto& layer : stack.getLayers()) {
            layer->setTransparentColor(0);
            layer->setCaption("layer" + std::to_string(n++));
        }
        stack.setActiveLayer(stack.getLayer(0), true);
        // The project is made current before the window exists, and it is cleared in TearDown only
        // after the window is destroyed.
        setCurrentProject(FProject.get());
        window = std::make_unique<TDlgLayers>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Data is loaded only after the window is exposed.
        window->loadDataFromProject(FProject.get(), true);
    }
    // Teardown runs in the reverse order of SetUp.
    void TearDown() override {
        window.reset();
        setCurrentProject(nullptr);
        freeBlendModes();
        TUndoOperationTest::TearDown();
    }
    TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    // Position 0 is the top of the stack.
    TProjectLayer* at(int32_t position) { return stack().getLayer(position); }
    TFrameLayerListEntry* row(const TProjectLayer* layer) { return window->getLayerList()->findEntry(layer); }
    // Selecting all first makes the typed text replace the current value instead of being inserted
    // into it. Each character arrives as its own key event, so "150" passes through 1 and 15 on
    // the way.
    void typeOpacity(const QString& text) {
        window->spinEditOpacity->setFocus();
        window->spinEditOpacity->selectAll();
        QTest::keyClicks(window->spinEditOpacity, text);
    }
    // Returns the row whose item data equals the id, or -1. Normal and the separators carry no
    // data, so they are never found this way.
    int blendIndex(const char* id) {
        for (int i = 0; i < window->comboBoxBlendMode->count(); ++i)
            if (window->comboBoxBlendMode->itemData(i).toString() == QLatin1String(id)) return i;
        return -1;
    }
    // Chooses the item with the arrow key from the one above it, as a user does.
    void chooseBlend(int index) {
        // The index must be at least 1. The combo is put one item above the target without user
        // input, and the Down key then makes the change the way a user would.
        window->comboBoxBlendMode->setFocus();
        window->comboBoxBlendMode->setCurrentIndex(index - 1);
        QTest::keyClick(window->comboBoxBlendMode, Qt::Key_Down);
    }

    std::unique_ptr<TDlgLayers> window;
    TProjectLayer* g = nullptr;
    TProjectLayer* a = nullptr;
};

// The first item, Normal, has no data, so it is read as "-" just like the separators. The list
// therefore starts "-", "-", and six separators split the groups.
TEST_F(TDlgLayersUi, blendListOrderSeparatorsAndWhichLayersChange) {
    // Normal, then six groups each after a separator.
    QComboBox* list = window->comboBoxBlendMode;
    std::vector<std::string> ids;
    for (int i = 0; i < list->count(); ++i)
        ids.push_back(list->itemData(i).isValid() ? list->itemData(i).toString().toStdString() : "-");
    const std::vector<std::string> expected{"-",         "-",
                                            "darken",    "multiply",
                                            "colorBurn", "linearBurn",
                                            "-",         "brighten",
                                            "screen",    "colorDodge",
                                            "add",       "-",
                                            "overlay",   "softLight",
                                            "hardLight", "vividLight",
                                            "pinLight",  "linearLight",
                                            "hardMix",   "-",
                                            "subtract",  "subtractAndHalf",
                                            "divide",    "average",
                                            "-",         "difference",
                                            "exclusion", "-",
                                            "hue",       "saturation",
                                            "color",     "luminance"};
    // Only the modes actually registered are expected, so the check holds whatever subset
    // registerBlendModes provides; separators are always kept.
    std::vector<std::string> registered;
    for (const std::string& id : expected)
        if (id == "-" || getColorBlendManager()->getTrueColorBlendMode(id) != nullptr)
            registered.push_back(id);
    EXPECT_EQ(ids, registered);

    // A separator chosen: no layer changes, the active layer's mode shows again.
    at(0)->setBlendModeId("multiply");
    window->loadDataFromProject(FProject.get(), false);
    const int32_t count = history()->getCount();
    // The loop keeps the last separator it finds and starts at 1, so Normal is not counted. With
    // every mode registered, that is the separator just above hue.
    int separator = -1;
    for (int i = 1; i < list->count(); ++i)
        if (!list->itemData(i).isValid()) separator = i;
    list->setFocus();
    // The combo starts just below the separator, and Up lands on the separator itself.
    list->setCurrentIndex(separator + 1);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(history()->getCount(), count);
    EXPECT_EQ(list->currentIndex(), blendIndex("multiply"));
    EXPECT_EQ(at(0)->getBlendModeId(), "multiply");

    // Nothing selected: the active layer alone; a selected group is skipped.
    stack().selectNone();
    // An empty id is the Normal mode, so both animation layers start from the same mode.
    at(0)->setBlendModeId("");
    window->loadDataFromProject(FProject.get(), false);
    const int32_t before = history()->getCount();
    chooseBlend(blendIndex("screen"));
    EXPECT_EQ(at(0)->getBlendModeId(), "screen");
    EXPECT_EQ(at(1)->getBlendModeId(), "");
    EXPECT_GT(history()->getCount(), before);
    // Ctrl clicks add the group and L1 to the selection. The group is skipped, and its unselected
    // member a is left alone as well.
    QTest::mouseClick(row(g), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 14));
    QTest::mouseClick(row(at(1)), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 14));
    chooseBlend(blendIndex("darken"));
    EXPECT_EQ(at(1)->getBlendModeId(), "darken");
    EXPECT_EQ(g->getBlendModeId(), "");
    EXPECT_EQ(a->getBlendModeId(), "");
    // One undo step per change, restoring the modes.
    ASSERT_TRUE(history()->undo(nullptr));
    EXPECT_EQ(at(1)->getBlendModeId(), "");
    (void)count;
}

TEST_F(TDlgLayersUi, opacityFieldClampsAndCommitsOneStepPerEdit) {
    // Typed -5 becomes 0; the field takes no more than 100.
    typeOpacity(QStringLiteral("-5"));
    EXPECT_EQ(window->spinEditOpacity->value(), 0);
    EXPECT_EQ(at(0)->getOpacity(), 0);
    typeOpacity(QStringLiteral("150"));
    EXPECT_LE(window->spinEditOpacity->value(), 100);
    EXPECT_LE(at(0)->getOpacity(), 100);
    // Committing closes the pending step, so a single undo goes back over both typed edits to the
    // starting 100.
    window->commitOpacityChange();
    ASSERT_TRUE(history()->undo(nullptr));
    EXPECT_EQ(at(0)->getOpacity(), 100);

    // Three changes within a second over three selected layers, one of them
    // deleted meanwhile: one step back to each remaining layer's start.
    at(1)->setOpacity(70);
    QTest::mouseClick(row(at(0)), Qt::LeftButton, Qt::NoModifier, QPoint(150, 14));
    QTest::mouseClick(row(at(1)), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 14));
    QTest::mouseClick(row(a), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 14));
    // The position is taken before the edits, so the deletion is one step and the delayed opacity
    // commit is the next.
    const int32_t position = history()->getPosition();
    typeOpacity(QStringLiteral("30"));
    typeOpacity(QStringLiteral("40"));
    EXPECT_EQ(at(0)->getOpacity(), 40);
    EXPECT_EQ(at(1)->getOpacity(), 40);
    EXPECT_EQ(a->getOpacity(), 40);
    // The group member goes by the model's own command, the step stays open.
    TProjectLayer* first = at(0);
    TProjectLayer* second = at(1);
    stack().selectNone();
    stack().setActiveLayer(a, true);
    TLayerUtils::deleteSelectedLayers(*FProject);
    // The selection flags are set on the layers and then read back into the stack, rebuilding the
    // three-layer selection without a.
    stack().setActiveLayer(first, true);
    first->setIsSelected(true);
    second->setIsSelected(true);
    stack().readSelectionStatesFromLayers();
    typeOpacity(QStringLiteral("55"));
    // Right after the third edit, the opacity step is still open, so only the deletion has been
    // recorded.
    EXPECT_EQ(history()->getPosition(), position + 1) << "only the deletion so far";
    // The edits within the same burst are committed as one step after a delay, so the test waits
    // up to three seconds for it.
    ASSERT_TRUE(waitUntil([&] { return history()->getPosition() == position + 2; }, 3000));
    EXPECT_EQ(first->getOpacity(), 55);
    // The single undo takes both layers back past 30, 40 and 55 to their values before the first
    // edit: 100 and 70.
    ASSERT_TRUE(history()->undo(nullptr));
    EXPECT_EQ(first->getOpacity(), 100);
    EXPECT_EQ(second->getOpacity(), 70);
}

TEST_F(TDlgLayersUi, planeButtonsKeepOnePlaneVisible) {
    ASSERT_TRUE(FProject->isAlphaEnabled());
    window->loadDataFromProject(FProject.get(), false);
    ASSERT_TRUE(window->btnColorPlaneVisibility->isVisibleTo(window.get()));
    // The stack is changed directly, so updatePlaneControls is needed to bring the buttons in
    // line.
    stack().setVisiblePlanes(TPlaneTypeSet{TFrameContainerType::fctIndexedColor});
    window->updatePlaneControls();
    // Clicking the only visible plane is ignored; the set and the button both stay on.
    QTest::mouseClick(window->btnColorPlaneVisibility, Qt::LeftButton);
    EXPECT_TRUE(stack().getVisiblePlanes().contains(TFrameContainerType::fctIndexedColor));
    EXPECT_TRUE(window->btnColorPlaneVisibility->isChecked());
    QTest::mouseClick(window->btnAlphaPlaneVisibility, Qt::LeftButton);
    EXPECT_EQ(stack().getVisiblePlanes(),
              (TPlaneTypeSet{TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha}));
    // With alpha also on, colour can be switched off, leaving alpha as the one visible plane.
    QTest::mouseClick(window->btnColorPlaneVisibility, Qt::LeftButton);
    EXPECT_EQ(stack().getVisiblePlanes(), TPlaneTypeSet{TFrameContainerType::fctAlpha});
}

// The history count and a full stack comparison together prove that none of the three refused
// merges touched anything.
TEST_F(TDlgLayersUi, mergeDownAndTurningIntoAnImageAreRefusedWhereTheyCannotWork) {
    const qvtest::TStackState before = qvtest::stackState(stack());
    const int32_t count = history()->getCount();
    // Above a group, on a group, on the bottom layer: nothing.
    for (TProjectLayer* layer : {at(1), g, a}) {
        stack().setActiveLayer(layer, true);
        window->executeAction("actionMergeDown");
    }
    stack().setActiveLayer(at(0), true);
    EXPECT_EQ(history()->getCount(), count);
    EXPECT_EQ(qvtest::differences(qvtest::stackState(stack()), before), "");

    // The last animation layer cannot become an image.
    stack().setActiveLayer(at(0), true);
    window->executeAction("actionTurnIntoImage");
    // Turning L0 into an image must succeed, or the refusal below would have a different cause.
    ASSERT_EQ(at(0)->getLayerType(), TLayerType::ltSingleFrame);
    stack().setActiveLayer(at(1), true);
    window->executeAction("actionTurnIntoImage");
    stack().setActiveLayer(a, true);
    // Popups are cleared so that only the messages from a's attempt are counted.
    FPopups.clear();
    // a is tried last, after L0 and L1 have been sent the same command. It must stay an animation
    // layer, and exactly one error message must appear.
    window->executeAction("actionTurnIntoImage");
    EXPECT_EQ(a->getLayerType(), TLayerType::ltMultiFrame);
    ASSERT_EQ(FPopups.size(), 1u);
    EXPECT_EQ(FPopups[0], getText("STRING_CONST.layers.error.canNotTurnLastAnimationLayerIntoImage"));
}

// Cancelled flattening options keep the effects and record nothing; a
// flattening that happens removes them in the same undo step.
TEST_F(TDlgLayersUi, flattenEffectsKeepsThemWhenCancelledAndIsOneStepOtherwise) {
    TProjectLayer* layer = at(0);
    stack().setActiveLayer(layer, true);
    TLayerEffectStack& effects = *layer->getEffectStack();
    TLayerEffectRenderer* stroke = effects.addEffectRenderer("strokeEffectRenderer", FProject.get(), layer);
    ASSERT_NE(stroke, nullptr);
    stroke->setEnabled(true);
    effects.setEnableEffects(true);
    const auto saved =
        TProjectLayerProcessing::setFlatteningOptionsDialog([](TLayerFlatteningOption&) { return false; });
    const int32_t count = history()->getCount();
    // The cancelled run keeps the effect and its enabled state and leaves the history count where
    // it was.
    window->executeAction("actionFlattenEffects");
    EXPECT_EQ(effects.getEffectRenderers().size(), 1u);
    EXPECT_TRUE(effects.getEnableEffects());
    EXPECT_EQ(history()->getCount(), count);

    TProjectLayerProcessing::setFlatteningOptionsDialog([](TLayerFlatteningOption&) { return true; });
    // The state is taken after the cancelled run, so the undo below must return exactly to it.
    const qvtest::TStackState before = qvtest::stackState(stack());
    window->executeAction("actionFlattenEffects");
    EXPECT_TRUE(effects.getEffectRenderers().empty());
    // Flattening and removing the effects share one history entry, so one undo brings the renderer
    // back.
    EXPECT_EQ(history()->getCount(), count + 1);
    ASSERT_TRUE(history()->undo(nullptr));
    EXPECT_EQ(layer->getEffectStack()->getEffectRenderers().size(), 1u);
    EXPECT_EQ(qvtest::differences(qvtest::stackState(stack()), before), "");
    TProjectLayerProcessing::setFlatteningOptionsDialog(saved);
}

TEST_F(TDlgLayersUi, globalPaletteStaysOnWithASingleLayer) {
    // Layers are removed from the bottom until one is left.
    while (stack().getCount() > 1)
        stack().removeLayer(stack().getLayer(stack().getCount() - 1));
    stack().setLayerColorPalettesEqual(true);
    window->loadDataFromProject(FProject.get(), false);
    ASSERT_TRUE(window->btnGlobalPalette->isChecked());
    // With a single layer, the click cannot turn the shared palette off; the button and the stack
    // both stay on.
    QTest::mouseClick(window->btnGlobalPalette, Qt::LeftButton);
    EXPECT_TRUE(window->btnGlobalPalette->isChecked());
    EXPECT_TRUE(stack().isLayerColorPalettesEqual());
}

TEST_F(TDlgLayersUi, warningsPageComesAndGoesWithTheWarnings) {
    // The warnings page counts as absent when it is not in the tab widget or its tab is hidden.
    ASSERT_EQ(window->pageControl->indexOf(window->tabSheetWarning) >= 0 &&
                  window->pageControl->isTabVisible(window->pageControl->indexOf(window->tabSheetWarning)),
              false);
    // The active layer hidden: a warning, on a page of its own.
    QTest::mouseClick(row(at(0))->btnToggleVisibility, Qt::LeftButton);
    window->updateWarnings();
    // The page has to exist and be visible once the warning is present.
    const int page = window->pageControl->indexOf(window->tabSheetWarning);
    ASSERT_GE(page, 0);
    EXPECT_TRUE(window->pageControl->isTabVisible(page));
    EXPECT_NE(window->labelWarnings->text().toStdString().find(
                  getText("STRING_CONST.layers.warning.activeLayerFrameNotVisible")),
              std::string::npos);
    // The warnings page is made current so the test can see that removing it returns the view to
    // the layers page.
    window->pageControl->setCurrentWidget(window->tabSheetWarning);
    // Fixed: the page goes and the layers page shows.
    stack().setActiveLayer(at(0), true);
    at(0)->setIsVisible(true);
    window->updateWarnings();
    EXPECT_FALSE(window->pageControl->isTabVisible(window->pageControl->indexOf(window->tabSheetWarning)));
    EXPECT_EQ(window->pageControl->currentWidget(), window->tabSheetLayers);
    // A visible upper layer without a transparent colour hides the ones below.
    FProject->getLayerStack().removeAlphaPlane();
    at(0)->setTransparentColor(-1);
    window->updateWarnings();
    EXPECT_NE(window->labelWarnings->text().toStdString().find("layer0"), std::string::npos)
        << window->labelWarnings->text().toStdString();
}

// ---------------------------------------------------------------------------
// The light-table dialog

class TDlgLightTableUi : public TDlgLayersUi {
protected:
    // Opens a dialog bound to the fixture's project. EXPECT is used instead of ASSERT because
    // fatal assertions need a method that returns void, so the dialog is returned even if exposure
    // fails.
    std::unique_ptr<TDlgLightTableSettings> open() {
        auto dialog = std::make_unique<TDlgLightTableSettings>();
        dialog->project = FProject.get();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // The dialog edits these settings in place, so the tests read its effects straight from the
    // project.
    TLightTableSettings& settings() { return FProject->lightTableSettings; }
};

TEST_F(TDlgLightTableUi, slidersShowFramesAndButtonsKeepTheirOpacity) {
    // Frame 3 behind the current one starts hidden at opacity 0.
    settings().backwardFrames[3] = {false, 0};
    auto dialog = open();
    QScrollBar* slider = dialog->backwardFrameScrollbars[3];
    ASSERT_FALSE(dialog->backwardFrameSpeedButtons[3]->isChecked());
    slider->setFocus();
    // The slider runs opposite to the opacity: Home gives 100, End gives 0. From 100, Up moves it
    // to 99, which gives opacity 1 and shows the frame.
    slider->setValue(100);
    QTest::keyClick(slider, Qt::Key_Up);
    EXPECT_EQ(settings().backwardFrames[3].opacity, 1);
    EXPECT_TRUE(settings().backwardFrames[3].show);
    EXPECT_TRUE(dialog->backwardFrameSpeedButtons[3]->isChecked());
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(settings().backwardFrames[3].opacity, 100);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(settings().backwardFrames[3].opacity, 0);
    // One step up from End gives a nonzero opacity, so the check below can tell whether the hide
    // button kept it.
    QTest::keyClick(slider, Qt::Key_Up);
    const int32_t opacity = settings().backwardFrames[3].opacity;
    QTest::mouseClick(dialog->backwardFrameSpeedButtons[3], Qt::LeftButton);
    EXPECT_FALSE(settings().backwardFrames[3].show);
    EXPECT_EQ(settings().backwardFrames[3].opacity, opacity);
    // OK keeps the changes and marks the project as changed.
    QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
    EXPECT_TRUE(FProject->getUnsavedChanges());
}

TEST_F(TDlgLightTableUi, cancelAndTheCloseBoxRestoreEveryFieldAndRedrawAtOnce) {
    const TLightTableSettings original = settings();
    // Both ways of closing are run on the same starting settings, each with a new dialog.
    for (bool closeBox : {false, true}) {
        auto dialog = open();
        QTest::mouseClick(dialog->forwardFrameSpeedButtons[5], Qt::LeftButton);
        QTest::mouseClick(dialog->checkBoxKeyFramesOnly, Qt::LeftButton);
        QTest::mouseClick(dialog->checkBoxTintWithColor, Qt::LeftButton);
        QTest::mouseClick(dialog->CheckBoxUseForwardShapeColor, Qt::LeftButton);
        QTest::mouseClick(dialog->activeFrameSpeedButton, Qt::LeftButton);
        dialog->forwardFrameScrollbars[0]->setValue(20);
        // The edits must actually change the settings, or the restore check would prove nothing.
        ASSERT_FALSE(settings() == original);
        // The count is read just before closing. The extra redraw must already have happened when
        // the close returns, with no waiting.
        const int32_t redraws = dialog->redrawCount();
        if (closeBox)
            dialog->close();
        else
            QTest::mouseClick(dialog->BtnCancel, Qt::LeftButton);
        EXPECT_TRUE(settings() == original) << (closeBox ? "close box" : "cancel");
        EXPECT_EQ(dialog->redrawCount(), redraws + 1);
    }
}

TEST_F(TDlgLightTableUi, aBurstOfChangesCostsOneRedraw) {
    auto dialog = open();
    // Five hide buttons are clicked in quick succession.
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(dialog->backwardFrameSpeedButtons[size_t(i)], Qt::LeftButton);
    // No redraw happens during the burst itself.
    EXPECT_EQ(dialog->redrawCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return dialog->redrawCount() > 0; }, 2000));
    // Waiting 400 ms more after the first redraw shows that no second one follows.
    waitFor(400);
    EXPECT_EQ(dialog->redrawCount(), 1);
}

TEST_F(TDlgLightTableUi, theSameTintColourChangesNothing) {
    // The tint is off, so an unchanged colour must not switch it on.
    settings().backwardLayerColorEnabled = false;
    const TLightTableSettings original = settings();
    auto dialog = open();
    // When the colour editor becomes the active modal window, its OK is pressed with the colour
    // left as it was.
    qvtest::answerWhenShown(
        dialog.get(), [] { return qobject_cast<TDlgSingleColorEdit*>(QApplication::activeModalWidget()); },
        [](QWidget* editor) {
            QTest::mouseClick(static_cast<TDlgSingleColorEdit*>(editor)->OKBtn, Qt::LeftButton);
        });
    // The click blocks in the editor's modal loop until the handler above closes it.
    QTest::mouseClick(dialog->shapeBackwardColor, Qt::LeftButton);
    EXPECT_TRUE(settings() == original);
    EXPECT_FALSE(dialog->CheckBoxUseBackwardShapeColor->isChecked());
}

// The background page's palette swatch: a click opens the palette pop-up
// below it, the clicked entry becomes the background index and the mode
// turns to palette index; a click outside the grid changes nothing.
TEST_F(TDlgLayersUi, theBackgroundSwatchPicksAPaletteEntryAndItsMode) {
    // The real palette-entry picker is installed so the click opens the pop-up.
    TColorDialogUtil::setPaletteEntryPicker(&pickPaletteEntry);
    stack().backgroundColorIndex = 3;
    stack().backGroundMode = TLayerBackgroundMode::lbmTransparencyPattern;
    window->loadDataFromProject(FProject.get(), false);
    window->pageControl->setCurrentWidget(window->tabSheetBackgroundSettings);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The changed flag is cleared so that the check at the end shows it was set by the pick.
    FProject->setUnsavedChanges(false);
    // The swatch click blocks in the pop-up's modal loop, so the pick is queued beforehand and
    // runs inside that loop. An ASSERT failure there only ends the lambda.
    QTimer::singleShot(0, [] {
        auto* popup = qobject_cast<TDlgBasicColorPalette*>(QApplication::activeModalWidget());
        ASSERT_NE(popup, nullptr);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->cellRect(37).center());
    });
    // Choosing entry 37 sets the index, switches the mode to palette index, and updates the radio
    // button and the label.
    QTest::mouseClick(window->ShapeBackgroundColorIndex, Qt::LeftButton);
    EXPECT_EQ(stack().backgroundColorIndex, 37);
    EXPECT_EQ(stack().backGroundMode, TLayerBackgroundMode::lbmPaletteIndex);
    EXPECT_TRUE(window->RadioButtonBackgroundColorIndex->isChecked());
    EXPECT_EQ(window->labelBackgroundColorIndex->text(), QStringLiteral("37"));
    EXPECT_TRUE(FProject->getUnsavedChanges());

    // Cancelled (a click beside the grid): the stack stays as it is.
    stack().backGroundMode = TLayerBackgroundMode::lbmColor;
    QTimer::singleShot(0, [] {
        auto* popup = qobject_cast<TDlgBasicColorPalette*>(QApplication::activeModalWidget());
        ASSERT_NE(popup, nullptr);
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(300, 10));
    });
    QTest::mouseClick(window->ShapeBackgroundColorIndex, Qt::LeftButton);
    EXPECT_EQ(stack().backgroundColorIndex, 37);
    EXPECT_EQ(stack().backGroundMode, TLayerBackgroundMode::lbmColor);
}

} // namespace qvtest_dlg_layers
