/*
 * Reads and writes tile files of 8 x 8 tiles, 64 index bytes each, along with the 15-bit palette
 * file beside them. getFileInfo sizes a picture one tile high from the whole tiles in the file.
 * readPlanes instead fills the tile grid of the frame it is given, so the frame's size, not the
 * file's, decides how many tiles are read. writePlanes stores bytes built by tileBytes and
 * paletteFileBytes, and reading takes tiles in the same order tileBytes lays them out. Errors come
 * back as texts, and an empty text means success.
 */
#include "fileio/fiImageFileAccessorCel.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace celfile {

constexpr int32_t kSide = TImageFileAccessorCel::kTileSide;
constexpr int64_t kTileBytes = TImageFileAccessorCel::kTileBytes;

// The progress source is created on the first call, and the same id is returned after that, so
// every read and write of tile files reports under one source.
int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// Both error builders give the form "<text> [file] (reason)" and differ only in the leading text.
std::string loadError(const std::string& name, const std::string& reason) {
    return getText("STRING_CONST.0028") + " [" + name + "] (" + reason + ")";
}

std::string writeError(const std::string& name, const std::string& reason) {
    return getText("STRING_CONST.001F") + " [" + name + "] (" + reason + ")";
}

} // namespace celfile

TImageFileAccessorCel::TImageFileAccessorCel() {
    reset();
}

std::string TImageFileAccessorCel::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.gbcel");
}

std::string TImageFileAccessorCel::getFileInfo(const std::string& name) {
    TFileHandle file = openRegularFile(name);
    if (!file) return fileOpenError(name);
    const TFileByteSource source(file.get());
    if (!source.isOpen()) return fileOpenError(name);
    // Bytes after the last whole tile are not part of the picture.
    const int64_t tiles = source.size() / kTileBytes;
    // A file under 64 bytes holds no tile and is refused here.
    if (tiles < 1) return celfile::loadError(name, "no whole tile");
    // Example: a 200-byte file holds 3 whole tiles (192 bytes) and gives a 24 x 8 picture.
    const int64_t width = tiles * kTileSide;
    if (!isPictureSizeAllowed(width, kTileSide)) return celfile::loadError(name, "too many tiles");
    FWidth = int32_t(width);
    FHeight = kTileSide;
    FColorBitDepth = 8;
    // No colour is transparent in a tile file.
    FTransparentColor = -1;
    return {};
}

std::vector<uint8_t> TImageFileAccessorCel::tileBytes(const uint8_t* pixels, int32_t width, int32_t height) {
    // Negative sizes count as zero tiles and give an empty vector. Example: width 20 gives 2
    // columns, and pixels 16-19 of each row are not written.
    const int32_t columns = std::max(width, 0) / kTileSide;
    const int32_t rows = std::max(height, 0) / kTileSide;
    std::vector<uint8_t> out;
    out.reserve(size_t(columns) * size_t(rows) * size_t(kTileBytes));
    for (int32_t ty = 0; ty < rows; ++ty)
        for (int32_t tx = 0; tx < columns; ++tx)
            for (int32_t row = 0; row < kTileSide; ++row) {
                // Row `row` of tile (tx, ty) starts at picture row ty*8+row, column tx*8. Its 8
                // bytes go out one after another, so each tile becomes 64 contiguous bytes.
                const uint8_t* from =
                    pixels + size_t(ty * kTileSide + row) * size_t(width) + size_t(tx) * size_t(kTileSide);
                out.insert(out.end(), from, from + kTileSide);
            }
    return out;
}

std::vector<uint8_t> TImageFileAccessorCel::paletteFileBytes(const TRGBTable8& table) {
    std::vector<uint8_t> out(512, 0);
    // Each channel is cut to 5 bits by dropping its low 3 bits. Example: red 255, green 128, blue
    // 0 gives 31 | 16 << 5 = 0x021F, stored at byte 2*i.
    for (size_t i = 0; i < 256; ++i) {
        const TRGBTableEntry& entry = table[i];
        putLe16(out, 2 * i,
                uint32_t(entry.red >> 3) | uint32_t(entry.green >> 3) << 5 | uint32_t(entry.blue >> 3) << 10);
    }
    return out;
}

std::string TImageFileAccessorCel::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(celfile::progressSource());
    const bool alphaOnly = isAlphaPlaneOnly(planeTypes);
    // An alpha-only request reads into the alpha frame, and any other request reads into the
    // indexed frame. The frame must already exist, because its size decides the tile grid.
    TFrame* frame =
        framePlanes.getFrame(alphaOnly ? TFrameContainerType::fctAlpha : TFrameContainerType::fctIndexedColor, 1);
    if (frame == nullptr) return getText("STRING_CONST.0028");
    const int32_t width = frame->getWidth();
    const int32_t height = frame->getHeight();
    // Only whole tiles are read. Example: a 20 x 12 frame takes 2 x 1 tiles (128 bytes), and its
    // other pixels keep their current values.
    const int32_t columns = width / kTileSide;
    const int32_t rows = height / kTileSide;

    TFileHandle file = openRegularFile(fileName);
    if (!file) return fileOpenError(fileName);
    const TFileByteSource source(file.get());
    // The frame's tile grid must be in the file before anything is decoded.
    const int64_t rowBytes = int64_t(columns) * kTileBytes;
    // rowBytes is the size of one row of tiles. A file longer than the grid needs is read only up
    // to the grid's end.
    if (!source.isOpen() || source.size() < rowBytes * rows) return celfile::loadError(fileName, "file too short");

    // The frame's own pixels stay where no whole tile covers them.
    TDecodedPicture picture;
    // Running out of memory for the copy gives the general error text rather than a load error
    // naming the file.
    try {
        picture.width = width;
        picture.height = height;
        picture.indexed = true;
        picture.indexes.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            frame->getPixels(0, y, picture.indexes.data() + size_t(y) * size_t(width), width);
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016");
    }
    std::vector<uint8_t> tiles;
    for (int32_t ty = 0; ty < rows; ++ty) {
        // One tile row is read per step, from offset rowBytes * ty. Tile tx of that row starts at
        // tx * 64, and its pixel rows start at multiples of 8, which is the layout tileBytes
        // writes.
        if (!source.read(rowBytes * ty, rowBytes, tiles)) return celfile::loadError(fileName, "file too short");
        for (int32_t tx = 0; tx < columns; ++tx)
            for (int32_t row = 0; row < kTileSide; ++row)
                std::copy_n(tiles.data() + size_t(tx) * size_t(kTileBytes) + size_t(row * kTileSide), kTileSide,
                            picture.indexes.data() + size_t(ty * kTileSide + row) * size_t(width) +
                                size_t(tx * kTileSide));
        // Progress counts the tile rows read against the full height. Example: a frame 12 high
        // reports 66 after its only tile row.
        sendProgress(celfile::progressSource(), int32_t(int64_t(ty + 1) * kTileSide * 100 / height));
    }

    // The frame keeps its palette unless the palette file beside the tiles
    // gives one; an alpha plane file keeps the alpha plane's gray ramp.
    picture.palette = *frame->getRgbTablePtr();
    const std::string paletteFile = getSeparatePaletteFilename(fileName);
    std::error_code noFile;
    // A failing existence check counts as no palette file. A palette file that exists but fails to
    // load ends the read with its error before the frame is changed.
    if (!alphaOnly && std::filesystem::exists(paletteFile, noFile)) {
        TRGB555PaletteFileAccessor paletteAccessor;
        TRGBTable8 table = picture.palette;
        if (!paletteAccessor.loadFromFile(paletteFile, table)) return paletteAccessor.lastError();
        picture.palette = table;
    }
    return storeDecodedPicture(picture, framePlanes, planeTypes);
}

std::string TImageFileAccessorCel::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(celfile::progressSource());
    TFrame* frame = framePlanes.getFrame(
        isAlphaPlaneOnly(planeTypes) ? TFrameContainerType::fctAlpha : TFrameContainerType::fctIndexedColor, 1);
    if (frame == nullptr) return celfile::writeError(fileName, "no picture");
    const int32_t width = frame->getWidth();
    const int32_t height = frame->getHeight();
    // A file of no tile would read back as nothing.
    if (width < kTileSide || height < kTileSide) return celfile::writeError(fileName, "smaller than one tile");
    // Rows below the last whole tile are not written. Example: height 20 gives tileHeight 16.
    const int32_t tileHeight = height / kTileSide * kTileSide;
    std::vector<uint8_t> tiles;
    std::vector<uint8_t> palette;
    try {
        std::vector<uint8_t> pixels(size_t(width) * size_t(tileHeight));
        for (int32_t y = 0; y < tileHeight; ++y) {
            frame->getPixels(0, y, pixels.data() + size_t(y) * size_t(width), width);
            // Progress is sent once for each finished tile row.
            if ((y + 1) % kTileSide == 0)
                sendProgress(celfile::progressSource(), int32_t(int64_t(y + 1) * 100 / height));
        }
        tiles = tileBytes(pixels.data(), width, tileHeight);
        palette = paletteFileBytes(*frame->getRgbTablePtr());
    } catch (const std::bad_alloc&) {
        return celfile::writeError(fileName, "out of memory");
    }
    // Both files are made in full before either replaces its old file.
    const std::string paletteFile = getSeparatePaletteFilename(fileName);
    // failedFile is switched before each step so that an exception names the file that step was
    // working on. The tile file is committed before the palette file.
    std::string failedFile = fileName;
    try {
        TSafeFileWriter tileWriter(fileName);
        tileWriter.write(tiles.data(), tiles.size());
        failedFile = paletteFile;
        TSafeFileWriter paletteWriter(paletteFile);
        paletteWriter.write(palette.data(), palette.size());
        failedFile = fileName;
        tileWriter.commit();
        failedFile = paletteFile;
        paletteWriter.commit();
    } catch (const std::filesystem::filesystem_error& error) {
        return celfile::writeError(failedFile, error.code().message());
    } catch (const std::bad_alloc&) {
        return celfile::writeError(failedFile, "out of memory");
    }
    return {};
}

} // namespace qv
