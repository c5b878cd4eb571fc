/*
 * Tests of TPixelSelection, which keeps a selection mask and a backup map of one size. A selection
 * starts off with no maps. Switching it on creates both maps and brings back a kept backup.
 * Switching it off drops the mask, and keeps the backup only while it holds pixels. The helpers
 * draw a mask from text rows, where '#' is a selected pixel, and take the backup. The geometry
 * calls resize, scale, cut, crop, rotate and flip reshape both maps together; on a selection that
 * is off they only change the size.
 */
#include "document/selection/apPixelSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/qvTestBooleanMaps.h"

using qv::TBooleanMap;
using qv::TPixelSelection;
using qv::TPoint;
using qv::TRectangle;
using qvtest::booleanMapRows;

namespace {

using TRows = std::vector<std::string>;

// Replaces the map's contents with the pattern. The map is cleared first so no earlier pixel
// survives; then each '#' at column x of row y sets that pixel, and any other character leaves it
// off.
void drawRows(TBooleanMap& map, const TRows& rows) {
    map.clear();
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') map.setValue(int32_t(x), int32_t(y));
}

// An active 4 x 3 selection drawn as rows, its backup taken.
void makeSelection(TPixelSelection& selection, const TRows& rows) {
    // The size comes from the rows: {"#...", ".##.", "...#"} gives 4 x 3. Every row is taken to be
    // as long as the first.
    selection.resize(TPoint{int32_t(rows[0].size()), int32_t(rows.size())});
    selection.setActive(true);
    // An ASSERT in a helper ends only the helper, so the calling test runs on after a failed
    // switch-on.
    ASSERT_TRUE(selection.getActive());
    drawRows(*selection.getMap(), rows);
    // Taking the backup makes it match the mask, so switching off and on later brings these pixels
    // back.
    selection.backup();
}

} // namespace

TEST(TPixelSelection, startsInactiveWithoutMaps) {
    TPixelSelection selection;
    EXPECT_FALSE(selection.getActive());
    EXPECT_EQ(selection.getMap(), nullptr);
    EXPECT_EQ(selection.getMapBackup(), nullptr);
    EXPECT_EQ(selection.getSize(), (TPoint{0, 0}));
    EXPECT_TRUE(selection.isEmpty());
}

TEST(TPixelSelection, switchingOffAndOnBringsTheBackedUpMaskBack) {
    TPixelSelection selection;
    makeSelection(selection, {"#...", ".##.", "...#"});
    EXPECT_FALSE(selection.isEmpty());
    // Switching off drops the mask but keeps the backup. A selection that is off counts as empty
    // even though its backup still holds pixels.
    selection.setActive(false);
    EXPECT_EQ(selection.getMap(), nullptr);
    ASSERT_NE(selection.getMapBackup(), nullptr);
    EXPECT_TRUE(selection.isEmpty());
    // Switching on rebuilds the mask from the kept backup.
    selection.setActive(true);
    EXPECT_EQ(booleanMapRows(*selection.getMap()), (TRows{"#...", ".##.", "...#"}));

    // An empty selection switched off and on stays empty.
    selection.clear();
    // After clear the backup holds nothing, so switching off discards it instead of keeping an
    // empty map.
    selection.setActive(false);
    EXPECT_EQ(selection.getMapBackup(), nullptr);
    // With no backup to bring back, switching on creates a fresh empty mask and backup.
    selection.setActive(true);
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_TRUE(selection.getMap()->isEmpty());
    EXPECT_TRUE(selection.getMapBackup()->isEmpty());
}

TEST(TPixelSelection, switchingOnFailsCleanlyForASizeNoMapCanHave) {
    TPixelSelection selection;
    // One pixel wider than any TBooleanMap can be, so no map can be made and switching on leaves
    // the selection off.
    selection.resize(TPoint{TBooleanMap::kMaxWidth + 1, 2});
    selection.setActive(true);
    EXPECT_FALSE(selection.getActive());
    EXPECT_EQ(selection.getMap(), nullptr);
    EXPECT_EQ(selection.getMapBackup(), nullptr);

    makeSelection(selection, {"##", "##"});
    // A negative width on an active selection switches it off and drops its mask.
    selection.resize(TPoint{-1, 3});
    EXPECT_FALSE(selection.getActive());
    EXPECT_EQ(selection.getMap(), nullptr);
}

TEST(TPixelSelection, selectAllSetsMaskAndBackup) {
    TPixelSelection selection;
    selection.resize(TPoint{5, 2});
    // selectAll switches an inactive selection on and fills both mask and backup over the whole 5
    // x 2 size.
    selection.selectAll();
    EXPECT_TRUE(selection.getActive());
    EXPECT_EQ(booleanMapRows(*selection.getMap()), TRows(2, "#####"));
    EXPECT_EQ(booleanMapRows(*selection.getMapBackup()), TRows(2, "#####"));
    selection.clear();
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_TRUE(selection.getMapBackup()->isEmpty());
}

TEST(TPixelSelection, backupAndRestoreByArea) {
    TPixelSelection selection;
    makeSelection(selection, {"....", "....", "...."});
    drawRows(*selection.getMap(), {"####", "####", "####"});
    // Rectangles read as x, y, width, height and are clipped to the map: (1, 1, 2, 5) covers
    // columns 1–2 and rows 1–2. Only that area is copied into the backup; the rest keeps the
    // earlier empty backup.
    selection.backup(TRectangle::fromValues(1, 1, 2, 5));
    EXPECT_EQ(booleanMapRows(*selection.getMapBackup()), (TRows{"....", ".##.", ".##."}));
    drawRows(*selection.getMap(), {"....", "....", "...."});
    // Restores columns 2–3 of rows 0–1. Row 1 of the backup there reads "#.", giving "..#.", and
    // pixels outside the area keep their cleared state.
    selection.restoreBackup(TRectangle::fromValues(2, 0, 5, 2));
    EXPECT_EQ(booleanMapRows(*selection.getMap()), (TRows{"....", "..#.", "...."}));
    selection.restoreBackup();
    EXPECT_EQ(booleanMapRows(*selection.getMap()), (TRows{"....", ".##.", ".##."}));
    drawRows(*selection.getMap(), {"#...", "....", "...#"});
    selection.backup();
    EXPECT_EQ(booleanMapRows(*selection.getMapBackup()), (TRows{"#...", "....", "...#"}));

    // Nothing without maps.
    TPixelSelection inactive;
    // Without maps, backup and restore do nothing and create no map.
    inactive.backup();
    inactive.restoreBackup(TRectangle::fromValues(0, 0, 2, 2));
    EXPECT_EQ(inactive.getMap(), nullptr);
}

TEST(TPixelSelection, resizeScaleAndCutFollowThePicture) {
    TPixelSelection selection;
    makeSelection(selection, {"##..", "##..", "...."});
    // Growing keeps each pixel where it was and pads the new columns and rows unselected. The
    // backup takes the new size too.
    selection.resize(TPoint{6, 4});
    EXPECT_EQ(booleanMapRows(*selection.getMap()), (TRows{"##....", "##....", "......", "......"}));
    EXPECT_EQ(selection.getMapBackup()->getWidth(), 6);

    // Scaling stretches the mask from 4 x 3 to 3 x 2, and the top-left 2 x 2 block ends as the
    // single pixel (0,0). The backup is scaled to match.
    selection.scale(TPoint{3, 2});
    EXPECT_EQ(selection.getSize(), (TPoint{3, 2}));
    EXPECT_EQ(booleanMapRows(*selection.getMap()), (TRows{"#..", "..."}));
    EXPECT_EQ(selection.getMapBackup()->getHeight(), 2);

    makeSelection(selection, {"#..#", ".##.", "#..#"});
    // Cut copies columns 1–2 and rows 1–2 of the old mask (rows "##" and "..") to offset (0, 1) in
    // a new 3 x 3 mask; everything else starts unselected.
    selection.cut(TRectangle::fromValues(1, 1, 2, 2), TPoint{0, 1}, TPoint{3, 3});
    EXPECT_EQ(selection.getSize(), (TPoint{3, 3}));
    EXPECT_EQ(booleanMapRows(*selection.getMap()), (TRows{"...", "##.", "..."}));
    EXPECT_EQ(selection.getMapBackup()->getWidth(), 3);

    TPixelSelection inactive;
    // An inactive selection takes the new size from scale and cut but still has no map.
    inactive.scale(TPoint{7, 8});
    EXPECT_EQ(inactive.getSize(), (TPoint{7, 8}));
    inactive.cut(TRectangle::fromValues(0, 0, 1, 1), TPoint{0, 0}, TPoint{2, 3});
    EXPECT_EQ(inactive.getSize(), (TPoint{2, 3}));
    EXPECT_EQ(inactive.getMap(), nullptr);
}

TEST(TPixelSelection, cropRotateAndFlip) {
    TPixelSelection selection;
    makeSelection(selection, {"#...", ".##.", "...#"});
    // Crop keeps columns 1–3 of rows 0–1, "..." and "##.", and crops the backup alike.
    selection.crop(TRectangle::fromValues(1, 0, 3, 2));
    EXPECT_EQ(selection.getSize(), (TPoint{3, 2}));
    EXPECT_EQ(booleanMapRows(*selection.getMap()), (TRows{"...", "##."}));
    EXPECT_EQ(booleanMapRows(*selection.getMapBackup()), (TRows{"...", "##."}));

    // A quarter turn swaps 3 x 2 to 2 x 3, and the backup turns with the mask so the two stay
    // equal.
    selection.rotate(qv::TRotationMode::rm90);
    EXPECT_EQ(selection.getSize(), (TPoint{2, 3}));
    EXPECT_EQ(selection.getMap()->getWidth(), 2);
    EXPECT_TRUE(selection.getMap()->equalsOther(*selection.getMapBackup()));
    EXPECT_EQ(selection.getMap()->getMinArea().getSize(), 2);

    makeSelection(selection, {"##..", "#...", "...."});
    // A horizontal flip mirrors columns, x to width − 1 − x, so "##.." becomes "..##". The backup
    // is mirrored too.
    selection.flip(qv::TFlipMode::fmHorizontal);
    EXPECT_EQ(booleanMapRows(*selection.getMap()), (TRows{"..##", "...#", "...."}));
    EXPECT_EQ(booleanMapRows(*selection.getMapBackup()), (TRows{"..##", "...#", "...."}));

    // An inactive selection only turns its size.
    TPixelSelection inactive;
    inactive.resize(TPoint{10, 20});
    // Without maps, rm90 just swaps 10 x 20 to 20 x 10, and rm180 leaves the size alone.
    inactive.rotate(qv::TRotationMode::rm90);
    EXPECT_EQ(inactive.getSize(), (TPoint{20, 10}));
    EXPECT_EQ(inactive.getMap(), nullptr);
    inactive.rotate(qv::TRotationMode::rm180);
    EXPECT_EQ(inactive.getSize(), (TPoint{20, 10}));
}

TEST(TPixelSelection, setDataTakesOnlyMapsOfTheMaskSize) {
    TPixelSelection selection;
    makeSelection(selection, {"....", "....", "...."});
    TBooleanMap other;
    ASSERT_TRUE(other.resize(4, 3, false));
    drawRows(other, {".#..", "....", "#..."});
    // A map of the mask's size is copied into both mask and backup.
    selection.setData(other);
    EXPECT_EQ(booleanMapRows(*selection.getMap()), (TRows{".#..", "....", "#..."}));
    EXPECT_EQ(booleanMapRows(*selection.getMapBackup()), (TRows{".#..", "....", "#..."}));
    ASSERT_TRUE(other.resize(5, 3, false));
    other.fill();
    // A 5 x 3 map does not match the 4 x 3 mask, so it is ignored and the mask keeps its pixels.
    selection.setData(other);
    EXPECT_EQ(booleanMapRows(*selection.getMap()), (TRows{".#..", "....", "#..."}));

    // Unlike switching off a non-empty selection, reset also drops the backup.
    selection.reset();
    EXPECT_FALSE(selection.getActive());
    EXPECT_EQ(selection.getMapBackup(), nullptr);
}
