/*
 * Holds the shared canvas style colours and paints the area outside the project from them. render
 * builds eight rectangles in canvas pixels from the visible canvas area and the viewport. Four are
 * margin bands in the window colour, and four are one-pixel frame lines just outside the viewport.
 * Each requested update area is projected from project to canvas coordinates, and every rectangle
 * is clipped to it and to the bitmap before being filled. The colours are read on every render, so
 * a setCanvasStyleColors call shows on the next repaint.
 */
#include "canvas/apPixelViewportLimitCanvasOverlay.h"

#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasTypes.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

namespace {
// One set shared by every view; it holds the struct's default colours until setCanvasStyleColors
// replaces them.
TCanvasStyleColors gCanvasStyleColors;
}

const TCanvasStyleColors& getCanvasStyleColors() {
    return gCanvasStyleColors;
}

void setCanvasStyleColors(const TCanvasStyleColors& colors) {
    gCanvasStyleColors = colors;
}

TPixelViewportLimitCanvasOverlay::TPixelViewportLimitCanvasOverlay(const std::string& id,
                                                                   int32_t zOrderPosition)
    : TCanvasElement(id, zOrderPosition) {
    setVisible(true);
}

void TPixelViewportLimitCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                              const ICanvasViewInformation* canvasViewInformation) {
    // Without view information there is no visible area or viewport to measure from, so nothing is
    // drawn.
    if (canvasViewInformation == nullptr) return;
    const auto calculator = TCanvasCoordinateCalculator::build(*canvasViewInformation);
    const TRectangle v = canvasViewInformation->getVisibleCanvasArea();
    const TRectangle p = canvasViewInformation->getViewPortCanvas();
    const TCanvasStyleColors& colors = getCanvasStyleColors();
    const TPixelARGB window = toPixelARGB(colors.window, 255);
    const TPixelARGB dark = toPixelARGB(colors.darkShadow, 255);
    const TPixelARGB light = toPixelARGB(colors.light, 255);
    // Later parts overwrite earlier ones where they cross, so the light lines win the top-right
    // and bottom-left corner pixels. Frame lines sit one pixel outside the viewport: with viewport
    // left 10, top 20 and width 100, the top dark line covers x 9..110 at y 19.
    const struct {
        TRectangle rectangle;
        TPixelARGB colour;
    } parts[] = {
        {TRectangle::fromValues(v.left, v.top, v.width, p.top - v.top), window},
        {TRectangle::fromValues(v.left, v.top, p.left - v.left, v.height), window},
        // The bottom and right margins end with the visible area's last row and column.
        {TRectangle::fromValues(v.left, p.getBottom() + 1, v.width, v.getBottom() - p.getBottom()), window},
        {TRectangle::fromValues(p.getRight() + 1, v.top, v.getRight() - p.getRight(), v.height), window},
        {TRectangle::fromValues(p.left - 1, p.top - 1, p.width + 2, 1), dark},
        {TRectangle::fromValues(p.left - 1, p.top - 1, 1, p.height + 2), dark},
        {TRectangle::fromValues(p.left - 1, p.getBottom() + 1, p.width + 2, 1), light},
        {TRectangle::fromValues(p.getRight() + 1, p.top - 1, 1, p.height + 2), light},
    };
    for (int32_t i = 0; i < areas.getCount(); ++i) {
        // A hidden overlay skips every area and draws nothing.
        if (!getVisible()) continue;
        // Update areas arrive in project coordinates; projected to canvas pixels, each one clips
        // all eight parts.
        const TRectangle c = calculator.projectToCanvas(areas.get(i));
        for (const auto& part : parts) {
            TRectangle rectangle = part.rectangle;
            rectangle.clip(c);
            // Clipping to the bitmap as well keeps fill inside the canvas bitmap even where the
            // visible area reaches past it.
            rectangle.clip(canvasBitmap.getSizeAsRectangle());
            if (!rectangle.isEmpty()) canvasBitmap.fill(rectangle, part.colour);
        }
    }
}

} // namespace qv
