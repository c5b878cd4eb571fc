#pragma once

#include <cstdint>

#include "canvas/apCanvasTypes.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "core/suRectangleList.h"

namespace qv {

// What the drawing framework asks of a canvas view (the drawing area of the
// work, preview or full-screen window) beyond what canvas elements see of it.
// The Qt drawing area implements it over its geometry and screen bitmap.
class IDrawingAreaView : public ICanvasViewInformation {
public:
    // The project position under the mouse; the empty point when the mouse
    // is not over the view or no project is shown.
    virtual TFloatPoint getMouseProjectPos() const = 0;
    // Re-sends the current mouse position as a move, so that the elements
    // and the tool under it show themselves again.
    virtual void mouseRefresh() = 0;
    // Composes the pixel areas (project pixels) of the frame (-1: the shown
    // frame) into the screen bitmap, draws the element stack into the overlay
    // areas and repaints those parts of the widget.
    virtual void renderCanvas(const TRectangleList& pixelAreas, const TRectangleList& overlayAreas,
                              int32_t frameIndex) = 0;
    // After a size change: keeps the project position at the view's centre.
    virtual void rearrangeDrawingArea() = 0;
    virtual TFloatPoint getZoomCenter() const = 0;
    virtual void setZoomCenter(const TFloatPoint& center) = 0;
    virtual void centerDrawingArea(const TFloatPoint& projectCenterPosition) = 0;
    // Scrolls the smallest way so that the project area is in view.
    virtual void focusArea(const TRectangle& projectArea) = 0;

    // Zoom, as the magnify tool drives it: the value on the zoom ladder; a
    // new value with the project point at the view's centre; a new value
    // that keeps the project point under the canvas position; the largest
    // zoom that shows the project area.
    virtual int32_t getZoomValue() const = 0;
    virtual void setZoomValueAndCenter(int32_t value, const TFloatPoint& center) = 0;
    virtual void setZoomValueAligned(int32_t value, TPoint alignedCanvasPosition,
                                     const TFloatPoint& alignedProjectPos, bool zoomingIn) = 0;
    virtual void zoomTo(const TRectangle& projectArea) = 0;
    // The desktop position of the mouse as its latest event over the view
    // carried it (the global cursor position is not reliable everywhere),
    // and a desktop position on the canvas.
    virtual TPoint getDesktopMousePos() const = 0;
    virtual TPoint desktopPosToCanvasPos(TPoint desktopPos) const = 0;
    // The width in desktop pixels of the screen that shows the view.
    virtual int32_t getScreenWidth() const = 0;
    // Moves the mouse pointer onto the project position. False where the
    // platform does not let a program move the pointer (Wayland) or the
    // position is off the screen: the pointer then stays where it was.
    virtual bool setMouseCursorTo(const TFloatPoint& projectPos) = 0;
};

} // namespace qv
