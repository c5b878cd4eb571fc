/*
 * Draws a canvas view from project pixels. The layers of each changed project area are composed at
 * 1:1 into the viewport bitmap, or straight into the screen bitmap where the screen shows them
 * unscaled or samples every n-th pixel. The result is scaled into the screen bitmap. The picture
 * under the overlay areas is restored, the margin gets the backdrop, and the canvas elements are
 * drawn again. The result is laid onto the background and handed on through onCopyToWindow.
 * FStaleViewPort and FLastComposeDirect carry, between calls, where the viewport bitmap lacks
 * pixels that were composed straight to the screen. Each render call first refreshes the twin view
 * state through updateTwinView.
 */
#include "canvas/apDrawingAreaRendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <tbb/parallel_for.h>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasMath.h"
#include "canvas/apDrawingAreaGeometry.h"
#include "canvas/apLayerRenderer.h"
#include "canvas/apMultiThreadingUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

using apCanvasMath::roundHalfAway;
using apCanvasMath::roundHalfEven;
using apCanvasMath::truncToInt;

namespace {

// Non-positive components become 1, so block sizes and scale factors built from the pixel size
// never use 0 or a negative size; {0, 3} becomes {1, 3}.
TPoint usablePixelSize(TPoint pixelSize) {
    return TPoint{pixelSize.x > 0 ? pixelSize.x : 1, pixelSize.y > 0 ? pixelSize.y : 1};
}

// The row offset is multiplied as intptr_t, so a large y times the scanline size does not overflow
// 32-bit arithmetic.
TPixelARGB* rowOf(TBaseBitmap& bitmap, int32_t y) {
    return reinterpret_cast<TPixelARGB*>(
        bitmap.getMemory()->getPointer(intptr_t(y) * bitmap.getScanlineByteSize()));
}

// Runs fn on horizontal bands of the area, in parallel for large areas when
// the preferences allow it; each band is done before this returns.
template <class F> void forEachBand(const TRectangle& area, F&& fn) {
    // Areas under 65536 pixels or under 16 rows run on the calling thread, where splitting would
    // cost more than it saves.
    constexpr int64_t cMinPixelsToSplit = 65536;
    constexpr int32_t cMinBandHeight = 8;
    if (!preferences.enableMultiThreading || area.getSize() < cMinPixelsToSplit ||
        area.height < 2 * cMinBandHeight) {
        fn(area);
        return;
    }
    // At most twice the core count, and no band under 8 rows on average; for example, 100 rows on
    // 8 cores give min(16, 12) = 12 bands.
    const int32_t bands =
        std::max(1, std::min(TMultiThreadingUtils::getNumCpuCores() * 2, area.height / cMinBandHeight));
    // fn runs concurrently on disjoint row ranges, so it may write only inside the band it is
    // given.
    tbb::parallel_for(0, bands, [&](int32_t band) {
        // Each band's bottom is the next band's top, so the bands tile the area with no gap or
        // overlap; with 100 rows in 12 bands, band 0 is rows 0..7 and band 1 is rows 8..15.
        const int32_t top = area.top + int32_t(int64_t(area.height) * band / bands);
        const int32_t bottom = area.top + int32_t(int64_t(area.height) * (band + 1) / bands);
        fn(TRectangle::fromValues(area.left, top, area.width, bottom - top));
    });
}

} // namespace

TDrawingAreaRendering::TDrawingAreaRendering(const TDrawingAreaGeometry& geometry,
                                             ICanvasViewInformation* view)
    : FGeometry(geometry), FView(view) {}

TDrawingAreaRendering::~TDrawingAreaRendering() = default;

// The negated test also returns 0 for NaN. At scale 0.25 the growth is 1 / 0.25 + 1 = 5; at 0.3 it
// is 4.33, which rounds to 4.
int32_t TDrawingAreaRendering::overlayGrowth(float scale) {
    if (!(scale < 1.0f) || scale <= 0.0f) return 0;
    return roundHalfAway(1.0 / double(scale) + 1.0);
}

// Negative canvas sizes become an empty screen bitmap, while the viewport bitmap is never smaller
// than 1 x 1. Call this after updateTwinView so that FTwinWidth is current.
void TDrawingAreaRendering::ensureRenderBitmaps() {
    const TRectangle canvas = FGeometry.getCanvasArea();
    FScreenBitmap.resize(std::max(canvas.width, 0), std::max(canvas.height, 0));
    if (!FProjectViewPortBitmap) FProjectViewPortBitmap = std::make_unique<TBaseBitmap>();
    const TRectangle viewPort = FGeometry.getViewPortProject();
    // The stereo twin view composes whole rows: each image needs the other.
    if (FTwinWidth > 0) {
        // With the offset set to the viewport's left, project column x lands on bitmap column x,
        // because every destination x subtracts viewPort.left and adds this offset.
        FMergeBitmapViewPortProjectXOffset = viewPort.left;
        FProjectViewPortBitmap->resize(FTwinWidth, std::max(viewPort.height, 1));
        return;
    }
    FMergeBitmapViewPortProjectXOffset = 0;
    FProjectViewPortBitmap->resize(std::max(viewPort.width, 1), std::max(viewPort.height, 1));
}

// Null unless the geometry asks for the 3D twin image and the project's stereo processor belongs
// to this project, has a valid split and has a display mode other than none.
const TStereoDrawProcessor* TDrawingAreaRendering::stereoTwinView(const TProject* project) const {
    if (project == nullptr || !FGeometry.getShowTwinImageAs3d()) return nullptr;
    const TStereoDrawProcessor* stereo = project->getStereoDrawProcessor();
    if (stereo == nullptr || stereo->getProject() != project || !stereo->hasValidSplit() ||
        stereo->getSettings().displayMode == TStereoDraw3dDisplayMode::tddNone)
        return nullptr;
    return stereo;
}

// The viewport bitmap is refitted only when the composed width changes, and only once it exists.
// Before that, renderScreen's own ensureRenderBitmaps call creates it with the current width.
void TDrawingAreaRendering::updateTwinView(const TProject* project) {
    FTwinView = stereoTwinView(project);
    const int32_t width = FTwinView != nullptr ? project->getWidth() : 0;
    const bool changed = width != FTwinWidth;
    FTwinWidth = width;
    if (changed && FProjectViewPortBitmap) ensureRenderBitmaps();
}

// The one area serves as both the pixel area and the overlay area, so the elements are redrawn
// over exactly what was composed.
void TDrawingAreaRendering::renderCanvas(TProject* project, const TRectangle& areaOfProjectToRender,
                                         int32_t frameIndex) {
    TRectangleList areas;
    areas.add(areaOfProjectToRender);
    renderCanvas(project, areas, areas, frameIndex);
}

// Nothing happens until ensureRenderBitmaps has created the viewport bitmap. Per area the order is
// compose, then scale; then the overlays are grown and restored, the backdrop is filled, the
// elements are drawn, and finally the background is applied and the result copied to the window
// over the bounding rectangle.
void TDrawingAreaRendering::renderCanvas(TProject* project, const TRectangleList& pixelAreas,
                                         const TRectangleList& overlayAreas, int32_t frameIndex) {
    if (project == nullptr || !FProjectViewPortBitmap || updatesIgnored()) return;
    updateTwinView(project);

    TRectangleList overlays;
    overlays.assign(overlayAreas);
    TRectangle changed;
    // The project rectangles composed and scaled by this call.
    std::vector<TRectangle> scaled;
    for (int32_t i = 0; i < pixelAreas.getCount(); ++i) {
        const TRectangle area = pixelAreas.get(i);
        if (area.isEmpty()) continue;
        const TRectangle rendered = renderLayers(project, area, frameIndex);
        if (rendered.isEmpty()) continue;
        // The rendered rectangle can be larger than the requested one (effects, pixel-perfect
        // drawing, zoom margin), so the elements must be drawn again over all of it.
        overlays.add(rendered);
        changed.include(rendered);
        // A direct compose already put the pixels on the screen, and the viewport bitmap does not
        // hold them, so scaling from it here would overwrite them.
        if (!FLastComposeDirect) scaleToScreen(rendered);
        // The rectangle is recorded whether it was composed directly or scaled, since the screen
        // holds its fresh pixels either way.
        scaled.push_back(rendered);
    }

    const int32_t growth = overlayGrowth(FGeometry.getScale());
    // The growth is only positive below 1:1; at scale 0.5 every overlay area grows by 3 project
    // pixels on each side.
    if (growth > 0) {
        for (int32_t i = 0; i < overlays.getCount(); ++i) {
            TRectangle area = overlays.get(i);
            if (area.isEmpty()) continue;
            area.increase(growth);
            overlays.overwrite(i, area);
        }
    }
    overlays.optimize();

    // Elements drew into these before: the picture under them comes back
    // first, also in the canvas margin around the project. What lies inside
    // a rectangle scaled above is fresh already (a part of a scaled area
    // scales to the same pixels as the whole), which at zooms below 1:1
    // spares scaling the grown area a second time.
    const TRectangle viewPort = FGeometry.getViewPortProject();
    for (int32_t i = 0; i < overlays.getCount(); ++i) {
        const TRectangle area = overlays.get(i);
        TRectangle shown = area;
        shown.clip(viewPort);
        const bool fresh = std::any_of(scaled.begin(), scaled.end(),
                                       [&](const TRectangle& r) { return r.isCovering(shown); });
        // An area is restored only when no pixel area covers it and no scaled rectangle covers its
        // shown part. Otherwise its pixels on the screen are already fresh.
        if (!pixelAreas.isCovering(area) && !fresh) restoreScreen(project, area, frameIndex);
        // The margin is refilled for every overlay area, restored or not, because elements may
        // have drawn outside the viewport.
        fillBackdrop(FGeometry.projectToCanvas(area));
        changed.include(area);
    }

    if (TCanvasElementStack* stack = project->getCanvasElementStack())
        if (!overlays.isEmpty()) stack->render(overlays, FScreenBitmap, FView);

    // The background and the window copy run once over the canvas rectangle of the union of
    // everything composed or overdrawn.
    if (!changed.isEmpty()) {
        const TRectangle canvasRectangle = FGeometry.projectToCanvas(changed);
        applyBackground(project, canvasRectangle);
        copyToWindow(canvasRectangle);
    }
}

// updateTwinView runs before ensureRenderBitmaps so the viewport bitmap takes the twin width. The
// bitmaps are resized even while updates are ignored, but nothing is drawn or copied then.
void TDrawingAreaRendering::renderScreen(TProject* project) {
    updateTwinView(project);
    ensureRenderBitmaps();
    const TRectangle canvas = FGeometry.getCanvasArea();
    if (updatesIgnored()) return;
    FScreenBitmap.fill(backdropColor);
    // Everything shown is composed afresh below.
    FStaleViewPort = TRectangle{};
    if (project != nullptr) {
        if (TCanvasElementStack* stack = project->getCanvasElementStack()) stack->prepareRendering();
        // Frame -1 selects the shown frame in setUpRenderer.
        renderCanvas(project, FGeometry.canvasToProject(canvas), -1);
    }
    copyToWindow(canvas);
}

// FLastComposeDirect is cleared first, so every early return reports a compose into the viewport
// bitmap; callers read it right after this returns.
TRectangle TDrawingAreaRendering::renderLayers(TProject* project, const TRectangle& inArea,
                                               int32_t frameIndex) {
    FLastComposeDirect = false;
    if (project == nullptr || updatesIgnored() || inArea.isEmpty()) return TRectangle{};
    updateTwinView(project);
    const TRectangle viewPort = FGeometry.getViewPortProject();
    TRectangle area = inArea;
    // In the twin view a change in either image changes the picture of both.
    if (FTwinView != nullptr) {
        // An area outside the stereo canvas viewport changes nothing shown, so nothing is
        // composed.
        if (!FTwinView->isAreaWithinCanvasViewPort(inArea, viewPort)) return TRectangle{};
        area.left = 0;
        area.width = project->getWidth();
    }
    area.clip(viewPort);
    if (area.isEmpty()) return TRectangle{};
    ensureRenderBitmaps();

    TProjectLayerStack& layers = project->getLayerStack();
    TRectangle result = area;
    // Pixel-perfect drawing widens the result by one pixel on every side.
    if (pixelPerfectDrawing && pixelPerfectDrawing()) result.include(TRectangle(area).increase(1));
    result.include(layers.getEnlargedEffectRenderArea(area));
    const float scale = FGeometry.getScale();
    // Below 1:1 the result grows by three screen pixels' worth of project pixels on each side. At
    // scale 0.25 with pixel size 1 x 1 that is 12 project pixels.
    if (scale < 1.0f && scale > 0.0f) {
        const TPoint pixelSize = usablePixelSize(FGeometry.getPixelSize());
        result.include(TRectangle(area).increase(roundHalfEven(3.0 * pixelSize.x / scale),
                                                 roundHalfEven(3.0 * pixelSize.y / scale)));
    }
    result.clip(viewPort);
    // A result whose canvas rectangle is empty shows nothing, so it returns empty before any
    // renderer is built.
    if (result.isEmpty() || FGeometry.projectToCanvas(result).isEmpty()) return TRectangle{};

    TLayerRenderer renderer(project);
    setUpRenderer(renderer, *project, result, frameIndex);
    if (FTwinView != nullptr) {
        // Whole rows, at their project columns, every column: each image
        // needs the other's pixels. The red-blue view is made in the
        // composed picture itself, the 3D display when scaling it.
        renderer.columnStep = 1;
        const TRectangle rows = TRectangle::fromValues(0, result.top, project->getWidth(), result.height);
        // The rows are written at bitmap x 0, because in the twin view bitmap columns are project
        // columns, and at y relative to the viewport's top.
        renderer.render(*FProjectViewPortBitmap, rows, 0, rows.top - viewPort.top);
        if (FTwinView->getSettings().displayMode != TStereoDraw3dDisplayMode::tdd3dDisplay)
            FTwinView->render3dImageToCanvas(
                *FProjectViewPortBitmap, rows, *FProjectViewPortBitmap, TPoint{0, rows.top - viewPort.top}, 1,
                1, FProjectViewPortBitmap->getSizeAsRectangle(), TPoint{0, viewPort.top});
        return result;
    }
    // composeIntoView sets FLastComposeDirect, which decides below whether the indicator layer is
    // applied.
    composeIntoView(renderer, *project, result);
    // The indicator layer is laid onto the viewport bitmap only. composeIntoView never composes
    // directly while it is shown and present, so this skip changes nothing then.
    if (!FLastComposeDirect && showIndicatorLayer) applyIndicatorLayer(*project, result);
    return result;
}

// Three destinations are tried in order: the direct screen area at 1:1, the packed screen area
// below 1:1 by a whole factor, and otherwise the viewport bitmap. FStaleViewPort is kept in step
// with whichever was used.
void TDrawingAreaRendering::composeIntoView(TLayerRenderer& renderer, const TProject& project,
                                            const TRectangle& area) {
    const TRectangle viewPort = FGeometry.getViewPortProject();
    // Below 1:1 by a whole factor the shown pixels go straight to the
    // screen where they can (the indicator layer is laid onto the viewport
    // bitmap, so it keeps that way).
    const TRectangle packed = (showIndicatorLayer && project.getIndicatorLayer() != nullptr)
                                  ? TRectangle{}
                                  : packedProjectArea(project, area);
    // At 1:1 the viewport's pixels are the screen's: composed there.
    const TRectangle direct = (showIndicatorLayer && project.getIndicatorLayer() != nullptr)
                                  ? TRectangle{}
                                  : directCanvasArea(area);
    // At 1:1 the renderer writes at the canvas position of the area, and the area is marked stale
    // because the viewport bitmap does not receive it.
    if (!direct.isEmpty()) {
        renderer.render(FScreenBitmap, area, direct.left, direct.top);
        FLastComposeDirect = true;
        FStaleViewPort.include(area);
        return;
    }
    TRectangle composed = area;
    // The composed rectangle is widened to cover the packed area. The renderer then writes the
    // shown pixels into the screen bitmap, positioned from the viewport's canvas corner.
    if (!packed.isEmpty()) {
        composed.include(packed);
        renderer.packedDestination = &FScreenBitmap;
        renderer.packedOrigin = FGeometry.getViewPortCanvas().getTopLeft();
    }
    // Destination coordinates are viewport bitmap coordinates: the project position minus the
    // viewport corner, plus the twin x offset.
    renderer.render(*FProjectViewPortBitmap, composed,
                    composed.left - viewPort.left + FMergeBitmapViewPortProjectXOffset,
                    composed.top - viewPort.top);
    // packedWritten reports whether the renderer actually wrote to the screen, so a packed set-up
    // may still end up in the viewport bitmap.
    FLastComposeDirect = renderer.packedWritten;
    if (FLastComposeDirect) {
        // The viewport bitmap does not hold these pixels.
        FStaleViewPort.include(composed);
    } else if (composed.isCovering(FStaleViewPort)) {
        FStaleViewPort = TRectangle{};
    }
}

// Empty unless composing into the screen is allowed, there is no twin view or x offset, the scale
// is exactly 1 and the pixel size is 1 x 1.
TRectangle TDrawingAreaRendering::directCanvasArea(const TRectangle& area) const {
    if (!composeIntoScreen || FTwinView != nullptr || FMergeBitmapViewPortProjectXOffset != 0 ||
        FGeometry.getScale() != 1.0f)
        return TRectangle{};
    const TPoint pixelSize = usablePixelSize(FGeometry.getPixelSize());
    if (pixelSize.x != 1 || pixelSize.y != 1) return TRectangle{};
    const TRectangle canvas = FGeometry.projectToCanvas(area);
    TRectangle inside = canvas;
    inside.clip(FGeometry.getViewPortCanvas());
    inside.clip(FScreenBitmap.getSizeAsRectangle());
    // The canvas rectangle must have the area's size and lie wholly inside the viewport canvas and
    // the screen bitmap. A partly visible area goes through the viewport bitmap.
    if (canvas.width != area.width || canvas.height != area.height || !(inside == canvas))
        return TRectangle{};
    return canvas;
}

// Empty unless the zoom is 1/n with n of at least 2, the pixel size is 1 x 1, screen composing and
// shown-pixels-only composing are both on, and there is neither twin view nor x offset.
TRectangle TDrawingAreaRendering::packedProjectArea(const TProject& project, const TRectangle& area) const {
    if (!composeIntoScreen || !composeShownPixelsOnly || FTwinView != nullptr ||
        FMergeBitmapViewPortProjectXOffset != 0 || !FProjectViewPortBitmap)
        return TRectangle{};
    const float scale = FGeometry.getScale();
    const int32_t n = apCanvasMath::zoomDivisor(scale);
    const TPoint pixelSize = usablePixelSize(FGeometry.getPixelSize());
    if (n < 2 || pixelSize.x != 1 || pixelSize.y != 1) return TRectangle{};
    const TRectangle viewPortCanvas = FGeometry.getViewPortCanvas();
    TRectangle canvas = FGeometry.projectToCanvas(area);
    canvas.clip(viewPortCanvas);
    canvas.clip(FScreenBitmap.getSizeAsRectangle());
    if (canvas.isEmpty()) return TRectangle{};
    // The screen's columns and rows, from the viewport's corner, and the
    // viewport bitmap's columns and rows the scaled copy would read for
    // them: exactly n apart, inside that bitmap and the project.
    const int64_t firstColumn = int64_t(canvas.left) - viewPortCanvas.left;
    const int64_t lastColumn = firstColumn + canvas.width - 1;
    const int64_t firstRow = int64_t(canvas.top) - viewPortCanvas.top;
    const int64_t lastRow = firstRow + canvas.height - 1;
    const double exactScale = apCanvasMath::exactScale(scale);
    // If any single screen column's or row's aligned source position differs from c * n * 4096,
    // the whole area falls back to the viewport bitmap.
    for (int64_t c = firstColumn; c <= lastColumn; ++c)
        if (TBaseBitmap::alignedSourcePosition(c, exactScale) != c * n * 4096) return TRectangle{};
    for (int64_t r = firstRow; r <= lastRow; ++r)
        if (TBaseBitmap::alignedSourcePosition(r, exactScale) != r * n * 4096) return TRectangle{};
    const TRectangle viewPort = FGeometry.getViewPortProject();
    // With viewport left 100, n = 4 and screen columns 2..5, the project columns are 108..120, so
    // the width is 13.
    const int64_t left = viewPort.left + firstColumn * n;
    const int64_t top = viewPort.top + firstRow * n;
    const int64_t right = viewPort.left + lastColumn * n;
    const int64_t bottom = viewPort.top + lastRow * n;
    // Every sampled position must lie inside the viewport bitmap, the project and the viewport;
    // otherwise the scaled copy would read pixels this shortcut never writes.
    if (firstColumn < 0 || firstRow < 0 || lastColumn * n >= FProjectViewPortBitmap->getWidth() ||
        lastRow * n >= FProjectViewPortBitmap->getHeight() || right >= project.getWidth() ||
        bottom >= project.getHeight() || right >= int64_t(viewPort.left) + viewPort.width ||
        bottom >= int64_t(viewPort.top) + viewPort.height)
        return TRectangle{};
    return TRectangle::fromValues(int32_t(left), int32_t(top), int32_t(right - left + 1),
                                  int32_t(bottom - top + 1));
}

// When the shown part does not touch the stale rectangle, the viewport bitmap holds the picture
// and is simply scaled. A direct recompose has already put the picture on the screen, so nothing
// further is scaled.
void TDrawingAreaRendering::restoreScreen(TProject* project, const TRectangle& area, int32_t frameIndex) {
    TRectangle shown = area;
    shown.clip(FGeometry.getViewPortProject());
    if (shown.isEmpty() || !FStaleViewPort.intersectsWith(shown)) {
        scaleToScreen(area);
        return;
    }
    // The viewport bitmap does not hold the picture here: it is composed
    // again, the area alone (no growth: the elements are drawn again over
    // the overlay areas only).
    TLayerRenderer renderer(project);
    setUpRenderer(renderer, *project, shown, frameIndex);
    composeIntoView(renderer, *project, shown);
    if (FLastComposeDirect) return;
    if (showIndicatorLayer) applyIndicatorLayer(*project, shown);
    scaleToScreen(area);
}

// Every call selects the visible layers with pixels, effects, brush preview and floating pixels,
// plus the light table when it is shown.
void TDrawingAreaRendering::setUpRenderer(TLayerRenderer& renderer, TProject& project, const TRectangle& area,
                                          int32_t frameIndex) const {
    renderer.additive = false;
    renderer.layerSelection = TFrameLayerSelection::flsVisible;
    renderer.renderElements =
        TLayerRenderElements{TLayerRenderElement::lrePixels, TLayerRenderElement::lreEffects,
                             TLayerRenderElement::lreBrushPreview, TLayerRenderElement::lreFloatingPixels};
    if (showLightTable) renderer.renderElements.include(TLayerRenderElement::lreLightTable);
    renderer.lightTableSettings = project.lightTableSettings;
    renderer.timeLine = &project.getTimeLine();
    // With showAnimationPlayback set, -1 resolves to the frame reached by playback; otherwise it
    // resolves to the active frame.
    if (frameIndex == -1)
        frameIndex =
            showAnimationPlayback ? project.getActiveFrameIndexWithPlayback() : project.getActiveFrameIndex();
    renderer.frameIndex = frameIndex;
    // Below 1:1 the screen samples rows and columns of the viewport bitmap:
    // the pixels between them are never shown, so they are not composed.
    const TRectangle viewPort = FGeometry.getViewPortProject();
    // The phases anchor the steps at the viewport corner, so the composed rows and columns are
    // viewport-relative multiples of the step.
    renderer.rowStep = shownRowStep(area);
    renderer.rowPhase = viewPort.top;
    renderer.columnStep = shownColumnStep(area);
    renderer.columnPhase = viewPort.left;
}

// With viewport top 10, n = 4 and area rows 18..26, first is (18 - 10) / 4 = 2 and last is 16 / 4
// + 1 = 5. Screen rows 2..5 must sample rows 8, 12, 16 and 20; any mismatch gives 1.
int32_t TDrawingAreaRendering::shownRowStep(const TRectangle& projectArea) const {
    if (!composeShownPixelsOnly) return 1;
    const float scale = FGeometry.getScale();
    const int32_t n = apCanvasMath::zoomDivisor(scale);
    if (n < 2 || usablePixelSize(FGeometry.getPixelSize()).y != 1) return 1;
    const double exactScale = apCanvasMath::exactScale(scale);
    const int32_t viewPortTop = FGeometry.getViewPortProject().top;
    // The screen rows (from the viewport's top) that show the area's rows.
    const int64_t first = (int64_t(projectArea.top) - viewPortTop) / n;
    const int64_t last = (int64_t(projectArea.top) + projectArea.height - 1 - viewPortTop) / n + 1;
    // Division truncates toward zero, so an area starting above the viewport can give a negative
    // first row; it is raised to 0.
    for (int64_t row = std::max<int64_t>(first, 0); row <= last; ++row)
        if (TBaseBitmap::alignedSourcePosition(row, exactScale) != row * n * 4096) return 1;
    return n;
}

int32_t TDrawingAreaRendering::shownColumnStep(const TRectangle& projectArea) const {
    // The twin view's x offset shifts the bitmap columns away from viewport-relative positions, so
    // every column is composed then.
    if (!composeShownPixelsOnly || FMergeBitmapViewPortProjectXOffset != 0) return 1;
    const float scale = FGeometry.getScale();
    const int32_t n = apCanvasMath::zoomDivisor(scale);
    if (n < 2 || usablePixelSize(FGeometry.getPixelSize()).x != 1) return 1;
    const double exactScale = apCanvasMath::exactScale(scale);
    const int32_t viewPortLeft = FGeometry.getViewPortProject().left;
    // The screen columns (from the viewport's left) that show the area's columns.
    const int64_t first = (int64_t(projectArea.left) - viewPortLeft) / n;
    const int64_t last = (int64_t(projectArea.left) + projectArea.width - 1 - viewPortLeft) / n + 1;
    for (int64_t column = std::max<int64_t>(first, 0); column <= last; ++column)
        if (TBaseBitmap::alignedSourcePosition(column, exactScale) != column * n * 4096) return 1;
    return n;
}

// The indicator layer marks pixels with index 0 (three quarters opaque) and
// index 1 (opaque) in the colours of its own table; other indexes are clear.
void TDrawingAreaRendering::applyIndicatorLayer(TProject& project, const TRectangle& projectRectangle) {
    const TFrame* indicator = project.getIndicatorLayer();
    if (indicator == nullptr) return;
    TRectangle area = projectRectangle;
    area.clip(TRectangle::fromValues(0, 0, indicator->getWidth(), indicator->getHeight()));
    if (area.isEmpty()) return;
    const TRectangle viewPort = FGeometry.getViewPortProject();
    const TRGBTable8& table = *indicator->getRgbTablePtr();
    std::vector<uint8_t> indexes(size_t(area.width));
    std::vector<TPixelARGB> pixels(size_t(area.width));
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        indicator->getPixels(area.left, y, indexes.data(), area.width);
        for (int32_t x = 0; x < area.width; ++x) {
            const uint8_t index = indexes[size_t(x)];
            const int32_t alpha = index == 0 ? 192 : index == 1 ? 255 : 0;
            // The table entry is read for every index, but indexes other than 0 and 1 get alpha 0.
            const TRGBTableEntry& entry = table[index];
            pixels[size_t(x)] = TPixelARGB::fromChannels(alpha, entry.red, entry.green, entry.blue);
        }
        FProjectViewPortBitmap->combinePixels(area.left - viewPort.left + FMergeBitmapViewPortProjectXOffset,
                                              y - viewPort.top, area.width, pixels.data(), 255);
    }
}

// The rectangle is clipped to the viewport. Below 1:1 it is resampled with aligned bilinear
// scaling; at or above 1:1 each bitmap pixel becomes a block. In the twin view's 3D display mode
// the stereo processor draws it instead.
void TDrawingAreaRendering::scaleToScreen(const TRectangle& projectRectangle) {
    if (!FProjectViewPortBitmap) return;
    const TRectangle viewPort = FGeometry.getViewPortProject();
    TRectangle rectangle = projectRectangle;
    rectangle.clip(viewPort);
    if (rectangle.isEmpty()) return;
    TRectangle inViewPort = rectangle;
    // The project rectangle is moved into viewport bitmap coordinates for the block copy.
    inViewPort.move(-viewPort.left + FMergeBitmapViewPortProjectXOffset, -viewPort.top);
    const TRectangle canvasRectangle = FGeometry.projectToCanvas(rectangle);
    const TRectangle viewPortCanvas = FGeometry.getViewPortCanvas();
    const float scale = FGeometry.getScale();
    const TPoint pixelSize = usablePixelSize(FGeometry.getPixelSize());

    if (scale < 1.0f) {
        TRectangle destination = canvasRectangle;
        destination.clip(viewPortCanvas);
        destination.clip(FScreenBitmap.getSizeAsRectangle());
        if (destination.isEmpty()) return;
        // Taken exactly, as the cursor conversion takes it: screen column c
        // samples source column c * n and not the one before it.
        const double exactScale = apCanvasMath::exactScale(scale);
        // Every destination pixel depends on its position alone, so bands
        // of rows give the same pixels as the whole.
        forEachBand(destination, [&](const TRectangle& band) {
            // The factors combine the exact scale with the pixel size, so non-square pixels scale
            // each axis separately.
            FScreenBitmap.setPixels(band, viewPortCanvas.getTopLeft(), *FProjectViewPortBitmap,
                                    TPoint{FMergeBitmapViewPortProjectXOffset, 0}, exactScale * pixelSize.x,
                                    exactScale * pixelSize.y, TBaseBitmap::TResizeMode::rmAlignedBilinear);
        });
        return;
    }
    // Block sizes are truncated, with a minimum of 1. At scale 3 with pixel size {2, 1} the blocks
    // are 6 x 3; at scale 2.5 with pixel size 1 they are 2 x 2.
    const int32_t blockWidth = std::max(truncToInt(double(scale) * pixelSize.x), 1);
    const int32_t blockHeight = std::max(truncToInt(double(scale) * pixelSize.y), 1);
    if (FTwinView != nullptr &&
        FTwinView->getSettings().displayMode == TStereoDraw3dDisplayMode::tdd3dDisplay) {
        FTwinView->render3dImageToCanvas(*FProjectViewPortBitmap, rectangle, FScreenBitmap,
                                         canvasRectangle.getTopLeft(), blockWidth, blockHeight,
                                         viewPortCanvas, viewPort.getTopLeft());
        return;
    }
    replicatePixels(inViewPort, canvasRectangle.getTopLeft(), blockWidth, blockHeight);
}

// Every viewport pixel becomes a block of screen pixels; at 1 x 1 this is a
// plain row copy. The blocks are clipped to the screen bitmap.
void TDrawingAreaRendering::replicatePixels(const TRectangle& viewPortRectangle, TPoint canvasTopLeft,
                                            int32_t blockWidth, int32_t blockHeight) {
    // Clipping the source moves the canvas start by whole blocks. With 3 columns cut and blocks 4
    // wide, canvasLeft moves right by 12.
    TRectangle source = viewPortRectangle;
    source.clip(FProjectViewPortBitmap->getSizeAsRectangle());
    if (source.isEmpty()) return;
    // Where the (clipped) source starts on the canvas.
    const int64_t canvasLeft = canvasTopLeft.x + int64_t(source.left - viewPortRectangle.left) * blockWidth;
    const int64_t canvasTop = canvasTopLeft.y + int64_t(source.top - viewPortRectangle.top) * blockHeight;
    const int64_t screenWidth = FScreenBitmap.getWidth();
    const int64_t screenHeight = FScreenBitmap.getHeight();
    // The screen range is clipped to the screen bitmap, so left may fall in the middle of a block
    // and canvasLeft may be negative.
    const int64_t left = std::max<int64_t>(canvasLeft, 0);
    const int64_t right = std::min<int64_t>(canvasLeft + int64_t(source.width) * blockWidth, screenWidth);
    const int64_t top = std::max<int64_t>(canvasTop, 0);
    const int64_t bottom = std::min<int64_t>(canvasTop + int64_t(source.height) * blockHeight, screenHeight);
    if (left >= right || top >= bottom) return;
    const size_t rowBytes = size_t(right - left) * sizeof(TPixelARGB);
    const TRectangle rows =
        TRectangle::fromValues(int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top));
    forEachBand(rows, [&](const TRectangle& band) {
        replicateRows(source, canvasLeft, canvasTop, blockWidth, blockHeight, band.top,
                      band.top + band.height, left, right, rowBytes);
    });
}

// Each band fills only its own rows. A block split across bands has its source row recomputed from
// each band's top.
void TDrawingAreaRendering::replicateRows(const TRectangle& source, int64_t canvasLeft, int64_t canvasTop,
                                          int32_t blockWidth, int32_t blockHeight, int64_t top,
                                          int64_t bottom, int64_t left, int64_t right, size_t rowBytes) {
    if (blockWidth == 1 && blockHeight == 1) {
        for (int64_t y = top; y < bottom; ++y) {
            const TPixelARGB* from = rowOf(*FProjectViewPortBitmap, int32_t(source.top + (y - canvasTop))) +
                                     source.left + (left - canvasLeft);
            std::memcpy(FScreenBitmap.getRow(int32_t(y)) + left, from, rowBytes);
        }
        return;
    }

    int64_t y = top;
    while (y < bottom) {
        // The source row is the block this screen row falls in, and blockEnd stops at the block's
        // last row or the band's bottom, whichever comes first.
        const int64_t sourceRow = (y - canvasTop) / blockHeight;
        const int64_t blockEnd = std::min<int64_t>(canvasTop + (sourceRow + 1) * blockHeight, bottom);
        const TPixelARGB* from =
            rowOf(*FProjectViewPortBitmap, int32_t(source.top + sourceRow)) + source.left;
        TPixelARGB* first = FScreenBitmap.getRow(int32_t(y));
        int64_t x = left;
        int64_t sourceColumn = (x - canvasLeft) / blockWidth;
        // The first run finishes a partly clipped block. With canvasLeft -5, blocks 4 wide and x =
        // 0, the offset is 5, so source column 1 fills 3 pixels.
        int64_t run = blockWidth - (x - canvasLeft) % blockWidth;
        while (x < right) {
            const int64_t count = std::min(run, right - x);
            std::fill_n(first + x, count, from[sourceColumn]);
            x += count;
            ++sourceColumn;
            run = blockWidth;
        }
        // The other rows of the block are byte copies of the first row filled.
        for (int64_t copy = y + 1; copy < blockEnd; ++copy)
            std::memcpy(FScreenBitmap.getRow(int32_t(copy)) + left, first + left, rowBytes);
        y = blockEnd;
    }
}

// The part of the canvas rectangle outside the viewport gets the backdrop.
void TDrawingAreaRendering::fillBackdrop(const TRectangle& canvasRectangle) {
    TRectangle area = canvasRectangle;
    area.clip(FScreenBitmap.getSizeAsRectangle());
    if (area.isEmpty()) return;
    const TRectangle viewPort = FGeometry.getViewPortCanvas();
    const int32_t areaBottom = area.top + area.height;
    const int32_t areaRight = area.left + area.width;
    const int32_t innerTop = std::clamp(viewPort.top, area.top, areaBottom);
    const int32_t innerBottom = std::clamp(viewPort.top + viewPort.height, innerTop, areaBottom);
    const int32_t innerLeft = std::clamp(viewPort.left, area.left, areaRight);
    const int32_t innerRight = std::clamp(viewPort.left + viewPort.width, innerLeft, areaRight);
    FScreenBitmap.fill(TRectangle::fromValues(area.left, area.top, area.width, innerTop - area.top),
                       backdropColor);
    FScreenBitmap.fill(TRectangle::fromValues(area.left, innerBottom, area.width, areaBottom - innerBottom),
                       backdropColor);
    FScreenBitmap.fill(
        TRectangle::fromValues(area.left, innerTop, innerLeft - area.left, innerBottom - innerTop),
        backdropColor);
    FScreenBitmap.fill(
        TRectangle::fromValues(innerRight, innerTop, areaRight - innerRight, innerBottom - innerTop),
        backdropColor);
}

// Only the part inside the viewport canvas is affected; the margin keeps the backdrop.
void TDrawingAreaRendering::applyBackground(TProject* project, const TRectangle& canvasRectangle) {
    if (project == nullptr) return;
    TRectangle area = canvasRectangle;
    area.clip(FGeometry.getViewPortCanvas());
    if (area.isEmpty()) return;
    const TProjectLayerStack& layers = project->getLayerStack();
    switch (layers.backGroundMode) {
    case TLayerBackgroundMode::lbmTransparencyPattern:
        forEachBand(area,
                    [this](const TRectangle& band) { FScreenBitmap.applyTransparencyPattern(band, 0, 0); });
        break;
    case TLayerBackgroundMode::lbmColor:
        FScreenBitmap.applyTransparencyColor(area,
                                             TPixelARGB(0xFF000000u | (layers.backgroundColor & 0xFFFFFFu)));
        break;
    case TLayerBackgroundMode::lbmPaletteIndex: {
        const TProjectLayer* layer = layers.getActiveLayerWithFrames();
        // The palette index uses the root table of the active layer with frames, reading the entry
        // at the low byte of the index. Without such a table the colour stays opaque black.
        const TRGBTable8* table = layer != nullptr ? layer->getFramePlanes()->getRootRGBTablePtr() : nullptr;
        TPixelARGB color(0xFF000000u);
        if (table != nullptr) {
            const TRGBTableEntry& entry = (*table)[size_t(layers.backgroundColorIndex & 0xFF)];
            color = TPixelARGB::fromChannels(255, entry.red, entry.green, entry.blue);
        }
        FScreenBitmap.applyTransparencyColor(area, color);
        break;
    }
    }
}

// With no onCopyToWindow handler set, or nothing of the rectangle visible, nothing is handed on.
void TDrawingAreaRendering::copyToWindow(const TRectangle& canvasRectangle) {
    TRectangle area = canvasRectangle;
    area.clip(FGeometry.getVisibleCanvasArea());
    if (area.isEmpty() || !onCopyToWindow) return;
    onCopyToWindow(area);
}

} // namespace qv
