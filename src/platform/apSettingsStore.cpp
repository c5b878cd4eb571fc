/*
 * Keeps settings keys in one text file per company and product,
 * <config>/<company>/<product>/settings.ini, parsed into a tree of TKeyNode whose names compare
 * ignoring ASCII case. Each TSettingsStore call maps a key path to its file document through
 * locate, loads the file once, changes the in-memory tree and records the change as a TChange.
 * flush then saves each document: under an exclusive lock on a ".lock" file beside it, it rereads
 * the file, replays this process's changes over what other processes wrote, and writes the result,
 * or deletes the file when the key no longer exists. TRegistryIniFile is a section and value view
 * over one key path of a store; it flushes on destruction when it changed something.
 */
#include "platform/apSettingsStore.h"

#include "core/apLogging.h"
#include "core/apSafeFileWriter.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

namespace {

// Only A to Z are folded; every other byte, UTF-8 included, compares as it is.
char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Splits a key path at "\" (and "/"), dropping empty parts.
std::vector<std::string> splitKeyPath(const std::string& keyPath) {
    // Example: "Software\\Co/Prod\\" gives {"Software", "Co", "Prod"}; "" gives no parts.
    std::vector<std::string> parts;
    std::string part;
    for (char c : keyPath) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// A key name must not leave its folder nor break the file's line structure.
void checkKeyName(const std::string& name) {
    // "]" would end a section header early and control bytes would break lines; a rejected name
    // throws invalid_argument, which the reading calls treat as a key that is not there.
    if (name == "." || name == "..") throw std::invalid_argument("invalid settings key name: " + name);
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == ']')
            throw std::invalid_argument("invalid character in settings key name");
}

// Keeps a text on one line between quotes; readQuoted reverses it. A tab becomes \t and byte 0x01
// becomes \x01; bytes from 0x80 up pass unchanged.
std::string escapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Five bytes hold the backslash, "x", two hex digits and the terminating NUL.
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// -1 marks a character that is not a hex digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the
// closing quote. Nothing when the text is malformed.
std::optional<std::string> readQuoted(const std::string& line, size_t& pos) {
    if (pos >= line.size() || line[pos] != '"') return std::nullopt;
    ++pos;
    std::string out;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character of the line has nothing to escape.
        if (pos >= line.size()) return std::nullopt;
        char e = line[pos++];
        switch (e) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // Exactly two hex digits must follow: "\x4" at the end of a line fails.
            if (pos + 2 > line.size()) return std::nullopt;
            int hi = hexDigit(line[pos]), lo = hexDigit(line[pos + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // Example: "\x41" gives 4 * 16 + 1 = 65.
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        // Any other escape rejects the whole text, so parseSettings skips the line.
        default:
            return std::nullopt;
        }
    }
    // Reached when the closing quote is missing.
    return std::nullopt;
}

// Finds an entry of a folder whose name equals `name` ignoring case; the
// name as given when there is none.
fs::path childIgnoringCase(const fs::path& folder, const std::string& name) {
    // Errors are kept in ec, so an unreadable folder falls back to the name as given instead of
    // throwing.
    std::error_code ec;
    if (fs::exists(folder / name, ec)) return folder / name;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // When several entries differ only in case, the first one the iterator yields wins.
        if (sameName(entry, name)) return it->path();
    }
    // A folder created later then gets the caller's spelling.
    return folder / name;
}

} // namespace

// Orders by the folded bytes as unsigned values, and a prefix sorts first: "abc" < "ABD" and "ab"
// < "abc". The maps use this, so "Width" and "width" are one entry.
bool TNameLess::operator()(const std::string& a, const std::string& b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = foldAscii(a[i]), y = foldAscii(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !TNameLess()(a, b) && !TNameLess()(b, a);
}

// Accepts the whole text as a decimal number with an optional sign: "+12" gives 12, "12x", "" and
// "+" give nothing. It is read as 64 bits so that "3000000000" can be refused as outside int32.
std::optional<int32_t> parseWholeNumber(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return std::nullopt;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

// One key: its values and sub-keys, both in maps that ignore case; name keeps the spelling the key
// was created with.
struct TSettingsStore::TKeyNode {
    std::string name;
    std::map<std::string, TSettingsValue, TNameLess> values;
    std::map<std::string, std::unique_ptr<TKeyNode>, TNameLess> subKeys;

    // Returns an existing child under any casing; only a new name is checked, and a rejected one
    // throws before anything is added.
    TKeyNode& child(const std::string& childName) {
        auto it = subKeys.find(childName);
        if (it != subKeys.end()) return *it->second;
        checkKeyName(childName);
        auto node = std::make_unique<TKeyNode>();
        node->name = childName;
        // The reference stays valid after the move, since the map takes over the same heap object.
        TKeyNode& ref = *node;
        subKeys.emplace(childName, std::move(node));
        return ref;
    }

    // Merges rather than replaces: same-named values are overwritten, the target's other values
    // and sub-keys stay, and sub-keys are merged recursively.
    void copyFrom(const TKeyNode& source) {
        for (const auto& [valueName, value] : source.values) {
            auto it = values.find(valueName);
            if (it != values.end())
                it->second = value;
            else
                values.emplace(valueName, value);
        }
        for (const auto& [childName, node] : source.subKeys)
            child(childName).copyFrom(*node);
    }
};

// One change this process made to a file's keys, kept until the file is
// written, so that it can be applied again to what other processes wrote.
struct TSettingsStore::TChange {
    enum class TKind { ckSetValue, ckDeleteValue, ckCreateKey, ckDeleteKey };
    TKind kind = TKind::ckSetValue;
    // Example: for "Co\\Prod\\Window\\Grid" the path is {"Window", "Grid"}; empty means the file's
    // key itself.
    std::vector<std::string> path; // below the file's key
    std::string name;
    TSettingsValue value;
};

// One settings file, found by its company and product names.
struct TSettingsStore::TFileDoc {
    fs::path file;
    std::string company, product;
    TKeyNode root;
    // Set before reading, so a file that cannot be read is not read again on every access.
    bool loaded = false;
    bool present = false; // the key itself exists
    // Why the existing file could not be read; empty when it was read or is missing.
    std::string readError;
    // Every change since the last successful save, in the order made; save replays them in that
    // order.
    std::vector<TChange> changes;
};

namespace {

using TKeyNode = TSettingsStore::TKeyNode;

// An empty path gives root; nullptr as soon as one part is missing.
TKeyNode* findChild(TKeyNode& root, const std::vector<std::string>& path) {
    TKeyNode* node = &root;
    for (const std::string& part : path) {
        auto it = node->subKeys.find(part);
        if (it == node->subKeys.end()) return nullptr;
        node = it->second.get();
    }
    return node;
}

// Creates the missing keys along the path; a rejected name throws from child.
TKeyNode& makeChild(TKeyNode& root, const std::vector<std::string>& path) {
    TKeyNode* node = &root;
    for (const std::string& part : path)
        node = &node->child(part);
    return *node;
}

// Parses the text of a settings file into the keys below root.
void parseSettings(const std::string& content, TKeyNode& root) {
    // Values before any header belong to the file's key itself.
    TKeyNode* section = &root;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        // Blank lines and lines starting with ";" are skipped.
        if (start == std::string::npos || line[start] == ';') continue;
        if (line[start] == '[') {
            // The last "]" closes the header: "[Window\Grid]" gives the path {"Window", "Grid"},
            // and "[]" gives the file's key.
            size_t close = line.rfind(']');
            if (close == std::string::npos || close < start) {
                section = nullptr; // malformed header: skip its values
                continue;
            }
            section = &root;
            try {
                for (const std::string& part : splitKeyPath(line.substr(start + 1, close - start - 1)))
                    section = &section->child(part);
            } catch (const std::invalid_argument&) {
                section = nullptr;
            }
            continue;
        }
        if (!section) continue;
        size_t pos = start;
        std::optional<std::string> name = readQuoted(line, pos);
        // A value line is "name"= with no space before or after "="; any other shape is skipped
        // without error.
        if (!name || pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        TSettingsValue value;
        if (pos < line.size() && line[pos] == '"') {
            std::optional<std::string> text = readQuoted(line, pos);
            if (!text) continue;
            value.text = *text;
        } else if (line.compare(pos, 6, "dword:") == 0) {
            std::string digits = line.substr(pos + 6);
            uint32_t number = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
            if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) continue;
            value.kind = TSettingsValue::TKind::svNumber;
            value.number = number;
        } else {
            continue;
        }
        // A later line with the same name in any casing replaces the value; the map keeps the
        // first spelling.
        section->values[*name] = value;
    }
}

// Reads the whole file. 0 on success, ENOENT when the file is missing, else
// the error that stopped the reading.
int readSettingsFile(const fs::path& file, std::string& content) {
    // Cleared first, so a caller never sees part of a file after an error.
    content.clear();
    int fd;
    // Opening is retried when a signal interrupts it.
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // A directory at the file's place is reported as EISDIR.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return error;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            // Part of the content read before the error is dropped.
            content.clear();
            return error;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return 0;
}

std::string readErrorText(const fs::path& file, int error) {
    return "cannot read the settings file " + file.string() + " (" + std::strerror(error) +
           "); it is not written, so that its values are not lost";
}

// Holds an exclusive lock on the lock file beside a settings file while it
// lives; every process that writes the file takes it first.
class TSettingsFileLock {
public:
    // The lock file is "<settings file>.lock", created with mode 0600; O_NOFOLLOW makes the open
    // fail when that name is a symbolic link.
    explicit TSettingsFileLock(const fs::path& settingsFile) {
        const fs::path lockFile = settingsFile.string() + ".lock";
        do {
            FDescriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (FDescriptor < 0 && errno == EINTR);
        if (FDescriptor < 0)
            throw std::runtime_error("cannot lock the settings file " + settingsFile.string() + " (" +
                                     std::strerror(errno) + ")");
        int result;
        do {
            // Blocks until every other holder has released the lock; a signal only restarts the
            // wait.
            result = ::flock(FDescriptor, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int error = errno;
            ::close(FDescriptor);
            throw std::runtime_error("cannot lock the settings file " + settingsFile.string() + " (" +
                                     std::strerror(error) + ")");
        }
    }
    ~TSettingsFileLock() { ::close(FDescriptor); } // closing releases the lock
    TSettingsFileLock(const TSettingsFileLock&) = delete;
    TSettingsFileLock& operator=(const TSettingsFileLock&) = delete;

private:
    int FDescriptor = -1;
};

} // namespace

// Used both on the live tree and, in save, on a tree freshly read from disk, so a change must give
// the same result on either. present tracks whether the file's key exists: setting a value or
// creating a key makes it exist, and deleting the empty path clears the tree and marks it missing.
void TSettingsStore::applyChange(TKeyNode& root, bool& present, const TChange& change) {
    switch (change.kind) {
    case TChange::TKind::ckSetValue:
        makeChild(root, change.path).values[change.name] = change.value;
        present = true;
        break;
    case TChange::TKind::ckDeleteValue:
        // A value is removed only while the key exists; nothing happens when its key is missing.
        if (TKeyNode* node = present ? findChild(root, change.path) : nullptr)
            node->values.erase(change.name);
        break;
    case TChange::TKind::ckCreateKey:
        makeChild(root, change.path);
        present = true;
        break;
    case TChange::TKind::ckDeleteKey:
        if (change.path.empty()) {
            root.values.clear();
            root.subKeys.clear();
            present = false;
        } else if (TKeyNode* parent = findChild(root, {change.path.begin(), change.path.end() - 1})) {
            parent->subKeys.erase(change.path.back());
        }
        break;
    }
}

// Applied before it is recorded, so a change that throws is never replayed.
void TSettingsStore::change(TFileDoc& doc, TChange change) {
    applyChange(doc.root, doc.present, change);
    doc.changes.push_back(std::move(change));
}

TSettingsStore::TSettingsStore(fs::path configFolder) : FConfigFolder(std::move(configFolder)) {}

TSettingsStore::~TSettingsStore() {
    try {
        // Unsaved changes are written when the store ends; errors are lost here, so callers that
        // need them call flush first.
        flush();
    } catch (...) {
        // Nothing can be reported while the store ends.
    }
}

namespace {
std::mutex gGlobalLock;
std::unique_ptr<TSettingsStore> gGlobalStore;
} // namespace

// Created on the first call under gGlobalLock, with the default folder.
TSettingsStore& TSettingsStore::global() {
    std::lock_guard guard(gGlobalLock);
    if (!gGlobalStore) gGlobalStore = std::make_unique<TSettingsStore>(defaultConfigFolder());
    return *gGlobalStore;
}

void TSettingsStore::resetGlobal() {
    std::lock_guard guard(gGlobalLock);
    // Destroying the store flushes it; a reference returned earlier by global() must not be used
    // after this.
    gGlobalStore.reset();
}

fs::path TSettingsStore::defaultConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is absolute; a relative value falls back to HOME, e.g.
    // HOME=/home/u gives /home/u/.config.
    if (xdg && *xdg == '/') return fs::path(xdg);
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".config";
    return fs::temp_directory_path() / ".config";
}

// Example: "Software\\Co\\Prod\\Window" drops "Software", opens the document "Co\\Prod" and gives
// the sub-path {"Window"}; "Software\\Co" is too short and throws invalid_argument.
TSettingsStore::TLocation TSettingsStore::locate(const std::string& keyPath) {
    std::vector<std::string> parts = splitKeyPath(keyPath);
    if (!parts.empty() && sameName(parts.front(), "Software")) parts.erase(parts.begin());
    if (parts.size() < 2) throw std::invalid_argument("settings key path too short: " + keyPath);
    // Every part is checked before a document is created, so a rejected path leaves FDocs as it
    // was.
    for (const std::string& part : parts)
        checkKeyName(part);
    std::string docKey = parts[0] + "\\" + parts[1];
    auto it = FDocs.find(docKey);
    if (it == FDocs.end()) {
        auto doc = std::make_unique<TFileDoc>();
        doc->company = parts[0];
        doc->product = parts[1];
        it = FDocs.emplace(docKey, std::move(doc)).first;
    }
    TLocation loc;
    loc.doc = it->second.get();
    loc.subPath.assign(parts.begin() + 2, parts.end());
    // Returns at once after the first load of the document.
    load(*loc.doc);
    return loc;
}

void TSettingsStore::load(TFileDoc& doc) {
    if (doc.loaded) return;
    // An existing folder spelled "co" is reused for the name "Co".
    fs::path companyFolder = childIgnoringCase(FConfigFolder, doc.company);
    fs::path productFolder = childIgnoringCase(companyFolder, doc.product);
    doc.file = productFolder / "settings.ini";
    doc.loaded = true;
    // New files of a writer that was killed before it renamed its file.
    removeStaleTemporaryFiles(productFolder, doc.file.filename().string());
    std::string content;
    const int error = readSettingsFile(doc.file, content);
    // A missing file is a missing key: present stays false and no error is kept.
    if (error == ENOENT) return;
    if (error != 0) {
        // Values read as missing, but the file must not be replaced by the
        // values of this process alone.
        doc.readError = readErrorText(doc.file, error);
        log(doc.readError);
        return;
    }
    doc.present = true;
    parseSettings(content, doc.root);
}

namespace {
// Writes a header and then each value on its own line; 42 as a number is written "dword:0000002A",
// whose 15 characters and NUL fit in buf.
void writeNode(std::ostream& out, const std::string& path,
               const std::map<std::string, TSettingsValue, TNameLess>& values) {
    out << '[' << path << "]\n";
    for (const auto& [name, value] : values) {
        out << '"' << escapeText(name) << "\"=";
        if (value.kind == TSettingsValue::TKind::svNumber) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "dword:%08X", static_cast<unsigned>(value.number));
            out << buf << '\n';
        } else {
            out << '"' << escapeText(value.text) << "\"\n";
        }
    }
}
} // namespace

void TSettingsStore::save(TFileDoc& doc) {
    // Nothing to write, so reading alone never creates a folder or file.
    if (doc.changes.empty()) return;
    fs::path folder = doc.file.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot create the settings folder " + folder.string());

    // Under the lock: read what is in the file now (another instance may
    // have written it since), apply this process's changes, write.
    TSettingsFileLock lock(doc.file);
    std::string content;
    const int error = readSettingsFile(doc.file, content);
    // Any failure other than a missing file stops the save, so that the other values are not lost;
    // the changes stay recorded and the next flush tries again.
    if (error != 0 && error != ENOENT) {
        doc.readError = readErrorText(doc.file, error);
        log(doc.readError);
        throw std::runtime_error(doc.readError);
    }
    TKeyNode fresh;
    // Starts from what is on disk now, not from doc.present.
    bool present = error == 0;
    if (present) parseSettings(content, fresh);
    for (const TChange& change : doc.changes)
        applyChange(fresh, present, change);

    if (!present) {
        // The file's key was deleted and not created again, so the file goes; a file already
        // missing is fine.
        if (::unlink(doc.file.c_str()) != 0 && errno != ENOENT)
            throw std::runtime_error("cannot delete the settings file " + doc.file.string());
    } else {
        std::ostringstream text;
        text << "; Quillavine settings\n";
        // Depth-first, each key with its full path below the file's key.
        struct TWalk {
            static void run(std::ostringstream& out, const TKeyNode& node, const std::string& path) {
                // The file's key gets a "[]" header only when it has values; every sub-key gets
                // one even when empty, so a created key with no values survives a reload.
                if (!path.empty() || !node.values.empty()) writeNode(out, path, node.values);
                for (const auto& [name, child] : node.subKeys)
                    run(out, *child, path.empty() ? child->name : path + "\\" + child->name);
            }
        };
        TWalk::run(text, fresh, "");
        try {
            // Written with mode 0600, readable only by its owner.
            writeFileSafely(doc.file, text.str(), 0600);
        } catch (const std::exception& failure) {
            throw std::runtime_error("cannot write the settings file " + doc.file.string() + " (" +
                                     failure.what() + ")");
        }
    }
    // The live tree becomes the merged one, so values other processes wrote are now seen here too.
    doc.root.values = std::move(fresh.values);
    doc.root.subKeys = std::move(fresh.subKeys);
    doc.present = present;
    doc.readError.clear();
    // Reached only after success; any throw above keeps the changes for the next flush.
    doc.changes.clear();
}

// nullptr when the file's key does not exist, even though its empty root node is there.
TSettingsStore::TKeyNode* TSettingsStore::findNode(const TLocation& loc) {
    if (!loc.doc->present) return nullptr;
    return findChild(loc.doc->root, loc.subPath);
}

// A rejected path gives valid false and an empty location whose doc is null, so callers test valid
// before using it.
TSettingsStore::TLocation TSettingsStore::locateForReading(const std::string& keyPath, bool& valid) {
    // A name that no key can have is simply not there.
    try {
        valid = true;
        return locate(keyPath);
    } catch (const std::invalid_argument&) {
        valid = false;
        return {};
    }
}

// Loads the document; a rejected path throws invalid_argument.
fs::path TSettingsStore::fileOfKey(const std::string& keyPath) {
    std::lock_guard guard(FLock);
    return locate(keyPath).doc->file;
}

std::string TSettingsStore::getReadError(const std::string& keyPath) {
    std::lock_guard guard(FLock);
    bool valid;
    TLocation loc = locateForReading(keyPath, valid);
    return valid ? loc.doc->readError : std::string();
}

std::optional<TSettingsValue> TSettingsStore::readValue(const std::string& keyPath, const std::string& name) {
    std::lock_guard guard(FLock);
    bool valid;
    TLocation loc = locateForReading(keyPath, valid);
    TKeyNode* node = valid ? findNode(loc) : nullptr;
    if (!node) return std::nullopt;
    auto it = node->values.find(name);
    if (it == node->values.end()) return std::nullopt;
    return it->second;
}

// Creates any missing key along the path and records the write even when the value is already the
// same.
void TSettingsStore::writeText(const std::string& keyPath, const std::string& name, const std::string& text) {
    std::lock_guard guard(FLock);
    TLocation loc = locate(keyPath);
    TChange change;
    change.path = loc.subPath;
    change.name = name;
    change.value.text = text;
    this->change(*loc.doc, std::move(change));
}

void TSettingsStore::writeNumber(const std::string& keyPath, const std::string& name, uint32_t number) {
    std::lock_guard guard(FLock);
    TLocation loc = locate(keyPath);
    TChange change;
    change.path = loc.subPath;
    change.name = name;
    change.value.kind = TSettingsValue::TKind::svNumber;
    change.value.number = number;
    this->change(*loc.doc, std::move(change));
}

// Records a change only when the value exists, so deleting a missing value writes nothing and
// returns false.
bool TSettingsStore::deleteValue(const std::string& keyPath, const std::string& name) {
    std::lock_guard guard(FLock);
    bool valid;
    TLocation loc = locateForReading(keyPath, valid);
    TKeyNode* node = valid ? findNode(loc) : nullptr;
    if (!node || node->values.find(name) == node->values.end()) return false;
    TChange change;
    change.kind = TChange::TKind::ckDeleteValue;
    change.path = loc.subPath;
    change.name = name;
    this->change(*loc.doc, std::move(change));
    return true;
}

bool TSettingsStore::keyExists(const std::string& keyPath) {
    std::lock_guard guard(FLock);
    bool valid;
    TLocation loc = locateForReading(keyPath, valid);
    return valid && findNode(loc) != nullptr;
}

void TSettingsStore::createKey(const std::string& keyPath) {
    std::lock_guard guard(FLock);
    TLocation loc = locate(keyPath);
    // An existing key records no change, so nothing is written for it.
    if (findNode(loc)) return;
    TChange change;
    change.kind = TChange::TKind::ckCreateKey;
    change.path = loc.subPath;
    this->change(*loc.doc, std::move(change));
}

std::vector<std::string> TSettingsStore::valueNames(const std::string& keyPath) {
    std::lock_guard guard(FLock);
    std::vector<std::string> names;
    bool valid;
    TLocation loc = locateForReading(keyPath, valid);
    if (TKeyNode* node = valid ? findNode(loc) : nullptr)
        for (const auto& entry : node->values)
            names.push_back(entry.first);
    return names;
}

std::vector<std::string> TSettingsStore::subKeyNames(const std::string& keyPath) {
    std::lock_guard guard(FLock);
    std::vector<std::string> names;
    bool valid;
    TLocation loc = locateForReading(keyPath, valid);
    if (TKeyNode* node = valid ? findNode(loc) : nullptr)
        for (const auto& entry : node->subKeys)
            names.push_back(entry.second->name);
    return names;
}

void TSettingsStore::deleteKey(const std::string& keyPath) {
    std::lock_guard guard(FLock);
    bool valid;
    TLocation loc = locateForReading(keyPath, valid);
    // A missing key or a rejected path records nothing.
    if (!valid || !findNode(loc)) return;
    TChange change;
    change.kind = TChange::TKind::ckDeleteKey;
    change.path = loc.subPath;
    this->change(*loc.doc, std::move(change));
}

bool TSettingsStore::copyKey(const std::string& sourcePath, const std::string& targetPath) {
    std::lock_guard guard(FLock);
    bool valid;
    TLocation sourceLoc = locateForReading(sourcePath, valid);
    TKeyNode* source = valid ? findNode(sourceLoc) : nullptr;
    if (!source) return false;
    // Copy through a snapshot, so that a target inside the source stays finite.
    TKeyNode snapshot;
    snapshot.copyFrom(*source);
    // The target may lie in another file; a rejected target path throws invalid_argument.
    TLocation target = locate(targetPath);
    // Recorded as the keys and values it makes, so that they can be applied
    // again when the file is written.
    struct TCopy {
        // Records a key creation for every key, even an empty one, then its values, then its
        // sub-keys depth-first; path grows and shrinks in place as the walk descends.
        static void run(TSettingsStore& store, TFileDoc& doc, const TKeyNode& node,
                        std::vector<std::string>& path) {
            TChange key;
            key.kind = TChange::TKind::ckCreateKey;
            key.path = path;
            store.change(doc, std::move(key));
            for (const auto& [name, value] : node.values) {
                TChange change;
                change.path = path;
                change.name = name;
                change.value = value;
                store.change(doc, std::move(change));
            }
            for (const auto& [name, child] : node.subKeys) {
                path.push_back(child->name);
                run(store, doc, *child, path);
                path.pop_back();
            }
        }
    };
    std::vector<std::string> path = target.subPath;
    TCopy::run(*this, *target.doc, snapshot, path);
    return true;
}

// Saves every loaded document under FLock.
void TSettingsStore::flush() {
    std::lock_guard guard(FLock);
    std::string firstError;
    // Every file is tried; the first failure is raised afterwards.
    for (auto& entry : FDocs) {
        try {
            save(*entry.second);
        } catch (const std::exception& error) {
            if (firstError.empty()) firstError = error.what();
        }
    }
    if (!firstError.empty()) throw std::runtime_error(firstError);
}

TRegistryIniFile::TRegistryIniFile(std::string keyPath)
    : TRegistryIniFile(std::move(keyPath), TSettingsStore::global()) {}

TRegistryIniFile::TRegistryIniFile(std::string keyPath, TSettingsStore& store)
    : FKeyPath(std::move(keyPath)), FStore(store) {}

// Only a view that changed something flushes, and errors are swallowed.
TRegistryIniFile::~TRegistryIniFile() {
    if (!FChanged) return;
    try {
        FStore.flush();
    } catch (...) {
        // Reported only through updateFile().
    }
}

// "" means the key itself; "Window" gives "<key>\Window".
std::string TRegistryIniFile::sectionPath(const std::string& section) const {
    return section.empty() ? FKeyPath : FKeyPath + "\\" + section;
}

std::string TRegistryIniFile::readString(const std::string& section, const std::string& ident,
                                         const std::string& defaultValue) const {
    auto value = FStore.readValue(sectionPath(section), ident);
    if (!value) return defaultValue;
    // A number reads as its unsigned decimal text, e.g. 42 gives "42".
    if (value->kind == TSettingsValue::TKind::svNumber) return std::to_string(value->number);
    return value->text;
}

int32_t TRegistryIniFile::readInteger(const std::string& section, const std::string& ident,
                                      int32_t defaultValue) const {
    auto value = FStore.readValue(sectionPath(section), ident);
    if (!value) return defaultValue;
    // A number is taken bit for bit, so 0xFFFFFFFF gives -1; text that is not a whole number, such
    // as "abc", gives the default.
    if (value->kind == TSettingsValue::TKind::svNumber) return static_cast<int32_t>(value->number);
    return parseWholeNumber(value->text).value_or(defaultValue);
}

bool TRegistryIniFile::readBool(const std::string& section, const std::string& ident,
                                bool defaultValue) const {
    // Any nonzero number is true; text such as "yes" gives the default.
    return readInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

std::optional<uint32_t> TRegistryIniFile::readNumber(const std::string& section, const std::string& ident) {
    auto value = FStore.readValue(sectionPath(section), ident);
    // Only values stored as numbers count; the text "42" gives nothing.
    if (!value || value->kind != TSettingsValue::TKind::svNumber) return std::nullopt;
    return value->number;
}

void TRegistryIniFile::writeString(const std::string& section, const std::string& ident,
                                   const std::string& value) {
    FStore.writeText(sectionPath(section), ident, value);
    FChanged = true;
}

void TRegistryIniFile::writeInteger(const std::string& section, const std::string& ident, int32_t value) {
    // Stored as text, so readNumber does not see it while readInteger and readBool do.
    writeString(section, ident, std::to_string(value));
}

void TRegistryIniFile::writeBool(const std::string& section, const std::string& ident, bool value) {
    writeString(section, ident, value ? "1" : "0");
}

void TRegistryIniFile::writeNumber(const std::string& section, const std::string& ident, uint32_t value) {
    FStore.writeNumber(sectionPath(section), ident, value);
    FChanged = true;
}

bool TRegistryIniFile::sectionExists(const std::string& section) {
    return FStore.keyExists(sectionPath(section));
}

bool TRegistryIniFile::valueExists(const std::string& section, const std::string& ident) {
    return FStore.readValue(sectionPath(section), ident).has_value();
}

std::vector<std::string> TRegistryIniFile::readSection(const std::string& section) {
    return FStore.valueNames(sectionPath(section));
}

std::vector<std::string> TRegistryIniFile::readSections() {
    return FStore.subKeyNames(FKeyPath);
}

void TRegistryIniFile::eraseSection(const std::string& section) {
    // With an empty section the whole key is erased; when the key is the company and product only,
    // the file is deleted on the next flush.
    FStore.deleteKey(sectionPath(section));
    FChanged = true;
}

void TRegistryIniFile::deleteKey(const std::string& section, const std::string& ident) {
    // FChanged is set only when a value was actually removed.
    if (FStore.deleteValue(sectionPath(section), ident)) FChanged = true;
}

void TRegistryIniFile::updateFile() {
    // A failure throws before FChanged is cleared, so the destructor still tries again.
    FStore.flush();
    FChanged = false;
}

} // namespace qv
