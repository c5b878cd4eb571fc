#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "tools/framework/apBrushDrawTool.h"
#include "tools/framework/apToolEventHandlerSlot.h"
#include "tools/framework/apToolEvents.h"

namespace qv {

class TAppEventHandler;
class TLineTool;
class TPaintContinuousTool;

// An open or closed outline with the current brush, made of freehand and
// straight segments joined end to start. A drag paints a freehand segment;
// each release starts a straight segment from the last end that follows the
// cursor until the next press fixes it. A press or release near the first
// point, a press with Ctrl or with the other button, the finish key, or a
// change of the active frame or layer ends the polygon. The tool paints
// nothing itself: it drives a freehand tool and a line tool of its own.
//
// The whole polygon is one undo step: each segment is stored by its sub-tool
// as it ends, and the end of the polygon folds those steps into one. While
// the polygon runs, undo is refused.
class TPolygonTool : public TBrushDrawTool {
public:
    enum class TDrawMode { dmNone, dmFree, dmLine };

    explicit TPolygonTool(TDrawingFramework* drawingFramework = nullptr);
    ~TPolygonTool() override;

    // Only before the polygon begins.
    bool allowsTemporaryPipette() const override;
    bool allowsTemporaryLayerMover() const override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    // Drops the open segment; the segments stored before stay.
    void stop(bool toolSwitch) override;
    // Stores the open segment and ends the polygon.
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlPolygon; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) override;
    void cursorEnter(const TFloatPoint& projectPos) override;
    void cursorLeave() override;
    void refreshOperation() override;
    bool usesPaintMode() const override;
    bool modifiesPixelSelection() const override;

    TDrawMode getDrawMode() const { return FDrawMode; }
    const TFloatPoint& getLastStrokeOrLineEndDot() const { return FLastStrokeOrLineEndDot; }
    const TFloatPoint& getVeryFirstDot() const { return FVeryFirstDot; }
    // The polygon has begun and not ended.
    bool isPolygonOpen() const { return !FVeryFirstDot.isEmpty(); }
    TPaintContinuousTool& getPaintContinuousTool() { return *FPaintContinuousTool; }
    TLineTool& getLineTool() { return *FLineTool; }

    // The tool's listener: frame and layer changes end the polygon, and an
    // undo is refused while it runs.
    void processAppEvent(TAppEvent& event);

private:
    void processToolEvent(TToolEventElements element);
    // The steps the segments stored since the polygon began become one.
    void foldSegmentSteps();
    void registerEventHandler();
    void unregisterEventHandler();

    TDrawMode FDrawMode = TDrawMode::dmNone;
    std::unique_ptr<TPaintContinuousTool> FPaintContinuousTool;
    std::unique_ptr<TLineTool> FLineTool;
    TFloatPoint FLastStrokeOrLineEndDot = TFloatPoint::asEmpty();
    TFloatPoint FVeryFirstDot = TFloatPoint::asEmpty();
    // The freehand segment reached another pixel than the one it began on.
    bool FFreeSegmentLeftStart = false;
    // The history position before the polygon's first step; -1 outside one.
    int32_t FHistoryBookmark = -1;
    TProject* FBookmarkedProject = nullptr;
    // Held by the tool's cursor chain.
    TDefaultBrushDrawToolCursorActionProcessor* FBrushDrawToolCursorActionProcessor = nullptr;
    TToolEventHandlerSlot FEventHandlerSlot;
};

} // namespace qv
