/*
 * Draws tile indices over the canvas and rebuilds the brush tiles when the brush changes. The
 * constructor puts a nested handler on the application event queue, and the destructor takes it
 * off. That handler sets the redraw flag when the brush is redefined, modified or changes its
 * active frame. Each render call first checks its preconditions. It then either draws the whole
 * project area once and clears the flag, or draws only the requested areas clipped to the project.
 */
#include "canvas/apTileIndexCanvasOverlay.h"

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasTypes.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tilemap/tmTileIndexRenderer.h"
#include "tilemap/tmTileIndexSource.h"
#include "tools/framework/apBrushEvents.h"

namespace qv {

// Marks the brush tiles for a full redraw on every change of the brush.
class TTileIndexCanvasOverlay::TLocalAppEventHandler : public TAppEventHandler {
public:
    explicit TLocalAppEventHandler(TTileIndexCanvasOverlay& overlay) : FOverlay(overlay) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TBrushRedefinitionEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushModificationEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushActiveFrameChangedEvent*>(&event) != nullptr;
    }
    void process(TAppEvent&) override { FOverlay.registerBrushTilesRedraw(); }

private:
    TTileIndexCanvasOverlay& FOverlay;
};

TTileIndexCanvasOverlay::TTileIndexCanvasOverlay(const std::string& id, int32_t zOrderPosition,
                                                 const TProject* project)
    : TCanvasElement(id, zOrderPosition), FProject(project),
      FTileIndexRenderer(std::make_unique<TTileIndexRenderer>(project)) {
    setVisible(true);
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TLocalAppEventHandler>(*this);
        // The queue takes ownership, so only this raw pointer is kept. The destructor needs it to
        // take the handler off the queue; otherwise the queue would keep calling into a destroyed
        // overlay.
        FAppEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
}

TTileIndexCanvasOverlay::~TTileIndexCanvasOverlay() {
    // A null pointer means no queue existed at construction, so there is nothing to remove.
    if (FAppEventHandler != nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FAppEventHandler);
}

bool TTileIndexCanvasOverlay::isShownOnCanvas(const std::string& canvasId) const {
    if (canvasId == cCanvasIdPreviewWindow) return appPresets.showTileIndicesInPreviewWindow;
    return true;
}

void TTileIndexCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                     const ICanvasViewInformation* canvasViewInformation) {
    if (canvasViewInformation == nullptr || FProject == nullptr || !FProject->isTileMappingEnabled()) return;
    // A new source is built on every call, so the display mode and sync mode are read at the
    // moment of drawing.
    const std::unique_ptr<ITileIndexSource> source = createTileIndexSource(*FProject);
    if (source == nullptr || source->getDisplayMode() == TTileIndexDisplayMode::tidmNone ||
        !source->isSyncModeEnabled())
        return;
    const TProjectLayer* layer = FProject->getLayerStack().getActiveLayer();
    if (layer == nullptr || !layer->isEffectivelyVisible()) return;
    const TRectangle projectArea = FProject->getSizeAsRectangle();
    // After a brush change the whole project rectangle is drawn and the requested areas are
    // skipped, because every clipped area lies inside that rectangle.
    if (FBrushTilesRedrawRequired) {
        FTileIndexRenderer->resetBrushTiles();
        FTileIndexRenderer->render(*source, projectArea, canvasBitmap, *canvasViewInformation);
        FBrushTilesRedrawRequired = false;
        return;
    }
    for (int32_t i = 0; i < areas.getCount(); ++i) {
        TRectangle area = areas.get(i);
        // Parts of an area outside the project, such as the canvas margin, are clipped away, and
        // an area lying wholly outside is skipped.
        area.clip(projectArea);
        if (!area.isEmpty()) FTileIndexRenderer->render(*source, area, canvasBitmap, *canvasViewInformation);
    }
}

} // namespace qv
