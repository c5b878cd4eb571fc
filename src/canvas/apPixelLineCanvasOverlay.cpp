/*
 * Draws marks on a view's canvas by inverting the canvas pixels under project pixels: the lines of
 * a shape being drawn, up to two full-length cross lines, or a single dot. Each overlay's render
 * builds one TInversePixelLineProcessor and sends every project pixel of its marks through
 * invertPixel. invertPixel maps the pixel to the canvas and remembers the canvas pixels it has
 * already changed, so a pixel shared by two lines or two areas is inverted only once. Changing a
 * line or a dot records both its old and its new place through addPendingUpdateArea for
 * repainting.
 */
#include "canvas/apPixelLineCanvasOverlay.h"

#include "canvas/apCanvasTypes.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

// ---------------------------------------------------------------------------
// Inverse pixel line processor

TInversePixelLineProcessor::TInversePixelLineProcessor(TBaseBitmap& canvasBitmap,
                                                       const ICanvasViewInformation& canvasViewInformation)
    : FCanvasBitmap(canvasBitmap),
      FCanvasCoordinateCalculator(TCanvasCoordinateCalculator::build(canvasViewInformation)) {}

// Each channel moves 96 toward the other half of its range and alpha becomes 255: 0 gives 96, 127
// gives 223, 128 gives 32 and 200 gives 104. No channel value maps to itself.
TPixelARGB TInversePixelLineProcessor::invertColor(TPixelARGB pixel) {
    auto invert = [](uint8_t c) { return c < 128 ? c + 96 : c - 96; };
    return TPixelARGB::fromChannels(255, invert(pixel.red()), invert(pixel.green()), invert(pixel.blue()));
}

void TInversePixelLineProcessor::invertPixel(int32_t x, int32_t y) {
    // An empty clip area turns this test off.
    if (!FClipArea.isEmpty() && !FClipArea.isInArea(x, y)) return;
    const TCanvasCoordinateCalculator& calculator = FCanvasCoordinateCalculator;
    TRectangle block;
    TPoint p;
    // At zoom 1 or below, a project pixel lands on one canvas pixel, and several project pixels
    // may share it. Above 1, it covers a block, and the block's top-left point stands for the
    // whole block.
    if (calculator.getScale() <= 1.0) {
        p = calculator.projectToCanvas(TPoint{x, y});
        block = TRectangle::fromValues(p.x, p.y, 1, 1);
    } else {
        block = calculator.projectToCanvas(TRectangle::fromValues(x, y, 1, 1));
        p = block.getTopLeft();
    }
    // Only the top-left point is tested against the viewport and the bitmap; the rest of the block
    // is not checked here.
    if (!calculator.getViewPortCanvas().isInArea(p) || !FCanvasBitmap.isInArea(p.x, p.y)) return;
    // The key packs both canvas coordinates; they are in the bitmap, so
    // no two pixels share one.
    const uint64_t key = uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y);
    // insert returns false when this processor has already inverted the canvas pixel, so a second
    // pass cannot turn it back.
    if (!FInvertedPixelsSkipMap.insert(key).second) return;
    TPixelARGB pixel;
    FCanvasBitmap.getPixel(p.x, p.y, pixel);
    const TPixelARGB inverted = invertColor(pixel);
    // The colour is read once at the top-left, so the whole block gets a single inverted colour.
    if (block.width == 1 && block.height == 1)
        FCanvasBitmap.setPixel(p.x, p.y, inverted);
    else
        FCanvasBitmap.fill(block, inverted);
}

// ---------------------------------------------------------------------------
// Multi-line shape

namespace {

// Walks every pixel between the given line's two end dots, each one going through the processor's
// clip test and skip set.
void invertLine(TInversePixelLineProcessor& processor, const TLine& line) {
    const TLine copy(line.getFirstDot(), line.getLastDot());
    copy.process([&processor](int32_t x, int32_t y, const TLine&, int32_t) { processor.invertPixel(x, y); });
}

} // namespace

TMultiLineShapeCanvasOverlay::TMultiLineShapeCanvasOverlay(const std::string& id, int32_t zOrderPosition)
    : TCanvasElement(id, zOrderPosition) {
    setVisible(true);
}

void TMultiLineShapeCanvasOverlay::addLine(TLineList& lines, std::unique_ptr<TLine> line) {
    // A null line is ignored. A line equal to the list's last one adds nothing and records no
    // repaint.
    if (!line) return;
    if (!lines.empty() && lines.back()->equals(*line)) return;
    // The area is taken before the move, because line is empty afterwards.
    const TRectangle area = line->getArea();
    lines.push_back(std::move(line));
    addPendingUpdateArea(area);
}

void TMultiLineShapeCanvasOverlay::clearLines(TLineList& lines) {
    // The union of all line areas is recorded before the list is emptied, so the canvas repaints
    // where the lines were.
    TRectangle area;
    for (const auto& line : lines)
        area.include(line->getArea());
    addPendingUpdateArea(area);
    lines.clear();
}

void TMultiLineShapeCanvasOverlay::addFixedLine(std::unique_ptr<TLine> line) {
    addLine(FFixedLines, std::move(line));
}
void TMultiLineShapeCanvasOverlay::clearFixedLines() {
    clearLines(FFixedLines);
}
void TMultiLineShapeCanvasOverlay::addDynamicLine(std::unique_ptr<TLine> line) {
    addLine(FDynamicLines, std::move(line));
}
void TMultiLineShapeCanvasOverlay::clearDynamicLines() {
    clearLines(FDynamicLines);
}

void TMultiLineShapeCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                          const ICanvasViewInformation* canvasViewInformation) {
    if (canvasViewInformation == nullptr) return;
    TInversePixelLineProcessor processor(canvasBitmap, *canvasViewInformation);
    // One processor serves every area and both lists, so a pixel that lies in two areas, or on a
    // fixed and a dynamic line, is inverted once.
    for (int32_t i = 0; i < areas.getCount(); ++i) {
        TRectangle area = areas.get(i);
        // The clip uses the area before it is narrowed to the viewport; the narrowed copy only
        // chooses which lines are walked.
        processor.setClipArea(area);
        if (!getVisible()) continue;
        area.clip(canvasViewInformation->getViewPortProject());
        for (const TLineList* lines : {&FFixedLines, &FDynamicLines})
            for (const auto& line : *lines)
                if (line->coversArea(area)) invertLine(processor, *line);
    }
}

// ---------------------------------------------------------------------------
// Selection crosses

TSelectionCrossCanvasOverlay::TSelectionCrossCanvasOverlay(const std::string& id, int32_t zOrderPosition)
    : TCanvasElement(id, zOrderPosition) {
    setVisible(true);
}

void TSelectionCrossCanvasOverlay::recordCross(const TSelectionCrossDot& dot) {
    addPendingUpdateArea(crossRow(dot.y));
    addPendingUpdateArea(crossColumn(dot.x));
}

void TSelectionCrossCanvasOverlay::setCrossDot(TSelectionCrossDot& dot, const TSelectionCrossDot& value) {
    // A value equal to the current one records nothing. Moving an active dot from (3, 4) to (5, 4)
    // records row 4 twice and columns 3 and 5.
    if (dot.active && !(dot == value)) recordCross(dot);
    if (value.active && !(dot == value)) recordCross(value);
    dot = value;
}

void TSelectionCrossCanvasOverlay::showCrossDot(int32_t number, TPoint position) {
    const TSelectionCrossDot dot{position.x, position.y, true};
    if (number == 1)
        setCrossDot1(dot);
    else if (number == 2)
        setCrossDot2(dot);
}

void TSelectionCrossCanvasOverlay::hideCrossDot(int32_t number) {
    if (number == 1)
        setCrossDot1(TSelectionCrossDot{});
    else if (number == 2)
        setCrossDot2(TSelectionCrossDot{});
}

void TSelectionCrossCanvasOverlay::hideCrossDots() {
    hideCrossDot(1);
    hideCrossDot(2);
}

void TSelectionCrossCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                          const ICanvasViewInformation* canvasViewInformation) {
    if (canvasViewInformation == nullptr) return;
    TInversePixelLineProcessor processor(canvasBitmap, *canvasViewInformation);
    for (int32_t i = 0; i < areas.getCount(); ++i) {
        TRectangle area = areas.get(i);
        processor.setClipArea(area);
        if (!getVisible()) continue;
        area.clip(canvasViewInformation->getViewPortProject());
        // Each part of an active cross is clipped to the area first, so only the pixels in the
        // repaint area are walked.
        for (const TSelectionCrossDot* dot : {&FCrossDot1, &FCrossDot2}) {
            if (!dot->active) continue;
            for (TRectangle part : {crossRow(dot->y), crossColumn(dot->x)}) {
                part.clip(area);
                if (part.isEmpty()) continue;
                invertLine(processor, TLine(part.getTopLeft(), TPoint{part.getRight(), part.getBottom()}));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Single pixel

TSinglePixelCanvasOverlay::TSinglePixelCanvasOverlay(const std::string& id, int32_t zOrderPosition)
    : TCanvasElement(id, zOrderPosition) {
    setVisible(true);
}

// Records the full cross row and column of the old and the new dot, not just the pixel, under the
// same conditions as setCrossDot.
void TSinglePixelCanvasOverlay::setDot(const TSelectionCrossDot& value) {
    auto record = [this](const TSelectionCrossDot& dot) {
        addPendingUpdateArea(TSelectionCrossCanvasOverlay::crossRow(dot.y));
        addPendingUpdateArea(TSelectionCrossCanvasOverlay::crossColumn(dot.x));
    };
    if (FDot.active && !(FDot == value)) record(FDot);
    if (value.active && !(FDot == value)) record(value);
    FDot = value;
}

void TSinglePixelCanvasOverlay::showDot(TPoint position) {
    setDot(TSelectionCrossDot{position.x, position.y, true});
}

void TSinglePixelCanvasOverlay::hideDot() {
    setDot(TSelectionCrossDot{});
}

void TSinglePixelCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                       const ICanvasViewInformation* canvasViewInformation) {
    if (canvasViewInformation == nullptr || !getVisible() || !FDot.active) return;
    // One processor for all areas: a dot inside two overlapping areas is
    // inverted once, not inverted and put back.
    TInversePixelLineProcessor processor(canvasBitmap, *canvasViewInformation);
    // The clip area is never set here, so the processor's clip test stays off and the covering
    // test of each narrowed area takes its place.
    for (int32_t i = 0; i < areas.getCount(); ++i) {
        TRectangle area = areas.get(i);
        area.clip(canvasViewInformation->getViewPortProject());
        if (area.isCovering(TRectangle::fromValues(FDot.x, FDot.y, 1, 1)))
            processor.invertPixel(FDot.x, FDot.y);
    }
}

} // namespace qv
