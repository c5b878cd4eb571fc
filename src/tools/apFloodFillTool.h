#pragma once

#include <memory>

#include "core/apBooleanMap.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "tools/framework/apDrawTool.h"

namespace qv {

class TBitmapBrush;

// The bucket: a click fills the matching area around the clicked pixel of
// the active layer, in every selected frame, with the current paint mode or
// shape fill mode (or adds the area to the pixel selection with the paint
// mode "selection"); the fill, its stereo copy and its symmetric copies of
// all frames are one undo step.
//
// Flow: startDrawing (fill start) -> continueDrawing (position display) ->
// endDrawing -> finish -> postProcessAndStoreChanges (per frame: detect,
// fill, copies, store) -> reset.
class TFloodFillTool : public TDrawTool {
public:
    explicit TFloodFillTool(TDrawingFramework* drawingFramework = nullptr);
    ~TFloodFillTool() override;

    bool respectLayerLock() const override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlfloodfill; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    TBitmapBrush* getUsedBrush() const override;
    bool usesPaintMode() const override;
    bool modifiesPixelSelection() const override;

    // The fill direction used by the gradient modes; the fill start for the others.
    void setFillOrientation(const TFloatPoint& start, const TFloatPoint& end) {
        FFillOrientationStart = start;
        FFillOrientationEnd = end;
    }
    const TFloatPoint& getFillStart() const { return FFillStart; }

private:
    // The matching area at pos in the project's modification map (cleared first).
    TRectangle detectArea(const TFloatPoint& pos);
    void applyFill(TPoint start, TPoint end, bool inverse, const TRectangle& area);
    // Detects at detectAt, fills with the direction start .. end, and keeps
    // what was filled for the store; the filled area.
    TRectangle detectAndFill(const TFloatPoint& detectAt, const TFloatPoint& start, const TFloatPoint& end);
    void fillSelectedFrames();
    void completeFill();
    void applyStereoCopy(const TFloatPoint& start, const TFloatPoint& end);
    void applySymmetryCopies();

    TFloatPoint FFillStart = TFloatPoint::asEmpty();
    TFloatPoint FFillOrientationStart = TFloatPoint::asEmpty();
    TFloatPoint FFillOrientationEnd = TFloatPoint::asEmpty();
    // Every pixel filled for the current frame: the fill and all its copies,
    // handed to the store, whose restore outside the selection, pattern
    // repeat and tile propagation must see each of them.
    TBooleanMap FFilledPixels;
};

} // namespace qv
