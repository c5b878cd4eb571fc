// The fill settings frame driven with mouse and key events: the fill mode
// list shows and hides the pattern group and announces each change once,
// the pattern library offers fixed patterns only to the modes that can use
// them, a fixed pattern kept for a mode that cannot use it is marked, the
// spread edit stores hundredths, a brush frame becomes the fill pattern,
// and the frame reloads from other senders' announcements only.

#include "toolwindows/ui/apFrameFillSettings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "colourui/apHalftonePatternManager.h"
#include "colourui/ui/apDlgHalftonePatternManagement.h"
#include "colourui/ui/apImage32View.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apHalftonePattern.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvPresetsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;

namespace qvtest_fill_frame_ui {

namespace fs = std::filesystem;
using M = TShapeFillMode;
using qvtest::waitFor;

// Every fill settings announcement: whether it came from the frame.
class TFillEventLog : public TAppEventHandler {
public:
    TFillEventLog(std::vector<bool>& log, const void*& frame) : FLog(log), FFrame(frame) {}
    bool canProcess(const TAppEvent& event) override {
        const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event);
        return update != nullptr && update->getElements().contains(TUiUpdateElements::ueFillSettings);
    }
    void process(TAppEvent& event) override {
        FLog.push_back(static_cast<TUiUpdateEvent&>(event).getSender() == FFrame);
    }

private:
    std::vector<bool>& FLog;
    const void*& FFrame;
};

class FillFrameUi : public qvtest::TPresetsFolderTest {
protected:
    void SetUp() override {
        TPresetsFolderTest::SetUp();
        createAppEventQueue();
        createFileAccessorManager();
        createSettingsStore();
        createCurrentBrush();
        const std::string convert = qvtest::findProgram("convert");
        ASSERT_FALSE(convert.empty()) << "ImageMagick's convert is needed";
        FPatterns = FFolder / "patterns";
        fs::create_directories(FPatterns);
        // A ramp (repeating) and a two-tone transition 16 x 10 (fixed).
        ASSERT_EQ(qvtest::runProgram(
                      convert, {"-size", "16x16", "gradient:black-white", (FFolder / "a.png").string()}),
                  0);
        fs::rename(FFolder / "a.png", FPatterns / "Ramp.png");
        ASSERT_EQ(
            qvtest::runProgram(convert, {"-size", "16x5", "xc:black", "-size", "16x5", "xc:white", "-append",
                                         "-type", "Grayscale", (FFolder / "b.png").string()}),
            0);
        fs::rename(FFolder / "b.png", FPatterns / "Transition.png");
        THalftonePatternManager* library = getHalftonePatternManager();
        library->loadPatterns(FPatterns.string());
        ASSERT_EQ(library->getPatterns().size(), 2u);
        FRamp = library->getPatternByFileName((FPatterns / "Ramp.png").string());
        FTransition = library->getPatternByFileName((FPatterns / "Transition.png").string());
        ASSERT_NE(FRamp, nullptr);
        ASSERT_NE(FTransition, nullptr);
        ASSERT_EQ(FRamp->getPattern().getPatternType(), TPatternType::ptRepeating);
        ASSERT_EQ(FTransition->getPattern().getPatternType(), TPatternType::ptFixed);
        shapeFillModeSettings->halftonePattern->assign(FRamp);
        getAppEventQueue()->addHandler(std::make_unique<TFillEventLog>(FEvents, FSender));
    }
    void TearDown() override {
        FFrame.reset();
        setCurrentProject(nullptr);
        FProject.reset();
        freeCurrentBrush();
        freeSettingsStore();
        freeFileAccessorManager();
        freeAppEventQueue();
        TPresetsFolderTest::TearDown();
    }
    // The frame as the tool options window sets it up for the flood fill.
    TFrameFillSettings& frame(bool floodFill = true) {
        if (!FFrame) {
            FFrame = std::make_unique<TFrameFillSettings>();
            FSender = FFrame.get();
            FFrame->initialize();
            FFrame->floodFill = floodFill;
            FFrame->stopOnVisibleLayersOptionAvailable = floodFill;
            FFrame->autoCloseOptionAvailable = !floodFill;
            FFrame->updateAllowedControls();
            FFrame->resize(420, 260);
            FFrame->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
        }
        return *FFrame;
    }
    // Moves the mode list to the index with the arrow keys, as a user does.
    static void chooseMode(QComboBox* combo, M mode) {
        combo->setFocus();
        while (combo->currentIndex() < int(mode))
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > int(mode))
            QTest::keyClick(combo, Qt::Key_Up);
    }
    // Opens the pattern library from the frame's button; the answer sees the
    // dialog, may pick a row, and closes it with OK or Cancel.
    std::set<TPatternType> openLibrary(TFrameFillSettings& f, TManagedHalftonePattern* pick) {
        std::set<TPatternType> offered;
        bool shown = false;
        qvtest::answerWhenShown(
            f.btnSelectHalftonePattern,
            [] { return qobject_cast<TDlgHalftonePatternManagement*>(QApplication::activeModalWidget()); },
            [&](QWidget* window) {
                auto* dialog = static_cast<TDlgHalftonePatternManagement*>(window);
                shown = true;
                offered = dialog->patternTypes;
                EXPECT_TRUE(dialog->allowNonMatching);
                if (pick == nullptr) {
                    QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
                    return;
                }
                for (TFrameHalftonePatternManagementEntry* row : dialog->getEntries())
                    if (row->getPattern() == pick) dialog->select(row);
                QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
            });
        QTest::mouseClick(f.btnSelectHalftonePattern, Qt::LeftButton);
        EXPECT_TRUE(shown);
        return offered;
    }

    fs::path FPatterns;
    TManagedHalftonePattern* FRamp = nullptr;
    TManagedHalftonePattern* FTransition = nullptr;
    std::vector<bool> FEvents;
    const void* FSender = nullptr;
    std::unique_ptr<TFrameFillSettings> FFrame;
    std::unique_ptr<TProject> FProject;
};

TEST_F(FillFrameUi, theModeListShowsThePatternGroupForGradientsAndAnnouncesEachChangeOnce) {
    TFrameFillSettings& f = frame();
    EXPECT_EQ(f.StyleCombo->count(), 14);
    EXPECT_EQ(f.StyleCombo->currentIndex(), 0);
    EXPECT_FALSE(f.panelHalftonePattern->isVisibleTo(&f));
    // The flood fill's own switches, and none of the shape tools'.
    EXPECT_TRUE(f.panelTolerance->isVisibleTo(&f));
    EXPECT_TRUE(f.panelIsolatedFill->isVisibleTo(&f));
    EXPECT_TRUE(f.panelStopOnVisibleLayers->isVisibleTo(&f));
    EXPECT_FALSE(f.panelAutoClose->isVisibleTo(&f));
    EXPECT_FALSE(f.panelExtendedEditMode->isVisibleTo(&f));

    FEvents.clear();
    chooseMode(f.StyleCombo, M::ftRadialGradient);
    EXPECT_EQ(shapeFillModeSettings->fillMode, M::ftRadialGradient);
    EXPECT_TRUE(f.panelHalftonePattern->isVisibleTo(&f));
    // One announcement per step of the list, each with the frame as sender.
    EXPECT_EQ(FEvents, std::vector<bool>(6, true));
    chooseMode(f.StyleCombo, M::ftOutline);
    EXPECT_EQ(shapeFillModeSettings->fillMode, M::ftOutline);
    EXPECT_FALSE(f.panelHalftonePattern->isVisibleTo(&f));

    // The frame does not reload from its own announcements, but from
    // another sender's.
    shapeFillModeSettings->tolerance = 77;
    shapeFillModeSettings->isolated = false;
    shapeFillModeSettings->fillMode = M::ftVerticalGradient;
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(&f, TUiUpdateElementsSet{TUiUpdateElements::ueFillSettings}));
    EXPECT_EQ(f.ToleranceSpin->value(), 0);
    EXPECT_EQ(f.StyleCombo->currentIndex(), int(M::ftOutline));
    FEvents.clear();
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueFilledShapeToolSettings}));
    EXPECT_EQ(f.ToleranceSpin->value(), 77);
    EXPECT_FALSE(f.checkBoxIsolatedFill->isChecked());
    EXPECT_EQ(f.StyleCombo->currentIndex(), int(M::ftVerticalGradient));
    EXPECT_TRUE(f.panelHalftonePattern->isVisibleTo(&f));
    // Reloading announces nothing.
    EXPECT_TRUE(FEvents.empty());

    // Each switch writes its field and announces it.
    FEvents.clear();
    QTest::mouseClick(f.checkBoxIsolatedFill, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, f.checkBoxIsolatedFill->height() / 2));
    EXPECT_TRUE(shapeFillModeSettings->isolated);
    const bool layersBefore = shapeFillModeSettings->stopOnVisibleLayers;
    QTest::mouseClick(f.checkBoxStopOnVisibleLayers, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, f.checkBoxStopOnVisibleLayers->height() / 2));
    EXPECT_NE(shapeFillModeSettings->stopOnVisibleLayers, layersBefore);
    QTest::mouseClick(f.checkBoxUseHalftone, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, f.checkBoxUseHalftone->height() / 2));
    EXPECT_TRUE(shapeFillModeSettings->useHalftonePattern);
    f.ToleranceSpin->setFocus();
    f.ToleranceSpin->selectAll();
    QTest::keyClicks(f.ToleranceSpin, QStringLiteral("250"));
    QTest::keyClick(f.ToleranceSpin, Qt::Key_Return);
    EXPECT_EQ(shapeFillModeSettings->tolerance, 250);
    EXPECT_GE(FEvents.size(), 4u);
    for (bool fromFrame : FEvents)
        EXPECT_TRUE(fromFrame);
}

TEST_F(FillFrameUi, fixedPatternsAreOfferedToTheStraightGradientsOnlyAndMarkedElsewhere) {
    TFrameFillSettings& f = frame();
    chooseMode(f.StyleCombo, M::ftHorizontalGradient);
    EXPECT_EQ(openLibrary(f, FTransition),
              (std::set<TPatternType>{TPatternType::ptRepeating, TPatternType::ptFixed}));
    const THalftonePattern& pattern = shapeFillModeSettings->halftonePattern->getPattern();
    ASSERT_EQ(pattern.getPatternType(), TPatternType::ptFixed);
    EXPECT_EQ(shapeFillModeSettings->halftonePattern->getFileName(), FTransition->getFileName());
    // A fixed pattern has no spread, and the horizontal gradient uses it.
    EXPECT_FALSE(f.spinEditHalftoneSpread->isVisibleTo(&f));
    EXPECT_FALSE(f.imagePatternMismatchWarning->isVisibleTo(&f));
    // 16 x 10 at zoom 2 without a project: 32 x 20, raised to the least height 32.
    EXPECT_EQ(f.imageHaftonePattern->size(), QSize(32, 32));

    // The radial gradient keeps the pattern and marks it.
    chooseMode(f.StyleCombo, M::ftRadialGradient);
    EXPECT_EQ(shapeFillModeSettings->halftonePattern->getFileName(), FTransition->getFileName());
    EXPECT_TRUE(f.imagePatternMismatchWarning->isVisibleTo(&f));
    // And the library offers it repeating patterns only; Cancel changes nothing.
    FEvents.clear();
    EXPECT_EQ(openLibrary(f, nullptr), (std::set<TPatternType>{TPatternType::ptRepeating}));
    EXPECT_EQ(shapeFillModeSettings->halftonePattern->getFileName(), FTransition->getFileName());
    EXPECT_TRUE(FEvents.empty());
    // Picking the ramp clears the mark and brings the spread back.
    EXPECT_EQ(openLibrary(f, FRamp), (std::set<TPatternType>{TPatternType::ptRepeating}));
    EXPECT_EQ(shapeFillModeSettings->halftonePattern->getFileName(), FRamp->getFileName());
    EXPECT_FALSE(f.imagePatternMismatchWarning->isVisibleTo(&f));
    EXPECT_TRUE(f.spinEditHalftoneSpread->isVisibleTo(&f));
    EXPECT_EQ(f.imageHaftonePattern->size(), QSize(128, 32));
    EXPECT_EQ(FEvents, std::vector<bool>{true});
}

TEST_F(FillFrameUi, theFixedPreviewGrowsWithThePixelSizeUpToItsLimit) {
    FProject = std::make_unique<TProject>();
    ASSERT_TRUE(FProject->getLayerStack().setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor},
                                                        8, 8, 1));
    FProject->getProjectSettings().setPixelSize(4, 4);
    setCurrentProject(FProject.get());
    shapeFillModeSettings->halftonePattern->assign(FTransition);
    shapeFillModeSettings->fillMode = M::ftVerticalGradient;
    TFrameFillSettings& f = frame(false);
    // 10 rows x 2 x 4 = 80, limited to 64; 16 columns x 2 x 4 = 128.
    EXPECT_EQ(f.imageHaftonePattern->size(), QSize(128, 64));
    // The polygon tool's panel set.
    EXPECT_TRUE(f.panelAutoClose->isVisibleTo(&f));
    EXPECT_FALSE(f.panelTolerance->isVisibleTo(&f));
    EXPECT_FALSE(f.panelIsolatedFill->isVisibleTo(&f));
    EXPECT_FALSE(f.panelStopOnVisibleLayers->isVisibleTo(&f));
    // The preview shows the transition: black rows above white ones.
    TImage32& image = f.imageHaftonePattern->view->image();
    ASSERT_EQ(image.bitmap.getWidth(), 128);
    ASSERT_EQ(image.bitmap.getHeight(), 64);
    TPixelARGB top, bottom;
    image.bitmap.getPixel(4, 2, top);
    image.bitmap.getPixel(4, 60, bottom);
    EXPECT_NE(top.value, bottom.value);
}

TEST_F(FillFrameUi, aSpreadOf35Stores35HundredthsAndShowsAgainAfterReloading) {
    TFrameFillSettings& f = frame();
    chooseMode(f.StyleCombo, M::ftLinearGradient);
    ASSERT_TRUE(f.spinEditHalftoneSpread->isVisibleTo(&f));
    FEvents.clear();
    f.spinEditHalftoneSpread->setFocus();
    f.spinEditHalftoneSpread->selectAll();
    QTest::keyClicks(f.spinEditHalftoneSpread, QStringLiteral("35"));
    EXPECT_DOUBLE_EQ(shapeFillModeSettings->halftonePattern->getPattern().getSpread(), 0.35);
    EXPECT_FALSE(FEvents.empty());
    {
        const QSignalBlocker block(f.spinEditHalftoneSpread);
        f.spinEditHalftoneSpread->setValue(100);
    }
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueFillSettings}));
    EXPECT_EQ(f.spinEditHalftoneSpread->value(), 35);
    EXPECT_DOUBLE_EQ(shapeFillModeSettings->halftonePattern->getPattern().getSpread(), 0.35);
}

TEST_F(FillFrameUi, aTwoToneBrushBecomesTheFixedFillPatternFromThePreviewsMenu) {
    TFrameFillSettings& f = frame();
    chooseMode(f.StyleCombo, M::ftContourGradient);
    // A brush of two colours, left half one and right half the other: a
    // horizontal transition.
    TBitmapBrush* brush = getCurrentBrush();
    brush->createRectangle(12, 6);
    TFrame* picture = brush->getCurrentFrame(TFrameContainerType::fctIndexedColor);
    ASSERT_NE(picture, nullptr);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 12; ++x)
            picture->setPixel(x, y, x < 6 ? 3 : 250);
    bool menuShown = false;
    QTimer::singleShot(0, &f, [&] {
        menuShown = f.popupMenuHalftonePatterns->isVisible();
        f.miUseBrushAsPattern->trigger();
        f.popupMenuHalftonePatterns->hide();
    });
    FEvents.clear();
    QTest::mouseClick(f.imageHaftonePattern, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    qvtest::waitUntil([&] { return !FEvents.empty(); }, 2000);
    EXPECT_TRUE(menuShown);
    const THalftonePattern& pattern = shapeFillModeSettings->halftonePattern->getPattern();
    EXPECT_EQ(pattern.getPatternType(), TPatternType::ptFixed);
    EXPECT_EQ(pattern.getWidth(), 12);
    EXPECT_EQ(pattern.getHeight(), 6);
    EXPECT_FALSE(f.spinEditHalftoneSpread->isVisibleTo(&f));
    // Taken whatever the mode can use; the mark says it cannot.
    EXPECT_TRUE(f.imagePatternMismatchWarning->isVisibleTo(&f));
    EXPECT_EQ(FEvents, std::vector<bool>{true});
}

TEST_F(FillFrameUi, aBrushThatMakesNoPatternIsRefusedOnceAndChangesNothing) {
    TFrameFillSettings& f = frame();
    chooseMode(f.StyleCombo, M::ftLinearGradient);
    shapeFillModeSettings->halftonePattern->getPattern().setSpread(0.5);
    // More cells than any pattern may hold: the brush cannot become one.
    ASSERT_TRUE(getCurrentBrush()->createRectangle(2049, 2049));
    ASSERT_GT(int64_t(2049) * 2049, THalftonePattern::kMaxCells);
    std::string error;
    int boxes = 0;
    qvtest::answerWhenShown(
        &f, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&](QWidget* window) {
            ++boxes;
            error = static_cast<QMessageBox*>(window)->text().toStdString();
            static_cast<QMessageBox*>(window)->done(QMessageBox::Ok);
        });
    FEvents.clear();
    EXPECT_FALSE(f.useBrushAsPattern());
    waitFor(50);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(error, "The brush does not contain a halftone pattern.");
    EXPECT_EQ(shapeFillModeSettings->halftonePattern->getFileName(), FRamp->getFileName());
    const THalftonePattern& pattern = shapeFillModeSettings->halftonePattern->getPattern();
    EXPECT_EQ(pattern.getPatternType(), TPatternType::ptRepeating);
    EXPECT_EQ(pattern.getWidth(), FRamp->getPattern().getWidth());
    EXPECT_DOUBLE_EQ(pattern.getSpread(), 0.5);
    EXPECT_TRUE(FEvents.empty());
}

} // namespace qvtest_fill_frame_ui
