#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apGrid.h"
#include "core/apLineSettings.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"

namespace qv {

class IBrushLineDrawHandler;
class TBitmapBrush;
class TProject;
class TSymmetry;

// An outline (oval or rectangle, upright or turned) kept as a list of pixel
// positions, the dots, and drawn by stamping the brush once at each dot that
// the dotting settings pick. Each position is stamped at most once per draw.
class TBrushShape {
public:
    using TOnFrameSwitch = std::function<void()>;

    TBrushShape() = default;
    virtual ~TBrushShape() = default;
    TBrushShape(const TBrushShape&) = delete;
    TBrushShape& operator=(const TBrushShape&) = delete;

    // Clears the dots.
    virtual void reset();
    // Computes the dots.
    virtual void prepare() = 0;
    // One shape per image of the symmetry, the first being this shape's twin.
    virtual std::vector<std::unique_ptr<TBrushShape>>
    createSymmetricShapes(const TSymmetry& symmetry) const = 0;

    // The undefined point outside 0 .. count - 1.
    TPoint getDot(int32_t index) const;
    int32_t getDotCount() const { return FDotCount; }
    // The first count points, each moved by offset.
    void setDots(const TPointArray& points, int32_t count, TPoint offset);
    // Stamps the brush along the dots; the union of the stamped brush
    // rectangles, empty when nothing was stamped.
    TRectangle draw();

    void setDottingSettings(const TDottingSettings& value) { FDottingSettings = value; }
    void setAnimPainting(bool value) { FAnimPainting = value; }
    void setProject(TProject* value) { FProject = value; }
    TProject* getProject() const { return FProject; }
    void setPaintModeDrawHandler(IBrushLineDrawHandler* value) { FPaintModeDrawHandler = value; }
    void setBrush(TBitmapBrush* value) { FBrush = value; }
    void setOnFrameSwitch(TOnFrameSwitch value) { FOnFrameSwitch = std::move(value); }
    const TRectangle& getBoundingRectangle() const { return FBoundingRectangle; }

protected:
    TDottingSettings FDottingSettings;
    bool FAnimPainting = false;
    TProject* FProject = nullptr;
    IBrushLineDrawHandler* FPaintModeDrawHandler = nullptr;
    TBitmapBrush* FBrush = nullptr;
    TOnFrameSwitch FOnFrameSwitch;
    TRectangle FBoundingRectangle;
    TPointArray FDots;
    int32_t FDotCount = 0;

private:
    // The grid the stamps snap to: the lock grid when it is on and dots
    // lines, else the tile grid while tiles are placed; null for none.
    const TGrid* getStampGrid();
    TGrid FTileGrid;
};

// A shape of a width and a height around a centre, turned from the centre
// towards a target point.
class TTwoDimensionBrushShape : public TBrushShape {
public:
    void reset() override;
    void prepare() override;

    // Nothing changes when all four equal the stored ones (points within 1e-6).
    void setDimensions(int32_t width, int32_t height, const TFloatPoint& rotationCenter,
                       const TFloatPoint& rotationTarget);
    // The target differs from the centre and the angle is 90 or 270 degrees.
    bool isQuarterTurned() const;
    // 0.5 on each axis where the brush size is even.
    TFloatPoint getEvenSizeOffset() const;

    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    const TFloatPoint& getRotationCenter() const { return FRotationCenter; }
    const TFloatPoint& getRotationTarget() const { return FRotationTarget; }
    float getAngle() const { return FAngle; }
    // The angle is a multiple of 90 degrees (within 1e-6).
    static bool isAlignedAngle(double angle);

protected:
    virtual void calculateRotatedDots() = 0;
    virtual void calculateAlignedDots() = 0;
    // The aligned size: width and height, swapped when quarter-turned.
    void getAlignedSize(int32_t& w, int32_t& h) const;
    template <class TShape>
    std::vector<std::unique_ptr<TBrushShape>> makeSymmetricShapes(const TSymmetry& symmetry) const;

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TFloatPoint FRotationCenter = TFloatPoint::asEmpty();
    TFloatPoint FRotationTarget = TFloatPoint::asEmpty();
    float FAngle = 0.0F;
};

class TBrushOval : public TTwoDimensionBrushShape {
public:
    std::vector<std::unique_ptr<TBrushShape>> createSymmetricShapes(const TSymmetry& symmetry) const override;

protected:
    void calculateRotatedDots() override;
    void calculateAlignedDots() override;
};

class TBrushRectangle : public TTwoDimensionBrushShape {
public:
    std::vector<std::unique_ptr<TBrushShape>> createSymmetricShapes(const TSymmetry& symmetry) const override;

protected:
    void calculateRotatedDots() override;
    void calculateAlignedDots() override;
};

} // namespace qv
