// The Brush menu and the brush-tip controls in the real main window: a
// picked brush mirrored and turned by key, then stamped, compared with the
// same turn made here; the handle items; the tip pop-up opened by holding
// the button; the size box; halving and doubling by key; and the ten-slot
// tip history.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormBrushCommands.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace qvtest_brush_menu_ui {

using qvtest::waitFor;
using qvtest::waitUntil;

// The start picture is 32 x 20. Index 5 fills everything except the patterned left ten columns.
constexpr int kBmWidth = 32;
constexpr int kBmHeight = 20;
constexpr uint8_t kBmGround = 5;

using TBmPicture = std::vector<uint8_t>;

// Indexes of the selected colour frame, row by row: pixel (x, y) sits at y * width + x.
TBmPicture bmPixels(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    TBmPicture result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

QPoint bmCanvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    // The centre of project pixel (x, y) is mapped to canvas coordinates, so a click lands inside
    // that pixel rather than on its edge.
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// Presses a key on target while a 20 ms timer watches for the duplicated-shortcut dialog. If the
// dialog shows, it checks the radio button whose text is the full caption of the keeper shortcut
// (otherwise the second button) and presses OK. The answered flag stops it from answering twice.
// The timer stops after 100 ms.
void bmKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const std::string& keeper = "") {
    bool answered = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        const std::string caption = activeShortcuts().findByName(keeper).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    watch.start(20);
    target->setFocus();
    QTest::keyClick(target, key, modifiers);
    waitFor(100);
    watch.stop();
}

// The brush's current colour frame, row by row.
struct TBmBlock {
    int32_t width = 0, height = 0;
    TBmPicture pixels;
    // Row-major lookup: with width 5, (2, 1) reads element 7.
    uint8_t at(int32_t x, int32_t y) const { return pixels[size_t(y * width + x)]; }
};

TBmBlock bmBrushBlock(const TBitmapBrush& brush) {
    TBmBlock block{brush.getWidth(), brush.getHeight(), {}};
    const TFrame& frame = *brush.getCurrentFrame(TFrameContainerType::fctIndexedColor);
    for (int32_t y = 0; y < block.height; ++y)
        for (int32_t x = 0; x < block.width; ++x)
            block.pixels.push_back(frame.getPixel(x, y));
    return block;
}

// Left and right swapped, written here from what the mirror is.
TBmBlock bmMirrored(const TBmBlock& block) {
    // Result (x, y) is block (width - 1 - x, y), so column 0 takes the old right column.
    TBmBlock result{block.width, block.height, {}};
    for (int32_t y = 0; y < block.height; ++y)
        for (int32_t x = 0; x < block.width; ++x)
            result.pixels.push_back(block.at(block.width - 1 - x, y));
    return result;
}

// A quarter turn counter-clockwise: the right column becomes the top row.
TBmBlock bmTurnedLeft(const TBmBlock& block) {
    // Width and height swap, and result (x, y) is block (width - 1 - y, x). For a 3 x 2 block,
    // result row 0 is block (2, 0) then (2, 1): the right column read top to bottom.
    TBmBlock result{block.height, block.width, {}};
    for (int32_t y = 0; y < result.height; ++y)
        for (int32_t x = 0; x < result.width; ++x)
            result.pixels.push_back(block.at(block.width - 1 - y, x));
    return result;
}

class TBrushMenuProgram : public qvtest::TMainWindowProgramTest {
protected:
    TBrushMenuProgram() : TMainWindowProgramTest("qv_brushmenu") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kBmWidth, kBmHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, (i * 3) & 255, 255 - i));
        picture.setColorTable(colours);
        picture.fill(kBmGround);
        for (int y = 0; y < kBmHeight; ++y)
            for (int x = 0; x < 10; ++x)
                picture.setPixel(x, y, uint(60 + x * 5 + y));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TBrushMenuProgram, brushCommandsRunFromTheirKeysMenusAndTheTipButton) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject& project = *getCurrentProject();
            TBitmapBrush& brush = *getCurrentBrush();
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            QWidget* box = view->getPaintBox();
            auto* tips = form.findChild<TBrushTipControls*>();
            // Edits keep their keys only in the active window.
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
            ASSERT_NE(tips, nullptr);

            // A brush picked from the patterned part.
            QTest::mouseClick(form.getToolbox()->button(TToolboxButton::btnBrushPickTools), Qt::LeftButton);
            waitFor(30);
            QTest::mouseMove(box, bmCanvasPoint(view, 2, 3));
            QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, bmCanvasPoint(view, 2, 3));
            QTest::mouseMove(box, bmCanvasPoint(view, 4, 4));
            QTest::mouseMove(box, bmCanvasPoint(view, 6, 5));
            QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, bmCanvasPoint(view, 6, 5));
            waitFor(80);
            const TBmBlock picked = bmBrushBlock(brush);
            ASSERT_GT(picked.width, 2);
            ASSERT_GT(picked.height, 1);
            ASSERT_NE(picked.width, picked.height);

            // The handle at the top left (Alt+X), its item checked.
            bmKey(box, Qt::Key_X, Qt::AltModifier, "miBrushHandleTopLeft");
            EXPECT_EQ(brush.handle.handleType, TBrushHandleType::bhtTopLeft);
            ASSERT_NE(form.findAction("miBrushHandleTopLeft"), nullptr);
            EXPECT_TRUE(form.findAction("miBrushHandleTopLeft")->isChecked());
            EXPECT_FALSE(form.findAction("miBrushHandleCenter")->isChecked());

            // X mirrors, Z turns a quarter to the left.
            bmKey(box, Qt::Key_X, Qt::NoModifier, "miMirrorBrushHorizontal");
            bmKey(box, Qt::Key_Z, Qt::NoModifier, "miRotateBrush90CCW");
            // The expected brush is mirrored first and turned second, in the same order as the
            // keys were sent.
            const TBmBlock expected = bmTurnedLeft(bmMirrored(picked));
            const TBmBlock now = bmBrushBlock(brush);
            EXPECT_EQ(now.width, expected.width);
            EXPECT_EQ(now.pixels, expected.pixels);

            // Stamped on the plain part: the block shows the turned brush.
            const TBmPicture before = bmPixels(project);
            QTest::mouseMove(box, bmCanvasPoint(view, 20, 8));
            waitFor(20);
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, bmCanvasPoint(view, 20, 8));
            waitFor(60);
            const TBmPicture stamped = bmPixels(project);
            // The bounding box of the changed pixels gives the stamp's place and size. Every brush
            // index lies between 60 and 124 while the ground is 5, so each stamped pixel differs
            // from before and the box matches the brush exactly.
            int32_t left = kBmWidth, top = kBmHeight, right = -1, bottom = -1;
            for (int32_t y = 0; y < kBmHeight; ++y)
                for (int32_t x = 0; x < kBmWidth; ++x)
                    if (stamped[size_t(y * kBmWidth + x)] != before[size_t(y * kBmWidth + x)]) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            ASSERT_EQ(right - left + 1, expected.width);
            ASSERT_EQ(bottom - top + 1, expected.height);
            for (int32_t y = 0; y < expected.height; ++y)
                for (int32_t x = 0; x < expected.width; ++x)
                    EXPECT_EQ(stamped[size_t((top + y) * kBmWidth + left + x)], expected.at(x, y));
            // Ctrl+Z undoes the stamp, and the picture must match the state before it.
            bmKey(box, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(bmPixels(project), before);

            // Holding the tip button opens the tip pop-up; the round 7x7 tip.
            QTimer picker;
            bool chosen = false;
            QObject::connect(&picker, &QTimer::timeout, [&] {
                if (chosen || !tips->popupMenuBrushTips->isVisible()) return;
                chosen = true;
                QAction* item =
                    tips->popupMenuBrushTips->findChild<QAction*>(QStringLiteral("miRoundBrush7x7"));
                const QPoint at = tips->popupMenuBrushTips->actionGeometry(item).center();
                QTest::mouseMove(tips->popupMenuBrushTips, at);
                QTest::mouseClick(tips->popupMenuBrushTips, Qt::LeftButton, Qt::NoModifier, at);
            });
            picker.start(20);
            // A press rather than a click: holding the button opens the pop-up, and the release
            // only comes after the item has been chosen.
            QTest::mousePress(tips->brushTipBtn, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return chosen; }, 3000));
            waitFor(60);
            QTest::mouseRelease(tips->brushTipBtn, Qt::LeftButton);
            picker.stop();
            EXPECT_EQ(brush.getBrushType(), TBrushType::BtOval);
            EXPECT_EQ(brush.getWidth(), 7);
            // Choosing a tip is expected to bring the handle back to the centre, even though
            // top-left was chosen earlier.
            EXPECT_EQ(brush.handle.handleType, TBrushHandleType::bhtCenter);
            EXPECT_EQ(tips->brushTipBtn->toolTip(), QStringLiteral("Round 7x7"));

            // The size box: 4 makes a round 4x4 tip; 0 changes nothing.
            QLineEdit* size = form.spinEditBrushSize->findChild<QLineEdit*>();
            // Typing 4 into the size box gives a round 4x4 tip. Typing 0 afterwards must leave the
            // width at 4.
            QTest::mouseClick(size, Qt::LeftButton);
            size->selectAll();
            QTest::keyClicks(size, QStringLiteral("4"));
            EXPECT_EQ(brush.getBrushType(), TBrushType::BtOval);
            EXPECT_EQ(brush.getWidth(), 4);
            EXPECT_EQ(brush.getHeight(), 4);
            EXPECT_EQ(tips->brushTipBtn->toolTip(), QStringLiteral("Round 4x4"));
            size->selectAll();
            QTest::keyClicks(size, QStringLiteral("0"));
            EXPECT_EQ(brush.getWidth(), 4);

            // H halves, Shift+H doubles.
            bmKey(box, Qt::Key_H, Qt::NoModifier, "miHalveBrushSizeXAndY");
            // H halves 4 to 2 and Shift+H doubles it back to 4. The size box then shows 4 as well.
            EXPECT_EQ(brush.getWidth(), 2);
            EXPECT_EQ(brush.getBrushType(), TBrushType::BtOval);
            bmKey(box, Qt::Key_H, Qt::ShiftModifier, "miDoubleBrushSizeXAndY");
            EXPECT_EQ(brush.getWidth(), 4);
            EXPECT_EQ(form.spinEditBrushSize->value(), 4);

            // A one-frame brush has no next frame.
            bmKey(box, Qt::Key_8, Qt::NoModifier, "miAnimBrushNextFrame");
            EXPECT_EQ(brush.getCurrentFrameIndex(), 1);

            // Eleven new tips: the oldest leaves the history.
            for (int size_ = 20; size_ <= 30; ++size_) {
                form.spinEditBrushSize->setValue(size_);
                QTest::mouseClick(tips->brushTipBtn, Qt::LeftButton);
                waitFor(10);
            }
            auto shownHistory = [&] {
                std::vector<std::string> shown;
                for (QAction* item : tips->historyItems)
                    if (item->isVisible()) shown.push_back(item->text().toStdString());
                return shown;
            };
            std::vector<std::string> expectedHistory;
            for (int size_ = 30; size_ >= 21; --size_)
                expectedHistory.push_back("Round " + std::to_string(size_) + "x" + std::to_string(size_));
            EXPECT_EQ(shownHistory(), expectedHistory);
            // A listed tip is only checked.
            form.spinEditBrushSize->setValue(25);
            QTest::mouseClick(tips->brushTipBtn, Qt::LeftButton);
            EXPECT_EQ(shownHistory(), expectedHistory);
            ASSERT_NE(tips->tipGroup->checkedAction(), nullptr);
            EXPECT_EQ(tips->tipGroup->checkedAction()->text(), QStringLiteral("Round 25x25"));
            EXPECT_EQ(brush.getWidth(), 25);

            // A tip too large for a code: shown right, kept out of the history.
            tips->addTipToHistory(TBrushType::BtRectangle, 5000, 5000);
            EXPECT_EQ(tips->brushTipBtn->toolTip(), QStringLiteral("Square 5000x5000"));
            EXPECT_EQ(shownHistory(), expectedHistory);
            EXPECT_EQ(tips->tipGroup->checkedAction(), nullptr);
        }),
        0);
}

} // namespace qvtest_brush_menu_ui
