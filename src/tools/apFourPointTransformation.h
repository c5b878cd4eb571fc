#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/apMath2d.h"
#include "core/apPolygon.h"
#include "core/apRectangle.h"
#include "events/apAppEventQueue.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// The geometry of a free transformation: a source rectangle of pixels mapped
// onto the quadrilateral of four corner handles in project coordinates, the
// four edge centres between them and a reference point (the centre of
// rotation, flipping and centre scaling), which may be docked to a handle or
// to the centre. It holds no pixels.
//
// Every corner write goes through setPosition, so that the edge centres and a
// docked reference point follow. An edit whose result would hold a
// non-finite position (parallel lines that do not cross, a scale about a
// corner on an axis) leaves the transformation as it was.
class TFourPointTransformation {
public:
    // Corners are the odd values in clockwise screen order from the top
    // left; each even value is the centre of the edge between its neighbours.
    enum class THandleType : uint8_t {
        hetNone,
        hetTopLeft,
        hetTopCenter,
        hetTopRight,
        hetRightCenter,
        hetBottomRight,
        hetBottomCenter,
        hetBottomLeft,
        hetLeftCenter,
        hetReferencePoint
    };
    using THandleTypeSet = TEnumSet<THandleType>;

    // The 3 x 3 grid of docks in reading order.
    enum class TReferencePointDock : uint8_t {
        rpdNone,
        rpdTopLeft,
        rpdTopCenter,
        rpdTopRight,
        rpdLeftCenter,
        rpdCenter,
        rpdRightCenter,
        rpdBottomLeft,
        rpdBottomCenter,
        rpdBottomRight
    };

    TFourPointTransformation() = default;
    TFourPointTransformation(const TFourPointTransformation&) = delete;
    TFourPointTransformation& operator=(const TFourPointTransformation&) = delete;

    // Handle neighbourhood; hetNone and hetReferencePoint give themselves.
    static THandleType getCwCornerHandle(THandleType handle);
    static THandleType getCcwCornerHandle(THandleType handle);
    static THandleType getCwEdgeCenterHandle(THandleType handle);
    static THandleType getCcwEdgeCenterHandle(THandleType handle);
    static THandleType getOppositeHandle(THandleType handle);
    static bool isCornerHandle(THandleType handle);
    static bool isEdgeHandle(THandleType handle);
    // The handle whose position a dock takes: hetNone for rpdNone and
    // rpdCenter; and back (hetNone and hetReferencePoint give rpdNone).
    static THandleType getDockHandle(TReferencePointDock dock);
    static TReferencePointDock getHandleDock(THandleType handle);
    // The name of the enumeration value ("hetTopLeft"), and back (hetNone
    // for an unknown name).
    static const char* getHandleTypeName(THandleType handle);
    static THandleType handleTypeFromName(const std::string& name);

    // Lifecycle
    // Clears every handle and the source size; the initial top-left becomes
    // the empty point. Dock and relative flag stay.
    void reset();
    void initialize(const TFloatPoint& topLeftPosition, TPoint sourceSize, TPoint targetSize);
    void setArea(const TRectangle& area);
    // Handles, dock, source size and initial top-left; not the relative flag.
    void assign(const TFourPointTransformation& other);
    // No handle stored.
    bool isEmpty() const;

    TPoint getSourceSize() const { return FSourceAreaSize; }
    void setSourceSize(TPoint size) { FSourceAreaSize = size; }
    void resizeSource(TPoint size) { FSourceAreaSize = size; }
    TFloatPoint getInitialTopLeftPosition() const { return FInitialTopLeftPosition; }
    TReferencePointDock getReferencePointDock() const { return FReferencePointDock; }
    bool getRelativeReferencePoint() const { return FRelativeReferencePoint; }
    void setRelativeReferencePoint(bool value) { FRelativeReferencePoint = value; }

    // A handle never stored reads (0, 0).
    TFloatPoint getPosition(THandleType handle) const;
    // The reference point is stored keeping its dock; a corner also moves the
    // edge centres and a docked reference point.
    void setPosition(THandleType handle, const TFloatPoint& position);
    void updateExtraHandles();
    // Stores the point. A snap distance of zero keeps the dock; else the
    // point docks to the centre when nearer than the distance, or to the
    // first handle within it, or undocks (always for a negative distance).
    void setReferencePoint(const TFloatPoint& position, double snapDistance);
    // Docks and moves the reference point onto the dock (rpdNone: stays).
    void setReferencePoint(TReferencePointDock dock);

    // Comparisons (positions within 1e-6)
    bool equals(const TFourPointTransformation& other) const;
    bool isCornersDifferent(const TFourPointTransformation& other, bool ignoreFraction) const;
    bool isObjectCenterChangeOnly(const TFourPointTransformation& other) const;
    // The floored corners of other are those of this one moved by one
    // integer offset (zero included).
    bool isIntTranslationOnly(const TFourPointTransformation& other) const;
    // The corners lie where initialize put them.
    bool isInitial() const;
    bool isRotationOnly() const;
    bool isHorizontallyFlipped() const;
    bool isVerticallyFlipped() const;
    bool isFlipped() const;

    // Geometric queries
    // The crossing of the lines between opposite edge centres; the mean of
    // the corners when they do not cross (a collapsed quadrilateral).
    TFloatPoint getEdgeCenterDiagonalsCrossPoint() const;
    TLine2 getCcwEdge(THandleType handle) const;
    TLine2 getCwEdge(THandleType handle) const;
    TLine2 getDiagonalEdge(THandleType handle) const;
    // The edge the handle lies on or starts; a collapsed edge becomes a line
    // of length 0.001 in the direction of that edge in the unrotated rectangle.
    TLine2 getEdge(THandleType handle) const;
    TFloatPoint getTargetAreaTopLeft() const;
    TFloatPoint getTargetAreaBottomRight() const;
    // The pixels from the floored smallest to the floored largest corner
    // coordinates; clamped to the 32-bit range.
    TRectangle getTargetArea() const;
    double getMinX() const;
    double getMaxX() const;
    std::unique_ptr<TPolygon2d> getRectanglePolygon() const;
    bool isInArea(const TFloatPoint& position) const;
    double getHorizontalEdgeDistance() const;
    double getVerticalEdgeDistance() const;
    double getMaxVerticalEdgeLength() const;
    double getMaxHorizontalEdgeLength() const;
    TLine2 getVerticalAxis() const;
    TLine2 getHorizontalAxis() const;
    TLine2 getPerpendicularFromVerticalAxis(const TFloatPoint& position) const;
    TLine2 getPerpendicularFromHorizontalAxis(const TFloatPoint& position) const;
    TFloatPoint getNeighbourEdgesCenterOrthogonalsCrossPoint(THandleType handle) const;
    // The foot of the position on the nearest of the lines through the
    // centre at 0, 45, 90 and 135 degrees (ties keep the smaller angle).
    TFloatPoint getNearestPointOnLinesFromCenter(const TFloatPoint& position) const;
    TFloatPoint getScaledToCenterPoint(const TFloatPoint& position, double xScale, double yScale) const;
    TFloatPoint getRightEdgeCenter() const { return getPosition(THandleType::hetRightCenter); }
    double getBottomEdgeRotationAngle() const;
    double getRotationAngleToRightEdgeCenter(const TFloatPoint& rotationCenter) const;
    double getRotationAngleToRightEdgeCenter() const;
    // The first of the handles 1 to 8 nearer than the snap distance.
    THandleType getNearestSizeHandle(const TFloatPoint& position, double snapDistance) const;

    // Edits about the reference point and of the whole object
    void rotate(double degree);
    void flipHorizontal();
    void flipVertical();
    // An undocked reference point moves along when the relative flag is set.
    void moveCorners(const TFloatPoint& distance);
    void realign(const TFloatPoint& topLeft);
    void snapCornersToMiddles();
    // A coordinate that moved by at most half a pixel from the previous
    // state returns there; the others go to their pixel middles.
    void snapCornersToMiddles(const TFourPointTransformation& previousState);

    // Corner moves
    void moveCornerPointFreely(THandleType handle, const TFloatPoint& targetPosition);
    void moveCornerPointScaling(THandleType handle, const TFloatPoint& targetPosition);
    void moveCornerPointProportionalScaling(THandleType handle, const TFloatPoint& targetPosition);
    void moveCornerPointOnNearesNeibourEdge(THandleType handle, const TFloatPoint& targetPosition);
    void moveCornerPointDiagonalInverted(THandleType handle, const TFloatPoint& targetPosition);
    // Unchanged while the corner lies on an axis through the reference point.
    void moveCornerPointCenterScaled(THandleType handle, const TFloatPoint& targetPosition,
                                     bool lockToMaxScale);
    void moveCornerPointEdgeSymmetric(THandleType handle, const TFloatPoint& targetPosition);

    // Edge moves
    void moveEdgeOnDiagonal(THandleType handle, const TFloatPoint& targetPosition);
    void moveEdgesCenterPointScaled(THandleType handle, const TFloatPoint& targetPosition);
    void moveEdgeCenterFreely(THandleType handle, const TFloatPoint& targetPosition, bool mirrorOpposite);
    void moveEdgeCenterOnEdge(THandleType handle, const TFloatPoint& targetPosition, bool mirrorOpposite);

    // Every stored handle has finite coordinates.
    bool isFinite() const;

private:
    static constexpr size_t kHandleCount = 10;

    // Keeps the state before an edit and puts it back when the edit left a
    // non-finite position.
    class TEditGuard;

    void placeCorners(const TFloatPoint& topLeft, TPoint size);
    TFloatPoint getDockPosition(TReferencePointDock dock) const;
    void moveEdgeOnDiagonalUnguarded(THandleType handle, const TFloatPoint& targetPosition);
    void moveEdgeCenterFreelyUnguarded(THandleType handle, const TFloatPoint& targetPosition);
    void moveEdgeCenterOnEdgeUnguarded(THandleType handle, const TFloatPoint& targetPosition);

    TPoint FSourceAreaSize{0, 0};
    std::array<TFloatPoint, kHandleCount> FHandles{};
    std::array<bool, kHandleCount> FStored{};
    TFloatPoint FInitialTopLeftPosition{0.0, 0.0};
    TReferencePointDock FReferencePointDock = TReferencePointDock::rpdCenter;
    bool FRelativeReferencePoint = false;
};

} // namespace qv
