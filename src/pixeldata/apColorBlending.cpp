#include "pixeldata/apColorBlending.h"

#include "pixeldata/apColorProcessing.h"
#include "platform/apFormulaEvaluator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qv {

namespace {

// Channel values outside 0..255 would index outside the table; they count as the nearest end.
int32_t limitChannel(int32_t value) {
    return std::clamp<int32_t>(value, 0, 255);
}

uint8_t formulaValueToByte(double value) {
    if (!(value >= 0.0)) // below 0, or not a number
        return 0;
    return static_cast<uint8_t>(std::round(std::min(value, 1.0) * 255.0));
}

TColorRGB packResult(int32_t red, int32_t green, int32_t blue) {
    return TColorRGB::fromChannels(red, green, blue);
}

// Converts base and overlay to HSB, takes each component from the one the mode names and
// turns the mix back into the overlay's channels.
void blendHsb(bool hueFromOverlay, bool saturationFromOverlay, bool brightnessFromOverlay, int32_t red,
              int32_t green, int32_t blue, int32_t& redToBlend, int32_t& greenToBlend, int32_t& blueToBlend) {
    int32_t baseH = 0, baseS = 0, baseV = 0;
    int32_t overH = 0, overS = 0, overV = 0;
    TColorProcessing::RGB2HSB(red, green, blue, baseH, baseS, baseV);
    TColorProcessing::RGB2HSB(redToBlend, greenToBlend, blueToBlend, overH, overS, overV);
    TColorProcessing::HSB2RGB(hueFromOverlay ? overH : baseH, saturationFromOverlay ? overS : baseS,
                              brightnessFromOverlay ? overV : baseV, redToBlend, greenToBlend, blueToBlend);
}

void blendHsbPacked(bool hueFromOverlay, bool saturationFromOverlay, bool brightnessFromOverlay,
                    TColorRGB rgb, TColorRGB& rgbToBlend) {
    int32_t red = rgbToBlend.red(), green = rgbToBlend.green(), blue = rgbToBlend.blue();
    blendHsb(hueFromOverlay, saturationFromOverlay, brightnessFromOverlay, rgb.red(), rgb.green(), rgb.blue(),
             red, green, blue);
    rgbToBlend = packResult(red, green, blue);
}

// The parts of the conversions between RGB and HSB that depend on one value
// alone, worked out once with the same arithmetic as the conversions, so
// that a row of colours is blended without a division per pixel.
struct THsbRowTables {
    // The saturation of a colour by its highest channel * 256 + the
    // distance of its lowest channel from that.
    // Three bytes more than the entries: a vector read of the 32-bit word
    // at any entry stays inside.
    std::array<uint8_t, 65536 + 3> saturation{};
    // s / 100.0 for 0..100.
    std::array<double, 101> hundredths{};
    // trunc(h / 60.0) and h / 60.0 minus that, for hues 0..359.
    std::array<int32_t, 360> sector{};
    std::array<double, 360> fraction{};
};

const THsbRowTables& hsbRowTables() {
    static const THsbRowTables tables = [] {
        THsbRowTables t;
        for (int32_t high = 0; high < 256; ++high)
            for (int32_t delta = 0; delta <= high; ++delta)
                t.saturation[size_t(high * 256 + delta)] =
                    uint8_t(TColorProcessing::getSaturation(high, high - delta, high - delta));
        for (int32_t i = 0; i <= 100; ++i)
            t.hundredths[size_t(i)] = i / 100.0;
        for (int32_t h = 0; h < 360; ++h) {
            t.sector[size_t(h)] = int32_t(std::trunc(h / 60.0));
            t.fraction[size_t(h)] = h / 60.0 - t.sector[size_t(h)];
        }
        return t;
    }();
    return tables;
}

// std::round of a value from 0 up to 2^31, without the library call: the
// conversion truncates, and the fraction it leaves is exact.
inline int32_t roundFromZeroUp(double value) {
    const int32_t whole = int32_t(value);
    return whole + (value - double(whole) >= 0.5 ? 1 : 0);
}

// TColorProcessing::HSB2RGB for hues 0..359 and saturations and
// brightnesses 0..100, packed, through the tables.
inline uint32_t hsbToPackedRgb(const THsbRowTables& t, int32_t h, int32_t s, int32_t v) {
    const double val = t.hundredths[size_t(v)];
    if (s == 0) {
        const uint32_t c = uint32_t(roundFromZeroUp(val * 255));
        return c << 16 | c << 8 | c;
    }
    const double sat = t.hundredths[size_t(s)];
    const double f = t.fraction[size_t(h)];
    const double p = val * (1 - sat);
    const double q = val * (1 - sat * f);
    const double u = val * (1 - sat * (1 - f));
    const uint32_t bytes[4] = {uint32_t(roundFromZeroUp(val * 255)), uint32_t(roundFromZeroUp(p * 255)),
                               uint32_t(roundFromZeroUp(q * 255)), uint32_t(roundFromZeroUp(u * 255))};
    // Which of val, p, q and t each channel takes in each sector.
    static constexpr uint8_t kPick[6][3] = {{0, 3, 1}, {2, 0, 1}, {1, 0, 3}, {1, 2, 0}, {3, 1, 0}, {0, 1, 2}};
    const uint8_t* pick = kPick[t.sector[size_t(h)]];
    return bytes[pick[0]] << 16 | bytes[pick[1]] << 8 | bytes[pick[2]];
}

// The colours of the hue, saturation and brightness triples met last, one
// table per thread (the renderer's bands blend at the same time): slot by
// a hash of the triple, 0 an empty key.
struct THsbResultCache {
    static constexpr uint32_t kSize = 4096;
    std::array<uint32_t, kSize> keys{};
    std::array<uint32_t, kSize> colours{};
};

THsbResultCache& hsbResultCache() {
    thread_local THsbResultCache cache;
    return cache;
}

// A colour's hue, saturation and brightness as RGB2HSB gives them, only
// those asked for.
struct THsbParts {
    int32_t h = 0, s = 0, v = 0;
};

template <bool kHue, bool kSaturation, bool kBrightness>
inline THsbParts hsbPartsOf(const THsbRowTables& t, uint32_t rgb) {
    const int32_t r = int32_t(rgb >> 16 & 0xFFu), g = int32_t(rgb >> 8 & 0xFFu), b = int32_t(rgb & 0xFFu);
    const int32_t high = std::max({r, g, b});
    THsbParts parts;
    if constexpr (kHue) parts.h = TColorProcessing::getRGBHue(r, g, b);
    if constexpr (kSaturation) parts.s = t.saturation[size_t(high * 256 + high - std::min({r, g, b}))];
    if constexpr (kBrightness) parts.v = high * 100 / 255;
    return parts;
}

// Every part of the colours met last, one table per thread: slot by a hash
// of the colour, 0 an empty key. Row loops ask it where a part needs the
// hue, whose conversion costs far more than a look-up.
struct THsbPartsCache {
    static constexpr uint32_t kSize = 1024;
    std::array<uint32_t, kSize> keys{};
    std::array<THsbParts, kSize> parts{};
};

inline THsbParts cachedHsbParts(const THsbRowTables& t, uint32_t rgb) {
    thread_local THsbPartsCache cache;
    const uint32_t key = rgb + 1;
    const uint32_t slot = (key * 2654435761u) >> 22;
    if (cache.keys[slot] != key) {
        cache.keys[slot] = key;
        cache.parts[slot] = hsbPartsOf<true, true, true>(t, rgb);
    }
    return cache.parts[slot];
}

#if defined(__x86_64__)
// GCC 12 warns about the undefined source registers inside the AVX-512 intrinsics.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

bool hasHsbRowAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512bw");
    return has;
}

// Products and differences of doubles rounded to the nearest as
// every single operation is: the rounding is named so that the compiler
// cannot fuse a multiply and a subtraction, which would round once less
// than the scalar form.
#define QV_HSB_NEAREST (_MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)
__attribute__((target("avx512f"))) inline __m512d hsbMul(__m512d x, __m512d y) {
    return _mm512_mul_round_pd(x, y, QV_HSB_NEAREST);
}
__attribute__((target("avx512f"))) inline __m512d hsbSub(__m512d x, __m512d y) {
    return _mm512_sub_round_pd(x, y, QV_HSB_NEAREST);
}
#undef QV_HSB_NEAREST

// roundFromZeroUp(x * 255) of eight values, lane by lane.
__attribute__((target("avx512f,avx512vl,avx512bw"))) inline __m256i hsbByte8(__m512d x) {
    const __m512d scaled = hsbMul(x, _mm512_set1_pd(255.0));
    const __m256i whole = _mm512_cvttpd_epi32(scaled);
    const __mmask8 up =
        _mm512_cmp_pd_mask(hsbSub(scaled, _mm512_cvtepi32_pd(whole)), _mm512_set1_pd(0.5), _CMP_GE_OQ);
    return _mm256_mask_add_epi32(whole, up, whole, _mm256_set1_epi32(1));
}

// hsbToPackedRgb of eight triples, with the same double arithmetic in each
// lane and the same tables (saturation 0 gives p = q = t = val, the grey of
// the scalar form).
__attribute__((target("avx512f,avx512vl,avx512bw"))) inline __m256i
hsbToPackedRgb8(const THsbRowTables& t, __m256i h, __m256i s, __m256i v) {
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d val = _mm512_i32gather_pd(v, t.hundredths.data(), 8);
    const __m512d sat = _mm512_i32gather_pd(s, t.hundredths.data(), 8);
    const __m512d f = _mm512_i32gather_pd(h, t.fraction.data(), 8);
    const __m256i sector = _mm256_i32gather_epi32(t.sector.data(), h, 4);
    const __m512d p = hsbMul(val, hsbSub(one, sat));
    const __m512d q = hsbMul(val, hsbSub(one, hsbMul(sat, f)));
    const __m512d u = hsbMul(val, hsbSub(one, hsbMul(sat, hsbSub(one, f))));
    // val, p, q and t as bytes 0 to 3 of each lane, then each sector's pick
    // of them for red, green and blue as a byte shuffle.
    const __m256i bytes = _mm256_or_si256(
        _mm256_or_si256(hsbByte8(val), _mm256_slli_epi32(hsbByte8(p), 8)),
        _mm256_or_si256(_mm256_slli_epi32(hsbByte8(q), 16), _mm256_slli_epi32(hsbByte8(u), 24)));
    auto control = [](int red, int green, int blue) { return blue | green << 8 | red << 16 | 0x80 << 24; };
    const __m256i controls = _mm256_setr_epi32(control(0, 3, 1), control(2, 0, 1), control(1, 0, 3),
                                               control(1, 2, 0), control(3, 1, 0), control(0, 1, 2), 0, 0);
    // The shuffle picks bytes within each 128-bit half: lane k of a half reads bytes 4k .. 4k + 3.
    const __m256i laneOffsets =
        _mm256_setr_epi32(0, 0x040404, 0x080808, 0x0C0C0C, 0, 0x040404, 0x080808, 0x0C0C0C);
    const __m256i pick = _mm256_add_epi32(_mm256_permutexvar_epi32(sector, controls), laneOffsets);
    return _mm256_shuffle_epi8(bytes, pick);
}

// The saturation and brightness of 16 colours as hsbPartsOf gives them.
__attribute__((target("avx512f,avx512vl,avx512bw"))) inline void
hsbSaturationAndBrightness16(const THsbRowTables& t, const uint32_t* colors, int32_t* saturations,
                             int32_t* values) {
    const __m512i low8 = _mm512_set1_epi32(0xFF);
    const __m512i c = _mm512_loadu_si512(colors);
    const __m512i r = _mm512_and_si512(_mm512_srli_epi32(c, 16), low8);
    const __m512i g = _mm512_and_si512(_mm512_srli_epi32(c, 8), low8);
    const __m512i b = _mm512_and_si512(c, low8);
    const __m512i high = _mm512_max_epi32(_mm512_max_epi32(r, g), b);
    const __m512i low = _mm512_min_epi32(_mm512_min_epi32(r, g), b);
    const __m512i index = _mm512_add_epi32(_mm512_slli_epi32(high, 8), _mm512_sub_epi32(high, low));
    const __m512i saturation = _mm512_and_si512(_mm512_i32gather_epi32(index, t.saturation.data(), 1), low8);
    // high * 100 / 255: the product by 0x8081 shifted by 23 divides every
    // value up to 25,500 by 255 exactly.
    const __m512i value = _mm512_srli_epi32(
        _mm512_mullo_epi32(_mm512_mullo_epi32(high, _mm512_set1_epi32(100)), _mm512_set1_epi32(0x8081)), 23);
    _mm512_storeu_si512(saturations, saturation);
    _mm512_storeu_si512(values, value);
}

// blendHsbPacked over a row: the parts of a slice of pixels first (the
// overlay's worked out again only where its colour changes), then their
// colours eight at a time.
template <bool kHueFromOverlay, bool kSaturationFromOverlay, bool kBrightnessFromOverlay>
__attribute__((target("avx512f,avx512vl,avx512bw"))) void
blendHsbRowAvx512(const uint32_t* base, const uint32_t* overlay, uint32_t* out, int32_t count) {
    const THsbRowTables& t = hsbRowTables();
    constexpr int32_t kSlice = 256;
    alignas(32) int32_t hues[kSlice], saturations[kSlice], values[kSlice];
    uint32_t lastOverlay = 0xFFFFFFFFu;
    THsbParts over;
    for (int32_t first = 0; first < count; first += kSlice) {
        const int32_t n = std::min(kSlice, count - first);
        // The base's saturation and brightness sixteen at a time where the
        // hue comes from the overlay.
        int32_t vectorParts = 0;
        if constexpr (kHueFromOverlay)
            for (; vectorParts + 16 <= n; vectorParts += 16)
                hsbSaturationAndBrightness16(t, base + first + vectorParts, saturations + vectorParts,
                                             values + vectorParts);
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t o = overlay[first + k] & 0x00FFFFFFu;
            if (o != lastOverlay) {
                over =
                    kHueFromOverlay
                        ? cachedHsbParts(t, o)
                        : hsbPartsOf<kHueFromOverlay, kSaturationFromOverlay, kBrightnessFromOverlay>(t, o);
                lastOverlay = o;
            }
            const uint32_t b = base[first + k] & 0x00FFFFFFu;
            THsbParts below;
            if (!kHueFromOverlay)
                below = cachedHsbParts(t, b);
            else if (k >= vectorParts)
                below = hsbPartsOf<false, true, true>(t, b);
            else
                below = THsbParts{0, saturations[k], values[k]};
            hues[k] = kHueFromOverlay ? over.h : below.h;
            saturations[k] = kSaturationFromOverlay ? over.s : below.s;
            values[k] = kBrightnessFromOverlay ? over.v : below.v;
        }
        int32_t k = 0;
        for (; k + 8 <= n; k += 8)
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(out + first + k),
                hsbToPackedRgb8(t, _mm256_load_si256(reinterpret_cast<const __m256i*>(hues + k)),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(saturations + k)),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(values + k))));
        if (k < n) {
            // The last few through the same vector code (the scalar form
            // compiled here might fuse its operations), the unused lanes on 0.
            for (int32_t j = n; j < k + 8; ++j)
                hues[j] = saturations[j] = values[j] = 0;
            alignas(32) uint32_t last[8];
            _mm256_store_si256(
                reinterpret_cast<__m256i*>(last),
                hsbToPackedRgb8(t, _mm256_load_si256(reinterpret_cast<const __m256i*>(hues + k)),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(saturations + k)),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(values + k))));
            std::copy_n(last, n - k, out + first + k);
        }
    }
}
#pragma GCC diagnostic pop
#endif

// blendHsbPacked over a row: the overlay's parts are worked out again only
// where its colour changes, the colour of a triple only when it is not in
// the thread's table.
template <bool kHueFromOverlay, bool kSaturationFromOverlay, bool kBrightnessFromOverlay>
void blendHsbRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out, int32_t count) {
#if defined(__x86_64__)
    if (hasHsbRowAvx512()) {
        blendHsbRowAvx512<kHueFromOverlay, kSaturationFromOverlay, kBrightnessFromOverlay>(base, overlay, out,
                                                                                           count);
        return;
    }
#endif
    const THsbRowTables& t = hsbRowTables();
    THsbResultCache& cache = hsbResultCache();
    uint32_t lastOverlay = 0xFFFFFFFFu;
    THsbParts over;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t o = overlay[i] & 0x00FFFFFFu;
        if (o != lastOverlay) {
            over = hsbPartsOf<kHueFromOverlay, kSaturationFromOverlay, kBrightnessFromOverlay>(t, o);
            lastOverlay = o;
        }
        const THsbParts below =
            hsbPartsOf<!kHueFromOverlay, !kSaturationFromOverlay, !kBrightnessFromOverlay>(
                t, base[i] & 0x00FFFFFFu);
        const int32_t h = kHueFromOverlay ? over.h : below.h;
        const int32_t saturation = kSaturationFromOverlay ? over.s : below.s;
        const int32_t v = kBrightnessFromOverlay ? over.v : below.v;
        const uint32_t key = (uint32_t(h) << 14 | uint32_t(saturation) << 7 | uint32_t(v)) + 1;
        const uint32_t slot = (key * 2654435761u) >> 20;
        if (cache.keys[slot] != key) {
            cache.keys[slot] = key;
            cache.colours[slot] = hsbToPackedRgb(t, h, saturation, v);
        }
        out[i] = cache.colours[slot];
    }
}

} // namespace

TColorBlend::TColorBlend(std::string id, std::string title) : Fid(std::move(id)), Ftitle(std::move(title)) {}

void TColorBlend::blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                           int32_t count) const {
    for (int32_t i = 0; i < count; ++i) {
        TColorRGB result(overlay[i] & 0x00FFFFFFu);
        getBlendValue(TColorRGB(base[i] & 0x00FFFFFFu), result);
        out[i] = result.value & 0x00FFFFFFu;
    }
}

TColorBlend::~TColorBlend() = default;

std::string TColorBlend::getTitle() const {
    return Ftitle;
}

TChannelColorBlendMode::TChannelColorBlendMode(std::string id, std::string title, std::string formula)
    : TColorBlend(std::move(id), std::move(title)), Fformula(std::move(formula)),
      FMap(std::make_unique<std::array<uint8_t, 65536>>()) {
    buildMap();
}

// Evaluates the formula once per pair of channel values. A rejected formula leaves the table
// all 0; an error part-way keeps the entries computed so far and leaves the rest 0.
void TChannelColorBlendMode::buildMap() {
    FMap->fill(0);
    TFormulaEvaluator evaluator;
    TFormulaVariable variables[2] = {};
    std::strncpy(variables[0].name, "a", sizeof(variables[0].name));
    std::strncpy(variables[1].name, "b", sizeof(variables[1].name));
    if (!evaluator.prepareDynamicFloat(Fformula, variables, 2)) {
        FFormulaError = evaluator.getError();
        return;
    }
    std::array<uint8_t, 65536>& map = *FMap;
    for (int32_t i = 0; i < 256; ++i) {
        variables[0].value = i / 255.0;
        for (int32_t j = 0; j < 256; ++j) {
            variables[1].value = j / 255.0;
            const double value = evaluator.calculateDynamicFloat();
            std::string error = evaluator.getError();
            if (!error.empty()) {
                FFormulaError = std::move(error);
                return;
            }
            map[i * 256 + j] = formulaValueToByte(value);
        }
    }
    FRoundedProduct = true;
    for (uint32_t i = 0; i < 256 && FRoundedProduct; ++i)
        for (uint32_t j = 0; j < 256; ++j)
            if (map[i * 256 + j] != roundedChannelProduct(i, j)) {
                FRoundedProduct = false;
                break;
            }
}

std::string TChannelColorBlendMode::getTitle() const {
    if (FFormulaError.empty()) return Ftitle;
    return Ftitle + "-" + FFormulaError;
}

uint8_t TChannelColorBlendMode::blendChannel(int32_t base, int32_t overlay) const {
    return (*FMap)[limitChannel(base) * 256 + limitChannel(overlay)];
}

void TChannelColorBlendMode::getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                                           int32_t& greenToBlend, int32_t& blueToBlend) const {
    redToBlend = blendChannel(red, redToBlend);
    greenToBlend = blendChannel(green, greenToBlend);
    blueToBlend = blendChannel(blue, blueToBlend);
}

void TChannelColorBlendMode::getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const {
    rgbToBlend =
        packResult(blendChannel(rgb.red(), rgbToBlend.red()), blendChannel(rgb.green(), rgbToBlend.green()),
                   blendChannel(rgb.blue(), rgbToBlend.blue()));
}

THueBlendMode::THueBlendMode(std::string id, std::string title)
    : TColorBlend(std::move(id), std::move(title)) {}

void THueBlendMode::getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                                  int32_t& greenToBlend, int32_t& blueToBlend) const {
    blendHsb(true, false, false, red, green, blue, redToBlend, greenToBlend, blueToBlend);
}

void THueBlendMode::getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const {
    blendHsbPacked(true, false, false, rgb, rgbToBlend);
}

void THueBlendMode::blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                             int32_t count) const {
    blendHsbRow<true, false, false>(base, overlay, out, count);
}

TSaturationBlendMode::TSaturationBlendMode(std::string id, std::string title)
    : TColorBlend(std::move(id), std::move(title)) {}

void TSaturationBlendMode::getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                                         int32_t& greenToBlend, int32_t& blueToBlend) const {
    blendHsb(false, true, false, red, green, blue, redToBlend, greenToBlend, blueToBlend);
}

void TSaturationBlendMode::getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const {
    blendHsbPacked(false, true, false, rgb, rgbToBlend);
}

void TSaturationBlendMode::blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                                    int32_t count) const {
    blendHsbRow<false, true, false>(base, overlay, out, count);
}

TColorBlendMode::TColorBlendMode(std::string id, std::string title)
    : TColorBlend(std::move(id), std::move(title)) {}

void TColorBlendMode::getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                                    int32_t& greenToBlend, int32_t& blueToBlend) const {
    blendHsb(true, true, false, red, green, blue, redToBlend, greenToBlend, blueToBlend);
}

void TColorBlendMode::getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const {
    blendHsbPacked(true, true, false, rgb, rgbToBlend);
}

void TColorBlendMode::blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                               int32_t count) const {
    blendHsbRow<true, true, false>(base, overlay, out, count);
}

TLuminanceBlendMode::TLuminanceBlendMode(std::string id, std::string title)
    : TColorBlend(std::move(id), std::move(title)) {}

void TLuminanceBlendMode::getBlendValue(int32_t red, int32_t green, int32_t blue, int32_t& redToBlend,
                                        int32_t& greenToBlend, int32_t& blueToBlend) const {
    blendHsb(false, false, true, red, green, blue, redToBlend, greenToBlend, blueToBlend);
}

void TLuminanceBlendMode::getBlendValue(TColorRGB rgb, TColorRGB& rgbToBlend) const {
    blendHsbPacked(false, false, true, rgb, rgbToBlend);
}

void TLuminanceBlendMode::blendRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                                   int32_t count) const {
    blendHsbRow<false, false, true>(base, overlay, out, count);
}

TColorBlendManager::TColorBlendManager() = default;

// The map only refers to the modes, so it goes first; the list then frees every mode.
TColorBlendManager::~TColorBlendManager() {
    FIdHashMap.clear();
    FBlendModes.clear();
}

TColorBlend* TColorBlendManager::addBlendMode(std::unique_ptr<TColorBlend> blendMode) {
    if (!blendMode) return nullptr;
    TColorBlend* added = blendMode.get();
    FBlendModes.push_back(std::move(blendMode));
    FIdHashMap.putValue(added->getId(), added);
    return added;
}

std::unique_ptr<TColorBlend> TColorBlendManager::removeBlendMode(const TColorBlend* blendMode) {
    auto it =
        std::find_if(FBlendModes.begin(), FBlendModes.end(),
                     [blendMode](const std::unique_ptr<TColorBlend>& m) { return m.get() == blendMode; });
    if (it == FBlendModes.end()) return nullptr;
    std::unique_ptr<TColorBlend> removed = std::move(*it);
    FBlendModes.erase(it);
    // The id goes to the latest remaining mode that has it, so that no listed mode becomes
    // unreachable and no entry points at the removed one.
    const std::string& id = removed->getId();
    if (FIdHashMap.getValue(id) == removed.get()) {
        auto last = std::find_if(FBlendModes.rbegin(), FBlendModes.rend(),
                                 [&id](const std::unique_ptr<TColorBlend>& m) { return m->getId() == id; });
        if (last != FBlendModes.rend())
            FIdHashMap.putValue(id, last->get());
        else
            FIdHashMap.erase(id);
    }
    return removed;
}

TColorBlend* TColorBlendManager::getTrueColorBlendMode(std::string_view blendModeId) const {
    return FIdHashMap.getValue(std::string(blendModeId));
}

} // namespace qv
