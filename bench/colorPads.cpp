// Rebuilding the colour editor's pads at 256 pixels beside the bare 65,536
// conversions of each pad's colour model, and the sliders' rebuilds.
#include "colourui/apColorPads.h"
#include "pixeldata/apColorProcessing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace qv;

namespace {

// The pad side, so every picture is 256 x 256 = 65,536 pixels, the count each benchmark reports
// per iteration.
constexpr int32_t cPad = 256;
// Passed only to the wheel pads' constructors; the square pad takes no background.
const TColorBGR cBackground = TColorBGR::fromChannels(240, 240, 240);

// Changes the key each round so that the picture is really rebuilt.
template <class TPad> void rebuildMainPad(benchmark::State& state, TPad& pad) {
    // The key starts at 0 and is rebuilt before every render, so no round can reuse the previous
    // picture.
    int32_t position = 0;
    for (auto _ : state) {
        pad.sliderPosition = position;
        // Steps of 37 modulo 256 give 0, 37, 74, ..., 222, 259 % 256 = 3; 37 is odd, so all 256
        // positions come before one repeats.
        position = (position + 37) % cPad;
        pad.renderMainPad();
        benchmark::DoNotOptimize(pad.padBitmap().pixels.data());
    }
    // Items are pixels: 65,536 per rebuild whichever pad is measured.
    state.SetItemsProcessed(state.iterations() * cPad * cPad);
}

void BM_SquarePadMainPad(benchmark::State& state) {
    TColorPadSquare pad(cPad, 20);
    rebuildMainPad(state, pad);
}
BENCHMARK(BM_SquarePadMainPad)->Unit(benchmark::kMillisecond);

void BM_RGBWheelMainPad(benchmark::State& state) {
    TColorPadRGBWheel pad(cPad, 20, cBackground);
    rebuildMainPad(state, pad);
}
BENCHMARK(BM_RGBWheelMainPad)->Unit(benchmark::kMillisecond);

void BM_RYBWheelMainPad(benchmark::State& state) {
    TColorPadRYBWheel pad(cPad, 20, cBackground);
    rebuildMainPad(state, pad);
}
BENCHMARK(BM_RYBWheelMainPad)->Unit(benchmark::kMillisecond);

void BM_LChWheelMainPad(benchmark::State& state) {
    TColorPadCieLChWheel pad(cPad, 20, cBackground);
    rebuildMainPad(state, pad);
}
BENCHMARK(BM_LChWheelMainPad)->Unit(benchmark::kMillisecond);

// Baselines: the bare conversions of a 256 x 256 picture in each model.
void BM_BareHSBConversions(benchmark::State& state) {
    // Allocated once outside the loop, so only the conversions and stores are timed.
    std::vector<uint32_t> out(size_t(cPad) * cPad);
    int32_t hue = 0;
    for (auto _ : state) {
        // 37 shares no factor with 360, so 360 distinct hues come before one repeats.
        hue = (hue + 37) % 360;
        for (int32_t y = 0; y < cPad; ++y)
            for (int32_t x = 0; x < cPad; ++x) {
                int32_t r, g, b;
                // Saturation and brightness run from 0 to 99, as 255 * 100 / 256 truncates to 99.
                TColorProcessing::HSB2RGB(hue, x * 100 / cPad, y * 100 / cPad, r, g, b);
                // Packed as 0x00RRGGBB, one word per pixel like the pad's bitmap.
                out[size_t(y) * cPad + size_t(x)] = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * cPad * cPad);
}
BENCHMARK(BM_BareHSBConversions)->Unit(benchmark::kMillisecond);

void BM_BareLabConversions(benchmark::State& state) {
    std::vector<uint32_t> out(size_t(cPad) * cPad);
    float lightness = 0;
    for (auto _ : state) {
        // Lightness steps 13, 26, ..., 91, then 104 wraps to 4, staying within 0 to 100.
        lightness = std::fmod(lightness + 13.0f, 100.0f);
        for (int32_t y = 0; y < cPad; ++y)
            for (int32_t x = 0; x < cPad; ++x) {
                int32_t r, g, b;
                // The a and b axes span (0 - 128) * 0.7 = -89.6 to (255 - 128) * 0.7 = 88.9.
                TColorProcessing::CIELAB2RGB(lightness, float(x - 128) * 0.7f, float(y - 128) * 0.7f, r, g,
                                             b);
                out[size_t(y) * cPad + size_t(x)] = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * cPad * cPad);
}
BENCHMARK(BM_BareLabConversions)->Unit(benchmark::kMillisecond);

// The sliders: one row computed, the others copied.
template <class TPad> void rebuildSlider(benchmark::State& state, TPad& pad) {
    int32_t step = 0;
    for (auto _ : state) {
        // The pointer moves one pixel per round, x cycling over 100 to 149 and y over 90 to 129,
        // so the pair repeats only every 200 rounds.
        pad.setPointerPosition(TPoint{100 + step % 50, 90 + step % 40}, true);
        ++step;
        pad.renderSlider();
        benchmark::DoNotOptimize(pad.sliderBitmap().pixels.data());
    }
}

void BM_RGBWheelSlider(benchmark::State& state) {
    TColorPadRGBWheel pad(cPad, 20, cBackground);
    rebuildSlider(state, pad);
}
BENCHMARK(BM_RGBWheelSlider)->Unit(benchmark::kMicrosecond);

void BM_LChWheelSlider(benchmark::State& state) {
    TColorPadCieLChWheel pad(cPad, 20, cBackground);
    rebuildSlider(state, pad);
}
BENCHMARK(BM_LChWheelSlider)->Unit(benchmark::kMicrosecond);

} // namespace
