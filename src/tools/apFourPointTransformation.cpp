/*
 * Keeps a quadrilateral in floating-point coordinates as four corner handles, four edge-centre
 * handles and a reference point, and edits it by dragging a corner or an edge centre under one of
 * several constraint modes, or by rotating, flipping or moving the whole shape. Corners are the
 * primary state: each corner write through setPosition re-derives the edge centres from the
 * corners and, while the reference point is docked, moves the reference point onto its dock. The
 * whole-object and handle-drag edits run under a TEditGuard, which snapshots the handles, stored
 * flags and dock and restores them if the edit leaves any stored handle non-finite. Neighbour
 * tables map any handle to the corners and edge centres beside it clockwise or counterclockwise.
 * The edge, diagonal and cross-point queries built on those tables feed both the edits and the
 * comparisons against another transformation.
 */
#include "tools/apFourPointTransformation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/apMath.h"

namespace qv {

namespace fourPointGeometry {

using THandle = TFourPointTransformation::THandleType;
using TDock = TFourPointTransformation::TReferencePointDock;

// Tolerance for the position comparisons below, and the minimum corner-to-axis distance accepted
// by moveCornerPointCenterScaled.
constexpr double kPositionPrecision = apMath::kDefaultPrecision;
// The corners in handle-value order, used where the visiting order cannot change the result: sums,
// min/max folds and per-corner comparisons.
constexpr THandle kCorners[] = {THandle::hetTopLeft, THandle::hetTopRight, THandle::hetBottomLeft,
                                THandle::hetBottomRight};
// The corners in clockwise order, as the flips and whole-object moves visit them.
constexpr THandle kCornersClockwise[] = {THandle::hetTopLeft, THandle::hetTopRight, THandle::hetBottomRight,
                                         THandle::hetBottomLeft};

// A handle's enum value is its index into FHandles, FStored and kHandleTypeNames; hetNone is 0,
// and setPosition never writes that slot.
size_t indexOf(THandle handle) {
    return static_cast<size_t>(handle);
}

bool isFinitePoint(const TFloatPoint& point) {
    return std::isfinite(point.Fx) && std::isfinite(point.Fy);
}

TFloatPoint scaledOffset(const TFloatPoint& origin, const TFloatPoint& point, double scale) {
    return TFloatPoint{origin.Fx + (point.Fx - origin.Fx) * scale,
                       origin.Fy + (point.Fy - origin.Fy) * scale};
}

// Where the point lies on the line from start to end as a multiple of that
// segment, by projection: robust against rounding noise across an axis. Not a
// number when start and end coincide.
double projectedScale(const TFloatPoint& start, const TFloatPoint& end, const TFloatPoint& point) {
    const TVector2 direction = TVector2::from(start, end);
    const double lengthSquared = direction.scalarMultiply(direction);
    if (!(lengthSquared > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return TVector2::from(start, point).scalarMultiply(direction) / lengthSquared;
}

// The pixel coordinate below a value, in 64 bits and clamped to 32 bits.
int32_t floorClamped(double value) {
    // value == value is false only for NaN, which maps to pixel 0.
    if (!(value == value)) return 0;
    const double floored = std::floor(value);
    // Clamping before the cast keeps it defined, since converting an out-of-range double to
    // int32_t is undefined behaviour; for example, 3e9 floors to 3e9 and clamps to 2147483647.
    return static_cast<int32_t>(std::clamp(floored, -2147483648.0, 2147483647.0));
}

} // namespace fourPointGeometry

using namespace fourPointGeometry;

// Scope guard for one edit. The constructor copies the handles, stored flags and dock, and the
// destructor writes them back only when the edit left some stored handle non-finite, so an edit
// that yields NaN or infinity leaves the shape as it was. Other fields, such as FSourceAreaSize,
// are not captured.
class TFourPointTransformation::TEditGuard {
public:
    explicit TEditGuard(TFourPointTransformation& transformation)
        : FTransformation(transformation), FHandles(transformation.FHandles), FStored(transformation.FStored),
          FDock(transformation.FReferencePointDock) {}
    ~TEditGuard() {
        if (FTransformation.isFinite()) return;
        FTransformation.FHandles = FHandles;
        FTransformation.FStored = FStored;
        FTransformation.FReferencePointDock = FDock;
    }
    TEditGuard(const TEditGuard&) = delete;
    TEditGuard& operator=(const TEditGuard&) = delete;

private:
    TFourPointTransformation& FTransformation;
    std::array<TFloatPoint, kHandleCount> FHandles;
    std::array<bool, kHandleCount> FStored;
    TReferencePointDock FDock;
};

// ---------------------------------------------------------------------------
// Neighbourhood

TFourPointTransformation::THandleType TFourPointTransformation::getCwCornerHandle(THandleType handle) {
    // A corner maps to the next corner clockwise (top-left to top-right). An edge centre maps to
    // the corner at the clockwise end of its edge (top centre to top-right). hetNone and
    // hetReferencePoint map to themselves.
    switch (handle) {
    case THandle::hetTopLeft:
    case THandle::hetTopCenter:
        return THandle::hetTopRight;
    case THandle::hetTopRight:
    case THandle::hetRightCenter:
        return THandle::hetBottomRight;
    case THandle::hetBottomRight:
    case THandle::hetBottomCenter:
        return THandle::hetBottomLeft;
    case THandle::hetBottomLeft:
    case THandle::hetLeftCenter:
        return THandle::hetTopLeft;
    default:
        return handle;
    }
}

TFourPointTransformation::THandleType TFourPointTransformation::getCcwCornerHandle(THandleType handle) {
    // A corner maps to the previous corner, counterclockwise (top-left to bottom-left). An edge
    // centre maps to the corner at the counterclockwise end of its edge (top centre to top-left).
    switch (handle) {
    case THandle::hetTopLeft:
    case THandle::hetLeftCenter:
        return THandle::hetBottomLeft;
    case THandle::hetTopCenter:
    case THandle::hetTopRight:
        return THandle::hetTopLeft;
    case THandle::hetRightCenter:
    case THandle::hetBottomRight:
        return THandle::hetTopRight;
    case THandle::hetBottomCenter:
    case THandle::hetBottomLeft:
        return THandle::hetBottomRight;
    default:
        return handle;
    }
}

TFourPointTransformation::THandleType TFourPointTransformation::getCwEdgeCenterHandle(THandleType handle) {
    // A corner maps to the centre of the edge leaving it clockwise (top-left to top centre). An
    // edge centre maps to the next edge centre clockwise (top centre to right centre).
    switch (handle) {
    case THandle::hetTopLeft:
    case THandle::hetLeftCenter:
        return THandle::hetTopCenter;
    case THandle::hetTopCenter:
    case THandle::hetTopRight:
        return THandle::hetRightCenter;
    case THandle::hetRightCenter:
    case THandle::hetBottomRight:
        return THandle::hetBottomCenter;
    case THandle::hetBottomCenter:
    case THandle::hetBottomLeft:
        return THandle::hetLeftCenter;
    default:
        return handle;
    }
}

TFourPointTransformation::THandleType TFourPointTransformation::getCcwEdgeCenterHandle(THandleType handle) {
    // A corner maps to the centre of the edge arriving at it from the counterclockwise side
    // (top-left to left centre). An edge centre maps to the previous edge centre (top centre to
    // left centre).
    switch (handle) {
    case THandle::hetTopLeft:
    case THandle::hetTopCenter:
        return THandle::hetLeftCenter;
    case THandle::hetTopRight:
    case THandle::hetRightCenter:
        return THandle::hetTopCenter;
    case THandle::hetBottomRight:
    case THandle::hetBottomCenter:
        return THandle::hetRightCenter;
    case THandle::hetBottomLeft:
    case THandle::hetLeftCenter:
        return THandle::hetBottomCenter;
    default:
        return handle;
    }
}

TFourPointTransformation::THandleType TFourPointTransformation::getOppositeHandle(THandleType handle) {
    // Point reflection through the shape: corners go to the diagonal corner and edge centres to
    // the opposite edge's centre. Applying it twice gives the handle back.
    switch (handle) {
    case THandle::hetTopLeft:
        return THandle::hetBottomRight;
    case THandle::hetTopCenter:
        return THandle::hetBottomCenter;
    case THandle::hetTopRight:
        return THandle::hetBottomLeft;
    case THandle::hetRightCenter:
        return THandle::hetLeftCenter;
    case THandle::hetBottomRight:
        return THandle::hetTopLeft;
    case THandle::hetBottomCenter:
        return THandle::hetTopCenter;
    case THandle::hetBottomLeft:
        return THandle::hetTopRight;
    case THandle::hetLeftCenter:
        return THandle::hetRightCenter;
    default:
        return handle;
    }
}

bool TFourPointTransformation::isCornerHandle(THandleType handle) {
    // Handle values follow kHandleTypeNames, which alternates corners and edge centres clockwise
    // from top-left, so the corners are the odd values 1, 3, 5 and 7.
    const auto value = static_cast<uint8_t>(handle);
    return value >= 1 && value <= 7 && value % 2 == 1;
}

bool TFourPointTransformation::isEdgeHandle(THandleType handle) {
    // Edge centres are the even values 2, 4, 6 and 8. hetNone (0) and hetReferencePoint (9) count
    // as neither corners nor edges.
    const auto value = static_cast<uint8_t>(handle);
    return value >= 2 && value <= 8 && value % 2 == 0;
}

TFourPointTransformation::THandleType TFourPointTransformation::getDockHandle(TReferencePointDock dock) {
    // rpdCenter, rpdNone and any other dock without a handle give hetNone, which getDockPosition
    // then handles on its own.
    switch (dock) {
    case TDock::rpdTopLeft:
        return THandle::hetTopLeft;
    case TDock::rpdTopCenter:
        return THandle::hetTopCenter;
    case TDock::rpdTopRight:
        return THandle::hetTopRight;
    case TDock::rpdLeftCenter:
        return THandle::hetLeftCenter;
    case TDock::rpdRightCenter:
        return THandle::hetRightCenter;
    case TDock::rpdBottomLeft:
        return THandle::hetBottomLeft;
    case TDock::rpdBottomCenter:
        return THandle::hetBottomCenter;
    case TDock::rpdBottomRight:
        return THandle::hetBottomRight;
    default:
        return THandle::hetNone;
    }
}

TFourPointTransformation::TReferencePointDock TFourPointTransformation::getHandleDock(THandleType handle) {
    // The inverse of getDockHandle for the eight size handles. Any other handle gives rpdNone, so
    // setReferencePoint leaves an unsnapped point undocked.
    switch (handle) {
    case THandle::hetTopLeft:
        return TDock::rpdTopLeft;
    case THandle::hetTopCenter:
        return TDock::rpdTopCenter;
    case THandle::hetTopRight:
        return TDock::rpdTopRight;
    case THandle::hetRightCenter:
        return TDock::rpdRightCenter;
    case THandle::hetBottomRight:
        return TDock::rpdBottomRight;
    case THandle::hetBottomCenter:
        return TDock::rpdBottomCenter;
    case THandle::hetBottomLeft:
        return TDock::rpdBottomLeft;
    case THandle::hetLeftCenter:
        return TDock::rpdLeftCenter;
    default:
        return TDock::rpdNone;
    }
}

namespace fourPointGeometry {

constexpr const char* kHandleTypeNames[] = {
    "hetNone",        "hetTopLeft",      "hetTopCenter",  "hetTopRight",   "hetRightCenter",
    "hetBottomRight", "hetBottomCenter", "hetBottomLeft", "hetLeftCenter", "hetReferencePoint"};

} // namespace fourPointGeometry

const char* TFourPointTransformation::getHandleTypeName(THandleType handle) {
    // Values past the table give hetNone's name instead of reading out of bounds.
    const size_t index = indexOf(handle);
    return index < std::size(kHandleTypeNames) ? kHandleTypeNames[index] : "hetNone";
}

TFourPointTransformation::THandleType TFourPointTransformation::handleTypeFromName(const std::string& name) {
    // Linear search over the ten names. An unknown name gives hetNone, and a name from
    // getHandleTypeName maps back to the same handle value.
    for (size_t i = 0; i < std::size(kHandleTypeNames); ++i)
        if (name == kHandleTypeNames[i]) return static_cast<THandle>(i);
    return THandle::hetNone;
}

// ---------------------------------------------------------------------------
// Lifecycle and state

void TFourPointTransformation::reset() {
    // Marks every handle unstored, so getPosition reads (0, 0) for all of them and isEmpty becomes
    // true; the dock and FRelativeReferencePoint keep their values.
    FHandles.fill(TFloatPoint{0.0, 0.0});
    FStored.fill(false);
    FInitialTopLeftPosition = TFloatPoint::asEmpty();
    FSourceAreaSize = TPoint{0, 0};
}

void TFourPointTransformation::initialize(const TFloatPoint& topLeftPosition, TPoint sourceSize,
                                          TPoint targetSize) {
    // The source size is kept for isInitial and isRotationOnly, while the corners are laid out
    // with the target size; the two may differ.
    FInitialTopLeftPosition = topLeftPosition;
    FSourceAreaSize = sourceSize;
    placeCorners(topLeftPosition, targetSize);
    // placeCorners already refreshes the extra handles on each corner write; this call repeats the
    // refresh once all four corners are in place.
    updateExtraHandles();
}

void TFourPointTransformation::placeCorners(const TFloatPoint& topLeft, TPoint size) {
    // Docking at the centre before the corners are written makes each corner write move the
    // reference point to the current centre.
    FReferencePointDock = TDock::rpdCenter;
    // Corners are inclusive pixel positions: top-left (10, 20) with size (100, 50) gives right 109
    // and bottom 69.
    const double right = topLeft.Fx + size.x - 1;
    const double bottom = topLeft.Fy + size.y - 1;
    // Each corner write re-derives the edge centres from all four corners, reading corners not yet
    // stored as (0, 0); the values are consistent only after the fourth write.
    setPosition(THandle::hetTopLeft, topLeft);
    setPosition(THandle::hetTopRight, TFloatPoint{right, topLeft.Fy});
    setPosition(THandle::hetBottomLeft, TFloatPoint{topLeft.Fx, bottom});
    setPosition(THandle::hetBottomRight, TFloatPoint{right, bottom});
}

void TFourPointTransformation::setArea(const TRectangle& area) {
    // Width and height pass through as the size, so the right corner lands at left + width - 1.
    placeCorners(TFloatPoint{double(area.left), double(area.top)}, TPoint{area.width, area.height});
}

void TFourPointTransformation::assign(const TFourPointTransformation& other) {
    // Self-assignment returns early. FRelativeReferencePoint is not copied.
    if (&other == this) return;
    FHandles = other.FHandles;
    FStored = other.FStored;
    FReferencePointDock = other.FReferencePointDock;
    FSourceAreaSize = other.FSourceAreaSize;
    FInitialTopLeftPosition = other.FInitialTopLeftPosition;
}

bool TFourPointTransformation::isEmpty() const {
    // Empty means no handle at all is stored, as right after reset.
    return std::none_of(FStored.begin(), FStored.end(), [](bool stored) { return stored; });
}

TFloatPoint TFourPointTransformation::getPosition(THandleType handle) const {
    const size_t index = indexOf(handle);
    // Unstored or out-of-range handles read as (0, 0) rather than failing, and the queries in this
    // file then use that value as a real position.
    if (index >= kHandleCount || !FStored[index]) return TFloatPoint{0.0, 0.0};
    return FHandles[index];
}

void TFourPointTransformation::setPosition(THandleType handle, const TFloatPoint& position) {
    // The reference point takes the setReferencePoint path with no snapping, so its dock is not
    // changed here.
    if (handle == THandle::hetReferencePoint) {
        setReferencePoint(position, 0.0);
        return;
    }
    const size_t index = indexOf(handle);
    if (handle == THandle::hetNone || index >= kHandleCount) return;
    FHandles[index] = position;
    FStored[index] = true;
    // Only corner writes cascade. An edge-centre write stores that one handle, and the next corner
    // write overwrites it.
    if (isCornerHandle(handle)) updateExtraHandles();
}

void TFourPointTransformation::updateExtraHandles() {
    // Writes directly instead of through setPosition, so storing the edge centres does not recurse
    // back into this method.
    auto store = [this](THandle handle, const TFloatPoint& position) {
        FHandles[indexOf(handle)] = position;
        FStored[indexOf(handle)] = true;
    };
    const TFloatPoint topLeft = getPosition(THandle::hetTopLeft);
    const TFloatPoint topRight = getPosition(THandle::hetTopRight);
    const TFloatPoint bottomRight = getPosition(THandle::hetBottomRight);
    const TFloatPoint bottomLeft = getPosition(THandle::hetBottomLeft);
    // Each edge-centre handle is derived as the median of the two corners at the ends of its edge.
    store(THandle::hetTopCenter, topLeft.median(topRight));
    store(THandle::hetRightCenter, topRight.median(bottomRight));
    store(THandle::hetBottomCenter, bottomLeft.median(bottomRight));
    store(THandle::hetLeftCenter, topLeft.median(bottomLeft));
    // A docked reference point follows the reshaped corners; an undocked one (rpdNone) keeps its
    // position.
    if (FReferencePointDock != TDock::rpdNone) setReferencePoint(getDockPosition(FReferencePointDock), 0.0);
}

TFloatPoint TFourPointTransformation::getDockPosition(TReferencePointDock dock) const {
    // rpdCenter tracks the crossing of the edge-centre lines rather than a stored handle.
    if (dock == TDock::rpdCenter) return getEdgeCenterDiagonalsCrossPoint();
    const THandle handle = getDockHandle(dock);
    // Docks without a handle keep the reference point where it already is.
    if (handle == THandle::hetNone) return getPosition(THandle::hetReferencePoint);
    return getPosition(handle);
}

void TFourPointTransformation::setReferencePoint(const TFloatPoint& position, double snapDistance) {
    FHandles[indexOf(THandle::hetReferencePoint)] = position;
    FStored[indexOf(THandle::hetReferencePoint)] = true;
    // A zero snap distance only stores the point and leaves the dock unchanged.
    if (apMath::isZero(snapDistance)) return;
    // The centre is tested before the handles. With snap 5, a point 3 away from the centre docks
    // there even if it is also within 5 of an edge centre.
    if (snapDistance > position.getDistance(getEdgeCenterDiagonalsCrossPoint())) {
        FReferencePointDock = TDock::rpdCenter;
        return;
    }
    // Otherwise the point docks at the first size handle in reach, or becomes undocked (rpdNone)
    // if none is in reach. The stored position is not moved onto the dock here; the next
    // updateExtraHandles does that.
    FReferencePointDock = getHandleDock(getNearestSizeHandle(position, snapDistance));
}

void TFourPointTransformation::setReferencePoint(TReferencePointDock dock) {
    FReferencePointDock = dock;
    // rpdNone keeps the current position; any other dock moves the point onto it at once.
    if (dock != TDock::rpdNone) setPosition(THandle::hetReferencePoint, getDockPosition(dock));
}

bool TFourPointTransformation::isFinite() const {
    // Unstored handles are skipped, so their (0, 0) placeholders never count.
    for (size_t i = 0; i < kHandleCount; ++i)
        if (FStored[i] && !isFinitePoint(FHandles[i])) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Comparisons

bool TFourPointTransformation::equals(const TFourPointTransformation& other) const {
    // All nine handles are compared within kPositionPrecision. The dock and the sizes are not part
    // of equality, and an unstored handle equals a stored one at (0, 0).
    constexpr THandle order[] = {THandle::hetTopLeft,    THandle::hetTopRight,    THandle::hetTopCenter,
                                 THandle::hetBottomLeft, THandle::hetBottomRight, THandle::hetBottomCenter,
                                 THandle::hetLeftCenter, THandle::hetRightCenter, THandle::hetReferencePoint};
    for (THandle handle : order)
        if (!getPosition(handle).equals(other.getPosition(handle), kPositionPrecision)) return false;
    return true;
}

bool TFourPointTransformation::isCornersDifferent(const TFourPointTransformation& other,
                                                  bool ignoreFraction) const {
    for (THandle corner : kCorners) {
        const TFloatPoint own = getPosition(corner);
        const TFloatPoint others = other.getPosition(corner);
        if (ignoreFraction) {
            // Compares the integer points from intPoint(false), so positions that differ only
            // below that rounding count as the same.
            if (own.intPoint(false) != others.intPoint(false)) return true;
        } else if (!own.equals(others, kPositionPrecision)) {
            return true;
        }
    }
    return false;
}

bool TFourPointTransformation::isObjectCenterChangeOnly(const TFourPointTransformation& other) const {
    // Only these five handles are compared; the other edge centres are not checked.
    constexpr THandle unchanged[] = {THandle::hetTopLeft, THandle::hetTopRight, THandle::hetTopCenter,
                                     THandle::hetBottomLeft, THandle::hetBottomRight};
    for (THandle handle : unchanged)
        if (!getPosition(handle).equals(other.getPosition(handle), kPositionPrecision)) return false;
    // True only when those handles match and the reference point alone has moved.
    return !getPosition(THandle::hetReferencePoint)
                .equals(other.getPosition(THandle::hetReferencePoint), kPositionPrecision);
}

bool TFourPointTransformation::isIntTranslationOnly(const TFourPointTransformation& other) const {
    bool first = true;
    int64_t dx = 0;
    int64_t dy = 0;
    for (THandle corner : kCorners) {
        const TPoint own = getPosition(corner).intPoint(false);
        const TPoint others = other.getPosition(corner).intPoint(false);
        // 64-bit differences keep extreme coordinates from overflowing, for example 2147483647 -
        // (-2147483648).
        const int64_t cx = int64_t{others.x} - own.x;
        const int64_t cy = int64_t{others.y} - own.y;
        // The first corner sets the expected offset, and every other corner must match it exactly.
        // Corners (0, 0), (9, 0), (0, 4), (9, 4) against (5, 3), (14, 3), (5, 7), (14, 7) all
        // shift by (5, 3).
        if (first) {
            dx = cx;
            dy = cy;
            first = false;
        } else if (cx != dx || cy != dy) {
            return false;
        }
    }
    return true;
}

bool TFourPointTransformation::isInitial() const {
    const TFloatPoint topLeft = FInitialTopLeftPosition;
    // The expected rectangle is rebuilt from the initial top-left and the source size, so (0, 0)
    // with 100 x 50 expects corners up to (99, 49).
    const double right = topLeft.Fx + FSourceAreaSize.x - 1;
    const double bottom = topLeft.Fy + FSourceAreaSize.y - 1;
    return getPosition(THandle::hetTopLeft).equals(topLeft, kPositionPrecision) &&
           getPosition(THandle::hetTopRight).equals(TFloatPoint{right, topLeft.Fy}, kPositionPrecision) &&
           getPosition(THandle::hetBottomLeft).equals(TFloatPoint{topLeft.Fx, bottom}, kPositionPrecision) &&
           getPosition(THandle::hetBottomRight).equals(TFloatPoint{right, bottom}, kPositionPrecision);
}

bool TFourPointTransformation::isRotationOnly() const {
    const TFloatPoint center = getEdgeCenterDiagonalsCrossPoint();
    const double angle = getRotationAngleToRightEdgeCenter();
    // Each corner is turned back about the centre by the angle to the right edge centre and then
    // truncated, which undoes a pure rotation.
    auto back = [&](THandle corner) {
        return TFloatPointMath::rotate(center, getPosition(corner), -angle).truncate();
    };
    // Both diagonals must span exactly the source size once +1 turns pixel positions into counts.
    // A 100 x 50 source turned back to corners (0, 0) and (99, 49) gives 100 and 50. After
    // truncation the comparison is exact.
    auto spansSourceSize = [this](const TFloatPoint& a, const TFloatPoint& b) {
        const double width = std::fabs(b.Fx - a.Fx) + 1.0;
        const double height = std::fabs(b.Fy - a.Fy) + 1.0;
        return width == double(FSourceAreaSize.x) && height == double(FSourceAreaSize.y);
    };
    return spansSourceSize(back(THandle::hetTopLeft), back(THandle::hetBottomRight)) &&
           spansSourceSize(back(THandle::hetTopRight), back(THandle::hetBottomLeft));
}

bool TFourPointTransformation::isHorizontallyFlipped() const {
    // Both horizontal edges must run right to left; one reversed edge alone is not a horizontal
    // flip.
    return getPosition(THandle::hetTopLeft).Fx > getPosition(THandle::hetTopRight).Fx &&
           getPosition(THandle::hetBottomLeft).Fx > getPosition(THandle::hetBottomRight).Fx;
}

bool TFourPointTransformation::isVerticallyFlipped() const {
    return getPosition(THandle::hetTopLeft).Fy > getPosition(THandle::hetBottomLeft).Fy &&
           getPosition(THandle::hetTopRight).Fy > getPosition(THandle::hetBottomRight).Fy;
}

bool TFourPointTransformation::isFlipped() const {
    // Orientation test on three corners. A single mirror (a horizontal or a vertical flip)
    // reverses the turn of bottom-right, top-left, top-right, while flipping both ways is a half
    // turn and keeps it.
    return TVector2::isCcw(getPosition(THandle::hetBottomRight), getPosition(THandle::hetTopLeft),
                           getPosition(THandle::hetTopRight));
}

// ---------------------------------------------------------------------------
// Geometric queries

TFloatPoint TFourPointTransformation::getEdgeCenterDiagonalsCrossPoint() const {
    TFloatPoint crossPoint;
    if (TFloatPointMath::getCrossPoint(
            getPosition(THandle::hetTopCenter), getPosition(THandle::hetBottomCenter),
            getPosition(THandle::hetLeftCenter), getPosition(THandle::hetRightCenter), crossPoint) &&
        isFinitePoint(crossPoint))
        return crossPoint;
    // When getCrossPoint fails or gives a non-finite point, the mean of the four corners is used
    // instead.
    TFloatPoint sum{0.0, 0.0};
    for (THandle corner : kCorners)
        sum = sum.add(getPosition(corner));
    return TFloatPoint{sum.Fx / 4, sum.Fy / 4};
}

TLine2 TFourPointTransformation::getCcwEdge(THandleType handle) const {
    // For a corner, this is the edge arriving at it and ending there (top-left gives bottom-left
    // to top-left). For an edge centre, it is the neighbouring edge counterclockwise (top centre
    // gives the left edge).
    const THandle corner = isCornerHandle(handle) ? handle : getCcwCornerHandle(handle);
    return TLine2::from(getPosition(getCcwCornerHandle(corner)), getPosition(corner));
}

TLine2 TFourPointTransformation::getCwEdge(THandleType handle) const {
    // For a corner, this is the edge leaving it clockwise (top-left gives top-left to top-right).
    // For an edge centre, it is the neighbouring edge clockwise (top centre gives top-right to
    // bottom-right).
    const THandle corner = isCornerHandle(handle) ? handle : getCwCornerHandle(handle);
    return TLine2::from(getPosition(corner), getPosition(getCwCornerHandle(corner)));
}

TLine2 TFourPointTransformation::getDiagonalEdge(THandleType handle) const {
    return TLine2::from(getPosition(handle), getPosition(getOppositeHandle(handle)));
}

TLine2 TFourPointTransformation::getEdge(THandleType handle) const {
    // A corner names the edge leaving it clockwise, and an edge centre names its own edge; both
    // are directed clockwise, so bottom centre gives bottom-right to bottom-left.
    const THandle first = isCornerHandle(handle) ? handle : getCcwCornerHandle(handle);
    const THandle second = getCwCornerHandle(first);
    const TFloatPoint start = getPosition(first);
    const TFloatPoint end = getPosition(second);
    // When the ends coincide, the line gets a short direction instead: the direction that edge has
    // on an upright, unflipped shape. A collapsed top edge points along +x, for example.
    if (!start.equals(end, kPositionPrecision)) return TLine2::from(start, end);
    TVector2 direction{0.0, 0.0};
    switch (first) {
    case THandle::hetTopLeft:
        direction = TVector2{0.001, 0.0};
        break;
    case THandle::hetTopRight:
        direction = TVector2{0.0, 0.001};
        break;
    case THandle::hetBottomRight:
        direction = TVector2{-0.001, 0.0};
        break;
    case THandle::hetBottomLeft:
        direction = TVector2{0.0, -0.001};
        break;
    default:
        break;
    }
    return TLine2::from(start, direction);
}

TFloatPoint TFourPointTransformation::getTargetAreaTopLeft() const {
    // Starting from top-left and folding in every corner gives the bounding box minimum; the
    // bottom-right version folds with max instead.
    TFloatPoint result = getPosition(THandle::hetTopLeft);
    for (THandle corner : kCorners) {
        const TFloatPoint p = getPosition(corner);
        result = TFloatPoint{std::min(result.Fx, p.Fx), std::min(result.Fy, p.Fy)};
    }
    return result;
}

TFloatPoint TFourPointTransformation::getTargetAreaBottomRight() const {
    TFloatPoint result = getPosition(THandle::hetTopLeft);
    for (THandle corner : kCorners) {
        const TFloatPoint p = getPosition(corner);
        result = TFloatPoint{std::max(result.Fx, p.Fx), std::max(result.Fy, p.Fy)};
    }
    return result;
}

TRectangle TFourPointTransformation::getTargetArea() const {
    const TFloatPoint topLeft = getTargetAreaTopLeft();
    const TFloatPoint bottomRight = getTargetAreaBottomRight();
    // Floors both extremes and counts pixels inclusively: x from 10.4 to 20.7 gives left 10 and
    // width 20 - 10 + 1 = 11.
    const int64_t left = floorClamped(topLeft.Fx);
    const int64_t top = floorClamped(topLeft.Fy);
    const int64_t width = int64_t{floorClamped(bottomRight.Fx)} - left + 1;
    const int64_t height = int64_t{floorClamped(bottomRight.Fy)} - top + 1;
    // Width and height are computed in 64 bits and capped at INT32_MAX, since a span from
    // -2147483648 to 2147483647 counts 2^32 pixels.
    return TRectangle::fromValues(int32_t(left), int32_t(top), int32_t(std::min<int64_t>(width, INT32_MAX)),
                                  int32_t(std::min<int64_t>(height, INT32_MAX)));
}

double TFourPointTransformation::getMinX() const {
    return getTargetAreaTopLeft().Fx;
}

double TFourPointTransformation::getMaxX() const {
    return getTargetAreaBottomRight().Fx;
}

std::unique_ptr<TPolygon2d> TFourPointTransformation::getRectanglePolygon() const {
    auto polygon = std::make_unique<TPolygon2d>();
    // Clockwise order makes the polygon outline follow the edges rather than crossing along a
    // diagonal.
    for (THandle corner : kCornersClockwise)
        polygon->addDot(getPosition(corner), true);
    return polygon;
}

bool TFourPointTransformation::isInArea(const TFloatPoint& position) const {
    // Builds a fresh polygon on each call.
    return getRectanglePolygon()->isDotInPolygon(position);
}

double TFourPointTransformation::getHorizontalEdgeDistance() const {
    // Distance between opposite edge centres rather than an edge length: the shape's width through
    // its middle.
    return getPosition(THandle::hetLeftCenter).getDistance(getPosition(THandle::hetRightCenter));
}

double TFourPointTransformation::getVerticalEdgeDistance() const {
    return getPosition(THandle::hetTopCenter).getDistance(getPosition(THandle::hetBottomCenter));
}

double TFourPointTransformation::getMaxVerticalEdgeLength() const {
    return std::max(getEdge(THandle::hetLeftCenter).getLength(),
                    getEdge(THandle::hetRightCenter).getLength());
}

double TFourPointTransformation::getMaxHorizontalEdgeLength() const {
    return std::max(getEdge(THandle::hetTopCenter).getLength(),
                    getEdge(THandle::hetBottomCenter).getLength());
}

TLine2 TFourPointTransformation::getVerticalAxis() const {
    // A vertical line through the centre; the 100 only sets the direction.
    const TFloatPoint center = getEdgeCenterDiagonalsCrossPoint();
    return TLine2::from(center, center.add(0.0, 100.0));
}

TLine2 TFourPointTransformation::getHorizontalAxis() const {
    const TFloatPoint center = getEdgeCenterDiagonalsCrossPoint();
    return TLine2::from(center, center.add(100.0, 0.0));
}

TLine2 TFourPointTransformation::getPerpendicularFromVerticalAxis(const TFloatPoint& position) const {
    // A horizontal segment from the vertical axis, at the position's height, to the position.
    return TLine2::from(TFloatPoint{getEdgeCenterDiagonalsCrossPoint().Fx, position.Fy}, position);
}

TLine2 TFourPointTransformation::getPerpendicularFromHorizontalAxis(const TFloatPoint& position) const {
    return TLine2::from(TFloatPoint{position.Fx, getEdgeCenterDiagonalsCrossPoint().Fy}, position);
}

TFloatPoint TFourPointTransformation::getNeighbourEdgesCenterOrthogonalsCrossPoint(THandleType handle) const {
    // For a corner, these are the perpendiculars to its two edges through the edge centres. For
    // top-left, that means the normal to the top edge at top centre and the normal to the left
    // edge at left centre, which cross at a rectangle's centre.
    const TLine2 cwOrthogonal =
        getCwEdge(handle).getOrthogonalLine(getPosition(getCwEdgeCenterHandle(handle)));
    const TLine2 ccwOrthogonal =
        getCcwEdge(handle).getOrthogonalLine(getPosition(getCcwEdgeCenterHandle(handle)));
    return cwOrthogonal.getCrossPoint(ccwOrthogonal);
}

TFloatPoint TFourPointTransformation::getNearestPointOnLinesFromCenter(const TFloatPoint& position) const {
    const TFloatPoint center = getEdgeCenterDiagonalsCrossPoint();
    TFloatPoint best = position;
    double bestDistance = std::numeric_limits<double>::infinity();
    // Snaps to the nearest of four lines through the centre at 0, 45, 90 and 135 degrees from the
    // x axis, whatever the shape's rotation. Ties keep the earlier angle, and if no distance
    // compares below infinity the position comes back unchanged.
    for (double angle : {0.0, 45.0, 90.0, 135.0}) {
        const TLine2 line =
            TLine2::from(center, TFloatPointMath::rotate(center, center.add(100.0, 0.0), angle));
        const TFloatPoint foot = line.getNearestPoint(position);
        const double distance = foot.getDistance(position);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = foot;
        }
    }
    return best;
}

TFloatPoint TFourPointTransformation::getScaledToCenterPoint(const TFloatPoint& position, double xScale,
                                                             double yScale) const {
    const TFloatPoint r = getPosition(THandle::hetReferencePoint);
    // Scales about the reference point per axis: reference (10, 10), position (20, 30) and scales
    // 2 and 0.5 give (30, 20).
    return TFloatPoint{r.Fx + (position.Fx - r.Fx) * xScale, r.Fy + (position.Fy - r.Fy) * yScale};
}

double TFourPointTransformation::getBottomEdgeRotationAngle() const {
    return TFloatPointMath::getAngle(getPosition(THandle::hetBottomLeft),
                                     getPosition(THandle::hetBottomRight));
}

double TFourPointTransformation::getRotationAngleToRightEdgeCenter(const TFloatPoint& rotationCenter) const {
    return TFloatPointMath::getAngle(rotationCenter, getRightEdgeCenter());
}

double TFourPointTransformation::getRotationAngleToRightEdgeCenter() const {
    return getRotationAngleToRightEdgeCenter(getEdgeCenterDiagonalsCrossPoint());
}

TFourPointTransformation::THandleType
TFourPointTransformation::getNearestSizeHandle(const TFloatPoint& position, double snapDistance) const {
    // Scans values 1 to 8 (corners and edge centres) and returns the first handle within
    // snapDistance, so when two are in reach the lower value wins, not the nearer one.
    for (uint8_t value = 1; value <= 8; ++value) {
        const auto handle = static_cast<THandle>(value);
        if (getPosition(handle).getDistance(position) < snapDistance) return handle;
    }
    return THandle::hetNone;
}

// ---------------------------------------------------------------------------
// Edits of the whole object

void TFourPointTransformation::rotate(double degree) {
    TEditGuard guard(*this);
    // The reference point is read once. With a docked point, each corner write below moves it
    // using the half-moved corners, and every corner must turn about the same centre.
    const TFloatPoint r = getPosition(THandle::hetReferencePoint);
    for (THandle corner : kCorners)
        setPosition(corner, TFloatPointMath::rotate(r, getPosition(corner), degree));
}

void TFourPointTransformation::flipHorizontal() {
    TEditGuard guard(*this);
    const TFloatPoint r = getPosition(THandle::hetReferencePoint);
    for (THandle corner : kCornersClockwise) {
        const TFloatPoint p = getPosition(corner);
        // Mirrors x about the reference point's x: reference 50 and corner 30 give 70. Applying
        // the flip twice returns the corners.
        setPosition(corner, TFloatPoint{r.Fx - (p.Fx - r.Fx), p.Fy});
    }
}

void TFourPointTransformation::flipVertical() {
    TEditGuard guard(*this);
    const TFloatPoint r = getPosition(THandle::hetReferencePoint);
    for (THandle corner : kCornersClockwise) {
        const TFloatPoint p = getPosition(corner);
        // Mirrors y the same way about the reference point's y.
        setPosition(corner, TFloatPoint{p.Fx, r.Fy - (p.Fy - r.Fy)});
    }
}

void TFourPointTransformation::moveCorners(const TFloatPoint& distance) {
    TEditGuard guard(*this);
    for (THandle corner : kCornersClockwise)
        setPosition(corner, getPosition(corner).add(distance));
    // A docked reference point already follows through the corner writes. An undocked one moves
    // along only when FRelativeReferencePoint is set; otherwise it stays where it is.
    if (FRelativeReferencePoint && FReferencePointDock == TDock::rpdNone)
        setReferencePoint(getPosition(THandle::hetReferencePoint).add(distance), 0.0);
}

void TFourPointTransformation::realign(const TFloatPoint& topLeft) {
    // The translation that brings top-left onto the given point; a zero translation skips the edit
    // entirely.
    const TFloatPoint distance = topLeft.subtract(getPosition(THandle::hetTopLeft));
    if (!distance.isZero()) moveCorners(distance);
}

void TFourPointTransformation::snapCornersToMiddles() {
    TEditGuard guard(*this);
    // These writes bypass setPosition, so the edge centres and the reference point are derived
    // once, from all four snapped corners, by the call after the loop.
    for (THandle corner : kCorners) {
        const size_t index = indexOf(corner);
        FHandles[index] = getPosition(corner).setToHalf();
        FStored[index] = true;
    }
    updateExtraHandles();
}

void TFourPointTransformation::snapCornersToMiddles(const TFourPointTransformation& previousState) {
    TEditGuard guard(*this);
    for (THandle corner : kCorners) {
        const TFloatPoint current = getPosition(corner);
        const TFloatPoint previous = previousState.getPosition(corner);
        TFloatPoint snapped = current;
        // Per axis, a coordinate within 0.5 of the previous state snaps back to it; otherwise it
        // goes through setToHalfX or setToHalfY. Previous x 10.5 and current 10.8 keep 10.5.
        snapped.Fx = std::fabs(previous.Fx - current.Fx) <= 0.5 ? previous.Fx : current.setToHalfX().Fx;
        snapped.Fy = std::fabs(previous.Fy - current.Fy) <= 0.5 ? previous.Fy : current.setToHalfY().Fy;
        FHandles[indexOf(corner)] = snapped;
        FStored[indexOf(corner)] = true;
    }
    updateExtraHandles();
}

// ---------------------------------------------------------------------------
// Corner moves

void TFourPointTransformation::moveCornerPointFreely(THandleType handle, const TFloatPoint& targetPosition) {
    if (!isCornerHandle(handle)) return;
    TEditGuard guard(*this);
    // Only this corner moves; its two edge centres and a docked reference point follow through
    // setPosition.
    setPosition(handle, targetPosition);
}

void TFourPointTransformation::moveCornerPointScaling(THandleType handle, const TFloatPoint& targetPosition) {
    if (!isCornerHandle(handle)) return;
    TEditGuard guard(*this);
    const TFloatPoint& t = targetPosition;
    const TFloatPoint p = getPosition(handle);
    const THandle opposite = getOppositeHandle(handle);
    const TFloatPoint po = getPosition(opposite);
    const THandle ccw = getCcwCornerHandle(handle);
    const THandle cw = getCwCornerHandle(handle);

    // For top-left, the opposite corner is bottom-right, a is the bottom edge line and b is the
    // right edge line. Those two lines stay put, and the neighbouring corners slide along them.
    TLine2 a = TLine2::from(po, getPosition(getCwCornerHandle(opposite)));
    TLine2 b = TLine2::from(po, getPosition(getCcwCornerHandle(opposite)));
    TLine2 edge = getCcwEdge(handle);
    // The left edge keeps its crossing with the right edge and is turned to pass through the
    // target; if the two are parallel, it is shifted through the target instead. Bottom-left moves
    // to where this line meets the bottom edge.
    TLine2 target = edge.isParallel(b) ? TLine2::from(t, TVector2::from(p, getPosition(ccw)))
                                       : TLine2::from(edge.getCrossPoint(b), t);
    setPosition(ccw, a.getCrossPoint(target));

    b = TLine2::from(po, getPosition(getCcwCornerHandle(opposite)));
    a = TLine2::from(po, getPosition(getCwCornerHandle(opposite)));
    // The top edge is taken while top-left is still at its old place. It keeps its crossing with
    // the bottom edge (or its direction, if the two are parallel) and is turned through the
    // target, and top-right slides along the right edge to meet it.
    edge = getCwEdge(handle);
    target = edge.isParallel(a) ? TLine2::from(t, TVector2::from(p, getPosition(cw)))
                                : TLine2::from(edge.getCrossPoint(a), t);
    setPosition(cw, b.getCrossPoint(target));
    // The dragged corner is written last, so both edge lines above are built from its old
    // position.
    setPosition(handle, t);
}

void TFourPointTransformation::moveCornerPointProportionalScaling(THandleType handle,
                                                                  const TFloatPoint& targetPosition) {
    if (!isCornerHandle(handle)) return;
    TEditGuard guard(*this);
    const TFloatPoint p = getPosition(handle);
    const THandle opposite = getOppositeHandle(handle);
    const TFloatPoint po = getPosition(opposite);
    const THandle ccw = getCcwCornerHandle(handle);
    const THandle cw = getCwCornerHandle(handle);
    // The target is projected onto the diagonal through the fixed opposite corner, so the shape
    // scales along that diagonal.
    const TFloatPoint projected = TLine2::from(po, p).getNearestPoint(targetPosition);

    const TLine2 ccwSide = TLine2::from(po, getPosition(getCwCornerHandle(opposite)));
    // Both neighbours keep their edge directions. On a 100 x 50 rectangle at (0, 0), with
    // bottom-right (100, 50) fixed, dragging top-left to (-20, -5) projects to (-18, -9);
    // bottom-left goes to (-18, 50) and top-right to (100, -9), keeping the 2:1 ratio.
    setPosition(ccw, ccwSide.getCrossPoint(TLine2::from(projected, TVector2::from(p, getPosition(ccw)))));
    const TLine2 cwSide = TLine2::from(po, getPosition(getCcwCornerHandle(opposite)));
    setPosition(cw, cwSide.getCrossPoint(TLine2::from(projected, TVector2::from(p, getPosition(cw)))));
    setPosition(handle, projected);
}

void TFourPointTransformation::moveCornerPointOnNearesNeibourEdge(THandleType handle,
                                                                  const TFloatPoint& targetPosition) {
    if (!isCornerHandle(handle)) return;
    TEditGuard guard(*this);
    const TLine2 ccwEdge = getCcwEdge(handle);
    const TLine2 cwEdge = getCwEdge(handle);
    // The corner slides along whichever of its two edge lines lies nearer the target, to the
    // target's foot on that line; on a tie the clockwise edge is used.
    const TLine2& nearest =
        ccwEdge.getDistance(targetPosition) < cwEdge.getDistance(targetPosition) ? ccwEdge : cwEdge;
    setPosition(handle, nearest.getNearestPoint(targetPosition));
}

void TFourPointTransformation::moveCornerPointDiagonalInverted(THandleType handle,
                                                               const TFloatPoint& targetPosition) {
    if (!isCornerHandle(handle)) return;
    TEditGuard guard(*this);
    // The opposite corner moves by the negated offset: dragging top-left by (+5, +3) moves
    // bottom-right by (-5, -3).
    const TFloatPoint distance = targetPosition.subtract(getPosition(handle));
    const THandle opposite = getOppositeHandle(handle);
    setPosition(handle, targetPosition);
    setPosition(opposite, getPosition(opposite).subtract(distance));
}

void TFourPointTransformation::moveCornerPointCenterScaled(THandleType handle,
                                                           const TFloatPoint& targetPosition,
                                                           bool lockToMaxScale) {
    if (!isCornerHandle(handle)) return;
    const TFloatPoint c = getPosition(handle);
    // The axes run through the reference point, parallel to the lines through opposite edge
    // centres, so they follow the shape's own orientation.
    const TFloatPoint r = getPosition(THandle::hetReferencePoint);
    const TLine2 horizontalAxis = TLine2::from(
        r, TVector2::from(getPosition(THandle::hetLeftCenter), getPosition(THandle::hetRightCenter)));
    const TLine2 verticalAxis = TLine2::from(
        r, TVector2::from(getPosition(THandle::hetTopCenter), getPosition(THandle::hetBottomCenter)));
    // Without an axis direction there is nothing to scale along, so the edit returns before any
    // guard or change.
    if (horizontalAxis.isEmpty() || verticalAxis.isEmpty()) return;
    const double cornerToHorizontal = horizontalAxis.getDistance(c);
    const double cornerToVertical = verticalAxis.getDistance(c);
    // A corner on an axis through the reference point gives no scale.
    if (!(cornerToHorizontal > kPositionPrecision) || !(cornerToVertical > kPositionPrecision)) return;

    TEditGuard guard(*this);
    // A target on the other side of an axis than the corner makes that scale negative, which
    // mirrors the shape across the axis.
    const bool flipX = verticalAxis.isCcw(c) != verticalAxis.isCcw(targetPosition);
    const bool flipY = horizontalAxis.isCcw(c) != horizontalAxis.isCcw(targetPosition);
    // Scales are ratios of distances to the axes. Take an axis-aligned 100 x 50 rectangle at (0,
    // 0) with reference (50, 25), and drag top-left to (-50, 0): scaleX = 100 / 50 = 2 and scaleY
    // = 25 / 25 = 1, so top-left goes to (-50, 0) and bottom-right to (150, 50). With
    // lockToMaxScale both scales are 2, and top-left goes to (-50, -25).
    double scaleY = horizontalAxis.getDistance(targetPosition) / cornerToHorizontal;
    double scaleX = verticalAxis.getDistance(targetPosition) / cornerToVertical;
    if (lockToMaxScale) scaleX = scaleY = std::max(scaleX, scaleY);
    const double factorX = flipX ? -scaleX : scaleX;
    const double factorY = flipY ? -scaleY : scaleY;

    // Each corner is split into its feet on the two axes, and each foot is scaled about the
    // reference point. The corner is rebuilt where the perpendiculars through the scaled feet
    // cross, and all four are computed from the unchanged shape before any is written.
    std::array<TFloatPoint, 4> moved;
    for (size_t i = 0; i < 4; ++i) {
        const TFloatPoint k = getPosition(kCornersClockwise[i]);
        const TFloatPoint alongHorizontal = scaledOffset(r, horizontalAxis.getNearestPoint(k), factorX);
        const TFloatPoint alongVertical = scaledOffset(r, verticalAxis.getNearestPoint(k), factorY);
        moved[i] = verticalAxis.getOrthogonalLine(alongVertical)
                       .getCrossPoint(horizontalAxis.getOrthogonalLine(alongHorizontal));
    }
    for (size_t i = 0; i < 4; ++i)
        setPosition(kCornersClockwise[i], moved[i]);
}

void TFourPointTransformation::moveCornerPointEdgeSymmetric(THandleType handle,
                                                            const TFloatPoint& targetPosition) {
    if (!isCornerHandle(handle)) return;
    TEditGuard guard(*this);
    // The nearer of the corner's two edge lines picks the edge that stays centred. For top-left
    // with the left edge nearer, the centre is left centre, top-right stays fixed and bottom-left
    // is mirrored.
    const bool ccwNearer =
        getCcwEdge(handle).getDistance(targetPosition) < getCwEdge(handle).getDistance(targetPosition);
    const THandle edgeCenter = ccwNearer ? getCcwEdgeCenterHandle(handle) : getCwEdgeCenterHandle(handle);
    const THandle fixed = ccwNearer ? getCwCornerHandle(handle) : getCcwCornerHandle(handle);
    const THandle mirrored = ccwNearer ? getCcwCornerHandle(handle) : getCwCornerHandle(handle);
    // The edge centre is read before the corner moves it: the far end of the
    // edge moves symmetrically about the centre as it was.
    const TFloatPoint center = getPosition(edgeCenter);
    // The corner moves along its edge line to where the line from the fixed corner through the
    // target meets it.
    const TFloatPoint onEdge =
        getEdge(edgeCenter).getCrossPoint(TLine2::from(getPosition(fixed), targetPosition));
    // The scale is the new corner's place along the line from the centre to the old corner, and it
    // is applied to the mirrored corner. With left centre (0, 25), top-left (0, 0) and new point
    // (0, -10), the scale is 35 / 25 = 1.4, so bottom-left (0, 50) goes to (0, 60). A corner
    // sitting on the centre makes the scale NaN, and the guard restores the shape.
    const double scale = projectedScale(center, getPosition(handle), onEdge);
    const TFloatPoint mirroredPosition = scaledOffset(center, getPosition(mirrored), scale);
    setPosition(handle, onEdge);
    setPosition(mirrored, mirroredPosition);
}

// ---------------------------------------------------------------------------
// Edge moves

void TFourPointTransformation::moveEdgeOnDiagonal(THandleType handle, const TFloatPoint& targetPosition) {
    if (!isEdgeHandle(handle)) return;
    TEditGuard guard(*this);
    // The unguarded body is shared with moveEdgesCenterPointScaled, which moves two edges under
    // one guard.
    moveEdgeOnDiagonalUnguarded(handle, targetPosition);
}

void TFourPointTransformation::moveEdgeOnDiagonalUnguarded(THandleType handle,
                                                           const TFloatPoint& targetPosition) {
    // The dragged edge keeps its crossing with the opposite edge and turns to pass through the
    // target; if the two are parallel, it shifts and keeps its direction. On a rectangle (0,
    // 0)-(100, 50), dragging top centre to (50, -20) makes the top line y = -20, so top-left goes
    // to (0, -20) and top-right to (100, -20).
    const TLine2 own = getEdge(handle);
    const TLine2 opposite = getEdge(getOppositeHandle(handle));
    const TLine2 moved = own.isParallel(opposite) ? TLine2::from(targetPosition, own.FDirection)
                                                  : TLine2::from(own.getCrossPoint(opposite), targetPosition);
    // A neighbouring edge that TLine2 reports as empty is replaced by the line from its start to
    // its foot on the moved line, so the crossing below can be taken.
    auto side = [&moved](TLine2 line) {
        if (line.isEmpty()) line = TLine2::from(line.FStart, moved.getNearestPoint(line.FStart));
        return line;
    };
    // The corners at the ends of the edge slide along the neighbouring edge lines onto the moved
    // line.
    const TFloatPoint first = side(getCcwEdge(handle)).getCrossPoint(moved);
    const TFloatPoint second = side(getCwEdge(handle)).getCrossPoint(moved);
    setPosition(getCcwCornerHandle(handle), first);
    setPosition(getCwCornerHandle(handle), second);
}

void TFourPointTransformation::moveEdgesCenterPointScaled(THandleType handle,
                                                          const TFloatPoint& targetPosition) {
    if (!isEdgeHandle(handle)) return;
    const THandle opposite = getOppositeHandle(handle);
    const TFloatPoint p = getPosition(handle);
    const TFloatPoint po = getPosition(opposite);
    const TFloatPoint r = getPosition(THandle::hetReferencePoint);
    const TLine2 diagonal = TLine2::from(p, po);
    // The axis through the reference point is vertical for the left and right centres and
    // horizontal for the top and bottom ones, in screen directions.
    const bool sideHandle = handle == THandle::hetLeftCenter || handle == THandle::hetRightCenter;
    const TLine2 axis = TLine2::from(r, sideHandle ? r.add(0.0, 100.0) : r.add(100.0, 0.0));
    // The centre-to-centre line crosses that axis at the fixed point of the scaling; when the
    // crossing comes back empty, the reference point itself is used.
    TFloatPoint crossing = diagonal.getCrossPoint(axis);
    if (crossing.isEmpty()) crossing = r;
    const TFloatPoint projected = diagonal.getNearestPoint(targetPosition);
    // With right centre (100, 25), left centre (0, 25) and reference (50, 25), the crossing is
    // (50, 25). Target (120, 40) projects to (120, 25), giving scale 70 / 50 = 1.4, so the left
    // edge goes to x = 50 - 50 * 1.4 = -20 and the width grows from 100 to 140 about x = 50.
    const double scale = projectedScale(crossing, p, projected);
    // An edge centre on the axis through the reference point gives no scale.
    if (!std::isfinite(scale)) return;
    TEditGuard guard(*this);
    // The opposite edge moves first. The dragged edge then turns about its crossing with the moved
    // opposite edge, or shifts if the two are parallel.
    moveEdgeOnDiagonalUnguarded(opposite, scaledOffset(crossing, po, scale));
    moveEdgeOnDiagonalUnguarded(handle, projected);
}

void TFourPointTransformation::moveEdgeCenterFreely(THandleType handle, const TFloatPoint& targetPosition,
                                                    bool mirrorOpposite) {
    if (!isEdgeHandle(handle)) return;
    TEditGuard guard(*this);
    // The offset is taken before the move, so the mirrored edge gets exactly the negated drag:
    // dragging right centre by (+10, 0) moves the left edge by (-10, 0).
    const TFloatPoint distance = targetPosition.subtract(getPosition(handle));
    moveEdgeCenterFreelyUnguarded(handle, targetPosition);
    if (mirrorOpposite) {
        const THandle opposite = getOppositeHandle(handle);
        moveEdgeCenterFreelyUnguarded(opposite, getPosition(opposite).subtract(distance));
    }
}

void TFourPointTransformation::moveEdgeCenterFreelyUnguarded(THandleType handle,
                                                             const TFloatPoint& targetPosition) {
    const TFloatPoint distance = targetPosition.subtract(getPosition(handle));
    // Both corners of the edge shift by the same offset, so the edge keeps its direction and
    // length while the neighbouring edges tilt.
    const THandle first = getCcwCornerHandle(handle);
    const THandle second = getCwCornerHandle(handle);
    setPosition(first, getPosition(first).add(distance));
    setPosition(second, getPosition(second).add(distance));
}

void TFourPointTransformation::moveEdgeCenterOnEdge(THandleType handle, const TFloatPoint& targetPosition,
                                                    bool mirrorOpposite) {
    if (!isEdgeHandle(handle)) return;
    TEditGuard guard(*this);
    const TFloatPoint before = getPosition(handle);
    moveEdgeCenterOnEdgeUnguarded(handle, targetPosition);
    if (mirrorOpposite) {
        // What is mirrored is the offset actually moved after projection onto the edge line, not
        // the raw drag; the opposite edge then projects it onto its own line.
        const TFloatPoint distance = getPosition(handle).subtract(before);
        const THandle opposite = getOppositeHandle(handle);
        moveEdgeCenterOnEdgeUnguarded(opposite, getPosition(opposite).subtract(distance));
    }
}

void TFourPointTransformation::moveEdgeCenterOnEdgeUnguarded(THandleType handle,
                                                             const TFloatPoint& targetPosition) {
    // The target's foot on the edge's own line sets the shift, so the edge slides within that
    // line.
    const TFloatPoint onEdge = getEdge(handle).getNearestPoint(targetPosition);
    moveEdgeCenterFreelyUnguarded(handle, onEdge);
}

} // namespace qv
