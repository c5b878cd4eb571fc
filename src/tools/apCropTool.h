#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "tools/apBoundingRectangleDefinition.h"
#include "tools/apFourPointTransformationHandler.h"
#include "tools/apHandleEditSteps.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolEventHandlerSlot.h"

namespace qv {

class TAppEvent;
class TAppEventHandler;
class TAppEventQueue;

// Cuts the whole project (every frame of every layer) down to a rectangle.
//
// Flow: a drag (startDrawing, continueDrawing) defines the rectangle, which
// the snap grid enlarges to whole cells and the project's bounds clip;
// moving without a button shows a cross at the cursor. The release
// (endDrawing) puts up resize-only handles around a non-empty rectangle:
// each handle drag is an undo step of its own, and undo stops where the
// handles came up. The finish key crops, as one undo step, and hands over
// to the tool used before; the cancel key drops the rectangle and takes
// the handle steps out of the history.
class TCropTool : public TCanvasTool {
public:
    enum class TModificationMode : uint8_t { mmInitialAreaSelection, mmExtended };

    static constexpr TCursor kCropCursor = 24;

    explicit TCropTool(TDrawingFramework* drawingFramework = nullptr);
    ~TCropTool() override;

    // Only while the rectangle is being dragged, not with the handles up.
    bool allowsTemporaryLayerMover() const override;
    // With the handles up the handles take the mouse; the tool starts no drag.
    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    // With the handles up: crops and returns to the previous tool.
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlCrop; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorLeave() override;
    bool isShortCutUsed(TShortCut shortCut) const override;

    // Puts the handles around the smallest area that holds the opaque
    // pixels of the selected frames: of the visible layers when one layer
    // is selected, else of the selected layers. Nothing when that area is
    // empty or no project is active.
    void preselectMinArea();

    // The rectangle the crop keeps: the dragged one clipped to the project.
    TRectangle getCropRectangle() const;
    TModificationMode getModificationMode() const { return FModificationMode; }
    TFourPointTransformationHandler& getHandler() { return *FFourPointTransformationHandler; }
    const TBoundingRectangleDefinition& getBoundingRectangle() const { return *FBoundingRectangleDefinition; }
    // The history position where the handles came up; -1 for none.
    int32_t getUndoHistoryBookmark() const { return FUndoHistoryBookmark.getPosition(); }

    void processAppEvent(TAppEvent& event);

private:
    // The definition takes the drag; the displays and overlays follow.
    void updateRectangle(const TFloatPoint& start, const TFloatPoint& end);
    void showRectangleInfo(const TFloatPoint& cursorPosition);
    void enterHandles();
    // The dragged handle (the bottom-right one when none is) and its
    // opposite corner define the rectangle again.
    void applyHandlesToRectangle();
    // Records and carries out the crop; false (nothing changed) when it
    // could not be made.
    bool applyCrop();
    void setFocusedRectangle(const TRectangle& area);
    void showCrossDot(const TFloatPoint* position);
    void clearOverlays();
    void processPendingViewUpdates();
    void registerEventHandler();
    void unregisterEventHandler();

    TModificationMode FModificationMode = TModificationMode::mmInitialAreaSelection;
    std::unique_ptr<TBoundingRectangleDefinition> FBoundingRectangleDefinition;
    std::unique_ptr<TFourPointTransformationHandler> FFourPointTransformationHandler;
    THandleStepBookmark FUndoHistoryBookmark;
    TFloatPoint FLastPosition = TFloatPoint::asEmpty();
    TToolEventHandlerSlot FEventHandlerSlot;
};

} // namespace qv
