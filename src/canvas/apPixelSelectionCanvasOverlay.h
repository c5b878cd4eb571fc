#pragma once

#include <cstdint>
#include <vector>

#include "canvas/apCanvasElement.h"
#include "canvas/apSelectionPattern.h"
#include "core/apColorTypes.h"

namespace qv {

class TProject;

// The marching-ants outline of the project's pixel selection, or of the
// floating selection's mask while one is active: the first and last canvas
// row and column of every selected project pixel that borders an unselected
// one (or the mask's edge) take the animated stripe pattern. The colours
// tell the state: plain, stencil on, floating pixels, floating pixels
// without data on the shown frame. View-bound: drawn only in the view the
// cursor is or was last in.
class TPixelSelectionCanvasOverlay : public TCanvasElement {
public:
    TPixelSelectionCanvasOverlay(const std::string& id, int32_t zOrderPosition, const TProject* project);

    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;

    // The outline preset is on, and a pixel selection is on or an enabled
    // floating selection is active.
    bool isSelectionShown() const;
    TSelectionPatternGenerator::TRenderMode getRenderMode() const;
    // Draws the outline within one project area of the view.
    void drawSelectionOutline(const TRectangle& area, TBaseBitmap& canvasBitmap,
                              const ICanvasViewInformation& canvasViewInformation,
                              const TSelectionPattern& pattern);

private:
    const TProject* FProject;
    // Rolling mask rows (columns) and one canvas row (column), kept between
    // calls so that a repaint allocates nothing once they are large enough.
    std::vector<uint8_t> FBefore, FCurrent, FAfter;
    std::vector<TPixelARGB> FCanvasLine;
};

} // namespace qv
