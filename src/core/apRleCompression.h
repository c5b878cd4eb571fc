#pragma once

#include <cstdint>
#include <memory>

namespace qv {

// Byte-oriented run-length codec. A packed stream is a sequence of packets,
// each led by a control byte c: c >= 128 is a run (the next byte repeated
// c - 128 times), 0 < c < 128 a literal (the next c bytes copied). The
// encoder writes runs of 2 to 127 bytes and literals of 1 to 127 bytes.

// Packs `length` bytes into a new buffer in `output` and answers the packed
// length. When memory for the output cannot be had, `output` is empty and
// the answer 0. Packing 0 bytes gives a buffer and the answer 0.
int64_t rleCompress(const uint8_t* source, int64_t length, std::unique_ptr<uint8_t[]>& output);

// The same encoder with the output buffer not allowed to grow beyond
// `capacityLimit` bytes; growing past it fails like a failed allocation.
int64_t rleCompressLimited(const uint8_t* source, int64_t length, std::unique_ptr<uint8_t[]>& output,
                           int64_t capacityLimit);

// The same packets written into target, which holds at least
// rleMaxPackedLength(length) bytes; answers the packed length.
int64_t rleCompressInto(const uint8_t* source, int64_t length, uint8_t* target);

// The memory limit at or above which rleCompressLimited never fails for
// lack of room when packing length bytes.
int64_t rleCompressMemoryNeed(int64_t length);

// Expands packets into `target`, never writing more than `targetLength`
// bytes; answers the number of bytes written. A lone control byte at the end
// of the source is ignored.
int64_t rleDecompress(const uint8_t* source, int64_t sourceLength, uint8_t* target, int64_t targetLength);

// The largest packed length the encoder makes of `rawLength` bytes: every
// packet costs at most two bytes per raw byte it stands for.
constexpr int64_t rleMaxPackedLength(int64_t rawLength) {
    return 2 * rawLength;
}

} // namespace qv
