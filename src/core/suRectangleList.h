#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/apRectangle.h"

namespace qv {

// An ordered list of areas that need work (dirty areas, render areas, brush
// copies). It drops areas that add nothing and can reduce itself to fewer
// rectangles that cover exactly the same pixels.
class TRectangleList {
public:
    // One cell of the coverage grid: the piece of the plane between
    // neighbouring rectangle edges, and whether some rectangle holds it.
    struct TCoverageSlot {
        TRectangle area;
        bool covered = false;
    };
    using TCoverageGrid = std::vector<std::vector<TCoverageSlot>>;

    TRectangleList() = default;

    // A new list (auto-join on) filled from this one through assign.
    std::unique_ptr<TRectangleList> clone() const;
    // Clears this list, then adds every rectangle of the other in order.
    void assign(const TRectangleList& list);
    void append(const TRectangleList& list);
    void append(std::span<const TRectangle> rectangles);
    void clear() { FList.clear(); }

    int32_t getCount() const { return static_cast<int32_t>(FList.size()); }
    bool isEmpty() const { return FList.empty(); }
    // While on, add ignores a rectangle that one in the list already covers.
    bool getAutoJoin() const { return FAutoJoin; }
    void setAutoJoin(bool autoJoin) { FAutoJoin = autoJoin; }

    // Appends a non-empty rectangle (see auto-join).
    void add(const TRectangle& rect);
    // Throw std::out_of_range for an index outside 0 .. count - 1.
    TRectangle get(int32_t idx) const;
    void overwrite(int32_t idx, const TRectangle& newRect);
    // Removes the rectangle at the index; an index outside the list is ignored.
    void deleteAt(int32_t idx);
    // Removes and returns the first rectangle; throws std::out_of_range when empty.
    TRectangle pop();

    // True when one single rectangle of the list covers the argument.
    bool isCovering(const TRectangle& rectangle) const;
    // Bounding box of all rectangles; the empty rectangle for an empty list.
    TRectangle getOverallArea() const;
    // Clips every non-empty rectangle in place; those clipped away stay with a zero size.
    void clip(const TRectangle& rectangle);
    void increase(int32_t borderSize);

    // Removes empty rectangles and rectangles that another one covers; of two
    // equal rectangles the later one survives.
    void trim();
    // One pass that joins rectangles sharing a complete edge.
    void joinNeighbours();
    // The pieces into which all rectangle edges cut the plane, row by row.
    TCoverageGrid getCoverageGrid() const;
    // Replaces the list by fewer rectangles covering exactly the same pixels,
    // none overlapping another.
    void optimize();

private:
    // The first rectangle of the list that shares a complete edge with the
    // argument grows to include it; false when there is none.
    bool attachToFirst(const TRectangle& rect);

    std::vector<TRectangle> FList;
    bool FAutoJoin = true;
};

} // namespace qv
