/*
 * Turns an oval or rectangle outline into a list of pixel dots and stamps the current brush at the
 * dots chosen by the dotting settings. TTwoDimensionBrushShape::prepare uses an upright calculator
 * for angles that are multiples of 90 degrees and a rotated calculator otherwise. Each subclass
 * moves the calculator's dots so that the outline is centred on the rotation centre. draw feeds
 * the dots to a stamp line through a handler that collects the changed area, and
 * makeSymmetricShapes builds one shape per symmetry image.
 */
#include "tools/apBrushShape.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/apOvalCalculator.h"
#include "core/apShapeCalculators.h"
#include "core/apSymmetry.h"
#include "document/project/prProject.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/apAbstractBrushLine.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace brushshape {

// Tolerance, in degrees, for treating an angle as a multiple of 90.
constexpr double kBrushShapeEps = 1e-6;

// std::round sends halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int32_t roundHalfAway(double value) {
    return static_cast<int32_t>(std::round(value));
}

// Passes every stamp to the real handler and keeps the union of what the
// stamps changed.
class TAreaCollectingDrawHandler : public IBrushLineDrawHandler {
public:
    explicit TAreaCollectingDrawHandler(IBrushLineDrawHandler& target) : FTarget(target) {}
    TBitmapBrush* getBrush() const override { return FTarget.getBrush(); }
    TRectangle paintBrush(TPoint brushTopLeftPos) override {
        const TRectangle changed = FTarget.paintBrush(brushTopLeftPos);
        // Empty results are skipped, so the area stays empty when no stamp changed anything.
        if (!changed.isEmpty()) FArea.include(changed);
        return changed;
    }
    void finalizeStroke() override { FTarget.finalizeStroke(); }
    void applyStrokeScalingOperations(int32_t dotIdx, int32_t dotCount) override {
        FTarget.applyStrokeScalingOperations(dotIdx, dotCount);
    }
    TFrame* getProjectColorFrame() const override { return FTarget.getProjectColorFrame(); }
    TFrame* getProjectAlphaFrame() const override { return FTarget.getProjectAlphaFrame(); }
    const TFrame* getProjectColorBackupFrame() const override { return FTarget.getProjectColorBackupFrame(); }
    const TFrame* getProjectAlphaBackupFrame() const override { return FTarget.getProjectAlphaBackupFrame(); }
    // Public so that draw can read the union after the line has finished.
    TRectangle FArea = TRectangle::emptyRectangle();

private:
    IBrushLineDrawHandler& FTarget;
};

// The stamping of one draw: the dots are handed over by the shape.
class TShapeStampLine : public TAbstractBrushLine {
public:
    // Draws nothing itself; TBrushShape::draw pushes each dot into it through processDot.
    void draw() override {}
};

} // namespace brushshape

// ---------------------------------------------------------------------------
// TBrushShape

void TBrushShape::reset() {
    FDots.clear();
    FDotCount = 0;
}

// Both the dot count and the array size are checked, so an index past either gives the undefined
// point.
TPoint TBrushShape::getDot(int32_t index) const {
    if (index < 0 || index >= FDotCount || static_cast<size_t>(index) >= FDots.size()) return gUndefinedPoint;
    return FDots[static_cast<size_t>(index)];
}

// count is clamped to 0 .. points.size(): 10 with 6 points keeps 6, and -1 keeps none.
void TBrushShape::setDots(const TPointArray& points, int32_t count, TPoint offset) {
    const auto n = static_cast<size_t>(std::clamp<int64_t>(count, 0, int64_t(points.size())));
    FDots.resize(n);
    for (size_t i = 0; i < n; ++i)
        FDots[i] = TPoint{points[i].x + offset.x, points[i].y + offset.y};
    FDotCount = static_cast<int32_t>(n);
}

// The lock grid takes precedence over the tile grid.
const TGrid* TBrushShape::getStampGrid() {
    if (FProject == nullptr) return nullptr;
    const TSnapGrid& lockGrid = FProject->getLockGrid();
    if (lockGrid.Enabled && lockGrid.dotLines) return &lockGrid;
    return TToolUtils::getDotSnapGrid(*FProject, FTileGrid);
}

// Returns empty without a handler, a brush or dots. Every chosen dot is stamped at the brush
// origin for that pixel's centre.
TRectangle TBrushShape::draw() {
    if (FPaintModeDrawHandler == nullptr || FPaintModeDrawHandler->getBrush() == nullptr || FDotCount <= 0)
        return TRectangle::emptyRectangle();
    TBitmapBrush& brush = *FPaintModeDrawHandler->getBrush();
    brushshape::TAreaCollectingDrawHandler collector(*FPaintModeDrawHandler);
    brushshape::TShapeStampLine line;
    line.setPaintModeDrawHandler(&collector);
    line.setGradient(FProject != nullptr ? FProject->getGradients().getSelectedGradient() : nullptr);
    line.setSnapGrid(getStampGrid());
    line.setAnimPainting(FAnimPainting);
    line.setOnFrameSwitch(FOnFrameSwitch);
    line.prepare();
    // Every draw drops repeated positions, with or without a grid.
    line.setDotRecorder(std::make_unique<TDotRecorder>());
    // index and count are the stamp's place in its sequence: k of n for DNDots, the dot index for
    // the other modes.
    auto stamp = [&](int32_t dotIndex, int32_t index, int32_t count) {
        const TPoint dot = FDots[static_cast<size_t>(dotIndex)];
        const TPoint topLeft = brush.getOrigin(TFloatPoint::from(dot.x + 0.5, dot.y + 0.5), true);
        line.processDot(topLeft, index, count);
    };
    const int32_t count = FDotCount;
    const int32_t n = FDottingSettings.n;
    switch (FDottingSettings.mode) {
    case TDotMode::DNDots:
        // Evenly spread indices k * count / n, computed in 64 bits; count 10 and n 4 give dots 0,
        // 2, 5 and 7. With n at 0 or below nothing is stamped.
        for (int32_t k = 0; k < n; ++k)
            stamp(int32_t(int64_t(k) * count / n), k, n);
        break;
    case TDotMode::DNthPixel: {
        // FDotCount > 0 was checked above, so a first dot exists; it is always stamped.
        TPoint last = FDots[0];
        stamp(0, 0, count);
        for (int32_t i = 1; i < count; ++i) {
            const TPoint dot = FDots[static_cast<size_t>(i)];
            const double distance = std::hypot(double(dot.x) - last.x, double(dot.y) - last.y);
            // A dot is stamped once its rounded straight distance from the last stamped dot
            // reaches n; with n 3 and dots at x 0, 1, 2, 3 only 0 and 3 are stamped.
            if (brushshape::roundHalfAway(distance) >= n) {
                stamp(i, i, count);
                last = dot;
            }
        }
        break;
    }
    case TDotMode::DContinous:
        for (int32_t i = 0; i < count; ++i)
            stamp(i, i, count);
        break;
    }
    // finish runs after all stamps; only then is the collected area returned.
    line.finish();
    return collector.FArea;
}

// ---------------------------------------------------------------------------
// TTwoDimensionBrushShape

bool TTwoDimensionBrushShape::isAlignedAngle(double angle) {
    // 360 is listed too, so an angle reported as a full turn counts as upright.
    for (const double aligned : {0.0, 90.0, 180.0, 270.0, 360.0})
        if (std::fabs(angle - aligned) <= brushshape::kBrushShapeEps) return true;
    return false;
}

void TTwoDimensionBrushShape::reset() {
    TBrushShape::reset();
    FWidth = 0;
    FHeight = 0;
    FAngle = 0.0F;
    FRotationCenter = TFloatPoint::asEmpty();
    FRotationTarget = TFloatPoint::asEmpty();
}

// An unchanged call returns early and leaves the angle as it was; otherwise the angle is
// recomputed from centre to target.
void TTwoDimensionBrushShape::setDimensions(int32_t width, int32_t height, const TFloatPoint& rotationCenter,
                                            const TFloatPoint& rotationTarget) {
    if (width == FWidth && height == FHeight && rotationCenter.equals(FRotationCenter, 1e-6) &&
        rotationTarget.equals(FRotationTarget, 1e-6))
        return;
    FWidth = width;
    FHeight = height;
    FRotationCenter = rotationCenter;
    FRotationTarget = rotationTarget;
    FAngle = static_cast<float>(TFloatPointMath::getAngle(rotationCenter, rotationTarget));
}

bool TTwoDimensionBrushShape::isQuarterTurned() const {
    // With the target on the centre there is no direction, so the shape counts as upright.
    if (FRotationCenter.equals(FRotationTarget, 1e-6)) return false;
    return std::fabs(double(FAngle) - 90.0) <= brushshape::kBrushShapeEps ||
           std::fabs(double(FAngle) - 270.0) <= brushshape::kBrushShapeEps;
}

// Reads the brush given by setBrush, not the one from the draw handler; without it no offset is
// used.
TFloatPoint TTwoDimensionBrushShape::getEvenSizeOffset() const {
    if (FBrush == nullptr) return TFloatPoint::from(0.0, 0.0);
    return TFloatPoint::from(FBrush->getWidth() % 2 == 0 ? 0.5 : 0.0,
                             FBrush->getHeight() % 2 == 0 ? 0.5 : 0.0);
}

void TTwoDimensionBrushShape::getAlignedSize(int32_t& w, int32_t& h) const {
    w = FWidth;
    h = FHeight;
    if (isQuarterTurned()) std::swap(w, h);
}

void TTwoDimensionBrushShape::prepare() {
    if (isAlignedAngle(double(FAngle)))
        calculateAlignedDots();
    else
        calculateRotatedDots();
}

// Two symmetry entries map the centre and the target separately, so the i-th copy gets the i-th
// image of both and keeps a matching turn. Only the dimensions and the two points are set on each
// copy.
template <class TShape>
std::vector<std::unique_ptr<TBrushShape>>
TTwoDimensionBrushShape::makeSymmetricShapes(const TSymmetry& symmetry) const {
    TMultiSymmetry multi(symmetry, 2);
    multi.getEntries()[0]->calculatePoints(FRotationCenter);
    multi.getEntries()[1]->calculatePoints(FRotationTarget);
    std::vector<std::unique_ptr<TBrushShape>> result;
    const int32_t count = symmetry.getTargetResultPointCount();
    for (int32_t i = 0; i < count; ++i) {
        auto shape = std::make_unique<TShape>();
        shape->setDimensions(FWidth, FHeight, multi.getEntries()[0]->getPoint(i),
                             multi.getEntries()[1]->getPoint(i));
        result.push_back(std::move(shape));
    }
    return result;
}

// ---------------------------------------------------------------------------
// TBrushOval / TBrushRectangle

namespace brushshape {

// Top-left is centre minus half the size plus the even offset, rounded: centre 10.5, width 4 and
// an even brush width give 10.5 - 2 + 0.5 = 9. The bounds take the calculator's content size, not
// w and h.
template <class TCalculator>
void placeAligned(TTwoDimensionBrushShape& shape, TCalculator& calculator, int32_t w, int32_t h,
                  TRectangle& bounds, TPoint& topLeft) {
    const TFloatPoint o = shape.getEvenSizeOffset();
    const TFloatPoint c = shape.getRotationCenter();
    topLeft = TPoint{roundHalfAway(c.Fx - double(w) / 2 + o.Fx), roundHalfAway(c.Fy - double(h) / 2 + o.Fy)};
    bounds = TRectangle::fromValues(topLeft, calculator.getContentArea().width,
                                    calculator.getContentArea().height);
}

} // namespace brushshape

std::vector<std::unique_ptr<TBrushShape>> TBrushOval::createSymmetricShapes(const TSymmetry& symmetry) const {
    return makeSymmetricShapes<TBrushOval>(symmetry);
}

// A quarter turn swaps width and height, so the upright calculator is enough.
void TBrushOval::calculateAlignedDots() {
    int32_t w = 0, h = 0;
    getAlignedSize(w, h);
    TOvalCalculator calculator;
    calculator.setSize(w, h);
    calculator.calculateDots();
    TPoint topLeft;
    brushshape::placeAligned(*this, calculator, w, h, FBoundingRectangle, topLeft);
    setDots(calculator.getDots(), calculator.getDotCount(), topLeft);
}

// The calculator's area is shifted so its measured rotation centre falls on this shape's centre,
// plus the even offset.
void TBrushOval::calculateRotatedDots() {
    TRotatedOvalCalculator calculator;
    calculator.setDimensions(FWidth, FHeight, FAngle);
    calculator.calculateDots();
    const TFloatPoint o = getEvenSizeOffset();
    const TFloatPoint m = calculator.measuredRotationCenter();
    TRectangle area = calculator.getOverallArea();
    area.move(brushshape::roundHalfAway(FRotationCenter.Fx - m.Fx + o.Fx),
              brushshape::roundHalfAway(FRotationCenter.Fy - m.Fy + o.Fy));
    FBoundingRectangle = area;
    setDots(calculator.getDots(), calculator.getDotCount(), area.getTopLeft());
}

std::vector<std::unique_ptr<TBrushShape>>
TBrushRectangle::createSymmetricShapes(const TSymmetry& symmetry) const {
    return makeSymmetricShapes<TBrushRectangle>(symmetry);
}

void TBrushRectangle::calculateAlignedDots() {
    int32_t w = 0, h = 0;
    getAlignedSize(w, h);
    TRectangleCalculator calculator;
    calculator.setSize(w, h);
    calculator.calculateDots();
    TPoint topLeft;
    brushshape::placeAligned(*this, calculator, w, h, FBoundingRectangle, topLeft);
    setDots(calculator.getDots(), calculator.getDotCount(), topLeft);
}

// Unlike the oval, this centres on half the content size rather than on a measured centre.
void TBrushRectangle::calculateRotatedDots() {
    TRotatedRectangleCalculator calculator;
    calculator.setDimensions(FWidth, FHeight, FAngle);
    calculator.calculateDots();
    const TFloatPoint o = getEvenSizeOffset();
    TRectangle area = calculator.getOverallArea();
    area.move(
        brushshape::roundHalfAway(FRotationCenter.Fx - double(calculator.getContentArea().width) / 2 + o.Fx),
        brushshape::roundHalfAway(FRotationCenter.Fy - double(calculator.getContentArea().height) / 2 +
                                  o.Fy));
    FBoundingRectangle = area;
    setDots(calculator.getDots(), calculator.getDotCount(), area.getTopLeft());
}

} // namespace qv
