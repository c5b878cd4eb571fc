/*
 * Serves the hand-over socket on the Qt event loop. listen opens the socket and a notifier whose
 * activations call acceptPeers, which admits connections of the same user up to cMaxPeers and
 * gives each a read notifier and a single-shot idle timer. readPeer assembles fixed-size messages
 * for each peer, passes kind and value to that peer's THandOverReceiver, answers each accepted
 * message with one byte and then calls the probe or name handler. Peers live in FPeers keyed by
 * descriptor; erasing one destroys its TPeer, which closes the descriptor and retires its notifier
 * and timer.
 */
#include "platform/ui/apInstanceServer.h"

#include "platform/apInstanceChannel.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>

#include <sys/socket.h>
#include <unistd.h>

namespace qv {

// State of one connection. Its destructor is where the descriptor is closed, so dropping a peer
// means erasing it from FPeers.
struct TInstanceServer::TPeer {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer* idleTimer = nullptr;
    THandOverReceiver receiver;
    // Bytes of the message being assembled. pendingSize counts them and goes back to 0 after each
    // full message, so a message may arrive split over several reads.
    uint8_t pending[cHandOverMessageSize] = {};
    size_t pendingSize = 0;

    ~TPeer() {
        if (notifier) {
            notifier->setEnabled(false);
            // deleteLater rather than delete, because a peer can be destroyed from inside this
            // notifier's or its timer's own signal.
            notifier->deleteLater();
        }
        if (idleTimer) {
            idleTimer->stop();
            idleTimer->deleteLater();
        }
        if (fd >= 0) ::close(fd);
    }
};

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent) {}

TInstanceServer::~TInstanceServer() {
    close();
}

bool TInstanceServer::listen(const std::filesystem::path& socketPath, std::string& error) {
    // A second listen first drops the old peers and removes the old socket file.
    close();
    FListenFd = openInstanceListenSocket(socketPath, error);
    if (FListenFd < 0) return false;
    FSocketPath = socketPath;
    FListenNotifier = new QSocketNotifier(FListenFd, QSocketNotifier::Read, this);
    connect(FListenNotifier, &QSocketNotifier::activated, this, [this] { acceptPeers(); });
    return true;
}

void TInstanceServer::close() {
    FPeers.clear();
    if (FListenNotifier) {
        FListenNotifier->setEnabled(false);
        FListenNotifier->deleteLater();
        FListenNotifier = nullptr;
    }
    if (FListenFd >= 0) {
        ::close(FListenFd);
        FListenFd = -1;
        // Only our own socket is removed: a later instance may listen there.
        std::error_code ignored;
        std::filesystem::remove(FSocketPath, ignored);
    }
}

void TInstanceServer::acceptPeers() {
    for (;;) {
        // Loops until accept4 fails, so one activation takes every waiting connection. Peers are
        // non-blocking, so recv in readPeer never stalls the event loop.
        int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // A connection from another user, or a ninth one while cMaxPeers are served, is closed at
        // once.
        if (!isPeerSameUser(fd) || int(FPeers.size()) >= cMaxPeers) {
            ::close(fd);
            continue;
        }
        auto peer = std::make_unique<TPeer>();
        peer->fd = fd;
        peer->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // The lambdas capture the descriptor, not the peer. readPeer and dropPeer look it up and
        // do nothing once it is gone.
        connect(peer->notifier, &QSocketNotifier::activated, this, [this, fd] { readPeer(fd); });
        peer->idleTimer = new QTimer(this);
        peer->idleTimer->setSingleShot(true);
        connect(peer->idleTimer, &QTimer::timeout, this, [this, fd] { dropPeer(fd); });
        peer->idleTimer->start(cPeerIdleTimeoutMs);
        FPeers[fd] = std::move(peer);
    }
}

void TInstanceServer::dropPeer(int fd) {
    FPeers.erase(fd);
}

void TInstanceServer::readPeer(int fd) {
    auto it = FPeers.find(fd);
    if (it == FPeers.end()) return;
    TPeer& peer = *it->second;
    uint8_t buffer[256];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // EAGAIN or EINTR means nothing to read yet. Any other error, or 0 (the peer closed), drops
    // the peer.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        dropPeer(fd);
        return;
    }
    // Any received data restarts the idle timeout.
    peer.idleTimer->start(cPeerIdleTimeoutMs);
    for (ssize_t i = 0; i < n; ++i) {
        peer.pending[peer.pendingSize++] = buffer[i];
        if (peer.pendingSize < cHandOverMessageSize) continue;
        peer.pendingSize = 0;
        const uint8_t kind = peer.pending[0];
        // The value is little-endian: bytes 0x41 and 0x00 give 0x0041.
        const uint16_t value = uint16_t(peer.pending[1] | (peer.pending[2] << 8));
        const THandOverReceiver::TResult result = peer.receiver.receive(kind, value);
        if (result == THandOverReceiver::TResult::trReject) {
            dropPeer(fd);
            return;
        }
        const uint8_t answer = cHandOverAnswer;
        // The one-byte answer goes out before the handlers run; a failed send drops the peer.
        if (::send(fd, &answer, 1, MSG_NOSIGNAL) != 1) {
            dropPeer(fd);
            return;
        }
        if (kind == cHandOverBegin && FProbeHandler) FProbeHandler();
        if (result == THandOverReceiver::TResult::trNameComplete && FNameHandler) {
            const std::string name = peer.receiver.takeName();
            FNameHandler(name);
        }
        // A handler may have closed the server.
        if (FPeers.find(fd) == FPeers.end()) return;
    }
}

} // namespace qv
