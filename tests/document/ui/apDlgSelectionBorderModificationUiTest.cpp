#include "document/ui/apDlgSelectionBorderModification.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apBooleanMapOperations.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apSettingsStore.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestBooleanMaps.h"
#include "support/qvTextsWhole.h"

namespace qv {
namespace {

using TRows = std::vector<std::string>;
using TMode = TSelectionBorderModifcationMode;
using qvtest::booleanMapRows;

class TDlgSelectionBorderModificationTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        project = std::make_unique<TProject>();
        ASSERT_TRUE(project->getLayerStack().setDimensions(
            TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 9, 9, 1));
        project->getPixelSelection().resize(TPoint{9, 9});
        ASSERT_TRUE(project->enablePixelSelection(true));
    }
    void TearDown() override {
        project.reset();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    TBooleanMap& mask() { return *project->getPixelSelection().getMap(); }
    // The mask as rows; a selection that an undo or redo switched off (it
    // became empty) shows as empty rows.
    TRows maskRows() const {
        const TBooleanMap* map = project->getPixelSelection().getMap();
        if (!project->getPixelSelection().getActive() || map == nullptr) return TRows(9, std::string(9, '.'));
        return booleanMapRows(*map);
    }
    TOperationHistory& history() { return project->getOperationHistory(); }

    // The mask drawn as rows of '#' (selected) and '.'; the backup follows,
    // as after any finished change of the selection.
    void setMask(const TRows& rows) {
        ASSERT_TRUE(project->enablePixelSelection(true));
        mask().clear();
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] == '#') mask().setValue(int32_t(x), int32_t(y));
        project->backupPixelSelection();
    }

    // A dialog of the mode on the project, shown (modal, without a loop of
    // its own), with the width and shape set as a user would.
    std::unique_ptr<TDlgSelectionBorderModification> openDialog(TMode mode) {
        auto dialog = std::make_unique<TDlgSelectionBorderModification>();
        dialog->modificationMode = mode;
        dialog->project = project.get();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    void setValues(TDlgSelectionBorderModification& dialog, int size, bool square) {
        dialog.spinEditSize->setValue(size);
        (square ? dialog.radioButtonSquareShape : dialog.radioButtonRoundShape)->click();
    }

    std::unique_ptr<TProject> project;
};

const TRows kDot = {".........", ".........", ".........", ".........", "....#....",
                    ".........", ".........", ".........", "........."};
const TRows kSquare5 = {".........", ".........", "..#####..", "..#####..", "..#####..",
                        "..#####..", "..#####..", ".........", "........."};

int countSet(const TRows& rows) {
    int n = 0;
    for (const std::string& row : rows)
        for (char c : row)
            n += c == '#';
    return n;
}

// OK reshapes the selection as the mode says and records one undo step whose
// undo gives back the mask exactly and whose redo applies the change again.
TEST_F(TDlgSelectionBorderModificationTest, okAppliesTheModeAsOneUndoStep) {
    struct TCase {
        TMode mode;
        int size;
        bool square;
        TRows input;
        TRows expected;
        int count;
    };
    const TCase cases[] = {
        {TMode::sbmmGrow,
         1,
         false,
         kDot,
         {".........", ".........", ".........", "....#....", "...###...", "....#....", ".........",
          ".........", "........."},
         5},
        {TMode::sbmmGrow,
         2,
         true,
         kDot,
         {".........", ".........", "..#####..", "..#####..", "..#####..", "..#####..", "..#####..",
          ".........", "........."},
         25},
        {TMode::sbmmShrink,
         1,
         false,
         kSquare5,
         {".........", ".........", ".........", "...###...", "...###...", "...###...", ".........",
          ".........", "........."},
         9},
        {TMode::sbmmInsideBorder,
         1,
         true,
         kSquare5,
         {".........", ".........", "..#####..", "..#...#..", "..#...#..", "..#...#..", "..#####..",
          ".........", "........."},
         16},
        {TMode::sbmmOutsideBorder,
         1,
         false,
         kSquare5,
         {".........", "..#####..", ".#.....#.", ".#.....#.", ".#.....#.", ".#.....#.", ".#.....#.",
          "..#####..", "........."},
         20},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.mode)) + " size " + std::to_string(c.size));
        setMask(c.input);
        const int32_t stepsBefore = history().getCount();
        auto dialog = openDialog(c.mode);
        setValues(*dialog, c.size, c.square);
        QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
        EXPECT_EQ(dialog->result(), mrOk);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(maskRows(), c.expected);
        EXPECT_EQ(countSet(c.expected), c.count);
        // The backup follows the new mask, so the next change starts from it.
        EXPECT_EQ(booleanMapRows(*project->getPixelSelection().getMapBackup()), c.expected);
        ASSERT_EQ(history().getCount(), stepsBefore + 1);
        history().undo(nullptr);
        EXPECT_EQ(maskRows(), c.input);
        history().redo(nullptr);
        EXPECT_EQ(maskRows(), c.expected);
    }
}

// OK while a floating selection is active: the floating pixels are put down,
// their mask stays as the selection and is the one changed, and one undo
// step takes both back. Putting the float down replaces the selection mask,
// so the dialog must not hold on to the one from before.
TEST_F(TDlgSelectionBorderModificationTest, okWithAFloatingSelectionPutsItDownAndChangesItsMask) {
    const TProjectPartFactories saved = getProjectPartFactories();
    registerFloatingSelectionProjectPart();
    // A project made now has the floating selection part.
    project = std::make_unique<TProject>();
    ASSERT_TRUE(
        project->getLayerStack().setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 9, 9, 1));
    project->getPixelSelection().resize(TPoint{9, 9});
    ASSERT_NE(project->getFloatingPixelDefinition(), nullptr);
    TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
    layer->setIsSelected(true);
    layer->setTransparentColor(0);
    TFrame* frame = layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
    frame->fill(1);
    frame->setPixel(4, 4, 7);
    ASSERT_TRUE(project->getModificationMap().resize(9, 9, false));
    project->backupActiveFrameData();
    setMask(kDot);
    auto lift = TFloatingSelectionUtils::createFromSelection(*project, true, true);
    ASSERT_NE(lift, nullptr);
    history().append(std::move(lift));
    TFloatingSelectionUtils::moveBy(*project, nullptr, 2, 0);
    ASSERT_TRUE(project->getFloatingPixelDefinition()->isActive());
    const int32_t stepsBefore = history().getCount();

    auto dialog = openDialog(TMode::sbmmGrow);
    setValues(*dialog, 1, false);
    QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_FALSE(project->getFloatingPixelDefinition()->isActive());
    EXPECT_EQ(frame->getPixel(6, 4), 7);
    EXPECT_EQ(frame->getPixel(4, 4), 0);
    const TRows grown = {".........", ".........", ".........", "......#..", ".....###.",
                         "......#..", ".........", ".........", "........."};
    EXPECT_EQ(maskRows(), grown);
    EXPECT_EQ(history().getCount(), stepsBefore + 1);

    history().undo(nullptr);
    EXPECT_TRUE(project->getFloatingPixelDefinition()->isActive());
    EXPECT_EQ(frame->getPixel(6, 4), 1);
    history().redo(nullptr);
    EXPECT_FALSE(project->getFloatingPixelDefinition()->isActive());
    EXPECT_EQ(frame->getPixel(6, 4), 7);
    EXPECT_EQ(maskRows(), grown);
    dialog.reset();
    setProjectPartFactories(saved);
}

// Over random masks, every mode and both shapes: the mask after OK is the
// operation's result, and undo restores every bit of the mask before it.
TEST_F(TDlgSelectionBorderModificationTest, undoRestoresEveryBitOverRandomMasks) {
    std::mt19937 random(4117);
    const TMode modes[] = {TMode::sbmmGrow, TMode::sbmmShrink, TMode::sbmmInsideBorder,
                           TMode::sbmmOutsideBorder};
    for (int round = 0; round < 16; ++round) {
        TRows rows(9, std::string(9, '.'));
        for (std::string& row : rows)
            for (char& c : row)
                c = random() % 3 == 0 ? '#' : '.';
        const TMode mode = modes[round % 4];
        const int size = 1 + int(random() % 3);
        const bool square = random() % 2 == 0;
        setMask(rows);
        std::unique_ptr<TBooleanMap> expected = mask().createCopy();
        auto operation =
            createSelectionBorderOperation(mode, size, square ? TShapeType::stSquare : TShapeType::stCircle);
        TBooleanMapOperations().process(*expected, operation.get());
        const int32_t stepsBefore = history().getCount();

        auto dialog = openDialog(mode);
        setValues(*dialog, size, square);
        QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
        ASSERT_EQ(maskRows(), booleanMapRows(*expected)) << "round " << round;
        // One step also where the mask stays as it was: it still records the
        // stencil, which OK clears.
        ASSERT_EQ(history().getCount(), stepsBefore + 1) << "round " << round;
        history().undo(nullptr);
        ASSERT_EQ(maskRows(), rows) << "round " << round;
        history().redo(nullptr);
        ASSERT_EQ(maskRows(), booleanMapRows(*expected)) << "round " << round;
    }
}

// Cancel, Escape and the window's close box leave mask, history and stencil
// as they were, and store nothing.
TEST_F(TDlgSelectionBorderModificationTest, cancelEscapeAndTheCloseBoxChangeNothing) {
    const std::vector<std::pair<const char*, std::function<void(TDlgSelectionBorderModification&)>>> ways = {
        {"cancel button",
         [](TDlgSelectionBorderModification& d) { QTest::mouseClick(d.BitBtn2, Qt::LeftButton); }},
        {"escape", [](TDlgSelectionBorderModification& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](TDlgSelectionBorderModification& d) { d.close(); }},
    };
    project->getStencil().setStencil(7);
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        setMask(kSquare5);
        const int32_t stepsBefore = history().getCount();
        auto dialog = openDialog(TMode::sbmmGrow);
        setValues(*dialog, 3, true);
        leave(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), mrCancel);
        EXPECT_EQ(maskRows(), kSquare5);
        EXPECT_EQ(history().getCount(), stepsBefore);
        EXPECT_TRUE(project->getStencil().getStencil(7));
        // The values shown were not stored: the next opening starts as the first did.
        auto next = openDialog(TMode::sbmmGrow);
        EXPECT_EQ(next->spinEditSize->value(), 1);
        EXPECT_TRUE(next->radioButtonRoundShape->isChecked());
        next->close();
    }
}

TEST_F(TDlgSelectionBorderModificationTest, enterActsAsOkAndOkClearsTheStencil) {
    setMask(kDot);
    project->getStencil().setStencil(3);
    auto dialog = openDialog(TMode::sbmmGrow);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_EQ(countSet(maskRows()), 5);
    EXPECT_TRUE(project->getStencil().isEmpty());
    // The step holds the stencil as it was.
    history().undo(nullptr);
    EXPECT_TRUE(project->getStencil().getStencil(3));
    EXPECT_EQ(maskRows(), kDot);
}

TEST_F(TDlgSelectionBorderModificationTest, widthRunsFromOneTo256AndValuesAreRememberedBetweenOpenings) {
    {
        auto dialog = openDialog(TMode::sbmmShrink);
        EXPECT_EQ(dialog->spinEditSize->minimum(), 1);
        EXPECT_EQ(dialog->spinEditSize->maximum(), 256);
        EXPECT_EQ(dialog->spinEditSize->value(), 1);
        EXPECT_TRUE(dialog->radioButtonRoundShape->isChecked());
        EXPECT_EQ(dialog->getShapeType(), TShapeType::stCircle);
        dialog->spinEditSize->setValue(0);
        EXPECT_EQ(dialog->spinEditSize->value(), 1);
        dialog->spinEditSize->setValue(1000);
        EXPECT_EQ(dialog->spinEditSize->value(), 256);
        setValues(*dialog, 7, true);
        QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
    }
    // Another mode, another dialog object: the values come back.
    auto again = openDialog(TMode::sbmmOutsideBorder);
    EXPECT_EQ(again->spinEditSize->value(), 7);
    EXPECT_TRUE(again->radioButtonSquareShape->isChecked());
    EXPECT_EQ(again->getShapeType(), TShapeType::stSquare);
    const std::string section = dialogSectionName(again.get(), "");
    again->close();

    // A stored width outside the range is brought into it.
    {
        TRegistryIniFile ini(getSettingsRegistryKey() + "\\Dialogs");
        ini.writeInteger(section, "spinEditSize", 99999);
        ini.updateFile();
    }
    auto clamped = openDialog(TMode::sbmmGrow);
    EXPECT_EQ(clamped->spinEditSize->value(), 256);
    clamped->close();
}

TEST_F(TDlgSelectionBorderModificationTest, theCaptionNamesTheMode) {
    const std::pair<TMode, const char*> titles[] = {
        {TMode::sbmmGrow, "STRING_CONST.dlgSelectionBorderModification.title.grow"},
        {TMode::sbmmShrink, "STRING_CONST.dlgSelectionBorderModification.title.shrink"},
        {TMode::sbmmInsideBorder, "STRING_CONST.dlgSelectionBorderModification.title.insideBorder"},
        {TMode::sbmmOutsideBorder, "STRING_CONST.dlgSelectionBorderModification.title.outsideBorder"},
    };
    for (const auto& [mode, key] : titles) {
        auto dialog = openDialog(mode);
        EXPECT_EQ(dialog->windowTitle().toStdString(), getText(key));
        EXPECT_FALSE(dialog->windowTitle().isEmpty());
        dialog->close();
    }
}

// The fixed-size dialog has room for every caption.
TEST_F(TDlgSelectionBorderModificationTest, everyTextShowsWhole) {
    auto dialog = openDialog(TMode::sbmmOutsideBorder);
    QApplication::processEvents();
    qvtest::expectTextsWhole(dialog.get(), dialog.get());
    dialog->close();
}

} // namespace
} // namespace qv
