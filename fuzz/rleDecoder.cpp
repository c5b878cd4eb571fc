// Decodes arbitrary bytes as run-length packets into a bounded target (with a
// guard zone that must stay untouched), and checks that packing the same
// bytes and unpacking them gives them back.
#include "core/apRleCompression.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int64_t targetLength = data[0] * 37;
    std::vector<uint8_t> target(static_cast<size_t>(targetLength) + 64, 0xA5);
    const int64_t written =
        qv::rleDecompress(data + 1, static_cast<int64_t>(size - 1), target.data(), targetLength);
    if (written < 0 || written > targetLength) __builtin_trap();
    for (size_t i = static_cast<size_t>(targetLength); i < target.size(); ++i)
        if (target[i] != 0xA5) __builtin_trap();

    std::unique_ptr<uint8_t[]> packed;
    const int64_t packedLength = qv::rleCompress(data, static_cast<int64_t>(size), packed);
    if (!packed || packedLength > qv::rleMaxPackedLength(static_cast<int64_t>(size))) __builtin_trap();
    std::vector<uint8_t> back(size);
    if (qv::rleDecompress(packed.get(), packedLength, back.data(), static_cast<int64_t>(size)) !=
            static_cast<int64_t>(size) ||
        std::memcmp(back.data(), data, size) != 0)
        __builtin_trap();
    return 0;
}
