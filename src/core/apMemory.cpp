/*
 * Manages one heap byte block owned by TMemory, together with its size and a cached CRC. Resize
 * allocates the block with spare bytes after it. The member accessors clip offsets and counts to
 * FSize. The static helpers work on raw pointers the caller supplies and check no bounds.
 * getAvailableMemory reads /proc/meminfo and falls back to sysinfo when it cannot.
 */
#include "core/apMemory.h"
#include "core/apProcessMemory.h"

#include "core/suCRC32.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/sysinfo.h>
#include <utility>

namespace qv {

// setDWord and getDWord copy the value's bytes as they are, so the stored order is little-endian
// only because the host's order is.
static_assert(std::endian::native == std::endian::little, "dword helpers store host order as little-endian");

namespace {
// Resize allocates this many bytes past the requested size. FSize includes them, so the bounded
// accessors can reach them too.
constexpr intptr_t kSpareBytes = 8;
}

// Takes ownership of a malloc-style block. When mem is null or size is not positive, the block is
// freed instead of adopted.
TMemory::TMemory(void* mem, intptr_t size) {
    if (mem != nullptr && size > 0) {
        FMPointer = static_cast<uint8_t*>(mem);
        FSize = size;
    } else {
        std::free(mem);
    }
}

TMemory::~TMemory() {
    release();
}

// The source is left with no block, size 0 and CRC 0.
TMemory::TMemory(TMemory&& other) noexcept
    : FMPointer(std::exchange(other.FMPointer, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FCrc(std::exchange(other.FCrc, 0)) {}

// The self-move check stops release() from freeing the block that is about to be taken over.
TMemory& TMemory::operator=(TMemory&& other) noexcept {
    if (this != &other) {
        release();
        FMPointer = std::exchange(other.FMPointer, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FCrc = std::exchange(other.FCrc, 0);
    }
    return *this;
}

void TMemory::release() {
    std::free(FMPointer);
    FMPointer = nullptr;
    FSize = 0;
}

// Example: NewSize 100 gives 108 bytes. If FSize is already 108, the old block and its contents
// stay and contents is ignored. Otherwise the old block is freed before the new one is allocated,
// so after a failure the object is empty. An invalid size makes bytes -1, which never matches
// FSize, so the block is released and false is returned.
bool TMemory::Resize(intptr_t NewSize, TNewBlock contents) {
    const bool valid = NewSize >= 0 && NewSize <= std::numeric_limits<intptr_t>::max() - kSpareBytes;
    const intptr_t bytes = valid ? NewSize + kSpareBytes : -1;
    if (bytes == FSize) return true;
    release();
    if (!valid) return false;
    configureProcessMemory();
    void* block = contents == TNewBlock::nbForOverwrite ? std::malloc(static_cast<size_t>(bytes))
                                                        : std::calloc(static_cast<size_t>(bytes), 1);
    if (block == nullptr) return false;
    // malloc leaves the block unset, so only the spare tail is zeroed here. calloc has already
    // zeroed the whole block.
    if (contents == TNewBlock::nbForOverwrite)
        std::memset(static_cast<uint8_t*>(block) + NewSize, 0, static_cast<size_t>(kSpareBytes));
    FMPointer = static_cast<uint8_t*>(block);
    FSize = bytes;
    return true;
}

// Offset is not checked. It is added as an unsigned address, so a negative offset points below the
// block.
uint8_t* TMemory::getPointer(intptr_t Offset) const {
    if (FMPointer == nullptr) return nullptr;
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(FMPointer) +
                                      static_cast<uintptr_t>(Offset));
}

// A CRC of 0 counts as not yet computed, so a block whose CRC is 0 is hashed again on every call.
// Example: 5,000,000,000 bytes arrive in pieces of 2147483647, 2147483647 and 705032706; the
// callback returns true, true, then false. A block with no memory gives one piece of count 0.
uint32_t TMemory::getHash(bool reset) {
    if (reset || FCrc == 0) {
        // One piece in spirit; very large blocks go in pieces that fit the
        // reader's 32-bit count, which gives the same CRC.
        const uint8_t* next = FMPointer;
        intptr_t left = FMPointer ? FSize : 0;
        FCrc = getStreamCrc([&](const void*& data, int32_t& count) {
            const intptr_t piece = std::min<intptr_t>(left, std::numeric_limits<int32_t>::max());
            data = next;
            count = static_cast<int32_t>(piece);
            next += piece;
            left -= piece;
            return left > 0;
        });
    }
    return FCrc;
}

void TMemory::setDWord(uint32_t value, intptr_t Offset) {
    // Offset <= FSize - 4 keeps all four bytes inside the block. Out of range the call does
    // nothing, and with an empty block FSize - 4 is -4, so nothing is ever written.
    if (Offset >= 0 && Offset <= FSize - 4) std::memcpy(FMPointer + Offset, &value, 4);
}

void TMemory::getDWord(uint32_t* value, intptr_t Offset) const {
    if (value != nullptr && Offset >= 0 && Offset <= FSize - 4) std::memcpy(value, FMPointer + Offset, 4);
}

void TMemory::setByte(uint8_t value, intptr_t position) {
    if (position >= 0 && position < FSize) FMPointer[position] = value;
}

uint8_t TMemory::getByte(intptr_t position) const {
    // An out-of-range position reads as 0 rather than failing.
    return (position >= 0 && position < FSize) ? FMPointer[position] : 0;
}

// Example: FSize 108, Offset 100, Count 20 gives 8. The caller's buffers must hold at least that
// many bytes.
intptr_t TMemory::clippedCount(intptr_t Offset, intptr_t Count) const {
    if (Offset < 0 || Offset >= FSize || Count <= 0) return 0;
    return std::min(Count, FSize - Offset);
}

void TMemory::setBytes(const void* Source, intptr_t Offset, intptr_t Count) {
    const intptr_t n = clippedCount(Offset, Count);
    // memmove lets Source overlap the block.
    if (n > 0) std::memmove(FMPointer + Offset, Source, static_cast<size_t>(n));
}

void TMemory::getBytes(void* Destination, intptr_t Offset, intptr_t Count) const {
    const intptr_t n = clippedCount(Offset, Count);
    if (n > 0) std::memmove(Destination, FMPointer + Offset, static_cast<size_t>(n));
}

// Bytes equal to excludeFromSource leave the target byte as it was.
void TMemory::setBytesExclude(const void* Source, intptr_t Offset, intptr_t Count,
                              uint8_t excludeFromSource) {
    const intptr_t n = clippedCount(Offset, Count);
    const auto* src = static_cast<const uint8_t*>(Source);
    // The offset is applied only when something will be written, so a block with no memory is
    // never offset.
    uint8_t* dst = FMPointer + (n > 0 ? Offset : 0);
    for (intptr_t i = 0; i < n; ++i)
        if (src[i] != excludeFromSource) dst[i] = src[i];
}

void TMemory::setBytesMask(intptr_t Offset, const void* Source, const void* mask, intptr_t Count) {
    const intptr_t n = clippedCount(Offset, Count);
    const auto* src = static_cast<const uint8_t*>(Source);
    const auto* m = static_cast<const uint8_t*>(mask);
    uint8_t* dst = FMPointer + (n > 0 ? Offset : 0);
    for (intptr_t i = 0; i < n; ++i)
        if (m[i] != 0) dst[i] = src[i];
}

// Every byte in range is written: the source byte where the mask is set, nonMaskReplacement
// elsewhere.
void TMemory::setBytesMask(intptr_t Offset, const void* Source, const void* mask, intptr_t Count,
                           uint8_t nonMaskReplacement) {
    const intptr_t n = clippedCount(Offset, Count);
    const auto* src = static_cast<const uint8_t*>(Source);
    const auto* m = static_cast<const uint8_t*>(mask);
    uint8_t* dst = FMPointer + (n > 0 ? Offset : 0);
    for (intptr_t i = 0; i < n; ++i)
        dst[i] = m[i] != 0 ? src[i] : nonMaskReplacement;
}

void TMemory::setBytesMaskExclude(intptr_t Offset, const void* Source, const void* mask, intptr_t Count,
                                  uint8_t excludeFromSource) {
    const intptr_t n = clippedCount(Offset, Count);
    const auto* src = static_cast<const uint8_t*>(Source);
    const auto* m = static_cast<const uint8_t*>(mask);
    uint8_t* dst = FMPointer + (n > 0 ? Offset : 0);
    for (intptr_t i = 0; i < n; ++i)
        if (m[i] != 0 && src[i] != excludeFromSource) dst[i] = src[i];
}

// The mask's sense is reversed: source bytes go only where the mask byte is 0.
void TMemory::setBytesInverseMask(intptr_t Offset, const void* Source, const void* mask, intptr_t Count) {
    const intptr_t n = clippedCount(Offset, Count);
    const auto* src = static_cast<const uint8_t*>(Source);
    const auto* m = static_cast<const uint8_t*>(mask);
    uint8_t* dst = FMPointer + (n > 0 ? Offset : 0);
    for (intptr_t i = 0; i < n; ++i)
        if (m[i] == 0) dst[i] = src[i];
}

// Count is not clipped, so Destination must hold Count bytes. Only the block side stops early.
// Example: FSize 10, Offset 2, Step 4 reads positions 2 and 6, then 4 >= 10 - 6 ends the copy.
// Step 0 reads the same byte Count times.
void TMemory::getBytesStep(void* Destination, intptr_t Offset, intptr_t Count, intptr_t Step) const {
    if (Offset < 0 || Offset >= FSize) return;
    auto* dst = static_cast<uint8_t*>(Destination);
    intptr_t pos = Offset;
    for (intptr_t i = 0; i < Count; ++i) {
        dst[i] = FMPointer[pos];
        // A step that would leave the block (either way) ends the copy.
        if (Step >= 0 ? Step >= FSize - pos : pos + Step < 0) break;
        pos += Step;
    }
}

// Writes in the same pattern as getBytesStep, with the same early stop.
void TMemory::setBytesStep(const void* Source, intptr_t Offset, intptr_t Count, intptr_t Step) {
    if (Offset < 0 || Offset >= FSize) return;
    const auto* src = static_cast<const uint8_t*>(Source);
    intptr_t pos = Offset;
    for (intptr_t i = 0; i < Count; ++i) {
        FMPointer[pos] = src[i];
        if (Step >= 0 ? Step >= FSize - pos : pos + Step < 0) break;
        pos += Step;
    }
}

// Only whole dwords are filled. Example: FSize 108, Offset 2 gives 26 dwords, and the last 2 bytes
// stay untouched.
void TMemory::fillDword(intptr_t Offset, uint32_t value, intptr_t Count) {
    if (Offset < 0 || Offset >= FSize || Count <= 0) return;
    const intptr_t fits = (FSize - Offset) / 4;
    fillDword(FMPointer, Offset, value, std::min(Count, fits));
}

// Every byte is rewritten: value1 becomes replacement1, and every other value becomes
// replacement2.
void TMemory::replace(void* data, intptr_t Count, uint8_t value1, uint8_t replacement1,
                      uint8_t replacement2) {
    auto* p = static_cast<uint8_t*>(data);
    for (intptr_t i = 0; i < Count; ++i)
        p[i] = p[i] == value1 ? replacement1 : replacement2;
}

// Destination bytes are set where Source differs from valueToCheck; the rest keep their values.
void TMemory::inverseReplace(const void* Source, void* Destination, intptr_t Count, uint8_t valueToCheck,
                             uint8_t replacement) {
    const auto* src = static_cast<const uint8_t*>(Source);
    auto* dst = static_cast<uint8_t*>(Destination);
    for (intptr_t i = 0; i < Count; ++i)
        if (src[i] != valueToCheck) dst[i] = replacement;
}

void TMemory::replace(const void* Source, void* Destination, intptr_t Count, uint8_t valueToCheck,
                      uint8_t replacement) {
    const auto* src = static_cast<const uint8_t*>(Source);
    auto* dst = static_cast<uint8_t*>(Destination);
    for (intptr_t i = 0; i < Count; ++i)
        if (src[i] == valueToCheck) dst[i] = replacement;
}

// A byte is copied where the mask byte differs from valueToSkip.
void TMemory::copyMasked(const void* Source, void* Destination, const void* mask, uint8_t valueToSkip,
                         intptr_t Count) {
    const auto* src = static_cast<const uint8_t*>(Source);
    const auto* m = static_cast<const uint8_t*>(mask);
    auto* dst = static_cast<uint8_t*>(Destination);
    for (intptr_t i = 0; i < Count; ++i)
        if (m[i] != valueToSkip) dst[i] = src[i];
}

void TMemory::fillDword(void* memory, intptr_t Offset, uint32_t value, intptr_t Count) {
    if (Count <= 0) return;
    auto* p = static_cast<uint8_t*>(memory) + Offset;
    const uint8_t low = static_cast<uint8_t>(value);
    // When all four bytes of value are equal (for example 0x7F7F7F7F = 0x7F * 0x01010101), a byte
    // fill gives the same memory.
    if (value == low * 0x01010101u) {
        std::memset(p, low, static_cast<size_t>(Count) * 4);
        return;
    }
    // A first few copies of the value, then copies of the filled start that
    // double up to a block held in the first-level cache, so that the
    // library's widest stores write the rest.
    constexpr intptr_t kFirst = 16, kBlock = 1024;
    const intptr_t first = std::min(Count, kFirst);
    for (intptr_t i = 0; i < first; ++i)
        std::memcpy(p + i * 4, &value, 4);
    for (intptr_t done = first; done < Count;) {
        // Each copy takes at most what is already filled, so source and destination never overlap.
        // Example: Count 100 copies 16, then 32, then 36 dwords after the first 16.
        const intptr_t n = std::min({done, kBlock, Count - done});
        std::memcpy(p + done * 4, p, static_cast<size_t>(n) * 4);
        done += n;
    }
}

void TMemory::fillByte(void* memory, intptr_t Offset, uint8_t value, intptr_t Count) {
    if (Count <= 0) return;
    // memset gives the same bytes as the dword fill of value * 01010101 and
    // uses the widest stores the machine has.
    std::memset(static_cast<uint8_t*>(memory) + Offset, value, static_cast<size_t>(Count));
}

void TMemory::flip(void* memory, intptr_t Count) {
    // Reverses the byte order in place; 0 or 1 bytes need nothing.
    if (Count < 2) return;
    auto* p = static_cast<uint8_t*>(memory);
    std::reverse(p, p + Count);
}

void TMemory::binXor(void* Destination, const void* Source, intptr_t Count) {
    auto* dst = static_cast<uint8_t*>(Destination);
    const auto* src = static_cast<const uint8_t*>(Source);
    for (intptr_t i = 0; i < Count; ++i)
        dst[i] ^= src[i];
}

bool TMemory::compareMemory(const void* Destination, const void* Source, intptr_t Count) {
    // Zero or negative counts compare as equal without touching either pointer.
    if (Count <= 0) return true;
    return std::memcmp(Destination, Source, static_cast<size_t>(Count)) == 0;
}

// The address is computed as an unsigned integer, so a negative value moves backwards.
void* TMemory::addToPointer(void* memory, intptr_t value) {
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(memory) + static_cast<uintptr_t>(value));
}

namespace {

// Value of a "Name:  1234 kB" line of /proc/meminfo in bytes; false when absent.
bool readMeminfoField(const std::string& text, const char* name, uint64_t& bytes) {
    std::istringstream lines(text);
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(lines, line)) {
        // Only lines that start with the exact key, colon included, match, so "MemAvailable:" does
        // not match "MemAvailableX:".
        if (line.compare(0, key.size(), key) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        unsigned long long value = 0;
        std::string unit;
        if (!(fields >> value)) return false;
        fields >> unit;
        // kB means 1024 bytes here. A line with no unit is taken as bytes.
        const uint64_t scale = unit == "kB" ? 1024 : 1;
        // A value that would overflow in bytes counts as absent.
        if (value > std::numeric_limits<uint64_t>::max() / scale) return false;
        bytes = value * scale;
        return true;
    }
    return false;
}

} // namespace

uint64_t getAvailableMemory() {
    uint64_t physical = 0;
    uint64_t swapFree = 0;
    bool known = false;
    std::ifstream file("/proc/meminfo");
    if (file) {
        // At most 64 KiB of the file is read; resize trims the string to the bytes actually read.
        std::string text(65536, '\0');
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(file.gcount()));
        known = readMeminfoField(text, "MemAvailable", physical);
        // A missing SwapFree line counts as no free swap. A missing MemAvailable line falls
        // through to sysinfo.
        if (known && !readMeminfoField(text, "SwapFree", swapFree)) swapFree = 0;
    }
    if (!known) {
        struct sysinfo info {};
        // When both sources fail, 0 is returned.
        if (sysinfo(&info) != 0) return 0;
        // A mem_unit of 0 is treated as 1-byte units.
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        physical = (static_cast<uint64_t>(info.freeram) + info.bufferram) * unit;
        swapFree = static_cast<uint64_t>(info.freeswap) * unit;
    }
    // Windows' "available page file" is the commit room of RAM and swap
    // together; the nearest Linux figure is available RAM plus free swap.
    const uint64_t pageFile = physical + swapFree;
    // If the sum wraps around 64 bits it falls below physical, and the max keeps physical.
    return std::max(physical, pageFile);
}

} // namespace qv
