#pragma once

#include "canvas/apCanvasElement.h"

namespace qv {

// Draws nothing; covers the whole visible canvas and passes the cursor, in
// project coordinates, to the active tool (the temporary one while it is
// set). Everything that no interactive element above it takes reaches it.
class TToolInteroperatorCanvasOverlay : public TCanvasElement {
public:
    TToolInteroperatorCanvasOverlay(const std::string& id, int32_t zOrderPosition);

    TRectangle getCanvasArea(const ICanvasViewInformation* canvasViewInformation) const override;
    void render(const TRectangleList&, TBaseBitmap&, const ICanvasViewInformation*) override {}
    using TCanvasElement::getCanvasArea;
    using TCanvasElement::render;

private:
    void cursorMoveHandler(TPoint canvasPos, ICanvasViewInformation* view);
    void cursorDownHandler(TPoint canvasPos, ICanvasViewInformation* view, TExtendedMouseButton button);
    void cursorUpHandler(TPoint canvasPos, ICanvasViewInformation* view);
};

} // namespace qv
