#pragma once

#include <cstdint>
#include <string>

#include "canvas/apCanvasCoordinateCalculator.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "core/apZoomLimits.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// Zoom values are the zoom bar's positions 0 .. 127; the middle (63) is 1:1.
// Above it every step adds one to the factor (64 -> 2, 127 -> 64), below it
// every step adds one to the divisor (62 -> 1/2, 0 -> 1/64).
class TZoomValues {
public:
    static constexpr int32_t cMinZoomValue = 0;
    static constexpr int32_t cMaxZoomValue = 127;
    static constexpr int32_t cMidZoomValue = cMaxZoomValue / 2;
    static constexpr float cMaxZoomFactor = kMaxZoomFactor;

    // The factor of a value, before any limit (127 gives 65).
    static float getZoomFactor(int32_t zoomValue);
    // The value of a factor; a factor of 0 counts as 1.
    static int32_t getZoomValue(float zoomFactor);
    // One step in from currentValue: by delta up to factor 6, then the next
    // of the factors 8, 12, 16, 24, 32, 48 and the maximum.
    static int32_t getNextZoomInValue(int32_t currentValue, int32_t delta);
    // One step out: from factor 8 up the next lower of those factors (from 8
    // itself, 6), below 8 by delta.
    static int32_t getPreviousZoomOutValue(int32_t currentValue, int32_t delta);
    // Out by |delta| when delta is negative, else in.
    static int32_t getNextZoomValue(int32_t currentValue, int32_t delta);
    // "x4" from 1:1 up; "8.3%" below 1/10 (two significant digits, the given
    // decimal separator); "25%" otherwise.
    static std::string getZoomLabel(float zoomFactor, char decimalSeparator = '.');
};

// One scroll bar of a view as the geometry wants it set.
struct TScrollBarSetup {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t pageSize = 0;
    int32_t largeChange = 0;
    int32_t smallChange = 0;
    int32_t position = 0;
    bool enabled = true;
    bool visible = true;
    friend bool operator==(const TScrollBarSetup&, const TScrollBarSetup&) = default;
};

// The geometry of one canvas view: which part of the project is shown where
// at which zoom, how zooming, scrolling and resizing change that, and the
// conversions between canvas and project positions. The Qt view owns one,
// hands it its panel and scroll bar sizes and copies the scroll bar setups and
// the zoom label back into its controls.
//
// The paint box is 100 pixels wider and higher than the panel and lies at
// (-50, -50) in it, so that canvas coordinates of the visible area start at
// (50, 50).
class TDrawingAreaGeometry {
public:
    static constexpr int32_t cCanvasBorder = 50;

    // Options of the owning window.
    bool panAroundCanvas = false;
    bool centerOnFit = false;

    TDrawingAreaGeometry();

    // The panel that holds paint box and scroll bars, and the bars' thickness.
    void setPanelSize(int32_t panelWidth, int32_t panelHeight, int32_t verticalScrollBarWidth,
                      int32_t horizontalScrollBarHeight);
    // The project shown: size and pixel size. Without a project the pixel
    // size is (0, 0) and the conversions give (0, 0).
    void setProject(int32_t projectWidth, int32_t projectHeight, TPoint pixelSize);
    void clearProject();
    bool hasProject() const { return FHasProject; }

    // Whether factors below 1:1 may be chosen (the "< 1:1" check box).
    bool getAllowBelowOne() const { return FAllowBelowOne; }
    void setAllowBelowOne(bool value) { FAllowBelowOne = value; }

    // Zoom.
    int32_t getZoomValue() const { return FZoomValue; }
    float getZoomFactor() const { return FScaleFactor; }
    const std::string& getZoomLabel() const { return FZoomLabel; }
    void setZoomValue(int32_t zoomValue);
    int32_t getNextZoomValue(int32_t delta) const { return TZoomValues::getNextZoomValue(FZoomValue, delta); }
    int32_t getNextZoomInValue(int32_t delta) const {
        return TZoomValues::getNextZoomInValue(FZoomValue, delta);
    }
    int32_t getPreviousZoomOutValue(int32_t delta) const {
        return TZoomValues::getPreviousZoomOutValue(FZoomValue, delta);
    }
    void setZoomValueAndCenter(int32_t zoomValue, const TFloatPoint& center);
    // Zooms so that the project pixel under the canvas position stays there.
    void setZoomValueAligned(int32_t zoomValue, TPoint alignedCanvasPosition, bool zoomingIn);
    void setZoomValueAligned(int32_t zoomValue, TPoint alignedCanvasPosition,
                             const TFloatPoint& alignedProjectPos, bool zoomingIn);
    void setZoomFactor(float factor);
    void setZoomFactorAndCenter(float factor, const TFloatPoint& center);
    // The largest zoom that shows the project area (the whole project when the
    // area lies outside it), centred on it.
    void zoomTo(const TRectangle& rectangle);
    // The zoom that fits the whole project into the visible area.
    void inflateToArea();
    // The frame size that shows the whole project at the current zoom; the
    // extras are the frame's non-client sizes and the bottom panel's height.
    TPoint getMaxSizeNeeded(int32_t frameExtraWidth, int32_t frameExtraHeight,
                            int32_t bottomPanelHeight) const;
    // Switching the stereo twin view to a 3D display needs at least factor 2
    // (stereo3dDisplay: the project's stereo display mode is the 3D display).
    void setShowTwinImageAs3d(bool value, bool stereo3dDisplay);
    bool getShowTwinImageAs3d() const { return FShowTwinImageAs3d; }

    // Position and scrolling.
    void centerDrawingArea();
    void centerDrawingArea(const TFloatPoint& projectCenterPosition);
    TFloatPoint getZoomCenter() const { return FViewCenterInProject; }
    void setZoomCenter(const TFloatPoint& centerPoint);
    // Scrolls the smallest way so that the project area is in view.
    void focusArea(const TRectangle& rectangle);
    // After a size change: keep the project position at the canvas centre.
    void rearrangeDrawingArea();
    // The user moved a scroll bar; the setups hold the (maybe corrected) positions.
    void horizontalScrollBarChanged(int32_t position);
    void verticalScrollBarChanged(int32_t position);
    // Puts the project position under the canvas position (canvas position
    // clamped to the visible area), within the scrolling limits.
    void alignProjectPosToCanvasPos(const TFloatPoint& projectPos, TPoint canvasPos, bool zoomingIn);
    const TScrollBarSetup& getHorizontalScrollBar() const { return FHorizontalScrollBar; }
    const TScrollBarSetup& getVerticalScrollBar() const { return FVerticalScrollBar; }
    int32_t getHorizontalProjectMargin() const { return FHorizontalProjectMargin; }
    int32_t getVerticalProjectMargin() const { return FVerticalProjectMargin; }

    // Conversions with the current geometry.
    TCanvasCoordinateCalculator getCoordinateCalculator() const;
    TFloatPoint canvasToProject(TPoint position) const;
    // The top-left and the last pixel converted; left and top truncated, the
    // size truncated from the distance between them plus one.
    TRectangle canvasToProject(const TRectangle& rectangle) const;
    TPoint projectToCanvas(const TFloatPoint& position) const;
    TRectangle projectToCanvas(const TRectangle& projectArea) const;
    // The area moved by minus the viewport's top-left.
    TRectangle projectToProjectViewPort(const TRectangle& projectArea) const;
    // scale x pixel size per axis, and its inverse.
    TFloatPoint getProjectToCanvasMultiplier() const;
    TFloatPoint getCanvasToProjectMultiplier() const;

    TPoint getCanvasCenter() const;
    TRectangle getCanvasArea() const;
    TRectangle getVisibleCanvasArea() const;
    // The visible canvas area converted, not clipped to the project.
    TRectangle getVisibleProjectArea() const;
    // The same, clipped to the project (kept up to date by every re-layout).
    TRectangle getClippedVisibleProjectArea() const { return FVisibleProjectArea; }
    TRectangle getViewPortCanvas() const { return FViewPortCanvas; }
    TRectangle getViewPortProject() const { return FViewPortProject; }
    float getScale() const { return FScaleFactor; }
    TPoint getPixelSize() const { return FPixelSize; }
    int32_t getVisibleWidth() const { return FPanelWidth - FVerticalScrollBarWidth; }
    int32_t getVisibleHeight() const { return FPanelHeight - FHorizontalScrollBarHeight; }
    int32_t getMaxProjectWidthOnCanvas() const { return FMaxProjectWidthOnCanvas; }
    int32_t getMaxProjectHeightOnCanvas() const { return FMaxProjectHeightOnCanvas; }
    int32_t getMaxVisibleProjectWidthOnCanvas() const { return FMaxVisibleProjectWidthOnCanvas; }
    int32_t getMaxVisibleProjectHeightOnCanvas() const { return FMaxVisibleProjectHeightOnCanvas; }

    // Recomputes sizes, margins, viewport and scroll bars after a zoom or size change.
    void relayout();

private:
    // One axis of the layout, so that both run through the same code.
    struct TAxis {
        int32_t panelSize;
        int32_t crossBarSize; // the scroll bar across this axis' end
        int32_t usableSize;
        int32_t projectSize;
        int32_t maxProjectOnCanvas;
        int32_t maxVisibleProjectOnCanvas;
        int32_t margin;
        double projectToCanvas;
        double canvasToProject;
    };

    TAxis axis(bool horizontal) const;
    // The pixel size, with 1 in place of a missing one.
    TPoint layoutPixelSize() const;
    void computeViewPort();
    void computeViewPortAxis(bool horizontal);
    void setupScrollBars();
    void setScrollBarPositions();
    void scrollBarChanged(bool horizontal, int32_t position);
    void alignAxis(bool horizontal, double canvasPos, int32_t projectPos, bool zoomingIn,
                   int32_t& canvasStart, int32_t& projectStart) const;
    void setScale(float factor);

    int32_t FPanelWidth = 0;
    int32_t FPanelHeight = 0;
    int32_t FVerticalScrollBarWidth = 0;
    int32_t FHorizontalScrollBarHeight = 0;
    bool FHasProject = false;
    int32_t FProjectWidth = 0;
    int32_t FProjectHeight = 0;
    TPoint FPixelSize{0, 0};
    bool FAllowBelowOne = false;
    bool FShowTwinImageAs3d = false;

    int32_t FZoomValue = TZoomValues::cMidZoomValue;
    float FScaleFactor = 1.0f;
    std::string FZoomLabel = "x1";

    TRectangle FViewPortProject;
    TRectangle FVisibleProjectArea;
    TRectangle FViewPortCanvas;
    TFloatPoint FViewCenterInProject;
    int32_t FUsableCanvasWidth = 0;
    int32_t FUsableCanvasHeight = 0;
    int32_t FMaxProjectWidthOnCanvas = 0;
    int32_t FMaxProjectHeightOnCanvas = 0;
    int32_t FMaxVisibleProjectWidthOnCanvas = 0;
    int32_t FMaxVisibleProjectHeightOnCanvas = 0;
    int32_t FHorizontalProjectMargin = 0;
    int32_t FVerticalProjectMargin = 0;
    TScrollBarSetup FHorizontalScrollBar;
    TScrollBarSetup FVerticalScrollBar;
};

} // namespace qv
