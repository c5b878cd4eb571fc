// The frame and project commands in the real main window: a stroke drawn
// with anti-aliasing switched on at the toolbox, frames flipped from the
// Edit menu and by key, frames inserted and deleted by key, the spare
// frame, the animation from the undo history, the sprite sheet, the alpha
// plane and the colour remapping from their menus.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "fileio/ui/apDlgAnimStripLayout.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace qvtest_frame_commands_ui {

using B = TToolboxButton;
using qvtest::waitFor;
using qvtest::waitUntil;

// The test picture is 24 by 16. fcMirrored and fcSmoothed index the pixel vectors with these
// sizes, so the loaded frame must keep them.
constexpr int kFcWidth = 24;
constexpr int kFcHeight = 16;

// Reads the selected indexed-colour plane row by row into one vector, so pixel (x, y) lands at y *
// width + x. Two snapshots compare equal only when every index matches.
std::vector<uint8_t> fcPixels(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Builds the expected flip of a row-major snapshot. Horizontally, each pixel is taken from column
// 23 - x of its row; otherwise, it is taken from row 15 - y of its column. For example, the
// horizontal result at (0, 0) is the source at (23, 0). The input must hold 24 * 16 values.
std::vector<uint8_t> fcMirrored(const std::vector<uint8_t>& pixels, bool horizontal) {
    std::vector<uint8_t> result(pixels.size());
    for (int y = 0; y < kFcHeight; ++y)
        for (int x = 0; x < kFcWidth; ++x) {
            const int sx = horizontal ? kFcWidth - 1 - x : x;
            const int sy = horizontal ? y : kFcHeight - 1 - y;
            result[size_t(y * kFcWidth + x)] = pixels[size_t(sy * kFcWidth + sx)];
        }
    return result;
}

// Adds 0.5 so that the canvas point aims at the centre of project pixel (x, y) rather than its
// top-left corner.
QPoint fcCanvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// Drags with the left button from one project pixel to another through six evenly spaced moves
// that use integer division. For (10, 2) to (22, 9), the first move lands at (12, 3) and the sixth
// at (22, 9). The 80 ms wait passes before the caller reads pixels.
void fcDrag(TDrawingAreaFrame* view, TPoint from, TPoint to) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, fcCanvasPoint(view, from.x, from.y));
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, fcCanvasPoint(view, from.x, from.y));
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(
            box, fcCanvasPoint(view, from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, fcCanvasPoint(view, to.x, to.y));
    waitFor(80);
}

// The key as typed on the canvas; a key that two commands hold asks which
// one keeps it, and the answer names keeper.
void fcKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const std::string& keeperWhenAsked = "") {
    // Set once the dialog has been answered, so that later timer ticks do not click it again.
    bool answered = false;
    QTimer watch;
    // Every 20 ms, the timer looks for the duplicate-shortcut dialog. It checks the radio button
    // whose text equals the keeper's full hierarchy caption, or else the second one, and then
    // clicks OK.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        const std::string caption = activeShortcuts().findByName(keeperWhenAsked).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    watch.start(20);
    // The key goes to the focused widget, so focus is set first. If the key click opens the modal
    // dialog, the timer answers it while waitFor spins events for 120 ms.
    target->setFocus();
    QTest::keyClick(target, key, modifiers);
    waitFor(120);
    watch.stop();
}

// Answers the next message box with the button.
void fcAnswerBox(QObject* owner, QMessageBox::StandardButton button, std::string* text = nullptr) {
    // Arms the answer before the box appears. The finder looks for an active modal QMessageBox.
    // The answer stores the box's text when asked, then clicks the requested button, or the box's
    // first button if it lacks that one.
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [button, text](QWidget* window) {
            auto* box = static_cast<QMessageBox*>(window);
            if (text) *text = box->text().toStdString();
            QAbstractButton* choice = box->button(button);
            if (choice == nullptr) choice = box->buttons().front();
            QTest::mouseClick(choice, Qt::LeftButton);
        });
}

// The stroke smoothed the way the smoothing routine does it on the plain
// stroke: reference the picture before, map the stroke's pixels, area its
// bounds.
std::vector<uint8_t> fcSmoothed(const TProject& project, const std::vector<uint8_t>& before,
                                const std::vector<uint8_t>& plain) {
    // The model frame only supplies the palette for the two scratch frames.
    const TFrame& model = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    TFrame color, reference;
    color.resize(kFcWidth, kFcHeight);
    reference.resize(kFcWidth, kFcHeight);
    color.setPalette(*model.getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
    reference.setPalette(*model.getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
    // The map marks each pixel that the plain stroke changed, and left, top, right and bottom grow
    // into the bounding box of those pixels. The test asserts that the stroke changed something
    // before calling this.
    TBooleanMap map;
    map.resize(kFcWidth, kFcHeight, false);
    int32_t left = kFcWidth, top = kFcHeight, right = -1, bottom = -1;
    for (int y = 0; y < kFcHeight; ++y)
        for (int x = 0; x < kFcWidth; ++x) {
            const size_t i = size_t(y * kFcWidth + x);
            color.setPixel(x, y, plain[i]);
            reference.setPixel(x, y, before[i]);
            if (plain[i] != before[i]) {
                map.setValue(x, y);
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    // Smooths the plain stroke in place, inside that box and against the before picture, giving
    // the pixels that the program's anti-aliased stroke is compared with.
    antiAliasFrameArea(&color, nullptr, &reference, nullptr, &map, nullptr,
                       TRectangle::fromDots(left, top, right, bottom));
    std::vector<uint8_t> result;
    for (int y = 0; y < kFcHeight; ++y)
        for (int x = 0; x < kFcWidth; ++x)
            result.push_back(color.getPixel(x, y));
    return result;
}

// Fixture that writes the test picture to FPicture before each test; each test then runs the main
// window through runWithPicture.
class TFrameCommandsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TFrameCommandsProgram() : TMainWindowProgramTest("qv_framecmds") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // A gray ramp picture with a pattern, so that flips show.
        QImage picture(kFcWidth, kFcHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, i, i));
        picture.setColorTable(colours);
        picture.fill(20);
        for (int y = 0; y < kFcHeight; ++y)
            for (int x = 0; x < kFcWidth / 3; ++x)
                picture.setPixel(x, y, uint(60 + x + y));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// One run through the window in order: each section starts from the state the previous one left,
// such as the drawn picture, the history position and the current project.
TEST_F(TFrameCommandsProgram, frameCommandsRunFromTheirMenusKeysAndButtons) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            // A one-pixel brush with foreground 240. Index 240 appears nowhere in the test
            // picture, so every stroke pixel differs from what it covers.
            getCurrentBrush()->createRectangle(1, 1);
            getCurrentBrush()->setColors(240, 0);
            TProject& project = *getCurrentProject();
            TToolbox* toolbox = form.getToolbox();
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            ASSERT_NE(view, nullptr);
            QWidget* box = view->getPaintBox();
            TOperationHistory& history = project.getOperationHistory();

            // A stroke without smoothing, taken back; then the same
            // stroke with anti-aliasing switched on at the toolbox.
            QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
            waitFor(30);
            const std::vector<uint8_t> before = fcPixels(project);
            fcDrag(view, TPoint{10, 2}, TPoint{22, 9});
            const std::vector<uint8_t> plain = fcPixels(project);
            ASSERT_NE(plain, before);
            // Ctrl+Z takes the plain stroke back, so the smoothed stroke starts from the same
            // picture.
            fcKey(box, Qt::Key_Z, Qt::ControlModifier);
            ASSERT_EQ(fcPixels(project), before);
            ASSERT_TRUE(toolbox->button(B::btnAntiAliasing)->isEnabled());
            QTest::mouseClick(toolbox->button(B::btnAntiAliasing), Qt::LeftButton);
            waitFor(30);
            EXPECT_TRUE(appPresets.antiAlias);
            // The position taken before the smoothed stroke shows that the stroke, smoothing
            // included, adds exactly one history step.
            int32_t position = history.getPosition();
            fcDrag(view, TPoint{10, 2}, TPoint{22, 9});
            const std::vector<uint8_t> smooth = fcPixels(project);
            EXPECT_EQ(history.getPosition(), position + 1);
            EXPECT_NE(smooth, plain) << "the stroke was smoothed";
            // The program's result must equal fcSmoothed applied to the plain stroke over the
            // picture from before it.
            EXPECT_EQ(smooth, fcSmoothed(project, before, plain));
            fcKey(box, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(fcPixels(project), before) << "the smoothing is part of the stroke's step";
            // Switches anti-aliasing off again, so the next stroke is plain. Its result, drawn, is
            // the picture the flips and the spare frame compare against.
            QTest::mouseClick(toolbox->button(B::btnAntiAliasing), Qt::LeftButton);
            EXPECT_FALSE(appPresets.antiAlias);
            fcDrag(view, TPoint{10, 2}, TPoint{22, 9});

            // Flips: from the Edit menu, and with Shift+Y.
            const std::vector<uint8_t> drawn = fcPixels(project);
            position = history.getPosition();
            // The horizontal flip from the Edit menu must mirror every row and add one history
            // step.
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miEdit", "miFlipFramesHorizontal"}));
            waitFor(80);
            EXPECT_EQ(fcPixels(project), fcMirrored(drawn, true));
            EXPECT_EQ(history.getPosition(), position + 1);
            // Shift+Y may be held by two commands, so the vertical flip is named as keeper. The
            // expected picture is the horizontal result flipped top to bottom.
            fcKey(box, Qt::Key_Y, Qt::ShiftModifier, "miFlipFramesVertical");
            EXPECT_EQ(fcPixels(project), fcMirrored(fcMirrored(drawn, true), false));
            // Two undos take back both flips, one step each.
            fcKey(box, Qt::Key_Z, Qt::ControlModifier);
            fcKey(box, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(fcPixels(project), drawn);

            // Insert (a copy) and delete frames by key.
            fcKey(box, Qt::Key_Insert, Qt::NoModifier, "miInsertFrame");
            EXPECT_EQ(project.getFrameCount(), 2);
            EXPECT_EQ(project.getActiveFrameIndex(), 2);
            EXPECT_EQ(fcPixels(project), drawn);
            fcKey(box, Qt::Key_Delete, Qt::ControlModifier, "miDeleteFrame");
            EXPECT_EQ(project.getFrameCount(), 1);

            // The spare frame: Ctrl+J stores, J swaps, J again takes
            // the swap back.
            fcKey(box, Qt::Key_J, Qt::ControlModifier, "miEnableSpareFrame");
            EXPECT_TRUE(project.isSpareFrameEnabled());
            getCurrentBrush()->setColors(5, 0);
            fcDrag(view, TPoint{1, 14}, TPoint{8, 14});
            const std::vector<uint8_t> dotted = fcPixels(project);
            position = history.getPosition();
            // The first swap shows drawn, the picture from before the line, and records one
            // history step. The second swap brings the line back and leaves the history position
            // where it stood before the first.
            fcKey(box, Qt::Key_J, Qt::NoModifier, "miFrameSwapSpareFrame");
            EXPECT_EQ(fcPixels(project), drawn);
            EXPECT_EQ(history.getPosition(), position + 1);
            fcKey(box, Qt::Key_J, Qt::NoModifier, "miFrameSwapSpareFrame");
            EXPECT_EQ(fcPixels(project), dotted);
            EXPECT_EQ(history.getPosition(), position);

            // The animation from the undo history, once the work is saved.
            project.setUnsavedChanges(false);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                {"miAnimation", "miCreateAnimationFromUndoHistory"}));
            ASSERT_TRUE(waitUntil([&] { return getCurrentProject() != &project; }, 5000));
            TProject& animation = *getCurrentProject();
            // The new animation must have at least three frames, and the source project must still
            // show the dotted picture.
            EXPECT_GE(animation.getFrameCount(), 3);
            EXPECT_EQ(fcPixels(project), dotted) << "the history is back where it was";

            // A sprite sheet of the animation: rows asked, size confirmed.
            const int32_t frames = animation.getFrameCount();
            // Answers the layout dialog with one row, so the frames lie side by side. The Yes for
            // the following size message box is armed before OK is clicked.
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<TDlgAnimStripLayout*>(QApplication::activeModalWidget()); },
                [&form](QWidget* window) {
                    auto* dialog = static_cast<TDlgAnimStripLayout*>(window);
                    dialog->SpinEditRows->setValue(1);
                    fcAnswerBox(&form, QMessageBox::Yes);
                    QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miAnimation", "miCreateSpriteSheet"}));
            ASSERT_TRUE(waitUntil([&] { return getCurrentProject() != &animation; }, 8000));
            TProject& sheet = *getCurrentProject();
            // With one row, the width is 24 times the frame count and the height stays 16.
            EXPECT_EQ(sheet.getWidth(), kFcWidth * frames);
            EXPECT_EQ(sheet.getHeight(), kFcHeight);
            EXPECT_EQ(sheet.getFrameCount(), 1);

            // Remapping the sheet to its own palette keeps every pixel.
            const std::vector<uint8_t> sheetPixels = fcPixels(sheet);
            // Remapping to the sheet's own palette must leave every index unchanged.
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miRemapFrameRangeColors"}));
            waitFor(100);
            EXPECT_EQ(fcPixels(sheet), sheetPixels);

            // The alpha plane, after the question.
            ASSERT_FALSE(sheet.isAlphaEnabled());
            // The Yes is armed before the menu entry is chosen. Enabling alpha must then be the
            // only step in the new sheet's history.
            fcAnswerBox(&form, QMessageBox::Yes);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miLayers", "miAlphaLayerEnabled"}));
            ASSERT_TRUE(waitUntil([&] { return sheet.isAlphaEnabled(); }, 5000));
            EXPECT_EQ(sheet.getOperationHistory().getCount(), 1);
        }),
        0);
}

} // namespace qvtest_frame_commands_ui
