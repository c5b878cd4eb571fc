/*
 * Draws a cross of one-pixel lines through a project position onto the canvas bitmap. Two overlays
 * set that position, one from the project's symmetry and one with dashed colours for a caller to
 * move. showCrossLine, hide and the show-line setters change state and queue the affected project
 * rectangles for repainting, so the pixels a line leaves are redrawn as well as the ones it
 * reaches. At render time each line spans the visible project area and its ends are mapped to
 * canvas pixels. drawStippledLine then walks the line once per repaint rectangle, cycling the
 * stipple colours and blending any colour that is not opaque over the pixel below.
 */
#include "tools/apRulerCrossLineCanvasOverlay.h"

#include <algorithm>
#include <cmath>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasMath.h"
#include "canvas/apCanvasTypes.h"
#include "core/apSymmetry.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

namespace {

// Without a project the lines reach as far as any canvas does.
constexpr int32_t cNoProjectExtent = 32768;

// Composites color over below by color's alpha and always returns alpha 255; below's own alpha is
// not read. The +127 rounds the division by 255 to nearest: a = 128, c = 255, b = 0 gives (32640 +
// 127) / 255 = 128.
TPixelARGB blendOver(TPixelARGB color, TPixelARGB below) {
    const uint32_t a = color.alpha();
    if (a == 255) return color;
    auto mix = [a](uint32_t c, uint32_t b) { return int32_t((c * a + b * (255 - a) + 127) / 255); };
    return TPixelARGB::fromChannels(255, mix(color.red(), below.red()), mix(color.green(), below.green()),
                                    mix(color.blue(), below.blue()));
}

} // namespace

// The centre starts empty, so nothing is drawn or queued until showCrossLine gives a position,
// whatever the visible flag says.
TRulerCrossLineCanvasOverlay::TRulerCrossLineCanvasOverlay(const std::string& id, int32_t zOrderPosition,
                                                           const TProject* project, TRulerType rulerType)
    : TCanvasElement(id, zOrderPosition), FCrossCenter(TFloatPoint::asEmpty()), FProject(project),
      FRulerType(rulerType) {
    setVisible(true);
    setCanvasViewBound(true);
}

// The extent sets the length of the repaint rectangles. A project of 800 by 600 gives a vertical
// line area 1 wide and 600 high.
TPoint TRulerCrossLineCanvasOverlay::getExtent() const {
    if (FProject == nullptr) return TPoint{cNoProjectExtent, cNoProjectExtent};
    return TPoint{FProject->getWidth(), FProject->getHeight()};
}

TRectangle TRulerCrossLineCanvasOverlay::getVerticalLineArea() const {
    if (FCrossCenter.isEmpty()) return TRectangle::emptyRectangle();
    // One column at the centre's integer x, from row 0 down the whole extent, whether or not the
    // vertical line is shown.
    return TRectangle::fromValues(FCrossCenter.intPoint(false).x, 0, 1, getExtent().y);
}

TRectangle TRulerCrossLineCanvasOverlay::getHorizontalLineArea() const {
    if (FCrossCenter.isEmpty()) return TRectangle::emptyRectangle();
    return TRectangle::fromValues(0, FCrossCenter.intPoint(false).y, getExtent().x, 1);
}

// Both rectangles are queued whatever the show flags. With an empty centre nothing is queued, so a
// second hide adds no work.
void TRulerCrossLineCanvasOverlay::queueLineAreas() {
    if (FCrossCenter.isEmpty()) return;
    addPendingUpdateArea(getVerticalLineArea());
    addPendingUpdateArea(getHorizontalLineArea());
}

void TRulerCrossLineCanvasOverlay::showCrossLine(const TFloatPoint& crossCenter) {
    // An empty position is taken as a request to hide.
    if (crossCenter.isEmpty()) {
        hide();
        return;
    }
    // A centre unchanged within 1e-6 queues nothing, so repeated calls with the same point cost no
    // repaint.
    if (!FCrossCenter.isEmpty() && FCrossCenter.equals(crossCenter, 1e-6)) return;
    // Old areas are queued before the centre changes and new ones after, because the areas are
    // computed from FCrossCenter.
    queueLineAreas();
    FCrossCenter = crossCenter;
    queueLineAreas();
}

void TRulerCrossLineCanvasOverlay::hide() {
    // The areas must be queued before the centre is cleared; once it is empty the line areas are
    // empty rectangles.
    queueLineAreas();
    FCrossCenter = TFloatPoint::asEmpty();
}

void TRulerCrossLineCanvasOverlay::setShowHorizontalLine(bool value) {
    if (value == FShowHorizontalLine) return;
    FShowHorizontalLine = value;
    // Only the toggled line's area is queued, and only on a real change.
    addPendingUpdateArea(getHorizontalLineArea());
}

void TRulerCrossLineCanvasOverlay::setShowVerticalLine(bool value) {
    if (value == FShowVerticalLine) return;
    FShowVerticalLine = value;
    addPendingUpdateArea(getVerticalLineArea());
}

// The multi-colour stipple has eight entries, so step i gets colour 1 when i % 8 is 0 to 3 and
// colour 2 when it is 4 to 7. The solid stipple has a single entry.
std::vector<TPixelARGB> TRulerCrossLineCanvasOverlay::getStipple() const {
    if (FRulerType == TRulerType::rtMultiColor)
        return {FColor1, FColor1, FColor1, FColor1, FColor2, FColor2, FColor2, FColor2};
    return {FColor1};
}

void TRulerCrossLineCanvasOverlay::drawStippledLine(TBaseBitmap& bitmap, const TFloatPoint& from,
                                                    const TFloatPoint& to, const TRectangle& clipArea,
                                                    const std::vector<TPixelARGB>& stipple) {
    // An empty stipple returns here, which also keeps the modulo further down from dividing by
    // zero.
    if (from.isEmpty() || to.isEmpty() || stipple.empty()) return;
    TRectangle clip = clipArea;
    // Clipping to the bitmap keeps every getPixel and setPixel inside it.
    clip.clip(bitmap.getSizeAsRectangle());
    if (clip.isEmpty()) return;
    const double dx = to.Fx - from.Fx;
    const double dy = to.Fy - from.Fy;
    // Steps are counted along the longer axis, so successive points move at most one pixel on each
    // axis. From (2,3) to (12,5): dx = 10, dy = 2, steps = 10, giving 11 points with both ends
    // included. The negated comparison below also rejects NaN.
    const double steps = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
    // A line longer than any canvas is a caller's mistake; keep the walk bounded.
    if (!(steps < 1e7)) return;
    const int64_t count = int64_t(steps);
    for (int64_t i = 0; i <= count; ++i) {
        // When both ends round to one pixel, count is 0 and t stays 0, so a single point is drawn
        // without dividing by zero.
        const double t = count == 0 ? 0.0 : double(i) / double(count);
        const int32_t x = apCanvasMath::roundHalfAway(from.Fx + dx * t);
        const int32_t y = apCanvasMath::roundHalfAway(from.Fy + dy * t);
        if (!clip.isInArea(x, y)) continue;
        // The colour is chosen by step number, not by pixel position, so the pattern's phase
        // starts at from. Each call for the same line uses the same from, so the dashes line up
        // across repaint areas.
        const TPixelARGB color = stipple[size_t(i % int64_t(stipple.size()))];
        // An opaque colour is written directly; any other colour is read, blended and written
        // back.
        if (color.alpha() == 255) {
            bitmap.setPixel(x, y, color);
        } else {
            TPixelARGB below;
            bitmap.getPixel(x, y, below);
            bitmap.setPixel(x, y, blendOver(color, below));
        }
    }
}

void TRulerCrossLineCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                          const ICanvasViewInformation* canvasViewInformation) {
    // With no view information, no centre or both lines off there is nothing to draw.
    if (canvasViewInformation == nullptr || FCrossCenter.isEmpty()) return;
    if (!FShowHorizontalLine && !FShowVerticalLine) return;
    // The lines only cover the visible project area, not the whole project extent used for the
    // repaint rectangles.
    const TRectangle visible = canvasViewInformation->getVisibleProjectArea();
    const auto calculator = TCanvasCoordinateCalculator::build(*canvasViewInformation);
    const std::vector<TPixelARGB> stipple = getStipple();
    struct TEnds {
        TFloatPoint from, to;
    };
    std::vector<TEnds> lines;
    if (FShowHorizontalLine)
        lines.push_back({TFloatPoint::from(visible.left, FCrossCenter.Fy),
                         TFloatPoint::from(double(visible.getRight()) + 1, FCrossCenter.Fy)});
    if (FShowVerticalLine)
        lines.push_back({TFloatPoint::from(FCrossCenter.Fx, visible.top),
                         TFloatPoint::from(FCrossCenter.Fx, double(visible.getBottom()) + 1)});
    for (const TEnds& line : lines) {
        // The ends are mapped to canvas pixels once per line and reused for every area, which
        // keeps the stipple phase equal between areas.
        const TFloatPoint from = TFloatPoint::from(calculator.projectToCanvas(line.from, true));
        const TFloatPoint to = TFloatPoint::from(calculator.projectToCanvas(line.to, true));
        for (int32_t i = 0; i < areas.getCount(); ++i) {
            TRectangle clip = calculator.projectToCanvas(areas.get(i));
            if (clip.isEmpty()) continue;
            // The clip grows by one column and one row, so points on the far right and bottom edge
            // of the mapped area are drawn as well.
            clip.width += 1;
            clip.height += 1;
            drawStippledLine(canvasBitmap, from, to, clip, stipple);
        }
    }
}

TSymmetryAxisCanvasOverlay::TSymmetryAxisCanvasOverlay(const std::string& id, int32_t zOrderPosition,
                                                       const TProject* project)
    : TRulerCrossLineCanvasOverlay(id, zOrderPosition, project, TRulerType::rtColor) {
    // A solid line in one colour; colour 2 is left at its default and is never used by rtColor.
    FColor1 = TPixelARGB(0xC80000FFu);
}

void TSymmetryAxisCanvasOverlay::prepareRendering() {
    bool horizontal = false;
    bool vertical = false;
    const TSymmetry* symmetry = FProject != nullptr ? &FProject->getSymmetry() : nullptr;
    // The lines need both the preference and an enabled symmetry; otherwise both flags end up
    // false.
    if (appPresets.showSymmetryAxis && symmetry != nullptr && symmetry->getEnabled()) {
        switch (symmetry->getSymmetryType()) {
        // A mirror across x gives a vertical axis, a mirror across y a horizontal one, and the
        // remaining types show both lines.
        case TSymmetryType::stXMirror:
            vertical = true;
            break;
        case TSymmetryType::stYMirror:
            horizontal = true;
            break;
        case TSymmetryType::stXYMirror:
        case TSymmetryType::stMultiDotMirror:
        case TSymmetryType::stMultiDotCyclic:
            horizontal = vertical = true;
            break;
        }
    }
    // The setters queue repaints only when a flag actually changes.
    setShowHorizontalLine(horizontal);
    setShowVerticalLine(vertical);
    // symmetry is not null here, because the flags are only set inside the branch that checked it.
    // With both flags off the centre is left as it is, and render returns early.
    if (horizontal || vertical) showCrossLine(symmetry->getCenter());
}

TSymmetryAxisDefinitionCanvasOverlay::TSymmetryAxisDefinitionCanvasOverlay(const std::string& id,
                                                                           int32_t zOrderPosition,
                                                                           const TProject* project)
    : TRulerCrossLineCanvasOverlay(id, zOrderPosition, project, TRulerType::rtMultiColor) {
    // Opaque two-colour dashes. This overlay sets no centre of its own; callers move it with
    // showCrossLine.
    FColor1 = TPixelARGB(0xFF0000FFu);
    FColor2 = TPixelARGB(0xFF00FFFFu);
}

} // namespace qv
