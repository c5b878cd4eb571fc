#pragma once

// What the bitmap display frame computes and draws without widgets: the
// overlay renderers that draw over its picture, the layout of picture,
// viewport and scroll bars in its paint box, and the conversions between
// paint box and bitmap coordinates. The frame (ui/apBitmapDisplayFrame.h)
// calls these, and so do tests.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/apColorTypes.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"

namespace qv {

class ICanvasViewInformation;
class TBaseBitmap;
class TGridSettings;

// Something drawn onto the frame's screen bitmap after the picture.
class TOverlayRenderer {
public:
    virtual ~TOverlayRenderer() = default;
    virtual void render(TBaseBitmap& destBitmap, const TRectangle& areaInScreen, const TRectangle& areaInBitmap,
                        const ICanvasViewInformation& information) = 0;
};

// Renderers drawn as one, in list order.
class TMultiOverlayRenderer : public TOverlayRenderer {
public:
    TOverlayRenderer& add(std::unique_ptr<TOverlayRenderer> renderer);
    const std::vector<std::unique_ptr<TOverlayRenderer>>& getRenderers() const { return FRenderers; }
    void render(TBaseBitmap& destBitmap, const TRectangle& areaInScreen, const TRectangle& areaInBitmap,
                const ICanvasViewInformation& information) override;

private:
    std::vector<std::unique_ptr<TOverlayRenderer>> FRenderers;
};

// The drawing grids of the settings (not owned), with their zoom limits.
class TOverlayGridRenderer : public TOverlayRenderer {
public:
    explicit TOverlayGridRenderer(const TGridSettings& gridSettings) : FGridSettings(gridSettings) {}
    void render(TBaseBitmap& destBitmap, const TRectangle& areaInScreen, const TRectangle& areaInBitmap,
                const ICanvasViewInformation& information) override;

private:
    const TGridSettings& FGridSettings;
};

// A filled, bordered box whose edges follow bitmap pixels. A colour whose
// alpha is 0 is not drawn; the border is borderSize screen pixels wide.
class TPixelAlignedBoxRenderer : public TOverlayRenderer {
public:
    TPixelAlignedBoxRenderer(const TRectangle& pixelArea, TPixelARGB borderColor, int32_t borderSize,
                             TPixelARGB contentColor)
        : FPixelArea(pixelArea), FBorderColor(borderColor), FBorderSize(borderSize), FContentColor(contentColor) {}
    void render(TBaseBitmap& destBitmap, const TRectangle& areaInScreen, const TRectangle& areaInBitmap,
                const ICanvasViewInformation& information) override;

    // The box on the screen, and its four border bands (left, right, top,
    // bottom; some may have no area), clipped to the canvas viewport.
    static TRectangle screenBox(const TRectangle& pixelArea, const ICanvasViewInformation& information);
    static std::vector<TRectangle> borderBands(const TRectangle& box, int32_t borderSize,
                                               const TRectangle& viewPortCanvas);

private:
    TRectangle FPixelArea;
    TPixelARGB FBorderColor;
    int32_t FBorderSize;
    TPixelARGB FContentColor;
};

// The frame's picture geometry: where the visible part of the bitmap lies
// in the paint box, and the scroll bars.
struct TBitmapDisplayGeometry {
    static constexpr float cMaxScaleFactor = 50.0f;
    // A scale of 0 or below would divide by zero: the smallest taken.
    static constexpr float cMinScaleFactor = 0.01f;
    // The margin around the picture, over both sides.
    static constexpr int32_t cMargin = 8;

    // In: the bitmap and paint box sizes, the scale, the pixel size, the
    // scroll bars' thickness and the viewport shown so far.
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
    int32_t paintBoxWidth = 0;
    int32_t paintBoxHeight = 0;
    float scale = 1.0f;
    TPoint pixelSize{1, 1};
    int32_t horizontalBarHeight = 17;
    int32_t verticalBarWidth = 17;
    TRectangle viewPortBitmap;

    // Out (arrange): what fits, the scroll bars and the viewports.
    int32_t usableWidth = 0;
    int32_t usableHeight = 0;
    int32_t displayableWidth = 0;
    int32_t displayableHeight = 0;
    bool horizontalBarVisible = false;
    bool verticalBarVisible = false;
    TRectangle viewPortScreen;

    // Screen pixels per bitmap pixel, inverted: (1 / (s px), 1 / (s py)).
    TFloatPoint getScreenToBitmapMultiplier() const;
    // The bitmap width that fits beside a vertical scroll bar.
    int32_t getMinDisplayableBitmapWidth() const;
    // Lays the picture out; false (nothing changed) without a bitmap.
    bool arrange();

    // Paint box point to bitmap, not rounded.
    TFloatPoint screenToBitmap(TPoint point) const;
    // Bitmap rectangle to paint box, truncated; bitmap point, rounded.
    TRectangle bitmapToScreen(const TRectangle& rectangle) const;
    TPoint bitmapToScreen(TPoint position) const;
    // The bitmap area a render of the area touches: clipped to the viewport,
    // below scale 1 grown by the reach of the resampling; empty: nothing.
    TRectangle renderArea(const TRectangle& area) const;

    // Values above the largest scale become the largest.
    static float clampScale(float scale);
    // The scale that shows the area (clipped to the bitmap; no width: the
    // whole bitmap) in the paint box.
    float scaleToShow(TRectangle area) const;
};

} // namespace qv
