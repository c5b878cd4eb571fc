// The pen tablet page: the rows write the pen tablet settings at once, the
// range bar follows drags, the live pressure bar follows pressure events,
// the rows' enabled states follow the brush and the project; on the real
// main window's tool options window too; and its picture under Xvfb.

#include "toolwindows/ui/apFramePenTabletSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "canvas/apDrawingFramework.h"
#include "events/apAppEventQueue.h"
#include "events/apPenPressureEvents.h"
#include "mainwindow/ui/apMainForm.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apPenPressureTranslator.h"
#include "toolwindows/ui/apDlgToolOptions.h"

using namespace qv;

namespace penTabletFrameUiTest {

using R = TFramePenTabletSettings;

// Names the events the frame sends, in order.
class TEventNames : public TAppEventHandler {
public:
    explicit TEventNames(std::vector<std::string>& names) : FNames(names) {}
    bool canProcess(const TAppEvent&) override { return true; }
    void process(TAppEvent& event) override {
        if (dynamic_cast<const TPenPressureSettingsResetEvent*>(&event)) FNames.push_back("reset");
        if (dynamic_cast<const TBrushPenTipRestoreRequiredEvent*>(&event)) FNames.push_back("penTip");
        if (const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event))
            if (update->getElements().contains(TUiUpdateElements::ueBrushAttributes))
                FNames.push_back("brush");
    }

private:
    std::vector<std::string>& FNames;
};

class TFramePenTabletSettingsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        FSaved = appPresets.penTabletSettings;
        setDefaultGlobalSettings();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TEventNames>(FEvents));
        createCurrentBrush();
        createPenPressureTranslator();
        FFrame = std::make_unique<TFramePenTabletSettings>();
        FFrame->initialize();
        FFrame->resize(420, 260);
        FFrame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
    }
    void TearDown() override {
        FFrame.reset();
        freePenPressureTranslator();
        freeCurrentBrush();
        freeAppEventQueue();
        appPresets.penTabletSettings = FSaved;
        TSettingsFolderTest::TearDown();
    }
    TPenTabletSettings& pen() { return appPresets.penTabletSettings; }

    std::unique_ptr<TFramePenTabletSettings> FFrame;
    std::vector<std::string> FEvents;
    TPenTabletSettings FSaved;
};

// The drag rule: the nearer end moves to the pointer, never closer than 10
// to the other end, the range within 0..100.
TEST_F(TFramePenTabletSettingsTest, draggingTheRangeMovesTheNearerEnd) {
    struct TCase {
        int min, max, to, wantMin, wantMax;
    };
    const TCase cases[] = {
        {10, 90, 95, 10, 95},   {10, 90, 30, 30, 90}, {80, 90, 85, 80, 90},
        {96, 100, 95, 90, 100}, {10, 90, 0, 0, 90},   {10, 90, 100, 10, 100},
        {0, 20, 5, 5, 20},      {40, 60, 50, 40, 50}, {40, 60, 49, 49, 60},
    };
    for (const TCase& c : cases) {
        pen().minPressure = c.min;
        pen().maxPressure = c.max;
        // Pressed on the bar background at the pointer's position.
        QTest::mouseClick(FFrame->shapeSelectedPressureRangeBackground, Qt::LeftButton, Qt::NoModifier,
                          QPoint(c.to + R::kRangeInset, 6));
        EXPECT_EQ(pen().minPressure, c.wantMin) << c.min << ".." << c.max << " to " << c.to;
        EXPECT_EQ(pen().maxPressure, c.wantMax) << c.min << ".." << c.max << " to " << c.to;
        const QRect background = FFrame->shapeSelectedPressureRangeBackground->geometry();
        EXPECT_EQ(FFrame->shapeSelectedPressureRange->x(), background.x() + c.wantMin + R::kRangeInset);
        EXPECT_EQ(FFrame->shapeSelectedPressureRange->width(), c.wantMax - c.wantMin);
    }
    // Beyond the bar's ends the pointer counts as the end.
    pen().minPressure = 10;
    pen().maxPressure = 90;
    FFrame->dragPressureRange(500);
    EXPECT_EQ(pen().maxPressure, 100);
    FFrame->dragPressureRange(-50);
    EXPECT_EQ(pen().minPressure, 0);
}

// A pressure event draws the live bar p * 100 wide, rounded half away from
// zero; the lock hint shows above the minimum pressure while the lock is off.
TEST_F(TFramePenTabletSettingsTest, thePressureBarFollowsPressureEvents) {
    const std::pair<double, int> cases[] = {{0.555, 56}, {0.554, 55}, {0.0, 0},
                                            {1.0, 100},  {0.005, 1},  {1.7, 100}};
    for (const auto& [pressure, width] : cases) {
        processAppEventNow(std::make_unique<TPenPressureChangeEvent>(pressure));
        EXPECT_EQ(FFrame->shapePressure->width(), width) << pressure;
        EXPECT_EQ(FFrame->labelLockInfo->isVisibleTo(FFrame.get()), width > pen().minPressure) << pressure;
    }
    getPenPressureTranslator()->setLockPressure(true);
    processAppEventNow(std::make_unique<TPenPressureChangeEvent>(0.8));
    EXPECT_FALSE(FFrame->labelLockInfo->isVisibleTo(FFrame.get()));
    EXPECT_TRUE(FFrame->labelMaxLockEnabled->isVisibleTo(FFrame.get()));
}

// Each row writes its setting at once; editing a value checks its row; only
// the rows that steer the brush ask for a reset, and unchecking the brush
// scale first puts the brush back to its pen tip.
TEST_F(TFramePenTabletSettingsTest, editsWriteTheSettingsAndSendTheRightEvents) {
    QSpinBox* minHalftone = FFrame->rowMinEdit(R::rHalftone);
    ASSERT_FALSE(pen().halftonePressureSetting.enabled);
    minHalftone->setFocus();
    minHalftone->selectAll();
    QTest::keyClicks(minHalftone, "35");
    EXPECT_EQ(pen().halftonePressureSetting.minScale, 35);
    EXPECT_TRUE(pen().halftonePressureSetting.enabled);
    EXPECT_TRUE(FFrame->rowCheckBox(R::rHalftone)->isChecked());
    EXPECT_TRUE(FEvents.empty());

    QSpinBox* minGradient = FFrame->rowMinEdit(R::rGradient);
    minGradient->setFocus();
    QTest::keyClick(minGradient, Qt::Key_Up);
    EXPECT_EQ(pen().gradientPressureSetting.minScale, 1);
    // The check box's reset, then the minimum's.
    EXPECT_EQ(FEvents, (std::vector<std::string>{"reset", "reset"}));
    FEvents.clear();

    QCheckBox* scale = FFrame->rowCheckBox(R::rBrushScale);
    QTest::mouseClick(scale, Qt::LeftButton, Qt::NoModifier, QPoint(6, scale->height() / 2));
    EXPECT_TRUE(pen().brushScalePressureSetting.enabled);
    EXPECT_EQ(FEvents, std::vector<std::string>{"reset"});
    FEvents.clear();
    QTest::mouseClick(scale, Qt::LeftButton, Qt::NoModifier, QPoint(6, scale->height() / 2));
    EXPECT_FALSE(pen().brushScalePressureSetting.enabled);
    EXPECT_EQ(FEvents, (std::vector<std::string>{"penTip", "brush", "reset"}));

    FFrame->pageControl->setCurrentIndex(1);
    FFrame->comboBoxEraser->setCurrentIndex(1);
    EXPECT_EQ(pen().eraserMode, TEraserMode::emErase);
    FFrame->comboBoxEraser->setCurrentIndex(0);
    EXPECT_EQ(pen().eraserMode, TEraserMode::emSecondColor);
}

// Settings changed elsewhere come in with their update event, without any
// handler running: the halftone row shows its own minimum and maximum.
TEST_F(TFramePenTabletSettingsTest, settingsChangedElsewhereAreShown) {
    pen().halftonePressureSetting = TPenPressureSetting{true, 12, 77};
    pen().modeScalePressureSetting = TPenPressureSetting{false, 30, 60};
    pen().eraserMode = TEraserMode::emErase;
    pen().useGradientHalftone = true;
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::uePenPressureSettings}));
    EXPECT_EQ(FFrame->rowMinEdit(R::rHalftone)->value(), 12);
    EXPECT_EQ(FFrame->rowMaxEdit(R::rHalftone)->value(), 77);
    EXPECT_TRUE(FFrame->rowCheckBox(R::rHalftone)->isChecked());
    EXPECT_EQ(FFrame->rowMinEdit(R::rModeScale)->value(), 30);
    EXPECT_FALSE(FFrame->rowCheckBox(R::rModeScale)->isChecked());
    EXPECT_EQ(FFrame->comboBoxEraser->currentIndex(), 1);
    EXPECT_TRUE(FFrame->checkBoxUseGradientHalftone->isChecked());
    EXPECT_TRUE(FEvents.empty());
    EXPECT_EQ(pen().modeScalePressureSetting, (TPenPressureSetting{false, 30, 60}));
}

// The brush-size row only for plain brushes, the animation row only for
// animated brushes (up to their frame count), the opacity row only with a
// project that has alpha.
TEST_F(TFramePenTabletSettingsTest, rowsFollowTheBrushAndTheProject) {
    TBitmapBrush& brush = *getCurrentBrush();
    ASSERT_TRUE(brush.createCircle(5, 5));
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(&brush));
    EXPECT_TRUE(FFrame->rowCheckBox(R::rBrushSize)->isEnabled());
    EXPECT_TRUE(FFrame->rowMinEdit(R::rBrushSize)->isEnabled());
    EXPECT_FALSE(FFrame->rowCheckBox(R::rAnimBrush)->isEnabled());
    // No project here.
    EXPECT_FALSE(FFrame->rowCheckBox(R::rOpacity)->isEnabled());

    ASSERT_TRUE(brush.resize(4, 4, 12, TPlaneTypeSet{TFrameContainerType::fctIndexedColor}));
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(&brush));
    EXPECT_FALSE(FFrame->rowCheckBox(R::rBrushSize)->isEnabled());
    EXPECT_FALSE(FFrame->rowMaxEdit(R::rBrushSize)->isEnabled());
    EXPECT_TRUE(FFrame->rowCheckBox(R::rAnimBrush)->isEnabled());
    EXPECT_EQ(FFrame->rowMaxEdit(R::rAnimBrush)->value(), 12);
    EXPECT_EQ(FFrame->rowMaxEdit(R::rAnimBrush)->maximum(), 12);
    EXPECT_EQ(FFrame->rowMinEdit(R::rAnimBrush)->maximum(), 12);
    EXPECT_EQ(pen().animBrushPressureSetting.maxScale, 12);
    QSpinBox* maxAnim = FFrame->rowMaxEdit(R::rAnimBrush);
    maxAnim->setFocus();
    QTest::keyClick(maxAnim, Qt::Key_Up);
    EXPECT_EQ(maxAnim->value(), 12);

    // A new brush puts the range's start back to 1 without turning the row on.
    FFrame->rowMinEdit(R::rAnimBrush)->setValue(5);
    FFrame->rowCheckBox(R::rAnimBrush)->setChecked(false);
    FEvents.clear();
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(&brush));
    EXPECT_EQ(FFrame->rowMinEdit(R::rAnimBrush)->value(), 1);
    EXPECT_EQ(pen().animBrushPressureSetting.minScale, 1);
    EXPECT_FALSE(pen().animBrushPressureSetting.enabled);
    EXPECT_EQ(FEvents, std::vector<std::string>{"reset"});
}

// ---------------------------------------------------------------------------
// On the real main window

class TPenTabletProgram : public qvtest::TMainWindowProgramTest {
protected:
    TPenTabletProgram() : TMainWindowProgramTest("qv_pentablet") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(32, 24, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, i, i));
        picture.setColorTable(colours);
        picture.fill(0);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TPenTabletProgram, thePenPageOfTheToolOptionsWindowEditsTheSettingsAndShowsThePressure) {
    bool pageShown = false;
    int barWidth = -1;
    TPenTabletSettings after;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TDlgToolOptions* window = getToolOptionsWindow();
                  ASSERT_NE(window, nullptr);
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
                  ASSERT_TRUE(qvtest::waitUntil([&] { return window->isVisible(); }, 3000));
                  window->resize(460, 320);
                  QTabBar* tabs = window->tabControlOverallEditSwitch;
                  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(5).center());
                  qvtest::waitFor(50);
                  TFramePenTabletSettings* frame = window->FFramePenTabletSettings;
                  ASSERT_NE(frame, nullptr);
                  pageShown = window->getCurrentSettingsElement() == frame && frame->isVisible();

                  // A round brush, whose size the pressure may steer.
                  ASSERT_TRUE(getCurrentBrush()->createCircle(3, 3));
                  processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(getCurrentBrush()));
                  // The brush size's maximum typed, the halftone row's box clicked.
                  QSpinBox* maxSize = frame->rowMaxEdit(R::rBrushSize);
                  // Keys reach the page while its window is the active one.
                  window->activateWindow();
                  qvtest::waitUntil([&] { return QApplication::activeWindow() == window; }, 2000);
                  maxSize->setFocus();
                  maxSize->selectAll();
                  QTest::keyClicks(maxSize, "12");
                  QCheckBox* dither = frame->rowCheckBox(R::rHalftone);
                  QTest::mouseClick(dither, Qt::LeftButton, Qt::NoModifier, QPoint(6, dither->height() / 2));
                  // The upper end of the range dragged to 70.
                  QWidget* range = frame->shapeSelectedPressureRangeBackground;
                  QTest::mousePress(range, Qt::LeftButton, Qt::NoModifier, QPoint(60 + R::kRangeInset, 6));
                  QMouseEvent move(QEvent::MouseMove, QPointF(70 + R::kRangeInset, 6),
                                   range->mapToGlobal(QPointF(70 + R::kRangeInset, 6)), Qt::NoButton,
                                   Qt::LeftButton, Qt::NoModifier);
                  QApplication::sendEvent(range, &move);
                  QTest::mouseRelease(range, Qt::LeftButton, Qt::NoModifier, QPoint(70 + R::kRangeInset, 6));
                  // The pen's pressure as the shared values report it.
                  getSharedGlobalUIValues()->penPressureChange(0.42);
                  qvtest::waitFor(30);
                  barWidth = frame->shapePressure->width();
                  after = appPresets.penTabletSettings;
              }),
              0);
    EXPECT_TRUE(pageShown);
    EXPECT_EQ(after.brushSizePressureSetting.maxScale, 12);
    EXPECT_TRUE(after.brushSizePressureSetting.enabled);
    EXPECT_TRUE(after.halftonePressureSetting.enabled);
    EXPECT_EQ(after.minPressure, 10);
    EXPECT_EQ(after.maxPressure, 70);
    EXPECT_EQ(barWidth, 42);
}

// ---------------------------------------------------------------------------

class TScreenshotPenTablet : public TFramePenTabletSettingsTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QV_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "no QV_SCREENSHOT_DIR";
        TFramePenTabletSettingsTest::SetUp();
    }
};

TEST_F(TScreenshotPenTablet, pressurePageAndEraserPage) {
    processAppEventNow(std::make_unique<TPenPressureChangeEvent>(0.63));
    QTest::qWait(100);
    const QDir folder(qEnvironmentVariable("QV_SCREENSHOT_DIR"));
    FFrame->grab().save(folder.filePath("pen-tablet-pressure.png"));
    FFrame->pageControl->setCurrentIndex(1);
    QTest::qWait(50);
    FFrame->grab().save(folder.filePath("pen-tablet-eraser.png"));
}

} // namespace penTabletFrameUiTest
