// The tool options window in the real program: shown from the Options menu,
// following the tool picked in the toolbox, and a switch clicked in its frame
// changing how the next stroke on the canvas is drawn. Under Xvfb the window
// is photographed for several tools and on the control tab
// (scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apFileUtils.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvToolTestDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/suMathLib.h"
#include "toolwindows/ui/apDlgFormulaSettings.h"
#include "toolwindows/ui/apDlgPatternDrawSettings.h"
#include "toolwindows/ui/apDlgStereoDrawSettings.h"
#include "toolwindows/ui/apDlgToolOptions.h"
#include "toolwindows/ui/apFramePaintModeOptions.h"
#include "toolwindows/ui/apHalftonePatternZoomWindow.h"
#include "toolwindows/ui/apToolSettingsFrames.h"

using namespace qv;

namespace qvtest_tool_options_main_window {

using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

constexpr int kWidth = 48;
constexpr int kHeight = 32;
constexpr uint8_t kPaper = 200;
constexpr uint8_t kInk = 9;

// Reads the selected frame's indexed-colour plane row by row, so pixel (x, y) lands at index y *
// width + x. The expected picture in the halftone test is indexed the same way, which lets whole
// vectors be compared with ==.
std::vector<uint8_t> pixelsOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// A staircase with elbows: right, down, right, down, pixel by pixel.
std::vector<TPoint> strokePath() {
    // Builds 13 points from (4,4) to (10,10): x runs 5..7, then y 5..7, then x 8..10, then y
    // 8..10. The elbows at (7,4), (7,7) and (10,7) are where two legs meet at a right angle.
    std::vector<TPoint> path;
    TPoint at{4, 4};
    path.push_back(at);
    for (int leg = 0; leg < 4; ++leg)
        for (int step = 0; step < 3; ++step) {
            if (leg % 2 == 0)
                ++at.x;
            else
                ++at.y;
            path.push_back(at);
        }
    return path;
}

// Aims at the pixel's centre (x + 0.5, y + 0.5) rather than its corner, so the canvas point maps
// back into that pixel. modelStroke feeds the model the same centres.
QPoint canvasPoint(TDrawingAreaFrame* view, TPoint at) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(at.x + 0.5, at.y + 0.5));
    return QPoint(c.x, c.y);
}

// Moves to the first point before pressing, so the press arrives with the pointer already there.
// Each later point is a separate move with a 5 ms wait, giving the event loop a chance to handle
// every step of the staircase. The 80 ms after release gives the program time to finish the stroke
// before pixelsOf reads the frame.
void drawStroke(TDrawingAreaFrame* view) {
    QWidget* box = view->getPaintBox();
    const std::vector<TPoint> path = strokePath();
    QTest::mouseMove(box, canvasPoint(view, path.front()));
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, path.front()));
    for (size_t i = 1; i < path.size(); ++i) {
        QTest::mouseMove(box, canvasPoint(view, path[i]));
        waitFor(5);
    }
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, path.back()));
    waitFor(80);
}

// The same stroke drawn by the model alone: the continuous freehand tool fed
// the same positions on a picture of the same size and colour.
std::vector<uint8_t> modelStroke(bool pixelPerfect, TPaintMode paintMode) {
    // Changes the global continuous-painting settings and restores them afterwards. The inner
    // block ends the driver's life before that restore happens. The brush is set as in
    // TToolOptionsProgram::runWithPicture, a 1x1 rectangle in kInk, so the model and the program
    // draw with the same brush.
    const TContinuousPaintingSettings saved = continuousPaintingSettings;
    continuousPaintingSettings.pixelPerfectDrawingEnabled = pixelPerfect;
    std::vector<uint8_t> result;
    {
        qvtest::TToolTestDriver driver(kWidth, kHeight);
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(kInk, 0);
        driver.framework().setPaintMode(paintMode);
        driver.project().getSelectedFramePlane()->fill(kPaper);
        driver.project().backupActiveFrameData();
        driver.select(T::tlPaintContinuous);
        std::vector<TFloatPoint> path;
        // Uses the same +0.5 pixel centres as canvasPoint, so both strokes pass through identical
        // positions.
        for (const TPoint& at : strokePath())
            path.push_back(TFloatPoint::from(at.x + 0.5, at.y + 0.5));
        driver.drag(path);
        result = pixelsOf(driver.project());
    }
    continuousPaintingSettings = saved;
    return result;
}

// Returns tlUndefined when the manager has no active tool, so a missing tool fails the comparison
// instead of dereferencing null.
T activeTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : T::tlUndefined;
}

// Holds results gathered inside the program run, which the test checks after the run returns. The
// defaults are chosen to fail: itemCheckedBefore starts true and the others start false or empty.
// If an ASSERT inside showFromMenuPickFreehandAndDraw returns early, the untouched fields still
// fail their expectations.
struct TRun {
    bool itemEnabled = false, itemCheckedBefore = true, windowShown = false, itemCheckedAfter = false;
    T toolPicked = T::tlUndefined;
    bool continuousFrameShown = false, pixelPerfectOn = false;
    TPaintMode paintMode = TPaintMode::PMPaint;
    std::vector<uint8_t> before, after;
    bool hiddenAgain = false, itemUncheckedAgain = false;
};

class TToolOptionsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TToolOptionsProgram() : TMainWindowProgramTest("qv_tooloptions") {}
    // Writes FPicture as a kWidth x kHeight indexed PNG filled with kPaper before the program
    // loads it. The program must then load a picture whose pixels are all kPaper, which the first
    // test asserts.
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        // Red is i and green is 255 - i, so all 256 entries are distinct colours and every index
        // from 0 to 255 is valid.
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        picture.fill(kPaper);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
        // The default halftone pattern of the user's pattern folder: a ramp
        // of greys, which dithers at every level.
        const std::string convert = qvtest::findProgram("convert");
        ASSERT_FALSE(convert.empty()) << "ImageMagick's convert is needed";
        const std::string pattern = (getPatternsFolder() / "Ordered Dither (Bayer 8x8).png").string();
        ASSERT_EQ(
            qvtest::runProgram(convert, {"-size", "16x16", "gradient:black-white", "-rotate", "90", pattern}),
            0);
    }
    // Sets the same 1x1 kInk brush as modelStroke before each body. It passes on the base class's
    // return value, which the tests expect to be 0.
    int runWithPicture(const std::function<void(TMainForm&, TProject&)>& body) {
        return TMainWindowProgramTest::runWithPicture([&](TMainForm& form) {
            getCurrentBrush()->createRectangle(1, 1);
            getCurrentBrush()->setColors(kInk, 0);
            body(form, *getCurrentProject());
        });
    }
};

// The order is fixed. It records the menu item's state, shows the window from the menu, and
// switches tool. It then checks the frame, clicks the switch, and draws. Finally it hides the
// window again through the same entry. Each step's outcome goes into run instead of being asserted
// here.
void showFromMenuPickFreehandAndDraw(TMainForm& form, TProject& project, TRun& run) {
    QAction* item = form.findAction("miShowToolOptions");
    ASSERT_NE(item, nullptr);
    run.itemEnabled = item->isEnabled();
    run.itemCheckedBefore = item->isChecked();
    TDlgToolOptions* window = getToolOptionsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
    // Waits up to 3000 ms for the window to appear. A timeout leaves windowShown false rather than
    // stopping the sequence.
    run.windowShown = waitUntil([&] { return window->isVisible(); }, 3000);
    run.itemCheckedAfter = item->isChecked();

    // Another tool first, so that the toolbox click is a real switch.
    TToolbox* toolbox = form.getToolbox();
    ASSERT_NE(toolbox, nullptr);
    QTest::mouseClick(toolbox->button(B::btnLineTools), Qt::LeftButton);
    waitFor(30);
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    run.toolPicked = activeTool();
    TFrameContinuousPaintSettings* frame = window->FFrameContinuousPaintSettings;
    // Both conditions are needed: the window must report the continuous-paint frame as its current
    // element, and that frame must actually be visible.
    run.continuousFrameShown = window->getCurrentSettingsElement() == frame && frame->isVisible();
    QCheckBox* pixelPerfect = frame->checkBoxPixelPerfectDrawing;
    // Clicks 6 px from the left edge at half height, on the check indicator, rather than at the
    // widget's centre where QTest clicks by default.
    QTest::mouseClick(pixelPerfect, Qt::LeftButton, Qt::NoModifier, QPoint(6, pixelPerfect->height() / 2));
    // Checks both the global setting and the box, so the result shows the click reached the
    // settings and not just the widget.
    run.pixelPerfectOn = continuousPaintingSettings.pixelPerfectDrawingEnabled && pixelPerfect->isChecked();
    // Records the program's paint mode so the model stroke is drawn in that same mode, whatever it
    // is by default.
    run.paintMode = getDrawingFramework()->getPaintMode();

    run.before = pixelsOf(project);
    drawStroke(form.getProjects().getWorkView());
    run.after = pixelsOf(project);

    // Choosing the same entry a second time toggles the window off and should uncheck the item.
    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
    run.hiddenAgain = waitUntil([&] { return !window->isVisible(); }, 3000);
    run.itemUncheckedAgain = !item->isChecked();
}

TEST_F(TToolOptionsProgram, pixelPerfectSwitchedOnInTheWindowShapesTheNextFreehandStroke) {
    TRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  showFromMenuPickFreehandAndDraw(form, project, run);
              }),
              0);
    EXPECT_TRUE(run.itemEnabled);
    EXPECT_FALSE(run.itemCheckedBefore);
    EXPECT_TRUE(run.windowShown);
    EXPECT_TRUE(run.itemCheckedAfter);
    EXPECT_EQ(run.toolPicked, T::tlPaintContinuous);
    EXPECT_TRUE(run.continuousFrameShown);
    EXPECT_TRUE(run.pixelPerfectOn);
    // Asserts the untouched picture first: all 48 * 32 = 1536 pixels must be kPaper. Only then
    // does the stroke comparison mean something.
    ASSERT_EQ(run.before, std::vector<uint8_t>(size_t(kWidth) * kHeight, kPaper));
    // modelStroke runs after the program run has ended. It changes the global brush and settings,
    // which can no longer affect the program's stroke.
    const std::vector<uint8_t> expected = modelStroke(true, run.paintMode);
    EXPECT_EQ(run.after, expected);
    // The switch mattered: without it the elbows stay.
    EXPECT_NE(expected, modelStroke(false, run.paintMode));
    EXPECT_TRUE(run.hiddenAgain);
    EXPECT_TRUE(run.itemUncheckedAgain);
}

// Registers a handler on owner before the click that opens the box. Once the box is modal, that
// click only returns after the box closes. When the active modal widget is a QMessageBox, the
// handler copies its text (only if text is non-null) and closes it with Ok.
void answerNextMessageBox(QObject* owner, std::string* text) {
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [text](QWidget* window) {
            auto* box = static_cast<QMessageBox*>(window);
            if (text != nullptr) *text = box->text().toStdString();
            box->done(QMessageBox::Ok);
        });
}

// The -1 defaults mark values that were never read. For example, stereoOffset stays -1 when the
// project has no stereo processor, which fails the expectation of 21.
struct THalftoneRun {
    bool paintModeTabShown = false;
    int32_t slot = -1, level = -1, levelBefore = -1;
    TPaintMode paintMode = TPaintMode::PMPaint;
    std::vector<uint8_t> after, expected;
    bool patternLoaded = false;
    std::string formulaError;
    bool formulaDialogStayedOpen = false;
    bool formulaUnchanged = false;
    bool patternDialogShown = false, stereoDialogShown = false;
    int32_t stereoOffset = -1;
};

// The paint-mode tab: a slot clicked and a level typed, then a stroke with
// the halftone paint mode chosen from the menu; the formula dialog opened
// from the tab and cancelled after a failed check; the pattern-draw and
// stereo-draw dialogs from the Processing menu.
void drawHalftoneFromThePaintModeTab(TMainForm& form, TProject& project, THalftoneRun& run) {
    TDlgToolOptions* window = getToolOptionsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 3000));
    TToolbox* toolbox = form.getToolbox();
    QTest::mouseClick(toolbox->button(B::btnLineTools), Qt::LeftButton);
    waitFor(30);
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    QTabBar* tabs = window->tabControlOverallEditSwitch;
    // Tab 1 is the paint-mode tab; the next lines check this through FFramePaintModeOptions.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    TFramePaintModeOptions* frame = window->FFramePaintModeOptions;
    ASSERT_NE(frame, nullptr);
    run.paintModeTabShown = window->getCurrentSettingsElement() == frame && frame->isVisible();
    // Slot 2 of the strip, level 100 typed.
    QTest::mouseClick(frame->imageHalftonePatterns, Qt::LeftButton, Qt::NoModifier,
                      QPoint(2 * (frame->imageHalftonePatterns->width() / 8) + 5, 10));
    QSpinBox* level = frame->spinEditHalftoneScale;
    // Raised to 100 with the edit's up arrow (from the slot's 80).
    QStyleOptionSpinBox arrows;
    arrows.initFrom(level);
    arrows.subControls = QStyle::SC_SpinBoxUp;
    arrows.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QPoint up =
        level->style()->subControlRect(QStyle::CC_SpinBox, &arrows, QStyle::SC_SpinBoxUp, level).center();
    run.levelBefore = level->value();
    // Clicks once per unit still missing. From a starting level of 80, that is 20 clicks up to
    // 100. No clicks happen if the level is already 100 or more, and the 256 cap bounds the loop.
    for (int click = 0; click < 100 - run.levelBefore && click < 256; ++click)
        QTest::mouseClick(level, Qt::LeftButton, Qt::NoModifier, up);
    TPaintModeSettings* settings = getPaintModeSettings();
    // Slot and level are read from the paint-mode settings, not from the widgets, to show the
    // clicks reached the settings.
    run.slot = settings->halftonePatternSlot;
    run.level = settings->getActiveHalfToneLevel256();
    // The halftone mode is chosen only after the level is set, so the stroke uses the final level.
    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miPaintMode", "miPaintModeHalftone"}));
    run.paintMode = getDrawingFramework()->getPaintMode();

    drawStroke(form.getProjects().getWorkView());
    run.after = pixelsOf(project);
    // What the halftone paint mode puts on the stroke's pixels: the brush's
    // colour where the pattern is set at the level, else the background
    // drawing colour; the rest of the picture stays.
    const THalftonePattern& pattern = settings->halftonePattern->getPattern();
    run.patternLoaded = !pattern.isEmpty();
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    run.expected.assign(size_t(kWidth) * kHeight, kPaper);
    // The weight is sampled at level / 256; for level 100 that is 100 / 256, about 0.39. A weight
    // of exactly 1 marks the brush colour; any other weight marks the background drawing colour.
    for (const TPoint& at : strokePath())
        run.expected[size_t(at.y) * kWidth + size_t(at.x)] = uint8_t(
            pattern.getWeight(at.x, at.y, run.level / 256.0) == 1 ? getCurrentBrush()->getColor()
                                                                  : values->getBackgroundDrawingColor());

    // The formula dialog from the tab: a failed check, then Cancel.
    TMathLib* library = getMathLib();
    ASSERT_NE(library, nullptr);
    // A formula of the user's own first (the built-in ones cannot be edited).
    qvtest::answerWhenShown(
        &form, [] { return qobject_cast<TDlgFormulaSettings*>(QApplication::activeModalWidget()); },
        [](QWidget* shown) {
            auto* dialog = static_cast<TDlgFormulaSettings*>(shown);
            QTest::keyClicks(dialog->editTitle, QStringLiteral("Mine"));
            QTest::keyClicks(dialog->editFormulaIndexed, QStringLiteral("255 - a"));
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        });
    QTest::mouseClick(frame->btnAddFormula, Qt::LeftButton);
    ASSERT_NE(library->getFormula(), nullptr);
    ASSERT_EQ(library->getFormula()->title, "Mine");
    // A copy of the formula is kept so the failed edit below can be shown to leave it unchanged.
    const TFormula before = *library->getFormula();
    qvtest::answerWhenShown(
        &form, [] { return qobject_cast<TDlgFormulaSettings*>(QApplication::activeModalWidget()); },
        [&run](QWidget* shown) {
            auto* dialog = static_cast<TDlgFormulaSettings*>(shown);
            // The text is cleared first so the invalid expression replaces "255 - a" rather than
            // being appended to it. The message-box handler is registered on the dialog before OK
            // is clicked. The check fails, so the dialog must still be visible afterwards, and
            // Cancel then closes it.
            dialog->editFormulaIndexed->clear();
            QTest::keyClicks(dialog->editFormulaIndexed, QStringLiteral("a + * b"));
            answerNextMessageBox(dialog, &run.formulaError);
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            run.formulaDialogStayedOpen = dialog->isVisible();
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        });
    QTest::mouseClick(frame->btnEditFormula, Qt::LeftButton);
    run.formulaUnchanged = *library->getFormula() == before;

    // Processing > pattern drawing settings, cancelled; stereo settings, OK.
    qvtest::answerWhenShown(
        &form, [] { return qobject_cast<TDlgPatternDrawSettings*>(QApplication::activeModalWidget()); },
        [&run](QWidget* shown) {
            run.patternDialogShown = true;
            QTest::mouseClick(static_cast<TDlgPatternDrawSettings*>(shown)->Button2, Qt::LeftButton);
        });
    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miProcessing", "miPatternDrawSettings"}));
    // The 50 ms wait lets the dialog's handler finish before the next one is registered.
    waitFor(50);
    qvtest::answerWhenShown(
        &form, [] { return qobject_cast<TDlgStereoDrawSettings*>(QApplication::activeModalWidget()); },
        [&run](QWidget* shown) {
            auto* dialog = static_cast<TDlgStereoDrawSettings*>(shown);
            run.stereoDialogShown = true;
            // The focus and select-all make the typed "21" replace the current offset instead of
            // adding to it.
            dialog->SpinEditStereoDrawingOffset->setFocus();
            dialog->SpinEditStereoDrawingOffset->selectAll();
            QTest::keyClicks(dialog->SpinEditStereoDrawingOffset, QStringLiteral("21"));
            QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
        });
    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miProcessing", "miStereoDrawSettings"}));
    waitFor(50);
    // The offset is read back from the project's stereo processor, so it shows the OK reached the
    // project.
    if (const TStereoDrawProcessor* stereo = project.getStereoDrawProcessor())
        run.stereoOffset = stereo->getSettings().baseOffset;
}

TEST_F(TToolOptionsProgram, aHalftoneLevelSetInThePaintModeTabShapesTheNextHalftoneStroke) {
    THalftoneRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  drawHalftoneFromThePaintModeTab(form, project, run);
              }),
              0);
    EXPECT_TRUE(run.paintModeTabShown);
    // Slot 2 is the slot that the click at 2 * (width / 8) + 5 landed in.
    EXPECT_EQ(run.slot, 2);
    // The slot's own level came into the edit, and the arrow clicks raised it.
    EXPECT_EQ(run.levelBefore, 2 * 32 + 16);
    EXPECT_EQ(run.level, 100);
    EXPECT_EQ(run.paintMode, TPaintMode::PMHalftone);
    ASSERT_TRUE(run.patternLoaded);
    EXPECT_EQ(run.after, run.expected);
    // The level matters: the stroke holds both of the pattern's colours.
    EXPECT_NE(std::count(run.expected.begin(), run.expected.end(), kInk), 0);
    EXPECT_NE(std::count_if(run.expected.begin(), run.expected.end(),
                            [](uint8_t pixel) { return pixel != kInk && pixel != kPaper; }),
              0);
    // A non-empty text means the failed check showed a message box and answerNextMessageBox read
    // it.
    EXPECT_FALSE(run.formulaError.empty());
    EXPECT_TRUE(run.formulaDialogStayedOpen);
    EXPECT_TRUE(run.formulaUnchanged);
    EXPECT_TRUE(run.patternDialogShown);
    EXPECT_TRUE(run.stereoDialogShown);
    EXPECT_EQ(run.stereoOffset, 21);
}

// Under Xvfb: the window for several tools and on the control tab.
class TScreenshotToolOptions : public TToolOptionsProgram {
protected:
    // Skips before the base SetUp runs, so on any platform other than xcb no picture or pattern
    // file is written.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TToolOptionsProgram::SetUp();
    }
};

// Uses QV_SCREENSHOT_DIR when it is set, otherwise the current folder. It creates the folder if
// needed and returns the full path to the named file.
QString screenshotFile(const QString& name) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

TEST_F(TScreenshotToolOptions, theWindowForLineSprayPickupMoveCanvasTheControlAndPaintModeTabsAndItsDialogs) {
    std::vector<QString> shots;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form, TProject&) {
            // A fixed form size and position, with the options window placed beside the form, give
            // every run the same layout. expectAllWindowsOnScreen checks that nothing falls
            // outside the screen.
            form.resize(900, 600);
            qvtest::placeOnScreen(form, QPoint(0, 0));
            TDlgToolOptions* window = getToolOptionsWindow();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
            ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 3000));
            window->resize(430, 240);
            qvtest::placeBeside(*window, form);
            waitFor(200);
            qvtest::expectAllWindowsOnScreen();
            // Grabs the screen area under the window's frame geometry, which includes the title
            // bar, after a 150 ms wait for repainting. Each saved path is added to shots so the
            // end of the test can check that the file exists.
            auto shoot = [&](const QString& name) {
                waitFor(150);
                const QRect area = window->frameGeometry();
                const QImage image = QGuiApplication::primaryScreen()
                                         ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                         .toImage();
                const QString file = screenshotFile(name);
                EXPECT_TRUE(image.save(file));
                shots.push_back(file);
            };
            const std::pair<T, const char*> tools[] = {
                {T::tlline, "tooloptions-line.png"},
                {T::tlSpray, "tooloptions-spray.png"},
                {T::tlRectangularBrushPickup, "tooloptions-pickup.png"},
                {T::tlMoveCanvas, "tooloptions-movecanvas.png"}};
            for (const auto& [tool, name] : tools) {
                // A tool the manager knows is activated through it. Otherwise the window is sent
                // the teToolChanged event directly, so it still switches to that tool's page.
                if (getToolManager()->findTool(tool) != nullptr) {
                    getToolManager()->setActiveTool(tool);
                    EXPECT_EQ(activeTool(), tool);
                } else {
                    // A tool still being built: the change the manager would announce.
                    processAppEventNow(std::make_unique<TToolEvent>(
                        TToolEventElementsSet{TToolEventElements::teToolChanged}, tool));
                }
                shoot(QString::fromLatin1(name));
            }
            QTabBar* tabs = window->tabControlOverallEditSwitch;
            // Tab 4 is the control tab, confirmed by FFrameMouseControl becoming the current
            // element.
            QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(4).center());
            EXPECT_EQ(window->getCurrentSettingsElement(), window->FFrameMouseControl);
            shoot(QStringLiteral("tooloptions-control.png"));

            // The paint-mode tab with the zoom window under the strip.
            QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
            TFramePaintModeOptions* paintMode = window->FFramePaintModeOptions;
            EXPECT_EQ(window->getCurrentSettingsElement(), paintMode);
            QWidget* strip = paintMode->imageHalftonePatterns;
            // Two drawing colours that differ in the sprite's palette, and
            // the fourth slot chosen.
            getSharedGlobalUIValues()->setForegroundDrawingColor(255);
            getSharedGlobalUIValues()->setBackgroundDrawingColor(0);
            processAppEventNow(std::make_unique<TUiUpdateEvent>(
                TUiUpdateElementsSet{TUiUpdateElements::ueForegroundColorSelector}));
            // Here the x position is 3 * width / 8 + 4, which lands 4 px into slot 3. For a 400 px
            // strip that gives x = 154, inside slot 3's range of 150 to 199. The click selects the
            // slot. The strip's enter and move handlers are also called directly with the same x,
            // and the test then waits for the zoom window to appear.
            QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(3 * strip->width() / 8 + 4, 10));
            QTest::mouseMove(strip, QPoint(3 * strip->width() / 8 + 4, 10));
            paintMode->stripMouseEnter();
            paintMode->stripMouseMove(3 * strip->width() / 8 + 4);
            EXPECT_TRUE(waitUntil([&] { return paintMode->getZoomWindow()->isVisible(); }, 3000));
            {
                waitFor(200);
                // The two frames are united so the picture contains both the window and the zoom
                // window next to it.
                const QRect area =
                    window->frameGeometry().united(paintMode->getZoomWindow()->frameGeometry());
                const QImage image = QGuiApplication::primaryScreen()
                                         ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                         .toImage();
                const QString file = screenshotFile(QStringLiteral("tooloptions-paintmode-zoom.png"));
                EXPECT_TRUE(image.save(file));
                shots.push_back(file);
            }
            // The leave handler is called so the zoom window closes before the dialogs are
            // photographed.
            paintMode->stripMouseLeave();

            // The three dialogs, each photographed while it is open.
            const auto shootDialog = [&](const char* name, std::function<void()> open) {
                qvtest::answerWhenShown(
                    &form, [] { return QApplication::activeModalWidget(); },
                    [&, name](QWidget* dialog) {
                        waitFor(250);
                        const QRect area = dialog->frameGeometry();
                        const QImage image =
                            QGuiApplication::primaryScreen()
                                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                .toImage();
                        const QString file = screenshotFile(QString::fromLatin1(name));
                        EXPECT_TRUE(image.save(file));
                        shots.push_back(file);
                        static_cast<QDialog*>(dialog)->reject();
                    });
                open();
                waitFor(100);
            };
            shootDialog("formula-dialog.png",
                        [&] { QTest::mouseClick(paintMode->btnEditFormula, Qt::LeftButton); });
            shootDialog("pattern-draw-dialog.png", [&] {
                EXPECT_TRUE(
                    qvtest::chooseMenuEntry(form.mainMenuBar, {"miProcessing", "miPatternDrawSettings"}));
            });
            shootDialog("stereo-draw-dialog.png", [&] {
                EXPECT_TRUE(
                    qvtest::chooseMenuEntry(form.mainMenuBar, {"miProcessing", "miStereoDrawSettings"}));
            });
        }),
        0);
    // Checks each recorded path again after the run, so a failed save or a missing file is
    // reported by name.
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

} // namespace qvtest_tool_options_main_window
