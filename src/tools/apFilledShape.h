#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apPolygon.h"
#include "core/apRectangle.h"

namespace qv {

class TBooleanMap;
class TFloodFillHandler;
class TFrame;
class TSymmetry;

// The area of an oval, a rectangle (both possibly turned) or a polygon as a
// fill mask. The owning tool hands over its fill handler, the map the mask is
// written into (the project's modification map, cleared by the tool), the
// plane edit mode and an optional limit (the pixel selection), then asks
// for prepare and draw. Each row of a shape is one run of pixels.
class TFilledShape {
public:
    TFilledShape() = default;
    virtual ~TFilledShape() = default;
    TFilledShape(const TFilledShape&) = delete;
    TFilledShape& operator=(const TFilledShape&) = delete;

    virtual void reset() = 0;
    // Writes the mask and readies the fill handler for it.
    virtual void prepare() = 0;
    // One shape per image of the symmetry, this shape's twin first.
    virtual std::vector<std::unique_ptr<TFilledShape>>
    createSymmetricShapes(const TSymmetry& symmetry) const = 0;
    virtual std::unique_ptr<TFilledShape> createShiftedShape(TPoint delta) const = 0;

    // The fill handler paints the shape as a selection, not pixels.
    bool modifiesMask() const;
    void draw(TFrame* colorFrame, TFrame* alphaFrame);
    void drawSelection(TBooleanMap& selection);

    TFloodFillHandler* getFillHandler() const { return FFillHandler; }
    void setFillHandler(TFloodFillHandler* value) { FFillHandler = value; }
    TBooleanMap* getFillMap() const { return FFillMap; }
    void setFillMap(TBooleanMap* value) { FFillMap = value; }
    TPlaneEditMode getPlaneEditMode() const { return FPlaneEditMode; }
    void setPlaneEditMode(TPlaneEditMode value) { FPlaneEditMode = value; }
    const TBooleanMap* getMask() const { return FMask; }
    void setMask(const TBooleanMap* value) { FMask = value; }

    const TRectangle& getBoundingRectangle() const { return FBoundingRectangle; }

protected:
    // Writes the rows into the map at the target rectangle (clipped, limited
    // by the mask) and prepares the fill handler's area.
    void writeMask(const TRectangle& target, const TScanlineAreaArray& spans);

    TFloodFillHandler* FFillHandler = nullptr;
    TBooleanMap* FFillMap = nullptr;
    TRectangle FBoundingRectangle;
    TPlaneEditMode FPlaneEditMode = TPlaneEditMode::pemColorAndAlpha;
    const TBooleanMap* FMask = nullptr;
};

class TFilledTwoDimensionShape : public TFilledShape {
public:
    void reset() override;
    void prepare() override;
    void setDimensions(int32_t width, int32_t height, const TFloatPoint& rotationCenter,
                       const TFloatPoint& rotationTarget);
    bool isQuarterTurned() const;

    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    const TFloatPoint& getRotationCenter() const { return FRotationCenter; }
    const TFloatPoint& getRotationTarget() const { return FRotationTarget; }
    float getAngle() const { return FAngle; }

protected:
    virtual void calculateRotatedFillMap() = 0;
    virtual void calculateAxisAlignedFillMap() = 0;
    void getAlignedSize(int32_t& w, int32_t& h) const;

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TFloatPoint FRotationCenter = TFloatPoint::asEmpty();
    TFloatPoint FRotationTarget = TFloatPoint::asEmpty();
    float FAngle = 0.0F;
};

class TFilledRotatedOval : public TFilledTwoDimensionShape {
public:
    std::vector<std::unique_ptr<TFilledShape>>
    createSymmetricShapes(const TSymmetry& symmetry) const override;
    std::unique_ptr<TFilledShape> createShiftedShape(TPoint delta) const override;

protected:
    void calculateRotatedFillMap() override;
    void calculateAxisAlignedFillMap() override;
};

class TFilledRotatedRectangle : public TFilledTwoDimensionShape {
public:
    // The copies are polygon shapes.
    std::vector<std::unique_ptr<TFilledShape>>
    createSymmetricShapes(const TSymmetry& symmetry) const override;
    std::unique_ptr<TFilledShape> createShiftedShape(TPoint delta) const override;
    // The turned rectangle as a polygon in project coordinates.
    std::unique_ptr<TPolygon2d> getProjectPolygon() const;

protected:
    void calculateRotatedFillMap() override;
    void calculateAxisAlignedFillMap() override;
};

// A convex polygon (a turned rectangle or one of its copies): one run per
// row from the first to the last covered pixel. Concave outlines are filled
// pixel by pixel by the polygon tools instead.
class TFilledPolygonShape : public TFilledShape {
public:
    void reset() override {}
    void prepare() override;
    std::vector<std::unique_ptr<TFilledShape>>
    createSymmetricShapes(const TSymmetry& symmetry) const override;
    std::unique_ptr<TFilledShape> createShiftedShape(TPoint delta) const override;
    void setPolygon(const TPolygon2d& polygon);
    const TPolygon2d& getPolygon() const { return FPolygon; }

private:
    TPolygon2d FPolygon;
};

} // namespace qv
