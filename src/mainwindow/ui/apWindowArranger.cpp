/*
 * Sorts shown windows into left, middle and right columns and tiles each column over a target
 * area; it also snaps windows to the main window and to each other, and moves or scales a window
 * when its workspace changes. registerWindows fills the lists, either with columns as given or
 * with one top-sorted list that arrangeWindows splits by position. arrangeWindows must come after
 * registerWindows and stores the target area that layoutColumn reads. autoSnapWindows and
 * followedArea use only their arguments.
 */
#include "mainwindow/ui/apWindowArranger.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qv {

namespace windowArrangerDetail {

// Drops null and hidden windows, and pinned ones when ignorePinned is set; the order of the rest
// is kept.
std::vector<IArrangedWindow*> shownOnly(const std::vector<IArrangedWindow*>& windows, bool ignorePinned) {
    std::vector<IArrangedWindow*> kept;
    for (IArrangedWindow* window : windows)
        if (window && window->isShownWindow() && !(ignorePinned && window->isPinnedWindow()))
            kept.push_back(window);
    return kept;
}

// Edges are half-open, so a window at left 0 and width 10 does not overlap one at left 10; the
// 64-bit sums keep left plus width from overflowing.
bool areasOverlap(const TRectangle& a, const TRectangle& b) {
    return int64_t(a.left) < int64_t(b.left) + b.width && int64_t(b.left) < int64_t(a.left) + a.width &&
           int64_t(a.top) < int64_t(b.top) + b.height && int64_t(b.top) < int64_t(a.top) + a.height;
}

// The largest minimum width in the column, but never below least; with no windows, least itself.
int32_t columnWidth(const std::vector<IArrangedWindow*>& windows, int32_t least) {
    int32_t width = least;
    for (IArrangedWindow* window : windows)
        width = std::max(width, window->minWidth());
    return width;
}

// Half away from zero, kept inside 32 bits.
int32_t roundedScaled(int32_t value, double scale) {
    // std::round takes halves away from zero (2.5 gives 3, -2.5 gives -3); the clamp comes before
    // the cast because converting an out-of-range double to int32_t is undefined.
    const double scaled = std::round(double(value) * scale);
    return int32_t(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace windowArrangerDetail

using namespace windowArrangerDetail;

void TWindowArranger::registerWindows(const std::vector<IArrangedWindow*>& left,
                                      const std::vector<IArrangedWindow*>& middle,
                                      const std::vector<IArrangedWindow*>& right, bool ignorePinned) {
    FLeftWindowList = shownOnly(left, ignorePinned);
    FMiddleWindowList = shownOnly(middle, ignorePinned);
    FRightWindowList = shownOnly(right, ignorePinned);
    // FAllWindowList lists the left, then the middle, then the right column.
    FAllWindowList = FLeftWindowList;
    FAllWindowList.insert(FAllWindowList.end(), FMiddleWindowList.begin(), FMiddleWindowList.end());
    FAllWindowList.insert(FAllWindowList.end(), FRightWindowList.begin(), FRightWindowList.end());
}

// The column lists stay empty here, so arrangeWindows sorts these windows into columns by
// position.
void TWindowArranger::registerWindows(const std::vector<IArrangedWindow*>& windows, bool ignorePinned) {
    FLeftWindowList.clear();
    FMiddleWindowList.clear();
    FRightWindowList.clear();
    FAllWindowList = shownOnly(windows, ignorePinned);
    // The stable sort keeps the caller's order among windows with equal tops, so each column is
    // later stacked by top edge.
    std::stable_sort(
        FAllWindowList.begin(), FAllWindowList.end(),
        [](IArrangedWindow* a, IArrangedWindow* b) { return a->getArea().top < b->getArea().top; });
}

void TWindowArranger::arrangeWindows(const TRectangle& target) {
    FTargetAreaAtScreen = target;
    const int32_t L = target.left;
    const int32_t W = target.width;
    // Runs only while no column holds a window; the lists are not cleared afterwards, so a later
    // call reuses this split.
    if (FLeftWindowList.empty() && FMiddleWindowList.empty() && FRightWindowList.empty()) {
        for (IArrangedWindow* window : FAllWindowList) {
            const TRectangle area = window->getArea();
            // Windows outside the target are in no column and are not moved.
            if (!areasOverlap(area, target)) continue;
            // With L 0 and W 1000: a left edge below 100 goes left, a centre beyond 800 goes
            // right, all else goes to the middle.
            if (int64_t(area.left) < int64_t(L) + W / 10)
                FLeftWindowList.push_back(window);
            else if (int64_t(area.left) + area.width / 2 > int64_t(L) + W - W / 5)
                FRightWindowList.push_back(window);
            else
                FMiddleWindowList.push_back(window);
        }
    }
    // The floor for a side column is a fifth of the width, capped at 350: W 1000 gives 200, W 2000
    // gives 350.
    const int32_t least = std::min(W / 5, 350);
    int32_t right = columnWidth(FRightWindowList, least);
    int32_t left = columnWidth(FLeftWindowList, least);
    // The middle gets what the sides leave, or more if a window's minimum width asks for it, so
    // the total can exceed W.
    int32_t middle = columnWidth(FMiddleWindowList, W - right - left);
    // Empty columns hand their width on: the sides to the middle, an empty middle to the left.
    // With W 1000 and only a middle column, the middle becomes 200 + 600 + 200 = 1000.
    if (FRightWindowList.empty()) {
        middle += right;
        right = 0;
    }
    if (FLeftWindowList.empty()) {
        middle += left;
        left = 0;
    }
    if (FMiddleWindowList.empty()) {
        left += middle;
        middle = 0;
    }
    if (!FRightWindowList.empty()) layoutColumn(FRightWindowList, L + left + middle, right);
    if (!FMiddleWindowList.empty()) layoutColumn(FMiddleWindowList, L + left, middle);
    if (!FLeftWindowList.empty()) layoutColumn(FLeftWindowList, L, left);
}

void TWindowArranger::layoutColumn(const std::vector<IArrangedWindow*>& windows, int32_t x, int32_t width) {
    const int32_t T = FTargetAreaAtScreen.top;
    const int32_t H = FTargetAreaAtScreen.height;
    const auto n = int32_t(windows.size());
    if (n == 0) return;
    std::unordered_map<IArrangedWindow*, TRectangle> planned;
    std::vector<IArrangedWindow*> fixed;
    // This first share is only offered to preferredHeight; a window answering with a positive
    // height keeps that height as a fixed one.
    int32_t share = H / n;
    int32_t rest = H;
    for (IArrangedWindow* window : windows) {
        const TRectangle current = window->getArea();
        TRectangle plan = TRectangle::fromValues(x, current.top, width, current.height);
        if (window->preferredHeight(share) > 0) {
            fixed.push_back(window);
            plan.height = window->preferredHeight(share);
            rest -= plan.height;
        }
        planned[window] = plan;
    }
    const auto loose = n - int32_t(fixed.size());
    // The height left after the fixed windows is split evenly among the rest.
    share = loose > 0 ? rest / loose : 0;
    int32_t y = T;
    for (int32_t i = 0; i < n; ++i) {
        IArrangedWindow* window = windows[size_t(i)];
        TRectangle& plan = planned[window];
        plan.top = y;
        // The last window reaches the target's bottom, fixed or not, and takes the remainder of
        // the integer division: H 1000 over three windows gives 333, 333 and 334.
        if (i == n - 1)
            plan.height = T + H - y;
        else if (std::find(fixed.begin(), fixed.end(), window) == fixed.end())
            plan.height = share;
        y += plan.height;
    }
    // Areas are set only after every window has been planned.
    for (IArrangedWindow* window : windows)
        window->setArea(planned[window]);
}

// Windows are first moved onto the main window's bottom and right lines; the largest of them after
// that move (the first on a tie) becomes the anchor whose right line the others move to. Then
// sizes snap to the main window's bottom, then its bottom and right, and last to all windows.
void TWindowArranger::autoSnapWindows(const std::vector<IArrangedWindow*>& windows,
                                      const TRectangle& mainWindowArea) {
    const TSnapLines mainLines = TFormGeometry::snapLinesOf(mainWindowArea);
    IArrangedWindow* largest = nullptr;
    int64_t largestArea = -1;
    for (IArrangedWindow* window : windows) {
        const TRectangle area = TFormGeometry::snapOnMove(window->getArea(), mainLines,
                                                          {TFormSide::fsBottom, TFormSide::fsRight});
        window->setArea(area);
        const int64_t size = int64_t(area.width) * area.height;
        if (size > largestArea) {
            largestArea = size;
            largest = window;
        }
    }
    if (largest != nullptr) {
        const TSnapLines largestLines = TFormGeometry::snapLinesOf(largest->getArea());
        for (IArrangedWindow* window : windows)
            if (window != largest)
                window->setArea(
                    TFormGeometry::snapOnMove(window->getArea(), largestLines, {TFormSide::fsRight}));
    }
    for (IArrangedWindow* window : windows)
        window->setArea(TFormGeometry::snapOnSizing(window->getArea(), mainLines, {TFormSide::fsBottom}));
    for (IArrangedWindow* window : windows)
        window->setArea(TFormGeometry::snapOnSizing(window->getArea(), mainLines,
                                                    {TFormSide::fsBottom, TFormSide::fsRight}));
    for (IArrangedWindow* window : windows)
        window->setArea(
            window->snapOnSizingToAll(window->getArea(), {TFormSide::fsBottom, TFormSide::fsRight}));
}

namespace windowArrangerDetail {

// One axis of followedArea: a window beyond the old workspace's far edge
// keeps its distance to the new far edge; one overlapping the workspace is
// scaled with it. An empty old workspace gives no scale: the window is only
// moved (by the caller).
void followAxis(int32_t& start, int32_t& extent, int32_t windowStart, int32_t windowExtent, int32_t oldStart,
                int32_t oldExtent, int32_t newStart, int32_t newExtent, bool overlaps) {
    // An unchanged extent needs no scaling, and an old extent of zero or less would divide by zero
    // or flip the scale.
    if (newExtent == oldExtent || oldExtent <= 0) return;
    const double scale = double(newExtent) / double(oldExtent);
    // Ends are the last pixel inside: start 0 with extent 1000 ends at 999.
    const int32_t oldEnd = oldStart + oldExtent - 1;
    const int32_t newEnd = newStart + newExtent - 1;
    if (oldEnd < windowStart) {
        // With the old area 0 to 999, a new extent of 1200 (end 1199) and a window at 1050: start
        // is 1199 + 51 = 1250, keeping the gap of 51.
        start = newEnd + (windowStart - oldEnd) - (newStart - oldStart);
    } else if (overlaps) {
        // At scale 1.2, a window at 100 with extent 200 becomes 120 with extent 240.
        if (oldStart < windowStart + windowExtent - 1) start = oldStart + roundedScaled(windowStart - oldStart, scale);
        extent = roundedScaled(windowExtent, scale);
    }
}

} // namespace windowArrangerDetail

// Both axes share one overlap test on the full rectangles; for an embedded window the workspace's
// shift is not added.
TRectangle TWindowArranger::followedArea(const TRectangle& window, const TRectangle& oldArea,
                                         const TRectangle& newArea, bool embedded) {
    const int32_t dx = newArea.left - oldArea.left;
    const int32_t dy = newArea.top - oldArea.top;
    using windowArrangerDetail::followAxis;
    TRectangle p = window;
    const bool overlaps = areasOverlap(window, oldArea);
    followAxis(p.left, p.width, window.left, window.width, oldArea.left, oldArea.width, newArea.left,
               newArea.width, overlaps);
    followAxis(p.top, p.height, window.top, window.height, oldArea.top, oldArea.height, newArea.top,
               newArea.height, overlaps);
    if (!embedded) {
        p.left += dx;
        p.top += dy;
    }
    return p;
}

} // namespace qv
