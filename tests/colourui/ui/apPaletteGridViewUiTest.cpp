// The palette grid as a widget: mouse presses on its slots, driven with
// QTest events, select entries through the grid's click rules, and the
// widget shows the grid with its selection frames; a picture of it is kept
// for looking at.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "colourui/suPaletteEditDisplay.h"
#include "colourui/ui/apPaletteGridView.h"
#include "document/selection/apStencil.h"

namespace paletteGridViewTest {

using qv::TPaletteEditDisplay;
using qv::TPaletteGridView;

qv::TShiftState shiftStateOf(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    qv::TShiftState state;
    if (modifiers & Qt::ShiftModifier) state.include(qv::TShiftStateItem::ssShift);
    if (modifiers & Qt::ControlModifier) state.include(qv::TShiftStateItem::ssCtrl);
    if (button == Qt::RightButton) state.include(qv::TShiftStateItem::ssRight);
    if (button == Qt::LeftButton) state.include(qv::TShiftStateItem::ssLeft);
    return state;
}

// A host as small as can be: a press selects by the list click rules.
class TScreenshotPaletteGrid : public ::testing::Test {
protected:
    void SetUp() override {
        qv::TRGBTable8 table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] =
                qv::TRGBTableEntry{uint8_t((i % 16) * 17), uint8_t((i / 16) * 17), uint8_t(255 - i), 0};
        display.setPaletteColors(table);
        display.setRenderOptions({qv::TRenderOption::roSelection, qv::TRenderOption::roSingleColor,
                                  qv::TRenderOption::roStencil, qv::TRenderOption::roTransparentColor});
        stencil.setStencil(200);
        display.setStencil(&stencil);
        display.setTransparentColor(0);
        view.setOnEntryPressed([this](int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
            pressed.push_back(index);
            display.selectSingle(shiftStateOf(button, modifiers), true, index);
            view.refresh();
        });
        view.resize(256, 256);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QPoint centreOf(int index) const {
        const qv::TRectangle slot = display.getColorSlotRect(index);
        return QPoint(slot.left + slot.width / 2, slot.top + slot.height / 2);
    }
    std::vector<int> selected() const {
        std::vector<int> result;
        for (int i = 0; i < 256; ++i)
            if (display.inSelection(i)) result.push_back(i);
        return result;
    }

    TPaletteEditDisplay display;
    qv::TStencil stencil;
    TPaletteGridView view{display};
    std::vector<int> pressed;
};

TEST_F(TScreenshotPaletteGrid, clicksSelectEntriesAndTheWidgetShowsThem) {
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centreOf(17));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, centreOf(34));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, centreOf(37));
    EXPECT_EQ(pressed, (std::vector<int>{17, 34, 37}));
    EXPECT_EQ(selected(), (std::vector<int>{34, 35, 36, 37}));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, centreOf(17));
    EXPECT_EQ(selected(), (std::vector<int>{17, 34, 35, 36, 37}));

    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(256, 256));
    // Slot 17 spans [16, 32) x [16, 32): white frame, black frame, its colour.
    EXPECT_EQ(shown.pixel(16, 16), 0xFFFFFFFFu);
    EXPECT_EQ(shown.pixel(17, 17), 0xFF000000u);
    EXPECT_EQ(shown.pixel(20, 20), qRgb(17, 17, 238));
    // Slot 18 is not selected.
    EXPECT_EQ(shown.pixel(40, 20), qRgb(34, 17, 237));
    // The picture is kept only where a screenshot folder is named.
    const char* folder = std::getenv("QV_SCREENSHOT_DIR");
    if (folder != nullptr && *folder != '\0') {
        const std::filesystem::path out = folder;
        std::filesystem::create_directories(out);
        EXPECT_TRUE(shown.save(QString::fromStdString((out / "palette-grid-view.png").string())));
    }
}

TEST_F(TScreenshotPaletteGrid, gridFollowsTheWidgetSize) {
    view.resize(250, 170);
    QTest::qWait(20);
    // Slot 17 of the 250 x 170 grid spans [15, 31) x [10, 21).
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(15, 10));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(249, 169));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(14, 9));
    EXPECT_EQ(pressed, (std::vector<int>{17, 255, 0}));
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), QSize(250, 170));
    EXPECT_EQ(shown.pixel(40, 5), qRgb(34, 0, 253)) << "slot 2 of the first row";
}

} // namespace paletteGridViewTest
