#pragma once

#include <string>

#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// Canvas ids of the three views that show a project.
inline constexpr const char* cCanvasIdWorkWindow = "workWindow";
inline constexpr const char* cCanvasIdPreviewWindow = "previewWindow";
inline constexpr const char* cCanvasIdFullScreenWindow = "fullScreenWindow";

// What a canvas view tells canvas elements and tools about itself. "Canvas"
// positions are pixels of the view's paint box (its visible part starts at
// (50, 50)); "project" positions are project pixels.
class ICanvasViewInformation {
public:
    virtual ~ICanvasViewInformation() = default;

    // The whole paint box, (0, 0, width, height).
    virtual TRectangle getCanvasArea() const = 0;
    // The part of the paint box that is on screen.
    virtual TRectangle getVisibleCanvasArea() const = 0;
    // The project pixels under the visible canvas area (not clipped to the project).
    virtual TRectangle getVisibleProjectArea() const = 0;
    // Where the shown part of the project lies on the canvas, and which part it is.
    virtual TRectangle getViewPortCanvas() const = 0;
    virtual TRectangle getViewPortProject() const = 0;
    // Canvas pixels per project pixel before the pixel size.
    virtual float getScale() const = 0;
    // The project's pixel size (non-square pixels); (0, 0) without a project.
    virtual TPoint getPixelSize() const = 0;
    virtual std::string getCanvasId() const = 0;
    // The view holds the mouse capture and, with requireMouseDown, a button
    // is down (without it: no button is down).
    virtual bool isCursorCaptured(bool requireMouseDown) const = 0;
    virtual void captureCursor() = 0;
    virtual void releaseCursorCapture() = 0;
};

} // namespace qv
