#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TMemIniFile;
class TProject;
struct TDescriptorContent;

// The tile part of a project file beside the descriptor's keys: the library
// sheet "~quilvan.tlc" (and "~quilvan.tla" with the alpha plane) as 8-bit
// BMP pictures, the tile codes "~quilvan.tls" and one STM member per layer
// with frames and frame, "~layer-<L>~tilemap-<F>.stm" (<L> the layer's place
// in the descriptor's layer list); descriptors below version 7 name their
// maps "~tilemap-<F>.stm".
class TTileMapProjectMembers {
public:
    static constexpr const char* kLibraryColorMember = "~quilvan.tlc";
    static constexpr const char* kLibraryAlphaMember = "~quilvan.tla";
    static std::string mapMemberName(int32_t layerPosition, int32_t frame);
    static std::string olderMapMemberName(int32_t frame);

    // Writes the members of the project's engine into folder and appends
    // their paths to members in the order the archive keeps them. Empty on
    // success, else the error (the members written so far stay listed).
    static std::string save(TProject& project, const std::filesystem::path& folder,
                            std::vector<std::string>& members);

    // Hands out a member as a file of the working folder: its path, or an
    // empty path with error set (empty error: the file holds no such member).
    // A member larger than maxSize is refused with an error.
    using TMemberProvider =
        std::function<std::string(const std::string& name, uint64_t maxSize, std::string& error)>;

    // Makes the project's engine from the descriptor's tile settings and
    // reads the library, the codes and the maps into it. Every member is
    // checked before anything is sized after it: a sheet that is no whole
    // number of tiles or holds more than the tile count allows, a library
    // beyond the tile limit, a map member of another map size, and a missing
    // member are load errors. Empty on success; on an error the project's
    // tile part is incomplete and the caller must not keep the project.
    static std::string load(TProject& project, TMemIniFile& iniFile, const TDescriptorContent& content,
                            const TMemberProvider& provide);
};

} // namespace qv
