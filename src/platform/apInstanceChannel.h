#pragma once

// The channel between two running copies of the program: a second start
// hands its file to the running one over a local socket that only the same
// user can reach. Each message is three bytes (kind, then a 16-bit value,
// low byte first), and the receiver answers each accepted message with one
// byte, 255:
//   kind 0  probe, "are you there"; also starts a new file name
//   kind 1  one UTF-16 code unit of the file name
//   kind 2  the name is complete
// Anything else is garbage: the receiver closes the connection without an
// answer and drops what it collected.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

inline constexpr uint8_t cHandOverBegin = 0;
inline constexpr uint8_t cHandOverCharacter = 1;
inline constexpr uint8_t cHandOverCommit = 2;
inline constexpr uint8_t cHandOverAnswer = 255;
inline constexpr size_t cHandOverMessageSize = 3;
// The longest name accepted, in UTF-16 code units (a Linux path has at most
// 4095 bytes, which never needs more code units than that).
inline constexpr size_t cMaxHandOverNameLength = 4096;

// The socket of this user's running instance: in $XDG_RUNTIME_DIR when that
// is a private folder of this user, else in a private folder of this user
// below the system's temporary folder (created with mode 0700). The folder
// is checked (owned by us, no access for others, not a link); when no such
// folder can be had, the result is empty and no hand-over takes place.
std::filesystem::path getInstanceSocketPath();

// The collecting side of one connection.
class THandOverReceiver {
public:
    enum class TResult {
        trAnswer,       // answer 255 and go on
        trNameComplete, // answer 255; takeName() holds the received name
        trReject        // garbage: close the connection without an answer
    };

    TResult receive(uint8_t kind, uint16_t value);
    // The completed name as UTF-8; empty when nothing was completed.
    std::string takeName();

private:
    std::u16string FName;
    std::string FComplete;
};

// UTF-16 to UTF-8; false for an unpaired surrogate or a NUL code unit.
bool utf16ToUtf8Strict(const std::u16string& text, std::string& result);
// UTF-8 to UTF-16; false for malformed UTF-8.
bool utf8ToUtf16Strict(const std::string& text, std::u16string& result);

// What a second start's attempt to hand its file over came to.
enum class THandOverResult {
    horNoInstance, // nobody answered the probe: start normally
    horHandedOver, // the running instance has the name (or, without a file, was told to come to the front)
    horNameNotSendable, // the name is not UTF-8 or longer than the channel takes: nothing was sent
    horBroken           // the running instance stopped answering in the middle of the name
};

// The sending side (a second start). Connects to the socket; when the
// running instance answers the probe with 255, it is told the first
// parameter (made absolute against the current folder, so the receiver need
// not know ours). Without parameters only the probe is sent. No answer
// within the time-out, a refused connection or any other answer to the
// probe gives horNoInstance and the caller starts normally. A name that
// cannot be sent, or a hand-over that breaks off, is reported as such so
// that the second start can say so instead of ending as if it had worked.
THandOverResult handOverToRunningInstance(const std::filesystem::path& socketPath,
                                          const std::vector<std::string>& parameters,
                                          int32_t timeoutMs = 3000);

// The listening side: binds the socket with access for this user only. A
// socket file that nobody listens on any more (a crashed instance) is
// replaced. The result is the listening descriptor, or -1 with an error text.
int openInstanceListenSocket(const std::filesystem::path& socketPath, std::string& error);
// Whether the process at the other end of a connected local socket runs
// under our own user id.
bool isPeerSameUser(int socketFd);

} // namespace qv
