/*
 * Path text helpers, user and temporary folder lookup, folder copying and whole-file replacement,
 * on "/" paths kept as plain strings. The private temporary folder path and its lock descriptor
 * are shared state under gTempLock: getTempFolder makes them once, removeTempFolder ends them, and
 * removeOldTemporaryFolders reads the current path so it can spare it while deleting folders left
 * by ended processes. Every user data folder derives from getBaseFolder and is created on each
 * request. The dialog hooks sit under their own lock and are copied before each call, so the
 * window layer can replace them at any time.
 */
#include "core/apFileUtils.h"

#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "core/apSystemCompatibility.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr char kSep = '/';

// Appends "/" only when absent, so "/tmp/x" and "/tmp/x/" both give "/tmp/x/"; an empty path
// becomes "/".
fs::path withTrailingSeparator(fs::path folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != kSep) text += kSep;
    return fs::path(text);
}

// create_directories does nothing for an existing folder and throws filesystem_error on failure,
// so callers get either an existing folder ending in "/" or an exception.
fs::path ensureFolder(const fs::path& folder) {
    fs::create_directories(folder);
    return withTrailingSeparator(folder);
}

// HOME wins when set and non-empty, then the password entry of the real user id; empty when
// neither gives a folder, which callers treat as no home.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// File system errors count as "not a folder" instead of throwing, and an empty text is rejected
// before any system call.
bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs.
std::string xdgDocumentsFolder(const std::string& home) {
    // Only an absolute value of the environment variable is taken; a relative one falls through to
    // the settings file.
    if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env == '/') return env;
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else if (!home.empty())
        config = fs::path(home) / ".config";
    else
        return {};
    // A missing file leaves the stream failed, so the loop reads nothing and the result is empty.
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // Leading blanks are skipped and other lines ignored. Example: the line
        // XDG_DOCUMENTS_DIR="$HOME/Docs" with home "/home/u" gives "/home/u/Docs".
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // "$HOME" is replaced only at the start, and substr(5) drops exactly those five
        // characters; without a known home the value cannot become absolute, so the search stops.
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) return {};
            value = home + value.substr(5);
        }
        // A relative result is skipped and later lines are still tried; the first absolute value
        // wins.
        if (!value.empty() && value.front() == '/') return value;
    }
    return {};
}

// The path stays empty until getTempFolder succeeds; the descriptor stays open while the folder
// lives, because closing it releases the flock that marks the folder as in use.
std::mutex gTempLock;
fs::path gTempFolder;
int gTempLockFd = -1;
const char* const kTempLockName = ".in-use";

// The hooks are copied under this lock and called outside it, so a handler that installs another
// handler does not deadlock.
std::mutex gHookLock;
TConfirmationHandler gConfirmationHandler;
TFolderSelector gFolderSelector;

} // namespace

// Scans from the second-to-last character down to index 1, so a trailing or leading "." gives no
// extension, and a "/" met first means the dot is in a folder name. Example: "/a/photo.tar.gz"
// gives "gz"; "/a.b/file" gives empty.
std::string getExtension(const std::string& fileName) {
    if (fileName.size() < 3) return {};
    for (size_t i = fileName.size() - 2; i >= 1; --i) {
        if (fileName[i] == kSep) return {};
        if (fileName[i] == '.') return fileName.substr(i + 1);
    }
    return {};
}

// Scans from size-2 down to 0, so unlike getExtension a dot at index 0 counts: ".cfg" becomes
// empty, while "a." comes back unchanged and "photo.tar.gz" becomes "photo.tar".
std::string removeExtension(const std::string& fileName) {
    if (fileName.size() < 2) return fileName;
    for (size_t i = fileName.size() - 1; i-- > 0;) {
        if (fileName[i] == kSep) return fileName;
        if (fileName[i] == '.') return fileName.substr(0, i);
    }
    return fileName;
}

std::string replaceExtension(const std::string& fileName, const std::string& extension) {
    // A dot is always added, so an empty extension turns "a.txt" into "a.".
    return removeExtension(fileName) + "." + extension;
}

// Example: joinPath("/x", "/y.txt") and joinPath("/x/", "y.txt") both give "/x/y.txt"; only one
// leading "/" of the name is dropped.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return {};
    std::string result = folder;
    if (result.back() != kSep) result += kSep;
    if (!name.empty() && name.front() == kSep)
        result += name.substr(1);
    else
        result += name;
    return result;
}

bool isRelativePath(const std::string& path) {
    return path.empty() || path.front() != kSep;
}

// Example: base "/home/u/docs/a.qv" and file "/home/u/pics/b.png" share "/home/u/"; the one "/"
// left in "docs/a.qv" adds one "../", giving "../pics/b.png".
std::string getRelativePath(const std::string& baseFile, const std::string& file) {
    if (isRelativePath(file)) return file;
    size_t lastSep = file.rfind(kSep);
    if (lastSep == std::string::npos) return file;
    const std::string fileFolder = file.substr(0, lastSep + 1);
    const std::string fileName = file.substr(lastSep + 1);
    size_t baseSep = baseFile.rfind(kSep);
    if (baseSep != std::string::npos && baseFile.substr(0, baseSep + 1) == fileFolder) return fileName;

    size_t diff = 0;
    while (diff < baseFile.size() && diff < fileFolder.size() && baseFile[diff] == fileFolder[diff])
        ++diff;
    // Back to the last separator before the first differing character.
    size_t common = diff;
    // The first difference may fall inside a folder name ("/home/u/do" against "/home/u/di"), so
    // the shared length is moved back to just after the last shared "/".
    while (common > 0 && baseFile[common - 1] != kSep)
        --common;
    // A shared length of 1 means only the root is shared; 0 means the base is relative or empty.
    if (common <= 1) return file;
    std::string up;
    // Each separator after the shared part of the base is one folder level to climb; the base's
    // own file name adds none.
    for (size_t i = common; i < baseFile.size(); ++i)
        if (baseFile[i] == kSep) up += "../";
    return joinPath(up + fileFolder.substr(common), fileName);
}

// Example: "/a/b/../c" finds ".." at 5, searches back from index 2, finds "/" there and erases
// "b/../", giving "/a/c". Starting three characters before ".." skips the "/" right before it and
// at least one character of the folder name; a ".." in the first three characters or with no "/"
// before it stops the loop.
std::string resolveParentFolders(const std::string& path) {
    std::string result = path;
    for (;;) {
        size_t dots = result.find("..");
        if (dots == std::string::npos || dots < 3) break;
        size_t sep = std::string::npos;
        for (size_t i = dots - 3 + 1; i-- > 0;)
            if (result[i] == kSep) {
                sep = i;
                break;
            }
        if (sep == std::string::npos) break;
        size_t end = dots + 2;
        // The "/" after ".." is removed too, unless ".." ends the text.
        if (end < result.size() && result[end] == kSep) ++end;
        result.erase(sep + 1, end - (sep + 1));
    }
    return result;
}

// Example: "/a/b/c.txt" counts the "/" at 0 and 2, giving 2; "/c.txt" gives 0.
int32_t getFolderDepth(const std::string& path) {
    if (path.size() < 2) return 0;
    size_t lastSep = path.rfind(kSep);
    if (lastSep == std::string::npos) return 0;
    int32_t count = 0;
    for (size_t i = 0; i < lastSep; ++i)
        if (path[i] == kSep) ++count;
    return count;
}

std::string toValidFileName(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (std::strchr("\"*/:<>?\\|", c) && c != '\0') c = '_';
    return result;
}

std::string getFileVersion(const std::string& fileName) {
    std::error_code ec;
    // The file is compared with the link target of /proc/self/exe; equivalent reports failure
    // through ec and returns false, so both are tested, and a missing, unreadable or different
    // file gives empty.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || fileName.empty() || !fs::equivalent(fs::path(fileName), self, ec) || ec) return {};
    return "8.0.0.0";
}

int64_t getLastWriteTime(const fs::path& fileName) {
    struct stat st {};
    // A failing stat gives 0, so a missing file counts as older than any existing one; copyFolder
    // relies on this.
    if (::stat(fileName.c_str(), &st) != 0) return 0;
    // Example: a modification time 1 s and 500 ns after 1970 gives 116444736000000000 + 10000000 +
    // 5; nanoseconds are truncated to 100 ns steps.
    constexpr int64_t kEpochDifference = 116444736000000000LL; // 1601 to 1970 in 100 ns steps
    return kEpochDifference + static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000LL + st.st_mtim.tv_nsec / 100;
}

fs::path getTempFolder() {
    std::lock_guard guard(gTempLock);
    // Made once per process; a failed mkdtemp throws and leaves the path empty, so the next call
    // tries again.
    if (gTempFolder.empty()) {
        // mkdtemp replaces the six X in place inside pattern with a unique text and creates the
        // folder with mode 0700.
        std::string pattern = (fs::temp_directory_path() / "quillavine-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw fs::filesystem_error("cannot create the temporary folder", fs::path(pattern),
                                       std::error_code(errno, std::generic_category()));
        gTempFolder = withTrailingSeparator(pattern);
        // The lock file says that the folder is in use: it stays locked while
        // this process runs, so a later start removes only folders whose
        // process has gone.
        gTempLockFd = ::open((gTempFolder / kTempLockName).c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // LOCK_NB keeps the call from waiting; the lock belongs to this descriptor, which stays
        // open in gTempLockFd until removeTempFolder.
        if (gTempLockFd >= 0) ::flock(gTempLockFd, LOCK_EX | LOCK_NB);
    }
    return gTempFolder;
}

bool isTemporaryFolderName(const std::string& name) {
    // "quillavine-" and the six characters mkdtemp chose.
    constexpr std::string_view prefix = "quillavine-";
    // Example: "quillavine-a1B2c3" passes; a wrong length, another prefix or any non-alphanumeric
    // character among the last six rejects the name.
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

int32_t removeOldTemporaryFolders(const fs::path& root, std::chrono::seconds unlockedAge) {
    int32_t removed = 0;
    std::error_code ec;
    fs::path own;
    {
        std::lock_guard guard(gTempLock);
        // Only the path is copied under the lock; the scan and the removals run without holding
        // it.
        own = gTempFolder;
    }
    // With error codes an unreadable root or a failed step ends the scan with the count so far
    // instead of throwing.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        if (!isTemporaryFolderName(folder.filename().string())) continue;
        struct stat st {};
        // Only real folders of our own user; links are never followed.
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        // equivalent also catches this process's folder when it is reached under another spelling
        // of its path.
        if (!own.empty() && fs::equivalent(folder, own, ec)) continue;
        bool abandoned = false;
        // O_NOFOLLOW makes open fail on a linked lock file; apart from ENOENT, any failure to open
        // leaves the folder in place.
        const int fd = ::open((folder / kTempLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            // A lock we can take belongs to no running process.
            abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
        } else if (errno == ENOENT) {
            // No lock file: a process that ended before making it, or one
            // that is making it right now; only old folders are taken.
            const auto age =
                std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
            // The age uses the folder's modification time in whole seconds. Example: with the
            // default 24 hours, a folder last changed 25 hours ago is removed and one changed an
            // hour ago stays.
            abandoned = age > unlockedAge;
        }
        if (!abandoned) continue;
        std::error_code removeError;
        fs::remove_all(folder, removeError);
        // Only a complete removal is counted; a partial one may leave files behind and adds
        // nothing.
        if (!removeError) ++removed;
    }
    return removed;
}

// The path is cleared so a later getTempFolder makes a new folder; the descriptor is closed last,
// so the lock is released only after the content is gone.
void removeTempFolder() {
    std::lock_guard guard(gTempLock);
    if (gTempFolder.empty()) return;
    std::error_code ec;
    fs::remove_all(gTempFolder, ec);
    gTempFolder.clear();
    if (gTempLockFd >= 0) ::close(gTempLockFd);
    gTempLockFd = -1;
}

// The compatibility object, when present, decides alone and QV_DOCS_PATH is read only without it;
// an empty name from either falls through to the XDG, ~/Documents and home checks, each of which
// must name an existing folder.
fs::path getBaseFolder() {
    std::string named;
    if (TSystemCompatibility* compat = TSystemCompatibility::instance())
        named = compat->getDocumentsFolder();
    else if (const char* env = std::getenv("QV_DOCS_PATH"))
        named = env;
    if (!named.empty()) return withTrailingSeparator(named);
    const std::string home = homeFolder();
    if (std::string docs = xdgDocumentsFolder(home); isFolder(docs)) return withTrailingSeparator(docs);
    if (!home.empty() && isFolder(home + "/Documents")) return withTrailingSeparator(home + "/Documents");
    if (isFolder(home)) return withTrailingSeparator(home);
    return programFolder();
}

fs::path getApplicationDataFolder() {
    // Every derived folder goes through ensureFolder on each call, so each of these getters can
    // create folders and can throw.
    return ensureFolder(getBaseFolder() / "Quillavine - V8");
}

fs::path getSettingsFolder() {
    return ensureFolder(getApplicationDataFolder() / ".settings");
}

// Only the settings folder is created, not the news file.
fs::path getNewsFileName() {
    return getSettingsFolder() / "news.rtf";
}

fs::path getPalettesFolder() {
    return ensureFolder(getApplicationDataFolder() / "palettes");
}

fs::path getPatternsFolder() {
    return ensureFolder(getApplicationDataFolder() / "patterns");
}

fs::path getFontsFolder() {
    return ensureFolder(getApplicationDataFolder() / "fonts");
}

fs::path getSamplesFolder() {
    return ensureFolder(getApplicationDataFolder() / "samples");
}

void setConfirmationHandler(TConfirmationHandler handler) {
    std::lock_guard guard(gHookLock);
    // An empty function removes the hook, after which the question answers No.
    gConfirmationHandler = std::move(handler);
}

void setFolderSelector(TFolderSelector selector) {
    std::lock_guard guard(gHookLock);
    gFolderSelector = std::move(selector);
}

bool confirmOverwrite(const std::string& fileName) {
    std::error_code ec;
    // An error while testing existence counts as absence, so no question is asked and the answer
    // is yes.
    if (!fs::exists(fileName, ec)) return true;
    TConfirmationHandler handler;
    {
        std::lock_guard guard(gHookLock);
        handler = gConfirmationHandler;
    }
    if (!handler) return false;
    // The question is the file name followed by two language texts, the second on its own line.
    return handler(fileName + getText("STRING_CONST.0148") + "\n" + getText("STRING_CONST.0149"));
}

bool selectFolder(const std::string& title, std::string& folder) {
    TFolderSelector selector;
    {
        std::lock_guard guard(gHookLock);
        selector = gFolderSelector;
    }
    if (!selector) return false;
    // The selector works on a copy, so folder keeps its old value when the choice is cancelled.
    std::string chosen = folder;
    if (!selector(title, chosen)) return false;
    folder = chosen;
    return true;
}

void copyFolder(const fs::path& sourceFolder, const std::string& mask, const fs::path& targetFolder,
                const std::vector<std::string>& excludedNames, bool flag) {
    // A missing source lists nothing, as a search in a missing folder finds nothing.
    std::error_code missing;
    // Tested with an error code so a missing source returns quietly; later failures to create,
    // list or copy throw.
    if (!fs::is_directory(sourceFolder, missing)) return;
    fs::create_directories(targetFolder);
    // These three spellings skip fnmatch and take every file.
    const bool everyFile = mask.empty() || mask == "*.*" || mask == "*";
    for (const fs::directory_entry& entry : fs::directory_iterator(sourceFolder)) {
        // symlink_status describes a link itself, so links to folders are neither followed nor
        // copied.
        const fs::file_status status = entry.symlink_status();
        const std::string name = entry.path().filename().string();
        // Folders are entered whatever the mask and excluded names say, and their target folder is
        // created even when nothing in them gets copied.
        if (fs::is_directory(status)) {
            fs::create_directories(targetFolder / name);
            copyFolder(entry.path(), mask, targetFolder / name, excludedNames, flag);
            continue;
        }
        if (!fs::is_regular_file(status)) continue;
        if (!everyFile && ::fnmatch(mask.c_str(), name.c_str(), 0) != 0) continue;
        bool excluded = false;
        for (const std::string& excludedName : excludedNames)
            if (excludedName == name) excluded = true;
        if (excluded) continue;
        const fs::path target = targetFolder / name;
        // A missing target reads as time 0 and is always copied; a target with an equal or newer
        // time is kept.
        if (getLastWriteTime(target) >= getLastWriteTime(entry.path())) continue;
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        // Keep the source's time, as a file copy of the system does.
        std::error_code ec;
        fs::last_write_time(target, fs::last_write_time(entry.path()), ec);
    }
}

std::string replaceFileFromParts(const fs::path& target, const std::vector<fs::path>& parts) {
    // A unique new file beside the target, never a fixed name that a planted
    // link could redirect; a linked target is written through.
    TSafeFileWriter writer(target);
    // Parts are read in 1 MiB pieces and appended in the given order.
    std::vector<char> buffer(1 << 20);
    for (const fs::path& part : parts) {
        int in = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            throw fs::filesystem_error("cannot open file", part,
                                       std::error_code(errno, std::generic_category()));
        for (;;) {
            ssize_t got = ::read(in, buffer.data(), buffer.size());
            // A read cut short by a signal is retried.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                // errno is saved first because close may overwrite it.
                const int error = errno;
                ::close(in);
                throw fs::filesystem_error("cannot read file", part,
                                           std::error_code(error, std::generic_category()));
            }
            if (got == 0) break;
            try {
                // A write error is passed on after the part is closed, so no descriptor stays
                // open.
                writer.write(buffer.data(), static_cast<size_t>(got));
            } catch (...) {
                ::close(in);
                throw;
            }
        }
        ::close(in);
    }
    // Only a failing commit becomes an error text (a message, then the target on a new line);
    // earlier failures throw.
    try {
        writer.commit();
    } catch (const fs::filesystem_error&) {
        return getText("STRING_CONST.0286") + "\n" + target.string();
    }
    return {};
}

} // namespace qv
