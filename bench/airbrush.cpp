// Airbrush dabs of several radii on a 1024 x 1024 frame, beside the same
// row loop with the palette mix replaced by a constant.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "core/apBooleanMap.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "support/qvToolTestDriver.h"
#include "tools/apSprayTool.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace {

constexpr int32_t kSide = 1024;

// A project of kSide x kSide with a varied picture and a grey palette, the
// spray tool selected and a stroke open, so that dabs run as in a stroke.
struct TAirbrushScene {
    qvtest::TToolTestDriver driver{kSide, kSide};
    TSprayTool* tool = nullptr;

    explicit TAirbrushScene(int32_t radius) {
        TFrame& frame = *driver.project().getSelectedFramePlane();
        TRGBTable8& rgb = *frame.getRgbTablePtr();
        for (int i = 0; i < 256; ++i)
            rgb[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        std::vector<uint8_t> row(kSide);
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x)
                row[size_t(x)] = uint8_t((uint32_t(x * 7 + y * 13) * 2654435761u) >> 24);
            frame.setPixels(0, y, row.data(), kSide);
        }
        driver.project().backupActiveFrameData();
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(200, 0);
        appPresets.brushSprayType = TSprayType::stAirBrush;
        appPresets.brushSprayPressure = 80;
        appPresets.brushSprayRadius = radius;
        driver.select(TToolIdentifier::tlSpray);
        tool = dynamic_cast<TSprayTool*>(driver.toolInUse());
        driver.press(TFloatPoint::from(kSide / 2 + 0.5, kSide / 2 + 0.5));
    }
    ~TAirbrushScene() { driver.release(TFloatPoint::from(kSide / 2 + 0.5, kSide / 2 + 0.5)); }
};

void BM_airbrushDab(benchmark::State& state) {
    const auto radius = static_cast<int32_t>(state.range(0));
    TAirbrushScene scene(radius);
    if (scene.tool == nullptr) {
        state.SkipWithError("no spray tool");
        return;
    }
    int32_t step = 0;
    for (auto _ : state) {
        // Dabs wander a little so that they do not only mix one spot.
        scene.tool->airbrushAt(kSide / 2 + (step % 17), kSide / 2 + (step % 13), 200);
        ++step;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4 * radius * radius);
}
BENCHMARK(BM_airbrushDab)->Arg(10)->Arg(64)->Arg(255)->Unit(benchmark::kMicrosecond);

// The same rows read, weighed, written and marked, with a constant in place
// of the palette mix.
void BM_airbrushDabConstantBaseline(benchmark::State& state) {
    const auto radius = static_cast<int32_t>(state.range(0));
    TAirbrushScene scene(radius);
    if (scene.tool == nullptr) {
        state.SkipWithError("no spray tool");
        return;
    }
    TProject& project = scene.driver.project();
    TFrame& frame = *project.getSelectedFramePlane();
    TBooleanMap& modified = project.getModificationMap();
    std::vector<uint8_t> color(size_t(2 * radius)), marked(size_t(2 * radius));
    int32_t step = 0;
    for (auto _ : state) {
        const int32_t x = kSide / 2 + (step % 17), y = kSide / 2 + (step % 13);
        ++step;
        for (int32_t row = y - radius; row < y + radius; ++row) {
            frame.getPixels(x - radius, row, color.data(), 2 * radius);
            for (int32_t i = 0; i < 2 * radius; ++i) {
                const float s =
                    scene.tool->getGaussWeight(std::abs(x - radius + i - x), std::abs(row - y)) * 0.8f;
                marked[size_t(i)] = s > 0.0f ? 1 : 0;
                if (s > 0.0f) color[size_t(i)] = 200;
            }
            frame.setPixelsMask(x - radius, row, color.data(), marked.data(), 2 * radius);
            modified.logicOr(x - radius, row, 2 * radius, marked.data());
        }
        benchmark::DoNotOptimize(color.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4 * radius * radius);
}
BENCHMARK(BM_airbrushDabConstantBaseline)->Arg(10)->Arg(64)->Arg(255)->Unit(benchmark::kMicrosecond);

} // namespace
