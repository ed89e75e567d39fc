#pragma once
// The focused window as the desktop reports it over a connection of its own (the X server's,
// sway's IPC, Hyprland's event socket, the session bus to KWin or GNOME Shell). What the connection
// speaks is the FocusProtocol's; this class owns the thread, which blocks in poll() on the
// connection while nothing changes (no timer: an idle desktop wakes nothing here). The handler runs
// on that thread. When the desktop closes the connection (its compositor or X server quit), the
// thread ends quietly and why() says so from then on.

#include "platform/FocusWatcher.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace keylume::platform {

class FocusProtocol {
public:
    virtual ~FocusProtocol() = default;
    // Connects and asks for focus changes: the descriptor to wait on and, where the desktop
    // tells it at once, the window focused now. -1 with why, one line for the user, where it
    // cannot.
    virtual int open(std::optional<FocusedWindow>& focusedNow, std::string& why) = 0;
    // Takes what has come, without blocking (called once after open() and whenever the
    // descriptor is readable): focused becomes the last window it says has the focus, if any.
    // False when following ends: the desktop closed the connection (why stays empty) or
    // refused or sent what cannot be read (why says so).
    virtual bool read(std::optional<FocusedWindow>& focused, std::string& why) = 0;
    // Ends the connection open() made.
    virtual void close() = 0;
};

// A protocol over one Unix socket of its own (sway's, Hyprland's).
class SocketProtocol : public FocusProtocol {
public:
    ~SocketProtocol() override { close(); }
    void close() override;

protected:
    // What waits on the socket, read without blocking: false when the peer closed it or it
    // failed; bytes empty when nothing waits.
    bool receiveWaiting(std::string& bytes);

    int fd_ = -1; // open() sets it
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
    void closeConnection();

    const std::unique_ptr<FocusProtocol> protocol_;

    mutable std::mutex mutex_; // guards everything below but the thread and the socket
    Handler handler_;
    bool stopping_ = false;
    bool redeliver_ = false;
    bool running_ = false;
    std::string why_;

    int connection_ = -1; // the thread's while it runs
    int wakeFd_ = -1;
    std::thread thread_;
};

} // namespace keylume::platform
