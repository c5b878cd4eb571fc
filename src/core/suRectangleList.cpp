/*
 * Keeps an ordered vector of rectangles and reduces it in several ways. add drops empty rectangles
 * and, with auto-join, those that one member already covers. trim removes every rectangle that
 * another one covers. joinNeighbours rebuilds the list by growing rectangles over neighbours that
 * share a whole edge. optimize cuts the plane along every rectangle edge into a coverage grid,
 * joins the covered cells of each row into runs, and attaches each run to an earlier one that
 * shares an edge. assign and append copy the source vector first, so a list can be given itself.
 */
#include "core/suRectangleList.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qv {

namespace {

// get and overwrite throw here; deleteAt checks the same range but ignores a bad index.
void checkIndex(int32_t idx, std::size_t count) {
    if (idx < 0 || static_cast<std::size_t>(idx) >= count)
        throw std::out_of_range("Rectangle list index out of range: " + std::to_string(idx));
}

// Sorted distinct values, for the edges of the coverage grid.
std::vector<int64_t> sortedDistinct(std::vector<int64_t> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

int32_t wrap32(int64_t value) {
    // Going through uint32 wraps a value modulo 2^32; for example 2147483648 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

} // namespace

std::unique_ptr<TRectangleList> TRectangleList::clone() const {
    auto result = std::make_unique<TRectangleList>();
    result->assign(*this);
    return result;
}

void TRectangleList::assign(const TRectangleList& list) {
    // Copied first, so that assigning a list to itself keeps its rectangles.
    const std::vector<TRectangle> source = list.FList;
    // The rectangles go back in through add, so this list's auto-join can drop covered ones from
    // the source.
    clear();
    append(source);
}

void TRectangleList::append(const TRectangleList& list) {
    // The copy matters when list is this one: adding to FList while walking it would invalidate
    // the iteration.
    const std::vector<TRectangle> source = list.FList;
    append(source);
}

void TRectangleList::append(std::span<const TRectangle> rectangles) {
    for (const TRectangle& r : rectangles)
        add(r);
}

void TRectangleList::add(const TRectangle& rect) {
    // Empty rectangles are dropped whatever the auto-join setting.
    if (rect.isEmpty()) return;
    // Only a single covering member counts; a rectangle covered jointly by several is still added.
    if (FAutoJoin && isCovering(rect)) return;
    FList.push_back(rect);
}

TRectangle TRectangleList::get(int32_t idx) const {
    checkIndex(idx, FList.size());
    return FList[static_cast<std::size_t>(idx)];
}

void TRectangleList::overwrite(int32_t idx, const TRectangle& newRect) {
    checkIndex(idx, FList.size());
    FList[static_cast<std::size_t>(idx)] = newRect;
}

void TRectangleList::deleteAt(int32_t idx) {
    if (idx < 0 || static_cast<std::size_t>(idx) >= FList.size()) return;
    FList.erase(FList.begin() + idx);
}

TRectangle TRectangleList::pop() {
    // get throws on an empty list before anything is removed.
    const TRectangle first = get(0);
    deleteAt(0);
    return first;
}

bool TRectangleList::isCovering(const TRectangle& rectangle) const {
    return std::any_of(FList.begin(), FList.end(),
                       [&](const TRectangle& r) { return r.isCovering(rectangle); });
}

TRectangle TRectangleList::getOverallArea() const {
    if (FList.empty()) return gEmptyRectangle;
    TRectangle result = FList.front();
    for (std::size_t i = 1; i < FList.size(); ++i)
        result.include(FList[i]);
    return result;
}

void TRectangleList::clip(const TRectangle& rectangle) {
    for (TRectangle& r : FList)
        if (!r.isEmpty()) r.clip(rectangle);
}

void TRectangleList::increase(int32_t borderSize) {
    for (TRectangle& r : FList)
        r.increase(borderSize);
}

void TRectangleList::trim() {
    // Each rectangle is compared with every later one. A later one that covers it removes it; one
    // it covers is erased, and j stays put because the erase shifts the next element into place.
    std::size_t i = 0;
    while (i < FList.size()) {
        bool removeI = FList[i].isEmpty();
        if (!removeI) {
            std::size_t j = i + 1;
            while (j < FList.size()) {
                // Tested first, so for two equal rectangles [A, A] the first is removed and the
                // later survives.
                if (FList[j].isCovering(FList[i])) {
                    removeI = true;
                    break;
                }
                if (FList[i].isCovering(FList[j]))
                    FList.erase(FList.begin() + static_cast<std::ptrdiff_t>(j));
                else
                    ++j;
            }
        }
        if (removeI)
            FList.erase(FList.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

bool TRectangleList::attachToFirst(const TRectangle& rect) {
    for (TRectangle& n : FList) {
        if (n.canAttach(rect)) {
            n.include(rect);
            return true;
        }
    }
    return false;
}

void TRectangleList::joinNeighbours() {
    // The new list has auto-join on, so a rectangle covered by one already kept is dropped. The
    // closing trim removes rectangles that the growing swallowed.
    TRectangleList joined;
    for (const TRectangle& r : FList)
        if (!joined.attachToFirst(r)) joined.add(r);
    assign(joined);
    trim();
}

TRectangleList::TCoverageGrid TRectangleList::getCoverageGrid() const {
    // Edges are kept in 64 bits, so that a far edge beyond the 32-bit range
    // still sorts after the others.
    std::vector<int64_t> xs, ys;
    for (const TRectangle& r : FList) {
        if (r.isEmpty()) continue;
        xs.push_back(r.left);
        // The sum is done in 64 bits, so left + width can't overflow.
        xs.push_back(int64_t{r.left} + r.width);
        ys.push_back(r.top);
        ys.push_back(int64_t{r.top} + r.height);
    }
    xs = sortedDistinct(std::move(xs));
    ys = sortedDistinct(std::move(ys));
    TCoverageGrid grid;
    // A list without a non-empty rectangle has no edges and no cells.
    if (xs.size() < 2 || ys.size() < 2) return grid;

    grid.resize(ys.size() - 1);
    for (std::size_t row = 0; row + 1 < ys.size(); ++row) {
        grid[row].resize(xs.size() - 1);
        for (std::size_t col = 0; col + 1 < xs.size(); ++col) {
            TCoverageSlot& slot = grid[row][col];
            slot.area = TRectangle::fromValues(wrap32(xs[col]), wrap32(ys[row]),
                                               wrap32(xs[col + 1] - xs[col]), wrap32(ys[row + 1] - ys[row]));
            // No edge crosses the inside of a cell, so a cell lies wholly
            // inside or wholly outside each rectangle, and its top-left pixel
            // decides. This is the corner test of TRectangle::intersectsWith,
            // done on the 64-bit edges.
            slot.covered = std::any_of(FList.begin(), FList.end(), [&](const TRectangle& r) {
                return !r.isEmpty() && r.left <= xs[col] && xs[col] < int64_t{r.left} + r.width &&
                       r.top <= ys[row] && ys[row] < int64_t{r.top} + r.height;
            });
        }
    }
    return grid;
}

void TRectangleList::optimize() {
    // Trimming first leaves fewer rectangles, so fewer edges and cells.
    trim();
    const TCoverageGrid grid = getCoverageGrid();
    if (grid.empty()) return;

    TRectangleList result;
    // A finished run joins the first result rectangle sharing a whole edge with it, often the run
    // of the same width above it; otherwise it is added. It is then emptied for the next run.
    auto finishRun = [&](TRectangle& run) {
        if (run.isEmpty()) return;
        if (!result.attachToFirst(run)) result.add(run);
        run.setEmpty();
    };
    for (const auto& row : grid) {
        TRectangle run;
        for (const TCoverageSlot& slot : row) {
            if (slot.covered)
                run.include(slot.area);
            else
                finishRun(run);
        }
        finishRun(run);
    }
    assign(result);
}

} // namespace qv
