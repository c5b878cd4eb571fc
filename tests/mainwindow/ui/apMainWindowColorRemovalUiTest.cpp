// Colors > Remove Colors in the whole program: the menu entries of the real
// main window chosen with the mouse, then the project's palette, pixels and
// undo history compared.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdint>
#include <vector>

#include "appframe/ui/apProgramMain.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"

namespace colorRemovalProgramTest {

using namespace qv;

// SetUp writes a 24 x 16 indexed PNG to FPicture, and each test body runs inside runWithPicture,
// whose result must be 0. colourFrame, pixelsOf and coloursOf read the project's selected
// indexed-colour frame before and after a Colors > Remove Colors entry is chosen through the menu
// bar. Because every snapshot is taken in the same order, the vectors can be compared index by
// index.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

const TFrame& colourFrame(const TProject& project) {
    return *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
}

// Walks rows top to bottom and each row left to right, so pixel (x, y) lands at y * width + x; in
// the 24-wide picture, (2, 1) is element 26.
std::vector<uint8_t> pixelsOf(const TProject& project) {
    const TFrame& frame = colourFrame(project);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// What every pixel shows, as 0xRRGGBB.
std::vector<uint32_t> coloursOf(const TProject& project) {
    const TFrame& frame = colourFrame(project);
    std::vector<uint32_t> result;
    for (uint8_t p : pixelsOf(project)) {
        const TRGBTableEntry e = frame.getRgbTableEntry(p);
        // Packs red, green and blue into one number so that equal colours compare equal even when
        // their palette indexes differ; entry (10, 10, 200) becomes 0x0A0AC8.
        result.push_back(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
    }
    return result;
}

class TColorRemovalInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TColorRemovalInTheProgram() : TMainWindowProgramTest("qv_colour_removal") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // Four colours; the picture uses entries 0, 1 and 3, never 2.
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        // Entry 2, the green one, is the gap that both removal modes act on.
        picture.setColorTable({qRgb(0, 0, 0), qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200)});
        const uint indexes[] = {0, 1, 3};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture.setPixel(x, y, indexes[(x / 3 + y / 2) % 3]);
        // If the save fails, ASSERT_TRUE stops this test before the program is started on a
        // missing file.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// Remove Unused Colors By Compact: entry 3 moves to 2 with its pixels, the
// picture looks the same, and Ctrl+Z gives back palette and pixels as one step.
TEST_F(TColorRemovalInTheProgram, compactingUnusedColoursKeepsThePictureAndUndoes) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  const std::vector<uint8_t> pixels = pixelsOf(*project);
                  const std::vector<uint32_t> colours = coloursOf(*project);
                  // The whole table is copied by value, so the later comparison sees every entry,
                  // including 2 and 3.
                  const TRGBTable8 table = *colourFrame(*project).getRgbTablePtr();
                  // The history count is recorded before the menu action, so exactly one new step
                  // can be checked for.
                  const int32_t steps = project->getOperationHistory().getCount();
                  ASSERT_TRUE(qvtest::chooseMenuEntry(
                      form.mainMenuBar, {"miColors", "miRemoveColors", "miRemoveUnusedColorsByCompact"}));
                  // The 100 ms wait lets the event loop finish the menu action before the project
                  // is read.
                  qvtest::waitFor(100);
                  // The shown colours stay equal even though index 3 has become 2: compacting
                  // moved the entry together with its pixels.
                  EXPECT_EQ(coloursOf(*project), colours);
                  const std::vector<uint8_t> after = pixelsOf(*project);
                  for (size_t i = 0; i < pixels.size(); ++i)
                      ASSERT_EQ(after[i], pixels[i] == 3 ? 2 : pixels[i]) << i;
                  const TRGBTableEntry moved = colourFrame(*project).getRgbTableEntry(2);
                  EXPECT_EQ((std::vector<int>{moved.red, moved.green, moved.blue}),
                            (std::vector<int>{10, 10, 200}));
                  // One step for palette and pixels together is what lets a single Ctrl+Z restore
                  // both.
                  EXPECT_EQ(project->getOperationHistory().getCount(), steps + 1);
                  EXPECT_TRUE(project->getUnsavedChanges());

                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(100);
                  EXPECT_EQ(pixelsOf(*project), pixels);
                  // Both the pixels and the full table must match their values from before the
                  // removal.
                  EXPECT_EQ(*colourFrame(*project).getRgbTablePtr(), table);
              }),
              0);
}

// Remove Unused Colors By Blacken: the unused entry 2 turns black, no pixel changes.
TEST_F(TColorRemovalInTheProgram, blackeningUnusedColoursLeavesThePixels) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject* project = getCurrentProject();
            const std::vector<uint8_t> pixels = pixelsOf(*project);
            ASSERT_TRUE(qvtest::chooseMenuEntry(
                form.mainMenuBar, {"miColors", "miRemoveColors", "miRemoveUnusedColorsByBlacken"}));
            qvtest::waitFor(100);
            // Blackening rewrites only the palette entry, so every pixel index stays as it was.
            EXPECT_EQ(pixelsOf(*project), pixels);
            const TRGBTableEntry blackened = colourFrame(*project).getRgbTableEntry(2);
            EXPECT_EQ((std::vector<int>{blackened.red, blackened.green, blackened.blue}),
                      (std::vector<int>{0, 0, 0}));
            const TRGBTableEntry kept = colourFrame(*project).getRgbTableEntry(3);
            // Entry 3 is used by pixels, so it keeps its colour.
            EXPECT_EQ((std::vector<int>{kept.red, kept.green, kept.blue}), (std::vector<int>{10, 10, 200}));
        }),
        0);
}

} // namespace colorRemovalProgramTest
