#pragma once

#include <memory>

#include "tools/framework/apBrushDrawTool.h"
#include "tools/framework/apCursorActionProcessor.h"

namespace qv {

// The common part of the freehand tools (continuous, dotted, spray): the
// cancel and finish keys, the cursor, the position display and the
// multi-frame stamp (Ctrl+Alt at the stroke start stamps the brush once on
// each of several frames).
class TPaintFreehandTool : public TBrushDrawTool {
public:
    explicit TPaintFreehandTool(TDrawingFramework* drawingFramework = nullptr);
    ~TPaintFreehandTool() override;

    bool prepare() override;
    // Takes back every pixel of the unfinished stroke.
    void stop(bool toolSwitch) override;
    void finish() override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorLeave() override;

    // A project, a brush, the stamp setting on, and an animated brush or
    // selected frames.
    bool isMultiFrameStampAvailable() const;
    // Available, and Alt and Ctrl both held.
    bool isMultiFrameStampRequested() const;
    // Stamps the brush at the position on the brush's frame count (or the
    // selected frames) of frames from the active one, each frame its own step
    // of one combined undo step.
    void multiFrameStamp(const TFloatPoint& projectPos);

    // Alt alone at the stroke start paints across the playback range.
    static bool isAnimPaintingKeyHeld();

    // The axis and grid lock of the cursor; a tool that drives this one
    // switches the axis lock.
    TMovementLockProcessor& getBrushMovementLockProcessor() { return *FBrushMovementLockProcessor; }

protected:
    // Installs the tool's cursor chain: axis and grid locks, position info,
    // layer checks, then the brush stroke processor.
    void installCursorActionProcessors();
    void resetMovementLock();
    void postPositionInfo(const TFloatPoint& point, const TRectangle& brushArea, bool alwaysObjectInfo);
    std::string getAnimHints() const;
    // What a move of the stroke shows anew: the area it painted (its
    // segments as processed, stereo copies included), or, while pattern
    // drawing or tile mapping repeats the stroke elsewhere, the processed
    // area of the whole stroke. A stroke's repaint per move thus stays the
    // size of one segment however long the stroke grows.
    TRectangle getMoveUpdateArea(const TRectangle& movePainted, const TRectangle& strokeProcessed) const;

    bool FSkipMoveLockReset = false;
    // Owned here; the chain reaches it through a proxy.
    std::unique_ptr<TMovementLockProcessor> FBrushMovementLockProcessor;
};

} // namespace qv
