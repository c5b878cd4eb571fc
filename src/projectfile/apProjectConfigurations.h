#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "document/project/apProjectPresetTypes.h"
#include "pixeldata/apColorConstraintProcessor.h"
#include "pixeldata/apGradientCollection.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// A named set of optional project properties that a new project is made
// from. Every property has a "not set" value (0, empty, undefined) that leaves
// the project's own default in place.
class TProjectPreset {
public:
    // At its reset values, with a new id and no gradients.
    TProjectPreset();
    // A copy of everything but the id, which is new.
    explicit TProjectPreset(const TProjectPreset& projectPreset);
    TProjectPreset& operator=(const TProjectPreset&) = delete;

    // A new GUID in its braced upper-case text form.
    void generateId();
    // Copies every field but the id.
    void assign(const TProjectPreset& other);
    // Resets every property; id, version, palette data and gradients stay.
    void reset();
    // The built-in presets that come with the program have ids beginning with
    // "preset_default" (letter case counts).
    bool isBuiltIn() const;
    // Every field but the id equal.
    bool equals(const TProjectPreset& other) const;

    std::string id;
    std::string title;
    int32_t version = 0;
    TProjectType projectType = TProjectType::ptUnspecified;
    // In tiles for a tile-map preset, else in pixels.
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    int32_t frameCount = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    bool tileMirrorX = false;
    bool tileMirrorY = false;
    // Empty: the palettes folder of the user data folder.
    std::string paletteFolder;
    std::string paletteFile;
    // The palette the dialogs load and show; never stored.
    TRGBTable8 paletteData{};
    TChannelBitDepthSettings channelBitDepthSettings;
    bool channelBitDepthDefined = true;
    TTransparencyPresetMode transparencyPresetMode = TTransparencyPresetMode::tpmUndefined;
    int32_t transparencyColorIndex = 0;
    TBackgroundPresetMode backgroundPresetMode = TBackgroundPresetMode::bpbUndefined;
    int32_t backgroundColorIndex = 0;
    // Packed as makeRgb packs colours.
    uint32_t backgroundColor = 0;
    TPoint drawingGridSize;
    bool showDrawingGrid = false;
    TPoint pixelSize;
    TPoint lockGridSize;
    bool enableLockGrid = false;
    std::string animationFileType;
    std::string imageFileType;
    // Line breaks are single CR characters.
    std::string notes;
    TGradientCollection gradients{TFrameContainerType::fctIndexedColor};
    TColorConstraintSettings colorConstraints;
};

// The user's presets and the presets file "project.presets.cfg" in the user
// data folder. Every operation that touches a file answers an error text,
// empty on success; none raises.
class TProjectConfigurations {
public:
    static constexpr const char* kPresetsFileName = "project.presets.cfg";
    // A file holds at most this many presets; the rest are not read.
    static constexpr size_t kMaxPresets = 10000;

    TProjectConfigurations() = default;
    TProjectConfigurations(const TProjectConfigurations&) = delete;
    TProjectConfigurations& operator=(const TProjectConfigurations&) = delete;

    // <user data folder>/project.presets.cfg.
    static std::filesystem::path getPresetsFileName();

    // Reads the user's presets file (a missing one gives no presets and file
    // version 0) and sorts the list.
    std::string loadPresets();
    std::string savePresets();
    // Merges the presets of a newer presets file (the program's own copy):
    // when its file version is higher, built-in presets of a higher preset
    // version replace the user's (ids stay), missing ones are added, nothing
    // is removed. Nothing is saved.
    std::string update(const std::filesystem::path& updateFile);
    // Appends copies (with new ids) of the file's presets.
    std::string importFromFile(const std::filesystem::path& fileName);
    // Writes exactly the given presets, in their order, with this list's file version.
    std::string exportToFile(const std::vector<TProjectPreset*>& presets,
                             const std::filesystem::path& fileName);
    // By title, ordinal and case-sensitive.
    void sort();
    void remove(TProjectPreset* projectPreset);
    // The first preset with exactly this id, or none.
    TProjectPreset* getById(const std::string& id) const;

    // The file logic itself, on any file. Reading clears the list first;
    // on an error the presets read so far stay in it.
    static std::string readPresetsFile(const std::filesystem::path& fileName,
                                       std::vector<std::unique_ptr<TProjectPreset>>& presets,
                                       int32_t& fileVersion);
    std::string writePresetsFile(const std::filesystem::path& fileName,
                                 const std::vector<TProjectPreset*>& presets, int32_t fileVersion);

    // The start-up steps: the program's copy becomes the user's file when the
    // user has none, the user's file is updated from it and saved, and the
    // presets are read again. The result is an error text to show, empty
    // when all went well; `usable` tells whether the user has presets to
    // work with (else the program cannot go on).
    static std::string prepareUserPresets(const std::filesystem::path& programPresetsFile, bool& usable);

    int32_t getFileVersion() const { return FFileVersion; }
    void setFileVersion(int32_t value) { FFileVersion = value; }
    const std::vector<std::unique_ptr<TProjectPreset>>& getPresets() const { return FPresets; }
    // Appends the preset as it is (its id stays).
    void addPreset(std::unique_ptr<TProjectPreset> preset) { FPresets.push_back(std::move(preset)); }

private:
    int32_t FFileVersion = 0;
    std::vector<std::unique_ptr<TProjectPreset>> FPresets;

    void mergePreset(const TProjectPreset& preset);
};

} // namespace qv
