/*
 * Decodes TGA files held in memory into a TDecodedPicture and writes pixel rows back out as TGA,
 * either raw or run-length encoded. load parses the 18-byte header and checks the image type and
 * size. It lets TColorManager reject sample layouts it has no use for, and reads an optional
 * colour map into a palette. Run-length pixels are decoded through TTargaRLEDecoder into a block
 * of their own, while raw pixels stay in the file block. One-byte pixels are handed over as rows
 * with a signed stride; wider pixels are converted into a 24-bit bitmap plus a separate alpha
 * plane. save writes the header, a 256-entry palette for one-byte pixels, and then the rows, with
 * each row encoded on its own when compressed.
 */
#include "fileio/fiTargaGraphic.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "appframe/laLanguageManagement.h"
#include "fileio/fiDecodedPicture.h"

namespace qv {

namespace tgacodec {

// A 15- or 16-bit word (red bits 10..14, green 5..9, blue 0..4; bit 15 not
// used) as blue, green, red bytes, each component spread over 0..255.
void unpack555(uint16_t word, uint8_t* bgr) {
    // Each 5-bit component is scaled by integer division: 31 gives 255, 16 gives 16 * 255 / 31 =
    // 131, and 0 stays 0.
    bgr[0] = uint8_t((word & 31) * 255 / 31);
    bgr[1] = uint8_t(((word >> 5) & 31) * 255 / 31);
    bgr[2] = uint8_t(((word >> 10) & 31) * 255 / 31);
}

// The error text load returns when the data cannot be taken as TGA: too short for a header, an
// unknown type or size, or a colour map entry size other than 15, 16, 24 or 32.
std::string notTarga() {
    return getText("STRING_CONST.0029");
}

// The error text load returns when the colour map, the raw pixels or the run-length packets reach
// past the end of the data.
std::string cutShort() {
    return getText("STRING_CONST.0028");
}

} // namespace tgacodec

// Never returns; load catches the exception around the setters and returns its message as the
// error text.
void TColorManager::error(const std::string& message) {
    throw EColorConversionError(message);
}

void TColorManager::checkBitsPerSample(int32_t bits) {
    if (bits < 1 || bits > 16) error(getText("STRING_CONST.colorManager.invalidBitDepth"));
}

void TColorManager::checkSamplesPerPixel(int32_t samples) {
    if (samples < 1 || samples > 4) error(getText("STRING_CONST.colorManager.invalidSampleCount"));
}

void TColorManager::setSourceBitsPerSample(int32_t bits) {
    checkBitsPerSample(bits);
    FSourceBPS = bits;
}

void TColorManager::setTargetBitsPerSample(int32_t bits) {
    checkBitsPerSample(bits);
    FTargetBPS = bits;
}

void TColorManager::setSourceSamplesPerPixel(int32_t samples) {
    checkSamplesPerPixel(samples);
    FSourceSPP = samples;
}

void TColorManager::setTargetSamplesPerPixel(int32_t samples) {
    checkSamplesPerPixel(samples);
    FTargetSPP = samples;
}

// Examples: one sample of 5 bits gives pf8bit and one of 3 bits gives pf4bit; two samples, or four
// samples of 5 bits, fall through to pfDevice.
TPixelFormat TColorManager::getTargetPixelFormat() const {
    if (FTargetSPP == 1) {
        if (FTargetBPS == 1) return TPixelFormat::pf1bit;
        if (FTargetBPS <= 4) return TPixelFormat::pf4bit;
        return TPixelFormat::pf8bit;
    }
    if (FTargetSPP == 3) return TPixelFormat::pf24bit;
    if (FTargetSPP == 4 && FTargetBPS >= 8) return TPixelFormat::pf32bit;
    return TPixelFormat::pfDevice;
}

TRGBTable8 TColorManager::createGrayscalePalette() const {
    // With 8 bits or more there are 256 entries at step 1, an identity ramp. With 4 bits there are
    // 16 entries at step 17, reaching 255. With 3 bits there are 8 entries at step 255 / 7 = 36,
    // so the top entry is 252. The cap at 8 bits keeps the entries inside the 256-entry table, and
    // entries past the ramp stay zero.
    const int32_t bits = std::min(FTargetBPS * FTargetSPP, 8);
    const int32_t entries = 1 << bits;
    const int32_t step = entries > 1 ? 255 / (entries - 1) : 0;
    TRGBTable8 table{};
    for (int32_t j = 0; j < entries; ++j)
        table[size_t(j)] = TRGBTableEntry{uint8_t(j * step), uint8_t(j * step), uint8_t(j * step), 0};
    return table;
}

// Reads the first three bytes of each entry, so entryBytes must be at least 3. A colorCount above
// 256 is cut to 256, a count of zero or less leaves an all-zero table, and the fields are in the
// same order load uses for its colour-map entries.
TRGBTable8 TColorManager::createColorPalette(const uint8_t* data, int32_t entryBytes, int32_t colorCount) {
    TRGBTable8 table{};
    for (int32_t i = 0; i < std::min(colorCount, 256); ++i) {
        const uint8_t* e = data + size_t(i) * size_t(entryBytes);
        table[size_t(i)] = TRGBTableEntry{e[2], e[1], e[0], 0};
    }
    return table;
}

// Reads kSize bytes from b, with the 16-bit fields little-endian; the caller must make sure that
// many bytes exist, as load does before calling.
TTargaHeader TTargaHeader::parse(const uint8_t* b) {
    TTargaHeader h;
    h.idLength = b[0];
    h.colorMapType = b[1];
    h.imageType = b[2];
    h.colorMapFirst = readLe16(b + 3);
    h.colorMapLength = readLe16(b + 5);
    h.colorMapEntrySize = b[7];
    h.xOrigin = readLe16(b + 8);
    h.yOrigin = readLe16(b + 10);
    h.width = readLe16(b + 12);
    h.height = readLe16(b + 14);
    h.pixelDepth = b[16];
    h.descriptor = b[17];
    return h;
}

// Writes the same offsets parse reads, so parsing the appended bytes gives back every field.
void TTargaHeader::appendTo(std::vector<uint8_t>& out) const {
    const size_t at = out.size();
    out.resize(at + kSize, 0);
    out[at] = idLength;
    out[at + 1] = colorMapType;
    out[at + 2] = imageType;
    putLe16(out, at + 3, colorMapFirst);
    putLe16(out, at + 5, colorMapLength);
    out[at + 7] = colorMapEntrySize;
    putLe16(out, at + 8, xOrigin);
    putLe16(out, at + 10, yOrigin);
    putLe16(out, at + 12, width);
    putLe16(out, at + 14, height);
    out[at + 16] = pixelDepth;
    out[at + 17] = descriptor;
}

bool TTargaHeader::isKnownImageType() const {
    return imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 ||
           imageType == 11;
}

// (depth + 1) / 8 rounds 15 up: 8 gives 1, 15 and 16 give 2, 24 gives 3 and 32 gives 4; any other
// depth is clamped into 1..4.
TTargaRLEDecoder::TTargaRLEDecoder(uint32_t colorDepth)
    : FColorDepth(colorDepth), FPixelBytes(std::clamp<uint32_t>((colorDepth + 1) / 8, 1, 4)) {}

bool TTargaRLEDecoder::decode(const uint8_t*& source, const uint8_t* sourceEnd, uint8_t* dest,
                              uint32_t count) {
    const size_t pixelBytes = FPixelBytes;
    while (count > 0) {
        // A new packet header is read only once the previous packet is used up. A run's pixel is
        // saved in FPendingPixel, so the rest of the run can continue in the next call.
        if (FPendingCount == 0) {
            if (source >= sourceEnd) return false;
            const uint8_t header = *source++;
            // For example, header 0x83 is a run of 4 copies of one pixel, and 0x05 is 6 raw
            // pixels.
            FPendingCount = (header & 0x7Fu) + 1;
            FPendingRun = (header & 0x80) != 0;
            if (FPendingRun) {
                if (size_t(sourceEnd - source) < pixelBytes) return false;
                std::memcpy(FPendingPixel, source, pixelBytes);
                source += pixelBytes;
            }
        }
        const uint32_t n = std::min(FPendingCount, count);
        // count >= n + 8 means at least 8 more pixels are still owed after this packet. The word
        // writes, which can reach up to 7 bytes past n, therefore stay inside the caller's span,
        // and those bytes are written again by the following packets. Example: n = 5 writes 8
        // bytes and advances dest by 5.
        if (pixelBytes == 1 && count >= n + 8) {
            // One byte a pixel with room behind the packet: whole words,
            // the bytes past the packet written again by the next one.
            if (FPendingRun) {
                const uint64_t pattern = uint64_t(FPendingPixel[0]) * 0x0101010101010101u;
                for (uint32_t i = 0; i < n; i += 8)
                    std::memcpy(dest + i, &pattern, 8);
                dest += n;
                FPendingCount -= n;
                count -= n;
                continue;
            }
            // The raw word copy reads up to 7 bytes past the packet, so it needs n + 8 bytes
            // before sourceEnd; otherwise the exact copy below is used.
            if (size_t(sourceEnd - source) >= size_t(n) + 8) {
                for (uint32_t i = 0; i < n; i += 8)
                    std::memcpy(dest + i, source + i, 8);
                source += n;
                dest += n;
                FPendingCount -= n;
                count -= n;
                continue;
            }
        }
        if (FPendingRun) {
            // A run fills its span at once: one byte a pixel is a memset,
            // wider pixels are doubled up from the first.
            const size_t bytes = size_t(n) * pixelBytes;
            if (pixelBytes == 1) {
                std::memset(dest, FPendingPixel[0], bytes);
            } else {
                std::memcpy(dest, FPendingPixel, pixelBytes);
                // Each copy doubles the filled part, and chunk never exceeds done, so source and
                // destination never overlap. For 3-byte pixels and n = 5 (15 bytes), the steps
                // fill 3, then 6, 12 and 15.
                for (size_t done = pixelBytes; done < bytes;) {
                    const size_t chunk = std::min(done, bytes - done);
                    std::memcpy(dest + done, dest, chunk);
                    done += chunk;
                }
            }
            dest += bytes;
        } else {
            const size_t bytes = size_t(n) * pixelBytes;
            // A raw packet cut short by the data end makes decode fail before anything of it is
            // copied.
            if (size_t(sourceEnd - source) < bytes) return false;
            std::memcpy(dest, source, bytes);
            source += bytes;
            dest += bytes;
        }
        FPendingCount -= n;
        count -= n;
    }
    return true;
}

void TTargaRLEDecoder::encode(const uint8_t* source, uint32_t count, std::vector<uint8_t>& dest) const {
    // The vector grows by the worst case, and the encoded bytes are written after its existing
    // contents. It is then shrunk to what encode actually wrote.
    const size_t at = dest.size();
    dest.resize(at + encodeBound(count));
    dest.resize(at + encode(source, count, dest.data() + at));
}

namespace tgacodec {

// How many of the pixels from `at` on (at most `limit`) equal the pixel at
// `at`, one byte a pixel: eight compared at once.
[[gnu::always_inline]] inline uint32_t sameByteRun(const uint8_t* pixels, uint32_t at, uint32_t limit) {
    // XOR with the repeated first byte leaves zero bytes where pixels match. On little-endian
    // hosts the lowest nonzero byte is the first pixel that differs. Example: first 7, next bytes
    // 7, 7, 9 gives a lowest nonzero byte of 2, so the run is run + 2. run + 8 <= limit keeps
    // every read within the limit pixels.
    const uint8_t first = pixels[at];
    uint32_t run = 1;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = uint64_t(first) * 0x0101010101010101u;
        while (run + 8 <= limit) {
            uint64_t word;
            std::memcpy(&word, pixels + at + run, 8);
            const uint64_t differ = word ^ pattern;
            if (differ != 0) return run + uint32_t(std::countr_zero(differ) / 8);
            run += 8;
        }
    }
    while (run < limit && pixels[at + run] == first)
        ++run;
    return run;
}

// The first r below limit with r + 1 < remaining whose pixel equals the
// next one (pixels from `at` on, one byte a pixel), else limit.
[[gnu::always_inline]] inline uint32_t rawByteSpan(const uint8_t* pixels, uint32_t at, uint32_t limit, uint32_t remaining) {
    uint32_t raw = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Byte k of the difference is 0 where pixel raw + k equals its
        // right neighbour; the lowest flagged byte is exact.
        while (raw + 8 <= limit && raw + 9 <= remaining) {
            uint64_t here;
            uint64_t next;
            std::memcpy(&here, pixels + at + raw, 8);
            std::memcpy(&next, pixels + at + raw + 1, 8);
            const uint64_t differ = here ^ next;
            const uint64_t zeroBytes = (differ - 0x0101010101010101u) & ~differ & 0x8080808080808080u;
            if (zeroBytes != 0) return raw + uint32_t(std::countr_zero(zeroBytes) / 8);
            raw += 8;
        }
    }
    // A pixel counts as the start of a pair only when it has a right neighbour, so the last pixel
    // of the input always ends up in a raw packet.
    while (raw < limit && !(raw + 1 < remaining && pixels[at + raw] == pixels[at + raw + 1]))
        ++raw;
    return raw;
}

} // namespace tgacodec

// Greedy: a raw packet of the pixels before the first equal pair, else a run of the pixels equal
// to the current one. Raw is 0 only when the current pixel equals the next, so a run is always at
// least 2 long, and no packet costs more than pixelBytes + 1 bytes per pixel; that is encodeBound.
// Example with one-byte pixels 5 6 7 7 7 8: packets 0x01 5 6, then 0x82 7, then 0x00 8, 7 bytes in
// all.
size_t TTargaRLEDecoder::encode(const uint8_t* source, uint32_t count, uint8_t* dest) const {
    const size_t pixelBytes = FPixelBytes;
    const auto same = [&](uint32_t a, uint32_t b) {
        return std::memcmp(source + a * pixelBytes, source + b * pixelBytes, pixelBytes) == 0;
    };
    uint8_t* out = dest;
    uint32_t at = 0;
    while (at < count) {
        const uint32_t remaining = count - at;
        const uint32_t limit = std::min<uint32_t>(remaining, 128);
        // Pixels before the first pair of equal neighbours, and the run of
        // pixels equal to the first one; both at most 128.
        uint32_t raw = 0;
        if (pixelBytes == 1) {
            raw = tgacodec::rawByteSpan(source, at, limit, remaining);
        } else {
            while (raw < limit && !(raw + 1 < remaining && same(at + raw, at + raw + 1)))
                ++raw;
        }
        if (raw > 0) {
            *out++ = uint8_t(raw - 1);
            std::memcpy(out, source + at * pixelBytes, raw * pixelBytes);
            out += raw * pixelBytes;
            at += raw;
            continue;
        }
        uint32_t run = 1;
        if (pixelBytes == 1) {
            run = tgacodec::sameByteRun(source, at, limit);
        } else {
            while (run < limit && same(at, at + run))
                ++run;
        }
        *out++ = uint8_t(0x80 + run - 1);
        std::memcpy(out, source + at * pixelBytes, pixelBytes);
        out += pixelBytes;
        at += run;
    }
    return size_t(out - dest);
}

std::string TTargaGraphic::load(TByteBlock file, TDecodedPicture& picture) {
    // The picture is reset first, so every failure return leaves it empty.
    picture = TDecodedPicture{};
    if (file.size() < TTargaHeader::kSize) return tgacodec::notTarga();
    const TTargaHeader header = TTargaHeader::parse(file.data());
    if (!header.isKnownImageType() || !isPictureSizeAllowed(header.width, header.height))
        return tgacodec::notTarga();

    // The sample layout of the pixel depth; the colour manager refuses
    // depths it has no layout for.
    const bool gray = header.imageType == 3 || header.imageType == 11;
    TColorScheme scheme = TColorScheme::csUnknown;
    int32_t samples = 0;
    int32_t bitsPerSample = 8;
    switch (header.pixelDepth) {
    case 8:
        scheme = gray ? TColorScheme::csG : TColorScheme::csIndexed;
        samples = 1;
        break;
    case 15:
    case 16:
        scheme = TColorScheme::csRGB;
        bitsPerSample = 5;
        samples = 3;
        break;
    case 24:
        scheme = TColorScheme::csRGB;
        samples = 3;
        break;
    case 32:
        scheme = TColorScheme::csRGBA;
        samples = 4;
        break;
    default:
        break;
    }
    TColorManager colors;
    try {
        colors.setSourceSamplesPerPixel(samples);
        colors.setTargetSamplesPerPixel(samples);
        colors.setSourceBitsPerSample(bitsPerSample);
        colors.setTargetBitsPerSample(bitsPerSample);
    } catch (const EColorConversionError& failure) {
        return failure.what();
    }
    colors.setSourceColorScheme(scheme);
    colors.setTargetColorScheme(TColorScheme::csBGR);

    // Skips the image ID field that follows the header.
    size_t at = TTargaHeader::kSize + header.idLength;
    TRGBTable8 palette = gray ? colors.createGrayscalePalette() : TRGBTable8{};
    if (header.colorMapType == 1) {
        const int32_t entrySize = header.colorMapEntrySize;
        if (entrySize != 15 && entrySize != 16 && entrySize != 24 && entrySize != 32)
            return tgacodec::notTarga();
        // 15- and 16-bit entries take 2 bytes, 24 takes 3 and 32 takes 4; for example, 256 entries
        // of 24 bits take 768 bytes. The bound check subtracts rather than adds so it cannot
        // overflow.
        const size_t entryBytes = size_t(entrySize + 7) / 8;
        const size_t mapBytes = entryBytes * header.colorMapLength;
        if (at > file.size() || file.size() - at < mapBytes) return tgacodec::cutShort();
        // Only indexed pictures use the map; for other schemes its bytes are only skipped.
        if (scheme == TColorScheme::csIndexed) {
            // Entries from the first index on; what lies beyond 255 is skipped.
            for (size_t i = 0; i < header.colorMapLength; ++i) {
                const size_t index = size_t(header.colorMapFirst) + i;
                // Example: first index 250 with 10 entries fills indexes 250..255 only; indexes
                // below the first stay zero.
                if (index > 255) break;
                const uint8_t* e = file.data() + at + i * entryBytes;
                uint8_t bgr[3];
                // Two-byte entries are unpacked as 5-5-5; 3- and 4-byte entries give their first
                // three bytes as blue, green, red.
                if (entryBytes == 2)
                    tgacodec::unpack555(readLe16(e), bgr);
                else
                    std::memcpy(bgr, e, 3);
                palette[index] = TRGBTableEntry{bgr[2], bgr[1], bgr[0], 0};
            }
        }
        at += mapBytes;
    }
    // Also catches an ID field that reaches past the end when there is no colour map.
    if (at > file.size()) return tgacodec::cutShort();

    const size_t width = header.width;
    const size_t height = header.height;
    const size_t pixels = width * height;
    TTargaRLEDecoder decoder(header.pixelDepth);
    const size_t pixelBytes = decoder.getPixelBytes();
    const size_t available = file.size() - at;
    // Raw pixels must lie within the file; a packet of at least two bytes
    // gives at most 128 pixels.
    if (header.isRunLengthEncoded() ? pixels > available * 64 : pixels * pixelBytes > available)
        return tgacodec::cutShort();

    // Run-length pixels are decoded into a block of their own; raw pixels
    // are read where they lie in the file.
    TByteBlock stored;
    if (header.isRunLengthEncoded()) {
        try {
            stored.resize(pixels * pixelBytes);
        } catch (const std::bad_alloc&) {
            return getText("STRING_CONST.0016");
        }
        const uint8_t* source = file.data() + at;
        // All pixels are decoded in one call from a fresh decoder; packets may cross row ends.
        if (!decoder.decode(source, file.data() + file.size(), stored.data(), uint32_t(pixels)))
            return tgacodec::cutShort();
    }
    const bool fromFile = !header.isRunLengthEncoded();
    const size_t firstPixel = fromFile ? at : 0;

    picture.width = header.width;
    picture.height = header.height;
    const size_t rowBytes = width * pixelBytes;
    // Bottom-up files store the last row first, so topRow points at the stored row that is the top
    // of the picture, and the stride is negative. Example: 1-byte pixels, width 10, height 4,
    // pixels at 18: topRow 48, stride -10, so picture row 3 lies at 18.
    const ptrdiff_t stride = header.isTopDown() ? ptrdiff_t(rowBytes) : -ptrdiff_t(rowBytes);
    const ptrdiff_t topRow = ptrdiff_t(firstPixel) + (header.isTopDown() ? 0 : ptrdiff_t(rowBytes * (height - 1)));
    try {
        if (pixelBytes == 1) {
            // The rows stay in the block they were read or decoded into.
            picture.indexed = true;
            picture.palette = palette;
            picture.rowOffset = topRow;
            picture.rowStride = stride;
            // file is taken by value, so moving it hands its buffer to the picture; its rowOffset
            // then includes the header, ID and map bytes.
            picture.rowBlock = fromFile ? std::move(file) : std::move(stored);
            return {};
        }
        const uint8_t* base = fromFile ? file.data() : stored.data();
        const auto storedRow = [&](size_t y) { return base + topRow + ptrdiff_t(y) * stride; };
        picture.indexed = false;
        // The colours go to a 24-bit bitmap, the alpha beside it.
        if (!picture.colors.setPixelFormat(TPixelFormat::pf24bit) ||
            !picture.colors.setSize(header.width, header.height))
            return getText("STRING_CONST.0016");
        const bool alpha = pixelBytes == 4;
        if (alpha) picture.alpha.resize(pixels);
        bool anyAlpha = false;
        for (size_t y = 0; y < height; ++y) {
            const uint8_t* in = storedRow(y);
            uint8_t* out = picture.colors.getScanline(int32_t(y));
            for (size_t x = 0; x < width; ++x, in += pixelBytes, out += 3) {
                // 16-bit pixels carry no alpha here; only 4-byte pixels fill the alpha plane.
                if (pixelBytes == 2) {
                    tgacodec::unpack555(readLe16(in), out);
                    continue;
                }
                // The first three stored bytes are copied unchanged into the 3-byte scanline
                // pixel.
                std::memcpy(out, in, 3);
                if (alpha) {
                    picture.alpha[y * width + x] = in[3];
                    anyAlpha = anyAlpha || in[3] != 0;
                }
            }
        }
        // A 32-bit file whose every alpha byte is 0 and whose descriptor
        // states no alpha bits comes from a writer that left alpha out: it
        // is opaque.
        picture.hasAlpha = alpha && (anyAlpha || (header.descriptor & 0x0F) != 0);
        // Releases the alpha plane, so an opaque picture carries none.
        if (!picture.hasAlpha) picture.alpha.clear();
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016");
    }
    return {};
}

void TTargaGraphic::save(TFileByteSink& sink, int32_t width, int32_t height, int32_t pixelBytes,
                         const uint8_t* pixels, const TRGBTable8* palette, bool compressed) {
    TTargaHeader header;
    const bool mapped = pixelBytes == 1;
    // The map length and entry size are set for every file, but load reads a map only when
    // colorMapType is 1.
    header.colorMapType = mapped ? 1 : 0;
    // Type 1 (mapped) or 2 (true colour), plus 8 for the run-length types 9 and 10.
    header.imageType = uint8_t((mapped ? 1 : 2) + (compressed ? 8 : 0));
    header.colorMapLength = 256;
    header.colorMapEntrySize = 24;
    header.width = uint16_t(width);
    header.height = uint16_t(height);
    header.pixelDepth = uint8_t(pixelBytes * 8);
    // Top row first, and the alpha bits of 32-bit pixels.
    header.descriptor = pixelBytes == 4 ? 0x28 : 0x20;
    std::vector<uint8_t> head;
    head.reserve(TTargaHeader::kSize + 768);
    header.appendTo(head);
    if (mapped) {
        for (size_t i = 0; i < 256; ++i) {
            // Without a palette, 256 zero entries are written, so the map still has the length the
            // header states.
            const TRGBTableEntry entry = palette != nullptr ? (*palette)[i] : TRGBTableEntry{};
            head.push_back(entry.blue);
            head.push_back(entry.green);
            head.push_back(entry.red);
        }
    }
    sink.append(head.data(), head.size());
    const size_t rowBytes = size_t(width) * size_t(pixelBytes);
    if (!compressed) {
        // Uncompressed rows are written in one piece, since they lie one after another.
        sink.append(pixels, rowBytes * size_t(height));
        return;
    }
    const TTargaRLEDecoder encoder(uint32_t(pixelBytes * 8));
    // The sink is asked for room for one row's worst case and is advanced by the bytes encode
    // wrote, so packets never cross rows.
    const size_t bound = encoder.encodeBound(uint32_t(width));
    for (int32_t y = 0; y < height; ++y)
        sink.advance(encoder.encode(pixels + size_t(y) * rowBytes, uint32_t(width), sink.room(bound)));
}

} // namespace qv
