#pragma once

// Table lookups of 64 bytes at once for the processors that have byte
// permutations of 512-bit registers (AVX-512 VBMI). Callers check
// hasByteLookup64 once and keep a plain loop for every other processor.

#include <array>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QV_BYTE_LOOKUP_64 1
#endif

namespace qv {

#ifdef QV_BYTE_LOOKUP_64

inline bool hasByteLookup64() {
    static const bool supported = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    return supported;
}

// The 256-entry table in four registers.
struct TByteTable64 {
    __m512i part[4];
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline TByteTable64
loadByteTable64(const std::array<uint8_t, 256>& table) {
    return {{_mm512_loadu_si512(table.data()), _mm512_loadu_si512(table.data() + 64),
             _mm512_loadu_si512(table.data() + 128), _mm512_loadu_si512(table.data() + 192)}};
}

// GCC 12 warns about the undefined source register inside _mm512_shuffle_i64x2.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// 64 pixels from their four channel bytes, interleaved into B, G, R, A
// memory order: result k holds pixels 16k .. 16k + 15.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void
interleavePixels64(__m512i a, __m512i r, __m512i g, __m512i b, __m512i (&out)[4]) {
    const __m512i bgLow = _mm512_unpacklo_epi8(b, g), bgHigh = _mm512_unpackhi_epi8(b, g);
    const __m512i raLow = _mm512_unpacklo_epi8(r, a), raHigh = _mm512_unpackhi_epi8(r, a);
    // Lane k of p0 .. p3 holds pixels 16k + 0..3, 4..7, 8..11, 12..15.
    const __m512i p0 = _mm512_unpacklo_epi16(bgLow, raLow), p1 = _mm512_unpackhi_epi16(bgLow, raLow);
    const __m512i p2 = _mm512_unpacklo_epi16(bgHigh, raHigh), p3 = _mm512_unpackhi_epi16(bgHigh, raHigh);
    const __m512i t0 = _mm512_shuffle_i64x2(p0, p1, 0x44), t1 = _mm512_shuffle_i64x2(p0, p1, 0xEE);
    const __m512i t2 = _mm512_shuffle_i64x2(p2, p3, 0x44), t3 = _mm512_shuffle_i64x2(p2, p3, 0xEE);
    out[0] = _mm512_shuffle_i64x2(t0, t2, 0x88);
    out[1] = _mm512_shuffle_i64x2(t0, t2, 0xDD);
    out[2] = _mm512_shuffle_i64x2(t1, t3, 0x88);
    out[3] = _mm512_shuffle_i64x2(t1, t3, 0xDD);
}
#pragma GCC diagnostic pop

// table[index] for each of the 64 bytes: two 128-entry permutations, chosen
// by each index's top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i lookup64(const TByteTable64& table,
                                                                               __m512i index) {
    const __m512i low = _mm512_permutex2var_epi8(table.part[0], index, table.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(table.part[2], index, table.part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// The pixels 0xAARRGGBB of 64 indexes through four channel tables, in
// memory order: pixels[k] holds indexes 16k .. 16k + 15.
struct TPixels64 {
    __m512i pixels[4];
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline TPixels64
lookupPixels64(__m512i index, const TByteTable64& alpha, const TByteTable64& red, const TByteTable64& green,
               const TByteTable64& blue) {
    TPixels64 result;
    interleavePixels64(lookup64(alpha, index), lookup64(red, index), lookup64(green, index),
                       lookup64(blue, index), result.pixels);
    return result;
}

#else

inline bool hasByteLookup64() {
    return false;
}

#endif

} // namespace qv
