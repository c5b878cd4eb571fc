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
#include "pixeldata/apFrame.h"

namespace qv {

namespace {

// What the header of a PNG file says, as far as the accessor needs it.
struct TPngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int32_t depth = 0; // bits per pixel
    int32_t paletteCount = 0;
    TRGBTable8 palette{};
    TByteArray8 alphaPalette{};
    int32_t transparentIndex = -1;
    bool alphaChannel = false;
};

// libpng's error text, kept for the caller before the long jump.
struct TPngErrorState {
    char message[200] = {};
};

void pngError(png_structp png, png_const_charp text) {
    auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
    if (state != nullptr) std::snprintf(state->message, sizeof(state->message), "%s", text ? text : "");
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Bits per pixel as the accessor reports them; above 8 means true colour.
int32_t bitsPerPixel(int colorType, int bitDepth) {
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
    if (uint64_t(width) * height > uint64_t(TImageFileAccessorPng::kMaxPixels))
        png_error(png, "image too large");
    header->width = width;
    header->height = height;
    header->bitDepth = bitDepth;
    header->colorType = colorType;
    header->depth = bitsPerPixel(colorType, bitDepth);
    header->alphaChannel = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    header->alphaPalette.fill(255);

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) == 0 || palette == nullptr)
            png_error(png, "no palette");
        count = std::clamp(count, 0, 256);
        header->paletteCount = count;
        for (int i = 0; i < count; ++i)
            header->palette[i] = TRGBTableEntry{palette[i].red, palette[i].green, palette[i].blue, 0};
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr) {
            alphaCount = std::clamp(alphaCount, 0, 256);
            for (int i = 0; i < alphaCount; ++i) {
                header->alphaPalette[i] = alpha[i];
                if (alpha[i] == 0 && header->transparentIndex < 0) header->transparentIndex = i;
            }
        }
    } else if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8) {
        // Gray levels become a gray palette of 2^depth entries.
        const int count = 1 << bitDepth;
        header->paletteCount = count;
        for (int i = 0; i < count; ++i) {
            const auto level = static_cast<uint8_t>(i * 255 / (count - 1));
            header->palette[i] = TRGBTableEntry{level, level, level, 0};
        }
        png_color_16p transparent = nullptr;
        if (png_get_tRNS(png, info, nullptr, nullptr, &transparent) != 0 && transparent != nullptr &&
            transparent->gray < count) {
            header->transparentIndex = transparent->gray;
            header->alphaPalette[transparent->gray] = 0;
        }
    }
}

// Reads the header and, when rows is given, the pixels of an indexed or gray
// picture of at most 8 bits, one byte per pixel. Only trivially destructible
// objects live here, so libpng's long jump on an error skips no destructor.
bool readPng(std::FILE* file, TPngHeader* header, png_bytepp rows, TPngErrorState* state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, TImageFileAccessorPng::kMaxSide, TImageFileAccessorPng::kMaxSide);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
#ifdef QV_FUZZING
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    png_init_io(png, file);
    png_read_info(png, info);
    readHeader(png, info, header);
    if (rows != nullptr) {
        if (header->depth > 8) png_error(png, "not an indexed image");
        if (header->bitDepth < 8) png_set_packing(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != header->width) png_error(png, "unexpected row size");
        png_read_image(png, rows);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFileHandle = std::unique_ptr<std::FILE, TFileCloser>;

std::string openError(const std::string& name) {
    return getText("STRING_CONST.001A") + " [" + name + "]";
}

// Only regular files are opened: a pipe or device under a picture's name
// would block or never end.
TFileHandle openPicture(const std::string& name) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) return nullptr;
    return TFileHandle(std::fopen(name.c_str(), "rb"));
}

std::string pngErrorText(const TPngErrorState& state) {
    std::string text = getText("STRING_CONST.0028");
    if (state.message[0] != 0) text += std::string(" (") + state.message + ")";
    return text;
}

} // namespace

TImageFileAccessorPng::TImageFileAccessorPng() {
    reset();
}

void TImageFileAccessorPng::reset() {
    TImageFileAccessor::reset();
    FAlphaPalette.fill(255);
}

std::string TImageFileAccessorPng::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.png");
}

std::string TImageFileAccessorPng::getFileInfo(const std::string& name) {
    TFileHandle file = openPicture(name);
    if (!file) return openError(name);
    TPngHeader header;
    TPngErrorState state;
    if (!readPng(file.get(), &header, nullptr, &state)) return pngErrorText(state);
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

std::string TImageFileAccessorPng::readFrames(const std::string& fileName, TFrame& colorFrame,
                                              TFrame* alphaFrame) {
    std::string error = getFileInfo(fileName);
    if (!error.empty()) return error;
    // True-colour input needs quantisation to become indexed.
    if (FColorBitDepth > 8) return getText("STRING_CONST.001C");

    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    try {
        pixels.resize(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight));
        rows.resize(static_cast<size_t>(FHeight));
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016");
    }
    for (int32_t y = 0; y < FHeight; ++y)
        rows[y] = pixels.data() + static_cast<size_t>(y) * FWidth;

    TFileHandle file = openPicture(fileName);
    if (!file) return openError(fileName);
    TPngHeader header;
    TPngErrorState state;
    if (!readPng(file.get(), &header, rows.data(), &state)) return pngErrorText(state);
    // The file may have changed since its header was read.
    if (int32_t(header.width) != FWidth || int32_t(header.height) != FHeight) return pngErrorText(state);

    // Pixels go to the overlap of picture and frame.
    const int32_t width = std::min(FWidth, colorFrame.getWidth());
    const int32_t height = std::min(FHeight, colorFrame.getHeight());
    for (int32_t y = 0; y < height; ++y)
        colorFrame.setPixels(0, y, rows[y], width);
    FColorTable = TRGBTable8{};
    for (int32_t i = 0; i < FColorCount; ++i)
        FColorTable[i] = header.palette[i];
    colorFrame.setPalette(FColorTable, TFramePaletteStorageMode::fpsOverrideBackup);

    if (alphaFrame != nullptr) {
        // Each pixel's alpha index is its palette index; the alpha table
        // holds the level of each entry.
        const int32_t alphaWidth = std::min(FWidth, alphaFrame->getWidth());
        const int32_t alphaHeight = std::min(FHeight, alphaFrame->getHeight());
        for (int32_t y = 0; y < alphaHeight; ++y)
            alphaFrame->setPixels(0, y, rows[y], alphaWidth);
        TRGBTable8 table = *alphaFrame->getRgbTablePtr();
        for (int32_t i = 0; i < FColorCount; ++i) {
            const uint8_t level = header.alphaPalette[i];
            table[i] = TRGBTableEntry{level, level, level, table[i].padder};
        }
        alphaFrame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    }
    return {};
}

} // namespace qv
