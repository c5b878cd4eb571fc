/*
 * Checks the RLE packer and unpacker against one packet format. A control byte c below 128 is
 * followed by c literal bytes, and a control byte above 128 by one byte repeated c-128 times. The
 * pack and unpack helpers wrap rleCompress and rleDecompress into vectors. referencePack restates
 * the packing rules so that rleCompress, rleCompressInto and rleCompressLimited can all be
 * compared with it byte for byte on random mixed data. The decompression tests check that the
 * target is never overrun and that malformed streams are handled.
 */
#include "core/apRleCompression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using qv::rleCompress;
using qv::rleCompressInto;
using qv::rleCompressLimited;
using qv::rleDecompress;

namespace {

// rleCompress allocates the output itself and returns the packed length; the helper copies exactly
// that many bytes.
std::vector<uint8_t> pack(const std::vector<uint8_t>& source) {
    std::unique_ptr<uint8_t[]> output;
    const int64_t length = rleCompress(source.data(), static_cast<int64_t>(source.size()), output);
    EXPECT_NE(output, nullptr);
    return std::vector<uint8_t>(output.get(), output.get() + length);
}

// The target starts at targetLength and is cut to the count rleDecompress reports, so a short
// decode shows up as a shorter vector.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& packed, size_t targetLength) {
    std::vector<uint8_t> target(targetLength);
    const int64_t written =
        rleDecompress(packed.data(), static_cast<int64_t>(packed.size()), target.data(), targetLength);
    target.resize(static_cast<size_t>(written));
    return target;
}

} // namespace

// Two equal bytes already form a run. {1,2,2,2} packs as a literal of one (1,1) followed by a run
// 128+3 = 131 of 2, and {1,1,2} packs as run 130 of 1 followed by literal 1,2.
TEST(RleCompress, packsTheDocumentedPackets) {
    struct Case {
        std::vector<uint8_t> input;
        std::vector<uint8_t> packed;
    };
    const std::vector<Case> cases = {
        {{7, 7, 7, 7, 7}, {133, 7}},
        {{1, 2, 3}, {3, 1, 2, 3}},
        {{1, 2, 2, 2}, {1, 1, 131, 2}},
        {{1, 1, 2}, {130, 1, 1, 2}},
        {{9}, {1, 9}},
        {{4, 4}, {130, 4}},
        {{1, 2, 2}, {1, 1, 130, 2}},
        {{5, 6, 6, 7}, {1, 5, 130, 6, 1, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pack(c.input), c.packed);
}

TEST(RleCompress, splitsLongRunsAt127) {
    // 130 bytes split into a full run 128+127 = 255 and the remaining 3 as 131.
    EXPECT_EQ(pack(std::vector<uint8_t>(130, 0xAB)), (std::vector<uint8_t>{255, 0xAB, 131, 0xAB}));
    EXPECT_EQ(pack(std::vector<uint8_t>(127, 0)), (std::vector<uint8_t>{255, 0}));
    // The byte after a full run starts a literal of its own.
    EXPECT_EQ(pack(std::vector<uint8_t>(128, 3)), (std::vector<uint8_t>{255, 3, 1, 3}));
}

TEST(RleCompress, splitsLiteralsAt127) {
    // i*7 mod 256 always differs from its neighbour, so the whole input is literals: 127 + 127 +
    // 46 = 300 bytes, with a control byte at offsets 0, 128 and 256, for 303 bytes in all.
    std::vector<uint8_t> input(300);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> packed = pack(input);
    ASSERT_EQ(packed.size(), 303u);
    EXPECT_EQ(packed[0], 127);
    EXPECT_EQ(packed[128], 127);
    EXPECT_EQ(packed[256], 46);
    EXPECT_EQ(unpack(packed, 300), input);
}

// Empty input still yields a buffer, with length 0.
TEST(RleCompress, emptyInputGivesABufferAndLengthZero) {
    std::unique_ptr<uint8_t[]> output;
    EXPECT_EQ(rleCompress(nullptr, 0, output), 0);
    EXPECT_NE(output, nullptr);
}

TEST(RleCompress, neverWritesControlBytesZeroOr128) {
    std::mt19937 random(11);
    std::vector<uint8_t> input(50000);
    for (auto& b : input)
        b = static_cast<uint8_t>(random() % 3);
    const std::vector<uint8_t> packed = pack(input);
    // The walk jumps over each packet: 2 bytes for a run and 1+count for a literal. A control of 0
    // or 128 would be a packet of nothing.
    for (size_t i = 0; i < packed.size();) {
        const uint8_t control = packed[i];
        ASSERT_NE(control, 0) << i;
        ASSERT_NE(control, 128) << i;
        i += control >= 128 ? 2 : 1 + control;
    }
}

TEST(RleCompress, outputThatCannotGrowGivesNoOutput) {
    // 3,000 distinct neighbours need more than the first 1,024 bytes.
    std::vector<uint8_t> input(3000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<uint8_t>(i);
    std::unique_ptr<uint8_t[]> output;
    // Limit 2000 lets the first buffer be allocated, but not grown to the size this input needs,
    // so the call returns 0 with no buffer.
    EXPECT_EQ(rleCompressLimited(input.data(), 3000, output, 2000), 0);
    EXPECT_EQ(output, nullptr);
    // No first buffer at all.
    EXPECT_EQ(rleCompressLimited(input.data(), 3000, output, 100), 0);
    EXPECT_EQ(output, nullptr);
    // With room the same data packs.
    EXPECT_GT(rleCompressLimited(input.data(), 3000, output, 4000), 3000);
    EXPECT_NE(output, nullptr);
}

TEST(RleCompress, randomDataRoundTripsWithinTwiceItsLength) {
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        const size_t length = random() % 5000;
        std::vector<uint8_t> input(length);
        // Mixed runs and noise from a small alphabet, so both packet kinds occur.
        size_t i = 0;
        while (i < length) {
            // Stretches are usually 1 to 4 long and 1 to 300 long a quarter of the time. Odd
            // rounds draw from 4 values, so runs also arise by chance.
            const size_t span = 1 + random() % (random() % 4 == 0 ? 300 : 4);
            const uint8_t value = static_cast<uint8_t>(random() % (round % 2 ? 4 : 256));
            const bool run = random() % 2 == 0;
            for (size_t k = 0; k < span && i < length; ++k, ++i)
                input[i] = run ? value : static_cast<uint8_t>(random() % (round % 2 ? 4 : 256));
        }
        const std::vector<uint8_t> packed = pack(input);
        // No packed length may exceed rleMaxPackedLength of the input length.
        ASSERT_LE(static_cast<int64_t>(packed.size()), qv::rleMaxPackedLength(static_cast<int64_t>(length)));
        ASSERT_EQ(unpack(packed, length), input) << "round " << round;
    }
}

TEST(RleDecompress, neverWritesPastTheTarget) {
    std::vector<uint8_t> target(16, 0xEE);
    const std::vector<uint8_t> run = {255, 1};
    // A 127-byte run is cut at the capacity of 10, and bytes 10..15 keep their 0xEE fill.
    EXPECT_EQ(rleDecompress(run.data(), 2, target.data(), 10), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(target[i], 1);
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ(target[i], 0xEE);

    std::vector<uint8_t> literal = {5, 1, 2, 3, 4, 5, 3, 6, 7, 8};
    std::fill(target.begin(), target.end(), 0xEE);
    // The 5-byte literal is cut at 3, and the following byte keeps its fill.
    EXPECT_EQ(rleDecompress(literal.data(), 10, target.data(), 3), 3);
    EXPECT_EQ(target[3], 0xEE);
}

TEST(RleDecompress, toleratesMalformedStreams) {
    std::vector<uint8_t> target(64, 0);
    struct Case {
        std::vector<uint8_t> source;
        int64_t written;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{133}, 0},             // lone control byte at the end
        {{1, 9, 133}, 1},       // literal, then a lone control byte
        {{10, 1, 2, 3}, 3},     // literal longer than the source
        {{0, 0, 0, 130, 4}, 2}, // zero controls are skipped
        {{128, 5, 130, 4}, 2},  // a run of nothing
    };
    // Tracing the cases: a literal claiming 10 bytes with only 3 left copies 3, zero controls are
    // skipped, and control 128 writes nothing before 130,4 writes two 4s.
    for (const Case& c : cases)
        EXPECT_EQ(rleDecompress(c.source.data(), static_cast<int64_t>(c.source.size()), target.data(), 64),
                  c.written);
}

namespace {

// The packets written straight from the rules: a run of 2 to 127 equal
// bytes where one starts, else a literal up to the next two equal bytes,
// at most 127 long.
std::vector<uint8_t> referencePack(const std::vector<uint8_t>& s) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < s.size()) {
        // k counts equal bytes from i, up to 127.
        size_t k = 1;
        while (k < 127 && i + k < s.size() && s[i + k] == s[i])
            ++k;
        if (k >= 2) {
            out.push_back(static_cast<uint8_t>(128 + k));
            out.push_back(s[i]);
            i += k;
            continue;
        }
        size_t end = i + 1;
        // The literal ends at 127 bytes, at the end of input, or just before two equal neighbours,
        // because those start the next run.
        while (end < s.size() && end - i < 127 && !(end + 1 < s.size() && s[end] == s[end + 1]))
            ++end;
        out.push_back(static_cast<uint8_t>(end - i));
        out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(i),
                   s.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return out;
}

// Stretches of runs, literals and alternating bytes of random lengths, so
// that packets end at every offset within the word-wide scans.
std::vector<uint8_t> mixedBytes(std::mt19937& random, size_t count) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        const size_t length = 1 + random() % 300;
        const uint8_t a = static_cast<uint8_t>(random() % 4), b = static_cast<uint8_t>(random());
        // Each stretch is a run of a small value, random bytes, or a and b alternating; since b
        // may equal a, the last kind can also turn into a run.
        switch (random() % 3) {
        case 0:
            bytes.insert(bytes.end(), length, a);
            break;
        case 1:
            for (size_t i = 0; i < length; ++i)
                bytes.push_back(static_cast<uint8_t>(random()));
            break;
        default:
            for (size_t i = 0; i < length; ++i)
                bytes.push_back(i % 2 ? a : b);
        }
    }
    // The final stretch usually overshoots, so the bytes are trimmed to exactly count.
    bytes.resize(count);
    return bytes;
}

} // namespace

TEST(RleCompress, everyEncoderWritesThePacketsOfTheRules) {
    std::mt19937 random(4096);
    for (int round = 0; round < 300; ++round) {
        const std::vector<uint8_t> input = mixedBytes(random, size_t(random() % 2000));
        const std::vector<uint8_t> expected = referencePack(input);
        const int64_t length = static_cast<int64_t>(input.size());
        ASSERT_EQ(pack(input), expected) << round;
        // The buffer is one byte larger than the bound, and rleCompressInto's return value sets
        // the vector's length.
        std::vector<uint8_t> into(static_cast<size_t>(qv::rleMaxPackedLength(length)) + 1);
        into.resize(static_cast<size_t>(rleCompressInto(input.data(), length, into.data())));
        ASSERT_EQ(into, expected) << round;
        // A limit that lets the buffer grow only step by step.
        std::unique_ptr<uint8_t[]> output;
        // One byte under rleCompressMemoryNeed the call may fail, returning 0, which is tolerated;
        // whenever it does pack, the bytes must match the reference.
        const int64_t limit = qv::rleCompressMemoryNeed(length) - 1;
        const int64_t limited = rleCompressLimited(input.data(), length, output, limit);
        if (limited > 0) {
            ASSERT_EQ(std::vector<uint8_t>(output.get(), output.get() + limited), expected) << round;
        }
        ASSERT_EQ(unpack(expected, input.size()), input) << round;
    }
}
