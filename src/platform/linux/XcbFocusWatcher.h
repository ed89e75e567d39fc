#pragma once
// The focused window on X11: the window manager's _NET_ACTIVE_WINDOW on the root window and that
// window's WM_CLASS, both followed through property-change events on a connection of its own. The
// handler runs on the watcher's own thread, which blocks in poll() while nothing changes and is
// started by start(). If the X connection breaks (the X server ends), the thread ends quietly,
// nothing more is delivered and why() says so (see SocketFocusWatcher).

#include "platform/linux/SocketFocusWatcher.h"

#include <optional>
#include <string>

namespace keylume::platform {

class XcbFocusWatcher : public SocketFocusWatcher {
public:
    // display: an X display name (":1"). By default $DISPLAY at start(), unless $WAYLAND_DISPLAY
    // says the session is Wayland's, whose X server (Xwayland) sees only the X programs.
    explicit XcbFocusWatcher(std::optional<std::string> display = std::nullopt);
};

} // namespace keylume::platform
