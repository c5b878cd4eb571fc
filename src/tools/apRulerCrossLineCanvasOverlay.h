#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/apCanvasElement.h"
#include "core/apColorTypes.h"
#include "core/apMath2d.h"

namespace qv {

class TProject;

enum class TRulerType {
    rtColor,     // solid line in colour 1
    rtMultiColor // dashed: 4 pixels colour 1, 4 pixels colour 2
};

// A horizontal and a vertical line through one project position, across the
// visible canvas. Hidden while the centre is empty.
class TRulerCrossLineCanvasOverlay : public TCanvasElement {
public:
    TRulerCrossLineCanvasOverlay(const std::string& id, int32_t zOrderPosition, const TProject* project,
                                 TRulerType rulerType);

    // Nothing for a centre equal within 1e-6; otherwise the old and the new
    // lines are queued for repainting.
    void showCrossLine(const TFloatPoint& crossCenter);
    void hide();
    const TFloatPoint& getCrossCenter() const { return FCrossCenter; }

    const TProject* getProject() const { return FProject; }
    void setProject(const TProject* value) { FProject = value; }
    TRulerType getRulerType() const { return FRulerType; }
    TPixelARGB getColor1() const { return FColor1; }
    void setColor1(TPixelARGB value) { FColor1 = value; }
    TPixelARGB getColor2() const { return FColor2; }
    void setColor2(TPixelARGB value) { FColor2 = value; }
    bool getShowHorizontalLine() const { return FShowHorizontalLine; }
    void setShowHorizontalLine(bool value);
    bool getShowVerticalLine() const { return FShowVerticalLine; }
    void setShowVerticalLine(bool value);

    // The project rectangles the lines cover; empty without a centre.
    TRectangle getVerticalLineArea() const;
    TRectangle getHorizontalLineArea() const;

    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;

    // The line's colours in order, one per canvas pixel, repeated.
    std::vector<TPixelARGB> getStipple() const;
    // Draws the stippled line between two canvas positions, both included,
    // inside the clip rectangle and the bitmap. A colour that is not opaque
    // is blended over the pixel, so the screen bitmap stays opaque.
    static void drawStippledLine(TBaseBitmap& bitmap, const TFloatPoint& from, const TFloatPoint& to,
                                 const TRectangle& clipArea, const std::vector<TPixelARGB>& stipple);

protected:
    TFloatPoint FCrossCenter;
    const TProject* FProject;
    TRulerType FRulerType;
    TPixelARGB FColor1{0xFFFFFFFFu};
    TPixelARGB FColor2{0xFF000000u};
    bool FShowHorizontalLine = true;
    bool FShowVerticalLine = true;

private:
    void queueLineAreas();
    // The project size, or a canvas-wide extent without a project.
    TPoint getExtent() const;
};

// The project's symmetry axes: before every rendering the lines follow the
// symmetry and the "show symmetry axis" preference.
class TSymmetryAxisCanvasOverlay : public TRulerCrossLineCanvasOverlay {
public:
    TSymmetryAxisCanvasOverlay(const std::string& id, int32_t zOrderPosition, const TProject* project);
    void prepareRendering() override;
};

// The candidate centre while the user picks a new symmetry centre.
class TSymmetryAxisDefinitionCanvasOverlay : public TRulerCrossLineCanvasOverlay {
public:
    TSymmetryAxisDefinitionCanvasOverlay(const std::string& id, int32_t zOrderPosition,
                                         const TProject* project);
};

} // namespace qv
