/*
 * Finds a per-user socket path, opens the listening socket, and lets a second start hand a file
 * name to the running instance. The sending side connects, then sends three-byte messages and
 * waits for each one-byte answer. The messages go in a fixed order: a probe, then a begin, one
 * message per UTF-16 unit, and a commit. THandOverReceiver collects the units for one connection
 * and turns them into UTF-8 on commit. Strict UTF-8/UTF-16 conversion on both sides means only a
 * name that converts cleanly both ways is sent or accepted.
 */
#include "platform/apInstanceChannel.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

namespace {

// A folder we may put the socket in: ours, a real folder, closed to others.
bool isPrivateFolder(const fs::path& folder) {
    // lstat, not stat, so a symbolic link to a folder is not taken for the folder itself; mode
    // bits 077 are group and other access.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool fitsSocketAddress(const fs::path& path) {
    // Strictly less, so at least one zeroed byte stays after the path and the address is
    // NUL-terminated.
    return path.native().size() < sizeof(sockaddr_un{}.sun_path);
}

// Copies without a terminator, relying on the zero-initialised struct and on callers having
// checked fitsSocketAddress first.
sockaddr_un socketAddress(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return address;
}

// Owns a descriptor and closes it on scope exit unless release() hands it on, so every early
// return in the callers closes the socket.
class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return FFd; }
    int release() {
        int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};

using TClock = std::chrono::steady_clock;

// Clamped at 0 because a negative poll time-out would wait forever; a passed deadline makes poll
// return at once.
int remainingMs(TClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? int(left) : 0;
}

// True only when one of the requested events is reported; a hang-up or error without them gives
// false. An interrupted poll is retried with the time left recomputed.
bool waitFor(int fd, short events, TClock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, remainingMs(deadline));
        if (r > 0) return (p.revents & events) != 0;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

// Sends one message and waits for its one-byte answer; nothing on failure.
int exchange(int fd, uint8_t kind, uint16_t value, TClock::time_point deadline) {
    // The value goes low byte first, so 0x0141 is sent as kind, 0x41, 0x01.
    const uint8_t message[cHandOverMessageSize] = {kind, uint8_t(value & 0xFF), uint8_t(value >> 8)};
    size_t sent = 0;
    while (sent < sizeof message) {
        if (!waitFor(fd, POLLOUT, deadline)) return -1;
        // MSG_NOSIGNAL makes a peer that already closed yield an error instead of a SIGPIPE that
        // would end this process.
        ssize_t n = ::send(fd, message + sent, sizeof message - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        sent += size_t(n);
    }
    for (;;) {
        if (!waitFor(fd, POLLIN, deadline)) return -1;
        uint8_t answer = 0;
        ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return -1;
        // Any byte is returned as it is (0..255); callers compare it with cHandOverAnswer, and -1
        // stands for a failure or time-out.
        return answer;
    }
}

// The socket is non-blocking, so a connect that cannot finish at once is waited for until the
// deadline; SO_ERROR then tells whether it succeeded.
int connectTo(const fs::path& socketPath, TClock::time_point deadline) {
    if (socketPath.empty() || !fitsSocketAddress(socketPath)) return -1;
    TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return -1;
    sockaddr_un address = socketAddress(socketPath);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) return -1;
        if (!waitFor(fd.get(), POLLOUT, deadline)) return -1;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return -1;
    }
    return fd.release();
}

} // namespace

fs::path getInstanceSocketPath() {
    const std::string name = "quillavine-8.socket";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        fs::path folder(runtime);
        if (folder.is_absolute() && isPrivateFolder(folder) && fitsSocketAddress(folder / name))
            return folder / name;
    }
    // When no usable runtime folder exists, the folder below the temporary folder carries the user
    // id in its name, so each user gets its own.
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    const fs::path folder = base / ("quillavine-socket-" + std::to_string(::getuid()));
    // EEXIST is accepted here because the folder is checked right after, whoever created it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // An existing folder must be ours and closed to others; a foreign one is
    // never used (someone else could listen there).
    if (!isPrivateFolder(folder) || !fitsSocketAddress(folder / name)) return {};
    return folder / name;
}

// Example: the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the four
// bytes F0 9F 98 80. A NUL unit is refused.
bool utf16ToUtf8Strict(const std::u16string& text, std::string& result) {
    result.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c == 0) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size()) return false;
            uint32_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            result += char(c);
        } else if (c < 0x800) {
            result += char(0xC0 | (c >> 6));
            result += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            result += char(0xE0 | (c >> 12));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        } else {
            result += char(0xF0 | (c >> 18));
            result += char(0x80 | ((c >> 12) & 0x3F));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

// Example: E2 82 AC starts as 2, becomes 0x82 and then 0x20AC, which needs no surrogate pair.
bool utf8ToUtf16Strict(const std::string& text, std::u16string& result) {
    result.clear();
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](size_t k) { return uint8_t(text[k]); };
        uint32_t c = byte(i);
        size_t extra = 0;
        uint32_t minimum = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, c &= 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, c &= 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, c &= 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        // For a multi-byte lead, all continuation bytes must lie inside the text; a cut-off
        // sequence gives false.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return false;
            c = (c << 6) | (byte(i + k) & 0x3F);
        }
        // The minimum per length refuses overlong forms (C0 80 decodes to 0, below 0x80); encoded
        // surrogates and values past 0x10FFFF are refused as well.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            result += char16_t(0xD800 + (c >> 10));
            result += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            result += char16_t(c);
        }
        i += extra + 1;
    }
    return true;
}

THandOverReceiver::TResult THandOverReceiver::receive(uint8_t kind, uint16_t value) {
    switch (kind) {
    case cHandOverBegin:
        FName.clear();
        return TResult::trAnswer;
    case cHandOverCharacter:
        // Surrogate pairing is not checked unit by unit; it is checked at commit. The limit lets
        // the 4096th unit in and rejects the next one, matching the sender's size check.
        if (value == 0 || FName.size() >= cMaxHandOverNameLength) return TResult::trReject;
        FName += char16_t(value);
        return TResult::trAnswer;
    case cHandOverCommit: {
        std::string name;
        // A failed conversion leaves FName as it is; the caller closes the connection on trReject.
        if (!utf16ToUtf8Strict(FName, name)) return TResult::trReject;
        FName.clear();
        FComplete = std::move(name);
        return TResult::trNameComplete;
    }
    default:
        return TResult::trReject;
    }
}

std::string THandOverReceiver::takeName() {
    // Leaves FComplete empty, so a second call returns an empty name until another commit.
    return std::exchange(FComplete, {});
}

THandOverResult handOverToRunningInstance(const fs::path& socketPath,
                                          const std::vector<std::string>& parameters, int32_t timeoutMs) {
    // One deadline covers the connect and every exchange, so timeoutMs bounds the whole hand-over
    // and not each message.
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    TFd fd(connectTo(socketPath, deadline));
    if (fd.get() < 0) return THandOverResult::horNoInstance;
    if (exchange(fd.get(), cHandOverBegin, 0, deadline) != cHandOverAnswer)
        return THandOverResult::horNoInstance;
    // A switch such as "-l" is no file name and is not handed over.
    if (parameters.empty() || parameters.front().empty() || parameters.front()[0] == '-')
        return THandOverResult::horHandedOver;
    // A relative name is made absolute and normalised: "a/../b.png" in /work becomes /work/b.png.
    // If the current folder cannot be had, the name is sent unchanged.
    std::string name = parameters.front();
    std::error_code ec;
    if (fs::path(name).is_relative()) {
        fs::path absolute = fs::absolute(name, ec);
        if (!ec) name = absolute.lexically_normal().string();
    }
    std::u16string units;
    if (!utf8ToUtf16Strict(name, units) || units.size() > cMaxHandOverNameLength)
        return THandOverResult::horNameNotSendable;
    // A second begin follows the probe because the receiver clears its collected name on every
    // begin.
    if (exchange(fd.get(), cHandOverBegin, 0, deadline) != cHandOverAnswer) return THandOverResult::horBroken;
    for (char16_t unit : units)
        if (exchange(fd.get(), cHandOverCharacter, uint16_t(unit), deadline) != cHandOverAnswer)
            return THandOverResult::horBroken;
    if (exchange(fd.get(), cHandOverCommit, 0, deadline) != cHandOverAnswer)
        return THandOverResult::horBroken;
    return THandOverResult::horHandedOver;
}

bool isPeerSameUser(int socketFd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED gives the credentials of the connected peer; a short result is treated as not
    // the same user.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return length == sizeof credentials && credentials.uid == ::getuid();
}

int openInstanceListenSocket(const fs::path& socketPath, std::string& error) {
    if (socketPath.empty() || !fitsSocketAddress(socketPath)) {
        error = "no private folder for the instance socket";
        return -1;
    }
    TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        error = std::strerror(errno);
        return -1;
    }
    sockaddr_un address = socketAddress(socketPath);
    // The mask is set before bind so the socket file is created without group or other access; it
    // is restored on every path before returning.
    const mode_t oldMask = ::umask(077);
    int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (bound != 0 && errno == EADDRINUSE) {
        // Someone listening there is a running instance; a socket file
        // nobody answers on is left over from one that ended abnormally.
        struct stat st {};
        // A short probe tells a live instance from a leftover file. If the probe connects, the
        // descriptor is closed as the block ends.
        TFd probe(connectTo(socketPath, TClock::now() + std::chrono::milliseconds(500)));
        // Only a socket file of our own user is unlinked, never a regular file or someone else's
        // socket.
        if (probe.get() < 0 && ::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
            st.st_uid == ::getuid()) {
            ::unlink(socketPath.c_str());
            bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            // The probe's own calls may have changed errno, so the bind error is set again for the
            // error text.
            errno = EADDRINUSE;
        }
    }
    // Taken before umask and chmod so the error text describes the bind.
    const int bindError = errno;
    ::umask(oldMask);
    if (bound != 0) {
        error = std::strerror(bindError);
        return -1;
    }
    ::chmod(socketPath.c_str(), 0600);
    if (::listen(fd.get(), 8) != 0) {
        error = std::strerror(errno);
        ::unlink(socketPath.c_str());
        return -1;
    }
    return fd.release();
}

} // namespace qv
