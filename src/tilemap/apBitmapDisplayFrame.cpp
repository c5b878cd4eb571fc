/*
 * Draws overlays over a zoomed bitmap view and maps positions between bitmap pixels and screen
 * pixels. TMultiOverlayRenderer runs its overlays in the order they were added, and the grid and
 * box overlays take the viewports, pixel size and scale from ICanvasViewInformation.
 * TBitmapDisplayGeometry keeps the paint box, bitmap size, scale, pixel size and two viewports.
 * arrange derives the usable area, the scroll bars and both viewports, and the conversion methods
 * read those viewports, so arrange has to run after inputs change and before any conversion.
 */
#include "tilemap/apBitmapDisplayFrame.h"

#include <algorithm>
#include <cmath>

#include "canvas/apCanvasTypes.h"
#include "canvas/apGridRenderer.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

namespace {

// Truncation towards zero, through 64 bits for huge values.
int32_t truncated(double value) {
    // Clamping before the cast keeps large values defined, e.g. 3e9 becomes INT32_MAX, and -2.7
    // truncates to -2.
    return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}
// Rounds halves away from zero, e.g. 2.5 to 3 and -2.5 to -3, with the same clamping.
int32_t rounded(double value) {
    return int32_t(std::clamp(std::round(value), double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

// Returns the added overlay so the caller can set it up; the list keeps ownership.
TOverlayRenderer& TMultiOverlayRenderer::add(std::unique_ptr<TOverlayRenderer> renderer) {
    FRenderers.push_back(std::move(renderer));
    return *FRenderers.back();
}

void TMultiOverlayRenderer::render(TBaseBitmap& destBitmap, const TRectangle& areaInScreen,
                                   const TRectangle& areaInBitmap, const ICanvasViewInformation& information) {
    // Overlays draw in the order they were added, so later ones land on top; null entries are
    // skipped.
    for (const auto& renderer : FRenderers)
        if (renderer) renderer->render(destBitmap, areaInScreen, areaInBitmap, information);
}

void TOverlayGridRenderer::render(TBaseBitmap& destBitmap, const TRectangle& areaInScreen,
                                  const TRectangle& areaInBitmap, const ICanvasViewInformation& information) {
    // A grid renderer is built on each call from the stored settings.
    TGridRenderer renderer(FGridSettings);
    renderer.render(destBitmap, areaInScreen, areaInBitmap, information, true);
}

TRectangle TPixelAlignedBoxRenderer::screenBox(const TRectangle& pixelArea, const ICanvasViewInformation& information) {
    const TRectangle project = information.getViewPortProject();
    const TRectangle canvas = information.getViewPortCanvas();
    const TPoint pixelSize = information.getPixelSize();
    const double scale = information.getScale();
    // Offset from the project viewport times pixel size times scale, shifted by the canvas origin;
    // e.g. pixel width 2, scale 1.5, left 10 and project left 4 give round(2*6*1.5) = 18 plus
    // canvas left.
    return TRectangle::fromValues(rounded(double(pixelSize.x) * (pixelArea.left - project.left) * scale) + canvas.left,
                                  rounded(double(pixelSize.y) * (pixelArea.top - project.top) * scale) + canvas.top,
                                  rounded(double(pixelSize.x) * pixelArea.width * scale),
                                  rounded(double(pixelSize.y) * pixelArea.height * scale));
}

std::vector<TRectangle> TPixelAlignedBoxRenderer::borderBands(const TRectangle& box, int32_t borderSize,
                                                              const TRectangle& viewPortCanvas) {
    // Left and right columns take the full height, while the top and bottom strips run between
    // them, so each corner is drawn once; e.g. a 20x10 box with border 3 gives two 3x10 columns
    // and two 14x3 strips.
    const int32_t b = std::max(0, borderSize);
    const int32_t side = std::min(b, box.width);
    std::vector<TRectangle> bands = {
        TRectangle::fromValues(box.left, box.top, side, box.height),
        TRectangle::fromValues(box.left + box.width - b, box.top, side, box.height),
        TRectangle::fromValues(box.left + b, box.top, box.width - 2 * b, b),
        TRectangle::fromValues(box.left + b, box.top + box.height - b, box.width - 2 * b, b),
    };
    for (TRectangle& band : bands) {
        // A band with no area, as when the border outgrows the box, becomes an empty rectangle
        // instead of being clipped.
        if (band.isEmpty())
            band = TRectangle{};
        else
            band.clip(viewPortCanvas);
    }
    return bands;
}

void TPixelAlignedBoxRenderer::render(TBaseBitmap& destBitmap, const TRectangle& /*areaInScreen*/,
                                      const TRectangle& /*areaInBitmap*/, const ICanvasViewInformation& information) {
    const TRectangle box = screenBox(FPixelArea, information);
    const TRectangle viewPort = information.getViewPortCanvas();
    // Fully transparent colours are not drawn; the content fill goes down before the border bands.
    if (FContentColor.alpha() != 0) {
        TRectangle content = box;
        content.clip(viewPort);
        if (!content.isEmpty()) destBitmap.combine(content, FContentColor, 255);
    }
    if (FBorderColor.alpha() != 0)
        for (const TRectangle& band : borderBands(box, FBorderSize, viewPort))
            if (!band.isEmpty()) destBitmap.combine(band, FBorderColor, 255);
}

float TBitmapDisplayGeometry::clampScale(float scale) {
    // The negated comparison sends NaN to the minimum as well.
    if (!(scale > cMinScaleFactor)) return cMinScaleFactor;
    return std::min(scale, cMaxScaleFactor);
}

TFloatPoint TBitmapDisplayGeometry::getScreenToBitmapMultiplier() const {
    const double s = clampScale(scale);
    // Bitmap pixels per screen pixel on each axis, 1/(scale * pixel size) with the pixel size at
    // least 1; e.g. scale 2 and pixel width 3 give 1/6.
    return TFloatPoint{1.0 / (s * std::max(1, pixelSize.x)), 1.0 / (s * std::max(1, pixelSize.y))};
}

int32_t TBitmapDisplayGeometry::getMinDisplayableBitmapWidth() const {
    // Bitmap columns that fit beside a vertical bar and the margin.
    return truncated((paintBoxWidth - verticalBarWidth - cMargin) * getScreenToBitmapMultiplier().x());
}

bool TBitmapDisplayGeometry::arrange() {
    // An empty bitmap leaves every field as it was and returns false.
    if (bitmapWidth <= 0 || bitmapHeight <= 0) return false;
    const TFloatPoint m = getScreenToBitmapMultiplier();
    usableWidth = paintBoxWidth - cMargin;
    usableHeight = paintBoxHeight - cMargin;
    // A bitmap wider than the space makes the horizontal bar take height first, and the height
    // test then sees that reduced height, so the horizontal bar can bring in the vertical one.
    if (bitmapWidth > usableWidth * m.x()) usableHeight -= horizontalBarHeight;
    if (bitmapHeight > usableHeight * m.y()) usableWidth -= verticalBarWidth;
    displayableWidth = std::max(0, truncated(usableWidth * m.x()));
    displayableHeight = std::max(0, truncated(usableHeight * m.y()));
    // A bar shows whenever part of the bitmap is out of sight.
    horizontalBarVisible = displayableWidth < bitmapWidth;
    verticalBarVisible = displayableHeight < bitmapHeight;
    // Keeps the scroll position but pulls it back so the view does not run past the right or
    // bottom edge; e.g. bitmap width 100, displayable 40 and left 80 give left 60. The clip then
    // handles a negative start when the whole bitmap fits.
    TRectangle view = TRectangle::fromValues(std::min(viewPortBitmap.left, bitmapWidth - displayableWidth),
                                             std::min(viewPortBitmap.top, bitmapHeight - displayableHeight),
                                             displayableWidth, displayableHeight);
    view.clip(TRectangle::fromValues(0, 0, bitmapWidth, bitmapHeight));
    viewPortBitmap = view;
    const int32_t barWidth = verticalBarVisible ? verticalBarWidth : 0;
    const int32_t barHeight = horizontalBarVisible ? horizontalBarHeight : 0;
    // Centres the shown part in the space beside the visible bars, so a bitmap smaller than the
    // paint box gets equal margins on both sides.
    viewPortScreen = TRectangle::fromValues((paintBoxWidth - barWidth - rounded(view.width / m.x())) / 2,
                                            (paintBoxHeight - barHeight - rounded(view.height / m.y())) / 2,
                                            truncated(view.width / m.x()), truncated(view.height / m.y()));
    return true;
}

TFloatPoint TBitmapDisplayGeometry::screenToBitmap(TPoint point) const {
    const double s = clampScale(scale);
    // Inverse of the point bitmapToScreen, kept fractional so the position inside a bitmap pixel
    // stays visible.
    return TFloatPoint{(point.x - viewPortScreen.left) / s / std::max(1, pixelSize.x) + viewPortBitmap.left,
                       (point.y - viewPortScreen.top) / s / std::max(1, pixelSize.y) + viewPortBitmap.top};
}

TRectangle TBitmapDisplayGeometry::bitmapToScreen(const TRectangle& rectangle) const {
    const double sx = double(clampScale(scale)) * std::max(1, pixelSize.x);
    const double sy = double(clampScale(scale)) * std::max(1, pixelSize.y);
    // Rectangles truncate while the point overload rounds, so a corner can differ by one screen
    // pixel between the two.
    return TRectangle::fromValues(truncated((rectangle.left - viewPortBitmap.left) * sx + viewPortScreen.left),
                                  truncated((rectangle.top - viewPortBitmap.top) * sy + viewPortScreen.top),
                                  truncated(rectangle.width * sx), truncated(rectangle.height * sy));
}

TPoint TBitmapDisplayGeometry::bitmapToScreen(TPoint position) const {
    const double sx = double(clampScale(scale)) * std::max(1, pixelSize.x);
    const double sy = double(clampScale(scale)) * std::max(1, pixelSize.y);
    return TPoint{rounded((position.x - viewPortBitmap.left) * sx + viewPortScreen.left),
                  rounded((position.y - viewPortBitmap.top) * sy + viewPortScreen.top)};
}

TRectangle TBitmapDisplayGeometry::renderArea(const TRectangle& area) const {
    TRectangle result = area;
    result.clip(viewPortBitmap);
    if (result.isEmpty()) return TRectangle{};
    const float s = clampScale(scale);
    if (s < 1.0f) {
        // Below 1:1 each screen pixel covers several bitmap pixels, so the area grows by
        // round(3/s) on each side, e.g. 12 at s = 0.25, and is then clipped to the viewport again.
        const int32_t reach = rounded(3.0 / s);
        result = TRectangle::fromValues(result.left - reach, result.top - reach, result.width + 2 * reach,
                                        result.height + 2 * reach);
        result.clip(viewPortBitmap);
    }
    return result;
}

float TBitmapDisplayGeometry::scaleToShow(TRectangle area) const {
    area.clip(TRectangle::fromValues(0, 0, bitmapWidth, bitmapHeight));
    // An area wholly off the bitmap falls back to the whole bitmap; an empty bitmap keeps the
    // current scale.
    if (area.isEmpty()) area = TRectangle::fromValues(0, 0, bitmapWidth, bitmapHeight);
    if (area.isEmpty()) return clampScale(scale);
    // The smaller of the two fit ratios, so the whole area fits; e.g. an 800x600 paint box and a
    // 400x100 area give min(2, 6) = 2.
    return clampScale(std::min(float(paintBoxWidth) / float(area.width), float(paintBoxHeight) / float(area.height)));
}

} // namespace qv
