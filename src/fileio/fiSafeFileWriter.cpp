/*
 * Replaces a file as one step: any chain of symbolic links is followed to the real target, a
 * uniquely named hidden file is created beside it, given the target's permission bits or the umask
 * defaults, filled with every byte, synced and renamed over the target, and the folder is then
 * synced. Each failure before the rename removes the hidden file and puts the system's reason text
 * in error.
 */
#include "fileio/fiSafeFileWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qv {

namespace fs = std::filesystem;

bool writeFileSafely(const std::string& fileName, std::span<const uint8_t> bytes, std::string& error) {
    error.clear();
    // A link is written through: the new file replaces the file it names.
    fs::path target = fileName;
    std::error_code ec;
    // At most 40 hops, so a link loop ends; a relative link is taken from the link's own folder,
    // so "/a/b/link" naming "c" becomes "/a/b/c".
    for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // The hidden file sits in the target's folder, so the rename stays on one file system;
    // "/a/pic.sel" gives "/a/.pic.sel.XXXXXX".
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkostemp rewrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    auto fail = [&](int code) {
        error = std::strerror(code);
        ::close(fd);
        ::unlink(name.data());
        return false;
    };
    // Keep the permissions of the file that is replaced; a new file gets the
    // usual ones (mkostemp makes it private).
    struct stat st {};
    // The umask can only be read by setting it, so the old mask is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as ENOSPC, so the loop cannot spin forever.
        if (put <= 0) return fail(put < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(put);
    }
    if (::fsync(fd) != 0) return fail(errno);
    // Close can report a delayed write error; the descriptor is gone then, so only the hidden file
    // is removed.
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        ::unlink(name.data());
        return false;
    }
    if (::rename(name.data(), target.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(name.data());
        return false;
    }
    // Syncing the folder makes the rename itself last; the new file is already in place, so a
    // failure here is ignored.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace qv
