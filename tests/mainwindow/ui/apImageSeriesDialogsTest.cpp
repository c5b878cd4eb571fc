// The frame-range picker, the frame-range dialog, the export settings and the
// series dialogs on their own, driven with mouse and key events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "appframe/apSystemPresets.h"
#include "canvas/laLayerEffectRenderer.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apDlgFrameRange.h"
#include "mainwindow/ui/apDlgLoadAnimationFromSingleImages.h"
#include "mainwindow/ui/apDlgSaveAnimationAsSingleImages.h"
#include "mainwindow/ui/apFrameFrameExportSettings.h"
#include "mainwindow/ui/apFrameRangeAndLayerSelection.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFolders.h"

namespace imageSeriesDialogsTest {

namespace fs = std::filesystem;
using namespace qv;

// Runs answer on the modal window of that class once it shows (gives up
// after two minutes).
template <class TWindow> void whenShown(std::function<void(TWindow*)> answer) {
    // The timer has no parent and deletes itself once it stops. It has to be set up before
    // ShowModal or showModal is called, because those block in their own event loop and the timer
    // only fires inside that loop.
    auto* poll = new QTimer;
    // The deadline is fixed when the wait is scheduled, not when the window opens, so a dialog
    // that takes longer than two minutes to appear is never answered.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, giveUp, answer] {
        auto* window = qobject_cast<TWindow*>(QApplication::activeModalWidget());
        // qobject_cast gives null when the active modal widget is of another class, for example a
        // message box above the dialog, so polling goes on. Polling also goes on while the window
        // exists but is not yet visible.
        if ((!window || !window->isVisible()) && std::chrono::steady_clock::now() < giveUp) return;
        poll->stop();
        poll->deleteLater();
        // Past the deadline, a window of the class is answered even if it is not visible. If there
        // is no such window, answer is skipped and the waiting modal call keeps blocking.
        if (window) answer(window);
    });
    poll->start(30);
}

// Each test gets its own settings folder from the base fixture. The event queue and file accessor
// manager are created and freed around every test.
class TImageSeriesDialogsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        createFileAccessorManager();
        // Presets are reset so that folders remembered by an earlier test do not leak into this
        // one.
        appPresets = TAppPresets{};
    }
    void TearDown() override {
        // The current project is unset before the manager clears its projects, so no global
        // pointer is left to a freed project.
        setCurrentProject(nullptr);
        FManager.clear();
        freeFileAccessorManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    // Creates a 4 x 3 project with the given frame count, then appends multi-frame layers until
    // there are at least `layers`. It never removes layers. A null project skips the loop and is
    // still made current.
    TProject* makeProject(int32_t frames, int32_t layers) {
        TProject* project = FManager.createNewProject(4, 3, frames, false, false);
        while (project && project->getLayerStack().getCount() < layers)
            project->getLayerStack().appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
        setCurrentProject(project);
        return project;
    }
    // Owns every project made by makeProject, including earlier ones that are no longer current.
    TProjectManager FManager;
};

// ---------------------------------------------------------------------------
// Frame range

TEST_F(TImageSeriesDialogsTest, oneFrameAndNothingToChooseAnswersOkWithoutShowing) {
    TProject* project = makeProject(1, 1);
    ASSERT_NE(project, nullptr);
    TDlgFrameRange dialog(nullptr, project);
    // With one frame and one layer there is still nothing to choose, so allowing a layer choice
    // does not make the dialog show. ShowModal returns mrOk without becoming visible, with the
    // range 1..1.
    dialog.allowLayerSelectionChange = true;
    EXPECT_TRUE(dialog.answersWithoutShowing());
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.firstFrame, 1);
    EXPECT_EQ(dialog.lastFrame, 1);

    // Two layers and a layer choice allowed: the dialog shows.
    TProject* layered = makeProject(1, 2);
    TDlgFrameRange asking(nullptr, layered);
    asking.allowLayerSelectionChange = true;
    // Two layers plus permission to choose a layer make the dialog show. Withdrawing the
    // permission makes it answer silently again.
    EXPECT_FALSE(asking.answersWithoutShowing());
    asking.allowLayerSelectionChange = false;
    EXPECT_TRUE(asking.answersWithoutShowing());
    // Three frames give a range to pick, so the dialog shows even with one layer and default
    // settings.
    TDlgFrameRange animation(nullptr, makeProject(3, 1));
    EXPECT_FALSE(animation.answersWithoutShowing());
}

// A settings file that cannot be written is reported once when the dialog
// stores its values; the dialog still answers with what was chosen.
TEST_F(TImageSeriesDialogsTest, choicesThatCannotBeStoredAreReportedOnceAndTheRangeStillComesBack) {
    TProject* project = makeProject(12, 2);
    ASSERT_NE(project, nullptr);
    registerMessagePopupHandler();
    // The settings file cannot be read or replaced: a folder holds its name.
    std::filesystem::create_directories(FConfigFolder / "Brantel" / "Quillavine 8" / "settings.ini");
    TDlgFrameRange dialog(nullptr, project);
    dialog.registryClassifier = "clearFrames";
    dialog.autoSelectRange = false;
    int boxes = 0;
    QString reported;
    whenShown<TDlgFrameRange>([&](TDlgFrameRange* shown) {
        TFrameRangeAndLayerSelection& picker = *shown->frameRangeAndLayerSelection;
        // selectAll makes the typed digit replace the spin's text instead of being added to it.
        picker.FirstFrameSpin->selectAll();
        QTest::keyClicks(picker.FirstFrameSpin, QStringLiteral("3"));
        picker.LastFrameSpin->selectAll();
        QTest::keyClicks(picker.LastFrameSpin, QStringLiteral("5"));
        // Every message box that opens is counted and answered.
        auto* poll = new QTimer(shown);
        QObject::connect(poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                reported = box->text();
                box->done(QMessageBox::Ok);
            }
        });
        poll->start(20);
        // OK stores the chosen values; the store failure is what opens the box counted here.
        QTest::mouseClick(shown->OkBtn, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    unregisterMessagePopupHandler();
    // Exactly one box: the failure is reported once, not once per stored value.
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(reported.contains(QStringLiteral("could not be stored"))) << reported.toStdString();
    EXPECT_EQ(dialog.firstFrame, 3);
    EXPECT_EQ(dialog.lastFrame, 5);
}

// Frames typed the wrong way round come back in order, and the values the
// dialog showed are remembered under its classifier for the next time.
TEST_F(TImageSeriesDialogsTest, theRangeIsReadBackInOrderAndRememberedUnderTheClassifier) {
    TProject* project = makeProject(12, 2);
    ASSERT_NE(project, nullptr);
    {
        // The first dialog stores its values, the second reads them back, and the third checks
        // that another classifier sees none of them.
        TDlgFrameRange dialog(nullptr, project);
        dialog.registryClassifier = "clearFrames";
        dialog.autoSelectRange = false;
        dialog.allowLayerSelectionChange = true;
        bool enabled = false;
        whenShown<TDlgFrameRange>([&](TDlgFrameRange* shown) {
            TFrameRangeAndLayerSelection& picker = *shown->frameRangeAndLayerSelection;
            enabled = picker.FirstFrameSpin->isEnabled() && picker.comboboxLayerSelection->isEnabled();
            picker.FirstFrameSpin->selectAll();
            QTest::keyClicks(picker.FirstFrameSpin, QStringLiteral("9"));
            picker.LastFrameSpin->selectAll();
            QTest::keyClicks(picker.LastFrameSpin, QStringLiteral("4"));
            // The combo keeps each choice as item data holding the enum's int value. findData
            // returns -1 if it is absent, which clears the selection.
            picker.comboboxLayerSelection->setCurrentIndex(
                picker.comboboxLayerSelection->findData(int(TFrameLayerSelection::flsCurrent)));
            // Return on the dialog triggers its default button, answering mrOk.
            QTest::keyClick(shown, Qt::Key_Return);
        });
        ASSERT_EQ(dialog.ShowModal(), mrOk);
        EXPECT_TRUE(enabled);
        // Typed as 9..4, the range comes back ascending as 4..9.
        EXPECT_EQ(dialog.firstFrame, 4);
        EXPECT_EQ(dialog.lastFrame, 9);
        EXPECT_EQ(dialog.layerSelection, TFrameLayerSelection::flsCurrent);
    }
    {
        TDlgFrameRange again(nullptr, project);
        again.registryClassifier = "clearFrames";
        again.autoSelectRange = false;
        again.allowLayerSelectionChange = true;
        int first = 0, last = 0;
        TFrameLayerSelection layers = TFrameLayerSelection::flsUndefined;
        whenShown<TDlgFrameRange>([&](TDlgFrameRange* shown) {
            first = shown->frameRangeAndLayerSelection->FirstFrameSpin->value();
            last = shown->frameRangeAndLayerSelection->LastFrameSpin->value();
            layers = shown->frameRangeAndLayerSelection->GetlayerSelection();
            QTest::mouseClick(shown->btnCancel, Qt::LeftButton);
        });
        EXPECT_EQ(again.ShowModal(), mrCancel);
        // The remembered values are what the spins showed, 9 and 4, not the ordered range.
        EXPECT_EQ(first, 9);
        EXPECT_EQ(last, 4);
        EXPECT_EQ(layers, TFrameLayerSelection::flsCurrent);
    }
    {
        // Another classifier remembers nothing of this one.
        TDlgFrameRange other(nullptr, project);
        // A new classifier starts from frame 1, with nothing remembered from "clearFrames".
        other.registryClassifier = "remapColors";
        other.autoSelectRange = false;
        int first = 0;
        whenShown<TDlgFrameRange>([&](TDlgFrameRange* shown) {
            first = shown->frameRangeAndLayerSelection->FirstFrameSpin->value();
            QTest::mouseClick(shown->btnCancel, Qt::LeftButton);
        });
        // The result is not checked; only the shown first frame matters.
        other.ShowModal();
        EXPECT_EQ(first, 1);
    }
}

TEST_F(TImageSeriesDialogsTest, thePickerButtonsAndTheCapAtTheFrameCount) {
    TProject* project = makeProject(6, 1);
    ASSERT_NE(project, nullptr);
    // These values appear unchanged in the spins: btnCurrent gives 5..5 and btnRange gives the
    // selection 2..3.
    project->setActiveFrameIndex(5);
    project->getTimeLine().getSelection().clear();
    project->getTimeLine().getSelection().select(2, 3, true);
    TFrameRangeAndLayerSelection picker;
    picker.autoSelectRange = false;
    // initialize takes the frame count as both spins' maximum: 6 frames give 6.
    picker.initialize(*project);
    EXPECT_EQ(picker.FirstFrameSpin->maximum(), 6);
    EXPECT_EQ(picker.LastFrameSpin->maximum(), 6);
    QTest::mouseClick(picker.btnAll, Qt::LeftButton);
    EXPECT_EQ(picker.FirstFrameSpin->value(), 1);
    EXPECT_EQ(picker.LastFrameSpin->value(), 6);
    QTest::mouseClick(picker.btnRange, Qt::LeftButton);
    EXPECT_EQ(picker.FirstFrameSpin->value(), 2);
    EXPECT_EQ(picker.LastFrameSpin->value(), 3);
    QTest::mouseClick(picker.btnCurrent, Qt::LeftButton);
    EXPECT_EQ(picker.FirstFrameSpin->value(), 5);
    EXPECT_EQ(picker.LastFrameSpin->value(), 5);
    // A spin box clamps to its maximum, so 40 becomes 6.
    picker.LastFrameSpin->setValue(40);
    EXPECT_EQ(picker.LastFrameSpin->value(), 6);
    // Without permission, or with one frame, the range cannot change.
    TFrameRangeAndLayerSelection fixed;
    // With both permissions off, the spins, the range buttons and the layer combo are all
    // disabled.
    fixed.allowFrameRangeSelectionChange = false;
    fixed.allowLayerSelectionChange = false;
    fixed.initialize(*project);
    EXPECT_FALSE(fixed.FirstFrameSpin->isEnabled());
    EXPECT_FALSE(fixed.btnAll->isEnabled());
    EXPECT_FALSE(fixed.comboboxLayerSelection->isEnabled());
    TFrameRangeAndLayerSelection single;
    // A one-frame project disables the range spins, but with default permissions the layer combo
    // stays enabled.
    single.initialize(*makeProject(1, 1));
    EXPECT_FALSE(single.LastFrameSpin->isEnabled());
    EXPECT_TRUE(single.comboboxLayerSelection->isEnabled());
}

// ---------------------------------------------------------------------------
// Export settings

TEST_F(TImageSeriesDialogsTest, exportSettingsRefuseEffectsPerLayerAndStayOpen) {
    TProject* project = makeProject(3, 2);
    ASSERT_NE(project, nullptr);
    // The second layer of two gets an enabled drop shadow, so including effects has something to
    // refuse.
    TProjectLayer& layer = *project->getLayerStack().getLayer(1);
    TLayerEffectRenderer* effect = layer.getEffectStack()->addEffectRenderer(
        TDropShadowEffectRenderer::kTypeIdentifier, project, &layer);
    ASSERT_NE(effect, nullptr);
    effect->setEnabled(true);
    layer.getEffectStack()->setEnableEffects(true);
    // A stored range that lies inside the three frames, checked at the end to be kept.
    project->frameExportSettings.firstFrame = 2;
    project->frameExportSettings.lastFrame = 3;
    TDlgFrameExportSettings dialog;
    dialog.project = project;
    std::string refusal;
    bool stayedOpen = false;
    int zoomLimit = 0;
    whenShown<TDlgFrameExportSettings>([&](TDlgFrameExportSettings* shown) {
        TFrameFrameExportSettings& frame = *shown->frameExportSettings;
        zoomLimit = frame.spinEditZoomScale->maximum();
        // Index 1 sets per-layer export, which is why flattenLayers is false at the end and why
        // effects are refused.
        frame.comboBoxLayerMerging->setCurrentIndex(1);
        frame.CheckBoxIncludeEffects->setChecked(true);
        // Scheduled before the click, so the wait runs inside the refusal box's own loop and
        // answers it.
        whenShown<QMessageBox>([&](QMessageBox* box) {
            refusal = box->text().toStdString();
            box->done(QMessageBox::Ok);
        });
        QTest::mouseClick(shown->OkBtn, Qt::LeftButton);
        // Still visible after the refusal: OK was refused and the dialog did not close.
        stayedOpen = shown->isVisible();
        frame.CheckBoxIncludeEffects->setChecked(false);
        // 250 lies within the spin's maximum of 600, read before anything was changed.
        frame.spinEditZoomScale->setValue(250);
        QTest::mouseClick(shown->OkBtn, Qt::LeftButton);
    });
    ASSERT_EQ(dialog.showModal(), mrOk);
    EXPECT_FALSE(refusal.empty());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(zoomLimit, 600);
    const TFrameExportSettings& settings = project->frameExportSettings;
    EXPECT_FALSE(settings.flattenLayers);
    EXPECT_FALSE(settings.includeEffects);
    EXPECT_EQ(settings.zoomValue, 250);
    // The stored range 2..3 is a part of the animation: it stays.
    EXPECT_EQ(settings.firstFrame, 2);
    EXPECT_EQ(settings.lastFrame, 3);
}

// ---------------------------------------------------------------------------
// Series dialogs

TEST_F(TImageSeriesDialogsTest, theSeriesDialogRefusesAPrefixLeavingTheFolderAndKeepsDigitsOnly) {
    TProject* project = makeProject(3, 1);
    ASSERT_NE(project, nullptr);
    auto& settings = project->frameExportSettings;
    settings.imageSeriesFileNamePrefix = "run_";
    // A project file may hold more than the field takes.
    settings.imageSeriesFileNameStartIndex = "000000000123";
    settings.imageSeriesExportFolder = FFolder.string();
    TDlgSaveAnimationAsSingleImages dialog;
    dialog.project = project;
    std::string refusal, shownIndex;
    bool stayedOpen = false;
    whenShown<TDlgSaveAnimationAsSingleImages>([&](TDlgSaveAnimationAsSingleImages* shown) {
        shownIndex = shown->EditStartIndex->text().toStdString();
        // A prefix that climbs out of the export folder. The refusal names it, and the dialog
        // stays open.
        shown->editFileNamePrefix->setText(QStringLiteral("../x"));
        whenShown<QMessageBox>([&](QMessageBox* box) {
            refusal = box->text().toStdString();
            box->done(QMessageBox::Ok);
        });
        QTest::mouseClick(shown->OkBtn, Qt::LeftButton);
        stayedOpen = shown->isVisible();
        shown->editFileNamePrefix->setText(QStringLiteral("frame_"));
        shown->EditStartIndex->clear();
        // Only digits are kept: 7a-b9 becomes 79, and it is stored as typed, without padding.
        QTest::keyClicks(shown->EditStartIndex, QStringLiteral("7a-b9"));
        QTest::mouseClick(shown->OkBtn, Qt::LeftButton);
    });
    ASSERT_EQ(dialog.showModal(), mrOk);
    EXPECT_EQ(shownIndex, "0000000001");
    EXPECT_NE(refusal.find("../x"), std::string::npos) << refusal;
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(settings.imageSeriesFileNamePrefix, "frame_");
    EXPECT_EQ(settings.imageSeriesFileNameStartIndex, "79");
    // After OK the dialog holds the chosen image accessor, and its type id is stored in the
    // project settings.
    ASSERT_NE(dialog.imageFileAccessor, nullptr);
    EXPECT_EQ(settings.imageSeriesExportFileType, dialog.imageFileAccessor->getFileTypeId());
    // The export folder is also remembered in the application presets.
    EXPECT_EQ(appPresets.animationSaveAsSingleImagesFolder, FFolder.string());
}

// The load dialog lists the folder's images alphabetically and hands the
// selected ones on in that order, whatever order they were clicked in.
TEST_F(TImageSeriesDialogsTest, theLoadDialogHandsTheSelectionOnInListOrder) {
    // The list is built from file names only: files holding just "x" are listed as images, and the
    // .txt file is left out.
    for (const char* name : {"b.png", "a.png", "c.png", "notes.txt"})
        qvtest::writeTextFile(FFolder / name, "x");
    // The dialog opens on this folder because the presets point to it.
    appPresets.animationLoadFolder = FFolder.string();
    TDlgLoadAnimationFromSingleImages dialog;
    std::vector<std::string> listed;
    whenShown<TDlgLoadAnimationFromSingleImages>([&](TDlgLoadAnimationFromSingleImages* shown) {
        for (int row = 0; row < shown->FileListBox1->count(); ++row)
            listed.push_back(shown->FileListBox1->item(row)->text().toStdString());
        // Row 2 (c.png) is clicked first, then row 0 (a.png). Ctrl keeps the earlier pick
        // selected.
        for (int row : {2, 0}) {
            const QRect place = shown->FileListBox1->visualItemRect(shown->FileListBox1->item(row));
            QTest::mouseClick(shown->FileListBox1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              place.center());
        }
        shown->alignXSpinEdit->setValue(-4);
        shown->alignYSpinEdit->setValue(7);
        QTest::mouseClick(shown->OkBtn, Qt::LeftButton);
    });
    ASSERT_EQ(dialog.showModal(), mrOk);
    EXPECT_EQ(listed, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // Full paths in list order, a before c, whatever order they were clicked in.
    EXPECT_EQ(dialog.fileNames,
              (std::vector<std::string>{(FFolder / "a.png").string(), (FFolder / "c.png").string()}));
    // The alignment spins are handed on unchanged, negative values included.
    EXPECT_EQ(dialog.alignX, -4);
    EXPECT_EQ(dialog.alignY, 7);
}

} // namespace imageSeriesDialogsTest
