/*
 * Computes a table-driven CRC-32 over one buffer or over pieces handed out by a reader callback.
 */
#include "core/suCRC32.h"

#include <array>

namespace qv {

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();
// Checks two table entries at compile time, so a changed table generator fails the build.
static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du);

uint32_t updateCrc(uint32_t crc, const void* data, int32_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < length; ++i)
        crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

} // namespace

uint32_t getBufferCrc(const void* data, int32_t length) {
    if (length <= 0 || data == nullptr) return 0;
    return ~updateCrc(0xFFFFFFFFu, data, length);
}

uint32_t getStreamCrc(const TCrcStreamReader& reader) {
    uint32_t crc = 0xFFFFFFFFu;
    bool more = true;
    while (more) {
        const void* data = nullptr;
        int32_t count = 0;
        // The loop calls the reader at least once and also hashes the piece returned together with
        // false.
        more = reader(data, count);
        if (data != nullptr && count > 0) crc = updateCrc(crc, data, count);
    }
    return ~crc;
}

} // namespace qv
