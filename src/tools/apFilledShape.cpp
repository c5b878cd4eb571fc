/*
 * Turns an oval, a rectangle or a convex polygon into a fill mask in the project's modification
 * map, then lets the fill handler paint that mask into frames or into the pixel selection.
 * TFilledTwoDimensionShape keeps a size, a rotation centre and a rotation target, and derives the
 * angle from the last two. prepare picks an axis-aligned or a rotated scanline calculator and
 * passes the rows to writeMask. writeMask stores the clipped bounding rectangle and hands it to
 * the fill handler. Symmetric and shifted copies are new, independent shapes built from mapped
 * centres, targets or polygons; the owning tool must give each copy its handler, map and mask
 * before calling prepare.
 */
#include "tools/apFilledShape.h"

#include <cassert>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apOvalCalculator.h"
#include "core/apScanlineArea.h"
#include "core/apShapeCalculators.h"
#include "core/apSymmetry.h"
#include "tools/apSymmetryUtils.h"
#include "tools/framework/apFloodFillHandler.h"

namespace qv {

namespace filledshape {

// Tolerance used both for matching right angles and for spotting quarter turns.
constexpr double kFilledShapeEps = 1e-6;

// std::round sends halves away from zero: 7.5 gives 8 and -2.5 gives -3, so a centred target moves
// the same way on both sides of the origin.
int32_t roundHalfAwayFs(double value) {
    return static_cast<int32_t>(std::round(value));
}

// True only within 1e-6 of 0, 90, 180, 270 or 360 degrees; these angles take the cheaper
// axis-aligned path with no rotated scanlines.
bool isAlignedFilledAngle(double angle) {
    for (const double aligned : {0.0, 90.0, 180.0, 270.0, 360.0})
        if (std::fabs(angle - aligned) <= kFilledShapeEps) return true;
    return false;
}

#ifndef NDEBUG
// Every turn along the closed outline goes the same way (collinear steps
// and repeated dots allowed).
bool isConvexOutline(const TPolygon2d& polygon) {
    // The closing dot of a closed outline repeats the first one, so it is dropped before the turns
    // are walked.
    std::vector<TFloatPoint> dots = polygon.getDots();
    if (polygon.isClosed()) dots.pop_back();
    const size_t n = dots.size();
    // Three or fewer distinct dots cannot turn both ways, so they count as convex without any
    // check.
    if (n < 4) return true;
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const TFloatPoint& a = dots[i];
        const TFloatPoint& b = dots[(i + 1) % n];
        const TFloatPoint& c = dots[(i + 2) % n];
        // Z of the cross product of edges a→b and b→c. For (0,0),(1,0),(1,1) this is 1·1 − 0·0 =
        // 1, a left turn; a right turn gives a negative value.
        const double cross = (b.Fx - a.Fx) * (c.Fy - b.Fy) - (b.Fy - a.Fy) * (c.Fx - b.Fx);
        // Near-zero values are collinear or repeated dots and set no turn direction.
        if (std::fabs(cross) < 1e-9) continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}
#endif

} // namespace filledshape

// ---------------------------------------------------------------------------
// TFilledShape

bool TFilledShape::modifiesMask() const {
    // True only when a handler exists, it paints into the selection, and the fill type is the
    // plain paint-mode fill.
    return FFillHandler != nullptr && FFillHandler->getPaintMode() == TPaintMode::PMSelection &&
           FFillHandler->getFillMode() == TShapeFillMode::ftPaintMode;
}

void TFilledShape::draw(TFrame* colorFrame, TFrame* alphaFrame) {
    // With no handler attached, nothing is drawn.
    if (FFillHandler != nullptr) FFillHandler->applyFilling(colorFrame, alphaFrame, FPlaneEditMode, false);
}

void TFilledShape::drawSelection(TBooleanMap& selection) {
    if (FFillHandler != nullptr) FFillHandler->applySelectionFill(selection);
}

void TFilledShape::writeMask(const TRectangle& target, const TScanlineAreaArray& spans) {
    // Cleared first, so an empty target, empty rows or a missing map leave an empty bounding
    // rectangle, and callers read that as nothing to paint.
    FBoundingRectangle = TRectangle::emptyRectangle();
    if (FFillMap != nullptr && !target.isEmpty() && !spans.empty())
        FBoundingRectangle = scanlineAreaToBooleanMap(target, spans, *FFillMap, FMask);
    // Called even when the area is empty, so the handler never keeps the area of an earlier shape.
    if (FFillHandler != nullptr) FFillHandler->prepareFillArea(FFillMap, FBoundingRectangle);
}

// ---------------------------------------------------------------------------
// TFilledTwoDimensionShape

void TFilledTwoDimensionShape::reset() {
    FWidth = 0;
    FHeight = 0;
    FAngle = 0.0F;
    FRotationCenter = TFloatPoint::asEmpty();
    FRotationTarget = TFloatPoint::asEmpty();
}

void TFilledTwoDimensionShape::setDimensions(int32_t width, int32_t height, const TFloatPoint& rotationCenter,
                                             const TFloatPoint& rotationTarget) {
    // Unchanged geometry, within 1e-6, returns early and keeps the angle already derived.
    if (width == FWidth && height == FHeight && rotationCenter.equals(FRotationCenter, 1e-6) &&
        rotationTarget.equals(FRotationTarget, 1e-6))
        return;
    FWidth = width;
    FHeight = height;
    FRotationCenter = rotationCenter;
    FRotationTarget = rotationTarget;
    // Angle of the line from centre to target; drawShape calls this on every redraw.
    FAngle = static_cast<float>(TFloatPointMath::getAngle(rotationCenter, rotationTarget));
}

bool TFilledTwoDimensionShape::isQuarterTurned() const {
    // A target on top of the centre gives no usable direction, so the shape is treated as
    // unturned.
    if (FRotationCenter.equals(FRotationTarget, 1e-6)) return false;
    return std::fabs(double(FAngle) - 90.0) <= filledshape::kFilledShapeEps ||
           std::fabs(double(FAngle) - 270.0) <= filledshape::kFilledShapeEps;
}

// Width and height as seen on screen: a 40×10 shape at 90 degrees covers 10 columns and 40 rows.
void TFilledTwoDimensionShape::getAlignedSize(int32_t& w, int32_t& h) const {
    w = FWidth;
    h = FHeight;
    if (isQuarterTurned()) std::swap(w, h);
}

void TFilledTwoDimensionShape::prepare() {
    // Zero or negative size, or a missing centre, writes an empty mask; the handler is still told
    // about the empty area.
    if (FWidth <= 0 || FHeight <= 0 || FRotationCenter.isEmpty()) {
        writeMask(TRectangle::emptyRectangle(), {});
        return;
    }
    if (filledshape::isAlignedFilledAngle(double(FAngle)))
        calculateAxisAlignedFillMap();
    else
        calculateRotatedFillMap();
}

// ---------------------------------------------------------------------------
// TFilledRotatedOval

void TFilledRotatedOval::calculateAxisAlignedFillMap() {
    // The size already swapped for a quarter turn, so 90 and 270 degrees need no rotated
    // calculator.
    int32_t w = 0, h = 0;
    getAlignedSize(w, h);
    TOvalCalculator calculator;
    calculator.setSize(w, h);
    calculator.calculateScanlines();
    const int32_t cw = calculator.getContentArea().width, ch = calculator.getContentArea().height;
    // Centred on the rotation centre: centre (10.5, 7) with content 6×4 gives left round(7.5) = 8
    // and top round(5) = 5.
    const TRectangle target =
        TRectangle::fromValues(filledshape::roundHalfAwayFs(FRotationCenter.Fx - double(cw) / 2),
                               filledshape::roundHalfAwayFs(FRotationCenter.Fy - double(ch) / 2), cw, ch);
    // The rows are relative to the content's left edge.
    TScanlineAreaArray spans = calculator.getScanlineAreas();
    for (TScanlineArea& run : spans)
        run.offset -= calculator.getContentArea().left;
    writeMask(target, spans);
}

void TFilledRotatedOval::calculateRotatedFillMap() {
    TRotatedOvalCalculator calculator;
    calculator.setDimensions(FWidth, FHeight, FAngle);
    calculator.calculateScanlines();
    const TFloatPoint m = calculator.measuredRotationCenter();
    TRectangle target = calculator.getOverallArea();
    // Moves the calculator's own area so its measured centre lands on the project centre, with the
    // offset rounded half away from zero.
    target.move(filledshape::roundHalfAwayFs(FRotationCenter.Fx - m.Fx),
                filledshape::roundHalfAwayFs(FRotationCenter.Fy - m.Fy));
    writeMask(target, calculator.getScanlineAreas());
}

std::vector<std::unique_ptr<TFilledShape>>
TFilledRotatedOval::createSymmetricShapes(const TSymmetry& symmetry) const {
    // Two entries map the centre and the target separately, so each copy gets its own mapped
    // angle; a mirror flips the turn as well as the position.
    TMultiSymmetry multi(symmetry, 2);
    multi.getEntries()[0]->calculatePoints(FRotationCenter);
    multi.getEntries()[1]->calculatePoints(FRotationTarget);
    std::vector<std::unique_ptr<TFilledShape>> result;
    // One shape per symmetry image; index i of both entries belongs to the same image.
    for (int32_t i = 0; i < symmetry.getTargetResultPointCount(); ++i) {
        auto shape = std::make_unique<TFilledRotatedOval>();
        shape->setDimensions(FWidth, FHeight, multi.getEntries()[0]->getPoint(i),
                             multi.getEntries()[1]->getPoint(i));
        result.push_back(std::move(shape));
    }
    return result;
}

std::unique_ptr<TFilledShape> TFilledRotatedOval::createShiftedShape(TPoint delta) const {
    auto shape = std::make_unique<TFilledRotatedOval>();
    // Centre and target move together, so the angle stays the same.
    shape->setDimensions(FWidth, FHeight, FRotationCenter.add(delta.x, delta.y),
                         FRotationTarget.add(delta.x, delta.y));
    return shape;
}

// ---------------------------------------------------------------------------
// TFilledRotatedRectangle

void TFilledRotatedRectangle::calculateAxisAlignedFillMap() {
    int32_t w = 0, h = 0;
    getAlignedSize(w, h);
    // Every row is one run from 0 to w; with an axis-aligned angle no row is shorter.
    const TScanlineAreaArray spans(static_cast<size_t>(h), TScanlineArea{0, w});
    // Example w=4, h=3, centre (5, 5): left = round(3) = 3, top = round(3.5) = 4.
    const TRectangle target =
        TRectangle::fromValues(filledshape::roundHalfAwayFs(FRotationCenter.Fx - double(w) / 2),
                               filledshape::roundHalfAwayFs(FRotationCenter.Fy - double(h) / 2), w, h);
    writeMask(target, spans);
}

void TFilledRotatedRectangle::calculateRotatedFillMap() {
    TRotatedRectangleCalculator calculator;
    calculator.setDimensions(FWidth, FHeight, FAngle);
    calculator.calculateScanlines();
    const int32_t cw = calculator.getContentArea().width, ch = calculator.getContentArea().height;
    // The rotated content box is centred on the project centre the same way as the axis-aligned
    // case.
    const TRectangle target =
        TRectangle::fromValues(filledshape::roundHalfAwayFs(FRotationCenter.Fx - double(cw) / 2),
                               filledshape::roundHalfAwayFs(FRotationCenter.Fy - double(ch) / 2), cw, ch);
    writeMask(target, calculator.getScanlineAreas());
}

std::unique_ptr<TPolygon2d> TFilledRotatedRectangle::getProjectPolygon() const {
    TRotatedRectangleCalculator calculator;
    calculator.setDimensions(FWidth, FHeight, FAngle);
    std::unique_ptr<TPolygon2d> polygon = calculator.getAsPolygon();
    // Moves the calculator's polygon so its rotation centre sits on FRotationCenter.
    polygon->shift(FRotationCenter.subtract(calculator.getRotationCenter()));
    polygon->makeDiscrete(true);
    return polygon;
}

std::vector<std::unique_ptr<TFilledShape>>
TFilledRotatedRectangle::createSymmetricShapes(const TSymmetry& symmetry) const {
    TFilledPolygonShape polygonShape;
    polygonShape.setPolygon(*getProjectPolygon());
    // Uses polygon symmetry, so mirrored or rotated copies of a turned rectangle keep its exact
    // corners.
    return polygonShape.createSymmetricShapes(symmetry);
}

std::unique_ptr<TFilledShape> TFilledRotatedRectangle::createShiftedShape(TPoint delta) const {
    // The shifted copy is a polygon shape, not another rotated rectangle.
    std::unique_ptr<TPolygon2d> polygon = getProjectPolygon();
    polygon->shift(delta);
    auto shape = std::make_unique<TFilledPolygonShape>();
    shape->setPolygon(*polygon);
    return shape;
}

// ---------------------------------------------------------------------------
// TFilledPolygonShape

void TFilledPolygonShape::setPolygon(const TPolygon2d& polygon) {
    // Copies only when the outline differs.
    if (!FPolygon.equals(polygon)) FPolygon.assign(polygon);
}

void TFilledPolygonShape::prepare() {
    // An empty polygon writes an empty mask, like a zero-sized two-dimension shape.
    if (FPolygon.isEmpty()) {
        writeMask(TRectangle::emptyRectangle(), {});
        return;
    }
    assert(filledshape::isConvexOutline(FPolygon) && "one run per row needs a convex polygon");
    TPolygonCalculator calculator;
    calculator.setPolygon(FPolygon);
    calculator.calculateScanlines();
    TScanlineAreaArray spans = calculator.getScanlineAreas();
    // Rows of the polygon's own area, from its top.
    const TRectangle target = FPolygon.getOverallArea();
    writeMask(target, spans);
}

std::vector<std::unique_ptr<TFilledShape>>
TFilledPolygonShape::createSymmetricShapes(const TSymmetry& symmetry) const {
    std::vector<std::unique_ptr<TFilledShape>> result;
    // Each symmetry polygon becomes its own shape; the order follows getSymmetryPolygons.
    for (std::unique_ptr<TPolygon2d>& polygon : TSymmetryUtils::getSymmetryPolygons(FPolygon, symmetry)) {
        auto shape = std::make_unique<TFilledPolygonShape>();
        shape->setPolygon(*polygon);
        result.push_back(std::move(shape));
    }
    return result;
}

std::unique_ptr<TFilledShape> TFilledPolygonShape::createShiftedShape(TPoint delta) const {
    auto shape = std::make_unique<TFilledPolygonShape>();
    TPolygon2d moved;
    // Works on a copy, so this shape's polygon stays where it is.
    moved.assign(FPolygon);
    moved.shift(delta);
    shape->setPolygon(moved);
    return shape;
}

} // namespace qv
