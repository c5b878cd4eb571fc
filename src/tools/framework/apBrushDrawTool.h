#pragma once

#include <memory>

#include "core/apRectangle.h"
#include "tools/apAbstractBrushLine.h"
#include "tools/framework/apDrawTool.h"
#include "tools/framework/apPaintModeDrawHandler.h"

namespace qv {

// The paint-mode draw handler of a brush tool, offered to brush lines as
// the handler that paints their dots.
class TBrushToolDrawHandler : public TPaintModeDrawHandler, public IBrushLineDrawHandler {
public:
    void prepare(TProject* project, TBitmapBrush* brush, TPoint initialBrushPos, TPaintMode mode,
                 bool inverseOperation, bool usePressure) {
        FLineBrush = brush;
        TPaintModeDrawHandler::prepare(project, brush, initialBrushPos, mode, inverseOperation, usePressure);
    }

    // The handler paints into the frames that were active when it was
    // prepared; after the active frame changed mid-stroke it takes the new
    // frame and its backup.
    void followActiveFrame() { bindProjectFrames(); }

    TBitmapBrush* getBrush() const override { return FLineBrush; }
    TRectangle paintBrush(TPoint brushTopLeftPos) override {
        return TPaintModeDrawHandler::paintBrush(brushTopLeftPos);
    }
    void finalizeStroke() override { TPaintModeDrawHandler::finalizeStroke(); }
    void applyStrokeScalingOperations(int32_t dotIdx, int32_t dotCount) override {
        TPaintModeDrawHandler::applyStrokeScalingOperations(dotIdx, dotCount);
    }
    TFrame* getProjectColorFrame() const override { return FProjectColorFrame; }
    TFrame* getProjectAlphaFrame() const override { return FProjectAlphaFrame; }
    const TFrame* getProjectColorBackupFrame() const override { return FProjectColorBackupFrame; }
    const TFrame* getProjectAlphaBackupFrame() const override { return FProjectAlphaBackupFrame; }

private:
    TBitmapBrush* FLineBrush = nullptr;
};

// Base of the tools that paint with the current brush (freehand, dotted,
// spray, line, curve, polygon, outline shapes). It owns the paint-mode draw
// handler that paints the dabs; its default cursor processor starts and
// ends the strokes.
class TBrushDrawTool : public TDrawTool {
public:
    explicit TBrushDrawTool(TDrawingFramework* drawingFramework = nullptr);
    ~TBrushDrawTool() override;

    // The program-wide current brush.
    TBitmapBrush* getUsedBrush() const override;
    // True while the framework's paint mode is the selection mode.
    bool modifiesPixelSelection() const override;
    bool isBrushDrawTool() const override { return true; }
    void reset() override;
    void refreshOperation() override;

    // Readies the draw handler for a stroke in the mode, with the brush's
    // top-left at initialBrushPos.
    void preparePaintModeDrawHandler(TPoint initialBrushPos, bool inverseOperation, bool usePressure,
                                     TPaintMode mode);
    // Puts the animated brush back to the frame the stroke started with.
    void rewindAnimBrush();
    void advanceAnimBrush();
    // While animation painting: stores the part painted so far and moves to
    // the next frame of the playback range.
    void continueAnimPainting();
    void gotoNextAnimPaintingFrame();
    // The project rectangle the brush covers with its handle at pos; empty
    // for the empty point.
    TRectangle getBrushAreaAt(const TFloatPoint& pos) const;
    TRectangle getBrushAreaFromTopLeft(TPoint point) const;
    // The brush's top-left for its handle at pos.
    TPoint getBrushOrigin(const TFloatPoint& pos) const;

    TBrushToolDrawHandler& getPaintModeDrawHandler() { return *FPaintModeDrawHandler; }

    bool getShowBrushSymmentry() const { return FShowBrushSymmentry; }
    // The stroke processor records the animated brush at the start and closes
    // animation painting at the end.
    void setStartDrawAnimBrushFrame(int32_t value) { FStartDrawAnimBrushFrame = value; }
    void setStartDrawAnimBrushPlayDirection(int32_t value) { FStartDrawAnimBrushPlayDirection = value; }
    bool getAnimPaintingActive() const { return FAnimPaintingActive; }
    void setAnimPaintingActive(bool value) { FAnimPaintingActive = value; }
    bool getRewindAnimBrushAfterUse() const { return FRewindAnimBrushAfterUse; }

protected:
    bool FAnimPaintingActive = false;
    int32_t FStartDrawAnimBrushFrame = 0;
    int32_t FStartDrawAnimBrushPlayDirection = 1;
    bool FRewindAnimBrushAfterUse = false;
    std::unique_ptr<TBrushToolDrawHandler> FPaintModeDrawHandler;
    TRectangle FPreviousBrushPosition;
    bool FShowBrushSymmentry = false;
};

// Starts and ends the strokes of a brush tool: clears the modification map
// and prepares the canvas at the start, remembers the animated brush's
// frame, and at the end closes animation painting and rewinds the brush.
// Moves and ends are not filtered by canApplyOperation: a stroke that
// started is finished, and hover moves reach the tool between strokes.
class TDefaultBrushDrawToolCursorActionProcessor : public TCursorActionProcessor {
public:
    explicit TDefaultBrushDrawToolCursorActionProcessor(TBrushDrawTool* brushDrawTool)
        : FBrushDrawTool(brushDrawTool) {}
    void process(TCursorAction cursorAction, TCursorDrawAction drawAction, TFloatPoint& projectPos) override;
    void beginBrushStroke(TCursorDrawAction drawAction, const TFloatPoint& pos);
    void endBrushStroke(TCursorDrawAction drawAction, const TFloatPoint& pos);

    TBrushDrawTool* getBrushDrawTool() const { return FBrushDrawTool; }
    bool getStoreAnimBrushFrameOnStartDraw() const { return FStoreAnimBrushFrameOnStartDraw; }
    void setStoreAnimBrushFrameOnStartDraw(bool value) { FStoreAnimBrushFrameOnStartDraw = value; }

private:
    TBrushDrawTool* FBrushDrawTool;
    bool FCanContinue = false;
    bool FStoreAnimBrushFrameOnStartDraw = true;
};

} // namespace qv
