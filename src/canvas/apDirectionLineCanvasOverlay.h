#pragma once

#include <array>

#include "canvas/apCanvasElement.h"
#include "core/apColorTypes.h"
#include "core/apMath2d.h"

namespace qv {

// A black-and-white stippled line between two project positions, drawn over
// the canvas while active (line tools, the four-point transformation).
class TDirectionLineCanvasOverlay : public TCanvasElement {
public:
    // The stipple pattern: four black pixels, then three white ones.
    static constexpr std::array<TPixelARGB, 7> cStipplePattern = {
        TPixelARGB(0xFF000000u), TPixelARGB(0xFF000000u), TPixelARGB(0xFF000000u), TPixelARGB(0xFF000000u),
        TPixelARGB(0xFFFFFFFFu), TPixelARGB(0xFFFFFFFFu), TPixelARGB(0xFFFFFFFFu)};

    TDirectionLineCanvasOverlay(const std::string& id, int32_t zOrderPosition);

    void showDirectionLine(const TFloatPoint& position1, const TFloatPoint& position2);
    void hideDirectionLine();
    bool isActive() const { return FActive; }

    TRectangle getCanvasArea(const ICanvasViewInformation* canvasViewInformation) const override;
    TRectangle getProjectArea(const ICanvasViewInformation* canvasViewInformation) const override;
    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::getCanvasArea;
    using TCanvasElement::getProjectArea;
    using TCanvasElement::render;

    // Draws the stippled line from one canvas position to the other, both
    // ends included; pixel n of the line takes pattern colour n mod 7.
    // Only pixels inside the clip area (and the bitmap) change.
    static void drawStippledLine(TBaseBitmap& bitmap, const TFloatPoint& from, const TFloatPoint& to,
                                 const TRectangle& clipArea);

private:
    TFloatPoint FProjectPos1;
    TFloatPoint FProjectPos2;
    bool FActive = false;
};

} // namespace qv
