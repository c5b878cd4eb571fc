// The grid of sprite sheets: layouts for a row or column count under the
// width limit (a table and random layouts against a model written from the
// rule), the rows question, and indexed frames glued into a sheet and cut
// out again.

#include "fileio/apSpriteSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvImageFormatTest.h"
#include "support/qvTestFlc.h"

namespace spriteSheetGridTest {

using namespace qv;

const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
const TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

struct TLayoutCase {
    int32_t frames, asked, frameWidth;
    int32_t columns, rows;
};

TEST(TBaseSpriteSheet, setSizeByRowsFollowsTheTable) {
    const TLayoutCase cases[] = {
        {10, 3, 10, 4, 3},      {10, 3, 10000, 3, 4}, {12, 4, 5, 3, 4},       {1, 1, 1, 1, 1},
        {7, 7, 1, 1, 7},        {7, 1, 1, 7, 1},      {100, 1, 400, 81, 2},   {5, 2, 40000, 1, 5},
        {9999, 1, 1, 9999, 1},  {9999, 1, 4, 8191, 2}, {6, 4, 32767, 1, 6},   {6, 2, 16383, 2, 3},
    };
    for (const TLayoutCase& c : cases) {
        TBaseSpriteSheet sheet(c.frameWidth, 9);
        sheet.setSizeByRows(c.frames, c.asked);
        EXPECT_EQ(sheet.getColumns(), c.columns) << c.frames << " in " << c.asked << " rows, " << c.frameWidth;
        EXPECT_EQ(sheet.getRows(), c.rows) << c.frames << " in " << c.asked << " rows, " << c.frameWidth;
        EXPECT_EQ(sheet.getWidth(), int64_t{c.columns} * c.frameWidth);
        EXPECT_EQ(sheet.getHeight(), int64_t{c.rows} * 9);
        EXPECT_EQ(sheet.getFrameCount(), c.frames);
    }
}

TEST(TBaseSpriteSheet, setSizeByColumnsFollowsTheTable) {
    const TLayoutCase cases[] = {
        {10, 4, 10, 4, 3}, {10, 4, 10000, 3, 4}, {12, 12, 3, 12, 1}, {12, 5, 3, 5, 3}, {3, 2, 50000, 1, 3},
    };
    for (const TLayoutCase& c : cases) {
        TBaseSpriteSheet sheet(c.frameWidth, 2);
        sheet.setSizeByColumns(c.frames, c.asked);
        EXPECT_EQ(sheet.getColumns(), c.columns) << c.frames << " in " << c.asked << " columns";
        EXPECT_EQ(sheet.getRows(), c.rows) << c.frames << " in " << c.asked << " columns";
    }
}

// The rule, written out on its own: rows asked, columns to hold the frames;
// too wide a sheet takes the columns that fit (at least one) and rows to hold
// the frames.
void modelLayout(int32_t frames, int32_t rows, int32_t frameWidth, int32_t& columnsOut, int32_t& rowsOut) {
    int64_t columns = (int64_t{frames} + rows - 1) / rows;
    int64_t r = rows;
    if (columns * frameWidth > 32767) {
        columns = std::max<int64_t>(32767 / frameWidth, 1);
        r = (frames + columns - 1) / columns;
    }
    columnsOut = int32_t(columns);
    rowsOut = int32_t(r);
}

TEST(TBaseSpriteSheet, randomLayoutsHoldEveryFrameWithinTheWidthLimit) {
    std::mt19937 random(41);
    for (int i = 0; i < 20000; ++i) {
        const int32_t frames = 1 + int32_t(random() % 9999);
        const int32_t rows = 1 + int32_t(random() % uint32_t(frames));
        const int32_t frameWidth = 1 + int32_t(random() % (i % 3 == 0 ? 40000u : 300u));
        TBaseSpriteSheet sheet(frameWidth, 1 + int32_t(random() % 64));
        sheet.setSizeByRows(frames, rows);
        int32_t columns = 0, expectedRows = 0;
        modelLayout(frames, rows, frameWidth, columns, expectedRows);
        ASSERT_EQ(sheet.getColumns(), columns) << frames << " " << rows << " " << frameWidth;
        ASSERT_EQ(sheet.getRows(), expectedRows) << frames << " " << rows << " " << frameWidth;
        // Every frame has a cell, no row stays empty, and the sheet keeps
        // to the limit unless a single frame is wider.
        ASSERT_GE(int64_t{sheet.getColumns()} * sheet.getRows(), frames);
        // Rows that divide the frames (all the rows question lets through),
        // or rows made for the width limit, leave no row empty.
        const bool limited = int64_t{(frames + rows - 1) / rows} * frameWidth > 32767;
        if (frames % rows == 0 || limited) {
            ASSERT_LT(int64_t{sheet.getColumns()} * (sheet.getRows() - 1), frames);
        }
        if (frameWidth <= 32767) {
            ASSERT_LE(sheet.getWidth(), 32767);
        } else {
            ASSERT_EQ(sheet.getColumns(), 1);
        }
        // A layout within the limit is the one asked for.
        if (!limited) {
            ASSERT_EQ(sheet.getRows(), rows);
        }
    }
}

class TScriptedRows : public ISpriteSheetDialogs {
public:
    bool askFrameRows(int32_t frameCount, int32_t proposedRows, int32_t& rows) override {
        ++asked;
        lastCount = frameCount;
        lastProposal = proposedRows;
        rows = answer;
        return !cancel;
    }
    bool askFrameSize(int32_t, int32_t, int32_t&, int32_t&) override { return false; }
    int asked = 0;
    int32_t lastCount = 0, lastProposal = 0, answer = 0;
    bool cancel = false;
};

TEST(TBaseSpriteSheet, requestFrameRowsAsksOnlyWhenTheRowsDoNotDivideTheFrames) {
    TScriptedRows dialogs;
    setSpriteSheetDialogs(&dialogs);
    dialogs.answer = 3;
    EXPECT_EQ(TBaseSpriteSheet::requestFrameRowsByDialog(12, 4), 4);
    EXPECT_EQ(dialogs.asked, 0);
    EXPECT_EQ(TBaseSpriteSheet::requestFrameRowsByDialog(12, 5), 3);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(dialogs.lastProposal, 5);
    EXPECT_EQ(dialogs.lastCount, 12);
    EXPECT_EQ(TBaseSpriteSheet::requestFrameRowsByDialog(12, 0), 3);
    EXPECT_EQ(dialogs.asked, 2);
    // Saving 10 frames with 3 remembered rows asks; with 2 it does not.
    dialogs.answer = 5;
    EXPECT_EQ(TBaseSpriteSheet::requestFrameRowsByDialog(10, 3), 5);
    EXPECT_EQ(dialogs.asked, 3);
    EXPECT_EQ(TBaseSpriteSheet::requestFrameRowsByDialog(10, 2), 2);
    EXPECT_EQ(dialogs.asked, 3);
    // An answer that does not divide the frames is no answer; nor is a cancel.
    dialogs.answer = 4;
    EXPECT_EQ(TBaseSpriteSheet::requestFrameRowsByDialog(10, 0), 0);
    dialogs.answer = 5;
    dialogs.cancel = true;
    EXPECT_EQ(TBaseSpriteSheet::requestFrameRowsByDialog(10, 0), 0);
    // Without dialogs every question counts as cancelled.
    setSpriteSheetDialogs(nullptr);
    EXPECT_EQ(TBaseSpriteSheet::requestFrameRowsByDialog(10, 3), 0);
    EXPECT_EQ(TBaseSpriteSheet::requestFrameRowsByDialog(10, 5), 5);
}

// Random frames glued from a random start frame and cut into fresh planes:
// each cell of the sheet holds its frame, the frames come back whole and
// cells that no frame fills hold the fill colour.
TEST(TSpriteSheet, framesGluedIntoASheetAndCutOutAgainComeBackWhole) {
    std::mt19937 random(9);
    for (int round = 0; round < 60; ++round) {
        const int32_t width = 1 + int32_t(random() % 13);
        const int32_t height = 1 + int32_t(random() % 9);
        const int32_t total = 1 + int32_t(random() % 14);
        const int32_t start = 1 + int32_t(random() % uint32_t(total));
        const int32_t count = 1 + int32_t(random() % uint32_t(total - start + 1));
        const int32_t rows = 1 + int32_t(random() % uint32_t(count));
        const bool alpha = round % 2 == 0;
        auto planes = qvtest::makeFlcPlanes(width, height, total, alpha);
        qvtest::fillAnimation(*planes->getPlane(kColor), random, false);
        if (alpha)
            for (int32_t f = 1; f <= total; ++f) {
                planes->getFrame(kAlpha, f)->setGrayPalette(8);
                qvtest::fillWithRuns(*planes->getFrame(kAlpha, f), random);
            }
        TSpriteSheet sheet(*planes);
        sheet.setSizeByRows(count, rows);
        TFrame colorSheet, alphaSheet;
        ASSERT_TRUE(sheet.applyFramesToSheet(&colorSheet, alpha ? &alphaSheet : nullptr, {}, start, 201));
        ASSERT_EQ(colorSheet.getWidth(), width * sheet.getColumns());
        ASSERT_EQ(colorSheet.getHeight(), height * sheet.getRows());
        EXPECT_EQ(*colorSheet.getRgbTablePtr(), *planes->getRootRGBTablePtr());
        for (int32_t y = 0; y < colorSheet.getHeight(); ++y)
            for (int32_t x = 0; x < colorSheet.getWidth(); ++x) {
                const int32_t k = (y / height) * sheet.getColumns() + x / width;
                if (k >= count) {
                    ASSERT_EQ(colorSheet.getPixel(x, y), 201);
                    if (alpha) {
                        ASSERT_EQ(alphaSheet.getPixel(x, y), 0);
                    }
                    continue;
                }
                ASSERT_EQ(colorSheet.getPixel(x, y),
                          planes->getFrame(kColor, start + k)->getPixel(x % width, y % height));
                if (alpha) {
                    ASSERT_EQ(alphaSheet.getPixel(x, y),
                              planes->getFrame(kAlpha, start + k)->getPixel(x % width, y % height));
                }
            }

        auto back = qvtest::makeFlcPlanes(width, height, count + 2, alpha);
        TSpriteSheet cutter(*back);
        cutter.setGrid(count, sheet.getColumns(), sheet.getRows());
        cutter.readFramesFromSheet(&colorSheet, alpha ? &alphaSheet : nullptr, 2);
        for (int32_t k = 0; k < count; ++k) {
            const TFrame& got = *back->getFrame(kColor, 2 + k);
            const TFrame& want = *planes->getFrame(kColor, start + k);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    ASSERT_EQ(got.getPixel(x, y), want.getPixel(x, y)) << round << " frame " << k;
                    ASSERT_EQ(qvtest::colourAt(got, x, y), qvtest::colourAt(want, x, y));
                    if (alpha) {
                        ASSERT_EQ(back->getFrame(kAlpha, 2 + k)->getPixel(x, y),
                                  planes->getFrame(kAlpha, start + k)->getPixel(x, y));
                    }
                }
        }
    }
}

TEST(TSpriteSheet, cuttingNeverReadsOutsideTheSheetOrWritesBeyondThePlanes) {
    auto planes = qvtest::makeFlcPlanes(4, 3, 3, false);
    for (int32_t f = 1; f <= 3; ++f)
        planes->getFrame(kColor, f)->fill(uint8_t(50 + f));
    TFrame small;
    ASSERT_TRUE(small.resize(9, 3));
    small.fill(7);
    TSpriteSheet sheet(*planes);
    // Three columns of 4 pixels do not fit 9: only the whole cells are cut,
    // and frames beyond the planes' last one are left out.
    sheet.setGrid(6, 3, 2);
    sheet.readFramesFromSheet(&small, nullptr, 1);
    EXPECT_EQ(planes->getFrame(kColor, 1)->getPixel(0, 0), 7);
    EXPECT_EQ(planes->getFrame(kColor, 2)->getPixel(3, 2), 7);
    EXPECT_EQ(planes->getFrame(kColor, 3)->getPixel(0, 0), 53);
    // A sheet wider than any frame may be is refused.
    TSpriteSheet wide(*planes);
    wide.setGrid(3, 10000, 1);
    TFrame target;
    EXPECT_FALSE(wide.applyFramesToSheet(&target, nullptr, {}, 1));
}

TEST(TSpriteSheet32, picturesLandInTheirCellsAndStayInsideTheSheet) {
    TSpriteSheet32 sheet(3, 2);
    sheet.setSizeByRows(5, 2);
    ASSERT_EQ(sheet.getColumns(), 3);
    TBaseBitmap target;
    ASSERT_TRUE(target.resize(int32_t(sheet.getWidth()), int32_t(sheet.getHeight())));
    for (int32_t k = 0; k < 6; ++k) {
        TBaseBitmap picture;
        ASSERT_TRUE(picture.resize(3, 2));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                picture.setPixel(x, y, TPixelARGB(0xFF000000u | uint32_t(k) << 16 | uint32_t(y) << 8 | uint32_t(x)));
        sheet.applyFrameToSheet(target, picture, k);
    }
    // Frame 9 would lie below the sheet: nothing is written.
    {
        TBaseBitmap picture;
        ASSERT_TRUE(picture.resize(3, 2));
        sheet.applyFrameToSheet(target, picture, 9);
    }
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x) {
            TPixelARGB pixel;
            target.getPixel(x, y, pixel);
            const int32_t k = (y / 2) * 3 + x / 3;
            EXPECT_EQ(pixel.value, 0xFF000000u | uint32_t(k) << 16 | uint32_t(y % 2) << 8 | uint32_t(x % 3));
        }
}

} // namespace spriteSheetGridTest
