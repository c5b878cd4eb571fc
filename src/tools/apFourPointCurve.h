#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/apLineSettings.h"
#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"
#include "tools/apAbstractBrushLine.h"
#include "tools/apPixelPerfectDrawProcessor.h"

namespace qv {

// A cubic Bezier curve through four control points, turned into a pixel
// path: S = sum over the three legs of (trunc(1.2 * leg length) + 1) samples
// at t = k / S for k = 1 .. S - 1 (t = 1 is not sampled), each joined to the
// path by a pixel line, with every L corner taken out while the path is
// built. The path is 8-connected and built once until a control point
// changes.
class TFourPointCurve {
public:
    // x, y, the curve and the index the dot is reported with.
    using TDotCallback =
        std::function<void(int32_t x, int32_t y, const TFourPointCurve& curve, int32_t dotIdx)>;

    TFourPointCurve();
    // P0 = first, P1 = P2 = P3 = last.
    TFourPointCurve(TPoint firstControlPoint, TPoint lastControlPoint);

    // Indexes 0 to 3 store the point and discard the path; others are ignored.
    void setControlPoint(int32_t dotIndex, TPoint dot);
    TPoint getControlPoint(int32_t dotIndex) const { return FControlPoints[size_t(dotIndex & 3)]; }
    void setDottingSettings(const TDottingSettings& value) { FDottingSettings = value; }

    // The samples S of the control points.
    int64_t getSampleCount() const;
    // The pixel path, built on first use.
    const std::vector<TPoint>& getDots();
    int32_t getDotCount() { return int32_t(getDots().size()); }
    // Reports the dots by the dotting mode: every dot (its index); dot 0 and
    // each dot at least n away from the last one reported (its index); or n
    // dots spread evenly from the first to the last (index 0 .. n - 1).
    void process(const TDotCallback& callback);
    // The rectangle covering the four control points.
    TRectangle getArea() const;

private:
    void calculate();

    std::array<TPoint, 4> FControlPoints{};
    // Grows as the path is built: pixel lines between samples may add more
    // dots than there are samples.
    std::vector<TPoint> FDots;
    bool FCalculated = false;
    TDottingSettings FDottingSettings;
    TPixelPerfectDrawProcessor FPixelPerfectDrawProcessor;
};

// The brush line along a curve from the start to the end position bent
// toward the curving position (brush top-left positions): P0 = start,
// P1 = curving position, P2 = P3 = end.
class TBrushCurve : public TAbstractBrushLine {
public:
    void setPositions(TPoint startPosition, TPoint endPosition, TPoint curvingPosition) {
        FStartPosition = startPosition;
        FEndPosition = endPosition;
        FCurvingPosition = curvingPosition;
    }
    void draw() override;
    void draw(TPoint startPosition, TPoint endPosition, TPoint curvingPosition) {
        setPositions(startPosition, endPosition, curvingPosition);
        draw();
    }

private:
    TPoint FStartPosition;
    TPoint FEndPosition;
    TPoint FCurvingPosition;
};

} // namespace qv
