/*
 * Reads and writes the zip archives behind project files with libzip. TZipArchiveReader opens an
 * archive from a file window or from memory and copies its central directory into FMembers once.
 * Every later lookup, stream or extraction goes by that list's position, and streamMember is the
 * single bounded read loop that readMember and extractMember feed their sinks from.
 * TZipTools::zipFiles builds an archive from files under their bare names with deflate, using
 * optional hooks held in file-level globals. unzipFiles opens a reader, filters names through
 * isBareName and isProjectMemberName, checks a running size total and extracts each member as a
 * new file; both functions send 1 and then -1 on one lazily created progress source.
 */
#include "projectfile/tlZipUtils.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Upper bound for the streaming buffer (1 MiB); a smaller member gets a buffer just one byte over
// its stated size.
constexpr size_t kBlockSize = size_t(1) << 20;

// Hooks shared by every zipFiles call: the libzip callbacks capture nothing and read these globals
// when called, so a hook set here applies to every later archive until it is replaced by an empty
// function.
TZipTools::TWriteProgressHook gProgressHook;
TZipTools::TWriteCancelHook gCancelHook;

// Falls back to a fixed text when libzip gives no message; the caller keeps ownership of error.
std::string zipErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? std::string(text) : std::string("unknown zip error");
}

// Turns a libzip error code, as zip_open reports it, into text through a temporary zip_error_t
// that is released before returning.
std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

// Drops any folder part so a file is stored under its name alone, e.g. "/tmp/work/~quilvan.tls"
// becomes "~quilvan.tls".
std::string bareName(const std::string& path) {
    return fs::path(path).filename().string();
}

// True only for 1 to 9 decimal digits in [from, to), so the number is at most 999999999; e.g. "12"
// passes, while "" and "1234567890" fail.
bool isDigits(const std::string& text, size_t from, size_t to) {
    if (to <= from || to - from > 9) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// "<prefix><number><suffix>"
bool matchesNumbered(const std::string& name, const std::string& prefix, const std::string& suffix) {
    // The name must be longer than prefix and suffix together, leaving at least one character for
    // the number; e.g. "~tilemap-3.stm" against "~tilemap-" and ".stm" leaves "3".
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    return isDigits(name, prefix.size(), name.size() - suffix.size());
}

// "~layer-<L>~tilemap-<F>.stm"
bool isLayerTileMapName(const std::string& name) {
    const std::string prefix = "~layer-";
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    // The layer number runs up to the next tilde, and the rest must read "~tilemap-<F>.stm"; e.g.
    // "~layer-2~tilemap-10.stm" gives layer "2" and the remainder "~tilemap-10.stm".
    const size_t tilde = name.find('~', prefix.size());
    if (tilde == std::string::npos) return false;
    return isDigits(name, prefix.size(), tilde) && matchesNumbered(name.substr(tilde), "~tilemap-", ".stm");
}

void sendZipProgress(int32_t value) {
    sendProgress(getZipUtilsProgressSource(), value);
}

} // namespace

// Created on the first call through static initialisation, so every progress message of this unit
// uses the same source.
int32_t getZipUtilsProgressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// ---------------------------------------------------------------------------
// Reading

struct TZipArchiveReader::TArchive {
    // Owns the libzip handle; zip_discard closes it without writing anything and also releases the
    // source the archive was opened from.
    zip_t* zip = nullptr;
    ~TArchive() {
        if (zip) zip_discard(zip);
    }
};

TZipArchiveReader::TZipArchiveReader() = default;
TZipArchiveReader::~TZipArchiveReader() = default;

// Resetting FArchive and clearing FMembers returns the reader to its empty state; both open calls
// do this first, so a failed open never keeps an earlier archive.
void TZipArchiveReader::close() {
    FArchive.reset();
    FMembers.clear();
}

bool TZipArchiveReader::isOpen() const {
    return FArchive != nullptr;
}

std::string TZipArchiveReader::open(const fs::path& fileName, uint64_t offset) {
    close();
    std::error_code error;
    // The file size bounds the window, because the archive is taken to run from offset to the end
    // of the file; e.g. a 5000-byte file with offset 1200 gives a 3800-byte source.
    const uint64_t fileSize = fs::file_size(fileName, error);
    if (error) return fileName.string() + ": " + error.message();
    if (offset > fileSize) return fileName.string() + ": the archive lies beyond the end of the file";
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source =
        zip_source_file_create(fileName.c_str(), offset, zip_int64_t(fileSize - offset), &zipError);
    if (!source) {
        std::string text = zipErrorText(&zipError);
        zip_error_fini(&zipError);
        return fileName.string() + ": " + text;
    }
    // ZIP_CHECKCONS has libzip check the archive's consistency. On failure the source is still
    // ours to free; on success the zip handle owns it.
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (!zip) {
        std::string text = zipErrorText(&zipError);
        zip_error_fini(&zipError);
        zip_source_free(source);
        return fileName.string() + ": " + text;
    }
    zip_error_fini(&zipError);
    FArchive = std::make_unique<TArchive>();
    FArchive->zip = zip;
    // The member list is read at once so lookups need no further directory access; a bad entry
    // closes the reader again and prefixes the file name to the error.
    std::string result = readMembers();
    if (!result.empty()) {
        close();
        return fileName.string() + ": " + result;
    }
    return {};
}

std::string TZipArchiveReader::openMemory(const void* data, size_t size) {
    close();
    zip_error_t zipError;
    zip_error_init(&zipError);
    // With freep 0, libzip never frees the buffer, so the caller's bytes must stay valid while the
    // archive is open.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &zipError);
    if (!source) {
        std::string text = zipErrorText(&zipError);
        zip_error_fini(&zipError);
        return text;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (!zip) {
        std::string text = zipErrorText(&zipError);
        zip_error_fini(&zipError);
        zip_source_free(source);
        return text;
    }
    zip_error_fini(&zipError);
    FArchive = std::make_unique<TArchive>();
    FArchive->zip = zip;
    std::string result = readMembers();
    if (!result.empty()) close();
    return result;
}

// Copies each directory entry into FMembers in index order, so a position in FMembers is also the
// libzip index; names are taken raw, without encoding conversion.
std::string TZipArchiveReader::readMembers() {
    const zip_int64_t count = zip_get_num_entries(FArchive->zip, 0);
    if (count < 0) return "the archive's directory cannot be read";
    // Checked before reserve, so an oversized entry count never sizes the vector.
    if (count > kMaxMembers) return "the archive holds too many members";
    FMembers.reserve(size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(FArchive->zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &stat) != 0)
            return "a member of the archive cannot be read";
        // An entry without a name, size, compressed size or method refuses the whole archive,
        // because the size limits below rely on the stated size.
        const unsigned needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
        if ((stat.valid & needed) != needed || !stat.name) return "a member of the archive cannot be read";
        TZipMemberInfo info;
        info.name = stat.name;
        info.size = stat.size;
        info.compressedSize = stat.comp_size;
        info.method = stat.comp_method;
        FMembers.push_back(std::move(info));
    }
    return {};
}

const TZipMemberInfo* TZipArchiveReader::findMember(const std::string& name) const {
    for (const TZipMemberInfo& member : FMembers)
        if (member.name == name) return &member;
    return nullptr;
}

std::string TZipArchiveReader::streamMember(const std::string& name, uint64_t maxSize,
                                            const std::function<bool(const uint8_t*, size_t)>& sink) const {
    if (!FArchive) return "no archive is open";
    // Linear search for the first member of that name; its position doubles as the libzip index.
    size_t index = FMembers.size();
    for (size_t i = 0; i < FMembers.size(); ++i)
        if (FMembers[i].name == name) {
            index = i;
            break;
        }
    if (index == FMembers.size()) return "the archive holds no member \"" + name + "\"";
    const TZipMemberInfo& member = FMembers[index];
    // The stated size is tested before anything is unpacked; the running total below catches a
    // member that yields more than it states.
    if (member.size > maxSize) return "the member \"" + name + "\" is larger than allowed";
    zip_file_t* file = zip_fopen_index(FArchive->zip, zip_uint64_t(index), 0);
    if (!file)
        return "the member \"" + name + "\" cannot be opened: " + zipErrorText(zip_get_error(FArchive->zip));
    // The buffer holds min(1 MiB, size + 1) bytes, with at least 2 for an empty member. The extra
    // byte lets an overrun show up in the first read: a 10-byte member gets an 11-byte buffer, and
    // 11 bytes read exceed the stated 10.
    std::vector<uint8_t> block(
        size_t(std::min<uint64_t>(kBlockSize, std::max<uint64_t>(member.size, 1) + 1)));
    uint64_t total = 0;
    std::string result;
    for (;;) {
        const zip_int64_t got = zip_fread(file, block.data(), block.size());
        if (got < 0) {
            result = "the member \"" + name + "\" is damaged: " + zipErrorText(zip_file_get_error(file));
            break;
        }
        if (got == 0) break;
        total += uint64_t(got);
        // Stops as soon as the unpacked bytes exceed the stated size or the caller's limit; since
        // size is already at most maxSize, the sink never receives more than the stated size.
        if (total > member.size || total > maxSize) {
            result = "the member \"" + name + "\" holds more data than it states";
            break;
        }
        if (!sink(block.data(), size_t(got))) {
            result = "the member \"" + name + "\" cannot be stored";
            break;
        }
    }
    zip_fclose(file);
    // A short member is reported only when no earlier error was set; checksum failures come back
    // from zip_fread as a negative count above.
    if (result.empty() && total != member.size) result = "the member \"" + name + "\" ends early";
    return result;
}

std::string TZipArchiveReader::readMember(const std::string& name, std::vector<uint8_t>& bytes,
                                          uint64_t maxSize) const {
    // bytes is emptied on any failure, so callers never keep part of a member.
    bytes.clear();
    std::string result = streamMember(name, maxSize, [&](const uint8_t* data, size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    });
    if (!result.empty()) bytes.clear();
    return result;
}

std::string TZipArchiveReader::readMemberHead(const std::string& name, std::vector<uint8_t>& bytes,
                                              size_t count) const {
    bytes.clear();
    if (!FArchive) return "no archive is open";
    size_t index = FMembers.size();
    // The loop stops at the first match, like findMember.
    for (size_t i = 0; i < FMembers.size() && index == FMembers.size(); ++i)
        if (FMembers[i].name == name) index = i;
    if (index == FMembers.size()) return "the archive holds no member \"" + name + "\"";
    zip_file_t* file = zip_fopen_index(FArchive->zip, zip_uint64_t(index), 0);
    if (!file)
        return "the member \"" + name + "\" cannot be opened: " + zipErrorText(zip_get_error(FArchive->zip));
    // Asks for min(count, stated size) bytes, e.g. at most 20 when count is 64 on a 20-byte
    // member; a member that runs short leaves done below that.
    bytes.resize(size_t(std::min<uint64_t>(count, FMembers[index].size)));
    std::string result;
    size_t done = 0;
    while (done < bytes.size()) {
        const zip_int64_t got = zip_fread(file, bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            result = "the member \"" + name + "\" is damaged: " + zipErrorText(zip_file_get_error(file));
            break;
        }
        if (got == 0) break;
        done += size_t(got);
    }
    zip_fclose(file);
    // Keeps what was read on success and nothing on a damaged member.
    bytes.resize(result.empty() ? done : 0);
    return result;
}

std::string TZipArchiveReader::extractMember(const std::string& name, const fs::path& folder,
                                             uint64_t maxSize) const {
    // The bare-name check comes first, so the target can never be formed outside folder from the
    // member's name.
    if (!TZipTools::isBareName(name)) return "the member name \"" + name + "\" is not a plain file name";
    if (!findMember(name)) return "the archive holds no member \"" + name + "\"";
    const fs::path target = folder / name;
    // A new file only: an existing file or a planted link is never followed.
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return target.string() + ": " + std::strerror(errno);
    std::string writeError;
    std::string result = streamMember(name, maxSize, [&](const uint8_t* data, size_t size) {
        // Loops over partial writes and retries interrupted ones. Any other write error stops the
        // stream and is kept separately, because streamMember itself reports only that the member
        // cannot be stored.
        while (size > 0) {
            const ssize_t written = ::write(descriptor, data, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                writeError = std::strerror(errno);
                return false;
            }
            data += written;
            size -= size_t(written);
        }
        return true;
    });
    // A close error counts only when nothing failed earlier; the write error's text is appended
    // after streamMember's message.
    if (::close(descriptor) != 0 && result.empty()) result = target.string() + ": " + std::strerror(errno);
    if (!writeError.empty()) result += ": " + writeError;
    if (!result.empty()) {
        std::error_code ignored;
        // Any failure removes the half-written file, whether or not the removal succeeds.
        fs::remove(target, ignored);
    }
    return result;
}

// ---------------------------------------------------------------------------
// TZipTools

void TZipTools::setWriteProgressHook(TWriteProgressHook hook) {
    gProgressHook = std::move(hook);
}

void TZipTools::setWriteCancelHook(TWriteCancelHook hook) {
    gCancelHook = std::move(hook);
}

bool TZipTools::isBareName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    // "C:name" would name a drive on the system the files come from.
    return !(name.size() >= 2 && name[1] == ':');
}

// Fixed names plus the numbered patterns, e.g. "~quilvan.layer-3.qvd", "~layer-0~tilemap-2.stm"
// and the older "~tilemap-2.stm"; any other name is refused.
bool TZipTools::isProjectMemberName(const std::string& name) {
    static const char* const fixedNames[] = {"~quilvan.qvp",     "~quilvan.tlc",           "~quilvan.tla",
                                             "~quilvan.tls",     "~quilvan.msk",           "~quilvan.brc",
                                             "~spare-frame.png", "~spare-frame.alpha.png", "~quilvan.qvd"};
    for (const char* fixed : fixedNames)
        if (name == fixed) return true;
    return matchesNumbered(name, "~quilvan.layer-", ".qvd") ||
           matchesNumbered(name, "~quilvan.layer-", ".alpha.qvd") || isLayerTileMapName(name) ||
           matchesNumbered(name, "~tilemap-", ".stm");
}

std::string TZipTools::zipFiles(const std::string& filename, const std::vector<std::string>& files,
                                bool moveFiles) {
    sendZipProgress(1);
    std::string result;
    // Each failure builds the localized heading, a line break when the heading does not end with
    // one, and then the detail; a later call replaces an earlier message.
    auto fail = [&](const std::string& message) {
        result = getText("STRING_CONST.general.error.zipFailed");
        if (result.empty() || result.back() != '\n') result += "\r\n";
        result += message;
    };
    int errorCode = 0;
    // ZIP_TRUNCATE starts from an empty archive even if filename already holds one.
    zip_t* zip = zip_open(filename.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!zip) {
        fail(filename + ": " + zipErrorText(errorCode));
    } else {
        for (const std::string& file : files) {
            // libzip reads the file only when zip_close writes the archive, so the files must stay
            // in place until then.
            zip_source_t* source = zip_source_file(zip, file.c_str(), 0, -1);
            if (!source) {
                fail(file + ": " + zipErrorText(zip_get_error(zip)));
                break;
            }
            const zip_int64_t index = zip_file_add(zip, bareName(file).c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                // A source that zip_file_add refused is still ours to free; once it has been
                // added, the archive owns it.
                zip_source_free(source);
                fail(file + ": " + zipErrorText(zip_get_error(zip)));
                break;
            }
            if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0) {
                fail(file + ": " + zipErrorText(zip_get_error(zip)));
                break;
            }
        }
        // Hooks are registered only when they are set, and the callbacks read the globals again at
        // call time.
        if (result.empty()) {
            if (gProgressHook)
                zip_register_progress_callback_with_state(
                    zip, 0.01,
                    [](zip_t*, double done, void*) {
                        if (gProgressHook) gProgressHook(done);
                    },
                    nullptr, nullptr);
            if (gCancelHook)
                zip_register_cancel_callback_with_state(
                    zip, [](zip_t*, void*) -> int { return gCancelHook && gCancelHook() ? 1 : 0; }, nullptr,
                    nullptr);
            // The library writes the archive under a temporary name and
            // renames it only when it is complete.
            if (zip_close(zip) != 0) {
                fail(filename + ": " + zipErrorText(zip_get_error(zip)));
                // A failed zip_close leaves the handle open, so it is discarded to release it.
                zip_discard(zip);
            }
        } else {
            zip_discard(zip);
        }
    }
    // Source files are deleted only after the archive was written without error; failed deletions
    // are ignored.
    if (result.empty() && moveFiles) {
        for (const std::string& file : files) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
    // Ends, on every path, the progress that began with 1.
    sendZipProgress(-1);
    return result;
}

std::string TZipTools::unzipFiles(const std::string& filename, const std::string& destinationDirectory,
                                  const std::vector<std::string>* files) {
    sendZipProgress(1);
    std::string detail;
    TZipArchiveReader reader;
    detail = reader.open(filename);
    if (detail.empty()) {
        std::vector<std::string> names;
        // A given list is taken as it stands: each name must exist, and the project-name check
        // below applies to it as it does to the full list.
        if (files) {
            for (const std::string& name : *files) {
                if (!reader.findMember(name)) {
                    detail = filename + ": the archive holds no member \"" + name + "\"";
                    break;
                }
                names.push_back(name);
            }
        } else {
            uint64_t total = 0;
            for (const TZipMemberInfo& member : reader.getMembers()) {
                // A name with a folder part anywhere refuses the whole archive before anything is
                // extracted, even if that member would have been skipped.
                if (!isBareName(member.name)) {
                    detail = filename + ": the member name \"" + member.name + "\" is not a plain file name";
                    break;
                }
                if (!isProjectMemberName(member.name)) continue;
                // Only members that will be extracted count toward kMaxTotalSize, summed in
                // directory order; e.g. two 5 GiB project members exceed the 8 GiB total.
                total += member.size;
                if (total > kMaxTotalSize) {
                    detail = filename + ": the archive's members are larger than allowed";
                    break;
                }
                names.push_back(member.name);
            }
        }
        for (size_t i = 0; detail.empty() && i < names.size(); ++i) {
            if (!isProjectMemberName(names[i])) {
                detail = filename + ": \"" + names[i] + "\" is no member of a project file";
                break;
            }
            // Extraction stops at the first failing member; files already extracted stay in the
            // folder.
            detail = reader.extractMember(names[i], destinationDirectory, kMaxMemberSize);
        }
    }
    std::string result;
    if (!detail.empty()) {
        result = getText("STRING_CONST.general.error.unzipFailed");
        if (result.empty() || result.back() != '\n') result += "\r\n";
        result += detail;
    }
    sendZipProgress(-1);
    return result;
}

} // namespace qv
