#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

class TFloatingPixelDefinition;

// The floating-data file: a floating selection's mask and pixels as a chunk
// file, kept by its removal for undo. Chunks in this order:
//   SELE  the mask's memory block (rows of (width + 7) / 8 bytes, leftmost
//         pixel in the top bit) and 8 spare bytes, run-length packed;
//   then per layer, in layer order:
//   LAYR  a 256-byte zero-terminated id (at most 255 characters) and the
//         transparent colour index as a signed 32-bit little-endian integer;
//   then per floating frame i from 1: CFRM + RGB8 (colour frame i), AFRM +
//         RGB8 (alpha frame i, only with an alpha plane), TMAP (the tile-map
//         excerpt i's cells as 32-bit little-endian values and 8 spare
//         bytes, run-length packed; only in tile-map data).
// Size, area, frame mapping and planes are not in the file: the writer
// answers them and the reader is given them.

// The values of a floating selection that live beside its file.
struct TFloatingDataFileInfo {
    TRectangle area;
    std::vector<int32_t> frameIndices;
    TPlaneTypeSet enabledFramePlanes;
    int32_t firstProjectFrameIndex = 0;
    bool containsTileMaps = false;
    // The floating selection came from a paste (Escape then drops it rather
    // than taking back a lift); a restored one says the same.
    bool createdByPaste = false;
};

// The longest layer id the file keeps (bytes).
inline constexpr size_t kFloatingDataFileMaxIdLength = 255;

// Writes the definition's mask and pixels; answers the error text, empty on
// success. info receives the values the reader needs again.
[[nodiscard]] std::string writeFloatingDataFile(const std::filesystem::path& fileName,
                                                const TFloatingPixelDefinition& definition,
                                                TFloatingDataFileInfo& info);

// Sets the definition up empty from info (the area form of its setup) and
// fills it from the file; tileMapSize is the size of every tile-map excerpt
// (0 x 0 when the data has none). The file is untrusted: a chunk in the wrong
// place, of the wrong length or with more frames than the data has ends the
// reading with an error text; what was read before it stays. Empty on
// success. When the definition cannot be set up at all, setupFailed is set.
[[nodiscard]] std::string readFloatingDataFile(const std::filesystem::path& fileName,
                                               TFloatingPixelDefinition& definition,
                                               const TFloatingDataFileInfo& info, int32_t projectFrameCount,
                                               TPoint tileMapSize, bool* setupFailed = nullptr);

} // namespace qv
