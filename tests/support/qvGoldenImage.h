/*
 * Checks a rendered picture against a stored PNG reference and, on request, rewrites the reference
 * instead. matchesGolden gathers the reference path, the evidence folder and the update switch
 * from the fixtures folder and the environment, then hands them to compareWithGolden. That
 * function reads the reference through readPngFile and decodePng, counts differing pixels, and on
 * failure calls writeEvidence, which encodes pictures through encodePng and writePngFile. Each
 * write is read back through the same decoder, so a file counts as written only if it decodes to
 * the same pixels.
 */
#pragma once

// Golden pictures: a rendered picture compared pixel for pixel with a
// reference PNG under tests/fixtures/golden/.
//
// On any difference (or when the reference cannot be read) the actual
// picture is written to golden-actual/ in the build folder (beside the test
// programs) as <name>.actual.png, beside a copy of the reference
// (<name>.expected.png) and a map of the differing pixels (<name>.diff.png,
// red on the dimmed reference); the failure names the first differing pixel,
// how many differ and where the pictures lie. QV_GOLDEN_ACTUAL_DIR names
// another folder for them.
//
// QV_UPDATE_GOLDEN=1 rewrites the references instead, after a deliberate
// change to what is drawn: look at every rewritten picture before it is
// committed.
//
// The PNG code here reads and writes only what the references need: 8-bit
// RGBA (or RGB) pictures without interlacing. It reads its input as
// untrusted: every length, size and checksum is checked.

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/apSafeFileWriter.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvTestFixtures.h"

namespace qvtest {

// A picture of 0xAARRGGBB pixels, rows top-down.
struct TGoldenPicture {
    int32_t width = 0;
    int32_t height = 0;
    // Row-major with width * height entries; the encoder, the comparison and the evidence writer
    // check this size before they index through at().
    std::vector<uint32_t> pixels;

    // The default fill 0 is transparent black in 0xAARRGGBB.
    static TGoldenPicture sized(int32_t w, int32_t h, uint32_t fill = 0) {
        TGoldenPicture picture;
        picture.width = w;
        picture.height = h;
        picture.pixels.assign(size_t(w) * size_t(h), fill);
        return picture;
    }
    // Copies the bitmap one getPixel call at a time, storing each TPixelARGB value unchanged.
    static TGoldenPicture fromBitmap(const qv::TBaseBitmap& bitmap) {
        TGoldenPicture picture = sized(bitmap.getWidth(), bitmap.getHeight());
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x) {
                qv::TPixelARGB pixel;
                bitmap.getPixel(x, y, pixel);
                picture.at(x, y) = pixel.value;
            }
        return picture;
    }
    // No bounds check: x must lie in [0, width) and y in [0, height).
    uint32_t& at(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

namespace golden {

// Limits for reading a reference: the references are small pictures.
constexpr int32_t kMaxSide = 4096;
// 1 << 22 is 4,194,304 pixels, a 2048 x 2048 square, so a 4096 x 4096 header passes the side limit
// but is refused by this one.
constexpr int64_t kMaxPixels = int64_t(1) << 22;
// 64 MiB: the cap on a reference file's size and on the IDAT data gathered from it.
constexpr uintmax_t kMaxFileSize = uintmax_t(64) << 20;

constexpr std::array<uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its integers most significant byte first.
inline void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

inline uint32_t getBigEndian(const uint8_t* in) {
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

// A chunk is length, type, data and CRC; the CRC covers type and data but not the length, hence
// typeStart.
inline void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    putBigEndian(out, uint32_t(data.size()));
    const size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeStart, uInt(out.size() - typeStart));
    putBigEndian(out, uint32_t(crc));
}

// The picture as a PNG file's bytes (8-bit RGBA, every row unfiltered);
// false with the reason in error when it cannot be encoded.
inline bool encodePng(const TGoldenPicture& picture, std::vector<uint8_t>& png, std::string& error) {
    if (picture.width <= 0 || picture.height <= 0 || picture.width > kMaxSide || picture.height > kMaxSide ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height)) {
        error = "the picture has no valid size";
        return false;
    }
    // Each row is one filter byte (0, none) followed by four bytes per pixel; a 3 x 2 picture
    // gives 2 * (1 + 12) = 26 bytes.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(picture.height) * (1 + size_t(picture.width) * 4));
    for (int32_t y = 0; y < picture.height; ++y) {
        raw.push_back(0);
        for (int32_t x = 0; x < picture.width; ++x) {
            // 0xAARRGGBB is reordered to the R, G, B, A byte order of PNG's RGBA type.
            const uint32_t p = picture.at(x, y);
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
            raw.push_back(uint8_t(p >> 24));
        }
    }
    // compressBound is zlib's worst case, so one compress2 call always has room; it then sets
    // packedSize to the real length.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) {
        error = "zlib could not compress the pixels";
        return false;
    }
    packed.resize(packedSize);
    std::vector<uint8_t> header;
    putBigEndian(header, uint32_t(picture.width));
    putBigEndian(header, uint32_t(picture.height));
    // Bit depth 8, colour type 6 (RGBA), then compression, filter method and interlace fields, all
    // 0.
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter set, no interlace
    png.assign(kPngSignature.begin(), kPngSignature.end());
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return true;
}

// Paeth predictor: picks whichever of left (a), above (b) and upper left (c) lies nearest a + b -
// c, with ties going to a, then b. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c is returned.
inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return pb <= pc ? uint8_t(b) : uint8_t(c);
}

// Decodes a PNG file's bytes; false with the reason in error for anything
// but a whole, undamaged 8-bit RGBA or RGB picture within the limits.
inline bool decodePng(std::span<const uint8_t> file, TGoldenPicture& picture, std::string& error) {
    if (file.size() < kPngSignature.size() ||
        std::memcmp(file.data(), kPngSignature.data(), kPngSignature.size()) != 0) {
        error = "not a PNG file";
        return false;
    }
    size_t pos = kPngSignature.size();
    bool haveHeader = false, haveEnd = false;
    uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<uint8_t> packed;
    // Reads chunk after chunk until IEND; bytes after IEND are never looked at.
    while (!haveEnd) {
        // 12 bytes frame every chunk (length, type, CRC). pos never exceeds the file size, because
        // it only advances past a chunk whose length was checked first, so this subtraction cannot
        // wrap.
        if (file.size() - pos < 12) {
            error = "the file is truncated";
            return false;
        }
        const uint32_t length = getBigEndian(file.data() + pos);
        // Written as a subtraction so that a huge length cannot overflow pos + length.
        if (length > file.size() - pos - 12) {
            error = "a chunk runs past the end of the file";
            return false;
        }
        const uint8_t* type = file.data() + pos + 4;
        const uint8_t* data = type + 4;
        const uint32_t stored = getBigEndian(data + length);
        // The CRC runs over type and data, which the length check above keeps inside the file.
        if (uint32_t(crc32(0L, type, uInt(length + 4))) != stored) {
            error = "a chunk's checksum is wrong";
            return false;
        }
        const std::string name(reinterpret_cast<const char*>(type), 4);
        pos += size_t(length) + 12;
        // The first chunk must be IHDR; the haveHeader test in the IHDR branch refuses a second
        // one.
        if (!haveHeader && name != "IHDR") {
            error = "the file does not start with a header chunk";
            return false;
        }
        if (name == "IHDR") {
            if (haveHeader || length != 13) {
                error = "the header chunk is invalid";
                return false;
            }
            haveHeader = true;
            width = getBigEndian(data);
            height = getBigEndian(data + 4);
            if (width == 0 || height == 0 || width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide) ||
                int64_t(width) * int64_t(height) > kMaxPixels) {
                error = "the picture's size is out of range";
                return false;
            }
            // Accepted: depth 8, colour type 6 (RGBA) or 2 (RGB), and 0 for compression, filter
            // method and interlace.
            if (data[8] != 8 || (data[9] != 6 && data[9] != 2) || data[10] != 0 || data[11] != 0 ||
                data[12] != 0) {
                error = "only 8-bit RGBA or RGB pictures without interlacing are read";
                return false;
            }
            channels = data[9] == 6 ? 4 : 3;
        } else if (name == "IDAT") {
            // packed never exceeds the cap, so this sum cannot overflow before the comparison.
            if (packed.size() + length > kMaxFileSize) {
                error = "the pixel data is too large";
                return false;
            }
            packed.insert(packed.end(), data, data + length);
        } else if (name == "IEND") {
            haveEnd = true;
        } else if ((type[0] & 0x20) == 0 && name != "PLTE") {
            error = "the file holds a critical chunk this reader does not know: " + name;
            return false;
        }
    }
    // The inflated data must be exactly one filter byte plus rowBytes per row; it is inflated in a
    // single Z_FINISH call into a buffer of that size.
    const size_t rowBytes = size_t(width) * size_t(channels);
    std::vector<uint8_t> raw(size_t(height) * (1 + rowBytes));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        error = "zlib could not start";
        return false;
    }
    stream.next_in = packed.data();
    stream.avail_in = uInt(packed.size());
    stream.next_out = raw.data();
    stream.avail_out = uInt(raw.size());
    const int result = inflate(&stream, Z_FINISH);
    const size_t produced = raw.size() - stream.avail_out;
    inflateEnd(&stream);
    // Success needs both the stream's end and a full buffer. When the buffer fills before the
    // stream ends, zlib returns Z_BUF_ERROR with produced equal to the size, which selects the
    // first message; no IDAT at all, or a short stream, gives the second.
    if (result != Z_STREAM_END || produced != raw.size()) {
        error = result == Z_BUF_ERROR && produced == raw.size() ? "the pixel data is longer than the picture"
                                                                : "the pixel data is damaged or truncated";
        return false;
    }
    picture = TGoldenPicture::sized(int32_t(width), int32_t(height));
    // The row above the first is all zeros, so filters 2 to 4 on row 0 see b and c as 0.
    std::vector<uint8_t> previous(rowBytes, 0), row(rowBytes);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* line = raw.data() + size_t(y) * (1 + rowBytes);
        const uint8_t filter = line[0];
        if (filter > 4) {
            error = "a row has an unknown filter";
            return false;
        }
        for (size_t i = 0; i < rowBytes; ++i) {
            // a and c come from one pixel (channels bytes) to the left; left of the first pixel
            // they are 0.
            const int a = i >= size_t(channels) ? row[i - channels] : 0;
            const int b = previous[i];
            const int c = i >= size_t(channels) ? previous[i - channels] : 0;
            int predicted = 0;
            switch (filter) {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                // The sum is formed in int, so 200 + 100 averages to 150 instead of wrapping.
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paeth(a, b, c);
                break;
            default:
                break;
            }
            // The cast adds modulo 256, which is how PNG filters undo their differences.
            row[i] = uint8_t(line[1 + i] + predicted);
        }
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row.data() + size_t(x) * size_t(channels);
            // An RGB picture becomes fully opaque.
            const uint32_t alpha = channels == 4 ? p[3] : 0xFFu;
            picture.at(int32_t(x), int32_t(y)) =
                alpha << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
        // After the swap, row holds the old previous, which the next row overwrites completely.
        previous.swap(row);
    }
    return true;
}

inline bool readPngFile(const std::filesystem::path& path, TGoldenPicture& picture, std::string& error) {
    std::error_code code;
    // The size is checked against the cap before the buffer is allocated.
    const uintmax_t size = std::filesystem::file_size(path, code);
    if (code) {
        error = "cannot read " + path.string() + ": " + code.message();
        return false;
    }
    if (size > kMaxFileSize) {
        error = path.string() + " is too large for a reference picture";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // Requires exactly size bytes followed by end of file, so a file that changed length after
    // file_size is refused.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        error = "cannot read " + path.string() + " whole";
        return false;
    }
    if (!decodePng(bytes, picture, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

// Writes the picture through the safe-write helper, then reads it back: true
// only when the file holds exactly the picture.
inline bool writePngFile(const std::filesystem::path& path, const TGoldenPicture& picture,
                         std::string& error) {
    // The round trip through readPngFile checks the bytes on disk rather than the buffer in
    // memory.
    std::vector<uint8_t> png;
    if (!encodePng(picture, png, error)) return false;
    if (!qv::writeFileSafely(path, std::span<const uint8_t>(png), error)) {
        error = "cannot write " + path.string() + ": " + error;
        return false;
    }
    TGoldenPicture back;
    if (!readPngFile(path, back, error)) return false;
    if (back.width != picture.width || back.height != picture.height || back.pixels != picture.pixels) {
        error = path.string() + " does not read back as written";
        return false;
    }
    return true;
}

// Eight upper-case hex digits; 12 bytes hold them and the terminator.
inline std::string hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The differing pixels in red over the reference dimmed to a quarter.
inline TGoldenPicture differenceMap(const TGoldenPicture& expected, const TGoldenPicture& actual) {
    TGoldenPicture map = TGoldenPicture::sized(expected.width, expected.height);
    for (int32_t y = 0; y < expected.height; ++y)
        for (int32_t x = 0; x < expected.width; ++x) {
            const uint32_t e = expected.at(x, y);
            // Shifting the whole word right by 2 lets bits leak between channels; the mask keeps
            // the low 6 bits of each one. 0xFF80C040 becomes 0x3FE03010, masked 0x203010, so
            // dimmed is 0xFF203010.
            const uint32_t dimmed = 0xFF000000u | (e >> 2 & 0x3F3F3Fu);
            map.at(x, y) = e == actual.at(x, y) ? dimmed : 0xFFFF0000u;
        }
    return map;
}

// Only plain names: they become file names.
inline bool isPlainName(const std::string& name) {
    // Up to 100 ASCII letters, digits, '-' and '_': no separator or dot, so a name cannot leave
    // the folder it is joined to.
    if (name.empty() || name.size() > 100) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return false;
    return true;
}

// Writes what helps to see a difference into the folder; a text that tells
// where it went, or why it could not be written.
inline std::string writeEvidence(const std::string& name, const std::filesystem::path& folder,
                                 const TGoldenPicture& actual, const TGoldenPicture* expected) {
    // Only a failure to create the folder or to write the actual picture ends early; failures with
    // the expected copy or the map are added to the text and the rest is still tried.
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code)
        return "; the actual picture could not be written: cannot create " + folder.string() + ": " +
               code.message();
    std::string error;
    const std::filesystem::path actualFile = folder / (name + ".actual.png");
    if (!writePngFile(actualFile, actual, error))
        return "; the actual picture could not be written: " + error;
    std::string text = "; actual picture written to " + actualFile.string();
    if (expected != nullptr) {
        const std::filesystem::path expectedFile = folder / (name + ".expected.png");
        if (writePngFile(expectedFile, *expected, error))
            text += ", beside the expected one (" + expectedFile.string() + ")";
        else
            text += "; the copy of the expected picture could not be written: " + error;
        // differenceMap indexes actual by the expected size, so the map is drawn only when both
        // sizes agree.
        if (expected->width == actual.width && expected->height == actual.height) {
            const std::filesystem::path diffFile = folder / (name + ".diff.png");
            if (writePngFile(diffFile, differenceMap(*expected, actual), error))
                text += " and a map of the differences (" + diffFile.string() + ")";
            else
                text += "; the map of the differences could not be written: " + error;
        }
    }
    return text;
}

} // namespace golden

// Compares the picture with the reference file. With update set the
// reference is rewritten (and read back) instead. On failure the evidence
// goes to actualFolder (see the top of this file).
inline ::testing::AssertionResult compareWithGolden(const std::string& name, const TGoldenPicture& actual,
                                                    const std::filesystem::path& goldenFile,
                                                    const std::filesystem::path& actualFolder, bool update) {
    // The name is checked before it is used in any path.
    if (!golden::isPlainName(name))
        return ::testing::AssertionFailure()
               << "golden picture name '" << name << "' is not a plain file name";
    if (actual.width <= 0 || actual.height <= 0 ||
        actual.pixels.size() != size_t(actual.width) * size_t(actual.height))
        return ::testing::AssertionFailure() << "golden " << name << ": the actual picture has no valid size";
    std::string error;
    // In update mode the old reference is neither read nor compared; writePngFile's read-back is
    // the only check.
    if (update) {
        std::error_code code;
        std::filesystem::create_directories(goldenFile.parent_path(), code);
        if (code)
            return ::testing::AssertionFailure()
                   << "golden " << name << ": cannot create " << goldenFile.parent_path().string() << ": "
                   << code.message();
        if (!golden::writePngFile(goldenFile, actual, error))
            return ::testing::AssertionFailure() << "golden " << name << " not rewritten: " << error;
        std::printf("golden %s rewritten: %s\n", name.c_str(), goldenFile.string().c_str());
        return ::testing::AssertionSuccess();
    }
    TGoldenPicture expected;
    // With no readable reference there is nothing to pair it with, so only the actual picture is
    // written.
    if (!golden::readPngFile(goldenFile, expected, error))
        return ::testing::AssertionFailure()
               << "golden " << name << ": " << error
               << golden::writeEvidence(name, actualFolder, actual, nullptr)
               << "; after looking at it, QV_UPDATE_GOLDEN=1 writes it as the reference";
    if (expected.width != actual.width || expected.height != actual.height)
        return ::testing::AssertionFailure()
               << "golden " << name << ": the size differs: expected " << expected.width << " x "
               << expected.height << ", actual " << actual.width << " x " << actual.height
               << golden::writeEvidence(name, actualFolder, actual, &expected);
    int64_t differing = 0;
    int32_t firstX = -1, firstY = -1;
    // differing++ == 0 holds only at the first difference, so firstX and firstY keep its place
    // while every difference is still counted.
    for (int32_t y = 0; y < actual.height; ++y)
        for (int32_t x = 0; x < actual.width; ++x)
            if (actual.at(x, y) != expected.at(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    // Removal errors, such as a file that is not there, are ignored.
    if (differing == 0) {
        // Pictures of an earlier failing run would only mislead now.
        std::error_code ignored;
        for (const char* suffix : {".actual.png", ".expected.png", ".diff.png"})
            std::filesystem::remove(actualFolder / (name + suffix), ignored);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "golden " << name << ": " << differing << " of " << actual.pixels.size()
           << " pixels differ; the first at (" << firstX << ", " << firstY << "): expected "
           << golden::hex(expected.at(firstX, firstY)) << ", actual "
           << golden::hex(actual.at(firstX, firstY)) << " (0xAARRGGBB)"
           << golden::writeEvidence(name, actualFolder, actual, &expected);
}

// The reference tests/fixtures/golden/<name>.png.
inline std::filesystem::path goldenFile(const std::string& name) {
    return std::filesystem::path(qvtest::fixturesFolder()) / "golden" / (name + ".png");
}

// Where failing runs leave their pictures: QV_GOLDEN_ACTUAL_DIR, else
// golden-actual/ beside the test program (the build folder).
inline std::filesystem::path goldenActualFolder() {
    // An empty value counts as unset.
    if (const char* folder = std::getenv("QV_GOLDEN_ACTUAL_DIR"); folder != nullptr && *folder != '\0')
        return folder;
    std::error_code code;
    // /proc/self/exe resolves to the running test program on Linux; when it cannot be read, the
    // evidence goes under the temporary directory.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", code);
    if (!code) return program.parent_path() / "golden-actual";
    return std::filesystem::temp_directory_path() / "qv-golden-actual";
}

// Only the exact text "1" asks for an update; any other value, such as "true", does not.
inline bool goldenUpdateRequested() {
    const char* value = std::getenv("QV_UPDATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

// EXPECT_TRUE(matchesGolden("grid-zoom-4", picture)).
inline ::testing::AssertionResult matchesGolden(const std::string& name, const TGoldenPicture& actual) {
    // The environment is read anew on each call, so the update switch and the evidence folder are
    // decided per comparison.
    return compareWithGolden(name, actual, goldenFile(name), goldenActualFolder(), goldenUpdateRequested());
}

} // namespace qvtest
