// The modal palette dialog driven with QTest events on its grid and buttons:
// the initial range, the remembered selection mode, confirming without a
// change, the ramps, double clicks and the details line.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../qvPaletteProjectTest.h"
#include "appframe/apSystemPresets.h"
#include "colourui/apColorPaletteDialogValues.h"
#include "colourui/suPaletteEditDisplay.h"
#include "colourui/ui/apDlgColorPalette.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "support/qvMenuDriver.h"
#include "support/qvTestCanvasProject.h"
#include "support/qvUiWait.h"

namespace colorPaletteDialogUiTest {

using namespace qv;

// The centre of a slot in the grid widget's coordinates, from the same rectangles that the drawing
// uses.
QPoint entryCentre(TDlgColorPalette& dialog, int32_t index) {
    const TRectangle slot = dialog.getPaletteEditDisplay().getColorSlotRect(index);
    return QPoint(slot.left + slot.width / 2, slot.top + slot.height / 2);
}

// Presses on the first entry, drags to the last and releases.
void dragOverEntries(TDlgColorPalette& dialog, int32_t first, int32_t last) {
    // With first equal to last, the drag becomes a click on one entry.
    QWidget* grid = dialog.PaintboxPalette;
    QTest::mousePress(grid, Qt::LeftButton, {}, entryCentre(dialog, first));
    QTest::mouseMove(grid, entryCentre(dialog, last));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, entryCentre(dialog, last));
}

// Inclusive at both ends: run(10, 20) gives 11 indexes.
std::vector<int32_t> run(int32_t first, int32_t last) {
    std::vector<int32_t> indexes;
    for (int32_t i = first; i <= last; ++i)
        indexes.push_back(i);
    return indexes;
}

TRGBTable8 paletteTestTable() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t((i * i * 13) % 256), uint8_t(255 - i), 0};
    return table;
}

class TColorPaletteDialog : public qvtest::TPaletteProjectTest {
protected:
    void SetUp() override {
        TPaletteProjectTest::SetUp();
        qvtest::buildCanvasProject(*FProject, 2, 2, 12, 8, paletteTestTable(), 5);
        // Frame 1 becomes active, so the dialog and the checks below act on that frame's tables.
        FProject->setActiveFrameIndex(1);
        FProject->backupActiveFrameData();
    }
    TFrame& activeFrame() {
        return *FProject->getFramePlane(FProject->getActiveFrameIndex(),
                                        TFrameContainerType::fctIndexedColor);
    }
    // Undo steps in the project history; a confirmed edit should add exactly one.
    int32_t steps() { return FProject->getOperationHistory().getCount(); }
};

TEST_F(TColorPaletteDialog, initialRangeOpensInRangeSelection) {
    TDlgColorPalette dialog(nullptr, paletteTestTable());
    // Entries 32..47 make 16 entries, preselected as one range.
    dialog.initialRangeStart = 32;
    dialog.initialRangeEnd = 47;
    dialog.show();
    EXPECT_EQ(dialog.getPaletteEditDisplay().getSelectionMode(), TColorSelectionMode::csmFloating);
    EXPECT_TRUE(dialog.btnRangeSelectionCE->isChecked());
    EXPECT_EQ(dialog.getSelectedColors(), run(32, 47));
    // A table dialog has no ramps.
    EXPECT_FALSE(dialog.btnRampColorsRgb->isVisible());
    // A dialog built from a table offers Add and not OK.
    EXPECT_TRUE(dialog.btnAdd->isVisible());
    EXPECT_FALSE(dialog.OKBtn->isVisible());
    // BitBtn2 is the cancel button.
    QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrCancel));
}

TEST_F(TColorPaletteDialog, theSelectionModeIsRememberedUnlessSingleIsForced) {
    {
        TDlgColorPalette dialog(nullptr, paletteTestTable());
        dialog.show();
        EXPECT_TRUE(dialog.btnSingleSelectCE->isChecked());
        QTest::mouseClick(dialog.btnRectangleSelectionCE, Qt::LeftButton);
        // 17 is row 1, column 1 and 50 is row 3, column 2, so the rectangle holds 3 rows of 2
        // entries.
        dragOverEntries(dialog, 17, 50);
        // Columns 1..2, rows 1..3.
        EXPECT_EQ(dialog.getSelectedColors(), (std::vector<int32_t>{17, 18, 33, 34, 49, 50}));
        // Even after a cancel, the mode is stored in the settings read below.
        QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    }
    EXPECT_EQ(TRegistryIniFile(getSettingsRegistryKey() + "\\Dialogs\\TDlgColorPalette")
                  .readString("settings", "selectionMode", ""),
              "rectangleSelect");
    {
        TDlgColorPalette dialog(nullptr, paletteTestTable());
        dialog.show();
        EXPECT_EQ(dialog.getPaletteEditDisplay().getSelectionMode(), TColorSelectionMode::csmRectangle);
        EXPECT_TRUE(dialog.btnRectangleSelectionCE->isChecked());
        // Preset entries survive the opening.
        QTest::mouseClick(dialog.btnAdd, Qt::LeftButton);
        // Add sets only addSelected, not replaceSelected.
        EXPECT_TRUE(dialog.addSelected);
        EXPECT_FALSE(dialog.replaceSelected);
    }
    {
        TDlgColorPalette dialog(nullptr, paletteTestTable());
        // forceSingleSelection overrides the remembered rectangle mode but keeps the preset
        // selection {3,9}.
        dialog.forceSingleSelection = true;
        dialog.setSelectedColors({3, 9});
        dialog.show();
        EXPECT_EQ(dialog.getPaletteEditDisplay().getSelectionMode(), TColorSelectionMode::csmSingle);
        EXPECT_EQ(dialog.getSelectedColors(), (std::vector<int32_t>{3, 9}));
        // Closing the window remembers the mode it had.
        dialog.close();
    }
    EXPECT_EQ(readColorPaletteSelectionMode(), TColorSelectionMode::csmSingle);
}

TEST_F(TColorPaletteDialog, confirmingWithoutAChangeRecordsNothing) {
    // A backup table that differs from the colour table: setting the palette
    // would move the colour table into it.
    TRGBTable8 backup = paletteTestTable();
    backup[5] = TRGBTableEntry{1, 2, 3, 0};
    *activeFrame().getBackupRgbTablePtr() = backup;
    const TRGBTable8 colours = *activeFrame().getRgbTablePtr();
    const int32_t before = steps();
    // Button 0 is Add, button 1 is Replace, and button 2 is OK, which shows only in edit-only
    // mode.
    for (int button = 0; button < 3; ++button) {
        SCOPED_TRACE(button);
        TDlgColorPalette dialog(nullptr, FProject.get());
        dialog.editOnlyMode = button == 2;
        dialog.show();
        // A press and release on entry 4 alone selects it without changing any colour.
        dragOverEntries(dialog, 4, 4);
        QPushButton* press = button == 0 ? dialog.btnAdd : button == 1 ? dialog.btnReplace : dialog.OKBtn;
        ASSERT_TRUE(press->isVisible());
        QTest::mouseClick(press, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), int(mrOk));
        EXPECT_EQ(dialog.addSelected, button == 0);
        EXPECT_EQ(dialog.replaceSelected, button == 1);
        EXPECT_EQ(dialog.getSelectedColors(), std::vector<int32_t>{4});
        // No history step is recorded, and neither the backup table nor the colour table changes.
        EXPECT_EQ(steps(), before);
        EXPECT_EQ(*activeFrame().getBackupRgbTablePtr(), backup);
        EXPECT_EQ(*activeFrame().getRgbTablePtr(), colours);
    }
}

TEST_F(TColorPaletteDialog, rampsChangeRangesOfThreeOrMoreAsOneUndoStep) {
    const TRGBTable8 original = *activeFrame().getRgbTablePtr();
    TDlgColorPalette dialog(nullptr, FProject.get());
    dialog.editOnlyMode = true;
    dialog.show();
    EXPECT_TRUE(dialog.btnRampColorsRgb->isVisible());
    // Range mode with nothing selected leaves the ramp button disabled.
    QTest::mouseClick(dialog.btnRangeSelectionCE, Qt::LeftButton);
    EXPECT_FALSE(dialog.btnRampColorsRgb->isEnabled());
    // Ranges of one and two entries enable the button, but ramps over them leave the palette
    // unchanged.
    for (int32_t last : {10, 11}) {
        dragOverEntries(dialog, 10, last);
        ASSERT_TRUE(dialog.btnRampColorsRgb->isEnabled());
        QTest::mouseClick(dialog.btnRampColorsRgb, Qt::LeftButton);
        QTest::mouseClick(dialog.btnRampColorsHSL, Qt::LeftButton);
        EXPECT_EQ(dialog.getCurrentPalette().rgbTable(), original) << last;
    }
    // Eleven entries, 10 to 20, give a range the ramp can change.
    dragOverEntries(dialog, 10, 20);
    EXPECT_EQ(dialog.getSelectedColors(), run(10, 20));
    QTest::mouseClick(dialog.btnRampColorsRgb, Qt::LeftButton);
    // Reference: a straight line from entry 10 to entry 20 in each channel.
    TColorTable expected;
    expected.setPalette(original);
    expected.ramp(10, 11, 1);
    const TRGBTable8 ramped = dialog.getCurrentPalette().rgbTable();
    EXPECT_EQ(ramped, expected.rgbTable());
    EXPECT_NE(ramped, original);
    // Nothing reaches the project before OK.
    EXPECT_EQ(*activeFrame().getRgbTablePtr(), original);
    const int32_t before = steps();
    // Clearing the flag shows that OK sets it again.
    FProject->setUnsavedChanges(false);
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    // The ramp is recorded as exactly one undo step.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_TRUE(FProject->getUnsavedChanges());
    EXPECT_EQ(*activeFrame().getRgbTablePtr(), ramped);
    // Undo restores the frame's original table.
    ASSERT_TRUE(undo());
    EXPECT_EQ(*activeFrame().getRgbTablePtr(), original);
}

TEST_F(TColorPaletteDialog, doubleClickEditsOnlyInProjectMode) {
    bool editorShown = false;
    auto findEditor = [] { return qobject_cast<TDlgSingleColorEdit*>(QApplication::activeModalWidget()); };
    {
        TDlgColorPalette dialog(nullptr, paletteTestTable());
        dialog.show();
        auto* probe = new QObject(&dialog);
        qvtest::answerWhenShown(probe, findEditor, [&](QWidget* editor) {
            editorShown = true;
            static_cast<TDlgSingleColorEdit*>(editor)->reject();
        });
        // A table dialog has no project to edit, so the double click must not open the editor.
        QTest::mouseDClick(dialog.PaintboxPalette, Qt::LeftButton, {}, entryCentre(dialog, 30));
        // Waits 200 ms so an editor that opened late would still be seen.
        qvtest::waitFor(200);
        EXPECT_FALSE(editorShown);
        EXPECT_EQ(dialog.getCurrentPalette().rgbTable(), paletteTestTable());
    }
    TDlgColorPalette dialog(nullptr, FProject.get());
    dialog.editOnlyMode = true;
    dialog.show();
    // The editor is answered with a colour and confirmed, so entry 30 in the dialog's palette
    // takes it.
    qvtest::answerWhenShown(&dialog, findEditor, [&](QWidget* window) {
        auto* editor = static_cast<TDlgSingleColorEdit*>(window);
        editorShown = true;
        editor->setSelectedColor(TColorBGR::fromChannels(9, 99, 199));
        QTest::mouseClick(editor->OKBtn, Qt::LeftButton);
    });
    QTest::mouseDClick(dialog.PaintboxPalette, Qt::LeftButton, {}, entryCentre(dialog, 30));
    EXPECT_TRUE(editorShown);
    EXPECT_EQ(dialog.getCurrentPalette().getColorEntry(30), (TRGBTableEntry{9, 99, 199, 0}));
    // Cancelling the palette dialog leaves the project's entry 30 as it was.
    QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    EXPECT_EQ((*activeFrame().getRgbTablePtr())[30], paletteTestTable()[30]);
}

TEST_F(TColorPaletteDialog, detailsLineDescribesTheEntryUnderTheMouse) {
    // The format is index/$hex=r,g,b followed by the hex colour; 17 is $11 and 255,0,128 becomes
    // FF0080.
    EXPECT_EQ(getPaletteEntryDetailsText(17, TRGBTableEntry{255, 0, 128, 0}), "17/$11=255,0,128 #FF0080");
    EXPECT_EQ(getPaletteEntryDetailsText(0, TRGBTableEntry{0, 0, 0, 0}), "0/$00=0,0,0 #000000");
    // 10,171,255 becomes 0A,AB,FF.
    EXPECT_EQ(getPaletteEntryDetailsText(255, TRGBTableEntry{10, 171, 255, 0}), "255/$FF=10,171,255 #0AABFF");
    TRGBTable8 table = paletteTestTable();
    table[17] = TRGBTableEntry{255, 0, 128, 0};
    TDlgColorPalette dialog(nullptr, table);
    dialog.show();
    // Moving over an entry's centre fills the details line with the same text the function gives.
    QTest::mouseMove(dialog.PaintboxPalette, entryCentre(dialog, 17));
    EXPECT_EQ(dialog.lblColorDetails->text(), "17/$11=255,0,128 #FF0080");
    QTest::mouseMove(dialog.PaintboxPalette, entryCentre(dialog, 255));
    EXPECT_TRUE(dialog.lblColorDetails->text().startsWith("255/$FF="));
    dialog.close();
}

} // namespace colorPaletteDialogUiTest
