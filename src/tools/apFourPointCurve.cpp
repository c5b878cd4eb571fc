/*
 * Rasterises a cubic Bézier curve from four control points into a chain of 8-connected pixels. The
 * chain is cached in FDots until a control point changes. A pixel-perfect processor sees each new
 * dot and can pull out a corner dot through its revert callback. process then hands the dots to a
 * callback, either all of them, those at least n pixels apart, or n spread evenly.
 */
#include "tools/apFourPointCurve.h"

#include <algorithm>
#include <cmath>

#include "core/apLine.h"

namespace qv {

namespace fourpointcurve {

// More samples than any canvas can need; keeps hostile control points from
// turning into an endless walk.
constexpr int64_t kMaxSamples = int64_t(1) << 24;

// Euclidean distance in double, so large coordinates cannot overflow int32.
double legLength(TPoint a, TPoint b) {
    return std::hypot(double(b.x) - double(a.x), double(b.y) - double(a.y));
}

// Clamped before the cast, so a sample beyond int32 becomes INT32_MIN or INT32_MAX instead of
// undefined.
int32_t roundToPixel(double value) {
    return int32_t(std::clamp(std::round(value), double(INT32_MIN), double(INT32_MAX)));
}

} // namespace fourpointcurve

TFourPointCurve::TFourPointCurve() {
    // The processor reports a corner dot just after the dot past it was added, so the corner sits
    // second to last and the newest dot takes its slot.
    FPixelPerfectDrawProcessor.setOnPixelPerfectDrawRevertPixel([this](TPoint position) {
        // Taken out: the corner is the second-to-last dot; the last one moves
        // into its place.
        if (FDots.size() >= 2 && FDots[FDots.size() - 2] == position) {
            FDots[FDots.size() - 2] = FDots.back();
            FDots.pop_back();
        }
    });
}

TFourPointCurve::TFourPointCurve(TPoint firstControlPoint, TPoint lastControlPoint) : TFourPointCurve() {
    // Three control points at the end make a straight line until setControlPoint bends it.
    FControlPoints = {firstControlPoint, lastControlPoint, lastControlPoint, lastControlPoint};
}

void TFourPointCurve::setControlPoint(int32_t dotIndex, TPoint dot) {
    if (dotIndex < 0 || dotIndex > 3) return;
    FControlPoints[size_t(dotIndex)] = dot;
    // Clearing FCalculated makes the next getDots recalculate.
    FDots.clear();
    FCalculated = false;
}

// Each leg adds trunc(length * 1.2) + 1. Example: legs of 10, 0 and 0 give 13 + 1 + 1 = 15
// samples, so t moves in steps of 1/15.
int64_t TFourPointCurve::getSampleCount() const {
    int64_t samples = 0;
    for (size_t i = 0; i < 3; ++i) {
        const double length = fourpointcurve::legLength(FControlPoints[i], FControlPoints[i + 1]);
        samples += int64_t(std::min(std::trunc(length * 1.2), double(fourpointcurve::kMaxSamples))) + 1;
    }
    return std::min(samples, fourpointcurve::kMaxSamples);
}

TRectangle TFourPointCurve::getArea() const {
    TRectangle area = TRectangle::fromPoints(FControlPoints[0], FControlPoints[1]);
    area.include(TRectangle::fromPoints(FControlPoints[2], FControlPoints[3]));
    return area;
}

const std::vector<TPoint>& TFourPointCurve::getDots() {
    if (!FCalculated) calculate();
    return FDots;
}

void TFourPointCurve::calculate() {
    const int64_t samples = getSampleCount();
    FDots.clear();
    FPixelPerfectDrawProcessor.reset();
    const TPoint p0 = FControlPoints[0];
    const TPoint p1 = FControlPoints[1];
    const TPoint p2 = FControlPoints[2];
    const TPoint p3 = FControlPoints[3];
    FDots.push_back(p0);
    FPixelPerfectDrawProcessor.processPixel(p0);
    const double step = 1.0 / double(samples);
    double t = 0.0;
    TLine line(p0, p0);
    // Samples run from k = 1 to samples - 1; between two samples TLine fills the gap, so the dots
    // stay connected however far apart the samples fall.
    for (int64_t k = 1; k < samples; ++k) {
        t += step;
        const double u = 1.0 - t;
        const double a = u * u * u;
        const double b = 3.0 * t * u * u;
        const double c = 3.0 * t * t * u;
        const double d = t * t * t;
        const TPoint sample{fourpointcurve::roundToPixel(a * p0.x + b * p1.x + c * p2.x + d * p3.x),
                            fourpointcurve::roundToPixel(a * p0.y + b * p1.y + c * p2.y + d * p3.y)};
        // A sample that rounds to the last dot adds nothing; TLine would only repeat it.
        if (sample == FDots.back()) continue;
        line.setFirstLastDot(FDots.back(), sample);
        line.process([this](int32_t x, int32_t y, const TLine&, int32_t) {
            const TPoint dot{x, y};
            if (dot == FDots.back()) return;
            FDots.push_back(dot);
            FPixelPerfectDrawProcessor.processPixel(dot);
        });
    }
    FCalculated = true;
}

void TFourPointCurve::process(const TDotCallback& callback) {
    const std::vector<TPoint>& dots = getDots();
    // calculate left the processor in its end state; each process pass starts it afresh.
    FPixelPerfectDrawProcessor.reset();
    if (dots.empty() || !callback) return;
    const int32_t count = int32_t(dots.size());
    switch (FDottingSettings.mode) {
    case TDotMode::DContinous:
        for (int32_t i = 0; i < count; ++i)
            callback(dots[size_t(i)].x, dots[size_t(i)].y, *this, i);
        break;
    case TDotMode::DNthPixel: {
        TPoint last = dots.front();
        callback(last.x, last.y, *this, 0);
        for (int32_t i = 1; i < count; ++i) {
            const TPoint dot = dots[size_t(i)];
            // Distance is measured from the last emitted dot, not from the previous one. With n =
            // 3, dots one pixel apart are emitted about every third dot.
            if (std::hypot(double(dot.x) - last.x, double(dot.y) - last.y) < double(FDottingSettings.n))
                continue;
            callback(dot.x, dot.y, *this, i);
            last = dot;
        }
        break;
    }
    case TDotMode::DNDots: {
        // Fewer than two dots cannot span the path; the options offer 2 .. 256.
        const int32_t n = std::max(FDottingSettings.n, 2);
        for (int32_t k = 0; k < n; ++k) {
            // Example: n = 3 over 11 dots picks indices 0, 5 and 10; the clamp guards against
            // rounding past the ends.
            const int32_t index = int32_t(std::round(double(k) / double(n - 1) * double(count - 1)));
            const TPoint dot = dots[size_t(std::clamp(index, 0, count - 1))];
            callback(dot.x, dot.y, *this, k);
        }
        break;
    }
    }
}

void TBrushCurve::draw() {
    TFourPointCurve curve(FStartPosition, FEndPosition);
    curve.setDottingSettings(FLineSettings.dottingSettings);
    // Only control point 1 bends the curve; points 2 and 3 stay at the end position.
    curve.setControlPoint(1, FCurvingPosition);
    const int32_t dotCount = curve.getDotCount();
    curve.process([this, dotCount](int32_t x, int32_t y, const TFourPointCurve&, int32_t dotIdx) {
        processDot(TPoint{x, y}, dotIdx, dotCount);
    });
}

} // namespace qv
