/*
 * Drives the drawing grid settings dialog through clicks, keys, focus changes and answers to its
 * modal boxes, and checks the project's grid settings afterwards. The fixture creates an event
 * queue with a counter of brush modification events, the current brush, the shared colour table
 * and a 32 x 32 indexed project with default grids switched off. It then makes that project
 * current, and TearDown frees these in reverse order. Modal boxes are answered from zero-delay
 * timers that fire inside their event loops. A second fixture uses the project manager to check
 * that OK with the propagate box reaches unsaved projects.
 */
#include "canvas/ui/apDlgDrawingGridSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDlgDrawingGridSettings.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "platform/suPropertyContainerFacade.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTextsWhole.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace qv {
namespace {

// The only plane type these tests create, fill or read.
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;

// Counts the brush modification events.
class TBrushEventCounter : public TAppEventHandler {
public:
    // Holds a reference to the fixture's counter. The queue owning the handler is freed in
    // TearDown, before that counter goes away.
    explicit TBrushEventCounter(int& count) : FCount(count) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TBrushModificationEvent*>(&event) != nullptr;
    }
    void process(TAppEvent&) override { ++FCount; }

private:
    int& FCount;
};

// Every field of two grid sets, the pattern bytes included.
void expectSameGrids(const TGridSettings& a, const TGridSettings& b) {
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.showPatternRepeatGrid, b.showPatternRepeatGrid);
    EXPECT_EQ(a.patternRepeatGridColor, b.patternRepeatGridColor);
    ASSERT_EQ(a.grids.size(), b.grids.size());
    for (size_t i = 0; i < a.grids.size(); ++i) {
        const TGridEntry& x = *a.grids[i];
        const TGridEntry& y = *b.grids[i];
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(x.color, y.color);
        EXPECT_EQ(x.enabled, y.enabled);
        EXPECT_EQ(x.mode, y.mode);
        EXPECT_EQ(x.horizontalRule, y.horizontalRule);
        EXPECT_EQ(x.verticalRule, y.verticalRule);
        EXPECT_EQ(x.singleVerticalRulePos, y.singleVerticalRulePos);
        EXPECT_EQ(x.zoomStartLimit, y.zoomStartLimit);
        EXPECT_EQ(x.zoomEndLimit, y.zoomEndLimit);
        EXPECT_EQ(x.boxWidth, y.boxWidth);
        EXPECT_EQ(x.boxHeight, y.boxHeight);
        EXPECT_EQ(x.offsetX, y.offsetX);
        EXPECT_EQ(x.offsetY, y.offsetY);
        EXPECT_EQ(x.patternWidth, y.patternWidth);
        EXPECT_EQ(x.patternHeight, y.patternHeight);
        EXPECT_TRUE(x.pattern == y.pattern);
        EXPECT_TRUE(x.patternGridLines == y.patternGridLines);
    }
}

// A boolean check used to prove that edits changed something. It skips offsets, pattern height,
// pattern lines, the single rule position and the repeat-grid fields that expectSameGrids
// compares.
bool sameGrids(const TGridSettings& a, const TGridSettings& b) {
    if (a.enabled != b.enabled || a.grids.size() != b.grids.size()) return false;
    for (size_t i = 0; i < a.grids.size(); ++i) {
        const TGridEntry& x = *a.grids[i];
        const TGridEntry& y = *b.grids[i];
        if (x.color != y.color || x.enabled != y.enabled || x.mode != y.mode || x.boxWidth != y.boxWidth ||
            x.boxHeight != y.boxHeight || x.horizontalRule != y.horizontalRule ||
            x.verticalRule != y.verticalRule || x.zoomStartLimit != y.zoomStartLimit ||
            x.zoomEndLimit != y.zoomEndLimit || x.patternWidth != y.patternWidth || !(x.pattern == y.pattern))
            return false;
    }
    return true;
}

class TDlgDrawingGridSettingsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TBrushEventCounter>(brushEvents));
        createCurrentBrush();
        createSharedColorTable();
        project = std::make_unique<TProject>();
        // Palette entries 3 and 4 get clearly different colours. setBrush paints with them, and
        // the pattern picture checks tell the rows apart by them.
        ASSERT_TRUE(project->getLayerStack().setDimensions(TPlaneTypeSet{kColor}, 32, 32, 1));
        TRGBTable8& palette = *project->getSelectedFramePlane(kColor)->getRgbTablePtr();
        palette[3] = TRGBTableEntry{200, 10, 10, 0};
        palette[4] = TRGBTableEntry{10, 200, 10, 0};
        setDefaultGridEntries(*project->gridSettings);
        calculateGridLineDefinitions(*project->gridSettings);
        // Starts switched off so that the tests can see the dialog switch the grids on.
        project->gridSettings->enabled = false;
        setCurrentProject(project.get());
    }
    void TearDown() override {
        // The current project is cleared before the project is destroyed, so no dangling pointer
        // stays set.
        setCurrentProject(nullptr);
        project.reset();
        freeSharedColorTable();
        freeCurrentBrush();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    std::unique_ptr<TDlgDrawingGridSettings> openDialog() {
        auto dialog = std::make_unique<TDlgDrawingGridSettings>();
        dialog->show();
        // EXPECT rather than ASSERT because fatal assertions need a void function.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    TGridSettings& grids() { return *project->gridSettings; }

    // The current brush: width x height of opaque index 3 (index 4 in the
    // first row, so that the pattern has lines).
    void setBrush(int32_t width, int32_t height) {
        TBitmapBrush& brush = *getCurrentBrush();
        // Index 0 is transparent, so a brush painted only with 3 and 4 keeps its full size unless
        // a test clears pixels afterwards.
        ASSERT_TRUE(brush.resize(width, height, 1, {kColor}));
        brush.setTransparentColor(0);
        TFrame& frame = *brush.getCurrentFrame(kColor);
        frame.fill(3);
        for (int32_t x = 0; x < width; ++x)
            frame.setPixel(x, 0, 4);
    }

    // Answers the next modal colour editor with the colour, typed into its
    // hexadecimal field.
    static void answerColorDialog(QColor color) {
        // The click that opens the editor blocks in its modal loop, so this zero-delay timer runs
        // inside that loop. Selecting all and pressing Backspace empties the field before the
        // digits are typed. QColor(10, 20, 30).name() is "#0a141e", which becomes "0A141E". If the
        // active modal widget is not the colour editor, nothing is done.
        QTimer::singleShot(0, [color] {
            if (auto* dialog = qobject_cast<TDlgSingleColorEdit*>(QApplication::activeModalWidget())) {
                dialog->EditRGB->setFocus();
                dialog->EditRGB->selectAll();
                QTest::keyClick(dialog->EditRGB, Qt::Key_Backspace);
                QTest::keyClicks(dialog->EditRGB, color.name().mid(1).toUpper());
                QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
            }
        });
    }

    // Makes an edit of every kind the dialog offers.
    void editEverything(TDlgDrawingGridSettings& dialog) {
        // The order matters. Add puts the new entry at row 0 and selects it, so the colour, the
        // vertical rule toggle, sizes and zoom range apply to it. The two Down clicks then move it
        // to row 2. Later steps delete row 4, take a 3 x 2 brush as the pattern of row 3 and move
        // that row up. They also uncheck item 5 and switch row 6 to a pattern grid.
        QTest::mouseClick(dialog.btnAdd, Qt::LeftButton);
        answerColorDialog(QColor(10, 20, 30));
        QTest::mouseClick(dialog.GridColorShape, Qt::LeftButton);
        dialog.checkBoxVerticalRule->click();
        dialog.spinEditBoxGridWidth->setValue(7);
        dialog.spinEditBoxGridHeight->setValue(9);
        dialog.spinEditZoomLimitStart->setValue(3);
        dialog.spinEditZoomLimitEnd->setValue(12);
        QTest::mouseClick(dialog.BtnDown, Qt::LeftButton);
        QTest::mouseClick(dialog.BtnDown, Qt::LeftButton);
        dialog.CheckListBoxLayers->setCurrentRow(4);
        QTest::mouseClick(dialog.btnDelete, Qt::LeftButton);
        dialog.CheckListBoxLayers->setCurrentRow(3);
        setBrush(3, 2);
        QTest::mouseClick(dialog.btnGetPattern, Qt::LeftButton);
        QTest::mouseClick(dialog.btnUp, Qt::LeftButton);
        dialog.CheckListBoxLayers->item(5)->setCheckState(Qt::Unchecked);
        dialog.CheckListBoxLayers->setCurrentRow(6);
        dialog.radioPatternGrid->click();
    }

    std::unique_ptr<TProject> project;
    int brushEvents = 0;
};

// Cancel, Escape and the window's close box all put back every entry and the
// grids' on/off switch, which the preview had switched on.
TEST_F(TDlgDrawingGridSettingsTest, leavingWithoutOkPutsEveryEditBack) {
    // All three ways must end with the dialog hidden and the result mrCancel.
    const std::vector<std::pair<const char*, std::function<void(TDlgDrawingGridSettings&)>>> ways = {
        {"cancel button", [](TDlgDrawingGridSettings& d) { QTest::mouseClick(d.Button2, Qt::LeftButton); }},
        {"escape", [](TDlgDrawingGridSettings& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](TDlgDrawingGridSettings& d) { d.close(); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        // The snapshot is taken before the dialog opens, while the grids are still switched off.
        TGridSettings before;
        before.assign(grids());
        auto dialog = openDialog();
        EXPECT_TRUE(grids().enabled);
        editEverything(*dialog);
        // Asserts that the edits really changed the grids, so that the restore check below proves
        // something.
        ASSERT_FALSE(sameGrids(grids(), before));
        leave(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), mrCancel);
        expectSameGrids(grids(), before);
    }
}

TEST_F(TDlgDrawingGridSettingsTest, okKeepsTheEdits) {
    auto dialog = openDialog();
    editEverything(*dialog);
    // Snapshot taken after the edits but before OK, so OK must keep the grids exactly as edited.
    TGridSettings edited;
    edited.assign(grids());
    QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), mrOk);
    expectSameGrids(grids(), edited);
    // The edits as made: the added entry took colour, rules, size and range.
    const TGridEntry* found = nullptr;
    // The added entry is found by its colour because the Down clicks and the later deletion moved
    // it from row 0.
    for (const auto& entry : grids().grids)
        if (entry->color == TColorBGR::fromChannels(10, 20, 30)) found = entry.get();
    ASSERT_NE(found, nullptr);
    const TGridEntry& added = *found;
    EXPECT_FALSE(added.verticalRule);
    EXPECT_TRUE(added.horizontalRule);
    EXPECT_EQ(added.boxWidth, 7);
    EXPECT_EQ(added.boxHeight, 9);
    EXPECT_EQ(added.zoomStartLimit, 3);
    EXPECT_EQ(added.zoomEndLimit, 12);
    EXPECT_TRUE(grids().enabled);
}

TEST_F(TDlgDrawingGridSettingsTest, okWithNoGridCheckedSwitchesTheGridsOff) {
    for (bool leaveOneChecked : {true, false}) {
        // Reset before each pass, so OK alone decides the switch.
        grids().enabled = false;
        auto dialog = openDialog();
        for (int i = 0; i < dialog->CheckListBoxLayers->count(); ++i)
            dialog->CheckListBoxLayers->item(i)->setCheckState(leaveOneChecked && i == 3 ? Qt::Checked
                                                                                         : Qt::Unchecked);
        // Checking an item updates the entry at once, before OK.
        EXPECT_EQ(grids().getEnabledGridCount(), leaveOneChecked ? 1 : 0);
        QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
        EXPECT_EQ(grids().enabled, leaveOneChecked);
    }
}

TEST_F(TDlgDrawingGridSettingsTest, aBrushOfMoreThan16384PixelsIsRefusedWithTheMessage) {
    auto dialog = openDialog();
    // Row 4 is selected so the button acts on entry 4. Its state and list text are kept to prove
    // that nothing changes after the refusal.
    dialog->CheckListBoxLayers->setCurrentRow(4);
    const std::string itemBefore = dialog->CheckListBoxLayers->item(4)->text().toStdString();
    TGridEntry before = *grids().grids[4];
    // 128 * 129 = 16512 pixels, above the limit. The later 129 * 127 = 16383 is just below it.
    setBrush(128, 129);
    std::string message;
    // Captures the refusal box's text and closes the box from inside its modal loop.
    QTimer::singleShot(0, [&message] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text().toStdString();
            box->accept();
        }
    });
    QTest::mouseClick(dialog->btnGetPattern, Qt::LeftButton);
    EXPECT_EQ(message, getText("STRING_CONST.drawGrid.pattern.tooLarge"));
    EXPECT_EQ(grids().grids[4]->mode, before.mode);
    EXPECT_EQ(grids().grids[4]->patternWidth, before.patternWidth);
    EXPECT_TRUE(grids().grids[4]->pattern == before.pattern);
    EXPECT_TRUE(dialog->radioBoxGrid->isChecked());
    EXPECT_EQ(dialog->CheckListBoxLayers->item(4)->text().toStdString(), itemBefore);

    // Neither brush lost a transparent margin, so taking its pattern sends no brush modification
    // event.
    EXPECT_EQ(brushEvents, 0);
    setBrush(129, 127);
    QTest::mouseClick(dialog->btnGetPattern, Qt::LeftButton);
    EXPECT_EQ(brushEvents, 0);
    const TGridEntry& entry = *grids().grids[4];
    EXPECT_EQ(entry.mode, TGridEntryMode::grPattern);
    EXPECT_EQ(entry.patternWidth, 129);
    EXPECT_EQ(entry.patternHeight, 127);
    // The pattern is stored row by row, so index 129 is the first cell of the second row, painted
    // with index 3.
    EXPECT_EQ(entry.pattern[0], 4);
    EXPECT_EQ(entry.pattern[129], 3);
    EXPECT_EQ(entry.patternGridLines[2 * 129 + 1], 1); // top line of the second row
    EXPECT_TRUE(dialog->radioPatternGrid->isChecked());
    EXPECT_EQ(dialog->CheckListBoxLayers->item(4)->text().toStdString(),
              TDrawingGridSettingsEditing::getItemText(entry));
    EXPECT_EQ(dialog->CheckListBoxLayers->item(4)->text().toStdString().rfind(
                  getText("STRING_CONST.drawGrid.mode.pattern") + " X=129; Y=127; #", 0),
              0u);
    // The pattern picture shows the cells in the project's palette colours.
    const QImage picture = dialog->imagePattern->pixmap().toImage();
    const TRGBTableEntry colour = project->getSelectedFramePlane(kColor)->getRgbTableEntry(4);
    // At 129 x 127 each cell is one picture pixel, so y 0 shows index 4 and y 1 the second row's
    // index 3.
    EXPECT_EQ(picture.pixelColor(5, 0), QColor(colour.red, colour.green, colour.blue));
    const TRGBTableEntry below = project->getSelectedFramePlane(kColor)->getRgbTableEntry(3);
    // The two palette colours must differ, or the row checks could not tell the rows apart.
    ASSERT_NE(QColor(colour.red, colour.green, colour.blue), QColor(below.red, below.green, below.blue));
    EXPECT_EQ(picture.pixelColor(5, 1), QColor(below.red, below.green, below.blue));
    // A small pattern is shown with cells of whole squares that fit the
    // picture. The transparent margin trimmed off the brush is announced.
    setBrush(6, 2);
    // Clearing columns 4 and 5 leaves a two-column transparent margin, so the brush is trimmed
    // from 6 to 4 columns. That trim sends the one brush event counted below.
    getCurrentBrush()->getCurrentFrame(kColor)->fill(TRectangle::fromValues(4, 0, 2, 2), 0);
    QTest::mouseClick(dialog->btnGetPattern, Qt::LeftButton);
    const QImage small = dialog->imagePattern->pixmap().toImage();
    // Rows 0 to 31 show the first pattern row and rows 32 to 63 the second, so each cell is 32
    // pixels. x 127 is the last column of 4 * 32, and y 64 lies below the two-row pattern, on
    // white.
    EXPECT_EQ(small.pixelColor(127, 31), QColor(colour.red, colour.green, colour.blue));
    EXPECT_EQ(small.pixelColor(127, 32), QColor(below.red, below.green, below.blue));
    EXPECT_EQ(small.pixelColor(127, 64), QColor(Qt::white));
    EXPECT_EQ(getCurrentBrush()->getWidth(), 4);
    EXPECT_EQ(brushEvents, 1);
}

TEST_F(TDlgDrawingGridSettingsTest, addDeleteAndMoveKeepListAndSelectionInStep) {
    auto dialog = openDialog();
    const int count = dialog->CheckListBoxLayers->count();
    ASSERT_EQ(count, int(grids().grids.size()));
    QTest::mouseClick(dialog->btnAdd, Qt::LeftButton);
    ASSERT_EQ(dialog->CheckListBoxLayers->count(), count + 1);
    // Add inserts at row 0, selects it and checks it, with a 1 x 1 box in the colour the text
    // names.
    EXPECT_EQ(dialog->CheckListBoxLayers->currentRow(), 0);
    EXPECT_EQ(dialog->CheckListBoxLayers->item(0)->text().toStdString(),
              getText("STRING_CONST.drawGrid.mode.box") + " 1x1; #C0C0C0");
    EXPECT_EQ(dialog->CheckListBoxLayers->item(0)->checkState(), Qt::Checked);

    // Down to five entries, then the last is deleted: the new last is selected.
    while (dialog->CheckListBoxLayers->count() > 5) {
        dialog->CheckListBoxLayers->setCurrentRow(0);
        QTest::mouseClick(dialog->btnDelete, Qt::LeftButton);
    }
    dialog->CheckListBoxLayers->setCurrentRow(4);
    // Deleting the last row moves the selection to the new last row, 3.
    QTest::mouseClick(dialog->btnDelete, Qt::LeftButton);
    EXPECT_EQ(dialog->CheckListBoxLayers->count(), 4);
    EXPECT_EQ(dialog->CheckListBoxLayers->currentRow(), 3);
    // These deletes rely on the current row the dialog keeps after each deletion.
    while (dialog->CheckListBoxLayers->count() > 1)
        QTest::mouseClick(dialog->btnDelete, Qt::LeftButton);
    // With one entry left, Delete removes nothing.
    QTest::mouseClick(dialog->btnDelete, Qt::LeftButton);
    EXPECT_EQ(grids().grids.size(), 1u);

    // Moving takes the selection along; the ends refuse.
    QTest::mouseClick(dialog->btnAdd, Qt::LeftButton);
    // After the add there are two entries, and the new one is first and selected.
    const TGridEntry* first = grids().grids[0].get();
    // Up at the top and Down at the bottom leave the order unchanged.
    QTest::mouseClick(dialog->btnUp, Qt::LeftButton);
    EXPECT_EQ(grids().grids[0].get(), first);
    QTest::mouseClick(dialog->BtnDown, Qt::LeftButton);
    EXPECT_EQ(grids().grids[1].get(), first);
    EXPECT_EQ(dialog->CheckListBoxLayers->currentRow(), 1);
    QTest::mouseClick(dialog->BtnDown, Qt::LeftButton);
    EXPECT_EQ(grids().grids[1].get(), first);
    dialog->close();
}

TEST_F(TDlgDrawingGridSettingsTest, enteringASizeEditOrRuleOfAPatternEntryMakesItABoxGrid) {
    auto dialog = openDialog();
    for (QWidget* control :
         std::initializer_list<QWidget*>{dialog->spinEditBoxGridWidth, dialog->checkBoxHorizontalRule}) {
        dialog->CheckListBoxLayers->setCurrentRow(0);
        // Row 0 of the default entries is a pattern grid, which the later pattern radio click
        // restores before each pass.
        ASSERT_EQ(grids().grids[0]->mode, TGridEntryMode::grPattern);
        ASSERT_TRUE(dialog->radioPatternGrid->isChecked());
        control->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(grids().grids[0]->mode, TGridEntryMode::grBox) << control->objectName().toStdString();
        EXPECT_TRUE(dialog->radioBoxGrid->isChecked());
        dialog->radioPatternGrid->click();
        // Focus goes back to the list so that the next control receives a fresh tab focus.
        dialog->CheckListBoxLayers->setFocus(Qt::TabFocusReason);
    }
    // Focus the program moves itself does not count.
    dialog->spinEditBoxGridWidth->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(grids().grids[0]->mode, TGridEntryMode::grPattern);
    dialog->close();
}

TEST_F(TDlgDrawingGridSettingsTest, brushSizeButtonMakesABoxOfTheBrushSize) {
    auto dialog = openDialog();
    dialog->CheckListBoxLayers->setCurrentRow(1);
    setBrush(12, 5);
    // The box takes the brush's 12 x 5 size and switches the entry to box mode.
    QTest::mouseClick(dialog->btnUseBrushSizeRules, Qt::LeftButton);
    EXPECT_EQ(grids().grids[1]->mode, TGridEntryMode::grBox);
    EXPECT_EQ(grids().grids[1]->boxWidth, 12);
    EXPECT_EQ(grids().grids[1]->boxHeight, 5);
    EXPECT_EQ(dialog->spinEditBoxGridWidth->value(), 12);
    EXPECT_TRUE(dialog->radioBoxGrid->isChecked());
    dialog->close();
}

TEST_F(TDlgDrawingGridSettingsTest, thePreviewShowsTheGridsOverTheBackdrop) {
    // A single red entry with 16-pixel boxes and both rules replaces the defaults, so only its
    // lines cover the backdrop.
    grids().grids.clear();
    auto entry = std::make_unique<TGridEntry>();
    entry->enabled = true;
    entry->boxWidth = entry->boxHeight = 16;
    entry->horizontalRule = entry->verticalRule = true;
    entry->color = TColorBGR::fromChannels(255, 0, 0);
    grids().grids.push_back(std::move(entry));
    auto dialog = openDialog();
    const QImage preview = dialog->imagePreview->pixmap().toImage();
    ASSERT_EQ(preview.size(), QSize(256, 256));
    // x 64 and y 128 are multiples of the 16-pixel box, and the test expects rules there in red.
    EXPECT_EQ(preview.pixel(64, 10) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(preview.pixel(10, 128) & 0xFFFFFFu, 0xFF0000u);
    // Between the lines the backdrop: blue grows to the right.
    EXPECT_EQ(qBlue(preview.pixel(200, 10)), 255 * 200 / 256);
    EXPECT_EQ(qGreen(preview.pixel(200, 10)), 255 * 10 / 256);
    // A colour change shows at once.
    answerColorDialog(QColor(0, 0, 255));
    // Calls the handler directly. The timer set just before answers the colour editor it opens.
    dialog->GridColorShapeMouseDown();
    EXPECT_EQ(dialog->imagePreview->pixmap().toImage().pixel(64, 10) & 0xFFFFFFu, 0x0000FFu);
    dialog->close();
}

TEST_F(TDlgDrawingGridSettingsTest, saveAsDefaultWritesTheGridsOfNewProjects) {
    auto dialog = openDialog();
    QTest::mouseClick(dialog->btnAdd, Qt::LeftButton);
    // The added entry starts as a 1 x 1 box, so only its width changes before the save.
    dialog->spinEditBoxGridWidth->setValue(21);
    QTest::mouseClick(dialog->btnSaveAsDefault, Qt::LeftButton);
    // Reads the stored grids back from the settings under "Preferences", the same place the dialog
    // wrote them.
    TRegistryIniFile ini(getSettingsRegistryKey());
    TPropertyContainerFacade container(ini);
    TGridSettings stored;
    ASSERT_TRUE(readGridSettings(container, "Preferences", stored));
    ASSERT_EQ(stored.grids.size(), grids().grids.size());
    EXPECT_EQ(stored.grids[0]->boxWidth, 21);
    EXPECT_EQ(stored.grids[0]->boxHeight, 1);
    dialog->close();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// OK with the propagate box checked reaches the other open projects of the
// project manager that have no file.
class TDlgDrawingGridSettingsPropagation : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        createCurrentBrush();
        // No project is created here. Each test makes its own through the manager, which owns
        // them.
        createProjectManager();
    }
    void TearDown() override {
        // The current project is cleared before the manager frees its projects.
        setCurrentProject(nullptr);
        freeProjectManager();
        freeCurrentBrush();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
};

TEST_F(TDlgDrawingGridSettingsPropagation, okCopiesTheGridsToUnsavedProjectsOnly) {
    TProjectManager& manager = *getProjectManager();
    TProject* current = manager.createNewProject(16, 16, 1, false, false);
    TProject* unsaved = manager.createNewProject(16, 16, 1, false, false);
    TProject* saved = manager.createNewProject(16, 16, 1, false, false);
    ASSERT_TRUE(current && unsaved && saved);
    const std::filesystem::path file = FConfigFolder / "saved.qvp";
    // Writes a real file and gives its name to one project, so that project counts as having a
    // file.
    std::ofstream(file) << "x";
    saved->setFileName(file.string());
    for (TProject* project : {current, unsaved, saved}) {
        setDefaultGridEntries(*project->gridSettings);
        project->gridSettings->enabled = false;
    }
    setCurrentProject(current);

    // The first pass adds an entry of width 11 without propagating. The second adds one of width
    // 13 and checks the propagate box.
    for (bool propagate : {false, true}) {
        TDlgDrawingGridSettings dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.btnAdd, Qt::LeftButton);
        dialog.spinEditBoxGridWidth->setValue(propagate ? 13 : 11);
        if (propagate) dialog.CheckBoxUseAsGlobalDefault->click();
        QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    }
    // Ten default entries plus one per pass gives 12. The second add went to row 0, pushing 11 to
    // row 1.
    ASSERT_EQ(current->gridSettings->grids.size(), 12u);
    EXPECT_EQ(current->gridSettings->grids[0]->boxWidth, 13);
    EXPECT_EQ(current->gridSettings->grids[1]->boxWidth, 11);
    // The unsaved project has the current grids but keeps its own switch.
    TGridSettings expected;
    expected.assign(*current->gridSettings);
    // OK with checked entries switched the current grids on, and the unsaved project keeps its own
    // switch off.
    expected.enabled = false;
    expectSameGrids(*unsaved->gridSettings, expected);
    // The project with a file keeps its ten default entries.
    EXPECT_EQ(saved->gridSettings->grids.size(), 10u);

    // The copy outlives the project it came from.
    setCurrentProject(nullptr);
    // The copied entries are read after their source project has been deleted.
    manager.deleteProject(current);
    ASSERT_EQ(unsaved->gridSettings->grids.size(), 12u);
    EXPECT_EQ(unsaved->gridSettings->grids[0]->boxWidth, 13);
}

// Every caption of the dialog shows whole, as does the text of a list item.
TEST_F(TDlgDrawingGridSettingsTest, everyTextShowsWhole) {
    auto dialog = openDialog();
    // Lets pending layout events run before the texts are measured.
    QApplication::processEvents();
    qvtest::expectTextsWhole(dialog.get(), dialog.get());
    // The list's items need no sideways scrolling.
    EXPECT_EQ(dialog->CheckListBoxLayers->horizontalScrollBar()->maximum(), 0);
    // Cancel closes the dialog without keeping anything.
    dialog->Button2->click();
}

} // namespace
} // namespace qv
