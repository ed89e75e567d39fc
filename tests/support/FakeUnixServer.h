#pragma once
// A compositor's socket played by a test: listens on a path in the test's folder, takes one
// client at a time, and reads and writes what the test says. Waits are bounded (they guard
// against hangs; no timing is judged).

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

namespace keylume::test_support {

class FakeUnixServer {
public:
    static constexpr int kWaitMs = 10000;

    explicit FakeUnixServer(std::string path) : path_(std::move(path)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path_.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path_.data(), path_.size());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ >= 0 &&
            (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
             ::listen(listener_, 4) != 0)) {
            ::close(listener_);
            listener_ = -1;
        }
    }
    ~FakeUnixServer() {
        dropClient();
        if (listener_ >= 0) {
            ::close(listener_);
            ::unlink(path_.c_str());
        }
    }
    FakeUnixServer(const FakeUnixServer&) = delete;
    FakeUnixServer& operator=(const FakeUnixServer&) = delete;

    bool ok() const { return listener_ >= 0; }
    const std::string& path() const { return path_; }

    // Takes the next client; false when none came.
    bool accept() {
        dropClient();
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kWaitMs) <= 0)
            return false;
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }
    // What the client sent, once it is at least `bytes` long (less when it stopped sending).
    std::string receive(std::size_t bytes) {
        std::string got;
        char buffer[4096];
        while (got.size() < bytes) {
            pollfd p{client_, POLLIN, 0};
            if (::poll(&p, 1, kWaitMs) <= 0)
                break;
            const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, std::size_t(n));
        }
        return got;
    }
    bool send(std::string_view bytes) {
        return ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Closes the client's connection, as a compositor that quits does.
    void dropClient() {
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
    }

private:
    std::string path_;
    int listener_ = -1;
    int client_ = -1;
};

} // namespace keylume::test_support
