// Pictures of the gradient and pattern windows for a look under Xvfb
// (scripts/screenshots.sh): the pattern window over repeating and fixed
// patterns, the gradient list with one gradient selected and one cycling,
// and the palette dialog in range and rectangle selection. Skipped without a
// screenshot folder.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QTest>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../qvPaletteProjectTest.h"
#include "colourui/apHalftonePatternManager.h"
#include "colourui/suPaletteEditDisplay.h"
#include "colourui/ui/apDlgColorPalette.h"
#include "colourui/ui/apDlgEditGradient.h"
#include "colourui/ui/apDlgGradientSelect.h"
#include "colourui/ui/apDlgGradients.h"
#include "colourui/ui/apDlgHalftonePatternManagement.h"
#include "colourui/ui/apFrameGradientList.h"
#include "core/apRectangle.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvPeerProgram.h"
#include "support/qvTestCanvasProject.h"

namespace gradientWindowsScreenshotTest {

namespace fs = std::filesystem;
using namespace qv;

// The folder comes from QV_SCREENSHOT_DIR. It is empty when the variable is unset, and SetUp uses
// that to skip the tests.
QString gradientWindowsScreenshotFolder() {
    return qEnvironmentVariable("QV_SCREENSHOT_DIR");
}

// The 80 ms wait lets pending paint events run before the grab. The picture is saved under name
// inside that folder, and the result of save is not checked.
void saveGradientWindowsPicture(QWidget& window, const QString& name) {
    QTest::qWait(80);
    window.grab().save(QDir(gradientWindowsScreenshotFolder()).filePath(name));
}

// Red follows the low four bits of i and green the high four bits, each times 17, so each runs
// from 0 to 255. Blue falls as 255 - i. For example, entry 35 is (3*17, 2*17, 220) = (51, 34,
// 220).
TRGBTable8 screenshotPalette() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] =
            TRGBTableEntry{uint8_t((i % 16) * 17), uint8_t((i / 16) * 17), uint8_t(255 - i), 0};
    return table;
}

class TScreenshotGradientWindows : public qvtest::TPaletteProjectTest {
protected:
    // The skip comes before the base SetUp, so no project is built when there is no folder.
    void SetUp() override {
        if (gradientWindowsScreenshotFolder().isEmpty()) GTEST_SKIP() << "no QV_SCREENSHOT_DIR";
        TPaletteProjectTest::SetUp();
        qvtest::buildCanvasProject(*FProject, 1, 1, 16, 16, screenshotPalette(), 3);
        FProject->setActiveFrameIndex(1);
    }
    void TearDown() override {
        TFrameGradientList::releaseInstance();
        TPaletteProjectTest::TearDown();
    }
};

TEST_F(TScreenshotGradientWindows, patternWindowWithRepeatingAndFixedPatterns) {
    const std::string convert = qvtest::findProgram("convert");
    ASSERT_FALSE(convert.empty());
    const fs::path folder = FFolder / "patterns";
    fs::create_directories(folder);
    // Each picture is made by calling convert with the listed arguments. The output path is
    // appended as the last argument.
    const std::pair<const char*, std::vector<std::string>> pictures[] = {
        {"Ordered Dither (Bayer 8x8).png", {"-size", "16x16", "pattern:checkerboard"}},
        {"Ramp.png", {"-size", "16x16", "gradient:black-white"}},
        {"Plasma.png", {"-size", "32x32", "plasma:", "-colorspace", "Gray"}},
        {"Half Tone.png", {"-size", "24x24", "pattern:gray50"}},
        {"Bricks.png", {"-size", "48x24", "pattern:bricks"}},
    };
    for (const auto& [name, arguments] : pictures) {
        std::vector<std::string> call = arguments;
        call.push_back((folder / name).string());
        ASSERT_EQ(qvtest::runProgram(convert, call), 0) << name;
    }
    // The file-accessor manager is created before the pattern manager, and the two are freed in
    // reverse order. The inner braces destroy the dialog before the managers are freed.
    createFileAccessorManager();
    createHalftonePatternManager();
    getHalftonePatternManager()->loadPatterns(folder.string());
    {
        TDlgHalftonePatternManagement dialog;
        // The dialog is given a current pattern that points at Ramp.png in the generated folder.
        TManagedHalftonePattern current;
        current.setFileName((folder / "Ramp.png").string());
        dialog.selectedHalftonePattern = &current;
        dialog.allowNonMatching = true;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        saveGradientWindowsPicture(dialog, "halftone-patterns.png");
        dialog.close();
    }
    freeHalftonePatternManager();
    freeFileAccessorManager();
}

TEST_F(TScreenshotGradientWindows, gradientListWithSelectedAndCyclingGradients) {
    TGradientCollection& gradients = FProject->getGradients(TFrameContainerType::fctIndexedColor);
    const char* titles[] = {"Reds", "Greens", "Sky", "Dusk", "Sea"};
    // The loop only adds gradients up to five, so it also works when the project already has some.
    // Gradient i covers 16i+2..16i+13; for example, i = 1 covers 18..29.
    while (gradients.getCount() < 5) {
        const int i = gradients.getCount();
        TGradient* gradient = gradients.addGradient();
        gradient->setRange(16 * i + 2, 16 * i + 13);
        gradient->title = titles[i];
    }
    // All five are retitled, because gradients the project already had were not titled by the
    // loop.
    for (int i = 0; i < 5; ++i)
        gradients.getGradient(i)->title = titles[i];
    // One with automatic slots, whose markers show under its strip.
    TGradient* dusk = gradients.getGradient(3);
    dusk->clear();
    // Keys are set at 48, 200 and 255, and each -1 becomes an automatic slot between them.
    for (int value : {48, -1, -1, -1, 200, -1, 255}) {
        TGradientSlot* slot = dusk->addSlot();
        slot->isKeyIndex = value >= 0;
        slot->paletteIndex = value;
    }
    dusk->moveSlot(dusk->getSlot(0), 0);
    // The colours of all gradients are recomputed from the screenshot palette before the window
    // draws them.
    gradients.updateGradients(screenshotPalette());
    gradients.getGradient(2)->cycleEnabled = true;
    gradients.getGradient(4)->multiShadeEnabled = true;
    gradients.setSelectedGradient(gradients.getGradient(1));
    TDlgGradients dialog(nullptr, *FProject);
    dialog.resize(420, 360);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    saveGradientWindowsPicture(dialog, "gradient-list.png");
    dialog.close();
}

TEST_F(TScreenshotGradientWindows, paletteDialogInRangeAndRectangleSelection) {
    {
        TDlgColorPalette dialog(nullptr, FProject.get());
        // Range start 32 and end 47 make the dialog open with sixteen palette entries selected.
        dialog.initialRangeStart = 32;
        dialog.initialRangeEnd = 47;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        saveGradientWindowsPicture(dialog, "palette-dialog-range.png");
        dialog.close();
    }
    {
        TDlgColorPalette dialog(nullptr, FProject.get());
        dialog.editOnlyMode = true;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // After switching to rectangle selection, the drag goes from slot 35 to slot 122, four
        // pixels inside the top-left corner of each slot.
        QTest::mouseClick(dialog.btnRectangleSelectionCE, Qt::LeftButton);
        const TRectangle first = dialog.getPaletteEditDisplay().getColorSlotRect(35);
        const TRectangle last = dialog.getPaletteEditDisplay().getColorSlotRect(122);
        QTest::mousePress(dialog.PaintboxPalette, Qt::LeftButton, {}, QPoint(first.left + 4, first.top + 4));
        QTest::mouseMove(dialog.PaintboxPalette, QPoint(last.left + 4, last.top + 4));
        QTest::mouseRelease(dialog.PaintboxPalette, Qt::LeftButton, {}, QPoint(last.left + 4, last.top + 4));
        saveGradientWindowsPicture(dialog, "palette-dialog-rectangle.png");
        dialog.close();
    }
}

// Five gradients, one with automatic slots, for the editor and the chooser.
void screenshotGradients(TGradientCollection& gradients) {
    const char* titles[] = {"Reds", "Greens", "Sky", "Dusk", "Sea"};
    while (gradients.getCount() < 5) {
        const int i = gradients.getCount();
        gradients.addGradient()->setRange(16 * i + 2, 16 * i + 13);
    }
    for (int i = 0; i < 5; ++i)
        gradients.getGradient(i)->title = titles[i];
    TGradient* dusk = gradients.getGradient(3);
    dusk->clear();
    for (int value : {48, -1, -1, -1, 200, -1, 255, 17, 18, 19}) {
        TGradientSlot* slot = dusk->addSlot();
        slot->isKeyIndex = value >= 0;
        slot->paletteIndex = value;
    }
    gradients.updateGradients(screenshotPalette());
    gradients.getGradient(2)->cycleEnabled = true;
    gradients.setSelectedGradient(gradients.getGradient(3));
}

TEST_F(TScreenshotGradientWindows, gradientEditorWithAutomaticSlotsAndAPatternPreview) {
    const std::string convert = qvtest::findProgram("convert");
    ASSERT_FALSE(convert.empty());
    const fs::path pattern = FFolder / "Plasma.png";
    ASSERT_EQ(
        qvtest::runProgram(convert, {"-size", "32x32", "plasma:", "-colorspace", "Gray", pattern.string()}),
        0);
    createFileAccessorManager();
    TGradientCollection& gradients = FProject->getGradients(TFrameContainerType::fctIndexedColor);
    screenshotGradients(gradients);
    {
        TDlgEditGradient dialog(nullptr, FProject.get(), true);
        dialog.setGradient(gradients.getGradient(3));
        TManagedHalftonePattern plasma;
        plasma.setFileName(pattern.string());
        plasma.getPattern();
        dialog.getHalftonePattern().assign(&plasma);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The checkbox is clicked at (5, 5) so the click lands on its indicator. The layout and
        // the preview are then updated directly before the grab.
        QTest::mouseClick(dialog.checkBoxUsePattern, Qt::LeftButton, {}, QPoint(5, 5));
        dialog.updatePatternOptionsLayout();
        dialog.renderPatternPreview();
        // Slots 4 to 6 selected, the cursor on slot 6.
        QTest::mouseClick(dialog.getSlotShapes()[4], Qt::LeftButton, {}, QPoint(4, 10));
        QTest::mouseClick(dialog.getSlotShapes()[6], Qt::LeftButton, Qt::ShiftModifier, QPoint(4, 10));
        saveGradientWindowsPicture(dialog, "gradient-editor.png");
        dialog.reject();
    }
    freeFileAccessorManager();
}

TEST_F(TScreenshotGradientWindows, gradientManagerAndChooser) {
    TGradientCollection& gradients = FProject->getGradients(TFrameContainerType::fctIndexedColor);
    screenshotGradients(gradients);
    {
        TDlgGradients dialog(nullptr, *FProject);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        saveGradientWindowsPicture(dialog, "gradient-manager.png");
        dialog.reject();
    }
    // The chooser is built with no project argument, so the current project is set first. It is
    // cleared again afterwards so that later tests start without one.
    setCurrentProject(FProject.get());
    {
        TDlgGradientSelect dialog(nullptr);
        dialog.move(40, 40);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        saveGradientWindowsPicture(dialog, "gradient-chooser.png");
        dialog.reject();
    }
    setCurrentProject(nullptr);
}

} // namespace gradientWindowsScreenshotTest
