/*
 * Places a small bitmap at a project position, shifted by a pixel offset in canvas space, and
 * draws it into the canvas by blending or by inversion. The transformation handle subclass builds
 * its shapes here. The setters record the project area before and after each change, so both the
 * old and the new spot are repainted. getCanvasArea derives the shape's canvas rectangle from the
 * position, offset and shape size. render clips that rectangle to each update area and hands the
 * overlap to the routine chosen by the render mode. Handle shapes are drawn once at construction
 * into an inactive bitmap and a doubled active copy.
 */
#include "canvas/apShapedCanvasOverlay.h"

#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasTypes.h"
#include "core/apOvalCalculator.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/suBmpUtils.h"

namespace qv {

// ---------------------------------------------------------------------------
// Shaped overlay

TShapedCanvasOverlay::TShapedCanvasOverlay(const std::string& id, int32_t zOrderPosition)
    : TCanvasElement(id, zOrderPosition), FShape(std::make_unique<TBaseBitmap>()),
      FProjectPos(TFloatPoint::asEmpty()) {
    // Visible from the start, but the empty project position keeps the area empty until
    // setProjectPos places the shape.
    setVisible(true);
}

TShapedCanvasOverlay::~TShapedCanvasOverlay() = default;

void TShapedCanvasOverlay::setProjectPos(const TFloatPoint& value) {
    // The old area is recorded first, then the new one, so a move repaints both where the shape
    // was and where it now is.
    addPendingUpdateArea(getProjectArea());
    FProjectPos = value;
    addPendingUpdateArea(getProjectArea());
}

void TShapedCanvasOverlay::setOffset(TPoint value) {
    addPendingUpdateArea(getProjectArea());
    FOffset = value;
    addPendingUpdateArea(getProjectArea());
}

TRectangle TShapedCanvasOverlay::getCanvasArea(const ICanvasViewInformation* canvasViewInformation) const {
    // A hidden element still reports an area while getPlanFullUpdate is true.
    if (canvasViewInformation == nullptr || !(getVisible() || getPlanFullUpdate()) || FProjectPos.isEmpty() ||
        !apMath2d::isPointDefined(FOffset))
        return TRectangle::emptyRectangle();
    const TPoint position =
        TCanvasCoordinateCalculator::build(*canvasViewInformation).projectToCanvas(FProjectPos, false);
    // An undefined projection also gives an empty area, so render draws nothing.
    if (!apMath2d::isPointDefined(position)) return TRectangle::emptyRectangle();
    // The offset is in canvas pixels, so the shape keeps its size at any zoom: position (50, 40),
    // offset (-5, -5) and an 11 x 11 shape give the area (45, 35), 11 x 11.
    return TRectangle::fromValues(position.x + FOffset.x, position.y + FOffset.y, FShape->getWidth(),
                                  FShape->getHeight());
}

TRectangle TShapedCanvasOverlay::getProjectArea(const ICanvasViewInformation* canvasViewInformation) const {
    if (canvasViewInformation == nullptr) return TRectangle::emptyRectangle();
    // The project area is the canvas area projected back, so its size in project units changes
    // with the zoom.
    return TCanvasCoordinateCalculator::build(*canvasViewInformation)
        .canvasToProject(getCanvasArea(canvasViewInformation));
}

void TShapedCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                  const ICanvasViewInformation* canvasViewInformation) {
    if (!getVisible() || canvasViewInformation == nullptr) return;
    const auto calculator = TCanvasCoordinateCalculator::build(*canvasViewInformation);
    const TRectangle shapeArea = getCanvasArea(canvasViewInformation);
    if (shapeArea.isEmpty()) return;
    for (int32_t i = 0; i < areas.getCount(); ++i) {
        // Update areas come in project coordinates; each one is limited to the visible canvas
        // before the shape is clipped to it.
        TRectangle clipArea = calculator.projectToCanvas(areas.get(i));
        clipArea.clip(canvasViewInformation->getVisibleCanvasArea());
        if (clipArea.isEmpty()) continue;
        TRectangle target = shapeArea;
        TRectangle source = TRectangle::fromValues(0, 0, FShape->getWidth(), FShape->getHeight());
        target.clipAndDelta(source, clipArea);
        if (target.isEmpty()) continue;
        switch (FRenderMode) {
        // The plain blend uses the clipped target and source at opacity 255, while the inversion
        // modes get the shape's unclipped top-left and the clip area instead.
        case TRenderMode::rmPlain:
            canvasBitmap.combinePixels(target.left, target.top, target.width, target.height, *FShape,
                                       source.left, source.top, 255);
            break;
        case TRenderMode::rmXor:
            TBitmapUtils::drawInverted(*FShape, canvasBitmap, shapeArea.getTopLeft(), clipArea);
            break;
        case TRenderMode::rmXorMonochrome:
            TBitmapUtils::drawInvertedMonochrome(*FShape, canvasBitmap, shapeArea.getTopLeft(), clipArea);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Handle shapes

namespace {

constexpr TPixelARGB cTransparent(0x00000000u);
constexpr TPixelARGB cBlack(0xFF000000u);
constexpr TPixelARGB cWhite(0xFFFFFFFFu);
constexpr TPixelARGB cGrey(0xFF808080u);

// An ellipse in the bounding box (left, top) .. (right, bottom), right and
// bottom exclusive: the inside filled with fill (when given), the one-pixel
// outline with pen.
void drawEllipse(TBaseBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 TPixelARGB pen, const TPixelARGB* fill) {
    TOvalCalculator oval;
    // The box is exclusive on the right and bottom, so its width and height are plain differences:
    // 0..11 gives an 11 x 11 oval.
    oval.setSize(right - left, bottom - top);
    if (fill != nullptr) {
        oval.calculateScanlines();
        // Each scanline area is one row of the inside, with its offset measured from left.
        for (size_t row = 0; row < oval.getScanlineAreas().size(); ++row) {
            const TScanlineArea& span = oval.getScanlineAreas()[row];
            for (int32_t x = 0; x < span.width; ++x)
                bitmap.setPixel(left + span.offset + x, top + int32_t(row), *fill);
        }
    }
    oval.calculateDots();
    for (int32_t i = 0; i < oval.getDotCount(); ++i) {
        const TPoint dot = oval.getDots()[size_t(i)];
        // Outline dots that fall outside the bitmap are skipped.
        if (bitmap.isInArea(left + dot.x, top + dot.y)) bitmap.setPixel(left + dot.x, top + dot.y, pen);
    }
}

// A pen line from (x1, y1) towards (x2, y2), the end pixel excluded.
void drawAxisLine(TBaseBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TPixelARGB pen) {
    // The steps are -1, 0 or 1 on each axis: (0, 7) to (15, 7) sets x 0..14 on row 7, the full
    // width of a 15-pixel shape.
    const int32_t dx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
    const int32_t dy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
    for (int32_t x = x1, y = y1; x != x2 || y != y2; x += dx, y += dy)
        if (bitmap.isInArea(x, y)) bitmap.setPixel(x, y, pen);
}

} // namespace

std::unique_ptr<TBaseBitmap> TTransformationHandleCanvasOverlay::createShape(TShapeType shapeType) {
    auto shape = std::make_unique<TBaseBitmap>();
    switch (shapeType) {
    case TShapeType::htSize:
        shape->resize(11, 11);
        // htSize: a black one-pixel border, a white one-pixel ring inside it, and a transparent 7
        // x 7 centre.
        shape->fill(TRectangle::fromValues(0, 0, 11, 11), cBlack);
        shape->fill(TRectangle::fromValues(1, 1, 9, 9), cWhite);
        shape->fill(TRectangle::fromValues(2, 2, 7, 7), cTransparent);
        break;
    case TShapeType::htRotation:
        shape->resize(11, 11);
        shape->fill(cTransparent);
        // htRotation: two nested ellipses filled grey, the outer outline black and the inner one
        // white, one pixel in.
        drawEllipse(*shape, 0, 0, 11, 11, cBlack, &cGrey);
        drawEllipse(*shape, 1, 1, 10, 10, cWhite, &cGrey);
        break;
    case TShapeType::htObjectCenter:
        shape->resize(15, 15);
        shape->fill(cTransparent);
        // htObjectCenter: unfilled grey and white rings, crossed by grey lines along row and
        // column 7 over the whole 15 x 15 bitmap.
        drawEllipse(*shape, 2, 2, 13, 13, cGrey, nullptr);
        drawEllipse(*shape, 3, 3, 12, 12, cWhite, nullptr);
        drawAxisLine(*shape, 0, 7, 15, 7, cGrey);
        drawAxisLine(*shape, 7, 0, 7, 15, cGrey);
        break;
    }
    return shape;
}

TTransformationHandleCanvasOverlay::TTransformationHandleCanvasOverlay(const std::string& id,
                                                                       int32_t zOrderPosition,
                                                                       TShapeType shapeType)
    : TShapedCanvasOverlay(id, zOrderPosition), FShapeType(shapeType) {
    setInteractive(true);
    // Only the object centre is drawn by inversion; the other shapes keep the plain blend.
    if (shapeType == TShapeType::htObjectCenter) setRenderMode(TRenderMode::rmXor);
    FInactiveShape = createShape(shapeType);
    // Twice the size, nearest neighbour.
    FActiveShape = std::make_unique<TBaseBitmap>();
    FActiveShape->resize(FInactiveShape->getWidth() * 2, FInactiveShape->getHeight() * 2);
    FActiveShape->setPixels(0, 0, 2, 2, *FInactiveShape, 0, 0, FInactiveShape->getWidth(),
                            FInactiveShape->getHeight());
    // Starting inactive also sets the centring offset for the inactive size.
    setInactiveShape();
    // The empty position keeps the handle's area empty until a tool places it.
    setProjectPos(TFloatPoint::asEmpty());
}

TTransformationHandleCanvasOverlay::~TTransformationHandleCanvasOverlay() = default;

void TTransformationHandleCanvasOverlay::setShape(const TBaseBitmap& shape) {
    // The area is recorded before and after the size changes, so switching between the inactive
    // and the doubled active shape repaints both sizes.
    addPendingUpdateArea(getProjectArea());
    getShape().assign(shape);
    // Centres the shape on its position: an 11 x 11 shape gets (-5, -5), and the active 22 x 22
    // shape gets (-11, -11).
    setOffset(TPoint{-(shape.getWidth() / 2), -(shape.getHeight() / 2)});
    addPendingUpdateArea(getProjectArea());
}

} // namespace qv
