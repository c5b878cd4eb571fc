#include "colourui/apHalftonePatternManager.h"

#include <algorithm>
#include <filesystem>

#include "core/apFileUtils.h"
#include "fileio/fiFileAccessorManager.h"
#include "platform/apIniFile.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

const char* const kSettingsFileName = ".qv_patterns";
const char* const kSection = "patterns";

// "pattern.<file name with '=' as '_'>.scales": an ini key may hold no '='.
std::string settingsKey(const std::string& fileName) {
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '=', '_');
    return "pattern." + name + ".scales";
}

std::string nameWithoutFolder(const std::string& fileName) {
    return fs::path(fileName).filename().string();
}

bool folderExists(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && fs::is_directory(folder, error);
}

} // namespace

void THalftonePatternManager::loadPatterns(const std::string& folder) {
    try {
        saveSettings();
    } catch (const std::exception&) {
    }
    const std::string wanted = folder.empty() ? FFolder : folder;
    if (!folderExists(wanted)) return;
    FPatterns.clear();

    const TFileAccessorManager* formats = getFileAccessorManager();
    std::error_code error;
    for (fs::directory_iterator it(wanted, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string fileName = joinPath(wanted, it->path().filename().string());
        std::string readError;
        if (!formats || !formats->getMatchingImageFileAccessor(fileName, readError) || !readError.empty())
            continue;
        auto pattern = std::make_unique<TManagedHalftonePattern>();
        pattern->setFileName(fileName);
        pattern->setTitle(removeExtension(it->path().filename().string()));
        FPatterns.push_back(std::move(pattern));
    }
    FFolder = wanted;
    readSettings();
    sort();
}

void THalftonePatternManager::sort() {
    std::stable_sort(FPatterns.begin(), FPatterns.end(), [](const auto& a, const auto& b) {
        return nameWithoutFolder(a->getFileName()) < nameWithoutFolder(b->getFileName());
    });
}

TManagedHalftonePattern* THalftonePatternManager::getPatternByFileName(const std::string& fileName) const {
    for (const auto& pattern : FPatterns)
        if (pattern->getFileName().size() == fileName.size() && sameName(pattern->getFileName(), fileName))
            return pattern.get();
    return nullptr;
}

void THalftonePatternManager::readSettings() {
    if (!folderExists(FFolder)) return;
    try {
        const TIniFile ini(fs::path(FFolder) / kSettingsFileName);
        for (const auto& pattern : FPatterns) {
            const std::string key = settingsKey(nameWithoutFolder(pattern->getFileName()));
            const std::string value = ini.readString(kSection, key, "\x01");
            if (value != "\x01") pattern->setScales(value);
        }
    } catch (const std::exception&) {
        // An unreadable settings file leaves the levels as they are.
    }
}

void THalftonePatternManager::saveSettings() {
    if (!folderExists(FFolder)) return;
    // The section is rewritten whole; the file is replaced at once, so a
    // failed write leaves the old levels.
    TIniFile ini(fs::path(FFolder) / kSettingsFileName);
    ini.eraseSection(kSection);
    for (const auto& pattern : FPatterns)
        ini.writeString(kSection, settingsKey(nameWithoutFolder(pattern->getFileName())),
                        pattern->getScales());
    ini.updateFile();
}

void THalftonePatternManager::updateSettings(const TManagedHalftonePattern& pattern) {
    if (TManagedHalftonePattern* own = getPatternByFileName(pattern.getFileName()))
        own->setScales(pattern.getScales());
}

std::string getDefaultPatternFile() {
    return joinPath(getPatternsFolder().string(), "Ordered Dither (Bayer 8x8).png");
}

namespace {
std::unique_ptr<THalftonePatternManager> gHalftonePatternLibrary;
}

THalftonePatternManager* getHalftonePatternManager() {
    return gHalftonePatternLibrary.get();
}

void createHalftonePatternManager() {
    gHalftonePatternLibrary = std::make_unique<THalftonePatternManager>();
}

void freeHalftonePatternManager() {
    gHalftonePatternLibrary.reset();
}

} // namespace qv
