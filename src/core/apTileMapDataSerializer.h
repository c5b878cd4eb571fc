#pragma once

#include <cstdint>
#include <string>

#include "core/apRectangle.h"

namespace qv {

class TFileReader;
class TFileWriter;
class TTileMap;
class TTileMapEngine;

// "TMAP" records in a byte stream (the undo data of the tile maps of deleted
// frames): the cells of an area of the tile map of one layer and frame. A
// record is a 136-byte header (tag "TMAP" in UTF-16, record length, layer id
// in UTF-16 of at most 48 characters and a 0, frame index, area in cells)
// followed by the area's cells row by row, four bytes each as the map holds
// them. All numbers little-endian.
//
// The reader finds its maps through the tile-map engine, so this unit sits
// with the engine's services in the order of rooms.
class TTileMapDataSerializer {
public:
    static constexpr int32_t kHeaderSize = 136;

    explicit TTileMapDataSerializer(TFileWriter& fileWriter) : FFileWriter(fileWriter) {}

    // One record of map over area (in cells, cut to the map); empty or the
    // error text. A missing map is an error: no record is written for it.
    [[nodiscard]] std::string write(const std::string& layerId, const TTileMap* map, const TRectangle& area,
                                    int32_t frameIndex);

private:
    TFileWriter& FFileWriter;
};

// Reads "TMAP" records back into the engine's maps until the stream ends.
class TTileMapDataDeserializer {
public:
    explicit TTileMapDataDeserializer(TFileReader& fileReader) : FFileReader(fileReader) {}

    // Records of maps that no longer exist, and records whose area does not
    // lie inside their map, are skipped; the mirror bytes of the cells read
    // become 0 or 1. Empty when the stream ended cleanly after a whole
    // record, else the reader's error text or the text of a corrupt record
    // (a wrong tag, a length that does not match the area); reading stops
    // there.
    [[nodiscard]] std::string read(TTileMapEngine& tileMapEngine);

private:
    TFileReader& FFileReader;
};

} // namespace qv
