#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// A small HTTP server on 127.0.0.1 for tests: it answers GET requests through
// a handler, one connection at a time, and stops when the test ends it or
// after a minute at the latest.
class TLocalHttpServer {
public:
    struct TAnswer {
        int status = 200;
        std::string body;
    };
    using THandler = std::function<TAnswer(const std::string& path)>;

    explicit TLocalHttpServer(THandler handler) : FHandler(std::move(handler)) {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back into FPort for
        // port and baseUrl.
        address.sin_port = 0;
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FSocket, 8);
        socklen_t length = sizeof address;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { run(); });
    }

    ~TLocalHttpServer() {
        // run notices the flag at its next 50 ms poll timeout, or once a connection in progress
        // has been served, so join returns soon after.
        FStop = true;
        FThread.join();
        ::close(FSocket);
    }

    uint16_t port() const { return FPort; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

    std::vector<std::string> takeRequests() {
        std::lock_guard guard(FLock);
        return std::exchange(FRequests, {});
    }

private:
    void run() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // Besides the stop flag, the loop ends a minute after it starts.
        while (!FStop && std::chrono::steady_clock::now() < deadline) {
            pollfd p{FSocket, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            serve(client);
            ::close(client);
        }
    }

    void serve(int client) {
        // A client that sends nothing makes recv fail after two seconds, and no answer is sent.
        timeval timeout{2, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string request;
        char buffer[1024];
        // Stops at the blank line that ends the head or at 8192 bytes; a request body is left
        // unread.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            request.append(buffer, static_cast<size_t>(got));
        }
        // The path lies between the first two spaces: "GET /a/b.png HTTP/1.1" gives "/a/b.png".
        // With no second space, nothing is recorded or answered.
        size_t first = request.find(' ');
        size_t second = first == std::string::npos ? first : request.find(' ', first + 1);
        if (second == std::string::npos) return;
        const std::string path = request.substr(first + 1, second - first - 1);
        {
            std::lock_guard guard(FLock);
            FRequests.push_back(path);
        }
        const TAnswer answer = FHandler(path);
        const std::string reason = answer.status == 200   ? "OK"
                                   : answer.status == 404 ? "Not Found"
                                                          : "Failure";
        const std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason +
                                     "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + answer.body;
        size_t done = 0;
        while (done < response.size()) {
            // MSG_NOSIGNAL makes a write to a closed client return an error instead of raising
            // SIGPIPE; partial writes resume at done.
            ssize_t put = ::send(client, response.data() + done, response.size() - done, MSG_NOSIGNAL);
            if (put <= 0) return;
            done += static_cast<size_t>(put);
        }
    }

    THandler FHandler;
    int FSocket = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::mutex FLock;
    std::vector<std::string> FRequests;
};
