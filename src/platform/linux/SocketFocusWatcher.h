#pragma once
// The focused window as a compositor reports it over a socket of its own (sway's IPC, Hyprland's
// event socket). What the socket speaks is the FocusProtocol's; this class owns the thread,
// which blocks in poll() on the socket while nothing changes (no timer: an idle desktop wakes
// nothing here). The handler runs on that thread. When the compositor closes the socket (it
// quit), the thread ends quietly and why() says so from then on.

#include "platform/FocusWatcher.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace keylume::platform {

class FocusProtocol {
public:
    virtual ~FocusProtocol() = default;
    // Connects and asks for focus changes: the socket (non-blocking reads are not needed; one
    // read follows each poll) and, where the compositor tells it at once, the window focused
    // now. -1 with why, one line for the user, where it cannot.
    virtual int open(std::optional<FocusedWindow>& focusedNow, std::string& why) = 0;
    // Bytes as they came: focused becomes the last window they say has the focus, if any.
    // False, with why, where the compositor refused or sent what cannot be read: following ends.
    virtual bool take(std::string_view bytes, std::optional<FocusedWindow>& focused,
                      std::string& why) = 0;
};

// A Unix stream socket connected to path (close-on-exec), or -1 with errno.
int connectUnixSocket(const std::string& path);

class SocketFocusWatcher : public FocusWatcher {
public:
    explicit SocketFocusWatcher(std::unique_ptr<FocusProtocol> protocol);
    // Stops; a change being delivered ends first.
    ~SocketFocusWatcher() override;
    SocketFocusWatcher(const SocketFocusWatcher&) = delete;
    SocketFocusWatcher& operator=(const SocketFocusWatcher&) = delete;

    // While already following, only replaces the handler, which then gets the current window
    // too. An empty handler stops. Call start() and stop() from one thread, or from the handler.
    bool start(Handler handler) override;
    void stop() override;
    // Empty while following; why it could not start, or why following ended.
    std::string why() const override;

private:
    void wake();
    void run(std::optional<FocusedWindow> current);
    void closeSocket();

    const std::unique_ptr<FocusProtocol> protocol_;

    mutable std::mutex mutex_; // guards everything below but the thread and the socket
    Handler handler_;
    bool stopping_ = false;
    bool redeliver_ = false;
    bool running_ = false;
    std::string why_;

    int socket_ = -1; // the thread's while it runs
    int wakeFd_ = -1;
    std::thread thread_;
};

} // namespace keylume::platform
