#pragma once

#include <cstdint>
#include <vector>

#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// The rectangular grid that tools snap positions and dragged rectangles to:
// the project's lock grid and the tile grid of tile maps. Pure integer
// geometry over its five values.
class TGrid {
public:
    void assign(const TGrid& other) { *this = other; }

    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    int32_t getAlignLeft() const { return FAlignLeft; }
    int32_t getAlignTop() const { return FAlignTop; }
    bool getInbound() const { return FInbound; }
    void setWidth(int32_t value);
    void setHeight(int32_t value);
    void setAlignLeft(int32_t value) { FAlignLeft = value; }
    void setAlignTop(int32_t value) { FAlignTop = value; }
    void setInbound(bool value) { FInbound = value; }

    // The grid line at or before c on one axis, for lines at align + k * size.
    static int32_t snapDown(int32_t align, int32_t size, int32_t c);

    // The cell that contains the point.
    TRectangle getRectangle(TPoint position) const;
    // The candidate snap points around a point: per corner of the cell and
    // its right, lower and lower-right neighbours, the corner itself and,
    // with FInbound, the places where the object touches the far borders.
    std::vector<TPoint> getSurroundingSnapPoints(TPoint position, int32_t objectWidth,
                                                 int32_t objectHeight) const;
    // The nearest candidate; on equal distance the earlier one.
    TPoint getSnapPosition(TPoint position, int32_t objectWidth, int32_t objectHeight) const;
    // The same among the candidates inside allowedArea (all when it is empty);
    // the position unchanged when the area holds none of them.
    TPoint getSnapPosition(TPoint position, const TRectangle& allowedArea, int32_t objectWidth,
                           int32_t objectHeight) const;
    // Snaps the corners of a dragged rectangle (x1 <= x2, y1 <= y2) in place
    // so that it covers whole cells or the exact object size.
    void snapRectangle(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t objectWidth,
                       int32_t objectHeight, bool autoEnlarge) const;

    friend bool operator==(const TGrid&, const TGrid&) = default;

private:
    // Cell sizes below 1 would divide by zero; the setters and the geometry
    // treat them as 1.
    int32_t FWidth = 16;
    int32_t FHeight = 16;
    int32_t FAlignLeft = 0; // x of a grid line
    int32_t FAlignTop = 0;  // y of a grid line
    // Objects smaller than a cell also snap to the right and bottom borders.
    bool FInbound = true;

    int32_t cellWidth() const { return FWidth < 1 ? 1 : FWidth; }
    int32_t cellHeight() const { return FHeight < 1 ? 1 : FHeight; }
};

} // namespace qv
