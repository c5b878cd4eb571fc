#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TMemIniFile;
class TProject;
class TProjectLayer;
class TProjectLayerStack;

// What a descriptor says beyond the settings that reading applies to the
// project: the facts the loader needs to read the member files.
struct TDescriptorContent {
    // "_ident_qv_project"/"version"; 2 when the section or key is missing.
    double version = 2.0;
    // "settings"/"enableAlpha": the project was saved with the alpha plane.
    bool enableAlpha = false;
    // The layers made from the descriptor, in descriptor order (bottom to
    // top, groups included): entry j is "layer<j>" and owns the members
    // "~quilvan.layer-<j>.qvd" (and ".alpha.qvd") when it has frames. Empty
    // for descriptors below version 7, whose one layer the loader fills from
    // the single animation.
    std::vector<TProjectLayer*> layers;
    // "settings"/"mask": the member "~quilvan.msk" holds a selection to restore.
    bool hasMask = false;
    // "settings"/"hasSpareFrame": the member "~spare-frame.png" holds the spare frame.
    bool hasSpareFrame = false;
    // Older files: the animation of the layer at "layers"/"mainLayer" (or
    // the single animation) carries the spare frame as its first frame.
    bool olderSpareFrame = false;
    int32_t mainLayer = 0;
    // Tile-map projects: the tile size, the number of tiles in the library
    // member (-1: every tile of the picture) and the connected project files,
    // made absolute against the project file's folder.
    int32_t tileWidth = 16;
    int32_t tileHeight = 16;
    int32_t tilesCount = -1;
    bool allowMirrorX = false;
    bool allowMirrorY = false;
    bool syncModeEnabled = true;
    // "tileMapping.showTileIndexesOnCanvas" as the display mode's ordinal;
    // -1 when absent or out of range (the engine keeps its own).
    int32_t showTileIndexesOnCanvas = -1;
    // The other members of the group (the project's own file left out).
    std::vector<std::string> connectedProjects;
    // The tile settings were refused: the project cannot be opened as a
    // tile-map project (error holds why).
    bool tileSettingsRefused = false;
    // An error found while applying the descriptor (for example no memory
    // for the stored size); the layers read up to it stay.
    std::string error;

    // Descriptors below version 7 keep their pixels in one animation and
    // their gradients in the older keys.
    bool hasOlderRules() const { return version < 7.0; }
};

// The text part of a project file: every project setting that is neither
// pixel data nor a frame delay, as sections of "key=value" lines in the
// program's in-memory ini file (UTF-8 with a byte-order mark). The writer
// writes version 8; readers accept every version up to 8 and refuse newer
// ones. Every value read is checked against the range its setting allows:
// a value out of range or not converting gives the key's default, and
// nothing in a descriptor but its version and its layer count makes
// reading fail.
class TProjectDescriptor {
public:
    static constexpr double kVersion = 8.0;
    // No real project's descriptor comes near this size (256 layers with
    // their effects and 9999 frames with image files stay below 4 MB); a
    // larger one is refused before it is read.
    static constexpr uint64_t kMaxFileSize = uint64_t(8) << 20;
    // The refusal of a descriptor of that many bytes.
    static std::string tooLargeError(const std::string& fileName, uint64_t size);
    static constexpr const char* kIdentSection = "_ident_qv_project";
    static constexpr const char* kSettingsSection = "settings";
    static constexpr const char* kOptionsSection = "options";
    static constexpr const char* kLayersSection = "layers";
    static constexpr const char* kLightTableSection = "lightTable";
    static constexpr const char* kTimelineSection = "timeline";
    static constexpr const char* kFilesSection = "files";
    static constexpr const char* kTileMapExportSection = "tileMapExport";
    static constexpr const char* kTileSetDisplaySection = "tileSetDisplay";

    // The project's layers in descriptor order: bottom to top, groups
    // included. Position j in this list is the layer's number in the
    // descriptor and in the names of its member files.
    static std::vector<TProjectLayer*> getDescriptorLayers(const TProjectLayerStack& layerStack);

    // Writes the whole descriptor of the project into an empty ini object:
    // the sections "_ident_qv_project", "settings", ("tileMapExport",
    // "tileSetDisplay"), "options", "layers", "lightTable", "timeline",
    // "files". projectFileName is the file being written; connected project
    // files are stored relative to its folder. "mask" and "hasSpareFrame"
    // say what the project has: the saver writes those members.
    static void write(TProject& project, TMemIniFile& iniFile, const std::filesystem::path& projectFileName);

    // Writes the project's descriptor to descriptorFile as UTF-8 with a
    // byte-order mark and CR LF line ends, replacing the file only when the
    // new one is complete. The result is an error text, empty on success.
    static std::string saveToFile(TProject& project, const std::filesystem::path& descriptorFile,
                                  const std::filesystem::path& projectFileName);
    // Reads a descriptor file as UTF-8 (a byte-order mark is skipped). Null,
    // with an error text naming the file, when it cannot be read or is no
    // valid text; no content of a readable file makes this fail.
    static std::unique_ptr<TMemIniFile> openFile(const std::filesystem::path& descriptorFile,
                                                 std::string& error);

    // The stored version (2 when missing or not a number).
    static double readVersion(const TMemIniFile& iniFile);
    // Empty when a program of this version can read the descriptor, else the
    // newer-version message naming the version and the file.
    static std::string checkVersion(const TMemIniFile& iniFile, const std::string& fileName);
    // Empty when the layer count the descriptor states (the one of its
    // version's rules) lies within what a project can hold, else the
    // invalid-project message naming the count and the file. A count that
    // is not a number counts as missing (0).
    static std::string checkLayerCount(const TMemIniFile& iniFile, const std::string& fileName);
    // "settings"/"enableAlpha": the loader creates the project with it.
    static bool readEnableAlpha(const TMemIniFile& iniFile);

    // Applies the descriptor to a project freshly made by the loader (16 x
    // 16 pixels, one frame, the alpha plane as readEnableAlpha says): the
    // size and frame count, the layers with their attributes and effects,
    // view, grids, symmetry, gradients, settings, light table, timeline and
    // file names, the active frame and the active layer. The pixels are not
    // touched: the loader reads them into content.layers afterwards. The
    // version must have passed checkVersion. Never raises for the content of
    // the descriptor; returns content.error.
    static std::string read(TProject& project, TMemIniFile& iniFile,
                            const std::filesystem::path& projectFileName, TDescriptorContent& content);

    // A layer id from a file is used in file names and looked up by other
    // files: only a braced GUID "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of
    // hexadecimal digits is accepted.
    static bool isWellFormedLayerId(const std::string& id);
};

} // namespace qv
