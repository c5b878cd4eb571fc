/*
 * Exercises the main form's dialog commands that modify the pixel selection and adjust the zoom
 * grid. The fixture builds the global services the form needs, then creates a main form and an 8 x
 * 8 indexed-colour project that it makes current; TearDown frees them in reverse order. runCommand
 * arms a zero-delay timer before it executes a command. When the command opens a modal dialog, the
 * timer fires inside that dialog's event loop and hands the dialog to a callback that inspects and
 * closes it. The tests check menu enablement against the selection state, each dialog's mode and
 * project, and the selection each dialog leaves behind.
 */
#include "mainwindow/ui/apMainFormDialogCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <memory>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "canvas/ui/apDlgDrawingGridSettings.h"
#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/ui/apDlgSelectionBorderModification.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apMainForm.h"
#include "support/qvSettingsFolderTest.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace {

class TMainFormDialogCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createTranslationMap();
        createAppEventQueue();
        apSpinEditTrackBarDecorator::createDecoratorList();
        createShortcutSets();
        // These globals are set before the form is constructed, so every test builds its form with
        // the same start-up preferences.
        applicationClosing = false;
        preferences.NewOnStartup = false;
        preferences.showStartupTips = false;
        FForm = std::make_unique<TMainForm>(std::vector<std::string>{});
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(FProject->getLayerStack().setDimensions(
            TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 8, 8, 1));
        // The selection map is sized to the 8 x 8 canvas, so the fills and pixel counts below stay
        // inside it.
        FProject->getPixelSelection().resize(TPoint{8, 8});
        setCurrentProject(FProject.get());
    }
    void TearDown() override {
        // The current project is cleared before the project is destroyed, so the global never
        // points at a freed project.
        setCurrentProject(nullptr);
        FProject.reset();
        FForm.reset();
        freeCurrentBrush();
        freeSharedGlobalUIValues();
        freeShortcutSets();
        apSpinEditTrackBarDecorator::freeDecoratorList();
        freeAppEventQueue();
        freeTranslationMap();
        TSettingsFolderTest::TearDown();
    }

    // Runs the command; the first modal dialog it opens is handed to answer
    // (which must close it). Answers the dialogs seen.
    template <class TDialog>
    int runCommand(const std::string& name, const std::function<void(TDialog&)>& answer) {
        int seen = 0;
        // executeCommand below blocks in the modal dialog's own event loop, and that is where this
        // timer fires. A modal dialog of another type is rejected so the command cannot hang. The
        // answer callback must close the expected dialog itself.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<TDialog*>(modal)) {
                ++seen;
                answer(*dialog);
            } else if (auto* other = qobject_cast<QDialog*>(modal)) {
                other->reject();
            }
        });
        EXPECT_TRUE(FForm->executeCommand(name));
        // When the command opens no dialog, the timer only fires here, finds no modal widget and
        // leaves seen at 0.
        QApplication::processEvents();
        return seen;
    }

    std::unique_ptr<TMainForm> FForm;
    std::unique_ptr<TProject> FProject;
};

TEST_F(TMainFormDialogCommandsTest, theMenusHoldTheItemsEnabledOnlyWithAnActiveSelection) {
    for (const char* name : {"miGrowSelection", "miShrinkSelection", "miSelectionInsideBorder",
                             "miSelectionOutsideBorder", "miAdjustZoomgrid"})
        EXPECT_NE(FForm->findAction(name), nullptr) << name;
    auto* modify = FForm->mainMenuBar->findChild<QMenu*>(QStringLiteral("miModifySelection"));
    ASSERT_NE(modify, nullptr);
    // Toggling off, then on, then off again checks that enablement follows the selection in both
    // directions.
    for (bool active : {false, true, false}) {
        // Switching the selection off may report false, and that is accepted; only switching it on
        // must succeed.
        ASSERT_TRUE(FProject->enablePixelSelection(active) || !active);
        // The items' enabled state is refreshed when the menu is about to show, so the signal is
        // emitted by hand here.
        emit modify->aboutToShow();
        for (const char* name :
             {"miGrowSelection", "miShrinkSelection", "miSelectionInsideBorder", "miSelectionOutsideBorder"})
            EXPECT_EQ(FForm->findAction(name)->isEnabled(), active) << name;
    }
}

TEST_F(TMainFormDialogCommandsTest, eachSelectionItemOpensTheDialogInItsModeOnlyWithAnActiveSelection) {
    // Without an active selection nothing opens.
    EXPECT_EQ(runCommand<TDlgSelectionBorderModification>(
                  "miGrowSelection", [](TDlgSelectionBorderModification& d) { d.reject(); }),
              0);

    const std::pair<const char*, TSelectionBorderModifcationMode> items[] = {
        {"miGrowSelection", TSelectionBorderModifcationMode::sbmmGrow},
        {"miShrinkSelection", TSelectionBorderModifcationMode::sbmmShrink},
        {"miSelectionInsideBorder", TSelectionBorderModifcationMode::sbmmInsideBorder},
        {"miSelectionOutsideBorder", TSelectionBorderModifcationMode::sbmmOutsideBorder},
    };
    ASSERT_TRUE(FProject->enablePixelSelection(true));
    for (const auto& [name, mode] : items) {
        // Each item starts from the same freshly filled and backed-up block, not from the previous
        // item's result.
        FProject->getPixelSelection().getMap()->clear();
        FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(2, 2, 4, 4), true);
        FProject->backupPixelSelection();
        TSelectionBorderModifcationMode shown{};
        TProject* shownProject = nullptr;
        EXPECT_EQ(runCommand<TDlgSelectionBorderModification>(name,
                                                              [&](TDlgSelectionBorderModification& d) {
                                                                  shown = d.modificationMode;
                                                                  shownProject = d.project;
                                                                  // OK applies the modification, so the count below is
                                                                  // taken after it has run.
                                                                  d.OKBtn->click();
                                                              }),
                  1)
            << name;
        EXPECT_EQ(shown, mode) << name;
        EXPECT_EQ(shownProject, FProject.get()) << name;
        // Grow by one adds the 16 edge neighbours; the others take pixels away.
        const int32_t count = [&] {
            int32_t n = 0;
            const TBooleanMap& map = *FProject->getPixelSelection().getMap();
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    n += map.getValue(x, y) ? 1 : 0;
            return n;
        }();
        // For the 16-pixel block, shrinking by one leaves the 2 x 2 core (4). The inside border is
        // 16 - 4 = 12. The outside border is only the ring that grow adds (16).
        const int32_t expected = mode == TSelectionBorderModifcationMode::sbmmGrow           ? 32
                                 : mode == TSelectionBorderModifcationMode::sbmmShrink       ? 4
                                 : mode == TSelectionBorderModifcationMode::sbmmInsideBorder ? 12
                                                                                             : 16;
        EXPECT_EQ(count, expected) << name;
    }
}

TEST_F(TMainFormDialogCommandsTest, theGridItemOpensTheGridDialogOnTheCurrentProject) {
    // A grid entry is added and the grid is disabled, so the check after Button2 closes the dialog
    // shows whether the dialog changed the enabled flag.
    FProject->gridSettings->grids.push_back(std::make_unique<TGridEntry>());
    FProject->gridSettings->enabled = false;
    TProject* shownProject = nullptr;
    EXPECT_EQ(runCommand<TDlgDrawingGridSettings>("miAdjustZoomgrid",
                                                  [&](TDlgDrawingGridSettings& d) {
                                                      shownProject = d.getProject();
                                                      d.Button2->click();
                                                  }),
              1);
    EXPECT_EQ(shownProject, FProject.get());
    EXPECT_FALSE(FProject->gridSettings->enabled);
}

} // namespace
