/*
 * Tests TMemory, a byte block with bounds-checked accessors, together with its static byte loops
 * on plain pointers. Resize allocates the requested size plus eight zeroed spare bytes, and
 * getSize reports the total. The block is zero-filled unless nbForOverwrite is passed, it is kept
 * as is when the size does not change, and a failed Resize leaves the object with no block.
 * Instance reads and writes inside [0, getSize()) succeed. Accesses that start outside that range,
 * or fixed-width ones that do not fit, are ignored, while byte-run copies are clipped at the end.
 */
#include "core/apMemory.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using qv::TMemory;

namespace {

// Copies raw bytes into a string so whole ranges can be compared at once, including zero bytes. It
// does no bounds check, so callers stay inside the block.
std::string bytesOf(const TMemory& m, intptr_t from, intptr_t count) {
    return std::string(reinterpret_cast<const char*>(m.getPointer() + from), static_cast<size_t>(count));
}

} // namespace

// Without a block, getters return null or 0, and every setter call below does nothing instead of
// touching memory.
TEST(TMemory, emptyBlockHoldsNothing) {
    TMemory m;
    EXPECT_EQ(m.getPointer(), nullptr);
    EXPECT_EQ(m.getSize(), 0);
    EXPECT_EQ(m.getCachedHash(), 0u);
    EXPECT_EQ(m.getPointer(5), nullptr);
    EXPECT_EQ(m.getByte(0), 0);
    m.setByte(1, 0); // ignored, no block
    m.setBytes("abc", 0, 3);
    m.fillDword(0, 1, 1);
}

TEST(TMemory, resizeAddsEightZeroedSpareBytes) {
    TMemory m;
    // Even a size of 0 allocates the eight spare bytes.
    ASSERT_TRUE(m.Resize(0));
    EXPECT_EQ(m.getSize(), 8);
    ASSERT_TRUE(m.Resize(100));
    EXPECT_EQ(m.getSize(), 108);
    for (intptr_t i = 0; i < m.getSize(); ++i)
        ASSERT_EQ(m.getPointer()[i], 0) << i;
}

TEST(TMemory, resizeToSameSizeKeepsContents) {
    TMemory m;
    ASSERT_TRUE(m.Resize(16));
    m.setByte(0x5A, 3);
    uint8_t* before = m.getPointer();
    // The same size keeps both the pointer and the contents.
    ASSERT_TRUE(m.Resize(16));
    EXPECT_EQ(m.getPointer(), before);
    EXPECT_EQ(m.getByte(3), 0x5A);
    // A different size gives a fresh zero-filled block, and the old contents are not carried over.
    ASSERT_TRUE(m.Resize(17));
    EXPECT_EQ(m.getSize(), 25);
    EXPECT_EQ(m.getByte(3), 0); // fresh block, zero-filled
}

// A block for overwrite is not cleared, but its spare bytes are, even when
// the allocator hands back memory another block left dirty: hashes and
// whole-block fills see the same spare bytes as with a zero-filled block.
TEST(TMemory, resizeForOverwriteClearsTheSpareBytes) {
    // The sizes range from empty to one megabyte.
    for (const intptr_t size : {intptr_t{0}, intptr_t{1}, intptr_t{100}, intptr_t{4096}, intptr_t{1} << 20}) {
        SCOPED_TRACE(size);
        {
            // This block is filled with 0xAB and freed before m is allocated, so the allocator may
            // hand that dirty memory back.
            TMemory dirty;
            ASSERT_TRUE(dirty.Resize(size));
            std::memset(dirty.getPointer(), 0xAB, static_cast<size_t>(dirty.getSize()));
        }
        TMemory m;
        ASSERT_TRUE(m.Resize(size, qv::TNewBlock::nbForOverwrite));
        ASSERT_EQ(m.getSize(), size + 8);
        for (intptr_t i = size; i < m.getSize(); ++i)
            ASSERT_EQ(m.getPointer()[i], 0) << i;
        // Written in full, it equals a zero-filled block written the same way.
        std::memset(m.getPointer(), 0x11, static_cast<size_t>(size));
        TMemory cleared;
        ASSERT_TRUE(cleared.Resize(size));
        std::memset(cleared.getPointer(), 0x11, static_cast<size_t>(size));
        // Hashing with true covers the spare bytes too, so the hashes only match if those bytes
        // are zero in both blocks.
        EXPECT_EQ(m.getHash(true), cleared.getHash(true));
        // The same size keeps the block and its contents, as Resize does.
        uint8_t* before = m.getPointer();
        ASSERT_TRUE(m.Resize(size, qv::TNewBlock::nbForOverwrite));
        EXPECT_EQ(m.getPointer(), before);
        if (size > 0) {
            EXPECT_EQ(m.getPointer()[0], 0x11);
        }
    }
    TMemory m;
    // A failed Resize leaves size 0 and a null pointer.
    EXPECT_FALSE(m.Resize(-1, qv::TNewBlock::nbForOverwrite));
    EXPECT_EQ(m.getSize(), 0);
    EXPECT_FALSE(m.Resize(INTPTR_MAX, qv::TNewBlock::nbForOverwrite));
    EXPECT_EQ(m.getPointer(), nullptr);
}

TEST(TMemory, resizeRefusesImpossibleSizes) {
    TMemory m;
    ASSERT_TRUE(m.Resize(10));
    EXPECT_FALSE(m.Resize(-1));
    // Failure also frees the block that was already held, and a later valid Resize still works.
    EXPECT_EQ(m.getPointer(), nullptr);
    EXPECT_EQ(m.getSize(), 0);
    EXPECT_FALSE(m.Resize(INTPTR_MAX));
    EXPECT_EQ(m.getSize(), 0);
    EXPECT_TRUE(m.Resize(1));
    EXPECT_EQ(m.getSize(), 9);
}

TEST(TMemory, takesOwnershipOfAHandedBlock) {
    void* block = std::malloc(12);
    std::memset(block, 7, 12);
    // The handed block is adopted at exactly its given size, with no spare bytes added.
    TMemory m(block, 12);
    EXPECT_EQ(m.getPointer(), block);
    EXPECT_EQ(m.getSize(), 12);
    EXPECT_EQ(m.getByte(11), 7);
    // Moving transfers the block and leaves the source with a null pointer, so only one object
    // owns it.
    TMemory moved(std::move(m));
    EXPECT_EQ(m.getPointer(), nullptr);
    EXPECT_EQ(moved.getSize(), 12);
}

TEST(TMemory, dwordAndByteAccessRespectBounds) {
    TMemory m;
    // Eight requested bytes plus eight spare bytes make 16.
    ASSERT_TRUE(m.Resize(8)); // 16 bytes
    m.setDWord(0x11223344u, m.getSize() - 4);
    // The dword is stored in little-endian memory order.
    EXPECT_EQ(bytesOf(m, 12, 4), std::string("\x44\x33\x22\x11", 4));
    // A dword that would run past the end, or that starts before 0, is dropped entirely, not
    // written in part, so bytes 11 and 15 are unchanged.
    m.setDWord(0xFFFFFFFFu, m.getSize() - 3);
    m.setDWord(0xFFFFFFFFu, -1);
    EXPECT_EQ(m.getByte(m.getSize() - 1), 0x11);
    EXPECT_EQ(m.getByte(11), 0);

    uint32_t v = 0xDEADBEEF;
    // An out-of-range read leaves the destination untouched.
    m.getDWord(&v, m.getSize() - 3);
    EXPECT_EQ(v, 0xDEADBEEFu);
    m.getDWord(&v, m.getSize() - 4);
    EXPECT_EQ(v, 0x11223344u);

    // Offsets equal to the size, or below 0, are ignored by setByte and read as 0 by getByte.
    m.setByte(9, m.getSize());
    m.setByte(9, -1);
    EXPECT_EQ(m.getByte(m.getSize()), 0);
    EXPECT_EQ(m.getByte(-1), 0);
    m.setByte(9, 0);
    EXPECT_EQ(m.getByte(0), 9);
}

TEST(TMemory, blockCopiesAreClippedToTheBlock) {
    TMemory m;
    // Two requested bytes plus eight spare bytes make 10.
    ASSERT_TRUE(m.Resize(2)); // 10 bytes
    const char src[] = "ABCDEFGHIJKLMNOP";
    // Sixteen bytes written at offset 6 are clipped to the 4 that fit, giving ABCD in bytes 6 to
    // 9.
    m.setBytes(src, 6, 16);
    EXPECT_EQ(bytesOf(m, 0, 10), std::string("\0\0\0\0\0\0ABCD", 10));
    // A negative offset drops the whole copy instead of shifting it, so byte 0 stays 0.
    m.setBytes(src, -1, 5);
    EXPECT_EQ(m.getByte(0), 0);
    m.setBytes(src, 10, 5); // at the end: nothing
    m.setBytes(src, 0, 0);

    char out[16];
    std::memset(out, '.', sizeof out);
    // Only the 3 bytes from offset 7 to the end are read; the rest of out keeps its dots.
    m.getBytes(out, 7, 10);
    EXPECT_EQ(std::string(out, 5), "BCD..");
    // A negative offset reads nothing, so out[0] keeps the B from the previous read.
    m.getBytes(out, -2, 3);
    EXPECT_EQ(out[0], 'B');
}

TEST(TMemory, maskedCopiesPickBytesByMaskAndExclusion) {
    const uint8_t src[5] = {1, 2, 3, 2, 5};
    const uint8_t mask[5] = {0, 1, 1, 0, 9};
    struct Case {
        const char* name;
        void (*apply)(TMemory&, const uint8_t*, const uint8_t*);
        std::vector<uint8_t> expected;
    };
    // Each case copies 5 bytes to offset 1 of a block pre-filled with 0xEE. Exclude skips source
    // bytes equal to 2. Mask copies where the mask is nonzero, and the replacement variant writes
    // 7 where it is zero. MaskExclude additionally skips source bytes equal to 3, and inverseMask
    // copies only where the mask is zero.
    const Case cases[] = {
        {"exclude",
         [](TMemory& m, const uint8_t* s, const uint8_t*) { m.setBytesExclude(s, 1, 5, 2); },
         {0xEE, 1, 0xEE, 3, 0xEE, 5}},
        {"mask",
         [](TMemory& m, const uint8_t* s, const uint8_t* k) { m.setBytesMask(1, s, k, 5); },
         {0xEE, 0xEE, 2, 3, 0xEE, 5}},
        {"mask+replacement",
         [](TMemory& m, const uint8_t* s, const uint8_t* k) { m.setBytesMask(1, s, k, 5, 7); },
         {0xEE, 7, 2, 3, 7, 5}},
        {"maskExclude",
         [](TMemory& m, const uint8_t* s, const uint8_t* k) { m.setBytesMaskExclude(1, s, k, 5, 3); },
         {0xEE, 0xEE, 2, 0xEE, 0xEE, 5}},
        {"inverseMask",
         [](TMemory& m, const uint8_t* s, const uint8_t* k) { m.setBytesInverseMask(1, s, k, 5); },
         {0xEE, 1, 0xEE, 0xEE, 2, 0xEE}},
    };
    for (const Case& c : cases) {
        TMemory m;
        ASSERT_TRUE(m.Resize(0));
        // Only the 8 spare bytes exist, and 0xEE marks the bytes no copy touched.
        std::memset(m.getPointer(), 0xEE, 8);
        c.apply(m, src, mask);
        EXPECT_EQ(std::vector<uint8_t>(m.getPointer(), m.getPointer() + 6), c.expected) << c.name;
    }
    // Clipped at the end of the block as the plain copy is.
    TMemory m;
    ASSERT_TRUE(m.Resize(0));
    // At offset 6 only 2 bytes fit: mask 0 writes the replacement 7, and mask 1 copies source byte
    // 2.
    m.setBytesMask(6, src, mask, 5, 7);
    EXPECT_EQ(m.getByte(6), 7);
    EXPECT_EQ(m.getByte(7), 2);
}

TEST(TMemory, stridedCopiesWalkAColumnAndStopAtTheEnd) {
    TMemory m;
    ASSERT_TRUE(m.Resize(4)); // 12 bytes as 3 rows of 4
    for (int i = 0; i < 12; ++i)
        m.setByte(static_cast<uint8_t>(i), i);
    uint8_t col[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // Reading from offset 1 with step 4 takes bytes 1, 5 and 9; the next offset, 13, is past the
    // end, so the read stops there and the last two entries keep 0xAA.
    m.getBytesStep(col, 1, 5, 4);
    EXPECT_EQ(std::vector<uint8_t>(col, col + 5), (std::vector<uint8_t>{1, 5, 9, 0xAA, 0xAA}));

    const uint8_t put[5] = {20, 21, 22, 23, 24};
    // The write mirrors the read: bytes 3, 7 and 11 are written, and the remaining source bytes
    // are not used.
    m.setBytesStep(put, 3, 5, 4);
    EXPECT_EQ(m.getByte(3), 20);
    EXPECT_EQ(m.getByte(7), 21);
    EXPECT_EQ(m.getByte(11), 22);

    m.getBytesStep(col, 12, 1, 4); // offset past the end: nothing
    EXPECT_EQ(col[0], 1);
    // A backward step stops at the start of the block.
    uint8_t back[4] = {0, 0, 0, 0};
    // From offset 5 with step -4 the read takes bytes 5 and 1; the next offset, -3, ends it.
    m.getBytesStep(back, 5, 4, -4);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{5, 1, 0, 0}));
}

TEST(TMemory, instanceDwordFillIsCutToTheBlock) {
    TMemory m;
    ASSERT_TRUE(m.Resize(2)); // 10 bytes
    // The instance form takes the offset before the value. Of the 5 dwords only the 2 whole ones
    // that fit are written, bytes 1 to 8, and byte 9 stays 0.
    m.fillDword(1, 0x04030201u, 5);
    EXPECT_EQ(bytesOf(m, 0, 10), std::string("\0\1\2\3\4\1\2\3\4\0", 10));
    // The run at -4 is dropped, and so is the one at 8, because no whole dword fits from there in
    // 10 bytes.
    m.fillDword(-4, 0xFFFFFFFFu, 2);
    m.fillDword(8, 0xFFFFFFFFu, 2);
    EXPECT_EQ(bytesOf(m, 0, 10), std::string("\0\1\2\3\4\1\2\3\4\0", 10));
}

TEST(TMemory, byteLoopsOnPlainPointers) {
    uint8_t d[6] = {1, 2, 1, 3, 1, 4};
    // Every byte equal to 1 becomes 9, and every other byte becomes 0.
    TMemory::replace(d, 6, 1, 9, 0);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 6), (std::vector<uint8_t>{9, 0, 9, 0, 9, 0}));

    const uint8_t s[4] = {5, 6, 5, 7};
    uint8_t t[4] = {0, 0, 0, 0};
    // The target gets 1 where the source is 5 and 0 elsewhere.
    TMemory::replace(s, t, 4, 5, 1);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
    // inverseReplace writes 2 only where the source is not 5, and the 1s already in the target
    // stay.
    TMemory::inverseReplace(s, t, 4, 5, 2);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 4), (std::vector<uint8_t>{1, 2, 1, 2}));

    const uint8_t mask[4] = {0, 3, 0, 3};
    uint8_t c[4] = {0, 0, 0, 0};
    // Positions 0 and 2, where the mask is 0, receive the source byte 5; the positions where the
    // mask is 3 keep 0.
    TMemory::copyMasked(s, c, mask, 3, 4);
    EXPECT_EQ(std::vector<uint8_t>(c, c + 4), (std::vector<uint8_t>{5, 0, 5, 0}));

    uint8_t x[3] = {0xF0, 0x0F, 0xFF};
    const uint8_t y[3] = {0xFF, 0xFF, 0x0F};
    // binXor xors y into x in place.
    TMemory::binXor(x, y, 3);
    EXPECT_EQ(std::vector<uint8_t>(x, x + 3), (std::vector<uint8_t>{0x0F, 0xF0, 0xF0}));
    EXPECT_TRUE(TMemory::compareMemory(x, x, 3));
    EXPECT_FALSE(TMemory::compareMemory(x, y, 3));
    EXPECT_EQ(TMemory::addToPointer(x, 2), x + 2);
}

TEST(TMemory, fillByteFillsExactlyCountBytes) {
    // Counts 6 and 8 check that the fill stops after exactly count bytes.
    for (int count : {6, 8}) {
        uint8_t buf[12];
        std::memset(buf, 0, sizeof buf);
        TMemory::fillByte(buf, 2, 0xAB, count);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(buf[i], (i >= 2 && i < 2 + count) ? 0xAB : 0) << count << " " << i;
    }
    uint8_t dw[12] = {};
    // The static form takes the pointer, the byte offset, the value and the count, and stores the
    // value in little-endian order.
    TMemory::fillDword(dw, 2, 0x01020304u, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dw), 12), std::string("\0\0\4\3\2\1\4\3\2\1\0\0", 12));
}

TEST(TMemory, flipReversesBytes) {
    struct Case {
        std::string in, out;
    };
    // The cases cover odd and even lengths and the empty string.
    for (const Case& c : {Case{"A", "A"}, Case{"ABCD", "DCBA"}, Case{"ABCDE", "EDCBA"}, Case{"", ""}}) {
        std::string s = c.in;
        TMemory::flip(s.data(), static_cast<intptr_t>(s.size()));
        EXPECT_EQ(s, c.out);
    }
}

TEST(TMemory, availableMemoryIsReported) {
    EXPECT_GT(qv::getAvailableMemory(), 0u);
}

// The dword fill over random lengths, byte offsets and values (with equal
// and with different bytes): every dword of the run holds the value in
// memory order, and no byte before or after the run changes.
TEST(TMemoryFillDword, runsOfAnyLengthHoldTheValueAndNothingElseChanges) {
    // The fixed seed makes every round reproducible from the round number shown in a failure.
    std::mt19937 random(1024);
    for (int round = 0; round < 200; ++round) {
        // A quarter of the rounds use counts under 20, to exercise short runs; the rest go up to
        // 4999 dwords.
        const intptr_t count = random() % 4 == 0 ? intptr_t(random() % 20) : intptr_t(random() % 5000);
        // Offsets from 0 to 8 move the run across every byte alignment.
        const intptr_t offset = intptr_t(random() % 9);
        // A third of the rounds use a value made of four equal bytes, such as 0x01010101 times one
        // random byte; the others use any 32-bit value.
        const uint32_t value = random() % 3 == 0 ? 0x01010101u * (random() & 0xFF) : uint32_t(random());
        // Random bytes before and after the run reveal any write outside it.
        std::vector<uint8_t> bytes(size_t(offset + count * 4 + 8));
        for (auto& b : bytes)
            b = uint8_t(random());
        std::vector<uint8_t> expected = bytes;
        // The expected bytes are built one byte at a time in little-endian order, independently of
        // the fill under test.
        for (intptr_t i = 0; i < count * 4; ++i)
            expected[size_t(offset + i)] = uint8_t(value >> (8 * (i % 4)));
        qv::TMemory::fillDword(bytes.data(), offset, value, count);
        ASSERT_EQ(bytes, expected) << "round " << round << ": " << count << " dwords at " << offset;
    }
}
