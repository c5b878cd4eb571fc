#pragma once

#include <cstdint>
#include <string>

#include "tools/framework/apCanvasTool.h"

namespace qv {

class TSelectionCrossCanvasOverlay;

// Changes the zoom of the active drawing area. A left click zooms in one
// step and a right click out, centred on the click; a dragged rectangle is
// zoomed to, with crosses at its corners. In relative mode (the tool option,
// or while the relative-zoom key is held) the horizontal travel of a left
// drag zooms in or out around the pressed point. Changes no pixels.
class TMagnifyTool : public TCanvasTool {
public:
    // A clipped rectangle smaller than this on a side counts as a click.
    static constexpr int32_t kMinZoomRectangleSide = 5;

    explicit TMagnifyTool(TDrawingFramework* drawingFramework = nullptr);

    TToolIdentifier getId() const override { return TToolIdentifier::tlMagnify; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool autoScroll() const override;
    bool isShortCutUsed(TShortCut shortCut) const override;
    void setTemporaryRelativeActivationShortCut(TShortCut shortCut) override {
        FTemporaryRelativeActivationShortCut = shortCut;
    }
    TShortCut getTemporaryRelativeActivationShortCut() const { return FTemporaryRelativeActivationShortCut; }
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    void postProcessAndStoreChanges() override { reset(); }
    void cursorLeave() override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;

    // Makes the tool the temporary relative zoom at the position, unless it
    // is in use already, a mouse button is held, the position lies outside
    // the project or stereo drawing needs the key.
    void activateTemporaryRelativeZoom(const TFloatPoint& position);
    bool isTemporaryRelativeZoomEnabled() const { return FTemporaryRelativeZoomEnabled; }

    // The zoom steps of a horizontal travel of dx desktop pixels on a screen
    // of the width: trunc((|dx| div unit)^1.2) with the unit
    // (width div 50, at least 1), negative to the left.
    static int32_t relativeZoomSteps(int32_t dx, int32_t screenWidth);

private:
    bool isRelativeMode() const;
    TRectangle getDragRectangle() const;
    void dragUpdate(const TFloatPoint& pos);
    void relativeZoomStep();
    void hideCrosses();
    TSelectionCrossCanvasOverlay* crosses() const;

    TPoint FDesktopMousePosStrokeStart;
    int32_t FZoomLevelStrokeStart = 0;
    TShortCut FTemporaryRelativeActivationShortCut = 0;
    bool FTemporaryRelativeZoomEnabled = false;
};

} // namespace qv
