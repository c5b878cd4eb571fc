#pragma once

#include <cstdint>
#include <vector>

#include "core/apMath2d.h"
#include "core/apMath3d.h"

namespace qv {

class TBitmapBrush;

// The focal length of the 3D brush animation (50 .. 500; 500 at start).
// Not kept in the settings.
int32_t getFocalLength3d();
void setFocalLength3d(int32_t value);

// The brush as a flat rectangle in space, after projection onto the picture.
struct TBrush2dPos {
    TFloatPoint topLeft, topRight, bottomRight, bottomLeft, center, centerFrontDirection;

    // From centred coordinates with y up to frame pixels.
    static TFloatPoint toFramePosition(const TFloatPoint& position, const TFloatPoint& frameCenter);
    TBrush2dPos toFramePositions(const TFloatPoint& frameCenter) const;
};

// The brush as a flat rectangle in space: four corners, its centre and a
// marker in front of the centre that shows which way it faces.
struct TBrush3dPos {
    TPoint3 topLeft, topRight, bottomRight, bottomLeft, center, centerFrontDirection;

    // The rectangle of that size centred on the origin (exact halves).
    static TBrush3dPos from(double width, double height);
    // The rectangle of a brush of that size in pixel-inclusive corners: the
    // right and bottom corners lie on the last pixel.
    static TBrush3dPos fromPixels(int32_t width, int32_t height);
    // Centre and front marker from the corners.
    void update();
    void translate(const TPoint3& translation);
    void rotate(const TPoint3& rotation);
    // True when a corner lies in front of the viewer's plane.
    bool isVisible() const;
    TBrush2dPos to2d() const;

    // The quad placed by a pose: turned by rotation about the handle point
    // (handle is relative to the quad's centre, y up), then moved by
    // position - handle, so that for a quad centred on the origin the handle
    // lands on position.
    TBrush3dPos posed(const TPoint3& position, const TPoint3& rotation, const TPoint3& handle) const;
};

// One line of a pose's wire frame, in box pixels, with its RGB colour.
struct TWireFrameLine {
    TPoint from, to;
    uint32_t rgb = 0;
    bool operator==(const TWireFrameLine&) const = default;
};

// The wire frame of a pose in a box of that size over a project of that
// size: nothing when the quad is not visible; else the upper edges white,
// the others and both diagonals cyan, and the facing marker white.
std::vector<TWireFrameLine> wireFrameLines(const TBrush3dPos& pose, int32_t boxWidth, int32_t boxHeight,
                                           int32_t projectWidth, int32_t projectHeight);

enum class TMotion3d { mLinear, mAccelerate, mDecelerate };

// The step frame i (from 0) of a rendering of s steps takes: 0 when s <= 1,
// i for linear motion, else the eased step truncated to a whole one.
int32_t motionStep3d(TMotion3d motion, int32_t i, int32_t s);
// The way along the preview's frames at k of d (0 .. d), with b steps.
double previewMotion3d(TMotion3d motion, int32_t k, int32_t b, int32_t d);

// The handle of the brush relative to its centre, y up, in whole pixels.
TPoint3 brushHandle3dOf(const TBitmapBrush& brush);

} // namespace qv
