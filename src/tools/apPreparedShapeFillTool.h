#pragma once

#include <functional>
#include <memory>

#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "tools/framework/apDrawTool.h"
#include "tools/framework/apToolEventHandlerSlot.h"

namespace qv {

class TAppEvent;
class TAppEventHandler;
class TAppEventQueue;

// Called with the chosen direction when the user confirms.
using TPreparedShapeFillToolPostProcessFunction =
    std::function<void(TPoint orientationStart, TPoint orientationEnd)>;
// Called once when the tool is reset, so that the master resets itself.
using TPreparedShapeFillToolOriginatorResetFunction = std::function<void()>;

// Lets the user drag the direction of a gradient fill that needs one. A
// master tool (the bucket, the filled shapes) prepares the fill mask in the
// project's modification map and starts this tool with the area and the
// fill start; the end follows the cursor with the gradient shown live and a
// direction line; space held at the press moves start and end together. A
// click confirms: the master's post-process function stores the fill and the
// master becomes active again. Cancelling reverts the area; a frame or layer
// change cancels too.
//
// Flow: start (by the master) -> continueDrawing per move (refill) ->
// endDrawing -> finish (post-process, master active) -> reset; or stop.
class TPreparedShapeFillTool : public TDrawTool {
public:
    explicit TPreparedShapeFillTool(TDrawingFramework* drawingFramework = nullptr);
    ~TPreparedShapeFillTool() override;

    // False, the tool idle, for an area outside the project.
    bool start(const TRectangle& affectedArea, TPoint fillStartPosition, bool inverseOperation,
               bool revertOnFinish, TToolIdentifier masterTool,
               TPreparedShapeFillToolPostProcessFunction postProcessFunction,
               TPreparedShapeFillToolOriginatorResetFunction resetFunction);
    // Shows the fill for the given end.
    void applyFill(TPoint endPosition);

    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlPreparedShapeFill; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    bool isShortCutUsed(TShortCut shortCut) const override;
    bool usesPaintMode() const override { return false; }

    TPoint getFillStartPosition() const { return FFillStartPosition; }
    TPoint getFillEndPosition() const { return FFillEndPosition; }
    const TRectangle& getAffectedArea() const { return FAffectedArea; }
    TToolIdentifier getMasterToolId() const { return FMasterToolId; }

    void processAppEvent(TAppEvent& event);

private:
    void showDirectionLine(const TFloatPoint& cursor);
    void hideDirectionLine();
    void activateMaster();
    void registerEventHandler();
    void unregisterEventHandler();

    TPoint FFillStartPosition{2147483647, 2147483647};
    TPoint FFillEndPosition{2147483647, 2147483647};
    TRectangle FAffectedArea;
    bool FInverseOperation = false;
    TToolIdentifier FMasterToolId = TToolIdentifier::tlUndefined;
    TPreparedShapeFillToolPostProcessFunction FPostProcessFunction;
    TPreparedShapeFillToolOriginatorResetFunction FResetFunction;
    bool FPostProcessFunctionRunning = false;
    bool FRevertOnFinish = false;
    TFloatPoint FDragStartPosition = TFloatPoint::asEmpty();
    TFloatPoint FFillStartPositionOnStartDrag = TFloatPoint::asEmpty();
    TToolEventHandlerSlot FEventHandlerSlot;
};

} // namespace qv
