#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apRectangle.h"
#include "tools/apBoundingRectangleDefinition.h"
#include "tools/apBrushDragSupport.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apTransformationProvider.h"

namespace qv {

class TAppEventHandler;
class TAppEventQueue;
class TStandardFrameProvider;

// Resizes the current brush by dragging its bottom-right corner. The press
// fixes the brush's top-left where the brush lies under the cursor and puts
// the pointer on the brush's bottom-right pixel; the drag sizes the brush
// (Alt: square, Shift: the proportion the brush had at the press); the
// release gives the brush the new size. Rectangle and oval brushes are
// rebuilt at every move, text and picture brushes are stretched once at the
// end. The change is not recorded in the project's history; the handle
// becomes the centre.
//
// Flow: prepare (preview of the brush under the cursor) -> press
// (startDrawing) -> moves (continueDrawing: rectangle, preview) -> release
// (endDrawing -> finish: new brush, back to the last brush tool) or the
// cancel key (stop: the drag is dropped, the tool stays).
class TBrushResizeTool : public TCanvasTool {
public:
    explicit TBrushResizeTool(TDrawingFramework* drawingFramework = nullptr);
    ~TBrushResizeTool() override;

    TToolIdentifier getId() const override { return TToolIdentifier::tlResizeBrush; }
    TCursor getCursor() const override;
    std::string getHint() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void cursorLeave() override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;

    // The brush events while the tool is active: the preview follows the brush.
    void processBrushEvent();

    const std::shared_ptr<ITransformationProvider>& getTransformationProvider() const {
        return FTransformationProvider;
    }
    // The brush's new place and size during a drag; empty otherwise.
    const TRectangle& getResizeRectangle() const { return FResizeRectangle; }
    bool getSquareMode() const { return FSquareMode; }
    bool getKeepAspectRatio() const { return FKeepAspectRatio; }
    const TBrushDragPointerWarp& getPointerWarp() const { return FPointerWarp; }

private:
    void chooseTransformationProvider();
    void setUpBrushPreview();
    void updateResizeRectangle(const TFloatPoint& pos);
    bool hasCursorPositionChanged(const TFloatPoint& pos) const;
    void updateProviderFromRectangle();
    bool isDragging() const { return FInitialDrawAction != TCursorDrawAction::cdaNone; }
    void registerEventHandler();
    void unregisterEventHandler();

    TBoundingRectangleDefinition FBoundingRectangleDefinition;
    bool FSquareMode = false;
    bool FKeepAspectRatio = false;
    std::shared_ptr<ITransformationProvider> FTransformationProvider;
    std::shared_ptr<TStandardFrameProvider> FBrushFrameProvider;
    TPoint FInitialBrushSize{0, 0};
    TRectangle FResizeRectangle = TRectangle::emptyRectangle();
    // The drag asked for a side above the brush limit; the preview stays at
    // the last size that was allowed.
    bool FOversized = false;
    TBrushDragPointerWarp FPointerWarp;
    // The position the last move was evaluated at, as the tool reads it.
    TFloatPoint FEvaluatedPosition = TFloatPoint::asEmpty();
    TAppEventHandler* FAppEventHandler = nullptr;
    TAppEventQueue* FAppEventHandlerQueue = nullptr;
};

} // namespace qv
