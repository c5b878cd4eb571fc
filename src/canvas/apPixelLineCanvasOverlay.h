#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasElement.h"
#include "core/apColorTypes.h"
#include "core/apLine.h"

namespace qv {

// Inverts project pixels on a view's canvas so that lines stay visible on any
// picture at any zoom. Each canvas pixel changes at most once per processor,
// so crossing lines, and a line drawn for several areas, never invert a
// pixel back.
class TInversePixelLineProcessor {
public:
    TInversePixelLineProcessor(TBaseBitmap& canvasBitmap,
                               const ICanvasViewInformation& canvasViewInformation);

    // Inverts project pixel (x, y): at zoom 1 or below the one canvas pixel
    // it maps to, above 1 its whole canvas block, filled with the inverse of
    // the block's top-left pixel.
    void invertPixel(int32_t x, int32_t y);
    void clearInvertedPixelRecording() { FInvertedPixelsSkipMap.clear(); }
    // Project pixels outside a non-empty clip area are left alone.
    const TRectangle& getClipArea() const { return FClipArea; }
    void setClipArea(const TRectangle& value) { FClipArea = value; }

    // Channels below 128 gain 96, the others lose 96; the result is opaque.
    static TPixelARGB invertColor(TPixelARGB pixel);

private:
    TBaseBitmap& FCanvasBitmap;
    TCanvasCoordinateCalculator FCanvasCoordinateCalculator;
    std::unordered_set<uint64_t> FInvertedPixelsSkipMap;
    TRectangle FClipArea;
};

// Inverted pixel lines of a shape being drawn: fixed lines and dynamic ones
// (the rubber band), each list cleared on its own.
class TMultiLineShapeCanvasOverlay : public TCanvasElement {
public:
    TMultiLineShapeCanvasOverlay(const std::string& id, int32_t zOrderPosition);

    // The overlay takes the line; the same line as the list's last is dropped.
    void addFixedLine(std::unique_ptr<TLine> line);
    void clearFixedLines();
    void addDynamicLine(std::unique_ptr<TLine> line);
    void clearDynamicLines();
    int32_t getFixedLineCount() const { return int32_t(FFixedLines.size()); }
    int32_t getDynamicLineCount() const { return int32_t(FDynamicLines.size()); }

    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;

private:
    void addLine(TLineList& lines, std::unique_ptr<TLine> line);
    void clearLines(TLineList& lines);

    TLineList FFixedLines;
    TLineList FDynamicLines;
};

// A project pixel marked by a cross or a single inverted pixel.
struct TSelectionCrossDot {
    int32_t x = 0;
    int32_t y = 0;
    bool active = false;
    friend bool operator==(const TSelectionCrossDot&, const TSelectionCrossDot&) = default;
};

// Up to two inverted cross lines, each across the whole project through one
// project pixel (limited to 32768 pixels from the origin).
class TSelectionCrossCanvasOverlay : public TCanvasElement {
public:
    static constexpr int32_t cCrossLength = 32768;

    TSelectionCrossCanvasOverlay(const std::string& id, int32_t zOrderPosition);

    // number 1 or 2; other numbers do nothing.
    void showCrossDot(int32_t number, TPoint position);
    void hideCrossDot(int32_t number);
    void hideCrossDots();
    const TSelectionCrossDot& getCrossDot1() const { return FCrossDot1; }
    const TSelectionCrossDot& getCrossDot2() const { return FCrossDot2; }
    void setCrossDot1(const TSelectionCrossDot& value) { setCrossDot(FCrossDot1, value); }
    void setCrossDot2(const TSelectionCrossDot& value) { setCrossDot(FCrossDot2, value); }

    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;

    // The full row and column through a project pixel.
    static TRectangle crossRow(int32_t y) { return TRectangle::fromValues(0, y, cCrossLength, 1); }
    static TRectangle crossColumn(int32_t x) { return TRectangle::fromValues(x, 0, 1, cCrossLength); }

protected:
    // Records the old cross when it goes, and the new one when it comes.
    void setCrossDot(TSelectionCrossDot& dot, const TSelectionCrossDot& value);
    void recordCross(const TSelectionCrossDot& dot);

private:
    TSelectionCrossDot FCrossDot1;
    TSelectionCrossDot FCrossDot2;
};

// One inverted project pixel.
class TSinglePixelCanvasOverlay : public TCanvasElement {
public:
    TSinglePixelCanvasOverlay(const std::string& id, int32_t zOrderPosition);

    void showDot(TPoint position);
    void hideDot();
    const TSelectionCrossDot& getDot() const { return FDot; }
    void setDot(const TSelectionCrossDot& value);

    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;
    using TCanvasElement::render;

private:
    TSelectionCrossDot FDot;
};

} // namespace qv
