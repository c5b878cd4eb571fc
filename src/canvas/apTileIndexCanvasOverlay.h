#pragma once

#include <memory>
#include <string>

#include "canvas/apCanvasElement.h"

namespace qv {

class TAppEventHandler;
class TProject;
class TTileIndexRenderer;

// Labels the map cells of the active layer with their tile indexes, in tile
// maps that keep pixels and maps in step. A change of the brush redraws the
// labels over the whole project, since the tiles of the brush show in a
// colour of their own.
class TTileIndexCanvasOverlay : public TCanvasElement {
public:
    TTileIndexCanvasOverlay(const std::string& id, int32_t zOrderPosition, const TProject* project);
    ~TTileIndexCanvasOverlay() override;

    void registerBrushTilesRedraw() { FBrushTilesRedrawRequired = true; }
    bool getBrushTilesRedrawRequired() const { return FBrushTilesRedrawRequired; }
    // In the preview window only when the presets ask for it.
    bool isShownOnCanvas(const std::string& canvasId) const override;
    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;

private:
    const TProject* FProject;
    std::unique_ptr<TTileIndexRenderer> FTileIndexRenderer;
    bool FBrushTilesRedrawRequired = false;
    // Owned by the application event queue while registered.
    TAppEventHandler* FAppEventHandler = nullptr;
};

} // namespace qv
