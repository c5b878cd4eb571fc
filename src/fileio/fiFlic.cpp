/*
 * Writes FLC animations and reads the header fields of FLI and FLC files. SaveFrames writes the
 * file header with placeholders and then one frame chunk per frame. The first chunk holds the full
 * palette and a byte-run picture; each later chunk holds only the palette and row changes against
 * the frame before it, and a final ring chunk turns the last frame back into the first. Each chunk
 * is built in FChunk, has its size and count fields patched once its contents are known, and goes
 * out through writeBytes, which advances FPosition and keeps the reason for any failure in
 * FWriteFailure. At the end the header is written again at offset 0.
 */
#include "fileio/fiFlic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

namespace {

// The FLC unit reports its saves on one progress source of its own.
int32_t progressSource() {
    // Created on the first call and shared by every later save.
    static const int32_t source = newProgressSource();
    return source;
}

// Stores little-endian; bits of value above the stored width are dropped.
void store16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void store32(uint8_t* p, uint32_t value) {
    store16(p, value);
    store16(p + 2, value >> 16);
}

// Only the three colour components are compared.
bool sameColor(const TRGBTableEntry& a, const TRGBTableEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A DELTA_FLC skip word moves at most this many rows (its top bits must stay 11).
constexpr int32_t kMaxRowSkip = 16384;

} // namespace

TFLIC::TFLIC() = default;
TFLIC::~TFLIC() = default;

void TFLIC::put16(uint32_t value) {
    put8(value & 0xFF);
    put8((value >> 8) & 0xFF);
}

// Overwrites two bytes already in FChunk, so the offset must lie inside it.
void TFLIC::patch16(std::size_t offset, uint32_t value) {
    store16(FChunk.data() + offset, value);
}

void TFLIC::patch32(std::size_t offset, uint32_t value) {
    store32(FChunk.data() + offset, value);
}

// FPosition grows by the bytes actually written, even on failure, so during the chunk writes it
// holds the offset where the next chunk begins.
bool TFLIC::writeBytes(const void* data, int64_t count) {
    int64_t written = 0;
    ZFile.write(data, count, written);
    const int code = ZFile.getLastErrorCode();
    const bool failed = ZFile.hasError();
    FPosition += written;
    // A system error takes precedence. A short write without one gets its own text, such as "only
    // 10 of 40 bytes could be written".
    if (failed)
        FWriteFailure = std::strerror(code);
    else if (written != count)
        FWriteFailure =
            "only " + std::to_string(written) + " of " + std::to_string(count) + " bytes could be written";
    return written == count && !failed;
}

std::string TFLIC::getInfo(const std::string& name, uint16_t& NumFrames, uint16_t& delay, uint16_t& width,
                           uint16_t& height) {
    std::array<uint8_t, kHeaderSize> header{};
    ZFile.assignName(name);
    // A file that cannot be opened ends the call here, with its name in the message.
    if (ZFile.hasError()) {
        ZFile.close();
        return getText("STRING_CONST.001A") + " [" + name + "]";
    }
    int64_t got = 0;
    ZFile.read(header.data(), kHeaderSize, got);
    // The file is closed before the header is checked, since only the header's fixed fields are
    // needed.
    ZFile.close();
    if (got != kHeaderSize) return getText("STRING_CONST.0036");
    const uint16_t magic = static_cast<uint16_t>(header[4] | header[5] << 8);
    // Both the FLI and the FLC magic are accepted, and FSubtype records which one was found.
    if (magic != kFliMagic && magic != kFlcMagic) return getText("STRING_CONST.0036");
    FSubtype = magic == kFlcMagic ? 1 : 0;
    // The stored frame count is capped at kMaxFrames.
    NumFrames = static_cast<uint16_t>(std::min<int32_t>(header[6] | header[7] << 8, kMaxFrames));
    width = static_cast<uint16_t>(header[8] | header[9] << 8);
    height = static_cast<uint16_t>(header[10] | header[11] << 8);
    // Only the low 16 bits of the speed field are read.
    delay = static_cast<uint16_t>(header[16] | header[17] << 8);
    return {};
}

std::string TFLIC::SaveFrames(const std::string& name, const TFrameContainer& frameContainer,
                              const TDelays& Delays, int32_t StartFrame, int32_t EndFrame, int32_t x1,
                              int32_t y1, int32_t x2, int32_t y2) {
    // Frame numbers start at 1, and a start of 0 means the first frame. Invalid ranges throw
    // before the file is touched or progress starts.
    if (StartFrame == 0) StartFrame = 1;
    const int32_t count = frameContainer.getFrameCount();
    if (StartFrame < 1 || EndFrame < StartFrame || EndFrame > count)
        throw std::invalid_argument("FLC: frames outside the container");
    // The corners may come in any order, and both ends are inclusive. For example, x1 = 10 and x2
    // = 5 become 5 .. 10, which is 6 pixels wide.
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // The area must lie inside the first frame. Width must not exceed TFrame::kMaxWidth, and
    // height and frame count must fit the 16-bit header fields.
    if (x1 < 0 || y1 < 0 || x2 >= frameContainer.getFrame(StartFrame)->getWidth() ||
        y2 >= frameContainer.getFrame(StartFrame)->getHeight() || x2 - x1 + 1 > TFrame::kMaxWidth ||
        y2 - y1 + 1 > 65535 || EndFrame - StartFrame + 1 > 65535)
        throw std::invalid_argument("FLC: area outside the frames or beyond the format");

    const int32_t source = progressSource();
    sendProgress(source, 1);
    FWidth = static_cast<uint16_t>(x2 - x1 + 1);
    FHeight = static_cast<uint16_t>(y2 - y1 + 1);
    FNumFrames = static_cast<uint16_t>(EndFrame - StartFrame + 1);
    const int32_t n = FNumFrames;
    // Delays are indexed by frame number, and a frame without an entry gets 0.
    auto delayOf = [&](int32_t frame) -> uint16_t {
        return frame >= 0 && frame < static_cast<int32_t>(Delays.size()) ? Delays[static_cast<size_t>(frame)]
                                                                         : uint16_t(0);
    };
    // A frame whose delay word is 0 takes the header's speed when read, so
    // the speed is the first delay only when no written frame has delay 0.
    uint32_t speed = delayOf(StartFrame);
    // For example, delays 40, 0, 40 give speed 0, so the zero-delay frame is not slowed to 40 when
    // read; delays 40, 60 give speed 40.
    for (int32_t frame = StartFrame; frame <= EndFrame && speed != 0; ++frame)
        if (delayOf(frame) == 0) speed = 0;

    std::array<uint8_t, kHeaderSize> header{};
    // Offsets 0 and 84 stay 0 here. They are filled in before the header is written a second time.
    store16(&header[4], kFlcMagic);
    store16(&header[6], FNumFrames);
    store16(&header[8], FWidth);
    store16(&header[10], FHeight);
    store16(&header[12], 8);
    store16(&header[14], 3);
    store32(&header[16], speed);
    store16(&header[38], 1);
    store16(&header[40], 1);
    // The first frame chunk starts right after the header.
    store32(&header[80], kHeaderSize);

    // Every return after progress has started goes through finish, which closes the file and sends
    // -1 to the progress source.
    auto finish = [&](std::string error) {
        ZFile.close();
        sendProgress(source, -1);
        return error;
    };
    // The file and the reason, so that a failed save says what went wrong where.
    FWriteFailure.clear();
    auto writeError = [&] { return getText("STRING_CONST.001F") + " [" + name + "]: " + FWriteFailure; };

    FPosition = 0;
    ZFile.assignName(name);
    (void)ZFile.hasError();
    ZFile.rewrite();
    // The error code is read first, and reported only when hasError says the file could not be
    // created.
    if (const int code = ZFile.getLastErrorCode(); ZFile.hasError())
        return finish(getText("STRING_CONST.001A") + " [" + name + "]: " + std::strerror(code));
    if (!writeBytes(header.data(), kHeaderSize)) return finish(writeError());

    // Each buffer is two bytes longer than a row and zeroed once. Row copies overwrite only the
    // first FWidth bytes, so the tail stays 0 for every row.
    FBuffera.assign(static_cast<size_t>(FWidth) + 2, 0);
    FBufferb.assign(static_cast<size_t>(FWidth) + 2, 0);

    // The first frame, whole.
    const TFrame& first = *frameContainer.getFrame(StartFrame);
    FChunk.clear();
    // Frame header: the 32-bit size (patched later), the type, two sub-chunks and the frame's
    // delay. Bytes up to kFrameHeaderSize are zero.
    put16(0);
    put16(0);
    put16(kFrameChunkType);
    put16(2);
    put16(delayOf(StartFrame));
    FChunk.resize(kFrameHeaderSize, 0);
    // The first frame has no predecessor, so its full palette and whole picture are written.
    appendFullColorChunk(first);
    appendByteRunChunk(first, x1, y1);
    patch32(0, static_cast<uint32_t>(FChunk.size()));
    if (!writeBytes(FChunk.data(), static_cast<int64_t>(FChunk.size()))) return finish(writeError());

    // Later frames as changes against the one before; the last change leads
    // back to the first frame (the ring frame).
    if (n >= 2) {
        TRGBTable8 previousTable = *first.getRgbTablePtr();
        // i runs 1 .. n, so n chunks follow the first one. For n = 3, u takes 1, 2, 0 with
        // predecessors 0, 1, 2, and the last chunk turns frame 3 back into frame 1. The header's
        // frame count stays n.
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t u = i % n;
            const int32_t p = u == 0 ? n - 1 : u - 1;
            const TFrame& current = *frameContainer.getFrame(StartFrame + u);
            const TFrame& previous = *frameContainer.getFrame(StartFrame + p);
            // The second frame's chunk starts where the first one ended, and that offset goes into
            // the header at 84.
            if (i == 1) store32(&header[84], static_cast<uint32_t>(FPosition));
            FChunk.clear();
            put16(0);
            put16(0);
            put16(kFrameChunkType);
            put16(0);
            put16(delayOf(StartFrame + u));
            FChunk.resize(kFrameHeaderSize, 0);
            uint32_t subChunks = 0;
            // The palette is compared with the table of the frame encoded just before; for the
            // ring frame, that is the last frame's table.
            if (appendColorChunk(previousTable, current)) ++subChunks;
            previousTable = *current.getRgbTablePtr();
            switch (appendDeltaChunk(previous, current, x1, y1)) {
            case TDeltaResult::drWritten:
                ++subChunks;
                break;
            case TDeltaResult::drNotEncodable:
                // A row that words cannot cover exactly: the frame goes whole.
                appendByteRunChunk(current, x1, y1);
                ++subChunks;
                break;
            case TDeltaResult::drUnchanged:
                break;
            }
            // The chunk's size and its real sub-chunk count are known only now. A frame with no
            // changes keeps just its header and delay.
            patch32(0, static_cast<uint32_t>(FChunk.size()));
            patch16(6, subChunks);
            if (!writeBytes(FChunk.data(), static_cast<int64_t>(FChunk.size()))) return finish(writeError());
            sendProgress(source, static_cast<int32_t>(int64_t(100) * u / n));
        }
    }

    // FPosition now holds the length of the whole file.
    store32(&header[0], static_cast<uint32_t>(FPosition));
    ZFile.seek(0);
    if (const int code = ZFile.getLastErrorCode(); ZFile.hasError()) {
        FWriteFailure = std::strerror(code);
        return finish(writeError());
    }
    if (!writeBytes(header.data(), kHeaderSize)) return finish(writeError());
    return finish({});
}

void TFLIC::appendFullColorChunk(const TFrame& frame) {
    // Size: the chunk header, the packet count, one skip/count pair and 768 palette bytes. It is
    // one packet with skip 0 and count 0, where 0 stands for 256 entries.
    put16(kChunkHeaderSize + 2 + 2 + 768);
    put16(0);
    put16(kColor256);
    put16(1);
    put8(0);
    put8(0); // 256 entries
    for (const TRGBTableEntry& entry : *frame.getRgbTablePtr()) {
        put8(entry.red);
        put8(entry.green);
        put8(entry.blue);
    }
}

// Each packet is a skip byte, a count byte and count RGB triples for one run of entries that
// differ from previous. For example, if only entries 10 and 11 changed, this gives one packet 10,
// 2 followed by six colour bytes. When nothing changed, its own bytes are removed and the result
// is false.
bool TFLIC::appendColorChunk(const TRGBTable8& previous, const TFrame& frame) {
    const TRGBTable8& table = *frame.getRgbTablePtr();
    const std::size_t start = FChunk.size();
    FChunk.resize(start + kChunkHeaderSize + 2, 0);
    uint32_t packets = 0;
    int32_t index = 0;
    while (true) {
        int32_t skip = 0;
        while (index < 256 &&
               sameColor(previous[static_cast<size_t>(index)], table[static_cast<size_t>(index)])) {
            ++index;
            ++skip;
        }
        if (index >= 256) break;
        int32_t changed = 0;
        while (index + changed < 256 && !sameColor(previous[static_cast<size_t>(index + changed)],
                                                   table[static_cast<size_t>(index + changed)]))
            ++changed;
        // A skip can only be 255 entries long when 256 entries precede it.
        put8(static_cast<uint32_t>(skip));
        // A run covering all 256 entries is stored as count 0, which stands for 256.
        put8(static_cast<uint32_t>(changed & 0xFF));
        for (int32_t i = 0; i < changed; ++i) {
            const TRGBTableEntry& entry = table[static_cast<size_t>(index + i)];
            put8(entry.red);
            put8(entry.green);
            put8(entry.blue);
        }
        index += changed;
        ++packets;
    }
    if (packets == 0) {
        FChunk.resize(start);
        return false;
    }
    patch32(start, static_cast<uint32_t>(FChunk.size() - start));
    patch16(start + 4, kColor256);
    patch16(start + kChunkHeaderSize, packets);
    return true;
}

// Row r of the area starts at column x1 of frame row y1 + r, stepping by the frame's full width.
void TFLIC::appendByteRunChunk(const TFrame& frame, int32_t x1, int32_t y1) {
    const std::size_t start = FChunk.size();
    FChunk.resize(start + kChunkHeaderSize, 0);
    for (int32_t r = 0; r < FHeight; ++r)
        appendByteRunRow(frame.Picture.getPointer() + static_cast<intptr_t>(y1 + r) * frame.getWidth() + x1,
                         FWidth);
    patch32(start, static_cast<uint32_t>(FChunk.size() - start));
    patch16(start + 4, kByteRun);
}

// Each packet is either a negative count followed by that many literal bytes, or a positive count
// followed by one byte to repeat. For example, A B C C C gives 254 A B, then 3 C: two packets.
void TFLIC::appendByteRunRow(const uint8_t* b, int32_t w) {
    const std::size_t countAt = FChunk.size();
    put8(0);
    uint32_t packets = 0;
    int32_t x = 0;
    while (x < w) {
        int32_t u = 0;
        // A literal run stops before a byte that equals its successor, so that pair can start a
        // repeat. Counts stay at 127 or less so they fit a signed byte.
        while (u < 127 && x + u + 1 < w && b[x + u] != b[x + u + 1])
            ++u;
        if (u > 0) {
            put8(static_cast<uint32_t>(256 - u));
            FChunk.insert(FChunk.end(), b + x, b + x + u);
            x += u;
        } else {
            int32_t r = 1;
            while (r < 127 && x + r < w && b[x + r] == b[x])
                ++r;
            put8(static_cast<uint32_t>(r));
            put8(b[x]);
            x += r;
        }
        ++packets;
    }
    // Readers of FLC files ignore this count; it holds the count modulo 256.
    FChunk[countAt] = static_cast<uint8_t>(packets & 0xFF);
}

// Each skip word is 65536 minus the rows it skips. For example, 20000 rows give 49152 for 16384
// rows, then 61920 for the remaining 3616.
void TFLIC::appendRowSkip(int32_t rows) {
    while (rows > 0) {
        const int32_t step = std::min(rows, kMaxRowSkip);
        put16(static_cast<uint32_t>(65536 - step));
        rows -= step;
    }
}

TFLIC::TDeltaResult TFLIC::appendDeltaChunk(const TFrame& previous, const TFrame& current, int32_t x1,
                                            int32_t y1) {
    const int32_t w = FWidth;
    auto rowOf = [&](const TFrame& frame, int32_t r) {
        return frame.Picture.getPointer() + static_cast<intptr_t>(y1 + r) * frame.getWidth() + x1;
    };
    auto rowChanged = [&](int32_t r) {
        return std::memcmp(rowOf(previous, r), rowOf(current, r), static_cast<size_t>(w)) != 0;
    };
    // Unchanged rows at the top become one skip, and unchanged rows after the last changed row are
    // left out.
    int32_t first = 0;
    while (first < FHeight && !rowChanged(first))
        ++first;
    if (first >= FHeight) return TDeltaResult::drUnchanged;
    int32_t last = FHeight - 1;
    while (last > first && !rowChanged(last))
        --last;

    const std::size_t start = FChunk.size();
    // Reserves room for the chunk header and the count of row records.
    FChunk.resize(start + kChunkHeaderSize + 2, 0);
    appendRowSkip(first);
    uint32_t records = 0;
    int32_t r = first;
    while (r <= last) {
        if (rowChanged(r)) {
            // A single row that cannot be encoded drops this whole chunk, and the caller then
            // writes the frame as byte runs.
            if (!appendDeltaRow(rowOf(previous, r), rowOf(current, r))) {
                FChunk.resize(start);
                return TDeltaResult::drNotEncodable;
            }
            ++records;
            ++r;
        } else {
            int32_t next = r + 1;
            // The scan stops at last, which is known to have changed, so gaps between changed rows
            // become skip words.
            while (next < last && !rowChanged(next))
                ++next;
            appendRowSkip(next - r);
            r = next;
        }
    }
    patch32(start, static_cast<uint32_t>(FChunk.size() - start));
    patch16(start + 4, kDeltaFlc);
    patch16(start + kChunkHeaderSize, records);
    return TDeltaResult::drWritten;
}

// Encodes the changed words of bytes base .. base + count - 1, comparing the copies in FBuffera
// and FBufferb. H is the byte where the previous packet left off, and each skip byte counts bytes
// from there. Returns the byte after the last word written, or H when nothing changed.
int32_t TFLIC::appendDeltaWords(int32_t base, int32_t count, int32_t H, uint32_t& packets) {
    const uint8_t* P = FBuffera.data();
    const uint8_t* C = FBufferb.data();
    auto changed = [&](int32_t k) { return P[k] != C[k] || P[k + 1] != C[k + 1]; };
    auto sameWord = [&](int32_t a, int32_t b) { return C[a] == C[b] && C[a + 1] == C[b + 1]; };
    const int32_t end = base + count;
    int32_t k = base;
    while (k < end) {
        if (!changed(k)) {
            k += 2;
            continue;
        }
        int32_t L = k;
        int32_t l = k;
        while (l < end && changed(l))
            l += 2;
        // A skip longer than 255 bytes is split up by packets that skip 255 bytes and place no
        // words.
        int32_t s = L - H;
        while (s > 255) {
            put8(255);
            put8(0);
            ++packets;
            s -= 255;
        }
        while (L < l) {
            int32_t m = 0;
            // Literal words run while each differs from the next; equal neighbours instead start a
            // repeat, written as a negative count and one word. For example, when only bytes 4..5
            // of an 8-byte row changed, this gives skip 4, count 1 and two bytes, and returns 6.
            while (m < 127 && L + 2 * m < l && !sameWord(L + 2 * m, L + 2 * m + 2))
                ++m;
            put8(static_cast<uint32_t>(s));
            if (m > 0) {
                put8(static_cast<uint32_t>(m));
                FChunk.insert(FChunk.end(), C + L, C + L + 2 * m);
                L += 2 * m;
            } else {
                int32_t q = 1;
                while (q < 127 && L + 2 * q < l && sameWord(L + 2 * q, L))
                    ++q;
                put8(static_cast<uint32_t>(256 - q));
                put8(C[L]);
                put8(C[L + 1]);
                L += 2 * q;
            }
            ++packets;
            // Later packets of the same changed run follow directly after it, so their skip is 0.
            s = 0;
        }
        H = l;
        k = L;
    }
    return H;
}

bool TFLIC::appendDeltaRow(const uint8_t* previousRow, const uint8_t* currentRow) {
    const int32_t w = FWidth;
    // Rows are compared from copies followed by zero bytes, so that the word
    // after the last one reads as 0.
    std::memcpy(FBuffera.data(), previousRow, static_cast<size_t>(w));
    std::memcpy(FBufferb.data(), currentRow, static_cast<size_t>(w));
    const uint8_t* P = FBuffera.data();
    const uint8_t* C = FBufferb.data();
    const std::size_t countAt = FChunk.size();
    put16(0);
    uint32_t packets = 0;
    // Even rows, and odd rows whose last pixel is unchanged, fit into whole words; in the odd case
    // the last byte is left out.
    if ((w & 1) == 0 || P[w - 1] == C[w - 1]) {
        appendDeltaWords(0, w & ~1, 0, packets);
    } else {
        // Packets place whole words, and a word at the last pixel of an odd
        // row would spill a byte past the row; the last-pixel opcode is not
        // placed alike by every reader either. So the last pixel travels in
        // a word that starts one pixel earlier, or the whole row is taken in
        // words that start at pixel 1.
        const int32_t end = appendDeltaWords(0, w - 1, 0, packets);
        // The word at w-2 .. w-1 can be placed only when no packet already ended at w-1. For
        // example, with w = 5 and only pixel 4 changed, end is 0, so one packet with skip 3 and
        // count 1 carries pixels 3 and 4, rewriting pixel 3 unchanged.
        if (end <= w - 2) {
            int32_t s = w - 2 - end;
            while (s > 255) {
                put8(255);
                put8(0);
                ++packets;
                s -= 255;
            }
            put8(static_cast<uint32_t>(s));
            put8(1);
            put8(C[w - 2]);
            put8(C[w - 1]);
            ++packets;
        } else {
            // Otherwise the packets written so far are dropped and the row is redone in words at
            // bytes 1 .. w-1, which needs pixel 0 unchanged. For example, w = 5 with pixels 2 and
            // 4 changed gives words 1..2 and 3..4. A 1-pixel row cannot be encoded this way, and
            // neither can a row whose pixel 0 changed.
            FChunk.resize(countAt + 2);
            packets = 0;
            if (w < 3 || P[0] != C[0]) {
                FChunk.resize(countAt);
                return false;
            }
            appendDeltaWords(1, w - 1, 0, packets);
        }
    }
    // The row's packet count goes into the word reserved at its start.
    patch16(countAt, packets);
    return true;
}

} // namespace qv
