// The per-dot cost of the brush line pipeline (grid snap, pixel-perfect
// filter, de-duplication) beside the bare pixel walk of the same line.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/apBooleanMap.h"
#include "core/apLine.h"
#include "pixeldata/apFrame.h"
#include "tools/apAbstractBrushLine.h"
#include "tools/apPixelPerfectDrawProcessor.h"
#include "tools/framework/apBitmapBrush.h"
#include "core/apGrid.h"

using namespace qv;

namespace {

constexpr int32_t kSide = 4096;

// Paints a one-pixel dab straight into the frame and the modification map,
// the least any paint mode does per dot.
class TPlainDotHandler : public IBrushLineDrawHandler {
public:
    TPlainDotHandler() {
        FBrush.resize(1, 1, 1, {TFrameContainerType::fctIndexedColor});
        FColor.resize(kSide, kSide);
        FBackup.resize(kSide, kSide);
        FMap.resize(kSide, kSide, false);
    }
    TBitmapBrush* getBrush() const override { return &FBrush; }
    TRectangle paintBrush(TPoint pos) override {
        FColor.setPixel(pos.x, pos.y, 7);
        FMap.setValue(pos.x, pos.y);
        return TRectangle::fromValues(pos.x, pos.y, 1, 1);
    }
    void finalizeStroke() override {}
    void applyStrokeScalingOperations(int32_t, int32_t) override {}
    TFrame* getProjectColorFrame() const override { return &FColor; }
    TFrame* getProjectAlphaFrame() const override { return nullptr; }
    const TFrame* getProjectColorBackupFrame() const override { return &FBackup; }
    const TFrame* getProjectAlphaBackupFrame() const override { return nullptr; }

    mutable TBitmapBrush FBrush;
    mutable TFrame FColor;
    TFrame FBackup;
    TBooleanMap FMap;
};

TPlainDotHandler& handler() {
    static TPlainDotHandler instance;
    return instance;
}

const TPoint kStart{10, 20};
const TPoint kEnd{4000, 3000};

// Baseline: the line's pixels painted by the walk itself.
void BM_plainLineWalk(benchmark::State& state) {
    TPlainDotHandler& h = handler();
    for (auto _ : state) {
        TLine line(kStart, kEnd);
        line.process([&h](int32_t x, int32_t y, const TLine&, int32_t) { h.paintBrush({x, y}); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * TLine(kStart, kEnd).getDotCount());
}
BENCHMARK(BM_plainLineWalk);

// The brush line with pixel-perfect filtering, and with a snap grid (which
// adds the snap and the de-duplication of every dot).
void BM_brushLine(benchmark::State& state) {
    TPlainDotHandler& h = handler();
    const bool withGrid = state.range(0) != 0;
    TGrid grid;
    grid.setWidth(4);
    grid.setHeight(4);
    for (auto _ : state) {
        TBitmapPixelPerfectDrawProcessor processor(h.FMap);
        TStraightBrushLine line;
        line.setProcessingMode(TAbstractBrushLine::TProcessingMode::pmIndividual);
        line.setPaintModeDrawHandler(&h);
        line.setPixelPerfectDrawProcessor(&processor);
        if (withGrid) line.setSnapGrid(&grid);
        line.prepare();
        line.draw(kStart, kEnd);
        line.finish();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * TLine(kStart, kEnd).getDotCount());
}
BENCHMARK(BM_brushLine)->Arg(0)->Arg(1);

} // namespace
