#include "colourui/apHalftonePatternManager.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/apFileUtils.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiFileAccessorManager.h"
#include "platform/apIniFile.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

const char* const kHalftoneSettingsFileName = ".qv_patterns";
const char* const kHalftoneSettingsSection = "patterns";

std::string halftoneNameWithoutFolder(const std::string& fileName) {
    return fs::path(fileName).filename().string();
}

bool halftoneFolderExists(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && fs::is_directory(folder, error);
}

// Key names compare without regard to ASCII case in the settings file.
std::string halftoneFoldedKey(std::string key) {
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

} // namespace

std::string THalftonePatternManager::getSettingsKey(const std::string& fileName) {
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '=', '_');
    std::string key = "pattern." + name + ".scales";
    // A file name may hold a line break, which would end the key early and
    // start a line of its own: such a pattern keeps no levels in the file.
    if (!TIniFile::isWritableKeyName(key)) return {};
    return key;
}

void THalftonePatternManager::loadPatterns(const std::string& folder) {
    try {
        saveSettings();
    } catch (const std::exception&) {
    }
    const std::string wanted = folder.empty() ? FFolder : folder;
    if (!halftoneFolderExists(wanted)) return;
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
        return halftoneNameWithoutFolder(a->getFileName()) < halftoneNameWithoutFolder(b->getFileName());
    });
}

TManagedHalftonePattern* THalftonePatternManager::getPatternByFileName(const std::string& fileName) const {
    // "a.png" and "A.png" are two files on a case-sensitive file system: the
    // exact name wins, the case is ignored only when no name matches exactly.
    for (const auto& pattern : FPatterns)
        if (pattern->getFileName() == fileName) return pattern.get();
    for (const auto& pattern : FPatterns)
        if (pattern->getFileName().size() == fileName.size() && sameName(pattern->getFileName(), fileName))
            return pattern.get();
    return nullptr;
}

void THalftonePatternManager::readSettings() {
    if (!halftoneFolderExists(FFolder)) return;
    const fs::path file = fs::path(FFolder) / kHalftoneSettingsFileName;
    // The file lies in a folder of pictures from anywhere: one larger than
    // any settings file of a folder's patterns is not read at all.
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    if (error || size > kMaxSettingsFileSize) return;
    try {
        const TIniFile ini(file);
        std::unordered_map<std::string, std::string> values;
        for (auto& [key, value] : ini.readSectionValues(kHalftoneSettingsSection))
            values.emplace(halftoneFoldedKey(key), std::move(value));
        for (const auto& pattern : FPatterns) {
            const std::string key = getSettingsKey(halftoneNameWithoutFolder(pattern->getFileName()));
            if (key.empty()) continue;
            const auto found = values.find(halftoneFoldedKey(key));
            if (found != values.end()) pattern->setScales(found->second);
        }
    } catch (const std::exception&) {
        // An unreadable settings file leaves the levels as they are.
    }
}

void THalftonePatternManager::saveSettings() {
    if (!halftoneFolderExists(FFolder)) return;
    // The file holds exactly the patterns loaded now and is replaced at once,
    // so a failed write leaves the old levels. Two names that differ only in
    // case share one key: the first in library order keeps it.
    std::string text = std::string("[") + kHalftoneSettingsSection + "]\n";
    std::unordered_set<std::string> written;
    for (const auto& pattern : FPatterns) {
        const std::string key = getSettingsKey(halftoneNameWithoutFolder(pattern->getFileName()));
        if (key.empty() || !written.insert(halftoneFoldedKey(key)).second) continue;
        text += key + "=" + pattern->getScales() + "\n";
    }
    const fs::path file = fs::path(FFolder) / kHalftoneSettingsFileName;
    try {
        writeFileSafely(file, text);
    } catch (const std::exception&) {
        throw std::runtime_error("Unable to write to " + file.string());
    }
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
