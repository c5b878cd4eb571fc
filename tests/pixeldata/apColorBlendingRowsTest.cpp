#include "pixeldata/apColorBlending.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

// The colour-space modes' rows in their vector form and their plain form
// against a conversion written here from what the modes do: both colours
// to hue (0..359), saturation and brightness (0..100), each part from the
// colour the mode names, and back.
namespace qv {
namespace {

struct THsbTriple {
    int32_t h = 0, s = 0, v = 0;
};

// Half away from zero.
int32_t roundedHsbChannel(double value) {
    return int32_t(std::round(value));
}

// The hue: the channel that is highest decides the sector, the quotient of
// the other two's difference by (highest - lowest) in double, times 60 in
// single precision, below 0 plus 360, rounded, modulo 360; grey has hue 0.
int32_t referenceHue(int32_t r, int32_t g, int32_t b) {
    const int32_t high = std::max({r, g, b}), low = std::min({r, g, b});
    if (high == low) return 0;
    const double delta = double(high - low);
    double sector = 0;
    if (r == high)
        sector = double(g - b) / delta;
    else if (g == high)
        sector = double(b - r) / delta + 2.0;
    else
        sector = double(r - g) / delta + 4.0;
    float hue = float(sector) * 60.0f;
    if (hue < 0.0f) hue += 360.0f;
    return roundedHsbChannel(double(hue)) % 360;
}

THsbTriple referenceHsb(uint32_t rgb) {
    const int32_t r = int32_t(rgb >> 16 & 0xFF), g = int32_t(rgb >> 8 & 0xFF), b = int32_t(rgb & 0xFF);
    const int32_t high = std::max({r, g, b}), low = std::min({r, g, b});
    THsbTriple t;
    t.h = referenceHue(r, g, b);
    // delta * 100 / high rounded half up, in integers.
    t.s = high == 0 ? 0 : int32_t(((int64_t(high - low) * 100 * 1024 + int64_t(high) * 512) / high) >> 10);
    t.v = high * 100 / 255;
    return t;
}

uint32_t referenceRgb(const THsbTriple& t) {
    const double s = t.s / 100.0, v = t.v / 100.0;
    auto pack = [](double r, double g, double b) {
        return uint32_t(roundedHsbChannel(r * 255)) << 16 | uint32_t(roundedHsbChannel(g * 255)) << 8 |
               uint32_t(roundedHsbChannel(b * 255));
    };
    if (t.s == 0) return pack(v, v, v);
    const int32_t i = int32_t(std::trunc(t.h / 60.0));
    const double f = t.h / 60.0 - i;
    const double p = v * (1 - s), q = v * (1 - s * f), u = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
        return pack(v, u, p);
    case 1:
        return pack(q, v, p);
    case 2:
        return pack(p, v, u);
    case 3:
        return pack(p, q, v);
    case 4:
        return pack(u, p, v);
    case 5:
        return pack(v, p, q);
    default:
        return 0;
    }
}

enum class THsbModeKind { hue, saturation, color, luminance };

uint32_t referenceBlend(THsbModeKind kind, uint32_t base, uint32_t overlay) {
    const THsbTriple below = referenceHsb(base & 0xFFFFFFu), above = referenceHsb(overlay & 0xFFFFFFu);
    THsbTriple mixed = below;
    if (kind == THsbModeKind::hue || kind == THsbModeKind::color) mixed.h = above.h;
    if (kind == THsbModeKind::saturation || kind == THsbModeKind::color) mixed.s = above.s;
    if (kind == THsbModeKind::luminance) mixed.v = above.v;
    return referenceRgb(mixed);
}

std::unique_ptr<TColorBlend> makeHsbMode(THsbModeKind kind) {
    switch (kind) {
    case THsbModeKind::hue:
        return std::make_unique<THueBlendMode>("hue", "Hue");
    case THsbModeKind::saturation:
        return std::make_unique<TSaturationBlendMode>("saturation", "Saturation");
    case THsbModeKind::color:
        return std::make_unique<TColorBlendMode>("color", "Color");
    case THsbModeKind::luminance:
        return std::make_unique<TLuminanceBlendMode>("luminance", "Luminance");
    }
    return nullptr;
}

// The mode's rows over base and overlay in pieces of rowLength.
std::vector<uint32_t> blendInRows(const TColorBlend& mode, const std::vector<uint32_t>& base,
                                  const std::vector<uint32_t>& overlay, size_t rowLength) {
    std::vector<uint32_t> out(base.size(), 0xDEADBEEFu);
    for (size_t first = 0; first < base.size(); first += rowLength) {
        const size_t n = std::min(rowLength, base.size() - first);
        mode.blendRow(base.data() + first, overlay.data() + first, out.data() + first, int32_t(n));
    }
    return out;
}

// Runs a test body with the vector rows (where the processor has them) and
// with the plain rows.
template <typename TBody> void withVectorAndPlainRows(TBody body) {
    for (bool vector : {true, false}) {
        SCOPED_TRACE(vector ? "vector rows" : "plain rows");
        TColorBlend::setVectorRows(vector);
        body();
        TColorBlend::setVectorRows(true);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Every colour as the overlay of the hue mode on pure red (saturation and
// brightness 100): the hue of each of the 2^24 colours shows in the result.
void checkEveryColoursHue() {
    const auto mode = makeHsbMode(THsbModeKind::hue);
    std::vector<uint32_t> expectedOfHue(360);
    for (int32_t h = 0; h < 360; ++h)
        expectedOfHue[size_t(h)] = referenceRgb(THsbTriple{h, 100, 100});
    constexpr uint32_t kRow = 4096;
    std::vector<uint32_t> base(kRow, 0xFF0000u), overlay(kRow), out(kRow);
    for (uint32_t first = 0; first < (1u << 24); first += kRow) {
        for (uint32_t k = 0; k < kRow; ++k)
            overlay[k] = first + k;
        mode->blendRow(base.data(), overlay.data(), out.data(), int32_t(kRow));
        for (uint32_t k = 0; k < kRow; ++k) {
            const uint32_t o = overlay[k];
            const int32_t h = referenceHue(int32_t(o >> 16), int32_t(o >> 8 & 0xFF), int32_t(o & 0xFF));
            ASSERT_EQ(out[k], expectedOfHue[size_t(h)]) << std::hex << "overlay " << o;
        }
    }
}

// Every hue with every saturation and brightness a base colour can have:
// each triple (including those whose channels land on a half) converts
// back as the conversion does.
void checkEveryTripleConvertsBack() {
    const auto mode = makeHsbMode(THsbModeKind::hue);
    // A colour of each hue, and a colour of each saturation and brightness pair.
    std::map<int32_t, uint32_t> colourOfHue;
    for (uint32_t rgb = 0; rgb < (1u << 24) && colourOfHue.size() < 360; rgb += 7)
        colourOfHue.emplace(referenceHsb(rgb).h, rgb);
    ASSERT_EQ(colourOfHue.size(), 360u);
    std::map<std::pair<int32_t, int32_t>, uint32_t> colourOfPair;
    for (uint32_t high = 0; high < 256; ++high)
        for (uint32_t low = 0; low <= high; ++low) {
            const uint32_t rgb = high << 16 | low << 8 | low;
            const THsbTriple t = referenceHsb(rgb);
            colourOfPair.emplace(std::make_pair(t.s, t.v), rgb);
        }
    std::vector<uint32_t> base, overlay, expected;
    for (const auto& [pair, baseColour] : colourOfPair)
        for (const auto& [h, overlayColour] : colourOfHue) {
            base.push_back(baseColour);
            overlay.push_back(overlayColour);
            expected.push_back(referenceRgb(THsbTriple{h, pair.first, pair.second}));
        }
    const std::vector<uint32_t> out = blendInRows(*mode, base, overlay, 1920);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << std::hex << "base " << base[i] << " overlay " << overlay[i];
}

// All four modes over random rows of random lengths (so that every count of
// last pixels occurs), with runs of one colour as layers have them and
// random top bytes, which the modes ignore.
void checkEveryModeOverRandomRows() {
    std::mt19937 random(4517);
    for (THsbModeKind kind :
         {THsbModeKind::hue, THsbModeKind::saturation, THsbModeKind::color, THsbModeKind::luminance}) {
        const auto mode = makeHsbMode(kind);
        std::vector<uint32_t> base, overlay;
        while (base.size() < 200000) {
            const uint32_t o = uint32_t(random()), b = uint32_t(random());
            for (uint32_t run = 1 + random() % 20; run > 0; --run) {
                base.push_back(random() % 3 == 0 ? uint32_t(random()) : b);
                overlay.push_back(o);
            }
        }
        for (size_t rowLength : {size_t(1), size_t(15), size_t(17), size_t(33), size_t(1920)}) {
            const std::vector<uint32_t> out = blendInRows(*mode, base, overlay, rowLength);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], referenceBlend(kind, base[i], overlay[i]))
                    << mode->getId() << " row " << rowLength << std::hex << " base " << base[i] << " overlay "
                    << overlay[i];
        }
    }
}

TEST(THsbBlendRows, everyColoursHueAsTheConversionGivesIt) {
    withVectorAndPlainRows(checkEveryColoursHue);
}

TEST(THsbBlendRows, everyHueSaturationAndBrightnessConvertsBack) {
    withVectorAndPlainRows(checkEveryTripleConvertsBack);
}

TEST(THsbBlendRows, everyModeOverRandomRows) {
    withVectorAndPlainRows(checkEveryModeOverRandomRows);
}

} // namespace
} // namespace qv
