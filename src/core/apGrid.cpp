/*
 * Snaps positions and dragged rectangles to a grid whose lines lie at align + k * size on each
 * axis. snapDown underlies the rest: getRectangle builds the cell from it,
 * getSurroundingSnapPoints lists candidates around that cell, getSnapPosition picks the nearest
 * one, and snapRectangle snaps both corners that way before snapAxis corrects each axis for
 * objects that differ from the cell size. Sums run in 64 bits and are clamped back into int32.
 */
#include "core/apGrid.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace {

// Saturates rather than wraps, so a point beyond the int32 range lands on the nearest
// representable coordinate.
int32_t toInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Rounds toward negative infinity where C++ division truncates toward zero: floorDiv(-3, 16) gives
// -1, not 0, because the remainder is nonzero and the signs differ.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// In 64 bits so differences and squares of far coordinates cannot overflow; the result is only
// compared, never rooted.
int64_t squaredDistance(TPoint a, TPoint b) {
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

// One axis of snapRectangle: the candidates X1 and X2 of the corners x1 and
// x2 are corrected for an object of objectSize on a grid of the given cells.
void snapAxis(int32_t align, int32_t size, int32_t x1, int32_t x2, int32_t& X1, int32_t& X2,
              int32_t objectSize, bool autoEnlarge) {
    auto down = [&](int32_t c) { return TGrid::snapDown(align, size, c); };
    // A backward drag whose start lay on its line pushes that corner back by the object size; a
    // forward drag whose end lay on its line pushes it on by the object size rounded down to whole
    // cells, never before X1.
    if (x2 < x1 && down(x1) == X1)
        X1 = toInt32(int64_t(X1) - objectSize);
    else if (x1 < x2 && down(x2) == X2)
        X2 = std::max(X1, toInt32(int64_t(X2) + objectSize - objectSize % size));
    // With autoEnlarge the first corner goes to its line, and the second goes to where the object
    // meets the far border of its cell when it lies off a line or shares the first corner's cell.
    if (autoEnlarge) {
        X1 = down(X1);
        if (down(X2) < X2 || down(X1) == down(X2)) X2 = toInt32(int64_t(down(X2)) + size - objectSize);
    }
    // p is the smaller corner, q the larger. A larger corner on a line pulls back by the object
    // size, and a smaller one at a far-border position moves on: size 16, object 4, align 0 turns
    // p = 12 into 16 and q = 32 into 28.
    int32_t& p = X2 < X1 ? X2 : X1;
    int32_t& q = X2 < X1 ? X1 : X2;
    if (p == q) return;
    if (down(q) == q) q = toInt32(int64_t(q) - objectSize);
    if (int64_t(p) == int64_t(size) + down(p) - objectSize) p = toInt32(int64_t(p) + objectSize);
}

} // namespace

// Values below 1 become 1, so no cell has zero size.
void TGrid::setWidth(int32_t value) {
    FWidth = std::max(value, int32_t{1});
}

void TGrid::setHeight(int32_t value) {
    FHeight = std::max(value, int32_t{1});
}

int32_t TGrid::snapDown(int32_t align, int32_t size, int32_t c) {
    // Floor division: the line at or before c on both sides of align, so that
    // a point always lies inside the cell that starts at its snapped line.
    const int64_t cell = size < 1 ? 1 : size;
    // Example: align 2, size 16, c = -5 gives floorDiv(-7, 16) = -1 and the line -14.
    return toInt32(int64_t(align) + cell * floorDiv(int64_t(c) - align, cell));
}

TRectangle TGrid::getRectangle(TPoint position) const {
    return TRectangle::fromValues(snapDown(FAlignLeft, cellWidth(), position.x),
                                  snapDown(FAlignTop, cellHeight(), position.y), cellWidth(), cellHeight());
}

std::vector<TPoint> TGrid::getSurroundingSnapPoints(TPoint position, int32_t objectWidth,
                                                    int32_t objectHeight) const {
    const int32_t w = cellWidth();
    const int32_t h = cellHeight();
    const int64_t left = snapDown(FAlignLeft, w, position.x);
    const int64_t top = snapDown(FAlignTop, h, position.y);
    std::vector<TPoint> points;
    points.reserve(FInbound ? 16 : 4);
    for (int32_t i = 0; i < 2; ++i) {
        for (int32_t j = 0; j < 2; ++j) {
            const int64_t x = left + int64_t(j) * w;
            const int64_t y = top + int64_t(i) * h;
            points.push_back({toInt32(x), toInt32(y)});
            if (!FInbound) continue;
            // The object's right or bottom edge meets the next line: cell width 16 and object
            // width 4 put farX 12 past the corner.
            const int64_t farX = x + w - objectWidth;
            const int64_t farY = y + h - objectHeight;
            points.push_back({toInt32(farX), toInt32(y)});
            points.push_back({toInt32(farX), toInt32(farY)});
            points.push_back({toInt32(x), toInt32(farY)});
        }
    }
    return points;
}

TPoint TGrid::getSnapPosition(TPoint position, int32_t objectWidth, int32_t objectHeight) const {
    return getSnapPosition(position, TRectangle{}, objectWidth, objectHeight);
}

TPoint TGrid::getSnapPosition(TPoint position, const TRectangle& allowedArea, int32_t objectWidth,
                              int32_t objectHeight) const {
    const bool anywhere = allowedArea.isEmpty();
    bool found = false;
    TPoint best = position;
    int64_t bestDistance = 0;
    for (TPoint candidate : getSurroundingSnapPoints(position, objectWidth, objectHeight)) {
        if (!anywhere && !allowedArea.isInArea(candidate)) continue;
        const int64_t distance = squaredDistance(candidate, position);
        // Strictly smaller only: on a tie the earlier candidate stays.
        if (!found || distance < bestDistance) {
            found = true;
            best = candidate;
            bestDistance = distance;
        }
    }
    // When no candidate passes the area test, found stays false and the position comes back
    // unchanged.
    return best;
}

void TGrid::snapRectangle(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t objectWidth,
                          int32_t objectHeight, bool autoEnlarge) const {
    const TPoint first = getSnapPosition({x1, y1}, objectWidth, objectHeight);
    const TPoint second = getSnapPosition({x2, y2}, objectWidth, objectHeight);
    int32_t X1 = first.x, Y1 = first.y, X2 = second.x, Y2 = second.y;
    // An object exactly as wide or high as a cell keeps the nearest-candidate result on that axis.
    if (FInbound && objectWidth != FWidth)
        snapAxis(FAlignLeft, cellWidth(), x1, x2, X1, X2, objectWidth, autoEnlarge);
    if (FInbound && objectHeight != FHeight)
        snapAxis(FAlignTop, cellHeight(), y1, y2, Y1, Y2, objectHeight, autoEnlarge);
    x1 = X1;
    y1 = Y1;
    x2 = X2;
    y2 = Y2;
}

} // namespace qv
