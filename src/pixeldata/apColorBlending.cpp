#include "pixeldata/apColorBlending.h"

#include "pixeldata/apColorProcessing.h"
#include "platform/apFormulaEvaluator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qv {

namespace {

// Whether HSB rows take the vector form where the processor has it.
std::atomic<bool> gHsbVectorRows{true};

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

// std::round of a value from 0 up to 2^31, without the library call: the
// conversion truncates, and the fraction it leaves is exact.
inline int32_t roundFromZeroUp(double value) {
    const int32_t whole = int32_t(value);
    return whole + (value - double(whole) >= 0.5 ? 1 : 0);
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
    // The brightness channel of HSB2RGB, round(v / 100.0 * 255), for 0..100
    // (the rest 0, for permutations over all 128 words).
    std::array<uint16_t, 128> valueWords{};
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
        for (int32_t i = 0; i <= 100; ++i)
            t.valueWords[size_t(i)] = uint16_t(roundFromZeroUp(t.hundredths[size_t(i)] * 255));
        for (int32_t h = 0; h < 360; ++h) {
            t.sector[size_t(h)] = int32_t(std::trunc(h / 60.0));
            t.fraction[size_t(h)] = h / 60.0 - t.sector[size_t(h)];
        }
        return t;
    }();
    return tables;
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

#if defined(__x86_64__)
// GCC 12 warns about the undefined source registers inside the AVX-512 intrinsics.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

bool hasHsbRowAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512bw");
    return has;
}

#define QV_HSB_TARGET __attribute__((target("avx512f,avx512vl,avx512bw")))
#define QV_HSB_VECTOR __attribute__((target("avx512f,avx512vl,avx512bw"), always_inline))

// hsbToPackedRgb for one triple, compiled outside the vector code so that
// its products are never fused with the sums after them.
__attribute__((noinline)) uint32_t hsbToPackedRgbApart(int32_t h, int32_t s, int32_t v) {
    return hsbToPackedRgb(hsbRowTables(), h, s, v);
}

// The hue of 16 colours as TColorProcessing::getRGBHue gives it, with the
// same operations lane by lane: the quotient in double, the product by 60
// in single precision, then rounded half away from zero. The roundings are
// named so that the compiler cannot fuse an operation with the next.
#define QV_HSB_NEAREST (_MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)
QV_HSB_VECTOR inline __m512i hue16(__m512i r, __m512i g, __m512i b) {
    const __m512i high = _mm512_max_epi32(_mm512_max_epi32(r, g), b);
    const __m512i low = _mm512_min_epi32(_mm512_min_epi32(r, g), b);
    const __mmask16 redHigh = _mm512_cmpeq_epi32_mask(r, high);
    const __mmask16 greenHigh = _mm512_mask_cmpeq_epi32_mask(__mmask16(~redHigh), g, high);
    const __mmask16 blueHigh = __mmask16(~(redHigh | greenHigh));
    __m512i numerator = _mm512_sub_epi32(g, b);
    numerator = _mm512_mask_sub_epi32(numerator, greenHigh, b, r);
    numerator = _mm512_mask_sub_epi32(numerator, blueHigh, r, g);
    const __m512d two = _mm512_set1_pd(2.0), four = _mm512_set1_pd(4.0), zero = _mm512_setzero_pd();
    // Grey lanes divide by 1 here and come out as hue 0 below.
    const __m512i delta = _mm512_max_epi32(_mm512_sub_epi32(high, low), _mm512_set1_epi32(1));
    auto sectorsOf = [&](__m256i n, __m256i d, __mmask8 green, __mmask8 blue) QV_HSB_VECTOR {
        const __m512d quotient =
            _mm512_div_round_pd(_mm512_cvtepi32_pd(n), _mm512_cvtepi32_pd(d), QV_HSB_NEAREST);
        const __m512d offset = _mm512_mask_mov_pd(_mm512_mask_mov_pd(zero, green, two), blue, four);
        // Adding 0 to the quotient of a red-high lane changes no value.
        return _mm512_cvt_roundpd_ps(_mm512_add_round_pd(quotient, offset, QV_HSB_NEAREST), QV_HSB_NEAREST);
    };
    const __m256 lowSectors = sectorsOf(_mm512_castsi512_si256(numerator), _mm512_castsi512_si256(delta),
                                        __mmask8(greenHigh), __mmask8(blueHigh));
    const __m256 highSectors =
        sectorsOf(_mm512_extracti64x4_epi64(numerator, 1), _mm512_extracti64x4_epi64(delta, 1),
                  __mmask8(greenHigh >> 8), __mmask8(blueHigh >> 8));
    const __m512 sectors = _mm512_castpd_ps(_mm512_insertf64x4(
        _mm512_castpd256_pd512(_mm256_castps_pd(lowSectors)), _mm256_castps_pd(highSectors), 1));
    __m512 hue = _mm512_mul_round_ps(sectors, _mm512_set1_ps(60.0f), QV_HSB_NEAREST);
    hue = _mm512_mask_add_round_ps(hue, _mm512_cmp_ps_mask(hue, _mm512_setzero_ps(), _CMP_LT_OQ), hue,
                                   _mm512_set1_ps(360.0f), QV_HSB_NEAREST);
    // Half away from zero for hues of 0 and more: the whole part, one more
    // where the fraction (exact in single precision) is a half or above.
    const __m512 whole = _mm512_roundscale_ps(hue, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __mmask16 up =
        _mm512_cmp_ps_mask(_mm512_sub_round_ps(hue, whole, QV_HSB_NEAREST), _mm512_set1_ps(0.5f), _CMP_GE_OQ);
    __m512i result = _mm512_cvttps_epi32(whole);
    result = _mm512_mask_add_epi32(result, up, result, _mm512_set1_epi32(1));
    // Modulo 360: the rounded hue never passes 360.
    const __m512i full = _mm512_set1_epi32(360);
    result = _mm512_mask_sub_epi32(result, _mm512_cmpge_epi32_mask(result, full), result, full);
    return _mm512_maskz_mov_epi32(_mm512_cmpneq_epi32_mask(high, low), result);
}
#undef QV_HSB_NEAREST

// The saturation of 16 colours as hsbPartsOf gives it.
QV_HSB_VECTOR inline __m512i saturation16(const THsbRowTables& t, __m512i r, __m512i g, __m512i b) {
    const __m512i high = _mm512_max_epi32(_mm512_max_epi32(r, g), b);
    const __m512i low = _mm512_min_epi32(_mm512_min_epi32(r, g), b);
    const __m512i index = _mm512_add_epi32(_mm512_slli_epi32(high, 8), _mm512_sub_epi32(high, low));
    return _mm512_and_si512(_mm512_i32gather_epi32(index, t.saturation.data(), 1), _mm512_set1_epi32(0xFF));
}

// The brightness of 16 colours, high * 100 / 255: the product by 0x8081
// shifted by 23 divides every value up to 25,500 by 255 exactly.
QV_HSB_VECTOR inline __m512i brightness16(__m512i r, __m512i g, __m512i b) {
    const __m512i high = _mm512_max_epi32(_mm512_max_epi32(r, g), b);
    return _mm512_srli_epi32(_mm512_mullo_epi32(high, _mm512_set1_epi32(100 * 0x8081)), 23);
}

// floor(a / 600,000) of lanes below 2^28: the product by ceil(2^50 / 600,000)
// in 64 bits, shifted by 50, is exact there (its excess times 2^28 stays
// below 2^50).
QV_HSB_VECTOR inline __m512i divideBy600000(__m512i a) {
    const __m512i factor = _mm512_set1_epi64(1876499845);
    const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(a, factor), 50);
    const __m512i odd = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(a, 32), factor), 50);
    return _mm512_or_si512(even, _mm512_slli_epi64(odd, 32));
}

// x * 60 in each lane as a difference of shifts.
QV_HSB_VECTOR inline __m512i hsbTimes60(__m512i x) {
    return _mm512_sub_epi32(_mm512_slli_epi32(x, 6), _mm512_slli_epi32(x, 2));
}

// hsbToPackedRgb of 16 triples (hues 0..359, the rest 0..100) in integers.
// A channel value v * (1 - x) * 255 is 255 v (6000 - w) / 600,000 with
// w = 6000 x, and w is 0, 60 s, s m or s (60 - m) for the hue's place m in
// its sector: rounded half up, it is what the floating-point form gives
// wherever the quotient is not a half (the rounding errors of that form are
// far below 1 / 600,000). Where it is a half, the lane is left to the
// floating-point form: its bit set in ties. The brightness alone comes from
// the table, whose halves are common.
QV_HSB_VECTOR inline __m512i hsbToPackedRgb16(const THsbRowTables& t, __m512i h, __m512i s, __m512i v,
                                              __mmask16& ties) {
    // h / 60 for hues below 360: the product by 1093 shifted by 16.
    const __m512i sector = _mm512_srli_epi32(_mm512_mullo_epi32(h, _mm512_set1_epi32(1093)), 16);
    // Products by 60 and 255 as shifts and differences.
    const __m512i place = _mm512_sub_epi32(h, hsbTimes60(sector));
    const __m512i scaledValue = _mm512_sub_epi32(_mm512_slli_epi32(v, 8), v);
    const __m512i whole = _mm512_set1_epi32(6000), half = _mm512_set1_epi32(300000);
    const __m512i unit = _mm512_set1_epi32(600000);
    ties = 0;
    auto channel = [&](__m512i w) QV_HSB_VECTOR {
        const __m512i a = _mm512_add_epi32(_mm512_mullo_epi32(scaledValue, _mm512_sub_epi32(whole, w)), half);
        const __m512i quotient = divideBy600000(a);
        ties |= _mm512_cmpeq_epi32_mask(_mm512_mullo_epi32(quotient, unit), a);
        return quotient;
    };
    // The brightness byte by word permutations over the table's two halves
    // (the high word of each lane indexes entry 0 of a half, cleared after).
    const uint16_t* words = t.valueWords.data();
    const __m512i lowHalf =
        _mm512_permutex2var_epi16(_mm512_loadu_si512(words), v, _mm512_loadu_si512(words + 32));
    const __m512i highHalf =
        _mm512_permutex2var_epi16(_mm512_loadu_si512(words + 64), v, _mm512_loadu_si512(words + 96));
    const __m512i val = _mm512_and_si512(
        _mm512_mask_mov_epi32(lowHalf, _mm512_cmpge_epi32_mask(v, _mm512_set1_epi32(64)), highHalf),
        _mm512_set1_epi32(0xFF));
    const __mmask16 grey = _mm512_cmpeq_epi32_mask(s, _mm512_setzero_si512());
    const __m512i sixtyS = hsbTimes60(s), placeS = _mm512_mullo_epi32(s, place);
    const __m512i p = _mm512_mask_mov_epi32(channel(sixtyS), grey, val);
    const __m512i q = _mm512_mask_mov_epi32(channel(placeS), grey, val);
    // s (60 - m) = 60 s - s m.
    const __m512i u = _mm512_mask_mov_epi32(channel(_mm512_sub_epi32(sixtyS, placeS)), grey, val);
    ties &= __mmask16(~grey);
    // val, p, q and u as bytes 0 to 3 of each lane, then each sector's pick
    // of them for red, green and blue as a byte shuffle.
    const __m512i bytes =
        _mm512_or_si512(_mm512_or_si512(val, _mm512_slli_epi32(p, 8)),
                        _mm512_or_si512(_mm512_slli_epi32(q, 16), _mm512_slli_epi32(u, 24)));
    auto control = [](int red, int green, int blue) { return blue | green << 8 | red << 16 | 0x80 << 24; };
    const __m512i controls =
        _mm512_setr_epi32(control(0, 3, 1), control(2, 0, 1), control(1, 0, 3), control(1, 2, 0),
                          control(3, 1, 0), control(0, 1, 2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The shuffle picks bytes within each 128-bit block: lane k of a block reads bytes 4k .. 4k + 3.
    const __m512i laneOffsets =
        _mm512_setr_epi32(0, 0x040404, 0x080808, 0x0C0C0C, 0, 0x040404, 0x080808, 0x0C0C0C, 0, 0x040404,
                          0x080808, 0x0C0C0C, 0, 0x040404, 0x080808, 0x0C0C0C);
    const __m512i pick = _mm512_add_epi32(_mm512_permutexvar_epi32(sector, controls), laneOffsets);
    return _mm512_shuffle_epi8(bytes, pick);
}

// blendHsbPacked over a row, 16 pixels a step: each colour's parts the mode
// takes from it, then their colour; the last pixels through the same
// vector code on a copy.
template <bool kHueFromOverlay, bool kSaturationFromOverlay, bool kBrightnessFromOverlay>
QV_HSB_TARGET void blendHsbRowAvx512(const uint32_t* base, const uint32_t* overlay, uint32_t* out,
                                     int32_t count) {
    const THsbRowTables& t = hsbRowTables();
    const __m512i low8 = _mm512_set1_epi32(0xFF);
    auto channelsOf = [&](__m512i c, __m512i& r, __m512i& g, __m512i& b) QV_HSB_VECTOR {
        r = _mm512_and_si512(_mm512_srli_epi32(c, 16), low8);
        g = _mm512_and_si512(_mm512_srli_epi32(c, 8), low8);
        b = _mm512_and_si512(c, low8);
    };
    auto blend16 = [&](__m512i below, __m512i above, __mmask16& ties, __m512i& h, __m512i& s,
                       __m512i& v) QV_HSB_VECTOR {
        __m512i r, g, b, ro, go, bo;
        channelsOf(below, r, g, b);
        channelsOf(above, ro, go, bo);
        // Each part of the one colour it comes from.
        h = kHueFromOverlay ? hue16(ro, go, bo) : hue16(r, g, b);
        s = kSaturationFromOverlay ? saturation16(t, ro, go, bo) : saturation16(t, r, g, b);
        v = kBrightnessFromOverlay ? brightness16(ro, go, bo) : brightness16(r, g, b);
        return hsbToPackedRgb16(t, h, s, v, ties);
    };
    auto settleTies = [&](uint32_t* results, __mmask16 ties, __m512i h, __m512i s, __m512i v) QV_HSB_TARGET {
        alignas(64) int32_t hs[16], ss[16], vs[16];
        _mm512_store_si512(hs, h);
        _mm512_store_si512(ss, s);
        _mm512_store_si512(vs, v);
        for (uint32_t bits = ties; bits != 0; bits &= bits - 1) {
            const int k = __builtin_ctz(bits);
            results[k] = hsbToPackedRgbApart(hs[k], ss[k], vs[k]);
        }
    };
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __mmask16 ties;
        __m512i h, s, v;
        const __m512i result =
            blend16(_mm512_loadu_si512(base + i), _mm512_loadu_si512(overlay + i), ties, h, s, v);
        _mm512_storeu_si512(out + i, result);
        if (ties != 0) settleTies(out + i, ties, h, s, v);
    }
    if (i < count) {
        const __mmask16 rest = __mmask16((1u << (count - i)) - 1u);
        __mmask16 ties;
        __m512i h, s, v;
        const __m512i result = blend16(_mm512_maskz_loadu_epi32(rest, base + i),
                                       _mm512_maskz_loadu_epi32(rest, overlay + i), ties, h, s, v);
        alignas(64) uint32_t last[16];
        _mm512_store_si512(last, result);
        settleTies(last, __mmask16(ties & rest), h, s, v);
        std::copy_n(last, count - i, out + i);
    }
}
#undef QV_HSB_TARGET
#undef QV_HSB_VECTOR
#pragma GCC diagnostic pop
#endif

// blendHsbPacked over a row: the overlay's parts are worked out again only
// where its colour changes, the colour of a triple only when it is not in
// the thread's table.
template <bool kHueFromOverlay, bool kSaturationFromOverlay, bool kBrightnessFromOverlay>
void blendHsbRow(const uint32_t* base, const uint32_t* overlay, uint32_t* out, int32_t count) {
#if defined(__x86_64__)
    if (gHsbVectorRows.load(std::memory_order_relaxed) && hasHsbRowAvx512()) {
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

void TColorBlend::setVectorRows(bool enabled) {
    gHsbVectorRows.store(enabled, std::memory_order_relaxed);
}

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
