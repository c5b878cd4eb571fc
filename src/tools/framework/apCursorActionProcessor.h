#pragma once

#include <functional>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "tools/framework/apCanvasTool.h"

namespace qv {

class TDrawingFramework;
class TGrid;

// One link of a tool's cursor chain: handles one kind of cursor action, or
// every kind (caAny). projectPos may be corrected; later links see the
// corrected position.
class TCursorActionProcessor {
public:
    TCursorActionProcessor() = default;
    explicit TCursorActionProcessor(TCursorAction supportedCursorAction)
        : FSupportedCursorAction(supportedCursorAction) {}
    virtual ~TCursorActionProcessor() = default;

    virtual void process(TCursorAction cursorAction, TCursorDrawAction drawAction,
                         TFloatPoint& projectPos) = 0;

    TCursorAction getSupportedCursorAction() const { return FSupportedCursorAction; }

protected:
    TCursorAction FSupportedCursorAction = TCursorAction::caAny;
};

// Forwards to a processor that the tool keeps (and resets) itself, so that
// the owning chain never frees it.
class TCursorActionProcessorProxy : public TCursorActionProcessor {
public:
    explicit TCursorActionProcessorProxy(TCursorActionProcessor* targetProcessor)
        : TCursorActionProcessor(targetProcessor != nullptr ? targetProcessor->getSupportedCursorAction()
                                                            : TCursorAction::caAny),
          FTargetProcessor(targetProcessor) {}
    void process(TCursorAction cursorAction, TCursorDrawAction drawAction, TFloatPoint& projectPos) override {
        if (FTargetProcessor != nullptr) FTargetProcessor->process(cursorAction, drawAction, projectPos);
    }

    TCursorActionProcessor* getTargetProcessor() const { return FTargetProcessor; }

private:
    TCursorActionProcessor* FTargetProcessor;
};

// The last link of most chains: turns the actions into the tool's hooks. A
// start with another action than the running interaction's is ignored; a
// release whose action differs from the one the stroke began with (the other
// button was pressed meanwhile) cancels the stroke through stop(false) for
// tools that stop on the other mouse button.
class TDefaultToolCursorActionProcessor : public TCursorActionProcessor {
public:
    explicit TDefaultToolCursorActionProcessor(TCanvasTool* tool) : FTool(tool) {}
    void process(TCursorAction cursorAction, TCursorDrawAction drawAction, TFloatPoint& projectPos) override;

    TCanvasTool* getTool() const { return FTool; }

private:
    TCanvasTool* FTool;
};

// Records the draw action and the stroke start of a tool that can work now.
class TCanvasToolStartProcessor : public TCursorActionProcessor {
public:
    explicit TCanvasToolStartProcessor(TCanvasTool* canvasTool)
        : TCursorActionProcessor(TCursorAction::caStartDraw), FCanvasTool(canvasTool) {}
    void process(TCursorAction cursorAction, TCursorDrawAction drawAction, TFloatPoint& projectPos) override;

    TCanvasTool* getCanvasTool() const { return FCanvasTool; }

protected:
    TCanvasTool* FCanvasTool;
};

// Reports the colour index and alpha under the cursor, read through the
// pipette tool, in a colour-under-cursor event; nothing without a pipette.
class TCanvasPositionInfoProcessor : public TCursorActionProcessor {
public:
    void process(TCursorAction cursorAction, TCursorDrawAction drawAction, TFloatPoint& projectPos) override;
};

// Locks the movement to one axis while Shift alone is held, then snaps the
// position (or the brush placed at it) to the snap grid.
class TMovementLockProcessor : public TCursorActionProcessor {
public:
    // Whether the brush is aligned to the grid at a position.
    using TAlignBrushProvider = std::function<bool(const TFloatPoint&)>;

    // The movement that decides the locked axis, in project pixels.
    static constexpr double kAxisLockThreshold = 0.4;

    // Null: the process-wide drawing framework, looked up when needed.
    explicit TMovementLockProcessor(TDrawingFramework* drawingFramework = nullptr);

    void process(TCursorAction cursorAction, TCursorDrawAction drawAction, TFloatPoint& projectPos) override;
    void processMoveLock(TFloatPoint& pos);
    void processGridLock(TFloatPoint& pos);
    // Forgets the brush position and both axis locks.
    void reset();

    bool getMovementIsLockedX() const { return FMovementIsLockedX; }
    bool getMovementIsLockedY() const { return FMovementIsLockedY; }
    // A grid of the tool's own in place of the project's; not owned.
    const TGrid* getGrid() const { return FGrid; }
    void setGrid(const TGrid* value) { FGrid = value; }
    bool getAlignBrush() const { return FAlignBrush; }
    void setAlignBrush(bool value) { FAlignBrush = value; }
    void setAlignBrushProvider(const TAlignBrushProvider& value) { FAlignBrushProvider = value; }
    const TFloatPoint& getStartPosition() const { return FStartPosition; }
    void setStartPosition(const TFloatPoint& value) { FStartPosition = value; }
    bool getApplyMoveLock() const { return FApplyMoveLock; }
    void setApplyMoveLock(bool value) { FApplyMoveLock = value; }

private:
    bool FMovementIsLockedX = false;
    bool FMovementIsLockedY = false;
    TFloatPoint FMovementLockPosition = TFloatPoint::asEmpty();
    bool FMovementLockPrepared = false;
    TDrawingFramework* FDrawingFramework = nullptr;
    const TGrid* FGrid = nullptr;
    bool FAlignBrush = false;
    TAlignBrushProvider FAlignBrushProvider;
    TRectangle FBrushPosition;
    TFloatPoint FStartPosition = TFloatPoint::asEmpty();
    bool FApplyMoveLock = true;
};

} // namespace qv
