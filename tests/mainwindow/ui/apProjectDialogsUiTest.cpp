// The project settings, resize-project, insert-frames and number dialogs,
// driven with mouse and key events on the off-screen platform.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkProjectParts.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apDlgInsertFrames.h"
#include "mainwindow/ui/apDlgNumberEdit.h"
#include "mainwindow/ui/apDlgResizeProject.h"
#include "mainwindow/ui/prDlgProjectSettings.h"
#include "mainwindow/ui/prFrameProjectSettings.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apSettingsStore.h"
#include "support/qvMenuDriver.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

namespace qv {
namespace {

// The only plane type used here; makeProject draws into it and pixels reads it back.
constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;

// The project's own parts, with the tile size of a tile-map engine.
class TSixteenPixelTiles : public TProjectDrawingFrameworkParts {
public:
    // Starts from the base parts' state and forces tile mapping on with 16 by 16 pixel tiles. The
    // tile-map test installs it on the drawing framework, and TearDown removes it before the
    // framework is freed.
    TProjectTileMappingState getTileMappingState(const TProject& project) override {
        TProjectTileMappingState state = TProjectDrawingFrameworkParts::getTileMappingState(project);
        state.enabled = true;
        state.tileWidth = 16;
        state.tileHeight = 16;
        return state;
    }
};

class TProjectDialogsTest : public qvtest::TSettingsFolderTest {
protected:
    // The globals are created here and freed in TearDown in the reverse order.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        createToolManager();
        createCurrentBrush();
        createDrawingFramework();
    }
    void TearDown() override {
        if (TDrawingFramework* framework = getDrawingFramework()) framework->setProjectParts(nullptr);
        freeDrawingFramework();
        // The current project is cleared before the project is destroyed, so no global pointer is
        // left pointing at it.
        setCurrentProject(nullptr);
        project.reset();
        freeCurrentBrush();
        freeToolManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // A project of one layer whose pixel at (x, y) is (x + 3 y) mod 256.
    void makeProject(int32_t width, int32_t height, int32_t frames = 1) {
        setCurrentProject(nullptr);
        project = std::make_unique<TProject>();
        ASSERT_TRUE(project->getLayerStack().setDimensions(TPlaneTypeSet{kColour}, width, height, 1));
        ASSERT_TRUE(project->setFrameCount(frames));
        project->getPixelSelection().resize(TPoint{width, height});
        TFrame& frame = *project->getSelectedFramePlane(kColour);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                frame.setPixel(x, y, uint8_t((x + 3 * y) % 256));
        project->backupActiveFrameData();
        setCurrentProject(project.get());
    }
    // Row-major, index y * width + x, over the selected frame's current size, so results from
    // before and after a resize can be compared.
    std::vector<uint8_t> pixels() const {
        const TFrame& frame = *project->getSelectedFramePlane(kColour);
        std::vector<uint8_t> result;
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                result.push_back(frame.getPixel(x, y));
        return result;
    }

    // Focus plus selectAll makes the keys replace the value. The dialog reacts while the text is
    // typed; the tests read dependent fields without pressing Enter.
    static void typeInto(QSpinBox* spin, const QString& text) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }
    // Clicks 6 pixels from the left edge at half height, a point inside the button for any width
    // over 6.
    static void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
    }
    // Opens the adjustment menu with its button and clicks the item.
    static void chooseAdjustment(TDlgResizeProject& dialog, QAction* item) {
        // The menu is opened with a real click on its button, and the item is hovered before the
        // click on its centre. A failed ASSERT here ends only this helper, not the calling test.
        QTest::mouseClick(dialog.btnAdjust, Qt::LeftButton);
        ASSERT_TRUE(qvtest::waitUntil([&] { return dialog.popupMenuAdjustments->isVisible(); }));
        const QPoint at = dialog.popupMenuAdjustments->actionGeometry(item).center();
        QTest::mouseMove(dialog.popupMenuAdjustments, at);
        QTest::mouseClick(dialog.popupMenuAdjustments, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(qvtest::waitUntil([&] { return !dialog.popupMenuAdjustments->isVisible(); }));
    }
    // Order: width, height, width %, height %.
    static std::vector<int> fields(const TDlgResizeProject& dialog) {
        return {dialog.spinEditWidth->value(), dialog.spinEditHeight->value(),
                dialog.spinEditWidthPercent->value(), dialog.spinEditHeightPercent->value()};
    }

    std::unique_ptr<TProject> project;
};

using TFields = std::vector<int>;

// From 100x50: 50 % with aspect kept gives 50x25. Two clicks leave the aspect on with focus on the
// box; Double twice gives 100x50, then 200x100, and Half 100x50. Height 31 gives width 62 (2:1).
// Divide by three from the height field gives 31 / 3 = 10, with width 20. Frame size resets to
// 100x50. With aspect off, width 100 plus the project's width is 200, while the height stays 50.
TEST_F(TProjectDialogsTest, resizeFieldsStartAtTheProjectAndFollowTheAspectAndTheAdjustmentMenu) {
    makeProject(100, 50);
    TDlgResizeProject dialog;
    dialog.project = project.get();
    dialog.show();
    EXPECT_EQ(fields(dialog), (TFields{100, 50, 100, 100}));
    EXPECT_FALSE(dialog.checkBoxAspectRatio->isChecked());
    EXPECT_TRUE(dialog.btnCenter->isChecked());
    EXPECT_FALSE(dialog.CheckBoxDither->isEnabled()) << "simple scaling has nothing to dither";

    // Keep the aspect, then 50 % of the width.
    click(dialog.checkBoxAspectRatio);
    ASSERT_TRUE(dialog.checkBoxAspectRatio->isChecked());
    typeInto(dialog.spinEditWidthPercent, QStringLiteral("50"));
    EXPECT_EQ(fields(dialog), (TFields{50, 25, 50, 50}));

    // The focus on the box, no field: the larger size is doubled, twice.
    click(dialog.checkBoxAspectRatio);
    click(dialog.checkBoxAspectRatio);
    ASSERT_EQ(dialog.focusWidget(), dialog.checkBoxAspectRatio);
    chooseAdjustment(dialog, dialog.menuItemDouble);
    chooseAdjustment(dialog, dialog.menuItemDouble);
    EXPECT_EQ(fields(dialog), (TFields{200, 100, 200, 200}));
    chooseAdjustment(dialog, dialog.menuItemHalf);
    EXPECT_EQ(fields(dialog), (TFields{100, 50, 100, 100}));

    // With the height field focused only the height is divided (the width follows the aspect).
    typeInto(dialog.spinEditHeight, QStringLiteral("31"));
    EXPECT_EQ(dialog.spinEditWidth->value(), 62);
    chooseAdjustment(dialog, dialog.menuItemDivideByThree);
    EXPECT_EQ(fields(dialog), (TFields{20, 10, 20, 20}));

    // The project's size back from the menu, then the project's width added.
    chooseAdjustment(dialog, dialog.menuItemSetFrameSize);
    EXPECT_EQ(fields(dialog), (TFields{100, 50, 100, 100}));
    click(dialog.checkBoxAspectRatio);
    ASSERT_FALSE(dialog.checkBoxAspectRatio->isChecked());
    typeInto(dialog.spinEditWidth, QStringLiteral("100"));
    chooseAdjustment(dialog, dialog.menuItemAddFrameWidth);
    EXPECT_EQ(fields(dialog), (TFields{200, 50, 200, 100}));
    dialog.close();
}

// With the aspect off and focus on the check box, a factor has no field to apply to. multiplySize
// must show a message and leave every field unchanged.
TEST_F(TProjectDialogsTest, aFactorWithoutAFieldOrKeptAspectAsksForAFieldAndChangesNothing) {
    makeProject(100, 50);
    TDlgResizeProject dialog;
    dialog.project = project.get();
    dialog.show();
    click(dialog.checkBoxAspectRatio);
    click(dialog.checkBoxAspectRatio);
    ASSERT_FALSE(dialog.checkBoxAspectRatio->isChecked());
    QString asked;
    // The answer is registered before multiplySize, because that call blocks in the message box's
    // exec.
    qvtest::answerWhenShown(
        &dialog, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&](QWidget* box) {
            asked = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->done(QMessageBox::Ok);
        });
    dialog.multiplySize(2.0);
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(fields(dialog), (TFields{100, 50, 100, 100}));
    dialog.close();
}

// The detour through 41 means the fields were edited, so closing as Cancel depends on the values
// equalling the project's size, not on nothing being touched. Enter acts as OK; the result is
// mrCancel, with no history step and no stored choice.
TEST_F(TProjectDialogsTest, okOnTheProjectsOwnSizeClosesAsCancelWithoutAnUndoStep) {
    makeProject(40, 30);
    const int32_t steps = project->getOperationHistory().getCount();
    TDlgResizeProject dialog;
    dialog.project = project.get();
    dialog.show();
    typeInto(dialog.spinEditWidth, QStringLiteral("41"));
    typeInto(dialog.spinEditWidth, QStringLiteral("40"));
    QTest::keyClick(dialog.spinEditWidth, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrCancel);
    EXPECT_EQ(project->getWidth(), 40);
    EXPECT_EQ(project->getOperationHistory().getCount(), steps);
    // Cancelling stores no choice.
    EXPECT_FALSE(TBaseForm::openDialogsRegistry()->valueExists("TDlgResizeProject", "repositionMode"));
}

// 6x4 grows to 8x5 at the bottom-right anchor, so old (x, y) goes to (x + 2, y + 1). For example,
// (0, 0) lands at index 1 * 8 + 2 = 10. The resize is one closed history step that undo fully
// reverses, and the anchor is stored for the next opening.
TEST_F(TProjectDialogsTest, okPlacesThePixelsAtTheAnchorAsOneUndoStepAndRemembersTheChoice) {
    makeProject(6, 4);
    const std::vector<uint8_t> before = pixels();
    const int32_t steps = project->getOperationHistory().getCount();
    TDlgResizeProject dialog;
    dialog.project = project.get();
    dialog.show();
    click(dialog.btnBottomRight);
    EXPECT_TRUE(dialog.RadioReposition->isChecked()) << "an anchor chooses placing";
    typeInto(dialog.spinEditWidth, QStringLiteral("8"));
    typeInto(dialog.spinEditHeight, QStringLiteral("5"));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), mrOk);
    ASSERT_EQ(project->getWidth(), 8);
    ASSERT_EQ(project->getHeight(), 5);
    EXPECT_TRUE(project->getUnsavedChanges());
    // The old picture sits at the bottom right.
    const std::vector<uint8_t> after = pixels();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            ASSERT_EQ(after[size_t((y + 1) * 8 + x + 2)], before[size_t(y * 6 + x)]) << x << "," << y;
    EXPECT_EQ(project->getOperationHistory().getCount(), steps + 1);
    EXPECT_FALSE(project->getOperationHistory().isCombinedOperationOpen());
    project->getOperationHistory().undo(nullptr);
    EXPECT_EQ(project->getWidth(), 6);
    EXPECT_EQ(pixels(), before);

    EXPECT_EQ(TBaseForm::openDialogsRegistry()->readInteger("TDlgResizeProject", "repositionMode", 0),
              int(TScaling::TResizeMode::rsmBottomRight));
    // The next opening shows the remembered choice and the project's size again.
    TDlgResizeProject again;
    again.project = project.get();
    again.show();
    EXPECT_TRUE(again.btnBottomRight->isChecked());
    EXPECT_TRUE(again.RadioReposition->isChecked());
    EXPECT_EQ(fields(again), (TFields{6, 4, 100, 100}));
    again.close();
}

// Answers the next message box with OK and gives its text.
void answerMessageBox(QObject* owner, QString& text) {
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&text](QWidget* box) {
            text = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->done(QMessageBox::Ok);
        });
}

// Matches the planes-sizer signature and always reports failure, so any resize through
// TProcessingUtil fails.
bool failingPlanesSizer(TFramePlanes&, TPlaneTypeSet, int32_t, int32_t, int32_t) {
    return false;
}

TEST_F(TProjectDialogsTest, aResizeWithoutMemoryIsReportedOnceAndLeavesTheProjectAsItWas) {
    makeProject(6, 4);
    const std::vector<uint8_t> before = pixels();
    const int32_t steps = project->getOperationHistory().getCount();
    TDlgResizeProject dialog;
    dialog.project = project.get();
    dialog.show();
    typeInto(dialog.spinEditWidth, QStringLiteral("9"));
    // The failing sizer is installed just before OK and removed right after, so later code uses
    // the normal sizer again.
    TProcessingUtil::setPlanesSizer(failingPlanesSizer);
    QString reported;
    answerMessageBox(&dialog, reported);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    TProcessingUtil::setPlanesSizer(nullptr);
    // The message must be the translated text for STRING_CONST.0016. After it the dialog closes as
    // Cancel, and the project is left with the same size, pixels and history, no open combined
    // step, and no unsaved changes.
    EXPECT_EQ(reported.toStdString(), getText("STRING_CONST.0016"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrCancel) << "a failed resize is no OK";
    EXPECT_EQ(project->getWidth(), 6);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(project->getOperationHistory().getCount(), steps);
    EXPECT_FALSE(project->getOperationHistory().isCombinedOperationOpen());
    EXPECT_FALSE(project->getUnsavedChanges());
}

TEST_F(TProjectDialogsTest, choicesThatCannotBeStoredAreReportedAndTheResizeStillRuns) {
    makeProject(6, 4);
    TDlgResizeProject dialog;
    dialog.project = project.get();
    dialog.show();
    // The settings file cannot be read or replaced: a folder holds its name.
    std::filesystem::create_directories(FConfigFolder / "Brantel" / "Quillavine 8" / "settings.ini");
    typeInto(dialog.spinEditWidth, QStringLiteral("9"));
    QString reported;
    answerMessageBox(&dialog, reported);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_TRUE(reported.contains(QStringLiteral("could not be stored"))) << reported.toStdString();
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(project->getWidth(), 9);
}

TEST_F(TProjectDialogsTest, scalingWithAResampleModeChoosesScaleAndPassesTheModes) {
    makeProject(10, 10);
    TDlgResizeProject dialog;
    dialog.project = project.get();
    dialog.show();
    // Clicking an anchor switches to placing.
    click(dialog.btnTopLeft);
    ASSERT_TRUE(dialog.RadioReposition->isChecked());
    // Picking a scale mode in the list chooses scaling again.
    dialog.ComboboxScaleMode->setFocus();
    // Moving the scale-mode list to index 1 switches back to scaling, enables dithering and shows
    // the resample list.
    QTest::keyClick(dialog.ComboboxScaleMode, Qt::Key_Down);
    EXPECT_EQ(dialog.ComboboxScaleMode->currentIndex(), 1);
    EXPECT_TRUE(dialog.radioScaleImage->isChecked());
    EXPECT_TRUE(dialog.CheckBoxDither->isEnabled());
    EXPECT_TRUE(dialog.comboBoxResampleAlgorithm->isVisible());
    // With the aspect off, 200 % of the width gives 20x10.
    typeInto(dialog.spinEditWidthPercent, QStringLiteral("200"));
    QTest::keyClick(dialog.spinEditWidthPercent, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(dialog.getResizeMode(), TScaling::TResizeMode::rsmResample);
    EXPECT_EQ(dialog.getSampleMode(), TScaling::TSampleMode::smBilinear);
    EXPECT_EQ(project->getWidth(), 20);
    EXPECT_EQ(project->getHeight(), 10);
}

// 640x480 in 16-pixel tiles is 40x30 tiles. Placing is forced and every scaling control is
// disabled. Adding the 20-pixel brush width rounds up to 2 tiles, giving 42. The 32768-pixel limit
// is 2048 tiles, so 2049 disables OK and Enter is ignored.
TEST_F(TProjectDialogsTest, aTileMapProjectIsSizedInTilesUpTo32768Pixels) {
    TSixteenPixelTiles tiles;
    getDrawingFramework()->setProjectParts(&tiles);
    makeProject(640, 480);
    project->projectType = TProjectType::ptTileMap;
    ASSERT_TRUE(getCurrentBrush()->createRectangle(20, 3));
    TDlgResizeProject dialog;
    dialog.project = project.get();
    dialog.show();
    EXPECT_EQ(fields(dialog), (TFields{40, 30, 100, 100}));
    EXPECT_EQ(dialog.labelWidthUnit->text().toStdString(), "tiles");
    EXPECT_TRUE(dialog.RadioReposition->isChecked());
    for (QWidget* control : std::vector<QWidget*>{dialog.radioScaleImage, dialog.CheckBoxDither,
                                                  dialog.ComboboxScaleMode, dialog.comboBoxResampleAlgorithm})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

    dialog.spinEditWidth->setFocus();
    chooseAdjustment(dialog, dialog.menuItemAddBrushWidth);
    EXPECT_EQ(dialog.spinEditWidth->value(), 42) << "a 20-pixel brush is two whole tiles";
    typeInto(dialog.spinEditWidth, QStringLiteral("2049"));
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    QTest::keyClick(dialog.spinEditWidth, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter does nothing while OK is disabled";
    typeInto(dialog.spinEditWidth, QStringLiteral("2048"));
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    dialog.close();
}

// For a 1x1000 project, 100000000 % of width 1 gives 1000000 pixels, and OK is disabled. With
// width 1 and the aspect kept, typing 100000000 as the width leaves the height at 100000000, and
// OK stays disabled. A click on the disabled OK leaves the dialog open and the project 1 pixel
// wide.
TEST_F(TProjectDialogsTest, hugePercentagesAndDerivedSizesDisableOk) {
    makeProject(1, 1000);
    TDlgResizeProject dialog;
    dialog.project = project.get();
    dialog.show();
    typeInto(dialog.spinEditWidthPercent, QStringLiteral("100000000"));
    EXPECT_EQ(dialog.spinEditWidth->value(), 1000000);
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    typeInto(dialog.spinEditWidth, QStringLiteral("1"));
    click(dialog.checkBoxAspectRatio);
    typeInto(dialog.spinEditWidth, QStringLiteral("100000000"));
    EXPECT_EQ(dialog.spinEditHeight->value(), 100000000);
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(project->getWidth(), 1);
    dialog.close();
}

TEST_F(TProjectDialogsTest, insertFramesAllowsOnlyAsManyFramesAsTheLimitLeaves) {
    // The dialog gets no project of its own; the limit comes from the current project that
    // makeProject set. With 9990 frames, counts 1 to 9 are allowed, while 0 and 10 disable OK.
    makeProject(2, 2, 9990);
    TDlgInsertFrames dialog;
    dialog.show();
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    for (const auto& [text, allowed] :
         {std::pair{"0", false}, std::pair{"1", true}, std::pair{"9", true}, std::pair{"10", false}}) {
        typeInto(dialog.FrameSpin, QString::fromLatin1(text));
        EXPECT_EQ(dialog.OKBtn->isEnabled(), allowed) << text;
    }
    // Enter with 10 typed is ignored. With 9 and the copy box ticked, Enter closes with mrOk.
    QTest::keyClick(dialog.FrameSpin, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    typeInto(dialog.FrameSpin, QStringLiteral("9"));
    click(dialog.CheckBoxCopy);
    QTest::keyClick(dialog.FrameSpin, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(dialog.getFrameCount(), 9);
    EXPECT_TRUE(dialog.copyPrevious);
}

// Values outside 1 to 12 stay in the field as typed, but OK is disabled, and both Enter and a
// direct OkBtnClick are ignored.
TEST_F(TProjectDialogsTest, theNumberDialogKeepsValuesOutsideItsLimits) {
    TDlgNumberEdit dialog;
    dialog.setLimits(1, 12);
    dialog.setValue(5);
    dialog.show();
    EXPECT_EQ(dialog.focusWidget(), dialog.SpinEdit);
    for (const char* outside : {"0", "13"}) {
        typeInto(dialog.SpinEdit, QString::fromLatin1(outside));
        EXPECT_FALSE(dialog.OkBtn->isEnabled()) << outside;
        QTest::keyClick(dialog.SpinEdit, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << outside;
        dialog.OkBtnClick();
        EXPECT_TRUE(dialog.isVisible()) << outside;
    }
    // The arrows stay inside the limits.
    typeInto(dialog.SpinEdit, QStringLiteral("12"));
    // Up at 12 stays at 12; only typing goes past the limits.
    QTest::keyClick(dialog.SpinEdit, Qt::Key_Up);
    EXPECT_EQ(dialog.getValue(), 12);
    QTest::keyClick(dialog.SpinEdit, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrOk);
}

// Zero backups show as an unticked box with the count at 1. A count typed while the box stays
// unticked is stored as 0, while the GIF loop count of 12 is kept.
TEST_F(TProjectDialogsTest, theSettingsFrameShowsBackupsOffAsAnUntickedBoxAndStoresZero) {
    TDlgProjectSettings dialog;
    dialog.projectSettings.setAutoBackupFiles(0);
    dialog.projectSettings.setGifLoopCount(7);
    dialog.projectSettings.setPixelSize(2, 3);
    dialog.show();
    TFrameProjectSettings& frame = *dialog.frameProjectSettings;
    EXPECT_FALSE(frame.CheckBoxAutoBackupFiles->isChecked());
    EXPECT_EQ(frame.SpinEditAutoBackupFiles->value(), 1);
    EXPECT_TRUE(frame.Button1->isVisibleTo(&dialog));
    EXPECT_TRUE(frame.panelPixelSize->isVisibleTo(&dialog));
    EXPECT_EQ(frame.pageControl->currentWidget(), frame.tabGeneral);
    EXPECT_EQ(frame.spinEditPixelHeight->value(), 3);
    // A count typed while the box stays unticked is no backup.
    typeInto(frame.SpinEditAutoBackupFiles, QStringLiteral("4"));
    frame.pageControl->setCurrentWidget(frame.tabGif);
    typeInto(frame.GifLoopSpin, QStringLiteral("12"));
    QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(dialog.projectSettings.getAutoBackupFiles(), 0);
    EXPECT_EQ(dialog.projectSettings.getGifLoopCount(), 12);

    // Ticked, the count is kept; Cancel hands nothing back.
    TDlgProjectSettings second;
    second.projectSettings.setAutoBackupFiles(3);
    second.show();
    EXPECT_TRUE(second.frameProjectSettings->CheckBoxAutoBackupFiles->isChecked());
    EXPECT_EQ(second.frameProjectSettings->SpinEditAutoBackupFiles->value(), 3);
    typeInto(second.frameProjectSettings->SpinEditAutoBackupFiles, QStringLiteral("5"));
    QTest::mouseClick(second.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(second.projectSettings.getAutoBackupFiles(), 3);
}

// isVisibleTo checks visibility relative to the dialog, which does not depend on whether the top
// window is exposed.
TEST_F(TProjectDialogsTest, defaultSettingsModeHidesSaveAsDefaultAndThePixelSize) {
    TDlgProjectSettings dialog;
    dialog.defaultSettingsMode = true;
    dialog.show();
    EXPECT_FALSE(dialog.frameProjectSettings->Button1->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.frameProjectSettings->panelPixelSize->isVisibleTo(&dialog));
    dialog.close();
}

// Button1 writes the settings for new projects straight away; the dialog is then closed without
// OK, and the defaults that are loaded show 17 and fps on.
TEST_F(TProjectDialogsTest, saveAsDefaultStoresTheSettingsForNewProjects) {
    TDlgProjectSettings dialog;
    dialog.projectSettings.setAutoBackupTime(5);
    dialog.show();
    typeInto(dialog.frameProjectSettings->SpinEditAutoBackupTime, QStringLiteral("17"));
    click(dialog.frameProjectSettings->CheckBoxUseFps);
    QTest::mouseClick(dialog.frameProjectSettings->Button1, Qt::LeftButton);
    dialog.close();
    TProjectSettings loaded;
    loadDefaultProjectSettings(loaded);
    EXPECT_EQ(loaded.getAutoBackupTime(), 17);
    EXPECT_TRUE(loaded.getUseFps());
}

} // namespace
} // namespace qv
