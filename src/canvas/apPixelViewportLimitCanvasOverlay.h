#pragma once

#include "canvas/apCanvasElement.h"
#include "core/apColorTypes.h"

namespace qv {

// The colours of the window style that the canvas margin takes. The Qt
// views set them from their palette; the defaults are a light style's.
struct TCanvasStyleColors {
    TColorRGB window{0xFFFFFFu};
    TColorRGB darkShadow{0x696969u};
    TColorRGB light{0xE3E3E3u};
};

const TCanvasStyleColors& getCanvasStyleColors();
void setCanvasStyleColors(const TCanvasStyleColors& colors);

// Paints the canvas outside the project in the window colour and draws a
// one-pixel sunken frame (dark above and left, light below and right)
// around the project.
class TPixelViewportLimitCanvasOverlay : public TCanvasElement {
public:
    TPixelViewportLimitCanvasOverlay(const std::string& id, int32_t zOrderPosition);

    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;
};

} // namespace qv
