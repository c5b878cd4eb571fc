#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pixeldata/apHalftonePattern.h"

namespace qv {

// The library of halftone patterns: the image files of one folder, each a
// managed pattern with a title and eight levels. The levels the user chose
// are kept beside the images in the folder's settings file ".qv_patterns".
class THalftonePatternManager {
public:
    // A settings file larger than this is ignored (read as empty).
    static constexpr uintmax_t kMaxSettingsFileSize = 1024 * 1024;

    // "pattern.<file name with '=' as '_'>.scales", or empty for a name the
    // settings file cannot hold as a key (one with a line break).
    static std::string getSettingsKey(const std::string& fileName);

    // (Re)loads the library from the folder (empty: the current folder),
    // saving the current folder's levels first. A folder that does not exist
    // leaves everything as it was.
    void loadPatterns(const std::string& folder);
    // Orders the patterns by file name without folder, case-sensitively.
    void sort();
    // The pattern with exactly this full file name; without one, the first
    // whose name equals it ignoring the case of ASCII letters; else null.
    TManagedHalftonePattern* getPatternByFileName(const std::string& fileName) const;
    // Rewrites the folder's settings file with the levels of every pattern;
    // raises std::runtime_error when the file cannot be written (it then
    // stays as it was).
    void saveSettings();
    // The library pattern of the same file takes the pattern's levels.
    void updateSettings(const TManagedHalftonePattern& pattern);

    const std::string& getFolder() const { return FFolder; }
    const std::vector<std::unique_ptr<TManagedHalftonePattern>>& getPatterns() const { return FPatterns; }
    int32_t getFolderUpdateCounter() const { return FFolderUpdateCounter; }

private:
    std::string FFolder;
    std::vector<std::unique_ptr<TManagedHalftonePattern>> FPatterns;
    int32_t FFolderUpdateCounter = 0;

    void readSettings();
};

// The full path of the default halftone pattern, "Ordered Dither (Bayer
// 8x8).png" in the user's pattern folder.
std::string getDefaultPatternFile();

// The process-wide pattern library, made and freed with the settings store
// (its settings record, apColourModelServices); null outside that time.
THalftonePatternManager* getHalftonePatternManager();
void createHalftonePatternManager();
void freeHalftonePatternManager();

} // namespace qv
