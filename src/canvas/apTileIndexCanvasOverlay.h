#pragma once

#include <memory>

#include "canvas/apCanvasElement.h"

namespace qv {

class TAppEventHandler;
class TProject;
class TTileIndexRenderer;

// Shows the tile index of each map cell of the active layer on the canvas
// of a tile-map project, while the engine shows indexes, keeps its maps in
// sync and the active layer is visible. After a change of the brush the next
// repaint labels the whole project, so that tiles joining or leaving the
// brush change colour everywhere.
class TTileIndexCanvasOverlay : public TCanvasElement {
public:
    TTileIndexCanvasOverlay(const std::string& id, int32_t zOrderPosition, const TProject* project);
    // Takes its event handler off the application event queue.
    ~TTileIndexCanvasOverlay() override;

    // In the preview window only when the presets say so; in every other view.
    bool isShownOnCanvas(const std::string& canvasId) const override;
    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;

    void registerBrushTilesRedraw() { FBrushTilesRedrawRequired = true; }
    bool getBrushTilesRedrawRequired() const { return FBrushTilesRedrawRequired; }
    TTileIndexRenderer& getTileIndexRenderer() const { return *FTileIndexRenderer; }

private:
    class TLocalAppEventHandler;

    const TProject* FProject;
    std::unique_ptr<TTileIndexRenderer> FTileIndexRenderer;
    bool FBrushTilesRedrawRequired = false;
    // Owned by the application event queue while registered.
    TAppEventHandler* FAppEventHandler = nullptr;
};

} // namespace qv
