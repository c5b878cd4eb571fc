/*
 * Sorts recent file names into project files and other files: isRecentProjectFileName lowercases
 * the last four characters and compares them with ".qvp", and splitRecentFiles sends each name to
 * one list by that test, keeping the input order.
 */
#include "mainwindow/apRecentFileLists.h"

#include <cctype>

namespace qv {

bool isRecentProjectFileName(const std::string& fileName) {
    static const char kExtension[] = ".qvp";
    const size_t length = sizeof kExtension - 1;
    if (fileName.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = fileName[fileName.size() - length + i];
        if (std::tolower(static_cast<unsigned char>(c)) != kExtension[i]) return false;
    }
    return true;
}

TRecentFileLists splitRecentFiles(const std::vector<std::string>& recentFiles) {
    TRecentFileLists lists;
    for (const std::string& file : recentFiles)
        (isRecentProjectFileName(file) ? lists.projects : lists.others).push_back(file);
    return lists;
}

} // namespace qv
