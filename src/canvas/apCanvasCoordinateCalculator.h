#pragma once

#include <cstdint>

#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class ICanvasViewInformation;

enum class TPixelCountOrientation { pcoHorizontal, pcoVertical };

// Converts positions, areas and lengths between a view's canvas and the
// project, from the view's viewport, scale and pixel size at the time it was
// built. A canvas pixel count per project pixel is scale x pixel size.
class TCanvasCoordinateCalculator {
public:
    static TCanvasCoordinateCalculator build(const TRectangle& viewPortCanvas,
                                             const TRectangle& viewPortProject, double scale,
                                             TPoint pixelSize);
    // Viewport, scale and pixel size as the view reports them.
    static TCanvasCoordinateCalculator build(const ICanvasViewInformation& canvasInformation);

    // Rounded half away from zero.
    TPoint projectToCanvas(TPoint position) const;
    // Rounded half away from zero when round is set, else truncated; the empty
    // point gives the undefined point (2147483647, 2147483647).
    TPoint projectToCanvas(const TFloatPoint& position, bool round) const;
    // The canvas pixels that show the project area: when zoomed in, every
    // project pixel covers whole canvas pixels. Empty for an empty area.
    TRectangle projectToCanvas(const TRectangle& projectArea) const;
    // count x pixel size x scale, rounded half away from zero.
    int32_t projectToCanvas(int32_t projectPixelCount, TPixelCountOrientation orientation) const;

    // (0, 0) while the pixel size or the scale cannot be divided by.
    TFloatPoint canvasToProject(TPoint position) const;
    // Both inclusive corners converted and rounded down. Empty for an empty area.
    TRectangle canvasToProject(const TRectangle& canvasArea) const;
    // trunc(count / (pixel size x scale)); 0 when that cannot be divided by.
    int32_t canvasToProject(int32_t canvasPixelCount, TPixelCountOrientation orientation) const;

    // Whether a canvas position can be converted back at all.
    bool isInvertible() const;
    // A distance along one axis in canvas pixels and back (scale x pixel
    // size), exact for the zooms of 1/n.
    double toCanvas(double projectDistance, int32_t pixelSize) const;
    double toProject(double canvasDistance, int32_t pixelSize) const;

    const TRectangle& getViewPortCanvas() const { return FViewPortCanvas; }
    const TRectangle& getViewPortProject() const { return FViewPortProject; }
    double getScale() const { return FScale; }
    TPoint getPixelSize() const { return FPixelSize; }

private:
    TRectangle FViewPortCanvas;
    TRectangle FViewPortProject;
    double FScale = 0.0;
    TPoint FPixelSize{0, 0};
};

} // namespace qv
