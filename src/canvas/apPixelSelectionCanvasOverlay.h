#pragma once

#include <string>

#include "canvas/apCanvasElement.h"
#include "canvas/apSelectionPattern.h"

namespace qv {

class TProject;

// Draws the outline of the pixel selection, or of the floating selection's
// mask, as marching ants whose colours tell the state. Bound to the view the
// cursor is (or was last) in.
class TPixelSelectionCanvasOverlay : public TCanvasElement {
public:
    TPixelSelectionCanvasOverlay(const std::string& id, int32_t zOrderPosition, const TProject* project);

    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;

    // Whether the outline is drawn at all.
    bool isSelectionShown() const;
    TSelectionPatternGenerator::TRenderMode getRenderMode() const;

private:
    void drawSelectionOutline(TRectangle area, TBaseBitmap& canvasBitmap, const ICanvasViewInformation& view,
                              const TSelectionPattern& pattern) const;

    const TProject* FProject;
};

} // namespace qv
