#pragma once

#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apGrid.h"
#include "core/apMath2d.h"
#include "tools/framework/apBrushDrawTool.h"
#include "tools/framework/apToolEventHandlerSlot.h"
#include "tools/framework/apToolEvents.h"

namespace qv {

class TAppEvent;
class TAppEventHandler;
class TAppEventQueue;
class TLineTool;

// Bent lines with the current brush, in two phases. First a straight line
// is dragged exactly as with the line tool (which this tool owns and
// drives); on its release the line bends toward the cursor, which is the
// curving control point, while the canvas keeps the mouse. The next press
// and release of the same button fix the bend and store the curve as one
// undo step; the other button drops it. Symmetry mirrors the curve and the
// smart stereo copy draws it again in the right image.
//
// Flow: cursorStartDraw -> cursorMove -> cursorEndDraw (line tool; phase 2
// begins) -> continueDrawing (moves) -> startDrawing -> endDrawing ->
// commitCurve -> postProcessAndStoreChanges -> reset.
class TCurveTool : public TBrushDrawTool {
public:
    explicit TCurveTool(TDrawingFramework* drawingFramework = nullptr);
    ~TCurveTool() override;

    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    // Drops the line or curve; nothing is stored.
    void stop(bool toolSwitch) override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlCurve; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) override;
    void cursorEndDraw(const TFloatPoint& projectPos) override;
    void cursorMove(const TFloatPoint& projectPos) override;
    void cursorLeave() override;
    void refreshOperation() override;
    bool usesPaintMode() const override { return true; }

    // True while the straight line is defined, false while it bends.
    bool isInitialLineDefinitionMode() const { return FInitialLineDefinitionMode; }
    const TFloatPoint& getLineStart() const { return FLineStart; }
    const TFloatPoint& getLineEnd() const { return FLineEnd; }
    TLineTool& getLineTool() { return *FLineTool; }
    // How often the curve was painted anew (preview or final).
    int32_t getRedrawCount() const { return FRedrawCount; }

    // Frame and layer changes: the preview is taken back before and drawn
    // again after them. An undo or redo drops the curve in progress first.
    void processAppEvent(TAppEvent& event);

private:
    void redrawCurve(const TFloatPoint& p, bool isMove);
    TRectangle drawCurves(const TCurvePointsArray& curves, bool isMove);
    TRectangle drawStereoCopy(const TCurvePointsArray& curves, bool isMove);
    void commitCurve(const TFloatPoint& p);
    void processToolEvent(TToolEventElements element);
    void registerEventHandler();
    void unregisterEventHandler();

    std::unique_ptr<TLineTool> FLineTool;
    bool FInitialLineDefinitionMode = true;
    TFloatPoint FLineStart = TFloatPoint::asEmpty();
    TFloatPoint FLineEnd = TFloatPoint::asEmpty();
    int32_t FRedrawCount = 0;
    TGrid FTileSnapGrid;
    TToolEventHandlerSlot FEventHandlerSlot;
};

} // namespace qv
