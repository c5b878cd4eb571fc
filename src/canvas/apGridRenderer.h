#pragma once

#include "core/apRectangle.h"

namespace qv {

class ICanvasViewInformation;
class TBaseBitmap;
class TProject;

// Seam until the drawing grids are built: the renderer that the grid display
// element calls for every area it repaints. It draws nothing yet; the grid
// work completes it with the grid entries, the pattern tiles, the snap grid
// and the stereo ruler.
class TGridRenderer {
public:
    explicit TGridRenderer(const TProject* project) : FProject(project) {}

    // Draws the grids of the project area areaInProject into destBitmap,
    // within areaInScreen; checkDisplayLimit applies the entries' zoom ranges.
    void render(TBaseBitmap& /*destBitmap*/, const TRectangle& /*areaInScreen*/,
                const TRectangle& /*areaInProject*/, const ICanvasViewInformation& /*canvasViewInformation*/,
                bool /*checkDisplayLimit*/) {}

    const TProject* getProject() const { return FProject; }

private:
    const TProject* FProject;
};

} // namespace qv
