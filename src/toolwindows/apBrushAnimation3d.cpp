/*
 * Provides the geometry of the 3D brush animation. A brush is a flat quad built around the origin
 * with y up. posed turns it about its handle and moves it, and to2d projects it with the focal
 * length stored in this file. wireFrameLines then scales the projection into a preview box as
 * coloured lines. motionStep3d and previewMotion3d map a step index to an eased step or distance.
 * The focal length is one shared value read by isVisible and to2d, so each setFocalLength3d call
 * affects every later projection.
 */
#include "toolwindows/apBrushAnimation3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace {

// The value starts at 500. setFocalLength3d is its only writer in this file, and it keeps the
// value within 50..500.
int32_t gFocalLength3d = 500;

// Converts degrees to radians, because std::sin expects radians.
double sinDegrees3d(double degrees) {
    return std::sin(degrees * std::numbers::pi / 180.0);
}

} // namespace

int32_t getFocalLength3d() {
    return gFocalLength3d;
}

void setFocalLength3d(int32_t value) {
    gFocalLength3d = std::clamp(value, 50, 500);
}

TFloatPoint TBrush2dPos::toFramePosition(const TFloatPoint& position, const TFloatPoint& frameCenter) {
    // Adds the x offset and flips y downward. For example, (10, 20) around the centre (160, 100)
    // maps to (170, 80).
    return TFloatPoint::from(position.Fx + frameCenter.Fx, frameCenter.Fy - position.Fy);
}

TBrush2dPos TBrush2dPos::toFramePositions(const TFloatPoint& frameCenter) const {
    return TBrush2dPos{
        toFramePosition(topLeft, frameCenter),     toFramePosition(topRight, frameCenter),
        toFramePosition(bottomRight, frameCenter), toFramePosition(bottomLeft, frameCenter),
        toFramePosition(center, frameCenter),      toFramePosition(centerFrontDirection, frameCenter)};
}

TBrush3dPos TBrush3dPos::from(double width, double height) {
    TBrush3dPos quad;
    // The corners lie at exact halves. from(4, 2) puts them at x = ±2 and y = ±1, so the centre is
    // the origin.
    quad.topLeft = TPoint3{-width / 2, height / 2, 0};
    quad.topRight = TPoint3{width / 2, height / 2, 0};
    quad.bottomRight = TPoint3{width / 2, -height / 2, 0};
    quad.bottomLeft = TPoint3{-width / 2, -height / 2, 0};
    quad.update();
    return quad;
}

TBrush3dPos TBrush3dPos::fromPixels(int32_t width, int32_t height) {
    const double left = -double(width) / 2;
    const double top = double(height) / 2;
    TBrush3dPos quad;
    quad.topLeft = TPoint3{left, top, 0};
    // The right and bottom corners lie on the last pixel, not beyond it. fromPixels(4, 2) gives
    // left -2, right 1, top 1 and bottom 0, so the centre falls at (-0.5, 0.5).
    quad.topRight = TPoint3{left + width - 1, top, 0};
    quad.bottomRight = TPoint3{left + width - 1, top - height + 1, 0};
    quad.bottomLeft = TPoint3{left, top - height + 1, 0};
    quad.update();
    return quad;
}

void TBrush3dPos::update() {
    // The centre comes from the x of the top edge, the y of the left edge and the z of the
    // top-left corner. This only holds for an axis-aligned quad; both builders call update right
    // after setting the corners.
    center = TPoint3{(topLeft.x + topRight.x) / 2, (topLeft.y + bottomLeft.y) / 2, topLeft.z};
    // The marker sits a fifth of the diagonal in front of the centre, toward negative z where the
    // viewer is. A 300 by 400 quad has a diagonal of 500, so the marker sits 100 in front.
    const double diagonal = std::sqrt((topLeft.x - bottomRight.x) * (topLeft.x - bottomRight.x) +
                                      (topLeft.y - bottomRight.y) * (topLeft.y - bottomRight.y));
    centerFrontDirection = TPoint3{center.x, center.y, center.z - diagonal / 5};
}

void TBrush3dPos::translate(const TPoint3& translation) {
    // All six points move together, so the centre and the marker stay matched to the corners.
    for (TPoint3* p : {&topLeft, &topRight, &bottomRight, &bottomLeft, &center, &centerFrontDirection})
        *p = p->translate(translation);
}

void TBrush3dPos::rotate(const TPoint3& rotation) {
    // Every point is turned by the same rotation in place, which keeps the front marker pointing
    // the way the face turns.
    for (TPoint3* p : {&topLeft, &topRight, &bottomRight, &bottomLeft, &center, &centerFrontDirection})
        rotatePointDegrees(*p, rotation);
}

bool TBrush3dPos::isVisible() const {
    // The viewer stands at z = -focal. With the start value of 500, a quad whose four corners all
    // lie at z ≤ -500 counts as hidden.
    const double viewer = -double(getFocalLength3d());
    return topLeft.z > viewer || topRight.z > viewer || bottomRight.z > viewer || bottomLeft.z > viewer;
}

TBrush2dPos TBrush3dPos::to2d() const {
    const int32_t f = getFocalLength3d();
    return TBrush2dPos{topLeft.to2d(f),    topRight.to2d(f), bottomRight.to2d(f),
                       bottomLeft.to2d(f), center.to2d(f),   centerFrontDirection.to2d(f)};
}

TBrush3dPos TBrush3dPos::posed(const TPoint3& position, const TPoint3& rotation,
                               const TPoint3& handle) const {
    // The quad turns about its handle point (the centre moved by the
    // handle); then the handle goes to the position. A quad centred on the
    // origin therefore has its handle exactly on the position; the pixel
    // quad, whose centre lies half a pixel off, keeps its pixel alignment.
    const TPoint3 pivot = center.add(handle);
    TBrush3dPos quad = *this;
    quad.translate(pivot.negate());
    quad.rotate(rotation);
    quad.translate(pivot);
    // For example, with position (10, 0, 0), handle (-2, 1, 0) and no rotation, the quad moves by
    // (12, -1, 0), so the top-left corner (-2, 1) lands on (10, 0).
    quad.translate(position.subtract(handle));
    return quad;
}

std::vector<TWireFrameLine> wireFrameLines(const TBrush3dPos& pose, int32_t boxWidth, int32_t boxHeight,
                                           int32_t projectWidth, int32_t projectHeight) {
    std::vector<TWireFrameLine> lines;
    // A project size of zero or less returns no lines, which also avoids dividing by it below.
    if (!pose.isVisible() || projectWidth <= 0 || projectHeight <= 0) return lines;
    const double scaleX = double(boxWidth) / projectWidth;
    const double scaleY = double(boxHeight) / projectHeight;
    const TBrush2dPos flat = pose.to2d();
    // Maps centred, y-up coordinates into box pixels, flooring so that fractions below zero round
    // down. A 100 by 80 box over a 200 by 160 project gives a scale of 0.5, so the point (20, 10)
    // lands at (60, 35).
    auto box = [&](const TFloatPoint& p) {
        return TPoint{int32_t(std::floor(p.Fx * scaleX + boxWidth / 2.0)),
                      int32_t(std::floor(-p.Fy * scaleY + boxHeight / 2.0))};
    };
    constexpr uint32_t kWhite = 0xFFFFFF;
    constexpr uint32_t kCyan = 0x00FFFF;
    const TPoint tl = box(flat.topLeft), tr = box(flat.topRight), br = box(flat.bottomRight),
                 bl = box(flat.bottomLeft);
    // The edges run round tl → tr → br → bl → tl, then the two diagonals follow, and last comes
    // the line from the centre to the facing marker.
    lines.push_back({tl, tr, kWhite});
    lines.push_back({tr, br, kWhite});
    lines.push_back({br, bl, kCyan});
    lines.push_back({bl, tl, kCyan});
    lines.push_back({tl, br, kCyan});
    lines.push_back({tr, bl, kCyan});
    lines.push_back({box(flat.center), box(flat.centerFrontDirection), kWhite});
    return lines;
}

int32_t motionStep3d(TMotion3d motion, int32_t i, int32_t s) {
    // One step or fewer returns 0, which avoids dividing by s.
    if (s <= 1) return 0;
    switch (motion) {
    case TMotion3d::mLinear:
        return i;
    case TMotion3d::mAccelerate:
        // A quarter sine wave shifted down starts slowly. With s = 10 and i = 5, 10·sin(-45°) + 10
        // = 2.93, truncated to 2; i = 0 gives 0 and i = 10 gives 10.
        return int32_t(std::trunc(s * sinDegrees3d(90.0 * i / s - 90.0) + s));
    case TMotion3d::mDecelerate:
        // A quarter sine wave from 0° starts fast. With s = 10 and i = 5, 10·sin(45°) = 7.07,
        // truncated to 7.
        return int32_t(std::trunc(s * sinDegrees3d(90.0 * i / s)));
    }
    // Reached only for a value outside the three enumerators, which is then treated as linear.
    return i;
}

double previewMotion3d(TMotion3d motion, int32_t k, int32_t b, int32_t d) {
    // Zero or negative steps give 0, which avoids dividing by b.
    if (b <= 0) return 0.0;
    switch (motion) {
    case TMotion3d::mLinear:
        // For example, k = 3, b = 10 and d = 200 give 60. Unlike motionStep3d, nothing is
        // truncated, so the preview moves smoothly.
        return double(k) / b * d;
    case TMotion3d::mAccelerate:
        return d * sinDegrees3d(90.0 * k / b - 90.0) + d;
    case TMotion3d::mDecelerate:
        return d * sinDegrees3d(90.0 * k / b);
    }
    return 0.0;
}

TPoint3 brushHandle3dOf(const TBitmapBrush& brush) {
    const int32_t w = brush.getWidth();
    const int32_t h = brush.getHeight();
    switch (brush.handle.handleType) {
    case TBrushHandleType::bhtTopLeft:
        // Halves use integer division, so odd sizes round toward zero. A 5 by 5 brush puts the
        // top-left handle at (-2, 2).
        return TPoint3{double(-(w / 2)), double(h / 2), 0};
    case TBrushHandleType::bhtCenter:
        return TPoint3{};
    case TBrushHandleType::bhtBottomRight:
        return TPoint3{double(w / 2), double(-(h / 2)), 0};
    case TBrushHandleType::bhtCustom:
        // The custom offset is used exactly as stored, with no sign change and no halving.
        return TPoint3{double(brush.handle.customCenterOffset.x), double(brush.handle.customCenterOffset.y),
                       0};
    case TBrushHandleType::bhtTopRight:
        return TPoint3{double(w / 2), double(h / 2), 0};
    case TBrushHandleType::bhtBottomLeft:
        return TPoint3{double(-(w / 2)), double(-(h / 2)), 0};
    }
    // Reached only for a handle type outside the enumerators, which then acts like the centre.
    return TPoint3{};
}

} // namespace qv
