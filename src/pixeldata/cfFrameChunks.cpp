#include "pixeldata/cfFrameChunks.h"

#include "appframe/laLanguageManagement.h"
#include "core/apRleCompression.h"
#include "core/cfChunkCreator.h"
#include "core/cfChunkFileCreator.h"
#include "core/cfChunkFileReader.h"
#include "pixeldata/apFrame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace qv {

namespace {

constexpr int64_t kColorTableBytes = 1024;
constexpr int64_t kColorTableChunkLength = 8 + kColorTableBytes;

bool failed(const TChunkFileError& error) {
    return error.code != TChunkFileErrorCode::ECF_NONE;
}

} // namespace

std::string writeFrameChunks(TChunkFileCreator& chunkFile, const std::string& chunkName,
                             const TFrame& frame) {
    std::unique_ptr<uint8_t[]> packed;
    const int64_t packedLength = rleCompress(frame.Picture.getPointer(), frame.Picture.getSize(), packed);
    if (packedLength <= 0) return getText("STRING_CONST.000D");

    TMemoryBasedChunkCreator pixels;
    pixels.setDataPointer(packed.get(), packedLength);
    TChunkFileError error = chunkFile.writeChunk(chunkName, pixels);
    packed.reset();
    if (failed(error)) return getErrorText(error);

    std::array<uint8_t, kColorTableBytes> table{};
    const TRGBTable8& rgb = *frame.getRgbTablePtr();
    for (size_t i = 0; i < rgb.size(); ++i) {
        table[4 * i] = rgb[i].red;
        table[4 * i + 1] = rgb[i].green;
        table[4 * i + 2] = rgb[i].blue;
        table[4 * i + 3] = rgb[i].padder;
    }
    TMemoryBasedChunkCreator colors;
    colors.setDataPointer(table.data(), kColorTableBytes);
    return getErrorText(chunkFile.writeChunk("RGB8", colors));
}

std::string readFrameChunks(TChunkFileReader& chunkFileReader, TFrame& frame) {
    // Nothing reaches the frame before the pixels (and the colour table, when
    // the file has one) have been read whole: a damaged file leaves it as it was.
    // The length is checked against the file, so the data fits in what the file holds.
    int64_t length = 0;
    TChunkFileError error = chunkFileReader.getChunkLength(length);
    if (failed(error)) return getErrorText(error);
    std::vector<uint8_t> packed, pixels;
    try {
        packed.resize(static_cast<size_t>(length - 8));
        pixels.resize(static_cast<size_t>(frame.Picture.getSize()));
    } catch (const std::exception&) {
        return getText("STRING_CONST.000D");
    }
    error = chunkFileReader.getData(packed.data(), static_cast<int64_t>(packed.size()));
    if (failed(error)) return getErrorText(error);
    const int64_t expanded = rleDecompress(packed.data(), static_cast<int64_t>(packed.size()), pixels.data(),
                                           static_cast<int64_t>(pixels.size()));
    if (expanded != static_cast<int64_t>(pixels.size()))
        return getText("STRING_CONST.general.error.decompressionFailed");
    packed = {};

    auto applyPixels = [&] {
        if (!pixels.empty()) std::memcpy(frame.Picture.getPointer(), pixels.data(), pixels.size());
    };
    // The colour table is optional: any other chunk is left unread for the
    // caller, and a table of another length is passed over whole, so that
    // the next chunk is read from its own start.
    std::string name;
    if (failed(chunkFileReader.peekChunkName(name)) || name != "RGB8") {
        applyPixels();
        return {};
    }
    error = chunkFileReader.getChunkName(name);
    if (failed(error)) return getErrorText(error);
    error = chunkFileReader.getChunkLength(length);
    if (failed(error)) return getErrorText(error);
    if (length != kColorTableChunkLength) {
        error = chunkFileReader.setCurrentPosition(chunkFileReader.getCurrentPosition() + length - 8);
        if (failed(error)) return getErrorText(error);
        applyPixels();
        return {};
    }
    std::array<uint8_t, kColorTableBytes> table{};
    error = chunkFileReader.getData(table.data(), kColorTableBytes);
    if (failed(error)) return getErrorText(error);
    TRGBTable8 rgb{};
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i].red = table[4 * i];
        rgb[i].green = table[4 * i + 1];
        rgb[i].blue = table[4 * i + 2];
        rgb[i].padder = table[4 * i + 3];
    }
    applyPixels();
    // Through setPalette, so that an alpha frame's gray cache follows the new table.
    frame.setPalette(rgb, TFramePaletteStorageMode::fpsOnlyWriteCurrent);
    return {};
}

std::string writeTileMapChunk(TChunkFileCreator& chunkFile, const std::string& chunkName,
                              const TMemory& tileMapCells) {
    std::unique_ptr<uint8_t[]> packed;
    const int64_t packedLength = rleCompress(tileMapCells.getPointer(), tileMapCells.getSize(), packed);
    if (packedLength <= 0) return getText("STRING_CONST.000D");
    TMemoryBasedChunkCreator cells;
    cells.setDataPointer(packed.get(), packedLength);
    return getErrorText(chunkFile.writeChunk(chunkName, cells));
}

std::string readTileMapChunk(TChunkFileReader& chunkFileReader, TMemory& tileMapCells) {
    constexpr int64_t kTileMapSpareBytes = 8;
    const int64_t blockBytes = tileMapCells.getSize();
    const int64_t cellBytes = std::max<int64_t>(0, blockBytes - kTileMapSpareBytes);
    int64_t length = 0;
    TChunkFileError error = chunkFileReader.getChunkLength(length);
    if (failed(error)) return getErrorText(error);
    // The encoder never makes more than this of the block: a longer chunk is
    // not a map of this size, and its length makes no allocation.
    if (length - 8 > rleMaxPackedLength(blockBytes) + 2)
        return getText("STRING_CONST.general.error.decompressionFailed");
    std::vector<uint8_t> packed, cells;
    try {
        packed.resize(static_cast<size_t>(length - 8));
        cells.resize(static_cast<size_t>(blockBytes));
    } catch (const std::exception&) {
        return getText("STRING_CONST.000D");
    }
    error = chunkFileReader.getData(packed.data(), static_cast<int64_t>(packed.size()));
    if (failed(error)) return getErrorText(error);
    // The spare bytes behind the cells are not needed.
    const int64_t expanded = rleDecompress(packed.data(), static_cast<int64_t>(packed.size()), cells.data(),
                                           static_cast<int64_t>(cells.size()));
    if (expanded < cellBytes || cellBytes % 4 != 0)
        return getText("STRING_CONST.general.error.decompressionFailed");
    for (int64_t at = 0; at + 4 <= cellBytes; at += 4) {
        cells[static_cast<size_t>(at + 2)] = cells[static_cast<size_t>(at + 2)] != 0 ? 1 : 0;
        cells[static_cast<size_t>(at + 3)] = cells[static_cast<size_t>(at + 3)] != 0 ? 1 : 0;
    }
    if (cellBytes > 0) std::memcpy(tileMapCells.getPointer(), cells.data(), static_cast<size_t>(cellBytes));
    return {};
}

} // namespace qv
