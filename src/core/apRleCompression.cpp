#include "core/apRleCompression.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

constexpr int64_t kMinGrowth = 1024;
constexpr int kMaxPacket = 127;

// The output buffer of the encoder: grows by half its capacity, at least 1,024 bytes.
struct TGrowingBuffer {
    std::unique_ptr<uint8_t[]> data;
    int64_t capacity = 0;
    int64_t limit = 0;

    bool grow(int64_t used) {
        const int64_t increase = std::max(capacity / 2, kMinGrowth);
        const int64_t newCapacity = capacity + increase;
        if (newCapacity > limit) return false;
        std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[static_cast<size_t>(newCapacity)]);
        if (!bigger) return false;
        if (used > 0) std::memcpy(bigger.get(), data.get(), static_cast<size_t>(used));
        data = std::move(bigger);
        capacity = newCapacity;
        return true;
    }
};

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

uint64_t load64(const uint8_t* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The lowest zero byte of value is flagged; higher flags may be false.
uint64_t zeroBytes(uint64_t value) {
    return (value - kOnes) & ~value & kHighs;
}

// How many bytes from source[i] on equal it, at most limit (limit >= 1).
int64_t runLength(const uint8_t* source, int64_t i, int64_t limit) {
    const uint64_t pattern = kOnes * source[i];
    int64_t k = 1;
#if defined(__SSE2__)
    const __m128i wide = _mm_set1_epi8(static_cast<char>(source[i]));
    while (k + 32 <= limit) {
        const __m128i low =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + k)), wide);
        const __m128i high =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + k + 16)), wide);
        if (_mm_movemask_epi8(_mm_and_si128(low, high)) != 0xFFFF) break;
        k += 32;
    }
    while (k + 16 <= limit) {
        const auto equal = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + k)), wide)));
        if (equal != 0xFFFFu) return k + std::countr_zero(~equal);
        k += 16;
    }
#endif
    while (k + 8 <= limit) {
        const uint64_t differing = load64(source + i + k) ^ pattern;
        if (differing) return k + (std::countr_zero(differing) >> 3);
        k += 8;
    }
    while (k < limit && source[i + k] == source[i])
        ++k;
    return k;
}

// The first j in [from, to) with source[j] == source[j + 1], else to; every
// j + 1 read lies below length.
int64_t nextPair(const uint8_t* source, int64_t from, int64_t to, int64_t length) {
    int64_t j = from;
#if defined(__SSE2__)
    while (j + 16 < length && j + 16 <= to) {
        const auto equal = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + j)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + j + 1)))));
        if (equal) return std::min(to, j + std::countr_zero(equal));
        j += 16;
    }
#endif
    while (j + 8 < length && j + 8 <= to) {
        const uint64_t equal = zeroBytes(load64(source + j) ^ load64(source + j + 1));
        if (equal) return std::min(to, j + (std::countr_zero(equal) >> 3));
        j += 8;
    }
    for (; j < to && j + 1 < length; ++j)
        if (source[j] == source[j + 1]) return j;
    return to;
}

// The capacity the growing buffer reaches at most while packing length bytes.
int64_t growingCapacityNeed(int64_t length) {
    int64_t capacity = kMinGrowth;
    while (capacity <= rleMaxPackedLength(length) + 4)
        capacity += std::max(capacity / 2, kMinGrowth);
    return capacity;
}

// The encoder over a growing buffer, for a limit too small to take the
// largest packed form at once: it fails where that growth passes the limit.
int64_t compressGrowing(const uint8_t* source, int64_t length, std::unique_ptr<uint8_t[]>& output,
                        int64_t capacityLimit) {
    output.reset();
    TGrowingBuffer buffer;
    buffer.limit = capacityLimit;
    if (!buffer.grow(0)) return 0;
    uint8_t* out = buffer.data.get();
    int64_t i = 0;
    int64_t o = 0;
    while (i < length) {
        int64_t k = 1;
        while (k < kMaxPacket && i + k < length && source[i + k] == source[i])
            ++k;
        if (o >= buffer.capacity - 4) {
            // A buffer that cannot grow gives no output at all, so that the
            // caller never takes a part of the data for the whole.
            if (!buffer.grow(o)) return 0;
            out = buffer.data.get();
        }
        if (k >= 2) {
            out[o++] = static_cast<uint8_t>(128 + k);
            out[o++] = source[i];
            i += k;
            continue;
        }
        const int64_t control = o++;
        out[o++] = source[i++];
        int m = 1;
        while (i < length && source[i - 1] != source[i] && m < kMaxPacket) {
            if (i < length - 1 && source[i] == source[i + 1]) break;
            if (o >= buffer.capacity - 2) {
                if (!buffer.grow(o)) return 0;
                out = buffer.data.get();
            }
            out[o++] = source[i++];
            ++m;
        }
        out[control] = static_cast<uint8_t>(m);
    }
    output = std::move(buffer.data);
    return o;
}

} // namespace

int64_t rleCompressInto(const uint8_t* source, int64_t length, uint8_t* target) {
    int64_t i = 0;
    int64_t o = 0;
    while (i < length) {
        // A long run is measured once and written as packets of 127 and
        // what is left; one equal byte left over starts the next packet.
        int64_t k = runLength(source, i, length - i);
        if (k >= 2) {
            const uint8_t value = source[i];
            while (k >= 2) {
                const int64_t n = std::min<int64_t>(k, kMaxPacket);
                target[o++] = static_cast<uint8_t>(128 + n);
                target[o++] = value;
                i += n;
                k -= n;
            }
            continue;
        }
        // A literal runs up to the next pair of equal bytes, which starts a run.
        const int64_t end = nextPair(source, i + 1, i + std::min<int64_t>(kMaxPacket, length - i), length);
        const int64_t m = end - i;
        target[o++] = static_cast<uint8_t>(m);
        std::memcpy(target + o, source + i, static_cast<size_t>(m));
        o += m;
        i = end;
    }
    return o;
}

int64_t rleCompressLimited(const uint8_t* source, int64_t length, std::unique_ptr<uint8_t[]>& output,
                           int64_t capacityLimit) {
    output.reset();
    const int64_t need = growingCapacityNeed(length);
    if (capacityLimit < need) return compressGrowing(source, length, output, capacityLimit);
    // With room for the largest packed form the buffer is made once.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow)
                                          uint8_t[static_cast<size_t>(rleMaxPackedLength(length) + 8)]);
    if (!buffer) return compressGrowing(source, length, output, capacityLimit);
    const int64_t packed = rleCompressInto(source, length, buffer.get());
    output = std::move(buffer);
    return packed;
}

int64_t rleCompressMemoryNeed(int64_t length) {
    return growingCapacityNeed(length);
}

int64_t rleCompress(const uint8_t* source, int64_t length, std::unique_ptr<uint8_t[]>& output) {
    return rleCompressLimited(source, length, output, std::numeric_limits<int64_t>::max());
}

int64_t rleDecompress(const uint8_t* source, int64_t sourceLength, uint8_t* target, int64_t targetLength) {
    int64_t position = 0;
    int64_t written = 0;
    // While a whole packet's worth of room (128 bytes, rounded up to words)
    // is left on both sides, packets are copied word by word; bytes written
    // past a packet's end are overwritten by the next one.
    while (position + 136 <= sourceLength && written + 136 <= targetLength) {
        const uint8_t control = source[position];
        if (control >= 128) {
            const int64_t n = control - 128;
            const uint64_t pattern = kOnes * source[position + 1];
            for (int64_t k = 0; k < n; k += 8)
                std::memcpy(target + written + k, &pattern, sizeof pattern);
            written += n;
            position += 2;
        } else {
            const int64_t n = control;
            for (int64_t k = 0; k < n; k += 8)
                std::memcpy(target + written + k, source + position + 1 + k, 8);
            written += n;
            position += 1 + n;
        }
    }
    while (position < sourceLength - 1) {
        const uint8_t control = source[position];
        if (control >= 128) {
            const int64_t n = std::min<int64_t>(control - 128, targetLength - written);
            if (n > 0) {
                std::memset(target + written, source[position + 1], static_cast<size_t>(n));
                written += n;
            }
            position += 2;
        } else {
            const int64_t available = std::min<int64_t>(control, sourceLength - position - 1);
            const int64_t n = std::min(available, targetLength - written);
            if (n > 0) {
                std::memcpy(target + written, source + position + 1, static_cast<size_t>(n));
                written += n;
            }
            position += 1 + control;
        }
    }
    return written;
}

} // namespace qv
