#pragma once

#include "canvas/apCanvasElement.h"

namespace qv {

class TProject;

// Shows the project's drawing grids in the work and preview views, as the
// application presets allow.
class TGridCanvasOverlay : public TCanvasElement {
public:
    TGridCanvasOverlay(const std::string& id, int32_t zOrderPosition, const TProject* project);

    bool isShownOnCanvas(const std::string& canvasId) const override;
    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;

private:
    const TProject* FProject;
};

} // namespace qv
