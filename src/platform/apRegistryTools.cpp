/*
 * Registers the program as a per-user handler for its file types under the freedesktop
 * conventions. It writes a desktop entry, a MIME package for types the shared database lacks, and
 * default entries in mimeapps.list. The parameterless overloads take the folders from the
 * environment and the executable from /proc/self/exe. The other overloads do the work, so they can
 * run against any folders. The settings methods of TRegistryTools forward to the global
 * TSettingsStore and ignore the root argument.
 */
#include "platform/apRegistryTools.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "core/apSafeFileWriter.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace fs = std::filesystem;

namespace mimeAssoc {

// Files of other programs may be anything; larger ones are not taken in.
constexpr uintmax_t kMaxDesktopEntrySize = 64 * 1024;
// Limit for mimeapps.list; the MIME package is read with the desktop-entry limit.
constexpr uintmax_t kMaxMimeAppsListSize = 1024 * 1024;
const char* const kDefaultApplications = "[Default Applications]";

// One table drives three things: the extension lookup, the MimeType line of the desktop entry, and
// the package XML, which holds only entries with ownComment.
struct TExtensionType {
    const char* extension;
    const char* mimeType;
    // Types no shared MIME database defines; the program declares them.
    const char* ownComment;
};

constexpr TExtensionType kExtensionTypes[] = {
    {"flc", "video/x-flic", nullptr},
    {"fli", "video/x-flic", nullptr},
    {"gif", "image/gif", nullptr},
    {"iff", "image/x-ilbm", nullptr},
    {"lbm", "image/x-ilbm", nullptr},
    {"cut", "image/x-dr-halo", "Dr. Halo image"},
    {"pcx", "image/vnd.zbrush.pcx", nullptr},
    {"png", "image/png", nullptr},
    {"qvp", "application/x-quillavine-project", "Quillavine project"},
    {"spr", "application/x-quillavine-sprites", "Quillavine sprites"},
    {"tga", "image/x-tga", nullptr},
    {"bmp", "image/bmp", nullptr},
};

// The unsigned char cast keeps tolower defined for bytes above 127.
std::string lowerCase(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Trims only space, tab and carriage return; an all-blank text gives an empty string.
std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// Only absolute values are used; a relative XDG value falls back to HOME. With neither, the result
// is empty, and callers treat that as having no folder.
fs::path folderFromEnvironment(const char* variable, const char* underHome) {
    if (const char* value = std::getenv(variable); value && *value == '/') return fs::path(value);
    if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / underHome;
    return {};
}

// Empty on failure, which execArgument then refuses.
fs::path runningExecutable() {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : exe;
}

bool isValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte: 0xE2 >> 4 is 0xE, so it starts three
        // bytes. A continuation byte as lead gives 0.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // C0 and C1 can only start overlong two-byte forms and are refused, as is a sequence
        // running past the end.
        if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// The executable as the one argument of an Exec line: quoted, with the
// characters the desktop entry format reserves escaped, so that no path can
// add arguments or field codes. None for a path a desktop entry cannot hold.
std::optional<std::string> execArgument(const fs::path& executable) {
    const std::string path = executable.string();
    // Only a non-empty absolute UTF-8 path can become an Exec argument.
    if (path.empty() || path.front() != '/' || !isValidUtf8(path)) return std::nullopt;
    std::string quoted = "\"";
    for (char c : path) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A doubled percent sign is a literal percent sign, not a field code: /opt/a%b becomes
        // "/opt/a%%b".
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The value itself escapes backslashes once more.
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

// isProgIdRegistered compares this text byte for byte with the stored file. Any change here, or a
// moved executable, makes an existing entry count as unregistered, and it is then rewritten.
std::optional<std::string> desktopEntryText(const fs::path& executable) {
    const std::optional<std::string> exec = execArgument(executable);
    if (!exec) return std::nullopt;
    std::string mimeTypes;
    for (const TExtensionType& type : kExtensionTypes) {
        const std::string entry = std::string(type.mimeType) + ";";
        // The flc and fli extensions share one type, which is listed once.
        if (mimeTypes.find(entry) == std::string::npos) mimeTypes += entry;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" +
           TRegistryTools::getAppName() +
           "\n"
           "GenericName=Pixel Graphics Editor\n"
           "Comment=Palette-based pixel graphics and frame-by-frame animation\n"
           "Exec=" +
           *exec +
           " %f\n"
           "Terminal=false\n"
           "Categories=Graphics;2DGraphics;RasterGraphics;\n"
           "MimeType=" +
           mimeTypes + "\n";
}

std::string mimePackageText() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const TExtensionType& type : kExtensionTypes) {
        if (!type.ownComment) continue;
        text += std::string("  <mime-type type=\"") + type.mimeType + "\">\n    <comment>" + type.ownComment +
                "</comment>\n    <glob pattern=\"*." + type.extension + "\"/>\n  </mime-type>\n";
    }
    return text + "</mime-info>\n";
}

fs::path desktopEntryFile(const TFileTypeFolders& folders) {
    // The file is named after the prog id, which is also the handler written to mimeapps.list, so
    // the two refer to each other.
    return folders.dataFolder / "applications" / TRegistryTools::getProgId();
}

fs::path mimePackageFile(const TFileTypeFolders& folders) {
    return folders.dataFolder / "mime" / "packages" / "quilvan-ng-8.xml";
}

fs::path mimeAppsListFile(const TFileTypeFolders& folders) {
    return folders.configFolder / "mimeapps.list";
}

// The whole file; an empty text for a missing one; none when it cannot be
// read or is larger than the limit.
std::optional<std::string> readWholeFile(const fs::path& file, uintmax_t limit) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // A missing file yields empty text, so callers create it from nothing; any other status error,
    // or a folder or other non-regular file, yields none.
    if (error && !fs::exists(status)) return std::string();
    if (error || !fs::is_regular_file(status)) return std::nullopt;
    const uintmax_t size = fs::file_size(file, error);
    if (error || size > limit) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(size_t(size), '\0');
    in.read(text.data(), std::streamsize(size));
    if (in.gcount() != std::streamsize(size)) return std::nullopt;
    // A file that grew meanwhile is refused rather than cut.
    if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return text;
}

// Creates the parent folders first; any exception from that or from writing gives false.
bool writeFile(const fs::path& file, const std::string& text) {
    try {
        fs::create_directories(file.parent_path());
        writeFileSafely(file, text, 0644);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A final newline does not add an empty last line: "a\nb\n" gives {"a","b"}, and "a\n\nb" keeps
// the empty middle line. joinLines ends every line with a newline, so a rewrite keeps the lines
// and adds a missing final newline.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Any line whose trimmed form starts with '[' counts as a header, also one that is not a
// well-formed section name.
bool isSectionHeader(const std::string& line) {
    const std::string t = trimmed(line);
    return !t.empty() && t.front() == '[';
}

// The line index of the key in the default-applications section; -1 when
// missing. The first of several counts.
int64_t findDefaultEntry(const std::vector<std::string>& lines, const std::string& mimeType,
                         int64_t* header) {
    bool inSection = false;
    if (header) *header = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isSectionHeader(lines[i])) {
            // A later header ends the default section; a repeated default section is searched too,
            // but header keeps the first.
            inSection = trimmed(lines[i]) == kDefaultApplications;
            if (inSection && header && *header < 0) *header = int64_t(i);
            continue;
        }
        if (!inSection) continue;
        const size_t equals = lines[i].find('=');
        if (equals == std::string::npos) continue;
        // Keys are compared trimmed and lower-cased; the table's MIME types are already lower
        // case.
        if (lowerCase(trimmed(lines[i].substr(0, equals))) == mimeType) return int64_t(i);
    }
    return -1;
}

// The value after the first '=' is split on ';' with blank entries dropped: "
// a.desktop;;b.desktop; " gives {"a.desktop","b.desktop"}.
std::vector<std::string> handlersOf(const std::string& line) {
    std::vector<std::string> handlers;
    const std::string value = line.substr(line.find('=') + 1);
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        const std::string entry = trimmed(value.substr(start, end - start));
        if (!entry.empty()) handlers.push_back(entry);
        start = end + 1;
    }
    return handlers;
}

// Every handler is followed by ';', the usual form of these lists.
std::string entryLine(const std::string& mimeType, const std::vector<std::string>& handlers) {
    std::string line = mimeType + "=";
    for (const std::string& handler : handlers)
        line += handler + ";";
    return line;
}

} // namespace mimeAssoc

TFileTypeFolders TFileTypeFolders::fromEnvironment() {
    return {mimeAssoc::folderFromEnvironment("XDG_DATA_HOME", ".local/share"),
            mimeAssoc::folderFromEnvironment("XDG_CONFIG_HOME", ".config")};
}

// A single settings store serves every root, so the root is not used.
void TRegistryTools::removeData(TRegistryRoot /*root*/, const std::string& keyPath) {
    TSettingsStore& store = TSettingsStore::global();
    store.deleteKey(keyPath);
    store.flush();
}

void TRegistryTools::copyStructure(TRegistryRoot /*sourceRoot*/, const std::string& sourcePath,
                                   TRegistryRoot /*targetRoot*/, const std::string& targetPath) {
    TSettingsStore& store = TSettingsStore::global();
    // The store is flushed only when the copy succeeded.
    if (store.copyKey(sourcePath, targetPath)) store.flush();
}

std::string TRegistryTools::getProgId() {
    return "quilvan.ng.8.desktop";
}

std::string TRegistryTools::getAppName() {
    return "Quillavine";
}

// The match ignores case, so "PNG" gives image/png; the extension is given without a dot, and an
// unknown one gives an empty string.
std::string TRegistryTools::mimeTypeOfExtension(const std::string& fileExt) {
    const std::string extension = mimeAssoc::lowerCase(fileExt);
    for (const mimeAssoc::TExtensionType& type : mimeAssoc::kExtensionTypes)
        if (extension == type.extension) return type.mimeType;
    return {};
}

bool TRegistryTools::isProgIdRegistered() {
    return isProgIdRegistered(TFileTypeFolders::fromEnvironment(), mimeAssoc::runningExecutable());
}

// Registered only when a stored entry exists and equals the expected text exactly, Exec path
// included.
bool TRegistryTools::isProgIdRegistered(const TFileTypeFolders& folders, const fs::path& executable) {
    if (folders.dataFolder.empty()) return false;
    const std::optional<std::string> expected = mimeAssoc::desktopEntryText(executable);
    if (!expected) return false;
    const std::optional<std::string> stored =
        mimeAssoc::readWholeFile(mimeAssoc::desktopEntryFile(folders), mimeAssoc::kMaxDesktopEntrySize);
    return stored && *stored == *expected;
}

bool TRegistryTools::registerProgId() {
    return registerProgId(TFileTypeFolders::fromEnvironment(), mimeAssoc::runningExecutable());
}

bool TRegistryTools::registerProgId(const TFileTypeFolders& folders, const fs::path& executable) {
    if (folders.dataFolder.empty()) return false;
    const std::optional<std::string> entry = mimeAssoc::desktopEntryText(executable);
    if (!entry) return false;
    // The package is written only when it differs, and the desktop entry only when
    // isProgIdRegistered says it is not identical, so repeated calls leave the files untouched.
    const std::string package = mimeAssoc::mimePackageText();
    const std::optional<std::string> storedPackage =
        mimeAssoc::readWholeFile(mimeAssoc::mimePackageFile(folders), mimeAssoc::kMaxDesktopEntrySize);
    if (!storedPackage || *storedPackage != package)
        if (!mimeAssoc::writeFile(mimeAssoc::mimePackageFile(folders), package)) return false;
    if (isProgIdRegistered(folders, executable)) return true;
    return mimeAssoc::writeFile(mimeAssoc::desktopEntryFile(folders), *entry);
}

bool TRegistryTools::isFileTypeRegistered(const std::string& fileExt) {
    return isFileTypeRegistered(TFileTypeFolders::fromEnvironment(), fileExt);
}

bool TRegistryTools::isFileTypeRegistered(const TFileTypeFolders& folders, const std::string& fileExt) {
    const std::string mimeType = mimeTypeOfExtension(fileExt);
    if (mimeType.empty() || folders.configFolder.empty()) return false;
    const std::optional<std::string> text =
        mimeAssoc::readWholeFile(mimeAssoc::mimeAppsListFile(folders), mimeAssoc::kMaxMimeAppsListSize);
    if (!text) return false;
    const std::vector<std::string> lines = mimeAssoc::splitLines(*text);
    const int64_t at = mimeAssoc::findDefaultEntry(lines, mimeType, nullptr);
    if (at < 0) return false;
    const std::vector<std::string> handlers = mimeAssoc::handlersOf(lines[size_t(at)]);
    // The type counts as ours only when our prog id is the first, preferred handler.
    return !handlers.empty() && handlers.front() == getProgId();
}

bool TRegistryTools::registerFileType(const std::string& fileExt, bool enable) {
    return registerFileType(TFileTypeFolders::fromEnvironment(), mimeAssoc::runningExecutable(), fileExt,
                            enable);
}

bool TRegistryTools::registerFileType(const TFileTypeFolders& folders, const fs::path& executable,
                                      const std::string& fileExt, bool enable) {
    const std::string mimeType = mimeTypeOfExtension(fileExt);
    if (mimeType.empty() || folders.configFolder.empty()) return false;
    const fs::path listFile = mimeAssoc::mimeAppsListFile(folders);
    const std::optional<std::string> text =
        mimeAssoc::readWholeFile(listFile, mimeAssoc::kMaxMimeAppsListSize);
    if (!text) return false;
    std::vector<std::string> lines = mimeAssoc::splitLines(*text);
    int64_t header = -1;
    const int64_t at = mimeAssoc::findDefaultEntry(lines, mimeType, &header);
    std::vector<std::string> handlers =
        at >= 0 ? mimeAssoc::handlersOf(lines[size_t(at)]) : std::vector<std::string>();
    const bool ours = !handlers.empty() && handlers.front() == getProgId();

    if (!enable) {
        // When another handler is first, nothing is changed and the call counts as done.
        if (!ours) return true;
        handlers.erase(handlers.begin());
        // ours implies a found line, so at is valid here; a line left without handlers is removed
        // entirely.
        if (handlers.empty())
            lines.erase(lines.begin() + at);
        else
            lines[size_t(at)] = mimeAssoc::entryLine(mimeType, handlers);
        return mimeAssoc::writeFile(listFile, mimeAssoc::joinLines(lines));
    }

    // The desktop entry and package are in place before mimeapps.list points to the prog id.
    if (!registerProgId(folders, executable)) return false;
    if (ours) return true;
    // Any later mention of our id is removed before it is put first, so
    // "image/png=other.desktop;id;" becomes "image/png=id;other.desktop;".
    std::erase(handlers, getProgId());
    handlers.insert(handlers.begin(), getProgId());
    const std::string line = mimeAssoc::entryLine(mimeType, handlers);
    // The entry replaces the existing line, or goes right after the first default section header.
    // Failing both, a new section is appended, after a blank line when the file does not already
    // end with one.
    if (at >= 0) {
        lines[size_t(at)] = line;
    } else if (header >= 0) {
        lines.insert(lines.begin() + header + 1, line);
    } else {
        if (!lines.empty() && !mimeAssoc::trimmed(lines.back()).empty()) lines.push_back("");
        lines.push_back(mimeAssoc::kDefaultApplications);
        lines.push_back(line);
    }
    return mimeAssoc::writeFile(listFile, mimeAssoc::joinLines(lines));
}

} // namespace qv
