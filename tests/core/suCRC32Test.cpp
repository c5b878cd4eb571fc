/*
 * Checks the library's CRC-32 functions against zlib's crc32 as the reference: a buffer hashed at
 * once, a buffer handed over piece by piece through a callback, and the hash a memory block
 * caches, which the tests expect to cover eight bytes beyond its size and to stay unchanged until
 * a recompute is asked for.
 */
#include "core/suCRC32.h"
#include "core/apMemory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t zlibCrc(const void* data, size_t length) {
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}

// Repeatable pseudo-random bytes from a linear congruential step, keeping bits 16 to 23 of each
// state.
std::vector<uint8_t> patternBytes(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t s = 12345;
    for (auto& b : v) {
        s = s * 1103515245u + 12345u;
        b = static_cast<uint8_t>(s >> 16);
    }
    return v;
}

} // namespace

TEST(CRC32, bufferCrcEqualsZlib) {
    const std::string check = "123456789";
    EXPECT_EQ(qv::getBufferCrc(check.data(), 9), 0xCBF43926u);
    for (size_t n : {1u, 3u, 64u, 1000u, 65537u}) {
        const auto data = patternBytes(n);
        EXPECT_EQ(qv::getBufferCrc(data.data(), static_cast<int32_t>(n)), zlibCrc(data.data(), n)) << n;
    }
    const std::vector<uint8_t> zeros(33, 0), ones(33, 0xFF);
    EXPECT_EQ(qv::getBufferCrc(zeros.data(), 33), zlibCrc(zeros.data(), 33));
    EXPECT_EQ(qv::getBufferCrc(ones.data(), 33), zlibCrc(ones.data(), 33));
}

TEST(CRC32, emptyOrNegativeLengthGivesZero) {
    const char c = 'x';
    EXPECT_EQ(qv::getBufferCrc(&c, 0), 0u);
    EXPECT_EQ(qv::getBufferCrc(&c, -5), 0u);
}

TEST(CRC32, streamCrcRunsOnAcrossPiecesIncludingTheLast) {
    const auto data = patternBytes(1000);
    // Pieces of 1, 299, 0, 699 and 1 bytes, one of them empty.
    const size_t cuts[] = {0, 1, 300, 300, 999, 1000};
    size_t piece = 0;
    const uint32_t crc = qv::getStreamCrc([&](const void*& p, int32_t& count) {
        p = data.data() + cuts[piece];
        count = static_cast<int32_t>(cuts[piece + 1] - cuts[piece]);
        ++piece;
        // The fifth piece comes back with false, so the last piece must still be hashed; piece
        // ending at 5 shows the callback was not called again.
        return piece + 1 < std::size(cuts);
    });
    EXPECT_EQ(piece, std::size(cuts) - 1);
    EXPECT_EQ(crc, zlibCrc(data.data(), data.size()));
}

TEST(CRC32, memoryHashCoversSpareBytesAndIsCachedUntilReset) {
    qv::TMemory m;
    ASSERT_TRUE(m.Resize(40));
    const auto data = patternBytes(40);
    m.setBytes(data.data(), 0, 40);
    const uint32_t first = m.getHash(false);
    // Resize(40) hashes 48 bytes: the size plus eight spare bytes.
    EXPECT_EQ(first, zlibCrc(m.getPointer(), 48));
    EXPECT_EQ(m.getCachedHash(), first);

    m.setByte(0x77, 47); // a spare byte takes part in the hash
    // Without the recompute flag the cached value returns although a byte changed.
    EXPECT_EQ(m.getHash(false), first);
    const uint32_t second = m.getHash(true);
    EXPECT_NE(second, first);
    EXPECT_EQ(second, zlibCrc(m.getPointer(), 48));
    EXPECT_EQ(m.getHash(false), second);
}

TEST(CRC32, resizeKeepsTheCachedHash) {
    qv::TMemory m;
    ASSERT_TRUE(m.Resize(4));
    const uint32_t h = m.getHash(false);
    ASSERT_TRUE(m.Resize(5));
    EXPECT_EQ(m.getCachedHash(), h);
    // The cached hash survives the resize; a recompute covers 5 + 8 = 13 bytes.
    EXPECT_EQ(m.getHash(true), zlibCrc(m.getPointer(), 13));
}
