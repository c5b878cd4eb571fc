#pragma once

#include <cstdint>
#include <functional>

namespace qv {

// Standard reflected CRC-32 (polynomial EDB88320, preset FFFFFFFF, final
// complement), the same value zlib's crc32 gives.

// CRC-32 of `length` bytes; 0 when `length` is not positive.
uint32_t getBufferCrc(const void* data, int32_t length);

// A stream reader hands out one piece per call: it fills in `data` and
// `count` and answers whether more pieces follow. The piece delivered with
// the answer false is hashed too.
using TCrcStreamReader = std::function<bool(const void*& data, int32_t& count)>;

// CRC-32 over all pieces a reader delivers, the register running on across
// pieces. Pieces with a count that is not positive add nothing.
uint32_t getStreamCrc(const TCrcStreamReader& reader);

} // namespace qv
