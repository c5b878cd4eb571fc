#pragma once

#include <memory>

#include "canvas/apPixelLineCanvasOverlay.h"

namespace qv {

class TProject;

// Dims the project outside a focused rectangle and marks its top-left and
// bottom-right pixels with crosses (the crop tool). Hidden while the area is
// empty.
class TFocusedRectangleCanvasOverlay : public TCanvasElement {
public:
    TFocusedRectangleCanvasOverlay(const std::string& id, int32_t zOrderPosition, const TProject* project);
    ~TFocusedRectangleCanvasOverlay() override;

    void setVisible(bool value) override;
    void setFocusedArea(const TRectangle& area);
    const TRectangle& getFocusedArea() const { return FFocusedArea; }
    const TSelectionCrossCanvasOverlay& getSelectionCrossOverlay() const { return *FSelectionCrossOverlay; }

    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;

private:
    TRectangle projectArea() const;

    TRectangle FFocusedArea;
    const TProject* FProject;
    std::unique_ptr<TSelectionCrossCanvasOverlay> FSelectionCrossOverlay;
};

} // namespace qv
