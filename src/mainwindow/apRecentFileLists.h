#pragma once

#include <string>
#include <vector>

namespace qv {

// The recent files as the home screen lists them: project files (".qvp" in
// any letter case) and the other files, each in the recent list's order.
struct TRecentFileLists {
    std::vector<std::string> projects;
    std::vector<std::string> others;
};

TRecentFileLists splitRecentFiles(const std::vector<std::string>& recentFiles);
bool isRecentProjectFileName(const std::string& fileName);

} // namespace qv
