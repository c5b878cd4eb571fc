/*
 * Tests the window geometry of TFormGeometry and the TFormSides set. It covers keeping a window
 * reachable on the desktop, centring it by default, which border styles store their size, snapping
 * a moved or sized window to the 1-pixel lines just outside another window, moving and sizing by
 * the cursor, and size limits. snapLinesOf builds the lines once for a 200 x 200 target that the
 * snapping tests share, and each TFormSides set names the window edges that may move or snap.
 */
#include "appframe/suBaseForm.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qv {

// Readable failure output for rectangles.
static void PrintTo(const TRectangle& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << ")";
}

namespace {

TRectangle rect(int32_t left, int32_t top, int32_t width, int32_t height) {
    return TRectangle::fromValues(left, top, width, height);
}

// Desktop of one 1920 x 1080 screen at the origin, shared by the screen-range cases.
const TRect cDesktop{0, 0, 1920, 1080};

TEST(TFormGeometryScreenRange, keepsReachablePartOnTheDesktop) {
    struct TCase {
        TRectangle window;
        int32_t left, top;
    };
    // At least 64 pixels stay on the desktop horizontally, so the left edge ranges from 0 - 400 +
    // 64 = -336 to 1920 - 64 = 1856; vertically the top ranges from 0 to 1080 - 32 = 1048, leaving
    // at least 32 pixels visible at the bottom.
    const TCase cases[] = {
        {rect(100, 100, 400, 300), 100, 100},   // on screen: unchanged
        {rect(5000, 100, 400, 300), 1856, 100}, // far right: 64 pixels stay inside
        {rect(1856, 100, 400, 300), 1856, 100}, // exactly 64 inside
        {rect(1857, 100, 400, 300), 1856, 100},
        {rect(-2000, 100, 400, 300), -336, 100}, // far left: its right 64 pixels stay inside
        {rect(-336, 100, 400, 300), -336, 100},
        {rect(100, 5000, 400, 300), 100, 1048}, // below: the top 32 pixels come back
        {rect(100, -50, 400, 300), 100, 0},     // above: the title stays reachable
    };
    for (const TCase& c : cases) {
        const TRectangle result = TFormGeometry::ensureScreenRange(c.window, cDesktop);
        EXPECT_EQ(result.left, c.left) << c.window.left << "," << c.window.top;
        EXPECT_EQ(result.top, c.top) << c.window.left << "," << c.window.top;
        EXPECT_EQ(result.width, c.window.width);
        EXPECT_EQ(result.height, c.window.height);
    }
}

TEST(TFormGeometryScreenRange, usesAreaOffsetsOfOtherMonitorsAndParents) {
    // A desktop that starts left of the primary monitor.
    const TRect desktop{-1280, 0, 1920, 1024};
    // The 64 and 32 pixel margins are measured from this desktop's own edges: -1280 - 200 + 64 =
    // -1416 on the left and 1024 - 32 = 992 at the bottom.
    EXPECT_EQ(TFormGeometry::ensureScreenRange(rect(-3000, 10, 200, 100), desktop).left, -1280 - 200 + 64);
    EXPECT_EQ(TFormGeometry::ensureScreenRange(rect(-1000, 2000, 200, 100), desktop).top, 1024 - 32);
}

TEST(TFormGeometryDefaults, centreOnTheMainWindowWithIntegerHalves) {
    // Each half is truncated on its own: 801 / 2 = 400 and 201 / 2 = 100 give x 310, and 601 / 2 =
    // 300 and 101 / 2 = 50 give y 270.
    const TPoint p = TFormGeometry::defaultPosition(rect(10, 20, 801, 601), 201, 101);
    EXPECT_EQ(p.x, 10 + 400 - 100);
    EXPECT_EQ(p.y, 20 + 300 - 50);
}

TEST(TFormGeometryDefaults, onlyFramelessAndSizeableWindowsStoreTheirSize) {
    EXPECT_TRUE(TFormGeometry::storesSize(TFormBorderStyle::bsNone));
    EXPECT_TRUE(TFormGeometry::storesSize(TFormBorderStyle::bsSizeable));
    EXPECT_TRUE(TFormGeometry::storesSize(TFormBorderStyle::bsSizeToolWin));
    EXPECT_FALSE(TFormGeometry::storesSize(TFormBorderStyle::bsSingle));
    EXPECT_FALSE(TFormGeometry::storesSize(TFormBorderStyle::bsDialog));
    EXPECT_FALSE(TFormGeometry::storesSize(TFormBorderStyle::bsToolWindow));
    // A value name is dlg and a dot, then the form name, then the suffix, which brings its own
    // dot.
    EXPECT_EQ(TFormGeometry::positionValueName("DlgLayers", ".left"), "dlg.DlgLayers.left");
}

TEST(TFormSides, bitValuesFollowTheSideOrder) {
    // Bits follow the order top, left, bottom, right, so all four sides give 15.
    EXPECT_EQ((TFormSides{TFormSide::fsTop}).bits(), 1);
    EXPECT_EQ((TFormSides{TFormSide::fsLeft}).bits(), 2);
    EXPECT_EQ((TFormSides{TFormSide::fsBottom}).bits(), 4);
    EXPECT_EQ((TFormSides{TFormSide::fsRight}).bits(), 8);
    EXPECT_EQ(TFormSides::all().bits(), 15);
}

// The target of the snapping tests: x 100..299, y 100..299.
const TSnapLines cTarget = TFormGeometry::snapLinesOf(rect(100, 100, 200, 200));

TEST(TFormGeometrySnapLines, lieJustOutsideTheTarget) {
    // Each line is one pixel thick and as long as the matching edge: top at y 99, left at x 99,
    // bottom at y 300, right at x 300.
    EXPECT_EQ(cTarget.top, rect(100, 99, 200, 1));
    EXPECT_EQ(cTarget.left, rect(99, 100, 1, 200));
    EXPECT_EQ(cTarget.bottom, rect(100, 300, 200, 1));
    EXPECT_EQ(cTarget.right, rect(300, 100, 1, 200));
}

TEST(TFormGeometrySnapOnMove, touchesAndAlignsWithinTenPixels) {
    struct TCase {
        const char* what;
        TRectangle moved;
        TRectangle expected;
    };
    // An edge within 10 pixels of a line moves onto it, so the window then covers that line: a
    // left edge at 307 moves to the right line at 300. While touching a side, a nearby parallel
    // edge also aligns with the target's (5 pixels off in these cases), and a side only snaps
    // where the window overlaps it along that side.
    const TCase cases[] = {
        {"8 px right of the right edge touches it", rect(307, 150, 100, 100), rect(300, 150, 100, 100)},
        {"10 px away still snaps", rect(310, 150, 100, 100), rect(300, 150, 100, 100)},
        {"11 px away does not", rect(311, 150, 100, 100), rect(311, 150, 100, 100)},
        {"beside and near the top: tops aligned", rect(307, 105, 100, 100), rect(300, 100, 100, 100)},
        {"left of the target touches its left edge", rect(-5, 150, 100, 100), rect(0, 150, 100, 100)},
        {"just below touches the bottom edge", rect(150, 305, 50, 50), rect(150, 300, 50, 50)},
        {"just above touches the top edge", rect(150, 45, 50, 50), rect(150, 50, 50, 50)},
        {"stacked below and near the left: lefts aligned", rect(95, 302, 50, 50), rect(100, 300, 50, 50)},
        {"no vertical overlap: no snap to a side", rect(307, 400, 100, 100), rect(307, 400, 100, 100)},
        {"no horizontal overlap: no snap to the bottom", rect(400, 305, 50, 50), rect(400, 305, 50, 50)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TFormGeometry::snapOnMove(c.moved, cTarget, TFormSides::all()), c.expected) << c.what;
}

TEST(TFormGeometrySnapOnMove, onlyTheNamedEdgesSnap) {
    // The window's left edge would snap to the target's right column.
    EXPECT_EQ(TFormGeometry::snapOnMove(rect(307, 150, 100, 100), cTarget,
                                        {TFormSide::fsBottom, TFormSide::fsRight}),
              rect(307, 150, 100, 100));
    // The sides name the moving window's own edges, so fsLeft alone lets the left edge at 307 snap
    // to the right line at 300, while bottom and right alone change nothing.
    EXPECT_EQ(TFormGeometry::snapOnMove(rect(307, 150, 100, 100), cTarget, {TFormSide::fsLeft}),
              rect(300, 150, 100, 100));
}

TEST(TFormGeometrySnapOnMove, hiddenTargetChangesNothing) {
    // Empty default snap lines, as for a hidden target, leave both moving and sizing unchanged.
    EXPECT_EQ(TFormGeometry::snapOnMove(rect(307, 150, 100, 100), TSnapLines{}, TFormSides::all()),
              rect(307, 150, 100, 100));
    EXPECT_EQ(TFormGeometry::snapOnSizing(rect(307, 150, 100, 100), TSnapLines{}, TFormSides::all()),
              rect(307, 150, 100, 100));
}

TEST(TFormGeometrySnapOnSizing, movesOnlyTheDraggedEdges) {
    struct TCase {
        const char* what;
        TRectangle sized;
        TFormSides edges;
        TRectangle expected;
    };
    // Sizing moves only the dragged edges and changes the width or height to match: a left edge
    // moved from 295 to 300 cuts the width from 100 to 95 so the right end stays at 394. Alignment
    // with the target's far edge applies too: a right end at 150 + 155 - 1 = 304 goes back to 299.
    const TCase cases[] = {
        // The right edge at 94 lies 5 px short of the target's left column at 99.
        {"right edge grows to touch the target from the left",
         rect(-100, 150, 195, 100),
         {TFormSide::fsRight},
         rect(-100, 150, 200, 100)},
        {"left edge shrinks to touch the target's right",
         rect(295, 150, 100, 100),
         {TFormSide::fsLeft},
         rect(300, 150, 95, 100)},
        {"an edge that is not dragged stays",
         rect(295, 150, 100, 100),
         {TFormSide::fsRight},
         rect(295, 150, 100, 100)},
        {"bottom edge grows to touch the target from above",
         rect(150, 0, 50, 93),
         {TFormSide::fsBottom},
         rect(150, 0, 50, 100)},
        {"stacked below: right edge aligns with the target's right",
         rect(150, 300, 155, 40),
         {TFormSide::fsRight},
         rect(150, 300, 150, 40)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TFormGeometry::snapOnSizing(c.sized, cTarget, c.edges), c.expected) << c.what;
}

TEST(TFormGeometrySnapOnSizing, neverSizesAWindowToNothing) {
    // The left edge would have to jump past the right edge.
    const TRectangle thin = rect(296, 150, 2, 100);
    const TRectangle result = TFormGeometry::snapOnSizing(thin, cTarget, {TFormSide::fsLeft});
    EXPECT_GT(result.width, 0);
}

TEST(TFormGeometrySizing, followsTheCursorOnTheDraggedSides) {
    const TRectangle start = rect(100, 100, 200, 150);
    // The arguments are the start rectangle, the dragged sides, the cursor where the drag began
    // and where it is now. Only the delta counts, and each side uses only its own axis, so the
    // vertical 5 is ignored while the left edge moves.
    EXPECT_EQ(TFormGeometry::sizedByCursor(start, {TFormSide::fsLeft}, {0, 0}, {-10, 5}),
              rect(90, 100, 210, 150));
    EXPECT_EQ(TFormGeometry::sizedByCursor(start, {TFormSide::fsRight, TFormSide::fsBottom}, {0, 0}, {7, 9}),
              rect(100, 100, 207, 159));
    EXPECT_EQ(TFormGeometry::sizedByCursor(start, {TFormSide::fsTop}, {5, 5}, {5, 25}),
              rect(100, 120, 200, 130));
    // Moving shifts the whole rectangle by the cursor delta of -6 and 20 and keeps its size.
    EXPECT_EQ(TFormGeometry::movedByCursor(start, {10, 10}, {4, 30}), rect(94, 120, 200, 150));
}

TEST(TFormGeometrySizing, constraintsApplyMinimumsThenMaximums) {
    TSizeConstraints limits;
    limits.maxHeight = 300;
    // Sizing a window with a maximum height of 300 to 400 pixels gives 300.
    EXPECT_EQ(TFormGeometry::applySizeConstraints(rect(0, 0, 200, 400), limits, {TFormSide::fsBottom}).height,
              300);
    // Each case starts again from default limits, so earlier limits do not carry over.
    limits = {};
    limits.minWidth = 120;
    limits.maxWidth = 100; // the maximum wins, as it comes last
    // The minimum first grows 50 to 120, then the maximum cuts it to 100.
    EXPECT_EQ(TFormGeometry::applySizeConstraints(rect(0, 0, 50, 50), limits, {TFormSide::fsRight}).width,
              100);
    // Dragging the left edge keeps the right edge in place.
    limits = {};
    limits.minWidth = 80;
    // The minimum width of 80 grows the window on the dragged left side: left goes from 150 to 120
    // so the right end stays at 200.
    EXPECT_EQ(TFormGeometry::applySizeConstraints(rect(150, 0, 50, 50), limits, {TFormSide::fsLeft}),
              rect(120, 0, 80, 50));
    // No limits: nothing changes.
    EXPECT_EQ(TFormGeometry::applySizeConstraints(rect(1, 2, 3, 4), {}, TFormSides::all()), rect(1, 2, 3, 4));
}

} // namespace
} // namespace qv
