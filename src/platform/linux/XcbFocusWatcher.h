#pragma once
// The focused window on X11: the window manager's _NET_ACTIVE_WINDOW on the root window and that
// window's WM_CLASS, both followed through property-change events on a connection of its own. The
// handler runs on the watcher's own thread, which blocks in poll() while nothing changes and is
// started by start(). If the X connection breaks (the X server ends), the thread ends quietly and
// nothing more is delivered.

#include "platform/FocusWatcher.h"

#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct xcb_connection_t;

namespace keylume::platform {

class XcbFocusWatcher : public FocusWatcher {
public:
    // display: an X display name (":1"). By default $DISPLAY at start(), unless $WAYLAND_DISPLAY
    // says the session is Wayland's, whose X server (Xwayland) sees only the X programs.
    explicit XcbFocusWatcher(std::optional<std::string> display = std::nullopt);
    // Stops; a change being delivered ends first.
    ~XcbFocusWatcher() override;
    XcbFocusWatcher(const XcbFocusWatcher&) = delete;
    XcbFocusWatcher& operator=(const XcbFocusWatcher&) = delete;

    // Connects to the display and checks that the window manager names the active window; while
    // already following, only replaces the handler, which then gets the current window too.
    // An empty handler stops. Call start() and stop() from one thread, or from the handler.
    bool start(Handler handler) override;
    void stop() override;
    std::string why() const override;

private:
    bool connect(std::string& why);
    void disconnect();
    void wake();
    void run();

    const std::optional<std::string> display_;

    mutable std::mutex mutex_; // guards everything below but the thread and the connection
    Handler handler_;
    bool stopping_ = false;
    bool redeliver_ = false; // a new handler waits for the current window
    bool running_ = false;   // the thread has not yet ended
    std::string why_;

    // Used by the thread alone while it runs; made and closed by start(), stop() and the
    // destructor while it does not.
    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    unsigned activeAtom_ = 0;
    int wakeFd_ = -1;
    std::thread thread_;
};

} // namespace keylume::platform
