#pragma once

#include <memory>
#include <vector>

#include "core/apMath2d.h"
#include "tools/apPaintFreehandTool.h"
#include "tools/apPixelPerfectDrawProcessor.h"

namespace qv {

class TGrid;

// Connected freehand strokes: every cursor move paints a brush line from
// the position the stroke has reached to the new one, once per symmetric
// copy, with optional pixel-perfect filtering of one-pixel brushes. Made
// with selectionDrawMode, the same strokes go into the pixel selection
// while the temporary selection-drawing key is held.
class TPaintContinuousTool : public TPaintFreehandTool {
public:
    explicit TPaintContinuousTool(TDrawingFramework* drawingFramework = nullptr,
                                  bool selectionDrawMode = false);
    ~TPaintContinuousTool() override;

    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& point) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    void finish() override;
    TToolIdentifier getId() const override;
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorLeave() override;
    void refreshOperation() override;
    bool isShortCutUsed(TShortCut shortCut) const override;
    bool usesPaintMode() const override { return !modifiesPixelSelection(); }
    bool modifiesPixelSelection() const override;

    TPaintMode getEffectivePaintMode() const;
    bool getAllowAnimPainting() const { return FAllowAnimPainting; }
    void setAllowAnimPainting(bool value) { FAllowAnimPainting = value; }
    bool getSelectionDrawMode() const { return FSelectionDrawMode; }
    bool getSelectionDrawingWasUsed() const { return FSelectionDrawingWasUsed; }
    const TFloatPoint& getLastStrokePos() const { return FLastStrokePos; }

private:
    void createPixelPerfectProcessors();
    void strokeTo(const TFloatPoint& point, bool isMove, bool isStart);
    void drawSegment(TPoint from, TPoint to, TBitmapPixelPerfectDrawProcessor* pixelPerfectProcessor);
    // The grid the dots of a segment snap to, or null.
    const TGrid* getDotSnapGrid() const;

    TFloatPoint FLastStrokePos = TFloatPoint::asEmpty();
    bool FAllowAnimPainting = true;
    bool FSelectionDrawMode;
    bool FSelectionDrawingWasUsed = false;
    std::vector<std::unique_ptr<TBitmapPixelPerfectDrawProcessor>> FPixelPerfectDrawProcessors;
    bool FRefreshRequired = false;
};

} // namespace qv
