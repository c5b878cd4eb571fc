/*
 * Tests the single-instance channel. THandOverReceiver turns begin, character and commit messages
 * carrying UTF-16 code units into a UTF-8 name, and the strict UTF-8/UTF-16 converters are checked
 * directly. Other tests check where the listening socket lives and its permissions. The sending
 * side, handOverToRunningInstance, is checked against TFakeInstance, a thread that accepts one
 * connection, records each cHandOverMessageSize-byte message and answers it with one chosen byte.
 * A message is a kind byte followed by a 16-bit value, low byte first.
 */
#include "platform/apInstanceChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

using TResult = THandOverReceiver::TResult;

// Feeds a name the way a second start sends it and returns the result of the commit.
TResult sendName(THandOverReceiver& receiver, const std::u16string& units) {
    // The begin message must be answered before any character counts.
    EXPECT_EQ(receiver.receive(cHandOverBegin, 0), TResult::trAnswer);
    for (char16_t unit : units) {
        TResult result = receiver.receive(cHandOverCharacter, uint16_t(unit));
        // The first result other than trAnswer, such as trReject, ends the feed and is returned
        // instead of the commit's result.
        if (result != TResult::trAnswer) return result;
    }
    return receiver.receive(cHandOverCommit, 0);
}

// One message as the running instance saw it.
struct TMessage {
    uint8_t kind;
    // Rebuilt from the two bytes after the kind, low byte first.
    uint16_t value;
};

// A stand-in for the running instance: accepts one connection, answers every
// message with `answer` and records what came.
class TFakeInstance {
public:
    // The socket opens before the thread starts, so a sender can connect as soon as the
    // constructor returns.
    TFakeInstance(const fs::path& socketPath, uint8_t answer) : FAnswer(answer) {
        std::string error;
        FListenFd = openInstanceListenSocket(socketPath, error);
        EXPECT_GE(FListenFd, 0) << error;
        FThread = std::thread([this] { serve(); });
    }
    // Stopping and joining before closing the listen descriptor keeps serve from polling a closed
    // descriptor.
    ~TFakeInstance() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        if (FListenFd >= 0) ::close(FListenFd);
    }
    // Joining first means the vector is no longer being written when it is returned; serve sees
    // FStop within one 20 ms poll.
    std::vector<TMessage> messages() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        return FMessages;
    }

private:
    void serve() {
        int fd = -1;
        // Polling in 20 ms steps lets FStop end the wait even when nobody connects; only the first
        // accepted connection is served.
        while (!FStop && fd < 0) {
            pollfd p{FListenFd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) fd = ::accept(FListenFd, nullptr, nullptr);
        }
        if (fd < 0) return;
        uint8_t message[cHandOverMessageSize];
        size_t have = 0;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // A timeout ends the loop only once a stop was asked for, so messages still in transit
            // are read while FStop is false.
            if (::poll(&p, 1, 20) <= 0) {
                if (FStop) break;
                continue;
            }
            // recv may return part of a message, so have counts the bytes gathered until all
            // cHandOverMessageSize are in.
            ssize_t n = ::recv(fd, message + have, sizeof message - have, 0);
            // Zero means the sender closed and a negative value is an error; both end serving.
            if (n <= 0) break;
            have += size_t(n);
            if (have < sizeof message) continue;
            have = 0;
            // For example, the bytes {kind, 0x2F, 0x00} give the value 0x002F. MSG_NOSIGNAL on the
            // reply keeps a closed peer from raising SIGPIPE in the test process.
            FMessages.push_back({message[0], uint16_t(message[1] | (message[2] << 8))});
            ::send(fd, &FAnswer, 1, MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    uint8_t FAnswer;
    int FListenFd = -1;
    // Atomic because the main thread sets it while serve reads it.
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::vector<TMessage> FMessages;
};

class TInstanceChannelTest : public qvtest::TScratchFolderTest {
protected:
    TInstanceChannelTest() : TScratchFolderTest("qv_channel") {}
    // Restricts the scratch folder to its owner, because the runtime-folder test needs a folder
    // that others cannot enter.
    void SetUp() override { ::chmod(FFolder.c_str(), 0700); }
    fs::path socketPath() const { return FFolder / "instance.socket"; }
};

} // namespace

TEST(THandOverReceiver, collectsANameAndAnswersEveryMessage) {
    THandOverReceiver receiver;
    EXPECT_EQ(sendName(receiver, u"/home/a/b.png"), TResult::trNameComplete);
    EXPECT_EQ(receiver.takeName(), "/home/a/b.png");
    // takeName empties the receiver, so a second call gives nothing.
    EXPECT_EQ(receiver.takeName(), "");
}

TEST(THandOverReceiver, aNewProbeStartsTheNameAgain) {
    THandOverReceiver receiver;
    receiver.receive(cHandOverBegin, 0);
    receiver.receive(cHandOverCharacter, u'x');
    // The second begin inside sendName drops the half-sent "x", so only "/y" remains.
    EXPECT_EQ(sendName(receiver, u"/y"), TResult::trNameComplete);
    EXPECT_EQ(receiver.takeName(), "/y");
}

TEST(THandOverReceiver, keepsCharactersBeyondTheBasicPlane) {
    THandOverReceiver receiver;
    const std::u16string name = u"/t/\u00e4\u6f22\U0001F600.png";
    EXPECT_EQ(sendName(receiver, name), TResult::trNameComplete);
    // The expected bytes are the UTF-8 form of the same three non-ASCII characters, the last of
    // which came in as a surrogate pair.
    EXPECT_EQ(receiver.takeName(), "/t/\xc3\xa4\xe6\xbc\xa2\xf0\x9f\x98\x80.png");
}

TEST(THandOverReceiver, rejectsGarbage) {
    struct TCase {
        const char* what;
        std::u16string units;
    };
    const TCase cases[] = {
        {"a NUL code unit", std::u16string(u"/a") + char16_t(0) + u"b"},
        {"a lone high surrogate", std::u16string(u"/a") + char16_t(0xD800)},
        {"a lone low surrogate", std::u16string(u"/a") + char16_t(0xDC00) + u"b"},
        {"a high surrogate before a normal unit", std::u16string(u"/a") + char16_t(0xD801) + u"b"},
    };
    for (const TCase& c : cases) {
        THandOverReceiver receiver;
        EXPECT_EQ(sendName(receiver, c.units), TResult::trReject) << c.what;
        // A rejected name leaves nothing to take.
        EXPECT_EQ(receiver.takeName(), "") << c.what;
    }
    // Every kind byte from 3 to 255 is refused, even as the first message.
    for (unsigned kind = 3; kind < 256; ++kind) {
        THandOverReceiver receiver;
        EXPECT_EQ(receiver.receive(uint8_t(kind), 0), TResult::trReject) << kind;
    }
}

TEST(THandOverReceiver, capsTheNameLength) {
    THandOverReceiver receiver;
    // Exactly cMaxHandOverNameLength units still complete; one unit more is rejected and leaves no
    // name behind.
    EXPECT_EQ(sendName(receiver, std::u16string(cMaxHandOverNameLength, u'a')), TResult::trNameComplete);
    EXPECT_EQ(receiver.takeName().size(), cMaxHandOverNameLength);
    EXPECT_EQ(sendName(receiver, std::u16string(cMaxHandOverNameLength + 1, u'a')), TResult::trReject);
    EXPECT_EQ(receiver.takeName(), "");
}

TEST(InstanceChannelText, utf8AndUtf16RoundTripOverRandomText) {
    std::mt19937 random(7);
    // One draw in four picks a code point above the basic plane. bmp starts at 1, so no NUL unit
    // is produced.
    std::uniform_int_distribution<uint32_t> plane(0, 3), bmp(1, 0xFFFF), astral(0x10000, 0x10FFFF);
    for (int round = 0; round < 500; ++round) {
        std::u16string units;
        std::u32string points;
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i) {
            uint32_t c = plane(random) == 0 ? astral(random) : bmp(random);
            // Surrogate values are not characters on their own, so they become 'x'.
            if (c >= 0xD800 && c <= 0xDFFF) c = 'x';
            points += char32_t(c);
            if (c >= 0x10000) {
                // For example, 0x1F600 minus 0x10000 is 0xF600, which gives the high unit 0xD800 +
                // 0x3D = 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
                units += char16_t(0xD800 + ((c - 0x10000) >> 10));
                units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                units += char16_t(c);
            }
        }
        std::string utf8;
        ASSERT_TRUE(utf16ToUtf8Strict(units, utf8));
        std::u16string back;
        ASSERT_TRUE(utf8ToUtf16Strict(utf8, back));
        EXPECT_EQ(back, units);
    }
}

TEST(InstanceChannelText, rejectsMalformedUtf8) {
    std::u16string out;
    // Each byte string is malformed UTF-8 in a different way, and every one must be refused.
    for (const std::string& bad :
         {std::string("\xC3"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80"),
          std::string("\xF8\x88\x80\x80\x80"), std::string("a\x80"), std::string("\xF4\x90\x80\x80")})
        EXPECT_FALSE(utf8ToUtf16Strict(bad, out)) << bad;
}

TEST_F(TInstanceChannelTest, socketLivesInAPrivateRuntimeFolderOnly) {
    // While the folder has mode 0700 from SetUp, the socket goes directly inside XDG_RUNTIME_DIR.
    qvtest::TScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", FFolder.string());
    EXPECT_EQ(getInstanceSocketPath(), FFolder / "quillavine-8.socket");
    // A runtime folder that others can enter is not used.
    ::chmod(FFolder.c_str(), 0755);
    const fs::path fallback = getInstanceSocketPath();
    // Once group and others may enter the folder, the path moves elsewhere.
    EXPECT_NE(fallback.parent_path(), FFolder);
    // A fallback may be empty. If it is not, its folder must be owned by the current user and
    // closed to everyone else.
    if (!fallback.empty()) {
        struct stat st {};
        ASSERT_EQ(::lstat(fallback.parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }
}

TEST_F(TInstanceChannelTest, listeningSocketIsClosedToOthers) {
    std::string error;
    const int fd = openInstanceListenSocket(socketPath(), error);
    ASSERT_GE(fd, 0) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(socketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The socket file has no group or other permission bits.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // A second instance cannot listen while the first does.
    std::string second;
    // While one listener holds the path, a second open fails and fills in the error text.
    EXPECT_LT(openInstanceListenSocket(socketPath(), second), 0);
    EXPECT_FALSE(second.empty());
    ::close(fd);
    // A socket left by an instance that ended is taken over.
    const int again = openInstanceListenSocket(socketPath(), error);
    // After the first descriptor is closed, opening the same path again must succeed.
    EXPECT_GE(again, 0) << error;
    if (again >= 0) ::close(again);
}

TEST_F(TInstanceChannelTest, sendsProbeThenTheAbsoluteNameCharByCharThenCommit) {
    TFakeInstance instance(socketPath(), cHandOverAnswer);
    const fs::path previous = fs::current_path();
    // The relative name is resolved against the current folder, so the call runs from the scratch
    // folder and the previous folder is restored straight after.
    fs::current_path(FFolder);
    const THandOverResult handedOver =
        handOverToRunningInstance(socketPath(), {"pic12345.png", "ignored.png"});
    fs::current_path(previous);
    EXPECT_EQ(handedOver, THandOverResult::horHandedOver);
    const std::vector<TMessage> messages = instance.messages();
    // Canonical, so any links in the scratch path are resolved before the names are compared.
    const std::string expected = (fs::canonical(FFolder) / "pic12345.png").string();
    // There are two begins, one character message per unit of this ASCII path, and one commit; a
    // 20-character path would give 23 messages.
    ASSERT_EQ(messages.size(), 2 + expected.size() + 1);
    EXPECT_EQ(messages[0].kind, cHandOverBegin);
    // The first begin is the probe. The name starts with a second begin only after the probe is
    // answered with cHandOverAnswer.
    EXPECT_EQ(messages[1].kind, cHandOverBegin);
    std::string received;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[2 + i].kind, cHandOverCharacter);
        received += char(messages[2 + i].value);
    }
    EXPECT_EQ(received, expected);
    EXPECT_EQ(messages.back().kind, cHandOverCommit);
}

TEST_F(TInstanceChannelTest, withoutAFileOnlyTheProbeIsSent) {
    for (const std::vector<std::string>& parameters :
         {std::vector<std::string>{}, std::vector<std::string>{"-l", "x.png"}}) {
        TFakeInstance instance(socketPath(), cHandOverAnswer);
        EXPECT_EQ(handOverToRunningInstance(socketPath(), parameters), THandOverResult::horHandedOver);
        const std::vector<TMessage> messages = instance.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, cHandOverBegin);
    }
}

TEST_F(TInstanceChannelTest, anyOtherAnswerOrNoInstanceMeansAStartOfItsOwn) {
    // Both with no listener at the path and with an empty path, the caller must start on its own.
    EXPECT_EQ(handOverToRunningInstance(socketPath(), {"/a.png"}, 500), THandOverResult::horNoInstance);
    EXPECT_EQ(handOverToRunningInstance({}, {"/a.png"}, 500), THandOverResult::horNoInstance);
    // This listener answers 0 instead of cHandOverAnswer.
    TFakeInstance instance(socketPath(), 0);
    EXPECT_EQ(handOverToRunningInstance(socketPath(), {"/a.png"}, 500), THandOverResult::horNoInstance);
    // Only the probe went out: the name follows only after an answer of 255.
    EXPECT_EQ(instance.messages().size(), 1u);
}

// A name the channel cannot carry is never sent and never passes as handed
// over: the second start learns that it failed.
TEST_F(TInstanceChannelTest, aNameThatCannotBeSentIsReportedNotDropped) {
    const std::string invalidUtf8 = std::string("/pictures/caf") + char(0xE9) + ".png";
    // With the leading slash this name is one unit over the limit.
    const std::string tooLong = "/" + std::string(cMaxHandOverNameLength, 'n');
    for (const std::string& name : {invalidUtf8, tooLong}) {
        TFakeInstance instance(socketPath(), cHandOverAnswer);
        EXPECT_EQ(handOverToRunningInstance(socketPath(), {name}), THandOverResult::horNameNotSendable);
        // Only the probe went out.
        EXPECT_EQ(instance.messages().size(), 1u);
    }
    // The longest name that fits still goes through.
    TFakeInstance instance(socketPath(), cHandOverAnswer);
    // The leading slash brings this name to exactly cMaxHandOverNameLength units, so 2 + length +
    // 1 messages are expected.
    const std::string longest = "/" + std::string(cMaxHandOverNameLength - 1, 'n');
    EXPECT_EQ(handOverToRunningInstance(socketPath(), {longest}), THandOverResult::horHandedOver);
    EXPECT_EQ(instance.messages().size(), 2 + longest.size() + 1);
}
