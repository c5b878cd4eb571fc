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
    // (Re)loads the library from the folder (empty: the current folder),
    // saving the current folder's levels first. A folder that does not exist
    // leaves everything as it was.
    void loadPatterns(const std::string& folder);
    // Orders the patterns by file name without folder, case-sensitively.
    void sort();
    // The first pattern whose full file name equals the name, ignoring the
    // case of ASCII letters; null when there is none.
    TManagedHalftonePattern* getPatternByFileName(const std::string& fileName) const;
    // Writes the levels of every pattern into the folder's settings file.
    void saveSettings();
    // The library pattern of the same file takes the pattern's levels.
    void updateSettings(const TManagedHalftonePattern& pattern);

    const std::string& getFolder() const { return FFolder; }
    const std::vector<std::unique_ptr<TManagedHalftonePattern>>& getPatterns() const { return FPatterns; }

    std::string FFolder;
    std::vector<std::unique_ptr<TManagedHalftonePattern>> FPatterns;
    int32_t FFolderUpdateCounter = 0;

private:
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
