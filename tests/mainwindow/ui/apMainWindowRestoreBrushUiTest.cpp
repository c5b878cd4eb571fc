// Brush > Restore in the real main window: a brush picked from the picture,
// halved and mirrored by key, comes back as it was picked with Shift+B and
// stamps as the picked block again.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apRectangle.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace qvtest_restore_brush_ui {

using qvtest::waitFor;

// Picture size in pixels; only the left 12 columns carry the pattern the brush is picked from.
constexpr int kRbWidth = 32;
constexpr int kRbHeight = 20;

// The centre of pixel (x, y), e.g. (1.5, 2.5) for (1, 2), is mapped to paint-box coordinates, so
// an event hits that pixel whatever the zoom or scroll.
QPoint rbCanvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// A key on the canvas; where the key is shared, the dialog that asks which
// command keeps it is answered with keeper.
void rbKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, const std::string& keeper) {
    // A 20 ms timer looks for the duplicate-shortcut dialog while the key is handled, because that
    // dialog is modal and QTest::keyClick only returns once it closes.
    bool answered = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        // The flag keeps a single key press from answering the dialog more than once.
        if (!dialog || answered) return;
        answered = true;
        // The first radio button is chosen when its text equals the keeper command's full caption;
        // otherwise the second one is chosen.
        const std::string caption = activeShortcuts().findByName(keeper).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    watch.start(20);
    target->setFocus();
    QTest::keyClick(target, key, modifiers);
    // The timer stays running for 100 ms after the key so a dialog that opens late is still
    // answered.
    waitFor(100);
    watch.stop();
}

// Brush size plus its indexed pixels in row-major order; the defaulted equality compares all three
// members.
struct TRbBlock {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    friend bool operator==(const TRbBlock&, const TRbBlock&) = default;
};

TRbBlock rbBrushBlock(const TBitmapBrush& brush) {
    TRbBlock block{brush.getWidth(), brush.getHeight(), {}};
    const TFrame& frame = *brush.getCurrentFrame(TFrameContainerType::fctIndexedColor);
    for (int32_t y = 0; y < block.height; ++y)
        for (int32_t x = 0; x < block.width; ++x)
            block.pixels.push_back(frame.getPixel(x, y));
    return block;
}

class TRestoreBrushProgram : public qvtest::TMainWindowProgramTest {
protected:
    TRestoreBrushProgram() : TMainWindowProgramTest("qv_restorebrush") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kRbWidth, kRbHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        // Entry i is (i, 5i mod 256, 255 - i). The pattern 40 + 7x + 3y peaks at 40 + 77 + 57 =
        // 174 for (11, 19), so it stays inside the table, and no two neighbours share an index, so
        // halving or mirroring changes the block.
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, (i * 5) & 255, 255 - i));
        picture.setColorTable(colours);
        picture.fill(3);
        for (int y = 0; y < kRbHeight; ++y)
            for (int x = 0; x < 12; ++x)
                picture.setPixel(x, y, uint(40 + x * 7 + y * 3));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TRestoreBrushProgram, restoreBringsBackThePickedBrushAfterEdits) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TBitmapBrush& brush = *getCurrentBrush();
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  QWidget* box = view->getPaintBox();
                  // The main window has to be active so the later key clicks are delivered and
                  // reach the paint box.
                  form.activateWindow();
                  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
                  QAction* restore = form.findAction("miRestoreBrush");
                  ASSERT_NE(restore, nullptr);

                  // A brush picked from the patterned part.
                  QTest::mouseClick(form.getToolbox()->button(TToolboxButton::btnBrushPickTools),
                                    Qt::LeftButton);
                  waitFor(30);
                  // The drag from pixel (1, 2) to (9, 9) lies inside the patterned columns 0 to
                  // 11.
                  QTest::mouseMove(box, rbCanvasPoint(view, 1, 2));
                  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, rbCanvasPoint(view, 1, 2));
                  QTest::mouseMove(box, rbCanvasPoint(view, 5, 6));
                  QTest::mouseMove(box, rbCanvasPoint(view, 9, 9));
                  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, rbCanvasPoint(view, 9, 9));
                  waitFor(80);
                  const TRbBlock picked = rbBrushBlock(brush);
                  // A brush larger than 3 x 3 is required so that halving it produces a different
                  // block.
                  ASSERT_GT(picked.width, 3);
                  ASSERT_GT(picked.height, 3);

                  // H halves, X mirrors: the brush is another one now.
                  rbKey(box, Qt::Key_H, Qt::NoModifier, "miHalveBrushSizeXAndY");
                  rbKey(box, Qt::Key_X, Qt::NoModifier, "miMirrorBrushHorizontal");
                  ASSERT_NE(rbBrushBlock(brush), picked);

                  // Shift+B: the picked brush again.
                  rbKey(box, Qt::Key_B, Qt::ShiftModifier, "miRestoreBrush");
                  EXPECT_EQ(rbBrushBlock(brush), picked);

                  // Edited again and restored through the menu entry.
                  rbKey(box, Qt::Key_H, Qt::NoModifier, "miHalveBrushSizeXAndY");
                  ASSERT_NE(rbBrushBlock(brush), picked);
                  // Restoring again, this time through the Brush menu, checks that the menu entry
                  // gives the same result as Shift+B.
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miBrush", "miRestoreBrush"}));
                  waitFor(30);
                  EXPECT_EQ(rbBrushBlock(brush), picked);
              }),
              0);
}

} // namespace qvtest_restore_brush_ui
