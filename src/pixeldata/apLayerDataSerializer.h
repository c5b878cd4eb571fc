#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/apRectangle.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

class TFileReader;
class TFileWriter;
class TFramePlanes;

// "FRAM" records in a byte stream (the undo data of deleted frames): the
// pixels of an area of one frame of one plane of a layer, with the frame's
// colour table and backup table. A record is a 2,188-byte header (tag "FRAM"
// in UTF-16, record length, layer id in UTF-16 of at most 48 characters and a
// 0, frame index, plane type, area, both tables) followed by the area's
// index bytes row by row. All numbers little-endian.
class TLayerDataSerializer {
public:
    static constexpr int32_t kHeaderSize = 2188;
    // The longest layer id stored, in UTF-16 code units.
    static constexpr int32_t kMaxLayerIdLength = 48;

    // The layer-id field of a record (kLayerIdFieldSize bytes, shared with
    // the tile-map records): the id as UTF-16 cut to kMaxLayerIdLength units
    // (a surrogate pair is not split), the rest of the field left as it is;
    // read back up to the first 0 unit, a lone surrogate as U+FFFD.
    static constexpr int32_t kLayerIdFieldSize = 104;
    static void putLayerIdField(uint8_t* field, const std::string& layerId);
    static std::string getLayerIdField(const uint8_t* field);

    explicit TLayerDataSerializer(TFileWriter& fileWriter) : FFileWriter(fileWriter) {}

    // One record per plane of planeTypes that the planes carry, indexed
    // colour first, of frame frameIndex; the area is cut to the frame. The
    // result is empty, or the error text of the first failure (no further
    // records are written).
    [[nodiscard]] std::string write(const std::string& layerId, const TFramePlanes& planes,
                                    TPlaneTypeSet planeTypes, const TRectangle& area, int32_t frameIndex);

private:
    TFileWriter& FFileWriter;
};

// Finds the frame planes of a layer by its id; null when there is none.
using TLayerFramePlanesLookup = std::function<TFramePlanes*(const std::string& layerId)>;

// Reads "FRAM" records back into their layers' frames until the stream ends.
class TLayerDataDeserializer {
public:
    explicit TLayerDataDeserializer(TFileReader& fileReader) : FFileReader(fileReader) {}

    // Records of layers, planes or frames that no longer exist are skipped;
    // of an area reaching outside its frame only the part inside is written.
    // The result is empty when the stream ended cleanly after a whole
    // record, else the reader's error text or the text of a corrupt record
    // (a wrong tag, a length that does not match the area, an unknown
    // plane); reading stops there.
    [[nodiscard]] std::string read(const TLayerFramePlanesLookup& findLayerPlanes);

private:
    TFileReader& FFileReader;
};

} // namespace qv
