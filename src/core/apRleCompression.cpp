#include "core/apRleCompression.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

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

} // namespace

int64_t rleCompressLimited(const uint8_t* source, int64_t length, std::unique_ptr<uint8_t[]>& output,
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

int64_t rleCompress(const uint8_t* source, int64_t length, std::unique_ptr<uint8_t[]>& output) {
    return rleCompressLimited(source, length, output, std::numeric_limits<int64_t>::max());
}

int64_t rleDecompress(const uint8_t* source, int64_t sourceLength, uint8_t* target, int64_t targetLength) {
    int64_t position = 0;
    int64_t written = 0;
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
