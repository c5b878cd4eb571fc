/*
 * Fills a caller's 256-entry table with a generated palette and reports where its parts lie. Entry
 * 0 stays zero from the initial fill. Entries 1 up to the gray count hold a ramp from white
 * downwards. Each hue then adds a run of colours stepping through luminosity, where every colour
 * is the first hue and saturation variant that is not black and, when duplicates are prevented,
 * not already in that hue's run. The range table gets one range for the grays and one per hue, and
 * the return value is the first index left unused.
 */
#include "colourui/apPaletteGenerator.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "appframe/apSystemPresets.h"
#include "pixeldata/apColorProcessing.h"

namespace qv {

namespace {

// The offsets 0, -1, +1, -2, +2, ... up to +-limit.
template <typename F> bool forEachOffset(int32_t limit, F&& body) {
    // Offset 0 is tried first, so variants only appear when the exact value is rejected, and the
    // search stops at the first accepted offset.
    if (body(0)) return true;
    for (int32_t d = 1; d <= limit; ++d) {
        if (body(-d)) return true;
        if (body(d)) return true;
    }
    return false;
}

// a + (b - a) * step / (steps - 1), truncated towards zero; a with fewer than two steps.
int32_t interpolate(int32_t a, int32_t b, int32_t step, int32_t steps) {
    if (steps < 2) return a;
    // Example: interpolate(0, 350, 1, 20) is trunc(350 / 19) = trunc(18.42) = 18.
    return static_cast<int32_t>(std::trunc(a + double(b - a) * step / (steps - 1)));
}

} // namespace

int32_t TPaletteGenerator::generate(TRGBTable8& table) const {
    TGradientRangesArray ranges;
    int32_t rangeCount = 0;
    return generate(table, ranges, rangeCount);
}

int32_t TPaletteGenerator::generate(TRGBTable8& table, TGradientRangesArray& ranges,
                                    int32_t& rangeCount) const {
    table.fill(TRGBTableEntry{});
    ranges.fill(TGradientRange{});

    // The gray count is capped at the number of levels of the deepest channel, so 3 bits at most
    // allow 8 grays; the clamps keep the shift between 2 and 256.
    const int32_t maxBits = std::clamp(std::max({FRedBits, FGreenBits, FBlueBits}), 1, 8);
    const int32_t numGrays = std::clamp(FNumGraysWanted, 1, 1 << maxBits);
    for (int32_t k = 1; k < numGrays; ++k) {
        // k = 1 gives 255 and k = numGrays - 1 gives 255 / (numGrays - 1), so with 16 grays the
        // ramp runs 255, 238, ... down to 17.
        const int32_t v = static_cast<int32_t>(std::round(255.0 / (numGrays - 1) * (numGrays - k)));
        table[k] = TRGBTableEntry{uint8_t(TColorProcessing::rebit(v, FRedBits)),
                                  uint8_t(TColorProcessing::rebit(v, FGreenBits)),
                                  uint8_t(TColorProcessing::rebit(v, FBlueBits)), 0};
    }
    int32_t next = numGrays;
    ranges[0] = TGradientRange{1, numGrays - 1};
    rangeCount = 1;

    std::unordered_set<int32_t> taken;
    // The range table holds the grays and at most 256 hue runs.
    for (int32_t h = 0; h < FHueSteps && next <= 255 && rangeCount < int32_t(ranges.size()); ++h) {
        const int32_t hue = interpolate(FMinHue, FMaxHue, h, FHueSteps);
        // Duplicates are only checked within one hue's run; two hues may still produce the same
        // colour.
        taken.clear();
        const int32_t first = next;
        for (int32_t l = 0; l < FLuminositySteps && next <= 255; ++l) {
            const int32_t lum = interpolate(FMinLuminosity, FMaxLuminosity, l, FLuminositySteps);
            forEachOffset(FHueDelta, [&](int32_t hueOffset) {
                int32_t variantHue = hue + hueOffset;
                if (variantHue < 0) variantHue += 360;
                if (variantHue > 360) variantHue -= 360;
                return forEachOffset(FSaturationDelta, [&](int32_t saturationOffset) {
                    const int32_t saturation = std::clamp(FSaturation + saturationOffset, 0, 100);
                    int32_t r, g, b;
                    TColorProcessing::HSL2RGB(variantHue, saturation, lum, r, g, b);
                    r = TColorProcessing::rebit(r, FRedBits);
                    g = TColorProcessing::rebit(g, FGreenBits);
                    b = TColorProcessing::rebit(b, FBlueBits);
                    const int32_t key = r * 65536 + g * 256 + b;
                    // Pure black is always rejected, even with duplicates allowed, because it
                    // would repeat entry 0; returning false makes forEachOffset try the next
                    // offset. If every offset is rejected, that luminosity step adds no entry.
                    if (key == 0 || (FPreventDuplicates && taken.count(key))) return false;
                    taken.insert(key);
                    table[next] = TRGBTableEntry{uint8_t(r), uint8_t(g), uint8_t(b), 0};
                    ++next;
                    return true;
                });
            });
        }
        // A hue that added nothing gets a range whose last index lies below its first.
        ranges[rangeCount] = TGradientRange{first, next - 1};
        ++rangeCount;
    }
    return next;
}

void createDefaultPalette() {
    TPaletteGenerator generator;
    generator.setNumGraysWanted(15);
    generator.setHueSteps(20);
    generator.setMinLuminosity(90);
    generator.setMaxLuminosity(10);
    generator.setLuminositySteps(12);
    TRGBTable8 palette{};
    generator.generate(palette);
    // The generated entries move one place up, so the generator's black lands in entry 1 and its
    // entry 255 is dropped.
    for (int32_t i = 254; i >= 0; --i)
        palette[i + 1] = palette[i];
    palette[0] = TRGBTableEntry{64, 64, 64, 0};
    setDefaultPalette(palette);
}

} // namespace qv
