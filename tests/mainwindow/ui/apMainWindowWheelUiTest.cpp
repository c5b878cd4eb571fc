// The mouse wheel in the real main window of runProgram, on Qt's offscreen
// platform: wheel turns delivered as the window system delivers them (to
// the widget under the mouse, passed up to its parents while none takes
// them) zoom the work view, resize the brush and step the drawing colour as
// the stored preferences choose.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/ui/apDlgNotification.h"
#include "appframe/ui/apProgramMain.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apMouseWheelProcessing.h"
#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"

// A named namespace: the test programs compile several files as one.
namespace wheeluitest {

namespace fs = std::filesystem;
using namespace qv;
using qvtest::waitFor;
using qvtest::waitUntil;

constexpr int kWidth = 64;
constexpr int kHeight = 40;

// A wheel turn as the window system delivers it: to the widget, and on to
// its parents while none of them takes it.
void turnWheel(QWidget* widget, QPoint at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButtons buttons = Qt::NoButton) {
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), buttons,
                      modifiers, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(widget, &event);
}

QPoint canvasPoint(TDrawingAreaFrame* view, double x, double y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x, y));
    return QPoint(c.x, c.y);
}

TFloatPoint projectUnder(TDrawingAreaFrame* view, QPoint at) {
    return view->canvasToProject(TPoint{at.x(), at.y()});
}

QString shownNotifications() {
    QString texts;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* banner = qobject_cast<TDlgNotification*>(window); banner && banner->isVisible())
            texts += banner->textArea->text() + QLatin1Char('\n');
    return texts;
}

class TMainWindowWheelTest : public qvtest::TScratchFolderTest {
protected:
    TMainWindowWheelTest() : TScratchFolderTest("qv_wheel") {}
    void SetUp() override {
        ::chmod(FFolder.c_str(), 0700);
        fs::create_directories(FFolder / "docs");
        FDocs.set((FFolder / "docs").string());
        FConfig.set((FFolder / "config").string());
        TSettingsStore::resetGlobal();
        writeSettingsInteger("Preferences", "showSplashScreen", 0);
        writeSettingsInteger("Preferences", "showStartupTips", 0);
        writeSettingsInteger("Preferences", "checkForUpdates", 0);
        writeSettingsInteger("Preferences", "NewOnStartup", 0);
        FOptions.socketPath = FFolder / "instance.socket";
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture.setPixel(x, y, uint((x + y) % 16));
        FPicture = (FFolder / "sprite.png").string();
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
    void TearDown() override { TSettingsStore::resetGlobal(); }

    // Runs the program with the picture on the command line; the body runs
    // once the picture is the current project and its view shows.
    int runWithPicture(const std::function<void(TMainForm&, TProject&, TDrawingAreaFrame*)>& body) {
        FOptions.onMainWindowShown = [&](TMainForm& form) {
            QTimer::singleShot(0, &form, [&] {
                form.resize(1100, 700);
                TDrawingAreaFrame* view = form.getProjects().getWorkView();
                if (waitUntil(
                        [&] {
                            return form.isPostStartUpDone() && getCurrentProject() != nullptr &&
                                   view->isVisible();
                        },
                        20000)) {
                    waitFor(100);
                    body(form, *getCurrentProject(), view);
                } else {
                    ADD_FAILURE() << "the picture did not open";
                }
                QApplication::exit(0);
            });
        };
        return runProgram({FPicture}, FOptions);
    }

    qvtest::TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    TProgramOptions FOptions;
    std::string FPicture;
};

// The plain wheel zooms at the mouse, keeping the pixel under it; a
// touch-pad's thirds of a notch add up to one step.
TEST_F(TMainWindowWheelTest, theWheelZoomsAtTheMouseAndPartialTurnsAddUp) {
    std::vector<float> zooms;
    std::vector<TFloatPoint> under;
    EXPECT_EQ(runWithPicture([&](TMainForm&, TProject&, TDrawingAreaFrame* view) {
                  QWidget* box = view->getPaintBox();
                  const QPoint at = canvasPoint(view, kWidth / 3 + 0.5, kHeight / 3 + 0.5);
                  auto record = [&] {
                      zooms.push_back(view->getZoomFactor());
                      under.push_back(projectUnder(view, at));
                  };
                  record();
                  turnWheel(box, at, 120);
                  record();
                  turnWheel(box, at, 40);
                  turnWheel(box, at, 40);
                  record();
                  turnWheel(box, at, 40);
                  record();
                  // A turn back drops the part left over, then counts on its own.
                  turnWheel(box, at, 60);
                  turnWheel(box, at, -60);
                  record();
                  turnWheel(box, at, -60);
                  record();
              }),
              0);
    ASSERT_EQ(zooms.size(), 6u);
    EXPECT_GT(zooms[1], zooms[0]);
    EXPECT_EQ(zooms[2], zooms[1]);
    EXPECT_GT(zooms[3], zooms[2]);
    EXPECT_EQ(zooms[4], zooms[3]);
    EXPECT_LT(zooms[5], zooms[4]);
    for (size_t i = 1; i < under.size(); ++i) {
        EXPECT_EQ(int(std::floor(under[i].Fx)), int(std::floor(under[0].Fx))) << i;
        EXPECT_EQ(int(std::floor(under[i].Fy)), int(std::floor(under[0].Fy))) << i;
    }
}

// With Ctrl set to the brush size, Ctrl and the wheel grow the brush the box
// shows; three notches at once grow it by a tenth of its size each.
TEST_F(TMainWindowWheelTest, ctrlAndTheWheelResizeTheBrush) {
    writeSettingsInteger("Preferences", "mouseWheelOptionCtrl", int(TMouseWheelOptions::mwoBrushSize));
    std::vector<int> widths, heights, boxes;
    float zoomBefore = 0, zoomAfter = 0;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject&, TDrawingAreaFrame* view) {
                  QWidget* box = view->getPaintBox();
                  const QPoint at = canvasPoint(view, kWidth / 2, kHeight / 2);
                  auto record = [&] {
                      widths.push_back(getCurrentBrush()->getWidth());
                      heights.push_back(getCurrentBrush()->getHeight());
                      boxes.push_back(form.spinEditBrushSize->value());
                  };
                  zoomBefore = view->getZoomFactor();
                  record();
                  turnWheel(box, at, -120, Qt::ControlModifier);
                  record();
                  turnWheel(box, at, 120, Qt::ControlModifier);
                  record();
                  // The user types 20 into the size box. (A click would open
                  // its pop-up track bar, which keeps the wheel while it
                  // shows; Return would press the window's default button.)
                  form.spinEditBrushSize->setFocus();
                  QTest::keyClick(form.spinEditBrushSize, Qt::Key_A, Qt::ControlModifier);
                  QTest::keyClicks(form.spinEditBrushSize, QStringLiteral("20"));
                  waitFor(50);
                  record();
                  turnWheel(box, at, 360, Qt::ControlModifier);
                  waitFor(50);
                  record();
                  zoomAfter = view->getZoomFactor();
              }),
              0);
    // The window starts with a 1 x 1 tip: it does not shrink, and grows to 2 x 2.
    EXPECT_EQ(widths, (std::vector<int>{1, 1, 2, 20, 26}));
    EXPECT_EQ(heights, (std::vector<int>{1, 1, 2, 20, 26}));
    EXPECT_EQ(boxes, (std::vector<int>{1, 1, 2, 20, 26}));
    EXPECT_EQ(zoomAfter, zoomBefore);
}

// Ten zoom-and-centre steps without moving the mouse keep centring the
// project point that was under the mouse at the first step.
TEST_F(TMainWindowWheelTest, zoomAndCentreStepsStayAroundTheFirstPoint) {
    writeSettingsInteger("Preferences", "mouseWheelOption", int(TMouseWheelOptions::mwoZoomAndCenter));
    TFloatPoint first;
    std::vector<TFloatPoint> centres;
    std::vector<float> zooms;
    EXPECT_EQ(runWithPicture([&](TMainForm&, TProject&, TDrawingAreaFrame* view) {
                  QWidget* box = view->getPaintBox();
                  const QPoint at = canvasPoint(view, kWidth / 4 + 0.5, kHeight / 4 + 0.5);
                  first = projectUnder(view, at);
                  zooms.push_back(view->getZoomFactor());
                  for (int i = 0; i < 10; ++i) {
                      turnWheel(box, at, 120);
                      centres.push_back(view->getZoomCenter());
                      zooms.push_back(view->getZoomFactor());
                  }
              }),
              0);
    ASSERT_EQ(centres.size(), 10u);
    EXPECT_GT(zooms.back(), zooms.front() * 4);
    for (size_t i = 0; i < centres.size(); ++i) {
        EXPECT_NEAR(centres[i].Fx, first.Fx, 1.0) << "step " << i;
        EXPECT_NEAR(centres[i].Fy, first.Fy, 1.0) << "step " << i;
    }
}

// The window's hook: a turn that no control took steps the colour (Shift set
// to colour steps); a turn that comes from a control with a wheel of its own,
// or with the middle button held, is left alone and not taken. The brush
// container action, the default for Shift, finds nothing to take from the
// empty container and leaves the brush alone without a word.
TEST_F(TMainWindowWheelTest, theWindowsHookTakesOnlyTurnsThatNoControlHandles) {
    std::vector<int> colours;
    std::vector<bool> taken;
    float zoomBefore = 0, zoomAfter = 0;
    QString banners;
    bool spinBoxHandles = false, labelHandles = true, brushKept = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject&, TDrawingAreaFrame* view) {
                  TSharedGlobalUIValues& values = *getSharedGlobalUIValues();
                  QWidget* box = view->getPaintBox();
                  const QPoint onCanvas = canvasPoint(view, kWidth / 2, kHeight / 2);
                  zoomBefore = view->getZoomFactor();
                  // The default Shift action has nothing to take from.
                  const int32_t brushWidth = getCurrentBrush()->getWidth();
                  turnWheel(box, onCanvas, 120, Qt::ShiftModifier);
                  brushKept = getCurrentBrush()->getWidth() == brushWidth;
                  waitFor(100);
                  banners = shownNotifications();

                  preferences.mouseWheelOptionShift = TMouseWheelOptions::mwoSwitchColor;
                  values.setForegroundDrawingColor(255);
                  auto sendToWindow = [&](QWidget* over, int delta, Qt::MouseButtons buttons) {
                      const QPoint at = over->mapTo(&form, over->rect().center());
                      QWheelEvent event(QPointF(at), QPointF(form.mapToGlobal(at)), QPoint(),
                                        QPoint(0, delta), buttons, Qt::ShiftModifier, Qt::NoScrollPhase,
                                        false);
                      QApplication::sendEvent(&form, &event);
                      taken.push_back(event.isAccepted());
                      colours.push_back(values.getForegroundDrawingColor());
                  };
                  sendToWindow(form.StatusLabel, 120, Qt::NoButton);
                  sendToWindow(form.StatusLabel, -120, Qt::MiddleButton);
                  sendToWindow(form.spinEditBrushSize, -120, Qt::NoButton);
                  sendToWindow(form.StatusLabel, -16 * 120, Qt::NoButton);
                  // Over the canvas with the middle button held: nothing.
                  turnWheel(box, onCanvas, 120, Qt::NoModifier, Qt::MiddleButton);
                  colours.push_back(values.getForegroundDrawingColor());
                  zoomAfter = view->getZoomFactor();
                  spinBoxHandles = handlesWheelItself(form.spinEditBrushSize, &form);
                  labelHandles = handlesWheelItself(form.StatusLabel, &form);
              }),
              0);
    EXPECT_FALSE(banners.contains(QStringLiteral("brush container"))) << banners.toStdString();
    EXPECT_TRUE(brushKept);
    // 255 + 1 wraps to 0; 0 - 16 wraps to 240.
    EXPECT_EQ(colours, (std::vector<int>{0, 0, 0, 240, 240}));
    EXPECT_EQ(taken, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(zoomAfter, zoomBefore);
    EXPECT_TRUE(spinBoxHandles);
    EXPECT_FALSE(labelHandles);
}

// Qt on X11 delivers Alt and the wheel as a sideways turn: with Alt held it
// counts as the wheel's own; without Alt a sideways turn is no wheel turn.
TEST(TMainWindowWheelEvent, altAndASidewaysTurnCountAsTheWheel) {
    auto turnOf = [](QPoint angle, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
        QWheelEvent event(QPointF(5, 6), QPointF(105, 206), QPoint(), angle, buttons, modifiers,
                          Qt::NoScrollPhase, false);
        return wheelTurnOf(event);
    };
    using S = TShiftStateItem;
    const TMouseWheelTurn alt = turnOf(QPoint(-120, 0), Qt::AltModifier, Qt::NoButton);
    EXPECT_EQ(alt.delta, -120);
    EXPECT_TRUE(alt.state == TShiftState({S::ssAlt}));
    EXPECT_EQ(turnOf(QPoint(120, 0), Qt::NoModifier, Qt::NoButton).delta, 0);
    EXPECT_EQ(turnOf(QPoint(120, 40), Qt::AltModifier, Qt::NoButton).delta, 40);
    const TMouseWheelTurn held =
        turnOf(QPoint(0, 40), Qt::ShiftModifier | Qt::ControlModifier, Qt::MiddleButton);
    EXPECT_EQ(held.delta, 40);
    EXPECT_TRUE(held.state == TShiftState({S::ssShift, S::ssCtrl, S::ssMiddle}));
    EXPECT_EQ(held.screenPos.x, 105);
    EXPECT_EQ(held.screenPos.y, 206);
}

} // namespace wheeluitest
