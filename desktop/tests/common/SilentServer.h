#pragma once

// A peer that takes every connection on 127.0.0.1 and never says a word: an HTTPS endpoint whose
// handshake never ends, a SQL Server that never answers the pre-login. What a client sends is read
// and thrown away, so it never blocks in its send. Drop closes the connections taken so far, as a
// proxy that gives up does; the server itself goes on listening.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

namespace Tarvelin::Testing {

class SilentServer {
public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0)
            throw std::runtime_error("bind");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SilentServer() {
        stopping_ = true;
        thread_.join();
        Drop();
        ::close(listener_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int Port() const { return port_; }
    QString HttpsUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }
    // Connections taken so far, dropped ones included.
    int Accepted() const { return accepted_; }
    // Connections still open on both ends: a client that gave up has closed its end.
    int Open() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(connections_.size());
    }

    // A client of the server on the port: connects and waits for a word that never comes. True
    // when the server hung up (or could not be reached), false when the stop came first.
    static bool HungUpOn(int port, std::stop_token stop) {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        bool hungUp = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
        while (!hungUp && !stop.stop_requested()) {
            pollfd polled{socket, POLLIN, 0};
            char byte = 0;
            hungUp = ::poll(&polled, 1, 10) > 0 && ::recv(socket, &byte, 1, 0) <= 0;
        }
        ::close(socket);
        return hungUp;
    }

    // Closes every connection taken so far.
    void Drop() {
        std::lock_guard lock(mutex_);
        for (int connection : connections_) ::close(connection);
        connections_.clear();
    }

private:
    void Serve() {
        while (!stopping_) {
            std::vector<pollfd> polled{{listener_, POLLIN, 0}};
            {
                std::lock_guard lock(mutex_);
                for (int connection : connections_) polled.push_back({connection, POLLIN, 0});
            }
            if (::poll(polled.data(), polled.size(), 20) <= 0) continue;
            if (polled[0].revents & POLLIN) {
                const int connection = ::accept(listener_, nullptr, nullptr);
                if (connection >= 0) {
                    std::lock_guard lock(mutex_);
                    connections_.push_back(connection);
                    ++accepted_;
                }
            }
            for (std::size_t i = 1; i < polled.size(); ++i) {
                if (!polled[i].revents) continue;
                char buffer[4096];
                std::lock_guard lock(mutex_);
                // Dropped meanwhile: the number may belong to another file by now.
                if (std::find(connections_.begin(), connections_.end(), polled[i].fd) == connections_.end()) continue;
                const ssize_t got = ::recv(polled[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    ::close(polled[i].fd);
                    std::erase(connections_, polled[i].fd);
                }
            }
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<int> connections_;
    std::thread thread_;
};

}  // namespace Tarvelin::Testing
