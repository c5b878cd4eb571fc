/*
 * Connects the document model to canvas code by installing functions it calls back: layer effect
 * renderers, brush and floating-pixel overlay factories, a project picture renderer and a tile
 * size source. The picture renderer composes the pixels and effects of the visible layers in the
 * active frame into a bitmap. The tile size comes from the drawing framework's project parts while
 * tile mapping is on.
 */
#include "canvas/apCanvasModelServices.h"

#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/apLayerRenderer.h"
#include "canvas/laLayerEffectRenderer.h"
#include "canvas/laProjectOverlayFactory.h"
#include "document/layers/laLayerEffectRendererBase.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "projectfile/prProjectManager.h"
#include "tilemap/tmTileMapEngineServices.h"

namespace qv {

namespace {

void renderCanvasProjectPicture(TProject& project, TBaseBitmap& bitmap) {
    TLayerRenderer renderer(&project);
    // Only pixels and effects are drawn, so the picture holds the composed layers and nothing
    // else.
    renderer.renderElements =
        TLayerRenderElements{TLayerRenderElement::lrePixels, TLayerRenderElement::lreEffects};
    renderer.layerSelection = TFrameLayerSelection::flsVisible;
    renderer.frameIndex = project.getActiveFrameIndex();
    renderer.timeLine = &project.getTimeLine();
    renderer.additive = true;
    // The whole project rectangle is drawn at offset (0, 0), additively, using the project's
    // timeline.
    renderer.render(bitmap, project.getSizeAsRectangle(), 0, 0);
}

// The tile size the drawing framework's project parts report.
TSize drawingFrameworkTileSize(const TProject& project) {
    TDrawingFramework* framework = getDrawingFramework();
    // With no framework, no project parts or tile mapping off, the size is (0, 0).
    if (framework == nullptr || framework->getProjectParts() == nullptr) return TSize{0, 0};
    const TProjectTileMappingState tiles = framework->getProjectParts()->getTileMappingState(project);
    return tiles.enabled ? TSize{tiles.tileWidth, tiles.tileHeight} : TSize{0, 0};
}

} // namespace

void registerCanvasModelServices() {
    setLayerEffectRendererFactory(&createLayerEffectRenderer);
    TProjectOverlayFactories overlays;
    overlays.createBrushOverlay = &createBrushOverlay;
    overlays.createFloatingPixelsOverlay = &createFloatingPixelsOverlay;
    setProjectOverlayFactories(overlays);
    setProjectPictureRenderer(&renderCanvasProjectPicture);
    setTileSizeSource(&drawingFrameworkTileSize);
}

} // namespace qv
