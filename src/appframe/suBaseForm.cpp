/*
 * Window geometry for forms. It clamps a window into a screen area, centres a dialog on the main
 * window, builds stored value names, and moves or sizes a window by the cursor while snapping its
 * edges to a target window. snapLinesOf turns the target into four one-pixel lines just outside
 * it. snapOnMove and snapOnSizing test every line and rule through snapRule: a move shifts the
 * whole window, a resize shifts only the snapped edge. Arithmetic runs in 64 bits and is narrowed
 * to int32_t only at the end.
 */
#include "appframe/suBaseForm.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace qv {

namespace {

// Window edges as inclusive coordinates, changed one at a time by the snap
// rules and turned back into a rectangle at the end.
struct TEdges {
    // Inclusive edges: a window with left 10 and width 100 has right 109.
    int64_t left, top, right, bottom;

    static TEdges of(const TRectangle& r) {
        return {r.left, r.top, int64_t{r.left} + r.width - 1, int64_t{r.top} + r.height - 1};
    }
    TRectangle toRectangle() const {
        return TRectangle::fromValues(int32_t(left), int32_t(top), int32_t(right - left + 1),
                                      int32_t(bottom - top + 1));
    }
};

bool near(int64_t a, int64_t b) {
    // The difference is taken in 64 bits so llabs cannot overflow; the bound is inclusive.
    return std::llabs(a - b) <= TFormGeometry::cSnapDistance;
}

bool rangesIntersect(int64_t from1, int64_t to1, int64_t from2, int64_t to2) {
    // Inclusive ranges: [0, 9] and [9, 20] intersect, while [0, 9] and [10, 20] do not.
    return from1 <= to2 && from2 <= to1;
}

int64_t rightOf(const TRectangle& r) {
    return int64_t{r.left} + r.width - 1;
}

int64_t bottomOf(const TRectangle& r) {
    return int64_t{r.top} + r.height - 1;
}

// One snap rule: when it applies, the window edge it names gets a new value.
struct TSnap {
    TFormSide edge;
    int64_t value;
};

// Rule 0 of a target line makes the window touch the target, rule 1 aligns
// the window with the target's edge while it lies beside (or above or below)
// the target. Nothing when the rule does not apply to the window as it is.
std::optional<TSnap> snapRule(const TEdges& r, const TSnapLines& lines, TFormSide line, int rule) {
    // The target's own edges, read from its lines.
    const int64_t tTop = int64_t{lines.top.top} + 1;
    // Each line lies one pixel outside the target, so a top line at y 99 means the target's top
    // edge is 100.
    const int64_t tLeft = int64_t{lines.left.left} + 1;
    const int64_t tBottom = int64_t{lines.bottom.top} - 1;
    const int64_t tRight = int64_t{lines.right.left} - 1;
    const bool sideBySide = near(r.left, tRight) || near(r.right, tLeft);
    const bool stacked = near(r.top, tBottom) || near(r.bottom, tTop);
    // The overlap tests use this line's span, which equals the target's width or height on that
    // side.
    const TRectangle& l = lines.side(line);
    const bool overlapsHorizontally = rangesIntersect(r.left, r.right, l.left, rightOf(l));
    const bool overlapsVertically = rangesIntersect(r.top, r.bottom, l.top, bottomOf(l));
    const int64_t y = l.top;
    const int64_t x = l.left;

    // Example on the top line of a target whose top is 100 (line y 99), with a window bottom of 95
    // within snap distance and overlapping horizontally: rule 0 sets the bottom to 99 so the
    // window touches the target. A window beside the target with its top near 99 gets top 100 from
    // rule 1, level with the target.
    switch (line) {
    case TFormSide::fsTop:
        if (rule == 0 && near(r.bottom, y) && overlapsHorizontally) return TSnap{TFormSide::fsBottom, y};
        if (rule == 1 && near(r.top, y) && sideBySide) return TSnap{TFormSide::fsTop, y + 1};
        break;
    case TFormSide::fsLeft:
        if (rule == 0 && near(r.right, x) && overlapsVertically) return TSnap{TFormSide::fsRight, x};
        if (rule == 1 && near(r.left, x) && stacked) return TSnap{TFormSide::fsLeft, x + 1};
        break;
    case TFormSide::fsBottom:
        if (rule == 0 && near(r.top, y) && overlapsHorizontally) return TSnap{TFormSide::fsTop, y};
        if (rule == 1 && near(r.bottom, y) && sideBySide) return TSnap{TFormSide::fsBottom, y - 1};
        break;
    case TFormSide::fsRight:
        if (rule == 0 && near(r.left, x) && overlapsVertically) return TSnap{TFormSide::fsLeft, x};
        if (rule == 1 && near(r.right, x) && stacked) return TSnap{TFormSide::fsRight, x - 1};
        break;
    }
    return std::nullopt;
}

} // namespace

// Any value other than the first three falls through to the right line.
const TRectangle& TSnapLines::side(TFormSide formSide) const {
    switch (formSide) {
    case TFormSide::fsTop:
        return top;
    case TFormSide::fsLeft:
        return left;
    case TFormSide::fsBottom:
        return bottom;
    case TFormSide::fsRight:
        break;
    }
    return right;
}

TRectangle& TSnapLines::side(TFormSide formSide) {
    // Shares the const overload; the reference it returns is to a member of this non-const object.
    return const_cast<TRectangle&>(static_cast<const TSnapLines&>(*this).side(formSide));
}

bool TSnapLines::isEmpty() const {
    // One empty line makes the whole set count as empty, and both snap functions then return the
    // area unchanged.
    return top.isEmpty() || left.isEmpty() || bottom.isEmpty() || right.isEmpty();
}

bool TFormGeometry::storesSize(TFormBorderStyle style) {
    // Only these three border styles give true; every other style gives false.
    return style == TFormBorderStyle::bsNone || style == TFormBorderStyle::bsSizeable ||
           style == TFormBorderStyle::bsSizeToolWin;
}

std::string TFormGeometry::positionValueName(const std::string& formName, const std::string& suffix) {
    // Example: form name "Options" with suffix ".left" gives "dlg.Options.left".
    return "dlg." + formName + suffix;
}

TRectangle TFormGeometry::ensureScreenRange(const TRectangle& window, const TRect& area) {
    int64_t top = window.top;
    int64_t left = window.left;
    top = std::max<int64_t>(top, area.top);
    // The bottom clamp runs after the top clamp, so in an area shorter than cVisibleHeight it wins
    // and top can end above area.top.
    if (top > int64_t{area.bottom} - cVisibleHeight) top = int64_t{area.bottom} - cVisibleHeight;
    // The left bound keeps at least cVisibleWidth of the window inside the area, and the right
    // bound keeps the left edge cVisibleWidth short of area.right; the size is never changed.
    if (left < int64_t{area.left} - window.width + cVisibleWidth)
        left = int64_t{area.left} - window.width + cVisibleWidth;
    if (left >= int64_t{area.right} - cVisibleWidth) left = int64_t{area.right} - cVisibleWidth;
    TRectangle result = window;
    result.left = int32_t(left);
    result.top = int32_t(top);
    return result;
}

TPoint TFormGeometry::defaultPosition(const TRectangle& mainWindow, int32_t width, int32_t height) {
    // Integer halves: a main window at left 0 and width 801 with a 200-wide dialog gives x = 0 +
    // 400 - 100 = 300.
    return TPoint{int32_t(int64_t{mainWindow.left} + mainWindow.width / 2 - width / 2),
                  int32_t(int64_t{mainWindow.top} + mainWindow.height / 2 - height / 2)};
}

TSnapLines TFormGeometry::snapLinesOf(const TRectangle& t) {
    TSnapLines lines;
    // Example: a target at (100, 50) sized 200 x 80 gives a top line at y 49, a bottom line at y
    // 130, a left line at x 99 and a right line at x 300, each as long as its side; the corners
    // are not covered.
    lines.top = TRectangle::fromValues(t.left, t.top - 1, t.width, 1);
    lines.left = TRectangle::fromValues(t.left - 1, t.top, 1, t.height);
    lines.bottom = TRectangle::fromValues(t.left, t.top + t.height, t.width, 1);
    lines.right = TRectangle::fromValues(t.left + t.width, t.top, 1, t.height);
    return lines;
}

TRectangle TFormGeometry::snapOnMove(const TRectangle& area, const TSnapLines& target, TFormSides sides) {
    if (target.isEmpty()) return area;
    TEdges r = TEdges::of(area);
    // These spans are one less than the pixel size, so moving one edge places the opposite edge at
    // the same distance and the size is kept.
    const int64_t width = r.right - r.left;
    const int64_t height = r.bottom - r.top;
    // Snaps run in line order with rule 0 before rule 1, and each one sees the edges moved by
    // earlier ones, so a later snap on the same axis overrides an earlier one.
    for (TFormSide line : {TFormSide::fsTop, TFormSide::fsLeft, TFormSide::fsBottom, TFormSide::fsRight}) {
        for (int rule = 0; rule < 2; ++rule) {
            const std::optional<TSnap> s = snapRule(r, target, line, rule);
            // A snap to an edge outside sides is skipped, and later rules still test the unchanged
            // position.
            if (!s || !sides.contains(s->edge)) continue;
            switch (s->edge) {
            case TFormSide::fsTop:
                r.top = s->value;
                r.bottom = s->value + height;
                break;
            case TFormSide::fsBottom:
                r.bottom = s->value;
                r.top = s->value - height;
                break;
            case TFormSide::fsLeft:
                r.left = s->value;
                r.right = s->value + width;
                break;
            case TFormSide::fsRight:
                r.right = s->value;
                r.left = s->value - width;
                break;
            }
        }
    }
    return r.toRectangle();
}

TRectangle TFormGeometry::snapOnSizing(const TRectangle& area, const TSnapLines& target, TFormSides sides) {
    if (target.isEmpty()) return area;
    TEdges r = TEdges::of(area);
    TFormSides snapped;
    for (TFormSide line : {TFormSide::fsLeft, TFormSide::fsTop, TFormSide::fsRight, TFormSide::fsBottom}) {
        for (int rule = 0; rule < 2; ++rule) {
            const std::optional<TSnap> s = snapRule(r, target, line, rule);
            // Unlike a move, sizing snaps each edge at most once, so the first snap that applies
            // to an edge wins.
            if (!s || !sides.contains(s->edge) || snapped.contains(s->edge)) continue;
            // A snap that would leave the window without size is not made.
            switch (s->edge) {
            case TFormSide::fsTop:
                // An equal value is still allowed and leaves one pixel: a top snapped onto the
                // bottom edge gives height 1.
                if (s->value > r.bottom) continue;
                r.top = s->value;
                break;
            case TFormSide::fsBottom:
                if (s->value < r.top) continue;
                r.bottom = s->value;
                break;
            case TFormSide::fsLeft:
                if (s->value > r.right) continue;
                r.left = s->value;
                break;
            case TFormSide::fsRight:
                if (s->value < r.left) continue;
                r.right = s->value;
                break;
            }
            snapped.include(s->edge);
        }
    }
    return r.toRectangle();
}

TRectangle TFormGeometry::movedByCursor(const TRectangle& start, TPoint startCursor, TPoint cursor) {
    TRectangle result = start;
    // The sum is formed in 64 bits before it is narrowed back to int32_t.
    result.left = int32_t(int64_t{start.left} + cursor.x - startCursor.x);
    result.top = int32_t(int64_t{start.top} + cursor.y - startCursor.y);
    return result;
}

TRectangle TFormGeometry::sizedByCursor(const TRectangle& start, TFormSides movedSides, TPoint startCursor,
                                        TPoint cursor) {
    const int64_t dx = int64_t{cursor.x} - startCursor.x;
    const int64_t dy = int64_t{cursor.y} - startCursor.y;
    int64_t left = start.left, top = start.top, width = start.width, height = start.height;
    // Dragging the left side keeps the right edge fixed: left 100 and width 300 with dx 20 give
    // left 120 and width 280. With both left and right in movedSides, the width changes cancel and
    // the whole window shifts by dx.
    if (movedSides.contains(TFormSide::fsLeft)) {
        left += dx;
        width -= dx;
    }
    if (movedSides.contains(TFormSide::fsRight)) width += dx;
    if (movedSides.contains(TFormSide::fsTop)) {
        top += dy;
        height -= dy;
    }
    if (movedSides.contains(TFormSide::fsBottom)) height += dy;
    return TRectangle::fromValues(int32_t(left), int32_t(top), int32_t(width), int32_t(height));
}

TRectangle TFormGeometry::applySizeConstraints(const TRectangle& area, const TSizeConstraints& c,
                                               TFormSides movedSides) {
    TRectangle r = area;
    const int64_t right = rightOf(area);
    const int64_t bottom = bottomOf(area);
    // Zero or negative limits mean no limit. Maximums are applied after minimums, so a maximum
    // below the minimum wins.
    if (c.minWidth > 0 && r.width < c.minWidth) r.width = c.minWidth;
    if (c.minHeight > 0 && r.height < c.minHeight) r.height = c.minHeight;
    if (c.maxWidth > 0 && r.width > c.maxWidth) r.width = c.maxWidth;
    if (c.maxHeight > 0 && r.height > c.maxHeight) r.height = c.maxHeight;
    // A dragged left or top side is recomputed from the original right or bottom edge, so that
    // edge stays put: right 399 with the width clamped to 250 gives left 150.
    if (movedSides.contains(TFormSide::fsLeft)) r.left = int32_t(right - r.width + 1);
    if (movedSides.contains(TFormSide::fsTop)) r.top = int32_t(bottom - r.height + 1);
    return r;
}

} // namespace qv
