#pragma once

// The pixel path of a bent line written from its rule alone, for tests that
// compare what the curve tool paints: a cubic Bezier curve (P0 start,
// P1 curving point, P2 = P3 end) sampled at S = sum over the legs of
// (trunc(1.2 * leg) + 1) steps of t = 1 / S for k = 1 .. S - 1, each
// coordinate rounded half away from zero; consecutive samples joined by
// straight pixel lines (one dot per step of the longer axis, the shorter
// coordinate rounded with halves toward the end), and an L corner (the
// middle of three dots touching both neighbours orthogonally while they
// touch diagonally) taken out as soon as it appears.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/apPlatformTypes.h"

namespace qvtest {

inline bool referenceIsLCorner(qv::TPoint a, qv::TPoint m, qv::TPoint c) {
    const bool am = std::abs(a.x - m.x) + std::abs(a.y - m.y) == 1;
    const bool mc = std::abs(m.x - c.x) + std::abs(m.y - c.y) == 1;
    return am && mc && std::abs(a.x - c.x) == 1 && std::abs(a.y - c.y) == 1;
}

// The dots of a straight pixel line from a to b in walking order.
inline std::vector<qv::TPoint> referenceLineDots(qv::TPoint a, qv::TPoint b) {
    const int64_t dx = int64_t(b.x) - a.x;
    const int64_t dy = int64_t(b.y) - a.y;
    const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    if (steps == 0) return {a};
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    std::vector<qv::TPoint> dots;
    for (int64_t i = 0; i <= steps; ++i) {
        const int64_t major = i * ((xMajor ? dx : dy) < 0 ? -1 : 1);
        const int64_t minorDiff = xMajor ? dy : dx;
        const int64_t offset = (2 * i * std::llabs(minorDiff) + steps) / (2 * steps);
        const int64_t minor = minorDiff < 0 ? -offset : offset;
        if (xMajor)
            dots.push_back(qv::TPoint{int32_t(a.x + major), int32_t(a.y + minor)});
        else
            dots.push_back(qv::TPoint{int32_t(a.x + minor), int32_t(a.y + major)});
    }
    return dots;
}

inline std::vector<qv::TPoint> referenceCurvePath(qv::TPoint start, qv::TPoint curving, qv::TPoint end) {
    const qv::TPoint p[4] = {start, curving, end, end};
    int64_t samples = 0;
    for (int i = 0; i < 3; ++i)
        samples +=
            int64_t(std::trunc(1.2 * std::hypot(double(p[i + 1].x - p[i].x), double(p[i + 1].y - p[i].y)))) +
            1;
    std::vector<qv::TPoint> path{start};
    auto push = [&](qv::TPoint dot) {
        if (dot == path.back()) return;
        path.push_back(dot);
        const size_t n = path.size();
        if (n >= 3 && referenceIsLCorner(path[n - 3], path[n - 2], path[n - 1])) path.erase(path.end() - 2);
    };
    double t = 0;
    for (int64_t k = 1; k < samples; ++k) {
        t += 1.0 / double(samples);
        const double u = 1 - t;
        auto at = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
            return int32_t(std::round(u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d));
        };
        const qv::TPoint sample{at(p[0].x, p[1].x, p[2].x, p[3].x), at(p[0].y, p[1].y, p[2].y, p[3].y)};
        if (sample == path.back()) continue;
        for (const qv::TPoint& dot : referenceLineDots(path.back(), sample))
            push(dot);
    }
    return path;
}

} // namespace qvtest
