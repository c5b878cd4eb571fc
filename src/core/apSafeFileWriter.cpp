/*
 * Replaces a file atomically through a temporary file in the same folder. The constructor follows
 * links in the target, removes temporaries left by dead processes, creates a new temporary file
 * exclusively and gives it an existing target's owner and permissions. write and seek then fill
 * that file, and commit syncs it, closes it, renames it over the target and syncs the folder.
 * After creation, a failure goes through fail, which deletes the temporary file before throwing.
 * The process id in each temporary name lets removeStaleTemporaryFiles tell abandoned files from
 * ones still being written.
 */
#include "core/apSafeFileWriter.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

namespace {

// ".<target name>.qvtmp-<process id>-<random>": the process id tells a later
// start whether the writer still runs.
const char kTemporaryMarker[] = ".qvtmp-";

// Wraps an errno value as a filesystem_error, so every failure here raises the one exception type
// the callers catch.
fs::filesystem_error systemError(const char* what, const fs::path& path, int error) {
    return fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Each thread seeds its own 64-bit generator once from random_device, the clock and the process
// id. The answer is always 16 zero-padded lowercase hex digits (17 bytes with the terminator), the
// exact form ownerOfTemporaryName accepts.
std::string randomSuffix() {
    thread_local std::mt19937_64 random([] {
        std::random_device device;
        const uint64_t time =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return (static_cast<uint64_t>(device()) << 32) ^ device() ^ time ^ static_cast<uint64_t>(::getpid());
    }());
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    return text;
}

// An empty parent means the current folder. A folder that cannot be opened is skipped without
// error, because the file's own data was already synced before the rename.
void syncFolderOf(const fs::path& file) {
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The process id of a temporary name, or 0 when the name is none.
pid_t ownerOfTemporaryName(const std::string& name) {
    // Needs a leading dot and at least one character of target name before the marker. rfind takes
    // the last marker, so a target name that itself contains the marker still parses. For example,
    // ".a.qvtmp-123-" followed by 16 hex digits gives 123.
    if (name.empty() || name.front() != '.') return 0;
    const size_t marker = name.rfind(kTemporaryMarker);
    if (marker == std::string::npos || marker < 2) return 0;
    size_t at = marker + sizeof kTemporaryMarker - 1;
    long long pid = 0;
    size_t digits = 0;
    // At most 10 digits are read, so the long long cannot overflow.
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 10) {
        pid = pid * 10 + (name[at] - '0');
        ++at;
        ++digits;
    }
    // Exactly one '-' must follow the digits, and exactly 16 characters must follow that '-'.
    if (digits == 0 || at >= name.size() || name[at] != '-' || name.size() - at - 1 != 16) return 0;
    for (size_t i = at + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    }
    // A process id outside the accepted range answers 0, like a name that is not a temporary name.
    return pid > 0 && pid <= 0x3FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

} // namespace

// Walks one link at a time with lstat, so only the link itself is examined. A relative link is
// taken from the link's own folder. The walk ends at a path that is missing or is no link, so a
// dangling link resolves to the file it would create. After 40 hops the walk raises ELOOP.
fs::path resolveWriteTarget(const fs::path& target) {
    fs::path path = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::error_code error;
        const fs::path link = fs::read_symlink(path, error);
        if (error) throw fs::filesystem_error("cannot read the link", path, error);
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    throw systemError("too many levels of links", target, ELOOP);
}

bool isSafeWriteTemporaryName(const std::string& fileName) {
    return ownerOfTemporaryName(fileName) != 0;
}

// Resolving first puts the temporary file beside the real file, so the rename replaces that file
// and leaves the link in place.
TSafeFileWriter::TSafeFileWriter(const fs::path& target, mode_t newFileMode)
    : FFinalTarget(resolveWriteTarget(target)) {
    const fs::path folder = FFinalTarget.parent_path().empty() ? fs::path(".") : FFinalTarget.parent_path();
    const std::string name = FFinalTarget.filename().string();
    // A path ending in "." or ".." (or with no file name at all) names nothing that could be
    // replaced.
    if (name.empty() || name == "." || name == "..") throw systemError("not a file name", target, EISDIR);
    removeStaleTemporaryFiles(folder, name);

    struct stat existing {};
    const bool exists = ::stat(FFinalTarget.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        throw systemError("cannot replace a folder", FFinalTarget, EISDIR);
    // A device, pipe or socket would be replaced by a plain file.
    if (exists && !S_ISREG(existing.st_mode))
        throw systemError("cannot replace what is not a file", FFinalTarget, EINVAL);

    // For target "data.bin" under process 123, the prefix is ".data.bin.qvtmp-123-", and 16 hex
    // digits follow it.
    const std::string prefix = "." + name + kTemporaryMarker + std::to_string(::getpid()) + "-";
    // Tries up to 100 names. A taken name (EEXIST) or an interrupted open (EINTR) retries with a
    // new suffix, and any other error throws at once.
    for (int attempt = 0; attempt < 100 && FDescriptor < 0; ++attempt) {
        FTemporaryFile = folder / (prefix + randomSuffix());
        // O_EXCL also refuses a link of that name, so nothing planted is followed.
        FDescriptor =
            ::open(FTemporaryFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
        if (FDescriptor < 0 && errno != EEXIST && errno != EINTR)
            throw systemError("cannot create file", FTemporaryFile, errno);
    }
    if (FDescriptor < 0) throw systemError("cannot create file", FTemporaryFile, EEXIST);
    // The fchown result is ignored, so a writer that may not change the owner goes on with a file
    // it owns itself. The 07777 mask copies the permission and special bits but not the file type.
    if (exists) {
        // The new file takes the place of the old one with its permissions.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            (void)::fchown(FDescriptor, existing.st_uid, existing.st_gid);
        ::fchmod(FDescriptor, existing.st_mode & 07777);
    }
}

// After fail, FTemporaryFile is empty, so nothing is unlinked a second time.
TSafeFileWriter::~TSafeFileWriter() {
    if (FDescriptor >= 0) ::close(FDescriptor);
    if (!FCommitted && !FTemporaryFile.empty()) ::unlink(FTemporaryFile.c_str());
}

// Setting the descriptor to -1 makes later calls raise EBADF instead of touching a closed
// descriptor.
void TSafeFileWriter::fail(const char* what, int error) {
    if (FDescriptor >= 0) ::close(FDescriptor);
    FDescriptor = -1;
    ::unlink(FTemporaryFile.c_str());
    FTemporaryFile.clear();
    throw systemError(what, FFinalTarget, error);
}

// Loops because write may store fewer bytes than asked, and each call is capped at 1 GiB. EINTR
// retries the call, and a call that writes zero bytes is reported as ENOSPC.
void TSafeFileWriter::write(const void* data, size_t size) {
    if (FDescriptor < 0) throw systemError("cannot write file", FFinalTarget, EBADF);
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t put =
            ::write(FDescriptor, bytes + done, std::min<size_t>(size - done, size_t(1) << 30));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) fail("cannot write file", put < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(put);
    }
}

void TSafeFileWriter::write(std::span<const struct iovec> pieces) {
    if (FDescriptor < 0) throw systemError("cannot write file", FFinalTarget, EBADF);
    // Batches of at most IOV_MAX pieces; a short write resumes inside the
    // piece it stopped in.
    constexpr size_t kBatch = 1024; // IOV_MAX on Linux
    struct iovec batch[kBatch];
    size_t next = 0;
    size_t used = 0;
    size_t first = 0;
    while (first < used || next < pieces.size()) {
        if (first == used) {
            first = 0;
            used = 0;
            while (used < kBatch && next < pieces.size()) {
                // Empty pieces are dropped, so a batch with nothing in it ends the loop at the
                // break below.
                if (pieces[next].iov_len != 0) batch[used++] = pieces[next];
                ++next;
            }
            if (used == 0) break;
        }
        const ssize_t put = ::writev(FDescriptor, batch + first, int(used - first));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) fail("cannot write file", put < 0 ? errno : ENOSPC);
        size_t done = size_t(put);
        // Skips the pieces that were written whole, then moves into the partly written one. For
        // pieces of 10 and 20 bytes and 15 bytes written, first moves to the second piece, whose
        // start advances 5 bytes and whose length becomes 15. Only the local copies in batch
        // change, never the caller's pieces.
        while (first < used && done >= batch[first].iov_len) {
            done -= batch[first].iov_len;
            ++first;
        }
        if (first < used) {
            batch[first].iov_base = static_cast<char*>(batch[first].iov_base) + done;
            batch[first].iov_len -= done;
        }
    }
}

int64_t TSafeFileWriter::seek(int64_t offset, int whence) {
    if (FDescriptor < 0) throw systemError("cannot write file", FFinalTarget, EBADF);
    const off_t position = ::lseek(FDescriptor, off_t(offset), whence);
    // A failed seek discards the whole temporary file.
    if (position < 0) fail("cannot write file", errno);
    return int64_t(position);
}

// The file is synced before the rename, so the target name never points at unsynced data. The
// result of close is checked because close can report a write error that was deferred. The
// descriptor is set to -1 before that check so that fail does not close it twice.
void TSafeFileWriter::commit() {
    if (FDescriptor < 0) throw systemError("cannot write file", FFinalTarget, EBADF);
    if (::fsync(FDescriptor) != 0) fail("cannot write file", errno);
    const int closed = ::close(FDescriptor);
    FDescriptor = -1;
    if (closed != 0) fail("cannot write file", errno);
    if (::rename(FTemporaryFile.c_str(), FFinalTarget.c_str()) != 0) fail("cannot replace file", errno);
    // FCommitted is set only after the rename succeeds. From then on the destructor keeps the
    // file, and an error in the folder sync is ignored.
    FCommitted = true;
    syncFolderOf(FFinalTarget);
}

void writeFileSafely(const fs::path& target, std::string_view content, mode_t newFileMode) {
    TSafeFileWriter writer(target, newFileMode);
    writer.write(content.data(), content.size());
    writer.commit();
}

// Catches only filesystem_error and uses the default mode 0666; any other exception reaches the
// caller.
bool writeFileSafely(const fs::path& target, std::span<const uint8_t> bytes, std::string& error) {
    error.clear();
    try {
        TSafeFileWriter writer(target);
        writer.write(bytes.data(), bytes.size());
        writer.commit();
        return true;
    } catch (const fs::filesystem_error& failure) {
        error = failure.code().message();
        return false;
    }
}

bool writeFileSafely(const fs::path& target, std::span<const struct iovec> pieces, std::string& error) {
    error.clear();
    try {
        TSafeFileWriter writer(target);
        writer.write(pieces);
        writer.commit();
        return true;
    } catch (const fs::filesystem_error& failure) {
        error = failure.code().message();
        return false;
    }
}

// An empty target name checks every temporary name in the folder. A failure to list the folder
// ends the loop without an error.
void removeStaleTemporaryFiles(const fs::path& folder, const std::string& targetName) {
    std::error_code error;
    const std::string prefix = targetName.empty() ? std::string() : "." + targetName + kTemporaryMarker;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!prefix.empty() && name.rfind(prefix, 0) != 0) continue;
        const pid_t owner = ownerOfTemporaryName(name);
        if (owner == 0 || owner == ::getpid()) continue;
        // A process that no longer exists cannot finish its write.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        // lstat ensures that a link is removed itself rather than followed, and anything other
        // than a regular file or a link is left alone.
        if (::lstat(it->path().c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
            ::unlink(it->path().c_str());
    }
}

} // namespace qv
