#pragma once
// The desktop's focused window, the port through which profiles follow the application in use.
// linux/ has one backend per desktop (X11's _NET_ACTIVE_WINDOW and WM_CLASS through xcb, sway's
// and Hyprland's sockets, a KWin script and a GNOME Shell extension over the session bus), each
// event-driven; a desktop that gives no such signal makes start() fail with the reason; a test
// may fire its own.

#include <functional>
#include <string>

namespace keylume::platform {

struct FocusedWindow {
    // On X11, WM_CLASS's two strings: the instance name and the class name ("navigator",
    // "Firefox"). On Wayland, className is the application id ("org.gnome.Nautilus", often the
    // .desktop file's name) and instance is empty, but for X11 programs there (Xwayland), which
    // keep their WM_CLASS. Both empty when no window has the focus or it names none.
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
    // One line for the user: why start() failed, or why following ended by itself (the
    // desktop's compositor or X server quit: then kFocusSignalEnded); empty while following.
    virtual std::string why() const = 0;
};

inline constexpr char kFocusSignalEnded[] =
    "The desktop stopped reporting the focused application (its compositor quit); start "
    "Keylume again to follow it.";

} // namespace keylume::platform
