/*
 * Reads and writes PNG pictures through libpng for the indexed and true-colour accessors and for
 * the clipboard. Reading makes two passes. getFileInfo runs readPng for the header only;
 * readPlanes then reopens the file and has readPng decode the rows, refusing a header that no
 * longer matches the first pass. Indexed pixels go straight to the colour frame, while true-colour
 * pixels go through a 24-bit bitmap that is quantized into it; alpha goes to a separate frame over
 * a gray ramp. Writing fills a TPngEncoding, and encodeAndSave encodes it in memory before
 * replacing the file.
 */
#include "fileio/fiImageFileAccessorPng.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apLogging.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "document/project/prProject.h"
#include "document/selection/apClipboardPicture.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apPlatformBitmap.h"

namespace qv {

namespace {

// Short names for the two frame containers used throughout.
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// One progress source for all PNG work, created on the first call.
int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// Reports the start at once and the end when it goes out of scope.
class TProgressScope {
public:
    // Sends 1 at the start and -1 at the end through the shared source. Copying is deleted, so
    // each start gets exactly one end.
    TProgressScope() { sendProgress(progressSource(), 1); }
    ~TProgressScope() { sendProgress(progressSource(), -1); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;
};

// What the header of a PNG file says, as far as the accessor needs it.
struct TPngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    // For example, 8-bit RGB gives 24, while palette and gray pictures give their bit depth.
    int32_t depth = 0; // bits per pixel
    int32_t paletteCount = 0;
    TRGBTable8 palette{};
    // Alpha for each palette index; entries without a tRNS value stay 255.
    TByteArray8 alphaPalette{};
    // Stays -1 when no index is fully transparent.
    int32_t transparentIndex = -1;
    // An alpha channel, or a transparent colour of a true-colour picture
    // (read as an alpha channel).
    bool alphaChannel = false;
};

// What to read besides the header.
enum class TPngReadMode { prmHeader, prmIndexed, prmTrueColor };

// libpng's error text, kept for the caller before the long jump.
struct TPngErrorState {
    // Holds at most 199 characters of libpng's text plus the terminator.
    char message[200] = {};
};

// Stores the text, then jumps back to the setjmp of the running readPng or encodePng, so the
// function never returns to libpng.
void pngError(png_structp png, png_const_charp text) {
    auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
    if (state != nullptr) std::snprintf(state->message, sizeof(state->message), "%s", text ? text : "");
    png_longjmp(png, 1);
}

// Warnings are dropped.
void pngWarning(png_structp, png_const_charp) {}

// Bits per pixel as the accessor reports them; above 8 means true colour.
int32_t bitsPerPixel(int colorType, int bitDepth) {
    // Examples: 16-bit RGBA gives 64, and 16-bit gray gives 16, so it counts as true colour.
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2 * bitDepth;
    case PNG_COLOR_TYPE_RGB:
        return 3 * bitDepth;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4 * bitDepth;
    default:
        return bitDepth;
    }
}

// Fills the header from libpng's info; may raise a libpng error.
void readHeader(png_structp png, png_infop info, TPngHeader* header) {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // The 64-bit product keeps very large sides from overflowing the check.
    if (uint64_t(width) * height > uint64_t(TImageFileAccessorPng::kMaxPixels))
        png_error(png, "image too large");
    header->width = width;
    header->height = height;
    header->bitDepth = bitDepth;
    header->colorType = colorType;
    header->depth = bitsPerPixel(colorType, bitDepth);
    header->alphaChannel = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    // Every index is opaque until a tRNS chunk says otherwise.
    header->alphaPalette.fill(255);

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        // A palette picture without a PLTE chunk is refused.
        if (png_get_PLTE(png, info, &palette, &count) == 0 || palette == nullptr)
            png_error(png, "no palette");
        // The table has 256 entries, whatever the file claims.
        count = std::clamp(count, 0, 256);
        header->paletteCount = count;
        for (int i = 0; i < count; ++i)
            header->palette[i] = TRGBTableEntry{palette[i].red, palette[i].green, palette[i].blue, 0};
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        // tRNS may cover fewer entries than the palette; the rest stay opaque.
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr) {
            alphaCount = std::clamp(alphaCount, 0, 256);
            for (int i = 0; i < alphaCount; ++i) {
                header->alphaPalette[i] = alpha[i];
                // Only the first fully transparent index becomes the transparent colour.
                if (alpha[i] == 0 && header->transparentIndex < 0) header->transparentIndex = i;
                // Levels between transparent and opaque need an alpha plane
                // to survive; a transparent colour alone does not.
                if (alpha[i] != 0 && alpha[i] != 255) header->alphaChannel = true;
            }
        }
    } else if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8) {
        // Gray levels become a gray palette of 2^depth entries.
        const int count = 1 << bitDepth;
        header->paletteCount = count;
        for (int i = 0; i < count; ++i) {
            // For example, a bit depth of 2 gives 4 entries with levels 0, 85, 170 and 255.
            const auto level = static_cast<uint8_t>(i * 255 / (count - 1));
            header->palette[i] = TRGBTableEntry{level, level, level, 0};
        }
        png_color_16p transparent = nullptr;
        // A gray tRNS value outside the ramp is ignored.
        if (png_get_tRNS(png, info, nullptr, nullptr, &transparent) != 0 && transparent != nullptr &&
            transparent->gray < count) {
            header->transparentIndex = transparent->gray;
            header->alphaPalette[transparent->gray] = 0;
        }
    } else if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        // A transparent colour of a true-colour picture reads as alpha.
        header->alphaChannel = true;
    }
}

// Reads the header and, unless only the header is asked for, the pixels into
// the rows: one byte per pixel for indexed and gray pictures of at most 8
// bits, or red, green, blue (and alpha when the header has an alpha channel)
// of 8 bits for true colour. Only trivially destructible objects live here,
// so libpng's long jump on an error skips no destructor.
// The rows must hold the picture that expected describes: a file that no
// longer matches it (changed since its header was read) is refused before
// a row is read.
bool readPng(std::FILE* file, TPngHeader* header, TPngReadMode mode, const TPngHeader* expected,
             png_bytepp rows, TPngErrorState* state) {
    // The error state is passed as libpng's error pointer, which is where pngError finds it.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Any libpng error below lands here: the structures are freed and false is returned, with the
    // text left in state.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Sides above kMaxSide fail in png_read_info, the chunk cache is limited to 1000, and no
    // single chunk may need more than 8 MiB.
    png_set_user_limits(png, TImageFileAccessorPng::kMaxSide, TImageFileAccessorPng::kMaxSide);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
#ifdef QV_FUZZING
    // Fuzzing builds ignore CRC errors so that mutated data reaches the decoder.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    png_init_io(png, file);
    png_read_info(png, info);
    readHeader(png, info, header);
    if (mode != TPngReadMode::prmHeader) {
        if (expected == nullptr || header->width != expected->width || header->height != expected->height ||
            header->depth != expected->depth || header->alphaChannel != expected->alphaChannel)
            png_error(png, "the file has changed");
        // rowBytes must equal the row size of the caller's buffers: one byte per pixel for indexed
        // pictures, three or four for true colour.
        size_t rowBytes = header->width;
        if (mode == TPngReadMode::prmIndexed) {
            if (header->depth > 8) png_error(png, "not an indexed image");
            // Packing expands 1-, 2- and 4-bit pixels to one byte each.
            if (header->bitDepth < 8) png_set_packing(png);
        } else {
            if (header->depth <= 8) png_error(png, "not a true-colour image");
            // Scales 16-bit channels to 8, widens gray to RGB and turns a tRNS colour into alpha.
            // This matches readHeader's alphaChannel, so four bytes per pixel are expected
            // whenever tRNS is present.
            if (header->bitDepth == 16) png_set_scale_16(png);
            if ((header->colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
            if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
            rowBytes *= header->alphaChannel ? 4 : 3;
        }
        // Interlaced files come out of png_read_image as finished rows.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // A transformed row size that differs from the caller's buffers stops the read before any
        // byte is written into them.
        if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row size");
        // rows must hold height pointers, each to rowBytes bytes.
        png_read_image(png, rows);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// What a PNG to be written holds: rows of one byte per pixel (palette
// pictures, packed by libpng to bitDepth) or of 3 or 4 bytes (RGB, RGBA).
struct TPngEncoding {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_PALETTE;
    png_color palette[256] = {};
    int paletteCount = 0;
    png_byte alphaPalette[256] = {};
    int alphaCount = 0;
    png_bytepp rows = nullptr;
};

// An allocation failure becomes a libpng error, so encodePng returns false with "out of memory"
// instead of an exception leaving through libpng.
void appendToBuffer(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

// Output goes to memory, so there is nothing to flush.
void flushNothing(png_structp) {}

// Encodes the picture into out; the long-jump rule of readPng holds here too.
bool encodePng(const TPngEncoding* encoding, std::vector<uint8_t>* out, TPngErrorState* state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendToBuffer, flushNothing);
    // Always non-interlaced, with default compression and filtering.
    png_set_IHDR(png, info, encoding->width, encoding->height, encoding->bitDepth, encoding->colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (encoding->colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, encoding->palette, encoding->paletteCount);
        // alphaCount is above 0 only when writePlanes set a transparent index.
        if (encoding->alphaCount > 0)
            png_set_tRNS(png, info, encoding->alphaPalette, encoding->alphaCount, nullptr);
    }
    png_write_info(png, info);
    // Packing is set after png_write_info, so rows of one byte per pixel are packed to the 4-bit
    // depth.
    if (encoding->bitDepth < 8) png_set_packing(png);
    png_write_image(png, encoding->rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string openError(const std::string& name) {
    return getText("STRING_CONST.001A") + " [" + name + "]";
}

TFileHandle openPicture(const std::string& name) {
    return openRegularFile(name);
}

std::string pngErrorText(const TPngErrorState& state) {
    std::string text = getText("STRING_CONST.0028");
    // libpng's text, when there is any, follows in parentheses.
    if (state.message[0] != 0) text += std::string(" (") + state.message + ")";
    return text;
}

std::string writeErrorText(const std::string& fileName, const std::string& reason) {
    // The reason is appended in parentheses only when it is not empty.
    return getText("STRING_CONST.003A") + " [" + fileName + "]" + (reason.empty() ? "" : " (" + reason + ")");
}

// Row pointers over a block of rows of rowBytes each.
std::vector<png_bytep> rowPointers(uint8_t* data, size_t rowBytes, int32_t height) {
    // Example: a rowBytes of 300 puts row 2 at data + 600.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        rows[y] = data + static_cast<size_t>(y) * rowBytes;
    return rows;
}

// Encodes and replaces the file.
std::string encodeAndSave(const std::string& fileName, TPngEncoding& encoding) {
    // Pictures with a zero side are refused before libpng is called.
    if (encoding.width == 0 || encoding.height == 0) return writeErrorText(fileName, "empty picture");
    std::vector<uint8_t> bytes;
    TPngErrorState state;
    // The whole file is built in memory first, so an encoding failure leaves the file on disk
    // untouched.
    if (!encodePng(&encoding, &bytes, &state)) return writeErrorText(fileName, state.message);
    std::string reason;
    if (!writeFileSafely(fileName, bytes, reason)) return writeErrorText(fileName, reason);
    return {};
}

// The identity gray ramp of an 8-bit alpha frame.
TRGBTable8 grayRamp() {
    // Index i maps to (i, i, i), so an alpha frame's index is its level.
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[i] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return table;
}

} // namespace

TImageFileAccessorPng::TImageFileAccessorPng() {
    reset();
}

void TImageFileAccessorPng::reset() {
    TImageFileAccessor::reset();
    // All 256 alpha values are opaque until a file says otherwise.
    FAlphaPalette.fill(255);
}

std::string TImageFileAccessorPng::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.png");
}

std::string TImageFileAccessorPng::getFileInfo(const std::string& name) {
    // Runs only the header pass; FColorTable entries from FColorCount on are not changed here.
    TFileHandle file = openPicture(name);
    if (!file) return openError(name);
    TPngHeader header;
    TPngErrorState state;
    if (!readPng(file.get(), &header, TPngReadMode::prmHeader, nullptr, nullptr, &state))
        return pngErrorText(state);
    FWidth = static_cast<int32_t>(header.width);
    FHeight = static_cast<int32_t>(header.height);
    FColorBitDepth = header.depth;
    FAlphaEnabled = header.alphaChannel;
    FTransparentColor = header.transparentIndex;
    FColorCount = header.paletteCount;
    FAlphaPalette = header.alphaPalette;
    for (int32_t i = 0; i < FColorCount; ++i)
        FColorTable[i] = header.palette[i];
    return {};
}

std::string TImageFileAccessorPng::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    // The fresh header pass sets the fields (size, depth, alpha) that fix the buffer layout below
    // and the header the second pass must match.
    std::string error = getFileInfo(fileName);
    if (!error.empty()) return error;
    TProgressScope progress;

    const bool alphaOnly = isAlphaPlaneOnly(planeTypes);
    // The alpha frame is fetched separately only when the alpha plane is asked for along with
    // others; when it is the only plane, target is already the alpha frame.
    TFrame* target = framePlanes.getFrame(alphaOnly ? kAlpha : kColor, 1);
    TFrame* alphaTarget =
        !alphaOnly && planeTypes.contains(kAlpha) ? framePlanes.getFrame(kAlpha, 1) : nullptr;
    if (target == nullptr) return getText("STRING_CONST.0028");

    const bool trueColor = FColorBitDepth > 8;
    const size_t pixelBytes = trueColor ? (FAlphaEnabled ? 4 : 3) : 1;
    const size_t rowBytes = static_cast<size_t>(FWidth) * pixelBytes;
    // An indexed picture of the frame's size is decoded straight into the
    // frame; others go through a buffer.
    const bool direct = !trueColor && target->getWidth() == FWidth && target->getHeight() == FHeight;
    std::vector<uint8_t> pixels;
    try {
        // A buffer holds the whole picture at the file's size whenever the frame is not written
        // directly.
        if (!direct) pixels.resize(rowBytes * static_cast<size_t>(FHeight));
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016");
    }
    std::vector<png_bytep> rows =
        rowPointers(direct ? target->Picture.getPointer() : pixels.data(), rowBytes, FHeight);

    // The file is opened a second time, and readPng refuses it if its header no longer matches
    // what getFileInfo read.
    TFileHandle file = openPicture(fileName);
    if (!file) return openError(fileName);
    TPngHeader expected;
    expected.width = static_cast<uint32_t>(FWidth);
    expected.height = static_cast<uint32_t>(FHeight);
    expected.depth = FColorBitDepth;
    expected.alphaChannel = FAlphaEnabled;
    TPngHeader header;
    TPngErrorState state;
    if (!readPng(file.get(), &header, trueColor ? TPngReadMode::prmTrueColor : TPngReadMode::prmIndexed,
                 &expected, rows.data(), &state))
        return pngErrorText(state);

    // Pixels go to the overlap of picture and frame.
    const int32_t width = std::min(FWidth, target->getWidth());
    const int32_t height = std::min(FHeight, target->getHeight());

    if (!trueColor) {
        if (!direct)
            for (int32_t y = 0; y < height; ++y)
                target->setPixels(0, y, rows[y], width);
        // The old table is cleared, so entries beyond the file's palette become 0.
        FColorTable = TRGBTable8{};
        for (int32_t i = 0; i < FColorCount; ++i)
            FColorTable[i] = header.palette[i];
        target->setPalette(FColorTable, TFramePaletteStorageMode::fpsOverrideBackup);
        if (alphaTarget != nullptr) {
            // Each pixel's alpha is the level of its palette entry; the
            // alpha frame holds levels over the gray ramp, as every alpha
            // plane does.
            const int32_t alphaWidth = std::min(FWidth, alphaTarget->getWidth());
            const int32_t alphaHeight = std::min(FHeight, alphaTarget->getHeight());
            std::vector<uint8_t> levels(static_cast<size_t>(std::max(alphaWidth, 0)));
            for (int32_t y = 0; y < alphaHeight; ++y) {
                // Example: index 4 with a tRNS value of 128 at entry 4 gives level 128.
                for (int32_t x = 0; x < alphaWidth; ++x)
                    levels[static_cast<size_t>(x)] = header.alphaPalette[rows[y][x]];
                alphaTarget->setPixels(0, y, levels.data(), alphaWidth);
            }
            alphaTarget->setPalette(grayRamp(), TFramePaletteStorageMode::fpsOverrideBackup);
        }
        return {};
    }

    if (alphaOnly) {
        // A true-colour alpha side file: its gray levels are the alpha values.
        for (int32_t y = 0; y < height; ++y) {
            // Gray is weighted 299, 587 and 114 per thousand, with 500 added for rounding: pure
            // red 255 gives (76245 + 500) / 1000 = 76.
            const uint8_t* source = rows[y];
            for (int32_t x = 0; x < width; ++x, source += pixelBytes)
                target->setPixel(x, y,
                                 uint8_t((source[0] * 299 + source[1] * 587 + source[2] * 114 + 500) / 1000));
        }
        target->setPalette(grayRamp(), TFramePaletteStorageMode::fpsOverrideBackup);
        return {};
    }

    TPlatformBitmap bitmap;
    // The bitmap holds the whole picture; only quantizeToFrame fits it to the target.
    if (!bitmap.setPixelFormat(TPixelFormat::pf24bit) || !bitmap.setSize(FWidth, FHeight))
        return getText("STRING_CONST.0016");
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* source = rows[y];
        uint8_t* dest = bitmap.getScanline(y);
        for (int32_t x = 0; x < FWidth; ++x, source += pixelBytes, dest += 3) {
            // Rows hold red, green, blue; the bitmap stores blue, green, red.
            dest[0] = source[2];
            dest[1] = source[1];
            dest[2] = source[0];
        }
    }
    if (FAlphaEnabled && alphaTarget != nullptr) {
        const int32_t alphaWidth = std::min(FWidth, alphaTarget->getWidth());
        const int32_t alphaHeight = std::min(FHeight, alphaTarget->getHeight());
        std::vector<uint8_t> levels(static_cast<size_t>(std::max(alphaWidth, 0)));
        for (int32_t y = 0; y < alphaHeight; ++y) {
            // With an alpha channel each row has four bytes per pixel, and alpha is the fourth.
            for (int32_t x = 0; x < alphaWidth; ++x)
                levels[x] = rows[y][static_cast<size_t>(x) * 4 + 3];
            alphaTarget->setPixels(0, y, levels.data(), alphaWidth);
        }
        alphaTarget->setPalette(grayRamp(), TFramePaletteStorageMode::fpsOverrideBackup);
    }

    // A palette beside the file is the palette to reduce to.
    if (separatePaletteFileExists()) {
        std::string paletteError;
        // When the side palette loads, quantization maps to FColorTable as loadSeparatePalette
        // left it, without dithering. When loading fails, the quantization fields stay as they
        // were and the reason is logged.
        if (loadSeparatePalette(paletteError)) {
            FQuantizeUseColorTable = true;
            FQuantizeDither = false;
            FQuantizeColorCount = 256;
            FQuantizeColorTable = FColorTable;
        } else {
            log("PNG side palette not used: " + paletteError);
        }
    }
    error = quantizeToFrame(bitmap, *target);
    if (!error.empty()) return error;

    // Without an alpha channel, the alpha plane is 0 where the quantized index equals
    // FTransparentColor and 255 elsewhere, within the overlap.
    if (!FAlphaEnabled && alphaTarget != nullptr) {
        const int32_t alphaWidth = std::min(width, alphaTarget->getWidth());
        const int32_t alphaHeight = std::min(height, alphaTarget->getHeight());
        for (int32_t y = 0; y < alphaHeight; ++y)
            for (int32_t x = 0; x < alphaWidth; ++x)
                alphaTarget->setPixel(x, y, target->getPixel(x, y) == FTransparentColor ? 0 : 255);
        alphaTarget->setPalette(grayRamp(), TFramePaletteStorageMode::fpsOverrideBackup);
    } else if (FAlphaEnabled && alphaTarget != nullptr) {
        framePlanes.insertWhiteForZeroAlpha();
    } else if (FAlphaEnabled && FProject != nullptr && !FCurrentLayerId.empty()) {
        // Fully transparent pixels take the layer's transparent colour. The
        // project's one transparent index stands for its layers' until the
        // layer stack can be asked by layer id.
        const int32_t transparent = FProject->getTransparentColorIndex();
        // Only an index from 0 to 255 is used, and only pixels inside the overlap change.
        if (transparent >= 0 && transparent < 256)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (rows[y][static_cast<size_t>(x) * 4 + 3] == 0)
                        target->setPixel(x, y, static_cast<uint8_t>(transparent));
    }
    return {};
}

std::string TImageFileAccessorPng::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet planeTypes) {
    TProgressScope progress;
    const bool alphaOnly = isAlphaPlaneOnly(planeTypes);
    // Only when exactly the colour plane is asked for may the depth drop to 4 bits and a
    // transparent index be written.
    const bool colorOnly = planeTypes == TPlaneTypeSet{kColor};
    TFrame* frame = framePlanes.getFrame(alphaOnly ? kAlpha : kColor, 1);
    if (frame == nullptr) return writeErrorText(fileName, "no picture");

    TPngEncoding encoding;
    encoding.width = static_cast<uint32_t>(std::max(frame->getWidth(), 0));
    encoding.height = static_cast<uint32_t>(std::max(frame->getHeight(), 0));
    // At 4 bits the palette is the first 16 table entries; otherwise all 256 are written.
    encoding.bitDepth = FMinimizeColorDepth && colorOnly && frame->getMaxColorDepth() <= 4 ? 4 : 8;
    encoding.colorType = PNG_COLOR_TYPE_PALETTE;
    // A PNG palette holds at most 2^depth entries.
    encoding.paletteCount = 1 << encoding.bitDepth;
    const TRGBTable8& table = *frame->getRgbTablePtr();
    for (int i = 0; i < encoding.paletteCount; ++i)
        encoding.palette[i] = png_color{table[i].red, table[i].green, table[i].blue};
    const int32_t transparent = colorOnly ? FTransparentColor : -1;
    if (transparent >= 0 && transparent < encoding.paletteCount) {
        // Example: transparent index 3 gives alpha values 255, 255, 255, 0 and an alphaCount of 4;
        // PNG treats later entries as opaque.
        std::fill_n(encoding.alphaPalette, transparent, png_byte(255));
        encoding.alphaPalette[transparent] = 0;
        encoding.alphaCount = transparent + 1;
    }
    // Rows are the frame's own memory at width bytes each, so nothing is copied before encoding.
    std::vector<png_bytep> rows =
        rowPointers(frame->Picture.getPointer(), static_cast<size_t>(frame->getWidth()), frame->getHeight());
    encoding.rows = rows.data();
    return encodeAndSave(fileName, encoding);
}

std::string TImageFileAccessorPng24::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.png24");
}

// planeTypes is not consulted: the colour frame, and the alpha frame when one exists, always go
// into a single RGB or RGBA file.
std::string TImageFileAccessorPng24::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                 TPlaneTypeSet /*planeTypes*/) {
    TProgressScope progress;
    TFrame* color = framePlanes.getFrame(kColor, 1);
    TFrame* alpha = framePlanes.getFrame(kAlpha, 1);
    if (color == nullptr) return writeErrorText(fileName, "no picture");
    const int32_t width = color->getWidth();
    const int32_t height = color->getHeight();
    // Only an index from 0 to 255 counts as transparent; -1 means there is none.
    const int32_t transparent = FTransparentColor >= 0 && FTransparentColor < 256 ? FTransparentColor : -1;
    // Alpha is written when an alpha frame exists or a transparent index is set, and an alpha
    // frame takes precedence over the index.
    const bool withAlpha = alpha != nullptr || transparent >= 0;
    const size_t pixelBytes = withAlpha ? 4 : 3;

    std::vector<uint8_t> pixels;
    try {
        pixels.resize(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) *
                      pixelBytes);
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.000C");
    }
    const TRGBTable8& table = *color->getRgbTablePtr();
    const TRGBTable8* alphaTable = alpha != nullptr ? alpha->getRgbTablePtr() : nullptr;
    uint8_t* out = pixels.data();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, out += pixelBytes) {
            const uint8_t index = color->getPixel(x, y);
            out[0] = table[index].red;
            out[1] = table[index].green;
            out[2] = table[index].blue;
            if (!withAlpha) continue;
            // The alpha level is the red component of the alpha frame's palette entry; pixels
            // outside the alpha frame are opaque.
            if (alphaTable != nullptr)
                out[3] = x < alpha->getWidth() && y < alpha->getHeight()
                             ? (*alphaTable)[alpha->getPixel(x, y)].red
                             : 255;
            else
                out[3] = index == transparent ? 0 : 255;
        }

    TPngEncoding encoding;
    encoding.width = static_cast<uint32_t>(std::max(width, 0));
    encoding.height = static_cast<uint32_t>(std::max(height, 0));
    encoding.colorType = withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    std::vector<png_bytep> rows =
        rowPointers(pixels.data(), static_cast<size_t>(std::max(width, 0)) * pixelBytes, height);
    encoding.rows = rows.data();
    std::string error = encodeAndSave(fileName, encoding);
    // The side palette is written only after the PNG was saved, and its error, if any, becomes the
    // result.
    if (error.empty() && FSaveTrueColorWithPalette) {
        FColorTable = table;
        saveSeparatePalette(fileName, error);
    }
    return error;
}

std::string TImageFileAccessorPng24::writeImageTrueColor(const TBaseBitmap& bmp,
                                                         const std::string& layerIdentifier) {
    TProgressScope progress;
    // The file name is the colour plane's name for the given layer.
    const std::string fileName = getPlaneFilename(kColor, layerIdentifier);
    const int32_t width = bmp.getWidth();
    const int32_t height = bmp.getHeight();
    const TMemory* memory = bmp.getMemory();
    if (memory == nullptr || memory->getPointer() == nullptr || width <= 0 || height <= 0)
        return writeErrorText(fileName, "empty picture");
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.000C");
    }
    // Work bitmap pixels are 0xAARRGGBB words: blue, green, red, alpha bytes.
    const size_t stride = static_cast<size_t>(bmp.getScanlineByteSize());
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = memory->getPointer() + static_cast<size_t>(y) * stride;
        uint8_t* dest = pixels.data() + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x, source += 4, dest += 4) {
            // Reorders the bitmap's blue, green, red, alpha into PNG's red, green, blue, alpha;
            // the stride allows for padded scanlines.
            dest[0] = source[2];
            dest[1] = source[1];
            dest[2] = source[0];
            dest[3] = source[3];
        }
    }
    TPngEncoding encoding;
    encoding.width = static_cast<uint32_t>(width);
    encoding.height = static_cast<uint32_t>(height);
    encoding.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    std::vector<png_bytep> rows = rowPointers(pixels.data(), static_cast<size_t>(width) * 4, height);
    encoding.rows = rows.data();
    const std::string error = encodeAndSave(fileName, encoding);
    // No side file may contradict the new picture.
    std::error_code removeError;
    // Removal runs whether or not the save succeeded, and failed removals are ignored; the result
    // is encodeAndSave's error alone.
    std::filesystem::remove(getPlaneFilename(kAlpha, layerIdentifier), removeError);
    std::filesystem::remove(getSeparatePaletteFilename(FFilename), removeError);
    return error;
}

// Encodes a bitmap in memory as an 8-bit RGBA PNG; on any failure png is left empty and false is
// returned.
bool encodeClipboardPng(const TBaseBitmap& bitmap, std::vector<uint8_t>& png) {
    png.clear();
    const int32_t width = bitmap.getWidth();
    const int32_t height = bitmap.getHeight();
    if (width <= 0 || height <= 0) return false;
    std::vector<uint8_t> pixels;
    std::vector<TPixelARGB> row;
    try {
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        row.resize(static_cast<size_t>(width));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        // The bitmap delivers one row at a time as ARGB words.
        bitmap.getPixels(0, y, width, row.data());
        uint8_t* dest = pixels.data() + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x, dest += 4) {
            const uint32_t value = row[static_cast<size_t>(x)].value;
            // Alpha is the top byte, then red, green and blue: 0x80FF0000 gives red 255, green 0,
            // blue 0, alpha 128.
            dest[0] = static_cast<uint8_t>(value >> 16);
            dest[1] = static_cast<uint8_t>(value >> 8);
            dest[2] = static_cast<uint8_t>(value);
            dest[3] = static_cast<uint8_t>(value >> 24);
        }
    }
    TPngEncoding encoding;
    encoding.width = static_cast<uint32_t>(width);
    encoding.height = static_cast<uint32_t>(height);
    encoding.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    std::vector<png_bytep> rows = rowPointers(pixels.data(), static_cast<size_t>(width) * 4, height);
    encoding.rows = rows.data();
    TPngErrorState state;
    if (encodePng(&encoding, &png, &state)) return true;
    png.clear();
    return false;
}

// Every false return leaves picture at its defaults, because fields are set only after both passes
// succeed or are reset on failure.
bool decodeClipboardPng(const uint8_t* data, size_t size, TClipboardPicture& picture) {
    picture = TClipboardPicture{};
    if (data == nullptr || size == 0) return false;
    // libpng reads from a stream: one over the bytes, opened for each pass.
    auto openBytes = [data, size] { return TFileHandle(fmemopen(const_cast<uint8_t*>(data), size, "rb")); };
    TPngHeader header;
    TPngErrorState state;
    {
        TFileHandle file = openBytes();
        if (!file || !readPng(file.get(), &header, TPngReadMode::prmHeader, nullptr, nullptr, &state))
            return false;
    }
    // The clipboard's own limits are checked before any pixel buffer is allocated, with the pixel
    // count computed in 64 bits.
    if (header.width == 0 || header.height == 0 || header.width > uint32_t(kMaxClipboardPictureSide) ||
        header.height > uint32_t(kMaxClipboardPictureSide) ||
        int64_t(header.width) * header.height > kMaxClipboardPicturePixels)
        return false;
    const bool trueColor = header.depth > 8;
    const size_t pixelBytes = trueColor ? (header.alphaChannel ? 4 : 3) : 1;
    const size_t rowBytes = static_cast<size_t>(header.width) * pixelBytes;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(rowBytes * header.height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<png_bytep> rows = rowPointers(pixels.data(), rowBytes, int32_t(header.height));
    TPngHeader read;
    {
        TFileHandle file = openBytes();
        // The first header is passed as the expected one, so the second pass must describe the
        // same picture.
        if (!file ||
            !readPng(file.get(), &read, trueColor ? TPngReadMode::prmTrueColor : TPngReadMode::prmIndexed,
                     &header, rows.data(), &state))
            return false;
    }
    picture.width = int32_t(header.width);
    picture.height = int32_t(header.height);
    if (!trueColor) {
        picture.indexed = true;
        picture.indexes = std::move(pixels);
        // Palette entries beyond the file's palette count are 0.
        picture.palette = header.palette;
        picture.paletteAlpha = header.alphaPalette;
        picture.transparentIndex = header.transparentIndex;
        return true;
    }
    try {
        picture.bgra.resize(static_cast<size_t>(header.width) * header.height * 4);
    } catch (const std::bad_alloc&) {
        picture = TClipboardPicture{};
        return false;
    }
    const size_t count = static_cast<size_t>(header.width) * header.height;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* source = pixels.data() + i * pixelBytes;
        uint8_t* dest = picture.bgra.data() + i * 4;
        dest[0] = source[2];
        dest[1] = source[1];
        dest[2] = source[0];
        // Pictures without an alpha channel become fully opaque.
        dest[3] = pixelBytes == 4 ? source[3] : 255;
    }
    return true;
}

} // namespace qv
