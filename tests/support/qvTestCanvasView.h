#pragma once

// A canvas view for model tests: every answer of the view interface is a
// field the test sets.

#include <string>

#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasTypes.h"

namespace qvtest {

// The view answers over any interface that extends the canvas view
// interface: the fields and the answers of that interface.
template <typename TViewInterface> class TTestCanvasViewFields : public TViewInterface {
public:
    qv::TRectangle canvasArea = qv::TRectangle::fromValues(0, 0, 300, 300);
    qv::TRectangle visibleCanvasArea = qv::TRectangle::fromValues(50, 50, 200, 200);
    qv::TRectangle viewPortCanvas = qv::TRectangle::fromValues(50, 50, 200, 200);
    qv::TRectangle viewPortProject = qv::TRectangle::fromValues(0, 0, 200, 200);
    float scale = 1.0f;
    qv::TPoint pixelSize{1, 1};
    std::string canvasId = qv::cCanvasIdWorkWindow;
    bool captured = false;
    bool buttonDown = false;

    qv::TRectangle getCanvasArea() const override { return canvasArea; }
    qv::TRectangle getVisibleCanvasArea() const override { return visibleCanvasArea; }
    qv::TRectangle getVisibleProjectArea() const override {
        return qv::TCanvasCoordinateCalculator::build(*this).canvasToProject(visibleCanvasArea);
    }
    qv::TRectangle getViewPortCanvas() const override { return viewPortCanvas; }
    qv::TRectangle getViewPortProject() const override { return viewPortProject; }
    float getScale() const override { return scale; }
    qv::TPoint getPixelSize() const override { return pixelSize; }
    std::string getCanvasId() const override { return canvasId; }
    bool isCursorCaptured(bool requireMouseDown) const override {
        return captured && (requireMouseDown == buttonDown);
    }
    void captureCursor() override { captured = true; }
    void releaseCursorCapture() override { captured = false; }
};

class TTestCanvasView : public TTestCanvasViewFields<qv::ICanvasViewInformation> {
public:
    // A view that shows the project from its origin at the scale, its
    // viewport starting at (50, 50) on the canvas.
    static TTestCanvasView zoomed(float scaleFactor, int32_t projectWidth, int32_t projectHeight) {
        TTestCanvasView view;
        view.scale = scaleFactor;
        view.viewPortProject = qv::TRectangle::fromValues(0, 0, projectWidth, projectHeight);
        view.viewPortCanvas = qv::TRectangle::fromValues(50, 50, int32_t(projectWidth * scaleFactor),
                                                         int32_t(projectHeight * scaleFactor));
        view.visibleCanvasArea = view.viewPortCanvas;
        view.canvasArea = qv::TRectangle::fromValues(0, 0, view.viewPortCanvas.width + 100,
                                                     view.viewPortCanvas.height + 100);
        return view;
    }
};

} // namespace qvtest
