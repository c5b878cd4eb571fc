#include "canvas/apLayerRenderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "canvas/apAlphaArithmetic.h"
#include "canvas/apMultiThreadingUtils.h"
#include "canvas/laLayerEffectRenderer.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlay.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/suBmpUtils.h"
#include "pixeldata/suByteLookup.h"

namespace qv {

namespace {

constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// A band's view of the destination: the destination's pixels with a blend
// mode of the band's own, so that bands composing layers of different modes
// at the same time do not change each other's mode.
class TBandDestination : public TBaseBitmap {
public:
    explicit TBandDestination(TBaseBitmap& destination) : FDestination(destination) {}

    using TBaseBitmap::combinePixels;
    using TBaseBitmap::getPixels;
    using TBaseBitmap::setPixels;

    int32_t getWidth() const override { return FDestination.getWidth(); }
    int32_t getHeight() const override { return FDestination.getHeight(); }
    int32_t getScanlineByteSize() const override { return FDestination.getScanlineByteSize(); }
    TMemory* getMemory() override { return FDestination.getMemory(); }
    const TMemory* getMemory() const override { return FDestination.getMemory(); }
    bool resize(int32_t width, int32_t height) override {
        return width == getWidth() && height == getHeight();
    }
    void setPixel(int32_t x, int32_t y, TPixelARGB pixel) override { FDestination.setPixel(x, y, pixel); }
    void setPixels(int32_t x, int32_t y, int32_t count, const TPixelARGB* pixels) override {
        FDestination.setPixels(x, y, count, pixels);
    }
    void getPixel(int32_t x, int32_t y, TPixelARGB& pixel) const override {
        FDestination.getPixel(x, y, pixel);
    }
    void getPixels(int32_t x, int32_t y, int32_t count, TPixelARGB* pixels) const override {
        FDestination.getPixels(x, y, count, pixels);
    }
    void fillHorizontal(int32_t x, int32_t y, int32_t count, TPixelARGB color) override {
        FDestination.fillHorizontal(x, y, count, color);
    }

private:
    TBaseBitmap& FDestination;
};

// The indexes of one plane of a layer frame: a whole frame, or a row of it
// gathered elsewhere.
struct TPlanePixels {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // The plane's own table.
    const TRGBTable8* table = nullptr;
};

TPlanePixels planeOf(const TFrame& frame) {
    return TPlanePixels{frame.Picture.getPointer(), frame.getWidth(), frame.getHeight(),
                        frame.getRgbTablePtr()};
}

// An index's opaque table colour, its alpha 0 for the transparent index;
// and the same as four tables of alpha, red, green and blue bytes.
struct TOpaqueIndexMap {
    const TPixelARGB* colors = nullptr;
    const std::array<std::array<uint8_t, 256>, 4>* channels = nullptr;
};

// The map of a table worked out here, where no row source has it.
struct TOwnOpaqueIndexMap {
    std::array<TPixelARGB, 256> colors;
    std::array<std::array<uint8_t, 256>, 4> channels;

    TOwnOpaqueIndexMap(const TRGBTable8& table, int32_t transparentColor) {
        for (int i = 0; i < 256; ++i) {
            const TRGBTableEntry& e = table[size_t(i)];
            colors[size_t(i)] = TPixelARGB(i == transparentColor ? 0u
                                                                 : 0xFF000000u | uint32_t(e.red) << 16 |
                                                                       uint32_t(e.green) << 8 | e.blue);
            for (size_t k = 0; k < 4; ++k)
                channels[k][size_t(i)] = static_cast<uint8_t>(colors[size_t(i)].value >> (24 - 8 * k));
        }
    }
    TOpaqueIndexMap map() const { return TOpaqueIndexMap{colors.data(), &channels}; }
};

#ifdef QV_BYTE_LOOKUP_64
// 64 pixels a step: the colours looked up 64 bytes at once and stored
// wherever their alpha is not 0 (then 255). Answers how many pixels it did.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t
composeOpaqueIndexes64(const uint8_t* in, uint32_t* out, int32_t count, const TOpaqueIndexMap& map) {
    const TByteTable64 alpha = loadByteTable64((*map.channels)[0]), red = loadByteTable64((*map.channels)[1]),
                       green = loadByteTable64((*map.channels)[2]),
                       blue = loadByteTable64((*map.channels)[3]);
    const __m512i opaque = _mm512_set1_epi8(static_cast<char>(0xFF));
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i index = _mm512_loadu_si512(in + i);
        const __m512i alphas = lookup64(alpha, index);
        const __mmask64 shown = _mm512_test_epi8_mask(alphas, alphas);
        if (shown == 0) continue;
        __m512i looked[4];
        interleavePixels64(opaque, lookup64(red, index), lookup64(green, index), lookup64(blue, index),
                           looked);
        for (int k = 0; k < 4; ++k)
            _mm512_mask_storeu_epi32(out + i + 16 * k, static_cast<__mmask16>(shown >> (16 * k)), looked[k]);
    }
    return i;
}
#endif

// Whether sampled columns are gathered with the vector form where there is one.
std::atomic<bool> gSampledBytesVectorGather{true};

#ifdef QV_BYTE_LOOKUP_64
// Steps up to this are gathered 64 bytes at a time.
constexpr int32_t kMaxVectorGatherStep = 8;

// For each step and each of its input registers j (bytes 64 j .. 64 j + 63
// of the run): the output bytes k whose input k * step lies there, and the
// place of that input inside the register.
struct TSampledByteGatherPlan {
    std::array<std::array<std::array<uint8_t, 64>, kMaxVectorGatherStep>, kMaxVectorGatherStep + 1> index{};
    std::array<std::array<uint64_t, kMaxVectorGatherStep>, kMaxVectorGatherStep + 1> take{};

    TSampledByteGatherPlan() {
        for (int32_t step = 2; step <= kMaxVectorGatherStep; ++step)
            for (int32_t k = 0; k < 64; ++k) {
                const int32_t at = k * step;
                index[size_t(step)][size_t(at / 64)][size_t(k)] = uint8_t(at % 64);
                take[size_t(step)][size_t(at / 64)] |= uint64_t(1) << k;
            }
    }
};

const TSampledByteGatherPlan& sampledByteGatherPlan() {
    static const TSampledByteGatherPlan plan;
    return plan;
}

// 64 sampled bytes a step, each from step registers through a byte
// permutation; the registers that would reach past the last byte sampled
// are loaded only up to it. Answers how many bytes it gathered.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t
gatherSampledBytes64(const uint8_t* row, int32_t step, int32_t count, uint8_t* out) {
    const TSampledByteGatherPlan& plan = sampledByteGatherPlan();
    __m512i index[kMaxVectorGatherStep];
    __mmask64 take[kMaxVectorGatherStep];
    for (int32_t j = 0; j < step; ++j) {
        index[j] = _mm512_loadu_si512(plan.index[size_t(step)][size_t(j)].data());
        take[j] = plan.take[size_t(step)][size_t(j)];
    }
    // The bytes of the row that may be read: up to the last one sampled.
    const int64_t readable = int64_t(count - 1) * step + 1;
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const uint8_t* in = row + int64_t(i) * step;
        const int64_t left = readable - int64_t(i) * step;
        __m512i result = _mm512_setzero_si512();
        for (int32_t j = 0; j < step; ++j) {
            // At least 65 - step bytes: never none.
            const int64_t available = left - 64 * int64_t(j);
            const __m512i bytes = available >= 64
                                      ? _mm512_loadu_si512(in + 64 * j)
                                      : _mm512_maskz_loadu_epi8((uint64_t(1) << available) - 1u, in + 64 * j);
            result = _mm512_mask_permutexvar_epi8(result, take[j], index[j], bytes);
        }
        _mm512_storeu_si512(out + i, result);
    }
    return i;
}
#endif

// Lays the frame's pixels of the area onto the destination at (dx, dy):
// every index but the transparent one becomes its opaque table colour. The
// rectangles are clipped as the combine step clips them. False, nothing
// done, when the destination has no plain pixel memory of its size.
bool composeOpaqueIndexes(TBaseBitmap& destination, int32_t dx, int32_t dy, const TRectangle& area,
                          const TPlanePixels& frame, const TOpaqueIndexMap& map) {
    TMemory* memory = destination.getMemory();
    const int32_t rowBytes = destination.getScanlineByteSize();
    if (memory == nullptr || memory->getPointer() == nullptr || rowBytes != destination.getWidth() * 4 ||
        memory->getSize() < int64_t(rowBytes) * destination.getHeight())
        return false;
    TRectangle dest = TRectangle::fromValues(dx, dy, area.width, area.height);
    TRectangle source = area;
    dest.clipAndDelta(source, destination.getSizeAsRectangle());
    source.clipAndDelta(dest, TRectangle::fromValues(0, 0, frame.width, frame.height));
    if (dest.isEmpty() || source.isEmpty()) return true;
#ifdef QV_BYTE_LOOKUP_64
    const bool wide = source.width >= 64 && hasByteLookup64();
#endif
    for (int32_t r = 0; r < source.height; ++r) {
        const uint8_t* in = frame.pixels + size_t(source.top + r) * size_t(frame.width) + size_t(source.left);
        auto* out = reinterpret_cast<uint32_t*>(
            memory->getPointer() + size_t(dest.top + r) * size_t(rowBytes) + size_t(dest.left) * 4);
        int32_t i = 0;
#ifdef QV_BYTE_LOOKUP_64
        if (wide) i = composeOpaqueIndexes64(in, out, source.width, map);
#endif
        for (; i < source.width; ++i) {
            const uint32_t value = map.colors[in[i]].value;
            out[i] = value >> 24 != 0 ? value : out[i];
        }
    }
    return true;
}

// The combine step for one pixel without branches: o is the source pixel,
// c the colour blended with the base b (o's own colour without a blend
// mode), level the layer's opacity (1..255) when kOpacity is set. A source
// alpha of 0 leaves the base; over a transparent base the source colour
// lands at its alpha; at alpha 255 the blended colour replaces the base;
// otherwise the colour moves toward c and the alphas are joined.
template <bool kOpacity> inline uint32_t combineOnePixel(uint32_t b, uint32_t o, uint32_t c, uint32_t level) {
    const uint32_t sourceAlpha = o >> 24;
    const uint32_t a = kOpacity ? multiplyAlphaBytes(sourceAlpha, level) : sourceAlpha;
    const uint32_t baseAlpha = b >> 24;
    const uint32_t rb =
        ((b & 0x00FF00FFu) + ((((c & 0x00FF00FFu) - (b & 0x00FF00FFu)) * a) >> 8)) & 0x00FF00FFu;
    const uint32_t g =
        ((b & 0x0000FF00u) + ((((c & 0x0000FF00u) - (b & 0x0000FF00u)) * a) >> 8)) & 0x0000FF00u;
    const uint32_t joined = baseAlpha + a - multiplyAlphaBytes(baseAlpha, a);
    uint32_t result = a == 255u ? (c | 0xFF000000u) : (joined << 24 | rb | g);
    result = baseAlpha == 0u ? (a << 24 | (o & 0x00FFFFFFu)) : result;
    return sourceAlpha == 0u ? b : result;
}

// Rows are combined in blocks of this many pixels, a count the compiler's
// vector loops divide without a remainder.
constexpr int32_t kCombineBlock = 16;

// The combine step over a row: source pixels onto the base row in place,
// blended colours from blended (the source itself without a blend mode).
template <bool kOpacity>
__attribute__((always_inline)) inline void
combineRowBody(uint32_t* __restrict base, const uint32_t* __restrict source,
               const uint32_t* __restrict blended, int32_t count, uint32_t level) {
    int32_t i = 0;
    for (; i + kCombineBlock <= count; i += kCombineBlock)
        for (int32_t k = 0; k < kCombineBlock; ++k)
            base[i + k] = combineOnePixel<kOpacity>(base[i + k], source[i + k], blended[i + k], level);
    for (; i < count; ++i)
        base[i] = combineOnePixel<kOpacity>(base[i], source[i], blended[i], level);
}

template <bool kOpacity>
void combineRowPlain(uint32_t* base, const uint32_t* source, const uint32_t* blended, int32_t count,
                     uint32_t level) {
    combineRowBody<kOpacity>(base, source, blended, count, level);
}

#if defined(__x86_64__)
// The same loop compiled for AVX2, eight pixels a vector, chosen at run time.
template <bool kOpacity>
__attribute__((target("avx2"))) void combineRowAvx2(uint32_t* base, const uint32_t* source,
                                                    const uint32_t* blended, int32_t count, uint32_t level) {
    combineRowBody<kOpacity>(base, source, blended, count, level);
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

#if defined(__x86_64__)
// GCC 12 warns about the undefined source registers inside the AVX-512 set
// and unpack intrinsics.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
bool hasAvx512Bw() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

// multiplyAlphaBytes in 32-bit lanes that hold bytes: the product never
// leaves the lanes' low 16 bits.
__attribute__((target("avx512f,avx512bw"))) inline __m512i multiplyAlphaLanes(__m512i x, __m512i y) {
    const __m512i t = _mm512_add_epi32(_mm512_mullo_epi16(x, y), _mm512_set1_epi32(128));
    return _mm512_srli_epi32(_mm512_add_epi32(t, _mm512_srli_epi32(t, 8)), 8);
}

// combineOnePixel for 16 pixels a step, the colour channels in 16-bit lanes:
// b + ((c - b) * a >> 8) of the packed form equals (b * (256 - a) + c * a)
// >> 8 in every channel, which never leaves 16 bits. With kBinaryAlpha every
// source alpha is 0 or 255, so every shown pixel's alpha is the level.
// Answers how many pixels it did.
template <bool kOpacity, bool kBinaryAlpha>
__attribute__((target("avx512f,avx512bw"))) int32_t
combineRowAvx512(uint32_t* __restrict base, const uint32_t* __restrict source,
                 const uint32_t* __restrict blended, int32_t count, uint32_t level) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i colorBits = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i alphaBits = _mm512_set1_epi32(int32_t(0xFF000000u));
    const __m512i opaque = _mm512_set1_epi32(255);
    // With kBinaryAlpha the alpha of every shown pixel, and so its weights, are fixed.
    const uint32_t shownAlpha = kOpacity ? multiplyAlphaBytes(255u, level) : 255u;
    const __m512i levels = _mm512_set1_epi32(int32_t(kBinaryAlpha ? shownAlpha : level));
    const __m512i words256 = _mm512_set1_epi16(256);
    const __m512i fixedWeight = _mm512_set1_epi16(int16_t(shownAlpha));
    const __m512i fixedRest = _mm512_sub_epi16(words256, fixedWeight);
    int32_t i = 0;
    if constexpr (kBinaryAlpha && !kOpacity) {
        // Every shown pixel is opaque: the blended colour replaces the base,
        // or the source colour lands on a transparent base.
        for (; i + 16 <= count; i += 16) {
            const __m512i b = _mm512_loadu_si512(base + i);
            const __m512i o = _mm512_loadu_si512(source + i);
            __m512i result = _mm512_or_si512(_mm512_loadu_si512(blended + i), alphaBits);
            result = _mm512_mask_mov_epi32(result, _mm512_cmpeq_epi32_mask(_mm512_srli_epi32(b, 24), zero),
                                           _mm512_or_si512(o, alphaBits));
            result =
                _mm512_mask_mov_epi32(result, _mm512_cmpeq_epi32_mask(_mm512_srli_epi32(o, 24), zero), b);
            _mm512_storeu_si512(base + i, result);
        }
        return i;
    }
    for (; i + 16 <= count; i += 16) {
        const __m512i b = _mm512_loadu_si512(base + i);
        const __m512i o = _mm512_loadu_si512(source + i);
        const __m512i c = _mm512_loadu_si512(blended + i);
        const __m512i sourceAlpha = _mm512_srli_epi32(o, 24);
        const __m512i baseAlpha = _mm512_srli_epi32(b, 24);
        // Pixels whose source alpha is 0 keep the base below, whatever a is.
        const __m512i a = kBinaryAlpha ? levels
                          : kOpacity   ? multiplyAlphaLanes(sourceAlpha, levels)
                                       : sourceAlpha;
        __m512i weightLow = fixedWeight, weightHigh = fixedWeight;
        __m512i restLow = fixedRest, restHigh = fixedRest;
        if constexpr (!kBinaryAlpha) {
            const __m512i pair = _mm512_or_si512(a, _mm512_slli_epi32(a, 16));
            weightLow = _mm512_unpacklo_epi32(pair, pair);
            weightHigh = _mm512_unpackhi_epi32(pair, pair);
            restLow = _mm512_sub_epi16(words256, weightLow);
            restHigh = _mm512_sub_epi16(words256, weightHigh);
        }
        const __m512i low =
            _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(b, zero), restLow),
                                               _mm512_mullo_epi16(_mm512_unpacklo_epi8(c, zero), weightLow)),
                              8);
        const __m512i high =
            _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(b, zero), restHigh),
                                               _mm512_mullo_epi16(_mm512_unpackhi_epi8(c, zero), weightHigh)),
                              8);
        const __m512i joined =
            _mm512_sub_epi32(_mm512_add_epi32(baseAlpha, a), multiplyAlphaLanes(baseAlpha, a));
        // The mixed colour channels with the joined alpha above them.
        __m512i result = _mm512_ternarylogic_epi32(colorBits, _mm512_packus_epi16(low, high),
                                                   _mm512_slli_epi32(joined, 24), 0xEA);
        result =
            _mm512_mask_mov_epi32(result, _mm512_cmpeq_epi32_mask(a, opaque), _mm512_or_si512(c, alphaBits));
        result =
            _mm512_mask_mov_epi32(result, _mm512_cmpeq_epi32_mask(baseAlpha, zero),
                                  _mm512_ternarylogic_epi32(colorBits, o, _mm512_slli_epi32(a, 24), 0xEA));
        result = _mm512_mask_mov_epi32(result, _mm512_cmpeq_epi32_mask(sourceAlpha, zero), b);
        _mm512_storeu_si512(base + i, result);
    }
    return i;
}
#pragma GCC diagnostic pop
#endif

#if defined(__x86_64__)
__attribute__((target("avx2"))) void fillPixelRowAvx2(uint32_t* row, int32_t count, uint32_t value) {
    const __m256i pixels = _mm256_set1_epi32(int32_t(value));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), pixels);
    for (; i < count; ++i)
        row[i] = value;
}
#endif

// row[0 .. count - 1] := value, eight pixels a store where the processor can.
void fillPixelRow(uint32_t* row, int32_t count, uint32_t value) {
#if defined(__x86_64__)
    if (hasAvx2()) {
        fillPixelRowAvx2(row, count, value);
        return;
    }
#endif
    std::fill_n(row, count, value);
}

// binaryAlpha: every source alpha is 0 or 255.
template <bool kOpacity>
void combineRow(uint32_t* base, const uint32_t* source, const uint32_t* blended, int32_t count,
                uint32_t level, bool binaryAlpha) {
#if defined(__x86_64__)
    int32_t done = 0;
    if (hasAvx512Bw())
        done = binaryAlpha ? combineRowAvx512<kOpacity, true>(base, source, blended, count, level)
                           : combineRowAvx512<kOpacity, false>(base, source, blended, count, level);
    base += done;
    source += done;
    blended += done;
    count -= done;
    if (hasAvx2()) {
        combineRowAvx2<kOpacity>(base, source, blended, count, level);
        return;
    }
#endif
    combineRowPlain<kOpacity>(base, source, blended, count, level);
}

// The channels of base b and source o blended through the mode's 256 x 256
// table.
inline uint32_t blendChannelsThroughTable(const uint8_t* table, uint32_t b, uint32_t o) {
    return uint32_t(table[(b >> 8 & 0xFF00u) | (o >> 16 & 0xFFu)]) << 16 |
           uint32_t(table[(b & 0xFF00u) | (o >> 8 & 0xFFu)]) << 8 | table[(b << 8 & 0xFF00u) | (o & 0xFFu)];
}

#if defined(__x86_64__)
// One channel of eight pixels through the table: the byte at base channel
// * 256 + source channel, read as the aligned 32-bit word holding it so
// that no read passes the table's end.
__attribute__((target("avx2"))) inline __m256i tableChannel8(const uint8_t* table, __m256i b, __m256i o,
                                                             int shift) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i index =
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(b, shift), low), 8),
                        _mm256_and_si256(_mm256_srli_epi32(o, shift), low));
    const __m256i word = _mm256_andnot_si256(_mm256_set1_epi32(3), index);
    const __m256i bits = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
    const __m256i gathered = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), word, 1);
    return _mm256_and_si256(_mm256_srlv_epi32(gathered, bits), low);
}

// blendChannelsThroughTable over a row, eight pixels a step. Answers how many it did.
__attribute__((target("avx2"))) int32_t blendRowThroughTableAvx2(const uint8_t* table, const uint32_t* base,
                                                                 const uint32_t* source, uint32_t* out,
                                                                 int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i));
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i c =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(tableChannel8(table, b, o, 16), 16),
                                            _mm256_slli_epi32(tableChannel8(table, b, o, 8), 8)),
                            tableChannel8(table, b, o, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), c);
    }
    return i;
}
#endif

// Each channel of base b and source o multiplied (the rounded product).
inline uint32_t channelProducts(uint32_t b, uint32_t o) {
    return TColorBlend::roundedChannelProduct(b >> 16 & 0xFFu, o >> 16 & 0xFFu) << 16 |
           TColorBlend::roundedChannelProduct(b >> 8 & 0xFFu, o >> 8 & 0xFFu) << 8 |
           TColorBlend::roundedChannelProduct(b & 0xFFu, o & 0xFFu);
}

#if defined(__x86_64__)
// The rounded product of 16-bit lanes that hold channels: (t + (t >> 8)) >> 8
// with t = x * y + 128, which never leaves 16 bits.
__attribute__((target("avx2"))) inline __m256i productLanes(__m256i x, __m256i y) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// channelProducts over a row, eight pixels a step: red and blue in the
// lanes of one multiply, green in another. Answers how many it did.
__attribute__((target("avx2"))) int32_t productRowAvx2(const uint32_t* base, const uint32_t* source,
                                                       uint32_t* out, int32_t count) {
    const __m256i redBlue = _mm256_set1_epi32(0x00FF00FF);
    const __m256i low = _mm256_set1_epi32(0xFF);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i));
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i rb = productLanes(_mm256_and_si256(b, redBlue), _mm256_and_si256(o, redBlue));
        const __m256i g = productLanes(_mm256_and_si256(_mm256_srli_epi32(b, 8), low),
                                       _mm256_and_si256(_mm256_srli_epi32(o, 8), low));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_or_si256(rb, _mm256_slli_epi32(g, 8)));
    }
    return i;
}
#endif

#if defined(__x86_64__)
// GCC 12 warns about the undefined source registers inside the AVX-512 set intrinsics.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// productRowAvx2 sixteen pixels a step.
__attribute__((target("avx512f,avx512bw"))) int32_t
productRowAvx512(const uint32_t* base, const uint32_t* source, uint32_t* out, int32_t count) {
    const __m512i redBlue = _mm512_set1_epi32(0x00FF00FF);
    const __m512i low = _mm512_set1_epi32(0xFF);
    const __m512i half = _mm512_set1_epi16(128);
    auto lanes = [half](__m512i x, __m512i y) __attribute__((target("avx512f,avx512bw"))) {
        const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(x, y), half);
        return _mm512_srli_epi16(_mm512_add_epi16(t, _mm512_srli_epi16(t, 8)), 8);
    };
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i b = _mm512_loadu_si512(base + i);
        const __m512i o = _mm512_loadu_si512(source + i);
        const __m512i rb = lanes(_mm512_and_si512(b, redBlue), _mm512_and_si512(o, redBlue));
        const __m512i g = lanes(_mm512_and_si512(_mm512_srli_epi32(b, 8), low),
                                _mm512_and_si512(_mm512_srli_epi32(o, 8), low));
        _mm512_storeu_si512(out + i, _mm512_or_si512(rb, _mm512_slli_epi32(g, 8)));
    }
    return i;
}
#pragma GCC diagnostic pop
#endif

void productRow(const uint32_t* base, const uint32_t* source, uint32_t* out, int32_t count) {
    int32_t i = 0;
#if defined(__x86_64__)
    if (hasAvx512Bw()) i = productRowAvx512(base, source, out, count);
    if (hasAvx2()) i += productRowAvx2(base + i, source + i, out + i, count - i);
#endif
    for (; i < count; ++i)
        out[i] = channelProducts(base[i], source[i]);
}

// Pixels are blended through a mode's row call in blocks of this many,
// skipped where no source pixel of a block shows.
constexpr int32_t kShownBlock = 16;

// Whether any of the count source pixels has an alpha above 0; a whole
// block in a loop of fixed length, which the compiler vectorises.
inline bool anySourceShown(const uint32_t* source, int32_t count) {
    uint32_t alphas = 0;
    if (count == kShownBlock) {
        for (int32_t k = 0; k < kShownBlock; ++k)
            alphas |= source[k];
    } else {
        for (int32_t k = 0; k < count; ++k)
            alphas |= source[k];
    }
    return alphas >> 24 != 0;
}

// out[i] := the mode's blend of base[i] and source[i] wherever a block of
// source pixels has one that shows; the others' out is left as it is.
void blendShownBlocks(const TColorBlend& blend, const uint32_t* base, const uint32_t* source, uint32_t* out,
                      int32_t count) {
    int32_t runStart = -1;
    for (int32_t i = 0; i < count; i += kShownBlock) {
        const bool shown = anySourceShown(source + i, std::min(kShownBlock, count - i));
        if (shown && runStart < 0) runStart = i;
        if (!shown && runStart >= 0) {
            blend.blendRow(base + runStart, source + runStart, out + runStart, i - runStart);
            runStart = -1;
        }
    }
    if (runStart >= 0) blend.blendRow(base + runStart, source + runStart, out + runStart, count - runStart);
}

// A band's rows of source pixels and blended colours.
struct TRowBuffers {
    std::vector<TPixelARGB> source;
    std::vector<uint32_t> blended;
};

// The combine step of a row source laid straight onto the destination's
// rows, row by row: the source row read once, the blended colours worked
// out for the row (through the mode's channel table, or asked of a
// colour-space mode where a source pixel lands on a visible base), then the
// branch-free combine. The same pixels as TBaseBitmap::combinePixels. False,
// nothing done, when the destination has no plain pixel memory of its size.

bool combineRowsIntoMemory(TBaseBitmap& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                           const TBaseBitmap& source, int32_t sourceX, int32_t sourceY, int32_t opacity,
                           const TColorBlend* blend, bool binaryAlpha, TRowBuffers& buffers) {
    TMemory* memory = destination.getMemory();
    const int32_t rowBytes = destination.getScanlineByteSize();
    if (memory == nullptr || memory->getPointer() == nullptr || rowBytes != destination.getWidth() * 4 ||
        memory->getSize() < int64_t(rowBytes) * destination.getHeight())
        return false;
    TRectangle dest = TRectangle::fromValues(x, y, width, height);
    TRectangle from = TRectangle::fromValues(sourceX, sourceY, width, height);
    dest.clipAndDelta(from, destination.getSizeAsRectangle());
    from.clipAndDelta(dest, source.getSizeAsRectangle());
    if (dest.isEmpty() || from.isEmpty() || opacity <= 0) return true;
    const size_t count = size_t(from.width);
    if (buffers.source.size() < count) buffers.source.resize(count);
    const uint8_t* table = blend != nullptr ? blend->getChannelTable() : nullptr;
    if (blend != nullptr && buffers.blended.size() < count) buffers.blended.resize(count);
    const uint32_t level = uint32_t(std::min(opacity, 255));
    const auto* sourceRow = reinterpret_cast<const uint32_t*>(buffers.source.data());
    uint32_t* blended = buffers.blended.data();
    for (int32_t r = 0; r < from.height; ++r) {
        source.getPixels(from.left, from.top + r, from.width, buffers.source.data());
        auto* base = reinterpret_cast<uint32_t*>(
            memory->getPointer() + size_t(dest.top + r) * size_t(rowBytes) + size_t(dest.left) * 4);
        const uint32_t* colors = sourceRow;
        if (table != nullptr && blend->isRoundedChannelProduct()) {
            productRow(base, sourceRow, blended, from.width);
            colors = blended;
        } else if (table != nullptr) {
            size_t first = 0;
#if defined(__x86_64__)
            // The table's words are read whole: its size is a multiple of 4,
            // so every word of an aligned table lies inside it.
            if (hasAvx2() && reinterpret_cast<uintptr_t>(table) % 4 == 0)
                first = size_t(blendRowThroughTableAvx2(table, base, sourceRow, blended, from.width));
#endif
            for (size_t i = first; i < count; ++i)
                blended[i] = blendChannelsThroughTable(table, base[i], sourceRow[i]);
            colors = blended;
        } else if (blend != nullptr) {
            // The mode's row call; the combine step takes the blended colour
            // only where source and base both show, so blocks where no
            // source pixel shows are not blended.
            blendShownBlocks(*blend, base, sourceRow, blended, from.width);
            colors = blended;
        }
        if (level < 255)
            combineRow<true>(base, sourceRow, colors, from.width, level, binaryAlpha);
        else
            combineRow<false>(base, sourceRow, colors, from.width, level, binaryAlpha);
    }
    return true;
}

TByteArray8 grayPalette(const TPlanePixels& alphaFrame) {
    // Read from the table directly: the frame's own cached gray table is
    // filled on first use, which bands must not do at the same time.
    TByteArray8 gray{};
    const TRGBTable8& table = *alphaFrame.table;
    for (int i = 0; i < 256; ++i)
        gray[i] = table[i].red;
    return gray;
}

// The row source of one layer frame: its indexes (and alpha levels) as
// work-bitmap pixels through tables worked out once for the frame.
struct TFrameRowSource {
    TIndexedBitmapSimpleTransparency simple;
    TIndexedBitmapAlphaTransparency withAlpha;
    const TBaseBitmap* source = &simple;

    // Which pixels a layer frame shows depends on the planes that are
    // enabled and visible: with no alpha plane the colour indexes with the
    // transparent colour; with both planes shown the colour with the alpha
    // levels; with only the alpha plane shown its gray levels; else the
    // colour indexes, all opaque.
    void prepare(const TPlanePixels& colorFrame, const TPlanePixels* alphaFrame, const TRGBTable8& table,
                 int32_t transparentColor, bool alphaEnabled, TPlaneTypeSet visible) {
        const int32_t width = colorFrame.width;
        const int32_t height = colorFrame.height;
        source = &simple;
        readsAlphaPlane = false;
        if (!alphaEnabled) {
            simple.setDataSource(colorFrame.pixels, width, height, table, transparentColor);
        } else if (visible.contains(kColor) && visible.contains(kAlpha) && alphaFrame != nullptr) {
            withAlpha.setDataSource(colorFrame.pixels, alphaFrame->pixels, width, height, table,
                                    grayPalette(*alphaFrame));
            source = &withAlpha;
        } else if (visible.contains(kAlpha) && !visible.contains(kColor) && alphaFrame != nullptr) {
            simple.setDataSource(alphaFrame->pixels, alphaFrame->width, alphaFrame->height,
                                 *alphaFrame->table, -1);
            readsAlphaPlane = true;
        } else {
            simple.setDataSource(colorFrame.pixels, width, height, table, -1);
        }
    }

    // The same tables over other indexes of width x 1 pixels: a row of
    // each plane gathered elsewhere (alpha may be null without an alpha plane).
    void readRow(const uint8_t* color, const uint8_t* alpha, int32_t width) {
        if (source == &withAlpha)
            withAlpha.setPixelSource(color, alpha, width, 1);
        else
            simple.setPixelSource(readsAlphaPlane ? alpha : color, width, 1);
    }

private:
    bool readsAlphaPlane = false;
};


// Lays the pixels of a layer frame's planes of the area onto the
// destination at (dx, dy) at the opacity (percent), in the destination's
// blend mode, through the prepared row source when given.
void composeLayerPlanes(TBaseBitmap& destination, TRowBuffers& rows, int32_t dx, int32_t dy,
                        const TRectangle& area, const TPlanePixels& colorFrame,
                        const TPlanePixels* alphaFrame, const TRGBTable8& table, int32_t transparentColor,
                        int32_t opacity, bool alphaEnabled, TPlaneTypeSet visible,
                        const TBaseBitmap* preparedSource) {
    const bool alphaSource =
        alphaEnabled && visible.contains(kColor) && visible.contains(kAlpha) && alphaFrame != nullptr;
    const int32_t opacity255 = TProjectLayer::opacityPercentTo255(opacity);
    if (!alphaSource && opacity255 >= 255 && destination.getBlendMode() == nullptr) {
        // Fully opaque indexed pixels with no blend mode replace what lies
        // below and transparent ones leave it: the combine step reduces to a
        // table look-up written straight into the destination's rows.
        const int32_t shownTransparent = (alphaEnabled ? -1 : transparentColor);
        const bool alphaShown =
            alphaEnabled && visible.contains(kAlpha) && !visible.contains(kColor) && alphaFrame != nullptr;
        const TPlanePixels& shown = alphaShown ? *alphaFrame : colorFrame;
        const TRGBTable8& shownTable = alphaShown ? *alphaFrame->table : table;
        // The prepared row source holds the same map when it reads the
        // same table with the same transparent index.
        const auto* simple = dynamic_cast<const TIndexedBitmapSimpleTransparency*>(preparedSource);
        if (simple != nullptr && simple->getTransparentColor() == shownTransparent &&
            std::memcmp(simple->getColorPalette().data(), shownTable.data(), sizeof(TRGBTable8)) == 0) {
            const TOpaqueIndexMap map{simple->getRgbaMap().data(), &simple->getChannelBytes()};
            if (composeOpaqueIndexes(destination, dx, dy, area, shown, map)) return;
        } else {
            const TOwnOpaqueIndexMap own(shownTable, shownTransparent);
            if (composeOpaqueIndexes(destination, dx, dy, area, shown, own.map())) return;
        }
    }
    // The row source of the combine step: the one the layer's frame was
    // prepared with, else made here (frames of the onion skin).
    std::unique_ptr<TFrameRowSource> local;
    const TBaseBitmap* source = preparedSource;
    if (source == nullptr) {
        local = std::make_unique<TFrameRowSource>();
        local->prepare(colorFrame, alphaFrame, table, transparentColor, alphaEnabled, visible);
        source = local->source;
    }

    // The simple row source's alpha is 0 or 255 in every pixel.
    const bool binaryAlpha = dynamic_cast<const TIndexedBitmapSimpleTransparency*>(source) != nullptr;
    if (!combineRowsIntoMemory(destination, dx, dy, area.width, area.height, *source, area.left, area.top,
                               opacity255, destination.getBlendMode(), binaryAlpha, rows))
        destination.combinePixels(dx, dy, area.width, area.height, *source, area.left, area.top, opacity255);
}

} // namespace

// What the bands need of one layer, worked out before they start.
struct TLayerRenderer::TLayerJob {
    TProjectLayer* layer = nullptr;
    const TColorBlend* blendMode = nullptr;
    int32_t opacity = 100;
    int32_t transparentColor = -1;
    // The enabled effects, when the layer's effects are drawn.
    std::vector<TLayerEffectRenderer*> effects;
    bool skipPixels = false;
    bool isActive = false;
    // The row source of the layer's frame, shared by the bands; null when
    // the layer draws no pixels of its own.
    std::unique_ptr<TFrameRowSource> rowSource;
};

struct TLayerRenderer::TBandState {
    TBandDestination destination;
    TBaseBitmap& scratch;
    // The overlays of the layer stack, shown ones only.
    const std::vector<TProjectOverlay*>& overlays;
    TProjectOverlay* brushPreview;
    int32_t brushPreviewOpacity;
    // The rows of a layer while it is combined, and what the band keeps
    // between layers.
    TRowBuffers rows;
    // With a column step: the composed pixels of a row, each layer's
    // gathered indexes of the row and its row source over them.
    TBaseBitmap sampled;
    std::vector<uint8_t> sampledColor;
    std::vector<uint8_t> sampledAlpha;
    std::vector<std::unique_ptr<TFrameRowSource>> sampledSources;
};

TLayerRenderer::TLayerRenderer(TProject* project) : TLayerRenderer(project->getLayerStack()) {}

TLayerRenderer::TLayerRenderer(TProjectLayerStack& layerStack)
    : enableMultiThreading(preferences.enableMultiThreading), FLayerStack(layerStack) {}

TLayerRenderer::~TLayerRenderer() = default;

std::vector<TLayerRenderer::TBand> TLayerRenderer::calculateBands(int32_t areaWidth, int32_t areaHeight,
                                                                  int32_t coreCount, bool multiThreading) {
    if (areaWidth <= 0 || areaHeight <= 0) return {};
    if (!multiThreading || coreCount <= 1 || int64_t(areaWidth) * areaHeight <= kMaxPixelsOnOneThread ||
        areaHeight < kMinRowsToSplit)
        return {TBand{0, areaHeight}};
    const int32_t bandHeight = std::max(2, areaHeight / coreCount);
    const int32_t count = std::min(kMaxBands, areaHeight / bandHeight);
    std::vector<TBand> bands;
    for (int32_t k = 0; k < count; ++k)
        bands.push_back(TBand{k * bandHeight, bandHeight});
    // The last band runs to the bottom.
    TBand& last = bands.back();
    last.height = areaHeight - last.top;
    return bands;
}

void TLayerRenderer::gatherSampledBytes(const uint8_t* row, int32_t step, int32_t count, uint8_t* out) {
    int32_t k = 0;
#ifdef QV_BYTE_LOOKUP_64
    if (step >= 2 && step <= kMaxVectorGatherStep && count >= 64 &&
        gSampledBytesVectorGather.load(std::memory_order_relaxed) && hasByteLookup64())
        k = gatherSampledBytes64(row, step, count, out);
#endif
    for (; k < count; ++k)
        out[k] = row[size_t(k) * size_t(step)];
}

void TLayerRenderer::setVectorGather(bool enabled) {
    gSampledBytesVectorGather.store(enabled, std::memory_order_relaxed);
}

void TLayerRenderer::render(TBaseBitmap& destinationBitmap, const TRectangle& inProjectArea, int32_t destX,
                            int32_t destY) {
    packedWritten = false;
    TRectangle area = inProjectArea;
    area.clip(FLayerStack.getSizeAsRectangle());
    if (area.isEmpty() || frameIndex < 0) return;
    if (renderDepth > kMaxRenderDepth) return;

    const std::vector<TLayerJob> jobs = prepareLayers();
    std::vector<TProjectOverlay*> overlays;
    TProjectOverlay* brushPreview = nullptr;
    for (const auto& overlay : FLayerStack.getOverlays().getOverlays()) {
        if (!overlay->isVisible()) continue;
        if (overlay->getId() == kBrushPreviewOverlayId)
            brushPreview = overlay.get();
        else
            overlays.push_back(overlay.get());
    }

    // The painting opacity is read here: the shared values belong to this thread.
    int32_t brushPreviewOpacity = 255;
    if (FLayerStack.getEnabledPlanes().contains(kAlpha) && getSharedGlobalUIValues() != nullptr)
        brushPreviewOpacity = getSharedGlobalUIValues()->getOpacity255(true);
    const int32_t cores =
        coreCount > 0 ? std::min(coreCount, kMaxBands) : TMultiThreadingUtils::getNumCpuCores();
    const std::vector<TBand> bands =
        calculateBands(area.width, area.height, cores, enableMultiThreading && renderDepth == 0);
    if (FScratch.size() < bands.size()) FScratch.resize(bands.size());
    for (auto& scratch : FScratch)
        if (!scratch) scratch = std::make_unique<TBaseBitmap>();

    const bool anyEffects =
        std::any_of(jobs.begin(), jobs.end(), [](const TLayerJob& job) { return !job.effects.empty(); });
    const int32_t step = anyEffects ? 1 : std::max(1, rowStep);
    // Columns are sampled only where every layer's pixels depend on their
    // own position alone and nothing else draws into the rows.
    const bool overlaysDraw =
        (renderElements.contains(TLayerRenderElement::lreFloatingPixels) &&
         (!overlays.empty() || brushPreview != nullptr)) ||
        (renderElements.contains(TLayerRenderElement::lreBrushPreview) && brushPreview != nullptr);
    const bool columnsSampled =
        !anyEffects && columnStep > 1 && !overlaysDraw &&
        std::all_of(jobs.begin(), jobs.end(), [this](const TLayerJob& job) {
            const TProjectLayer* layer = job.layer;
            if (!layer->hasFrames()) return true;
            if (layer->enableOnionSkin && renderElements.contains(TLayerRenderElement::lreLightTable))
                return false;
            const TFramePlanes& planes = *layer->getFramePlanes();
            const TFrame* color = planes.getFrame(kColor, frameIndex);
            const TFrame* alpha = planes.getFrame(kAlpha, frameIndex);
            return color == nullptr || alpha == nullptr ||
                   (alpha->getWidth() == color->getWidth() && alpha->getHeight() == color->getHeight());
        });
    // Packed output wants the same sampling in both directions and every
    // sampled pixel's place inside the packed bitmap.
    const bool packed =
        packedDestination != nullptr && columnsSampled && step == columnStep && packedFits(area);
    packedWritten = packed;
    auto renderBand = [&](size_t k) {
        const TBand& band = bands[k];
        TBandState state{TBandDestination(packed ? *packedDestination : destinationBitmap),
                         *FScratch[k],
                         overlays,
                         brushPreview,
                         brushPreviewOpacity,
                         {},
                         {},
                         {},
                         {},
                         {}};
        if (columnsSampled) {
            const int32_t columns = columnStep;
            const int32_t firstColumn =
                area.left + int32_t(((int64_t(columnPhase) - area.left) % columns + columns) % columns);
            if (firstColumn >= area.left + area.width) return;
            const int32_t count = (area.left + area.width - 1 - firstColumn) / columns + 1;
            const int32_t bandTop = area.top + band.top;
            const int32_t bandBottom = bandTop + band.height;
            const int32_t offset = int32_t(((int64_t(rowPhase) - bandTop) % step + step) % step);
            for (int32_t y = bandTop + offset; y < bandBottom; y += step) {
                if (packed)
                    renderSampledRow(state, jobs, y, firstColumn, columns, count,
                                     packedOrigin.x + int32_t((int64_t(firstColumn) - columnPhase) / columns),
                                     packedOrigin.y + int32_t((int64_t(y) - rowPhase) / step), 1);
                else
                    renderSampledRow(state, jobs, y, firstColumn, columns, count,
                                     destX + (firstColumn - area.left), destY + (y - area.top), columns);
            }
            return;
        }
        if (step > 1) {
            const int32_t bandTop = area.top + band.top;
            const int32_t bandBottom = bandTop + band.height;
            const int32_t offset = int32_t(((int64_t(rowPhase) - bandTop) % step + step) % step);
            for (int32_t y = bandTop + offset; y < bandBottom; y += step)
                renderArea(state, jobs, TRectangle::fromValues(area.left, y, area.width, 1), destX,
                           destY + (y - area.top));
            return;
        }
        // Every row of the result depends only on the same row of the
        // layers, so a band is composed in slices of rows small enough for
        // the destination rows to stay in the processor's cache while every
        // layer is laid onto them.
        const int32_t sliceRows = std::max<int32_t>(4, kSlicePixels / std::max(1, area.width));
        for (int32_t top = band.top; top < band.top + band.height; top += sliceRows) {
            const int32_t rows = std::min(sliceRows, band.top + band.height - top);
            renderArea(state, jobs, TRectangle::fromValues(area.left, area.top + top, area.width, rows),
                       destX, destY + top);
        }
    };
    if (bands.size() == 1) {
        renderBand(0);
        return;
    }
    // Every band is joined before render returns, also when one of them
    // throws; the first exception then reaches the caller.
    TMultiThreadingUtils::runBands(bands.size(), renderBand);
}

std::vector<TLayerRenderer::TLayerJob> TLayerRenderer::prepareLayers() const {
    std::vector<TProjectLayer*> layers;
    if (preselectedLayer != nullptr && layerSelection == TFrameLayerSelection::flsPredefined) {
        layers.push_back(preselectedLayer);
    } else {
        const TPlaneTypeSet visible = FLayerStack.getVisiblePlanes();
        const bool onePlaneShown = FLayerStack.getEnabledPlanes().contains(kAlpha) &&
                                   (visible.contains(kColor) != visible.contains(kAlpha));
        for (const auto& owned : FLayerStack.getLayers()) {
            TProjectLayer* layer = owned.get();
            if (onePlaneShown && !layer->isActive()) continue;
            if (layerSelection == TFrameLayerSelection::flsCurrent && !layer->isActive()) continue;
            if (layerSelection == TFrameLayerSelection::flsVisible && !layer->isEffectivelyVisible())
                continue;
            layers.push_back(layer);
        }
    }
    const bool effectsShown = FLayerStack.getVisiblePlanes() == FLayerStack.getEnabledPlanes();
    std::vector<TLayerJob> jobs;
    jobs.reserve(layers.size());
    for (TProjectLayer* layer : layers) {
        TLayerJob job;
        job.layer = layer;
        job.blendMode = findLayerBlendMode(layer->getBlendModeId());
        job.opacity = layer->calculateEffectiveOpacity();
        job.transparentColor = layer->getTransparentColor();
        job.isActive = layer == FLayerStack.getActiveLayer();
        if (layer->supportsEffects() && effectsShown && layer->getEffectStack()->getEnableEffects() &&
            layer->getEffectStack()->isAnyEffectEnabled()) {
            job.effects = layer->getEffectStack()->getEnabledEffectRenderers();
            for (TLayerEffectRenderer* effect : job.effects) {
                if (effect->isSkipLayerRendering()) job.skipPixels = true;
                // Whatever an effect keeps between calls is made here, on
                // the calling thread, never inside a band.
                effect->prepareApplication(frameIndex, renderDepth);
            }
        }
        if (!job.skipPixels && layer->hasFrames()) {
            const TFramePlanes& planes = *layer->getFramePlanes();
            if (const TFrame* color = planes.getFrame(kColor, frameIndex)) {
                job.rowSource = std::make_unique<TFrameRowSource>();
                const TFrame* alpha = planes.getFrame(kAlpha, frameIndex);
                const TPlanePixels alphaPixels = alpha != nullptr ? planeOf(*alpha) : TPlanePixels{};
                job.rowSource->prepare(planeOf(*color), alpha != nullptr ? &alphaPixels : nullptr,
                                       *color->getRgbTablePtr(), job.transparentColor,
                                       FLayerStack.getEnabledPlanes().contains(kAlpha),
                                       FLayerStack.getVisiblePlanes());
            }
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

TPixelARGB TLayerRenderer::backgroundPixel() const {
    switch (FLayerStack.backGroundMode) {
    case TLayerBackgroundMode::lbmColor:
        return TPixelARGB(0xFF000000u | (FLayerStack.backgroundColor & 0x00FFFFFFu));
    case TLayerBackgroundMode::lbmPaletteIndex: {
        const TProjectLayer* layer = FLayerStack.getActiveLayerWithFrames();
        const TRGBTable8* table = layer != nullptr ? layer->getFramePlanes()->getRootRGBTablePtr() : nullptr;
        if (table == nullptr) return TPixelARGB(0xFF000000u);
        const TRGBTableEntry& e = (*table)[FLayerStack.backgroundColorIndex & 0xFF];
        return TPixelARGB::fromChannels(255, e.red, e.green, e.blue);
    }
    case TLayerBackgroundMode::lbmTransparencyPattern:
    default:
        return TPixelARGB(0x00FFFFFFu);
    }
}

void TLayerRenderer::renderArea(TBandState& band, const std::vector<TLayerJob>& jobs,
                                const TRectangle& inArea, int32_t dx, int32_t dy) const {
    if (frameIndex < 0) return;
    TRectangle area = inArea;
    area.clip(FLayerStack.getSizeAsRectangle());
    if (area.isEmpty()) return;
    if (!additive)
        band.destination.fill(TRectangle::fromValues(dx, dy, area.width, area.height), backgroundPixel());
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
        drawLayer(band, *it, area, dx, dy);
}

bool TLayerRenderer::packedFits(const TRectangle& area) const {
    const int32_t n = columnStep;
    if (packedDestination == nullptr || n < 2 || rowStep != n || area.isEmpty()) return false;
    const TMemory* memory = packedDestination->getMemory();
    const int32_t width = packedDestination->getWidth();
    const int32_t height = packedDestination->getHeight();
    if (memory == nullptr || memory->getPointer() == nullptr ||
        packedDestination->getScanlineByteSize() != width * 4 ||
        memory->getSize() < int64_t(width) * 4 * height)
        return false;
    // The first and last sampled column and row of the area, where it has any.
    auto firstOf = [n](int64_t from, int64_t phase) { return from + ((phase - from) % n + n) % n; };
    const int64_t left = firstOf(area.left, columnPhase);
    const int64_t top = firstOf(area.top, rowPhase);
    const int64_t right = int64_t(area.left) + area.width - 1;
    const int64_t bottom = int64_t(area.top) + area.height - 1;
    if (left > right || top > bottom) return true;
    auto packedColumn = [&](int64_t x) { return packedOrigin.x + (x - columnPhase) / n; };
    auto packedRow = [&](int64_t y) { return packedOrigin.y + (y - rowPhase) / n; };
    const int64_t lastColumn = left + (right - left) / n * n;
    const int64_t lastRow = top + (bottom - top) / n * n;
    return packedColumn(left) >= 0 && packedRow(top) >= 0 && packedColumn(lastColumn) < width &&
           packedRow(lastRow) < height;
}

void TLayerRenderer::renderSampledRow(TBandState& band, const std::vector<TLayerJob>& jobs, int32_t y,
                                      int32_t firstColumn, int32_t step, int32_t count, int32_t dx,
                                      int32_t dy, int32_t outStep) const {
    // Every column between the first and the last, where the sampled ones
    // cannot be reached directly. Packed output has no room for them: its
    // place was checked before, and only a failed allocation gets here.
    auto composeWholeRun = [&] {
        if (outStep != step) throw std::bad_alloc();
        renderArea(band, jobs, TRectangle::fromValues(firstColumn, y, (count - 1) * step + 1, 1), dx, dy);
    };
    TMemory* memory = band.destination.getMemory();
    const int32_t rowBytes = band.destination.getScanlineByteSize();
    if (memory == nullptr || memory->getPointer() == nullptr || rowBytes != band.destination.getWidth() * 4 ||
        memory->getSize() < int64_t(rowBytes) * band.destination.getHeight() || dx < 0 || dy < 0 ||
        dy >= band.destination.getHeight() ||
        int64_t(dx) + int64_t(count - 1) * outStep >= band.destination.getWidth()) {
        composeWholeRun();
        return;
    }
    TBaseBitmap& row = band.sampled;
    if ((row.getWidth() != count || row.getHeight() != 1) && !row.resize(count, 1)) {
        composeWholeRun();
        return;
    }
    if (band.sampledColor.size() < size_t(count)) {
        band.sampledColor.resize(size_t(count));
        band.sampledAlpha.resize(size_t(count));
    }
    if (band.sampledSources.size() < jobs.size()) band.sampledSources.resize(jobs.size());
    auto* out = reinterpret_cast<uint32_t*>(memory->getPointer() + size_t(dy) * size_t(rowBytes)) + dx;
    auto* composed = reinterpret_cast<uint32_t*>(row.getMemory()->getPointer());
    if (additive) {
        for (int32_t k = 0; k < count; ++k)
            composed[k] = out[size_t(k) * size_t(outStep)];
    } else {
        fillPixelRow(composed, count, backgroundPixel().value);
    }
    const bool alphaEnabled = FLayerStack.getEnabledPlanes().contains(kAlpha);
    const TPlaneTypeSet visible = FLayerStack.getVisiblePlanes();
    uint8_t* colors = band.sampledColor.data();
    uint8_t* alphas = band.sampledAlpha.data();
    for (size_t j = jobs.size(); j-- > 0;) {
        const TLayerJob& job = jobs[j];
        if (job.skipPixels || !job.layer->hasFrames()) continue;
        const TFramePlanes& planes = *job.layer->getFramePlanes();
        const TFrame* color = planes.getFrame(kColor, frameIndex);
        if (color == nullptr || color->Picture.getPointer() == nullptr || y >= color->getHeight() ||
            firstColumn >= color->getWidth())
            continue;
        const TFrame* alpha = planes.getFrame(kAlpha, frameIndex);
        if (alpha != nullptr && alpha->Picture.getPointer() == nullptr) alpha = nullptr;
        // The sampled columns that lie inside the frame.
        const int32_t n = std::min(count, (color->getWidth() - 1 - firstColumn) / step + 1);
        const size_t start = size_t(y) * size_t(color->getWidth()) + size_t(firstColumn);
        const uint8_t* colorRow = color->Picture.getPointer() + start;
        // The next sampled row of this band is asked of memory now, while
        // this one is composed.
        if (y + step < color->getHeight()) {
            const uint8_t* next = colorRow + size_t(step) * size_t(color->getWidth());
            for (size_t offset = 0; offset < size_t(n - 1) * size_t(step) + 1; offset += 64)
                __builtin_prefetch(next + offset);
        }
        gatherSampledBytes(colorRow, step, n, colors);
        if (alpha != nullptr) gatherSampledBytes(alpha->Picture.getPointer() + start, step, n, alphas);
        const TPlanePixels colorPixels{colors, n, 1, color->getRgbTablePtr()};
        const TPlanePixels alphaPixels{alphas, n, 1, alpha != nullptr ? alpha->getRgbTablePtr() : nullptr};
        const TPlanePixels* alphaPlane = alpha != nullptr ? &alphaPixels : nullptr;
        std::unique_ptr<TFrameRowSource>& source = band.sampledSources[j];
        if (!source) {
            source = std::make_unique<TFrameRowSource>();
            source->prepare(colorPixels, alphaPlane, *color->getRgbTablePtr(), job.transparentColor,
                            alphaEnabled, visible);
        }
        source->readRow(colors, alpha != nullptr ? alphas : nullptr, n);
        row.setBlendMode(job.blendMode);
        composeLayerPlanes(row, band.rows, 0, 0, TRectangle::fromValues(0, 0, n, 1), colorPixels, alphaPlane,
                           *color->getRgbTablePtr(), job.transparentColor, job.opacity, alphaEnabled, visible,
                           source->source);
        row.setBlendMode(nullptr);
    }
    if (outStep == 1) {
        std::memcpy(out, composed, size_t(count) * sizeof(uint32_t));
        return;
    }
    for (int32_t k = 0; k < count; ++k)
        out[size_t(k) * size_t(outStep)] = composed[k];
}

void TLayerRenderer::drawLayer(TBandState& band, const TLayerJob& job, const TRectangle& area, int32_t dx,
                               int32_t dy) const {
    band.destination.setBlendMode(nullptr);
    int32_t opacity = job.opacity;
    const bool onionSkinned = drawLightTable(band, job, area, dx, dy, opacity);
    if (onionSkinned && !lightTableSettings.activeFrame.show) return;

    TProjectLayer* layer = job.layer;
    applyEffects(band, job, false, area, dx, dy);
    band.destination.setBlendMode(job.blendMode);
    if (!job.skipPixels && layer->hasFrames()) {
        const TFramePlanes& planes = *layer->getFramePlanes();
        drawFrame(band, layer, planes.getFrame(kColor, frameIndex), planes.getFrame(kAlpha, frameIndex),
                  std::nullopt, job.transparentColor, opacity, area, dx, dy,
                  job.rowSource ? job.rowSource->source : nullptr);
    }
    applyEffects(band, job, true, area, dx, dy);
    if (renderElements.contains(TLayerRenderElement::lreFloatingPixels))
        for (TProjectOverlay* overlay : band.overlays)
            overlay->render(band.destination, dx, dy, 255, area, layer, frameIndex);
    if (renderElements.contains(TLayerRenderElement::lreBrushPreview) && band.brushPreview != nullptr &&
        job.isActive && layer->hasFrames()) {
        band.brushPreview->render(band.destination, dx, dy, band.brushPreviewOpacity, area, layer,
                                  frameIndex);
    }
    band.destination.setBlendMode(nullptr);
}

int32_t TLayerRenderer::calculateDeltaFrameIndex(int32_t index, int32_t delta) const {
    const int64_t n = std::max(1, FLayerStack.getFrameCount());
    const int64_t i = int64_t(index) + delta;
    if (i > n) return static_cast<int32_t>((i - 1) % n + 1);
    if (i <= 0) return static_cast<int32_t>(n - (-i) % n);
    return static_cast<int32_t>(i);
}

bool TLayerRenderer::drawLightTable(TBandState& band, const TLayerJob& job, const TRectangle& area,
                                    int32_t dx, int32_t dy, int32_t& opacity) const {
    TProjectLayer* layer = job.layer;
    if (!layer->hasFrames() || !layer->enableOnionSkin ||
        !renderElements.contains(TLayerRenderElement::lreLightTable))
        return false;
    const TLightTableSettings& lt = lightTableSettings;
    const TFramePlanes& planes = *layer->getFramePlanes();
    const int32_t rangeStart = timeLine != nullptr ? timeLine->getSelectedRangeStart() : 1;
    const int32_t rangeEnd =
        timeLine != nullptr ? timeLine->getSelectedRangeEnd() : FLayerStack.getFrameCount();
    auto isShownFrame = [&](int32_t f) {
        if (!lt.keyFramesOnly || timeLine == nullptr) return true;
        if (f < 1 || f > timeLine->getFrameCount()) return false;
        return const_cast<TTimeLine*>(timeLine)->getKeyFrame(f, false) != nullptr;
    };
    auto drawAt = [&](int32_t f, const TLightTableLayerSettingsEntry& entry, bool colorEnabled,
                      TColorBGR color) {
        drawFrame(band, nullptr, planes.getFrame(kColor, f), planes.getFrame(kAlpha, f),
                  colorEnabled ? std::optional<TColorBGR>(color) : std::nullopt, job.transparentColor,
                  entry.opacity, area, dx, dy, nullptr);
    };
    for (int32_t i = 9; i >= 0; --i) {
        const int32_t d = i + 1;
        if (lt.backwardFrames[i].show) {
            const int32_t f = calculateDeltaFrameIndex(frameIndex, -d);
            if (isShownFrame(f) && (!lt.limit || frameIndex - d >= rangeStart))
                drawAt(f, lt.backwardFrames[i], lt.backwardLayerColorEnabled, lt.backwardLayerColor);
        }
        if (lt.forwardFrames[i].show) {
            const int32_t f = calculateDeltaFrameIndex(frameIndex, d);
            if (isShownFrame(f) && (!lt.limit || frameIndex + d <= rangeEnd))
                drawAt(f, lt.forwardFrames[i], lt.forwardLayerColorEnabled, lt.forwardLayerColor);
        }
    }
    if (lt.activeFrame.show) opacity = opacity * lt.activeFrame.opacity / 100;
    return true;
}

void TLayerRenderer::drawFrame(TBandState& band, const TProjectLayer* layer, const TFrame* colorFrame,
                               const TFrame* alphaFrame, std::optional<TColorBGR> lightTableColor,
                               int32_t transparentColor, int32_t opacity, const TRectangle& area, int32_t dx,
                               int32_t dy, const TBaseBitmap* preparedSource) const {
    if (colorFrame == nullptr || area.isEmpty()) return;
    std::vector<TProjectOverlay*> replacing;
    if (layer != nullptr && renderElements.contains(TLayerRenderElement::lreFloatingPixels))
        for (TProjectOverlay* overlay : band.overlays)
            if (overlay->replacesLayerPixels(layer)) replacing.push_back(overlay);
    if (layer != nullptr && band.brushPreview != nullptr &&
        renderElements.contains(TLayerRenderElement::lreFloatingPixels) &&
        band.brushPreview->replacesLayerPixels(layer))
        replacing.insert(replacing.begin(), band.brushPreview);

    TRGBTable8 table = *colorFrame->getRgbTablePtr();
    if (lightTableColor) {
        const uint32_t red = lightTableColor->value & 0xFFu;
        const uint32_t green = (lightTableColor->value >> 8) & 0xFFu;
        const uint32_t blue = (lightTableColor->value >> 16) & 0xFFu;
        for (TRGBTableEntry& e : table) {
            if (lightTableSettings.tint) {
                const uint32_t gray = (uint32_t(e.red) + e.green + e.blue) / 3;
                e.red = static_cast<uint8_t>(gray * red >> 8);
                e.green = static_cast<uint8_t>(gray * green >> 8);
                e.blue = static_cast<uint8_t>(gray * blue >> 8);
            } else {
                e.red = static_cast<uint8_t>(red);
                e.green = static_cast<uint8_t>(green);
                e.blue = static_cast<uint8_t>(blue);
            }
        }
    }

    if (!replacing.empty()) {
        TBaseBitmap& scratch = band.scratch;
        if (scratch.getWidth() < area.width || scratch.getHeight() < area.height) {
            // Grown to the larger size in each direction, never shrunk.
            if (!scratch.resize(std::max(scratch.getWidth(), area.width),
                                std::max(scratch.getHeight(), area.height)))
                return;
        }
        scratch.setPixels(0, 0, area.width, area.height, band.destination, dx, dy);
    }
    const TPlanePixels alphaPixels = alphaFrame != nullptr ? planeOf(*alphaFrame) : TPlanePixels{};
    composeLayerPlanes(band.destination, band.rows, dx, dy, area, planeOf(*colorFrame),
                       alphaFrame != nullptr ? &alphaPixels : nullptr, table, transparentColor, opacity,
                       FLayerStack.getEnabledPlanes().contains(kAlpha), FLayerStack.getVisiblePlanes(),
                       preparedSource);
    restoreReplacedAreas(band, replacing, area, dx, dy);
}

void TLayerRenderer::restoreReplacedAreas(TBandState& band, const std::vector<TProjectOverlay*>& replacing,
                                          const TRectangle& area, int32_t dx, int32_t dy) const {
    for (TProjectOverlay* overlay : replacing) {
        const std::unique_ptr<TRectangleList> areas = overlay->getRenderAreas();
        for (int32_t i = 0; i < areas->getCount(); ++i) {
            TRectangle part = area;
            part.clip(areas->get(i));
            if (part.isEmpty()) continue;
            band.destination.setPixels(dx + part.left - area.left, dy + part.top - area.top, part.width,
                                       part.height, band.scratch, part.left - area.left, part.top - area.top);
        }
    }
}

void TLayerRenderer::applyEffects(TBandState& band, const TLayerJob& job, bool topLevel,
                                  const TRectangle& area, int32_t dx, int32_t dy) const {
    for (auto it = job.effects.rbegin(); it != job.effects.rend(); ++it)
        if ((*it)->isTopLevel() == topLevel)
            (*it)->applyEffect(band.destination, dx, dy, area, frameIndex, true, renderDepth);
}

} // namespace qv
