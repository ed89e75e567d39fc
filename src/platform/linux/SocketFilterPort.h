#pragma once
// The filter port over the keylume-vhidflt daemon's Unix socket (drivers/vhidflt/PROTOCOL.md).
// The filter device's path "\\.\vhidflt" is the daemon's socket; each open() is a connection.

#include "platform/FilterPort.h"

#include <atomic>
#include <chrono>
#include <string>

namespace keylume::platform {

class SocketFilterPort : public FilterPort {
public:
    static constexpr const char* kDefaultSocket = "/run/keylume/vhidflt.sock";

    explicit SocketFilterPort(std::string socketPath = kDefaultSocket,
                              std::chrono::milliseconds greetingTimeout = std::chrono::seconds(2))
        : socketPath_(std::move(socketPath)), greetingTimeout_(greetingTimeout) {}

    // nullptr when the path is not the filter device's, the daemon is not running, or it
    // refused us; lastOpenError() tells the last two apart.
    std::shared_ptr<FilterHandle> open(const std::string& path, uint32_t access) override;
    FilterOpenError lastOpenError() const override { return lastError_; }

private:
    std::shared_ptr<FilterHandle> connectAndGreet(FilterOpenError& error);

    std::atomic<FilterOpenError> lastError_{FilterOpenError::None};
    std::string socketPath_;
    std::chrono::milliseconds greetingTimeout_;
};

} // namespace keylume::platform
