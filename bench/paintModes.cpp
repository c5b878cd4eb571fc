/*
 * Times one dab per iteration for each paint mode of the paint mode draw handler on a fixed 512 x
 * 512 indexed picture, with round brushes of side 1, 8 and 32. A fixture builds the picture,
 * palette, gradient and brush, prepares the handler and opens one stroke. Each iteration then
 * paints at the next of 1,024 precomputed positions. A plain masked row copy of the brush gives
 * the floor the modes are compared with.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeDrawHandler.h"
#include "tools/framework/apPaintModeSettings.h"

using namespace qv;

namespace {

constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
// Picture side in pixels; dab positions stay below kSide minus the brush side, so every dab lies
// wholly inside the picture.
constexpr int32_t kSide = 512;

// A 512 x 512 picture over a palette of spread colours, a round brush of the
// given side and a prepared stroke.
struct TFixture {
    TFixture(int32_t brushSide, TPaintMode mode, bool alpha) {
        TPlaneTypeSet planes{kColour};
        if (alpha) planes.include(kAlpha);
        project.getLayerStack().setDimensions(planes, kSide, kSide, 1);
        project.getModificationMap().resize(kSide, kSide, false);
        if (alpha) project.getLayerStack().setPlaneEditMode(TPlaneEditMode::pemColorAndAlpha);
        TFrame* frame = project.getSelectedFramePlane(kColour);
        TRGBTable8 palette{};
        // Fixed seeds here and in dabPositions give the same palette, shapes and dab sequence on
        // every run and in every benchmark.
        std::mt19937 random(3);
        for (auto& entry : palette)
            entry = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        frame->setPalette(palette, TFramePaletteStorageMode::fpsOverrideBackup);
        // Flat shapes as in sprites, some dithered: the colour operations
        // meet the same colours again and again, as they do in drawings.
        frame->fill(16);
        for (int shape = 0; shape < 300; ++shape) {
            const int32_t x0 = int32_t(random() % kSide), y0 = int32_t(random() % kSide);
            const int32_t w = 4 + int32_t(random() % 64), h = 4 + int32_t(random() % 64);
            const auto colour = uint8_t(17 + random() % 62);
            const bool dither = random() % 4 == 0;
            for (int32_t y = y0; y < std::min(kSide, y0 + h); ++y)
                for (int32_t x = x0; x < std::min(kSide, x0 + w); ++x)
                    frame->setPixel(x, y, uint8_t(dither && ((x + y) & 1) ? colour + 1 : colour));
        }
        if (alpha) project.getSelectedFramePlane(kAlpha)->fill(200);
        TGradient* gradient = project.getGradients().addGradient();
        // The gradient range starts at the background index 16 and reaches past 79, the highest
        // index the shapes use.
        gradient->setRange(16, 80);
        project.getGradients().setSelectedGradient(gradient);
        project.backupActiveFrameData();
        settings.halftonePattern->getPattern().setBayer4();
        brush.createCircle(brushSide, brushSide);
        brush.setColors(90, 0);
        handler.setPaintModeSettings(&settings);
        handler.setOpacity255(255);
        handler.setBackgroundColor(20);
        handler.prepare(&project, &brush, TPoint{0, 0}, mode, false, false);
        // One stroke is opened for the whole benchmark, so every timed dab adds to the same stroke
        // rather than starting a new one.
        handler.prepareStroke();
    }
    TProject project;
    TBitmapBrush brush;
    TPaintModeSettings settings;
    TPaintModeDrawHandler handler;
};

// Dab positions spread over the picture, the same in every benchmark.
std::vector<TPoint> dabPositions(int32_t brushSide) {
    std::vector<TPoint> positions(1024);
    std::mt19937 random(5);
    for (auto& p : positions)
        p = TPoint{int32_t(random() % uint32_t(kSide - brushSide)),
                   int32_t(random() % uint32_t(kSide - brushSide))};
    return positions;
}

void paintDabs(benchmark::State& state, TPaintMode mode, bool alpha) {
    const auto side = int32_t(state.range(0));
    TFixture fixture(side, mode, alpha);
    const std::vector<TPoint> positions = dabPositions(side);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.handler.paintBrush(positions[next]));
        next = (next + 1) % positions.size();
    }
    // Counts the brush's whole bounding square, side x side pixels, per dab, including what the
    // round shape leaves out; side 8 gives 64 items per dab.
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

// The floor: the brush's rows copied through its shape into the picture,
// row by row, as a dab writes them.
void BM_maskedCopy(benchmark::State& state) {
    const auto side = int32_t(state.range(0));
    // PMPaint without alpha, the same setup as BM_paint, so the two differ only in what writes the
    // pixels.
    TFixture fixture(side, TPaintMode::PMPaint, false);
    const std::vector<TPoint> positions = dabPositions(side);
    TFrame* target = fixture.project.getSelectedFramePlane(kColour);
    const TFrame* source = fixture.brush.getCurrentFrame(kColour);
    std::vector<uint8_t> row(static_cast<size_t>(side)), mask(static_cast<size_t>(side));
    size_t next = 0;
    for (auto _ : state) {
        const TPoint p = positions[next];
        for (int32_t y = 0; y < side; ++y) {
            source->getPixels(0, y, row.data(), side);
            for (int32_t i = 0; i < side; ++i)
                mask[size_t(i)] = row[size_t(i)] != 0;
            target->setPixelsMask(p.x, p.y + y, row.data(), mask.data(), side);
        }
        // ClobberMemory makes the writes into the picture count as observed, since nothing reads
        // them back.
        benchmark::ClobberMemory();
        next = (next + 1) % positions.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

void BM_paint(benchmark::State& state) {
    // Only the paint and erase-on-alpha variants pass true for alpha.
    paintDabs(state, TPaintMode::PMPaint, false);
}
void BM_paintOnAlpha(benchmark::State& state) {
    paintDabs(state, TPaintMode::PMPaint, true);
}
void BM_eraseOnAlpha(benchmark::State& state) {
    paintDabs(state, TPaintMode::PMErase, true);
}
void BM_halftone(benchmark::State& state) {
    paintDabs(state, TPaintMode::PMHalftone, false);
}
void BM_shade(benchmark::State& state) {
    paintDabs(state, TPaintMode::PMShade, false);
}
void BM_brighten(benchmark::State& state) {
    paintDabs(state, TPaintMode::PMBrighten, false);
}
void BM_blur(benchmark::State& state) {
    paintDabs(state, TPaintMode::PMBlur, false);
}
void BM_replace(benchmark::State& state) {
    paintDabs(state, TPaintMode::PMReplace, false);
}

} // namespace

BENCHMARK(BM_maskedCopy)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_paint)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_paintOnAlpha)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_eraseOnAlpha)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_replace)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_halftone)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_shade)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_brighten)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_blur)->Arg(1)->Arg(8)->Arg(32);
