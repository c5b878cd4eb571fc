#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TProjectManager;

// What the session file "session.cfg" in the user data folder keeps: the
// files that were open when the program last closed, so that the home screen
// can open them again, and the brush container file in use.
struct TSessionContent {
    struct TEntry {
        // The project's place in the project list, from 0.
        int32_t index = 0;
        // "project.file.<i>", "project.animation.<i>" or "project.image.<i>".
        std::string key;
        std::string fileName;
        friend bool operator==(const TEntry&, const TEntry&) = default;
    };
    // Projects open at the time of writing, also those without an entry.
    int32_t count = 0;
    std::vector<TEntry> entries;
    std::string brushContainer;
    friend bool operator==(const TSessionContent&, const TSessionContent&) = default;
};

// How the previous session is opened: a file of any kind (true when it
// opened; the opener reports its own failures), the brush container file (an
// error text, empty on success) and an error box.
struct TSessionLoadHooks {
    std::function<bool(const std::string&)> loadFile;
    std::function<std::string(const std::string&)> loadBrushContainer;
    std::function<void(const std::string&)> showError;
};

class TSessionFile {
public:
    // Entries read at most, and the largest file read.
    static constexpr int32_t kMaxEntries = 1000;
    static constexpr uint64_t kMaxFileSize = uint64_t(8) << 20;

    // "session.cfg" in the user data folder.
    static std::filesystem::path getSessionFileName();

    // The entries of the open projects in the list's order: the project file
    // of a project that has one, else the animation file it came from when
    // that exists, else the image file of its single frame when that exists;
    // and the brush container, unless no project is open.
    static TSessionContent contentOf(const TProjectManager& projects, const std::string& brushContainer);

    // Writes the content as UTF-8 ini text with a byte-order mark, replacing
    // the file whole; a content without any entry removes the file instead.
    // An error text, empty on success; on failure the file is as it was.
    static std::string write(const std::filesystem::path& file, const TSessionContent& content);

    // Reads the file (UTF-8 or UTF-16 by its byte-order mark, UTF-8 without
    // one); "count" is read up to kMaxEntries, and only absolute file names
    // count as entries. An error text, empty on success.
    static std::string read(const std::filesystem::path& file, TSessionContent& content);

    // Opens the entries in index order, then the brush container. The file
    // is removed only when everything in it opened; when an entry failed it
    // stays, so the session can be opened again. Nothing happens without a
    // file or with a count of 0. True when everything opened.
    static bool loadPreviousSession(const std::filesystem::path& file, const TSessionLoadHooks& hooks);
};

} // namespace qv
