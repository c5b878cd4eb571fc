/*
 * Tests for TFrame, an 8-bit indexed picture stored row by row in Picture, with a current and a
 * backup 256-entry RGB table, a gray-level cache and per-index counts in RGBCount. setRows and
 * rowsOf turn a frame into one string per row, each character a pixel index, so expected pictures
 * can be written as text. The tests cover sizing, palette storage modes, clipping of single pixels
 * and pixel runs, fills, copies, flips, rotations and scrolling, colour counting, remapping after
 * a table change, and masks given as byte arrays or as TBooleanMap. The remapping and compacting
 * tests also check random pictures against a plain per-pixel rule.
 */
#include "pixeldata/apFrame.h"

#include "core/apBooleanMap.h"
#include "pixeldata/apColorTable.h"
#include "support/qvAddressSanitizer.h"
#include "support/qvTestBooleanMaps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvtest_frame {

using qv::TFlipMode;
using qv::TFrame;
using qv::TFramePaletteStorageMode;
using qv::TRectangle;
using qv::TRGBTable8;
using qv::TRotationMode;

namespace {

// A frame of the given rows, one string per row, each character an index.
void setRows(TFrame& frame, const std::vector<std::string>& rows) {
    // The first row's length sets the width, so every row must be as long as the first and rows
    // must not be empty.
    ASSERT_TRUE(frame.resize(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size())));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            frame.setPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                           static_cast<uint8_t>(rows[y][x]));
        }
    }
}

// Index 0 comes out as '\0', so expected rows of zeros are built with std::string(n, '\0').
std::vector<std::string> rowsOf(const TFrame& frame) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < frame.getHeight(); ++y) {
        std::string line;
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            line += static_cast<char>(frame.getPixel(x, y));
        rows.push_back(line);
    }
    return rows;
}

// Every entry differs from every other (red is i), so comparing tables shows exactly which entries
// moved; padder stays 0.
TRGBTable8 rampTable() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i) {
        table[i].red = static_cast<uint8_t>(i);
        table[i].green = static_cast<uint8_t>(255 - i);
        table[i].blue = static_cast<uint8_t>(i / 2);
    }
    return table;
}

} // namespace

// A new frame is 4x4 with zero pixels, and all entries are white with padder 255 in both tables.
TEST(TFrame, newFrameIsZeroFilledWithWhiteTables) {
    TFrame frame;
    EXPECT_EQ(frame.getWidth(), 4);
    EXPECT_EQ(frame.getHeight(), 4);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(frame.Picture.getPointer()[i], 0);
    for (const auto& entry : *frame.getRgbTablePtr()) {
        EXPECT_EQ(entry.red, 255);
        EXPECT_EQ(entry.padder, 255);
    }
    EXPECT_EQ(*frame.getRgbTablePtr(), *frame.getBackupRgbTablePtr());
    for (int32_t count : frame.RGBCount)
        EXPECT_EQ(count, 0);
}

// 32768 is accepted; one more throws with the width in the message, and the frame keeps its size.
TEST(TFrame, widthLimitAndItsMessage) {
    TFrame frame;
    EXPECT_TRUE(frame.resize(32768, 1));
    EXPECT_EQ(frame.getWidth(), 32768);
    try {
        frame.resize(32769, 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Internal error: Frame width out of bounds ( 32769 )!");
    }
    EXPECT_EQ(frame.getWidth(), 32768);
}

// Keeping pixels depends on equal width and height: 2x3 has the same 6 pixels as 3x2 but starts
// zeroed.
TEST(TFrame, resizeKeepsPixelsOnlyForTheSameSize) {
    TFrame frame;
    setRows(frame, {"abc", "def"});
    EXPECT_TRUE(frame.resize(3, 2));
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"abc", "def"}));
    // Another size with the same pixel count still gives fresh zero pixels.
    EXPECT_TRUE(frame.resize(2, 3));
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>(3, std::string(2, '\0'))));
}

// An allocation that fails returns false and leaves size and pixels alone; a negative width also
// returns false, without throwing, and keeps the default width 4.
TEST(TFrame, failedResizeKeepsSizeAndPixels) {
#if QV_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer allocator aborts on impossible sizes";
#else
    TFrame frame;
    setRows(frame, {"ab", "cd"});
    EXPECT_FALSE(frame.resize(32768, 2147483647));
    EXPECT_EQ(frame.getWidth(), 2);
    EXPECT_EQ(frame.getHeight(), 2);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"ab", "cd"}));
#endif
    TFrame other;
    EXPECT_FALSE(other.resize(-1, 5));
    EXPECT_EQ(other.getWidth(), 4);
}

// Indices outside 0..255 give an all-zero entry instead of reading past the table.
TEST(TFrame, tableEntriesOutsideTheTableAreZero) {
    TFrame frame;
    for (int32_t index : {-1, 256}) {
        const auto entry = frame.getRgbTableEntry(index);
        EXPECT_EQ(entry, qv::TRGBTableEntry{});
    }
    EXPECT_EQ(frame.getRgbTableEntry(0).red, 255);
}

// fpsBackupCurrent moves the old current table into the backup, fpsOnlyWriteCurrent leaves the
// backup alone, and fpsOverrideBackup writes both.
TEST(TFrame, paletteStorageModes) {
    const TRGBTable8 a = rampTable();
    TRGBTable8 b = a;
    b[3].red = 99;
    TFrame frame;
    const TRGBTable8 white = *frame.getRgbTablePtr();

    frame.setPalette(a, TFramePaletteStorageMode::fpsBackupCurrent);
    EXPECT_EQ(*frame.getRgbTablePtr(), a);
    EXPECT_EQ(*frame.getBackupRgbTablePtr(), white);

    frame.setPalette(b, TFramePaletteStorageMode::fpsOnlyWriteCurrent);
    EXPECT_EQ(*frame.getRgbTablePtr(), b);
    EXPECT_EQ(*frame.getBackupRgbTablePtr(), white);

    frame.setPalette(a, TFramePaletteStorageMode::fpsOverrideBackup);
    EXPECT_EQ(*frame.getRgbTablePtr(), a);
    EXPECT_EQ(*frame.getBackupRgbTablePtr(), a);

    // A frame's own table passed back in is read before it is replaced.
    frame.setPalette(b, TFramePaletteStorageMode::fpsOnlyWriteCurrent);
    frame.setPalette(*frame.getRgbTablePtr(), TFramePaletteStorageMode::fpsBackupCurrent);
    EXPECT_EQ(*frame.getBackupRgbTablePtr(), b);
}

// With these ramp entries the cached level equals the red value, so 7 and later 200 show whether
// the cache was rebuilt.
TEST(TFrame, grayCacheFollowsSetPaletteOnly) {
    TFrame frame;
    frame.setPalette(rampTable(), TFramePaletteStorageMode::fpsOverrideBackup);
    EXPECT_EQ(frame.getGrayScalePalette()[7], 7);
    // Writing through the pointer leaves the cache as it was until it is forced.
    (*frame.getRgbTablePtr())[7].red = 200;
    EXPECT_EQ(frame.getGrayScalePalette()[7], 7);
    frame.updateGrayScaleData(true);
    EXPECT_EQ(frame.getGrayScalePalette()[7], 200);

    qv::TByteArray8 gray{};
    gray[5] = 42;
    // A gray palette writes the level into the tables as well, the backup included.
    frame.setGrayPalette(gray);
    EXPECT_EQ(frame.getGrayScalePalette()[5], 42);
    EXPECT_EQ((*frame.getBackupRgbTablePtr())[5].blue, 42);
}

TEST(TFrame, restoredPaletteGivesItsOwnGrayLevels) {
    // An alpha frame whose table is put back (as undo does) must report the
    // levels of the restored table, not those of the table it replaced.
    TFrame alpha;
    // A 1-bit gray ramp maps entry 100 to level 0, while the 8-bit ramp maps it to 100.
    alpha.setGrayPalette(8);
    TRGBTable8 saved{}, savedBackup{};
    alpha.backupPalette(saved, savedBackup);
    alpha.setGrayPalette(1);
    EXPECT_EQ(alpha.getGrayScalePalette()[100], 0);
    alpha.restorePalette(saved, savedBackup);
    EXPECT_EQ(alpha.getGrayScalePalette()[100], 100);
    EXPECT_EQ(*alpha.getBackupRgbTablePtr(), savedBackup);
}

// create returns a new copy, or nullptr when one cannot be made.
TEST(TFrame, assignCopiesSizeTablesAndPixels) {
    TFrame source;
    setRows(source, {"abcde", "fghij"});
    source.setPalette(rampTable(), TFramePaletteStorageMode::fpsBackupCurrent);
    TFrame target;
    ASSERT_TRUE(target.assign(source));
    EXPECT_TRUE(target.equals(source));
    EXPECT_EQ(*target.getBackupRgbTablePtr(), *source.getBackupRgbTablePtr());
    auto copy = TFrame::create(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(rowsOf(*copy), rowsOf(source));
}

TEST(TFrame, getPixelAndSetPixelStayInsideThePicture) {
    TFrame frame;
    setRows(frame, {"ab", "cd"});
    EXPECT_EQ(frame.getPixel(2, 0), 'c'); // no clipping: the next row's byte
    // Reads are only checked against the whole buffer: (0, 2) is offset 4, past the 4 bytes of a
    // 2x2 frame, and x = -1 is negative, so both give 0.
    EXPECT_EQ(frame.getPixel(0, 2), 0);
    EXPECT_EQ(frame.getPixel(-1, 0), 0);
    // Writes outside the buffer are dropped the same way.
    frame.setPixel(0, 5, 'z');
    frame.setPixel(-3, 0, 'z');
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(frame.getTopLeftPixel(), 'a');
}

TEST(TFrame, setPixelsClipsANegativeStart) {
    TFrame frame;
    ASSERT_TRUE(frame.resize(10, 2));
    const uint8_t buffer[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // A negative start skips the cut buffer bytes: buffer[3] lands on x = 0, and the last 3 pixels
    // of the row stay 0.
    frame.setPixels(-3, 1, buffer, 10);
    EXPECT_EQ(rowsOf(frame)[1], std::string("3456789") + std::string(3, '\0'));

    uint8_t read[10];
    std::memset(read, '.', sizeof(read));
    // Reading with a negative start shortens the run by the cut but fills the buffer from its
    // first byte, so read[0] is pixel 0 and read[7..9] stay '.'.
    frame.getPixels(-3, 1, read, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 10), "3456789...");

    // Cut at the row's end; rows outside are left alone.
    frame.setPixels(8, 0, buffer, 10);
    EXPECT_EQ(rowsOf(frame)[0], std::string(8, '\0') + "01");
    frame.setPixels(0, 2, buffer, 10);
    frame.setPixels(0, -1, buffer, 10);
    frame.setPixels(-10, 0, buffer, 10);
    EXPECT_EQ(rowsOf(frame)[0], std::string(8, '\0') + "01");
}

TEST(TFrame, setPixelsWithMaskBytesSkipsAlongWithTheBuffer) {
    TFrame frame;
    ASSERT_TRUE(frame.resize(4, 1));
    frame.fill('.');
    const uint8_t buffer[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    const uint8_t mask[6] = {1, 1, 0, 1, 0, 1};
    // The byte mask is skipped along with the buffer: after the cut, bytes c, d, e, f meet mask 0,
    // 1, 0, 1, so only x = 1 and x = 3 are written.
    frame.setPixels(-2, 0, buffer, 6, mask);
    EXPECT_EQ(rowsOf(frame)[0], ".d.f");
}

TEST(TFrame, getPixelsRunsOnIntoTheNextRowAndStopsAtTheEnd) {
    TFrame frame;
    setRows(frame, {"abc", "def"});
    uint8_t read[8];
    std::memset(read, '.', sizeof(read));
    // Starting at offset 1 of the 6-byte picture, 5 bytes are read across the row end; the
    // remaining 3 buffer bytes stay '.'.
    frame.getPixels(1, 0, read, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 8), "bcdef...");
    std::memset(read, '.', sizeof(read));
    // x 7 clamps to column 2 and y 9 to row 1, offset 5, the last byte.
    frame.getPixels(7, 9, read, 3); // last column of the clamped last row, one pixel
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 3), "f..");
}

TEST(TFrame, setPixelsMaskStaysInsideThePicture) {
    TFrame frame;
    setRows(frame, {"....", "...."});
    const uint8_t source[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    const uint8_t mask[6] = {1, 0, 1, 1, 1, 1};
    // Offset 7 leaves one pixel before the picture ends, so only 'a' (mask 1) is written.
    frame.setPixelsMask(3, 1, source, mask, 6);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"....", "...a"}));
    // The start -2 cuts 2 bytes from source and mask alike, leaving c..f under mask 1, 1, 1, 1.
    frame.setPixelsMask(-2, 0, source, mask, 6);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"cdef", "...a"}));
}

TEST(TFrame, verticalRunsClipLikeTheHorizontalOnes) {
    TFrame frame;
    setRows(frame, {"ad", "be", "cf"});
    uint8_t read[4];
    std::memset(read, '.', sizeof(read));
    // As for rows, the cut start fills the buffer from its first byte: column 1 gives d, e, f and
    // read[3] stays '.'.
    frame.getPixelsVertical(1, -1, read, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 4), "def.");
    std::memset(read, '.', sizeof(read));
    // Column 2 of a 2-wide frame and row 3 of a 3-high frame both lie outside, so nothing is read.
    frame.getPixelsVertical(2, 0, read, 4);
    frame.getPixelsVertical(0, 3, read, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 4), "....");
}

TEST(TFrame, fillsClipToTheFrame) {
    TFrame frame;
    ASSERT_TRUE(frame.resize(4, 3));
    frame.fill('.');
    // The rectangle is left, top, width, height: columns -1..1 and rows 1..5 clip to columns 0..1
    // and rows 1..2.
    frame.fill(TRectangle::fromValues(-1, 1, 3, 5), 'x');
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"....", "xx..", "xx.."}));
    // fillArea takes two inclusive corners in either order: (3, 0) and (2, 1) cover columns 2..3
    // and rows 0..1.
    frame.fillArea('o', 3, 0, 2, 1);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"..oo", "xxoo", "xx.."}));
    frame.fillArea('#', TRectangle::fromValues(1, 1, 0, 2)); // empty: nothing
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"..oo", "xxoo", "xx.."}));
}

TEST(TFrame, copyToATargetPositionClipsToBothFrames) {
    TFrame source;
    setRows(source, {"abc", "def"});
    source.setPalette(rampTable(), TFramePaletteStorageMode::fpsOverrideBackup);
    TFrame dest;
    ASSERT_TRUE(dest.resize(4, 3));
    dest.fill('.');
    // The whole 3x2 source placed at (2, 1) loses column c and row 2 of the picture, and the
    // current table comes along.
    source.copyTo(dest, 2, 1);
    EXPECT_EQ(rowsOf(dest), (std::vector<std::string>{"....", "..ab", "..de"}));
    EXPECT_EQ(*dest.getRgbTablePtr(), rampTable());

    dest.fill('.');
    // Corners (2, 1) and (0, 0) select columns 0..2 and rows 0..1; placed at x = -1 the source
    // column 0 is cut.
    source.copyTo(dest, 2, 1, 0, 0, -1, 0); // corners in any order, target left of dest
    EXPECT_EQ(rowsOf(dest), (std::vector<std::string>{"bc..", "ef..", "...."}));

    // A target right of the destination changes nothing, tables included.
    TFrame untouched;
    ASSERT_TRUE(untouched.resize(2, 2));
    // x = 2 is past the 2-wide target, so the copy returns before the table is touched and entry 0
    // stays white.
    source.copyTo(untouched, 0, 0, 2, 1, 2, 0);
    EXPECT_EQ((*untouched.getRgbTablePtr())[0].red, 255);
}

TEST(TFrame, copyWithinOneFrameOverlapping) {
    TFrame frame;
    setRows(frame, {"abc", "def", "ghi"});
    // The result is as if read from an unchanged source: copying downward by one row still gives
    // abc, abc, def rather than repeated abc.
    frame.copyTo(frame, TRectangle::fromValues(0, 0, 3, 2), 0, 1);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"abc", "abc", "def"}));
}

TEST(TFrame, stretchNearestNeighbour) {
    TFrame source;
    setRows(source, {"ab", "cd"});
    TFrame dest;
    ASSERT_TRUE(dest.resize(4, 3));
    // Nearest neighbour takes source x = 2x / 4 and y = 2y / 3, rounded down: columns 0, 0, 1, 1
    // and rows 0, 0, 1.
    source.stretchtoFrame(dest);
    EXPECT_EQ(rowsOf(dest), (std::vector<std::string>{"aabb", "aabb", "ccdd"}));
    TFrame small;
    ASSERT_TRUE(small.resize(1, 1));
    dest.stretchtoFrame(small);
    EXPECT_EQ(rowsOf(small), (std::vector<std::string>{"a"}));
}

TEST(TFrame, cropKeepsTablesAndTheAreaPixels) {
    TFrame frame;
    setRows(frame, {"abcd", "efgh", "ijkl"});
    frame.setPalette(rampTable(), TFramePaletteStorageMode::fpsOverrideBackup);
    EXPECT_TRUE(frame.crop(TRectangle::fromValues(1, 1, 2, 2)));
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"fg", "jk"}));
    EXPECT_EQ(*frame.getRgbTablePtr(), rampTable());
    // A zero-width area is refused and the 2x2 crop stays.
    EXPECT_FALSE(frame.crop(TRectangle::fromValues(0, 0, 0, 3)));
    EXPECT_EQ(frame.getWidth(), 2);
}

TEST(TFrame, mappingAndReplacement) {
    TFrame frame;
    setRows(frame, {"abab", "cccc"});
    qv::TIntArray8 map;
    map.fill(-1);
    map['a'] = 'z';
    map['c'] = 0x100 + 'y'; // only the low byte counts
    // Entries of -1 leave the pixel unchanged, so 'b' stays.
    frame.applyMapping(map);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"zbzb", "yyyy"}));

    qv::TRect changed;
    // changed holds left, top, right, bottom inclusive: 'b' sits at columns 1 and 3 of row 0.
    EXPECT_TRUE(frame.replaceColor('b', 'q', changed));
    EXPECT_EQ(changed, (qv::TRect{1, 0, 3, 0}));
    EXPECT_FALSE(frame.replaceColor('b', 'q', changed));
    // When nothing was replaced the rectangle is width, height, 0, 0, an inverted empty box.
    EXPECT_EQ(changed, (qv::TRect{4, 2, 0, 0}));
}

TEST(TFrame, compactRenumbersByFirstAppearance) {
    TFrame frame;
    setRows(frame, {"\x07\x03", "\x07\x09"});
    frame.setPalette(rampTable(), TFramePaletteStorageMode::fpsOverrideBackup);
    // First appearance in row order gives 7 to 0, 3 to 1 and 9 to 2; the current entries move with
    // them, unused entries are zeroed (entry 3 green 0, not the ramp's 252), and the backup is not
    // touched.
    frame.Compact();
    EXPECT_EQ(rowsOf(frame),
              (std::vector<std::string>{std::string("\x00\x01", 2), std::string("\x00\x02", 2)}));
    EXPECT_EQ(frame.getRgbTableEntry(0).red, 7);
    EXPECT_EQ(frame.getRgbTableEntry(1).red, 3);
    EXPECT_EQ(frame.getRgbTableEntry(2).red, 9);
    EXPECT_EQ(frame.getRgbTableEntry(3).green, 0);
    EXPECT_EQ(*frame.getBackupRgbTablePtr(), rampTable());
}

TEST(TFrame, flipsAndRotations) {
    TFrame frame;
    setRows(frame, {"abc", "def"});
    frame.flip(TFlipMode::fmHorizontal);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"cba", "fed"}));
    frame.flip(TFlipMode::fmVertical);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"fed", "cba"}));
    frame.flip(TFlipMode::fmVertical);
    frame.flip(TFlipMode::fmHorizontal);

    struct Case {
        TRotationMode rotation;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {TRotationMode::rm90, {"cf", "be", "ad"}}, // counter-clockwise
        {TRotationMode::rm180, {"fed", "cba"}},
        {TRotationMode::rm270, {"da", "eb", "fc"}}, // clockwise
    };
    // The destination must already have the rotated size; rotate fills it but does not resize it.
    for (const auto& c : cases) {
        TFrame dest;
        ASSERT_TRUE(
            dest.resize(static_cast<int32_t>(c.expected[0].size()), static_cast<int32_t>(c.expected.size())));
        // On the first pass this leaves the source's backup white, yet the rotated frame gets the
        // ramp in both tables, so it takes the source's current table for both.
        frame.setPalette(rampTable(), TFramePaletteStorageMode::fpsBackupCurrent);
        frame.rotate(c.rotation, dest);
        EXPECT_EQ(rowsOf(dest), c.expected);
        EXPECT_EQ(*dest.getRgbTablePtr(), rampTable());
        EXPECT_EQ(*dest.getBackupRgbTablePtr(), rampTable());
    }

    TFrame pair;
    setRows(pair, {"ab"});
    TFrame turned;
    ASSERT_TRUE(turned.resize(1, 2));
    // Counter-clockwise, the right end of a row ends on top.
    pair.rotate(TRotationMode::rm90, turned);
    EXPECT_EQ(rowsOf(turned), (std::vector<std::string>{"b", "a"}));
}

TEST(TFrame, scrollingWrapsInsideTheArea) {
    TFrame frame;
    setRows(frame, {"abcd", "efgh", "ijkl"});
    // Columns 1..3 of rows 0..1; column 0 and row 2 never move.
    const TRectangle area = TRectangle::fromValues(1, 0, 3, 2);
    // Each row of the area shifts left by one and its first pixel wraps to the right end: bcd
    // becomes cdb.
    frame.scrollLeft(area);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"acdb", "eghf", "ijkl"}));
    frame.scrollRight(area);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"abcd", "efgh", "ijkl"}));
    // Vertically the top row of the area wraps to its bottom: row 0 takes fgh and row 1 takes bcd.
    frame.scrollUp(area);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"afgh", "ebcd", "ijkl"}));
    frame.scrollDown(area);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"abcd", "efgh", "ijkl"}));
}

TEST(TFrame, insertAndRemoveColumnsAndRowsKeepTheSize) {
    TFrame frame;
    setRows(frame, {"abc", "def"});
    // The width stays 3: removing shifts the rest left and fills the freed last column with the
    // given value; inserting drops the last column or row.
    frame.removeColumn(0, '.');
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"bc.", "ef."}));
    frame.insertColumn(1, '+');
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"b+c", "e+f"}));
    frame.insertRow(0, '-');
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"---", "b+c"}));
    frame.removeRow(0, '=');
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"b+c", "==="}));
    // Column 3 of a 3-wide frame and row -1 are outside, so both calls change nothing.
    frame.removeColumn(3, '?');
    frame.insertRow(-1, '?');
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"b+c", "==="}));
}

TEST(TFrame, colourCountsAndDepth) {
    TFrame frame;
    setRows(frame, {std::string("\x00\x10\x10", 3), std::string("\x03\x10\x00", 3)});
    // Three distinct indices (0, 3 and 0x10) are used, and RGBCount holds the count of each.
    EXPECT_EQ(frame.countColorsUsed(), 3);
    EXPECT_EQ(frame.RGBCount[0x10], 3);
    EXPECT_EQ(frame.RGBCount[0], 2);
    // The area clips to columns 1..2, whose pixels are 0x10 three times and 0 once; the counts are
    // rebuilt, not added to.
    EXPECT_EQ(frame.countColorsUsed(TRectangle::fromValues(1, 0, 5, 5)), 2);
    EXPECT_EQ(frame.RGBCount[0], 1);
    EXPECT_EQ(frame.getMaxColorUsed(), 16);
    // The highest index 16 needs 5 bits.
    EXPECT_EQ(frame.getMaxColorDepth(), 5);
    // 3 is in use, so the search goes down to 2; a start above 255 begins at 255.
    EXPECT_EQ(frame.findUnusedColorDownwards(3), 2);
    EXPECT_EQ(frame.findUnusedColorDownwards(300), 255);

    TFrame zero;
    // An all-zero picture still reports 2 bits, and with 0 in use no free index is left below it.
    EXPECT_EQ(zero.getMaxColorDepth(), 2);
    EXPECT_EQ(zero.findUnusedColorDownwards(0), -1);
    zero.setPixel(0, 0, 255);
    EXPECT_EQ(zero.getMaxColorDepth(), 8);
}

TEST(TFrame, backgroundGuessFromTheCorners) {
    TFrame single;
    ASSERT_TRUE(single.resize(1, 1));
    single.fill(9);
    // A 1x1 frame gives its single pixel.
    EXPECT_EQ(single.guessBackgroundColor(), 9);
    TFrame frame;
    setRows(frame, {"axa", "xxx", "axa"});
    // The four corners agree on 'a'; once one corner differs there is no guess and -1 comes back.
    EXPECT_EQ(frame.guessBackgroundColor(), 'a');
    frame.setPixel(2, 2, 'b');
    EXPECT_EQ(frame.guessBackgroundColor(), -1);
}

TEST(TFrame, minDifference) {
    TFrame a;
    setRows(a, {"aaaa", "aaaa", "aaaa"});
    TFrame b;
    b.assign(a);
    // With no difference the result is left = width, top = height and negative width and height,
    // which isEmpty reports as empty.
    EXPECT_EQ(a.getMinDifference(b), TRectangle::fromValues(4, 3, -3, -2));
    EXPECT_TRUE(a.getMinDifference(b).isEmpty());
    b.setPixel(1, 1, 'x');
    b.setPixel(2, 2, 'y');
    // Differences at (1, 1) and (2, 2) give a box at (1, 1) two wide and two high.
    EXPECT_EQ(a.getMinDifference(b), TRectangle::fromValues(1, 1, 2, 2));
    // Restricted to columns 2..3, only (2, 2) remains.
    EXPECT_EQ(a.getMinDifference(b, TRectangle::fromValues(2, 0, 2, 3)), TRectangle::fromValues(2, 2, 1, 1));
    TFrame other;
    // A frame of another size (4x4 against 4x3) gives the zero rectangle.
    EXPECT_EQ(a.getMinDifference(other), TRectangle::fromValues(0, 0, 0, 0));
}

TEST(TFrame, equalityLooksAtSizeColoursAndPixels) {
    TFrame a;
    setRows(a, {"ab"});
    TFrame b;
    b.assign(a);
    EXPECT_TRUE(a.equals(b));
    (*b.getRgbTablePtr())[9].padder = 1; // padder carries no meaning
    EXPECT_TRUE(a.equals(b));
    (*b.getRgbTablePtr())[9].blue = 1;
    EXPECT_FALSE(a.equals(b));
    TFrame c;
    setRows(c, {"a", "b"});
    EXPECT_FALSE(a.equals(c));
}

TEST(TFrame, colourForZeroAlpha) {
    TFrame colour;
    setRows(colour, {"abc"});
    TFrame alpha;
    setRows(alpha, {std::string("\x00\xff\x00", 3)});
    // Only pixels whose alpha is 0 take the given index.
    colour.setColorForZeroAlpha(alpha, 't');
    EXPECT_EQ(rowsOf(colour), (std::vector<std::string>{"tbt"}));
}

namespace {

// A mask of the given rows: '#' set, anything else clear.
std::unique_ptr<qv::TBooleanMap> maskOf(const std::vector<std::string>& rows) {
    // The map is cleared after resizing, so only '#' cells end set.
    auto mask = std::make_unique<qv::TBooleanMap>();
    EXPECT_TRUE(mask->resize(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), false));
    mask->clear();
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') mask->setValue(static_cast<int32_t>(x), static_cast<int32_t>(y));
    return mask;
}

// Entries of distinct, well-separated colours.
TRGBTable8 distinctTable() {
    // 37, 91 and 53 are odd, so each channel takes every value 0..255 once across the table and no
    // two entries are equal.
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i) {
        table[i].red = static_cast<uint8_t>((i * 37) & 0xFF);
        table[i].green = static_cast<uint8_t>((i * 91 + 50) & 0xFF);
        table[i].blue = static_cast<uint8_t>((i * 53 + 20) & 0xFF);
    }
    return table;
}

qv::TRGBTableEntry shownColour(const TFrame& frame, int32_t x, int32_t y) {
    return frame.getRgbTableEntry(frame.getPixel(x, y));
}

} // namespace

TEST(TFrame, remapAfterReorderKeepsEveryPixelsColour) {
    TFrame frame;
    ASSERT_TRUE(frame.resize(16, 16));
    for (int32_t i = 0; i < 256; ++i)
        frame.setPixel(i % 16, i / 16, static_cast<uint8_t>(i));
    const TRGBTable8 before = distinctTable();
    frame.setPalette(before, TFramePaletteStorageMode::fpsOverrideBackup);
    // Reversed order: index i now holds the colour of 255 - i.
    TRGBTable8 reordered;
    for (int i = 0; i < 256; ++i)
        reordered[i] = before[255 - i];
    frame.setPalette(reordered, TFramePaletteStorageMode::fpsBackupCurrent);
    // Old colours come from the backup (before) and new ones from the current table; -1 means no
    // index is held back.
    frame.remapColors(-1);
    for (int32_t i = 0; i < 256; ++i) {
        // Reversing a table of distinct entries moves colour i to exactly 255 - i.
        EXPECT_EQ(frame.getPixel(i % 16, i / 16), 255 - i);
        const auto shown = shownColour(frame, i % 16, i / 16);
        EXPECT_EQ(shown.red, before[i].red);
        EXPECT_EQ(shown.blue, before[i].blue);
    }
    // After remapping the backup is replaced by the current table.
    EXPECT_EQ(*frame.getRgbTablePtr(), *frame.getBackupRgbTablePtr());
}

TEST(TFrame, remapLeavesTheTransparentIndexAndUnchangedTables) {
    TFrame frame;
    setRows(frame, {std::string("\x01\x02\x03", 3)});
    frame.setPalette(distinctTable(), TFramePaletteStorageMode::fpsOverrideBackup);
    // Tables that still agree move no pixel.
    frame.remapColors(2);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{std::string("\x01\x02\x03", 3)}));

    TRGBTable8 swapped = distinctTable();
    std::swap(swapped[1], swapped[2]);
    std::swap(swapped[3], swapped[4]);
    frame.setPalette(swapped, TFramePaletteStorageMode::fpsBackupCurrent);
    // Pixel 0 had index 1, whose colour is now at entry 2; since 2 is held back it goes elsewhere.
    // Pixel 2 had 3, whose colour moved to 4.
    frame.remapColors(2); // index 2 stays, and no pixel moves onto it
    EXPECT_NE(frame.getPixel(0, 0), 2);
    EXPECT_EQ(frame.getPixel(1, 0), 2);
    EXPECT_EQ(frame.getPixel(2, 0), 4);
}

TEST(TFrame, remapMapsEveryPixelToTheNearestEntryOfItsOldColour) {
    // Random pictures whose size is no multiple of the wide step, random new
    // tables mixing kept, moved and new colours: each pixel ends on the entry
    // the nearest-colour search picks for its old colour.
    std::mt19937 random(99);
    for (int round = 0; round < 12; ++round) {
        TFrame frame;
        ASSERT_TRUE(frame.resize(131, 9));
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 131; ++x)
                frame.setPixel(x, y, static_cast<uint8_t>(random() % (round % 2 ? 256 : 40)));
        TRGBTable8 before{}, after{};
        for (auto& entry : before)
            entry = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        for (int i = 0; i < 256; ++i) {
            const int choice = int(random() % 3);
            after[i] = choice == 0 ? before[i]
                       : choice == 1
                           ? before[random() % 256]
                           : qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        }
        // Every third round holds no index back; the others hold back a random one.
        const int32_t transparent = round % 3 == 0 ? -1 : int32_t(random() % 256);
        frame.setPalette(before, TFramePaletteStorageMode::fpsOverrideBackup);
        TFrame original;
        original.assign(frame);
        frame.setPalette(after, TFramePaletteStorageMode::fpsBackupCurrent);
        frame.remapColors(transparent);
        qv::TColorTable table;
        table.setPalette(after);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 131; ++x) {
                const uint8_t old = original.getPixel(x, y);
                // The rule checked: a held-back or unchanged index stays, any other takes the
                // nearest entry of the new table for its old colour, excluding the held-back
                // index.
                const uint8_t expected = old == transparent || before[old] == after[old]
                                             ? old
                                             : table.getNearestColor(before[old].red, before[old].green,
                                                                     before[old].blue, transparent);
                ASSERT_EQ(frame.getPixel(x, y), expected) << "round " << round << " at " << x << "," << y;
            }
        EXPECT_EQ(*frame.getBackupRgbTablePtr(), after);
    }
}

TEST(TFrame, freeIndexKeepsTheLookOfEveryPixel) {
    TFrame frame;
    setRows(frame, {std::string("\x00\x0a\x0b\xff", 4)});
    TRGBTable8 table = distinctTable();
    table[254] = {250, 250, 250, 0};
    table[255] = {251, 251, 251, 0}; // nearest other entry: 254
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);

    TFrame last;
    last.assign(frame);
    // Freeing the last index moves no entry: its pixels go to the nearest other entry, 254.
    last.freeIndex(255);
    EXPECT_EQ(*last.getRgbTablePtr(), table); // no entry moved
    EXPECT_EQ(rowsOf(last), (std::vector<std::string>{std::string("\x00\x0a\x0b\xfe", 4)}));

    // Entry 255 now holds the old 254, the colour nearest to the lost one.
    frame.freeIndex(10);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{std::string("\x00\x0b\x0c\xff", 4)}));
    EXPECT_EQ(frame.getRgbTableEntry(11), table[10]);
    EXPECT_EQ(frame.getRgbTableEntry(10), table[10]); // the freed entry keeps its colour
    EXPECT_EQ((*frame.getBackupRgbTablePtr())[255], table[254]);
}

TEST(TFrame, compactColorsJoinsEqualColours) {
    TFrame frame;
    setRows(frame, {std::string("\x09\x05\x07", 3)});
    TRGBTable8 table = distinctTable();
    table[7] = table[5];
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    // Entries 5 and 7 share a colour, so three indices give two colours; here the colour of 5 and
    // 7 takes entry 0 and that of 9 entry 1.
    EXPECT_EQ(frame.compactColors(), 2);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{std::string("\x01\x00\x00", 3)}));
    EXPECT_EQ(frame.getRgbTableEntry(0).red, table[5].red);
    EXPECT_EQ(frame.getRgbTableEntry(1).green, table[9].green);
    // Entries past the count are filled with black, and both tables end equal.
    EXPECT_EQ(frame.getRgbTableEntry(2).blue, 0);
    EXPECT_EQ(*frame.getRgbTablePtr(), *frame.getBackupRgbTablePtr());
}

TEST(TFrame, compactColorsMovesEveryPixelBelowTheCount) {
    // Black at index 5 equals the black fillers of the new table.
    TFrame frame;
    setRows(frame, {std::string("\x05\x02\x05\xff", 4)});
    TRGBTable8 table = distinctTable();
    table[5] = {0, 0, 0, 0};
    table[255] = {0, 0, 0, 0};
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    // 5 and 255 are both black, so they merge into entry 1, which shows the same black as the
    // fillers.
    EXPECT_EQ(frame.compactColors(), 2);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{std::string("\x01\x00\x01\x01", 4)}));
    EXPECT_EQ(frame.getRgbTableEntry(0).red, table[2].red);
    EXPECT_EQ(frame.getRgbTableEntry(1), (qv::TRGBTableEntry{0, 0, 0, 0}));

    // Random pictures and tables: every pixel ends below the count and shows
    // the colour it showed before.
    std::mt19937 random(3);
    for (int round = 0; round < 50; ++round) {
        TFrame picture;
        ASSERT_TRUE(picture.resize(70, 3));
        TRGBTable8 colours{};
        for (auto& entry : colours)
            entry = {uint8_t(random() % 3 * 120), uint8_t(random() % 2 * 255), 0, 0};
        picture.setPalette(colours, TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 70; ++x)
                picture.setPixel(x, y, static_cast<uint8_t>(random()));
        TFrame before;
        before.assign(picture);
        const int32_t count = picture.compactColors();
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 70; ++x) {
                ASSERT_LT(picture.getPixel(x, y), count);
                ASSERT_EQ(shownColour(picture, x, y), shownColour(before, x, y));
            }
    }
}

TEST(TFrame, clearByIndexOrNearestColour) {
    TFrame frame;
    TRGBTable8 table{};
    table[3] = {0, 0, 250, 0};
    table[4] = {250, 0, 0, 0};
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    // Without the top bit the value is a 0xRRGGBB colour, matched to the nearest entry: pure blue
    // to entry 3 (0, 0, 250), pure red to entry 4.
    frame.clear(255); // colour RGB 0x0000FF: pure blue
    EXPECT_EQ(frame.getPixel(2, 2), 3);
    frame.clear(0xFF0000);
    EXPECT_EQ(frame.getPixel(0, 0), 4);
    // With 0x80000000 set, the low bits are taken directly as the index.
    frame.clear(0x80000007u);
    EXPECT_EQ(frame.getPixel(3, 3), 7);
    auto mask = maskOf({"#...", "....", "....", "...."});
    // Only the one set mask cell is cleared to 1; the rest keep 7.
    frame.clear(0x80000001u, mask.get());
    EXPECT_EQ(frame.getPixel(0, 0), 1);
    EXPECT_EQ(frame.getPixel(1, 0), 7);
}

TEST(TFrame, maskedRowAndColumnWrites) {
    TFrame frame;
    setRows(frame, {"....", "....", "...."});
    auto mask = maskOf({"#.##", ".#..", "#..."});
    const uint8_t buffer[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    // The TBooleanMap is read at the frame pixel: after the cut, c, d, e, f meet mask row 0 as
    // set, clear, set, set.
    frame.setPixels(-2, 0, buffer, 6, mask.get());
    EXPECT_EQ(rowsOf(frame)[0], "c.ef");

    // Excluded bytes, from the buffer or from an override.
    const uint8_t override[6] = {0, 0, 1, 0, 1, 1};
    // Buffer bytes equal to 'd' are skipped.
    frame.setPixelsExclude(-2, 1, buffer, 6, 'd', nullptr, nullptr);
    EXPECT_EQ(rowsOf(frame)[1], "c.ef");
    // Here override bytes of 0 skip the byte: override 1, 0, 1, 1 leaves column 1 unwritten; no
    // buffer byte equals the excluded 0.
    frame.setPixelsExclude(0, 2, buffer + 2, 4, 0, nullptr, override + 2);
    EXPECT_EQ(rowsOf(frame)[2], "c.ef");
    // With the mask only column 0 of row 2 is set, so only 'a' is written.
    frame.setPixelsExclude(0, 2, buffer, 4, 'z', mask.get(), nullptr);
    EXPECT_EQ(rowsOf(frame)[2], "a.ef");

    const uint8_t column[4] = {'1', '2', '3', '4'};
    // Mask column 1 is set only in row 1, so only '2' is written.
    frame.setPixelsVertical(1, -1, column, 4, mask.get());
    // Row 0 takes buffer byte 0, as getPixelsVertical reads it.
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"c.ef", "c2ef", "a.ef"}));
    frame.setPixelsVertical(1, -1, column, 4);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"c1ef", "c2ef", "a3ef"}));
}

TEST(TFrame, maskedFills) {
    TFrame frame;
    setRows(frame, {"....", "....", "...."});
    auto mask = maskOf({"##", "#."});
    // Placed at (-1, 1), only the mask's set cell (1, 0) falls inside the frame, on (0, 1).
    frame.fill(*mask, -1, 1, 'x');
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"....", "x...", "...."}));
    // Here the mask's top-left lands on (2, 1), so its three set cells give (2, 1), (3, 1) and (2,
    // 2).
    frame.fill(TRectangle::fromValues(2, 0, 2, 3), *mask, 0, -1, 'y');
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"....", "x.yy", "..y."}));
    // Corners (3, 2) and (0, 1) cover rows 1..2, but the mask is read at the frame pixel and has
    // only rows 0..1; of those, only (0, 1) is set and not yet 'z'.
    frame.fillArea('z', 3, 2, 0, 1, mask.get());
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"....", "z.yy", "..y."}));
}

TEST(TFrame, maskedCopyOfASourceArea) {
    TFrame source;
    setRows(source, {"abc", "def"});
    TFrame dest;
    setRows(dest, {"....", "...."});
    auto mask = maskOf({"###", "#.#"});
    // Row 1 of the source falls below the 2-row destination, and column c past its right edge.
    source.copySourceAreaTo(dest, TRectangle::fromValues(0, 0, 3, 2), 2, 1, *mask);
    EXPECT_EQ(rowsOf(dest), (std::vector<std::string>{"....", "..ab"}));
    // The mask is read relative to the area's corner: area column -1 is mask column 0, so source
    // column 0 meets mask column 1, which is clear in row 1, and 'd' is skipped while 'e' lands on
    // column 2.
    source.copySourceAreaTo(dest, TRectangle::fromValues(-1, 0, 3, 2), 0, 0, *mask);
    EXPECT_EQ(rowsOf(dest), (std::vector<std::string>{".ab.", "..eb"}));
    // Only source (2, 1), 'f', falls inside the destination, at (0, 0).
    source.copySourceAreaTo(dest, TRectangle::fromValues(0, 0, 3, 2), -2, -1, *mask);
    EXPECT_EQ(rowsOf(dest), (std::vector<std::string>{"fab.", "..eb"}));

    // Areas and destinations at the ends of the integer range copy nothing.
    const int32_t lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
    source.copySourceAreaTo(dest, TRectangle::fromValues(lowest, lowest, 3, 2), 0, 0, *mask);
    source.copySourceAreaTo(dest, TRectangle::fromValues(0, 0, 3, 2), lowest, lowest, *mask);
    source.copySourceAreaTo(dest, TRectangle::fromValues(highest, highest, 3, 2), 0, 0, *mask);
    source.copySourceAreaTo(dest, TRectangle::fromValues(0, 0, 3, 2), highest, highest, *mask);
    EXPECT_EQ(rowsOf(dest), (std::vector<std::string>{"fab.", "..eb"}));
}

TEST(TFrame, masksFromPixels) {
    TFrame frame;
    setRows(frame, {"a.b", "..c"});
    qv::TBooleanMap mask;
    ASSERT_TRUE(mask.resize(4, 3, false));
    mask.fill();
    // Cells under '.' pixels end clear; cells outside the 3x2 frame keep their set value.
    frame.fillMask('.', mask);
    EXPECT_EQ(qvtest::booleanMapRows(mask), (std::vector<std::string>{"#.##", "..##", "####"}));

    mask.clear();
    // In this area call the set cells sit one row below the '.' pixels at (1, 0) and (1, 1).
    frame.fillMask(TRectangle::fromValues(1, -1, 3, 3), '.', mask);
    EXPECT_EQ(qvtest::booleanMapRows(mask), (std::vector<std::string>{"....", ".#..", ".#.."}));

    TFrame zeros;
    setRows(zeros, {std::string("\x00\x05\x00", 3)});
    qv::TBooleanMap fromFrame;
    // Non-zero pixels become set cells.
    ASSERT_TRUE(qv::assign(fromFrame, zeros));
    EXPECT_EQ(qvtest::booleanMapRows(fromFrame), (std::vector<std::string>{".#."}));
    TFrame back;
    ASSERT_TRUE(back.assign(*maskOf({"#.#.#.#.#"})));
    // Going back, set cells come out here as 0x80 >> (x % 8): 128 at x 0 and 8, 32 at x 2, and 0
    // for clear cells.
    EXPECT_EQ(back.getPixel(0, 0), 128);
    EXPECT_EQ(back.getPixel(2, 0), 32);
    EXPECT_EQ(back.getPixel(8, 0), 128);
    EXPECT_EQ(back.getPixel(1, 0), 0);
}

TEST(TFrame, swapColorsUnderAMask) {
    TFrame frame;
    setRows(frame, {"abab"});
    frame.swapColors('a', 'b');
    EXPECT_EQ(rowsOf(frame)[0], "baba");
    auto mask = maskOf({"##.."});
    // Only the first two pixels are under the mask, so only they swap back.
    frame.swapColors('a', 'b', mask.get());
    EXPECT_EQ(rowsOf(frame)[0], "abba");
}

TEST(TFrame, grayRampOfABitDepth) {
    TFrame frame;
    frame.setGrayPalette(8);
    EXPECT_EQ(frame.getRgbTableEntry(0).red, 0);
    EXPECT_EQ(frame.getRgbTableEntry(200).green, 200);
    EXPECT_EQ(frame.getGrayScalePalette()[255], 255);
    EXPECT_EQ(*frame.getRgbTablePtr(), *frame.getBackupRgbTablePtr());
    // With one bit there are two levels: entry 0 is black and entry 255 white.
    frame.setGrayPalette(1);
    EXPECT_EQ(frame.getRgbTableEntry(255).red, 255);
    EXPECT_EQ(frame.getRgbTableEntry(0).red, 0);
}

TEST(TColorSorterByAppearance, firstAppearanceThenTheRestAscending) {
    TFrame frame;
    setRows(frame, {std::string("\x05\x02", 2), std::string("\x05\x09", 2)});
    qv::TColorSorterByAppearance sorter(&frame);
    qv::TBoolArray8 selection{};
    for (int i : {1, 2, 5, 9})
        selection[i] = true;
    // Only indices 1, 2, 5 and 9 take part; the rest map to -1.
    sorter.applySelection(selection);
    qv::TColorTable table;
    const qv::TIntArray8 map = sorter.sort(table);
    // The selected slots in ascending order (1, 2, 5, 9) get the indices in sorted order: first
    // appearance 5, 2, 9, then the unused 1.
    EXPECT_EQ(map[1], 5);
    EXPECT_EQ(map[2], 2);
    EXPECT_EQ(map[5], 9);
    EXPECT_EQ(map[9], 1);
    EXPECT_EQ(map[0], -1);
    EXPECT_EQ(map[3], -1);
}

} // namespace qvtest_frame
