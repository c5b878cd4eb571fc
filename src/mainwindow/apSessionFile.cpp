/*
 * Builds, writes, reads and replays the record of the files open in the last session. contentOf
 * picks at most one file per project. write stores the content in the ini sections "projects" and
 * "brushes", or deletes the file when there is nothing to keep. read parses the file back within
 * size and count limits. loadPreviousSession reads it, hands each file to the hooks and removes
 * the file only after everything opened. contentOf and read share kSessionKeys, whose order sets
 * which file a project is restored from.
 */
#include "mainwindow/apSessionFile.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/apFileUtils.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "projectfile/prProjectManager.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

const char kSessionProjects[] = "projects";
const char kSessionBrushes[] = "brushes";
// The order is the priority: contentOf writes the first that applies, and read takes the first
// non-empty key for each index.
const char* const kSessionKeys[] = {"project.file.", "project.animation.", "project.image."};

// The error_code overload never throws; a missing path or one that is not a regular file gives
// false.
bool sessionFileExists(const std::string& name) {
    std::error_code error;
    return !name.empty() && fs::is_regular_file(fs::path(name), error);
}

} // namespace

fs::path TSessionFile::getSessionFileName() {
    return getApplicationDataFolder() / "session.cfg";
}

TSessionContent TSessionFile::contentOf(const TProjectManager& projects, const std::string& brushContainer) {
    TSessionContent content;
    // The count includes projects without an entry, so indices keep their places; with three
    // projects and the middle one unsaved, the count is 3 and the entries are 0 and 2.
    content.count = projects.getCount();
    for (int32_t i = 0; i < projects.getCount(); ++i) {
        const TProject* project = projects.getProject(i);
        // A null project still counts toward count but gets no entry.
        if (!project) continue;
        const std::string index = std::to_string(i);
        if (!project->getFileName().empty() && project->hasProjectFile()) {
            content.entries.push_back({i, kSessionKeys[0] + index, project->getFileName()});
        } else if (sessionFileExists(project->animationFileName)) {
            content.entries.push_back({i, kSessionKeys[1] + index, project->animationFileName});
        } else if (project->getFrameCount() == 1 && project->getActiveFrameSettings().hasImageFile() &&
                   sessionFileExists(project->getActiveFrameSettings().imageFileName)) {
            content.entries.push_back(
                {i, kSessionKeys[2] + index, project->getActiveFrameSettings().imageFileName});
        }
    }
    // Without an open project nothing is kept, not even the brush container.
    if (content.count > 0) content.brushContainer = brushContainer;
    return content;
}

std::string TSessionFile::write(const fs::path& file, const TSessionContent& content) {
    // For example, projects are open but none has a file, and no brush container is set.
    if (content.entries.empty() && content.brushContainer.empty()) {
        std::error_code error;
        fs::remove(file, error);
        if (error) return "The session file " + file.string() + " could not be removed: " + error.message();
        return {};
    }
    try {
        std::error_code ignored;
        // A failure here is not reported itself; it surfaces when updateFile throws.
        fs::create_directories(file.parent_path(), ignored);
        TMemIniFile ini({}, TIniTextEncoding::iteUtf8);
        ini.rename(file, false);
        ini.writeInteger(kSessionProjects, "count", content.count);
        for (const TSessionContent::TEntry& entry : content.entries)
            ini.writeString(kSessionProjects, entry.key, entry.fileName);
        if (!content.brushContainer.empty())
            ini.writeString(kSessionBrushes, "brushContainer", content.brushContainer);
        ini.updateFile();
    } catch (const std::exception& error) {
        return "The session file " + file.string() + " could not be written: " + error.what();
    }
    return {};
}

std::string TSessionFile::read(const fs::path& file, TSessionContent& content) {
    // Reset first, so every failure path returns an empty content.
    content = TSessionContent{};
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    if (error) return "The session file " + file.string() + " could not be read: " + error.message();
    // Checked before parsing, which bounds the memory the ini reader can take.
    if (size > kMaxFileSize) return "The session file " + file.string() + " is too large.";
    try {
        const TMemIniFile ini(file, TIniTextEncoding::iteDetect);
        // A count of -5 becomes 0, and one of 5000 becomes 1000.
        content.count = std::clamp(ini.readInteger(kSessionProjects, "count", 0), 0, kMaxEntries);
        for (int32_t i = 0; i < content.count; ++i) {
            for (const char* key : kSessionKeys) {
                const std::string name = ini.readString(kSessionProjects, key + std::to_string(i), "");
                if (name.empty()) continue;
                // A relative name still ends the search for this index (the break below), so no
                // lower-priority key is tried for it.
                if (fs::path(name).is_absolute())
                    content.entries.push_back({i, key + std::to_string(i), name});
                break;
            }
        }
        content.brushContainer = ini.readString(kSessionBrushes, "brushContainer", "");
    } catch (const std::exception& failure) {
        // Entries read before the failure are dropped as well.
        content = TSessionContent{};
        return failure.what();
    }
    return {};
}

bool TSessionFile::loadPreviousSession(const fs::path& file, const TSessionLoadHooks& hooks) {
    std::error_code error;
    // An error while checking counts as no file and is not reported.
    if (!fs::exists(file, error)) return false;
    TSessionContent content;
    const std::string readError = read(file, content);
    if (!readError.empty()) {
        if (hooks.showError) hooks.showError(readError);
        return false;
    }
    // A count of 0 also skips the brush container and keeps the file.
    if (content.count == 0) return false;
    bool everything = true;
    for (const TSessionContent::TEntry& entry : content.entries)
        if (!hooks.loadFile || !hooks.loadFile(entry.fileName)) everything = false;
    if (!content.brushContainer.empty()) {
        const std::string brushError = hooks.loadBrushContainer
                                           ? hooks.loadBrushContainer(content.brushContainer)
                                           : std::string("The brush container cannot be opened.");
        if (!brushError.empty()) {
            everything = false;
            if (hooks.showError) hooks.showError(brushError);
        }
    }
    // Something failed, so the file stays in place for a later attempt.
    if (!everything) return false;
    fs::remove(file, error);
    if (error) {
        if (hooks.showError)
            hooks.showError("The session file " + file.string() +
                            " could not be removed: " + error.message());
        return false;
    }
    return true;
}

} // namespace qv
