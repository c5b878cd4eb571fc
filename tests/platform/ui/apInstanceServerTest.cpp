/*
 * Tests TInstanceServer, which listens on a Unix socket and lets a peer hand over a name one
 * message at a time. Each message is three bytes: a kind, then a 16-bit value with the low byte
 * first. Peers run on threads with raw sockets, while the main thread spins a Qt event loop so the
 * server can work. The tests check the names passed to the name handler, the probe count and the
 * answer bytes, and check that bad input or too many peers end the connection.
 */
#include "platform/ui/apInstanceServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/apInstanceChannel.h"
#include "support/qvScratchFolderTest.h"

using namespace qv;

namespace {

// Runs a real event loop (one that blocks) until the condition holds.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 3000) {
    // Checks the condition, then runs a fresh event loop for 5 ms so queued socket events are
    // handled. It returns false once the deadline passes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

int connectTo(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than sun_path, so the zero-initialised address keeps a
    // terminating NUL.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Returns -1 on failure so that callers can count refused peers.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL makes a send to a closed socket fail instead of raising SIGPIPE.
void sendBytes(int fd, const std::vector<uint8_t>& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::vector<uint8_t> message(uint8_t kind, uint16_t value = 0) {
    // Low byte first, so message(k, 0xD800) gives {k, 0x00, 0xD8}.
    return {kind, uint8_t(value & 0xFF), uint8_t(value >> 8)};
}

// Whether the server closed the connection (end of stream) within the time;
// answers that arrive meanwhile are counted.
bool closedByServer(int fd, int& answers, int timeoutMs = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        uint8_t buffer[64];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
        answers += int(n);
    }
    return false;
}

class TInstanceServerTest : public qvtest::TScratchFolderTest {
protected:
    TInstanceServerTest() : TScratchFolderTest("qv_server") {}
    void SetUp() override {
        ::chmod(FFolder.c_str(), 0700);
        std::string error;
        ASSERT_TRUE(FServer.listen(FFolder / "s", error)) << error;
        FServer.setNameHandler([this](const std::string& name) { FNames.push_back(name); });
        FServer.setProbeHandler([this] { ++FProbes; });
    }
    TInstanceServer FServer;
    std::vector<std::string> FNames;
    int FProbes = 0;
};

} // namespace

TEST_F(TInstanceServerTest, collectsANameSentInPiecesAndAnswersEveryMessage) {
    std::atomic<int> answers{0};
    std::thread peer([&] {
        int fd = connectTo(FFolder / "s");
        // Begin, one character message for each of the six characters of "/n.png", and a commit
        // make 8 messages.
        std::vector<uint8_t> bytes = message(cHandOverBegin);
        for (char c : std::string("/n.png")) {
            const std::vector<uint8_t> m = message(cHandOverCharacter, uint8_t(c));
            bytes.insert(bytes.end(), m.begin(), m.end());
        }
        const std::vector<uint8_t> commit = message(cHandOverCommit);
        bytes.insert(bytes.end(), commit.begin(), commit.end());
        // One byte at a time: messages may arrive split.
        for (uint8_t b : bytes) {
            sendBytes(fd, {b});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        int got = 0;
        // The loop waits for 8 answer bytes, one for each message sent.
        while (got < 8) {
            uint8_t a[8];
            ssize_t n = ::recv(fd, a, sizeof a, 0);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i)
                if (a[i] == cHandOverAnswer) ++got;
        }
        answers = got;
        ::close(fd);
    });
    EXPECT_TRUE(spinUntil([&] { return !FNames.empty(); }));
    peer.join();
    EXPECT_EQ(FNames, std::vector<std::string>{"/n.png"});
    EXPECT_EQ(answers, 8);
    // A single hand-over causes exactly one probe.
    EXPECT_EQ(FProbes, 1);
}

TEST_F(TInstanceServerTest, garbageAndOverlongNamesEndTheConnectionWithoutAName) {
    std::vector<std::vector<uint8_t>> attacks;
    // Kind 9 is not a known message kind.
    attacks.push_back(message(9));
    {
        std::vector<uint8_t> tooLong = message(cHandOverBegin);
        // The loop runs while i <= cMaxHandOverNameLength, which sends one character more than the
        // limit allows.
        for (size_t i = 0; i <= cMaxHandOverNameLength; ++i) {
            const std::vector<uint8_t> m = message(cHandOverCharacter, 'a');
            tooLong.insert(tooLong.end(), m.begin(), m.end());
        }
        const std::vector<uint8_t> commit = message(cHandOverCommit);
        tooLong.insert(tooLong.end(), commit.begin(), commit.end());
        attacks.push_back(tooLong);
    }
    {
        std::vector<uint8_t> surrogate = message(cHandOverBegin);
        // 0xD800 is a lone UTF-16 high surrogate, which cannot form a valid name.
        const std::vector<uint8_t> high = message(cHandOverCharacter, 0xD800),
                                   commit = message(cHandOverCommit);
        surrogate.insert(surrogate.end(), high.begin(), high.end());
        surrogate.insert(surrogate.end(), commit.begin(), commit.end());
        attacks.push_back(surrogate);
    }
    for (const std::vector<uint8_t>& attack : attacks) {
        std::atomic<bool> closed{false};
        std::thread peer([&] {
            int fd = connectTo(FFolder / "s");
            sendBytes(fd, attack);
            int answers = 0;
            closed = closedByServer(fd, answers);
            ::close(fd);
        });
        // The main thread must keep the event loop running so the server reads the input and
        // closes the connection.
        spinUntil([&] { return closed.load(); });
        peer.join();
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(FNames.empty());
}

TEST_F(TInstanceServerTest, namesOfTwoPeersDoNotMix) {
    // Messages from two connections are interleaved, and each connection's characters must end up
    // in its own name.
    std::thread peers([&] {
        int a = connectTo(FFolder / "s");
        int b = connectTo(FFolder / "s");
        sendBytes(a, message(cHandOverBegin));
        sendBytes(b, message(cHandOverBegin));
        for (int i = 0; i < 3; ++i) {
            sendBytes(a, message(cHandOverCharacter, 'a'));
            sendBytes(b, message(cHandOverCharacter, 'b'));
        }
        sendBytes(a, message(cHandOverCommit));
        sendBytes(b, message(cHandOverCommit));
        // Keeps both sockets open until the server has had time to read the commits.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(a);
        ::close(b);
    });
    EXPECT_TRUE(spinUntil([&] { return FNames.size() == 2; }));
    peers.join();
    std::sort(FNames.begin(), FNames.end());
    EXPECT_EQ(FNames, (std::vector<std::string>{"aaa", "bbb"}));
}

TEST_F(TInstanceServerTest, servesOnlyAFewPeersAtOnce) {
    std::atomic<int> refused{-1};
    std::thread peers([&] {
        std::vector<int> fds;
        // Opens three more connections than cMaxPeers allows at once.
        for (int i = 0; i < TInstanceServer::cMaxPeers + 3; ++i)
            fds.push_back(connectTo(FFolder / "s"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int count = 0;
        for (int fd : fds) {
            int answers = 0;
            // A peer counts as refused if it could not connect or if the server closed it. Served
            // peers stay open, so the short 50 ms wait simply runs out for them.
            if (fd < 0 || closedByServer(fd, answers, 50)) ++count;
            if (fd >= 0) ::close(fd);
        }
        refused = count;
    });
    spinUntil([&] { return refused >= 0; }, 5000);
    peers.join();
    // Exactly the three connections over the limit must be refused.
    EXPECT_EQ(refused, 3);
}
