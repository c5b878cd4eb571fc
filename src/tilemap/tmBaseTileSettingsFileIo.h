#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

class ITileLibrary;

// The tile-code file (the project member "~quilvan.tls"): no header, one
// unsigned 16-bit little-endian code per tile in library order from tile 0,
// two bytes per tile.
class TBaseTileSettingsFileIo {
public:
    // The project container's name of the member.
    static constexpr const char* kMemberName = "~quilvan.tls";

    // Replaces the file; empty on success, else why it failed (the old file
    // stays whole then).
    std::string saveToFile(const std::filesystem::path& fileName, ITileLibrary& tiles) const;
    // Reads the codes into the tiles; empty on success, else why it failed
    // (no code changes then). A file too short for every tile leaves the
    // tiles it does not reach with code 0; bytes past the tile count are
    // ignored.
    std::string loadFromToFile(const std::filesystem::path& fileName, ITileLibrary& tiles) const;

    // The file's bytes for the library, and the codes applied from bytes
    // (the member's content as the project file hands it over).
    static std::vector<uint8_t> encode(ITileLibrary& tiles);
    static void decode(const uint8_t* bytes, size_t size, ITileLibrary& tiles);
};

} // namespace qv
