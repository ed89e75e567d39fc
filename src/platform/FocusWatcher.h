#pragma once
// The desktop's focused window, the port through which profiles follow the application in use.
// linux/ follows X11's _NET_ACTIVE_WINDOW and WM_CLASS through xcb, event-driven; a desktop that
// gives no such signal (Wayland, no window manager) makes start() fail with the reason; a test
// may fire its own.

#include <functional>
#include <string>

namespace keylume::platform {

struct FocusedWindow {
    // WM_CLASS's two strings: the instance name and the class name ("navigator", "Firefox");
    // both empty when no window has the focus or it names none.
    std::string instance;
    std::string className;

    bool operator==(const FocusedWindow&) const = default;
};

class FocusWatcher {
public:
    using Handler = std::function<void(const FocusedWindow&)>;

    virtual ~FocusWatcher() = default;

    // Follows the focused window from now on: the handler gets the window focused at the start,
    // then each change (a new window, or the focused one's class changing), once per change, on
    // the thread the implementation documents; nothing runs while nothing changes. Replaces an
    // earlier handler. False, with why() saying so in one line for the user, where the desktop
    // gives no such signal.
    virtual bool start(Handler handler) = 0;
    // Stops following; no handler runs once it returns. May be called from the handler.
    virtual void stop() = 0;
    virtual std::string why() const = 0;
};

} // namespace keylume::platform
