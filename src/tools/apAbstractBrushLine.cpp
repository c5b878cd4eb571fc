/*
 * Paints a brush along a path of dots. prepare runs before the dots: it starts a recorder of
 * painted positions when a snap grid is set, and saves the brush colour and gradient cycle.
 * processDot snaps each dot, may run the pixel-perfect filter, skips repeated positions, paints
 * the brush and steps an animated brush. finish restores the saved colour and cycle in autonomous
 * mode and drops the recorder. TStraightBrushLine feeds the dots of a straight line from the first
 * to the last dot.
 */
#include "tools/apAbstractBrushLine.h"

#include "core/apLine.h"
#include "pixeldata/apGradient.h"
#include "tools/apPixelPerfectDrawProcessor.h"
#include "tools/framework/apBitmapBrush.h"
#include "core/apGrid.h"
#include "tools/framework/apPenPressureTranslator.h"

namespace qv {

TAbstractBrushLine::TAbstractBrushLine() {
    // Lines are continuous, not dotted, unless the line settings are changed afterwards.
    FLineSettings.dottingSettings.mode = TDotMode::DContinous;
}

TAbstractBrushLine::~TAbstractBrushLine() = default;

void TAbstractBrushLine::prepare() {
    // Repeated positions are tracked only while a snap grid is set; without one, every dot is
    // painted.
    if (FSnapGrid != nullptr) FDotRecorder = std::make_unique<TDotRecorder>();
    if (FPaintModeDrawHandler != nullptr && FPaintModeDrawHandler->getBrush() != nullptr)
        FInitialBrushColor = FPaintModeDrawHandler->getBrush()->getColor();
    if (FGradient != nullptr) FInitialGradientCycleIndex = FGradient->getCurrentCycleIndex();
}

void TAbstractBrushLine::finish() {
    // The brush colour and gradient cycle are put back only in autonomous mode, and the colour
    // only when it changed. The brush keeps its current transparent colour.
    if (FProcessingMode == TProcessingMode::pmAutonomous && FPaintModeDrawHandler != nullptr) {
        FPaintModeDrawHandler->finalizeStroke();
        TBitmapBrush* brush = FPaintModeDrawHandler->getBrush();
        if (brush != nullptr && brush->getColor() != FInitialBrushColor)
            brush->setColors(FInitialBrushColor, brush->getTransparentColor());
        if (FGradient != nullptr) FGradient->setCycleIndex(FInitialGradientCycleIndex);
    }
    FDotRecorder.reset();
}

void TAbstractBrushLine::processDot(TPoint dotPos, int32_t dotIdx, int32_t dotCount) {
    if (FOnBeforeDotPlacement) FOnBeforeDotPlacement(dotIdx, dotCount);
    if (FPaintModeDrawHandler == nullptr) return;
    TBitmapBrush* brush = FPaintModeDrawHandler->getBrush();
    if (brush == nullptr) return;

    TPoint position = dotPos;
    // The brush size is passed so the grid can place the whole brush, not just one point.
    if (FSnapGrid != nullptr)
        position = FSnapGrid->getSnapPosition(position, brush->getWidth(), brush->getHeight());

    // The filter may take an earlier pixel of the path back out; the current
    // dot is always painted.
    if (FPixelPerfectDrawingProcessor != nullptr && brush->getWidth() * brush->getHeight() == 1)
        FPixelPerfectDrawingProcessor->processPixel(FPaintModeDrawHandler->getProjectColorFrame(),
                                                    FPaintModeDrawHandler->getProjectAlphaFrame(), position,
                                                    FPaintModeDrawHandler->getProjectColorBackupFrame(),
                                                    FPaintModeDrawHandler->getProjectAlphaBackupFrame());

    // A dot already painted in this path is skipped whole: no dab, no frame
    // switch, no brush step.
    if (FDotRecorder != nullptr && !FDotRecorder->recordDot(position)) return;

    // Stroke scaling by dot index is applied only in autonomous mode, before the dab is painted.
    if (FProcessingMode == TProcessingMode::pmAutonomous)
        FPaintModeDrawHandler->applyStrokeScalingOperations(dotIdx, dotCount);
    FPaintModeDrawHandler->paintBrush(position);
    if (FAnimPainting && FOnFrameSwitch) FOnFrameSwitch();
    // The last dot does not step the animated brush, so a path of n painted dots advances it n − 1
    // times. A dot skipped as a repeat does not advance it at all.
    if (dotIdx < dotCount - 1) advanceAnimBrush(*brush);
}

void TAbstractBrushLine::advanceAnimBrush(TBitmapBrush& brush) const {
    // The line's own translator is preferred; only when none is set is getPenPressureTranslator
    // used.
    const TPenPressureTranslator* translator =
        FPenPressureTranslator != nullptr ? FPenPressureTranslator : getPenPressureTranslator();
    // While the pen pressure picks the frame, stepping it here would paint
    // the dots between two pressure reports with the wrong frames.
    if (translator != nullptr && translator->canApplyAnimBrush(brush.getFrameCount(), true)) return;
    brush.playAnimBrush();
}

void TStraightBrushLine::draw() {
    TLine line(FFirstDot, FLastDot);
    line.setLineSettings(FLineSettings);
    // The count is taken once, so every dot receives the same total alongside its index.
    const int32_t dotCount = line.getDotCount();
    line.process([this, dotCount](int32_t x, int32_t y, const TLine&, int32_t dotIdx) {
        processDot(TPoint{x, y}, dotIdx, dotCount);
    });
}

} // namespace qv
