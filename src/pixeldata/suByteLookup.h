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

// table[index] for each of the 64 bytes: two 128-entry permutations, chosen
// by each index's top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i lookup64(const TByteTable64& table,
                                                                               __m512i index) {
    const __m512i low = _mm512_permutex2var_epi8(table.part[0], index, table.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(table.part[2], index, table.part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

#else

inline bool hasByteLookup64() {
    return false;
}

#endif

} // namespace qv
