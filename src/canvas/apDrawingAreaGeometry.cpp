/*
 * Converts zoom-bar values to scale factors and back, and keeps the layout of one canvas view:
 * which project span is drawn at which canvas span, the margins around the project, and the two
 * scroll-bar setups. Every change of panel, project or zoom ends in relayout. Relayout recomputes
 * sizes and margins, then the viewport of each axis through the shared TAxis snapshot, then
 * scroll-bar ranges and positions, in that order because each step reads fields the previous one
 * wrote. Scroll moves and alignments set only the viewport starts and let computeViewPort derive
 * the sizes, the clipped visible area and the stored view centre. Conversions build a fresh
 * TCanvasCoordinateCalculator from the current viewport, scale and pixel size on each call.
 */
#include "canvas/apDrawingAreaGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/apCanvasMath.h"

namespace qv {

using apCanvasMath::clampToInt32;
using apCanvasMath::divTrunc;
using apCanvasMath::roundHalfAway;
using apCanvasMath::roundHalfEven;
using apCanvasMath::truncToInt;

namespace {

// The fixed zoom factors above 6 and their zoom values.
constexpr int32_t cFixedZoomFactors[] = {8, 12, 16, 24, 32, 48};

// Inverse of getZoomFactor for factors of 1 and up: factor 8 gives 63 + 8 - 1 = 70, factor 6 gives
// 68.
int32_t zoomValueOfFactor(int32_t factor) {
    return TZoomValues::cMidZoomValue + factor - 1;
}

// Returns references, so axis-generic code writes straight into left/width or top/height of the
// rectangle.
int32_t& startOf(TRectangle& rectangle, bool horizontal) {
    return horizontal ? rectangle.left : rectangle.top;
}
int32_t& sizeOf(TRectangle& rectangle, bool horizontal) {
    return horizontal ? rectangle.width : rectangle.height;
}

} // namespace

// ---------------------------------------------------------------------------
// Zoom values

float TZoomValues::getZoomFactor(int32_t zoomValue) {
    // Value 64 gives 2 and 127 gives 65; from 63 down the second branch gives 1/1, then 62 gives
    // 1/2 and 0 gives 1/64.
    if (zoomValue > cMidZoomValue) return static_cast<float>(zoomValue - cMidZoomValue + 1);
    return 1.0f / static_cast<float>(cMidZoomValue - zoomValue + 1);
}

// Factor 2 gives trunc(2 + 62) = 64; factor 0.5 gives trunc(63 + 1 - 2 + 1e-4) = 62.
int32_t TZoomValues::getZoomValue(float zoomFactor) {
    double factor = zoomFactor;
    if (factor == 0.0) factor = 1.0;
    // Truncation rounds in-between factors down to a whole factor: 2.9 gives 64.9, so value 64
    // (factor 2).
    if (factor >= 1.0) return truncToInt(factor + cMidZoomValue - 1);
    // 1 / factor of a single-precision 1/n can come out a hair above n; the
    // tolerance keeps every value's own factor mapping back to that value.
    return truncToInt(cMidZoomValue + 1 - 1.0 / factor + 1e-4);
}

int32_t TZoomValues::getNextZoomInValue(int32_t currentValue, int32_t delta) {
    // Below value 68 (factor 6) the step is plain addition; the result is not clamped here, and
    // setZoomValue clamps it.
    if (currentValue < zoomValueOfFactor(6)) return currentValue + delta;
    // The first fixed factor above the current value: from 68 this is 70 (factor 8), from 70 it is
    // 74 (factor 12). Past 110 (factor 48) the maximum 127 is returned.
    for (int32_t factor : cFixedZoomFactors)
        if (zoomValueOfFactor(factor) > currentValue) return zoomValueOfFactor(factor);
    return cMaxZoomValue;
}

int32_t TZoomValues::getPreviousZoomOutValue(int32_t currentValue, int32_t delta) {
    // Below value 70 the step is plain subtraction. From exactly 70 the next step is 68, so factor
    // 7 is skipped.
    if (currentValue < zoomValueOfFactor(8)) return currentValue - delta;
    if (currentValue == zoomValueOfFactor(8)) return zoomValueOfFactor(6);
    // Scans the fixed factors from the largest down for the first one below the current value: 127
    // gives 110, 74 gives 70.
    for (auto it = std::rbegin(cFixedZoomFactors); it != std::rend(cFixedZoomFactors); ++it)
        if (zoomValueOfFactor(*it) < currentValue) return zoomValueOfFactor(*it);
    return zoomValueOfFactor(6);
}

int32_t TZoomValues::getNextZoomValue(int32_t currentValue, int32_t delta) {
    // The sign selects the direction, and the helpers receive a positive step.
    if (delta < 0) return getPreviousZoomOutValue(currentValue, -delta);
    return getNextZoomInValue(currentValue, delta);
}

std::string TZoomValues::getZoomLabel(float zoomFactor, char decimalSeparator) {
    const double factor = zoomFactor;
    // Whole factors only: 2.5 gives "x2".
    if (factor >= 1.0) return "x" + std::to_string(truncToInt(factor));
    // Factor 1/12 gives "%.2g" of 8.33, which is "8.3", then "8.3%" with the separator swapped in.
    // Since factor * 100 stays below 10 here, %.2g prints no exponent for these values.
    if (factor < 0.1) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.2g", factor * 100.0);
        std::string label = text;
        std::replace(label.begin(), label.end(), '.', decimalSeparator);
        return label + "%";
    }
    // Factor 0.25 gives "25%", and 1/3 gives "33%" by truncation.
    return std::to_string(truncToInt(factor * 100.0)) + "%";
}

// ---------------------------------------------------------------------------
// Geometry

TDrawingAreaGeometry::TDrawingAreaGeometry() {
    FViewCenterInProject = TFloatPoint{0.0, 0.0};
}

// Negative sizes become 0. The call ends in rearrangeDrawingArea, so the project point at the view
// centre stays centred after the resize.
void TDrawingAreaGeometry::setPanelSize(int32_t panelWidth, int32_t panelHeight,
                                        int32_t verticalScrollBarWidth, int32_t horizontalScrollBarHeight) {
    FPanelWidth = std::max(0, panelWidth);
    FPanelHeight = std::max(0, panelHeight);
    FVerticalScrollBarWidth = std::max(0, verticalScrollBarWidth);
    FHorizontalScrollBarHeight = std::max(0, horizontalScrollBarHeight);
    rearrangeDrawingArea();
}

// Relayout here does not recentre. The old viewport starts are kept and clamped against the new
// margins in computeViewPortAxis.
void TDrawingAreaGeometry::setProject(int32_t projectWidth, int32_t projectHeight, TPoint pixelSize) {
    FHasProject = true;
    FProjectWidth = std::max(0, projectWidth);
    FProjectHeight = std::max(0, projectHeight);
    FPixelSize = pixelSize;
    relayout();
}

// The pixel size is zeroed; layoutPixelSize substitutes 1, so the multipliers used by the layout
// stay finite.
void TDrawingAreaGeometry::clearProject() {
    FHasProject = false;
    FProjectWidth = 0;
    FProjectHeight = 0;
    FPixelSize = TPoint{0, 0};
    relayout();
}

TPoint TDrawingAreaGeometry::layoutPixelSize() const {
    // Keeps getCanvasToProjectMultiplier from dividing by zero when no project is set.
    return TPoint{FPixelSize.x > 0 ? FPixelSize.x : 1, FPixelSize.y > 0 ? FPixelSize.y : 1};
}

TFloatPoint TDrawingAreaGeometry::getProjectToCanvasMultiplier() const {
    const TPoint pixelSize = layoutPixelSize();
    // Scale 2 with pixel size (1, 2) gives (2, 4) canvas pixels per project pixel.
    return TFloatPoint{double(FScaleFactor) * pixelSize.x, double(FScaleFactor) * pixelSize.y};
}

TFloatPoint TDrawingAreaGeometry::getCanvasToProjectMultiplier() const {
    const TFloatPoint multiplier = getProjectToCanvasMultiplier();
    return TFloatPoint{1.0 / multiplier.Fx, 1.0 / multiplier.Fy};
}

// A by-value snapshot for one axis. The horizontal axis pairs with the vertical bar's width,
// because that bar takes width from the horizontal span. Code that changes the fields it copies
// must build a new snapshot.
TDrawingAreaGeometry::TAxis TDrawingAreaGeometry::axis(bool horizontal) const {
    const TFloatPoint p2c = getProjectToCanvasMultiplier();
    const TFloatPoint c2p = getCanvasToProjectMultiplier();
    if (horizontal)
        return TAxis{FPanelWidth,
                     FVerticalScrollBarWidth,
                     FUsableCanvasWidth,
                     FProjectWidth,
                     FMaxProjectWidthOnCanvas,
                     FMaxVisibleProjectWidthOnCanvas,
                     FHorizontalProjectMargin,
                     p2c.Fx,
                     c2p.Fx};
    return TAxis{FPanelHeight,
                 FHorizontalScrollBarHeight,
                 FUsableCanvasHeight,
                 FProjectHeight,
                 FMaxProjectHeightOnCanvas,
                 FMaxVisibleProjectHeightOnCanvas,
                 FVerticalProjectMargin,
                 p2c.Fy,
                 c2p.Fy};
}

void TDrawingAreaGeometry::setScale(float factor) {
    // cMaxZoomFactor caps the factor, so the 65 of value 127 may be lowered here.
    if (factor > TZoomValues::cMaxZoomFactor) factor = TZoomValues::cMaxZoomFactor;
    if (factor < 1.0f && !FAllowBelowOne) factor = 1.0f;
    FScaleFactor = factor;
}

void TDrawingAreaGeometry::setZoomValue(int32_t zoomValue) {
    zoomValue = std::clamp(zoomValue, TZoomValues::cMinZoomValue, TZoomValues::cMaxZoomValue);
    // Without below-one zoom, every value up to 63 becomes 63, which is 1:1.
    if (!FAllowBelowOne && zoomValue <= TZoomValues::cMidZoomValue) zoomValue = TZoomValues::cMidZoomValue;
    FZoomValue = zoomValue;
    setScale(TZoomValues::getZoomFactor(zoomValue));
    relayout();
    // The label is built after setScale, so it shows the capped factor. Relayout does not
    // recentre; callers follow with centerDrawingArea or an alignment.
    FZoomLabel = TZoomValues::getZoomLabel(FScaleFactor);
}

void TDrawingAreaGeometry::relayout() {
    // The paint box is the panel plus a border on each side. A panel 800 wide at scale 2 gives
    // usable 900, max project on canvas 450, and, with a 17-pixel bar, max visible 783 * 0.5 =
    // 391.
    FUsableCanvasWidth = FPanelWidth + 2 * cCanvasBorder;
    FUsableCanvasHeight = FPanelHeight + 2 * cCanvasBorder;
    const TFloatPoint c2p = getCanvasToProjectMultiplier();
    FMaxProjectWidthOnCanvas = truncToInt(FUsableCanvasWidth * c2p.Fx);
    FMaxProjectHeightOnCanvas = truncToInt(FUsableCanvasHeight * c2p.Fy);
    FMaxVisibleProjectWidthOnCanvas = truncToInt(getVisibleWidth() * c2p.Fx);
    FMaxVisibleProjectHeightOnCanvas = truncToInt(getVisibleHeight() * c2p.Fy);
    if (panAroundCanvas) {
        // Half the visible project span, or more when the project is smaller than the view, plus
        // the border in project units. Visible 391, project 1000, c2p 0.5 gives 195 + 25 = 220.
        FHorizontalProjectMargin =
            std::max(FMaxVisibleProjectWidthOnCanvas / 2, FMaxVisibleProjectWidthOnCanvas - FProjectWidth) +
            truncToInt(c2p.Fx * cCanvasBorder);
        FVerticalProjectMargin = std::max(FMaxVisibleProjectHeightOnCanvas / 2,
                                          FMaxVisibleProjectHeightOnCanvas - FProjectHeight) +
                                 truncToInt(c2p.Fy * cCanvasBorder);
    } else {
        // The scroll bar thickness plus 54, converted to project units and rounded. A bar of 17 at
        // c2p 0.5 gives 71 * 0.5 + 0.5 = 36.
        FHorizontalProjectMargin = roundHalfAway((FVerticalScrollBarWidth + 54) * c2p.Fx + 0.5);
        FVerticalProjectMargin = roundHalfAway((FHorizontalScrollBarHeight + 54) * c2p.Fy + 0.5);
    }
    // Scroll-bar setup reads the visible project area and margins that the steps before it write.
    computeViewPort();
    setupScrollBars();
    setScrollBarPositions();
}

void TDrawingAreaGeometry::computeViewPortAxis(bool horizontal) {
    const TAxis a = axis(horizontal);
    int32_t& canvasStart = startOf(FViewPortCanvas, horizontal);
    int32_t& canvasSize = sizeOf(FViewPortCanvas, horizontal);
    int32_t& projectStart = startOf(FViewPortProject, horizontal);
    int32_t& projectSize = sizeOf(FViewPortProject, horizontal);

    // The first project pixel may sit no further in than the margin in canvas units; margin 36 at
    // p2c 2 allows canvas starts 0 to 72.
    canvasStart = std::max(0, std::min(canvasStart, truncToInt(a.margin * a.projectToCanvas)));
    // A project that fits is centred and shown whole. Panel 800, bar 17 and a 300-pixel project at
    // scale 2 give canvas size 600 and start (800 - 600 - 17) / 2 + 50 = 141.
    if ((centerOnFit || !panAroundCanvas) && a.maxVisibleProjectOnCanvas >= a.projectSize) {
        projectStart = 0;
        projectSize = a.projectSize;
        canvasSize = truncToInt(a.projectSize * a.projectToCanvas);
        canvasStart = divTrunc(a.panelSize - canvasSize - a.crossBarSize, 2) + cCanvasBorder;
    } else {
        // Either the rest of the project from projectStart or what fits in the usable canvas after
        // canvasStart, less half a pixel. Usable 900, start 72, c2p 0.5 gives trunc(414 - 0.5) =
        // 413.
        projectSize = std::min(a.projectSize - projectStart,
                               truncToInt((a.usableSize - canvasStart) * a.canvasToProject - 0.5));
        canvasSize = truncToInt(projectSize * a.projectToCanvas);
    }
    // An empty project or span still gets a canvas size of 1.
    if (canvasSize == 0) canvasSize = 1;
}

// The two axes are independent. The visible area and view centre are derived from the new
// viewport; the centre is what rearrangeDrawingArea and setZoomFactor recentre on later.
void TDrawingAreaGeometry::computeViewPort() {
    computeViewPortAxis(true);
    computeViewPortAxis(false);
    FVisibleProjectArea = canvasToProject(getVisibleCanvasArea());
    FVisibleProjectArea.clip(TRectangle::fromValues(FProjectWidth, FProjectHeight));
    FViewCenterInProject = canvasToProject(getCanvasCenter());
}

void TDrawingAreaGeometry::setupScrollBars() {
    for (bool horizontal : {true, false}) {
        const TAxis a = axis(horizontal);
        TScrollBarSetup& bar = horizontal ? FHorizontalScrollBar : FVerticalScrollBar;
        bar.minimum = 0;
        // The range is the project plus a margin at each end plus the cross bar in project units,
        // inclusive. Project 1000, margin 220, bar 17, c2p 0.5 gives 1000 + 440 + 8 - 1 = 1447.
        bar.maximum = clampToInt32(double(a.projectSize) + 2.0 * a.margin +
                                   truncToInt(a.crossBarSize * a.canvasToProject) - 1);
        bar.pageSize = a.maxProjectOnCanvas;
        bar.largeChange = horizontal ? FVisibleProjectArea.width : FVisibleProjectArea.height;
        // Integer division, so a visible span under 10 pixels gives a small change of 0.
        bar.smallChange = bar.largeChange / 10;
        bar.visible = true;
        // This must match the centring condition in computeViewPortAxis: a centred project leaves
        // nothing to scroll.
        bar.enabled = !((centerOnFit || !panAroundCanvas) && a.maxVisibleProjectOnCanvas >= a.projectSize);
    }
}

void TDrawingAreaGeometry::setScrollBarPositions() {
    const TFloatPoint c2p = getCanvasToProjectMultiplier();
    // Position = margin + projectStart - canvasStart in project units, the inverse of
    // scrollBarChanged. Margin 220 with project start 100 gives 320.
    FHorizontalScrollBar.position =
        FHorizontalProjectMargin + FViewPortProject.left - truncToInt(FViewPortCanvas.left * c2p.Fx);
    FVerticalScrollBar.position =
        FVerticalProjectMargin + FViewPortProject.top - truncToInt(FViewPortCanvas.top * c2p.Fy);
}

void TDrawingAreaGeometry::scrollBarChanged(bool horizontal, int32_t position) {
    const TAxis a = axis(horizontal);
    TScrollBarSetup& bar = horizontal ? FHorizontalScrollBar : FVerticalScrollBar;
    // 64-bit compare so a large position cannot overflow. Max 1447 and page 450 allow at most 998.
    // Negative positions pass through; computeViewPortAxis then caps the resulting canvas start.
    if (int64_t(bar.maximum) < int64_t(bar.pageSize) + position - 1)
        position = bar.maximum - bar.pageSize + 1;
    bar.position = position;
    // Past the margin the project is scrolled and drawn from canvas 0: position 320 gives project
    // start 100. Within the margin, empty margin shows before the project: position 100, margin
    // 220, p2c 2 gives canvas start 240.
    if (a.margin < position) {
        startOf(FViewPortCanvas, horizontal) = 0;
        startOf(FViewPortProject, horizontal) = position - a.margin;
    } else {
        startOf(FViewPortCanvas, horizontal) = truncToInt(a.projectToCanvas * (a.margin - position));
        startOf(FViewPortProject, horizontal) = 0;
    }
    computeViewPort();
}

void TDrawingAreaGeometry::horizontalScrollBarChanged(int32_t position) {
    scrollBarChanged(true, position);
}

void TDrawingAreaGeometry::verticalScrollBarChanged(int32_t position) {
    scrollBarChanged(false, position);
}

// Chooses canvasStart and projectStart so that project pixel projectPos lands under canvasPos,
// then corrects the result in the numbered steps below. Results are written through the reference
// parameters.
void TDrawingAreaGeometry::alignAxis(bool horizontal, double canvasPos, int32_t projectPos, bool zoomingIn,
                                     int32_t& canvasStart, int32_t& projectStart) const {
    const TAxis ax = axis(horizontal);
    const double a = canvasPos;
    const int32_t b = projectPos;
    const int32_t c = ax.projectSize;
    const int32_t e = ax.maxVisibleProjectOnCanvas;
    const int32_t f = ax.maxProjectOnCanvas;
    const int32_t g = ax.usableSize;
    const int32_t h = ax.margin;
    const double l = ax.projectToCanvas;
    const bool zoomedIn = FScaleFactor > 1.0f;

    // 1. The project pixel's centre lands on the position when zoomed in.
    int32_t r = zoomedIn ? truncToInt(a / l - 0.5) : truncToInt(a / l);
    // No more pixels than exist before b: with b = 10, q becomes 0 and p = 400 - 10.5 * 4 = 358,
    // leaving empty canvas before the project.
    r = std::min(r, b);
    int32_t q = b - r;
    int32_t p = zoomedIn ? truncToInt(a - (r + 0.5) * l) : truncToInt(a - r * l);

    // 2. Near the edges, zooming in pulls the project in by half a view.
    if (zoomingIn && !panAroundCanvas) {
        // Close to the left end, the canvas start is at least the border and the project start
        // moves back by half the visible span, not below 0. Close to the right end, the last e + 1
        // pixels end at the usable size minus the border, and the start moves forward, at most to
        // c - e.
        if (a < 90) {
            p = std::max(p, cCanvasBorder);
            if (q > 0) q = std::max(q - e / 2, 0);
        } else if (a > g - 140) {
            p = truncToInt(g - cCanvasBorder - (e + 1) * l);
            q = std::min(c - e, q + e / 2);
        }
    }

    // 3. Keep the project's far end from leaving half the canvas empty.
    if (f / 2 > (c - q) + p / l) {
        if (c >= e / 2) {
            // With g = 900, l = 2, f = 450 and c = 1000: q = 775 and p = 450 - 450 + 1 = 1.
            q = std::max(c - f / 2, 0);
            p = truncToInt(g / 2 - (f / 2.0) * l + l * 0.5);
        } else if (q > 0 || p < cCanvasBorder) {
            p = std::max(p - truncToInt(q * l), cCanvasBorder);
            q = 0;
        }
    }

    // 4. Without panning the project stays within its margins.
    if (!panAroundCanvas) {
        // Same cap as the clamp in computeViewPortAxis: the start may be no further in than the
        // margin.
        if (q == 0)
            p = std::min(p, truncToInt(h * l));
        else if (p < cCanvasBorder && g - h * l > p + (c - q + 1) * l) {
            q = c - truncToInt((g - h * l) / l);
            p = 0;
        }
    }
    canvasStart = p;
    projectStart = q;
}

void TDrawingAreaGeometry::alignProjectPosToCanvasPos(const TFloatPoint& projectPos, TPoint canvasPos,
                                                      bool zoomingIn) {
    // An empty project position leaves the view unchanged.
    if (projectPos.isEmpty()) return;
    const TPoint projectPixel = projectPos.intPoint(false);
    const double canvasX = std::clamp(canvasPos.x, cCanvasBorder, getVisibleWidth() + cCanvasBorder);
    // The max keeps the upper bound at least the border when the bar is taller than the panel, as
    // std::clamp needs lo <= hi.
    const double canvasY =
        std::clamp(canvasPos.y, cCanvasBorder, std::max(cCanvasBorder, getVisibleHeight() + cCanvasBorder));
    alignAxis(true, canvasX, projectPixel.x, zoomingIn, FViewPortCanvas.left, FViewPortProject.left);
    alignAxis(false, canvasY, projectPixel.y, zoomingIn, FViewPortCanvas.top, FViewPortProject.top);
    // Only the viewport starts were set; computeViewPort derives the sizes. The scroll-bar ranges
    // keep the values of the last relayout.
    computeViewPort();
    setScrollBarPositions();
}

void TDrawingAreaGeometry::centerDrawingArea() {
    centerDrawingArea(FViewCenterInProject);
}

void TDrawingAreaGeometry::centerDrawingArea(const TFloatPoint& projectCenterPosition) {
    alignProjectPosToCanvasPos(projectCenterPosition, getCanvasCenter(), false);
}

void TDrawingAreaGeometry::rearrangeDrawingArea() {
    if (!FHasProject) {
        relayout();
        return;
    }
    // Saved before relayout, because relayout's computeViewPort overwrites the centre from the
    // clamped old viewport.
    const TFloatPoint center = FViewCenterInProject;
    relayout();
    centerDrawingArea(center);
}

void TDrawingAreaGeometry::setZoomValueAndCenter(int32_t zoomValue, const TFloatPoint& center) {
    setZoomValue(zoomValue);
    relayout();
    centerDrawingArea(center);
}

void TDrawingAreaGeometry::setZoomValueAligned(int32_t zoomValue, TPoint alignedCanvasPosition,
                                               bool zoomingIn) {
    // The project point is taken under the old zoom, before setZoomValue changes the geometry.
    const TFloatPoint projectPos = canvasToProject(alignedCanvasPosition);
    setZoomValueAligned(zoomValue, alignedCanvasPosition, projectPos, zoomingIn);
}

void TDrawingAreaGeometry::setZoomValueAligned(int32_t zoomValue, TPoint alignedCanvasPosition,
                                               const TFloatPoint& alignedProjectPos, bool zoomingIn) {
    setZoomValue(zoomValue);
    alignProjectPosToCanvasPos(alignedProjectPos, alignedCanvasPosition, zoomingIn);
}

void TDrawingAreaGeometry::setZoomFactor(float factor) {
    setZoomFactorAndCenter(factor, FViewCenterInProject);
}

void TDrawingAreaGeometry::setZoomFactorAndCenter(float factor, const TFloatPoint& center) {
    // The factor goes through a zoom value, so 2.9 applies as factor 2.
    setZoomValue(TZoomValues::getZoomValue(factor));
    centerDrawingArea(center);
}

void TDrawingAreaGeometry::zoomTo(const TRectangle& rectangle) {
    if (!FHasProject || FProjectWidth <= 0 || FProjectHeight <= 0) return;
    const TRectangle project = TRectangle::fromValues(FProjectWidth, FProjectHeight);
    TRectangle area = rectangle;
    area.clip(project);
    // An area wholly outside the project is replaced by the whole project.
    if (area.isEmpty()) area = project;
    // Usable canvas over area size: a 900x700 canvas and a 200x100 area give min(4.5, 7) = 4.5, so
    // value 66 and factor 4.
    const float factor = std::min(float(FPanelWidth + 2 * cCanvasBorder) / float(area.width),
                                  float(FPanelHeight + 2 * cCanvasBorder) / float(area.height));
    setZoomValue(TZoomValues::getZoomValue(factor));
    centerDrawingArea(area.getCenter());
}

void TDrawingAreaGeometry::inflateToArea() {
    if (!FHasProject || FProjectWidth <= 0 || FProjectHeight <= 0) return;
    // Uses the visible size less 4, not the usable canvas. Without below-one zoom, setZoomValue
    // raises any result under 1 to 1:1.
    const float factor =
        std::min(float(FPanelWidth - FVerticalScrollBarWidth - 4) / float(FProjectWidth),
                 float(FPanelHeight - FHorizontalScrollBarHeight - 4) / float(FProjectHeight));
    setZoomFactor(factor);
}

TPoint TDrawingAreaGeometry::getMaxSizeNeeded(int32_t frameExtraWidth, int32_t frameExtraHeight,
                                              int32_t bottomPanelHeight) const {
    const TPoint pixelSize = layoutPixelSize();
    const int32_t width = roundHalfEven(double(FProjectWidth) * FScaleFactor * pixelSize.x);
    const int32_t height = roundHalfEven(double(FProjectHeight) * FScaleFactor * pixelSize.y);
    // Summed in double and clamped, so large zooms cannot overflow int32.
    return TPoint{
        clampToInt32(double(width) + FVerticalScrollBarWidth + frameExtraWidth + 8),
        clampToInt32(double(height) + FHorizontalScrollBarHeight + bottomPanelHeight + frameExtraHeight + 8)};
}

void TDrawingAreaGeometry::setShowTwinImageAs3d(bool value, bool stereo3dDisplay) {
    FShowTwinImageAs3d = value;
    if (FHasProject && stereo3dDisplay && value && FScaleFactor < 2.0f) {
        // Below-one zoom stays disallowed afterwards, since nothing here restores it.
        FAllowBelowOne = false;
        setZoomFactor(2.0f);
    }
}

void TDrawingAreaGeometry::setZoomCenter(const TFloatPoint& centerPoint) {
    // The point is stored and recentred on only when its integer pixel differs from the current
    // centre's.
    if (centerPoint.isEmpty() || centerPoint.intPoint(false) == FViewCenterInProject.intPoint(false)) return;
    FViewCenterInProject = centerPoint;
    centerDrawingArea(centerPoint);
}

void TDrawingAreaGeometry::focusArea(const TRectangle& rectangle) {
    if (rectangle.isEmpty()) return;
    TRectangle clipped = rectangle;
    clipped.clip(FVisibleProjectArea);
    // If clipping did not shrink the rectangle, it is already fully visible.
    if (clipped.sizeEquals(rectangle)) return;
    const TFloatPoint c2p = getCanvasToProjectMultiplier();
    const int32_t halfWidth = truncToInt(std::min(FProjectWidth / 2.0, getVisibleWidth() / 2.0 * c2p.Fx));
    const int32_t halfHeight = truncToInt(std::min(FProjectHeight / 2.0, getVisibleHeight() / 2.0 * c2p.Fy));
    TFloatPoint center = rectangle.getCenter();
    // Keeps the view from extending past the project edges: with project 1000 and half view 195,
    // centre 50 becomes 195.
    center.Fx = std::clamp(center.Fx, double(halfWidth), double(FProjectWidth - halfWidth));
    center.Fy = std::clamp(center.Fy, double(halfHeight), double(FProjectHeight - halfHeight));
    setZoomCenter(center);
}

// ---------------------------------------------------------------------------
// Conversions

TCanvasCoordinateCalculator TDrawingAreaGeometry::getCoordinateCalculator() const {
    // Built from the raw pixel size, not layoutPixelSize, so the view without a project converts
    // to (0, 0).
    return TCanvasCoordinateCalculator::build(FViewPortCanvas, FViewPortProject, FScaleFactor, FPixelSize);
}

TFloatPoint TDrawingAreaGeometry::canvasToProject(TPoint position) const {
    return getCoordinateCalculator().canvasToProject(position);
}

TRectangle TDrawingAreaGeometry::canvasToProject(const TRectangle& rectangle) const {
    const TCanvasCoordinateCalculator calculator = getCoordinateCalculator();
    const TFloatPoint topLeft = calculator.canvasToProject(rectangle.getTopLeft());
    // The last pixel is computed in double and clamped against overflow, and the size is the
    // distance plus one.
    const TFloatPoint last =
        calculator.canvasToProject(TPoint{clampToInt32(double(rectangle.left) + rectangle.width - 1),
                                          clampToInt32(double(rectangle.top) + rectangle.height - 1)});
    return TRectangle::fromValues(truncToInt(topLeft.Fx), truncToInt(topLeft.Fy),
                                  truncToInt(last.Fx - topLeft.Fx + 1), truncToInt(last.Fy - topLeft.Fy + 1));
}

TPoint TDrawingAreaGeometry::projectToCanvas(const TFloatPoint& position) const {
    return getCoordinateCalculator().projectToCanvas(position, true);
}

TRectangle TDrawingAreaGeometry::projectToCanvas(const TRectangle& projectArea) const {
    return getCoordinateCalculator().projectToCanvas(projectArea);
}

TRectangle TDrawingAreaGeometry::projectToProjectViewPort(const TRectangle& projectArea) const {
    TRectangle moved = projectArea;
    // Gives coordinates relative to the first project pixel the viewport draws.
    moved.move(-FViewPortProject.left, -FViewPortProject.top);
    return moved;
}

TPoint TDrawingAreaGeometry::getCanvasCenter() const {
    // A visible width of 783 gives 391 + 50 = 441.
    return TPoint{getVisibleWidth() / 2 + cCanvasBorder, getVisibleHeight() / 2 + cCanvasBorder};
}

TRectangle TDrawingAreaGeometry::getCanvasArea() const {
    // The whole paint box, including both borders.
    return TRectangle::fromValues(0, 0, FPanelWidth + 2 * cCanvasBorder, FPanelHeight + 2 * cCanvasBorder);
}

TRectangle TDrawingAreaGeometry::getVisibleCanvasArea() const {
    return TRectangle::fromValues(cCanvasBorder, cCanvasBorder, getVisibleWidth(), getVisibleHeight());
}

TRectangle TDrawingAreaGeometry::getVisibleProjectArea() const {
    // Unclipped, unlike the visible project area that computeViewPort stores.
    return canvasToProject(getVisibleCanvasArea());
}

} // namespace qv
