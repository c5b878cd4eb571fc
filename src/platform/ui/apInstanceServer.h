#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace qv {

class THandOverReceiver;

// The running instance's end of the hand-over channel: listens on the
// per-user socket, accepts connections of our own user only, answers the
// probe and collects file names one UTF-16 code unit per message. A peer
// that sends garbage, a name longer than the channel allows or nothing for
// a while is disconnected; at most a few peers are served at once.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    // Called when a peer probes (the window comes to the front) and when a
    // peer completed a file name.
    using TProbeHandler = std::function<void()>;
    using TNameHandler = std::function<void(const std::string& name)>;

    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Starts listening; false with an error text when the socket cannot be
    // made (the program then works without receiving hand-overs).
    bool listen(const std::filesystem::path& socketPath, std::string& error);
    void close();
    bool isListening() const { return FListenFd >= 0; }

    void setProbeHandler(TProbeHandler handler) { FProbeHandler = std::move(handler); }
    void setNameHandler(TNameHandler handler) { FNameHandler = std::move(handler); }

    static constexpr int cMaxPeers = 8;
    static constexpr int cPeerIdleTimeoutMs = 10000;

private:
    struct TPeer;
    void acceptPeers();
    void readPeer(int fd);
    void dropPeer(int fd);

    int FListenFd = -1;
    std::filesystem::path FSocketPath;
    QSocketNotifier* FListenNotifier = nullptr;
    std::map<int, std::unique_ptr<TPeer>> FPeers;
    TProbeHandler FProbeHandler;
    TNameHandler FNameHandler;
};

} // namespace qv
