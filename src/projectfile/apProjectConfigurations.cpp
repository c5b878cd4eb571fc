/*
 * Reads and writes the program's project presets, keeping each TProjectPreset in a UTF-8 ini
 * section named by its id, next to a ".info" section that holds the file's version.
 * readPresetsFile builds presets from a file through TMemIniFile and readPresetKeys;
 * writePresetsFile writes a new content over a file through writePresetKeys. loadPresets and
 * savePresets apply these to the user's presets file in the application data folder. update merges
 * a program file's presets by id and version, but only when that file's version is higher;
 * importFromFile appends copies with new ids. prepareUserPresets seeds the user file from the
 * program's copy when it is missing, merges and saves, then reads the file again to decide whether
 * it can be used.
 */
#include "projectfile/apProjectConfigurations.h"

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "core/apSafeFileWriter.h"
#include "platform/apGuid.h"
#include "platform/suPropertyContainerFacade.h"
#include "projectfile/apExtendedMemIniFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace qv {

namespace fs = std::filesystem;

namespace {

// Section holding the file version; readPresetsFile skips it when building presets.
constexpr const char* kInfoSection = ".info";
// Key prefix handed to the color constraints' save and load, so their keys sit in the preset's own
// section.
constexpr const char* kColorConstraintsPrefix = "colorConstraints";

// Only ASCII letters are lowered, so ".INFO" or ".Info" match. The ini file finds names regardless
// of case, so such a section still gives the version, and this test keeps it from also being read
// as a preset.
bool isInfoSection(const std::string& name) {
    // Only 'A' to 'Z' are shifted by 32; kInfoSection is all lower case, so b needs no shift.
    return name.size() == 5 && std::equal(name.begin(), name.end(), kInfoSection, [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b;
           });
}

// Notes keep their line breaks as single CR characters; in the file a line
// break is the two characters "\n" and a backslash is "\\", so that a
// backslash the user typed before an "n" comes back as typed.
std::string notesToFile(const std::string& notes) {
    // A CR or a CR LF pair becomes the two characters "\n". A lone LF is copied as it is, and
    // TMemIniFile then stores that value in its escaped form. Example: "a\r\nb" gives a,
    // backslash, n, b.
    std::string out;
    out.reserve(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        const char c = notes[i];
        if (c == '\r') {
            out += "\\n";
            // Skipping the LF after a CR makes a CR LF pair one "\n", which notesFromFile returns
            // as a single CR.
            if (i + 1 < notes.size() && notes[i + 1] == '\n') ++i;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

// Only "\n" and "\\" are escape pairs; any other backslash, including a trailing one, is copied as
// is. Example: stored a, backslash, backslash, n gives "a" followed by a literal backslash and
// "n", as typed.
std::string notesFromFile(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\r' : '\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The enumerations are stored as ordinals; an ordinal the program does not
// know keeps the field as it was.
template <typename TEnum>
void readOrdinal(const TMemIniFile& ini, const std::string& section, const std::string& key, TEnum lastValue,
                 TEnum& field) {
    // The current field is the default, so a missing key or text readInteger cannot parse keeps
    // the field. A negative ordinal or one above lastValue keeps it too.
    const int32_t value = ini.readInteger(section, key, static_cast<int32_t>(field));
    if (value >= 0 && value <= static_cast<int32_t>(lastValue)) field = static_cast<TEnum>(value);
}

// Sizes are "not set" (0) or positive; anything else keeps the field.
void readSize(const TMemIniFile& ini, const std::string& section, const std::string& key, int32_t& field) {
    // Example: a stored -5 leaves the field unchanged, while 0 resets it to "not set".
    const int32_t value = ini.readInteger(section, key, field);
    if (value >= 0) field = value;
}

void readChannelBits(const TMemIniFile& ini, const std::string& section, const std::string& key,
                     int32_t& field) {
    const int32_t value = ini.readInteger(section, key, field);
    // Only 1 to 8 bits per channel are taken; 0 or 9 keep the field.
    if (value >= 1 && value <= 8) field = value;
}

// Walks the key names actually present, in file order, so only those keys change the preset and
// unknown keys are ignored. Names are matched exactly, so a key written with other letter case is
// skipped here even though readString would find it. A name that occurs twice is read twice, each
// time giving the first line's value. Each lambda passes the current field as the default, so the
// values from the constructor's reset stay when a key cannot be read.
void readPresetKeys(const TMemIniFile& ini, const std::string& section, TProjectPreset& p) {
    const auto flag = [&](const std::string& key, bool& field) { field = ini.readBool(section, key, field); };
    const auto text = [&](const std::string& key, std::string& field) {
        field = ini.readString(section, key, field);
    };
    const auto number = [&](const std::string& key, int32_t& field) {
        field = ini.readInteger(section, key, field);
    };
    // The background colour travels as an int32 in both directions; the casts keep all 32 bits, so
    // a colour with the top bit set reads back unchanged. Notes pass through notesFromFile to
    // restore their CR line breaks.
    for (const std::string& key : ini.readSection(section)) {
        if (key == "version")
            number(key, p.version);
        else if (key == "title")
            text(key, p.title);
        else if (key == "type")
            readOrdinal(ini, section, key, TProjectType::ptBitmapFont, p.projectType);
        else if (key == "canvas.width")
            readSize(ini, section, key, p.canvasWidth);
        else if (key == "canvas.height")
            readSize(ini, section, key, p.canvasHeight);
        else if (key == "frameCount")
            readSize(ini, section, key, p.frameCount);
        else if (key == "tile.width")
            readSize(ini, section, key, p.tileWidth);
        else if (key == "tile.height")
            readSize(ini, section, key, p.tileHeight);
        else if (key == "tile.mirrorX")
            flag(key, p.tileMirrorX);
        else if (key == "tile.mirrorY")
            flag(key, p.tileMirrorY);
        else if (key == "colors.paletteFolder")
            text(key, p.paletteFolder);
        else if (key == "colors.paletteFile")
            text(key, p.paletteFile);
        else if (key == "channel.red.bits")
            readChannelBits(ini, section, key, p.channelBitDepthSettings.redBits);
        else if (key == "channel.green.bits")
            readChannelBits(ini, section, key, p.channelBitDepthSettings.greenBits);
        else if (key == "channel.blue.bits")
            readChannelBits(ini, section, key, p.channelBitDepthSettings.blueBits);
        else if (key == "channel.alpha.bits")
            readChannelBits(ini, section, key, p.channelBitDepthSettings.alphaBits);
        else if (key == "transparency.mode")
            readOrdinal(ini, section, key, TTransparencyPresetMode::tpmAlpha, p.transparencyPresetMode);
        else if (key == "transparency.colorIndex")
            number(key, p.transparencyColorIndex);
        else if (key == "background.mode")
            readOrdinal(ini, section, key, TBackgroundPresetMode::bpmColor, p.backgroundPresetMode);
        else if (key == "background.colorIndex")
            number(key, p.backgroundColorIndex);
        else if (key == "background.color")
            p.backgroundColor =
                static_cast<uint32_t>(ini.readInteger(section, key, static_cast<int32_t>(p.backgroundColor)));
        else if (key == "drawingGrid.width")
            readSize(ini, section, key, p.drawingGridSize.x);
        else if (key == "drawingGrid.height")
            readSize(ini, section, key, p.drawingGridSize.y);
        else if (key == "drawingGrid.show")
            flag(key, p.showDrawingGrid);
        else if (key == "lockGrid.width")
            readSize(ini, section, key, p.lockGridSize.x);
        else if (key == "lockGrid.height")
            readSize(ini, section, key, p.lockGridSize.y);
        else if (key == "lockGrid.enable")
            flag(key, p.enableLockGrid);
        else if (key == "pixel.width")
            readSize(ini, section, key, p.pixelSize.x);
        else if (key == "pixel.height")
            readSize(ini, section, key, p.pixelSize.y);
        else if (key == "animation.fileType")
            text(key, p.animationFileType);
        else if (key == "image.fileType")
            text(key, p.imageFileType);
        else if (key == "notes")
            p.notes = notesFromFile(ini.readString(section, key, {}));
    }
    // The bit depths count as defined only when the exact key "channel.red.bits" is present,
    // overriding the true set by reset. writePresetKeys writes all four channel keys or none, so
    // the red key stands for the group.
    p.channelBitDepthDefined = false;
    for (const std::string& key : ini.readSection(section))
        p.channelBitDepthDefined = p.channelBitDepthDefined || key == "channel.red.bits";
}

// The preset's id is the section name. Keys left in their "not set" state are omitted, and
// readPresetKeys then keeps its reset values. In each size pair the width decides whether both
// values are written.
void writePresetKeys(TMemIniFile& ini, const TProjectPreset& p, const std::string& palettesFolder) {
    const std::string& s = p.id;
    // Version, title and type are always written, so every preset section has at least these
    // lines.
    ini.writeInteger(s, "version", p.version);
    ini.writeString(s, "title", p.title);
    ini.writeInteger(s, "type", static_cast<int32_t>(p.projectType));
    if (p.canvasWidth != 0) {
        ini.writeInteger(s, "canvas.width", p.canvasWidth);
        ini.writeInteger(s, "canvas.height", p.canvasHeight);
    }
    if (p.frameCount != 0) ini.writeInteger(s, "frameCount", p.frameCount);
    if (p.tileWidth != 0) {
        ini.writeInteger(s, "tile.width", p.tileWidth);
        ini.writeInteger(s, "tile.height", p.tileHeight);
        ini.writeBool(s, "tile.mirrorX", p.tileMirrorX);
        ini.writeBool(s, "tile.mirrorY", p.tileMirrorY);
    }
    // The palette folder is written only when it differs, as exact text, from the program's
    // palettes folder.
    if (!p.paletteFolder.empty() && p.paletteFolder != palettesFolder)
        ini.writeString(s, "colors.paletteFolder", p.paletteFolder);
    if (!p.paletteFile.empty()) ini.writeString(s, "colors.paletteFile", p.paletteFile);
    // All four channel keys or none, matching the red-key test in readPresetKeys.
    if (p.channelBitDepthDefined) {
        ini.writeInteger(s, "channel.red.bits", p.channelBitDepthSettings.redBits);
        ini.writeInteger(s, "channel.green.bits", p.channelBitDepthSettings.greenBits);
        ini.writeInteger(s, "channel.blue.bits", p.channelBitDepthSettings.blueBits);
        ini.writeInteger(s, "channel.alpha.bits", p.channelBitDepthSettings.alphaBits);
    }
    // The mode is written unless it is undefined; the colour index only in the given-index mode.
    if (p.transparencyPresetMode != TTransparencyPresetMode::tpmUndefined)
        ini.writeInteger(s, "transparency.mode", static_cast<int32_t>(p.transparencyPresetMode));
    if (p.transparencyPresetMode == TTransparencyPresetMode::tpmGivenIndex)
        ini.writeInteger(s, "transparency.colorIndex", p.transparencyColorIndex);
    // The background colour index is written only in the given-index mode, and the colour itself
    // only in colour mode.
    if (p.backgroundPresetMode != TBackgroundPresetMode::bpbUndefined)
        ini.writeInteger(s, "background.mode", static_cast<int32_t>(p.backgroundPresetMode));
    if (p.backgroundPresetMode == TBackgroundPresetMode::bpmGivenIndex)
        ini.writeInteger(s, "background.colorIndex", p.backgroundColorIndex);
    if (p.backgroundPresetMode == TBackgroundPresetMode::bpmColor)
        ini.writeInteger(s, "background.color", static_cast<int32_t>(p.backgroundColor));
    if (p.drawingGridSize.x != 0) {
        ini.writeInteger(s, "drawingGrid.width", p.drawingGridSize.x);
        ini.writeInteger(s, "drawingGrid.height", p.drawingGridSize.y);
        ini.writeBool(s, "drawingGrid.show", p.showDrawingGrid);
    }
    if (p.lockGridSize.x != 0) {
        ini.writeInteger(s, "lockGrid.width", p.lockGridSize.x);
        ini.writeInteger(s, "lockGrid.height", p.lockGridSize.y);
        ini.writeBool(s, "lockGrid.enable", p.enableLockGrid);
    }
    if (p.pixelSize.x != 0) {
        ini.writeInteger(s, "pixel.width", p.pixelSize.x);
        ini.writeInteger(s, "pixel.height", p.pixelSize.y);
    }
    if (!p.animationFileType.empty()) ini.writeString(s, "animation.fileType", p.animationFileType);
    if (!p.imageFileType.empty()) ini.writeString(s, "image.fileType", p.imageFileType);
    // notesToFile turns CR line breaks into "\n" before TMemIniFile stores the value.
    if (!p.notes.empty()) ini.writeString(s, "notes", notesToFile(p.notes));
    if (!p.gradients.isEmpty()) p.gradients.save(ini, s);
    // The facade wraps this same ini, so the colour constraint keys land in section s next to the
    // other keys.
    TPropertyContainerFacade facade(ini);
    p.colorConstraints.save(facade, s, kColorConstraintsPrefix);
}

// Callers treat an empty string as success and any other text as the error to show.
std::string failureText(const std::exception& e) {
    return e.what();
}

} // namespace

// ---- TProjectPreset

TProjectPreset::TProjectPreset() {
    // reset leaves id, version, paletteData and gradients untouched; the new preset then gets a
    // fresh GUID as its id.
    reset();
    generateId();
}

// Every field but the id is copied, and a new id follows, so a copy is a distinct preset.
// mergePreset puts the original id back when it wants the same one.
TProjectPreset::TProjectPreset(const TProjectPreset& projectPreset) {
    assign(projectPreset);
    generateId();
}

void TProjectPreset::generateId() {
    id = createGuidText();
}

// The id is not copied, so the target keeps its identity. The self-check avoids copying an object
// onto itself.
void TProjectPreset::assign(const TProjectPreset& other) {
    if (&other == this) return;
    title = other.title;
    version = other.version;
    projectType = other.projectType;
    canvasWidth = other.canvasWidth;
    canvasHeight = other.canvasHeight;
    frameCount = other.frameCount;
    tileWidth = other.tileWidth;
    tileHeight = other.tileHeight;
    tileMirrorX = other.tileMirrorX;
    tileMirrorY = other.tileMirrorY;
    paletteFolder = other.paletteFolder;
    paletteFile = other.paletteFile;
    paletteData = other.paletteData;
    channelBitDepthSettings = other.channelBitDepthSettings;
    channelBitDepthDefined = other.channelBitDepthDefined;
    transparencyPresetMode = other.transparencyPresetMode;
    transparencyColorIndex = other.transparencyColorIndex;
    backgroundPresetMode = other.backgroundPresetMode;
    backgroundColorIndex = other.backgroundColorIndex;
    backgroundColor = other.backgroundColor;
    drawingGridSize = other.drawingGridSize;
    showDrawingGrid = other.showDrawingGrid;
    pixelSize = other.pixelSize;
    lockGridSize = other.lockGridSize;
    enableLockGrid = other.enableLockGrid;
    animationFileType = other.animationFileType;
    imageFileType = other.imageFileType;
    notes = other.notes;
    gradients.assign(other.gradients);
    colorConstraints.assign(other.colorConstraints);
}

// channelBitDepthDefined starts true, so a new preset writes its channel keys unless a file read
// says otherwise.
void TProjectPreset::reset() {
    title.clear();
    projectType = TProjectType::ptUnspecified;
    canvasWidth = canvasHeight = frameCount = 0;
    tileWidth = tileHeight = 0;
    tileMirrorX = tileMirrorY = false;
    paletteFolder.clear();
    paletteFile.clear();
    channelBitDepthSettings.reset();
    channelBitDepthDefined = true;
    transparencyPresetMode = TTransparencyPresetMode::tpmUndefined;
    transparencyColorIndex = 0;
    backgroundPresetMode = TBackgroundPresetMode::bpbUndefined;
    backgroundColorIndex = 0;
    backgroundColor = 0;
    drawingGridSize = {};
    showDrawingGrid = false;
    pixelSize = {};
    lockGridSize = {};
    enableLockGrid = false;
    animationFileType.clear();
    imageFileType.clear();
    notes.clear();
    colorConstraints.reset();
}

// Built-in presets are recognised only by their id prefix, so the prefix must be kept when such
// ids are made or read.
bool TProjectPreset::isBuiltIn() const {
    return id.starts_with("preset_default");
}

// Compares every field that assign copies and ignores the id, so a copy equals its source.
bool TProjectPreset::equals(const TProjectPreset& o) const {
    return title == o.title && version == o.version && projectType == o.projectType &&
           canvasWidth == o.canvasWidth && canvasHeight == o.canvasHeight && frameCount == o.frameCount &&
           tileWidth == o.tileWidth && tileHeight == o.tileHeight && tileMirrorX == o.tileMirrorX &&
           tileMirrorY == o.tileMirrorY && paletteFolder == o.paletteFolder && paletteFile == o.paletteFile &&
           apGlobalDefinitions::rgbTablesEqual(paletteData, o.paletteData) &&
           channelBitDepthSettings.equals(o.channelBitDepthSettings) &&
           channelBitDepthDefined == o.channelBitDepthDefined &&
           transparencyPresetMode == o.transparencyPresetMode &&
           transparencyColorIndex == o.transparencyColorIndex &&
           backgroundPresetMode == o.backgroundPresetMode && backgroundColorIndex == o.backgroundColorIndex &&
           backgroundColor == o.backgroundColor && drawingGridSize == o.drawingGridSize &&
           showDrawingGrid == o.showDrawingGrid && pixelSize == o.pixelSize &&
           lockGridSize == o.lockGridSize && enableLockGrid == o.enableLockGrid &&
           animationFileType == o.animationFileType && imageFileType == o.imageFileType && notes == o.notes &&
           gradients.equals(o.gradients) && colorConstraints.equals(o.colorConstraints);
}

// ---- TProjectConfigurations

fs::path TProjectConfigurations::getPresetsFileName() {
    // Building this path may raise when the user data folder cannot be made; callers catch it.
    return getApplicationDataFolder() / kPresetsFileName;
}

// The outputs are cleared first. A missing file gives no presets, version 0 and an empty error.
// Presets read before an error stay in presets.
std::string TProjectConfigurations::readPresetsFile(const fs::path& fileName,
                                                    std::vector<std::unique_ptr<TProjectPreset>>& presets,
                                                    int32_t& fileVersion) {
    presets.clear();
    fileVersion = 0;
    try {
        // The encoding is fixed as UTF-8 for both reading and writing.
        TMemIniFile ini(fileName, TIniTextEncoding::iteUtf8);
        fileVersion = ini.readInteger(kInfoSection, "version", 0);
        for (const std::string& section : ini.readSections()) {
            if (isInfoSection(section)) continue;
            // Only preset sections count toward the limit; the info section does not.
            if (presets.size() >= kMaxPresets)
                return "Unable to read " + fileName.string() + ": it holds more than " +
                       std::to_string(kMaxPresets) + " presets";
            auto preset = std::make_unique<TProjectPreset>();
            TProjectPreset& p = *preset;
            // An id that could not be written back (it would end the section
            // line early) is replaced, so that the file can always be saved.
            if (TMemIniFile::isWritableSectionName(section)) p.id = section;
            // The vector owns the preset before its keys are read; p stays valid because moving
            // the unique_ptr does not move the object.
            presets.push_back(std::move(preset));
            readPresetKeys(ini, section, p);
            p.gradients.load(ini, section);
            TPropertyContainerFacade facade(ini);
            p.colorConstraints.load(facade, section, kColorConstraintsPrefix);
        }
    } catch (const std::exception& e) {
        return failureText(e);
    }
    return {};
}

std::string TProjectConfigurations::writePresetsFile(const fs::path& fileName,
                                                     const std::vector<TProjectPreset*>& presets,
                                                     int32_t fileVersion) {
    // sort reorders FPresets only; the file receives the presets in the order of the given vector.
    sort();
    try {
        // A new content: nothing of the file's earlier content survives, and
        // a broken earlier file does not stop the writing.
        TMemIniFile ini({}, TIniTextEncoding::iteUtf8);
        // The empty name gave an empty content without reading; renaming without reload only sets
        // where updateFile writes.
        ini.rename(fileName, false);
        ini.writeInteger(kInfoSection, "version", fileVersion);
        // Used by writePresetKeys to leave out palette folders that equal the program's default.
        const std::string palettesFolder = getPalettesFolder().string();
        for (const TProjectPreset* preset : presets)
            writePresetKeys(ini, *preset, palettesFolder);
        // Replaces the file as a whole; a failure raises and becomes the returned text.
        ini.updateFile();
    } catch (const std::exception& e) {
        return failureText(e);
    }
    return {};
}

std::string TProjectConfigurations::loadPresets() {
    std::string error;
    try {
        error = readPresetsFile(getPresetsFileName(), FPresets, FFileVersion);
    } catch (const std::exception& e) { // the user data folder cannot be made
        error = failureText(e);
    }
    // Sorting also happens after an error, so any partial list is ordered by title as well.
    sort();
    return error;
}

std::string TProjectConfigurations::savePresets() {
    // The pointers borrow from FPresets, which keeps ownership while the file is written.
    std::vector<TProjectPreset*> presets;
    for (const auto& preset : FPresets)
        presets.push_back(preset.get());
    try {
        return writePresetsFile(getPresetsFileName(), presets, FFileVersion);
    } catch (const std::exception& e) {
        return failureText(e);
    }
}

// A preset with the same id is replaced only by a strictly higher version, and assign keeps its
// id. Example: existing version 2, incoming 3 replaces it; incoming 2 leaves it. An unknown id is
// added with the incoming id restored after the copy constructor made a new one.
void TProjectConfigurations::mergePreset(const TProjectPreset& preset) {
    if (TProjectPreset* existing = getById(preset.id)) {
        if (existing->version < preset.version) existing->assign(preset);
        return;
    }
    auto copy = std::make_unique<TProjectPreset>(preset);
    copy->id = preset.id;
    FPresets.push_back(std::move(copy));
}

// Example: with FFileVersion 5, a file of version 5 changes nothing and one of version 6 is
// merged, storing 6. A missing file reads as version 0 and merges nothing.
std::string TProjectConfigurations::update(const fs::path& updateFile) {
    std::vector<std::unique_ptr<TProjectPreset>> presets;
    int32_t version = 0;
    const std::string error = readPresetsFile(updateFile, presets, version);
    if (!error.empty()) return error;
    if (version > FFileVersion) {
        for (const auto& preset : presets)
            mergePreset(*preset);
        FFileVersion = version;
    }
    return {};
}

// The file's version is ignored, and each copy gets a new id, so importing the same file twice
// gives two sets of presets.
std::string TProjectConfigurations::importFromFile(const fs::path& fileName) {
    std::vector<std::unique_ptr<TProjectPreset>> presets;
    int32_t version = 0;
    const std::string error = readPresetsFile(fileName, presets, version);
    if (!error.empty()) return error;
    for (const auto& preset : presets)
        FPresets.push_back(std::make_unique<TProjectPreset>(*preset));
    return {};
}

std::string TProjectConfigurations::exportToFile(const std::vector<TProjectPreset*>& presets,
                                                 const fs::path& fileName) {
    // The exported file carries the current file version.
    return writePresetsFile(fileName, presets, FFileVersion);
}

void TProjectConfigurations::sort() {
    // The stable sort keeps presets with equal titles in their previous order. Titles compare byte
    // by byte, so letter case matters.
    std::stable_sort(FPresets.begin(), FPresets.end(),
                     [](const auto& a, const auto& b) { return a->title < b->title; });
}

void TProjectConfigurations::remove(TProjectPreset* projectPreset) {
    // The preset is destroyed, so the pointer must not be used afterwards.
    std::erase_if(FPresets, [&](const auto& preset) { return preset.get() == projectPreset; });
}

TProjectPreset* TProjectConfigurations::getById(const std::string& id) const {
    // Linear search; with duplicate ids the first one in list order wins.
    for (const auto& preset : FPresets)
        if (preset->id == id) return preset.get();
    return nullptr;
}

// usable becomes true only after a fresh read finds at least one preset. The returned text may be
// non-empty even then, carrying a save failure.
std::string TProjectConfigurations::prepareUserPresets(const fs::path& programPresetsFile, bool& usable) {
    usable = false;
    fs::path userFile;
    try {
        userFile = getPresetsFileName();
    } catch (const std::exception&) {
        // Without the user file's path, the message names the base folder instead.
        return getTextWithArguments("STRING_CONST.error.cantReadProjectSettings", {getBaseFolder().string()});
    }
    const std::string cantRead =
        getTextWithArguments("STRING_CONST.error.cantReadProjectSettings", {userFile.parent_path().string()});
    std::error_code missing;
    // The program's copy is placed only when the user file surely does not exist; an error while
    // checking skips the copy.
    if (!fs::exists(userFile, missing) && !missing) {
        // The program's copy becomes the user's file; a failure shows later.
        std::ifstream in(programPresetsFile, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An unreadable or empty program file is not copied; the merge below may still fill the
        // user file.
        if (in && !content.empty()) {
            try {
                // A failure here is ignored; it surfaces through the later save or check.
                writeFileSafely(userFile, content);
            } catch (const std::exception&) {
            }
        }
    }
    std::string saveError;
    {
        // This inner scope ends the first object before the check reads the file again.
        TProjectConfigurations configurations;
        // A user file that exists but cannot be read is never written over
        // with the program's presets alone: the user's own would be lost.
        const std::string readError = configurations.loadPresets();
        if (!readError.empty()) return readError + "\n" + cantRead;
        // Errors from update are not reported; the save writes whatever was merged.
        configurations.update(programPresetsFile);
        saveError = configurations.savePresets();
    }
    TProjectConfigurations check;
    check.loadPresets();
    // With no presets the file counts as unusable, and any save error is put in front of the
    // generic message.
    if (check.FPresets.empty()) return saveError.empty() ? cantRead : saveError + "\n" + cantRead;
    usable = true;
    return saveError;
}

} // namespace qv
