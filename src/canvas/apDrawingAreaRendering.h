#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "canvas/apScreenBitmap.h"
#include "core/apRectangle.h"
#include "core/suRectangleList.h"

namespace qv {

class ICanvasViewInformation;
class TDrawingAreaGeometry;
class TLayerRenderer;
class TProject;
class TStereoDrawProcessor;

// How a canvas view draws: the layers of the shown frame are composed at 1:1
// into the viewport bitmap, scaled into the screen bitmap (whole pixel blocks
// above 1:1, aligned bilinear below), overdrawn by the canvas elements and
// laid onto the transparency pattern or background colour. Every canvas
// rectangle that changed is handed to onCopyToWindow, clipped to the visible
// canvas area, so that the widget repaints only those.
//
// Only changed areas are composed: each pixel area once into the viewport
// bitmap, its scaled copy into the screen bitmap, and the overlays drawn
// again where they lie.
class TDrawingAreaRendering {
public:
    // The geometry of the view (not owned) and the view as the canvas elements
    // see it (not owned, may be null in tests).
    TDrawingAreaRendering(const TDrawingAreaGeometry& geometry, ICanvasViewInformation* view);
    ~TDrawingAreaRendering();
    TDrawingAreaRendering(const TDrawingAreaRendering&) = delete;
    TDrawingAreaRendering& operator=(const TDrawingAreaRendering&) = delete;

    // The view's options.
    bool showLightTable = false;
    bool showAnimationPlayback = false;
    bool showIndicatorLayer = false;
    // While set nothing is drawn (the drawing framework's switch).
    std::function<bool()> ignoreViewUpdates;
    // Pixel-perfect drawing grows every composed area by one pixel.
    std::function<bool()> pixelPerfectDrawing;
    // Below 1:1 by a whole factor n, compose only the project pixels the
    // screen shows (every n-th of every n-th row); off composes every pixel
    // of an area.
    bool composeShownPixelsOnly = true;
    // Compose straight into the screen bitmap where the screen shows the
    // composed pixels as they are (1:1, and with composeShownPixelsOnly
    // below 1:1 by a whole factor); off always composes into the viewport
    // bitmap and scales from there.
    bool composeIntoScreen = true;
    // The canvas outside the shown part of the project.
    TPixelARGB backdropColor{0xFF6E6E6Eu};
    // A canvas rectangle of the screen bitmap changed and must reach the window.
    std::function<void(const TRectangle& canvasRectangle)> onCopyToWindow;

    TScreenBitmap& getScreenBitmap() { return FScreenBitmap; }
    const TScreenBitmap& getScreenBitmap() const { return FScreenBitmap; }
    // The layer composite of the viewport at 1:1 where the view composed
    // into it (not what it composed straight into the screen, see
    // composeIntoScreen); null before the first fit.
    const TBaseBitmap* getViewPortBitmap() const { return FProjectViewPortBitmap.get(); }

    // The screen bitmap takes the canvas size, the viewport bitmap the
    // viewport's project size.
    void ensureRenderBitmaps();
    // Composes the pixel areas (project pixels) of the frame (-1: the shown
    // frame) and redraws the elements over the overlay areas.
    void renderCanvas(TProject* project, const TRectangleList& pixelAreas, const TRectangleList& overlayAreas,
                      int32_t frameIndex);
    void renderCanvas(TProject* project, const TRectangle& areaOfProjectToRender, int32_t frameIndex);
    // The whole canvas afresh, the elements prepared first; the whole paint
    // box goes to the window.
    void renderScreen(TProject* project);
    // Composes the layers of a project area into the viewport bitmap; the
    // project rectangle actually composed (possibly empty).
    TRectangle renderLayers(TProject* project, const TRectangle& area, int32_t frameIndex);
    // Scales a project rectangle of the viewport bitmap into the screen bitmap.
    void scaleToScreen(const TRectangle& projectRectangle);
    // Lays the canvas rectangle (clipped to the viewport) onto the project's background.
    void applyBackground(TProject* project, const TRectangle& canvasRectangle);
    // Hands the canvas rectangle, clipped to the visible canvas area, to onCopyToWindow.
    void copyToWindow(const TRectangle& canvasRectangle);

    // How far an overlay area grows on every side before the elements draw
    // it at the scale: round(1 / scale + 1) below 1:1, else 0.
    static int32_t overlayGrowth(float scale);

private:
    bool updatesIgnored() const { return ignoreViewUpdates && ignoreViewUpdates(); }
    void fillBackdrop(const TRectangle& canvasRectangle);
    void replicatePixels(const TRectangle& viewPortRectangle, TPoint canvasTopLeft, int32_t blockWidth,
                         int32_t blockHeight);
    // Screen rows top .. bottom - 1, columns left .. right - 1, of the blocks.
    void replicateRows(const TRectangle& source, int64_t canvasLeft, int64_t canvasTop, int32_t blockWidth,
                       int32_t blockHeight, int64_t top, int64_t bottom, int64_t left, int64_t right,
                       size_t rowBytes);
    void applyIndicatorLayer(TProject& project, const TRectangle& projectRectangle);
    // The renderer's settings for composing the project area of the frame (-1: the shown frame).
    void setUpRenderer(TLayerRenderer& renderer, TProject& project, const TRectangle& area,
                       int32_t frameIndex) const;
    // Composes the project area with the set-up renderer: into the viewport
    // bitmap, or straight into the screen bitmap (FLastComposeDirect): at
    // 1:1, and below 1:1 by a whole factor where the renderer can compose
    // the shown pixels alone.
    void composeIntoView(TLayerRenderer& renderer, const TProject& project, const TRectangle& area);
    // At 1:1: the canvas rectangle of the project area when it lies whole
    // inside the screen bitmap and the viewport; else empty.
    TRectangle directCanvasArea(const TRectangle& area) const;
    // Below 1:1 by a whole factor n: the project area whose pixels n apart
    // from the viewport's corner are exactly what the screen shows of the
    // canvas rectangle of the area, when the scaled copy would read those
    // alone; else empty.
    TRectangle packedProjectArea(const TProject& project, const TRectangle& area) const;
    // The picture under the canvas elements back on the screen over a
    // project area: scaled from the viewport bitmap, or composed again
    // where that bitmap does not hold it.
    void restoreScreen(TProject* project, const TRectangle& area, int32_t frameIndex);
    // The n of a zoom of 1/n when the screen's scaled copy reads exactly the
    // viewport rows 0, n, 2n, ... for the project rows of the area (and no
    // row beside them), else 1.
    int32_t shownRowStep(const TRectangle& projectArea) const;
    // The same for the viewport columns of the area.
    int32_t shownColumnStep(const TRectangle& projectArea) const;
    // The stereo twin view of the view (showTwinImageAs3d) and the project:
    // its processor while the project's stereo pair can be shown, else null.
    const TStereoDrawProcessor* stereoTwinView(const TProject* project) const;
    // Follows the twin view's state; the viewport bitmap is refitted on a change.
    void updateTwinView(const TProject* project);

    const TDrawingAreaGeometry& FGeometry;
    ICanvasViewInformation* FView;
    TScreenBitmap FScreenBitmap;
    std::unique_ptr<TBaseBitmap> FProjectViewPortBitmap;
    // The viewport's x offset inside the viewport bitmap (the stereo twin
    // view composes whole rows; 0 otherwise).
    int32_t FMergeBitmapViewPortProjectXOffset = 0;
    // Set by each render call: the twin view's processor, and the project
    // width it composes (0 without a twin view).
    const TStereoDrawProcessor* FTwinView = nullptr;
    int32_t FTwinWidth = 0;
    // The project area composed straight into the screen since the last
    // full render, which the viewport bitmap does not hold (a bounding
    // rectangle: at worst more is composed again).
    TRectangle FStaleViewPort;
    bool FLastComposeDirect = false;
};

} // namespace qv
