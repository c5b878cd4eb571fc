// The preview of a filled oval and of a turned filled rectangle covering a
// 2048 x 2048 picture, redrawn as it is on every cursor pixel change: the
// mask cleared, written by spans and filled, in the paint mode and with a
// linear gradient; beside a memset of the same area in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/apFilledShape.h"
#include "tools/framework/apFloodFillHandler.h"
#include "tools/framework/apPaintModeSettings.h"

using namespace qv;

namespace {

constexpr int32_t kShapeBenchSide = 2048;

// One indexed 2048 x 2048 project with its modification map, a selected gradient and default mode
// settings, built once per benchmark run and outside the timed loop.
struct TShapeBenchFixture {
    TShapeBenchFixture() {
        project.getLayerStack().setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor},
                                              kShapeBenchSide, kShapeBenchSide, 1);
        project.getLayerStack().getActiveLayer()->setTransparentColor(-1);
        // Sized like the picture, initially all false; the shape writes its spans into this map on
        // each redraw.
        project.getModificationMap().resize(kShapeBenchSide, kShapeBenchSide, false);
        // The indexed plane both benchmarks write into, so the memset covers exactly the bytes the
        // shape can fill.
        frame = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
        // Selected so that the linear gradient fill mode has a gradient, here spanning the range
        // 16 to 80.
        TGradient* gradient = project.getGradients().addGradient();
        gradient->setRange(16, 80);
        project.getGradients().setSelectedGradient(gradient);
    }
    TProject project;
    TFrame* frame = nullptr;
    TPaintModeSettings paintSettings;
    TShapeFillModeSettings fillSettings;
};

// range(0): 0 oval, 1 turned rectangle; range(1): 0 paint mode, 1 linear gradient.
void BM_FilledShapePreviewRedraw(benchmark::State& state) {
    TShapeBenchFixture f;
    std::unique_ptr<TFilledTwoDimensionShape> shape;
    if (state.range(0) == 0)
        shape = std::make_unique<TFilledRotatedOval>();
    else
        shape = std::make_unique<TFilledRotatedRectangle>();
    TFloodFillHandler handler;
    handler.setProject(&f.project);
    handler.setPaintMode(TPaintMode::PMPaint);
    handler.setFillMode(state.range(1) == 0 ? TShapeFillMode::ftPaintMode : TShapeFillMode::ftLinearGradient);
    handler.setForegroundColor(5);
    handler.setPaintModeSettings(&f.paintSettings);
    handler.setShapeFillModeSettings(&f.fillSettings);
    // A horizontal direction across the picture's full width at mid-height.
    handler.setDirectionStartPosition(TPoint{0, 1024});
    handler.setDirectionEndPosition(TPoint{2047, 1024});
    TBooleanMap& map = f.project.getModificationMap();
    int32_t step = 0;
    for (auto _ : state) {
        // One cursor pixel further each redraw.
        const double c = 1024 + (step++ % 2);
        // For the oval the second point lies straight to the right of the centre; for the
        // rectangle it lies 7 right and 7 up, a diagonal.
        const double target = state.range(0) == 0 ? c + 10 : c + 7;
        shape->setDimensions(state.range(0) == 0 ? 2048 : 1400, state.range(0) == 0 ? 2048 : 1400,
                             TFloatPoint::from(c, 1024),
                             TFloatPoint::from(target, 1024 - (state.range(0) == 0 ? 0 : 7)));
        // Cleared first so spans from the previous redraw do not stay set; the clear is part of
        // the timed work.
        map.clear();
        // The handler, map and plane mode are set before prepare, and prepare runs before draw, on
        // every redraw.
        shape->setFillHandler(&handler);
        shape->setFillMap(&map);
        shape->setPlaneEditMode(TPlaneEditMode::pemColorOnly);
        shape->prepare();
        shape->draw(f.frame, nullptr);
        benchmark::ClobberMemory();
    }
    // Counts the whole picture, 4,194,304 pixels, however much of it the shape covers.
    state.SetItemsProcessed(state.iterations() * kShapeBenchSide * kShapeBenchSide);
}
BENCHMARK(BM_FilledShapePreviewRedraw)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_FilledShapePreviewMemsetBaseline(benchmark::State& state) {
    TShapeBenchFixture f;
    for (auto _ : state) {
        // One byte per pixel of the indexed plane, written with 5, the shape benchmark's
        // foreground colour.
        std::memset(f.frame->Picture.getPointer(), 5, size_t(kShapeBenchSide) * kShapeBenchSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShapeBenchSide * kShapeBenchSide);
}
BENCHMARK(BM_FilledShapePreviewMemsetBaseline)->Unit(benchmark::kMillisecond);

} // namespace
