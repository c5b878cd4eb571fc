#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

class TBitmapBrush;
class TBitmapPixelPerfectDrawProcessor;
class TFrame;
class TGradient;
class TGrid;
class TPenPressureTranslator;

// Remembers which dot positions of one path were painted already, so that
// dots snapped to the same grid position are painted once.
class TDotRecorder {
public:
    // False when the dot was recorded before (nothing changes); otherwise
    // records it and answers true.
    bool recordDot(TPoint dot) { return recordDot(dot.x, dot.y); }
    bool recordDot(int32_t x, int32_t y) { return FHashMap.insert(makeKey(x, y)).second; }
    bool isRecorded(int32_t x, int32_t y) const { return FHashMap.count(makeKey(x, y)) != 0; }

    // Both coordinates whole: no two positions share a key, however far
    // apart they lie.
    static uint64_t makeKey(int32_t x, int32_t y) { return uint64_t(uint32_t(x)) << 32 | uint32_t(y); }

private:
    std::unordered_set<uint64_t> FHashMap;
};

// What a brush line asks of the paint-mode draw handler that paints its dots:
// the brush it paints with, the dab, the per-segment and per-dot stroke steps
// and the project frames a pixel-perfect filter restores pixels in. The
// paint-mode draw handler is built on its own; it takes this interface over
// when the draw tool joins them, and tests paint through their own.
class IBrushLineDrawHandler {
public:
    virtual ~IBrushLineDrawHandler() = default;

    virtual TBitmapBrush* getBrush() const = 0;
    // Paints one dab with the brush's top-left at the position; the project
    // area changed (empty when nothing was painted).
    virtual TRectangle paintBrush(TPoint brushTopLeftPos) = 0;
    // A path (one line segment) is finished.
    virtual void finalizeStroke() = 0;
    // Per counted dot of a path, e.g. the colour step of the colour-cycle mode.
    virtual void applyStrokeScalingOperations(int32_t dotIdx, int32_t dotCount) = 0;

    // The frames being painted and their content from before the stroke;
    // either alpha frame may be null.
    virtual TFrame* getProjectColorFrame() const = 0;
    virtual TFrame* getProjectAlphaFrame() const = 0;
    virtual const TFrame* getProjectColorBackupFrame() const = 0;
    virtual const TFrame* getProjectAlphaBackupFrame() const = 0;
};

// The one pipeline every brush dot of a path (a freehand segment, a line, a
// curve, an outline) passes: grid snap, pixel-perfect filter, de-duplication,
// stroke scaling, the dab, the frame switch of animation painting and the
// animated brush's step. A line lives for one path: create, assign the
// fields, prepare, draw, finish.
class TAbstractBrushLine {
public:
    enum class TProcessingMode {
        // The line owns the stroke-level steps: per-dot stroke scaling, and on
        // finish the stroke's finalisation and the brush colour and gradient
        // cycle index put back as prepare found them.
        pmAutonomous,
        // The calling tool owns all of that; the line only places dots.
        pmIndividual
    };
    using TOnFrameSwitch = std::function<void()>;
    using TOnBeforeDotPlacement = std::function<void(int32_t dotIdx, int32_t dotCount)>;

    TAbstractBrushLine();
    virtual ~TAbstractBrushLine();
    TAbstractBrushLine(const TAbstractBrushLine&) = delete;
    TAbstractBrushLine& operator=(const TAbstractBrushLine&) = delete;

    // Creates the dot recorder when a snap grid is set and remembers the
    // brush colour and the gradient's cycle index.
    void prepare();
    // Computes the dots of the path and passes each through processDot in
    // path order.
    virtual void draw() = 0;
    void processDot(TPoint dotPos, int32_t dotIdx, int32_t dotCount);
    // Harmless without prepare.
    void finish();

    const TLineSettings& getLineSettings() const { return FLineSettings; }
    void setLineSettings(const TLineSettings& value) { FLineSettings = value; }
    void setGradient(TGradient* value) { FGradient = value; }
    void setPaintModeDrawHandler(IBrushLineDrawHandler* value) { FPaintModeDrawHandler = value; }
    void setPixelPerfectDrawProcessor(TBitmapPixelPerfectDrawProcessor* value) {
        FPixelPerfectDrawingProcessor = value;
    }
    void setSnapGrid(const TGrid* value) { FSnapGrid = value; }
    void setOnFrameSwitch(TOnFrameSwitch value) { FOnFrameSwitch = std::move(value); }
    void setOnBeforeDotPlacement(TOnBeforeDotPlacement value) { FOnBeforeDotPlacement = std::move(value); }
    void setAnimPainting(bool value) { FAnimPainting = value; }
    void setProcessingMode(TProcessingMode value) { FProcessingMode = value; }
    TProcessingMode getProcessingMode() const { return FProcessingMode; }
    // The pressure translator asked whether the pen drives the animated
    // brush's frame; the process-wide one unless set.
    void setPenPressureTranslator(const TPenPressureTranslator* value) { FPenPressureTranslator = value; }
    bool hasDotRecorder() const { return FDotRecorder != nullptr; }
    // Replaces the recorder that drops repeated dot positions.
    void setDotRecorder(std::unique_ptr<TDotRecorder> value) { FDotRecorder = std::move(value); }
    bool getAnimPainting() const { return FAnimPainting; }
    TGradient* getGradient() const { return FGradient; }
    const TGrid* getSnapGrid() const { return FSnapGrid; }
    IBrushLineDrawHandler* getPaintModeDrawHandler() const { return FPaintModeDrawHandler; }
    TBitmapPixelPerfectDrawProcessor* getPixelPerfectDrawProcessor() const {
        return FPixelPerfectDrawingProcessor;
    }
    const TOnFrameSwitch& getOnFrameSwitch() const { return FOnFrameSwitch; }
    const TOnBeforeDotPlacement& getOnBeforeDotPlacement() const { return FOnBeforeDotPlacement; }
    const TPenPressureTranslator* getPenPressureTranslator() const { return FPenPressureTranslator; }
    // The brush colour and gradient cycle index that prepare found.
    uint8_t getInitialBrushColor() const { return FInitialBrushColor; }
    int32_t getInitialGradientCycleIndex() const { return FInitialGradientCycleIndex; }

protected:
    TLineSettings FLineSettings;
    bool FAnimPainting = false;
    TGradient* FGradient = nullptr;
    const TGrid* FSnapGrid = nullptr;
    IBrushLineDrawHandler* FPaintModeDrawHandler = nullptr;
    TOnFrameSwitch FOnFrameSwitch;
    TOnBeforeDotPlacement FOnBeforeDotPlacement;
    TProcessingMode FProcessingMode = TProcessingMode::pmAutonomous;
    uint8_t FInitialBrushColor = 0;
    int32_t FInitialGradientCycleIndex = 0;
    std::unique_ptr<TDotRecorder> FDotRecorder;
    TBitmapPixelPerfectDrawProcessor* FPixelPerfectDrawingProcessor = nullptr;
    const TPenPressureTranslator* FPenPressureTranslator = nullptr;

private:
    // An animated brush steps after every dot but a path's last, unless the
    // pen pressure picks its frame.
    void advanceAnimBrush(TBitmapBrush& brush) const;
};

// The brush line along a straight pixel line, both end dots included, in the
// dotting mode of the line settings.
class TStraightBrushLine : public TAbstractBrushLine {
public:
    void setDots(TPoint startPosition, TPoint endPosition) {
        FFirstDot = startPosition;
        FLastDot = endPosition;
    }
    void draw() override;
    void draw(TPoint startPosition, TPoint endPosition) {
        setDots(startPosition, endPosition);
        draw();
    }
    TPoint getFirstDot() const { return FFirstDot; }
    TPoint getLastDot() const { return FLastDot; }

protected:
    TPoint FFirstDot;
    TPoint FLastDot;
};

} // namespace qv
