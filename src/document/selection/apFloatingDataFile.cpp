/*
 * Saves a floating selection to a chunk file and loads it back into a definition set up from a
 * TFloatingDataFileInfo that the writer filled in. The writer emits a packed SELE chunk for the
 * mask. For each layer it then writes a LAYR record holding the id and transparent index, followed
 * for each frame by CFRM, optional AFRM and optional TMAP chunks. The reader walks the chunks in
 * file order. LAYR adds a layer and restarts the frame count, CFRM advances that count, and AFRM
 * and TMAP attach to the current frame of the last layer added. Unknown chunks are skipped. The
 * reader relies on setup having sized the mask and frames from the info before any chunk is read.
 */
#include "document/selection/apFloatingDataFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "core/apRleCompression.h"
#include "core/cfChunkCreator.h"
#include "core/cfChunkFileCreator.h"
#include "core/cfChunkFileReader.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/cfFrameChunks.h"
#include "tilemap/tmTileMap.h"

namespace qv {

namespace {

// Memory blocks carry 8 spare bytes after their data, and packed chunks append the same count as
// zeros. A LAYR record is a 256-byte id field followed by a 4-byte little-endian transparent
// index.
constexpr int64_t kSpareBytes = 8;
constexpr int64_t kIdFieldBytes = 256;
constexpr int64_t kLayerChunkDataBytes = kIdFieldBytes + 4;

bool failed(const TChunkFileError& error) {
    return error.code != TChunkFileErrorCode::ECF_NONE;
}

// This turns a bad chunk into a failure that names the chunk.
TChunkFileError corrupt(const std::string& chunkName) {
    return TChunkFileError{TChunkFileErrorCode::ECF_FAILED, chunkName};
}

// Packs the bytes followed by 8 zero spare bytes and writes them as one chunk.
std::string writePackedChunk(TChunkFileCreator& file, const std::string& name, const uint8_t* bytes,
                             int64_t count) {
    // The zero-filled tail supplies the spare bytes. The result is empty on success, which is what
    // the callers check for.
    std::vector<uint8_t> raw;
    try {
        raw.assign(static_cast<size_t>(count + kSpareBytes), 0);
    } catch (const std::exception&) {
        return getText("STRING_CONST.000D");
    }
    if (count > 0) std::memcpy(raw.data(), bytes, static_cast<size_t>(count));
    std::unique_ptr<uint8_t[]> packed;
    const int64_t packedLength = rleCompress(raw.data(), static_cast<int64_t>(raw.size()), packed);
    if (packedLength <= 0) return getText("STRING_CONST.000D");
    TMemoryBasedChunkCreator creator;
    creator.setDataPointer(packed.get(), packedLength);
    return getErrorText(file.writeChunk(name, creator));
}

// The id cut to the field, never inside a multi-byte character.
std::string cutId(const std::string& id) {
    // The loop backs up over UTF-8 continuation bytes (10xxxxxx). If the byte at the cut is the
    // second byte of a two-byte character, the cut moves before that character's lead byte and
    // drops the character whole.
    if (id.size() <= kFloatingDataFileMaxIdLength) return id;
    size_t length = kFloatingDataFileMaxIdLength;
    while (length > 0 && (static_cast<uint8_t>(id[length]) & 0xC0) == 0x80)
        --length;
    return id.substr(0, length);
}

// A layer without a map for the frame stores an empty (0 x 0) map.
std::string writeTileMap(TChunkFileCreator& file, const TTileMap* map) {
    if (map != nullptr) return writeTileMapChunk(file, "TMAP", map->getMemory());
    // Writing a 0 x 0 map keeps one TMAP chunk per frame whenever the layer has tile maps.
    const TTileMap none(0, 0);
    return writeTileMapChunk(file, "TMAP", none.getMemory());
}

// Reads the data of a chunk whose name was read; at most maxLength bytes are
// accepted, so that a damaged length never makes a large allocation.
TChunkFileError readChunkData(TChunkFileReader& reader, const std::string& name, int64_t maxLength,
                              std::vector<uint8_t>& data) {
    int64_t length = 0;
    TChunkFileError error = reader.getChunkLength(length);
    if (failed(error)) return error;
    // A chunk's length includes its 4-byte name and 4-byte length field, so the data is length - 8
    // bytes; for example, a LAYR chunk reports 268. A length below 8 becomes an enormous size that
    // the resize rejects.
    if (length - 8 > maxLength) return corrupt(name);
    try {
        data.resize(static_cast<size_t>(length - 8));
    } catch (const std::exception&) {
        return corrupt(name);
    }
    return reader.getData(data.data(), static_cast<int64_t>(data.size()));
}

// Skips a chunk whose name was read.
TChunkFileError skipChunk(TChunkFileReader& reader) {
    // start is the position of the chunk's name, so start + length is where the next chunk begins.
    const int64_t start = reader.getCurrentPosition() - 4;
    int64_t length = 0;
    TChunkFileError error = reader.getChunkLength(length);
    if (failed(error)) return error;
    return reader.setCurrentPosition(start + length);
}

// Unpacks a chunk that must expand to at least rawLength bytes (the spare
// bytes behind them are not needed).
TChunkFileError readPackedChunk(TChunkFileReader& reader, const std::string& name, int64_t rawLength,
                                std::vector<uint8_t>& raw) {
    std::vector<uint8_t> packed;
    // A packet stands for at most 127 bytes in two, so a longer chunk is
    // not one this writer made; the 2x bound keeps literal-only data too.
    TChunkFileError error =
        readChunkData(reader, name, rleMaxPackedLength(rawLength + kSpareBytes) + 2, packed);
    if (failed(error)) return error;
    try {
        // There is room for the spare bytes, but decoding only has to fill rawLength bytes for the
        // chunk to be accepted.
        raw.assign(static_cast<size_t>(rawLength + kSpareBytes), 0);
    } catch (const std::exception&) {
        return corrupt(name);
    }
    const int64_t expanded = rleDecompress(packed.data(), static_cast<int64_t>(packed.size()), raw.data(),
                                           static_cast<int64_t>(raw.size()));
    if (expanded < rawLength) return corrupt(name);
    return {};
}

// With the reader after a pixel chunk's name: whether a whole colour-table
// chunk follows that chunk. The reader stays where it was.
bool colourTableFollows(TChunkFileReader& reader) {
    // The function reads the chunk length and jumps to the next chunk's name. It then checks that
    // the name is RGB8 and that the chunk carries 1024 data bytes.
    const int64_t dataStart = reader.getCurrentPosition();
    int64_t length = 0;
    bool follows = !failed(reader.getChunkLength(length));
    std::string name;
    int64_t tableLength = 0;
    follows = follows && !failed(reader.setCurrentPosition(dataStart - 4 + length)) &&
              !failed(reader.getChunkName(name)) && name == "RGB8" &&
              !failed(reader.getChunkLength(tableLength)) && tableLength == 8 + 1024;
    reader.setCurrentPosition(dataStart);
    return follows;
}

} // namespace

std::string writeFloatingDataFile(const std::filesystem::path& fileName,
                                  const TFloatingPixelDefinition& definition, TFloatingDataFileInfo& info) {
    TFloatingPixelData* data = definition.getPixelData();
    const TBooleanMap* mask = definition.getSelectionMap();
    // Without pixel data or a mask there is nothing to write, and the error names the file.
    if (data == nullptr || mask == nullptr)
        return getErrorText(TChunkFileError{TChunkFileErrorCode::ECF_FAILED, fileName.string()});

    TChunkFileCreator file;
    TChunkFileError error = file.openFile(fileName);
    if (failed(error)) return getErrorText(error);

    // A memory block's size counts its own 8 spare bytes; the packing adds them again as zeros.
    const int64_t maskBytes = std::max<int64_t>(0, mask->getMemory().getSize() - kSpareBytes);
    std::string text = writePackedChunk(file, "SELE", mask->getBits(), maskBytes);
    if (!text.empty()) return text;

    // Whether alpha chunks are written is decided once, so every frame of every layer either has
    // an AFRM chunk or none does.
    const bool withAlpha = data->getEnabledFramePlanes().contains(TFrameContainerType::fctAlpha);
    for (const std::unique_ptr<TFloatingPixelLayer>& layer : data->getLayers()) {
        // The record is zero-filled, so the id is zero-padded, and the reader cuts the id at its
        // first zero.
        std::array<uint8_t, kLayerChunkDataBytes> record{};
        const std::string id = cutId(layer->getLayerId());
        std::memcpy(record.data(), id.data(), id.size());
        // An index of -1 is stored as four 0xFF bytes and reads back as -1.
        const auto transparent = static_cast<uint32_t>(layer->getFrameProvider()->getTransparentColorIndex());
        for (int i = 0; i < 4; ++i)
            record[kIdFieldBytes + i] = static_cast<uint8_t>(transparent >> (8 * i));
        TMemoryBasedChunkCreator creator;
        creator.setDataPointer(record.data(), kLayerChunkDataBytes);
        error = file.writeChunk("LAYR", creator);
        if (failed(error)) return getErrorText(error);

        TFramePlanes* planes = layer->getFrameProvider()->getSourceFramePlanes();
        // Frames are numbered from 1. A layer without planes writes no frame chunks, so its LAYR
        // chunk is followed directly by the next layer or the end.
        const int32_t frameCount = planes != nullptr ? planes->getFrameCount() : 0;
        for (int32_t i = 1; i <= frameCount; ++i) {
            const TFrame* colour = planes->getFrame(TFrameContainerType::fctIndexedColor, i);
            if (colour == nullptr) return getErrorText(corrupt("CFRM"));
            text = writeFrameChunks(file, "CFRM", *colour);
            if (!text.empty()) return text;
            if (withAlpha) {
                const TFrame* alpha = planes->getFrame(TFrameContainerType::fctAlpha, i);
                if (alpha == nullptr) return getErrorText(corrupt("AFRM"));
                text = writeFrameChunks(file, "AFRM", *alpha);
                if (!text.empty()) return text;
            }
            if (layer->containsTileMapData()) {
                const auto& maps = layer->getTileMaps();
                // The map vector is indexed by the frame number i. A missing map is written as an
                // empty map so that the frame still has its TMAP chunk.
                text = writeTileMap(file,
                                    i < static_cast<int32_t>(maps.size()) ? maps[size_t(i)].get() : nullptr);
                if (!text.empty()) return text;
            }
        }
    }
    error = file.closeFile();
    if (failed(error)) return getErrorText(error);

    // info is filled only after the file was closed without error, and it is what the reader later
    // uses to set up the definition.
    info.area = definition.getProjectArea();
    info.frameIndices = data->getFrameIndices();
    info.enabledFramePlanes = data->getEnabledFramePlanes();
    info.firstProjectFrameIndex = data->getFirstProjectFrameIndex();
    info.containsTileMaps = data->containsTileMapData();
    info.createdByPaste = definition.getCreatedByPaste();
    return {};
}

std::string readFloatingDataFile(const std::filesystem::path& fileName, TFloatingPixelDefinition& definition,
                                 const TFloatingDataFileInfo& info, int32_t projectFrameCount,
                                 TPoint tileMapSize, bool* setupFailed) {
    // A failed setup returns an empty text with *setupFailed set, which distinguishes it from a
    // file error.
    if (setupFailed != nullptr) *setupFailed = false;
    TChunkFileReader reader;
    TChunkFileError error = reader.openFile(fileName);
    if (failed(error)) return getErrorText(error);
    // setup must run before any chunk is read, because it creates the mask, the layers' frame
    // planes and the frame count that the chunks fill.
    if (!definition.setup(info.area, info.frameIndices, info.enabledFramePlanes, info.firstProjectFrameIndex,
                          projectFrameCount)) {
        if (setupFailed != nullptr) *setupFailed = true;
        return {};
    }
    definition.setCreatedByPaste(info.createdByPaste);
    TFloatingPixelData& data = *definition.getPixelData();
    TBooleanMap& mask = *definition.getSelectionMap();
    const int32_t frameCount = data.getFrameCount();
    // Each tile takes 4 bytes. A tileBytes value of 0 means no tile map size was given, so any
    // TMAP chunk is rejected.
    const int64_t tileBytes =
        tileMapSize.x > 0 && tileMapSize.y > 0 ? int64_t{tileMapSize.x} * tileMapSize.y * 4 : 0;

    // n is the current frame of the last layer. LAYR resets it to 0, CFRM advances it, and AFRM
    // and TMAP use the value set by the preceding CFRM.
    int32_t n = 0;
    const int64_t fileSize = reader.getFileSize();
    while (reader.getCurrentPosition() < fileSize) {
        std::string name;
        error = reader.getChunkName(name);
        if (failed(error)) break;
        // Frame, alpha and tile map chunks always belong to the layer added last.
        TFloatingPixelLayer* layer = data.getLayers().empty() ? nullptr : data.getLayers().back().get();
        if (name == "CFRM" || name == "AFRM") {
            const TFrameContainerType plane =
                name == "CFRM" ? TFrameContainerType::fctIndexedColor : TFrameContainerType::fctAlpha;
            if (name == "CFRM") ++n;
            TFramePlanes* planes =
                layer != nullptr ? layer->getFrameProvider()->getSourceFramePlanes() : nullptr;
            TFrame* frame =
                planes != nullptr && n >= 1 && n <= frameCount ? planes->getFrame(plane, n) : nullptr;
            if (frame == nullptr) {
                error = corrupt(name);
                break;
            }
            // A frame chunk is accepted only if a whole RGB8 chunk follows it, checked before
            // readFrameChunks consumes anything.
            if (!colourTableFollows(reader) || !readFrameChunks(reader, *frame).empty()) {
                error = corrupt(name);
                break;
            }
        } else if (name == "TMAP") {
            // A tile map needs a layer, a current frame within 1..frameCount and a known map size.
            if (layer == nullptr || n < 1 || n > frameCount || tileBytes == 0) {
                error = corrupt(name);
                break;
            }
            std::unique_ptr<TTileMap> map;
            try {
                map = std::make_unique<TTileMap>(tileMapSize.x, tileMapSize.y);
            } catch (const std::bad_alloc&) {
                error = corrupt(name);
                break;
            }
            if (!readTileMapChunk(reader, map->getMemory()).empty()) {
                error = corrupt(name);
                break;
            }
            layer->setTileMapData(map.get(), n, TRectangle::fromValues(0, 0, tileMapSize.x, tileMapSize.y));
        } else if (name == "SELE") {
            std::vector<uint8_t> raw;
            // The mask is read at the same byte count that the writer computed from an identically
            // sized mask.
            const int64_t maskBytes = std::max<int64_t>(0, mask.getMemory().getSize() - kSpareBytes);
            error = readPackedChunk(reader, name, maskBytes, raw);
            if (failed(error)) break;
            if (maskBytes > 0) std::memcpy(mask.getBits(), raw.data(), static_cast<size_t>(maskBytes));
            // The tail bits of each row are no pixels: a damaged file must not set them.
            if ((mask.getWidth() & 7) != 0) {
                const int64_t rowBytes = mask.getInternalWidth() / 8;
                // For example, a width of 13 gives 13 & 7 = 5 and keep = 0xF8, which keeps the
                // five high bits of each row's last byte.
                const auto keep = static_cast<uint8_t>(0xFF00u >> (mask.getWidth() & 7));
                for (int64_t y = 0; y < mask.getHeight(); ++y)
                    mask.getBits()[(y + 1) * rowBytes - 1] &= keep;
            }
            mask.bitsWritten();
        } else if (name == "LAYR") {
            std::vector<uint8_t> record;
            error = readChunkData(reader, name, kLayerChunkDataBytes, record);
            if (failed(error)) break;
            if (record.size() != size_t(kLayerChunkDataBytes)) {
                error = corrupt(name);
                break;
            }
            // Cut at the first zero, and never longer than the id field allows.
            size_t idLength = 0;
            while (idLength < kFloatingDataFileMaxIdLength && record[idLength] != 0)
                ++idLength;
            const std::string id(reinterpret_cast<const char*>(record.data()), idLength);
            // The transparent index is read little-endian, undoing the writer's byte split.
            const auto transparent = static_cast<int32_t>(
                uint32_t(record[kIdFieldBytes]) | uint32_t(record[kIdFieldBytes + 1]) << 8 |
                uint32_t(record[kIdFieldBytes + 2]) << 16 | uint32_t(record[kIdFieldBytes + 3]) << 24);
            // Only -1 (none) through 255 is accepted, and addLayer can also reject the layer.
            if (transparent < -1 || transparent > 255 || !data.addLayer(id, transparent)) {
                error = corrupt(name);
                break;
            }
            // The new layer starts again at its first frame, because the next CFRM makes n equal
            // to 1.
            n = 0;
        } else {
            // Chunks with other names are passed over whole, so they do not stop the read.
            error = skipChunk(reader);
            if (failed(error)) break;
        }
    }
    reader.closeFile();
    // The text is empty when every chunk up to the end of the file was read.
    return getErrorText(error);
}

} // namespace qv
