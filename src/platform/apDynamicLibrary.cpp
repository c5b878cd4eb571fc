#include "platform/apDynamicLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace {

// The owner and mode rules shared by library files and their folders.
bool isTrustedStat(const struct stat& st, std::string& error) {
    const uid_t user = ::geteuid();
    if (st.st_uid != user && st.st_uid != 0) {
        error = "not owned by the user or root";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = "writable by other users";
        return false;
    }
    return true;
}

} // namespace

bool isTrustedFolder(const fs::path& folder, std::string& error) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "not a folder";
        return false;
    }
    return isTrustedStat(st, error);
}

fs::path realExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.is_absolute()) return {};
    return exe.parent_path();
}

TDynamicLibrary::~TDynamicLibrary() {
    if (FHandle != nullptr) ::dlclose(FHandle);
}

std::unique_ptr<TDynamicLibrary> TDynamicLibrary::loadTrusted(const fs::path& path, std::string& error,
                                                              bool& untrusted) {
    error.clear();
    untrusted = false;
    std::string reason;
    if (!isTrustedFolder(path.parent_path(), reason)) {
        error = "folder " + reason;
        untrusted = true;
        return nullptr;
    }
    // No symbolic link is followed, and a pipe or device never blocks the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int openError = errno;
        error = openError == ELOOP ? "a symbolic link" : std::strerror(openError);
        untrusted = openError == ELOOP;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    if (!isTrustedStat(st, reason)) {
        error = "file " + reason;
        untrusted = true;
        ::close(fd);
        return nullptr;
    }
    // Loaded by its path: the loader tells libraries apart by their files.
    // Only the user or root may change the folder, and a file that was
    // swapped all the same between the checks and the load is refused.
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = ::dlerror();
        error = text != nullptr ? text : "dlopen failed";
        ::close(fd);
        return nullptr;
    }
    struct stat loaded {};
    const bool same =
        ::stat(path.c_str(), &loaded) == 0 && loaded.st_dev == st.st_dev && loaded.st_ino == st.st_ino;
    ::close(fd);
    if (!same) {
        ::dlclose(handle);
        error = "file changed while it was loaded";
        untrusted = true;
        return nullptr;
    }
    return std::unique_ptr<TDynamicLibrary>(new TDynamicLibrary(handle, path));
}

void* TDynamicLibrary::getSymbol(const char* name) const {
    if (FHandle == nullptr || name == nullptr) return nullptr;
    return ::dlsym(FHandle, name);
}

} // namespace qv
