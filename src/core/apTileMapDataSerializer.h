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
// frames): the cells of an area of the tile map of one layer and frame.
//
// Seam: waits for the record format of the tile-mapping undo operations.
// Until then no step writes or reads these records; should one call them,
// both refuse with an error text rather than pass off a record never
// written (or never read) as kept.
class TTileMapDataSerializer {
public:
    explicit TTileMapDataSerializer(TFileWriter& fileWriter) : FFileWriter(fileWriter) {}

    // One record of map over area (in tiles); empty or the error text.
    [[nodiscard]] std::string write(const std::string& layerId, const TTileMap* map, const TRectangle& area,
                                    int32_t frameIndex);

private:
    TFileWriter& FFileWriter;
};

// Reads "TMAP" records back into the engine's maps until the stream ends.
class TTileMapDataDeserializer {
public:
    explicit TTileMapDataDeserializer(TFileReader& fileReader) : FFileReader(fileReader) {}

    // Empty when the stream ended cleanly, else the error text.
    [[nodiscard]] std::string read(TTileMapEngine& tileMapEngine);

private:
    TFileReader& FFileReader;
};

} // namespace qv
