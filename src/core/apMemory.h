#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// What a newly allocated block holds: zeros, or (for callers that write
// every byte before anything reads it) whatever the allocator hands out.
enum class TNewBlock { nbZeroFilled, nbForOverwrite };

// An owned raw byte block with bounded element access and copies, a cached
// CRC-32, and static byte loops on plain pointers for row work.
//
// `Resize(n)` holds n + 8 bytes: the 8 spare bytes at the end belong to the
// block for bounds checks, whole-block fills and hashing. New blocks are
// zero-filled. Other classes read the block through getPointer() and its
// byte count (spare bytes included) through getSize().
class TMemory {
public:
    TMemory() = default;
    // Takes ownership of `mem`, a block of `size` bytes from std::malloc,
    // std::calloc or std::realloc (it is released with std::free).
    TMemory(void* mem, intptr_t size);
    ~TMemory();

    TMemory(const TMemory&) = delete;
    TMemory& operator=(const TMemory&) = delete;
    TMemory(TMemory&& other) noexcept;
    TMemory& operator=(TMemory&& other) noexcept;

    // Holds NewSize + 8 zero-filled bytes; the same byte count as now keeps
    // the block and its contents. False (and an empty block) when the memory
    // cannot be had or NewSize is negative. Leaves the cached CRC alone.
    // With nbForOverwrite a new block's first NewSize bytes are not cleared
    // (the spare bytes still are): the caller writes every one of them.
    bool Resize(intptr_t NewSize, TNewBlock contents = TNewBlock::nbZeroFilled);

    // The first byte of the block; null when no block is held.
    uint8_t* getPointer() const { return FMPointer; }
    // The bytes of the block, the 8 spare bytes included; 0 when none is held.
    intptr_t getSize() const { return FSize; }
    // getPointer() + Offset without bounds check; null when no block is held.
    uint8_t* getPointer(intptr_t Offset) const;

    // The CRC-32 of all FSize bytes, computed when `reset` is true or nothing
    // is cached (0); otherwise the cached value, even if the block changed.
    uint32_t getHash(bool reset);
    // The cached CRC-32; 0 while none is cached.
    uint32_t getCachedHash() const { return FCrc; }

    // Element access; out-of-range offsets are ignored (reads give 0 or
    // leave the target unchanged).
    void setDWord(uint32_t value, intptr_t Offset);
    void getDWord(uint32_t* value, intptr_t Offset) const;
    void setByte(uint8_t value, intptr_t position);
    uint8_t getByte(intptr_t position) const;

    // Copies clipped to the block: nothing for a negative Offset, Count is cut
    // to FSize - Offset. Sources and masks are read from index 0.
    void setBytes(const void* Source, intptr_t Offset, intptr_t Count);
    void getBytes(void* Destination, intptr_t Offset, intptr_t Count) const;
    void setBytesExclude(const void* Source, intptr_t Offset, intptr_t Count, uint8_t excludeFromSource);
    void setBytesMask(intptr_t Offset, const void* Source, const void* mask, intptr_t Count);
    void setBytesMask(intptr_t Offset, const void* Source, const void* mask, intptr_t Count,
                      uint8_t nonMaskReplacement);
    void setBytesMaskExclude(intptr_t Offset, const void* Source, const void* mask, intptr_t Count,
                             uint8_t excludeFromSource);
    void setBytesInverseMask(intptr_t Offset, const void* Source, const void* mask, intptr_t Count);

    // Strided copies for pixel columns: the block position starts at Offset
    // and moves on by Step after each byte, while it stays inside the block.
    void getBytesStep(void* Destination, intptr_t Offset, intptr_t Count, intptr_t Step) const;
    void setBytesStep(const void* Source, intptr_t Offset, intptr_t Count, intptr_t Step);

    // Count little-endian dwords from byte Offset, cut to what fits.
    void fillDword(intptr_t Offset, uint32_t value, intptr_t Count);

    // Byte loops on plain pointers; callers pass valid ranges.
    // data[i] = replacement1 where data[i] == value1, else replacement2.
    static void replace(void* data, intptr_t Count, uint8_t value1, uint8_t replacement1,
                        uint8_t replacement2);
    // Destination[i] = replacement where Source[i] != valueToCheck.
    static void inverseReplace(const void* Source, void* Destination, intptr_t Count, uint8_t valueToCheck,
                               uint8_t replacement);
    // Destination[i] = replacement where Source[i] == valueToCheck.
    static void replace(const void* Source, void* Destination, intptr_t Count, uint8_t valueToCheck,
                        uint8_t replacement);
    // Destination[i] = Source[i] where mask[i] != valueToSkip.
    static void copyMasked(const void* Source, void* Destination, const void* mask, uint8_t valueToSkip,
                           intptr_t Count);
    // Count dwords (not bytes) from memory + Offset bytes.
    static void fillDword(void* memory, intptr_t Offset, uint32_t value, intptr_t Count);
    static void fillByte(void* memory, intptr_t Offset, uint8_t value, intptr_t Count);
    // Reverses the order of Count bytes.
    static void flip(void* memory, intptr_t Count);
    static void binXor(void* Destination, const void* Source, intptr_t Count);
    static bool compareMemory(const void* Destination, const void* Source, intptr_t Count);
    static void* addToPointer(void* memory, intptr_t value);

private:
    uint8_t* FMPointer = nullptr;
    intptr_t FSize = 0;
    uint32_t FCrc = 0;

    void release();
    // The count of block bytes from Offset that a copy of Count bytes may touch.
    intptr_t clippedCount(intptr_t Offset, intptr_t Count) const;
};

// Bytes of memory available to the process: the larger of the available
// physical memory and the available physical memory plus free swap.
uint64_t getAvailableMemory();

} // namespace qv
