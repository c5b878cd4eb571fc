#pragma once

#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apGrid.h"
#include "tools/apBoundingRectangleDefinition.h"
#include "tools/framework/apBrushDrawTool.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolEvents.h"

namespace qv {

// Straight lines with the current brush. The press fixes the start, the line
// follows the cursor as a preview painted into the layer (reverted before
// every redraw, and redrawn only when the brush covers another rectangle),
// and the release stores it as one undo step. Shift locks the angle
// (isometric directions or even steps, by the line settings), Ctrl makes
// the press point the middle of the line, and Alt at the release paints the
// line over the frames of the playback range, one frame per dot, as one
// combined undo step. Symmetry mirrors the line; the smart stereo copy
// draws it again in the right image.
//
// The curve and polygon tools own a line tool of their own for their
// straight parts and switch off what they handle themselves.
//
// Flow of one line: startDrawing (press) -> continueDrawing (moves) ->
// endDrawing -> finish -> postProcessAndStoreChanges -> reset.
class TLineTool : public TBrushDrawTool {
public:
    explicit TLineTool(TDrawingFramework* drawingFramework = nullptr);
    ~TLineTool() override;

    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    // Takes the unstored line back.
    void stop(bool toolSwitch) override;
    // Draws the line at the current position and stores it.
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlline; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorLeave() override;
    bool usesPaintMode() const override { return true; }

    TBoundingRectangleDefinition& getBoundingRectangle() { return *FBoundingRectangle; }
    const TBoundingRectangleDefinition& getBoundingRectangle() const { return *FBoundingRectangle; }
    TMovementLockProcessor& getBrushMovementLockProcessor() { return *FBrushMovementLockProcessor; }
    bool getCenteredMode() const { return FCenteredMode; }
    bool getApplyIsometricLock() const { return FApplyIsomentricLock; }
    // How often the line was painted anew (preview or final).
    int32_t getRedrawCount() const { return FRedrawCount; }

    // Alt at the release paints over frames.
    bool getAllowAnimPainting() const { return FAllowAnimPainting; }
    void setAllowAnimPainting(bool value) { FAllowAnimPainting = value; }
    // Ctrl centres the line on the press point.
    bool getAllowCenteredMode() const { return FAllowCenteredMode; }
    void setAllowCenteredMode(bool value) { FAllowCenteredMode = value; }
    // The line resets the recorded stereo shift values at its start and end.
    bool getHandleStereoDrawingShiftValues() const { return FHandleStereoDrawingShiftValues; }
    void setHandleStereoDrawingShiftValues(bool value) { FHandleStereoDrawingShiftValues = value; }

private:
    // The bounding rectangle for the cursor at p, and the position displays.
    void updateLineDefinition(const TFloatPoint& p);
    void redrawLine(const TFloatPoint& p, bool isMove);
    // Paints the lines (brush top-left positions); the area they changed,
    // post-processed for the preview on a move.
    TRectangle drawLines(const TLinePointsArray& lines, bool isMove);
    // The copy for the right image of the smart stereo mode.
    TRectangle drawStereoCopy(const TLinePointsArray& lines, bool isMove);
    // The grid the line's dots snap to, or null.
    const TGrid* getDotSnapGrid();
    void processToolEvent(TToolEventElements element);

    std::unique_ptr<TBoundingRectangleDefinition> FBoundingRectangle;
    // Owned here; the chain reaches it through a proxy.
    std::unique_ptr<TMovementLockProcessor> FBrushMovementLockProcessor;
    bool FCenteredMode = false;
    bool FApplyIsomentricLock = false;
    bool FAllowAnimPainting = true;
    bool FAllowCenteredMode = true;
    bool FHandleStereoDrawingShiftValues = true;
    int32_t FRedrawCount = 0;
    // Holds the tile grid while a line points at it.
    TGrid FTileSnapGrid;
};

} // namespace qv
