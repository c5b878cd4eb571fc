// The fills against plain baselines in the same run: the area detection
// beside a stack-based 4-connected scanline fill written here, the paint fill
// of a whole mask beside memset, the circular, linear and radial gradients
// beside the same loops writing one constant index, and the outline gradient
// beside brute force over all border pixels.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/apFloodFillAreaDetector.h"
#include "tools/framework/apBorderPixelDetector.h"
#include "tools/framework/apFloodFillHandler.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apStructureFillHandler.h"

using namespace qv;

namespace {

// Every fixture and fill here works on the indexed-colour plane alone.
constexpr TFrameContainerType kFillColour = TFrameContainerType::fctIndexedColor;

// The value taken from state.range(0) selects the picture: 0 flat, 1 noise, 2 maze.
enum class TFillPicture { fpFlat, fpNoise, fpMaze };

// A one-layer project of side x side pixels with the picture drawn in.
struct TFillFixture {
    // Sizes the layer stack to one frame of side x side, and makes the project's modification map
    // and the fixture's own map the same size.
    TFillFixture(int32_t side, TFillPicture kind) : side(side) {
        project.getLayerStack().setDimensions(TPlaneTypeSet{kFillColour}, side, side, 1);
        project.getLayerStack().getActiveLayer()->setTransparentColor(-1);
        project.getModificationMap().resize(side, side, false);
        map.resize(side, side, false);
        frame = project.getSelectedFramePlane(kFillColour);
        TRGBTable8 palette{};
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {uint8_t(100 + (i % 8)), uint8_t(100 + (i % 8)), uint8_t(100 + (i % 8)), 0};
        frame->setPalette(palette, TFramePaletteStorageMode::fpsOverrideBackup);
        // Seed 4 gives the same noise picture on every run.
        std::mt19937 random(4);
        uint8_t* pixels = frame->Picture.getPointer();
        const size_t n = size_t(side) * size_t(side);
        switch (kind) {
        case TFillPicture::fpFlat:
            std::memset(pixels, 0, n);
            break;
        case TFillPicture::fpNoise:
            // Mostly the start colour, so that the area spans the picture.
            for (size_t i = 0; i < n; ++i)
                pixels[i] = random() % 5 == 0 ? uint8_t(1 + random() % 7) : 0;
            // Every fill starts at (0, 0), so this pins the start colour to 0.
            pixels[0] = 0;
            break;
        case TFillPicture::fpMaze:
            // A serpentine corridor: walls on every other row, open at alternate ends.
            std::memset(pixels, 0, n);
            // Odd rows become walls of index 7 with one gap. For y = 1, y / 2 = 0 is even and the
            // gap is at the right. For y = 3 it is at the left, for y = 5 at the right again. The
            // open area is then one corridor snaking down the whole picture.
            for (int32_t y = 1; y < side; y += 2)
                for (int32_t x = 0; x < side; ++x)
                    if (x != ((y / 2) % 2 == 0 ? side - 1 : 0))
                        pixels[size_t(y) * size_t(side) + size_t(x)] = 7;
            break;
        }
    }

    int32_t side;
    TProject project;
    // Points into the project's selected frame. The project owns it.
    TFrame* frame = nullptr;
    // Receives the detected area, and serves as the fill mask in the gradient benchmarks.
    TBooleanMap map;
};

// The baseline: an explicit-stack 4-connected scanline fill on a byte mask.
int64_t baselineScanlineFill(const uint8_t* pixels, int32_t w, int32_t h, int32_t sx, int32_t sy,
                             std::vector<uint8_t>& marks, std::vector<int32_t>& stack) {
    // Marks are cleared on every call, so repeated runs start fresh. The clearing is part of the
    // baseline's timed cost.
    std::fill(marks.begin(), marks.end(), uint8_t(0));
    // Only pixels exactly equal to the start pixel join the area. There is no tolerance.
    const uint8_t target = pixels[size_t(sy) * size_t(w) + size_t(sx)];
    auto matches = [&](int32_t x, int32_t y) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        return marks[i] == 0 && pixels[i] == target;
    };
    int64_t count = 0;
    stack.clear();
    // The stack holds x, y pairs: x is pushed first, so y comes off first.
    stack.push_back(sx);
    stack.push_back(sy);
    while (!stack.empty()) {
        const int32_t y = stack.back();
        stack.pop_back();
        int32_t x = stack.back();
        stack.pop_back();
        // A seed can be covered by a span filled after it was pushed, so already marked or
        // non-matching seeds are dropped.
        if (!matches(x, y)) continue;
        int32_t left = x, right = x;
        while (left > 0 && matches(left - 1, y))
            --left;
        while (right < w - 1 && matches(right + 1, y))
            ++right;
        // Marked pixels no longer match, so each pixel is counted in only one span and count ends
        // as the area size.
        std::memset(&marks[size_t(y) * size_t(w) + size_t(left)], 1, size_t(right - left + 1));
        count += right - left + 1;
        for (const int32_t ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= h) continue;
            for (int32_t i = left; i <= right; ++i)
                if (matches(i, ny) && (i == left || !matches(i - 1, ny))) {
                    stack.push_back(i);
                    stack.push_back(ny);
                }
        }
    }
    return count;
}

// Arguments are (picture kind, side, tolerance). The first nine cases are the three pictures at
// three sizes with tolerance 0, then three noise cases with tolerance 10.
void detectionArgs(benchmark::internal::Benchmark* b) {
    for (const int kind : {0, 1, 2})
        for (const int side : {1024, 2048, 4096})
            b->Args({kind, side, 0});
    for (const int side : {1024, 2048, 4096})
        b->Args({1, side, 10});
}

void BM_FloodFillDetection(benchmark::State& state) {
    TFillFixture f(int32_t(state.range(1)), TFillPicture(state.range(0)));
    TProjectLayer* layer = f.project.getLayerStack().getActiveLayer();
    for (auto _ : state) {
        // Building and configuring the detector inside the loop puts that setup in the timing as
        // well.
        TFloodFillAreaDetector detector;
        detector.setStartLayer(layer);
        detector.setFrameIndex(1);
        // (0, 0) is the pixel each fixture sets to index 0.
        detector.setStartPosition(TPoint{0, 0});
        detector.setTolerance(int32_t(state.range(2)));
        detector.setIsolate(true);
        detector.setMap(&f.map);
        detector.setPlanesToProcess(TPlaneTypeSet{kFillColour});
        benchmark::DoNotOptimize(detector.process());
    }
    // Items are all pixels of the picture, not the size of the detected area. In the noise picture
    // the area is smaller than this count.
    state.SetItemsProcessed(state.iterations() * f.side * f.side);
}
BENCHMARK(BM_FloodFillDetection)->Apply(detectionArgs)->Unit(benchmark::kMillisecond);

void BM_FloodFillDetectionBaseline(benchmark::State& state) {
    TFillFixture f(int32_t(state.range(1)), TFillPicture(state.range(0)));
    // Marks and the stack are allocated once. The stack keeps its capacity between iterations, so
    // no growth is timed after the first.
    std::vector<uint8_t> marks(size_t(f.side) * size_t(f.side));
    std::vector<int32_t> stack;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            baselineScanlineFill(f.frame->Picture.getPointer(), f.side, f.side, 0, 0, marks, stack));
    state.SetItemsProcessed(state.iterations() * f.side * f.side);
}
// Only tolerance-0 cases are registered, matching the baseline's exact comparison.
BENCHMARK(BM_FloodFillDetectionBaseline)
    ->Args({0, 1024, 0})
    ->Args({0, 2048, 0})
    ->Args({0, 4096, 0})
    ->Args({1, 4096, 0})
    ->Args({2, 4096, 0})
    ->Unit(benchmark::kMillisecond);

// The paint fill of a whole 4096 x 4096 mask with PMPaint.
void BM_FloodFillPaintFill(benchmark::State& state) {
    TFillFixture f(4096, TFillPicture::fpFlat);
    TBooleanMap& mask = f.project.getModificationMap();
    // Setting the whole modification map makes the paint cover every one of the 4096 x 4096
    // pixels.
    mask.fill();
    TPaintModeSettings settings;
    for (auto _ : state) {
        TFloodFillHandler handler;
        handler.setProject(&f.project);
        handler.setPaintMode(TPaintMode::PMPaint);
        handler.setFillMode(TShapeFillMode::ftPaintMode);
        // Index 5 is also what the memset baseline writes.
        handler.setForegroundColor(5);
        handler.setPaintModeSettings(&settings);
        handler.prepareFillArea(&mask, mask.getSize());
        handler.applyFilling(f.frame, nullptr, TPlaneEditMode::pemColorOnly, true);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 4096 * 4096);
}
BENCHMARK(BM_FloodFillPaintFill)->Unit(benchmark::kMillisecond);

void BM_FloodFillPaintFillMemsetBaseline(benchmark::State& state) {
    TFillFixture f(4096, TFillPicture::fpFlat);
    for (auto _ : state) {
        std::memset(f.frame->Picture.getPointer(), 5, size_t(4096) * 4096);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 4096 * 4096);
}
BENCHMARK(BM_FloodFillPaintFillMemsetBaseline)->Unit(benchmark::kMillisecond);

// Gradients on 2048 x 2048: 2 circular, 5 linear, 6 radial.
void BM_FloodFillGradient(benchmark::State& state) {
    TFillFixture f(2048, TFillPicture::fpFlat);
    TGradient* gradient = f.project.getGradients().addGradient();
    // The gradient spans indexes 16 to 80 and is made the selected one before the handler is
    // prepared. The map filled next puts every pixel in the fill.
    gradient->setRange(16, 80);
    f.project.getGradients().setSelectedGradient(gradient);
    f.map.fill();
    TShapeFillModeSettings settings;
    // Arguments 2, 5 and 6 are cast straight to the fill mode, in the order circular, linear,
    // radial given above.
    const auto mode = TShapeFillMode(state.range(0));
    for (auto _ : state) {
        TStructureFillHandler handler(&settings);
        handler.setOpacity255(255);
        handler.prepare(&f.project, nullptr, mode, false, false);
        // Start (1024, 1024) is the picture centre and end (2047, 1500) sets direction and length.
        // The baseline below uses the same points.
        handler.apply(f.frame, nullptr, f.map, TPoint{1024, 1024}, TPoint{2047, 1500}, f.map.getSize());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
BENCHMARK(BM_FloodFillGradient)->Arg(2)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

// The same per-pixel fractions, one constant index written: the row reads,
// mask reads and writes of the fill without the gradient lookup.
void BM_FloodFillGradientConstantBaseline(benchmark::State& state) {
    TFillFixture f(2048, TFillPicture::fpFlat);
    f.map.fill();
    const int64_t mode = state.range(0);
    std::vector<uint8_t> row(2048), mask(2048);
    const double sx = 1024, sy = 1024, ex = 2047, ey = 1500;
    // The start-to-end vector is (1023, 476), so len = sqrt(1023² + 476²) = sqrt(1273105), about
    // 1128.3.
    const double vx = ex - sx, vy = ey - sy, len = std::sqrt(vx * vx + vy * vy);
    for (auto _ : state) {
        for (int32_t y = 0; y < 2048; ++y) {
            f.map.getAsBytes(0, y, 2048, mask.data());
            f.frame->getPixels(0, y, row.data(), 2048);
            for (int32_t x = 0; x < 2048; ++x) {
                if (!mask[size_t(x)]) continue;
                double fraction;
                if (mode == 2)
                    fraction = std::sqrt((x - sx) * (x - sx) + (y - sy) * (y - sy)) / len;
                else if (mode == 5)
                    fraction = ((x - sx) * vx + (y - sy) * vy) / len / len;
                else
                    fraction = std::atan2(sy - y, x - sx);
                // The fraction decides which of the two indexes is written, so its computation
                // cannot be dropped. Radial angles above 1 radian get 8.
                row[size_t(x)] = fraction <= 1.0 ? 7 : 8;
            }
            f.frame->setPixels(0, y, row.data(), 2048);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
BENCHMARK(BM_FloodFillGradientConstantBaseline)->Arg(2)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

// A disk of the given diameter in a picture a little larger.
struct TDiskFixture {
    // A two-pixel margin on each side: diameter 256 gives side 260.
    explicit TDiskFixture(int32_t diameter) : side(diameter + 4) {
        map.resize(side, side, false);
        frame.resize(side, side);
        const double r = diameter / 2.0, c = side / 2.0;
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                if ((x + 0.5 - c) * (x + 0.5 - c) + (y + 0.5 - c) * (y + 0.5 - c) <= r * r)
                    map.setValue(x, y);
        gradient.setRange(16, 80);
    }
    int32_t side;
    TBooleanMap map;
    TFrame frame;
    TGradient gradient{kFillColour};
};

void BM_FloodFillOutlineGradient(benchmark::State& state) {
    TDiskFixture d(int32_t(state.range(0)));
    for (auto _ : state) {
        // A new contour fill is built from the map on every iteration, so its setup is timed.
        TContourGradientFill(d.map.getSize(), d.map).fillOutlineGradient(d.frame, d.gradient, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloodFillOutlineGradient)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_FloodFillOutlineGradientBruteForceBaseline(benchmark::State& state) {
    TDiskFixture d(int32_t(state.range(0)));
    TBorderPixelDetector detector;
    // The border pixels are found once, outside the timed loop, and merged into one list below.
    detector.scan(d.map, d.map.getSize(), TScanMode::smArea);
    std::vector<TBorderPixel> all;
    for (const auto& line : detector.getPixelLines())
        all.insert(all.end(), line.begin(), line.end());
    std::vector<uint8_t> mask(size_t(d.side)), row(size_t(d.side));
    for (auto _ : state) {
        for (int32_t y = 0; y < d.side; ++y) {
            d.map.getAsBytes(0, y, d.side, mask.data());
            d.frame.getPixels(0, y, row.data(), d.side);
            for (int32_t x = 0; x < d.side; ++x) {
                if (!mask[size_t(x)]) continue;
                int64_t best = INT64_MAX;
                // Each mask pixel is compared with every border pixel, so work grows with area
                // times border length. This is why only diameter 256 is registered.
                for (const TBorderPixel& p : all)
                    best = std::min(best, p.getRelativeDistance(x, y));
                row[size_t(x)] = uint8_t(
                    d.gradient.getPaletteIndexHalftone(1.0 - std::sqrt(double(best)) / 64.0, x, y, nullptr));
            }
            d.frame.setPixels(0, y, row.data(), d.side);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloodFillOutlineGradientBruteForceBaseline)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
